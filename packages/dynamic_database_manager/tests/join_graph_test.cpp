// The join tree of user-defined tables grown from a root table along chosen relations, over metadata rows of
// relations and foreign keys written straight into the database.

#include "service_fixture.h"

namespace veltra::dynamic_database_manager {
namespace {

using namespace test_support;
using persistence::JoinMetadata;
using persistence::JoinNode;

const Tsid kA(10);  // the fixture's "Players"
const Tsid kB(20);
const Tsid kC(30);
const Tsid kJunction(40);

class JoinGraphTest : public ServiceTest {
 protected:
  JoinGraphTest() {
    for (auto [name, id] : std::vector<std::pair<std::string, Tsid>>{{"Clubs", kB}, {"Leagues", kC}, {"Links", kJunction}}) {
      run([&] { return service->repository()->manager()->createTable(name, id, Tsid(77)); });
    }
  }
  Tsid idColumn(Tsid table) {
    for (const auto& c : run([&] { return service->getColumnsByTableIds({table}); })) {
      if (c.name == "id") return c.id;
    }
    ADD_FAILURE() << "no id column";
    return Tsid(0);
  }
  DynamicColumnProperty keyColumn(Tsid table, const std::string& name) {
    DynamicColumnProperty column(persistence::ColumnStatus::active, DynamicColumnType::tsid, core::currentDateTime(),
                                 Tsid(1), true, false, name, false, table, Tsid(1));
    return run([&] { return service->addColumn(column); });
  }
  // A foreign-key row of `relation`: the key column of `holder` referencing the id column of `referenced`.
  JoinNode relate(Tsid relation, Tsid foreignKey, Tsid holder, Tsid referenced, const std::string& type = "ONE_TO_MANY") {
    auto key = keyColumn(holder, "key_" + foreignKey.toDecimal());
    const Tsid target = idColumn(referenced);
    const auto targetProperty = column(target).tablePropertyId;
    run([&] {
      std::function<Future<void>(std::shared_ptr<persistence::DatabaseHandle>)> body =
          [=](std::shared_ptr<persistence::DatabaseHandle> db) -> Future<void> {
        co_await db->insert("INSERT OR IGNORE INTO dynamic_database__dynamic_relations "
                            "(id, source_property_id, target_property_id, relation_type, creation_date) "
                            "VALUES (?, ?, ?, ?, 0)",
                            persistence::sqlArgs(relation.toLong(), key.tablePropertyId.toLong(),
                                                 targetProperty.toLong(), type));
        co_await db->insert("INSERT INTO dynamic_database__dynamic_table_foreign_keys "
                            "(id, relation_id, source_property_id, target_property_id) VALUES (?, ?, ?, ?)",
                            persistence::sqlArgs(foreignKey.toLong(), relation.toLong(), key.id.toLong(),
                                                 target.toLong()));
      };
      return host.logged->transaction<void>(std::move(body));
    });
    return JoinNode{foreignKey, relation, holder, referenced, key.id, target, {}};
  }
  JoinMetadata joins(Tsid root, std::vector<Tsid> relations) {
    return run([&] { return service->getTableJoins(root, relations); });
  }
  static JoinNode with(JoinNode node, std::vector<JoinNode> next) {
    node.next = std::move(next);
    return node;
  }
};

TEST_F(JoinGraphTest, WalksFollowEachRelationFromEitherSide) {
  const auto oneToMany = relate(Tsid(1), Tsid(101), kB, kA);  // the key in B references A
  const auto toA = relate(Tsid(2), Tsid(102), kJunction, kA, "MANY_TO_MANY");
  const auto toB = relate(Tsid(2), Tsid(103), kJunction, kB, "MANY_TO_MANY");

  struct Case {
    const char* name;
    Tsid root;
    std::vector<Tsid> relations;
    std::vector<JoinNode> nodes;
    std::vector<Tsid> participants;
  };
  const std::vector<Case> cases = {
      {"no chosen relation", kA, {}, {}, {kA}},
      {"a relation elsewhere", kC, {Tsid(1), Tsid(2)}, {}, {kC}},
      {"one to many from the referenced side", kA, {Tsid(1)}, {oneToMany}, {kA, kB}},
      {"one to many from the key's side", kB, {Tsid(1)}, {oneToMany}, {kB, kA}},
      {"many to many reaches the junction first", kA, {Tsid(2)}, {with(toA, {toB})}, {kA, kJunction, kB}},
      {"many to many from the other side", kB, {Tsid(2)}, {with(toB, {toA})}, {kB, kJunction, kA}},
      {"both relations, depth first", kA, {Tsid(1), Tsid(2)},
       {with(oneToMany, {with(toB, {})}), with(toA, {})}, {kA, kB, kJunction, kJunction}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto metadata = joins(c.root, c.relations);
    EXPECT_EQ(metadata.nodes, c.nodes);
    EXPECT_EQ(metadata.participantTablesIds, c.participants);
  }
}

TEST_F(JoinGraphTest, ARingUsesEveryForeignKeyOnce) {
  const auto ab = relate(Tsid(1), Tsid(101), kB, kA);
  const auto bc = relate(Tsid(2), Tsid(102), kC, kB);
  const auto ca = relate(Tsid(3), Tsid(103), kA, kC);
  const auto metadata = joins(kA, {Tsid(1), Tsid(2), Tsid(3)});
  EXPECT_EQ(metadata.nodes, (std::vector<JoinNode>{with(ab, {with(bc, {})}), with(ca, {})}));
  EXPECT_EQ(metadata.participantTablesIds, (std::vector<Tsid>{kA, kB, kC, kC}));
  std::vector<Tsid> keys;
  for (const auto& top : metadata.nodes) {
    for (const auto& n : top.getAllNodes()) keys.push_back(n.foreignKeyId);
  }
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<Tsid>{Tsid(101), Tsid(102), Tsid(103)}));
}

TEST_F(JoinGraphTest, RelationsForeignKeysAndAllJoinsAreReadOncePerRow) {
  const auto oneToMany = relate(Tsid(1), Tsid(101), kB, kA);
  const auto toA = relate(Tsid(2), Tsid(102), kJunction, kA, "MANY_TO_MANY");
  const auto toB = relate(Tsid(2), Tsid(103), kJunction, kB, "MANY_TO_MANY");
  const auto deleted = relate(Tsid(3), Tsid(104), kC, kA);
  run([&] { return service->softDeleteColumn(deleted.sourceProperty); });

  auto idsOf = [](const std::vector<persistence::DynamicRelationProperty>& relations) {
    std::vector<Tsid> out;
    for (const auto& r : relations) out.push_back(r.id);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(idsOf(run([&] { return service->getRelations(); })), (std::vector<Tsid>{Tsid(1), Tsid(2)}))
      << "the many-to-many relation once; the one whose key column is deleted left out";
  EXPECT_EQ(idsOf(run([&] { return service->getRelations(false); })), (std::vector<Tsid>{Tsid(1), Tsid(2), Tsid(3)}));
  EXPECT_EQ(run([&] { return service->repository()->getRelations(); }).size(), 3u) << "the view's own rows";

  EXPECT_EQ(run([&] { return service->getAllJoins(); }), (std::vector<JoinNode>{oneToMany, toA, toB, deleted}));
  std::vector<Tsid> keys;
  for (const auto& k : run([&] { return service->getForeignKeysByRelationIds({Tsid(2), Tsid(3)}); })) keys.push_back(k.id);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<Tsid>{Tsid(102), Tsid(103), Tsid(104)}));
  EXPECT_EQ(run([&] { return service->repository()->getJoinNodesFromATable(kJunction, {Tsid(1), Tsid(2)}); }),
            (std::vector<JoinNode>{toA, toB}));
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
