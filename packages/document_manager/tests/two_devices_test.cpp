// A data-bound cell of a document on one device of the user while the other device changes the same record: the
// change reaches the cell through the backend stand-in, and a number typed into the cell reaches the other device.

#include <gtest/gtest.h>

#include "two_devices_support.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/utils/cell_values.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"

namespace veltra::document_manager {
namespace {

namespace ddm = dynamic_database_manager;
namespace ds = persistence::data_sources;
using persistence::testing::SyncedDevice;

class DocumentTwoDevicesTest : public ddm::test::TwoDevicesTest {
 protected:
  ~DocumentTwoDevicesTest() override { ddm::test::releaseUserTables({{a.get(), &onA}, {b.get(), &onB}}); }
  bool tableExistsOn(SyncedDevice& d, Tsid table) {
    auto rows = on(d, [&] {
      return d.connections->offlineDatabase->select("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
                                                    persistence::sqlArgs(persistence::dynamicTableName(table)));
    });
    return !rows.rows.empty();
  }
  ddm::DynamicTableDataViewPtr viewOn(ddm::test::UserTables& tables, SyncedDevice& d, std::vector<Tsid> columns) {
    ddm::DynamicDataViewDefinition definition;
    definition.id = tables.ids->next();
    definition.columnIds = std::move(columns);
    definition.name = "squad";
    definition.transient = true;
    return on(d, [&] { return ddm::DynamicTableDataView::build(tables.source, definition, true); });
  }
  // The goals cell of the one row a device's view shows, none while it shows no row.
  ds::DataViewCellPtr goalsCell(const ddm::DynamicTableDataViewPtr& view, SyncedDevice& d, Tsid goals) {
    auto rows = on(d, [&] { return view->getTabularRows(); });
    if (rows.size() != 1) return nullptr;
    for (const auto& cell : rows.front()->cells()) {
      if (cell->columnId() == goals) return cell;
    }
    return nullptr;
  }
  // A's document cell bound to the goals cell of its view.
  CellElement goalsElement(const ds::DataViewCellPtr& cell) {
    CellFromValueArgs args;
    args.dataViewCell = cell;
    args.dataViewColumnId = cell->columnId();
    args.containerId = Tsid(1);
    args.dmDataViewId = Tsid(30);
    args.id = Tsid(700);
    args.columnType = persistence::ColumnType::number;
    return on(*a, [args] { return createCellElementFromValue(args); });
  }
  static std::string shownText(const CellElement& element) {
    return extractStoredDeltaPlainText(element.configs.quillController, "test").value_or("?");
  }
  // The cell's text once refreshed from the data-view cell it holds.
  std::string refreshedText(const CellElement& element) {
    return shownText(on(*a, [element] { return replaceValueByCell(element); }));
  }

  std::unique_ptr<ddm::test::UserTables> onA, onB;
};

TEST_F(DocumentTwoDevicesTest, ARecordChangedOnOneDeviceShowsInTheOthersCellAndATypedNumberTravelsBack) {
  goLive();
  if (HasFatalFailure()) return;
  onA = std::make_unique<ddm::test::UserTables>(*a);
  onB = std::make_unique<ddm::test::UserTables>(*b);
  const Tsid players = onA->ids->next();
  on(*a, [&] { return onA->repository->manager()->createTable("Players", players, Tsid(a->session.userId)); });
  auto addColumn = [&](const std::string& name, ddm::DynamicColumnType type) {
    persistence::DynamicColumnProperty c(persistence::ColumnStatus::active, type, core::currentDateTime(), Tsid(1),
                                         true, false, name, false, players, Tsid(1));
    return on(*a, [&] { return onA->service->addColumn(c); }).id;
  };
  const Tsid name = addColumn("player", ddm::DynamicColumnType::text);
  const Tsid goals = addColumn("goals", ddm::DynamicColumnType::number);
  ASSERT_TRUE(until([&] { return tableExistsOn(*b, players); }, std::chrono::seconds(60)));
  for (auto [tables, device] : {std::pair{onA.get(), a.get()}, std::pair{onB.get(), b.get()}}) {
    platform::async::Loop::Scope scope(device->loop);
    tables->source->watch();
  }
  auto knows = [&](ddm::test::UserTables& tables, SyncedDevice& d) {
    for (const auto& t : on(d, [&] { return tables.source->getSchemaTables(false); })) {
      bool hasName = false, hasGoals = false;
      for (const auto& c : t->columns()) {
        hasName = hasName || c->id == name;
        hasGoals = hasGoals || c->id == goals;
      }
      if (hasName && hasGoals) return true;
    }
    return false;
  };
  ASSERT_TRUE(until([&] { return knows(*onA, *a) && knows(*onB, *b); }, std::chrono::seconds(60)));
  Tsid idColumn;
  for (const auto& c : on(*a, [&] { return onA->service->getColumnsByTableIds({players}); })) {
    if (c.system && c.name == "id") idColumn = c.id;
  }
  const Tsid ana = onA->ids->next();
  persistence::DynamicTableValues values;
  values[players] = {{idColumn, DynamicValue(ana)}, {name, DynamicValue("Ana")}, {goals, DynamicValue(std::int64_t(12))}};
  on(*a, [&] { return onA->rows->insertRow(persistence::DynamicTableRow(values), ddm::JoinMetadata{{}, {players}}).then([](auto) {}); });

  auto viewA = viewOn(*onA, *a, {name, goals});
  auto viewB = viewOn(*onB, *b, {name, goals});
  ASSERT_TRUE(until([&] { return goalsCell(viewB, *b, goals) != nullptr; }, std::chrono::seconds(60)));
  auto cellA = goalsCell(viewA, *a, goals);
  ASSERT_TRUE(cellA);
  const CellElement shownOnA = goalsElement(cellA);
  EXPECT_EQ(shownText(shownOnA), "12");
  ASSERT_TRUE(shownOnA.dataViewDetails);
  EXPECT_EQ(shownOnA.dataViewDetails->dataViewCell, cellA);

  // B changes the record; refreshing A's document cell over the live cell it holds shows the new value.
  auto cellB = goalsCell(viewB, *b, goals);
  on(*b, [&] { return cellB->updateValue(DynamicValue(std::int64_t(20))); });
  ASSERT_TRUE(until([&] { return refreshedText(shownOnA) == "20"; }, std::chrono::seconds(60)));
  EXPECT_EQ(shownText(shownOnA), "12");  // the cell is a value: the refresh made a new one

  // A number typed into A's cell reaches B.
  auto typed = createValueFromString("7", CellType::number);
  ASSERT_TRUE(typed);
  auto current = goalsCell(viewA, *a, goals);
  on(*a, [&] { return current->updateValue(*typed); });
  EXPECT_TRUE(until([&] {
    auto fresh = goalsCell(viewB, *b, goals);
    return fresh && std::holds_alternative<DynamicValue>(fresh->value()) &&
           std::get<DynamicValue>(fresh->value()) == DynamicValue(std::int64_t(7));
  }, std::chrono::seconds(60)));
}

}  // namespace
}  // namespace veltra::document_manager
