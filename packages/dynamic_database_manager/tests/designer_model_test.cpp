// The designer's model as a value (each operation leaves the model it started from as it was), its default
// selection, drafts that follow the active tables, option and reference links of the draft; and the graph
// viewer's stored positions and zoom, and the graph over the model: its nodes and connectors, saved positions,
// the cards' boxes and the connectors' shape.

#include <gtest/gtest.h>
#include <cairomm/surface.h>
#include <gtkmm/main.h>
#include <pangomm/layout.h>

#include <veltra/platform/async/test_support.h>
#include <veltra/platform/prefs/preferences_store.h>

#include "veltra/dynamic_database_manager/designer/ddm_bloc_model.h"
#include "veltra/dynamic_database_manager/designer/graph_positions.h"
#include "veltra/dynamic_database_manager/designer/table_graph.h"
#include "veltra/dynamic_database_manager/designer/table_graph_painting.h"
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

// ---- the graph ----

DDMBlocModel graphModel(std::vector<DynamicTable> tables, std::vector<DynamicRelationProperty> relations) {
  return DDMBlocModel::init(tables, {documents()}, tables, {}, {}, {}, {}, relations, {});
}

TEST(TableGraph, OneConnectorJoinsEachPairOfShownTablesAndNoneATableToItself) {
  const auto m = graphModel({table(1), table(2), table(3)},
                            {relation(100, 1, 2, 1), relation(101, 2, 1, 2), relation(102, 1, 1, 3),
                             relation(103, 1, 9, 4), relation(104, 3, 1, 5), relation(105, 1, 2, 6)});
  const auto wanted = wantedConnectors(m);
  ASSERT_EQ(wanted.size(), 2u);
  EXPECT_EQ(std::minmax(wanted[0].first, wanted[0].second), std::minmax(Tsid(1), Tsid(2)));
  EXPECT_EQ(std::minmax(wanted[1].first, wanted[1].second), std::minmax(Tsid(1), Tsid(3)));

  auto graph = ForceGraphController::create(nullptr);
  TableGraphNodes tables;
  EXPECT_TRUE(tables.sync(*graph, m, [](const DynamicTable& t) { return 100.0 + t.name.size(); }));
  EXPECT_EQ(graph->nodes().size(), 3u);
  EXPECT_EQ(graph->edges().size(), 2u);
  EXPECT_TRUE(graph->hasEdge(*tables.keyOf(Tsid(2)), *tables.keyOf(Tsid(1))));
  EXPECT_FALSE(graph->hasEdge(*tables.keyOf(Tsid(2)), *tables.keyOf(Tsid(3))));
  EXPECT_DOUBLE_EQ(graph->node(*tables.keyOf(Tsid(1)))->width, 102);
  EXPECT_DOUBLE_EQ(graph->node(*tables.keyOf(Tsid(1)))->height, kTableCardHeight);
  EXPECT_FALSE(tables.sync(*graph, m, nullptr)) << "the same model changes nothing";
}

TEST(TableGraph, TheGraphFollowsTablesAndRelationsAndARenamedTableIsANewNode) {
  auto graph = ForceGraphController::create(nullptr);
  TableGraphNodes tables;
  tables.sync(*graph, graphModel({table(1), table(2), table(3)}, {relation(100, 1, 2, 1), relation(101, 2, 3, 2)}),
              nullptr);
  const GraphNodeKey one = *tables.keyOf(Tsid(1)), three = *tables.keyOf(Tsid(3));
  graph->setStatic(one, true);
  graph->setPosition(one, {40, 50});

  auto renamed = table(1);
  renamed.name = "Players";
  tables.sync(*graph, graphModel({renamed, table(3)}, {relation(100, 1, 2, 1), relation(102, 3, 1, 3)}), nullptr);
  EXPECT_EQ(graph->nodes().size(), 2u) << "table 2 went";
  EXPECT_EQ(tables.keyOf(Tsid(2)), std::nullopt);
  ASSERT_TRUE(tables.keyOf(Tsid(1)));
  const GraphNodeKey newOne = *tables.keyOf(Tsid(1));
  EXPECT_NE(newOne, one);
  EXPECT_EQ(graph->node(one), nullptr);
  EXPECT_FALSE(graph->node(newOne)->isStatic) << "the renamed table starts afresh";
  EXPECT_NE(graph->node(newOne)->position, (GraphPoint{40, 50}));
  EXPECT_EQ(tables.table(Tsid(1))->name, "Players");
  EXPECT_EQ(tables.keyOf(Tsid(3)), three);
  ASSERT_EQ(graph->edges().size(), 1u);
  EXPECT_TRUE(graph->hasEdge(newOne, three));
}

TEST(TableGraph, SavedPositionsPlaceAndPinTheirTablesAndAreCollectedBackInGraphCoordinates) {
  auto graph = ForceGraphController::create(nullptr);
  TableGraphNodes tables;
  tables.sync(*graph, graphModel({table(1), table(2), table(3)}, {}), [](const DynamicTable&) { return 240.0; });
  const NodePositions saved = {{Tsid(2), Offset{120, -80}}, {Tsid(3), Offset{-10, 5}}, {Tsid(7), Offset{1, 1}}};
  EXPECT_EQ(applyNodePositions(*graph, tables, saved), 2) << "a table that is gone is skipped";
  EXPECT_TRUE(graph->node(*tables.keyOf(Tsid(2)))->isStatic);
  EXPECT_FALSE(graph->node(*tables.keyOf(Tsid(1)))->isStatic);

  const auto collected = nodePositionsOf(*graph, tables);
  ASSERT_EQ(collected.size(), 3u) << "exactly the tables present";
  EXPECT_EQ(collected.at(Tsid(2)), (Offset{120, -80}));
  EXPECT_EQ(collected.at(Tsid(3)), (Offset{-10, 5}));

  for (double scale : {1.0, 0.5, 2.0}) {
    SCOPED_TRACE(scale);
    graph->setScale(scale);
    const auto layout = screenLayout(*graph, tables, 800, 600, Tsid(2));
    const auto* two = layout.node(Tsid(2));
    ASSERT_NE(two, nullptr);
    EXPECT_DOUBLE_EQ(two->x + two->width / 2, 400 + 120 * scale) << "x to the right of the centre";
    EXPECT_DOUBLE_EQ(two->y + two->height / 2, 300 + 80 * scale) << "y upwards";
    EXPECT_DOUBLE_EQ(two->width, 240 * scale);
    EXPECT_TRUE(two->selected);
    EXPECT_FALSE(layout.node(Tsid(3))->selected);
  }
}

TEST(TableGraph, ACardIsAsWideAsItsNameWithinItsLimits) {
  struct Case {
    double name, card;
  } cases[] = {{0, 235}, {100, 235}, {143, 235}, {144, 236}, {200, 292}, {224, 316}, {400, 316}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(tableCardWidth(c.name), c.card) << c.name;
}

// A name longer than the card's room wraps within it: the 16 px before the buttons keep the card's own colour, and
// the name goes on below the middle line.
TEST(TableGraph, ALongNameWrapsShortOfTheCardsButtons) {
  Gtk::Main::init_gtkmm_internals();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 400, 100);
  auto cr = Cairo::Context::create(surface);
  Pango::FontDescription font("sans");
  font.set_absolute_size(16 * PANGO_SCALE);
  auto name = Pango::Layout::create(cr);
  name->set_font_description(font);
  name->set_text("training_sessions_of_the_first_team");
  auto icons = Pango::Layout::create(cr);
  icons->set_font_description(font);
  icons->set_text("MM");
  int nameWidth = 0, iconsWidth = 0, h = 0;
  name->get_pixel_size(nameWidth, h);
  icons->get_pixel_size(iconsWidth, h);
  const double width = kTableCardMaxWidth;
  ASSERT_GT(nameWidth, width - 48 - iconsWidth) << "the fixture's name must be too long for one line";
  cr->translate(200, 50);
  paintTableCard(cr, name, icons, width, false);
  surface->flush();
  auto at = [&](int x, int y) {
    return reinterpret_cast<const std::uint32_t*>(surface->get_data() + y * surface->get_stride())[x];
  };
  const std::uint32_t ground = at(static_cast<int>(200 - width / 2 + 4), 50 - 24);
  const int gapRight = static_cast<int>(200 + width / 2 - 16 - iconsWidth), gapLeft = gapRight - 16;
  for (int x = gapLeft + 1; x < gapRight - 1; ++x)
    for (int y = 50 - 24; y <= 50 + 24; ++y) ASSERT_EQ(at(x, y), ground) << "name ink at " << x << "," << y;
  bool below = false;
  for (int x = static_cast<int>(200 - width / 2 + 16); x < gapLeft && !below; ++x)
    for (int y = 50 + 11; y <= 50 + 24 && !below; ++y) below = at(x, y) != ground;
  EXPECT_TRUE(below) << "the name did not go on to a second line";
}

TEST(TableGraph, ConnectorsLeaveVerticallyTurnRoundOntoTheMiddleLineAndArriveVertically) {
  struct Case {
    std::string name;
    GraphPoint from, to;
  } cases[] = {
      {"down to the right", {-150, -100}, {150, 100}},
      {"up to the right", {-150, 100}, {150, -100}},
      {"down to the left", {150, -100}, {-150, 100}},
      {"close together", {-12, -30}, {12, 30}},
      {"nearly level", {-200, -4}, {200, 4}},
      {"side by side", {-200, 0}, {200, 0}},
      {"one above the other", {0, -90}, {0, 90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = connectorPath(c.from, c.to);
    const auto again = connectorPath(c.to, c.from);
    EXPECT_EQ(path.start, again.start) << "the same connector either way";
    EXPECT_EQ(path.pieces, again.pieces);
    // It starts at the left end and stops at the right one, which are the two centres.
    GraphPoint left = c.from.x < c.to.x || (c.from.x == c.to.x && c.from.y < c.to.y) ? c.from : c.to;
    GraphPoint right = left == c.from ? c.to : c.from;
    EXPECT_EQ(path.start, left);
    ASSERT_EQ(path.pieces.size(), 5u);
    EXPECT_EQ(path.pieces.back().to, right);
    const double r = path.pieces[1].to.x - left.x;
    EXPECT_GE(r, 0);
    EXPECT_LE(r, kConnectorRadius);
    // Straight pieces are vertical or level; the legs run towards the middle line, never away from it.
    GraphPoint at = path.start;
    for (const auto& p : path.pieces) {
      if (!p.curve) {
        EXPECT_TRUE(p.to.x == at.x || p.to.y == at.y) << "straight pieces are vertical or level";
      }
      at = p.to;
    }
    EXPECT_EQ(path.pieces[2].to.y, 0);
    EXPECT_LE(std::abs(path.pieces[0].to.y), std::abs(left.y));
    EXPECT_LE(std::abs(path.pieces[3].to.y), std::abs(right.y));
    if (left.y == right.y) {
      for (const auto& p : path.pieces) EXPECT_EQ(p.to.y, 0) << "level cards: one straight line";
    }
    if (left.x == right.x) {
      for (const auto& p : path.pieces) EXPECT_EQ(p.to.x, 0) << "cards above one another: one straight line";
    }
  }
  EXPECT_EQ(connectorPath({-150, -100}, {150, 100}).pieces[1].to, (GraphPoint{-130, 0})) << "a full corner";
  EXPECT_EQ(connectorPath({-12, -30}, {12, 30}).pieces[1].to, (GraphPoint{0, 0})) << "half the horizontal distance";
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
