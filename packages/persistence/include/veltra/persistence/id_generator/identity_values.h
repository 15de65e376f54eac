#pragma once
// The values that identify a new row (its identity columns), with the table they belong to: while the
// application is online the backend issues the row's identifier from them, so that every device creating the
// same logical row obtains the same identifier.

#include <string>
#include <utility>
#include <vector>

#include "veltra/persistence/database/database_connection/query_executor.h"

namespace veltra::persistence {

struct IdentityValues {
  // The SQL name of the table.
  std::string table;
  // (column's SQL name, value), in the order the caller gives them.
  std::vector<std::pair<std::string, SqlValue>> columns;

  bool empty() const { return columns.empty(); }
  IdentityValues& add(std::string column, SqlValue value) {
    columns.emplace_back(std::move(column), std::move(value));
    return *this;
  }
};

}  // namespace veltra::persistence
