#pragma once
// Runtime values of user-defined columns and the rows that carry them, grouped by table, then by column.

#include <veltra/platform/tsid/tsid.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "veltra/core/shared/models/date.h"
#include "veltra/core/shared/models/date_time.h"
#include "veltra/persistence/database/dynamic_database_manager/flat_map.h"

namespace veltra::persistence {

using platform::tsid::Tsid;

struct DynamicValue;
using DynamicList = std::vector<DynamicValue>;

// One cell: nothing, a boolean, an identifier, a text, an integer, a date, a date-time, a real, a JSON value (the
// plain content of a JSON column) or a list (the cells of a multi-value or option column).
struct DynamicValue {
  using Variant = std::variant<std::monostate, bool, Tsid, std::string, std::int64_t, core::Date, core::DateTime,
                               double, nlohmann::ordered_json, DynamicList>;
  Variant value;

  DynamicValue() = default;
  template <class T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::decay_t<T>, DynamicValue>)
  DynamicValue(T&& v) : value(std::forward<T>(v)) {}
  DynamicValue(const char* text) : value(std::string(text)) {}
  DynamicValue(int v) : value(static_cast<std::int64_t>(v)) {}
  // Out of line: copying, moving and destroying the variant visits every alternative (JSON and lists among them),
  // code that every user compiled again.
  DynamicValue(const DynamicValue& other);
  DynamicValue(DynamicValue&& other) noexcept;
  DynamicValue& operator=(const DynamicValue& other);
  DynamicValue& operator=(DynamicValue&& other) noexcept;
  ~DynamicValue();

  bool isNull() const { return std::holds_alternative<std::monostate>(value); }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  template <class T>
  const T& get() const {
    return std::get<T>(value);
  }

  friend bool operator==(const DynamicValue& a, const DynamicValue& b);
  std::size_t hash() const;
};

// A short text of the value for messages.
std::string describe(const DynamicValue& value);

// The memory of rows' maps. A row read from a result is one allocation for all its maps: the mapper makes them in
// a block of its own and the block goes with the last of them. Elsewhere each map has an allocation of its own.
namespace row_memory {
void* allocate(std::size_t bytes);
void deallocate(void* p) noexcept;
// The room a map of `entries` entries of `entryBytes` each takes in a block.
std::size_t roomFor(std::size_t entries, std::size_t entryBytes);
// Where a thread's maps take their memory from: nothing, or what is left of a block.
struct Carving {
  void* block = nullptr;
  char* next = nullptr;
  char* end = nullptr;
};
// The room of the rows of one result, read one after another: blocks of many rows each, a block going with the
// last of the maps carved out of it (on whichever thread). Used on one thread at a time.
class Slabs {
 public:
  Slabs() = default;
  ~Slabs();
  Slabs(const Slabs&) = delete;
  Slabs& operator=(const Slabs&) = delete;

 private:
  friend class Block;
  void* current_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  // Rows placed and blocks taken: a result of one row costs no more than before, and a small one little.
  std::size_t rows_ = 0;
  std::size_t blocks_ = 0;
};
// While one is open on a thread, the maps made on that thread take their memory from its block as long as it has
// room. Open it around the reservations alone: what is made in it keeps the block.
class Block {
 public:
  // A block of its own.
  explicit Block(std::size_t bytes);
  // Room in the current block of `slabs` (a new one when it is full; one of its own when `bytes` is large).
  Block(Slabs& slabs, std::size_t bytes);
  ~Block();
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

 private:
  Carving previous_;
};
}  // namespace row_memory

template <class T>
struct RowAllocator {
  using value_type = T;
  using is_always_equal = std::true_type;
  static_assert(alignof(T) <= 8, "rows' maps are carved at 8-byte boundaries");
  RowAllocator() noexcept = default;
  template <class U>
  RowAllocator(const RowAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / 2 / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(row_memory::allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t) noexcept { row_memory::deallocate(p); }
  template <class U>
  friend bool operator==(const RowAllocator&, const RowAllocator<U>&) noexcept {
    return true;
  }
};

// Ordered maps with std::map's interface, each one allocation (a read of many rows builds millions of cells).
using DynamicColumnValues = FlatMap<Tsid, DynamicValue, RowAllocator<std::pair<Tsid, DynamicValue>>>;
using DynamicTableValues = FlatMap<Tsid, DynamicColumnValues, RowAllocator<std::pair<Tsid, DynamicColumnValues>>>;
using DynamicPrimaryKeys = std::map<Tsid, std::map<Tsid, Tsid>>;

// Short names for the instances below.
namespace row_instances {
using Cell = DynamicValue;
using Cells = DynamicColumnValues;
using Tables = DynamicTableValues;
using CellEntry = Cells::value_type;
using TableEntry = Tables::value_type;
using CellEntries = Cells::container_type;
using TableEntries = Tables::container_type;
}  // namespace row_instances

}  // namespace veltra::persistence

// The containers of cells that the users of rows copy, fill and search, compiled once in the library
// (dynamic_table_row.cpp) instead of again in every user. Only whole classes and their public member templates are
// named: which members of the standard library's internals an object file calls depends on the optimisation level.
// dynamic_table_row.cpp makes them without this declaration, in a unit of its own: GCC 12 leaves out of an explicit
// instance the members that its unit used after the declaration (the entry vectors' copy constructors, which the
// rows below use), and at -O0 no user has a copy of them either.
#define VELTRA_DYNAMIC_ROW_INSTANCES(kind)                                                                             \
  kind class std::vector<veltra::persistence::row_instances::Cell>;                                                    \
  kind veltra::persistence::row_instances::Cell&                                                                       \
  std::vector<veltra::persistence::row_instances::Cell>::emplace_back<veltra::persistence::row_instances::Cell>(       \
      veltra::persistence::row_instances::Cell&&);                                                                     \
  kind class std::vector<veltra::persistence::row_instances::CellEntry,                                                \
                         veltra::persistence::RowAllocator<veltra::persistence::row_instances::CellEntry>>;            \
  kind class std::vector<veltra::persistence::row_instances::TableEntry,                                               \
                         veltra::persistence::RowAllocator<veltra::persistence::row_instances::TableEntry>>;           \
  kind class veltra::persistence::FlatMap<                                                                             \
      veltra::platform::tsid::Tsid, veltra::persistence::row_instances::Cell,                                          \
      veltra::persistence::RowAllocator<veltra::persistence::row_instances::CellEntry>>;                               \
  kind class veltra::persistence::FlatMap<                                                                             \
      veltra::platform::tsid::Tsid, veltra::persistence::row_instances::Cells,                                         \
      veltra::persistence::RowAllocator<veltra::persistence::row_instances::TableEntry>>;                              \
  kind void veltra::persistence::row_instances::Cells::insert<const veltra::persistence::row_instances::CellEntry*>(   \
      const veltra::persistence::row_instances::CellEntry*, const veltra::persistence::row_instances::CellEntry*);     \
  kind void veltra::persistence::row_instances::Tables::insert<const veltra::persistence::row_instances::TableEntry*>( \
      const veltra::persistence::row_instances::TableEntry*, const veltra::persistence::row_instances::TableEntry*);

#ifndef VELTRA_DYNAMIC_ROW_INSTANCES_HERE
VELTRA_DYNAMIC_ROW_INSTANCES(extern template)
#endif

namespace veltra::persistence {

class DynamicTableRow {
 public:
  DynamicTableRow() = default;
  explicit DynamicTableRow(DynamicTableValues values, std::optional<Tsid> createdByArtifactCoordinateId = std::nullopt,
                           std::optional<DynamicPrimaryKeys> primaryKeys = std::nullopt)
      : values(std::move(values)),
        createdByArtifactCoordinateId(createdByArtifactCoordinateId),
        primaryKeys(std::move(primaryKeys)) {}

  DynamicTableValues values;
  std::optional<Tsid> createdByArtifactCoordinateId;
  std::optional<DynamicPrimaryKeys> primaryKeys;

  // Null when the table or the column is absent.
  DynamicValue read(Tsid tableId, Tsid columnId) const;
  std::optional<DynamicColumnValues> readTable(Tsid tableId) const;
  DynamicTableRow copy() const { return *this; }

  // Over the values only: the creator and the keys take no part. Equal hashes are confirmed by the values.
  std::size_t hash() const;
  friend bool operator==(const DynamicTableRow& a, const DynamicTableRow& b) {
    return a.hash() == b.hash() && a.values == b.values;
  }
};

struct DynamicSingleTableRow {
  Tsid tableId;
  DynamicColumnValues values;
  friend bool operator==(const DynamicSingleTableRow&, const DynamicSingleTableRow&) = default;
};

}  // namespace veltra::persistence
