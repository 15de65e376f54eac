#pragma once
// The property panel at the right edge of the free-document editor: 320 px wide, "Settings" over a scrolling
// content that follows the editor's state: the template's definitions, the data-table panel of one selected table,
// or the data-row panel of the selected cells of one data row. Every change is a request to the editor.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/document/panel_inputs.h"
#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/bloc/template_format_data_views_events.h"
#include "veltra/document_manager/free_document/widgets/right_side_panel/right_side_panel_model.h"
#include "veltra/platform/async/stream.h"

namespace veltra::document_manager {

namespace panel {
class TableMaxLines;
class FieldCard;
}  // namespace panel

// Opens the data-source dialog at its columns step for a DM data view, with the display type of the panel that
// asks (none from the template's definitions) and a data table's source table.
using OpenDataSourceEditor =
    std::function<void(Gtk::Widget& context, Tsid dmDataViewId, std::optional<DataViewDisplayType> displayType,
                       std::optional<Tsid> sourceTableId)>;

// The data view's name, its source and the count, tappable only with an action.
class DataViewSummaryTile : public Gtk::Button {
 public:
  DataViewSummaryTile(const std::optional<DataViewSummary>& summary, bool showCount, bool countsColumns,
                      std::function<void()> onTap, bool portuguese);
  std::string shownTitle() const { return title_.get_text(); }
  std::string shownCount() const { return count_.get_text(); }
  bool tappable() const { return tappable_; }

 private:
  Gtk::Label title_, count_;
  bool tappable_;
};

class FreeDataTablePanel : public Gtk::Box {
 public:
  FreeDataTablePanel(TemplateFormatBloc& bloc, TableElementPtr table, persistence::Units unit,
                     OpenDataSourceEditor openEditor, bool portuguese,
                     std::shared_ptr<RowHeightsBefore> rowHeightsBefore = nullptr);
  ~FreeDataTablePanel() override;
  SizeDefinition& rowHeight() { return *rowHeight_; }
  SizeDefinition* columnWidth(Tsid columnId);
  DataViewSummaryTile* summaryTile() { return tile_; }
  const std::vector<panel::FieldCard*>& cards() const { return cards_; }
  std::string tableName() const { return tableName_.get_text(); }
  // The listing and maximum-rows control; a bound table's only.
  panel::TableMaxLines* listing() { return listing_; }

 private:
  void fetchTableName();
  TemplateFormatBloc& bloc_;
  TableElementPtr table_;
  persistence::Units unit_;
  OpenDataSourceEditor openEditor_;
  bool portuguese_;
  DataViewSummaryTile* tile_ = nullptr;
  Gtk::Label tableName_;
  SizeDefinition* rowHeight_ = nullptr;
  panel::TableMaxLines* listing_ = nullptr;
  std::vector<std::pair<Tsid, SizeDefinition*>> widths_;
  std::vector<panel::FieldCard*> cards_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  platform::logging::Logger logger_{"FreeDataTablePanel"};
};

class FreeDataRowPanel : public Gtk::Box {
 public:
  FreeDataRowPanel(TemplateFormatBloc& bloc, std::vector<CellElementPtr> cells, OpenDataSourceEditor openEditor,
                   bool portuguese);
  DataViewSummaryTile& summaryTile() { return *tile_; }
  const std::vector<panel::FieldCard*>& cards() const { return cards_; }

 private:
  DataViewSummaryTile* tile_ = nullptr;
  std::vector<panel::FieldCard*> cards_;
};

class TemplateDefinitionsSection : public Gtk::Box {
 public:
  TemplateDefinitionsSection(TemplateFormatBloc& bloc, OpenDataSourceEditor openEditor, bool portuguese);
  DataViewSummaryTile& summaryTile() { return *tile_; }
  Gtk::Label& name() { return name_; }
  TemplateDropdownMenu<persistence::StructureValue>& structure() { return *structure_; }
  TemplateDropdownMenu<OrientationValue>& orientation() { return *orientation_; }

 private:
  Gtk::Label name_;
  DataViewSummaryTile* tile_ = nullptr;
  TemplateDropdownMenu<persistence::StructureValue>* structure_ = nullptr;
  TemplateDropdownMenu<OrientationValue>* orientation_ = nullptr;
};

class TemplateFormatRightSidePanel : public Gtk::Box {
 public:
  TemplateFormatRightSidePanel(TemplateFormatBloc& bloc, persistence::Units unit, bool portuguese = false,
                               OpenDataSourceEditor openEditor = {});
  ~TemplateFormatRightSidePanel() override;

  PanelContentKind shownKind() const { return shown_.kind; }
  // The content now shown: one of these, or none.
  FreeDataTablePanel* dataTablePanel() { return dataTable_; }
  FreeDataRowPanel* dataRowPanel() { return dataRow_; }
  TemplateDefinitionsSection* definitions() { return definitions_; }

 private:
  void onState(const TemplateFormatState& state);
  TemplateFormatBloc& bloc_;
  persistence::Units unit_;
  bool portuguese_;
  OpenDataSourceEditor openEditor_;
  Gtk::Label title_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 0};
  PanelContent shown_;
  std::optional<TemplateDefinitions> shownDefinitions_;
  FreeDataTablePanel* dataTable_ = nullptr;
  FreeDataRowPanel* dataRow_ = nullptr;
  TemplateDefinitionsSection* definitions_ = nullptr;
  // Kept across the table panels made for each state.
  std::shared_ptr<RowHeightsBefore> rowHeightsBefore_ = std::make_shared<RowHeightsBefore>();
  platform::async::StreamSubscription subscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::document_manager
