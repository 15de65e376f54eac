#pragma once
// The stored enumerations of the user-defined database's metadata. Stored as the CONSTANT_CASE of the value's name.

#include <array>
#include <string>

namespace veltra::persistence {

// The soft-delete state of a user-defined column.
enum class ColumnStatus { active, deleted };

// The stored type of a user-defined column.
enum class DynamicColumnType {
  text,
  number,
  decimalNumber,
  boolean,
  singleSelect,
  exclusiveSelect,
  multiSelect,
  artifactReferenceId,
  artifactCoordinateId,
  date,
  dateTime,
  tsid
};

// The type under which a column is shown in data views, filters and editors.
enum class ColumnType {
  text,
  number,
  decimalNumber,
  boolean,
  singleSelect,
  exclusiveSelect,
  multiSelect,
  artifactCoordinateId,
  date,
  dateTime,
  tsid,
  dynamic
};

// The kind of a relation between two user-defined tables.
enum class RelationType { oneToOne, oneToMany, manyToOne, manyToMany };

// The values' names (lowerCamelCase), in declaration order.
inline constexpr std::array<const char*, 2> kColumnStatusNames{"active", "deleted"};
inline constexpr std::array<const char*, 12> kDynamicColumnTypeNames{"text",
                                                                     "number",
                                                                     "decimalNumber",
                                                                     "boolean",
                                                                     "singleSelect",
                                                                     "exclusiveSelect",
                                                                     "multiSelect",
                                                                     "artifactReferenceId",
                                                                     "artifactCoordinateId",
                                                                     "date",
                                                                     "dateTime",
                                                                     "tsid"};
inline constexpr std::array<const char*, 12> kColumnTypeNames{
    "text",         "number",          "decimalNumber", "boolean",
    "singleSelect", "exclusiveSelect", "multiSelect",   "artifactCoordinateId",
    "date",         "dateTime",        "tsid",          "dynamic"};
inline constexpr std::array<const char*, 4> kRelationTypeNames{"oneToOne", "oneToMany", "manyToOne", "manyToMany"};

// The text form: the enum's name, "." and the value's name ("DynamicColumnType.decimalNumber").
inline std::string toString(ColumnStatus v) {
  return std::string("ColumnStatus.") + kColumnStatusNames[static_cast<std::size_t>(v)];
}
inline std::string toString(DynamicColumnType v) {
  return std::string("DynamicColumnType.") + kDynamicColumnTypeNames[static_cast<std::size_t>(v)];
}
inline std::string toString(ColumnType v) {
  return std::string("ColumnType.") + kColumnTypeNames[static_cast<std::size_t>(v)];
}
inline std::string toString(RelationType v) {
  return std::string("RelationType.") + kRelationTypeNames[static_cast<std::size_t>(v)];
}

}  // namespace veltra::persistence
