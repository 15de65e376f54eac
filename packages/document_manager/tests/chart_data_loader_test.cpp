#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "chart_fixture.h"
#include "veltra/document_manager/free_document/widgets/charts/chart_views.h"
#include "veltra/document_manager/free_document/widgets/charts/configure_chart_widget/chart_configuration_bloc.h"

namespace veltra::document_manager {
namespace {

using namespace chart_testing;

using ChartLoaderTest = ChartFixture;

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

// Positions of six players, each row a record of the rows' own table: grouping by label keeps one entry per
// position, the first row's values and colour, however many records share it. The same labels reached through a
// relation are told apart by the record each row shows, as are equal names of different players.
TEST_F(ChartLoaderTest, LabelsOfTheRowsOwnRecordsGroupByTextAndRelatedRecordsByTheirKey) {
  const std::pair<const char*, double> players[] = {{"Goalkeeper", 3}, {"Defender", 4}, {"Goalkeeper", 5},
                                                    {"Midfielder", 1}, {"Defender", 2}, {"Goalkeeper", 7}};
  for (std::size_t i = 0; i < std::size(players); ++i)
    addRow(players[i].first, static_cast<std::int64_t>(i + 1), DynamicValue(players[i].second));
  const auto& palette = defaultChartColorPalette();
  struct Case {
    const char* what;
    bool distinct;
    bool related;
    std::vector<std::string> labels;
    std::vector<double> values;
    std::vector<std::size_t> colours;  // palette entries of the rows kept
  };
  const Case cases[] = {
      {"own table, grouped", true, false, {"Goalkeeper", "Defender", "Midfielder"}, {3, 4, 1}, {0, 1, 3}},
      {"own table, not grouped", false, false,
       {"Goalkeeper", "Defender", "Goalkeeper", "Midfielder", "Defender", "Goalkeeper"}, {3, 4, 5, 1, 2, 7},
       {0, 1, 2, 3, 4, 5}},
      {"through a relation, each row another record", true, true,
       {"Goalkeeper", "Defender", "Goalkeeper", "Midfielder", "Defender", "Goalkeeper"}, {3, 4, 5, 1, 2, 7},
       {0, 1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto label = c.related ? chartRelatedColumnData(name) : chartColumnData(name);
    auto pie = std::make_shared<const PieChartMetadata>(ChartType::pie, std::nullopt, label, chartColumnData(goals),
                                                        PieAppearance{}, c.distinct);
    auto pieData = std::dynamic_pointer_cast<const PieChartData>(load(pie));
    ASSERT_TRUE(pieData);
    std::vector<std::string> labels, legend;
    std::vector<double> values;
    std::vector<Color> colours;
    for (const auto& s : pieData->sections) {
      labels.push_back(s.label);
      values.push_back(s.value);
      colours.push_back(s.color);
    }
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(values, c.values);
    std::vector<Color> expectedColours;
    for (auto i : c.colours) expectedColours.push_back(palette[i]);
    EXPECT_EQ(colours, expectedColours);
    // The legend shows one entry per section, so one per position once grouped.
    for (const auto& entry : pieChartFrame(*pieData, core::lightColorScheme()).legend) legend.push_back(entry.name);
    EXPECT_EQ(legend, c.labels);

    auto barData = std::dynamic_pointer_cast<const BarChartData>(load(
        std::make_shared<const BarChartMetadata>(ChartType::bar, "Goals", std::vector{label},
                                                 std::vector{chartColumnData(goals)}, BarsAppearance{}, true, c.distinct)));
    ASSERT_TRUE(barData);
    labels.clear();
    values.clear();
    for (const auto& g : barData->groups) {
      labels.push_back(g.label);
      values.push_back(g.values.at(0));
    }
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(values, c.values);

    RadarAppearance radarLook;
    auto radarData = std::dynamic_pointer_cast<const RadarChartData>(load(std::make_shared<const RadarChartMetadata>(
        ChartType::radar, std::nullopt, label, std::vector{chartColumnData(goals), chartColumnData(goals),
                                                           chartColumnData(goals)},
        radarLook, c.distinct)));
    ASSERT_TRUE(radarData);
    labels.clear();
    for (const auto& d : radarData->dataSets) labels.push_back(d.label);
    EXPECT_EQ(labels, c.labels);
  }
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

// A formula cell holds the reference (a view that passes its rows' values as stored) or the reference's destination
// (a user table's view, which reads the references for its rows): both evaluate. The references are read together,
// past the size of one read too, and a formula used by several cells is read once but listed per cell.
TEST_F(ChartLoaderTest, FormulaCellsEvaluateWhetherTheyHoldTheReferenceOrItsDestination) {
  const auto shared = formulaCell("=2+3");
  struct Case {
    const char* label;
    DynamicValue score;
    double shown;
  };
  const Case cases[] = {
      {"reference", shared, 5},
      {"destination", DynamicValue(storedFormula("=4*4")), 16},
      {"same reference", shared, 5},
      {"neither", DynamicValue(Tsid(4999999)), 0},
      {"destination with errors", DynamicValue(storedFormula("=NOSUCHFUNCTION(2)")), 0},
  };
  std::int64_t id = 1;
  for (const auto& c : cases) addRow(c.label, id++, DynamicValue(1.0), c.score);
  // Ids that are nothing stored fill the first read of references; the reference after them is still found.
  constexpr int kFiller = 600;
  for (int i = 0; i < kFiller; ++i) addRow("filler", id++, DynamicValue(), DynamicValue(Tsid(5000000 + i)));
  addRow("after the first read", id++, DynamicValue(), formulaCell("=7"));

  auto metadata = std::make_shared<const BarChartMetadata>(ChartType::bar, "Score", std::vector{chartColumnData(name)},
                                                           std::vector{chartColumnData(score)}, BarsAppearance{}, true,
                                                           false);
  const int loadsBefore = formulas->loads;
  std::vector<flows::FormulaDto> listed;
  auto loaded = std::dynamic_pointer_cast<const BarChartData>(load(metadata, &listed));
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->groups.size(), std::size(cases) + kFiller + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(loaded->groups[i].label, cases[i].label);
    EXPECT_EQ(loaded->groups[i].values, std::vector<double>{cases[i].shown}) << cases[i].label;
  }
  for (int i = 0; i < kFiller; ++i) ASSERT_EQ(loaded->groups[std::size(cases) + i].values, std::vector<double>{0});
  EXPECT_EQ(loaded->groups.back().values, std::vector<double>{7});
  std::vector<std::string> texts;
  for (const auto& f : listed) texts.push_back(f.formula);
  EXPECT_EQ(texts, (std::vector<std::string>{"=2+3", "=4*4", "=2+3", "=NOSUCHFUNCTION(2)", "=7"}));
  // One read per distinct formula, the ids that are nothing included.
  EXPECT_EQ(formulas->loads - loadsBefore, 4 + 1 + kFiller);
}

// Inputs far past what a chart is made for still load whole and draw inside an 800 x 600 image: the chart's colour is
// painted and nothing is drawn outside it.
TEST_F(ChartLoaderTest, HugeInputsLoadWholeAndDrawInsideTheChart) {
  struct Case {
    const char* what;
    std::function<void()> rows;
    std::size_t groups;
    std::string firstLabel;
  };
  const std::string longLabel(10000, 'W');
  const Case cases[] = {
      {"100,000 rows",
       [&] {
         for (int i = 0; i < 100000; ++i) addRow("P" + std::to_string(i), i, DynamicValue(double(i % 50)));
       },
       100000, "P0"},
      {"10,000-character labels",
       [&] {
         addRow(longLabel, 1, DynamicValue(4.0));
         addRow(longLabel + "x", 2, DynamicValue(2.0));
       },
       2, longLabel},
      {"1e308 beside negative values",
       [&] {
         addRow("huge", 1, DynamicValue(1e308));
         addRow("below", 2, DynamicValue(-1e308));
         addRow("small", 3, DynamicValue(-5.0));
       },
       3, "huge"},
  };
  auto metadata = std::make_shared<const BarChartMetadata>(ChartType::bar, "Goals", std::vector{chartColumnData(name)},
                                                           std::vector{chartColumnData(goals, 0xFF00AA00)},
                                                           BarsAppearance{}, true, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view->rows.clear();
    c.rows();
    auto data = std::dynamic_pointer_cast<const BarChartData>(load(metadata));
    ASSERT_TRUE(data);
    ASSERT_EQ(data->groups.size(), c.groups);
    EXPECT_EQ(data->groups.front().label, c.firstLabel);  // whole, however long
    constexpr int kWidth = 800, kHeight = 600, kMargin = 40;
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth + 2 * kMargin, kHeight + 2 * kMargin);
    auto* cr = cairo_create(surface);
    pc::paintFrame(cr, chartFrameFor(data, ChartType::bar), {kMargin, kMargin, kWidth, kHeight});
    cairo_surface_flush(surface);
    const auto* px = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    int green = 0, outside = 0;
    for (int y = 0; y < kHeight + 2 * kMargin; ++y) {
      for (int x = 0; x < kWidth + 2 * kMargin; ++x) {
        std::uint32_t v;
        std::memcpy(&v, px + y * stride + x * 4, 4);
        const bool inside = x >= kMargin && x < kMargin + kWidth && y >= kMargin && y < kMargin + kHeight;
        if (v >> 24 == 0) continue;
        if (!inside) ++outside;
        green += (v & 0xffffff) == 0x00AA00;
      }
    }
    EXPECT_GT(green, 0);
    EXPECT_EQ(outside, 0);
    const auto shot = std::filesystem::path(::testing::TempDir()) / ("chart_inputs_" + std::to_string(&c - cases) + ".png");
    cairo_surface_write_to_png(surface, shot.c_str());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
}

// A formula column of the view itself holds the result its view evaluated for the row: that value is the bar, an
// error or a result that is no number counts as 0; the column is offered among the values although its type is known
// only once evaluated.
TEST_F(ChartLoaderTest, AViewsOwnFormulaColumnGivesTheResultItsViewEvaluated) {
  cds::VirtualColumnData data;
  data.id = Tsid(8);
  data.tableId = kChartTable;
  data.name = "Rating";
  data.resolverName = cds::kFormulaVirtualColumnResolverName;
  const cds::DataSourceColumnPtr rating = cds::VirtualDataSourceColumn::fromVirtualColumnData(data, Tsid(880));
  view->allColumns = {name, rating, key};
  using Result = std::shared_ptr<const cds::VirtualColumnResult>;
  auto valued = [](DynamicValue v) {
    return Result(std::make_shared<const cds::VirtualColumnResult>(
        cds::VirtualColumnResult{cds::VirtualColumnValue{ColumnType::number, std::move(v)}}));
  };
  struct Case {
    const char* label;
    cds::CellValue value;
    double shown;
  };
  const Case cases[] = {
      {"whole", valued(DynamicValue(std::int64_t(6))), 6},
      {"real", valued(DynamicValue(2.5)), 2.5},
      {"error", Result(std::make_shared<const cds::VirtualColumnResult>(
                    cds::VirtualColumnResult{cds::VirtualColumnError{"division by zero"}})),
       0},
      {"text", valued(DynamicValue("many")), 0},
      {"not finite", valued(DynamicValue(std::numeric_limits<double>::infinity())), 0},
      {"not evaluated", Result(), 0},
  };
  std::int64_t id = 1;
  for (const auto& c : cases) {
    auto row = std::make_shared<FakeChartRow>();
    row->cellList = {std::make_shared<FakeChartCell>(name, DynamicValue(std::string(c.label))),
                     std::make_shared<FakeChartCell>(rating, c.value)};
    row->values[key->id] = DynamicValue(id++);
    view->rows.push_back(row);
  }
  auto metadata = std::make_shared<const BarChartMetadata>(ChartType::bar, "Rating", std::vector{chartColumnData(name)},
                                                           std::vector{chartColumnData(rating)}, BarsAppearance{}, true,
                                                           false);
  auto loaded = std::dynamic_pointer_cast<const BarChartData>(load(metadata));
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->groups.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(loaded->groups[i].label, cases[i].label);
    EXPECT_EQ(loaded->groups[i].values, std::vector<double>{cases[i].shown}) << cases[i].label;
  }
  const ChartColumnSelectionData offered{{rating, chartColumnData(rating).columnPath}, Tsid(30)};
  EXPECT_TRUE(offered.isFormula());
  EXPECT_TRUE(offered.isValueCandidate());
  EXPECT_FALSE(offered.isLabelCandidate());
}

}  // namespace
}  // namespace veltra::document_manager
