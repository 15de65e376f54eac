// The chart configuration dialog over a data view stored in a real encrypted file (Players2 with a formula column
// "goals * 2"): the view's own columns are offered, the formula among the values, the label picked by keys and the
// values by pointer; Apply submits the record naming those columns by their paths in the view.

#include <gtest/gtest.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formula_view_fixture.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/widgets/charts/bloc/chart_bloc.h"
#include "veltra/document_manager/free_document/widgets/charts/configure_chart_widget/configure_chart_widget.h"
#include "veltra/document_manager/document_service/document_service.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace csv_fixture = dynamic_database_manager::test_support;
namespace csv = persistence::data_sources;
namespace ut = platform::ui::testing;
namespace async = platform::async;
using platform::async::Future;

std::string csvShot(const std::string& name) {
  std::filesystem::path dir = std::filesystem::path(VELTRA_SOURCE_DIR) / "build" / "test" / "charts";
  std::filesystem::create_directories(dir);
  return (dir / ("stored_view_" + name + ".png")).string();
}

class ChartDialogOnAStoredView : public csv_fixture::FormulaViewTest {
 protected:
  static void SetUpTestSuite() {
    ut::initToolkit();
    core::installTheme(gdk_screen_get_default());
  }
  ~ChartDialogOnAStoredView() override {
    async::Loop::Scope scope(host.loop);
    dialog.reset();
    editor.reset();
    parent.hide();
    host.loop.runUntilIdle();
  }
  bool turn(async::FunctionRef<bool()> done, int timeoutMs = 10000) {
    return ut::iterateWithUntil([this] { return host.loop.runOnce(); }, done, timeoutMs);
  }
  void quiet(int ms = 300) { turn([] { return false; }, ms); }
  // The value cards the settings panel shows now.
  std::vector<Gtk::CheckButton*> cards() {
    std::vector<Gtk::CheckButton*> out;
    std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& w) {
      if (auto* check = dynamic_cast<Gtk::CheckButton*>(&w); check && check->get_mapped()) out.push_back(check);
      if (auto* box = dynamic_cast<Gtk::Container*>(&w))
        for (auto* child : box->get_children()) collect(*child);
    };
    collect(*dialog->content().panel());
    return out;
  }
  std::shared_ptr<const BarChartMetadata> held() {
    return std::dynamic_pointer_cast<const BarChartMetadata>(dialog->content().bloc().state().m().cellChartMetadata);
  }

  std::shared_ptr<DocumentService> window = std::make_shared<DocumentService>();
  std::unique_ptr<TemplateFormatBloc> editor;
  Gtk::Window parent;
  std::unique_ptr<ConfigureChartDialog> dialog;
};

TEST_F(ChartDialogOnAStoredView, TheViewsColumnsAFormulaAmongThemAreOfferedAndApplySubmitsThePickedOnes) {
  const Tsid benfica = club("Benfica");
  player("Ana", benfica, 3);
  player("Rui", benfica, 5);
  subject = storedView({playerName, goalsColumn, clubName});
  const auto rating = addColumn(subject, "rating", goalsTimes(2));
  ASSERT_TRUE(rating);

  async::Loop::Scope scope(host.loop);
  editor = std::make_unique<TemplateFormatBloc>(
      TemplateFormatBloc::ConfirmContentTypeClear{}, [](const std::vector<DependentFormula>&, const FormatBlocModel&) {
        return Future<bool>::value(true);
      },
      Tsid(900), TemplateFormatContext{.documentService = window});
  CellElement::InitArgs args;
  args.id = Tsid(901);
  args.type = CellType::chart;
  args.metadata = JsonObject(Json::parse(R"({"chart_type": null})"));
  const CellElement cell = CellElement::init(args);
  DMDataView dm;
  dm.id = Tsid(30);
  int opened = 0;
  ConfigureChartOptions options;
  options.dataViews = [&](Tsid id) {
    EXPECT_EQ(id, dm.id);
    ++opened;
    return Future<csv::DataViewPtr>::value(subject);
  };
  options.loadItems = [dm](Tsid) {
    return Future<std::vector<DocumentDataViewSelectorItem>>::value({DocumentDataViewSelectorItem{dm, "Squad"}});
  };
  options.colorTexts = core::lookupCoreLocalizations(core::Locale("en"));
  parent.show();
  dialog = std::make_unique<ConfigureChartDialog>(parent, cell, Tsid(900), *editor, options);
  dialog->show();
  ut::activate(*dialog);
  auto& c = dialog->content();
  ASSERT_TRUE(turn([&] { return c.dataViewSelector().shown() == DocumentDataViewSelector::Shown::list; }));
  ut::click(*c.dataViewSelector().rowAt(0));
  ASSERT_TRUE(turn([&] { return c.primaryButton().get_sensitive(); }));
  ut::click(c.primaryButton());
  ASSERT_TRUE(turn([&] { return c.steps().get_visible_child_name() == "chooseChartType"; }));
  ut::click(c.typeCard(ChartType::bar));
  ASSERT_TRUE(turn([&] { return c.primaryButton().get_sensitive(); }));
  ut::click(c.primaryButton());
  ASSERT_TRUE(turn([&] { return c.panel() && c.steps().get_visible_child_name() == "configureChart"; }));
  ASSERT_TRUE(turn([&] { return !c.steps().get_transition_running(); }));
  quiet();
  EXPECT_EQ(opened, 1) << "the columns are read once the view is picked";

  // What the view offers: its text columns as labels, its number and its formula as values.
  const auto model = c.bloc().state().model;  // held: the state moves on
  std::vector<std::string> labels, values;
  for (const auto& column : model->labelCandidateColumns()) labels.push_back(column.column.column->name);
  for (const auto& column : model->valueCandidateColumns()) values.push_back(column.column.column->name);
  std::sort(labels.begin(), labels.end());
  EXPECT_EQ(labels, (std::vector<std::string>{"club", "player"}));
  EXPECT_EQ(values, (std::vector<std::string>{"goals", "rating"}));
  auto* label = dynamic_cast<Gtk::ComboBoxText*>(c.panel()->control("Label Column (X-axis)"));
  ASSERT_NE(label, nullptr);
  ASSERT_EQ(cards().size(), 2u);

  // The label by keys: Down moves the focused dropdown onto the first column it offers.
  label->grab_focus();
  ut::pressKey(*dialog, GDK_KEY_Down);
  ASSERT_TRUE(turn([&] { return held() && held()->labelsColumns.size() == 1; }));
  const std::string firstLabel = model->labelCandidateColumns().front().column.column->name;
  // The values by pointer, each card found again once the panel has followed the record.
  for (std::size_t i = 0; i < 2; ++i) {
    quiet();
    ut::iterateFrames(*dialog, 2);
    auto shown = cards();
    ASSERT_EQ(shown.size(), 2u);
    ut::click(*shown[i]);
    ASSERT_TRUE(turn([&] { return held() && held()->valuesColumns.size() == i + 1; })) << "card " << i;
  }
  quiet();
  ut::iterateFrames(*dialog, 3);
  ASSERT_TRUE(ut::snapshot(*dialog, csvShot("bar_settings")));

  const auto record = held();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->labelsColumns.at(0).columnPath.targetColumn().name, firstLabel);
  ASSERT_EQ(record->valuesColumns.size(), 2u);
  EXPECT_EQ(record->valuesColumns[0].columnPath.targetColumn().id, goalsColumn);
  EXPECT_EQ(record->valuesColumns[1].columnPath.targetColumn().id, rating->id) << "the formula column by its own id";
  ASSERT_TRUE(turn([&] { return c.primaryButton().get_sensitive(); }));
  ut::click(c.primaryButton());
  ASSERT_TRUE(turn([&] { return c.bloc().state().kind == ChartConfigurationStateKind::changesSubmitted; }));
  const Json submitted = ChartConfigurationBloc::settingsJson(c.bloc().state().m());
  EXPECT_EQ(submitted.at("chart_type"), "bar");
  EXPECT_EQ(CellChartMetadata::fromJson(submitted)->kind(), CellChartMetadata::Kind::bar)
      << "what Apply sends reads back as a bar record";

  // A chart over such a view draws the formula's results beside the numbers. The dialog's read closed its view: the
  // chart gets one of its own.
  subject = storedView({playerName, goalsColumn});
  const auto doubled = addColumn(subject, "rating", goalsTimes(2));
  ASSERT_TRUE(doubled);
  auto pathTo = [&](Tsid column, const std::string& name) {
    ChartDataViewColumnData out;
    out.columnPath.elements = {{players, csv::PathElementType::table, "Players2"}, {column, csv::PathElementType::column, name}};
    out.displayName = name;
    out.color = Color(0xFF1F4FD8);
    return out;
  };
  auto bars = std::make_shared<const BarChartMetadata>(
      ChartType::bar, "Goals", std::vector{pathTo(playerName, "player")},
      std::vector{pathTo(goalsColumn, "goals"), pathTo(doubled->id, "rating")}, BarsAppearance{}, true, false);
  CellElement::InitArgs bound;
  bound.id = Tsid(902);
  bound.type = CellType::chart;
  bound.metadata = JsonObject(bars->toJson());
  bound.dataViewDetails = DataViewDetails{.dmDataViewId = dm.id};
  ChartBloc::Dependencies deps;
  auto drawn = subject;
  deps.dataViews = [drawn](Tsid) { return Future<csv::DataViewPtr>::value(drawn); };
  auto chart = ChartBloc::create(CellElement::init(bound), std::move(deps));
  chart->add<LoadChartData>();
  ASSERT_TRUE(turn([&] { return chart->state().kind != ChartStateKind::initial && chart->state().kind != ChartStateKind::loading; }));
  ASSERT_EQ(chart->state().kind, ChartStateKind::loaded) << chart->state().message;
  auto data = std::dynamic_pointer_cast<const BarChartData>(chart->state().model->chartData);
  ASSERT_TRUE(data);
  std::vector<std::pair<std::string, std::vector<double>>> shown;
  for (const auto& g : data->groups) shown.emplace_back(g.label, g.values);
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::vector<double>>>{{"Ana", {3, 6}}, {"Rui", {5, 10}}}));
  chart->close().ignore();
  quiet();
}

}  // namespace
}  // namespace veltra::document_manager
