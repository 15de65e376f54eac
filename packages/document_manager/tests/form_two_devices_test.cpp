// A form open on one device of the user while the other device changes it, through the backend stand-in: a related
// row added on the other device reaches the open record's table; a layout edited there reaches the open layout,
// and an edit made on the first device afterwards keeps it.

#include <gtest/gtest.h>

#include "two_devices_support.h"
#include "veltra/document_manager/form_document/main/records.h"
#include "veltra/document_manager/form_document/repository/form_repository.h"
#include "veltra/document_manager/form_document/working_area/ui_configs_bloc.h"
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


TEST_F(FormTwoDevicesTest, ALayoutEditedOnOneDeviceReachesTheOthersOpenLayoutAndItsNextEditKeepsIt) {
  goLive();
  if (HasFatalFailure()) return;
  onA = std::make_unique<ddm::test::UserTables>(*a);
  onB = std::make_unique<ddm::test::UserTables>(*b);
  const Tsid players = onA->ids->next(), contracts = onA->ids->next();
  on(*a, [&] { return onA->repository->manager()->createTable("Players", players, Tsid(a->session.userId)); });
  on(*a, [&] { return onA->repository->manager()->createTable("Contracts", contracts, Tsid(a->session.userId)); });
  auto repositoryOn = [](SyncedDevice& d, ddm::test::UserTables& t) {
    return std::make_shared<FormRepositoryImp>(FormRepositoryImp::Dependencies{d.logged, &t.locator, nullptr, nullptr});
  };
  auto repoA = repositoryOn(*a, *onA), repoB = repositoryOn(*b, *onB);
  FormDocument form;
  form.id = onA->ids->next();
  form.name = "Squad";
  form.format = persistence::FormatType::a4;
  form.dmDataSource.id = form.id;
  form.dmDataSource.name = "Squad";
  form.dmDataSource.sourceName = ds::kDynamicTablesDataSourceName;
  form.dmDataSource.mainTable = players;
  form.dmDataSource.tables = {players, contracts};
  form.dmDataSource.numberOfTables = 2;
  ASSERT_EQ(on(*a, [&] { return repoA->createFormTemplate(form); }), std::optional<Tsid>(form.id));
  FormUiConfigs first;
  first.maxRows.put(players, 5);
  first.maxRows.put(contracts, 5);
  on(*a, [&] { return repoA->updateFormTemplateUiConfigs(form.id, first); });
  form.uiConfigs = first;
  auto servicesOf = [](std::shared_ptr<FormRepositoryImp> repository) {
    UiConfigsServices s;
    s.watchFormUiConfigs = [repository](Tsid id) { return repository->watchFormTemplateUiConfigs(id); };
    s.updateFormTemplateUiConfigs = [repository](Tsid id, FormUiConfigs c) {
      return repository->updateFormTemplateUiConfigs(id, std::move(c));
    };
    return s;
  };
  std::shared_ptr<UiConfigsBloc> onScreenA, onScreenB;
  on(*a, [&] {
    onScreenA = std::make_shared<UiConfigsBloc>(form, servicesOf(repoA));
    return Future<void>::value();
  });

  // B opens the same layout once it has the template, and changes a table's rows and a column's label.
  auto storedOnB = [&] { return on(*b, [&] { return repoB->getFormTemplateUiConfigs(form.id); }); };
  auto layoutOnB = readUntil(*b, storedOnB, [&](const std::optional<FormUiConfigs>& c) {
    return c && c->maxRows.find(contracts) != nullptr;
  });
  ASSERT_TRUE(layoutOnB);
  FormDocument formOnB = form;
  formOnB.uiConfigs = *layoutOnB;
  const Tsid nameColumn = onA->ids->next();
  on(*b, [&] {
    onScreenB = std::make_shared<UiConfigsBloc>(formOnB, servicesOf(repoB));
    onScreenB->add<UpdateTableMaxRows>(contracts, 9);
    onScreenB->add<UpdateTableColumnLabel>(players, nameColumn, " Nome ", "player");
    return Future<void>::value();
  });
  EXPECT_TRUE(until([&] {
    return onScreenA->state().getMaxRows(contracts) == 9 &&
           onScreenA->state().getColumnLabel(players, nameColumn) == std::optional<std::string>("Nome");
  }, std::chrono::seconds(60)));
  EXPECT_EQ(onScreenA->state().getMaxRows(players), 5);

  // A's next edit is laid over what came from B: B sees its own change kept beside A's.
  on(*a, [&] {
    onScreenA->add<UpdateTableMaxRows>(players, 3);
    return Future<void>::value();
  });
  EXPECT_TRUE(until([&] {
    return onScreenB->state().getMaxRows(players) == 3 && onScreenB->state().getMaxRows(contracts) == 9 &&
           onScreenB->state().getColumnLabel(players, nameColumn) == std::optional<std::string>("Nome");
  }, std::chrono::seconds(60)));
  on(*a, [&] { return onScreenA->close(); });
  on(*b, [&] { return onScreenB->close(); });
}

}  // namespace
}  // namespace veltra::document_manager
