// A form's record open on one device of the user while the other device adds a related row: the row reaches the
// open record's table through the backend stand-in.

#include <gtest/gtest.h>

#include "two_devices_support.h"
#include "veltra/document_manager/form_document/main/records.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"

namespace veltra::document_manager {
namespace {

namespace ddm = dynamic_database_manager;
using persistence::testing::SyncedDevice;

class FormTwoDevicesTest : public ddm::test::TwoDevicesTest {
 protected:
  ~FormTwoDevicesTest() override { ddm::test::releaseUserTables({{a.get(), &onA}, {b.get(), &onB}}); }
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
  std::unique_ptr<ddm::test::UserTables> onA, onB;
};

TEST_F(FormTwoDevicesTest, ARelatedRowAddedOnOneDeviceShowsInTheOthersOpenRecord) {
  goLive();
  if (HasFatalFailure()) return;
  onA = std::make_unique<ddm::test::UserTables>(*a);
  onB = std::make_unique<ddm::test::UserTables>(*b);
  const Tsid players = onA->ids->next(), contracts = onA->ids->next();
  on(*a, [&] { return onA->repository->manager()->createTable("Players", players, Tsid(a->session.userId)); });
  on(*a, [&] { return onA->repository->manager()->createTable("Contracts", contracts, Tsid(a->session.userId)); });
  auto addColumn = [&](Tsid table, const std::string& name) {
    persistence::DynamicColumnProperty c(persistence::ColumnStatus::active, ddm::DynamicColumnType::text,
                                         core::currentDateTime(), Tsid(1), true, false, name, false, table, Tsid(1));
    return on(*a, [&] { return onA->service->addColumn(c); }).id;
  };
  const Tsid name = addColumn(players, "player");
  const Tsid term = addColumn(contracts, "term");
  const Tsid toPlayers = on(*a, [&] {
    return onA->service->addRelation(true, persistence::RelationType::manyToOne, "player", contracts, "t", players);
  }).id;
  const Tsid playerKey = on(*a, [&] { return onA->service->getTableJoins(contracts, {toPlayers}); }).nodes.at(0).sourceProperty;
  auto idOf = [&](Tsid table) {
    Tsid id;
    for (const auto& c : on(*a, [&] { return onA->service->getColumnsByTableIds({table}); }))
      if (c.system && c.name == "id") id = c.id;
    return id;
  };
  const Tsid playerId = idOf(players), contractId = idOf(contracts);
  ASSERT_TRUE(until([&] { return tableExistsOn(*b, players) && tableExistsOn(*b, contracts); }, std::chrono::seconds(60)));
  for (auto [tables, device] : {std::pair{onA.get(), a.get()}, std::pair{onB.get(), b.get()}}) {
    platform::async::Loop::Scope scope(device->loop);
    tables->source->watch();
  }
  auto insert = [&](Tsid table, persistence::DynamicColumnValues values) {
    persistence::DynamicTableValues all;
    all[table] = std::move(values);
    on(*a, [&] { return onA->rows->insertRow(persistence::DynamicTableRow(all), ddm::JoinMetadata{{}, {table}}).then([](auto) {}); });
  };
  const Tsid ana = onA->ids->next();
  insert(players, {{playerId, DynamicValue(ana)}, {name, DynamicValue("Ana")}});
  insert(contracts, {{contractId, DynamicValue(onA->ids->next())}, {term, DynamicValue("2025")}, {playerKey, DynamicValue(ana)}});

  // B opens the form over Players and watches the contracts of its one record.
  std::shared_ptr<Records> records = Records::create();
  ddm::DynamicTableDataViewPtr viewB;
  // Until B knows the tables, their columns and the relation, its view is refused.
  ASSERT_TRUE(until([&] {
    try {
      viewB = viewOn(*onB, *b, {name, term});
      on(*b, [&] { return records->init(viewB, players); });
    } catch (const std::exception&) {
      return false;
    }
    return records->records().size() == 1u && records->cache()->graph().vertexCount() == 2u;
  }, std::chrono::seconds(60)));
  std::string contractsPath;
  for (const auto& p : records->cache()->graph().vertices())
    if (p.tableId() == contracts) contractsPath = p.id();
  auto shown = std::make_shared<std::vector<std::size_t>>();
  platform::async::StreamSubscription sub;
  {
    platform::async::Loop::Scope scope(b->loop);
    sub = records->records().front()->createTableRelatedRowsStream(contractsPath).listen([shown](RowEntries rows) {
      shown->push_back(rows.size());
    });
  }
  ASSERT_TRUE(until([&] { return !shown->empty() && shown->back() == 1u; }, std::chrono::seconds(60)));
  insert(contracts, {{contractId, DynamicValue(onA->ids->next())}, {term, DynamicValue("2026")}, {playerKey, DynamicValue(ana)}});
  EXPECT_TRUE(until([&] { return !shown->empty() && shown->back() == 2u; }, std::chrono::seconds(60)));
  {
    platform::async::Loop::Scope scope(b->loop);
    sub.cancel().ignore();
  }
  on(*b, [&] { return records->dispose(); });
}

}  // namespace
}  // namespace veltra::document_manager
