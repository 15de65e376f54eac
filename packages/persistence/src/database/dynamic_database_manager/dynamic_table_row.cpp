// The one copy of the instances that dynamic_table_row.h declares is made here, where that declaration is not seen
// (see there); this unit is left out of the unity batches, so no other source includes the header first.
#define VELTRA_DYNAMIC_ROW_INSTANCES_HERE
#include "veltra/persistence/database/dynamic_database_manager/dynamic_table_row.h"

#include "veltra/persistence/database/dynamic_database_manager/host_sql_types_mapper.h"

namespace veltra::persistence {

DynamicValue::DynamicValue(const DynamicValue& other) = default;
DynamicValue::DynamicValue(DynamicValue&& other) noexcept = default;
DynamicValue& DynamicValue::operator=(const DynamicValue& other) = default;
DynamicValue& DynamicValue::operator=(DynamicValue&& other) noexcept = default;
DynamicValue::~DynamicValue() = default;

bool operator==(const DynamicValue& a, const DynamicValue& b) { return a.value == b.value; }

std::size_t DynamicValue::hash() const {
  std::size_t seed = value.index();
  auto mix = [&seed](std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
        } else if constexpr (std::is_same_v<T, core::DateTime>) {
          mix(std::hash<std::int64_t>{}(v.time_since_epoch().count()));
        } else if constexpr (std::is_same_v<T, nlohmann::ordered_json>) {
          mix(std::hash<std::string>{}(v.dump()));
        } else if constexpr (std::is_same_v<T, DynamicList>) {
          for (const auto& e : v) mix(e.hash());
        } else {
          mix(std::hash<T>{}(v));
        }
      },
      value);
  return seed;
}

std::string describe(const DynamicValue& value) {
  if (value.isNull()) return "null";
  return HostSqlTypesMapper::toJson(value).dump();
}

DynamicValue DynamicTableRow::read(Tsid tableId, Tsid columnId) const {
  auto table = values.find(tableId);
  if (table == values.end()) return {};
  auto column = table->second.find(columnId);
  return column == table->second.end() ? DynamicValue{} : column->second;
}

std::optional<DynamicColumnValues> DynamicTableRow::readTable(Tsid tableId) const {
  auto table = values.find(tableId);
  if (table == values.end()) return std::nullopt;
  return table->second;
}

std::size_t DynamicTableRow::hash() const {
  // Maps are kept in key order, so equal maps hash alike whatever the order they were filled in.
  std::size_t seed = values.size();
  auto mix = [&seed](std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  for (const auto& [table, columns] : values) {
    mix(std::hash<Tsid>{}(table));
    for (const auto& [column, value] : columns) {
      mix(std::hash<Tsid>{}(column));
      mix(value.hash());
    }
  }
  return seed;
}

}  // namespace veltra::persistence

VELTRA_DYNAMIC_ROW_INSTANCES(template)
