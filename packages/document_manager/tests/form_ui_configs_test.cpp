// A form's stored layout: reading strict and lenient keys, the default layout on a page, and extending, merging and
// remapping a layout when the form's tables or columns change.

#include <gtest/gtest.h>

#include "veltra/document_manager/form_document/models/form_ui_configs.h"
#include "veltra/document_manager/models/document.h"
#include "veltra/test_support/failure_of.h"

namespace veltra::document_manager {
namespace {

using persistence::data_sources::DataSourceColumn;
using persistence::data_sources::DataSourceColumnType;
using persistence::data_sources::PlainDataSourceTable;
using test_support::failureOf;

DataSourceColumnPtr uiColumn(std::int64_t id, std::int64_t table) {
  return std::make_shared<DataSourceColumn>(Tsid(id), Tsid(table), DataSourceColumnType{}, "c" + std::to_string(id));
}

DataSourceTablePtr uiTable(std::int64_t id) {
  return std::make_shared<PlainDataSourceTable>(Tsid(id), "t" + std::to_string(id),
                                                std::vector<DataSourceColumnPtr>{});
}

FormPath rootPath(std::int64_t table) { return FormPath(0, std::nullopt, uiTable(table)); }

FormPath childPath(std::int64_t root, std::int64_t relation, std::int64_t table, std::int64_t ramification = 0) {
  return FormPath(ramification, std::nullopt, uiTable(table),
                  std::vector<FormPathPathElement>{{Tsid(root), std::nullopt}, {Tsid(table), Tsid(relation)}});
}

std::vector<DataSourceColumnPtr> uiColumns(std::int64_t table, std::vector<std::int64_t> ids) {
  std::vector<DataSourceColumnPtr> out;
  for (auto id : ids) out.push_back(uiColumn(id, table));
  return out;
}

// An A4 page: 210 x 297 mm in logical pixels.
const persistence::Size kA4{210 * 3.7795275591, 297 * 3.7795275591};

const char* kStored = R"({
  "cells_config": {"1": {"font_size": 14, "lines_height": 52.9, "alignment": "right"}},
  "headers_config": {"1": {"headers_position": "bottom", "font_size": 16.5, "bold": true, "italic": false,
                           "underline": false, "alignment": "end"}},
  "title_config": {"1": {"show_title": false, "text_align": "middle", "font_size": 18, "bold": false,
                         "italic": true, "underline": false}},
  "max_rows": {"1": 7, "-2": 3},
  "table_listing": {"1": "manual"},
  "columns_width": {"1": {"11": 120.7, "12": 300}},
  "table_indexes": {"1": 0, "-2": 1},
  "columns_indexes": {"1": {"11": 1, "12": 0}},
  "columns_label": {"1": {"11": "Player"}},
  "structure": "adjustable",
  "orientation": "landscape"
})";

TEST(FormUiConfigs, ReadsTheStoredLayoutLeniently) {
  FormUiConfigs c = FormUiConfigs::fromJson(Json::parse(kStored));
  EXPECT_EQ(c.cellsConfig.at(Tsid(1)), (ElementContainerCellsConfig{14, 52, TextAlign::right}));
  EXPECT_EQ(c.headersConfig.at(Tsid(1)).headersPosition, HeaderPosition::top);
  EXPECT_EQ(c.titleConfig.at(Tsid(1)).textAlign, TextAlign::left);
  EXPECT_EQ(c.maxRows.at(Tsid(-2)), 3);
  EXPECT_EQ(c.tableListing.at(Tsid(1)), TableListing::manual);
  EXPECT_EQ(c.columnsWidth.at(Tsid(1)).at(Tsid(11)), 120);
  EXPECT_EQ(c.columnsLabel.at(Tsid(1)).at(Tsid(11)), "Player");
  EXPECT_EQ(c.structure, persistence::StructureValue::adjustable);
  EXPECT_EQ(c.orientation, OrientationValue::landscape);
  EXPECT_EQ(c.tableIndexes.keys(), (std::vector<Tsid>{Tsid(1), Tsid(-2)}));

  // Written and read again it is the same layout, key order included.
  Json written = c.toJson();
  EXPECT_EQ(FormUiConfigs::fromJson(written), c);
  EXPECT_EQ(FormUiConfigs::fromJson(written).toJson().dump(), written.dump());

  Json lenient = Json::parse(kStored);
  lenient.erase("table_listing");
  lenient["columns_indexes"] = nullptr;
  lenient.erase("columns_label");
  FormUiConfigs l = FormUiConfigs::fromJson(lenient);
  EXPECT_TRUE(l.tableListing.empty());
  EXPECT_TRUE(l.columnsIndexes.empty());
  EXPECT_TRUE(l.columnsLabel.empty());
}

// `n` members keyed by column id, made in one pass: added label by label, a million takes hours.
Json columnsOf(std::size_t n, const Json& value) {
  Json out = Json::object();
  auto& members = static_cast<Json::object_t::Container&>(out.get_ref<Json::object_t&>());
  members.reserve(n);
  for (std::size_t i = 0; i < n; ++i) members.emplace_back(std::to_string(100 + i), value);
  return out;
}

TEST(FormUiConfigs, RefusesDamagedLayoutsNamingTheKey) {
  struct Case {
    const char* what;
    std::function<void(Json&)> damage;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no max_rows", [](Json& j) { j.erase("max_rows"); }, "max_rows"},
      {"no structure", [](Json& j) { j.erase("structure"); }, "structure"},
      {"unknown orientation", [](Json& j) { j["orientation"] = "sideways"; }, "orientation"},
      {"max_rows of 5.0", [](Json& j) { j["max_rows"]["1"] = 5.0; }, "max_rows"},
      {"table index as text", [](Json& j) { j["table_indexes"]["1"] = "0"; }, "table_indexes"},
      {"column index 1.5", [](Json& j) { j["columns_indexes"]["1"]["11"] = 1.5; }, "columns_indexes"},
      {"key x", [](Json& j) { j["max_rows"]["x"] = 1; }, "\"x\""},
      {"key with blanks", [](Json& j) { j["max_rows"][" 3"] = 1; }, "max_rows"},
      {"key of 20 digits", [](Json& j) { j["max_rows"]["99999999999999999999"] = 1; }, "max_rows"},
      {"unknown listing", [](Json& j) { j["table_listing"]["1"] = "random"; }, "table_listing"},
      {"label a number", [](Json& j) { j["columns_label"]["1"]["11"] = 4; }, "columns_label"},
      {"widths not objects", [](Json& j) { j["columns_width"]["1"] = 120; }, "columns_width"},
      {"title without bold", [](Json& j) { j["title_config"]["1"].erase("bold"); }, "ElementContainerTitleConfig"},
      {"cells without lines", [](Json& j) { j["cells_config"]["1"].erase("lines_height"); },
       "ElementContainerCellsConfig"},
      {"headers font as text", [](Json& j) { j["headers_config"]["1"]["font_size"] = "16"; },
       "ElementContainerHeadersConfig"},
      {"not an object", [](Json& j) { j = Json::array(); }, "FormUiConfigs"},
      // Past the most columns a table holds: a peer's row or a damaged file, refused before its columns are read.
      {"a million column widths", [](Json& j) { j["columns_width"]["1"] = columnsOf(1000000, 40); },
       "holds 1000000 columns; a table holds at most 2000"},
      {"2,001 column labels", [](Json& j) { j["columns_label"]["1"] = columnsOf(2001, "x"); },
       "holds 2001 columns"},
  };
  for (const auto& c : cases) {
    Json json = Json::parse(kStored);
    c.damage(json);
    std::string failure = failureOf([&] { FormUiConfigs::fromJson(json); });
    EXPECT_NE(failure.find(c.message), std::string::npos) << c.what << ": " << failure;
  }
  Json atTheBound = Json::parse(kStored);
  atTheBound["columns_width"]["1"] = columnsOf(2000, 40);
  EXPECT_EQ(FormUiConfigs::fromJson(atTheBound).columnsWidth.at(Tsid(1)).size(), 2000u);
}

TEST(FormUiConfigs, AbsentStructureAndOrientationAreWrittenFixedAndPortrait) {
  Json json = FormUiConfigs{}.toJson();
  EXPECT_EQ(json["structure"], "fixed");
  EXPECT_EQ(json["orientation"], "portrait");
  EXPECT_EQ(json.dump(),
            R"({"cells_config":{},"headers_config":{},"title_config":{},"max_rows":{},"table_listing":{},)"
            R"("columns_width":{},"table_indexes":{},"columns_indexes":{},"columns_label":{},"structure":"fixed",)"
            R"("orientation":"portrait"})");
}

TEST(FormUiConfigs, DefaultLayoutSizesColumnsFromThePageHeight) {
  FormPathColumns tables = {{rootPath(1), uiColumns(1, {11, 12})},
                            {childPath(1, 5, 2), uiColumns(2, {21, 22, 23, 24})},
                            {childPath(1, 6, 3, 1), uiColumns(3, {31, 32, 33, 34})},
                            {childPath(1, 7, 4), {}}};
  FormUiConfigs c = FormUiConfigs::defaultValue(tables, kA4);
  EXPECT_EQ(c.columnsWidth.at(Tsid(1)).values(), (std::vector<std::int64_t>{1055, 1055}));
  EXPECT_EQ(c.columnsWidth.at(Tsid(2)).values(), (std::vector<std::int64_t>{263, 263, 263, 263}));
  EXPECT_EQ(c.columnsWidth.at(Tsid(3)).values(), (std::vector<std::int64_t>{254, 254, 254, 254}));
  EXPECT_EQ(c.columnsIndexes.at(Tsid(2)).values(), (std::vector<std::int64_t>{0, 1, 2, 3}));
  EXPECT_TRUE(c.columnsWidth.at(Tsid(4)).empty());
  EXPECT_EQ(c.tableIndexes.values(), (std::vector<std::int64_t>{0, 1, 2, 3}));
  EXPECT_EQ(c.maxRows.at(Tsid(4)), 5);
  EXPECT_EQ(c.tableListing.at(Tsid(4)), TableListing::dynamic);
  EXPECT_EQ(c.titleConfig.at(Tsid(4)), (ElementContainerTitleConfig{true, TextAlign::left, 18.0, false, false, false}));
  EXPECT_EQ(c.cellsConfig.at(Tsid(4)), (ElementContainerCellsConfig{14.0, 52, TextAlign::left}));
  EXPECT_EQ(c.headersConfig.at(Tsid(4)).fontSize, 16.0);
  EXPECT_EQ(c.structure, persistence::StructureValue::fixed);
  EXPECT_EQ(c.orientation, OrientationValue::portrait);

  // A table reached by two paths keeps its first place, takes the later index and its last path's columns.
  FormUiConfigs twice = FormUiConfigs::defaultValue(
      {{rootPath(1), uiColumns(1, {11})}, {childPath(1, 5, 2), uiColumns(2, {21})},
       {childPath(1, 6, 2), uiColumns(2, {22, 23})}},
      kA4);
  EXPECT_EQ(twice.tableIndexes.keys(), (std::vector<Tsid>{Tsid(1), Tsid(2)}));
  EXPECT_EQ(twice.tableIndexes.at(Tsid(2)), 2);
  EXPECT_EQ(twice.columnsIndexes.at(Tsid(2)).keys(), (std::vector<Tsid>{Tsid(22), Tsid(23)}));
}

TEST(FormUiConfigs, ExtendingKeepsWhatTheLayoutHolds) {
  FormUiConfigs old = FormUiConfigs::defaultValue(
      {{rootPath(1), uiColumns(1, {11, 12})}, {childPath(1, 5, 2), uiColumns(2, {21, 22})},
       {childPath(1, 6, 9), uiColumns(9, {91})}},
      kA4);
  old.tableIndexes.put(Tsid(2), 3);
  old.columnsWidth.edit(Tsid(1))->put(Tsid(11), 400);
  old.columnsIndexes.edit(Tsid(2))->put(Tsid(22), 7);
  old.columnsLabel.put(Tsid(2), [] {
    OrderedMap<std::string> labels;
    labels.put(Tsid(21), "Minutes");
    labels.put(Tsid(22), "Dropped");
    return labels;
  }());
  old.maxRows.put(Tsid(2), 9);
  old.orientation = OrientationValue::landscape;
  old.tableIndexes.erase(Tsid(9));

  FormUiConfigs c = FormUiConfigs::updateForNewColumns(
      old,
      {{rootPath(1), uiColumns(1, {11, 13})},
       {childPath(1, 5, 2), uiColumns(2, {21, 23})},
       {childPath(1, 8, 4), uiColumns(4, {41})}},
      kA4);
  // Table 9 is gone from every map; the new table 4 follows the largest index, 3.
  EXPECT_EQ(c.tableIndexes.keys(), (std::vector<Tsid>{Tsid(1), Tsid(2), Tsid(4)}));
  EXPECT_EQ(c.tableIndexes.at(Tsid(4)), 4);
  EXPECT_FALSE(c.cellsConfig.contains(Tsid(9)));
  EXPECT_FALSE(c.columnsWidth.contains(Tsid(9)));
  EXPECT_EQ(c.columnsWidth.at(Tsid(1)).at(Tsid(11)), 400);
  EXPECT_EQ(c.columnsWidth.at(Tsid(1)).at(Tsid(13)), 1055);
  EXPECT_FALSE(c.columnsWidth.at(Tsid(1)).contains(Tsid(12)));
  // Column 23 is new: next after the table's largest index, 7 (column 22 is no longer chosen).
  EXPECT_EQ(c.columnsIndexes.at(Tsid(2)).at(Tsid(21)), 0);
  EXPECT_EQ(c.columnsIndexes.at(Tsid(2)).at(Tsid(23)), 8);
  EXPECT_EQ(c.columnsLabel.at(Tsid(2)).keys(), (std::vector<Tsid>{Tsid(21)}));
  EXPECT_EQ(c.maxRows.at(Tsid(2)), 9);
  EXPECT_EQ(c.maxRows.at(Tsid(4)), 5);
  EXPECT_EQ(c.orientation, OrientationValue::landscape);

  FormPathColumns tables = {{rootPath(1), uiColumns(1, {11})}};
  EXPECT_EQ(FormUiConfigs::updateForNewColumns(std::nullopt, tables, kA4), FormUiConfigs::defaultValue(tables, kA4));
}

TEST(FormUiConfigs, MergingLaysTheOtherLayoutOverTableByTable) {
  FormUiConfigs both = FormUiConfigs::defaultValue(
      {{rootPath(1), uiColumns(1, {11, 12})}, {childPath(1, 5, 2), uiColumns(2, {21})}}, kA4);
  FormUiConfigs onlyA = FormUiConfigs::defaultValue({{rootPath(1), uiColumns(1, {13})}}, kA4);
  onlyA.maxRows.put(Tsid(1), 2);
  onlyA.structure.reset();
  onlyA.orientation = OrientationValue::landscape;
  both.structure = persistence::StructureValue::adjustable;

  FormUiConfigs merged = both.mergeWith(onlyA);
  EXPECT_EQ(merged.maxRows.at(Tsid(1)), 2);
  EXPECT_EQ(merged.maxRows.at(Tsid(2)), 5);
  EXPECT_EQ(merged.columnsWidth.at(Tsid(1)).keys(), (std::vector<Tsid>{Tsid(13)}));  // replaced whole
  EXPECT_EQ(merged.columnsWidth.at(Tsid(2)), both.columnsWidth.at(Tsid(2)));
  EXPECT_EQ(merged.structure, persistence::StructureValue::adjustable);
  EXPECT_EQ(merged.orientation, OrientationValue::landscape);
}

TEST(FormUiConfigs, RemappingColumnIds) {
  FormUiConfigs c = FormUiConfigs::fromJson(Json::parse(kStored));
  EXPECT_EQ(c.updateColumnsIds({}), c);
  OrderedMap<Tsid> ids;
  ids.put(Tsid(11), Tsid(111));
  FormUiConfigs r = c.updateColumnsIds(ids);
  EXPECT_EQ(r.columnsWidth.at(Tsid(1)).keys(), (std::vector<Tsid>{Tsid(111), Tsid(12)}));
  EXPECT_EQ(r.columnsWidth.at(Tsid(1)).at(Tsid(111)), 120);
  EXPECT_EQ(r.columnsIndexes.at(Tsid(1)).at(Tsid(111)), 1);
  EXPECT_EQ(r.columnsLabel.at(Tsid(1)).at(Tsid(111)), "Player");
  EXPECT_EQ(r.maxRows, c.maxRows);
}

TEST(FormPath, IdJoinsTheStepTexts) {
  FormPath root = rootPath(1);
  EXPECT_EQ(root.id(), "none&" + Tsid(1).toString());
  FormPath child = childPath(1, 5, 2);
  EXPECT_EQ(child.id(), root.id() + "/" + Tsid(5).toString() + "&" + Tsid(2).toString());
  EXPECT_TRUE(root.isRoot());
  EXPECT_FALSE(child.isRoot());
  EXPECT_EQ(child, childPath(1, 5, 2));
  EXPECT_NE(child, childPath(1, 5, 2, 1));
}

}  // namespace
}  // namespace veltra::document_manager
