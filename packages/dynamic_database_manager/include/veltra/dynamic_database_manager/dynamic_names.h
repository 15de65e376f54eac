#pragma once

// The names of the user-defined tables and columns, as streams that re-emit the whole list after every change of
// the tables they read.

#include <veltra/persistence/database/daos/database_accessor.h>

#include <string>
#include <vector>

namespace veltra::dynamic_database_manager {

struct DynamicTableName {
  std::string name;
  platform::tsid::Tsid tableId;
  bool operator==(const DynamicTableName&) const = default;
};

struct DynamicColumnName {
  platform::tsid::Tsid columnId;
  std::string name;
  bool operator==(const DynamicColumnName&) const = default;
};

class DynamicNamesDao : public persistence::DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  // Every table, system and deleted ones included.
  platform::async::Stream<std::vector<DynamicTableName>> watchTableNames() const;
  // Every column of every status, named by its table property.
  platform::async::Stream<std::vector<DynamicColumnName>> watchColumnNames() const;
};

}  // namespace veltra::dynamic_database_manager
