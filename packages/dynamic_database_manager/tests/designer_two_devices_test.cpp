// The designer open on one device of the user while the other device makes and deletes tables: everything travels
// through the backend stand-in and its event stream. A table made there appears in the designer and on its graph;
// the open table deleted there ends its details with the message.

#include <gtest/gtest.h>

#include "two_devices_support.h"
#include "veltra/dynamic_database_manager/designer/dynamic_database_manager_bloc.h"
#include "veltra/dynamic_database_manager/designer/table_graph.h"
#include "veltra/dynamic_database_manager/dynamic_tables_private_service.h"
#include "veltra/persistence/testing/stand_in_devices.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::dynamic_database_manager {
namespace {

using persistence::testing::SyncedDevice;

// One device's user-defined database as its window holds it.
struct DeviceTables : test::DeviceRepository {
  explicit DeviceTables(SyncedDevice& d)
      : DeviceRepository(d), service(std::make_shared<DynamicTablesPrivateService>(repository, d.broker)) {}
  std::shared_ptr<DynamicTablesPrivateService> service;
};

class DesignerTwoDevicesTest : public test::TwoDevicesTest {
 protected:
  ~DesignerTwoDevicesTest() override {
    if (bloc && b) {
      platform::async::Loop::Scope scope(b->loop);
      states.cancel().ignore();
      bloc->close().ignore();
      for (int i = 0; i < 50; ++i) b->loop.runOnce();
    }
    bloc.reset();
    onA.reset();
    onB.reset();
  }
  Tsid newTableOnA(const std::string& name) {
    const Tsid id = onA->ids->next();
    on(*a, [&] { return onA->repository->manager()->createTable(name, id, Tsid(a->session.userId)); });
    return id;
  }
  // B's designer container, as its page makes it (within B's loop).
  std::shared_ptr<DynamicDatabaseManagerBloc> designerOnB() {
    DynamicDatabaseManagerBloc::Dependencies deps;
    deps.service = onB->service;
    auto ids = onB->ids;
    deps.newId = [ids] { return Future<Tsid>::value(ids->next()); };
    deps.locale = [] { return core::Locale("en", "GB"); };
    return std::make_shared<DynamicDatabaseManagerBloc>(deps);
  }
  const DDMBlocModel* model() const { return bloc && bloc->state().isLoaded() ? &*bloc->state().model : nullptr; }

  std::unique_ptr<DeviceTables> onA, onB;
  std::shared_ptr<DynamicDatabaseManagerBloc> bloc;
  std::vector<DDMStateKind> kinds;
  std::string lastMessage;
  platform::async::StreamSubscription states;
};

TEST_F(DesignerTwoDevicesTest, TablesMadeAndDeletedOnTheOtherDeviceReachTheOpenDesigner) {
  goLive();
  if (HasFatalFailure()) return;
  onA = std::make_unique<DeviceTables>(*a);
  onB = std::make_unique<DeviceTables>(*b);
  const Tsid clubs = newTableOnA("Clubs");
  // B's designer, open before the next table is made.
  {
    platform::async::Loop::Scope scope(b->loop);
    bloc = designerOnB();
    states = bloc->stream().listen([this](DynamicDatabaseManagerState s) {
      kinds.push_back(s.kind);
      if (s.kind == DDMStateKind::tableDeletedDuringSync) lastMessage = s.message;
    });
    bloc->add<DDMInit>();
    bloc->add<ActivateAutomaticUIUpdates>();
  }
  ASSERT_TRUE(until([&] { return model() && model()->tables().count(clubs); })) << "the first table reached B";

  // The graph over B's designer, kept in step as its page keeps it.
  auto graph = platform::ui::ForceGraphController::create(nullptr);
  TableGraphNodes nodes;
  auto width = [](const DynamicTable&) { return 235.0; };
  nodes.sync(*graph, *model(), width);
  EXPECT_TRUE(nodes.keyOf(clubs));

  const Tsid stadiums = newTableOnA("Stadiums");
  ASSERT_TRUE(until([&] { return model() && model()->tables().count(stadiums); })) << "made on A, shown on B";
  nodes.sync(*graph, *model(), width);
  ASSERT_TRUE(nodes.keyOf(stadiums));
  EXPECT_NE(graph->node(*nodes.keyOf(stadiums)), nullptr) << "its card is on B's graph";
  EXPECT_EQ(model()->tables().at(stadiums).name, "Stadiums");

  // B opens Stadiums; A deletes it: B's details end with the message, and the table leaves the graph.
  {
    platform::async::Loop::Scope scope(b->loop);
    bloc->add<SelectTable>(stadiums);
  }
  ASSERT_TRUE(until([&] { return model() && model()->selectedTableId() == stadiums; }));
  on(*a, [&] { return onA->repository->manager()->softDeleteTable(stadiums); });
  ASSERT_TRUE(until([&] { return !lastMessage.empty(); })) << "the deletion reached B's open details";
  EXPECT_EQ(lastMessage, "The table you were viewing was deleted by another user.");
  ASSERT_TRUE(until([&] { return model() && !model()->tables().count(stadiums); }));
  EXPECT_FALSE(model()->selectedTableId());
  nodes.sync(*graph, *model(), width);
  EXPECT_FALSE(nodes.keyOf(stadiums));
  EXPECT_TRUE(nodes.keyOf(clubs)) << "the other table stays";
}

// Both devices rename the open table while the club's server is away; A comes back first and keeps its name. B's
// rename is refused, and the designer open on B shows A's name wherever it shows the table once B holds the club's
// rows again (its offline file replaced at the end of the initial sync after the refusal).
TEST_F(DesignerTwoDevicesTest, TheOpenTableRenamedOnBothShowsTheKeptNameOnTheDeviceWhoseRenameLost) {
  goLive();
  if (HasFatalFailure()) return;
  onA = std::make_unique<DeviceTables>(*a);
  onB = std::make_unique<DeviceTables>(*b);
  const Tsid clubs = newTableOnA("Clubs");
  {
    platform::async::Loop::Scope scope(b->loop);
    bloc = designerOnB();
    states = bloc->stream().listen([this](DynamicDatabaseManagerState s) { kinds.push_back(s.kind); });
    bloc->add<DDMInit>();
    bloc->add<ActivateAutomaticUIUpdates>();
  }
  ASSERT_TRUE(until([&] { return model() && model()->tables().count(clubs); }));
  {
    platform::async::Loop::Scope scope(b->loop);
    bloc->add<SelectTable>(clubs);
  }
  ASSERT_TRUE(until([&] { return model() && model()->selectedTableId() == clubs; }));
  auto stored = [&](SyncedDevice& d) {
    auto found = await<persistence::SqlRows>(d, [&] {
      return d.connections->offlineDatabase->select("SELECT name FROM dynamic_database__dynamic_tables WHERE id = " +
                                                    clubs.toDecimal());
    });
    return found.rows.empty() ? std::string() : found.rows.front().text("name").value_or("");
  };
  auto renameOnB = [&] {
    platform::async::Loop::Scope scope(b->loop);
    bloc->add<RenameTable>("Clubs of B");
  };
  auto bShows = [&](const std::string& name) {
    const auto* m = model();
    return m && m->loadedTable() && m->loadedTable()->name == name && m->tables().count(clubs) &&
           m->tables().at(clubs).name == name && m->allTables().count(clubs) && m->allTables().at(clubs).name == name;
  };

  setOnline(*a, false);
  setOnline(*b, false);
  ASSERT_TRUE(until([&] { return a->preparedOffline() && b->preparedOffline(); }));
  on(*a, [&] { return onA->repository->manager()->updateTableName(clubs, "Clubs of A"); });
  renameOnB();
  ASSERT_TRUE(until([&] { return bShows("Clubs of B"); }));
  setOnline(*a, true);
  ASSERT_TRUE(until([&] { return a->live(); })) << a->describe();
  setOnline(*b, true);
  ASSERT_TRUE(until([&] { return b->live() && stored(*b) == "Clubs of A"; })) << b->describe();
  EXPECT_TRUE(until([&] { return bShows("Clubs of A"); })) << "B's designer shows the kept name, list and details alike";
  EXPECT_EQ(model()->selectedTableId(), clubs) << "the table stays open";
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
