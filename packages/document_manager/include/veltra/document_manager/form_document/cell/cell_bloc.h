#pragma once
// One cell or entry of a form on screen: the value to show, what the user typed while the record is written (kept
// in the record being written, which saves or drops it whole), and the list edits of multi-valued cells.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "veltra/document_manager/form_document/main/records.h"
#include "veltra/persistence/data_sources/data_view.h"
#include "veltra/platform/async/lock.h"
#include "veltra/platform/bloc/bloc.h"

namespace veltra::document_manager {

namespace ds = persistence::data_sources;
using persistence::DynamicList;
using persistence::DynamicValue;

enum class CellKind { presentation, dummy, formatting };

struct CellState {
  CellKind kind = CellKind::formatting;
  ds::DataViewCellPtr cell;  // a shown row's cell only
  Tsid columnId;
  std::string pathId;  // none in formatting
  std::optional<ds::CellValue> value;
  std::optional<DynamicValue> transientValue;

  // What the views show: the typed value, else the view's plain value.
  std::optional<DynamicValue> presentedValue() const;
  // The cell's row id text; "dummy" for the insertion row.
  std::string rowId() const;

  friend bool operator==(const CellState& a, const CellState& b) {
    return a.kind == b.kind && a.value == b.value && a.transientValue == b.transientValue && a.cell == b.cell &&
           a.pathId == b.pathId && a.columnId == b.columnId;
  }
};

struct CellEvent {
  virtual ~CellEvent() = default;
};
struct WatchDataViewCellEvent : CellEvent {};
struct UpdateTransientValue : CellEvent {
  explicit UpdateTransientValue(DynamicValue value) : value(std::move(value)) {}
  DynamicValue value;
};
struct AddMultiValueTransient : CellEvent {};
struct UpdateMultiValueTransient : CellEvent {
  UpdateMultiValueTransient(std::int64_t index, DynamicValue value) : index(index), value(std::move(value)) {}
  std::int64_t index;
  DynamicValue value;
};
struct RemoveMultiValueTransient : CellEvent {
  explicit RemoveMultiValueTransient(std::int64_t index) : index(index) {}
  std::int64_t index;
};

// The value a multi-valued cell gets for a new element; fails for identifier columns.
DynamicValue cellDefaultValue(persistence::ColumnType type);
// The lists after each edit: `current` none for a cell without a list. Empty texts of the kept elements become
// none. Removing fails (std::out_of_range) on fewer than two values; a negative index fails (std::out_of_range).
DynamicList multiValueAdded(const std::optional<DynamicList>& current, const DynamicValue& added);
DynamicList multiValueUpdated(const std::optional<DynamicList>& current, std::int64_t index, const DynamicValue& value);
DynamicList multiValueRemoved(const std::optional<DynamicList>& current, std::int64_t index);
// What an edited or shortened list writes: the list, or none once no element holds a value (none or empty text),
// since a stored list holds at least one value.
DynamicValue multiValueWritten(const DynamicList& list);

class CellBloc : public platform::bloc::Bloc<CellEvent, CellState> {
 public:
  using RowCreated = std::function<void(std::string rowId)>;
  static std::shared_ptr<CellBloc> presentation(ds::DataViewCellPtr cell, std::string pathId, RecordsPtr records);
  static std::shared_ptr<CellBloc> formatting(Tsid columnId, RecordsPtr records);
  static std::shared_ptr<CellBloc> dummy(Tsid columnId, RowCreated onRowCreated, std::string pathId,
                                         RecordsPtr records);
  ~CellBloc() override;
  Future<void> close() override;
  // Completes once every edit sent before it has reached the record.
  Future<void> settled();

 private:
  CellBloc(CellState initial, RecordsPtr records, RowCreated onRowCreated);
  void registerCellHandlers();
  // One edit after another, whatever their kinds: each starts from the state the one before left.
  Future<void> inOrder(std::function<Future<void>()> edit);
  Future<void> typed(DynamicValue value, platform::bloc::Emitter<CellState> emit);
  Future<void> added(platform::bloc::Emitter<CellState> emit);
  // `valuesOnly`: a list left without any value is written as none.
  Future<void> writeList(DynamicList list, platform::bloc::Emitter<CellState> emit, bool valuesOnly);

  RecordsPtr records_;
  RowCreated onRowCreated_;
  platform::async::FifoLock edits_;
  platform::bloc::UpdatesUntilClosed watching_;
};

}  // namespace veltra::document_manager
