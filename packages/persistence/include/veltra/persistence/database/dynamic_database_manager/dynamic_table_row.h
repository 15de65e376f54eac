#pragma once
// Runtime values of user-defined columns and the rows that carry them, grouped by table, then by column.

#include <veltra/platform/tsid/tsid.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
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

// Ordered maps with std::map's interface, each one allocation (a read of many rows builds millions of cells).
using DynamicColumnValues = FlatMap<Tsid, DynamicValue>;
using DynamicTableValues = FlatMap<Tsid, DynamicColumnValues>;
using DynamicPrimaryKeys = std::map<Tsid, std::map<Tsid, Tsid>>;

// Short names for the instances below.
namespace row_instances {
using Cell = DynamicValue;
using Cells = DynamicColumnValues;
using Tables = DynamicTableValues;
using CellEntry = Cells::value_type;
using TableEntry = Tables::value_type;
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
  kind class std::vector<veltra::persistence::row_instances::CellEntry>;                                               \
  kind class std::vector<veltra::persistence::row_instances::TableEntry>;                                              \
  kind class veltra::persistence::FlatMap<veltra::platform::tsid::Tsid, veltra::persistence::row_instances::Cell>;     \
  kind class veltra::persistence::FlatMap<veltra::platform::tsid::Tsid, veltra::persistence::row_instances::Cells>;    \
  kind void                                                                                                            \
  veltra::persistence::FlatMap<veltra::platform::tsid::Tsid, veltra::persistence::row_instances::Cell>::insert<        \
      const veltra::persistence::row_instances::CellEntry*>(const veltra::persistence::row_instances::CellEntry*,      \
                                                              const veltra::persistence::row_instances::CellEntry*);   \
  kind void                                                                                                            \
  veltra::persistence::FlatMap<veltra::platform::tsid::Tsid, veltra::persistence::row_instances::Cells>::insert<       \
      const veltra::persistence::row_instances::TableEntry*>(const veltra::persistence::row_instances::TableEntry*,    \
                                                               const veltra::persistence::row_instances::TableEntry*);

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
