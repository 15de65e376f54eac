#include "veltra/document_manager/form_document/cell/cell_bloc.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "veltra/core/shared/models/date.h"
#include "veltra/core/shared/models/date_time.h"
#include "veltra/document_manager/form_document/models/record.h"
#include "veltra/persistence/data_sources/cell_values.h"
#include "veltra/persistence/data_sources/exceptions.h"

namespace veltra::document_manager {

namespace {

using CellEmitter = platform::bloc::Emitter<CellState>;

DynamicValue cellNormalised(const DynamicValue& v) {
  if (v.is<std::string>() && v.get<std::string>().empty()) return DynamicValue();
  return v;
}

// Typing nothing on the insertion row is not a row.
bool cellValueIsEmpty(const DynamicValue& v) {
  return v.isNull() || (v.is<std::string>() && v.get<std::string>().empty()) ||
         (v.is<DynamicList>() && v.get<DynamicList>().empty());
}

std::shared_ptr<NewRecord> cellRecordBeingWritten(const RecordsPtr& records) {
  auto record = std::dynamic_pointer_cast<NewRecord>(records ? records->currentRecord() : nullptr);
  if (!record) throw std::logic_error("No record is being created or edited");
  return record;
}

Future<void> cellRunLocked(std::function<Future<void>()> body) { co_await body(); }

// The list a list event starts from.
std::optional<DynamicList> cellCurrentList(const CellState& s) {
  if (s.kind != CellKind::presentation) throw platform::async::StateError("Cell is not in presentation state");
  std::optional<DynamicValue> current = s.transientValue;
  if (!current && s.value) {
    if (const auto* plain = std::get_if<DynamicValue>(&*s.value)) {
      current = *plain;
    } else {
      throw platform::async::StateError("Cell value is not a list");
    }
  }
  if (!current || current->isNull()) return std::nullopt;
  if (!current->is<DynamicList>()) throw platform::async::StateError("Cell value is not a list");
  return current->get<DynamicList>();
}

}  // namespace

std::optional<DynamicValue> CellState::presentedValue() const {
  if (kind != CellKind::presentation) return std::nullopt;
  if (transientValue) return transientValue;
  if (value) {
    if (const auto* plain = std::get_if<DynamicValue>(&*value)) return *plain;
  }
  return std::nullopt;
}

std::string CellState::rowId() const {
  if (!cell) return "dummy";
  auto row = cell->row();
  if (!row) throw ds::DataSourceStateError("The cell's row is gone");
  return row->rowId();
}

DynamicValue cellDefaultValue(persistence::ColumnType type) {
  using persistence::ColumnType;
  switch (type) {
    case ColumnType::text:
    case ColumnType::singleSelect:
    case ColumnType::exclusiveSelect: return DynamicValue(std::string());
    case ColumnType::number: return DynamicValue(std::int64_t{0});
    case ColumnType::decimalNumber: return DynamicValue(0.0);
    case ColumnType::boolean: return DynamicValue(false);
    case ColumnType::multiSelect: return DynamicValue(DynamicList{});
    case ColumnType::date: return DynamicValue(core::Date::fromDateTime(core::currentDateTime()));
    case ColumnType::dateTime: return DynamicValue(core::currentDateTime());
    case ColumnType::tsid: throw ds::UnimplementedError("No default value for identifier columns");
    case ColumnType::artifactCoordinateId:
    case ColumnType::dynamic: break;
  }
  return DynamicValue();
}

DynamicList multiValueAdded(const std::optional<DynamicList>& current, const DynamicValue& added) {
  // A cell without a list shows one empty input: adding makes it two.
  if (!current) return DynamicList{added, added};
  DynamicList out;
  for (const auto& v : *current) out.push_back(cellNormalised(v));
  out.push_back(added);
  return out;
}

DynamicList multiValueUpdated(const std::optional<DynamicList>& current, std::int64_t index, const DynamicValue& value) {
  if (index < 0) throw std::out_of_range("Index " + std::to_string(index) + " cannot be negative");
  if (!current || current->empty()) return DynamicList{value};
  DynamicList out;
  const auto at = static_cast<std::size_t>(index);
  for (std::size_t i = 0; i < current->size(); ++i) out.push_back(i == at ? value : cellNormalised((*current)[i]));
  if (at >= current->size()) out.push_back(value);
  return out;
}

DynamicList multiValueRemoved(const std::optional<DynamicList>& current, std::int64_t index) {
  if (!current || current->size() < 2) {
    throw std::out_of_range("Index " + std::to_string(index) + " out of range: a cell keeps at least one value");
  }
  DynamicList out = *current;
  if (index >= 0 && static_cast<std::size_t>(index) < out.size()) out.erase(out.begin() + index);
  return out;
}

DynamicValue multiValueWritten(const DynamicList& list) {
  const bool anyValue = std::any_of(list.begin(), list.end(), [](const DynamicValue& v) { return !cellNormalised(v).isNull(); });
  return anyValue ? DynamicValue(list) : DynamicValue();
}

CellBloc::CellBloc(CellState initial, RecordsPtr records, RowCreated onRowCreated)
    : Bloc(std::move(initial)), records_(std::move(records)), onRowCreated_(std::move(onRowCreated)) {
  registerCellHandlers();
  add<WatchDataViewCellEvent>();
}

std::shared_ptr<CellBloc> CellBloc::presentation(ds::DataViewCellPtr cell, std::string pathId, RecordsPtr records) {
  CellState s;
  s.kind = CellKind::presentation;
  s.columnId = cell->columnId();
  s.value = cell->value();
  s.cell = std::move(cell);
  s.pathId = std::move(pathId);
  return std::shared_ptr<CellBloc>(new CellBloc(std::move(s), std::move(records), {}));
}

std::shared_ptr<CellBloc> CellBloc::formatting(Tsid columnId, RecordsPtr records) {
  CellState s;
  s.columnId = columnId;
  return std::shared_ptr<CellBloc>(new CellBloc(std::move(s), std::move(records), {}));
}

std::shared_ptr<CellBloc> CellBloc::dummy(Tsid columnId, RowCreated onRowCreated, std::string pathId,
                                          RecordsPtr records) {
  CellState s;
  s.kind = CellKind::dummy;
  s.columnId = columnId;
  s.pathId = std::move(pathId);
  return std::shared_ptr<CellBloc>(new CellBloc(std::move(s), std::move(records), std::move(onRowCreated)));
}

CellBloc::~CellBloc() { watching_.end(); }

Future<void> CellBloc::close() {
  watching_.end();
  return Bloc::close();
}

Future<void> CellBloc::settled() {
  // The edits run one after another under the lock, in the order they came: the turn after them is this one.
  return edits_.synchronized([] {});
}

Future<void> CellBloc::writeList(DynamicList list, CellEmitter emit, bool valuesOnly) {
  auto record = cellRecordBeingWritten(records_);
  const CellState started = state();
  // Added elements start empty on purpose: the inputs they make are to be filled.
  DynamicValue value = valuesOnly ? multiValueWritten(list) : DynamicValue(list);
  const std::string rowId = started.rowId();
  co_await record->updateOrCreateRowCell(started.columnId, started.pathId, rowId, value);
  CellState next = started;
  next.transientValue = std::move(value);
  emit(std::move(next));
}

void CellBloc::registerCellHandlers() {
  using platform::bloc::Transformer;
  on<WatchDataViewCellEvent>(
      [this](const WatchDataViewCellEvent&, CellEmitter& emit) -> Future<void> {
        if (state().kind != CellKind::presentation) return Future<void>::value();
        auto values = ds::watchDataViewCellValue(state().cell);
        if (!values) return Future<void>::value();
        CellEmitter emitter = emit;
        auto subscription = values->listen([this, emitter](ds::CellValue value) {
          CellState next = state();
          next.value = std::move(value);
          emitter.emit(std::move(next));
        });
        return watching_.follow(std::move(subscription));
      },
      Transformer::restartable);

  on<UpdateTransientValue>([this](const UpdateTransientValue& e, CellEmitter& emit) {
    return inOrder([this, value = e.value, emitter = emit] { return typed(value, emitter); });
  });
  on<AddMultiValueTransient>([this](const AddMultiValueTransient&, CellEmitter& emit) {
    return inOrder([this, emitter = emit] { return added(emitter); });
  });
  on<UpdateMultiValueTransient>([this](const UpdateMultiValueTransient& e, CellEmitter& emit) {
    return inOrder([this, index = e.index, value = e.value, emitter = emit] {
      return writeList(multiValueUpdated(cellCurrentList(state()), index, value), emitter, true);
    });
  });
  on<RemoveMultiValueTransient>([this](const RemoveMultiValueTransient& e, CellEmitter& emit) {
    return inOrder([this, index = e.index, emitter = emit] {
      return writeList(multiValueRemoved(cellCurrentList(state()), index), emitter, true);
    });
  });
}

Future<void> CellBloc::inOrder(std::function<Future<void>()> edit) {
  return edits_.synchronized([edit] { return cellRunLocked(edit); });
}

Future<void> CellBloc::typed(DynamicValue value, CellEmitter emit) {
  const CellState s = state();
  if (s.kind == CellKind::formatting) co_return;
  // Nothing typed on the insertion row makes no row; an unchanged value writes nothing.
  if (s.kind == CellKind::dummy && cellValueIsEmpty(value)) co_return;
  if (s.kind == CellKind::presentation && s.presentedValue().value_or(DynamicValue()) == value) co_return;
  auto record = cellRecordBeingWritten(records_);
  const std::string rowId = s.rowId();
  const auto created = co_await record->updateOrCreateRowCell(s.columnId, s.pathId, rowId, value);
  if (created && onRowCreated_) onRowCreated_(*created);
  if (state().kind == CellKind::presentation) {
    CellState next = state();
    next.transientValue = std::move(value);
    emit(std::move(next));
  }
}

Future<void> CellBloc::added(CellEmitter emit) {
  const auto current = cellCurrentList(state());
  auto column = co_await state().cell->columnMetadata();
  const DynamicValue value = cellDefaultValue(column ? column->type.columnType : persistence::ColumnType::text);
  co_await writeList(multiValueAdded(current, value), emit, false);
}

}  // namespace veltra::document_manager
