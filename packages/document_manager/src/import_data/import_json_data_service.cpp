#include "veltra/document_manager/import_data/import_json_data_service.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/persistence/data_sources/filters/filter_builder.h"
#include "veltra/persistence/data_sources/related_rows_of_each.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

namespace {

const platform::logging::Logger& importLogger() {
  static const platform::logging::Logger logger("ImportJsonDataService");
  return logger;
}

DataSourceTablePtr gpsTableNamed(const std::vector<DataSourceTablePtr>& tables, const std::string& name) {
  const std::string wanted = core::normalize(name);
  for (const auto& t : tables)
    if (core::normalize(t->name()) == wanted) return t;
  throw std::runtime_error("No table " + name + " among the form's tables");
}

DataSourceRelation gpsRelationJoining(const std::vector<DataSourceRelation>& relations, const DataSourceTablePtr& a,
                                      Tsid b, const std::string& bName) {
  for (const auto& r : relations)
    if (r.belongsTo(a->id(), b)) return r;
  throw std::runtime_error("No relation between " + a->name() + " and " + bName + " in the form's data view");
}

std::optional<Tsid> gpsColumnNamed(const DataSourceTablePtr& table, const std::string& name) {
  const std::string wanted = core::normalize(name);
  for (const auto& c : table->columns())
    if (core::normalize(c->name) == wanted) return c->id;
  return std::nullopt;
}

DynamicValue gpsValue(const GpsImportValue& value) {
  return std::visit([](const auto& v) { return DynamicValue(v); }, value);
}

std::optional<DynamicValue> gpsCellValue(const ds::DataViewTableRowPtr& row, Tsid column) {
  for (const auto& cell : row->cells())
    if (cell->columnId() == column) {
      auto v = cell->value();
      if (const auto* plain = std::get_if<DynamicValue>(&v)) return *plain;
      return DynamicValue();
    }
  return std::nullopt;
}

std::optional<std::int64_t> gpsNumberOf(const DynamicValue& v) {
  if (v.isNull()) return std::nullopt;
  if (v.is<std::int64_t>()) return v.get<std::int64_t>();
  if (v.is<double>() && std::isfinite(v.get<double>()) && std::trunc(v.get<double>()) == v.get<double>() &&
      std::fabs(v.get<double>()) < 9.2e18)
    return static_cast<std::int64_t>(v.get<double>());
  throw std::runtime_error("A player number is not an integer: " + persistence::describe(v));
}

std::optional<core::Date> gpsDateOf(const DynamicValue& v) {
  if (v.isNull()) return std::nullopt;
  if (v.is<core::Date>()) return v.get<core::Date>();
  throw std::runtime_error("A training date is not a date: " + persistence::describe(v));
}

const std::vector<std::pair<std::string, GpsImportValue>>& gpsColumnsOf(const GpsTablesToColumns& view,
                                                                         const std::string& table) {
  static const std::vector<std::pair<std::string, GpsImportValue>> none;
  for (const auto& [name, columns] : view)
    if (name == table) return columns;
  return none;
}

// The day whose load a player's figures go to; none for a session without a date.
std::optional<core::Date> gpsWantedDay(const GpsTablesToColumns& view) {
  std::optional<core::Date> wanted;
  for (const auto& [name, value] : gpsColumnsOf(view, kTrainingLoadTable))
    if (name == "Data" && std::holds_alternative<core::Date>(value)) wanted = std::get<core::Date>(value);
  return wanted;
}

// Names as written, without folding: the first one missing is named.
void gpsRequireTables(const std::vector<DataSourceTablePtr>& tables) {
  for (const char* name : {kPlayersTable, kTrainingLoadTable, kGpsDataTable}) {
    bool present = false;
    for (const auto& t : tables) present = present || (t && t->name() == name);
    if (!present) throw GpsTableMissingError(name);
  }
}

// A table's columns by folded name, found once for an import rather than once for every value of every player.
class GpsColumns {
 public:
  explicit GpsColumns(const DataSourceTablePtr& table) {
    for (const auto& c : table->columns()) byName_.try_emplace(core::normalize(c->name), c->id);
  }
  std::optional<Tsid> named(const std::string& name) {
    auto known = resolved_.find(name);
    if (known == resolved_.end()) {
      auto found = byName_.find(core::normalize(name));
      known = resolved_.emplace(name, found == byName_.end() ? std::nullopt : std::optional<Tsid>(found->second)).first;
    }
    return known->second;
  }

 private:
  std::map<std::string, Tsid> byName_;
  std::map<std::string, std::optional<Tsid>> resolved_;
};

// The stored loads on one of the days asked for, so that an import reads the loads of its own days, not every load
// the players ever had. None (every load read) when a day is missing or the view cannot select on the column: an
// empty date must find a load without one, and a condition the view cannot place would read no load at all.
ds::FilterExpressionPtr gpsLoadsOnDays(const ds::DataViewGraphRowPtr& graphRow, Tsid loadsTable, Tsid dateColumn,
                                       const std::vector<std::optional<core::Date>>& days) {
  if (days.empty()) return nullptr;
  auto view = graphRow->dataView();
  if (!view) return nullptr;
  const bool selectable = std::any_of(view->allColumns.begin(), view->allColumns.end(), [&](const auto& c) {
    return c && c->id == dateColumn && c->tableId == loadsTable && c->type.columnType == persistence::ColumnType::date &&
           !c->isMultiValue() && !c->isVirtual;
  });
  if (!selectable) return nullptr;
  std::set<core::Date> distinct;
  for (const auto& day : days) {
    if (!day) return nullptr;
    distinct.insert(*day);
  }
  auto builder = view->getFilterExpressionBuilder();
  if (!builder) return nullptr;
  constexpr std::int64_t kMicrosPerDay = 86'400'000'000;
  std::vector<ds::FilterExpressionPtr> anyDay;
  // The whole day, as a stored value is read back as the day it falls in.
  for (const auto& day : distinct) {
    const auto next = core::Date::fromMicrosecondsSinceEpoch(day.toMicrosecondsSinceEpoch() + kMicrosPerDay);
    anyDay.push_back(builder->and_(
        {builder->greaterOrEqualsThan(dateColumn, ds::LiteralFilterValue::fromObject(ds::FilterRawValue(day))),
         builder->lessThan(dateColumn, ds::LiteralFilterValue::fromObject(ds::FilterRawValue(next)))},
        false));
  }
  return anyDay.size() == 1 ? anyDay.front() : builder->or_(std::move(anyDay));
}

// The related rows of each of `each` with `common`, in one read where the graph row can, one read each otherwise.
Future<std::vector<std::vector<ds::DataViewTableRowPtr>>> gpsRelatedRowsOfEach(
    ds::DataViewGraphRowPtr graphRow, std::vector<ds::DataViewTableRowPtr> each,
    std::vector<ds::DataViewTableRowPtr> common, Tsid table, std::vector<DataSourceRelation> relations,
    ds::FilterExpressionPtr narrowing) {
  if (auto together = std::dynamic_pointer_cast<ds::RelatedRowsOfEach>(graphRow)) {
    auto reading = together->getTableRelatedRowsOfEach(std::move(each), std::move(common), table, std::move(relations),
                                                       std::move(narrowing));
    co_return co_await reading;
  }
  std::vector<std::vector<ds::DataViewTableRowPtr>> out;
  for (const auto& row : each) {
    std::vector<ds::DataViewTableRowPtr> owners{row};
    owners.insert(owners.end(), common.begin(), common.end());
    auto reading = graphRow->getTableRelatedRows(std::move(owners), table, relations);
    out.push_back(co_await reading);
  }
  co_return out;
}

Future<void> gpsFill(ds::DataViewTableRowPtr row, std::shared_ptr<GpsColumns> columns,
                     std::vector<std::pair<std::string, GpsImportValue>> values) {
  for (const auto& [name, value] : values) {
    auto column = columns->named(name);
    if (!column) continue;  // a column the table lacks is left out
    auto writing = row->updateValue(*column, gpsValue(value));
    co_await writing;
  }
}

}  // namespace

Future<GpsImportOutcome> ImportJsonDataServiceImpl::importDataToGraphRow(std::vector<DataSourceTablePtr> tables,
                                                             std::vector<DataSourceRelation> relations,
                                                             ds::DataViewGraphRowPtr graphRow,
                                                             PlayerSessionsCollection sessions) {
  std::vector<std::string> warnings;
  auto views = sessions.getPlayersAllSplitToTableToColumns(&warnings);
  for (const auto& w : warnings) importLogger().warning(w);
  gpsRequireTables(tables);
  if (!graphRow) throw std::runtime_error("No record to import into");
  auto players = gpsTableNamed(tables, kPlayersTable);
  auto loads = gpsTableNamed(tables, kTrainingLoadTable);
  auto gps = gpsTableNamed(tables, kGpsDataTable);
  const Tsid root = graphRow->tableId();
  auto rootToPlayers = gpsRelationJoining(relations, players, root, "the form's root table");
  auto loadToPlayers = gpsRelationJoining(relations, loads, players->id(), players->name());
  auto loadToGps = gpsRelationJoining(relations, loads, gps->id(), gps->name());
  auto rootToLoads = gpsRelationJoining(relations, loads, root, "the form's root table");
  auto rootRow = rootTableRowOf(*graphRow);
  std::vector<ds::DataViewTableRowPtr> rootRows(1, rootRow);
  std::vector<DataSourceRelation> toPlayers(1, rootToPlayers);
  auto playerRows = co_await graphRow->getTableRelatedRows(rootRows, players->id(), toPlayers);
  auto numberColumn = gpsColumnNamed(players, std::string("Nº"));
  if (!numberColumn) throw std::runtime_error("No column Nº in the table " + players->name());
  auto dateColumn = gpsColumnNamed(loads, std::string("Data"));
  if (!dateColumn) throw std::runtime_error("No column Data in the table " + loads->name());
  auto loadColumns = std::make_shared<GpsColumns>(loads);
  auto gpsColumns = std::make_shared<GpsColumns>(gps);
  std::map<std::int64_t, ds::DataViewTableRowPtr> byNumber;
  for (const auto& row : playerRows) {
    auto value = gpsCellValue(row, *numberColumn);
    if (!value) continue;
    if (auto number = gpsNumberOf(*value)) byNumber[*number] = row;
  }
  std::vector<const GpsTablesToColumns*> matched;
  std::vector<ds::DataViewTableRowPtr> matchedPlayers;
  std::vector<std::optional<core::Date>> wantedDays;
  GpsImportOutcome outcome;
  std::set<std::int64_t> missing;
  for (const auto& [number, view] : views) {
    auto player = byNumber.find(number);
    if (player == byNumber.end()) {
      missing.insert(number);
      continue;
    }
    matched.push_back(&view);
    matchedPlayers.push_back(player->second);
    wantedDays.push_back(gpsWantedDay(view));
  }
  // Every matched player's loads of the record's root, read together.
  std::vector<DataSourceRelation> ownerRelations{loadToPlayers, rootToLoads};
  auto narrowing = gpsLoadsOnDays(graphRow, loads->id(), *dateColumn, wantedDays);
  auto reading = gpsRelatedRowsOfEach(graphRow, matchedPlayers, rootRows, loads->id(), ownerRelations, narrowing);
  auto loadsOfEach = co_await reading;
  for (std::size_t i = 0; i < matched.size(); ++i) {
    const auto& view = *matched[i];
    const auto& player = matchedPlayers[i];
    const auto& loadValues = gpsColumnsOf(view, kTrainingLoadTable);
    const auto& wanted = wantedDays[i];
    const auto& candidates = loadsOfEach.at(i);
    ds::DataViewTableRowPtr load;
    for (const auto& row : candidates) {
      auto value = gpsCellValue(row, *dateColumn);
      if (gpsDateOf(value.value_or(DynamicValue())) == wanted) {
        load = row;
        break;
      }
    }
    if (!load) {
      ds::RelationRows links;
      links.emplace_back(loadToPlayers, std::vector<ds::DataViewTableRowPtr>(1, player));
      links.emplace_back(rootToLoads, rootRows);
      load = co_await graphRow->createTableRow(loads->id(), links);
      co_await gpsFill(load, loadColumns, loadValues);
    }
    ds::RelationRows gpsLinks;
    gpsLinks.emplace_back(loadToGps, std::vector<ds::DataViewTableRowPtr>(1, load));
    auto figures = co_await graphRow->createTableRow(gps->id(), gpsLinks);
    co_await gpsFill(figures, gpsColumns, gpsColumnsOf(view, kGpsDataTable));
  }
  // Named as the file names them, in its order.
  for (const auto& name : sessions.playerNames()) {
    std::int64_t number = 0;
    try {
      number = gpsPlayerNumber(name);
    } catch (const std::exception&) {
      continue;
    }
    if (missing.erase(number)) outcome.playersNotFound.push_back(name);
  }
  if (!outcome.playersNotFound.empty()) {
    importLogger().warning(std::to_string(outcome.playersNotFound.size()) + " players of the file are not in the team");
  }
  co_return outcome;
}

GpsSessionsImport gpsSessionsImportOf(std::shared_ptr<ImportJsonDataService> service) {
  return [service](PlayerSessionsCollection sessions, std::shared_ptr<const FormPathGraph> graph,
                   std::vector<DataSourceRelation> relations, ds::DataViewGraphRowPtr graphRow) {
    std::vector<DataSourceTablePtr> tables;
    if (graph)
      for (const auto& path : graph->vertices()) tables.push_back(path.table);
    return service->importDataToGraphRow(std::move(tables), std::move(relations), std::move(graphRow),
                                         std::move(sessions));
  };
}

}  // namespace veltra::document_manager
