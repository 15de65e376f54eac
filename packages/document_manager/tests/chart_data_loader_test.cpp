// The chart loaders over rows held in memory, with references stored in a real encrypted file and formulas
// evaluated by the formula engine.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cf_scripted_formula_service.h"
#include "chart_test_support.h"
#include "local_references.h"
#include "veltra/document_manager/free_document/widgets/charts/helpers/chart_data_loader.h"
#include "veltra/flows/formulas/flows_localizations.h"
#include "veltra/flows/formulas/formula_resolution.h"
#include "veltra/persistence/testing/dao_test_support.h"

namespace veltra::document_manager {
namespace {

using namespace chart_testing;
using persistence::ColumnType;
using persistence::DynamicValue;

const Tsid kChartUser(91);

class ChartLoaderTest : public persistence::testing::DaoTest {
 protected:
  template <class F>
  auto run(F f) {
    return persistence::testing::inWindow(host, all(), f);
  }
  ChartLoaderTest() {
    references = testing::localReferences(host, locator, kChartUser);
    flows::TextsSource texts = []() -> const flows::FlowsLocalizations& { return flows::flowsLocalizationsEn(); };
    auto resolver = flows::makeDataReferenceResolver(
        Tsid(1), flows::pathResolversFromLocator(&empty),
        [](Tsid) { return Future<std::optional<std::string>>::value(std::nullopt); }, texts);
    formulas->evaluationOrchestrator =
        flows::FormulaResolutionOrchestrator::create([resolver](Tsid) { return resolver; }, texts);
    owner = run([&] { return references->createArtifactCoordinate(Tsid(600), "document_manager", "free_template", "", false); }).id;
    view->allColumns = {name, goals, notes, score, key};
  }
  void TearDown() override {
    {
      platform::async::Loop::Scope scope(host.loop);
      formulas->evaluationOrchestrator.reset();
    }
    DaoTest::TearDown();
  }

  // A stored formula and the reference a cell holds to it.
  DynamicValue formulaCell(std::string text) {
    auto coordinate = run([&] { return references->createArtifactCoordinate(Tsid(++lastArtifact), "flows", "formula", "", false); });
    formulas->stored[coordinate.id] = std::move(text);
    auto reference = run([&] { return references->createReference(coordinate.id, owner, std::nullopt, false); });
    return DynamicValue(reference.id);
  }
  void addRow(std::string label, std::optional<std::int64_t> id, DynamicValue goalsValue, DynamicValue scoreValue = {}) {
    auto row = std::make_shared<FakeChartRow>();
    row->cellList = {std::make_shared<FakeChartCell>(name, DynamicValue(std::move(label))),
                     std::make_shared<FakeChartCell>(goals, std::move(goalsValue)),
                     std::make_shared<FakeChartCell>(notes, DynamicValue("text")),
                     std::make_shared<FakeChartCell>(score, std::move(scoreValue))};
    if (id) row->values[key->id] = DynamicValue(*id);
    view->rows.push_back(row);
  }
  std::shared_ptr<const BarChartMetadata> bar(bool distinct = true) {
    return std::make_shared<const BarChartMetadata>(
        ChartType::bar, "Goals", std::vector{chartColumnData(name)},
        std::vector{chartColumnData(goals, 0xFF00AA00), chartColumnData(notes), chartColumnData(score, 0xFFAA0000)},
        BarsAppearance{}, true, distinct);
  }
  ChartDataPtr load(CellChartMetadataPtr metadata, std::vector<flows::FormulaDto>* listed = nullptr) {
    auto loader = ChartDataviewDataLoader::fromMetadata(std::move(metadata), view, {references, formulas});
    auto data = run([&] { return loader->loadData(); });
    if (listed) *listed = loader->formulas();
    return data;
  }
  std::string loadError(CellChartMetadataPtr metadata) {
    try {
      load(std::move(metadata));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  platform::locator::Locator locator, empty;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<cf_testing::ScriptedFormulaService> formulas = std::make_shared<cf_testing::ScriptedFormulaService>();
  std::shared_ptr<FakeChartDataView> view = std::make_shared<FakeChartDataView>();
  cds::DataSourceColumnPtr name = chartColumn(1, "Name", ColumnType::text);
  cds::DataSourceColumnPtr goals = chartColumn(2, "Goals", ColumnType::decimalNumber);
  cds::DataSourceColumnPtr notes = chartColumn(3, "Notes", ColumnType::text);
  cds::DataSourceColumnPtr score = chartColumn(4, "Score", ColumnType::artifactCoordinateId);
  cds::DataSourceColumnPtr key = chartColumn(5, "id", ColumnType::number, true);
  Tsid owner;
  std::int64_t lastArtifact = 700;
};

TEST_F(ChartLoaderTest, BarGroupsReadNumbersEvaluateFormulasAndKeepTheFirstRowPerRecord) {
  addRow("Ana", 1, DynamicValue(3.0), formulaCell("=1+2"));
  addRow("Rui", 2, DynamicValue(std::int64_t(2)), formulaCell("=NOSUCHFUNCTION(1)"));
  addRow("Ana", 1, DynamicValue(7.0), DynamicValue(Tsid(999999)));  // a reference that is not stored
  addRow("Ana", 3, DynamicValue(), formulaCell("=2*4"));
  addRow("Eva", std::nullopt, DynamicValue(std::numeric_limits<double>::quiet_NaN()), DynamicValue());

  std::vector<flows::FormulaDto> listed;
  auto data = std::dynamic_pointer_cast<const BarChartData>(load(bar(), &listed));
  ASSERT_TRUE(data);
  ASSERT_EQ(data->series.size(), 3u);
  EXPECT_EQ(data->series[0], (BarChartSeries{"Goals", Color(0xFF00AA00)}));
  EXPECT_EQ(data->series[2].name, "Score");
  struct Expected {
    const char* label;
    std::optional<std::string> key;
    std::vector<double> values;  // goals, a text column, the formula
  };
  const Expected expected[] = {{"Ana", "1", {3, 0, 3}}, {"Rui", "2", {2, 0, 0}}, {"Ana", "3", {0, 0, 8}},
                               {"Eva", std::nullopt, {0, 0, 0}}};
  ASSERT_EQ(data->groups.size(), std::size(expected));
  for (std::size_t i = 0; i < data->groups.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(data->groups[i].label, expected[i].label);
    EXPECT_EQ(data->groups[i].distinctKey, expected[i].key);
    EXPECT_EQ(data->groups[i].values, expected[i].values);
  }
  // Every formula found is listed, the one that evaluated with errors too; the missing reference is not.
  std::vector<std::string> texts;
  for (const auto& f : listed) texts.push_back(f.formula);
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"=1+2", "=2*4", "=NOSUCHFUNCTION(1)"}));

  // Without distinct labels every row stands; without the label table's key column equal labels collapse.
  EXPECT_EQ(std::dynamic_pointer_cast<const BarChartData>(load(bar(false)))->groups.size(), 5u);
  view->allColumns = {name, goals, notes, score};
  auto byLabel = std::dynamic_pointer_cast<const BarChartData>(load(bar()));
  std::vector<std::string> labels;
  for (const auto& g : byLabel->groups) labels.push_back(g.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Ana", "Rui", "Eva"}));
  EXPECT_EQ(byLabel->groups[0].values, (std::vector<double>{3, 0, 3}));
}

TEST_F(ChartLoaderTest, PieSectionsTakePaletteColoursByRowBeforeTheDistinctStep) {
  for (int i = 0; i < 17; ++i) addRow("P" + std::to_string(i % 16), i % 16, DynamicValue(double(i)));
  auto pie = std::make_shared<const PieChartMetadata>(ChartType::pie, std::nullopt, chartColumnData(name),
                                                      chartColumnData(goals), PieAppearance{}, false);
  auto data = std::dynamic_pointer_cast<const PieChartData>(load(pie));
  ASSERT_EQ(data->sections.size(), 17u);
  const auto& palette = defaultChartColorPalette();
  EXPECT_EQ(data->sections[14].color, palette[14]);
  EXPECT_EQ(data->sections[15].color, palette[0]);
  EXPECT_EQ(data->sections[16].color, palette[1]);
  EXPECT_EQ(data->sections[16].value, 16);
  // Row 16 repeats the record of row 0 and goes; the kept ones keep their rows' colours.
  auto distinct = std::dynamic_pointer_cast<const PieChartData>(load(pie->copyWith({}, {}, {}, {}, {}, true)));
  ASSERT_EQ(distinct->sections.size(), 16u);
  EXPECT_EQ(distinct->sections[0].value, 0);
  EXPECT_EQ(distinct->sections[15].color, palette[0]);

  // Without a value column nothing is read.
  const int reads = view->reads;
  auto bare = std::make_shared<const PieChartMetadata>(ChartType::pie, std::nullopt, chartColumnData(name),
                                                       std::nullopt, PieAppearance{}, true);
  EXPECT_TRUE(std::dynamic_pointer_cast<const PieChartData>(load(bare))->sections.empty());
  EXPECT_EQ(view->reads, reads);
}

TEST_F(ChartLoaderTest, RadarDataSetsCarryTheirFillAtTheAppearancesOpacity) {
  addRow("Ana", 1, DynamicValue(4.0), formulaCell("=5"));
  addRow("Rui", 2, DynamicValue(6.5));
  RadarAppearance appearance;
  appearance.fillOpacity = 0.3;
  appearance.colorPalette = {Color(0x801F4FD8), Color(0xFF00AA00)};
  auto radar = std::make_shared<const RadarChartMetadata>(ChartType::radar, std::nullopt, chartColumnData(name),
                                                          std::vector{chartColumnData(goals), chartColumnData(score)},
                                                          appearance, true);
  auto data = std::dynamic_pointer_cast<const RadarChartData>(load(radar));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->axisLabels, (std::vector<std::string>{"Goals", "Score"}));  // two axes load all the same
  ASSERT_EQ(data->dataSets.size(), 2u);
  EXPECT_EQ(data->dataSets[0].values, (std::vector<double>{4, 5}));
  EXPECT_EQ(data->dataSets[1].values, (std::vector<double>{6.5, 0}));
  EXPECT_EQ(data->dataSets[0].color, Color(0x801F4FD8));
  EXPECT_EQ(data->dataSets[0].fillColor, Color(0x4D1F4FD8));  // 0.3 whatever the entry's own opacity
  EXPECT_EQ(data->dataSets[1].fillColor, Color(0x4D00AA00));
}

TEST_F(ChartLoaderTest, FailuresEndTheWholeLoad) {
  addRow("Ana", 1, DynamicValue(1.0), formulaCell("=\"a text\""));
  PieAppearance noColours;
  noColours.colorPalette.clear();
  struct Case {
    const char* what;
    std::function<CellChartMetadataPtr()> metadata;
    const char* message;
    bool unreadable = false;
  };
  const Case cases[] = {
      {"a formula that gives a text", [&] { return bar(); }, "does not give a number"},
      {"a bar chart without label column",
       [&] {
         return std::make_shared<const BarChartMetadata>(ChartType::bar, std::nullopt,
                                                         std::vector<ChartDataViewColumnData>{},
                                                         std::vector{chartColumnData(goals)}, BarsAppearance{}, true, true);
       },
       "no label column"},
      {"an empty palette",
       [&] {
         return std::make_shared<const PieChartMetadata>(ChartType::pie, std::nullopt, chartColumnData(name),
                                                         chartColumnData(goals), noColours, true);
       },
       "palette is empty"},
      {"a record of another kind than its type", [&] { return bar()->updateChartType(ChartType::pie); },
       "not those of a pie chart"},
      {"a view that cannot be read",
       [&] {
         return std::make_shared<const BarChartMetadata>(ChartType::bar, std::nullopt, std::vector{chartColumnData(name)},
                                                         std::vector{chartColumnData(goals)}, BarsAppearance{}, true, true);
       },
       "view unreadable", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view->failReads = c.unreadable;
    EXPECT_NE(loadError(c.metadata()).find(c.message), std::string::npos) << loadError(c.metadata());
  }
  EXPECT_THROW(ChartDataviewDataLoader::fromMetadata(std::make_shared<const CellChartMetadata>(), view, {}),
               std::invalid_argument);
}

}  // namespace
}  // namespace veltra::document_manager
