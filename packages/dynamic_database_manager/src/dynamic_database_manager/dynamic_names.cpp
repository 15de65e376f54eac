#include "veltra/dynamic_database_manager/dynamic_names.h"

namespace veltra::dynamic_database_manager {

namespace {
constexpr const char* kTables = "dynamic_database__dynamic_tables";
constexpr const char* kColumns = "dynamic_database__dynamic_columns";
constexpr const char* kProperties = "dynamic_database__dynamic_table_properties";
}  // namespace

platform::async::Stream<std::vector<DynamicTableName>> DynamicNamesDao::watchTableNames() const {
  return watchList(query<DynamicTableName>(std::string("SELECT id, name FROM ") + kTables + " ORDER BY id", {},
                                           {kTables}, [](persistence::SqlRowRef r) {
                                             return DynamicTableName{r.readString("name"), platform::tsid::Tsid(r.readInt("id"))};
                                           }));
}

platform::async::Stream<std::vector<DynamicColumnName>> DynamicNamesDao::watchColumnNames() const {
  return watchList(query<DynamicColumnName>(
      std::string("SELECT c.id AS id, p.name AS name FROM ") + kColumns + " c JOIN " + kProperties +
          " p ON p.id = c.table_property_id ORDER BY c.id",
      {}, {kColumns, kProperties},
      [](persistence::SqlRowRef r) { return DynamicColumnName{platform::tsid::Tsid(r.readInt("id")), r.readString("name")}; }));
}

}  // namespace veltra::dynamic_database_manager
