#pragma once
// The field-selection step of a data-view dialog: the data source's tables on the left, the focused table's columns,
// select-all box and virtual formula columns on the right, a warning line under them and the cancel and apply
// buttons. Every rule comes from the selection manager and columns_body_rules.h; this view draws their answers.

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "veltra/document_manager/document_setup/columns_body_rules.h"
#include "veltra/flows/formulas/data_reference_resolver.h"
#include "veltra/flows/formulas/formula_bloc.h"

namespace Gtk {
class Button;
}

namespace veltra::document_manager {

struct ColumnsBodyInputs {
  double width = 1097;
  DMDataSource dmDataSource;
  double bottomBarHeight = 88;
  // The host's maps: the body fills the selection in place when it preselects, restores or completes it, and
  // changes the virtual-column lists in place.
  std::shared_ptr<FieldSelection> selectedColumns;
  std::shared_ptr<VirtualColumnsSelection> virtualColumns;
  // Every accepted new selection; true asks for the intermediate tables to be completed.
  std::function<bool(const FieldSelection&)> onSelectionChanged;
  std::function<void()> onApply;
  // Cancel, and apply when closeOnApply.
  std::function<void()> onClose;
  DataViewActionType actionType = DataViewActionType::readAndWrite;
  std::optional<std::string> columnsTitle;
  std::optional<std::string> cancelLabel;
  std::optional<std::string> applyLabel;
  bool closeOnApply = false;
  bool mainTableOnly = false;
  std::optional<DataViewDisplayType> displayType;
  dsrc::DataViewPtr dataView;  // the view being edited, none for a new one
  std::optional<Tsid> initialTableId;
  ColumnIdsByTable initialSelectedColumnIds;
  flows::FormulaContexts formulaContexts;
  std::shared_ptr<dsrc::DataSourceService> dataSourceService;
  // Without them virtual columns are listed but not written.
  std::optional<flows::FormulaBloc::Services> formulaFields;
  bool portuguese = false;
};

class ColumnsBody : public Gtk::Box {
 public:
  explicit ColumnsBody(ColumnsBodyInputs inputs);
  ~ColumnsBody() override;

  bool initialized() const;
  dsrc::DataSourceTablePtr focusedTable() const;
  std::optional<std::string> warningMessage() const;
  const std::vector<dsrc::DataSourceTablePtr>& visibleTables() const;
  Gtk::Button& applyButton();
  Gtk::Button& cancelButton();
  // How many answers of the selection manager were applied or refused; tests wait on it.
  int handledActions() const;
  // How many times the loaded body was drawn.
  int drawn() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace veltra::document_manager
