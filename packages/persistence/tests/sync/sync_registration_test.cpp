// The host window's registration builds the sync controller over the window's real services: the run waits for
// the log-in, prepares the encrypted offline file, and the consolidation runs only while the user works offline.

#include <gtest/gtest.h>

#include "sync_fakes.h"
#include "veltra/persistence/database/app_database.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/persistence/sync_controller/data_sync_processor.h"
#include "veltra/persistence/sync_controller/file_storage_app.h"
#include "veltra/persistence/sync_controller/squash/change_log_squash.h"
#include "veltra/persistence/sync_controller/sync_registration.h"
#include "veltra/persistence/testing/database_windows.h"
#include "veltra/platform/async/idle_pause.h"

namespace veltra::persistence::testing {
namespace {

using core::SyncEvent;

class SyncRegistrationTest : public ::testing::Test {
 protected:
  SyncRegistrationTest() {
    async::testing::failOnUnhandledErrors();
    onChangeLogsCommitted() = [](Tsid) {};
    async::Loop::Scope scope(loop);
    broker = registerWindowServices(main, dir.path());
    modes = std::make_shared<FakeModes>(broker);
    main.registerSingleton<core::ApplicationModes>(modes);
    registerPackage(main);
    persistence = locatorPersistence(main);
    connections = persistence->get<DatabaseConnections>();
    auto seen = notices;
    auto updates = databaseUpdates;
    subscription = broker->subscribe("Test", "sync-notices", core::eventTypes<core::SyncAppEvent, core::DatabaseUpdateEvent>())
                       .listen([seen, updates](core::EventPtr e) {
                         if (auto* s = dynamic_cast<const core::SyncAppEvent*>(e.get())) seen->push_back(*s->payload);
                         else ++*updates;
                       });
  }
  ~SyncRegistrationTest() override {
    {
      async::Loop::Scope scope(loop);
      subscription.cancel().ignore();
    }
    logOut();
    {
      async::Loop::Scope scope(loop);
      main.reset();
    }
    loop.runUntilIdle();
    onChangeLogsCommitted() = nullptr;
  }

  // Runs the loop (the workers post back on their own time) until done() holds.
  bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    async::testing::IdlePause pause;
    while (!done()) {
      bool ran = loop.runOnce();
      if (!ran && std::chrono::steady_clock::now() > deadline) return false;
      pause.after(ran);
    }
    return true;
  }
  void settle() {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    async::testing::IdlePause pause;
    while (std::chrono::steady_clock::now() < until) pause.after(loop.runOnce());
  }
  template <class T>
  auto await(const std::function<Future<T>()>& start) {
    std::optional<Future<T>> f;
    {
      async::Loop::Scope scope(loop);
      f.emplace(start());
    }
    struct Pumped {
      async::Loop& loop;
    } pumped{loop};
    return pump(std::vector<Pumped*>{&pumped}, *f);
  }
  void logIn() {
    {
      async::Loop::Scope scope(loop);
      broker->publish<core::LoggedInEvent>(Tsid(kUser));
    }
    ASSERT_TRUE(pumpUntil([&] { return connections->userId().has_value(); }));
    settle();
  }
  void logOut() {
    {
      async::Loop::Scope scope(loop);
      broker->publish<core::LoggedOutEvent>();
    }
    pumpUntil([&] { return !connections->userId().has_value(); });
    settle();
  }
  void addUpdate(std::int64_t id, const char* from, const char* to) {
    auto db = connections->offlineDatabase;
    Json changes{{"name", Json{{"oldValue", from}, {"newValue", to}}}};
    await<void>([&] {
      std::function<Future<void>()> body = [db, id, changes]() {
        return db->customStatement(
            "INSERT INTO persistence__change_logs (id, kind, \"table\", transaction_id, object_primary_key, changes, "
            "version_hash, schema_version) VALUES (?, 'UPDATE', 'dossier__folder', ?, '{\"id\":1}', ?, ?, 19)",
            sqlArgs(id, id, changes.dump(), "h" + std::to_string(id)));
      };
      return db->transaction<void>(std::move(body));
    });
  }
  std::vector<std::int64_t> changeLogIds() {
    auto db = connections->offlineDatabase;
    auto rows = await<SqlRows>([&] { return db->select("SELECT id FROM persistence__change_logs ORDER BY id", {}); });
    std::vector<std::int64_t> out;
    for (const auto& r : rows.rows) out.push_back(*r.integer("id"));
    return out;
  }

  TempDir dir;
  std::shared_ptr<async::FakeClock> clock = std::make_shared<async::FakeClock>();
  async::Loop loop{clock};
  platform::locator::Locator main;
  std::shared_ptr<core::EventBroker> broker;
  std::shared_ptr<FakeModes> modes;
  std::shared_ptr<platform::locator::Locator> persistence;
  std::shared_ptr<DatabaseConnections> connections;
  std::shared_ptr<std::vector<SyncEvent>> notices = std::make_shared<std::vector<SyncEvent>>();
  std::shared_ptr<int> databaseUpdates = std::make_shared<int>(0);
  async::StreamSubscription subscription;
};

TEST_F(SyncRegistrationTest, TheRunWaitsForTheLogInPreparesTheOfflineFileAndConsolidatesUntilLogOut) {
  ASSERT_TRUE(persistence->isRegistered<SyncController>());
  auto controller = persistence->get<SyncController>();
  // Commits reach the controller: it is the intake the change-logging connection asks for.
  EXPECT_EQ(std::dynamic_pointer_cast<SyncController>(persistence->get<ChangeLogsIntake>()), controller);
  EXPECT_TRUE(persistence->isRegistered<DataSyncProcessor>());
  auto scheduler = persistence->get<ChangeLogSquashScheduler>();

  // A first session leaves an offline file with two updates of one record, and no run (no mode change yet).
  logIn();
  await<void>([&] { return connections->createDatabaseConnection(DatabaseMode::offline); });
  addUpdate(1, "a", "b");
  addUpdate(2, "b", "c");
  logOut();
  EXPECT_TRUE(notices->empty());

  // A mode change without a session waits for the next log-in, which then runs it once.
  {
    async::Loop::Scope scope(loop);
    modes->announce();
  }
  settle();
  EXPECT_TRUE(notices->empty());
  logIn();
  ASSERT_TRUE(pumpUntil([&] { return notices->size() >= 2 && *databaseUpdates >= 1; }));
  settle();
  EXPECT_EQ(*notices, (std::vector<SyncEvent>{SyncEvent::lock, SyncEvent::unlock}));
  EXPECT_EQ(*databaseUpdates, 1);
  EXPECT_NE(connections->offlineDatabase, nullptr);
  EXPECT_FALSE(controller->onlineSyncRunning());

  // Offline, the consolidation runs every 300 s on the prepared file.
  ASSERT_TRUE(scheduler->isStarted());
  {
    async::Loop::Scope scope(loop);
    loop.advance(ChangeLogSquashScheduler::kInterval);
  }
  ASSERT_TRUE(pumpUntil([&] { return !scheduler->isRunning() && changeLogIds().size() == 1; }));
  EXPECT_EQ(changeLogIds(), std::vector<std::int64_t>{2});

  // The log-out closes the files and stops it; so does the start of every run.
  logOut();
  EXPECT_FALSE(scheduler->isStarted());
  EXPECT_EQ(connections->offlineDatabase, nullptr);
}

struct SyncRegistrationWithoutBackendTest : async::testing::LoopFixture {};

TEST_F(SyncRegistrationWithoutBackendTest, AWindowWithoutModesOrClientsGetsNoController) {
  platform::locator::Locator main;
  main.registerSingleton<core::EventBroker>(core::makeEventBroker());
  registerPackage(main);
  auto persistence = locatorPersistence(main);
  EXPECT_FALSE(persistence->isRegistered<SyncController>());
  EXPECT_FALSE(persistence->isRegistered<ChangeLogsIntake>());
  // The consolidation is still there for the offline work of such a window.
  EXPECT_TRUE(persistence->isRegistered<ChangeLogSquashScheduler>());
  main.reset();
}

TEST_F(SyncRegistrationWithoutBackendTest, TheUserFoldersArePrivateAndNeedASession) {
  platform::locator::Locator main;
  auto broker = core::makeEventBroker();
  main.registerSingleton<core::EventBroker>(broker);
  auto credentials = std::make_shared<Credentials>();
  credentials->value = {Tsid(kUser), "folders key"};
  main.registerSingleton<core::DatabaseSessionCredentialsProvider>(credentials);
  main.registerFactory<Tsid>([] { return std::make_shared<Tsid>(kTenant); }, core::tenantIdKeyForLocator);
  registerPackage(main);
  auto storage = std::dynamic_pointer_cast<FileStorageApp>(main.get<DatabaseFileStorage>());
  ASSERT_TRUE(storage);
  const fs::path base = storage->getBaseDir().result();
  EXPECT_EQ(base.filename(), "veltra");
  // Nobody is signed in: there is no user folder to give.
  EXPECT_THROW(storage->getUserBaseDir().result(), DatabaseFileException);

  broker->publish<core::LoggedInEvent>(Tsid(kUser));
  loop.runUntilIdle();
  const std::string tail = std::to_string(kUser) + "/" + std::to_string(kTenant);
  for (fs::path dir : {fs::path(storage->getUserBaseDir().result()), fs::path(storage->getTempDir().result())}) {
    EXPECT_TRUE(dir.string().size() > tail.size() && dir.string().ends_with(tail)) << dir;
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all) << dir;
    std::error_code ec;
    fs::remove_all(dir.parent_path(), ec);
  }
  EXPECT_EQ(fs::path(storage->getUserBaseDir().result()).parent_path().parent_path(), base);
  fs::remove_all(base / std::to_string(kUser));
  main.reset();
}

}  // namespace
}  // namespace veltra::persistence::testing
