#include "veltra/persistence/testing/database_windows.h"

#include <random>

#include "veltra/core/events_broker/event.h"

namespace veltra::persistence::testing {

TempDir::TempDir() {
  std::random_device rd;
  path_ = fs::temp_directory_path() / ("veltra-db-" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

Future<std::string> FakeStorage::getBaseDir() { return Future<std::string>::value(base_.string()); }

Future<std::string> FakeStorage::getUserBaseDir() {
  auto dir = base_ / std::to_string(user_) / std::to_string(tenant_);
  fs::create_directories(dir);
  return Future<std::string>::value(dir.string());
}

fs::path FakeStorage::userDir() const { return base_ / std::to_string(user_) / std::to_string(tenant_); }

void Intake::addChangeLogs(Tsid id) { received.push_back(id); }

Future<core::DatabaseSessionCredentials> Credentials::getSessionCredentials() {
  if (!available) {
    return Future<core::DatabaseSessionCredentials>::failWith(
        core::DatabaseSessionCredentialsNotAvailableException::noUserProfile());
  }
  return Future<core::DatabaseSessionCredentials>::value(value);
}

Future<void> createChangeLogTable(std::shared_ptr<QueryExecutor> db) {
  co_await db->runCustom(
      "CREATE TABLE IF NOT EXISTS persistence__change_logs (id INTEGER NOT NULL PRIMARY KEY, creation_date INTEGER "
      "NOT NULL DEFAULT (unixepoch('now', 'subsec') * 1000000), kind TEXT NOT NULL, \"table\" TEXT NOT NULL, "
      "transaction_id INTEGER NULL, object_primary_key TEXT NOT NULL, changes TEXT NOT NULL, version_hash TEXT "
      "NULL, schema_version INTEGER NOT NULL, squashed_at INTEGER NULL)",
      {});
}

Window::Window(const fs::path& base, bool secondary, SchemaSetup schema, std::string key)
    : clock(std::make_shared<async::FakeClock>()), loop(clock), secondary(secondary) {
  async::Loop::Scope scope(loop);
  broker = core::makeEventBroker();
  storage = std::make_shared<FakeStorage>(base, kUser, kTenant);
  credentials = std::make_shared<Credentials>();
  credentials->value = {Tsid(kUser), std::move(key)};
  intake = std::make_shared<Intake>();
  DatabaseConnections::Dependencies deps;
  deps.eventBroker = broker;
  deps.fileStorage = storage;
  deps.isSecondary = [secondary] { return secondary; };
  deps.credentialsProvider = [c = credentials] { return c; };
  deps.openSetup = std::move(schema);
  if (!secondary) deps.changeLogsIntake = [i = intake] { return i; };
  connections = DatabaseConnections::create(std::move(deps));
  auto conns = connections;
  logged = std::make_shared<DatabaseExecutor>(true, [conns] { return conns; });
  unlogged = std::make_shared<DatabaseExecutor>(false, [conns] { return conns; });
}

void Window::close() {
  if (closed) return;
  closed = true;
  try {
    loop.runUntilIdle();
  } catch (...) {
  }
  std::optional<Future<void>> closing;
  {
    async::Loop::Scope scope(loop);
    closing.emplace(connections->closeDatabases());
  }
  try {
    pump(std::vector<Window*>{this}, *closing);
  } catch (...) {
  }
}

Window::~Window() { close(); }

void pumpLoops(const std::vector<async::Loop*>& loops, bool (*done)(const void*), const void* context,
               std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  async::testing::IdlePause pause;
  while (!done(context)) {
    bool ran = false;
    for (auto* loop : loops) ran |= loop->runOnce();
    if (!ran && std::chrono::steady_clock::now() > deadline) throw async::TimeoutError("the future did not complete");
    pause.after(ran);
  }
  for (auto* loop : loops) loop->runUntilIdle();
}

FutureState callAndPump(async::Loop& loop, const std::vector<async::Loop*>& loops, StartCall start, void* context) {
  FutureState state;
  {
    async::Loop::Scope scope(loop);
    state = start(context);
  }
  pumpLoops(loops, [](const void* c) { return static_cast<const async::detail::FutureStateBase*>(c)->completed(); },
            state.get(), std::chrono::seconds(20));
  state->markHandled();
  if (state->failed()) std::rethrow_exception(state->error());
  return state;
}

void logIn(Window& w, std::vector<Window*> all) {
  {
    async::Loop::Scope s(w.loop);
    w.broker->publish<core::LoggedInEvent>(Tsid(kUser));
  }
  w.loop.runUntilIdle();
  if (w.secondary) {
    inWindow(w, std::move(all), [&] { return w.connections->whenOpen(); });
  } else {
    inWindow(w, std::move(all), [&] { return w.connections->createDatabaseConnection(DatabaseMode::offline); });
  }
}

}  // namespace veltra::persistence::testing
