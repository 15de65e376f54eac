#include "veltra/persistence/models/dynamic_database/host_sql_type.h"

namespace veltra::persistence {

int hostSqlTypeIndex(HostSqlType type) { return static_cast<int>(type); }

const char* hostSqlTypeName(HostSqlType type) {
  switch (type) {
    case HostSqlType::bool_:
      return "bool";
    case HostSqlType::tsid:
      return "tsid";
    case HostSqlType::string:
      return "string";
    case HostSqlType::int_:
      return "int";
    case HostSqlType::date:
      return "date";
    case HostSqlType::dateTime:
      return "dateTime";
    case HostSqlType::double_:
      return "double";
    case HostSqlType::json:
      return "json";
  }
  return "unknown";
}

std::string toString(HostSqlType type) { return std::string("HostSqlType.") + hostSqlTypeName(type); }

}  // namespace veltra::persistence
