#include <gtest/gtest.h>

#include <functional>

#include "veltra/document_manager/free_document/widgets/charts/models/chart_metadata.h"

namespace veltra::document_manager {
namespace {

using persistence::data_sources::FlatColumnPathElement;
using persistence::data_sources::PathElementType;

Json chartColumnJson(std::int64_t column, const char* name, Json color = 4280242136LL) {
  Json table = Json::object({{"id", "7"}, {"type", "table"}, {"name", "Players"}});
  Json target = Json::object({{"id", std::to_string(column)}, {"type", "column"}, {"name", name}});
  Json path = Json::object();
  path["elements"] = Json::array({table, target});
  Json out = Json::object();
  out["column_path"] = path;
  out["display_name"] = name;
  out["color"] = std::move(color);
  return out;
}

Json chartBarsJson() {
  return Json{{"bar_width", 12}, {"between_space", 0.5}, {"bar_chart_type", "grouped"}, {"bar_radius", "squared"}};
}

Json chartBarJson() {
  return Json{{"chart_type", "bar"},
              {"labels_columns", {chartColumnJson(1, "Name")}},
              {"values_columns", {chartColumnJson(2, "Goals"), chartColumnJson(3, "Assists")}},
              {"bars_appearance", chartBarsJson()},
              {"show_reference_lines", false}};
}

Json chartPieJson() {
  return Json{{"chart_type", "pie"},
              {"label_column", nullptr},
              {"value_column", chartColumnJson(2, "Goals")},
              {"pie_appearance",
               {{"show_legend", true},
                {"show_percentage_labels", true},
                {"show_value_labels", false},
                {"is_donut", true},
                {"exploded_slices", false},
                {"center_radius", 50},
                {"section_space", 2}}}};
}

Json chartRadarJson() {
  return Json{{"chart_type", "radar"},
              {"title", "Form"},
              {"label_column", chartColumnJson(1, "Name")},
              {"values_columns", {chartColumnJson(2, "Pace"), chartColumnJson(3, "Shot"), chartColumnJson(4, "Pass")}},
              {"radar_appearance",
               {{"show_legend", true},
                {"show_fill", true},
                {"show_border", false},
                {"fill_opacity", 0.3},
                {"border_width", 2},
                {"tick_count", 5.7}}}};
}

Json chartWith(Json base, const std::function<void(Json&)>& change) {
  change(base);
  return base;
}

std::vector<std::string> chartKeysOf(const Json& object) {
  std::vector<std::string> out;
  for (const auto& item : object.items()) out.push_back(item.key());
  return out;
}

TEST(ChartMetadataTest, ReadsEveryKindWithItsDefaultsAndRefusesWhatItsTablesDoNotAllow) {
  using Check = std::function<void(const CellChartMetadata&)>;
  struct Case {
    const char* what;
    Json map;
    Check check;                  // the read succeeds
    const char* errorClass = "";  // or fails naming this record
    const char* errorKey = "";
    const char* errorText = "";
  };
  const auto plain = [](const CellChartMetadata& m) {
    EXPECT_EQ(m.kind(), CellChartMetadata::Kind::plain);
    EXPECT_FALSE(m.chartType);
    EXPECT_EQ(m.toJson().dump(), R"({"chart_type":null})");
  };
  const Case cases[] = {
      {"null", Json(nullptr), plain},
      {"an empty map", Json::object(), plain},
      {"chart_type null with other keys", Json{{"chart_type", nullptr}, {"title", 5}}, plain},
      {"a bar without its optional keys", chartBarJson(),
       [](const CellChartMetadata& m) {
         const auto& bar = dynamic_cast<const BarChartMetadata&>(m);
         EXPECT_EQ(bar.chartType, ChartType::bar);
         EXPECT_FALSE(bar.title);
         EXPECT_TRUE(bar.distinctByLabel);
         EXPECT_FALSE(bar.showReferenceLines);
         EXPECT_EQ(bar.barsAppearance.barWidth, 12.0);
         EXPECT_EQ(bar.barsAppearance.barChartType, BarChartType::grouped);
         EXPECT_EQ(bar.barsAppearance.barRadius, BarRadius::squared);
         EXPECT_TRUE(bar.barsAppearance.showBarLabels);
         EXPECT_EQ(bar.barsAppearance.orientation, BarChartOrientation::vertical);
         EXPECT_TRUE(bar.barsAppearance.showLegend);
         EXPECT_EQ(bar.barsAppearance.labelAppearance, LabelAppearance::auto_);
         ASSERT_EQ(bar.valuesColumns.size(), 2u);
         EXPECT_EQ(bar.valuesColumns[1].displayName, "Assists");
         EXPECT_EQ(bar.valuesColumns[1].columnPath.targetColumn().id, Tsid(3));
         EXPECT_EQ(bar.labelsColumns[0].color, Color(0xFF1F4FD8));
       }},
      {"a pie with a null label column", chartPieJson(),
       [](const CellChartMetadata& m) {
         const auto& pie = dynamic_cast<const PieChartMetadata&>(m);
         EXPECT_FALSE(pie.labelColumn);
         ASSERT_TRUE(pie.valueColumn);
         EXPECT_EQ(pie.pieAppearance.colorPalette, defaultChartColorPalette());
         EXPECT_TRUE(pie.toJson().at("label_column").is_null());
         EXPECT_EQ(pie.pieAppearance.centerRadius, 50.0);
       }},
      {"a radar without its optional appearance keys", chartRadarJson(),
       [](const CellChartMetadata& m) {
         const auto& radar = dynamic_cast<const RadarChartMetadata&>(m);
         EXPECT_EQ(radar.radarAppearance.tickCount, 5);  // 5.7 cut toward zero
         EXPECT_EQ(radar.radarAppearance.borderOpacity, 1.0);
         EXPECT_TRUE(radar.radarAppearance.relativeAxisLabels);
         EXPECT_FALSE(radar.radarAppearance.showValueLabels);
         ASSERT_EQ(radar.radarAppearance.colorPalette.size(), 15u);
         EXPECT_EQ(radar.radarAppearance.colorPalette[14], Color(0xFF2F3B46));
         EXPECT_EQ(radar.title, "Form");
       }},
      {"colours keep their low 32 bits",
       chartWith(chartBarJson(),
            [](Json& j) {
              j["values_columns"][0]["color"] = 4280242136LL + (1LL << 32);
              j["values_columns"][1]["color"] = 4280242136.9;
              j["labels_columns"][0]["color"] = -1;
            }),
       [](const CellChartMetadata& m) {
         const auto& bar = dynamic_cast<const BarChartMetadata&>(m);
         EXPECT_EQ(bar.valuesColumns[0].color, Color(0xFF1F4FD8));
         EXPECT_EQ(bar.valuesColumns[1].color, Color(0xFF1F4FD8));
         EXPECT_EQ(bar.labelsColumns[0].color, Color(0xFFFFFFFF));
         EXPECT_EQ(bar.toJson()["values_columns"][0]["color"], 4280242136LL);
       }},
      {"an empty palette reads as empty", chartWith(chartPieJson(), [](Json& j) { j["pie_appearance"]["color_palette"] = Json::array(); }),
       [](const CellChartMetadata& m) {
         EXPECT_TRUE(dynamic_cast<const PieChartMetadata&>(m).pieAppearance.colorPalette.empty());
       }},
      {"a chart type outside the table", Json{{"chart_type", "line"}}, nullptr, "CellChartMetadata", "chart_type",
       "\"line\" is not a supported chart type (bar, pie, radar)"},
      {"a chart type that is not a text", Json{{"chart_type", 1}}, nullptr, "CellChartMetadata", "chart_type"},
      {"a map that is not an object", Json::array(), nullptr, "CellChartMetadata", ""},
      {"a bar without show_reference_lines", chartWith(chartBarJson(), [](Json& j) { j.erase("show_reference_lines"); }), nullptr,
       "BarChartMetadata", "show_reference_lines", "is missing"},
      {"a pie with the keys of a bar", chartWith(chartBarJson(), [](Json& j) { j["chart_type"] = "pie"; }), nullptr,
       "PieChartMetadata", "pie_appearance"},
      {"an orientation outside the table", chartWith(chartBarJson(), [](Json& j) { j["bars_appearance"]["orientation"] = "diagonal"; }),
       nullptr, "BarsAppearance", "orientation", "\"diagonal\" is not one of vertical, horizontal"},
      {"a flag given as text", chartWith(chartPieJson(), [](Json& j) { j["pie_appearance"]["is_donut"] = "yes"; }), nullptr,
       "PieAppearance", "is_donut"},
      {"an optional flag of the wrong type", chartWith(chartBarJson(), [](Json& j) { j["distinct_by_label"] = 1; }), nullptr,
       "BarChartMetadata", "distinct_by_label"},
      {"a colour as text", chartWith(chartBarJson(), [](Json& j) { j["values_columns"][1]["color"] = "red"; }), nullptr,
       "ChartDataViewColumnData", "color"},
      {"a palette colour as text", chartWith(chartRadarJson(), [](Json& j) { j["radar_appearance"]["color_palette"] = {1, "x"}; }),
       nullptr, "RadarAppearance", "color_palette"},
      {"a real given as text", chartWith(chartBarJson(), [](Json& j) { j["bars_appearance"]["bar_width"] = "12"; }), nullptr,
       "BarsAppearance", "bar_width"},
      {"columns that are not a list", chartWith(chartBarJson(), [](Json& j) { j["labels_columns"] = Json::object(); }), nullptr,
       "BarChartMetadata", "labels_columns"},
      {"an appearance that is not an object", chartWith(chartRadarJson(), [](Json& j) { j["radar_appearance"] = 3; }), nullptr,
       "RadarChartMetadata", "radar_appearance"},
      {"a column without its path", chartWith(chartRadarJson(), [](Json& j) { j["label_column"].erase("column_path"); }), nullptr,
       "ChartDataViewColumnData", "column_path"},
      {"a title that is not a text", chartWith(chartRadarJson(), [](Json& j) { j["title"] = 5; }), nullptr, "RadarChartMetadata",
       "title"},
      // The bar reader reads the title after the columns: the columns' failure is the one reported.
      {"bad columns and a bad title",
       chartWith(chartBarJson(),
            [](Json& j) {
              j["title"] = 5;
              j["values_columns"] = "none";
            }),
       nullptr, "BarChartMetadata", "values_columns"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.check) {
      CellChartMetadataPtr m;
      ASSERT_NO_THROW(m = CellChartMetadata::fromJson(c.map));
      c.check(*m);
      continue;
    }
    try {
      CellChartMetadata::fromJson(c.map);
      ADD_FAILURE() << "read without error";
    } catch (const DocumentJsonError& e) {
      EXPECT_EQ(e.className(), c.errorClass);
      EXPECT_EQ(e.key(), c.errorKey);
      EXPECT_NE(std::string(e.what()).find(c.errorText), std::string::npos) << e.what();
    }
  }
}

TEST(ChartMetadataTest, WritesEveryKeyInTableOrderWithChartTypeFirstAndDropsUnknownKeys) {
  const auto bar = CellChartMetadata::fromJson(chartWith(chartBarJson(), [](Json& j) {
    j["unknown"] = 1;
    j["bars_appearance"]["extra"] = true;
  }));
  const Json out = bar->toJson();
  EXPECT_EQ(chartKeysOf(out), (std::vector<std::string>{"chart_type", "title", "labels_columns", "values_columns",
                                                   "bars_appearance", "show_reference_lines", "distinct_by_label"}));
  EXPECT_EQ(chartKeysOf(out["bars_appearance"]),
            (std::vector<std::string>{"bar_width", "between_space", "bar_chart_type", "bar_radius", "show_bar_labels",
                                      "orientation", "show_legend", "label_appearance"}));
  EXPECT_EQ(chartKeysOf(out["values_columns"][0]), (std::vector<std::string>{"column_path", "display_name", "color"}));
  EXPECT_TRUE(out["title"].is_null());

  const Json pie = CellChartMetadata::fromJson(chartPieJson())->toJson();
  EXPECT_EQ(chartKeysOf(pie), (std::vector<std::string>{"chart_type", "title", "label_column", "value_column",
                                                   "pie_appearance", "distinct_by_label"}));
  EXPECT_EQ(pie["pie_appearance"]["color_palette"].size(), 15u);
  EXPECT_EQ(pie["pie_appearance"]["color_palette"][0], 4280242136LL);
  const Json radar = CellChartMetadata::fromJson(chartRadarJson())->toJson();
  EXPECT_EQ(chartKeysOf(radar["radar_appearance"]),
            (std::vector<std::string>{"show_legend", "show_fill", "show_border", "fill_opacity", "border_opacity",
                                      "border_width", "tick_count", "color_palette", "relative_axis_labels",
                                      "show_value_labels"}));

  // What was written reads back to the same text, and two reads are two records.
  for (const Json& map : {chartBarJson(), chartPieJson(), chartRadarJson()}) {
    const auto first = CellChartMetadata::fromJson(map);
    const auto again = CellChartMetadata::fromJson(first->toJson());
    EXPECT_EQ(again->toJson().dump(), first->toJson().dump());
    EXPECT_NE(again, first);
  }

  // A bar record given another chart type keeps its own keys, "chart_type" first with the new type.
  const auto turned = bar->updateChartType(ChartType::pie);
  EXPECT_EQ(turned->kind(), CellChartMetadata::Kind::bar);
  const Json turnedJson = turned->toJson();
  EXPECT_EQ(chartKeysOf(turnedJson).front(), "chart_type");
  EXPECT_EQ(turnedJson["chart_type"], "pie");
  EXPECT_TRUE(turnedJson.contains("bars_appearance"));
  EXPECT_EQ(CellChartMetadata().updateChartType(ChartType::radar)->toJson().dump(), R"({"chart_type":"radar"})");
}

TEST(ChartMetadataTest, CopiesKeepWhatTheyCannotChange) {
  BarsAppearance bars{9, 3, BarChartType::grouped, BarRadius::squared};
  const auto copied = bars.copyWith(std::nullopt, BarChartOrientation::horizontal, false);
  EXPECT_FALSE(copied.showLegend);
  EXPECT_EQ(copied.orientation, BarChartOrientation::horizontal);
  EXPECT_EQ(copied.barWidth, 9);
  EXPECT_EQ(copied.betweenSpace, 3);
  EXPECT_EQ(copied.barChartType, BarChartType::grouped);
  EXPECT_EQ(copied.barRadius, BarRadius::squared);
  EXPECT_NE(copied, bars);
  EXPECT_EQ(bars.copyWith(), bars);

  RadarAppearance radar;
  radar.tickCount = 8;
  const auto r = radar.copyWith(false, false, false, 0.5, 0.5, 1, std::vector<Color>{}, false, true);
  EXPECT_EQ(r.tickCount, 8);
  EXPECT_EQ(r.fillOpacity, 0.5);
  EXPECT_TRUE(r.colorPalette.empty());

  const auto pie = std::dynamic_pointer_cast<const PieChartMetadata>(CellChartMetadata::fromJson(chartWith(chartPieJson(), [](Json& j) {
    j["label_column"] = chartColumnJson(1, "Name");
    j["title"] = "Goals";
  })));
  ASSERT_TRUE(pie);
  const auto kept = pie->copyWith(std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(kept->labelColumn);
  EXPECT_EQ(kept->labelColumn->displayName, "Name");
  EXPECT_EQ(kept->title, "Goals");
  const auto donut = pie->copyWith({}, {}, {}, {}, pie->pieAppearance.copyWith({}, {}, {}, false));
  EXPECT_FALSE(donut->pieAppearance.isDonut);
  EXPECT_TRUE(pie->pieAppearance.isDonut);
  // A kind built with no chart type takes its own.
  EXPECT_EQ(BarChartMetadata(std::nullopt, {}, {}, {}, {}, true, true).chartType, ChartType::bar);
  EXPECT_EQ(RadarChartMetadata(std::nullopt, {}, {}, {}, {}, true).chartType, ChartType::radar);
}

}  // namespace
}  // namespace veltra::document_manager
