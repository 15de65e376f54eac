// A data-view table over the user-defined tables of a real encrypted file, a multi-value column among its columns:
// its cells made from the view's live cells, stored as element rows and metadata, and read back over the same live
// cells, give an equal table.

#include <gtest/gtest.h>

#include "data_view_fixture.h"
#include "veltra/document_manager/utils/cell_values.h"
#include "veltra/document_manager/utils/conversion_from_persistence.h"

namespace veltra::document_manager {
namespace {

namespace fixture = dynamic_database_manager::test_support;
using persistence::DynamicColumnType;

class DataViewTableTest : public fixture::DataViewTest {
 protected:
  Tsid tagsColumn() {
    persistence::DynamicColumnProperty c(persistence::ColumnStatus::active, DynamicColumnType::text,
                                         core::currentDateTime(), Tsid(1), true, false, "tags", false, players, Tsid(1),
                                         std::int64_t(3));
    return run([&] { return service->addColumn(c); }).id;
  }
};

// The stored row of an element, its JSON columns read back from their text as the file keeps them.
persistence::FreeDocElement storedRow(const TemplateElement& e) {
  persistence::FreeDocElement row;
  row.id = e.id;
  row.rect = e.rect;
  row.type = e.kind() == ElementKind::cell ? persistence::ElementType::cell : persistence::ElementType::table;
  row.config = JsonObject(Json::parse(e.configs.toJson().dump()));
  row.containerId = e.containerId;
  row.dmDataViewId = e.dmDataViewId();
  row.metadata = persistence::ElementMetadata::fromJson(Json::parse(e.metadataToPersistence().toJson().dump()));
  return row;
}

TEST_F(DataViewTableTest, ATableOverLiveCellsWithAMultiValueColumnReadsBackEqual) {
  Tsid tags = tagsColumn();
  Tsid fc = club("FC");
  using persistence::DynamicList;
  addRow(players, {{playerName, DynamicValue("Ana")}, {goalsColumn, DynamicValue(std::int64_t(3))}, {clubKey, fc},
                   {tags, DynamicValue(DynamicList{DynamicValue("left"), DynamicValue("fast")})}});
  addRow(players, {{playerName, DynamicValue("Rui")}, {goalsColumn, DynamicValue(std::int64_t(7))}, {clubKey, fc},
                   {tags, DynamicValue(DynamicList{DynamicValue("tall")})}});
  auto v = view({playerName, goalsColumn, tags});
  auto rows = run([&] { return v->getTabularRows(); });
  ASSERT_EQ(rows.size(), 2u);

  const Tsid dmView(30), container(1);
  const std::vector<Tsid> shown{playerName, goalsColumn, tags};
  TableElement table;
  table.id = Tsid(70);
  table.containerId = container;
  table.configs = GeneralConfigs::table(false);
  table.dmDataViewIdField = dmView;
  table.maxNumberOfVisibleRows = 5;
  std::map<Tsid, Tsid> byColumn;
  for (std::size_t c = 0; c < shown.size(); ++c) {
    Tsid tableColumn(900 + static_cast<std::int64_t>(c));
    table.columns.push_back(tableColumn);
    table.headersWidths.emplace_back(tableColumn, 120);
    byColumn[shown[c]] = tableColumn;
    CellElement header = CellElement::init({.containerId = container, .id = tableColumn,
                                            .configs = GeneralConfigs::tableCells(false, "h" + std::to_string(c))});
    header.dataViewDetails = DataViewDetails{.dmDataViewId = dmView, .dataViewColumnId = shown[c], .isHeader = true};
    header.overridden = true;
    table.headersMap.put(tableColumn, Shared<CellElement>(header));
  }
  table.dmColumnIdByDataViewColumnId = byColumn;
  std::int64_t nextCell = 7000;
  std::map<Tsid, persistence::data_sources::DataViewCellPtr> liveById;
  for (const auto& row : rows) {
    TableElementRow tableRow;
    tableRow.dataViewRow = row;
    for (std::size_t c = 0; c < shown.size(); ++c) {
      persistence::data_sources::DataViewCellPtr live;
      for (const auto& cell : row->cells()) {
        if (cell->columnId() == shown[c]) live = cell;
      }
      ASSERT_TRUE(live) << "no live cell for column " << c;
      CellFromValueArgs a;
      a.dataViewCell = live;
      a.dataViewColumnId = shown[c];
      a.containerId = container;
      a.dmDataViewId = dmView;
      a.id = Tsid(nextCell++);
      a.columnType = c == 1 ? ColumnType::number : ColumnType::text;
      if (shown[c] == tags) a.multiValueIndex = 0;
      a.metadata = JsonObject(Json{{"row", row->rowId()}});
      CellElement cell = run([a] { return createCellElementFromValue(a); });
      cell.dataViewDetails->dataViewRowId = row->rowId();
      liveById[cell.id] = live;
      tableRow.cells.push_back({cell.id, table.columns[c], std::nullopt, std::nullopt});
      table.cellMap.put(cell.id, Shared<CellElement>(cell));
    }
    table.rows.push_back(std::move(tableRow));
  }
  table.rect = Rect::fromLTWH(10, 10, 360, 3 * 30.0);
  const CellElement& firstTags = *table.cellMap.at(table.rows[0].cells[2].id);
  EXPECT_EQ(firstTags.type, CellType::text);
  EXPECT_EQ(firstTags.configs.replaceAllTextInController("left"), firstTags.configs);

  persistence::FreeDocElement tableRowStored = storedRow(table);
  const auto& m = tableRowStored.metadata;
  std::map<Tsid, CellElement> cells;
  for (const auto& ids : *m.matrixIds) {
    for (Tsid id : ids) {
      auto stored = storedRow(*table.cellMap.at(id));
      auto live = liveById.at(id);
      CellElement original = *table.cellMap.at(id);
      cells[id] = run([stored, live, original] {
        return convertCellElementFromPersistence(stored, false, false,
                                                 {.cell = live, .column = original.dataViewDetails->columnMetadata});
      });
    }
  }
  OrderedMap<Shared<CellElement>> headers;
  for (Tsid column : *m.columnIds) {
    headers.put(column, Shared<CellElement>(convertStaticCellElementFromPersistence(
                            storedRow(*table.headersMap.at(column)), false, false, {.columnName = "ignored"})));
  }
  std::vector<std::shared_ptr<persistence::data_sources::DataViewRow>> shownRows(rows.begin(), rows.end());
  platform::logging::Logger logger("data_view_table_test");
  TableElement back = convertDVTableElementFromPersistence(cells, {}, shownRows, tableRowStored, headers, logger,
                                                           *m.matrixIds, std::nullopt);
  EXPECT_EQ(back, table);
}

}  // namespace
}  // namespace veltra::document_manager
