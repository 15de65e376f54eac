#pragma once
// The kind of value in which a user-defined column type is held and stored.

#include <string>

namespace veltra::persistence {

// Declaration order is the index. The keyword-named kinds carry a trailing underscore.
enum class HostSqlType { bool_, tsid, string, int_, date, dateTime, double_, json };

int hostSqlTypeIndex(HostSqlType type);
// The value's name without the underscore ("bool", "dateTime").
const char* hostSqlTypeName(HostSqlType type);
// "HostSqlType.bool".
std::string toString(HostSqlType type);

}  // namespace veltra::persistence
