// Graph rows of data views on a real encrypted file: Contracts -> Players -> Clubs over foreign keys and Players <->
// Positions over a junction table. Records are built by linking rows, saved in one transaction in key order,
// refused when a key would be overwritten, and kept current when stored rows change.

#include "formula_view_fixture.h"
#include "statement_log.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>

#include <veltra/persistence/data_sources/filters/filter_builder.h>
#include <veltra/persistence/data_sources/filters/filter_expression.h>

#include "veltra/dynamic_database_manager/data_source/dynamic_data_view_graph_row.h"

namespace veltra::dynamic_database_manager {
namespace {

using namespace test_support;
using GraphRowPtr = std::shared_ptr<DynamicDataViewGraphRow>;
using TableRowPtr = DynamicDataViewGraphTableRowPtr;

struct GraphEvent {
  ds::DataViewOperationType op;
  Tsid table;
  std::string rowId;
  std::optional<std::string> graphRowId;
  friend bool operator==(const GraphEvent&, const GraphEvent&) = default;
};

void PrintTo(const GraphEvent& e, std::ostream* os) {
  *os << ds::toString(e.op) << " " << e.table.toDecimal() << " " << e.rowId << " in " << e.graphRowId.value_or("-");
}

// The graph-row events among what a watch heard (from the given position).
template <class Watched>
std::vector<GraphEvent> graphEvents(const Watched& w, std::size_t from = 0) {
  std::vector<GraphEvent> out;
  for (std::size_t i = from; i < w.values->size(); ++i)
    if (auto e = std::dynamic_pointer_cast<const ds::GraphRowUpdatedDataViewEvent>((*w.values)[i]))
      out.push_back({e->operationType, e->tableId, e->rowId.value_or(""), e->graphRowId});
  return out;
}

// What the fixtures below share: the records of a view and the relations between their tables.
template <class Base>
class GraphRowsTest : public Base {
 protected:
  // The record of a view whose root row has that id.
  GraphRowPtr recordOf(const DynamicTableDataViewPtr& v, Tsid rootTable, Tsid id) {
    for (const auto& g : this->run([&] { return v->getGraphRows(rootTable); })) {
      auto record = std::static_pointer_cast<DynamicDataViewGraphRow>(g);
      if (record->rootTableRow()->read(this->idColumnOf(rootTable)) == DynamicValue(id)) return record;
    }
    ADD_FAILURE() << "no record of row " << id.toDecimal();
    return nullptr;
  }
  ds::DataSourceRelation relation(Tsid id) {
    for (const auto& r : this->run([&] { return this->source->schemaRelations(); }))
      if (r.id == id) return r;
    ADD_FAILURE() << "no relation " << id.toDecimal();
    return {};
  }
};

class GraphRowTest : public GraphRowsTest<DataSourceTest> {
 protected:
  // The players' names of related rows, sorted.
  std::vector<std::string> namesOf(const std::vector<ds::DataViewTableRowPtr>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(persistence::describe(asRow(r)->read(playerName)));
    std::sort(out.begin(), out.end());
    return out;
  }
  // The players of a club record's own club, as its related read answers.
  std::vector<ds::DataViewTableRowPtr> playersOf(const GraphRowPtr& g) {
    return run([&] { return g->getTableRelatedRows({g->rootTableRow()}, players, {relation(toClubs)}); });
  }
  // The source follows the synchronisation's changes from now on.
  void watchTheSource() {
    platform::async::Loop::Scope scope(host.loop);
    source->watch();
  }
  GraphRowTest() {
    services.newId = [this] { return Future<Tsid>::value(Tsid(nextRowId++)); };
    source = std::make_shared<DynamicTablesDataSource>(services);
    toClubs = relate(RelationType::manyToOne, players, clubs, true, "club").id;
    toPlayers = relate(RelationType::manyToOne, contracts, players, true, "player").id;
    positionsOf = relate(RelationType::manyToMany, players, positions, true, "positions").id;
    clubKey = keyColumn(players, toClubs);
    playerKey = keyColumn(contracts, toPlayers);
    auto junction = run([&] { return service->getTableJoins(players, {positionsOf}); }).nodes.at(0);
    junctionPlayer = junction.sourceProperty;
    junctionPosition = junction.next.at(0).sourceProperty;
  }
  // The notices of the last writes are followed to the end before the window goes.
  ~GraphRowTest() override { settle(std::chrono::milliseconds(500)); }
  Tsid keyColumn(Tsid table, Tsid relation) {
    return run([&] { return service->getTableJoins(table, {relation}); }).nodes.at(0).sourceProperty;
  }
  Tsid uniqueColumn(Tsid table, const std::string& name) {
    DynamicColumnProperty c(persistence::ColumnStatus::active, DynamicColumnType::text, core::currentDateTime(),
                            Tsid(1), true, true, name, false, table, Tsid(1));
    return run([&] { return service->addColumn(c); }).id;
  }
  Tsid addRow(Tsid table, DynamicColumnValues values) {
    const Tsid id(nextRowId++);
    values[idColumnOf(table)] = DynamicValue(id);
    run([&] { return service->repository()->manager()->insertRowIntoOneTable(table, std::nullopt, values, false); });
    return id;
  }
  void addJunction(Tsid player, Tsid position) {
    execute("INSERT INTO " + persistence::dynamicTableName(positionsOf) + " (column_" + junctionPlayer.toDecimal() +
            ", column_" + junctionPosition.toDecimal() + ") VALUES (" + player.toDecimal() + ", " +
            position.toDecimal() + ")");
  }
  // A statement run straight on the file: no notice reaches the views.
  void execute(const std::string& sql) {
    run([&] {
      std::function<Future<void>(std::shared_ptr<persistence::DatabaseHandle>)> body =
          [sql](std::shared_ptr<persistence::DatabaseHandle> db) -> Future<void> { co_await db->customStatement(sql); };
      return host.logged->transaction<void>(std::move(body));
    });
  }
  std::int64_t rowsOf(Tsid table, const std::string& where = "1 = 1") {
    return count("SELECT COUNT(*) FROM " + persistence::dynamicTableName(table) + " WHERE " + where);
  }
  static std::string is(Tsid column, const std::string& text) { return "column_" + column.toDecimal() + " = '" + text + "'"; }
  static std::string is(Tsid column, Tsid id) { return "column_" + column.toDecimal() + " = " + id.toDecimal(); }

  // Not watching, it hears no notice of any write, its own records' saves included.
  DynamicTableDataViewPtr view(std::vector<Tsid> more = {}, bool watching = true) {
    DynamicDataViewDefinition d;
    d.id = Tsid(nextRowId++);
    d.columnIds = {playerName, clubName, termColumn, positionLabel};
    d.columnIds.insert(d.columnIds.end(), more.begin(), more.end());
    d.name = "records";
    d.transient = true;
    return run([&] { return DynamicTableDataView::build(source, d, watching); });
  }
  GraphRowPtr newRecord(const DynamicTableDataViewPtr& v) {
    return std::static_pointer_cast<DynamicDataViewGraphRow>(run([&] { return v->createGraphRow(players); }));
  }
  GraphRowPtr storedRecord(const DynamicTableDataViewPtr& v, Tsid playerId) { return recordOf(v, players, playerId); }
  ds::RelationRows links(Tsid relationId, std::vector<TableRowPtr> rows) {
    ds::RelationRows out;
    out.emplace_back(relation(relationId), std::vector<ds::DataViewTableRowPtr>(rows.begin(), rows.end()));
    return out;
  }
  static TableRowPtr asRow(const ds::DataViewTableRowPtr& row) {
    return std::static_pointer_cast<DynamicDataViewGraphTableRow>(row);
  }
  TableRowPtr stored(const GraphRowPtr& g, Tsid table, Tsid id) {
    ds::BaseFilterExpressionBuilder b;
    auto rows = run([&] {
      return g->getTableRows(table, b.equals(idColumnOf(table), ds::LiteralFilterValue::fromObject(ds::FilterRawValue(id))));
    });
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? nullptr : asRow(rows.front());
  }
  TableRowPtr create(const GraphRowPtr& g, Tsid table, ds::RelationRows with) {
    return asRow(run([&] { return g->createTableRow(table, with); }));
  }
  void set(const TableRowPtr& row, Tsid column, DynamicValue value) {
    run([&] { return row->updateValue(column, std::move(value)); });
  }
  // Another writer's row change, announced through the broker once it commits.
  void writeElsewhere(Tsid table, DynamicColumnValues values, persistence::TableUpdateAction action) {
    persistence::DynamicTableValues t;
    const Tsid id = values.at(idColumnOf(table)).get<Tsid>();
    t[table] = std::move(values);
    persistence::DynamicPrimaryKeys keys;
    keys[table][idColumnOf(table)] = id;
    persistence::DynamicTableRow row(t, std::nullopt, keys);
    JoinMetadata alone{{}, {table}};
    run([&] {
      switch (action) {
        case persistence::TableUpdateAction::insert: return rowOperations->insertRow(row, alone);
        case persistence::TableUpdateAction::update: return rowOperations->updateRow(row, alone);
        default: return rowOperations->deleteRow(row, alone);
      }
    });
  }
  // A row changed by the synchronisation: written to the file, then its notice.
  void syncUpdate(Tsid table, Tsid id, Tsid column, const std::string& text) {
    execute("UPDATE " + persistence::dynamicTableName(table) + " SET column_" + column.toDecimal() + " = '" + text +
            "' WHERE column_" + idColumnOf(table).toDecimal() + " = " + id.toDecimal());
    run([&] {
      return source->onSyncEvent(persistence::TableUpdateEventData{
          persistence::dynamicTableName(table), kDynamicDatabaseModule, persistence::SchemaEntity::dynamicTableGenerated,
          persistence::TableUpdateAction::update, {{"column_" + idColumnOf(table).toDecimal(), id}}, std::nullopt});
    });
  }
  // A notice that names only the table, as a writer that does not know the keys sends it.
  void keylessNotice(Tsid table, persistence::TableUpdateAction action) {
    run([&] {
      return source->onSyncEvent(persistence::TableUpdateEventData{persistence::dynamicTableName(table),
                                                                   kDynamicDatabaseModule,
                                                                   persistence::SchemaEntity::dynamicTableGenerated,
                                                                   action, {}, std::nullopt});
    });
  }
  // A row handed to the row operations without keys: the core gives it its id.
  Tsid insertWithoutKeys(Tsid table, DynamicColumnValues values) {
    persistence::DynamicTableValues t;
    t[table] = std::move(values);
    auto stored = run([&] {
      return rowOperations->insertRow(persistence::DynamicTableRow(t), JoinMetadata{{}, {table}});
    });
    return stored.read(table, idColumnOf(table)).get<Tsid>();
  }
  std::string rowIdOfRow(Tsid table, Tsid id) {
    return rowIdOf({idColumnOf(table)}, {{idColumnOf(table), DynamicValue(id)}}).toJsonString();
  }
  TableRowPtr vertexOf(const GraphRowPtr& g, Tsid table, Tsid id) { return g->findVertex(table, rowIdOfRow(table, id)); }

  Tsid clubs = newTable("Clubs"), players = newTable("Players2"), contracts = newTable("Contracts"),
       positions = newTable("Positions");
  Tsid clubName = textColumn(clubs, "club");
  Tsid playerName = textColumn(players, "player");
  Tsid goalsColumn = textColumn(players, "goals");  // not shown by the views
  Tsid termColumn = textColumn(contracts, "term");
  Tsid positionLabel = textColumn(positions, "label");
  Tsid toClubs, toPlayers, positionsOf, clubKey, playerKey, junctionPlayer, junctionPosition;
  std::int64_t nextRowId = 5000;
};

TEST_F(GraphRowTest, ANewRecordIsWrittenReferencedRowsFirstAndOnlyWhatItNeeds) {
  auto v = view();
  auto g = newRecord(v);
  auto root = g->rootTableRow();
  EXPECT_TRUE(root->transient());
  set(root, playerName, "Ana");
  auto club = create(g, clubs, links(toClubs, {root}));
  set(club, clubName, "Benfica");
  auto emptyContract = create(g, contracts, links(toPlayers, {root}));
  auto contract = create(g, contracts, links(toPlayers, {root}));
  set(contract, termColumn, "2030");
  auto emptyPosition = create(g, positions, links(positionsOf, {root}));
  auto position = create(g, positions, links(positionsOf, {root}));
  set(position, positionLabel, "GK");
  EXPECT_EQ(rowsOf(players), 0) << "links and values stay in memory until the save";
  EXPECT_EQ(root->read(clubKey), club->read(idColumnOf(clubs))) << "the root holds the new club's key";

  run([&] { return g->save(); });
  const Tsid rootId = root->read(idColumnOf(players)).get<Tsid>();
  const Tsid clubId = club->read(idColumnOf(clubs)).get<Tsid>();
  EXPECT_EQ(rowsOf(players, is(clubKey, clubId) + " AND " + is(playerName, "Ana")), 1);
  EXPECT_EQ(rowsOf(clubs, is(clubName, "Benfica")), 1);
  EXPECT_EQ(rowsOf(contracts), 1) << "the contract left empty is not written";
  EXPECT_EQ(rowsOf(contracts, is(playerKey, rootId) + " AND " + is(termColumn, "2030")), 1);
  EXPECT_TRUE(emptyContract->transient());
  EXPECT_EQ(rowsOf(positions), 1) << "the position left empty is not written";
  EXPECT_EQ(rowsOf(positionsOf), 1) << "nor its link; the filled one is, with its link";
  EXPECT_EQ(rowsOf(positionsOf, is(junctionPlayer, rootId) + " AND " +
                                    is(junctionPosition, position->read(idColumnOf(positions)).get<Tsid>())),
            1);
  EXPECT_TRUE(emptyPosition->transient());
  for (const auto& r : {root, club, contract, position}) {
    EXPECT_FALSE(r->transient());
    EXPECT_FALSE(r->hasInternalChanges());
  }

  // Stored rows are written only when changed: the player's stored name, changed behind the record's back, stays.
  execute("UPDATE " + persistence::dynamicTableName(players) + " SET column_" + playerName.toDecimal() +
          " = 'Ana Maria'");
  set(club, clubName, "Porto");
  run([&] { return g->save(); });
  EXPECT_EQ(rowsOf(players, is(playerName, "Ana Maria")), 1);
  EXPECT_EQ(rowsOf(clubs, is(clubName, "Porto")), 1);
  EXPECT_EQ(rowsOf(clubs), 1) << "the saved club is updated, not inserted again";
  EXPECT_TRUE(emptyContract->transient()) << "a skipped row is considered again at every save";
}

// A new row that holds nothing is still written when a filled new row reaches the record's stored root only
// through it; alone, or linked to nothing filled, it is left out. A new row linked to the filled one only (the
// empty contract of a new player) is on no way to the root: it is left out too.
TEST_F(GraphRowTest, AnEmptyNewRowIsWrittenOnlyWhenAFilledOneReachesTheRootThroughIt) {
  struct Case {
    const char* what;
    bool playerFilled;
    bool contract;        // a contract is added to the new player
    bool contractFilled;
    std::int64_t players;    // written
    std::int64_t contracts;  // written
  };
  const std::vector<Case> cases{{"an empty player alone", false, false, false, 0, 0},
                                {"an empty player holding a filled contract", false, true, true, 1, 1},
                                {"a filled player holding an empty contract", true, true, false, 1, 0},
                                {"a filled player holding a filled contract", true, true, true, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Tsid clubId = addRow(clubs, {{clubName, DynamicValue(std::string(c.what))}});
    auto v = view();
    auto record = recordOf(v, clubs, clubId);
    ASSERT_TRUE(record);
    auto player = create(record, players, links(toClubs, {record->rootTableRow()}));
    if (c.playerFilled) set(player, playerName, "Rui");
    TableRowPtr contract;
    if (c.contract) {
      contract = create(record, contracts, links(toPlayers, {player}));
      if (c.contractFilled) set(contract, termColumn, "2031");
    }
    run([&] { return record->save(); });
    EXPECT_EQ(rowsOf(players, is(clubKey, clubId)), c.players);
    EXPECT_EQ(player->transient(), c.players == 0);
    if (contract) {
      const Tsid playerId = player->read(idColumnOf(players)).get<Tsid>();
      EXPECT_EQ(rowsOf(contracts, is(playerKey, playerId)), c.contracts);
      EXPECT_EQ(contract->transient(), c.contracts == 0);
    }
    v->close();
  }
}

TEST_F(GraphRowTest, ASaveIsOneTransactionAndAFailedOneKeepsEverythingPending) {
  const Tsid shirt = uniqueColumn(players, "shirt");
  const Tsid rui = addRow(players, {{playerName, DynamicValue("Rui")}, {shirt, DynamicValue("10")}});
  addRow(contracts, {{termColumn, DynamicValue("2025")}, {playerKey, rui}});
  const Tsid oldContract = addRow(contracts, {{termColumn, DynamicValue("2026")}});
  auto v = view();
  auto g = newRecord(v);
  auto root = g->rootTableRow();
  set(root, playerName, "Ana");
  set(root, shirt, "10");
  auto club = create(g, clubs, links(toClubs, {root}));
  set(club, clubName, "Benfica");
  auto contract = stored(g, contracts, oldContract);
  run([&] { return g->linkTableRow(links(toPlayers, {root}), contract); });
  set(contract, termColumn, "2031");

  try {
    run([&] { return g->save(); });
    ADD_FAILURE() << "the new player's shirt is taken";
  } catch (const ds::UniqueConstraintViolationException& e) {
    EXPECT_EQ(e.columnId, shirt);
    EXPECT_EQ(e.value, std::optional<std::string>("10"));
    EXPECT_EQ(e.tableName, std::optional<std::string>("Players2"));
  }
  EXPECT_EQ(rowsOf(clubs), 0) << "the club written before the failing row is rolled back";
  EXPECT_EQ(rowsOf(contracts, is(termColumn, "2026") + " AND column_" + playerKey.toDecimal() + " IS NULL"), 1);
  EXPECT_TRUE(root->transient());
  EXPECT_TRUE(club->transient());
  EXPECT_TRUE(contract->hasInternalChanges()) << "a change not written is still to be written";

  set(root, shirt, "11");
  run([&] { return g->save(); });
  EXPECT_EQ(rowsOf(clubs, is(clubName, "Benfica")), 1);
  EXPECT_EQ(rowsOf(contracts, is(termColumn, "2031") + " AND " + is(playerKey, root->read(idColumnOf(players)).get<Tsid>())), 1);
}

TEST_F(GraphRowTest, AForeignKeyIsNeverOverwrittenByALink) {
  const Tsid a = addRow(clubs, {{clubName, DynamicValue("A")}}), b = addRow(clubs, {{clubName, DynamicValue("B")}});
  const Tsid ana = addRow(players, {{playerName, DynamicValue("Ana")}, {clubKey, a}});
  auto v = view();
  auto g = storedRecord(v, ana);
  auto root = g->rootTableRow();
  try {
    run([&] { return g->linkTableRow(links(toClubs, {stored(g, clubs, b)}), root); });
    ADD_FAILURE() << "the link overwrote the player's club";
  } catch (const ds::RelationCardinalityViolationException& e) {
    auto current = asRow(e.linkedRow);
    EXPECT_EQ(current->tableId(), clubs);
    EXPECT_EQ(current->read(clubName), DynamicValue("A")) << "the row the key points to now";
    EXPECT_EQ(e.row, root);
  }
  EXPECT_EQ(root->read(clubKey), DynamicValue(a));
  EXPECT_FALSE(root->hasInternalChanges());
  EXPECT_EQ(g->graph().vertexCount(), 1u);

  auto clubA = stored(g, clubs, a);
  run([&] { return g->linkTableRow(links(toClubs, {clubA}), root); });
  EXPECT_EQ(g->graph().getOutgoingNeighbors(root), std::vector<TableRowPtr>{clubA}) << "the same club links again";
  EXPECT_TRUE(root->isAttachedToGraph());
}

TEST_F(GraphRowTest, MisuseIsRefusedNamingTheArgument) {
  const Tsid a = addRow(clubs, {{clubName, DynamicValue("A")}}), b = addRow(clubs, {{clubName, DynamicValue("B")}});
  const Tsid gk = addRow(positions, {{positionLabel, DynamicValue("GK")}});
  const Tsid lonely = newTable("Elsewhere");
  auto v = view();
  auto g = newRecord(v);
  auto root = g->rootTableRow();
  auto clubA = stored(g, clubs, a), clubB = stored(g, clubs, b);
  auto keeper = stored(g, positions, gk);
  const Tsid outside = relate(RelationType::manyToOne, lonely, clubs).id;
  source->invalidateCaches();
  auto foreign = relation(outside);
  struct Case {
    const char* name;
    std::function<Future<void>()> act;
    std::string text;
  };
  const std::vector<Case> cases{
      {"two rows over a foreign key", [&] { return g->linkTableRow(links(toClubs, {clubA, clubB}), root); },
       "(rowsToBeLinked): Only one row is allowed for a relation with one join"},
      {"unlinking two rows", [&] { return g->unlinkTableRow(links(toClubs, {clubA, clubB}), root); },
       "(rowsToBeUnlinked): Only one row is allowed for a relation with one join"},
      {"a row of another table", [&] { return g->linkTableRow(links(toClubs, {keeper}), root); },
       "(rowToBeLinked): Row to be linked is not part of the relation"},
      {"unlinking a row of another table", [&] { return g->unlinkTableRow(links(toClubs, {keeper}), root); },
       "(rowToBeUnlinked): Row to be unlinked is not part of the relation"},
      {"no junction row to unlink", [&] { return g->unlinkTableRow(links(positionsOf, {keeper}), root); },
       "(rowToUnlink): Row to be unlinked is not part of the relation"},
      {"a junction table has two keys",
       [&] { return g->createTableRow(positionsOf, {}).then([](ds::DataViewTableRowPtr) {}); },
       "(tableId): Only allowed tables with one primary key are supported. Table " + positionsOf.toDecimal()},
      {"a relation the view does not hold",
       [&] {
         return g->getTableRelatedRows({root}, clubs, {foreign}).then([](std::vector<ds::DataViewTableRowPtr>) {});
       },
       "(relations): All relations must be part of the data view"},
      {"a root the view does not reach",
       [&] { return v->createGraphRow(lonely).then([](ds::DataViewGraphRowPtr) {}); },
       "(rootTableId): Table is not part of the data view"},
      {"two base rows of one table",
       [&] {
         return v->fetchRelatedRows(players, {{clubs, clubA->data()}, {clubs, clubB->data()}}, {relation(toClubs)})
             .then([](auto) {});
       },
       "(baseRows): It is only allow the base rows to be from different tables"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      run(c.act);
      ADD_FAILURE() << "accepted";
    } catch (const ds::DataSourceArgumentError& e) {
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(g->graph().vertexCount(), 1u) << "nothing was linked";
  EXPECT_FALSE(root->hasInternalChanges());
  EXPECT_TRUE(run([&] { return g->getTableRelatedRows({}, clubs, {relation(toClubs)}); }).empty());
}

TEST_F(GraphRowTest, ManyToManyLinksAreJunctionRowsInsertedAndDeletedWithTheRecord) {
  const Tsid ana = addRow(players, {{playerName, DynamicValue("Ana")}});
  const Tsid gk = addRow(positions, {{positionLabel, DynamicValue("GK")}});
  const Tsid df = addRow(positions, {{positionLabel, DynamicValue("DF")}});
  addJunction(ana, gk);
  auto v = view();
  auto g = storedRecord(v, ana);
  auto root = g->rootTableRow();
  auto keeper = stored(g, positions, gk), defender = stored(g, positions, df);

  run([&] { return g->linkTableRow(links(positionsOf, {defender}), root); });
  run([&] { return g->linkTableRow(links(positionsOf, {defender}), root); });
  EXPECT_EQ(g->graph().vertexCount(), 3u) << "linking the same pair again reuses its junction row";
  run([&] { return g->linkTableRow(links(positionsOf, {keeper}), root); });
  auto keeperLink = g->findVertex(positionsOf, rowIdOf({junctionPlayer, junctionPosition},
                                                       {{junctionPlayer, DynamicValue(ana)}, {junctionPosition, DynamicValue(gk)}})
                                                   .toJsonString());
  ASSERT_TRUE(keeperLink);
  EXPECT_FALSE(keeperLink->transient()) << "a link already stored";
  run([&] { return g->save(); });
  EXPECT_EQ(rowsOf(positionsOf), 2);
  EXPECT_EQ(rowsOf(positionsOf, is(junctionPlayer, ana) + " AND " + is(junctionPosition, df)), 1);

  // The positions related to the player are found through the junction rows.
  auto related = run([&] { return g->getTableRelatedRows({root}, positions, {relation(positionsOf)}); });
  std::set<std::string> labels;
  for (const auto& r : related) labels.insert(asRow(r)->read(positionLabel).get<std::string>());
  EXPECT_EQ(labels, (std::set<std::string>{"DF", "GK"}));

  run([&] { return g->unlinkTableRow(links(positionsOf, {keeper}), root); });
  EXPECT_EQ(g->rowsToDelete().size(), 1u) << "a stored link waits for the save";
  // A new position linked and unlinked before any save leaves nothing to delete.
  auto striker = create(g, positions, links(positionsOf, {root}));
  run([&] { return g->unlinkTableRow(links(positionsOf, {striker}), root); });
  EXPECT_EQ(g->rowsToDelete().size(), 1u);
  run([&] { return g->save(); });
  EXPECT_EQ(rowsOf(positionsOf), 1);
  EXPECT_EQ(rowsOf(positionsOf, is(junctionPosition, df)), 1);
  EXPECT_TRUE(g->rowsToDelete().empty());
  EXPECT_EQ(rowsOf(positions), 2) << "the unlinked new position was never written";
}


TEST_F(GraphRowTest, StoredChangesReachTheRecordsThatHoldTheRow) {
  using Op = ds::DataViewOperationType;
  using persistence::TableUpdateAction;
  const Tsid benfica = addRow(clubs, {{clubName, DynamicValue("Benfica")}});
  const Tsid ana = addRow(players, {{playerName, DynamicValue("Ana")}, {clubKey, benfica}});
  const Tsid rui = addRow(players, {{playerName, DynamicValue("Rui")}, {clubKey, benfica}});
  const Tsid deal = addRow(contracts, {{termColumn, DynamicValue("2027")}, {playerKey, ana}});
  auto v = view();
  auto heard = watch<ds::DataViewEventPtr>([&] { return v->watch(); });
  watchTheSource();
  ASSERT_EQ(run([&] { return v->getGraphRows(players); }).size(), 2u);
  auto ga = storedRecord(v, ana), gr = storedRecord(v, rui);
  for (const auto& g : {ga, gr})
    ASSERT_EQ(run([&] { return g->getTableRelatedRows({g->rootTableRow()}, clubs, {relation(toClubs)}); }).size(), 1u);
  ASSERT_EQ(run([&] { return ga->getTableRelatedRows({ga->rootTableRow()}, contracts, {relation(toPlayers)}); }).size(), 1u);
  ASSERT_EQ(ga->graph().vertexCount(), 3u);

  struct Step {
    const char* name;
    std::function<void()> act;
    std::vector<GraphEvent> events;
  };
  const Tsid eva(nextRowId++), porto(nextRowId++);
  const std::vector<Step> steps{
      {"a club held by both records",
       [&] { writeElsewhere(clubs, {{idColumnOf(clubs), benfica}, {clubName, DynamicValue("SL Benfica")}}, TableUpdateAction::update); },
       {{Op::update, clubs, rowIdOfRow(clubs, benfica), ga->rowId()}, {Op::update, clubs, rowIdOfRow(clubs, benfica), gr->rowId()}}},
      {"a new root row is a new record",
       [&] { writeElsewhere(players, {{idColumnOf(players), eva}, {playerName, DynamicValue("Eva")}}, TableUpdateAction::insert); },
       {{Op::insert, players, rowIdOfRow(players, eva), std::nullopt}}},
      {"a root row gone takes its record",
       [&] { writeElsewhere(players, {{idColumnOf(players), rui}}, TableUpdateAction::delete_); },
       {{Op::delete_, players, rowIdOfRow(players, rui), gr->rowId()}}},
      {"a new joined row changes no record",
       [&] { writeElsewhere(clubs, {{idColumnOf(clubs), porto}, {clubName, DynamicValue("Porto")}}, TableUpdateAction::insert); },
       {{Op::insert, clubs, rowIdOfRow(clubs, porto), std::nullopt}}},
      {"a joined row gone leaves its record",
       [&] { writeElsewhere(contracts, {{idColumnOf(contracts), deal}}, TableUpdateAction::delete_); },
       {{Op::delete_, contracts, rowIdOfRow(contracts, deal), ga->rowId()}}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const auto before = heard.values->size();
    step.act();
    ASSERT_TRUE(pumpUntil([&] { return graphEvents(heard, before).size() >= step.events.size(); }));
    settle();
    EXPECT_EQ(graphEvents(heard, before), step.events);
  }
  EXPECT_EQ(vertexOf(ga, clubs, benfica)->read(clubName), DynamicValue("SL Benfica")) << "the very vertex shows it";
  auto records = run([&] { return v->getGraphRows(players); });
  std::set<std::string> names;
  for (const auto& r : records)
    names.insert(std::static_pointer_cast<DynamicDataViewGraphRow>(r)->rootTableRow()->read(playerName).get<std::string>());
  EXPECT_EQ(names, (std::set<std::string>{"Ana", "Eva"}));
  EXPECT_EQ(ga->graph().vertexCount(), 2u) << "the contract left, the club linked to the root stayed";
  EXPECT_FALSE(vertexOf(ga, contracts, deal));

  // A changed row that cannot be read back is logged, and changes nothing.
  const auto before = heard.values->size();
  run([&] {
    return source->onSyncEvent(persistence::TableUpdateEventData{
        persistence::dynamicTableName(clubs), kDynamicDatabaseModule, persistence::SchemaEntity::dynamicTableGenerated,
        TableUpdateAction::update, {{"column_" + idColumnOf(clubs).toDecimal(), Tsid(nextRowId++)}}, std::nullopt});
  });
  settle();
  EXPECT_TRUE(graphEvents(heard, before).empty());
  cancel(heard);
}

// A record's root row typed into and not saved, then a change of the same row stored elsewhere: the typing stays
// where nothing was stored over it, and where it was, the stored value shows and the record's notice says the
// unsaved edit was lost.
TEST_F(GraphRowTest, TypingNotYetSavedMeetsTheSameRowStoredElsewhere) {
  struct Case {
    const char* name;
    std::optional<std::string> typed;
    Tsid column;  // what the other writer changes
    std::string stored;
    std::string shown;
    bool lost, pending;
  };
  const std::vector<Case> cases{
      {"the name typed, another name stored", "Ana Lopes", playerName, "Ana Silva", "Ana Silva", true, false},
      {"the name typed, the same name stored", "Ana Lopes", playerName, "Ana Lopes", "Ana Lopes", false, false},
      {"the name typed, another column stored", "Ana Lopes", goalsColumn, "7", "Ana Lopes", false, true},
      {"nothing typed, another name stored", std::nullopt, playerName, "Ana Silva", "Ana Silva", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Tsid ana = addRow(players, {{playerName, DynamicValue("Ana")}});
    auto v = view();
    auto heard = watch<ds::DataViewEventPtr>([&] { return v->watch(); });
    watchTheSource();
    auto g = storedRecord(v, ana);
    auto root = g->rootTableRow();
    if (c.typed) set(root, playerName, *c.typed);
    syncUpdate(players, ana, c.column, c.stored);
    ASSERT_TRUE(pumpUntil([&] { return !graphEvents(heard).empty(); }));
    settle();
    EXPECT_EQ(root->read(playerName), DynamicValue(c.shown));
    EXPECT_EQ(root->hasInternalChanges(), c.pending);
    bool lost = false;
    for (const auto& e : *heard.values)
      if (auto graph = std::dynamic_pointer_cast<const ds::GraphRowUpdatedDataViewEvent>(e)) lost = lost || graph->unsavedEditLost;
    EXPECT_EQ(lost, c.lost);
    // Saved now, the record writes what it shows.
    run([&] { return g->save(); });
    EXPECT_EQ(rowsOf(players, is(playerName, c.shown) + " AND " + is(idColumnOf(players), ana)), 1);
    cancel(heard);
    v->close();
  }
}

TEST_F(GraphRowTest, AnEditedRecordOverThreeTablesIsSavedInOneTransactionAfterASyncedChangeReachedIt) {
  const Tsid benfica = addRow(clubs, {{clubName, DynamicValue("Benfica")}});
  const Tsid ana = addRow(players, {{playerName, DynamicValue("Ana")}, {clubKey, benfica}});
  const Tsid deal = addRow(contracts, {{termColumn, DynamicValue("2027")}, {playerKey, ana}});
  auto v = view();
  auto heard = watch<ds::DataViewEventPtr>([&] { return v->watch(); });
  watchTheSource();
  auto g = storedRecord(v, ana);
  auto root = g->rootTableRow();
  run([&] { return g->getTableRelatedRows({root}, clubs, {relation(toClubs)}); });
  run([&] { return g->getTableRelatedRows({root}, contracts, {relation(toPlayers)}); });
  auto club = vertexOf(g, clubs, benfica), contract = vertexOf(g, contracts, deal);
  ASSERT_TRUE(club && contract);
  auto clubChanges = watch<DynamicColumnValues>([&] { return club->watchRowDataChanges(); });

  syncUpdate(clubs, benfica, clubName, "SL Benfica");
  ASSERT_TRUE(pumpUntil([&] { return !graphEvents(heard).empty(); }));
  EXPECT_EQ(club->read(clubName), DynamicValue("SL Benfica"));
  ASSERT_TRUE(pumpUntil([&] { return !clubChanges.values->empty(); })) << "the row tells its cells";
  EXPECT_FALSE(club->hasInternalChanges()) << "a value read from storage is no change to write";

  set(root, playerName, "Ana Maria");
  set(contract, termColumn, "2029");
  set(club, clubName, "Sport Lisboa e Benfica");
  const auto logged = count("SELECT COUNT(*) FROM persistence__change_logs");
  run([&] { return g->save(); });
  EXPECT_EQ(count("SELECT COUNT(DISTINCT transaction_id) FROM persistence__change_logs WHERE rowid > " +
                  std::to_string(logged)),
            1)
      << "the three writes are one transaction";
  EXPECT_EQ(count("SELECT COUNT(*) FROM persistence__change_logs WHERE rowid > " + std::to_string(logged)), 3);
  EXPECT_EQ(rowsOf(players, is(playerName, "Ana Maria") + " AND " + is(clubKey, benfica)), 1);
  EXPECT_EQ(rowsOf(contracts, is(termColumn, "2029") + " AND " + is(playerKey, ana)), 1);
  EXPECT_EQ(rowsOf(clubs, is(clubName, "Sport Lisboa e Benfica")), 1);
  for (const auto& r : {root, club, contract}) EXPECT_FALSE(r->hasInternalChanges());
  cancel(clubChanges);
  cancel(heard);
}

TEST_F(GraphRowTest, RelatedRowsJoinTheGraphOnceAndShowTheViewsColumns) {
  const Tsid benfica = addRow(clubs, {{clubName, DynamicValue("Benfica")}});
  const Tsid porto = addRow(clubs, {{clubName, DynamicValue("Porto")}});
  const Tsid ana = addRow(players, {{playerName, DynamicValue("Ana")}, {goalsColumn, DynamicValue("3")}, {clubKey, benfica}});
  addRow(players, {{playerName, DynamicValue("Rui")}, {clubKey, benfica}});
  addRow(players, {{playerName, DynamicValue("Eva")}, {clubKey, porto}});
  auto v = view();
  GraphRowPtr g;
  for (const auto& r : run([&] { return v->getGraphRows(clubs); }))
    if (std::static_pointer_cast<DynamicDataViewGraphRow>(r)->rootTableRow()->read(clubName) == DynamicValue("Benfica"))
      g = std::static_pointer_cast<DynamicDataViewGraphRow>(r);
  ASSERT_TRUE(g);
  auto root = g->rootTableRow();
  auto ask = [&] { return run([&] { return g->getTableRelatedRows({root}, players, {relation(toClubs)}); }); };
  auto first = ask();
  std::set<std::string> names;
  for (const auto& r : first) names.insert(asRow(r)->read(playerName).get<std::string>());
  EXPECT_EQ(names, (std::set<std::string>{"Ana", "Rui"}));
  EXPECT_EQ(g->graph().vertexCount(), 3u);
  // A row read along joins is named by its key columns, as any row of its table, and found by that name.
  for (const auto& r : first) {
    const Tsid id = asRow(r)->read(idColumnOf(players)).get<Tsid>();
    EXPECT_EQ(r->rowId(), rowIdOfRow(players, id));
    EXPECT_EQ(asRow(r)->graphKey(), players.toDecimal() + ":" + rowIdOfRow(players, id));
    EXPECT_EQ(vertexOf(g, players, id), asRow(r));
  }
  for (const auto& r : first) EXPECT_EQ(g->graph().getOutgoingNeighbors(asRow(r)), std::vector<TableRowPtr>{root});

  execute("UPDATE " + persistence::dynamicTableName(players) + " SET column_" + playerName.toDecimal() +
          " = 'Ana Maria' WHERE column_" + idColumnOf(players).toDecimal() + " = " + ana.toDecimal());
  auto again = ask();
  EXPECT_EQ(std::set<ds::DataViewTableRowPtr>(again.begin(), again.end()),
            std::set<ds::DataViewTableRowPtr>(first.begin(), first.end()))
      << "rows already in the graph keep their objects";
  EXPECT_EQ(g->graph().vertexCount(), 3u);
  auto anaRow = vertexOf(g, players, ana);
  ASSERT_TRUE(anaRow);
  EXPECT_EQ(anaRow->read(playerName), DynamicValue("Ana Maria")) << "and take the values read";
  EXPECT_FALSE(anaRow->hasInternalChanges());

  // Inside the graph a row shows the view's columns of its table; outside it every column of its table.
  auto columnsOf = [](const std::vector<ds::DataViewCellPtr>& cells) {
    std::vector<Tsid> out;
    for (const auto& c : cells) out.push_back(c->columnId());
    return out;
  };
  EXPECT_EQ(columnsOf(anaRow->cells()), std::vector<Tsid>{playerName});
  auto alone = stored(g, players, ana);
  EXPECT_FALSE(alone->isAttachedToGraph());
  EXPECT_EQ(columnsOf(alone->cells()), (std::vector<Tsid>{playerName, goalsColumn}));
  EXPECT_EQ(run([&] { return anaRow->cells().front()->key(); }), anaRow->rowId() + "-" + playerName.toDecimal());
  g->removeEdge(anaRow, root, relation(toClubs));
  EXPECT_EQ(columnsOf(anaRow->cells()).size(), 2u) << "a detached row shows all again";
}

TEST_F(GraphRowTest, TakenOutRowsAreDeletedFirstAndADeletedRecordTakesItsDependants) {
  const Tsid code = uniqueColumn(contracts, "code");
  const Tsid benfica = addRow(clubs, {{clubName, DynamicValue("Benfica")}});
  const Tsid ana = addRow(players, {{playerName, DynamicValue("Ana")}, {clubKey, benfica}});
  const Tsid first = addRow(contracts, {{termColumn, DynamicValue("2027")}, {code, DynamicValue("A1")}, {playerKey, ana}});
  const Tsid second = addRow(contracts, {{termColumn, DynamicValue("2028")}, {code, DynamicValue("A2")}, {playerKey, ana}});
  auto v = view();
  auto g = storedRecord(v, ana);
  auto root = g->rootTableRow();
  run([&] { return g->getTableRelatedRows({root}, clubs, {relation(toClubs)}); });
  run([&] { return g->getTableRelatedRows({root}, contracts, {relation(toPlayers)}); });
  ASSERT_EQ(g->graph().vertexCount(), 4u);

  auto old = vertexOf(g, contracts, first);
  run([&] { return g->deleteTableRow(old); });
  run([&] { return g->deleteTableRow(old); });
  EXPECT_EQ(g->rowsToDelete(), std::vector<TableRowPtr>{old}) << "taken out once";
  EXPECT_FALSE(g->graph().containsVertex(old));
  auto dropped = create(g, contracts, links(toPlayers, {root}));
  set(dropped, termColumn, "2040");
  run([&] { return g->deleteTableRow(dropped); });
  EXPECT_EQ(g->rowsToDelete().size(), 1u) << "a row never stored has nothing to delete";
  EXPECT_EQ(rowsOf(contracts), 2) << "deletions wait for the save";

  // The replacement takes the code of the contract it replaces: written after that deletion, it fits.
  auto replacement = create(g, contracts, links(toPlayers, {root}));
  set(replacement, termColumn, "2030");
  set(replacement, code, "A1");
  run([&] { return g->save(); });
  EXPECT_EQ(rowsOf(contracts), 2);
  EXPECT_EQ(rowsOf(contracts, is(code, "A1") + " AND " + is(termColumn, "2030")), 1);
  EXPECT_TRUE(g->rowsToDelete().empty());

  // Deleting the record deletes the root and the rows that depend on it, never the rows it points to.
  EXPECT_EQ(rowsOf(contracts, is(idColumnOf(contracts), second) + " AND " + is(code, "A2")), 1) << "left as it was";
  run([&] { return g->remove(); });
  EXPECT_EQ(rowsOf(players), 0);
  EXPECT_EQ(rowsOf(contracts), 0);
  EXPECT_EQ(rowsOf(clubs), 1);
}

TEST_F(GraphRowTest, ADeletedRecordTakesStoredDependantsItNeverLoaded) {
  const Tsid ana = addRow(players, {{playerName, DynamicValue("Ana")}});
  const Tsid rui = addRow(players, {{playerName, DynamicValue("Rui")}});
  const Tsid gk = addRow(positions, {{positionLabel, DynamicValue("GK")}});
  addRow(contracts, {{termColumn, DynamicValue("2027")}, {playerKey, ana}});
  addRow(contracts, {{termColumn, DynamicValue("2028")}, {playerKey, rui}});
  addJunction(ana, gk);
  auto v = view();
  auto g = storedRecord(v, ana);
  ASSERT_EQ(g->graph().vertexCount(), 1u) << "only the root is loaded";
  run([&] { return g->remove(); });
  EXPECT_EQ(rowsOf(players), 1);
  EXPECT_EQ(rowsOf(contracts), 1) << "Rui's contract stays";
  EXPECT_EQ(rowsOf(positionsOf), 0);
  EXPECT_EQ(rowsOf(positions), 1);
}

TEST_F(GraphRowTest, ACycleOfRowsIsRefusedBeforeAnythingIsWritten) {
  auto v = view();
  auto g = newRecord(v);
  auto root = g->rootTableRow();
  set(root, playerName, "Ana");
  auto club = create(g, clubs, links(toClubs, {root}));
  g->addEdge(club, root, relation(toClubs));
  EXPECT_THROW(run([&] { return g->save(); }), persistence::CycleGraphException);
  EXPECT_EQ(rowsOf(players), 0);
  EXPECT_EQ(rowsOf(clubs), 0);
  EXPECT_TRUE(root->transient());
}

TEST_F(GraphRowTest, ACloneSharesTheRowsItRefersToButNotAOneToOneRow) {
  const Tsid lockers = newTable("Lockers");
  const Tsid lockerName = textColumn(lockers, "locker");
  const Tsid toLocker = relate(RelationType::oneToOne, players, lockers, true, "locker").id;
  source->invalidateCaches();
  auto join = run([&] { return service->getTableJoins(players, {toLocker}); }).nodes.at(0);
  ASSERT_EQ(join.sourceTable, players) << "the player holds the locker's key";
  const Tsid lockerKey = join.sourceProperty;
  const Tsid benfica = addRow(clubs, {{clubName, DynamicValue("Benfica")}});
  const Tsid locker = addRow(lockers, {{lockerName, DynamicValue("L1")}});
  const Tsid ana = addRow(players, {{playerName, DynamicValue("Ana")}, {clubKey, benfica}, {lockerKey, locker}});
  auto v = view({lockerName});
  auto g = storedRecord(v, ana);
  auto copy = std::static_pointer_cast<DynamicDataViewGraphRow>(run([&] { return g->clone(); }));
  auto copied = copy->rootTableRow();
  EXPECT_FALSE(copied->transient()) << "the clone is saved";
  ASSERT_TRUE(copied->read(idColumnOf(players)).is<Tsid>());
  const Tsid copyId = copied->read(idColumnOf(players)).get<Tsid>();
  EXPECT_NE(copyId, ana);
  EXPECT_EQ(rowsOf(players), 2);
  EXPECT_EQ(rowsOf(players, is(idColumnOf(players), copyId) + " AND " + is(playerName, "Ana") + " AND " +
                                is(clubKey, benfica) + " AND column_" + lockerKey.toDecimal() + " IS NULL"),
            1);
  EXPECT_EQ(rowsOf(players, is(lockerKey, locker)), 1) << "the original keeps its locker";
  EXPECT_EQ(g->rootTableRow()->read(lockerKey), DynamicValue(locker));
}

TEST_F(GraphRowTest, ARecordThatSavesByItselfWritesEachLinkAndChange) {
  auto v = view();
  const Tsid id(nextRowId++);
  auto g = DynamicDataViewGraphRow::create(v, players, {{idColumnOf(players), DynamicValue(id)}}, true, true);
  auto root = g->rootTableRow();
  set(root, playerName, "Ana");
  EXPECT_EQ(rowsOf(players, is(playerName, "Ana")), 1) << "the change is saved at once";
  auto club = create(g, clubs, {});
  set(club, clubName, "Benfica");
  EXPECT_EQ(rowsOf(clubs), 0) << "a row not linked yet is no part of the record";
  run([&] { return g->linkTableRow(links(toClubs, {club}), root); });
  EXPECT_EQ(rowsOf(players, is(clubKey, club->read(idColumnOf(clubs)).get<Tsid>())), 1);
  EXPECT_EQ(rowsOf(clubs, is(clubName, "Benfica")), 1);
  run([&] { return g->unlinkTableRow(links(toClubs, {club}), root); });
  EXPECT_EQ(rowsOf(players, "column_" + clubKey.toDecimal() + " IS NULL"), 1);
  EXPECT_EQ(rowsOf(clubs), 1) << "unlinking deletes no row";
}

TEST_F(GraphRowTest, RowChangesNoticedWithoutTheirKeysReachTheRecords) {
  using Op = ds::DataViewOperationType;
  using persistence::TableUpdateAction;
  const Tsid benfica = addRow(clubs, {{clubName, DynamicValue("Benfica")}});
  const Tsid ana = addRow(players, {{playerName, DynamicValue("Ana")}, {clubKey, benfica}});
  const Tsid rui = addRow(players, {{playerName, DynamicValue("Rui")}, {clubKey, benfica}});
  const Tsid firstDeal = addRow(contracts, {{termColumn, DynamicValue("2027")}, {playerKey, ana}});
  addRow(contracts, {{termColumn, DynamicValue("2028")}, {playerKey, ana}});
  auto v = view();
  auto heard = watch<ds::DataViewEventPtr>([&] { return v->watch(); });
  watchTheSource();
  ASSERT_EQ(run([&] { return v->getGraphRows(players); }).size(), 2u) << "Ana with two contracts is one record";
  auto ga = storedRecord(v, ana), gr = storedRecord(v, rui);
  for (const auto& g : {ga, gr})
    ASSERT_EQ(run([&] { return g->getTableRelatedRows({g->rootTableRow()}, clubs, {relation(toClubs)}); }).size(), 1u);
  ASSERT_EQ(run([&] { return ga->getTableRelatedRows({ga->rootTableRow()}, contracts, {relation(toPlayers)}); }).size(), 2u);
  // A row written straight into the file, its times and all.
  auto straightIn = [&](Tsid table, const std::string& columns, const std::string& values) {
    const Tsid id(nextRowId++);
    std::string times;
    for (const auto& c : run([&] { return service->getColumnsByTableIds({table}); }))
      if (c.system && (c.name == "created_at" || c.name == "updated_at")) times += ", column_" + c.id.toDecimal();
    execute("INSERT INTO " + persistence::dynamicTableName(table) + " (column_" + idColumnOf(table).toDecimal() +
            times + ", " + columns + ") VALUES (" + id.toDecimal() + ", 0, 0, " + values + ")");
    return id;
  };

  Tsid luisId;
  struct Step {
    const char* name;
    // Acts, and gives the events it must cause.
    std::function<std::vector<GraphEvent>()> act;
  };
  const std::vector<Step> steps{
      {"a root row inserted through the row operations",
       [&]() -> std::vector<GraphEvent> {
         const Tsid eva = insertWithoutKeys(players, {{playerName, DynamicValue("Eva")}});
         return {{Op::insert, players, rowIdOfRow(players, eva), std::nullopt}};
       }},
      {"a joined row inserted so is announced by the id it was written with",
       [&]() -> std::vector<GraphEvent> {
         const Tsid deal = insertWithoutKeys(contracts, {{termColumn, DynamicValue("2031")}, {playerKey, rui}});
         return {{Op::insert, contracts, rowIdOfRow(contracts, deal), std::nullopt}};
       }},
      {"root rows a notice names only by their table",
       [&]() -> std::vector<GraphEvent> {
         const Tsid luis = luisId = straightIn(players, "column_" + playerName.toDecimal(), "'Luis'");
         execute("UPDATE " + persistence::dynamicTableName(players) + " SET column_" + playerName.toDecimal() +
                 " = 'Rui Costa' WHERE " + is(idColumnOf(players), rui));
         keylessNotice(players, TableUpdateAction::insert);
         // Rui's record changed in the file, Luis is new; Ana and Eva are as they were.
         return {{Op::update, players, rowIdOfRow(players, rui), gr->rowId()},
                 {Op::insert, players, rowIdOfRow(players, luis), std::nullopt}};
       }},
      {"a joined row a notice names only by its table",
       [&]() -> std::vector<GraphEvent> {
         straightIn(contracts, "column_" + termColumn.toDecimal() + ", column_" + playerKey.toDecimal(),
                    "'2040', " + ana.toDecimal());
         keylessNotice(contracts, TableUpdateAction::insert);
         return {{Op::insert, contracts, "", std::nullopt}};
       }},
      {"a joined row changed, named only by its table, in every record that holds it",
       [&]() -> std::vector<GraphEvent> {
         execute("UPDATE " + persistence::dynamicTableName(clubs) + " SET column_" + clubName.toDecimal() +
                 " = 'SL Benfica' WHERE " + is(idColumnOf(clubs), benfica));
         keylessNotice(clubs, TableUpdateAction::update);
         return {{Op::update, clubs, rowIdOfRow(clubs, benfica), ga->rowId()},
                 {Op::update, clubs, rowIdOfRow(clubs, benfica), gr->rowId()}};
       }},
      {"a joined row gone, named only by its table",
       [&]() -> std::vector<GraphEvent> {
         execute("DELETE FROM " + persistence::dynamicTableName(contracts) + " WHERE " +
                 is(idColumnOf(contracts), firstDeal));
         keylessNotice(contracts, TableUpdateAction::delete_);
         return {{Op::delete_, contracts, rowIdOfRow(contracts, firstDeal), ga->rowId()}};
       }},
      {"a root row gone, named only by its table",
       [&]() -> std::vector<GraphEvent> {
         const auto luis = storedRecord(v, luisId);
         execute("DELETE FROM " + persistence::dynamicTableName(players) + " WHERE " + is(idColumnOf(players), luisId));
         keylessNotice(players, TableUpdateAction::delete_);
         return {{Op::delete_, players, luis->rowId(), luis->rowId()}};
       }},
      {"a record being edited keeps its edits",
       [&]() -> std::vector<GraphEvent> {
         ga->rootTableRow()->updateInternalValue(playerName, DynamicValue("Ana Maria"));
         execute("UPDATE " + persistence::dynamicTableName(players) + " SET column_" + playerName.toDecimal() +
                 " = 'Ana B' WHERE " + is(idColumnOf(players), ana));
         keylessNotice(players, TableUpdateAction::update);
         return {};
       }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const auto before = heard.values->size();
    const auto expected = step.act();
    ASSERT_TRUE(pumpUntil([&] { return graphEvents(heard, before).size() >= expected.size(); }));
    settle();
    EXPECT_EQ(graphEvents(heard, before), expected);
  }
  std::multiset<std::string> names;
  std::set<GraphRowPtr> records;
  for (const auto& r : run([&] { return v->getGraphRows(players); })) {
    auto record = std::static_pointer_cast<DynamicDataViewGraphRow>(r);
    records.insert(record);
    names.insert(record->rootTableRow()->read(playerName).get<std::string>());
    EXPECT_FALSE(record->transient());
  }
  EXPECT_EQ(names, (std::multiset<std::string>{"Ana Maria", "Eva", "Rui Costa"})) << "each record once";
  EXPECT_TRUE(records.count(ga) && records.count(gr)) << "the records handed out stay the cached ones";
  EXPECT_EQ(gr->rootTableRow()->read(playerName), DynamicValue("Rui Costa"));
  EXPECT_EQ(vertexOf(gr, clubs, benfica)->read(clubName), DynamicValue("SL Benfica")) << "the very vertex shows it";
  EXPECT_FALSE(vertexOf(ga, contracts, firstDeal));
  EXPECT_TRUE(vertexOf(ga, clubs, benfica)) << "the club linked to the root stays";
  cancel(heard);
}

// Graph rows of a stored view with a formula column over the players: Ana has two contracts, so the view's rows
// (one per contract) and its records (one per player) are not in step, and a result taken by position would land
// on the wrong player.
class GraphFormulaTest : public GraphRowsTest<FormulaViewTest> {
 protected:
  GraphFormulaTest() {
    const Tsid benfica = club("Benfica"), porto = club("Porto");
    ana = player("Ana", benfica, 1);
    rui = player("Rui", porto, 4);
    eva = player("Eva", benfica, 7);
    luis = player("Luis", porto, 10);
    for (const Tsid p : {luis, eva, rui, ana}) contract(p, "T" + p.toDecimal());
    contract(ana, "second");
    subject = storedView({playerName, goalsColumn, clubName, termColumn});
    doubled = addColumn(subject, "Double", goalsTimes(2))->id;
  }
  GraphRowPtr record(Tsid playerId) { return recordOf(subject, players, playerId); }
  std::vector<TableRowPtr> related(const GraphRowPtr& g, const TableRowPtr& from, Tsid table, Tsid relationId) {
    std::vector<TableRowPtr> out;
    for (const auto& r : run([&] { return g->getTableRelatedRows({from}, table, {relation(relationId)}); }))
      out.push_back(std::static_pointer_cast<DynamicDataViewGraphTableRow>(r));
    return out;
  }
  // The players whose formula cell is not k times their own goals.
  std::vector<std::string> wrong(const std::vector<TableRowPtr>& rows, std::int64_t k) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
      const auto goals = asInt(r->read(goalsColumn));
      auto result = cellResult(r, doubled);
      if (!result || !(*result == number(goals * k)))
        out.push_back(r->read(playerName).get<std::string>() + " -> " + (result ? result->toString() : "nothing"));
    }
    return out;
  }
  Tsid ana, rui, eva, luis, doubled;
};

TEST_F(GraphFormulaTest, EveryTableRowOfARecordShowsItsOwnFormulaResult) {
  struct Case {
    const char* name;
    std::function<std::vector<TableRowPtr>()> rows;
    std::size_t count;
  };
  ds::BaseFilterExpressionBuilder b;
  const std::vector<Case> cases{
      {"the records' root rows",
       [&] {
         std::vector<TableRowPtr> out;
         for (const auto& g : run([&] { return subject->getGraphRows(players); }))
           out.push_back(std::static_pointer_cast<DynamicDataViewGraphRow>(g)->rootTableRow());
         return out;
       },
       4},
      {"rows of a table read through a record",
       [&] {
         auto filter = b.greaterOrEqualsThan(goalsColumn, ds::LiteralFilterValue::fromObject(ds::FilterRawValue(std::int64_t(4))));
         std::vector<TableRowPtr> out;
         for (const auto& r : run([&] { return record(ana)->getTableRows(players, filter); }))
           out.push_back(std::static_pointer_cast<DynamicDataViewGraphTableRow>(r));
         return out;
       },
       3},
      {"a club's players related to a record",
       [&] {
         auto g = record(rui);
         auto club = related(g, g->rootTableRow(), clubs, toClubs);
         EXPECT_EQ(club.size(), 1u);
         return club.empty() ? club : related(g, club.front(), players, toClubs);
       },
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rows = c.rows();
    EXPECT_EQ(rows.size(), c.count);
    EXPECT_EQ(wrong(rows, 2), std::vector<std::string>{});
  }
}

TEST_F(GraphFormulaTest, NewResultsAndReReadRowsReachTheRecordsHandedOut) {
  {
    platform::async::Loop::Scope scope(host.loop);
    source->watch();
  }
  subject->startWatching();
  auto heard = watch<ds::DataViewEventPtr>([&] { return subject->watch(); });
  std::vector<TableRowPtr> roots;
  for (const auto& g : run([&] { return subject->getGraphRows(players); }))
    roots.push_back(std::static_pointer_cast<DynamicDataViewGraphRow>(g)->rootTableRow());
  auto g = record(ana);
  auto club = related(g, g->rootTableRow(), clubs, toClubs);
  ASSERT_EQ(club.size(), 1u);
  auto teammates = related(g, club.front(), players, toClubs);
  ASSERT_EQ(teammates.size(), 2u) << "Ana and Eva";

  // The formula is evaluated anew elsewhere ("goals * 5"): every player row of every record takes its own result.
  std::vector<Result> fives;
  for (const auto& value : run([&] { return subject->fetchColumnValues(goalsColumn); }))
    fives.push_back(number(asInt(std::get<DynamicValue>(value)) * 5));
  ASSERT_EQ(fives.size(), 5u) << "one result per row of the view, Ana's two included";
  {
    platform::async::Loop::Scope scope(host.loop);
    formulas->watches.at(*ds::findVirtualColumn(*subject, doubled)->formulaArtifactCoordinateId).add(fives);
  }
  std::vector<TableRowPtr> all = roots;
  all.insert(all.end(), teammates.begin(), teammates.end());
  ASSERT_TRUE(pumpUntil([&] { return wrong(all, 5).empty(); })) << ::testing::PrintToString(wrong(all, 5));
  settle();
  std::set<std::pair<std::string, std::string>> updated;
  for (const auto& e : graphEvents(heard)) {
    EXPECT_EQ(e.op, ds::DataViewOperationType::update);
    updated.emplace(e.rowId, e.graphRowId.value_or(""));
  }
  std::set<std::pair<std::string, std::string>> expected;
  for (const auto& r : roots) expected.emplace(r->rowId(), r->rowId());
  for (const auto& t : teammates) expected.emplace(t->rowId(), g->rowId());
  EXPECT_EQ(updated, expected) << "each row changed once, in the record that holds it";

  // Rui scores 40: his record reads his row again and shows the formula's result for it.
  const auto before = heard.values->size();
  persistence::DynamicTableValues t;
  t[players] = DynamicColumnValues{{idColumnOf(players), rui}, {goalsColumn, DynamicValue(std::int64_t(40))}};
  persistence::DynamicPrimaryKeys keys;
  keys[players][idColumnOf(players)] = rui;
  run([&] { return rowOperations->updateRow(persistence::DynamicTableRow(t, std::nullopt, keys), JoinMetadata{{}, {players}}); });
  auto ruiRow = record(rui)->rootTableRow();
  ASSERT_TRUE(pumpUntil([&] { return asInt(ruiRow->read(goalsColumn)) == 40 && wrong({ruiRow}, 2).empty(); }));
  EXPECT_TRUE(std::find(roots.begin(), roots.end(), ruiRow) != roots.end()) << "the same row object";
  settle();
  const auto after = graphEvents(heard, before);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.front(), (GraphEvent{ds::DataViewOperationType::update, players, ruiRow->rowId(), ruiRow->rowId()}));
  cancel(heard);
}


// A new record with one or eight related rows typed and saved: the rows are stored and logged once each in one
// transaction, the schema is read as often for eight rows as for one, and the view hears of each inserted row
// without reading it back.
TEST_F(GraphRowTest, ANewRecordsRelatedRowsAreSavedWithTheSchemaReadAsOftenForEightAsForOne) {
  auto v = view();
  watchTheSource();
  StatementLog log(host.logged);
  run([&] { return log.trace(true); });
  struct Reads {
    std::int64_t columns, tables, joins, contractsRead;
  };
  const std::string contractsTable = persistence::dynamicTableName(contracts);
  auto saveWith = [&](int n) {
    SCOPED_TRACE(n);
    auto heard = watch<ds::DataViewEventPtr>([&] { return v->watch(); });
    log.clear();
    auto g = newRecord(v);
    auto root = g->rootTableRow();
    set(root, playerName, DynamicValue("Player " + std::to_string(n)));
    const Tsid player = root->read(idColumnOf(players)).get<Tsid>();
    std::vector<TableRowPtr> typed;
    for (int k = 0; k < n; ++k) {
      typed.push_back(create(g, contracts, links(toPlayers, {root})));
      set(typed.back(), termColumn, DynamicValue("T" + std::to_string(k)));
    }
    const auto logged = count("SELECT COUNT(*) FROM persistence__change_logs");
    run([&] { return g->save(); });
    const std::string after = " WHERE rowid > " + std::to_string(logged);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT transaction_id) FROM persistence__change_logs" + after), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM persistence__change_logs" + after), n + 1) << "each row logged once";
    EXPECT_EQ(rowsOf(players, is(idColumnOf(players), player) + " AND " + is(playerName, "Player " + std::to_string(n))),
              1);
    for (int k = 0; k < n; ++k)
      EXPECT_EQ(rowsOf(contracts, is(playerKey, player) + " AND " + is(termColumn, "T" + std::to_string(k))), 1);
    const auto inserted = [&] {
      std::int64_t out = 0;
      for (const auto& e : graphEvents(heard))
        if (e.op == ds::DataViewOperationType::insert && e.table == contracts) ++out;
      return out;
    };
    EXPECT_TRUE(pumpUntil([&] { return inserted() == n; })) << "heard " << inserted();
    settle();
    // Typing, the save and the view's answer to it, all settled.
    const Reads reads{log.countMatching("dynamic_column_properties"),
                      log.countMatching("dynamic_database__dynamic_tables"), log.countMatching("foreign_key"),
                      log.countMatching("FROM '" + contractsTable + "'")};
    for (const auto& r : typed) EXPECT_FALSE(r->transient()) << "a saved row is stored";
    cancel(heard);
    return reads;
  };
  saveWith(1);  // the view's first record reads what any later one finds kept
  const Reads one = saveWith(1), eight = saveWith(8);
  run([&] { return log.trace(false); });
  // Seven more rows read at least seven more times with a read per row; the view's answer to the root row, which
  // may find what it reads kept or not, accounts for a few either way.
  EXPECT_LT(eight.columns, one.columns + 7) << "columns read per row";
  EXPECT_LT(eight.tables, one.tables + 7) << "tables read per row";
  EXPECT_LT(eight.joins, one.joins + 7) << "joins read per row";
  EXPECT_EQ(eight.contractsRead, 0) << "inserted rows read back by the view";
  EXPECT_EQ(one.contractsRead, 0);
}

// Rows' ids in order, a row not stored yet (whose new id each graph makes for itself) as "new".
std::vector<std::string> rowIdsOf(const std::vector<ds::DataViewTableRowPtr>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r->transient() ? "new" : r->rowId());
  return out;
}

// The related rows of many rows asked together: for each row what its own question answers, in the same order, a
// new row not yet saved included, with the table read once for all of them instead of once for each.
// The rows read along joins as a graph keyed by the rows' key texts took them: each row once where it was first
// read, with the values read last, and the data between rows in the graph's order. What a record takes in must
// stay that.
struct TakenIn {
  std::vector<std::pair<std::string, persistence::DynamicColumnValues>> rows;
  std::vector<std::tuple<std::string, std::string, Tsid>> links;
  friend bool operator==(const TakenIn&, const TakenIn&) = default;
};

void PrintTo(const TakenIn& t, std::ostream* os) {
  for (const auto& [key, values] : t.rows) *os << key << " (" << values.size() << " values)\n";
  for (const auto& [from, to, relation] : t.links) *os << from << " -> " << to << " by " << relation.toDecimal() << "\n";
}

TakenIn takenIn(const RelatedRows& related) {
  TakenIn out;
  for (const auto& r : related.rows) out.rows.emplace_back(r.key, r.row.values);
  for (const auto& l : related.links)
    for (const auto& relation : l.relations)
      out.links.emplace_back(related.rows.at(l.from).key, related.rows.at(l.to).key, relation.id);
  return out;
}

TakenIn takenInAsAGraph(const DynamicTableDataView& view, const std::vector<persistence::DynamicTableRow>& rows,
                        const std::vector<JoinNode>& joins, const std::vector<ds::DataSourceRelation>& relations) {
  using persistence::DynamicSingleTableRow;
  auto keyOf = [&](const DynamicSingleTableRow& r) {
    return r.tableId.toDecimal() + ":" + rowIdOf(view.graphKeyColumnIds(r.tableId), r.values).toJsonString();
  };
  persistence::Graph<DynamicSingleTableRow, ds::DataSourceRelation, std::string> graph(keyOf);
  auto value = [](const DynamicSingleTableRow& r, Tsid column) {
    auto found = r.values.find(column);
    return found == r.values.end() ? DynamicValue() : found->second;
  };
  for (const auto& row : rows) {
    std::vector<DynamicSingleTableRow> singles;
    for (const auto& [table, values] : row.values) {
      const auto keys = view.graphKeyColumnIds(table);
      if (keys.empty() || std::any_of(keys.begin(), keys.end(), [&](Tsid k) {
            auto v = values.find(k);
            return v == values.end() || v->second.isNull();
          }))
        continue;
      singles.push_back(DynamicSingleTableRow{table, values});
      graph.addVertex(singles.back(), [](const auto&, const auto& later) { return later; });
    }
    for (std::size_t i = 0; i < singles.size(); ++i)
      for (std::size_t j = i + 1; j < singles.size(); ++j) {
        const auto& a = singles[i];
        const auto& b = singles[j];
        if (a.tableId == b.tableId) continue;
        for (const auto& node : allJoinNodes(joins)) {
          const auto& relation =
              *std::find_if(relations.begin(), relations.end(), [&](const auto& r) { return r.id == node.relationId; });
          if (node.sourceTable == a.tableId && node.targetTable == b.tableId &&
              value(a, node.sourceProperty) == value(b, node.targetProperty))
            graph.addEdge(a, b, relation);
          if (node.targetTable == a.tableId && node.sourceTable == b.tableId &&
              value(a, node.targetProperty) == value(b, node.sourceProperty))
            graph.addEdge(b, a, relation);
        }
      }
  }
  TakenIn out;
  for (const auto& v : graph.vertices()) out.rows.emplace_back(keyOf(v), v.values);
  graph.forEachDatum([&](const auto& from, const auto& to, const ds::DataSourceRelation& r) {
    out.links.emplace_back(keyOf(from), keyOf(to), r.id);
  });
  return out;
}

TEST_F(GraphRowTest, RowsReadAlongJoinsAreTakenInOnceEachWithTheirLinksInOrder) {
  const Tsid benfica = addRow(clubs, {{clubName, DynamicValue("Benfica")}});
  const Tsid porto = addRow(clubs, {{clubName, DynamicValue("Porto")}});
  const Tsid ana = addRow(players, {{playerName, DynamicValue("Ana")}, {clubKey, DynamicValue(benfica)}});
  const Tsid eva = addRow(players, {{playerName, DynamicValue("Eva")}, {clubKey, DynamicValue(porto)}});
  addRow(players, {{playerName, DynamicValue("Ze")}});  // no club: its club comes back empty
  const Tsid gk = addRow(positions, {{positionLabel, DynamicValue("GK")}});
  const Tsid df = addRow(positions, {{positionLabel, DynamicValue("DF")}});
  addJunction(ana, gk);
  addJunction(ana, df);
  addJunction(eva, gk);
  auto v = view();
  auto joinsOf = [&](std::vector<Tsid> relationIds) {
    std::vector<JoinNode> out;
    for (const Tsid r : relationIds) {
      auto nodes = run([&] { return service->getTableJoins(players, {r}); }).nodes;
      out.insert(out.end(), nodes.begin(), nodes.end());
    }
    return out;
  };
  auto read = [&](const std::vector<JoinNode>& joins) {
    return run([&] { return source->services().rows->selectRows(players, std::nullopt, joins); });
  };
  // A read's first row read once more at its end with another name, as a later read of a changed row.
  auto readAgainRenamed = [&](std::vector<persistence::DynamicTableRow> rows) {
    auto again = rows.front();
    again.values[players][playerName] = DynamicValue("Ana Maria");
    rows.push_back(std::move(again));
    return rows;
  };
  // The first row read first without its position and again, whole, at the end: a link of a row found in a later
  // row goes with that row's first ones.
  auto positionReadLater = [&](std::vector<persistence::DynamicTableRow> rows) {
    rows.push_back(rows.front());
    rows.front().values.erase(positions);
    return rows;
  };
  // The club's id held as a number in one row names the same club.
  auto clubIdAsANumber = [&](std::vector<persistence::DynamicTableRow> rows) {
    for (auto& r : rows) {
      auto club = r.values.find(clubs);
      if (club == r.values.end()) continue;
      auto id = club->second.find(idColumnOf(clubs));
      if (id == club->second.end() || !(id->second == DynamicValue(porto))) continue;
      id->second = DynamicValue(porto.toLong());
      break;
    }
    return rows;
  };
  struct Case {
    const char* name;
    std::vector<Tsid> relationIds;
    std::function<std::vector<persistence::DynamicTableRow>(std::vector<persistence::DynamicTableRow>)> change;
    std::size_t rowsTakenIn;
  };
  auto asRead = [](std::vector<persistence::DynamicTableRow> rows) { return rows; };
  const std::vector<Case> cases{
      {"each player with the club", {toClubs}, asRead, 5},
      {"positions through their links, a player linked twice", {positionsOf}, asRead, 3 + 3 + 2},
      {"both relations: a player in as many rows as it has positions", {toClubs, positionsOf}, asRead, 3 + 2 + 3 + 2},
      {"a row read again keeps its place and takes the values read last", {toClubs, positionsOf}, readAgainRenamed,
       3 + 2 + 3 + 2},
      {"a link found in a later row", {positionsOf}, positionReadLater, 3 + 3 + 2},
      {"an id held as a number", {toClubs}, clubIdAsANumber, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto joins = joinsOf(c.relationIds);
    std::vector<ds::DataSourceRelation> relations;
    for (const Tsid r : c.relationIds) relations.push_back(relation(r));
    const auto rows = c.change(read(joins));
    const auto related = v->relatedRowsOf(rows, joins, relations);
    const auto taken = takenIn(related);
    EXPECT_EQ(taken, takenInAsAGraph(*v, rows, joins, relations));
    EXPECT_EQ(taken.rows.size(), c.rowsTakenIn);
    std::set<std::string> keys;
    for (const auto& [key, values] : taken.rows) keys.insert(key);
    EXPECT_EQ(keys.size(), taken.rows.size()) << "each row once";
    for (const auto& r : related.rows) {
      auto made = std::make_shared<DynamicDataViewGraphTableRow>(r.row.tableId, r.row.values, v, std::weak_ptr<DynamicDataViewGraphRow>(), false);
      EXPECT_EQ(made->graphKey(), r.key) << "as the record's rows name themselves";
    }
  }
}

TEST_F(GraphRowTest, RelatedRowsOfManyRowsAskedTogetherAreEachRowsOwnReadOnce) {
  const Tsid benfica = addRow(clubs, {{clubName, DynamicValue("Benfica")}});
  const Tsid porto = addRow(clubs, {{clubName, DynamicValue("Porto")}});
  const Tsid ana = addRow(players, {{playerName, DynamicValue("Ana")}, {clubKey, DynamicValue(benfica)}});
  const Tsid eva = addRow(players, {{playerName, DynamicValue("Eva")}, {clubKey, DynamicValue(benfica)}});
  addRow(players, {{playerName, DynamicValue("Ze")}, {clubKey, DynamicValue(benfica)}});
  addRow(players, {{playerName, DynamicValue("Rui")}, {clubKey, DynamicValue(porto)}});
  for (const Tsid p : {ana, eva, ana}) addRow(contracts, {{termColumn, DynamicValue("T")}, {playerKey, DynamicValue(p)}});
  const Tsid gk = addRow(positions, {{positionLabel, DynamicValue("GK")}});
  const Tsid df = addRow(positions, {{positionLabel, DynamicValue("DF")}});
  addJunction(ana, gk);
  addJunction(ana, df);
  addJunction(eva, gk);
  watchTheSource();
  StatementLog log(host.logged);
  run([&] { return log.trace(true); });
  // Benfica's record of a view of its own, its players taken into its graph as an import finds them.
  std::vector<DynamicTableDataViewPtr> views;
  auto club = [&] {
    auto v = views.emplace_back(view());
    for (const auto& r : run([&] { return v->getGraphRows(clubs); })) {
      auto g = std::static_pointer_cast<DynamicDataViewGraphRow>(r);
      if (g->rootTableRow()->read(idColumnOf(clubs)) == DynamicValue(benfica)) return g;
    }
    ADD_FAILURE() << "no record of Benfica";
    return GraphRowPtr();
  };
  auto playersOf = [&](const GraphRowPtr& g) {
    return run([&] { return g->getTableRelatedRows({g->rootTableRow()}, players, {relation(toClubs)}); });
  };
  struct Case {
    const char* name;
    Tsid table;
    Tsid relationId;
    bool typedContractForAna;
  };
  const std::vector<Case> cases{{"each player's contracts", contracts, toPlayers, false},
                                {"each player's positions through their links", positions, positionsOf, false},
                                {"a contract typed and not saved is among them", contracts, toPlayers, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto alone = club(), together = club();
    ASSERT_TRUE(alone && together);
    ASSERT_NE(alone, together) << "two records of one row are two graphs";
    auto askedAlone = playersOf(alone), askedTogether = playersOf(together);
    ASSERT_EQ(askedAlone.size(), 3u);
    ASSERT_EQ(rowIdsOf(askedTogether), rowIdsOf(askedAlone));
    if (c.typedContractForAna)
      for (const auto& [g, asked] : {std::pair{alone, askedAlone}, std::pair{together, askedTogether}})
        for (const auto& p : asked)
          if (asRow(p)->read(idColumnOf(players)) == DynamicValue(ana)) create(g, contracts, links(toPlayers, {asRow(p)}));
    const std::string readOf = "FROM '" + persistence::dynamicTableName(c.table) + "'";
    log.clear();
    std::vector<std::vector<std::string>> expected;
    std::size_t found = 0;
    for (const auto& p : askedAlone) {
      expected.push_back(rowIdsOf(run([&] { return alone->getTableRelatedRows({p}, c.table, {relation(c.relationId)}); })));
      found += expected.back().size();
    }
    EXPECT_EQ(log.countMatching(readOf), 3) << "one read for each player alone";
    EXPECT_EQ(found, c.typedContractForAna ? 4u : 3u) << "Ana's and Eva's rows, none of Ze";
    log.clear();
    auto each = run([&] {
      return together->getTableRelatedRowsOfEach(askedTogether, {}, c.table, {relation(c.relationId)});
    });
    EXPECT_EQ(log.countMatching(readOf), 1) << "one read for all";
    ASSERT_EQ(each.size(), askedTogether.size());
    for (std::size_t i = 0; i < each.size(); ++i) EXPECT_EQ(rowIdsOf(each[i]), expected[i]) << "player " << i;
  }
  // A contract made for each player as its rows are known: after one question each, or after one for all, the save
  // writes the same rows in the same order.
  {
    auto alone = club(), together = club();
    auto askedAlone = playersOf(alone), askedTogether = playersOf(together);
    for (const auto& p : askedAlone) {
      run([&] { return alone->getTableRelatedRows({p}, contracts, {relation(toPlayers)}); });
      create(alone, contracts, links(toPlayers, {asRow(p)}));
    }
    run([&] { return together->getTableRelatedRowsOfEach(askedTogether, {}, contracts, {relation(toPlayers)}); });
    for (const auto& p : askedTogether) create(together, contracts, links(toPlayers, {asRow(p)}));
    auto written = [](const GraphRowPtr& g) {
      std::vector<std::string> out;
      for (const auto& r : g->graph().topologicalSort()) {
        std::string linked;
        for (const auto& n : g->graph().getOutgoingNeighbors(r)) linked += " -> " + n->rowId();
        out.push_back(r->tableId().toDecimal() + " " + (r->transient() ? "new" + linked : r->rowId()));
      }
      return out;
    };
    EXPECT_EQ(written(together), written(alone));
    EXPECT_EQ(together->graph().vertexCount(), 1u + 3u + 3u + 3u) << "the club, its players, their contracts, the new ones";
  }
  // Asking nothing reads nothing; rows of one table with a common row of the same table are refused.
  auto g = club();
  auto asked = playersOf(g);
  log.clear();
  EXPECT_TRUE(run([&] { return g->getTableRelatedRowsOfEach({}, {}, contracts, {relation(toPlayers)}); }).empty());
  EXPECT_EQ(log.countMatching("FROM '" + persistence::dynamicTableName(contracts) + "'"), 0);
  EXPECT_THROW(run([&] {
                 return g->getTableRelatedRowsOfEach({asked.at(0)}, {asked.at(1)}, contracts, {relation(toPlayers)});
               }),
               ds::DataSourceArgumentError);
  run([&] { return log.trace(false); });
}

// A related read started ahead of its question answers it without a read of its own while nothing changed; after a
// notice of the view or a save of the record it is read again, and a read of another question is never taken.
TEST_F(GraphRowTest, ARelatedReadStartedAheadAnswersAsTheQuestionsOwnReadWould) {
  const Tsid benfica = addRow(clubs, {{clubName, DynamicValue("Benfica")}});
  const Tsid ana = addRow(players, {{playerName, DynamicValue("Ana")}, {clubKey, DynamicValue(benfica)}});
  addRow(players, {{playerName, DynamicValue("Eva")}, {clubKey, DynamicValue(benfica)}});
  addRow(contracts, {{termColumn, DynamicValue("T")}, {playerKey, DynamicValue(ana)}});
  watchTheSource();
  StatementLog log(host.logged);
  run([&] { return log.trace(true); });
  const std::string playersRead = "FROM '" + persistence::dynamicTableName(players) + "'";
  auto anaIn = [&](const std::vector<ds::DataViewTableRowPtr>& rows) {
    for (const auto& r : rows)
      if (asRow(r)->read(idColumnOf(players)) == DynamicValue(ana)) return asRow(r);
    ADD_FAILURE() << "no Ana";
    return TableRowPtr();
  };
  std::int64_t nextName = 0;
  struct Case {
    const char* name;
    bool askedOfContracts;  // the read ahead is of Ana's contracts, not of the club's players
    std::function<void(const GraphRowPtr&, const std::vector<ds::DataViewTableRowPtr>&)> meanwhile;
    bool readAgain;
  };
  const std::vector<Case> cases{
      {"nothing happened meanwhile", false, [](const auto&, const auto&) {}, false},
      {"another writer added a player", false,
       [&](const auto&, const auto&) {
         writeElsewhere(players,
                        {{idColumnOf(players), DynamicValue(Tsid(nextRowId++))},
                         {playerName, DynamicValue("Rui " + std::to_string(nextName++))},
                         {clubKey, DynamicValue(benfica)}},
                        persistence::TableUpdateAction::insert);
       },
       true},
      {"another writer renamed a player", false,
       [&](const auto&, const auto&) {
         writeElsewhere(players,
                        {{idColumnOf(players), DynamicValue(ana)},
                         {playerName, DynamicValue("Ana " + std::to_string(nextName++))},
                         {clubKey, DynamicValue(benfica)}},
                        persistence::TableUpdateAction::update);
       },
       true},
      {"the record saved a renamed player", false,
       [&](const GraphRowPtr& g, const auto& shown) {
         set(anaIn(shown), playerName, DynamicValue("Ana " + std::to_string(nextName++)));
         run([&] { return g->save(); });
       },
       true},
      {"the read ahead was of another question", true, [](const auto&, const auto&) {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = view();
    auto g = recordOf(v, clubs, benfica);
    ASSERT_TRUE(g);
    const auto shown = playersOf(g);
    ASSERT_GE(shown.size(), 2u);
    log.clear();
    if (c.askedOfContracts) {
      g->readAheadTableRelatedRows({anaIn(shown)}, contracts, {relation(toPlayers)});
    } else {
      g->readAheadTableRelatedRows({g->rootTableRow()}, players, {relation(toClubs)});
    }
    // Its statement ran (it is read as the file stood then), and its rows came back.
    const std::string aheadRead =
        "FROM '" + persistence::dynamicTableName(c.askedOfContracts ? contracts : players) + "'";
    host.loop.runUntil([&] { return log.countFinished(aheadRead) > 0; }, std::chrono::seconds(10));
    settle();
    c.meanwhile(g, shown);
    log.clear();
    const auto asked = playersOf(g);
    EXPECT_EQ(log.countMatching(playersRead) > 0, c.readAgain);
    // As a record that never read ahead finds them, on the file as it stands now.
    auto fresh = view();
    EXPECT_EQ(namesOf(asked), namesOf(playersOf(recordOf(fresh, clubs, benfica))));
  }
  run([&] { return log.trace(false); });
}

// A read ahead started while the record's save waited to write reads the rows as they stood before the save: asked
// once the save is done, they are read again, as they stand after it, also in a view that hears no notice of it.
TEST_F(GraphRowTest, ARelatedReadAheadStartedWhileTheRecordSavesIsReadAgain) {
  const Tsid benfica = addRow(clubs, {{clubName, DynamicValue("Benfica")}});
  const Tsid ana = addRow(players, {{playerName, DynamicValue("Ana")}, {clubKey, DynamicValue(benfica)}});
  addRow(players, {{playerName, DynamicValue("Eva")}, {clubKey, DynamicValue(benfica)}});
  StatementLog log(host.logged);
  run([&] { return log.trace(true); });
  const std::string playersRead = "FROM '" + persistence::dynamicTableName(players) + "'";
  auto v = view({}, false);
  auto g = recordOf(v, clubs, benfica);
  ASSERT_TRUE(g);
  for (const auto& p : playersOf(g))
    if (asRow(p)->read(idColumnOf(players)) == DynamicValue(ana)) set(asRow(p), playerName, DynamicValue("Ana Sofia"));
  // The writer is held by another transaction, so the save's rows wait while the read ahead runs.
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    void release() {
      std::lock_guard<std::mutex> lock(mutex);
      open = true;
      opened.notify_all();
    }
  };
  auto gate = std::make_shared<Gate>();
  struct Releasing {
    std::shared_ptr<Gate> gate;
    ~Releasing() { gate->release(); }
  } releasing{gate};
  std::optional<Future<void>> holding, saving;
  {
    platform::async::Loop::Scope scope(host.loop);
    std::function<Future<void>(std::shared_ptr<persistence::DatabaseHandle>)> hold =
        [gate](std::shared_ptr<persistence::DatabaseHandle> db) -> Future<void> {
      std::function<int(const std::shared_ptr<platform::sql::QueryExecutor>&)> wait =
          [gate](const std::shared_ptr<platform::sql::QueryExecutor>&) {
            std::unique_lock<std::mutex> lock(gate->mutex);
            gate->opened.wait_for(lock, std::chrono::seconds(20), [&] { return gate->open; });
            return 0;
          };
      co_await db->read<int>(std::move(wait));
    };
    holding = host.logged->transaction<void>(std::move(hold));
    saving = g->save();
    g->readAheadTableRelatedRows({g->rootTableRow()}, players, {relation(toClubs)});
  }
  log.clear();
  host.loop.runUntil([&] { return log.countFinished(playersRead) > 0; }, std::chrono::seconds(10));
  EXPECT_EQ(rowsOf(players, is(playerName, "Ana Sofia")), 0) << "the read ahead ran before the save wrote";
  gate->release();
  run([&] { return std::move(*holding); });
  run([&] { return std::move(*saving); });
  ASSERT_EQ(rowsOf(players, is(playerName, "Ana Sofia")), 1);
  log.clear();
  const auto asked = playersOf(g);
  EXPECT_GT(log.countMatching(playersRead), 0) << "read again after the save";
  auto fresh = view();
  EXPECT_EQ(namesOf(asked), namesOf(playersOf(recordOf(fresh, clubs, benfica))));
  run([&] { return log.trace(false); });
}

// The related rows as the graph's own path search finds them, on the graph as it stands: of the rows of the table
// that the given row with the smallest reach reaches, those whose paths use every relation and reach every given row.
std::vector<std::string> foundByGraphSearch(const GraphRowPtr& g, const std::vector<TableRowPtr>& given, Tsid table,
                                            const std::vector<ds::DataSourceRelation>& relations) {
  const auto& graph = g->graph();
  std::function<bool(const ds::DataSourceRelation&)> isAsked = [&](const ds::DataSourceRelation& r) {
    return std::any_of(relations.begin(), relations.end(), [&](const auto& a) { return a.id == r.id; });
  };
  std::function<bool(const TableRowPtr&)> isGiven = [&](const TableRowPtr& v) { return holdsRow(given, *v); };
  const auto reached = graph.smallestReach(given, isAsked);
  std::vector<TableRowPtr> candidates;
  for (const auto& v : graph.vertices())
    if (v->tableId() == table && reached.contains(graph.keyOf(v))) candidates.push_back(v);
  std::vector<std::pair<TableRowPtr, std::pair<std::set<Tsid>, std::set<std::string>>>> groups;
  for (const auto& path : graph.findConnectedVerticePaths(candidates, isGiven, isAsked)) {
    const auto& first = path.vertices.front();
    auto at = std::find_if(groups.begin(), groups.end(), [&](const auto& gr) { return gr.first->sameRow(*first); });
    if (at == groups.end()) at = groups.insert(groups.end(), {first, {}});
    for (const auto& e : path.edges) at->second.first.insert(e.data.id);
    at->second.second.insert(path.current()->graphKey());
  }
  std::vector<ds::DataViewTableRowPtr> out;
  for (const auto& [row, reach] : groups) {
    const bool allRelations = std::all_of(relations.begin(), relations.end(),
                                          [&](const auto& r) { return reach.first.count(r.id) != 0; });
    const bool allRows = std::all_of(given.begin(), given.end(),
                                     [&](const auto& r) { return reach.second.count(r->graphKey()) != 0; });
    if (allRelations && allRows) out.push_back(row);
  }
  return rowIdsOf(out);
}

TEST_F(GraphRowTest, RelatedRowsFoundOverTheIndexedLinksAreThoseTheGraphsOwnSearchFinds) {
  const Tsid benfica = addRow(clubs, {{clubName, DynamicValue("Benfica")}});
  const Tsid ana = addRow(players, {{playerName, DynamicValue("Ana")}, {clubKey, DynamicValue(benfica)}});
  const Tsid eva = addRow(players, {{playerName, DynamicValue("Eva")}, {clubKey, DynamicValue(benfica)}});
  addRow(players, {{playerName, DynamicValue("Ze")}, {clubKey, DynamicValue(benfica)}});
  for (const Tsid p : {ana, eva, ana}) addRow(contracts, {{termColumn, DynamicValue("T")}, {playerKey, DynamicValue(p)}});
  const Tsid gk = addRow(positions, {{positionLabel, DynamicValue("GK")}});
  const Tsid df = addRow(positions, {{positionLabel, DynamicValue("DF")}});
  addJunction(ana, gk);
  addJunction(ana, df);
  addJunction(eva, gk);
  auto v = view();
  auto g = recordOf(v, clubs, benfica);
  ASSERT_TRUE(g);
  const auto root = g->rootTableRow();
  // Every question of the table, asked through the record and of the graph's own search on the graph it left.
  auto compare = [&](const std::string& step) {
    SCOPED_TRACE(step);
    struct Question {
      std::vector<TableRowPtr> given;
      Tsid table;
      std::vector<Tsid> relations;
    };
    std::vector<Question> questions{{{root}, players, {toClubs}}};
    for (const auto& p : run([&] { return g->getTableRelatedRows({root}, players, {relation(toClubs)}); })) {
      questions.push_back({{asRow(p)}, contracts, {toPlayers}});
      questions.push_back({{asRow(p)}, positions, {positionsOf}});
      questions.push_back({{asRow(p)}, clubs, {toClubs}});
      // Contracts whose paths to the player pass through the club too: another player's only.
      questions.push_back({{asRow(p)}, contracts, {toPlayers, toClubs}});
      // The players of the club that hold one contract: two given rows, reached over two relations.
      for (const auto& c : run([&] { return g->getTableRelatedRows({p}, contracts, {relation(toPlayers)}); }))
        questions.push_back({{root, asRow(c)}, players, {toClubs, toPlayers}});
    }
    std::size_t found = 0;
    for (const auto& q : questions) {
      std::vector<ds::DataSourceRelation> relations;
      for (const Tsid r : q.relations) relations.push_back(relation(r));
      auto asked = rowIdsOf(run([&] {
        return g->getTableRelatedRows(std::vector<ds::DataViewTableRowPtr>(q.given.begin(), q.given.end()), q.table,
                                      relations);
      }));
      EXPECT_EQ(asked, foundByGraphSearch(g, q.given, q.table, relations))
          << q.given.size() << " given rows, table " << q.table.toDecimal();
      found += asked.size();
    }
    // The players asked together, as an import asks.
    std::vector<ds::DataViewTableRowPtr> each;
    for (const auto& q : questions)
      if (q.table == contracts) each.push_back(q.given.front());
    for (const auto& [table, relationId] : {std::pair{contracts, toPlayers}, std::pair{positions, positionsOf}}) {
      auto together = run([&] { return g->getTableRelatedRowsOfEach(each, {}, table, {relation(relationId)}); });
      EXPECT_EQ(together.size(), each.size());
      for (std::size_t i = 0; i < std::min(each.size(), together.size()); ++i)
        EXPECT_EQ(rowIdsOf(together[i]), foundByGraphSearch(g, {asRow(each[i])}, table, {relation(relationId)}));
    }
    return found;
  };
  EXPECT_GT(compare("as read"), 0u);
  auto player = [&](Tsid id) { return vertexOf(g, players, id); };
  auto contractOf = [&](Tsid id) {
    for (const auto& n : g->graph().getIncomingNeighbors(player(id)))
      if (n->tableId() == contracts) return n;
    return TableRowPtr();
  };
  const auto anasContract = contractOf(ana);
  ASSERT_TRUE(anasContract);
  const auto goalkeeper = vertexOf(g, positions, gk);
  ASSERT_TRUE(goalkeeper);
  struct Step {
    const char* name;
    std::function<Future<void>()> change;
  };
  const std::vector<Step> steps{
      {"a new contract linked to Ana",
       [&] { return g->createTableRow(contracts, links(toPlayers, {player(ana)})).then([](ds::DataViewTableRowPtr) {}); }},
      {"Ana's stored contract unlinked", [&] { return g->unlinkTableRow(links(toPlayers, {player(ana)}), anasContract); }},
      {"and linked again", [&] { return g->linkTableRow(links(toPlayers, {player(ana)}), anasContract); }},
      {"Ana no longer a goalkeeper", [&] { return g->unlinkTableRow(links(positionsOf, {player(ana)}), goalkeeper); }},
      {"a goalkeeper again", [&] { return g->linkTableRow(links(positionsOf, {player(ana)}), goalkeeper); }},
      {"Eva's row deleted with what depends on it", [&] { return g->deleteTableRow(player(eva)); }},
      {"a contract deleted elsewhere", [&] {
         g->deleteTableRowInGraphOnSync(contracts, anasContract->rowId());
         return Future<void>::value();
       }}};
  for (const auto& step : steps) {
    run([&] { return step.change(); });
    compare(step.name);
  }
}


namespace plan_check {

// The rows a save inserts as a walk over the graph's own neighbour lists plans them, for the record as it stands.
std::vector<std::string> plannedOverTheGraph(const GraphRowPtr& g, const DynamicTableDataView& view,
                                             const std::vector<ds::DataSourceRelation>& relations) {
  const auto& graph = g->graph();
  std::vector<Tsid> junctionTables;
  for (const auto& r : relations)
    if (r.relationType == persistence::RelationType::manyToMany) junctionTables.push_back(r.id);
  std::vector<TableRowPtr> set;
  std::set<std::string> inSet;
  auto addOnce = [&](const TableRowPtr& r) {
    if (inSet.insert(r->graphKey()).second) set.push_back(r);
  };
  const auto root = g->rootTableRow();
  auto linkedToOneRow = [&](const TableRowPtr& v) {
    const auto linked = graph.getNeighbors(v);
    return std::all_of(linked.begin(), linked.end(), [&](const TableRowPtr& n) { return n->sameRow(*linked.front()); });
  };
  auto reachesRowToAdd = [&](const TableRowPtr& from) {
    std::set<std::string> seen{from->graphKey()};
    std::vector<TableRowPtr> next{from};
    while (!next.empty()) {
      const auto v = next.back();
      next.pop_back();
      for (const auto& n : graph.getNeighbors(v)) {
        if (!seen.insert(n->graphKey()).second) continue;
        if (n->transient() && !inSet.count(n->graphKey())) {
          if (!linkedToOneRow(n)) return true;
          continue;
        }
        if (root && n->sameRow(*root)) continue;
        next.push_back(n);
      }
    }
    return false;
  };
  for (const auto& row : graph.topologicalSort()) {
    if (!row->transient()) continue;
    if (row->tableId() == g->tableId()) {
      for (const auto& n : g->getAllOutgoingNeighborsRecursively(row)) addOnce(n);
    } else if (std::find(junctionTables.begin(), junctionTables.end(), row->tableId()) != junctionTables.end()) {
      const auto linked = graph.getOutgoingNeighbors(row);
      if (!std::all_of(linked.begin(), linked.end(),
                       [&](const auto& l) { return !l->transient() || inSet.count(l->graphKey()); }))
        continue;
    } else {
      bool filledIn = false;
      for (const auto& c : view.allColumns)
        if (c->tableId == row->tableId() && !c->isSystem && !isEmptyCellValue(row->read(c->id))) filledIn = true;
      if (!filledIn) continue;
      if (!reachesRowToAdd(row)) {
        addOnce(row);
        continue;
      }
      for (const auto& path : graph.findConnectedVerticePaths(
               {row}, [&](const TableRowPtr& v) { return root && v->sameRow(*root); }))
        for (const auto& v : path.vertices) addOnce(v);
    }
    addOnce(row);
  }
  std::vector<std::string> out;
  for (const auto& r : set) out.push_back(r->graphKey());
  return out;
}

std::vector<std::string> keysOf(const std::vector<TableRowPtr>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r->graphKey());
  return out;
}

}  // namespace plan_check

// The save's order and the rows it inserts, found over the indexed links, are those the walks over the graph's own
// neighbour lists find, on new and stored records, after links are added, dropped and rows deleted.
TEST_F(GraphRowTest, TheSavePlanOverTheIndexedLinksIsTheOneTheGraphsOwnWalksMake) {
  const Tsid benfica = addRow(clubs, {{clubName, DynamicValue("Benfica")}});
  const Tsid ana = addRow(players, {{playerName, DynamicValue("Ana")}, {clubKey, DynamicValue(benfica)}});
  addRow(contracts, {{termColumn, DynamicValue("T")}, {playerKey, DynamicValue(ana)}});
  const Tsid gk = addRow(positions, {{positionLabel, DynamicValue("GK")}});
  addJunction(ana, gk);
  auto v = view();
  const auto relations = run([&] { return v->relationsSchema(); });
  std::size_t planned = 0;
  auto compare = [&](const GraphRowPtr& g, const std::string& step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(plan_check::keysOf(g->saveOrder()), plan_check::keysOf(g->graph().topologicalSort()));
    const auto inserts = plan_check::keysOf(run([&] { return g->computeMustInsertedSet(g->graph().topologicalSort()); }));
    EXPECT_EQ(inserts, plan_check::plannedOverTheGraph(g, *v, relations));
    planned += inserts.size();
  };
  // A stored club: new players, filled or not, holding contracts filled or not, and positions new or stored.
  {
    auto g = recordOf(v, clubs, benfica);
    ASSERT_TRUE(g);
    const auto root = g->rootTableRow();
    auto stored = run([&] { return g->getTableRelatedRows({root}, players, {relation(toClubs)}); });
    ASSERT_EQ(stored.size(), 1u);
    const auto anaRow = asRow(stored.front());
    run([&] { return g->getTableRelatedRows({anaRow}, positions, {relation(positionsOf)}); });
    compare(g, "as read");
    auto empty = create(g, players, links(toClubs, {root}));
    auto filled = create(g, players, links(toClubs, {root}));
    set(filled, playerName, "Rui");
    compare(g, "an empty and a filled new player");
    auto deal = create(g, contracts, links(toPlayers, {empty}));
    set(deal, termColumn, "2031");
    create(g, contracts, links(toPlayers, {filled}));
    auto anasDeal = create(g, contracts, links(toPlayers, {anaRow}));
    set(anasDeal, termColumn, "2032");
    compare(g, "contracts of the new players and of the stored one");
    auto df = create(g, positions, links(positionsOf, {filled}));
    set(df, positionLabel, "DF");
    create(g, positions, links(positionsOf, {empty}));
    run([&] { return g->linkTableRow(links(positionsOf, {empty}), vertexOf(g, positions, gk)); });
    compare(g, "new positions and a stored one linked to new players");
    run([&] { return g->unlinkTableRow(links(toPlayers, {empty}), deal); });
    compare(g, "the filled contract unlinked from the empty player");
    run([&] { return g->linkTableRow(links(toPlayers, {empty}), deal); });
    run([&] { return g->deleteTableRow(filled); });
    compare(g, "linked again, and the filled player deleted with what depends on it");
  }
  // A new player as the root: its club, contracts and positions.
  {
    auto g = newRecord(v);
    auto root = g->rootTableRow();
    set(root, playerName, "Eva");
    auto club = create(g, clubs, links(toClubs, {root}));
    create(g, contracts, links(toPlayers, {root}));
    auto deal = create(g, contracts, links(toPlayers, {root}));
    set(deal, termColumn, "2030");
    create(g, positions, links(positionsOf, {root}));
    auto position = create(g, positions, links(positionsOf, {root}));
    set(position, positionLabel, "GK");
    compare(g, "a new record");
    set(club, clubName, "Porto");
    compare(g, "its club named");
  }
  EXPECT_GT(planned, 10u) << "the cases insert rows";
}

// The graph a record shows is made from its numbered rows and links when asked: it follows every change made after
// an earlier look, and each row's links come in the order they were made, a link made again coming last.
TEST_F(GraphRowTest, TheGraphShownFollowsTheRecordAndKeepsTheOrderLinksWereMadeIn) {
  const Tsid benfica = addRow(clubs, {{clubName, DynamicValue("Benfica")}});
  auto v = view();
  auto g = recordOf(v, clubs, benfica);
  ASSERT_TRUE(g);
  const auto root = g->rootTableRow();
  EXPECT_EQ(g->graph().vertexCount(), 1u);
  std::vector<TableRowPtr> made;
  for (const char* name : {"Ana", "Eva", "Rui"}) {
    made.push_back(create(g, players, links(toClubs, {root})));
    set(made.back(), playerName, name);
  }
  auto deal = create(g, contracts, links(toPlayers, {made[0]}));
  EXPECT_EQ(g->graph().vertexCount(), 5u) << "the rows linked after the first look";
  EXPECT_EQ(g->graph().getIncomingNeighbors(root), made);
  run([&] { return g->unlinkTableRow(links(toClubs, {root}), made[0]); });
  EXPECT_EQ(g->graph().getIncomingNeighbors(root), (std::vector<TableRowPtr>{made[1], made[2]}));
  run([&] { return g->linkTableRow(links(toClubs, {root}), made[0]); });
  EXPECT_EQ(g->graph().getIncomingNeighbors(root), (std::vector<TableRowPtr>{made[1], made[2], made[0]}))
      << "linked again, last";
  EXPECT_EQ(g->graph().getOutgoingNeighbors(made[0]), std::vector<TableRowPtr>{root});
  EXPECT_EQ(g->graph().getIncomingNeighbors(made[0]), std::vector<TableRowPtr>{deal});
  EXPECT_EQ(g->graph().topologicalSort(), g->saveOrder());
  EXPECT_EQ(g->graph().topologicalSort(), (std::vector<TableRowPtr>{root, made[1], made[2], made[0], deal}));
  run([&] { return g->deleteTableRow(made[0]); });
  EXPECT_EQ(g->graph().vertexCount(), 3u) << "the player gone with its contract";
  EXPECT_FALSE(g->graph().containsVertex(deal));
  EXPECT_EQ(g->tableRows(), (std::vector<TableRowPtr>{root, made[1], made[2]}));
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
