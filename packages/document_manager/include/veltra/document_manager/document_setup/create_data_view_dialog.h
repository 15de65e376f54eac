#pragma once
// The fields of a form's data view: a fixed-size modal dialog around the field-selection step, which hands back
// the chosen columns and virtual formula columns per table, or nothing when the user goes back or closes it.

#include <memory>
#include <optional>
#include <utility>

#include "veltra/document_manager/document_setup/columns_body_rules.h"
#include "veltra/flows/formulas/data_reference_resolver.h"
#include "veltra/flows/formulas/formula_bloc.h"

namespace Gtk {
class Widget;
}

namespace veltra::artifacts_references {
class ReferencesService;
}
namespace veltra::flows {
class FormulaService;
}

namespace veltra::document_manager {

struct DataViewFields {
  FieldSelection selectedColumns;
  VirtualColumnsSelection virtualColumns;
};

// An edited view's columns as the step starts from them: its plain columns by table (left out when the table no
// longer has them) and its virtual columns with their stored formula and its readable text. Fails when a table,
// reference, formula or the data source is missing.
platform::async::Future<DataViewFields> prepareDataViewFields(
    std::shared_ptr<dsrc::DataSourceService> dataSources, DMDataSource dmDataSource, dsrc::DataViewPtr dataView,
    std::shared_ptr<artifacts_references::ReferencesService> references,
    std::shared_ptr<flows::FormulaService> formulas);

struct CreateDataViewDialogServices {
  std::shared_ptr<dsrc::DataSourceService> dataSources;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<flows::FormulaService> formulas;
  // The formula editor's services; without them virtual columns are listed but cannot be written.
  std::optional<flows::FormulaBloc::Services> formulaFields;
  bool portuguese = false;
};

// Modal over `context`'s window; Escape and the close and Back buttons give nothing, Apply the two maps (only with
// at least one table chosen).
platform::async::Future<std::optional<DataViewFields>> showCreateDataViewDialog(
    Gtk::Widget& context, flows::FormulaContexts formulaContexts, DMDataSource dataSource,
    CreateDataViewDialogServices services, dsrc::DataViewPtr dataView = nullptr);

}  // namespace veltra::document_manager
