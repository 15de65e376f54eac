#pragma once
// A form over any table of the user-defined database without a stored template: the record's page beside the list
// of the root table's rows, narrowed by a filter panel over the root table. A row picked in the list moves the form
// to its record; the header's navigation moves the list's mark. Nothing of its layout is stored.

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/widgets/split_view.h"
#include "veltra/document_manager/form_document/table/table_bloc.h"
#include "veltra/document_manager/form_document/working_area/form_page.h"
#include "veltra/persistence/data_sources/widgets/filters_panel/filters_panel_view.h"
#include "veltra/platform/ui/data_grid.h"

namespace veltra::document_manager {

// The root table's columns the list shows: active and not the system's.
std::vector<ds::DataSourceColumnPtr> transientRootColumns(const ds::DataSourceTable& table);
// The ones the filter panel offers: also single-valued and not references to artifacts.
std::vector<ds::FilterColumn> transientFilterColumns(const ds::DataSourceTable& table);
// What the form's filter becomes for the panel's list: none for an empty list, else the AND of the list.
std::shared_ptr<ds::AndFilterExpression> transientFormFilter(const std::vector<ds::ConditionalFilterExpressionPtr>& list);

// The root table's rows, one per record, the current record's row marked; a click on a row moves to its record.
class FormRootRowsView : public Gtk::Box {
 public:
  FormRootRowsView(FormViewContext context, std::shared_ptr<TableBloc> rows);
  ~FormRootRowsView() override;

  platform::ui::DataGrid& grid() { return *grid_; }
  const std::shared_ptr<TableBloc>& tableBloc() const { return rows_; }
  // The rows in the order shown.
  const std::vector<ds::DataViewTableRowPtr>& shownRows() const { return shown_; }
  // The position of the marked row, none without one.
  std::optional<std::size_t> markedRow() const;
  // What a click on the row does.
  void pick(std::size_t row);

 private:
  void follow(const TableState& state);

  FormViewContext context_;
  std::shared_ptr<TableBloc> rows_;
  std::vector<ds::DataSourceColumnPtr> columns_;
  std::vector<ds::DataViewTableRowPtr> shown_;
  std::optional<std::string> marked_;
  platform::ui::DataGrid* grid_ = nullptr;
  bool picking_ = false;
  platform::async::StreamSubscription states_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The part of a transient form's page under its header: the filter panel, then the root rows beside the entries.
class FormTransientBody : public Gtk::Box {
 public:
  FormTransientBody(FormViewContext context, Gtk::Widget& entries);
  ~FormTransientBody() override;

  ds::FiltersPanelView& filters() { return *filters_; }
  FormRootRowsView* rootRows() { return rootRows_; }
  core::VerticalSplitView& split() { return *split_; }

 private:
  // The filter panel's height for its chips at their width now.
  int filtersHeight();

  FormViewContext context_;
  std::unique_ptr<ds::FiltersPanelView> filters_;
  std::shared_ptr<TableBloc> rows_;
  FormRootRowsView* rootRows_ = nullptr;
  Gtk::Box left_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box* placeholder_ = nullptr;
  std::unique_ptr<core::VerticalSplitView> split_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

struct FormTransientDeps {
  std::optional<core::Locale> locale;
  std::function<void()> back;                // the route's way out
  // Asks before a record half written is left. None: the shared confirmation dialog.
  std::function<Future<std::optional<bool>>(Gtk::Widget& context, core::ConfirmDialogOptions options)> confirm;
  std::shared_ptr<core::EventBroker> broker;  // the duplicate shortcut
  std::shared_ptr<platform::ui::FrameClock> clock;
  std::shared_ptr<const CellReferenceServices> references;  // the reference inputs' lookups and chooser
  GpsSessionsImport importSessions;                          // the record header's "Import GPS"
};

// The screen of the form-transient route: loads the data view's join graph from the root table, then shows the
// page over the three containers made for it; a failed load says so.
class FormTransient : public Gtk::Box {
 public:
  FormTransient(ds::DataViewPtr dataView, Tsid rootTableId, FormTransientDeps deps);
  ~FormTransient() override;

  FormPage* page() { return page_; }
  Gtk::Label* failure() { return failure_; }
  const std::shared_ptr<FormBloc>& form() const { return context_.form; }
  const FormViewContext& context() const { return context_; }

 private:
  Future<void> load();
  void fail();

  ds::DataViewPtr dataView_;
  Tsid rootTableId_;
  FormTransientDeps deps_;
  FormViewContext context_;
  Gtk::Widget* shown_ = nullptr;
  FormPage* page_ = nullptr;
  Gtk::Label* failure_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::document_manager
