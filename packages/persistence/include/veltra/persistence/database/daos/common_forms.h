#pragma once
// Forms that many access objects share: metadata reads with more columns than the frame's, the message of the
// plain single-row updates, the one-row-or-none result of a delete by key, and inserts of whole rows.

#include "veltra/persistence/database/daos/database_accessor.h"
#include "veltra/core/shared/models/wrapped.h"
#include "veltra/persistence/models/references_manager/artifact_coordinate_dto.h"

namespace veltra::persistence {

inline constexpr const char* kSingleRowUpdateMessage = "This method is intended to update one and only one row.";

namespace detail {
// The statement of activeRowsQuery, whatever the table and row type.
QueryStatement activeRowsStatement(const platform::sql::TableInfo& table, const std::string& columns,
                                   Condition condition);
}  // namespace detail

// `columns` of the active rows that also satisfy `condition`, each mapped by `map` (metadata with more than the
// identifier, name and owner).
template <class T, class Table>
Query<T> activeRowsQuery(const std::shared_ptr<const Table>& table, const std::string& columns, Condition condition,
                         RowMapper<T> map) {
  return Query<T>(detail::activeRowsStatement(*table, columns, std::move(condition)), std::move(map));
}

// The first row of a write that returns rows (a delete by key), or none.
template <class T>
Future<std::optional<T>> firstOf(Future<std::vector<T>> rows) {
  return rows.then([](std::vector<T> v) -> std::optional<T> {
    if (v.empty()) return std::nullopt;
    return std::move(v.front());
  });
}

// The one element of a written list, failing as the single-row read of the access layer does.
template <class T>
T onlyElement(std::vector<T> rows) {
  if (rows.size() != 1) throw SqlError("Expected exactly one row, got " + std::to_string(rows.size()));
  return std::move(rows.front());
}

// The base of access objects whose tables are written as whole rows (some of them have no partial-row type).
class WholeRowAccessor : public DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;

 protected:
  // Every column of the row; the new row's integer row identifier.
  template <class Table>
  Future<std::int64_t> insertRow(std::shared_ptr<const Table> table, typename Table::RowType row) const {
    return write<std::int64_t>([table, row = std::move(row)](Executor& q) { return table->insertRow(q, row); });
  }
};

}  // namespace veltra::persistence
