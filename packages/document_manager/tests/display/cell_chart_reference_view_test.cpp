// The chart and reference cells on screen. A chart cell shows its chart in an instance, the "configured" placeholder
// in a template and the prompt without settings, opens the configuration on a tap, and loads again only when the
// settings change. A reference cell shows its module's placeholder or the artifact's view, offers the edit button
// only where a change may be made, opens the selection dialog from a press (never in a read-only cell), hands the
// choice to its host and validates also after a dismissal.

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "../chart_test_support.h"
#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/document_manager/document/cell_widgets.h"
#include "veltra/document_manager/free_document/widgets/charts/bloc/chart_bloc.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace crt = platform::ui::testing;
using namespace chart_testing;
using persistence::ColumnType;
using persistence::DynamicValue;

struct ChartCellsStage {
  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  bool toolkit = (crt::initToolkit(), true);
  std::shared_ptr<FakeChartDataView> view = std::make_shared<FakeChartDataView>();
  cds::DataSourceColumnPtr name = chartColumn(1, "Name", ColumnType::text);
  cds::DataSourceColumnPtr goals = chartColumn(2, "Goals", ColumnType::number);
  Gtk::Window window;

  ChartCellsStage() {
    loop.attach();
    view->allColumns = {name, goals};
    auto row = std::make_shared<FakeChartRow>();
    row->cellList = {std::make_shared<FakeChartCell>(name, DynamicValue("Ana")),
                     std::make_shared<FakeChartCell>(goals, DynamicValue(3.0))};
    view->rows.push_back(row);
    window.set_default_size(400, 300);
  }
  ~ChartCellsStage() {
    window.hide();
    crt::drain();
    loop.detach();
  }
  CellElement cell(std::optional<std::string> title) {
    CellElement::InitArgs args;
    args.id = Tsid(101);
    args.type = CellType::chart;
    if (title) {
      auto settings = std::make_shared<const BarChartMetadata>(ChartType::bar, *title, std::vector{chartColumnData(name)},
                                                               std::vector{chartColumnData(goals)}, BarsAppearance{},
                                                               true, true);
      args.metadata = JsonObject(settings->toJson());
    }
    DataViewDetails details;
    details.dmDataViewId = Tsid(30);
    args.dataViewDetails = details;
    return CellElement::init(args);
  }
  CellChartOptions options(CellElement c, bool isTemplate, int* configured, bool failing = false) {
    CellChartOptions o;
    o.cellElement = std::move(c);
    o.isTemplate = isTemplate;
    o.size = {400, 300};
    o.makeBloc = [this, failing](const CellElement& e) {
      ChartBloc::Dependencies deps;
      deps.dataViews = [this, failing](Tsid) {
        if (failing) return Future<cds::DataViewPtr>::error(std::make_exception_ptr(std::runtime_error("gone")));
        return Future<cds::DataViewPtr>::value(view);
      };
      return ChartBloc::create(e, std::move(deps));
    };
    o.onConfigure = [configured](const CellElement&) { ++*configured; };
    return o;
  }
};

TEST(CellChartViewTest, InstanceTemplateAndUnconfiguredCellsAndATapThatConfigures) {
  ChartCellsStage stage;
  struct Case {
    const char* what;
    std::optional<std::string> title;
    bool isTemplate;
    std::string state;
    bool failing = false;
  };
  const std::vector<Case> cases{
      {"an instance shows its chart", "Goals", false, "chart"},
      {"a template shows it is configured", "Goals", true, "configured"},
      {"no settings ask to configure", std::nullopt, false, "configure"},
      {"data that cannot be read shows the error", "Goals", false, "error", true},
  };
  for (const auto& c : cases) {
    int configured = 0;
    CellChartWidget cell(stage.options(stage.cell(c.title), c.isTemplate, &configured, c.failing));
    stage.window.add(cell);
    stage.window.show_all();
    ASSERT_TRUE(crt::iterateUntil([&] { return cell.shownState() == c.state; })) << c.what << ": " << cell.shownState();
    ASSERT_TRUE(crt::iterateFrames(cell, 3));
    if (c.isTemplate) {
      EXPECT_TRUE(crt::showsText(cell, "Chart already configured")) << c.what;
    }
    if (!c.title) {
      EXPECT_TRUE(crt::showsText(cell, "Configure chart")) << c.what;
    }
    if (c.failing) {
      EXPECT_TRUE(crt::showsText(cell, "Error loading")) << c.what;
    }
    // What a tap configures shows the hand; the error view does not.
    const bool taps = !c.failing;
    ASSERT_TRUE(cell.get_window());
    EXPECT_EQ(static_cast<bool>(cell.get_window()->get_cursor()), taps) << c.what;
    // A press that goes on into a drag is the canvas's, to move the cell: only a tap configures.
    crt::drag(cell, 60, 60, cell, 200, 160);
    crt::iterateFrames(cell, 2);
    EXPECT_EQ(configured, 0) << c.what;
    crt::click(cell);
    crt::iterateFrames(cell, 2);
    EXPECT_EQ(configured, taps ? 1 : 0) << c.what;
    stage.window.remove();
  }
}

TEST(CellChartViewTest, OnlyOtherSettingsLoadTheChartAgain) {
  ChartCellsStage stage;
  int configured = 0;
  auto o = stage.options(stage.cell("Goals"), false, &configured);
  CellChartWidget cell(o);
  stage.window.add(cell);
  stage.window.show_all();
  ASSERT_TRUE(crt::iterateUntil([&] { return cell.shownState() == "chart"; }));
  EXPECT_EQ(cell.blocsMade(), 1);
  const int reads = stage.view->reads;
  o.cellElement = stage.cell("Goals");  // the same settings in another cell object
  cell.update(o);
  EXPECT_EQ(cell.blocsMade(), 1);
  o.cellElement = stage.cell("Goals per match");
  cell.update(o);
  EXPECT_EQ(cell.blocsMade(), 2);
  ASSERT_TRUE(crt::iterateUntil([&] { return cell.shownState() == "chart" && stage.view->reads > reads; }));
  stage.window.remove();
}

// A module's column type whose views are labels, counting what was asked of it.
class LabelColumnType final : public core::DynamicArtifactForReferenceColumnType {
 public:
  LabelColumnType(std::string module, std::string type) : DynamicArtifactForReferenceColumnType(module, type, type) {}
  Gtk::Widget* builder(const core::DMContainerMetadata& container, const core::ArtifactCellMetadata&) override {
    ++built;
    lastMetadata = container.metadata;
    return Gtk::manage(new Gtk::Label("artifact " + container.artifactCoordinateId.toDecimal()));
  }
  Gtk::Widget* artifactPlaceholder(const std::optional<core::ArtifactCellMetadata>&,
                                   core::ArtifactCreatedCallback) override {
    return new Gtk::Label("add " + artifactType);
  }
  int built = 0;
  std::optional<core::MetadataMap> lastMetadata;
};

struct ReferenceStage {
  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  bool toolkit = (crt::initToolkit(), true);
  std::shared_ptr<LabelColumnType> videos = std::make_shared<LabelColumnType>("assets_manager", "asset");
  std::shared_ptr<LabelColumnType> formulas = std::make_shared<LabelColumnType>("flows", "formula");
  std::map<Tsid, std::pair<std::string, std::string>> coordinates{{Tsid(500), {"assets_manager", "asset"}},
                                                                  {Tsid(600), {"flows", "formula"}}};
  std::vector<std::vector<Tsid>> dialogs;
  std::optional<std::pair<std::vector<Tsid>, std::optional<nlohmann::json>>> answer;
  Gtk::Window window;

  ReferenceStage() {
    loop.attach();
    window.set_default_size(300, 200);
  }
  ~ReferenceStage() {
    window.hide();
    crt::drain();
    loop.detach();
  }
  CellReferenceServices services() {
    CellReferenceServices s;
    s.coordinate = [this](Tsid id) {
      std::optional<std::pair<std::string, std::string>> found;
      if (auto it = coordinates.find(id); it != coordinates.end()) found = it->second;
      return Future<std::optional<std::pair<std::string, std::string>>>::value(found);
    };
    // Each module names its artifacts' subtype after their type.
    s.subtype = [this](std::string, Tsid id) {
      std::optional<std::string> subtype;
      if (auto it = coordinates.find(id); it != coordinates.end()) subtype = it->second.second;
      return Future<std::optional<std::string>>::value(subtype);
    };
    s.columnType = [this](const std::string& name) -> std::shared_ptr<core::DynamicArtifactForReferenceColumnType> {
      if (name == videos->getLocatorInstanceName()) return videos;
      if (name == formulas->getLocatorInstanceName()) return formulas;
      return nullptr;
    };
    s.selectionDialog = [this](Gtk::Widget&, std::shared_ptr<core::DynamicArtifactForReferenceColumnType>,
                               std::vector<Tsid> current, std::optional<nlohmann::json>) {
      dialogs.push_back(current);
      return Future<std::optional<std::pair<std::vector<Tsid>, std::optional<nlohmann::json>>>>::value(answer);
    };
    return s;
  }
};

TEST(CellReferenceViewTest, PlaceholderPressesChoicesAndDismissalsThatStillValidate) {
  ReferenceStage stage;
  std::vector<std::pair<Tsid, std::optional<nlohmann::json>>> selected;
  std::vector<bool> missing;
  CellReferenceOptions o;
  o.moduleName = "assets_manager";
  o.artifactType = "asset";
  o.artifactSubtype = "asset";
  o.isRequired = true;
  o.isInteractive = true;
  o.onReferenceSelected = [&](Tsid id, std::optional<nlohmann::json> m) { selected.emplace_back(id, m); };
  o.onValidationResult = [&](bool m) { missing.push_back(m); };
  o.services = stage.services();
  o.readOnly = true;
  CellReferenceWidget cell(o);
  stage.window.add(cell);
  stage.window.show_all();
  ASSERT_TRUE(crt::iterateFrames(cell, 3));
  EXPECT_EQ(cell.shownState(), "placeholder");
  EXPECT_TRUE(crt::showsText(cell, "add asset"));
  ASSERT_TRUE(cell.get_window());
  EXPECT_TRUE(cell.get_window()->get_cursor()) << "the placeholder shows the hand";
  crt::click(cell);
  crt::iterateFrames(cell, 2);
  EXPECT_TRUE(stage.dialogs.empty());  // read-only

  o.readOnly = false;
  cell.update(o);
  stage.answer = std::make_pair(std::vector<Tsid>{Tsid(500), Tsid(501)}, nlohmann::json{{"fit", true}});
  crt::click(cell);
  ASSERT_TRUE(crt::iterateUntil([&] { return !selected.empty() && !missing.empty(); }));
  EXPECT_EQ(stage.dialogs, std::vector<std::vector<Tsid>>{{}});
  EXPECT_EQ(selected[0].first, Tsid(500));
  EXPECT_EQ(selected[0].second, (nlohmann::json{{"fit", true}}));
  // The host has not passed the reference back yet: still missing.
  EXPECT_TRUE(missing.back());

  // The host's reference: the artifact's view and the edit button; a dismissed dialog still validates.
  o.referenceId = Tsid(500);
  cell.update(o);
  ASSERT_TRUE(crt::iterateUntil([&] { return cell.shownState() == "artifact"; }));
  EXPECT_TRUE(crt::showsText(cell, "artifact 500"));
  EXPECT_TRUE(cell.showsEditButton());
  stage.answer.reset();
  missing.clear();
  ASSERT_NE(cell.editButton(), nullptr);
  crt::click(*cell.editButton());
  ASSERT_TRUE(crt::iterateUntil([&] { return stage.dialogs.size() == 2 && !missing.empty(); }));
  EXPECT_EQ(stage.dialogs[1], std::vector<Tsid>{Tsid(500)});
  EXPECT_FALSE(missing.back());
  EXPECT_EQ(selected.size(), 1u);

  // New metadata of the same reference (an exercise's still version) makes the artifact's view again with it,
  // without looking the reference up again; the same metadata makes nothing.
  const int built = stage.videos->built;
  o.metadata = nlohmann::json{{"static_version", true}};
  cell.update(o);
  EXPECT_EQ(cell.shownState(), "artifact");
  EXPECT_EQ(stage.videos->built, built + 1);
  ASSERT_TRUE(stage.videos->lastMetadata.has_value());
  EXPECT_EQ(stage.videos->lastMetadata->at("static_version"), nlohmann::json(true));
  EXPECT_TRUE(crt::showsText(cell, "artifact 500"));
  cell.update(o);
  EXPECT_EQ(stage.videos->built, built + 1);
}

TEST(CellReferenceViewTest, WhereTheEditAffordanceShows) {
  ReferenceStage stage;
  struct Case {
    const char* what;
    std::string type;
    Tsid reference;
    bool locked, readOnly, withOnChanged;
    std::string state;
    bool editButton;
    bool pressOpensDialog;
  };
  const std::vector<Case> cases{
      {"a form cell", "asset", Tsid(500), false, false, true, "artifact", true, false},
      {"read-only", "asset", Tsid(500), false, true, true, "artifact", false, false},
      {"a locked layout makes the cell the target", "asset", Tsid(500), true, false, true, "artifact", false, true},
      {"a formula has no edit button", "formula", Tsid(600), false, false, true, "artifact", false, false},
      // Nothing to show, yet another artifact may be chosen in its place.
      {"a coordinate that is gone shows nothing", "asset", Tsid(999), false, false, true, "nothing", true, false},
  };
  for (const auto& c : cases) {
    stage.dialogs.clear();
    CellReferenceOptions o;
    o.moduleName = c.type == "formula" ? "flows" : "assets_manager";
    o.artifactType = c.type;
    o.referenceId = c.reference;
    o.layoutLocked = c.locked;
    o.readOnly = c.readOnly;
    if (c.withOnChanged) o.onChanged = [](std::optional<Tsid>) {};
    o.services = stage.services();
    CellReferenceWidget cell(o);
    stage.window.add(cell);
    stage.window.show_all();
    ASSERT_TRUE(crt::iterateUntil([&] { return cell.shownState() == c.state; })) << c.what << ": " << cell.shownState();
    crt::iterateFrames(cell, 2);
    EXPECT_EQ(cell.showsEditButton(), c.editButton) << c.what;
    // The hand over the whole cell where a press opens the dialog, and only there.
    ASSERT_TRUE(cell.get_window());
    EXPECT_EQ(static_cast<bool>(cell.get_window()->get_cursor()), c.pressOpensDialog) << c.what;
    crt::click(cell, 20, 20);
    crt::iterateFrames(cell, 3);
    EXPECT_EQ(stage.dialogs.size(), c.pressOpensDialog ? 1u : 0u) << c.what;
    stage.window.remove();
  }
}

}  // namespace
}  // namespace veltra::document_manager
