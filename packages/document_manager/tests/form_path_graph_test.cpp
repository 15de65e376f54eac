// The form path graph over a data view's schema graph: the worked routes (chain, ramification, two parents, the
// longest route, a relation turned by another route), cycles, the missing root, and paths whose ids would collide.

#include "veltra/document_manager/form_document/models/form_path_graph.h"
#include "veltra/document_manager/form_document/models/table_constraints.h"

#include <gtest/gtest.h>

namespace veltra::document_manager {
namespace {

using persistence::RelationType;
using persistence::data_sources::PlainDataSourceTable;

struct Rel {
  std::int64_t id;
  std::int64_t source;
  RelationType kind;
  std::int64_t target;
  bool nullable = true;
};

DataSourceRelation relationOf(const Rel& r) {
  DataSourceRelation relation;
  relation.id = Tsid(r.id);
  relation.sourceTableId = Tsid(r.source);
  relation.targetTableId = Tsid(r.target);
  relation.relationType = r.kind;
  relation.isNullable = r.nullable;
  return relation;
}

const char* const kNames[] = {"", "R", "A", "B", "C", "D"};

// A schema graph as the data views build it: edges from a relation's one side to its many side.
TableGraph schemaOf(int tables, const std::vector<Rel>& relations) {
  TableGraph g([](const DataSourceTablePtr& t) { return t->id(); });
  std::vector<DataSourceTablePtr> byId(static_cast<std::size_t>(tables) + 1);
  for (int t = 1; t <= tables; ++t) {
    byId[static_cast<std::size_t>(t)] =
        std::make_shared<PlainDataSourceTable>(Tsid(t), kNames[t], std::vector<DataSourceColumnPtr>{});
    g.addVertex(byId[static_cast<std::size_t>(t)]);
  }
  for (const auto& r : relations) {
    DataSourceRelation relation = relationOf(r);
    auto source = byId[static_cast<std::size_t>(r.source)], target = byId[static_cast<std::size_t>(r.target)];
    if (r.kind == RelationType::manyToOne) {
      g.addEdge(target, source, relation);
    } else {
      g.addEdge(source, target, relation);
    }
  }
  return g;
}

// A path written with names: "R", "R/11&A" (relation 11 reaches A).
std::string named(const FormPath& p) {
  std::string out;
  for (const auto& e : p.path) {
    if (!out.empty()) out += "/";
    if (e.relationId) out += std::to_string(e.relationId->toLong()) + "&";
    out += kNames[e.tableId.toLong()];
  }
  return out;
}

std::vector<std::string> namedPaths(const FormPathGraph& g) {
  std::vector<std::string> out;
  for (const auto& p : g.vertices()) out.push_back(named(p));
  return out;
}

constexpr auto kOneToMany = RelationType::oneToMany;

TEST(FormPathGraph, WorkedRoutes) {
  struct Case {
    const char* what;
    int tables;
    std::vector<Rel> relations;
    std::vector<std::string> paths;
  };
  const std::vector<Case> cases = {
      {"root only", 1, {}, {"R"}},
      // B (Team) holds many R (Player), C (Club) many B: both turned to run away from the root.
      {"chain", 3, {{11, 2, kOneToMany, 1}, {12, 3, kOneToMany, 2}}, {"R", "R/11&A", "R/11&A/12&B"}},
      {"longest route wins", 3, {{11, 1, kOneToMany, 2}, {12, 2, kOneToMany, 3}, {13, 1, kOneToMany, 3}},
       {"R", "R/11&A", "R/11&A/12&B"}},
      {"turned by another route", 4,
       {{11, 1, kOneToMany, 2}, {12, 1, kOneToMany, 3}, {13, 3, kOneToMany, 4}, {14, 4, kOneToMany, 2}},
       {"R", "R/12&B", "R/12&B/13&C", "R/12&B/13&C/14&A"}},
      {"many-to-one kept against the other route", 4,
       {{11, 1, kOneToMany, 2}, {12, 1, kOneToMany, 3}, {13, 3, kOneToMany, 4}, {14, 2, RelationType::manyToOne, 4}},
       {"R", "R/11&A", "R/12&B", "R/12&B/13&C"}},
      {"a cycle of four", 4,
       {{11, 1, kOneToMany, 2}, {12, 2, kOneToMany, 3}, {13, 3, kOneToMany, 4}, {14, 4, kOneToMany, 2}},
       {"R", "R/11&A", "R/11&A/12&B", "R/11&A/12&B/13&C"}},
      {"a two-way cycle", 3, {{11, 1, kOneToMany, 2}, {12, 2, kOneToMany, 3}, {13, 3, kOneToMany, 2}},
       {"R", "R/11&A", "R/11&A/12&B", "R/11&A/13&B"}},
      {"a table joined only to an unjoined one", 3, {{11, 2, kOneToMany, 3}}, {"R"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(namedPaths(toFormPathGraph(schemaOf(c.tables, c.relations), Tsid(1))), c.paths) << c.what;
  }
}

TEST(FormPathGraph, ARamificationGetsOnePathPerRelationAndRaisesTheIndexAfterIt) {
  // A is joined to the root twice (home and away); B hangs under A.
  auto g = toFormPathGraph(
      schemaOf(3, {{11, 2, kOneToMany, 1}, {12, 2, kOneToMany, 1}, {13, 2, kOneToMany, 3}}), Tsid(1));
  auto paths = g.vertices();
  ASSERT_EQ(namedPaths(g), (std::vector<std::string>{"R", "R/11&A", "R/12&A", "R/11&A/13&B", "R/12&A/13&B"}));
  EXPECT_EQ(paths[0].id(), "none&" + Tsid(1).toString());
  EXPECT_EQ(paths[1].ramificationIndex, 1);
  EXPECT_EQ(paths[1].ramificationRelation->id, Tsid(11));
  EXPECT_EQ(paths[2].ramificationRelation->id, Tsid(12));
  EXPECT_EQ(paths[3].ramificationIndex, 1);  // not a ramification itself, after one
  EXPECT_FALSE(paths[3].ramificationRelation);
  EXPECT_EQ(g.getOutgoingNeighbors(paths[1]).size(), 1u);
}

TEST(FormPathGraph, TwoParentsGiveOnePathWithItsCombinationAndCollidingIdsStayApart) {
  auto g = toFormPathGraph(schemaOf(4, {{11, 1, kOneToMany, 2},
                                        {12, 1, kOneToMany, 3},
                                        {13, 2, kOneToMany, 4},
                                        {14, 3, kOneToMany, 4}}),
                           Tsid(1));
  auto paths = g.vertices();
  ASSERT_EQ(namedPaths(g), (std::vector<std::string>{"R", "R/11&A", "R/12&B", "R/11&A/13&C"}));
  ASSERT_TRUE(paths[3].parentCombination);
  EXPECT_EQ(*paths[3].parentCombination,
            (std::vector<std::pair<std::string, Tsid>>{{paths[1].id(), Tsid(13)}, {paths[2].id(), Tsid(14)}}));
  EXPECT_EQ(g.getIncomingNeighbors(paths[3]).size(), 2u);
  EXPECT_EQ(paths[3].id(), paths[1].id() + "/" + Tsid(13).toString() + "&" + Tsid(4).toString());

  // B is reached twice from the root; C, under A and B, gets two paths with the same steps.
  auto twice = toFormPathGraph(schemaOf(4, {{11, 1, kOneToMany, 2},
                                            {12, 1, kOneToMany, 3},
                                            {15, 1, kOneToMany, 3},
                                            {13, 2, kOneToMany, 4},
                                            {14, 3, kOneToMany, 4}}),
                               Tsid(1));
  auto all = twice.vertices();
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(named(all[4]), named(all[5]));
  EXPECT_NE(all[4].id(), all[5].id());
  EXPECT_EQ(all[4].ramificationIndex, 1);
  EXPECT_EQ(all[1].id(), "none&" + Tsid(1).toString() + "/" + Tsid(11).toString() + "&" + Tsid(2).toString());
}

TEST(FormPathGraph, AMissingRootNamesEveryTable) {
  try {
    toFormPathGraph(schemaOf(2, {}), Tsid(9));
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), "Root table with id " + Tsid(9).toString() +
                                         " not found in graph. Available tables: R (" + Tsid(1).toString() + "), A (" +
                                         Tsid(2).toString() + ")");
  }
}

TEST(FormPathGraph, DirectionalNodesAndColumnsByPath) {
  auto g = toFormPathGraph(schemaOf(3, {{11, 1, kOneToMany, 2}, {12, 1, kOneToMany, 3}}), Tsid(1));
  auto paths = g.vertices();
  auto nodes = getDirectionalNodes(g, paths[0]);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_FALSE(nodes[0].second);
  EXPECT_EQ(named(nodes[1].first), "R/11&A");
  EXPECT_EQ(nodes[2].second->id, Tsid(12));
  EXPECT_THROW(getDirectionalNodes(g, FormPath(0, std::nullopt, paths[1].table)), std::invalid_argument);

  auto column = std::make_shared<persistence::data_sources::DataSourceColumn>(
      Tsid(21), Tsid(2), persistence::data_sources::DataSourceColumnType{}, "Minutes");
  auto columns = toFormPathColumns({{paths[1].table, {column}}}, g);
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_TRUE(columns[0].second.empty());
  EXPECT_EQ(columns[1].second.size(), 1u);
}

TEST(TableConstraints, FollowTheRelationsThatReachAndBindTheTable) {
  struct Case {
    const char* what;
    int tables;
    std::vector<Rel> tree;   // the form's data view
    std::vector<Rel> extra;  // further relations of the data source
    std::optional<TableConstraints> root, second;
  };
  using M = TableElementMode;
  const std::vector<Case> cases = {
      {"players of a team", 2, {{11, 1, kOneToMany, 2}}, {}, TableConstraints{M::insert, false},
       TableConstraints{M::associateAndInsert, false}},
      {"players that need their team", 2, {{11, 1, kOneToMany, 2, false}}, {}, TableConstraints{M::insert, false},
       TableConstraints{M::insert, false}},
      {"the team of a player", 2, {{11, 2, kOneToMany, 1}}, {}, TableConstraints{M::insert, false},
       TableConstraints{M::associateAndInsert, true}},
      {"bound to a table the form does not show", 2, {{11, 1, kOneToMany, 2}}, {{12, 3, kOneToMany, 2, false}},
       TableConstraints{M::insert, false}, TableConstraints{M::view, false}},
      {"one to one", 2, {{11, 1, RelationType::oneToOne, 2}}, {}, TableConstraints{M::insert, false},
       TableConstraints{M::associateAndInsert, true}},
      {"many to many", 2, {{11, 1, RelationType::manyToMany, 2, false}}, {}, TableConstraints{M::insert, false},
       TableConstraints{M::associateAndInsert, false}},
  };
  for (const auto& c : cases) {
    auto g = toFormPathGraph(schemaOf(c.tables, c.tree), Tsid(1));
    std::vector<DataSourceRelation> relations;
    for (const auto& r : c.tree) relations.push_back(relationOf(r));
    for (const auto& r : c.extra) relations.push_back(relationOf(r));
    auto paths = g.vertices();
    ASSERT_EQ(paths.size(), 2u) << c.what;
    EXPECT_EQ(getTableConstraintsFromGraph(g, relations, paths[0].id()), c.root) << c.what;
    EXPECT_EQ(getTableConstraintsFromGraph(g, relations, paths[1].id()), c.second) << c.what;
    EXPECT_EQ(getTableConstraintsFromGraph(g, relations, "none&X"), std::nullopt) << c.what;
  }
  EXPECT_EQ(toString(M::associateAndInsert), "TableElementMode.associateAndInsert");

  // Reached one to one below another table (the direct one-to-many route is the shorter one): single row.
  auto g = toFormPathGraph(schemaOf(3, {{11, 1, kOneToMany, 2}, {12, 1, kOneToMany, 3}, {13, 2, RelationType::oneToOne, 3}}),
                           Tsid(1));
  std::vector<DataSourceRelation> relations = {relationOf({11, 1, kOneToMany, 2}), relationOf({12, 1, kOneToMany, 3}),
                                               relationOf({13, 2, RelationType::oneToOne, 3})};
  for (const auto& p : g.vertices()) {
    if (p.tableId() == Tsid(3)) {
      EXPECT_TRUE(getTableConstraintsFromGraph(g, relations, p.id())->singleRow);
    }
  }
}

}  // namespace
}  // namespace veltra::document_manager
