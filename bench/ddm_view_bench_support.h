#pragma once
// The squad's two user-defined tables made through the module's own service and filled straight through a
// connection, and the services a data source over them needs, as the benchmarks of views over them share them.

#include <memory>
#include <stdexcept>
#include <string>

#include "ddm_bench_support.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_database_queries_builder.h"

namespace veltra::bench::ddm {

namespace dd = veltra::dynamic_database_manager;

struct Squad {
  std::shared_ptr<dd::DynamicTablesRepository> repository;
  std::shared_ptr<dd::DynamicTablesService> service;
  SquadColumns columns;
  Tsid relation;
  // From the players to their club.
  JoinMetadata joins;
  // Every row of both tables, the players' order, as a view's SELECT reads them.
  std::string selectText;
};

// The id of `table`'s column called `name`; to be called in the database's loop.
inline Tsid columnNamed(veltra::platform::async::Loop& loop, dd::DynamicTablesService& service, Tsid table,
                        const std::string& name) {
  for (const auto& c : wait(loop, service.getColumnsByTableIds({table})))
    if (c.name == name) return c.id;
  throw std::logic_error("no column " + name);
}

// A new active column of `type` in `table`, through the module's own service.
inline Tsid addColumn(veltra::platform::async::Loop& loop, dd::DynamicTablesService& service, Tsid table,
                      const std::string& name, DynamicColumnType type) {
  DynamicColumnProperty c(ColumnStatus::active, type, veltra::core::currentDateTime(), Tsid(1), true, false, name,
                          false, table, Tsid(1));
  return wait(loop, service.addColumn(c)).id;
}

// Clubs (a name) and Players (a nick, goals, a club), with `players` rows over `clubs` clubs; to be called in the
// database's loop.
inline Squad makeSquad(BenchDatabase& db, std::int64_t players = kPlayers, std::int64_t clubs = kClubs) {
  auto& loop = db.loop;
  Squad s;
  auto next = std::make_shared<std::int64_t>(10000);
  s.repository = std::make_shared<dd::DynamicTablesRepository>(
      db.executor, [next](std::optional<IdentityValues>) { return Future<Tsid>::value(Tsid((*next)++)); });
  s.service = std::make_shared<dd::DynamicTablesService>(s.repository);
  wait(loop, s.repository->manager()->createTable("Clubs", kClubsTable, Tsid(3)));
  wait(loop, s.repository->manager()->createTable("Players", kPlayersTable, Tsid(3)));
  auto add = [&](Tsid table, const char* name, DynamicColumnType type) { return addColumn(loop, *s.service, table, name, type); };
  auto& c = s.columns;
  c.clubName = add(kClubsTable, "name", DynamicColumnType::text);
  c.nick = add(kPlayersTable, "nick", DynamicColumnType::text);
  c.goals = add(kPlayersTable, "goals", DynamicColumnType::number);
  s.relation =
      wait(loop, s.service->addRelation(true, RelationType::manyToOne, "club", kPlayersTable, "players", kClubsTable))
          .id;
  s.joins = wait(loop, s.service->getTableJoins(kPlayersTable, {s.relation}));
  c.club = s.joins.nodes.at(0).sourceProperty;
  auto idOf = [&](Tsid table, const std::string& n) { return columnNamed(loop, *s.service, table, n); };
  c.clubId = idOf(kClubsTable, "id");
  c.clubCreatedAt = idOf(kClubsTable, "created_at");
  c.clubUpdatedAt = idOf(kClubsTable, "updated_at");
  c.playerId = idOf(kPlayersTable, "id");
  c.playerCreatedAt = idOf(kPlayersTable, "created_at");
  c.playerUpdatedAt = idOf(kPlayersTable, "updated_at");
  fillSquad(db.file, c, players, clubs);
  s.selectText = DynamicDatabaseQueriesBuilder()
                     .selectRowsQuery(kPlayersTable, s.joins.nodes, std::nullopt, std::nullopt,
                                      SortBy::fromColumnsAsc({c.playerId}))
                     .second;
  return s;
}

// A data source's services over the squad's tables, their notices on `broker` (the file's own).
inline dd::DynamicDataSourceServices squadSourceServices(const Squad& s,
                                                         std::shared_ptr<veltra::core::EventBroker> broker) {
  auto options = std::make_shared<dd::MultipleOptionsQueryService>(s.repository);
  dd::DynamicDataSourceServices services;
  services.tables = s.service;
  services.options = options;
  services.rows = std::make_shared<dd::DynamicTableRowOperations>(
      s.repository, options,
      std::make_shared<dd::ArtifactCoordinateReferencesQueryService>(
          s.repository, [](std::vector<Tsid>) { return Future<std::vector<dd::ArtifactReferenceDto>>::value({}); }),
      broker);
  services.broker = broker;
  auto ids = std::make_shared<std::int64_t>(90000000);
  services.newId = [ids] { return Future<Tsid>::value(Tsid((*ids)++)); };
  return services;
}

}  // namespace veltra::bench::ddm
