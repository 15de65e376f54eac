// Cells built from a data view's columns, and the lists bound cells write back into their rows.

#include <gtest/gtest.h>

#include "veltra/document_manager/free_document/utils/objects_based_on_data_views.h"
#include "veltra/document_manager/free_document/utils/update_object_list_by_cell_type.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::document_manager {
namespace {

using persistence::DynamicValue;
using persistence::data_sources::DataSourceColumn;
using persistence::data_sources::DataSourceColumnType;

DataSourceColumnPtr columnOf(ColumnType type, std::optional<std::int64_t> multiple = std::nullopt) {
  return std::make_shared<const DataSourceColumn>(Tsid(4), Tsid(3), DataSourceColumnType{type, {}, std::nullopt}, "Goals", true,
                                                  multiple);
}

using BuildersTest = platform::async::testing::LoopFixture;

TEST_F(BuildersTest, PlacesTheLabelAboveAndNumbersTheValueByTheColumnsKind) {
  struct Case {
    const char* name;
    DataSourceColumnPtr column;
    CellFromColumnOptions options;
    Rect header, value;
    std::optional<std::int64_t> index;
    double next;
  };
  CellFromColumnOptions atPosition;
  atPosition.headerPosition = CellOffset{500, 600};
  atPosition.multivalueIndex = 2;
  CellFromColumnOptions grouped;
  grouped.groupedCellIds = std::vector<Tsid>{Tsid(1)};
  grouped.multivalueIndex = 1;
  CellFromColumnOptions sized;
  sized.size = CellSize{50, 20};
  sized.multivalueIndex = 3;
  const std::vector<Case> cases{
      {"single-valued", columnOf(ColumnType::text), {}, Rect::fromLTWH(10, 100, 100, 30),
       Rect::fromLTWH(10, 135, 200, 40), std::nullopt, 185},
      {"reference, header placed apart, index given", columnOf(ColumnType::artifactCoordinateId, 4), atPosition,
       Rect::fromLTWH(500, 600, 100, 30), Rect::fromLTWH(10, 100, 300, 150), 2, 260},
      {"grouped: the column's count, whatever the index", columnOf(ColumnType::text, 4), grouped,
       Rect::fromLTWH(10, 100, 100, 30), Rect::fromLTWH(10, 135, 200, 40), 4, 185},
      {"single-valued ignores an index", columnOf(ColumnType::number), sized, Rect::fromLTWH(10, 100, 100, 30),
       Rect::fromLTWH(10, 135, 50, 20), std::nullopt, 165},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto next = std::make_shared<std::int64_t>(700);
    NewTsid ids = [next] { return platform::async::Future<Tsid>::value(Tsid((*next)++)); };
    auto built = await(createCellElementFromColumn(c.column, Tsid(1), Tsid(30), ids, CellType::text, 100, 10,
                                                   c.options));
    EXPECT_EQ(built.headerElement.id, Tsid(700)) << "the header's id comes first";
    EXPECT_EQ(built.cellElement.id, Tsid(701));
    EXPECT_EQ(built.cellElement.headerId, Tsid(700));
    EXPECT_EQ(built.headerElement.rect, c.header);
    EXPECT_EQ(built.cellElement.rect, c.value);
    EXPECT_EQ(built.cellElement.dataViewDetails->multiValueIndex, c.index);
    EXPECT_TRUE(built.headerElement.dataViewDetails->isHeader);
    EXPECT_TRUE(built.cellElement.configs.readOnly) << "no data-view cell: read-only";
    EXPECT_DOUBLE_EQ(built.updatedNextYPosition, c.next);
  }
  auto none = await(createCellElementsInTemplateFromDataView({}, Tsid(1), Tsid(30), {}, [] {
    ADD_FAILURE() << "no id is needed for no column";
    return platform::async::Future<Tsid>::value(Tsid(1));
  }));
  EXPECT_TRUE(none.empty());
}

TEST(ObjectListByCellType, TakesEachValueAsTheCellsTypeOrRefusesTheWholeList) {
  using persistence::DynamicList;
  struct Case {
    CellType type;
    std::vector<DynamicValue> values;
    std::optional<DynamicValue> written;  // none: refused
  };
  const std::vector<Case> cases{
      {CellType::text, {DynamicValue(), DynamicValue()}, DynamicValue()},
      {CellType::singleSelect, {DynamicValue()}, DynamicValue()},
      {CellType::text, {DynamicValue("a"), DynamicValue()}, DynamicValue(DynamicList{DynamicValue("a"), DynamicValue()})},
      {CellType::decimalNumber, {DynamicValue(2)}, DynamicValue(DynamicList{DynamicValue(2.0)})},
      {CellType::number, {DynamicValue("7")}, std::nullopt},
      {CellType::artifactReference, {DynamicValue(Tsid(9))}, DynamicValue(DynamicList{DynamicValue(Tsid(9))})},
      {CellType::multiSelect, {DynamicValue("x")}, std::nullopt},
      {CellType::chart, {DynamicValue("x")}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(cellTypeName(c.type)));
    if (c.written) {
      EXPECT_EQ(objectListByCellType(c.type, c.values), *c.written);
    } else {
      EXPECT_ANY_THROW(objectListByCellType(c.type, c.values));
    }
  }
}

}  // namespace
}  // namespace veltra::document_manager
