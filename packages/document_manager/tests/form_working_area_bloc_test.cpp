// The form working area's container over a real view's path graph (Players, with Clubs and Contracts related):
// tables reordered and the order written with the page's structure and orientation, the form's data-view and
// preview news followed for this form only, and a transient form that keeps everything in memory.

#include "veltra/document_manager/form_document/working_area/working_area_bloc.h"

#include <gtest/gtest.h>

#include "formula_view_fixture.h"
#include "veltra/document_manager/form_document/models/form_path_graph.h"

namespace veltra::document_manager {
namespace {

namespace wafixture = dynamic_database_manager::test_support;

const Tsid kWorkingAreaForm(8100);

class WorkingAreaBlocTest : public wafixture::FormulaViewTest {
 protected:
  WorkingAreaBlocTest() {
    auto view = storedView({playerName, clubName, termColumn});
    auto schema = run([&] { return view->schemaGraph(); });
    graph = std::make_shared<FormPathGraph>(toFormPathGraph(*schema, players));
    view->close();
    services.dataViewUpdates = [this] { return updates.stream(); };
    services.visualizationModeChanges = [this] { return modes.stream(); };
    services.updateFormTemplateUiConfigs = [this](Tsid id, FormUiConfigs configs) {
      written.emplace_back(id, std::move(configs));
      if (failWrites) return Future<void>::failWith(std::runtime_error("Failed to update form uiConfigs"));
      return Future<void>::value();
    };
  }
  ~WorkingAreaBlocTest() override {
    if (bloc) {
      platform::async::Loop::Scope scope(host.loop);
      bloc->close().ignore();
    }
    settle();
  }

  FormDocument document() {
    FormDocument d;
    d.id = kWorkingAreaForm;
    d.name = "Squad";
    d.format = persistence::FormatType::a4;
    d.logicalPixelsSize = persistence::Size{793, 1122};
    return d;
  }
  void open() {
    platform::async::Loop::Scope scope(host.loop);
    bloc = std::make_shared<WorkingAreaBloc>(document(), *graph, services);
  }
  template <class E, class... Args>
  void send(Args&&... args) {
    {
      platform::async::Loop::Scope scope(host.loop);
      // The container reports a handler's failure to the zone the event came from.
      platform::async::runZoned(
          {}, [&] { bloc->add<E>(std::forward<Args>(args)...); },
          [this](std::exception_ptr) { ++reported; });
    }
    settle();
  }
  // Table id -> index as shown.
  std::map<Tsid, std::int64_t> shown() {
    std::map<Tsid, std::int64_t> out;
    for (const auto& [id, p] : bloc->state().tablesMap()) out[p.path.tableId()] = p.index;
    return out;
  }
  std::string pathOf(Tsid table) {
    for (const auto& [id, p] : bloc->state().tablesMap())
      if (p.path.tableId() == table) return id;
    ADD_FAILURE() << "no path of " << table.toDecimal();
    return {};
  }

  std::shared_ptr<FormPathGraph> graph;
  platform::async::StreamController<FormDataViewUpdate> updates = platform::async::StreamController<FormDataViewUpdate>::broadcast();
  platform::async::StreamController<FormVisualizationMode> modes =
      platform::async::StreamController<FormVisualizationMode>::broadcast();
  std::vector<std::pair<Tsid, FormUiConfigs>> written;
  bool failWrites = false;
  int reported = 0;
  WorkingAreaServices services;
  std::shared_ptr<WorkingAreaBloc> bloc;
};

TEST_F(WorkingAreaBlocTest, TablesMoveByTheirIndexesAndEachMoveWritesTheWholeOrder) {
  open();
  settle();
  ASSERT_EQ(shown(), (std::map<Tsid, std::int64_t>{{players, 0}, {clubs, 1}, {contracts, 2}}))
      << "breadth-first from the root";
  struct Case {
    const char* name;
    Tsid table;
    std::int64_t to;
    std::map<Tsid, std::int64_t> after;
    bool writes;
  };
  const Tsid first = bloc->state().tablesMap()[1].second.path.tableId();
  const Tsid second = bloc->state().tablesMap()[2].second.path.tableId();
  const std::vector<Case> cases{
      {"the second to the end", first, 2, {{players, 0}, {first, 2}, {second, 1}}, true},
      {"to where it is", first, 2, {{players, 0}, {first, 2}, {second, 1}}, false},
      {"the last to the top", first, 0, {{players, 1}, {first, 0}, {second, 2}}, true},
  };
  for (const auto& c : cases) {
    written.clear();
    send<ReorderTable>(pathOf(c.table), c.table, c.to);
    EXPECT_EQ(shown(), c.after) << c.name;
    ASSERT_EQ(written.size(), c.writes ? 1u : 0u) << c.name;
    if (!c.writes) continue;
    EXPECT_EQ(written[0].first, kWorkingAreaForm) << c.name;
    const auto& layout = written[0].second;
    for (const auto& [table, index] : c.after) EXPECT_EQ(layout.tableIndexes.at(table), index) << c.name;
    // Only the order, the structure and the orientation: the column settings stay as they are stored.
    EXPECT_TRUE(layout.columnsIndexes.empty() && layout.maxRows.empty()) << c.name;
    EXPECT_EQ(layout.structure, persistence::StructureValue::fixed) << c.name;
  }
  written.clear();
  send<UpdateOrientation>(OrientationValue::landscape);
  send<UpdateStructure>(persistence::StructureValue::adjustable);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[1].second.orientation, OrientationValue::landscape);
  EXPECT_EQ(written[1].second.structure, persistence::StructureValue::adjustable);
  EXPECT_EQ(written[1].second.tableIndexes.at(players), 1) << "every write carries the whole order";
  EXPECT_EQ(bloc->state().stored->orientation, OrientationValue::landscape);
  // A write that fails is reported; the new order stays.
  failWrites = true;
  send<ReorderTable>(pathOf(players), players, 2);
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(shown().at(players), 2);
}

TEST_F(WorkingAreaBlocTest, NewsOfThisFormRebuildTheTablesKeepingMovedOnesWhereTheyWent) {
  open();
  settle();
  const Tsid moved = bloc->state().tablesMap()[2].second.path.tableId();
  send<ReorderTable>(pathOf(moved), moved, 1);
  const auto before = shown();
  // Another form's news change nothing.
  {
    platform::async::Loop::Scope scope(host.loop);
    updates.add(FormDataViewUpdate{Tsid(1), nullptr, graph, {}});
    modes.add(FormVisualizationMode{Tsid(1), true});
  }
  settle();
  EXPECT_EQ(shown(), before);
  EXPECT_FALSE(bloc->state().isPreview);
  // This form's view replaced by one without Contracts: the moved table keeps its index.
  auto view = storedView({playerName, clubName});
  auto schema = run([&] { return view->schemaGraph(); });
  auto smaller = std::make_shared<const FormPathGraph>(toFormPathGraph(*schema, players));
  view->close();
  {
    platform::async::Loop::Scope scope(host.loop);
    updates.add(FormDataViewUpdate{kWorkingAreaForm, nullptr, smaller, {}});
    modes.add(FormVisualizationMode{kWorkingAreaForm, true});
  }
  settle();
  const auto after = shown();
  EXPECT_EQ(after.size(), 2u);
  if (moved == clubs) {
    EXPECT_EQ(after.at(clubs), 1);
  } else {
    EXPECT_EQ(after.at(clubs), before.at(clubs));
  }
  EXPECT_TRUE(bloc->state().isPreview);
  EXPECT_EQ(bloc->state().flattenedItems.size(), 2u);
}

TEST_F(WorkingAreaBlocTest, ATransientFormSelectsAndReordersInMemoryAndRefusesPageSettings) {
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc = WorkingAreaBloc::transient(*graph, FormUiConfigs{}, services);
  }
  const std::string clubsPath = pathOf(clubs);
  struct Case {
    const char* name;
    std::function<void()> send;
    std::optional<std::string> selected;
    std::optional<FormComponent> kind;
    std::optional<std::string> error;
    std::string kindText;  // the kind's text form, empty for none
  };
  const std::vector<Case> cases{
      {"a table", [&] { send<SelectEntry>(clubsPath); }, clubsPath, FormComponent::dataViewItem, std::nullopt,
       "FormComponent.dataViewItem"},
      {"a tab group", [&] { send<SelectRamification>("ramification_x"); }, "ramification_x", FormComponent::ramification,
       std::nullopt, "FormComponent.ramification"},
      {"nothing", [&] { send<SelectEntry>(std::nullopt); }, std::nullopt, std::nullopt, std::nullopt, ""},
      {"structure", [&] { send<UpdateStructure>(persistence::StructureValue::adjustable); }, std::nullopt,
       std::nullopt, "Cannot update structure in state WorkingAreaState", ""},
      {"orientation", [&] { send<UpdateOrientation>(OrientationValue::landscape); }, std::nullopt, std::nullopt,
       "Cannot update orientation in state WorkingAreaState", ""},
      {"a move", [&] { send<ReorderTable>(clubsPath, clubs, 0); }, std::nullopt, std::nullopt,
       "Cannot persist UI configs in state WorkingAreaState", ""},
  };
  for (const auto& c : cases) {
    const auto errors = bloc->errors().size();
    c.send();
    EXPECT_EQ(bloc->state().selectedFormComponentId, c.selected) << c.name;
    EXPECT_EQ(bloc->state().selectedFormComponent, c.kind) << c.name;
    const auto kind = bloc->state().selectedFormComponent;
    EXPECT_EQ(kind ? toString(*kind) : std::string(), c.kindText) << c.name;
    if (c.error) {
      ASSERT_EQ(bloc->errors().size(), errors + 1) << c.name;
      EXPECT_EQ(bloc->errors().back(), *c.error) << c.name;
    } else {
      EXPECT_EQ(bloc->errors().size(), errors) << c.name;
    }
  }
  EXPECT_EQ(reported, 3);
  // The move stays on screen although nothing could be stored.
  EXPECT_EQ(shown().at(clubs), 0);
  EXPECT_TRUE(written.empty());
}

TEST_F(WorkingAreaBlocTest, TheTreeNeedsPathsAndARoot) {
  std::vector<FormPathWithUI> noRoot;
  for (const auto& p : graph->vertices())
    if (!p.isRoot()) noRoot.push_back(FormPathWithUI{p, 0});
  for (const auto& [paths, message] : std::vector<std::pair<std::vector<FormPathWithUI>, std::string>>{
           {{}, "Cannot build tree from empty list"}, {noRoot, "No root entry found"}}) {
    try {
      buildFormPathTree(paths, *graph);
      ADD_FAILURE() << message;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
  // The stored order wins over the breadth-first one.
  FormUiConfigs layout;
  layout.tableIndexes.put(players, 4);
  auto state = WorkingAreaState::fromGraph(*graph, layout);
  EXPECT_EQ(state.getTableById(state.tablesMap()[0].first)->index, 4);
  EXPECT_FALSE(state.getTableById("nothing"));
}

}  // namespace
}  // namespace veltra::document_manager

namespace veltra::document_manager {
namespace {

// Paths by name: "R" the root, "A" and "B" reached from it, "C" a path no entry lists.
FormPath treePath(const std::string& name, const std::vector<std::string>& steps) {
  auto tableOf = [](const std::string& n) {
    return std::make_shared<const persistence::data_sources::PlainDataSourceTable>(
        Tsid(static_cast<std::int64_t>(n[0])), n, std::vector<persistence::data_sources::DataSourceColumnPtr>{});
  };
  std::vector<FormPathPathElement> elements;
  for (std::size_t i = 0; i < steps.size(); ++i)
    elements.push_back({Tsid(static_cast<std::int64_t>(steps[i][0])),
                        i == 0 ? std::nullopt : std::optional<Tsid>(Tsid(900 + static_cast<std::int64_t>(i)))});
  return FormPath(0, std::nullopt, tableOf(name), elements);
}

std::string treeText(const FormPathNode& node, const std::map<std::string, std::string>& names) {
  std::string out = names.at(node->data.path.id());
  if (node->children.empty()) return out;
  out += "(";
  for (std::size_t i = 0; i < node->children.size(); ++i) out += (i ? ", " : "") + treeText(node->children[i], names);
  return out + ")";
}

TEST(FormPathTree, ChildrenAreTakenBeforeTheyAreBuiltSoAPathReachedTwiceShowsTwice) {
  const FormPath r = treePath("R", {"R"}), a = treePath("A", {"R", "A"}), b = treePath("B", {"R", "B"}),
                 c = treePath("C", {"R", "C"});
  const std::map<std::string, std::string> names{{r.id(), "R"}, {a.id(), "A"}, {b.id(), "B"}, {c.id(), "C"}};
  struct Case {
    const char* label;
    std::vector<std::pair<FormPath, FormPath>> edges;
    std::vector<FormPath> listed;
    std::string tree;
  };
  for (const Case& t : std::vector<Case>{
           {"a root alone", {}, {r}, "R"},
           {"B under A and under R", {{r, a}, {r, b}, {a, b}}, {r, a, b}, "R(A(B), B)"},
           {"the order of the edges is the order of the children", {{r, b}, {r, a}, {a, b}}, {r, a, b}, "R(B, A)"},
           {"an edge to a path nobody lists is passed over", {{r, a}, {r, c}}, {r, a}, "R(A)"},
       }) {
    FormPathGraph graph([](const FormPath& p) { return p.id(); });
    for (const auto& p : {r, a, b, c}) graph.addVertex(p);
    for (const auto& [from, to] : t.edges) graph.addEdge(from, to, DataSourceRelation{});
    std::vector<FormPathWithUI> listed;
    for (const auto& p : t.listed) listed.push_back({p, 0});
    EXPECT_EQ(treeText(buildFormPathTree(listed, graph).root(), names), t.tree) << t.label;
  }
}

}  // namespace
}  // namespace veltra::document_manager
