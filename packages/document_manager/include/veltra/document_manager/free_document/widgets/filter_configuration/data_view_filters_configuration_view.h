#pragma once
// The filter configuration dialog: every table the document's data view reaches, each with its own filter panel,
// grouped into the tables the document shows and the other related ones. Every edit goes through the dialog's
// state container; Confirm sets one expression on the data view.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/revealer.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/models/template_element.h"
#include "veltra/document_manager/free_document/widgets/filter_configuration/data_view_filter_configuration_bloc.h"
#include "veltra/persistence/data_sources/filters/filter_editing.h"
#include "veltra/platform/async/stream.h"

namespace veltra::persistence::data_sources {
class FiltersPanelView;
}

namespace veltra::document_manager {

class AiFilterMenuContent;

struct DataViewFiltersTexts {
  std::string title, banner, back, confirm, document;
  // Names the table the element shows when it is known.
  std::string explanation(const std::optional<std::string>& tableName) const;
  std::string inUse(std::size_t count) const;
  std::string otherTables(std::size_t count) const;
  // A stored filter on `column` names `count` options that no longer exist.
  std::string missingOptions(const std::string& column, std::size_t count) const;
  bool portuguese = false;
};
DataViewFiltersTexts dataViewFiltersTexts(bool portuguese);

// A filter counts as active when it holds a value; a pending dynamic one only when its configuration is valid.
std::size_t activeFilterCount(const DataViewFilterTableData& table);
// Tables with active filters first; the others keep their order.
std::vector<DataViewFilterTableData> sortTablesByActiveFilters(std::vector<DataViewFilterTableData> tables);

// One group of the table list: its label (none for a single table) and its tables in order.
struct DataViewFiltersGroup {
  std::optional<std::string> label;
  std::vector<DataViewFilterTableData> tables;
};
std::vector<DataViewFiltersGroup> dataViewFiltersGroups(const DataViewFilterConfigurationBlocModel& model,
                                                        const DataViewFiltersTexts& texts);

// What one table's filter panel shows: the filterable columns, the literal editable filters as chips, the
// read-only ones, and the dynamic ones still to be committed. With the document's coordinate, a formula in a filter
// may refer to the document ("Document" / "Documento").
persistence::data_sources::FiltersPanelState::Params tableFiltersPanelParams(
    const DataViewFilterTableData& table, std::optional<Tsid> documentCoordinateId = std::nullopt,
    bool portuguese = false);

// The panel's reports as the container's events, in the order they are sent.
void sendFiltersChanged(DataViewFilterConfigurationBloc& bloc, const DataViewFilterTableData& table,
                        const persistence::data_sources::FiltersPanelState::List& conditions);
void sendResolvedFilterChanged(DataViewFilterConfigurationBloc& bloc, const DataViewFilterTableData& table,
                               Tsid columnId, const persistence::data_sources::ResolvedFilterConfiguration& configuration);

// One table's section: a header that folds it, with a badge of the active filters while folded, and its panel.
// The panel, and with it the table's columns, is built when the section first unfolds or the panel is asked for.
class DataViewFiltersTableDetail : public Gtk::Box {
 public:
  DataViewFiltersTableDetail(const DataViewFilterTableData& table, bool initiallyExpanded,
                             std::shared_ptr<DataViewFilterConfigurationBloc> bloc,
                             std::shared_ptr<persistence::data_sources::DynamicFilterResolver> resolver, bool portuguese);
  ~DataViewFiltersTableDetail() override;

  Tsid tableId() const { return table_.id; }
  bool isExpanded() const { return expanded_; }
  void toggle();
  // The table's data after an edit; the section keeps its folding.
  void update(const DataViewFilterTableData& table);

  Gtk::Button& header() { return header_; }
  Gtk::Label& badge() { return badgeCount_; }
  bool badgeShown() const { return badgeBox_.get_visible(); }
  persistence::data_sources::FiltersPanelView& panel();
  bool panelBuilt() const { return panel_ != nullptr; }

 private:
  void refreshHeader();

  DataViewFilterTableData table_;
  std::weak_ptr<DataViewFilterConfigurationBloc> bloc_;
  // The document the filters' formulas may refer to.
  std::optional<Tsid> documentCoordinateId() const;
  std::shared_ptr<persistence::data_sources::DynamicFilterResolver> resolver_;
  bool portuguese_;
  bool expanded_;
  Gtk::Button header_;
  Gtk::Box headerRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label name_;
  Gtk::Box badgeBox_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Label badgeCount_;
  Gtk::Label arrow_;
  Gtk::Revealer revealer_;
  std::unique_ptr<persistence::data_sources::FiltersPanelView> panel_;
};

struct DataViewFiltersInputs {
  Tsid dataViewCoordinateId;
  std::optional<Tsid> documentArtifactCoordinateId;
  std::shared_ptr<DataViewFiltersService> service;
  // The element's source table, else the document data source's main table.
  std::optional<Tsid> initialExpandedTableId;
  std::set<Tsid> tablesInUse;
  std::optional<core::Locale> locale;
  // The banner says only the document's own data count; a view over all data has no such limit.
  bool allData = false;
  // Whether the backend answers now; no AI button without it.
  std::function<platform::async::Future<bool>()> connectivity;
  DataViewFilterConfigurationBloc::ResolverLookup resolvers;
};

class DataViewFiltersConfigurationView : public Gtk::Box {
 public:
  // Loads at once. `onClose` runs once, with whether the filter was set.
  DataViewFiltersConfigurationView(DataViewFiltersInputs inputs, std::function<void(bool set)> onClose);
  ~DataViewFiltersConfigurationView() override;

  const std::shared_ptr<DataViewFilterConfigurationBloc>& bloc() const { return bloc_; }
  Gtk::Button& backButton() { return back_; }
  Gtk::Button& confirmButton() { return confirm_; }
  Gtk::Button& closeButton() { return close_; }
  Gtk::Button& aiButton() { return ai_; }
  Gtk::Popover& aiMenu() { return aiMenu_; }
  AiFilterMenuContent* aiContent() { return aiContent_.get(); }
  Gtk::Label& explanation() { return explanation_; }
  Gtk::Box& banner() { return banner_; }
  // What stored filters name that is gone; hidden when nothing is.
  Gtk::Label& missingOptionsNotice() { return missing_; }
  // The sections in the order shown, and the group labels.
  std::vector<DataViewFiltersTableDetail*> sections() const;
  DataViewFiltersTableDetail* section(Tsid tableId) const;
  std::vector<std::string> groupLabels() const;
  bool loadingShown() const;
  // The message of the last failure shown.
  const std::string& lastMessage() const { return lastMessage_; }
  void close(bool set);

 private:
  void show(const DataViewFilterConfigurationState& state);
  void rebuildList(const DataViewFilterConfigurationBlocModel& model);
  void refreshAi(const DataViewFilterConfigurationBlocModel& model);

  DataViewFiltersInputs inputs_;
  std::function<void(bool)> onClose_;
  DataViewFiltersTexts texts_;
  std::shared_ptr<DataViewFilterConfigurationBloc> bloc_;
  std::shared_ptr<persistence::data_sources::DynamicFilterResolver> resolver_;
  platform::async::StreamSubscription states_;
  Gtk::Box headerRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label title_;
  Gtk::Button ai_;
  Gtk::Popover aiMenu_;
  std::unique_ptr<AiFilterMenuContent> aiContent_;
  persistence::data_sources::DataViewPtr lastAiView_;
  Gtk::Button close_;
  Gtk::Label explanation_;
  Gtk::Box banner_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label missing_;
  Gtk::Stack body_;
  Gtk::Spinner spinner_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL, 8};
  std::vector<std::unique_ptr<DataViewFiltersTableDetail>> sections_;
  std::vector<std::unique_ptr<Gtk::Label>> labels_;
  std::vector<std::unique_ptr<Gtk::Widget>> gaps_;
  std::vector<Tsid> shownOrder_;
  Gtk::Box footer_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button back_;
  Gtk::Button confirm_;
  std::string lastMessage_;
  bool closed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Modal over the window of `context`, 1250 by 750, with its own message host: true once the filter was set, false
// when it closed otherwise.
platform::async::Future<bool> showDataViewFiltersDialog(Gtk::Widget& context, DataViewFiltersInputs inputs);

class TemplateFormatBloc;
// The filters entry of a table's floating menu: the dialog over the table's live data view, its source taken from
// the window's registry under the document data source's name. Nothing opens when the view has no coordinate or
// `stillShown` says the menu went away while it was looked up.
platform::async::Future<bool> showTableFiltersDialog(Gtk::Widget& context, TemplateFormatBloc& editor,
                                                     std::shared_ptr<const TemplateElement> table,
                                                     DMDataSource dataSource, DMDataView dmDataView,
                                                     persistence::data_sources::DataViewPtr liveView,
                                                     std::function<bool()> stillShown = {});

}  // namespace veltra::document_manager
