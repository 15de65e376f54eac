#pragma once
// The formatting requests of the toolbar, the floating menus and the cell views: one element's look or text, the
// look of several elements at once, and the whole configs of one cell rebuilt by its rich-text editor.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_events.h"
#include "veltra/document_manager/free_document/models/template_element.h"

namespace veltra::document_manager {

// What one formatting request gives; absent fields stay as they are.
struct FormattingChange {
  std::optional<Tsid> elementId{};  // the format element, else the single selected element, when none
  std::optional<std::string> quillController{};  // the new rich text as stored
  std::optional<VerticalAlignment> vAlignment{};
  std::optional<Color> backgroundColor{};
  std::optional<double> borderWidth{};
  std::optional<Color> borderColor{};
  std::optional<BorderRadius> borderRadius{};
  std::optional<bool> valueWrittenToDataView{};
  // With a value written to the data view: what its cell held before, for the undo to write back (a holder of no
  // value: it was empty).
  std::optional<Wrapped<persistence::DynamicValue>> oldValue{};
  // With options written to the data view (a select cell): the entries its cell held before, for the undo to write
  // back (an empty list: none was chosen).
  std::optional<std::vector<persistence::data_sources::MultipleOptionEntry>> oldSelectValues{};
  std::optional<Tsid> tableId{};  // the table holding the cell, else the single selected element, when none
  std::optional<bool> overridden{};
  std::optional<ElementTextStyle> textStyle{};
  // A holder of no type removes the declaration.
  std::optional<Wrapped<CellType>> declaredContentType{};
};

// Only a change of look is a layout change: text and values stay editable while the layout is locked.
struct UpdateFormattingConfigs final : TemplateFormatEvent, LayoutChange, FormattingChange {
  explicit UpdateFormattingConfigs(FormattingChange change) : FormattingChange(std::move(change)) {}
  bool changesLayout() const override {
    return vAlignment || backgroundColor || borderWidth || borderColor || borderRadius || textStyle ||
           declaredContentType;
  }
  std::string name() const override { return "UpdateFormattingConfigs"; }
};

struct MultipleFormattingChange {
  std::vector<Tsid> elementIds{};
  std::optional<VerticalAlignment> vAlignment{};
  std::optional<Color> backgroundColor{};
  std::optional<double> borderWidth{};
  std::optional<Color> borderColor{};
  std::optional<BorderRadius> borderRadius{};
};

struct UpdateMultipleFormattingConfigs final : TemplateFormatEvent, LayoutChange, MultipleFormattingChange {
  explicit UpdateMultipleFormattingConfigs(MultipleFormattingChange change)
      : MultipleFormattingChange(std::move(change)) {}
  std::string name() const override { return "UpdateMultipleFormattingConfigs"; }
};

struct UpdateConfigs final : TemplateFormatEvent {
  UpdateConfigs(GeneralConfigs c, Tsid element, std::optional<Tsid> table = std::nullopt)
      : configs(std::move(c)), elementId(element), tableId(table) {}
  GeneralConfigs configs;
  Tsid elementId;
  std::optional<Tsid> tableId;
  std::string name() const override { return "UpdateConfigs"; }
};

// A bound cell's value was written straight into its data view: the cell's pointer to its data-view cell is stored
// once, so the document finds that cell again.
struct PersistDataBoundCellPointer final : TemplateFormatEvent {
  explicit PersistDataBoundCellPointer(Tsid element) : elementId(element) {}
  Tsid elementId;
  std::string name() const override { return "PersistDataBoundCellPointer"; }
};

}  // namespace veltra::document_manager
