#pragma once
// The dialog that binds a document data source to the page: how its data is shown (a list or a single entry),
// which rows it holds and whether the template writes them (the types step), then which tables and columns (the
// columns step). Saving sends one CreateDMDataView for a new data view, or one UpdateDMDataView for an edited one;
// closing otherwise sends nothing.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "veltra/document_manager/document_setup/columns_body_rules.h"
#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/bloc/template_format_data_views_events.h"
#include "veltra/document_manager/free_document/widgets/right_side_panel/right_side_panel.h"
#include "veltra/flows/formulas/data_reference_resolver.h"
#include "veltra/flows/formulas/formula_bloc.h"

namespace veltra::artifacts_references {
class ReferencesService;
}
namespace veltra::flows {
class FormulaService;
}

namespace veltra::document_manager {

enum class DsSteps { types, columns };

// The three choices of the types step and the rules between them.
class DsDialogChoices {
 public:
  explicit DsDialogChoices(bool hasRelatedTables) : related_(hasRelatedTables) {}
  // A list over related tables only reads, and only all data.
  void chooseDisplay(DataViewDisplayType display);
  void chooseSource(DataViewSourceType source);
  // A cleared choice is ignored.
  void chooseAction(std::optional<DataViewActionType> action);

  std::optional<DataViewDisplayType> display() const { return display_; }
  std::optional<DataViewSourceType> source() const { return source_; }
  std::optional<DataViewActionType> action() const { return action_; }
  bool readEnabled() const;
  bool writeEnabled() const;
  bool nextEnabled() const { return display_ && source_ && action_; }

 private:
  void fixDataRowAction();
  bool related_;
  std::optional<DataViewDisplayType> display_;
  std::optional<DataViewSourceType> source_;
  std::optional<DataViewActionType> action_;
};

// "Data source" for the types step; "Column" for a data row's columns, "List" otherwise (Portuguese likewise).
std::string dsDialogTitle(DsSteps step, std::optional<DataViewDisplayType> display, bool portuguese);
// The chosen access; an edited data view opened at its columns reads its own.
DataViewActionType dsColumnsAccess(std::optional<DataViewActionType> chosen, const std::optional<DMDataView>& existing);
// None while a choice is missing.
std::shared_ptr<const TemplateFormatEvent> dsCreateEvent(const DsDialogChoices& choices, const FieldSelection& columns,
                                                         const VirtualColumnsSelection& virtuals,
                                                         const DMDataSource& source, Point position);
std::shared_ptr<const TemplateFormatEvent> dsUpdateEvent(Tsid dmDataViewId, const FieldSelection& columns,
                                                         const VirtualColumnsSelection& virtuals);

struct DsDialogServices {
  std::shared_ptr<dsrc::DataSourceService> dataSources;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<flows::FormulaService> formulas;
  std::optional<flows::FormulaBloc::Services> formulaFields;
  // The artifact coordinate of a run-time data view, for its formula context; none leaves that context out.
  std::function<platform::async::Future<std::optional<Tsid>>(dsrc::DataViewPtr)> dataViewCoordinateId;
  bool portuguese = false;
};

struct DsDialogInputs {
  std::optional<Tsid> documentCoordinateId;
  DMDataSource dataSource;
  Point position{};
  std::optional<DMDataView> existing;
  std::optional<DsSteps> initialStep;
  dsrc::DataViewPtr dataView;
  std::optional<Tsid> sourceTableId;
  std::optional<DataViewDisplayType> initialDisplayType;
};

// Modal over `context`'s window; done when it has closed however.
platform::async::Future<void> showDsDialog(Gtk::Widget& context, TemplateFormatBloc& bloc, DsDialogInputs inputs,
                                           DsDialogServices services);

// What the right-side panels open: the dialog at the columns step for one of the document's data views, when the
// view, its data source and its open run-time view are all there.
OpenDataSourceEditor dataSourceEditorOf(TemplateFormatBloc& bloc, DsDialogServices services);

}  // namespace veltra::document_manager
