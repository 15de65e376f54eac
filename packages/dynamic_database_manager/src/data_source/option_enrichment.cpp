#include "veltra/dynamic_database_manager/data_source/option_enrichment.h"

#include <veltra/persistence/database/dynamic_database_manager/host_sql_types_mapper.h>
#include <veltra/persistence/models/dynamic_database/column_types.h>
#include <veltra/persistence/models/dynamic_database/dynamic_multiple_option.h>

#include <algorithm>
#include <map>
#include <set>

namespace veltra::dynamic_database_manager {

namespace ds = persistence::data_sources;
using persistence::DynamicList;
using persistence::DynamicValue;
using persistence::Json;

persistence::DynamicValue optionEntryValue(const MultipleOptionEntry& entry) {
  return DynamicValue(Json{{"id", entry.id.toDecimal()}, {"value", entry.value}});
}

std::optional<MultipleOptionEntry> readOptionEntry(const persistence::DynamicValue& value) {
  if (!value.is<Json>()) return std::nullopt;
  const auto& json = value.get<Json>();
  if (!json.is_object() || !json.contains("id") || !json["id"].is_string() || !json.contains("value"))
    return std::nullopt;
  try {
    const auto& label = json["value"];
    return MultipleOptionEntry{Tsid::fromDecimal(json["id"].get<std::string>()),
                               label.is_string() ? label.get<std::string>() : label.dump()};
  } catch (const platform::tsid::TsidError&) {
    return std::nullopt;
  }
}

namespace {

std::string labelOf(const DynamicValue& value) {
  if (value.is<std::string>()) return value.get<std::string>();
  Json json = persistence::HostSqlTypesMapper::toJson(value);
  return json.is_string() ? json.get<std::string>() : json.dump();
}

// The table's one system column named "id".
Tsid idColumnOf(const std::vector<persistence::DynamicColumnProperty>& columns) {
  std::optional<Tsid> found;
  for (const auto& c : columns) {
    if (!c.system || c.name != "id") continue;
    if (found) throw std::runtime_error(MultipleOptionsQueryService::kMissingIdColumn);
    found = c.id;
  }
  if (!found) throw std::runtime_error(MultipleOptionsQueryService::kMissingIdColumn);
  return *found;
}

std::optional<Tsid> idOf(const DynamicValue& value) {
  if (value.is<Tsid>()) return value.get<Tsid>();
  if (value.is<std::int64_t>()) return Tsid(value.get<std::int64_t>());
  if (value.is<std::string>()) {
    try {
      return Tsid::fromDecimal(value.get<std::string>());
    } catch (const platform::tsid::TsidError&) {
    }
  }
  return std::nullopt;
}

// Writes the entries of one option cell: every entry, sorted by id, for a multiSelect column; the first or null
// for the others.
void writeEntries(DynamicTableRow& row, const persistence::DynamicColumnMultipleOption& record,
                  std::vector<MultipleOptionEntry> entries) {
  auto table = row.values.find(*record.sourceTableId);
  if (table == row.values.end()) return;
  if (record.columnType == persistence::DynamicColumnType::multiSelect) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const MultipleOptionEntry& a, const MultipleOptionEntry& b) { return a.id < b.id; });
    DynamicList list;
    for (const auto& e : entries) list.push_back(optionEntryValue(e));
    table->second[*record.sourceColumnId] = DynamicValue(std::move(list));
  } else {
    table->second[*record.sourceColumnId] = entries.empty() ? DynamicValue() : optionEntryValue(entries.front());
  }
}

// Every row whose option cell is a list of ids, with the entries of those ids found in `entries`.
void enrichWith(std::vector<DynamicTableRow>& rows, const persistence::DynamicColumnMultipleOption& record,
                const std::map<Tsid, MultipleOptionEntry>& entries) {
  for (auto& row : rows) {
    auto cell = row.read(*record.sourceTableId, *record.sourceColumnId);
    if (!cell.is<DynamicList>()) continue;
    std::vector<MultipleOptionEntry> found;
    for (const auto& id : cell.get<DynamicList>()) {
      auto key = idOf(id);
      if (!key) continue;
      auto it = entries.find(*key);
      if (it != entries.end()) found.push_back(it->second);
    }
    writeEntries(row, record, std::move(found));
  }
}

// A set's own options in their order, those whose name holds the filter in any case, in any script.
std::vector<MultipleOptionEntry> listedOptions(std::vector<persistence::ManualListingOption> options,
                                               const std::optional<std::string>& nameFilter) {
  std::vector<MultipleOptionEntry> out;
  std::stable_sort(options.begin(), options.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
  for (const auto& o : options)
    if (!nameFilter || persistence::containsIgnoreCase(o, *nameFilter)) out.push_back({o.id, o.option});
  return out;
}

// The options a set takes from a table's column: one per id and label, rows without either left out.
std::vector<MultipleOptionEntry> tableOptions(const std::vector<DynamicTableRow>& rows, Tsid table, Tsid idColumn,
                                              Tsid target) {
  std::vector<MultipleOptionEntry> out;
  std::set<std::pair<Tsid, std::string>> seen;
  for (const auto& row : rows) {
    auto id = idOf(row.read(table, idColumn));
    auto label = row.read(table, target);
    if (!id || label.isNull()) continue;
    MultipleOptionEntry entry{*id, labelOf(label)};
    if (seen.insert({entry.id, entry.value}).second) out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

Future<std::optional<persistence::DynamicColumnMultipleOption>> MultipleOptionsQueryService::getMultipleOptionForColumn(
    Tsid columnId) {
  return repository_->getMultipleOptionsByColumnId(columnId);
}

Future<std::vector<MultipleOptionEntry>> MultipleOptionsQueryService::listOptionsForColumn(
    Tsid columnId, std::optional<std::string> nameFilter) {
  auto repository = repository_;
  auto record = co_await repository->getMultipleOptionsByColumnId(columnId);
  std::vector<MultipleOptionEntry> out;
  if (!record) co_return out;
  if (record->optionsList) co_return listedOptions(*record->optionsList, nameFilter);
  if (!record->targetTableId || !record->targetColumnId) co_return out;
  const Tsid table = *record->targetTableId;
  const Tsid target = *record->targetColumnId;
  std::vector<DynamicTableRow> rows;
  if (nameFilter) {
    auto column = co_await repository->getColumn(target);
    DataSourceColumnPtr viewColumn = std::make_shared<DynamicDataSourceColumn>(
        column.id, column.tableId, column.columnType, column.name, column.multipleValues);
    std::vector<DataSourceColumnPtr> known(1, viewColumn);
    auto condition = co_await filterSql(
        ds::ConditionalFilterExpression::create(target, persistence::ConditionalFilterExpressionOperator::like,
                                                ds::LiteralFilterValue::fromObject(*nameFilter)),
        std::move(known));
    rows = co_await repository->manager()->selectRows(table, "WHERE " + condition.sql,
                                                      std::vector<persistence::JoinNode>(), std::nullopt,
                                                      std::move(condition.args));
  } else {
    rows = co_await repository->manager()->getRows(table, std::vector<persistence::JoinNode>());
  }
  const Tsid idColumn = idColumnOf(co_await repository->getColumnsByTableIds(std::vector<Tsid>(1, table)));
  co_return tableOptions(rows, table, idColumn, target);
}

Future<std::vector<Tsid>> MultipleOptionsQueryService::getColumnsUsingMultipleOptionByMultipleOptionId(Tsid id) {
  auto mappings = co_await repository_->getMultipleOptionMappingsByMultipleOptionId(id);
  std::vector<Tsid> out;
  for (const auto& m : mappings) out.push_back(m.columnId);
  co_return out;
}

Future<std::vector<Tsid>> MultipleOptionsQueryService::optionIdsMatching(Tsid columnId, std::string nameFilter) {
  auto entries = co_await listOptionsForColumn(columnId, std::move(nameFilter));
  std::vector<Tsid> out;
  for (const auto& e : entries) out.push_back(e.id);
  co_return out;
}

// Rows hold a few tables, mostly the same ones: a short list searched costs less per row than a tree.
std::vector<Tsid> tablesOfRows(const std::vector<DynamicTableRow>& rows) {
  std::vector<Tsid> out;
  for (const auto& row : rows)
    for (const auto& [table, _] : row.values)
      if (std::find(out.begin(), out.end(), table) == out.end()) out.push_back(table);
  std::sort(out.begin(), out.end());
  return out;
}

Future<std::vector<DynamicTableRow>> MultipleOptionsQueryService::enrichRows(std::vector<DynamicTableRow> rows) {
  auto tables = tablesOfRows(rows);
  return enrichRows(std::move(rows), std::move(tables));
}

Future<std::vector<DynamicTableRow>> MultipleOptionsQueryService::enrichRows(std::vector<DynamicTableRow> rows,
                                                                           std::vector<Tsid> tables) {
  if (rows.empty()) co_return rows;
  auto repository = repository_;
  auto records = co_await repository->getMultipleOptionsByTableIds(std::move(tables));
  for (const auto& record : records) {
    if (record.columnType && !persistence::isAOption(*record.columnType)) continue;
    if (!record.sourceTableId || !record.sourceColumnId) continue;
    std::map<Tsid, MultipleOptionEntry> entries;
    if (record.optionsList) {
      for (const auto& o : *record.optionsList) entries.emplace(o.id, MultipleOptionEntry{o.id, o.option});
    } else {
      if (!record.targetTableId || !record.targetColumnId) continue;
      const Tsid table = *record.targetTableId;
      const Tsid idColumn = idColumnOf(co_await repository->getColumnsByTableIds(std::vector<Tsid>(1, table)));
      for (const auto& target : co_await repository->manager()->getRows(table, std::vector<persistence::JoinNode>())) {
        auto label = target.read(table, *record.targetColumnId);
        if (label.isNull()) continue;
        auto id = idOf(target.read(table, idColumn));
        if (!id) throw std::runtime_error("An option row of table " + table.toDecimal() + " has no id");
        entries.emplace(*id, MultipleOptionEntry{*id, labelOf(label)});
      }
    }
    enrichWith(rows, record, entries);
  }
  co_return rows;
}

namespace {

// Calls `visit` with every reference cell of the rows: the columns of type artifactReferenceId whose value is an
// id or a list of ids and nulls.
template <class F>
void forEachReferenceCell(std::vector<DynamicTableRow>& rows, const std::map<Tsid, std::vector<Tsid>>& columns,
                          F visit) {
  for (auto& row : rows) {
    for (const auto& [table, ids] : columns) {
      auto values = row.values.find(table);
      if (values == row.values.end()) continue;
      for (const auto& column : ids) {
        auto cell = values->second.find(column);
        if (cell == values->second.end()) continue;
        DynamicValue& v = cell->second;
        if (v.is<Tsid>()) {
          visit(v);
        } else if (v.is<DynamicList>()) {
          const auto& list = v.get<DynamicList>();
          if (std::all_of(list.begin(), list.end(), [](const DynamicValue& e) { return e.isNull() || e.is<Tsid>(); }))
            visit(v);
        }
      }
    }
  }
}

}  // namespace

Future<std::vector<DynamicTableRow>> ArtifactCoordinateReferencesQueryService::enrichRows(
    std::vector<DynamicTableRow> rows) {
  auto tables = tablesOfRows(rows);
  return enrichRows(std::move(rows), std::move(tables));
}

Future<std::vector<DynamicTableRow>> ArtifactCoordinateReferencesQueryService::enrichRows(
    std::vector<DynamicTableRow> rows, std::vector<Tsid> tables) {
  if (rows.empty()) co_return rows;
  auto repository = repository_;
  auto readReferences = readReferences_;
  auto columns = co_await repository->getColumnsByTableIds(std::move(tables));
  std::map<Tsid, std::vector<Tsid>> referenceColumns;
  for (const auto& c : columns)
    if (c.columnType == persistence::DynamicColumnType::artifactReferenceId) referenceColumns[c.tableId].push_back(c.id);
  if (referenceColumns.empty()) co_return rows;

  std::vector<Tsid> ordered;
  std::set<Tsid> seen;
  auto collect = [&](const Tsid& id) {
    if (seen.insert(id).second) ordered.push_back(id);
  };
  forEachReferenceCell(rows, referenceColumns, [&](DynamicValue& v) {
    if (v.is<Tsid>()) {
      collect(v.get<Tsid>());
      return;
    }
    for (const auto& e : v.get<DynamicList>())
      if (e.is<Tsid>()) collect(e.get<Tsid>());
  });
  if (ordered.empty()) co_return rows;

  std::map<Tsid, Tsid> destinations;
  for (std::size_t at = 0; at < ordered.size(); at += kReferencesPerRead) {
    std::vector<Tsid> batch(ordered.begin() + at, ordered.begin() + std::min(ordered.size(), at + kReferencesPerRead));
    for (const auto& r : co_await readReferences(std::move(batch))) destinations[r.id] = r.destinationArtifactCoordinateId;
  }
  auto destinationOf = [&](const DynamicValue& e) -> DynamicValue {
    if (!e.is<Tsid>()) return DynamicValue();
    auto it = destinations.find(e.get<Tsid>());
    return it == destinations.end() ? DynamicValue() : DynamicValue(it->second);
  };
  forEachReferenceCell(rows, referenceColumns, [&](DynamicValue& v) {
    if (v.is<Tsid>()) {
      v = destinationOf(v);
      return;
    }
    DynamicList out;
    for (const auto& e : v.get<DynamicList>()) out.push_back(destinationOf(e));
    v = DynamicValue(std::move(out));
  });
  co_return rows;
}

}  // namespace veltra::dynamic_database_manager
