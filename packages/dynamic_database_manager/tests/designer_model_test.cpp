// The designer's model as a value (each operation leaves the model it started from as it was), its default
// selection, drafts that follow the active tables, option and reference links of the draft; and the graph
// viewer's stored positions and zoom, and the graph's geometry: where nodes go, how a drag moves one, the zoom.

#include <gtest/gtest.h>

#include <veltra/platform/async/test_support.h>
#include <veltra/platform/prefs/preferences_store.h>

#include "veltra/dynamic_database_manager/designer/ddm_bloc_model.h"
#include "veltra/dynamic_database_manager/designer/graph_positions.h"
#include "veltra/dynamic_database_manager/designer/table_graph.h"
#include "veltra/persistence/testing/database_windows.h"

namespace veltra::dynamic_database_manager {
namespace {

using persistence::ColumnStatus;
using persistence::RelationType;

DynamicTable table(std::int64_t id) {
  DynamicTable t;
  t.id = Tsid(id);
  t.name = "T" + std::to_string(id);
  t.status = std::string("ACTIVE");
  return t;
}
DynamicColumnProperty column(std::int64_t id, std::int64_t tableId, bool system = false) {
  return DynamicColumnProperty(ColumnStatus::active, DynamicColumnType::text, core::DateTime{}, Tsid(id), true, false,
                               system ? "id" : "c" + std::to_string(id), system, Tsid(tableId), Tsid(id + 500));
}
DynamicRelationProperty relation(std::int64_t id, std::int64_t source, std::int64_t target, int createdAt) {
  persistence::DynamicRelation row;
  row.id = Tsid(id);
  row.sourcePropertyId = Tsid(id + 1);
  row.targetPropertyId = Tsid(id + 2);
  row.relationType = RelationType::oneToMany;
  row.creationDate = core::DateTime{} + std::chrono::seconds(createdAt);
  return DynamicRelationProperty(row, "s", Tsid(source), "t", Tsid(target), true, ColumnStatus::active);
}
ReferenceColumnType documents() {
  return std::make_shared<core::DynamicArtifactForReferenceColumnType>("document_manager", "document", "document");
}

// Tables 1, 2, 3; table 1 has a system column 10 and user columns 11, 12; relations 1-2 (made second) and 1-3.
DDMBlocModel sample() {
  return DDMBlocModel::init({table(1), table(2), table(3), table(4)}, {documents()}, {table(1), table(2), table(3)},
                            {column(10, 1, true), column(11, 1), column(12, 1), column(20, 2, true)}, {}, {}, {},
                            {relation(100, 1, 2, 20), relation(101, 3, 1, 10)}, {{Tsid(1), true}});
}

TEST(DDMBlocModel, RelationsAreFiledUnderBothTablesAndListedOnce) {
  const auto m = sample();
  EXPECT_EQ(m.relations().at(Tsid(1)).size(), 2u);
  EXPECT_EQ(m.relations().at(Tsid(2)).count(Tsid(100)), 1u);
  EXPECT_EQ(m.relations().at(Tsid(3)).count(Tsid(101)), 1u);
  EXPECT_EQ(m.allRelations().size(), 2u);
  EXPECT_EQ(m.fakeEntities().size(), 3u) << "a draft for each active table, none for the deleted one";
  EXPECT_FALSE(m.selectedTableId());

  // Deleting table 1 leaves its relations filed under the other tables.
  const auto selected = m.selectTable(Tsid(1));
  const auto deleted = selected.deleteTable(Tsid(1));
  EXPECT_FALSE(deleted.tables().count(Tsid(1)));
  EXPECT_TRUE(deleted.allTables().count(Tsid(1)));
  EXPECT_EQ(deleted.relations().at(Tsid(2)).count(Tsid(100)), 1u);
  EXPECT_FALSE(deleted.selectedTableId());
  EXPECT_FALSE(deleted.selectedEntityId());
  EXPECT_TRUE(selected.tables().count(Tsid(1))) << "the model it came from is unchanged";
}

TEST(DDMBlocModel, TheDefaultEntityIsTheFirstUserColumnThenTheEarliestRelation) {
  auto m = sample().selectTable(Tsid(1));
  EXPECT_EQ(m.selectedEntityId(), (SelectedEntity{Tsid(11), EntityType::column}));
  struct Step {
    const char* name;
    std::function<DDMBlocModel(const DDMBlocModel&)> change;
    std::optional<SelectedEntity> selected;
  };
  const std::vector<Step> steps = {
      {"the next user column", [](const DDMBlocModel& x) { return x.deleteColumn(Tsid(11)); },
       SelectedEntity{Tsid(12), EntityType::column}},
      {"only the system column left: the earliest relation", [](const DDMBlocModel& x) { return x.deleteColumn(Tsid(12)); },
       SelectedEntity{Tsid(101), EntityType::relation}},
      {"the other relation", [](const DDMBlocModel& x) { return x.deleteRelation(relation(101, 3, 1, 10)); },
       SelectedEntity{Tsid(100), EntityType::relation}},
      {"nothing left", [](const DDMBlocModel& x) { return x.deleteRelation(relation(100, 1, 2, 20)); }, std::nullopt},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    m = s.change(m);
    EXPECT_EQ(m.selectedEntityId(), s.selected);
  }
  EXPECT_TRUE(m.relations().at(Tsid(3)).empty()) << "a relation goes from both of its tables";
}

TEST(DDMBlocModel, ANewTableIsSelectedButKeepsThePreviousEntitySelection) {
  const auto before = sample().selectTable(Tsid(1));
  const auto m = before.addTable(table(5), {column(50, 5, true)});
  EXPECT_EQ(m.selectedTableId(), Tsid(5));
  EXPECT_EQ(m.selectedEntityId(), before.selectedEntityId());
  EXPECT_FALSE(m.selectedEntity()) << "column 11 is not in table 5";
  EXPECT_EQ(m.fakeEntities().at(Tsid(5)), FakeEntity::empty());
  EXPECT_FALSE(m.tablesHaveData().at(Tsid(5)));
  EXPECT_TRUE(m.relations().at(Tsid(5)).empty());
}

TEST(DDMBlocModel, DraftsFollowTheActiveTables) {
  auto m = sample().selectTable(Tsid(2));
  FakeEntity::Changes named;
  named.name = "pending";
  auto draft = FakeEntity::empty().copyWith(named);
  m = m.updateFakeEntity(draft);
  EXPECT_EQ(m.selectedEntityId(), (SelectedEntity{FakeEntity::fakeId, EntityType::none}));
  ASSERT_TRUE(m.selectedEntity());
  EXPECT_EQ(std::get<FakeEntity>(*m.selectedEntity()).name, "pending");

  DDMBlocModel::Parts parts;
  parts.tables = std::vector<DynamicTable>{table(1), table(2), table(6)};
  const auto updated = m.updateInit(parts);
  EXPECT_EQ(updated.fakeEntities().size(), 3u);
  EXPECT_FALSE(updated.fakeEntities().count(Tsid(3))) << "table 3 is no longer active";
  EXPECT_EQ(updated.fakeEntities().at(Tsid(2)).name, "pending");
  EXPECT_EQ(updated.fakeEntities().at(Tsid(6)), FakeEntity::empty());
  EXPECT_EQ(updated.columns(), m.columns()) << "parts not given stay";
  EXPECT_EQ(updated.selectedEntityId(), m.selectedEntityId());
}

TEST(DDMBlocModel, TheDraftsLinksMoveToTheColumnMadeFromIt) {
  auto m = sample().selectTable(Tsid(1)).updateFakeEntity(FakeEntity::empty());
  EXPECT_THROW(m.linkOptions(Tsid(700)), std::invalid_argument) << "a draft without a column type";
  FakeEntity::Changes typed;
  typed.data = EntityData::column(DynamicColumnType::multiSelect, "Multi select");
  auto draft = FakeEntity::empty().copyWith(typed);
  m = m.updateFakeEntity(draft).linkOptions(Tsid(700)).linkReference(documents());
  EXPECT_EQ(m.selectedColumnOptions(), Tsid(700));
  const auto moved = m.addColumn(column(13, 1)).moveColumnOptionFromFakeColumn(Tsid(13)).moveReferenceFromFakeColumn(Tsid(13));
  EXPECT_EQ(moved.columnsOptions().at(Tsid(1)), (std::map<Tsid, Tsid>{{Tsid(13), Tsid(700)}}));
  EXPECT_EQ(moved.dynamicColumnReferences().size(), 1u);
  EXPECT_TRUE(sameReferenceColumnType(moved.dynamicColumnReferences().at(Tsid(13)), documents()));
  EXPECT_EQ(moved.selectedColumnOptions(), Tsid(700)) << "the new column is selected";

  EXPECT_EQ(moved.moveReferenceFromFakeColumn(Tsid(14)), moved) << "nothing left under the draft";
  EXPECT_TRUE(moved.linkReferenceToColumn(Tsid(13), nullptr).dynamicColumnReferences().empty());
  EXPECT_TRUE(moved.unlinkOptions(Tsid(13)).columnsOptions().at(Tsid(1)).empty());
}

TEST(DDMBlocModel, EqualInputsGiveEqualModelsAndTheSelectionCounts) {
  EXPECT_EQ(sample(), sample());
  EXPECT_NE(sample(), sample().selectTable(Tsid(2)));
  EXPECT_NE(sample().selectTable(Tsid(1)), sample().selectTable(Tsid(1)).selectEntity({Tsid(12), EntityType::column}));
  auto other = sample().linkReferenceToColumn(Tsid(11), documents());
  EXPECT_EQ(other, sample().linkReferenceToColumn(Tsid(11), documents())) << "reference types compare by what they name";
  EXPECT_NE(other, sample());
}

// ---- graph positions ----

class GraphPositionsTest : public platform::async::testing::LoopFixture {
 protected:
  std::shared_ptr<GraphViewerStateCubit> cubit(core::PreferenceOwner owner = {Tsid(3), Tsid(7)}) {
    auto repository = std::make_shared<GraphNodePositionsRepository>(preferences, [owner] { return owner; });
    return std::make_shared<GraphViewerStateCubit>(std::make_shared<GraphNodePositionsService>(repository));
  }
  std::vector<GraphViewerState> load(const std::shared_ptr<GraphViewerStateCubit>& c) {
    std::vector<GraphViewerState> seen;
    auto sub = c->stream().listen([&seen](GraphViewerState s) { seen.push_back(std::move(s)); });
    await(c->loadViewerState());
    loop.runUntilIdle();
    sub.cancel().ignore();
    return seen;
  }
  void store(const char* key, std::string text) {
    await(preferences->setString("dynamic_database", key, std::move(text), {Tsid(3), Tsid(7)}));
  }
  std::optional<std::string> stored(const char* key) {
    return await(preferences->getString("dynamic_database", key, {Tsid(3), Tsid(7)}));
  }

  persistence::testing::TempDir dir;
  std::shared_ptr<core::UserPreferences> preferences =
      std::make_shared<core::UserPreferences>(platform::prefs::PreferencesStore::forFile(dir.path() / "prefs.json"));
};

TEST_F(GraphPositionsTest, TheGraphOpensAsItWasLeftByItsUser) {
  auto first = load(cubit());
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.back(), (GraphViewerState{GraphViewerStateStatus::loaded, 1.0, {}}));
  EXPECT_EQ(first[first.size() - 2].status, GraphViewerStateStatus::loading);

  auto c = cubit();
  c->updateScale(1.5);
  c->updateNodePositions({{Tsid(5), Offset{100, -2.5}}, {Tsid(99), Offset{0.25, 3}}});
  await(c->saveCurrentState());
  EXPECT_EQ(stored("graph_scale"), "1.5");
  EXPECT_EQ(stored("graph_node_positions"), R"({"5":{"x":100.0,"y":-2.5},"99":{"x":0.25,"y":3.0}})");

  const auto back = load(cubit()).back();
  EXPECT_EQ(back, (GraphViewerState{GraphViewerStateStatus::loaded, 1.5,
                                    {{Tsid(5), Offset{100, -2.5}}, {Tsid(99), Offset{0.25, 3}}}}));
  EXPECT_EQ(load(cubit({Tsid(3), Tsid(8)})).back().nodePositions.size(), 0u) << "another user's graph";
}

TEST_F(GraphPositionsTest, AStoredValueThatCannotBeReadShowsTheDefaultsInsteadOfLoadingForever) {
  struct Case {
    const char* key;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"graph_node_positions", "{not json"},
      {"graph_node_positions", R"({"5":{"x":"left","y":1.0}})"},
      {"graph_node_positions", R"({"five":{"x":1.0,"y":1.0}})"},
      {"graph_node_positions", "[1, 2]"},
      {"graph_scale", "\"big\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.text);
    store("graph_scale", "2.0");
    store("graph_node_positions", R"({"5":{"x":1.0,"y":1.0}})");
    store(c.key, c.text);
    EXPECT_EQ(load(cubit()).back(), (GraphViewerState{GraphViewerStateStatus::loaded, 1.0, {}}));
  }
}

// ---- the graph's geometry ----

TEST(TableGraph, CollectedPositionsLayTheNodesOutWhereTheyWere) {
  const auto m = sample();
  for (double scale : {1.0, 1.5, 0.5}) {
    SCOPED_TRACE(scale);
    const NodePositions stored = {{Tsid(2), Offset{120, 80}}};
    const auto first = layoutTableGraph(m, stored, 800, 600, scale);
    ASSERT_EQ(first.nodes.size(), 3u);
    const auto* two = first.node(Tsid(2));
    EXPECT_DOUBLE_EQ(two->x + two->width / 2, 120 * scale) << "a stored centre is in graph units";
    EXPECT_DOUBLE_EQ(two->width, kGraphNodeWidth * scale);

    const auto collected = nodePositionsOf(first, scale);
    ASSERT_EQ(collected.size(), 3u) << "tables placed by default get a position too";
    EXPECT_EQ(collected.at(Tsid(2)), (Offset{120, 80}));
    // Laid out again in an area of another size, no node moves: the defaults depended on the size.
    const auto again = layoutTableGraph(m, collected, 500, 900, scale);
    for (const auto& n : first.nodes) {
      const auto* back = again.node(n.tableId);
      ASSERT_NE(back, nullptr);
      EXPECT_NEAR(back->x, n.x, 1e-9);
      EXPECT_NEAR(back->y, n.y, 1e-9);
    }
  }
}

TEST(TableGraph, ADragMovesTheGrabbedNodeInsideTheArea) {
  const auto m = sample();
  // Node 1 centred at (200, 100) in graph units: a 150 x 44 box at scale 1.
  const NodePositions stored = {{Tsid(1), Offset{200, 100}}, {Tsid(2), Offset{600, 400}}, {Tsid(3), Offset{200, 400}}};
  struct Case {
    const char* what;
    double scale;
    double pressX, pressY;  // in pixels
    double toX, toY;
    std::optional<Offset> centre;  // in graph units
  };
  const std::vector<Case> cases = {
      {"a move within the slop is a click", 1, 190, 95, 193, 97, std::nullopt},
      {"the grab point stays under the pointer", 1, 190, 95, 390, 295, Offset{400, 300}},
      {"kept inside the left and top edges", 1, 190, 95, -300, -300, Offset{75, 22}},
      {"kept inside the right and bottom edges", 1, 260, 110, 5000, 5000, Offset{800 - 75, 600 - 22}},
      {"pixels become graph units at the scale", 2, 400, 200, 500, 300, Offset{250, 150}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto layout = layoutTableGraph(m, stored, 800, 600, c.scale);
    auto drag = beginNodeDrag(layout, c.pressX, c.pressY);
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->tableId, Tsid(1));
    const auto centre = dragTarget(*drag, c.toX, c.toY, 800, 600, c.scale);
    EXPECT_EQ(drag->dragged, c.centre.has_value());
    ASSERT_EQ(centre.has_value(), c.centre.has_value());
    if (centre) {
      EXPECT_NEAR(centre->x, c.centre->x, 1e-9);
      EXPECT_NEAR(centre->y, c.centre->y, 1e-9);
    }
  }
  const auto layout = layoutTableGraph(m, stored, 800, 600);
  EXPECT_FALSE(beginNodeDrag(layout, 400, 250)) << "between the nodes";
  auto drag = *beginNodeDrag(layout, 200, 100);
  ASSERT_TRUE(dragTarget(drag, 300, 100, 800, 600, 1));
  EXPECT_TRUE(dragTarget(drag, 201, 100, 800, 600, 1)) << "once a drag, back near the press still moves the node";
}

TEST(TableGraph, TheZoomStaysWithinItsLimitsAndComesBack) {
  EXPECT_DOUBLE_EQ(zoomedScale(1.0, 1), 1.1);
  EXPECT_DOUBLE_EQ(zoomedScale(1.0, -1), 0.91);
  EXPECT_DOUBLE_EQ(zoomedScale(1.9, 3), kGraphMaxScale);
  EXPECT_DOUBLE_EQ(zoomedScale(0.6, -5), kGraphMinScale);
  for (double start : {1.0, 1.5, 0.75, 1.33}) {
    double scale = start;
    for (int i = 0; i < 3; ++i) scale = zoomedScale(scale, 1);
    for (int i = 0; i < 3; ++i) scale = zoomedScale(scale, -1);
    EXPECT_DOUBLE_EQ(scale, start) << "three steps in and three out";
  }
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
