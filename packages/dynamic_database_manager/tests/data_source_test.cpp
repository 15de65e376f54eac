// The dynamic tables data source over a real encrypted file: the schema as data-source tables and columns, its
// caches (kept, refreshed for new columns, emptied by notices, failures not kept), the notices it turns into events,
// renames, the table graph and its paths, the shared-view registry and row ids.

#include "data_source_fixture.h"

#include <veltra/persistence/sync_controller/table_update_event.h>

namespace veltra::dynamic_database_manager {
namespace {

using namespace test_support;
using persistence::TableUpdateAction;
using persistence::TableUpdateEventData;
using SchemaEntity = persistence::SchemaEntity;

TEST_F(DataSourceTest, SchemaTablesCarryTheirColumnsTypesAndOptions) {
  const Tsid clubs = table();  // with its coordinate, which option sets need
  const Tsid name = column(clubs, "name");
  const Tsid founded = column(clubs, "founded", DynamicColumnType::date);
  const Tsid colours = column(clubs, "colours", DynamicColumnType::multiSelect);
  const Tsid linked = column(clubs, "document", DynamicColumnType::artifactReferenceId);
  save(persistence::DynamicMultipleOption(Tsid(700), "Colours", Tsid(77),
                                          std::vector<persistence::ManualListingOption>{{Tsid(2), 0, "Blue"},
                                                                                        {Tsid(1), 1, "Red"}}));
  link(colours, Tsid(700));
  // A system table never shows among the schema tables.
  run([&] {
    std::function<Future<std::int64_t>(std::shared_ptr<persistence::DatabaseHandle>)> mark =
        [](std::shared_ptr<persistence::DatabaseHandle> db) {
          return db->update("UPDATE dynamic_database__dynamic_tables SET system = 1 WHERE id = ?",
                            persistence::sqlArgs(kTable.toLong()));
        };
    return host.logged->transaction<std::int64_t>(std::move(mark));
  });

  auto tables = schemaTables();
  ASSERT_EQ(tables.size(), 1u);
  const auto& clubsTable = *tables.front();
  EXPECT_EQ(clubsTable.id(), clubs);
  EXPECT_TRUE(clubsTable.isActive());
  std::vector<Tsid> shown;
  for (const auto& c : clubsTable.displayColumns()) shown.push_back(c->id);
  EXPECT_EQ(shown, (std::vector<Tsid>{name, founded, colours, linked}));
  EXPECT_GT(clubsTable.columns().size(), shown.size()) << "system columns are listed among all columns";

  auto columns = run([&] { return source->getColumnsByIds({linked, colours, founded, idColumnOf(clubs)}); });
  ASSERT_EQ(columns.size(), 4u);
  EXPECT_EQ(columns[0]->type.columnType, persistence::ColumnType::artifactCoordinateId);
  EXPECT_EQ(columns[1]->type.columnType, persistence::ColumnType::multiSelect);
  EXPECT_EQ(columns[1]->type.options,
            (std::vector<ds::MultipleOptionEntry>{{Tsid(2), "Blue"}, {Tsid(1), "Red"}}));
  auto option = std::dynamic_pointer_cast<const DynamicDataSourceColumn>(columns[1]);
  ASSERT_TRUE(option && option->multipleOption);
  EXPECT_EQ(columns[2]->type.columnType, persistence::ColumnType::date);
  EXPECT_TRUE(columns[2]->type.options.empty());
  EXPECT_TRUE(columns[3]->isSystem);
  EXPECT_EQ(columns[3]->name, "id");

  auto categorized = run([&] { return source->categorizedSchemaTables(); });
  ASSERT_EQ(categorized.size(), 1u);
  EXPECT_FALSE(categorized[0].first.has_value());
  EXPECT_EQ(namesOf(categorized[0].second), namesOf(tables));
}

TEST_F(DataSourceTest, CachesServeUntilEmptiedAndRefreshOnlyForUnknownColumns) {
  const Tsid clubs = newTable("Clubs");
  column(clubs, "name");
  const auto before = schemaTables();
  ASSERT_TRUE(source->tablesCached());

  // Written behind the cache's back: the cached schema still answers...
  const Tsid later = column(clubs, "nickname");
  const Tsid other = newTable("Stadiums");
  EXPECT_EQ(schemaTables().size(), before.size());
  // ...but asking for the new column loads its table into the cache; the other cached tables stay as they were.
  auto found = run([&] { return source->getColumnsByIds({later}); });
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->name, "nickname");
  auto after = schemaTables();
  EXPECT_EQ(after.size(), before.size());
  for (const auto& t : after) {
    if (t->id() == kTable) {
      EXPECT_EQ(t.get(), std::find_if(before.begin(), before.end(), [](auto& b) { return b->id() == kTable; })->get());
    }
  }

  source->invalidateCaches();
  EXPECT_FALSE(source->tablesCached());
  const auto names = namesOf(schemaTables());
  EXPECT_NE(std::find(names.begin(), names.end(), "Stadiums"), names.end());
  (void)other;
  EXPECT_THROW(run([&] { return source->getColumnsByIds({Tsid(987654)}); }), ds::NoSuchElementError);
}

TEST_F(DataSourceTest, SchemaChangesEmptyTheCachesExceptWhileSynchronising) {
  {
    platform::async::Loop::Scope scope(host.loop);
    source->start();
  }
  settle();
  schemaTables();
  column(kTable, "nickname");
  ASSERT_TRUE(pumpUntil([&] { return !source->tablesCached(); }));

  source->onSyncStart();
  schemaTables();
  column(kTable, "shirt");
  settle();
  EXPECT_TRUE(source->tablesCached()) << "no schema watch while synchronising";
  source->onSyncEnd();
  settle();
  EXPECT_TRUE(source->tablesCached()) << "the end of a synchronisation does not reset";
  column(kTable, "boots");
  ASSERT_TRUE(pumpUntil([&] { return !source->tablesCached(); })) << "the watch runs again";
}

TEST_F(DataSourceTest, AFailedComputationIsNotKept) {
  auto setStatus = [&](const char* status) {
    run([&] {
      std::function<Future<std::int64_t>(std::shared_ptr<persistence::DatabaseHandle>)> write =
          [status](std::shared_ptr<persistence::DatabaseHandle> db) {
            return db->update(std::string("UPDATE dynamic_database__dynamic_tables SET status = ") + status +
                                  " WHERE id = ?",
                              persistence::sqlArgs(kTable.toLong()));
          };
      return host.logged->transaction<std::int64_t>(std::move(write));
    });
  };
  setStatus("NULL");
  EXPECT_THROW(schemaTables(), ds::DataSourceStateError);
  EXPECT_FALSE(source->tablesCached());
  setStatus("'ACTIVE'");
  EXPECT_EQ(namesOf(schemaTables()), std::vector<std::string>{"Players"});
}

TEST_F(DataSourceTest, NoticesEmptyTheCachesAndBecomeEvents) {
  const Tsid clubs = newTable("Clubs");
  const Tsid name = column(clubs, "name");
  auto heard = watch<ds::DataSourceEventPtr>([&] { return source->watch(); });
  struct Case {
    const char* name;
    SchemaEntity entity;
    std::string table;
    TableUpdateAction action;
    std::map<std::string, Tsid> key;
    bool empties;
    std::string event;  // the event's class, or "" for none
  };
  const std::string data = persistence::dynamicTableName(clubs);
  const std::vector<Case> cases{
      {"table row", SchemaEntity::dynamicTableGenerated, data, TableUpdateAction::update,
       {{"column_7", Tsid(99)}, {"other", Tsid(1)}}, false, "rows"},
      {"table without an id", SchemaEntity::dynamicTableGenerated, "dynamic_database__dynamic_x",
       TableUpdateAction::update, {}, false, ""},
      {"table changed (deleted, restored)", SchemaEntity::dynamicTables, "dynamic_database__dynamic_tables",
       TableUpdateAction::update, {}, true, "columns"},
      {"table inserted", SchemaEntity::dynamicTables, "dynamic_database__dynamic_tables", TableUpdateAction::insert,
       {}, true, ""},
      {"columns", SchemaEntity::dynamicColumns, "dynamic_database__dynamic_columns", TableUpdateAction::insert, {},
       true, "columns"},
      {"virtual columns", SchemaEntity::dynamicVirtualColumns, "x", TableUpdateAction::insert, {}, true, "columns"},
      {"relations", SchemaEntity::dynamicRelations, "dynamic_database__dynamic_relations", TableUpdateAction::delete_,
       {}, true, ""},
      {"option mapping", SchemaEntity::dynamicMultipleOptionsMapping, "m", TableUpdateAction::update,
       {{"column_id", name}}, true, "mapping"},
      {"stored view changed", SchemaEntity::dataViews, kDynamicDataViewTableName, TableUpdateAction::update,
       {{"id", Tsid(5)}}, true, "view"},
      {"stored view inserted", SchemaEntity::dataViews, kDynamicDataViewTableName, TableUpdateAction::insert,
       {{"id", Tsid(5)}}, true, ""},
      {"derived view changed", SchemaEntity::dataViews, "persistence__derived_data_views", TableUpdateAction::update,
       {{"id", Tsid(5)}}, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    schemaTables();
    run([&] { return source->schemaRelations(); });
    const auto seen = heard.values->size();
    run([&] {
      return source->onSyncEvent(TableUpdateEventData{c.table, kDynamicDatabaseModule, c.entity, c.action, c.key, {}});
    });
    EXPECT_EQ(!source->tablesCached(), c.empties);
    EXPECT_EQ(!source->relationsCached(), c.empties);
    if (c.event.empty()) {
      settle();
      EXPECT_EQ(heard.values->size(), seen);
      continue;
    }
    ASSERT_TRUE(pumpUntil([&] { return heard.values->size() > seen; }));
    settle();
    ASSERT_EQ(heard.values->size(), seen + 1);
    const auto& e = heard.values->back();
    if (c.event == "rows") {
      auto rows = std::dynamic_pointer_cast<const ds::RowsUpdatedDataSourceEvent>(e);
      ASSERT_TRUE(rows);
      EXPECT_EQ(rows->tableId, clubs);
      EXPECT_EQ(rows->action, TableUpdateAction::update);
      EXPECT_EQ(rows->primaryKey, (std::map<std::string, Tsid>{{"7", Tsid(99)}}));
    } else if (c.event == "columns") {
      EXPECT_TRUE(std::dynamic_pointer_cast<const ds::ColumnsUpdatedDataSourceEvent>(e));
    } else if (c.event == "mapping") {
      auto m = std::dynamic_pointer_cast<const ds::MultipleOptionColumnMappingUpdatedDataSourceEvent>(e);
      ASSERT_TRUE(m);
      EXPECT_EQ(m->columnId, name);
    } else {
      auto v = std::dynamic_pointer_cast<const ds::DataViewUpdatedDataSourceEvent>(e);
      ASSERT_TRUE(v);
      EXPECT_EQ(v->dataViewId, Tsid(5));
    }
  }
  // A mapping notice without its column empties the caches and fails without an event.
  schemaTables();
  const auto seen = heard.values->size();
  EXPECT_THROW(run([&] {
                 return source->onSyncEvent(TableUpdateEventData{"m", kDynamicDatabaseModule,
                                                                 SchemaEntity::dynamicMultipleOptionsMapping,
                                                                 TableUpdateAction::update, {}, {}});
               }),
               ds::DataSourceStateError);
  EXPECT_FALSE(source->tablesCached());
  EXPECT_EQ(heard.values->size(), seen);
  cancel(heard);
}

TEST_F(DataSourceTest, ARowWrittenThroughTheRowOperationsArrivesAsARowsEvent) {
  const Tsid clubs = newTable("Clubs");
  const Tsid name = column(clubs, "name");
  const Tsid id = idColumnOf(clubs);
  auto heard = watch<ds::DataSourceEventPtr>([&] { return source->watch(); });
  persistence::DynamicColumnValues values;
  values[id] = DynamicValue(Tsid(4242));
  values[name] = DynamicValue("Benfica");
  persistence::DynamicTableValues tables;
  tables[clubs] = values;
  persistence::DynamicTableRow row(tables, std::nullopt, persistence::DynamicPrimaryKeys{{clubs, {{id, Tsid(4242)}}}});
  run([&] { return rowOperations->insertRow(row, JoinMetadata{{}, {clubs}}); });
  ASSERT_TRUE(pumpUntil([&] { return !heard.values->empty(); }));
  auto rows = std::dynamic_pointer_cast<const ds::RowsUpdatedDataSourceEvent>(heard.values->front());
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->action, TableUpdateAction::insert);
  EXPECT_EQ(rows->tableId, clubs);
  EXPECT_EQ(rows->primaryKey, (std::map<std::string, Tsid>{{id.toDecimal(), Tsid(4242)}}));
  cancel(heard);
}

TEST_F(DataSourceTest, RenamesAreReportedOnceEachAndNotOnFirstSight) {
  const Tsid clubs = newTable("Clubs");
  auto heard = watch<ds::DataSourceEventPtr>([&] { return source->watch(); });
  settle();
  EXPECT_TRUE(heard.values->empty()) << "the first names seen are no renames";
  run([&] { return service->updateTableName(clubs, "Teams"); });
  ASSERT_TRUE(pumpUntil([&] { return heard.values->size() >= 1; }));
  run([&] { return service->updateTableName(clubs, "Sides"); });
  ASSERT_TRUE(pumpUntil([&] { return heard.values->size() >= 2; }));
  settle();
  std::vector<std::string> names;
  for (const auto& e : *heard.values)
    if (auto t = std::dynamic_pointer_cast<const ds::TableNameUpdatedDataSourceEvent>(e)) {
      EXPECT_EQ(t->tableId, clubs);
      names.push_back(t->name);
    }
  EXPECT_EQ(names, (std::vector<std::string>{"Teams", "Sides"}));
  cancel(heard);
}

TEST_F(DataSourceTest, GraphPathsAndMandatoryTables) {
  const Tsid clubs = newTable("Clubs"), players = newTable("Squad"), kits = newTable("Kits"),
             stadiums = newTable("Stadiums");
  const Tsid clubName = column(clubs, "club");
  const Tsid playerName = column(players, "player");
  const Tsid kitColour = column(kits, "colour");
  column(stadiums, "city");
  // Squad -> Clubs required (key in Squad); Kits -> Clubs twice; Stadiums only by a deleted relation.
  const auto squadOfClub = relate(RelationType::manyToOne, players, clubs, false, "club");
  const auto home = relate(RelationType::manyToOne, kits, clubs, true, "home");
  const auto away = relate(RelationType::manyToOne, kits, clubs, true, "away");
  const auto gone = relate(RelationType::manyToOne, stadiums, clubs, true, "ground");
  run([&] { return service->softDeleteRelation(gone.id); });

  auto reachable = run([&] { return source->getTablesIdsReachableFrom(clubs); });
  EXPECT_EQ(std::set<Tsid>(reachable.begin(), reachable.end()), (std::set<Tsid>{clubs, players, kits}));
  EXPECT_EQ(reachable.front(), clubs);
  EXPECT_EQ(run([&] { return source->getTablesIdsReachableFrom(stadiums); }), std::vector<Tsid>{stadiums});
  EXPECT_TRUE(run([&] { return source->getTablesIdsReachableFrom(Tsid(5)); }).empty());

  auto tables = schemaTables();
  auto tableOf = [&](Tsid id) { return *std::find_if(tables.begin(), tables.end(), [&](auto& t) { return t->id() == id; }); };
  EXPECT_EQ(namesOf(run([&] { return source->getMandatoryRelationships(tableOf(players)); })),
            std::vector<std::string>{"Clubs"});
  EXPECT_TRUE(run([&] { return source->getMandatoryRelationships(tableOf(clubs)); }).empty());
  EXPECT_TRUE(run([&] { return source->getMandatoryRelationships(tableOf(kits)); }).empty()) << "nullable keys";

  // Kits is reached by two relations: its column is listed under each, named by the relation's source name.
  auto flat = run([&] {
    return source->getFlatColumns(clubs, std::vector<Tsid>{clubName, playerName, kitColour, idColumnOf(clubs)});
  });
  std::vector<std::string> paths;
  for (const auto& f : flat) {
    std::string p;
    for (const auto& e : f.path.elements) p += (p.empty() ? "" : "/") + e.name;
    paths.push_back(p);
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"Clubs/club", "Clubs/club/Squad/player", "Clubs/home/Kits/colour",
                                             "Clubs/away/Kits/colour"}));

  auto graph = run([&] { return source->getGraphByColumnIdsAndRelationIds({clubName, playerName}, true); });
  EXPECT_EQ(graph->vertexCount(), 2u);
  const std::vector<Tsid> both{clubName, playerName};
  EXPECT_TRUE(DynamicTablesDataSource::isDataViewValid(*graph, both, {squadOfClub.id}));
  EXPECT_FALSE(DynamicTablesDataSource::isDataViewValid(*graph, both, {home.id})) << "relation not in the graph";
  auto apart = run([&] { return source->getGraphByColumnIdsAndRelationIds({clubName, playerName}, true,
                                                                          std::vector<Tsid>{away.id}); });
  EXPECT_FALSE(DynamicTablesDataSource::isDataViewValid(*apart, both, {})) << "two tables without a link";
  const std::vector<Tsid> unknown{Tsid(31337)};
  EXPECT_FALSE(DynamicTablesDataSource::isDataViewValid(*graph, unknown, {}));
  const std::vector<Tsid> twice{clubName, clubName, playerName};
  EXPECT_FALSE(DynamicTablesDataSource::isDataViewValid(*graph, twice, {squadOfClub.id})) << "a column given twice";

  // The nearest of the chosen tables, breadth first; one path for each relation that reaches it.
  const Tsid lonely = newTable("Lonely");
  struct Nearest {
    const char* what;
    Tsid start;
    std::vector<Tsid> chosen;
    std::vector<std::vector<Tsid>> relations;  // of each path; none at all when nothing is reached
    Tsid reached;
  };
  const Nearest searches[] = {
      {"two relations to the chosen table", kits, {clubs}, {{home.id}, {away.id}}, clubs},
      {"two steps, both relations of the last one", players, {kits}, {{squadOfClub.id, home.id},
                                                                     {squadOfClub.id, away.id}}, kits},
      {"the nearer of two chosen tables", players, {kits, clubs}, {{squadOfClub.id}}, clubs},
      {"a deleted relation still links", stadiums, {clubs}, {{gone.id}}, clubs},
      {"no neighbours", lonely, {clubs}, {}, Tsid(0)},
      {"not connected", lonely, {lonely, players}, {}, Tsid(0)},
      {"an unknown start", Tsid(5), {clubs}, {}, Tsid(0)},
  };
  for (const auto& n : searches) {
    SCOPED_TRACE(n.what);
    auto paths = run([&] { return source->findNearestPathsToOneOfSelectedTables(n.chosen, n.start); });
    if (n.relations.empty()) {
      EXPECT_FALSE(paths);
      continue;
    }
    ASSERT_TRUE(paths);
    std::vector<std::vector<Tsid>> relations;
    for (const auto& p : *paths) {
      EXPECT_EQ(p.tableId, n.reached);
      EXPECT_EQ(p.elements.front().id, n.start);
      EXPECT_EQ(p.elements.back().id, n.reached);
      EXPECT_EQ(p.elements.size(), 2 * p.relations().size() + 1) << "table, relation, table, ...";
      for (const auto& e : p.elements) {
        if (e.isRelation) {
          EXPECT_FALSE(e.table);
          continue;
        }
        ASSERT_TRUE(e.table) << "a table element holds its table";
        EXPECT_EQ(e.table->id(), e.id);
      }
      std::vector<Tsid> ids;
      for (const auto& r : p.relations()) ids.push_back(r.id);
      relations.push_back(std::move(ids));
    }
    std::sort(relations.begin(), relations.end());
    auto expected = n.relations;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(relations, expected);
  }
}

// A view as the registry sees it.
class FakeSharedView : public SharedDynamicDataView, public std::enable_shared_from_this<FakeSharedView> {
 public:
  explicit FakeSharedView(Tsid id) : id_(id) {}
  Tsid sharedId() const override { return id_; }
  void closeShared() override { ++closed; }
  void startWatching() override { ++watching; }
  ds::DataViewPtr asDataView() override { return nullptr; }
  int closed = 0;
  int watching = 0;

 private:
  Tsid id_;
};

// Each edge runs from a relation's one side to its other side; the full graph keeps the junction tables and runs
// along the foreign keys instead.
TEST_F(DataSourceTest, GraphEdgesRunFromTheOneSideAndTheFullGraphAlongTheKeys) {
  const Tsid clubs = newTable("Clubs"), squad = newTable("Squad"), coaches = newTable("Coaches"),
             grounds = newTable("Grounds"), sponsors = newTable("Sponsors");
  const Tsid clubName = column(clubs, "club");
  const Tsid sponsorName = column(sponsors, "sponsor");
  const auto playsFor = relate(RelationType::manyToOne, squad, clubs, true, "club");
  const auto coachedBy = relate(RelationType::oneToMany, clubs, coaches, true, "coaches");
  const auto home = relate(RelationType::oneToOne, clubs, grounds, true, "ground");
  const auto backers = relate(RelationType::manyToMany, clubs, sponsors, true, "sponsors");
  struct Edge {
    const char* what;
    persistence::DynamicRelationProperty relation;
    Tsid from;
    Tsid to;
  };
  const Edge plain[] = {
      {"many-to-one: from the target to the source", playsFor, clubs, squad},
      {"one-to-many: from the source", coachedBy, clubs, coaches},
      {"one-to-one: from the source", home, clubs, grounds},
      {"many-to-many: from the source, no junction table", backers, clubs, sponsors},
  };
  auto graph = run([&] { return source->getTablesGraph(); });
  auto vertexOf = [](const ds::TableGraph& g, Tsid id) {
    for (const auto& t : g.vertices())
      if (t->id() == id) return t;
    return ds::DataSourceTablePtr{};
  };
  auto idsOf = [](const std::vector<ds::DataSourceRelation>& relations) {
    std::vector<Tsid> ids;
    for (const auto& r : relations) ids.push_back(r.id);
    return ids;
  };
  EXPECT_FALSE(vertexOf(*graph, backers.id));
  for (const auto& e : plain) {
    SCOPED_TRACE(e.what);
    auto from = vertexOf(*graph, e.from), to = vertexOf(*graph, e.to);
    ASSERT_TRUE(from && to);
    EXPECT_EQ(idsOf(graph->getEdgeData(from, to)), std::vector<Tsid>{e.relation.id});
    EXPECT_TRUE(graph->getEdgeData(to, from).empty());
  }

  auto full = run([&] { return source->getTablesGraph(true, true); });
  auto junction = vertexOf(*full, backers.id);
  ASSERT_TRUE(junction) << "the junction table is a vertex of the full graph";
  EXPECT_TRUE(full->getEdgeDataBidirectional(vertexOf(*full, clubs), vertexOf(*full, sponsors)).empty());
  EXPECT_EQ(idsOf(full->getEdgeDataBidirectional(junction, vertexOf(*full, clubs))), std::vector<Tsid>{backers.id});
  EXPECT_EQ(idsOf(full->getEdgeDataBidirectional(junction, vertexOf(*full, sponsors))),
            std::vector<Tsid>{backers.id});
  // The many side holds the key of a many-to-one relation.
  EXPECT_EQ(idsOf(full->getEdgeData(vertexOf(*full, squad), vertexOf(*full, clubs))), std::vector<Tsid>{playsFor.id});

  // A view over both ends of the many-to-many relation keeps its junction table in a full graph only.
  const std::vector<Tsid> columns{clubName, sponsorName};
  auto view = run([&] { return source->getGraphByColumnIdsAndRelationIds(columns, false, std::nullopt, true); });
  EXPECT_EQ(view->vertexCount(), 3u);
  EXPECT_TRUE(vertexOf(*view, backers.id));
  EXPECT_EQ(view->edgeCount(), 2u);
  EXPECT_TRUE(DynamicTablesDataSource::isDataViewValid(*view, columns, {backers.id}));
  auto none = run([&] {
    return source->getGraphByColumnIdsAndRelationIds(columns, false, std::vector<Tsid>{}, true);
  });
  EXPECT_EQ(none->vertexCount(), 2u) << "without relations only the columns' tables stay";
  EXPECT_EQ(none->edgeCount(), 0u);
  auto plainView = run([&] { return source->getGraphByColumnIdsAndRelationIds(columns); });
  EXPECT_EQ(plainView->vertexCount(), 2u);
  EXPECT_EQ(idsOf(plainView->getEdgeData(vertexOf(*plainView, clubs), vertexOf(*plainView, sponsors))),
            std::vector<Tsid>{backers.id});
}

TEST_F(DataSourceTest, SharedViewsAreLoadedOnceAndClosedWithTheirLastHolder) {
  coordinates.emplace(Tsid(1), persistence::ArtifactCoordinateDto(Tsid(50), kDynamicDatabaseModule,
                                                                 kDynamicDataViewArtifactType, ""));
  coordinates.emplace(Tsid(2), persistence::ArtifactCoordinateDto(Tsid(50), "document_manager",
                                                                 kDynamicDataViewArtifactType, ""));
  int loads = 0;
  std::shared_ptr<FakeSharedView> made;
  source->setViewLoader([&](Tsid id) {
    ++loads;
    made = std::make_shared<FakeSharedView>(id);
    return Future<std::shared_ptr<SharedDynamicDataView>>::value(made);
  });
  run([&] {
    auto first = source->getDataViewByCoordinateId(Tsid(1));
    auto second = source->getDataViewByCoordinateId(Tsid(1), false);
    return first.then([second](ds::DataViewPtr) { return second; });
  });
  EXPECT_EQ(loads, 1) << "two requests at once load the view once";
  EXPECT_EQ(source->usageCount(Tsid(50)), 2);
  EXPECT_EQ(made->watching, 1);
  EXPECT_EQ(run([&] { return source->getDataViewByCoordinateId(Tsid(2)); }), nullptr);
  EXPECT_EQ(run([&] { return source->getDataViewByCoordinateId(Tsid(3)); }), nullptr);
  EXPECT_EQ(loads, 1);

  EXPECT_TRUE(source->closeDataView(Tsid(50)));
  EXPECT_EQ(made->closed, 0);
  EXPECT_TRUE(source->closeDataView(Tsid(50)));
  EXPECT_EQ(made->closed, 1);
  EXPECT_FALSE(source->closeDataView(Tsid(50)));
  EXPECT_FALSE(source->usageCount(Tsid(50)));

  // Log-out closes every shared view whatever its count; the next request loads a fresh one.
  run([&] { return source->getDataViewByCoordinateId(Tsid(1)); });
  run([&] { return source->getDataViewByCoordinateId(Tsid(1)); });
  auto held = made;
  schemaTables();
  source->onLoggedOut();
  EXPECT_EQ(held->closed, 1);
  EXPECT_FALSE(source->tablesCached());
  run([&] { return source->getDataViewByCoordinateId(Tsid(1)); });
  EXPECT_NE(made, held);
  EXPECT_EQ(source->usageCount(Tsid(50)), 1);
}

// A view already shared, asked for again by its coordinate: counted once more and watched only when asked, whether
// or not a load of another view holds the lock then; behind such a load it is handed out after it, in order.
TEST_F(DataSourceTest, ASharedViewAskedForAgainIsCountedAndWatchedAsAskedAndWaitsBehindALoadInProgress) {
  const auto coordinateOf = [](std::int64_t view) {
    return persistence::ArtifactCoordinateDto(Tsid(view), kDynamicDatabaseModule, kDynamicDataViewArtifactType, "");
  };
  coordinates.emplace(Tsid(1), coordinateOf(50));
  std::map<Tsid, std::shared_ptr<FakeSharedView>> made;
  source->setViewLoader([&](Tsid id) {
    auto view = std::make_shared<FakeSharedView>(id);
    made[id] = view;
    return Future<std::shared_ptr<SharedDynamicDataView>>::value(view);
  });
  run([&] { return source->getDataViewByCoordinateId(Tsid(1), false); });
  ASSERT_EQ(made.count(Tsid(50)), 1u);
  const auto shared = made[Tsid(50)];

  struct Case {
    bool watching;
    bool behindALoad;
  };
  const std::vector<Case> cases{{false, false}, {true, false}, {false, true}, {true, true}, {false, false}};
  int holders = 1, watched = 0;
  std::int64_t other = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.watching ? "watching" : "not watching") + (c.behindALoad ? ", behind a load" : ""));
    std::vector<std::string> order;
    run([&] {
      Future<void> before = Future<void>::value();
      if (c.behindALoad) {
        coordinates.emplace(Tsid(other), coordinateOf(100 + other));
        before = source->getDataViewByCoordinateId(Tsid(other++), false).then([&order](ds::DataViewPtr) {
          order.push_back("other");
        });
      }
      auto again = source->getDataViewByCoordinateId(Tsid(1), c.watching).then([&order](ds::DataViewPtr) {
        order.push_back("shared");
      });
      return before.then([again] { return again; });
    });
    holders += 1;
    watched += c.watching ? 1 : 0;
    EXPECT_EQ(source->usageCount(Tsid(50)), holders);
    EXPECT_EQ(shared->watching, watched);
    EXPECT_EQ(made[Tsid(50)], shared) << "a shared view is never loaded again";
    const std::vector<std::string> expected =
        c.behindALoad ? std::vector<std::string>{"other", "shared"} : std::vector<std::string>{"shared"};
    EXPECT_EQ(order, expected);
  }
  for (int i = 0; i < holders; ++i) EXPECT_TRUE(source->closeDataView(Tsid(50)));
  EXPECT_EQ(shared->closed, 1);
  EXPECT_FALSE(source->usageCount(Tsid(50)));
}

TEST(DynamicRowIds, KeyColumnsPerTableAndTheirPresentValues) {
  auto col = [](std::int64_t id, std::int64_t table, const char* name, bool system) {
    return std::make_shared<DynamicDataSourceColumn>(Tsid(id), Tsid(table), DynamicColumnType::text, name,
                                                     std::nullopt, true, system);
  };
  // Table 1 has its "id"; table 2 has only other system columns, taken in id order.
  const std::vector<DataSourceColumnPtr> columns{col(11, 1, "name", false), col(12, 1, "id", true),
                                                 col(23, 2, "b_id", true), col(21, 2, "a_id", true),
                                                 col(13, 1, "created_at", true), col(22, 2, "value", false)};
  EXPECT_EQ(primaryKeyColumnIds(columns), (std::vector<Tsid>{Tsid(12), Tsid(21), Tsid(23)}));
  persistence::DynamicColumnValues values;
  values[Tsid(12)] = DynamicValue(Tsid(900));
  values[Tsid(21)] = DynamicValue(Tsid(5));
  values[Tsid(23)] = DynamicValue();
  values[Tsid(11)] = DynamicValue("ignored");
  auto id = rowIdOf(primaryKeyColumnIds(columns), values);
  EXPECT_EQ(id.toJsonString(), R"({"idByColumn":{"12":"900","21":"5"}})");
  EXPECT_EQ(ds::DynamicDataViewRowId::fromJsonString(id.toJsonString()), id);
}

// The text written straight from the values is the id's JSON text, and ids that differ only where JSON escapes a
// character keep differing.
TEST(DynamicRowIds, TheTextWrittenStraightIsTheIdsJsonText) {
  using persistence::DynamicList;
  struct Case {
    const char* name;
    std::vector<Tsid> keys;
    std::vector<std::pair<Tsid, DynamicValue>> values;
  };
  const Tsid a(31), b(7), c(1200);
  const std::vector<Case> cases{
      {"one id", {a}, {{a, DynamicValue(Tsid(900))}}},
      {"a number where an id could be", {a}, {{a, DynamicValue(std::int64_t{900})}}},
      {"a negative number", {a}, {{a, DynamicValue(std::int64_t{-42})}}},
      {"three keys in order", {b, a, c}, {{a, DynamicValue(Tsid(4))}, {b, DynamicValue(Tsid(5))}, {c, DynamicValue(Tsid(6))}}},
      {"two keys given out of order and one twice", {c, a, c, b}, {{a, DynamicValue(Tsid(1))}, {b, DynamicValue(Tsid(2))}, {c, DynamicValue(Tsid(3))}}},
      {"a missing key and an empty one", {a, b, c}, {{a, DynamicValue(Tsid(5))}, {b, DynamicValue()}}},
      {"no key at all", {}, {{a, DynamicValue(Tsid(5))}}},
      {"a quote", {a}, {{a, DynamicValue(std::string("Jo\"ao"))}}},
      {"a backslash", {a}, {{a, DynamicValue(std::string("Jo\\ao"))}}},
      {"a tab", {a}, {{a, DynamicValue(std::string("Jo\tao"))}}},
      {"a backslash and a t", {a}, {{a, DynamicValue(std::string("Jo\\tao"))}}},
      {"a control character", {a}, {{a, DynamicValue(std::string("Jo\x01" "ao"))}}},
      {"letters beyond ASCII", {a}, {{a, DynamicValue(std::string("Jo\u00e3o"))}}},
      {"a decimal number", {a}, {{a, DynamicValue(1.5)}}},
      {"a yes", {a}, {{a, DynamicValue(true)}}},
      {"a list", {a, b}, {{a, DynamicValue(DynamicList{DynamicValue(std::string("x\"y")), DynamicValue(std::int64_t{2})})}, {b, DynamicValue(Tsid(9))}}},
  };
  std::map<std::string, std::string> seen;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    persistence::DynamicColumnValues values;
    for (const auto& [column, value] : k.values) values[column] = value;
    const auto text = rowIdTextOf(k.keys, values);
    EXPECT_EQ(text, rowIdOf(k.keys, values).toJsonString());
    EXPECT_EQ(ds::DynamicDataViewRowId::fromJsonString(text), rowIdOf(k.keys, values));
    auto [at, isNew] = seen.emplace(text, k.name);
    // An id held as a number names the row that the same id held as an id names.
    if (!isNew) {
      EXPECT_EQ(at->second, std::string("one id")) << "the same text as " << at->second;
    }
  }
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
