#include "veltra/document_manager/form_document/table/table_bloc.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "veltra/document_manager/form_document/working_area/reorder_indexes.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

namespace {

using TableEmitter = platform::bloc::Emitter<TableState>;
using platform::async::StateError;

const platform::logging::Logger& tableLogger() {
  static const platform::logging::Logger logger("Form Table");
  return logger;
}

std::shared_ptr<NewRecord> tableRecordBeingWritten(const RecordsPtr& records) {
  auto record = std::dynamic_pointer_cast<NewRecord>(records ? records->currentRecord() : nullptr);
  if (!record) throw StateError("No record is being created or edited");
  return record;
}

void tableSetRows(TableState& s, std::vector<ds::DataViewTableRowPtr> rows) {
  std::map<std::string, std::int64_t> indexes;
  for (std::size_t i = 0; i < rows.size(); ++i) indexes[rows[i]->rowId()] = static_cast<std::int64_t>(i);
  s.rows = std::move(rows);
  s.rowsIndexes = TableRowsIndexes(std::move(indexes));
}

Future<void> tableLinkRows(RecordsPtr records, std::string pathId, std::vector<ds::DataViewTableRowPtr> link,
                           std::vector<ds::DataViewTableRowPtr> unlink) {
  auto record = tableRecordBeingWritten(records);
  if (!unlink.empty()) co_await record->unlinkTableRow(pathId, std::move(unlink));
  if (!link.empty()) co_await record->linkTableRow(pathId, std::move(link));
}

}  // namespace

std::vector<ds::DataSourceColumnPtr> TableState::columnsInDisplayOrder() const {
  std::vector<ds::DataSourceColumnPtr> shown = columns;
  if (columnsIndexes.empty()) return shown;
  std::stable_sort(shown.begin(), shown.end(), [&](const auto& a, const auto& b) {
    const auto* ia = columnsIndexes.find(a->id);
    const auto* ib = columnsIndexes.find(b->id);
    return (ia ? *ia : 0) < (ib ? *ib : 0);
  });
  return shown;
}

std::string TableState::typeName() const {
  return kind == TableStateKind::presentation ? "TableBlocPresentation" : "TableBlocFormatting";
}

TableBloc::TableBloc(TableState initial, TableBlocArgs args) : Bloc(std::move(initial)), args_(std::move(args)) {}

std::shared_ptr<TableBloc> TableBloc::create(TableBlocArgs args) {
  TableState s;
  s.kind = args.isFormatting ? TableStateKind::formatting : TableStateKind::presentation;
  s.path = args.path;
  s.singleRow = args.singleRow;
  s.columns = args.columns;
  s.columnsIndexes = args.columnsIndexes;
  s.mode = args.mode;
  if (s.isPresentation()) tableSetRows(s, {});
  auto bloc = std::shared_ptr<TableBloc>(new TableBloc(std::move(s), std::move(args)));
  bloc->registerTableHandlers();
  return bloc;
}

std::shared_ptr<TableBloc> TableBloc::root(std::vector<ds::DataSourceColumnPtr> columns, RecordsPtr records,
                                           FormPathWithUI path) {
  TableBlocArgs args;
  args.columns = std::move(columns);
  args.records = std::move(records);
  args.path = std::move(path);
  TableState s;
  s.kind = TableStateKind::presentation;
  s.path = args.path;
  s.columns = args.columns;
  s.mode = TableElementMode::view;
  tableSetRows(s, {});
  auto bloc = std::shared_ptr<TableBloc>(new TableBloc(std::move(s), std::move(args)));
  bloc->registerRootHandlers();
  bloc->add<table::WatchTableRows>(-1);
  bloc->add<table::ListenRecordsIndexChanges>();
  return bloc;
}

TableBloc::~TableBloc() {
  rows_.end();
  index_.end();
}

Future<void> TableBloc::close() {
  rows_.end();
  index_.end();
  return Bloc::close();
}

void TableBloc::onError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    errors_.push_back(e.what());
    tableLogger().severe("A form table action failed", e.what());
  } catch (...) {
    errors_.push_back("unknown failure");
    tableLogger().severe("A form table action failed");
  }
}

Future<void> TableBloc::persistColumnsIndexes(core::OrderedMap<std::int64_t> indexes) {
  if (!args_.formId) return Future<void>::failWith(StateError(kTransientFormUiConfigs));
  FormUiConfigs configs;
  configs.columnsIndexes.put(state().tableId(), std::move(indexes));
  if (!args_.updateFormTemplateUiConfigs) return Future<void>::value();
  return args_.updateFormTemplateUiConfigs(*args_.formId, std::move(configs));
}

void TableBloc::registerTableHandlers() {
  using platform::bloc::Transformer;
  on<table::WatchTableRows>(
      [this](const table::WatchTableRows& e, TableEmitter& emit) -> Future<void> {
        if (!state().isPresentation()) return Future<void>::value();
        auto record = args_.records ? args_.records->currentRecord() : nullptr;
        if (!record) throw StateError("The form has no current record");
        const std::string pathId = state().pathId();
        const std::string key = args_.recordKey.value_or(record->recordKey());
        auto selections = record->selectionsIfAny();
        if (auto selected = selections ? selections->getSelectedRowId(key, pathId) : std::nullopt) {
          TableState next = state();
          next.selectedRowId = std::move(selected);
          emit(std::move(next));
        }
        TableEmitter emitter = emit;
        std::weak_ptr<Record> weak = record;
        const std::int64_t maxRows = e.maxRows;
        auto subscription = record->createTableRelatedRowsStream(pathId).listen(
            [this, emitter, weak, pathId, maxRows](RowEntries entries) {
              auto shown = weak.lock();
              if (!shown) return;
              TableState next = state();
              std::vector<ds::DataViewTableRowPtr> rows;
              rows.reserve(entries.size());
              for (auto& entry : entries) rows.push_back(std::move(entry.row));
              next.scrollEnabled = maxRows < static_cast<std::int64_t>(rows.size());
              tableSetRows(next, std::move(rows));
              next.rowsRead = true;
              ++next.rowsRevision;
              next.unselectedParentTableNames = shown->getUnselectedTableNames(pathId);
              emitter.emit(std::move(next));
            });
        return rows_.follow(std::move(subscription));
      },
      Transformer::restartable);

  on<table::DeleteRow>(
      [this](const table::DeleteRow& e, TableEmitter&) -> Future<void> {
        if (!state().isPresentation()) return Future<void>::value();
        return tableRecordBeingWritten(args_.records)->deleteDataTableRowById(state().pathId(), e.rowId);
      },
      Transformer::sequential);

  on<table::LinkDataTableRows>(
      [this](const table::LinkDataTableRows& e, TableEmitter&) -> Future<void> {
        if (!state().isPresentation() || (e.rowsToLink.empty() && e.rowsToUnlink.empty())) {
          return Future<void>::value();
        }
        return tableLinkRows(args_.records, state().pathId(), e.rowsToLink, e.rowsToUnlink);
      },
      Transformer::sequential);

  // The new order is shown before it is stored, so quick drags apply one after another.
  on<table::ReorderColumn>([this](const table::ReorderColumn& e, TableEmitter& emit) -> Future<void> {
    TableState next = state();
    next.columnsIndexes =
        reorderColumnIndexes(next.columnsIndexes, e.columnIds, e.columnId, e.oldIndex, e.newIndex);
    auto indexes = next.columnsIndexes;
    emit(std::move(next));
    return persistColumnsIndexes(std::move(indexes));
  });

  onSync<table::SelectRowAndColumn>([this](const table::SelectRowAndColumn& e, TableEmitter& emit) {
    if (!state().isPresentation()) return;
    if (auto record = args_.records ? args_.records->currentRecord() : nullptr) {
      const std::string key = args_.recordKey.value_or(record->recordKey());
      if (auto selections = record->selectionsIfAny()) {
        // A column alone keeps the row chosen before.
        if (e.rowId) selections->selectRow(key, state().pathId(), state().tableId(), *e.rowId);
        selections->selectColumn(key, state().pathId(), e.columnId);
      }
    }
    TableState next = state();
    next.selectedRowId = core::applyWrapped(e.rowId, next.selectedRowId);
    next.selectedColumnId = core::applyWrapped(e.columnId, next.selectedColumnId);
    emit(std::move(next));
  });
}

void TableBloc::registerRootHandlers() {
  using platform::bloc::Transformer;
  on<table::WatchTableRows>(
      [this](const table::WatchTableRows&, TableEmitter& emit) -> Future<void> {
        if (!state().isPresentation()) throw StateError("Cannot watch root table rows in state " + state().typeName());
        TableEmitter emitter = emit;
        auto subscription = args_.records->watchRootTableRows().listen(
            [this, emitter](std::vector<ds::DataViewTableRowPtr> rows) {
              TableState next = state();
              tableSetRows(next, std::move(rows));
              next.rowsRead = true;
              ++next.rowsRevision;
              emitter.emit(std::move(next));
            });
        return rows_.follow(std::move(subscription));
      },
      Transformer::restartable);

  on<table::DeleteRow>([this](const table::DeleteRow&, TableEmitter&) { return args_.records->deleteCurrentRecord(); },
                Transformer::sequential);

  onSync<table::SelectRowAndColumn>([this](const table::SelectRowAndColumn& e, TableEmitter& emit) {
    if (!state().isPresentation()) throw StateError("Cannot select row in state " + state().typeName());
    if (!e.rowId || !e.rowId->value) throw std::invalid_argument("A record is selected by its row id");
    args_.records->navigateToRecordByRowId(*e.rowId->value);
    TableState next = state();
    next.selectedRowId = e.rowId->value;
    emit(std::move(next));
  });

  on<table::ListenRecordsIndexChanges>(
      [this](const table::ListenRecordsIndexChanges&, TableEmitter& emit) -> Future<void> {
        TableEmitter emitter = emit;
        auto subscription = args_.records->recordsIndexUpdated().listen([this, emitter](std::int64_t index) {
          const auto& records = args_.records->records();
          if (index < 0 || static_cast<std::size_t>(index) >= records.size()) return;
          TableState next = state();
          next.selectedRowId = records[static_cast<std::size_t>(index)]->recordKey();
          emitter.emit(std::move(next));
        });
        return index_.follow(std::move(subscription));
      },
      Transformer::restartable);
}

}  // namespace veltra::document_manager
