// New tables: over a DM data view, empty input grids and fixed tables of query results.

#include <gtest/gtest.h>

#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/free_document/models/table_creation.h"
#include "veltra/platform/async/test_support.h"
#include "table_fixtures.h"
#include "veltra/test_support/failure_of.h"

namespace veltra::document_manager {
namespace {

using Column = persistence::data_sources::DataSourceColumn;

class TableCreation : public platform::async::testing::LoopFixture {
 protected:
  NewTsid counter() {
    return [this] { return platform::async::Future<Tsid>::value(Tsid(++next)); };
  }
  std::int64_t next = 5000;
};

std::string textOf(const CellElement& c) { return extractStoredDeltaPlainText(c.configs.quillController, "test").value(); }

DVTableArgs threeColumns(Rect rect, bool inactiveLast = false) {
  DVTableArgs a;
  a.containerId = Tsid(1);
  a.dmDataViewId = Tsid(30);
  a.id = Tsid(70);
  a.listing = TableListing::dynamic;
  a.maxRowsShown = 5;
  a.rect = rect;
  for (std::int64_t c = 0; c < 3; ++c) {
    Tsid dataViewColumn(110 + c), tableColumn(900 + c);
    a.columns.emplace_back(dataViewColumn, tableColumn);
    a.widths[tableColumn] = 300;
    persistence::data_sources::DataSourceColumnType type;
    a.columnsByTableColumnId[tableColumn] = std::make_shared<Column>(
        dataViewColumn, Tsid(11), type, "Column " + std::to_string(c), true, std::nullopt, false,
        !(inactiveLast && c == 2));
  }
  for (std::int64_t r = 0; r < 6; ++r) {
    TableElementRow row;
    for (std::int64_t c = 0; c < 3; ++c) row.cells.push_back({Tsid(1000 + r * 10 + c), Tsid(900 + c), std::nullopt, std::nullopt});
    a.rows.push_back(std::move(row));
  }
  return a;
}

TEST_F(TableCreation, DataViewTablesTakeTheirSizeAndHeadersFromTheColumns) {
  TableElement t = createDVTableInTemplate(threeColumns(Rect{}));
  EXPECT_EQ(t.rect.width(), 900);
  EXPECT_EQ(t.rect.height(), 180);
  EXPECT_EQ(textOf(*t.headersMap.at(Tsid(901))), "Column 1");
  EXPECT_EQ(t.cellMap.size(), 18u);
  EXPECT_EQ(DataViewColumnIdentity::read(t.metadata, t.id).at(Tsid(111)), Tsid(901));

  TableElement wide = createDVTableInTemplate(threeColumns(Rect::fromLTWH(10, 10, 450, 0)));
  EXPECT_EQ(wide.headersWidths, (WidthMap{{Tsid(900), 150}, {Tsid(901), 150}, {Tsid(902), 150}}));

  DVTableArgs kept = threeColumns(Rect{});
  CellElement earlier = CellElement::init({.containerId = Tsid(1), .id = Tsid(900),
                                           .configs = GeneralConfigs::tableCells(false, "My label")});
  kept.headersToKeep = std::map<Tsid, CellElement>{{Tsid(900), earlier}};
  kept.configs = GeneralConfigs::table(false).copyWith(Wrapped<Color>(Color(0xFF112233)));
  TableElement withKept = createDVTableInTemplate(kept);
  EXPECT_EQ(textOf(*withKept.headersMap.at(Tsid(900))), "My label");
  EXPECT_EQ(withKept.headersMap.at(Tsid(900))->configs.backgroundColor, earlier.configs.backgroundColor);

  TableElement inactive = createDVTableInTemplate(threeColumns(Rect{}, true));
  EXPECT_EQ(inactive.cellMap.at(Tsid(1002))->readOnlyReason, ReadOnlyReason::missingColumn);
  EXPECT_EQ(inactive.headersMap.at(Tsid(902))->readOnlyReason, ReadOnlyReason::missingColumn);
  DVTableArgs readOnly = threeColumns(Rect{}, true);
  readOnly.readOnly = true;
  EXPECT_FALSE(createDVTableInTemplate(readOnly).headersMap.at(Tsid(902))->readOnlyReason);
}

TEST_F(TableCreation, InputAndQueryTables) {
  TableElement input = await(createInputTable(Tsid(1), 4, 3, 0, Rect::fromLTWH(0, 0, 0, 144), counter(), counter()));
  EXPECT_EQ(input.cellMap.size(), 12u);
  EXPECT_EQ(input.rect.width(), 500);
  EXPECT_EQ(input.listing, TableListing::manual);
  for (const auto& [id, w] : input.headersWidths) EXPECT_EQ(w, 125);

  std::vector<QueryResult> results{{{"a", DynamicValue(true)}, {"b", DynamicValue(std::int64_t(3))}},
                                   {{"a", DynamicValue(false)}, {"b", DynamicValue(2.5)}}};
  TableElement query = await(createTableFromLLMQuery({{"a", "Won"}, {"b", "Goals"}}, Tsid(1), 0, results,
                                                     Rect::fromLTWH(0, 0, 400, 90), counter(), counter()));
  ASSERT_EQ(query.rows.size(), 3u);
  EXPECT_EQ(query.maxNumberOfVisibleRows, 3);
  const CellElement& won = *query.cellMap.at(query.rows[1].cells[0].id);
  EXPECT_EQ(won.type, CellType::boolean);
  EXPECT_EQ(textOf(won), "true");
  EXPECT_EQ(textOf(*query.cellMap.at(query.rows[0].cells[1].id)), "Goals");
  EXPECT_EQ(query.cellMap.at(query.rows[2].cells[1].id)->type, CellType::decimalNumber);
  auto empty = createTableFromLLMQuery({{"a", "A"}}, Tsid(1), 0, {}, Rect{}, counter(), counter());
  loop.runUntil([&] { return empty.isCompleted(); }, std::chrono::seconds(5));
  EXPECT_EQ(test_support::failureOf([&] { empty.result(); }), "Cannot create table from empty query results");

  persistence::DynamicList dates{DynamicValue(core::Date(2024, 3, 5)), DynamicValue(core::Date(2024, 12, 31))};
  EXPECT_EQ(formatCellValueAsString(DynamicValue(dates)), "05/03/2024, 31/12/2024");
}

using test_tables::grid;

CellMap boundCells(std::vector<std::int64_t> ids) {
  CellMap out;
  for (auto id : ids) {
    CellElement c = CellElement::init({.containerId = Tsid(1), .id = Tsid(id)});
    c.dataViewDetails = DataViewDetails{.dmDataViewId = Tsid(30), .dataViewColumnId = Tsid(110)};
    out.put(c.id, Shared<CellElement>(c));
  }
  return out;
}

TEST_F(TableCreation, RowsAndColumnsComeAndGo) {
  TableElement dv = grid({100}, 3);
  dv.dmDataViewIdField = Tsid(30);
  dv.dmColumnIdByDataViewColumnId = std::map<Tsid, Tsid>{{Tsid(110), Tsid(900)}};
  EXPECT_EQ(dv.addRowRelatedToDataView(nullptr, std::nullopt, boundCells({501})).rows[2].cells[0].id, Tsid(501));
  TableElement locked = dv;
  locked.readOnlyReason = ReadOnlyReason::definedByUser;
  EXPECT_EQ(locked.addRowRelatedToDataView(nullptr, std::nullopt, boundCells({501})).rows[3].cells[0].id, Tsid(501));
  EXPECT_EQ(dv.addRowRelatedToDataView(nullptr, 0, boundCells({501})).rows[0].cells[0].id, Tsid(501));
  EXPECT_EQ(test_support::failureOf([&] { grid({100}, 1).addRowRelatedToDataView(nullptr, 0, boundCells({1})); }),
            "addRow: missing column details");

  TableElement five = grid({100}, 5);
  five.dmDataViewIdField = Tsid(30);
  five.dmColumnIdByDataViewColumnId = dv.dmColumnIdByDataViewColumnId;
  five.maxNumberOfVisibleRows = 5;
  EXPECT_EQ(five.addRowRelatedToDataView(nullptr, std::nullopt, boundCells({501})).rect.height(), five.rect.height());
  TableElement fewer = five.removeRow({Tsid(120)});
  EXPECT_DOUBLE_EQ(fewer.rect.height(), five.rect.height() - five.lineHeight());
  EXPECT_FALSE(fewer.cellMap.contains(Tsid(120)));

  TableElement three = grid({100, 150, 80}, 2).changeSelectedColumnIndex(1);
  auto left = await(three.addColumnToRightOrLeft(false, counter(), counter()));
  ASSERT_TRUE(left);
  std::vector<double> widths;
  for (const auto& [id, w] : left->table.headersWidths) widths.push_back(w);
  EXPECT_EQ(widths, (std::vector<double>{100, 150, 150, 80}));
  EXPECT_EQ(left->table.rect.width(), 480);
  EXPECT_EQ(left->table.selectedColumnIndex, 2);
  EXPECT_EQ(left->cells.size(), 2u);
  auto right = await(grid({100, 150}, 1).changeSelectedColumnIndex(1).addColumnToRightOrLeft(true, counter(), counter()));
  EXPECT_EQ(right->table.columns.size(), 3u);
  EXPECT_EQ(right->table.selectedColumnIndex, 1);
  EXPECT_FALSE(await(grid({100}, 1).addColumnToRightOrLeft(true, counter(), counter())));

  auto only = grid({100}, 2).changeSelectedColumnIndex(0).removeSelectedColumn();
  ASSERT_TRUE(only);
  EXPECT_TRUE(only->table.columns.empty());
  EXPECT_EQ(only->table.rect.width(), 0);
  EXPECT_EQ(only->cells.size(), 2u);

  auto below = await(grid({100, 50}, 2).changeSelectedRowIndex(0).addRowOnTopOrBottom(true, counter()));
  ASSERT_TRUE(below);
  EXPECT_EQ(below->table.rows.size(), 3u);
  EXPECT_EQ(below->table.rows[1].cells[0].id, below->cells.keys()[0]);
  EXPECT_EQ(below->table.rect.height(), 90);

  TableElement coloured = grid({100}, 2).updateConfigs({.backgroundColor = Wrapped<Color>(Color(0xFF0000FF))});
  EXPECT_EQ(coloured.configs.backgroundColor, Color(0xFF0000FF));
  EXPECT_FALSE(coloured.cellMap.at(Tsid(100))->configs.backgroundColor);
  TableElement aligned = grid({100}, 2).changeSelectedRowIndex(1).updateConfigs({.vAlignment = VerticalAlignment::top});
  ASSERT_TRUE(aligned.rows[1].configs);
  EXPECT_EQ(aligned.rows[1].configs->vAlignment, VerticalAlignment::top);
  TableElement outside = grid({100}, 3).changeSelectedRowIndex(7);
  EXPECT_EQ(outside.selectedConfigs(), outside.configs);
  EXPECT_EQ(aligned.selectedConfigs(), *aligned.rows[1].configs);
}

}  // namespace
}  // namespace veltra::document_manager
