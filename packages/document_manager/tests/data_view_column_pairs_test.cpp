// A data view's columns laid out as label and value pairs down one line: an ordinary column takes 85 px (label 30,
// gap 5, value 40, gap 10), an artifact-reference column 195 px (its value 150 high), every pair at the offset's x,
// each column's value before its label, and a failing id ends the build.

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "veltra/document_manager/free_document/utils/objects_based_on_data_views.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::document_manager {
namespace {

using persistence::data_sources::DataSourceColumn;
using persistence::data_sources::DataSourceColumnType;

DataSourceColumnPtr pairColumn(std::int64_t id, ColumnType type) {
  return std::make_shared<const DataSourceColumn>(Tsid(id), Tsid(3), DataSourceColumnType{type, {}, std::nullopt},
                                                  "Column " + std::to_string(id), true, std::nullopt);
}

using ColumnPairsTest = platform::async::testing::LoopFixture;

TEST_F(ColumnPairsTest, EachColumnTakesItsOwnHeightBelowThePreviousAtOneX) {
  struct Case {
    const char* name;
    std::vector<ColumnType> types;
    std::vector<double> labelTops;  // one per column; its value lies 35 px lower
    std::vector<double> valueHeights;
  };
  const std::vector<Case> cases{
      {"ordinary columns, 85 px each", {ColumnType::text, ColumnType::number, ColumnType::date}, {60, 145, 230},
       {40, 40, 40}},
      {"a reference between ordinary ones takes 195 px",
       {ColumnType::text, ColumnType::artifactCoordinateId, ColumnType::number},
       {60, 145, 340},
       {40, 150, 40}},
      {"references only", {ColumnType::artifactCoordinateId, ColumnType::artifactCoordinateId}, {60, 255}, {150, 150}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DataSourceColumnPtr> columns;
    for (std::size_t i = 0; i < c.types.size(); ++i) columns.push_back(pairColumn(100 + static_cast<std::int64_t>(i), c.types[i]));
    auto next = std::make_shared<std::int64_t>(900);
    NewTsid ids = [next] { return platform::async::Future<Tsid>::value(Tsid((*next)++)); };
    const auto cells = await(createCellElementsInTemplateFromDataView(columns, Tsid(1), Tsid(30), CellOffset{40, 60}, ids, 2));
    ASSERT_EQ(cells.size(), 2 * columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const CellElement& value = cells[2 * i];
      const CellElement& label = cells[2 * i + 1];
      ASSERT_TRUE(value.dataViewDetails && label.dataViewDetails) << i;
      EXPECT_FALSE(value.dataViewDetails->isHeader) << i;
      EXPECT_TRUE(label.dataViewDetails->isHeader) << i;
      EXPECT_EQ(value.dataViewDetails->dataViewColumnId, columns[i]->id) << i;
      EXPECT_EQ(value.headerId, std::optional<Tsid>(label.id)) << i;
      EXPECT_DOUBLE_EQ(label.rect.top, c.labelTops[i]) << i;
      EXPECT_DOUBLE_EQ(label.rect.height(), 30) << i;
      EXPECT_DOUBLE_EQ(value.rect.top, c.labelTops[i] + 35) << i;
      EXPECT_DOUBLE_EQ(value.rect.height(), c.valueHeights[i]) << i;
      EXPECT_DOUBLE_EQ(label.rect.left, 40) << i;
      EXPECT_DOUBLE_EQ(value.rect.left, 40) << i;
      EXPECT_EQ(value.pageIndex, 2) << i;
      EXPECT_EQ(label.pageIndex, 2) << i;
    }
  }
}

TEST_F(ColumnPairsTest, AnIdThatCannotBeHadEndsTheBuild) {
  auto given = std::make_shared<int>(0);
  // Two ids per pair: the second column's label id fails.
  NewTsid ids = [given]() -> platform::async::Future<Tsid> {
    if (++*given == 3) return platform::async::Future<Tsid>::failWith(std::runtime_error("no id"));
    return platform::async::Future<Tsid>::value(Tsid(900 + *given));
  };
  const std::vector<DataSourceColumnPtr> columns{pairColumn(100, ColumnType::text), pairColumn(101, ColumnType::text),
                                                 pairColumn(102, ColumnType::text)};
  EXPECT_THROW(await(createCellElementsInTemplateFromDataView(columns, Tsid(1), Tsid(30), CellOffset{40, 60}, ids)),
               std::runtime_error);
  EXPECT_EQ(*given, 3) << "nothing was asked after the failure";
}

}  // namespace
}  // namespace veltra::document_manager
