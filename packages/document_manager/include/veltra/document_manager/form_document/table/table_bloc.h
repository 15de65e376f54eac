#pragma once
// One table of an open form: its columns and their display order, the rows related to the current record and what
// is selected in them, and the table-level edits (column order, linking, unlinking and deleting rows). The root
// variant lists every record's root row beside the record: selecting one moves to that record.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/models/wrapped.h"
#include "veltra/document_manager/form_document/main/records.h"
#include "veltra/document_manager/form_document/models/form_ui_configs.h"
#include "veltra/document_manager/form_document/models/table_constraints.h"
#include "veltra/document_manager/form_document/working_area/flattened_items.h"
#include "veltra/platform/bloc/bloc.h"

namespace veltra::document_manager {

inline constexpr const char* kTransientFormUiConfigs = "Cannot persist UI configs for a transient form";

enum class TableStateKind { formatting, presentation };

// The place of each row by its id, or none. One map is shared by every copy of a state: a state is copied for each
// of its listeners and each change, and a table lists hundreds of rows. Equal when both have equal places or none.
class TableRowsIndexes {
 public:
  using Places = std::map<std::string, std::int64_t>;
  TableRowsIndexes() = default;
  explicit TableRowsIndexes(Places places) : places_(std::make_shared<const Places>(std::move(places))) {}
  explicit operator bool() const { return places_ != nullptr; }
  const Places& operator*() const { return *places_; }
  const Places* operator->() const { return places_.get(); }
  // Whether `other` holds this very map, not only an equal one.
  bool sameAs(const TableRowsIndexes& other) const { return places_ == other.places_; }
  friend bool operator==(const TableRowsIndexes& a, const TableRowsIndexes& b) {
    if (a.places_ == b.places_) return true;
    return a.places_ && b.places_ && *a.places_ == *b.places_;
  }

 private:
  std::shared_ptr<const Places> places_;
};

struct TableState {
  TableStateKind kind = TableStateKind::formatting;
  FormPathWithUI path;
  bool singleRow = false;
  bool scrollEnabled = false;
  std::vector<ds::DataSourceColumnPtr> columns;
  core::OrderedMap<std::int64_t> columnsIndexes;  // empty: the columns in their own order
  // Presentation only.
  TableElementMode mode = TableElementMode::view;
  std::optional<std::vector<ds::DataViewTableRowPtr>> rows;
  TableRowsIndexes rowsIndexes;
  // The rows were read at least once since the container was made: until then `rows` is only a placeholder.
  bool rowsRead = false;
  // Counts the readings of the rows: a row's values change in place, so rows read again are a new state even when
  // they are the same rows, and the table shows what they hold now.
  std::int64_t rowsRevision = 0;
  std::optional<std::string> selectedRowId;
  std::optional<Tsid> selectedColumnId;
  std::vector<std::string> unselectedParentTableNames;

  std::string pathId() const { return path.path.id(); }
  Tsid tableId() const { return path.path.tableId(); }
  // The columns as shown: by their stored indexes, the rest in their own order.
  std::vector<ds::DataSourceColumnPtr> columnsInDisplayOrder() const;
  bool isPresentation() const { return kind == TableStateKind::presentation; }
  // "TableBlocFormatting" or "TableBlocPresentation".
  std::string typeName() const;

  friend bool operator==(const TableState&, const TableState&) = default;
};

// The form container has events of the same names.
namespace table {

struct TableBlocEvent {
  virtual ~TableBlocEvent() = default;
};
struct WatchTableRows : TableBlocEvent {
  explicit WatchTableRows(std::int64_t maxRows) : maxRows(maxRows) {}
  std::int64_t maxRows;
};
struct SelectRowAndColumn : TableBlocEvent {
  SelectRowAndColumn(std::optional<core::Wrapped<std::string>> rowId, std::optional<core::Wrapped<Tsid>> columnId)
      : rowId(std::move(rowId)), columnId(std::move(columnId)) {}
  std::optional<core::Wrapped<std::string>> rowId;
  std::optional<core::Wrapped<Tsid>> columnId;
};
struct ReorderColumn : TableBlocEvent {
  ReorderColumn(Tsid columnId, std::int64_t oldIndex, std::int64_t newIndex, std::vector<Tsid> columnIds)
      : columnId(columnId), oldIndex(oldIndex), newIndex(newIndex), columnIds(std::move(columnIds)) {}
  Tsid columnId;
  std::int64_t oldIndex;
  std::int64_t newIndex;
  std::vector<Tsid> columnIds;  // in their present display order
};
struct LinkDataTableRows : TableBlocEvent {
  LinkDataTableRows(std::vector<ds::DataViewTableRowPtr> rowsToLink, std::vector<ds::DataViewTableRowPtr> rowsToUnlink)
      : rowsToLink(std::move(rowsToLink)), rowsToUnlink(std::move(rowsToUnlink)) {}
  std::vector<ds::DataViewTableRowPtr> rowsToLink;
  std::vector<ds::DataViewTableRowPtr> rowsToUnlink;
};
struct DeleteRow : TableBlocEvent {
  explicit DeleteRow(std::string rowId) : rowId(std::move(rowId)) {}
  std::string rowId;
};
struct ListenRecordsIndexChanges : TableBlocEvent {};

}  // namespace table

// Laid over the template's stored layout; a form document has no template and is left alone.
using UpdateFormTemplateUiConfigs = std::function<Future<void>(Tsid formId, FormUiConfigs configs)>;

struct TableBlocArgs {
  core::OrderedMap<std::int64_t> columnsIndexes;
  std::vector<ds::DataSourceColumnPtr> columns;
  std::optional<Tsid> formId;  // none for a transient form
  bool isFormatting = false;
  RecordsPtr records;
  std::optional<std::string> recordKey;
  bool singleRow = false;
  FormPathWithUI path;
  TableElementMode mode = TableElementMode::view;
  UpdateFormTemplateUiConfigs updateFormTemplateUiConfigs;
};

class TableBloc : public platform::bloc::Bloc<table::TableBlocEvent, TableState> {
 public:
  static std::shared_ptr<TableBloc> create(TableBlocArgs args);
  // Watches the root rows and follows the current record at once.
  static std::shared_ptr<TableBloc> root(std::vector<ds::DataSourceColumnPtr> columns, RecordsPtr records,
                                         FormPathWithUI path);
  ~TableBloc() override;
  Future<void> close() override;

  // The failures of the handlers, newest last.
  const std::vector<std::string>& errors() const { return errors_; }

 protected:
  void onError(std::exception_ptr error) override;

 private:
  TableBloc(TableState initial, TableBlocArgs args);
  void registerTableHandlers();
  void registerRootHandlers();
  Future<void> persistColumnsIndexes(core::OrderedMap<std::int64_t> indexes);

  TableBlocArgs args_;
  platform::bloc::UpdatesUntilClosed rows_;
  platform::bloc::UpdatesUntilClosed index_;
  std::vector<std::string> errors_;
};

}  // namespace veltra::document_manager
