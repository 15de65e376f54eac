#include <veltra/persistence/tables/dynamic_database__dynamic_multiple_options.h>

#include "veltra/dynamic_database_manager/option_sets.h"
#include "repository_calls.h"

namespace veltra::dynamic_database_manager {

using persistence::DynamicColumnMultipleOption;
using persistence::DynamicMultipleOption;
using persistence::DynamicMultipleOptionsData;
using persistence::DynamicMultipleOptionsMappingData;
using persistence::where;

namespace {
constexpr const char* kView = "dynamic_columns_multiple_options";
constexpr const char* kMapping = "dynamic_database__dynamic_multiple_options_mapping";
}  // namespace

Future<DynamicMultipleOption> OptionSetsDao::insert(DynamicMultipleOption set) const {
  return insertReturning(tables().dynamicMultipleOptions(), set.toCompanion())
      .then([](DynamicMultipleOptionsData row) { return DynamicMultipleOption::fromRow(row); });
}

Future<std::vector<DynamicMultipleOption>> OptionSetsDao::update(DynamicMultipleOption set) const {
  return updateReturning(tables().dynamicMultipleOptions(), set.toCompanion(),
                         where("id = ? AND status = 'ACTIVE'", set.id))
      .then([](std::vector<DynamicMultipleOptionsData> rows) {
        std::vector<DynamicMultipleOption> out;
        for (const auto& r : rows) out.push_back(DynamicMultipleOption::fromRow(r));
        return out;
      });
}

Future<std::optional<DynamicMultipleOption>> OptionSetsDao::activeById(Tsid id) const {
  return singleOrNull(selectWhere(tables().dynamicMultipleOptions(), where("id = ? AND status = 'ACTIVE'", id)))
      .then([](std::optional<DynamicMultipleOptionsData> row) -> std::optional<DynamicMultipleOption> {
        if (!row) return std::nullopt;
        return DynamicMultipleOption::fromRow(*row);
      });
}

Future<std::vector<DynamicMultipleOption>> OptionSetsDao::allActive() const {
  return list(selectWhere(tables().dynamicMultipleOptions(), where("status = 'ACTIVE'")))
      .then([](std::vector<DynamicMultipleOptionsData> rows) {
        std::vector<DynamicMultipleOption> out;
        for (const auto& r : rows) out.push_back(DynamicMultipleOption::fromRow(r));
        return out;
      });
}

Future<std::int64_t> OptionSetsDao::softDelete(Tsid id) const {
  return setStatus(tables().dynamicMultipleOptions(), where("id = ?", id));
}

Future<std::optional<DynamicColumnMultipleOption>> OptionSetsDao::viewRowOfColumn(Tsid columnId) const {
  return singleOrNull(query<DynamicColumnMultipleOption>(
      std::string("SELECT * FROM ") + kView + " WHERE source_column_id = ?", persistence::bound(columnId), {kView},
      [](persistence::SqlRowRef r) { return DynamicColumnMultipleOption::fromDatabase(r); }));
}

Future<std::vector<DynamicMultipleOptionsMappingData>> OptionSetsDao::mappingsOfSet(Tsid setId) const {
  auto mapping = tables().dynamicMultipleOptionsMapping();
  return list(query<DynamicMultipleOptionsMappingData>(
      std::string("SELECT m.* FROM ") + kMapping +
          " m JOIN references_manager__artifact_references r ON r.id = m.multiple_options_reference_id "
          "JOIN references_manager__artifact_coordinates c ON c.id = r.destination_artifact_coordinate_id "
          "WHERE c.artifact_id = ? AND c.module = ? AND c.module_artifact_type = ?",
      persistence::bound(setId, std::string(kDynamicDatabaseModule), std::string(kMultipleOptionsArtifactType)),
      {kMapping, "references_manager__artifact_references", "references_manager__artifact_coordinates"},
      [mapping](persistence::SqlRowRef r) { return mapping->map(r); }));
}

Future<void> OptionSetsDao::insertMapping(Tsid columnId, Tsid referenceId) const {
  return detail::ignoringCount(
      execute(std::string("INSERT INTO ") + kMapping + " (column_id, multiple_options_reference_id) VALUES (?, ?)",
              persistence::bound(columnId, referenceId)));
}

Future<void> OptionSetsDao::redirectMapping(Tsid columnId, Tsid referenceId) const {
  return detail::ignoringCount(
      execute(std::string("UPDATE ") + kMapping + " SET multiple_options_reference_id = ? WHERE column_id = ?",
              persistence::bound(referenceId, columnId)));
}

Future<bool> OptionSetsDao::mappingUsesReference(Tsid referenceId) const {
  return singleOrNull(query<bool>(std::string("SELECT 1 AS hit FROM ") + kMapping +
                                      " WHERE multiple_options_reference_id = ? LIMIT 1",
                                  persistence::bound(referenceId), {kMapping},
                                  [](persistence::SqlRowRef) { return true; }))
      .then([](std::optional<bool> hit) { return hit.has_value(); });
}

Future<bool> OptionSetsDao::setUsesTargetTableReference(Tsid referenceId) const {
  return singleOrNull(query<bool>("SELECT 1 AS hit FROM dynamic_database__dynamic_multiple_options "
                                  "WHERE target_table_reference_id = ? LIMIT 1",
                                  persistence::bound(referenceId), {"dynamic_database__dynamic_multiple_options"},
                                  [](persistence::SqlRowRef) { return true; }))
      .then([](std::optional<bool> hit) { return hit.has_value(); });
}

}  // namespace veltra::dynamic_database_manager
