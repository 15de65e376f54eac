#pragma once
// What the editor's views ask of the selection. None changes the layout, so a locked instance takes them all.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_events.h"
#include "veltra/document_manager/free_document/models/format_bloc_model.h"

// In a namespace of their own: the working area's gesture helper has plain records of the same names.
namespace veltra::document_manager::selection {

struct ChangeSelectedElement final : TemplateFormatEvent {
  explicit ChangeSelectedElement(Tsid id) : elementId(id) {}
  Tsid elementId;
  std::string name() const override { return "ChangeSelectedElement"; }
};

struct ChangeSelectedCellElement final : TemplateFormatEvent {
  explicit ChangeSelectedCellElement(Tsid cell, std::optional<std::int64_t> row = std::nullopt,
                                     std::optional<std::int64_t> column = std::nullopt,
                                     std::optional<Tsid> table = std::nullopt)
      : cellElementId(cell), rowIndex(row), columnIndex(column), tableId(table) {}
  Tsid cellElementId;
  std::optional<std::int64_t> rowIndex;
  std::optional<std::int64_t> columnIndex;
  std::optional<Tsid> tableId;
  std::string name() const override { return "ChangeSelectedCellElement"; }
};

struct ChangeDoubleTappedElement final : TemplateFormatEvent {
  explicit ChangeDoubleTappedElement(Tsid id) : elementId(id) {}
  Tsid elementId;
  std::string name() const override { return "ChangeDoubleTappedElement"; }
};

struct ChangeFormatElementId final : TemplateFormatEvent {
  explicit ChangeFormatElementId(Tsid id, std::optional<std::int64_t> column = std::nullopt)
      : elementId(id), columnIndex(column) {}
  Tsid elementId;
  std::optional<std::int64_t> columnIndex;
  std::string name() const override { return "ChangeFormatElementId"; }
};

struct SelectMultipleElements final : TemplateFormatEvent {
  explicit SelectMultipleElements(std::vector<Tsid> ids) : elementIds(std::move(ids)) {}
  std::vector<Tsid> elementIds;
  std::string name() const override { return "SelectMultipleElements"; }
};

struct SelectAllElements final : TemplateFormatEvent {
  std::string name() const override { return "SelectAllElements"; }
};

struct ClearSelection final : TemplateFormatEvent {
  std::string name() const override { return "ClearSelection"; }
};

// No view sends it: views deselect by sending the remaining selection.
struct DeselectElement final : TemplateFormatEvent {
  std::string name() const override { return "DeselectElement"; }
};

struct AddToSelection final : TemplateFormatEvent {
  explicit AddToSelection(Tsid id) : elementId(id) {}
  Tsid elementId;
  std::string name() const override { return "AddToSelection"; }
};

// No rectangle removes the highlight.
struct ShowHighlightedRect final : TemplateFormatEvent {
  explicit ShowHighlightedRect(std::optional<Rect> r = std::nullopt) : rect(r) {}
  std::optional<Rect> rect;
  std::string name() const override { return "ShowHighlightedRect"; }
};

}  // namespace veltra::document_manager::selection
