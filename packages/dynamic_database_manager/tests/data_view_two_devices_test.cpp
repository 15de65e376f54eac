// A data view over three joined user-defined tables on one device of the user while the other device makes the
// tables and writes their rows: everything travels through the backend stand-in and its event stream, the viewing
// device makes the tables from their design rows, and its view follows each insert, update and delete.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "two_devices_support.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_tables_data_source.h"
#include "veltra/dynamic_database_manager/dynamic_tables_service.h"
#include "veltra/persistence/testing/stand_in_devices.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::dynamic_database_manager {
namespace {

namespace ds = persistence::data_sources;
using persistence::DynamicColumnValues;
using persistence::DynamicValue;
using persistence::testing::SyncedDevice;
using ViewOperation = ds::DataViewOperationType;

class DataViewTwoDevicesTest : public test::TwoDevicesTest {
 protected:
  ~DataViewTwoDevicesTest() override { test::releaseUserTables({{a.get(), &onA}, {b.get(), &onB}}); }

  Tsid newTable(const std::string& name) {
    const Tsid id = onA->ids->next();
    on(*a, [&] { return onA->repository->manager()->createTable(name, id, Tsid(a->session.userId)); });
    return id;
  }
  Tsid addColumn(Tsid table, const std::string& name, DynamicColumnType type = DynamicColumnType::text) {
    DynamicColumnProperty c(persistence::ColumnStatus::active, type, core::currentDateTime(), Tsid(1), true, false,
                            name, false, table, Tsid(1));
    return on(*a, [&] { return onA->service->addColumn(c); }).id;
  }
  // A many-to-one relation; the key column it put into its source table.
  Tsid relate(Tsid source, Tsid target, const std::string& name) {
    auto relation =
        on(*a, [&] { return onA->service->addRelation(true, RelationType::manyToOne, name, source, "t", target); });
    auto joins = on(*a, [&] { return onA->service->getTableJoins(source, {relation.id}); });
    return joins.nodes.at(0).sourceProperty;
  }
  Tsid idColumnOf(test::UserTables& tables, SyncedDevice& d, Tsid table) {
    for (const auto& c : on(d, [&] { return tables.service->getColumnsByTableIds({table}); }))
      if (c.system && c.name == "id") return c.id;
    ADD_FAILURE() << "no id column";
    return Tsid(0);
  }
  // One row of one table written on A as its user writes it: one change-logged transaction.
  enum class Write { insert, update, remove };
  void writeOnA(Write kind, Tsid table, DynamicColumnValues values) {
    persistence::DynamicTableValues t;
    t[table] = std::move(values);
    persistence::DynamicTableRow row(t);
    JoinMetadata alone{{}, {table}};
    on(*a, [&] {
      switch (kind) {
        case Write::insert:
          return onA->rows->insertRow(row, alone).then([](auto) {});
        case Write::update:
          return onA->rows->updateRow(row, alone).then([](auto) {});
        default:
          return onA->rows->deleteRow(row, alone).then([](auto) {});
      }
    });
  }
  bool tableExistsOn(SyncedDevice& d, Tsid table) {
    auto rows = on(d, [&] {
      return d.connections->offlineDatabase->select("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
                                                    persistence::sqlArgs(persistence::dynamicTableName(table)));
    });
    return !rows.rows.empty();
  }

  std::unique_ptr<test::UserTables> onA, onB;
};

std::vector<std::pair<ViewOperation, std::string>> rowEvents(const std::vector<ds::DataViewEventPtr>& events,
                                                            std::size_t from) {
  std::vector<std::pair<ViewOperation, std::string>> out;
  for (std::size_t i = from; i < events.size(); ++i)
    if (auto e = std::dynamic_pointer_cast<const ds::RowsUpdatedDataViewEvent>(events[i]))
      out.emplace_back(e->operationType, e->rowId.value_or(""));
  return out;
}

TEST_F(DataViewTwoDevicesTest, TheViewOnOneDeviceFollowsTheRowsTheOtherWrites) {
  goLive();
  if (HasFatalFailure()) return;
  onA = std::make_unique<test::UserTables>(*a);
  onB = std::make_unique<test::UserTables>(*b);

  // A designs Contracts -> Players -> Clubs.
  const Tsid clubs = newTable("Clubs"), players = newTable("Players"), contracts = newTable("Contracts");
  const Tsid clubName = addColumn(clubs, "club"), playerName = addColumn(players, "player"),
             goals = addColumn(players, "goals", DynamicColumnType::number), term = addColumn(contracts, "term");
  const Tsid playerKey = relate(contracts, players, "player"), clubKey = relate(players, clubs, "club");
  ASSERT_TRUE(until([&] { return tableExistsOn(*b, clubs) && tableExistsOn(*b, players) && tableExistsOn(*b, contracts); },
                    std::chrono::seconds(60)))
      << "B made the tables from their design rows";
  // B follows the changes that reach its database; its schema ends as A's: the same tables with the same columns.
  {
    platform::async::Loop::Scope scope(b->loop);
    onB->source->watch();
  }
  auto schemaOn = [&](test::UserTables& tables, SyncedDevice& d) {
    std::map<std::string, std::set<Tsid>> out;
    for (const auto& t : on(d, [&] { return tables.source->getSchemaTables(false); }))
      for (const auto& c : t->columns()) out[t->name()].insert(c->id);
    return out;
  };
  const auto designed = schemaOn(*onA, *a);
  ASSERT_EQ(designed.size(), 3u);
  ASSERT_TRUE(until([&] { return schemaOn(*onB, *b) == designed; }))
      << "B's tables: " << ::testing::PrintToString(schemaOn(*onB, *b));

  // B's view over the three tables, following the changes that reach its database.
  DynamicDataViewDefinition definition;
  definition.id = onB->ids->next();
  definition.columnIds = {term, playerName, goals, clubName};
  definition.name = "squad";
  definition.transient = true;
  auto view = on(*b, [&] { return DynamicTableDataView::build(onB->source, definition, true); });
  auto events = std::make_shared<std::vector<ds::DataViewEventPtr>>();
  platform::async::StreamSubscription listening;
  {
    platform::async::Loop::Scope scope(b->loop);
    listening = view->watch().listen([events](ds::DataViewEventPtr e) { events->push_back(std::move(e)); });
  }
  EXPECT_TRUE(on(*b, [&] { return view->getTabularRows(); }).empty());

  const Tsid clubIdA = idColumnOf(*onA, *a, clubs), playerIdA = idColumnOf(*onA, *a, players),
             contractIdA = idColumnOf(*onA, *a, contracts);
  const Tsid benfica = onA->ids->next(), ana = onA->ids->next(), rui = onA->ids->next();
  const Tsid anaContract = onA->ids->next(), ruiContract = onA->ids->next();
  writeOnA(Write::insert, clubs, {{clubIdA, DynamicValue(benfica)}, {clubName, DynamicValue("Benfica")}});
  writeOnA(Write::insert, players,
           {{playerIdA, DynamicValue(ana)}, {playerName, DynamicValue("Ana")}, {goals, DynamicValue(std::int64_t(12))},
            {clubKey, DynamicValue(benfica)}});
  writeOnA(Write::insert, players,
           {{playerIdA, DynamicValue(rui)}, {playerName, DynamicValue("Rui")}, {goals, DynamicValue(std::int64_t(3))},
            {clubKey, DynamicValue(benfica)}});

  // What B's view shows: term, player, goals and club of each contract, sorted.
  auto shown = [&] {
    std::vector<std::string> out;
    for (const auto& r : on(*b, [&] { return view->getTabularRows(); })) {
      auto row = std::static_pointer_cast<DynamicDataViewTabularRow>(r);
      std::string line;
      for (auto [table, column] : {std::pair{contracts, term}, std::pair{players, playerName},
                                   std::pair{players, goals}, std::pair{clubs, clubName}}) {
        auto v = row->read(table, column);
        line += (line.empty() ? "" : " ") + (v.is<std::string>() ? v.get<std::string>() : persistence::describe(v));
      }
      out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  struct Step {
    const char* name;
    std::function<void()> write;
    std::vector<std::string> rows;
    ViewOperation event;
  };
  const std::vector<Step> steps{
      {"a contract comes in",
       [&] {
         writeOnA(Write::insert, contracts,
                  {{contractIdA, DynamicValue(anaContract)}, {term, DynamicValue("2027")}, {playerKey, DynamicValue(ana)}});
       },
       {"2027 Ana 12 Benfica"}, ViewOperation::insert},
      {"a second one",
       [&] {
         writeOnA(Write::insert, contracts,
                  {{contractIdA, DynamicValue(ruiContract)}, {term, DynamicValue("2026")}, {playerKey, DynamicValue(rui)}});
       },
       {"2026 Rui 3 Benfica", "2027 Ana 12 Benfica"}, ViewOperation::insert},
      {"a joined row changes",
       [&] {
         writeOnA(Write::update, players,
                  {{playerIdA, DynamicValue(ana)}, {playerName, DynamicValue("Ana Maria")},
                   {goals, DynamicValue(std::int64_t(13))}, {clubKey, DynamicValue(benfica)}});
       },
       {"2026 Rui 3 Benfica", "2027 Ana Maria 13 Benfica"}, ViewOperation::update},
      {"a contract goes",
       [&] { writeOnA(Write::remove, contracts, {{contractIdA, DynamicValue(ruiContract)}}); },
       {"2027 Ana Maria 13 Benfica"}, ViewOperation::delete_},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const auto before = events->size();
    step.write();
    ASSERT_TRUE(until([&] {
      for (const auto& [op, id] : rowEvents(*events, before))
        if (op == step.event) return true;
      return false;
    })) << "B's view was not told; it shows " << ::testing::PrintToString(shown());
    ASSERT_TRUE(until([&] { return shown() == step.rows; }, std::chrono::seconds(20)))
        << ::testing::PrintToString(shown());
  }
  {
    platform::async::Loop::Scope scope(b->loop);
    listening.cancel().ignore();
  }

  // The stand-in holds each row as both devices hold it (the version hash of the row is the same everywhere), and
  // none that is gone: a new device would start from its file with the same rows.
  auto r = control().Get("/control/version-hashes?tenant=" + std::to_string(a->session.tenantId));
  ASSERT_TRUE(r && r->status == 200);
  const auto held = nlohmann::json::parse(r->body);
  EXPECT_EQ(held["mismatches"], nlohmann::json::array());
  struct Kept {
    Tsid table, idColumn, id;
  };
  const std::vector<Kept> kept{{clubs, clubIdA, benfica}, {players, playerIdA, ana}, {players, playerIdA, rui},
                               {contracts, contractIdA, anaContract}, {contracts, contractIdA, ruiContract}};
  for (const auto& row : kept) {
    const auto table = persistence::dynamicTableName(row.table);
    const auto key = "column_" + row.idColumn.toDecimal();
    std::string onStandIn = "<none>";
    for (const auto& record : held["records"])
      if (record["table"] == table && record["primaryKey"] == nlohmann::json{{key, row.id.toLong()}})
        onStandIn = record["versionHash"];
    for (auto* d : {a.get(), b.get()}) {
      SCOPED_TRACE(d->session.deviceId + " " + table + " " + row.id.toDecimal());
      auto hash = on(*d, [&] {
        return d->hashes->getCurrentRecordVersionHash(persistence::DatabaseMode::offline, table,
                                                      persistence::Json{{key, row.id.toLong()}});
      });
      EXPECT_EQ(hash.value_or("<none>"), onStandIn);
    }
  }
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
