#include "veltra/persistence/testing/stand_in_devices.h"

#include <cstdio>
#include <functional>
#include <deque>
#include <mutex>

#include "veltra/persistence/http_requests/transaction_bounds.h"

namespace veltra::persistence::testing {

void ForwardingIntake::addChangeLogs(Tsid id) {
  if (auto c = controller.lock()) c->addChangeLogs(id);
}

Future<void> CountingEvents::connect(std::string pathAndQuery, platform::http::SseClient::Handlers handlers) {
  ++connects;
  return inner->connect(std::move(pathAndQuery), std::move(handlers));
}

Future<void> CountingEvents::disconnect() { return inner->disconnect(); }

SyncedDevice::SyncedDevice(const fs::path& base, const dev_backend::testing::DevBackendProcess& backend,
                           dev_backend::testing::DeviceSession s, std::int64_t fileOwner, bool userTables,
                           platform::tsid::TsidGenerator::Clock commitClock, RestartBackoff restartBackoff,
                           std::shared_ptr<async::Clock> loopClock)
    : session(std::move(s)),
      clock(std::make_shared<async::FakeClock>()),
      loop(loopClock ? std::move(loopClock) : std::shared_ptr<async::Clock>(clock)) {
  async::Loop::Scope scope(loop);
  broker = core::makeEventBroker();
  // The files are named after this id; the two devices' files must not share a name in one process.
  storage = std::make_shared<FakeStorage>(base, fileOwner, kTenant);
  credentials = std::make_shared<Credentials>();
  credentials->value = {Tsid(fileOwner), "device key " + session.deviceId};
  DatabaseConnections::Dependencies deps;
  deps.eventBroker = broker;
  deps.fileStorage = storage;
  deps.isSecondary = [] { return false; };
  deps.credentialsProvider = [c = credentials] { return c; };
  deps.openSetup = appDatabaseOpenSetup().run;
  deps.changeLogsIntake = [i = intake] { return i; };
  if (commitClock) {
    auto ids = std::make_shared<platform::tsid::TsidGenerator>(
        platform::tsid::TsidGenerator::randomLowBits(std::move(commitClock)));
    deps.transactionIds = [ids] { return ids->next(); };
  }
  connections = DatabaseConnections::create(std::move(deps));
  auto conns = connections;
  logged = std::make_shared<DatabaseExecutor>(true, [conns] { return conns; });
  unlogged = std::make_shared<DatabaseExecutor>(false, [conns] { return conns; });
  modes = std::make_shared<FakeModes>(broker);
  modes->online = true;

  platform::http::ClientOptions options;
  options.baseUrl = backend.baseUrl();
  options.validateStatus = core::authenticatedStatusCheck;
  for (const auto& [name, value] : session.headers()) options.headers.set(name, value);
  authenticated = platform::http::HttpClient::create(options);
  core::HttpClientSources sources;
  auto url = backend.baseUrl();
  sources.baseApiUrl = [url] { return url; };
  sources.appVersion = [] { return std::string("1.0.0"); };
  sources.sessionHeaders = [] { return core::SessionHeaders{}; };
  clients = std::make_shared<core::HttpClients>(sources);
  BackendHttpRequests::Options requestOptions;
  auto snapshot = (base / "tmp" / session.deviceId / "snapshot.sqlite").string();
  requestOptions.defaultSnapshotPath = [snapshot] { return snapshot; };
  auto client = authenticated;
  requests = std::make_shared<BackendHttpRequests>([client] { return client; }, clients->unauthenticatedClient(),
                                                   requestOptions);

  DataSyncProcessor::Dependencies processorDeps;
  processorDeps.eventBroker = broker;
  processorDeps.databaseExecutor = unlogged;
  const Tsid user(session.userId);
  processorDeps.userId = [user] { return std::optional<Tsid>(user); };
  processorDeps.deviceId = session.deviceId;
  if (userTables) {
    auto ids = std::make_shared<platform::tsid::TsidGenerator>(session.node, 10);
    processorDeps.dynamicDatabaseManager = std::make_shared<DynamicDatabaseManager>(
        [ids](std::optional<IdentityValues>) { return Future<Tsid>::value(ids->next()); }, unlogged);
  }
  processor = std::make_shared<DataSyncProcessor>(processorDeps);
  // Its own executor: reading a row's hash switches the executor's database, which the controller's must keep.
  processorDeps.databaseExecutor = std::make_shared<DatabaseExecutor>(false, [conns] { return conns; });
  hashes = std::make_shared<DataSyncProcessor>(processorDeps);

  auto sent = std::make_shared<SentTransactions>();
  OnlineSyncInitializer::Dependencies initDeps;
  initDeps.sent = sent;
  initDeps.connections = connections;
  initDeps.executor = unlogged;
  initDeps.requests = requests;
  // A device whose online database is still empty when it comes back gets a snapshot.
  initDeps.sessionCredentials = [c = credentials] { return c->getSessionCredentials(); };
  initDeps.userBaseDir = [s = storage] { return s->getUserBaseDir(); };
  initDeps.databaseConfig = [] {
    core::BackendDatabaseConfig config;
    config.schemaVersion = 19;
    config.offlineTransactionsMaxBatchSize = 100;
    return Future<core::BackendDatabaseConfig>::value(config);
  };

  SyncController::Dependencies c;
  c.broker = broker;
  c.modes = modes;
  c.databases = syncDatabaseFiles(connections);
  c.changes = syncChangeStore(unlogged);
  c.backend = syncBackend(requests);
  events = std::make_shared<CountingEvents>(syncEventSource(platform::http::SseClient::create(kMaxStreamEventBytes), [client] { return client; }));
  c.events = events;
  c.initializer = OnlineSyncInitializer::create(std::move(initDeps));
  c.processor = syncEventProcessor(processor);
  c.localSchemaVersion = [] { return Future<std::optional<std::int64_t>>::value(19); };
  c.deviceId = session.deviceId;
  c.restartBackoff = std::move(restartBackoff);
  c.sent = sent;
  controller = SyncController::create(std::move(c));
  intake->controller = controller;

  auto seen = notices;
  auto tags = tagNotices;
  subscription = broker->subscribe("Test", "device", core::eventTypes<core::SyncAppEvent, TableUpdateEvent>())
                     .listen([seen, tags](core::EventPtr e) {
                       if (auto* s = dynamic_cast<const core::SyncAppEvent*>(e.get())) seen->push_back(*s->payload);
                       else ++*tags;
                     });
}

SyncedDevice::~SyncedDevice() {
  // A device that has just written or applied a large change may take long to stop and close its files on a
  // loaded machine: it gets the bound a change may take, and one that overruns it fails the test instead of
  // ending the whole program from this destructor.
  auto wait = [&](const char* what, const std::function<bool()>& done) {
    try {
      loop.runUntil(done, std::chrono::seconds(120));
    } catch (const async::TimeoutError&) {
      ADD_FAILURE() << session.deviceId << " did not " << what << " within 120 s";
    }
  };
  std::optional<Future<void>> closing;
  {
    async::Loop::Scope scope(loop);
    subscription.cancel().ignore();
    closing.emplace(controller->stop());
  }
  wait("stop its sync", [&] { return closing->isCompleted(); });
  {
    async::Loop::Scope scope(loop);
    closing.emplace(connections->closeDatabases());
  }
  wait("close its databases", [&] { return closing->isCompleted(); });
  loop.runUntilIdle();
}

namespace {
// The last notice that tells the state of the views: a message to the user changes none.
std::optional<core::SyncEvent> lastState(const std::vector<core::SyncEvent>& notices) {
  for (auto it = notices.rbegin(); it != notices.rend(); ++it) {
    if (*it != core::SyncEvent::otherDeviceChangeKept && *it != core::SyncEvent::changeTooLargeToSend) return *it;
  }
  return std::nullopt;
}
}  // namespace

bool SyncedDevice::live() const {
  return controller->onlineSyncRunning() && !controller->initialSyncInProgress() && connections->offlineDatabase &&
         lastState(*notices) == core::SyncEvent::unlock;
}

bool SyncedDevice::writable() const {
  if (!connections->offlineDatabase || controller->runUnderWay() || controller->initialSyncInProgress()) return false;
  for (auto it = notices->rbegin(); it != notices->rend(); ++it) {
    if (*it == core::SyncEvent::lock) return false;
    if (*it == core::SyncEvent::unlock) return true;
  }
  return false;
}

bool SyncedDevice::preparedOffline() const {
  return !controller->onlineSyncRunning() && connections->offlineDatabase &&
         lastState(*notices) == core::SyncEvent::unlock;
}

std::string SyncedDevice::describe() const {
  std::string out = session.deviceId + (modes->online ? " online" : " offline") +
                    (controller->onlineSyncRunning() ? ", sync running" : ", sync stopped") +
                    (controller->initialSyncInProgress() ? ", initial sync under way" : "") + ", notices";
  for (auto i = notices->size() > 6 ? notices->size() - 6 : 0; i < notices->size(); ++i) {
    out += " " + core::syncEventName((*notices)[i]);
  }
  return out;
}

struct LogTrail::Lines {
  std::mutex mutex;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::deque<std::string> lines;
};

LogTrail::LogTrail() : lines_(std::make_shared<Lines>()) {
  listener_ = platform::logging::LogHub::instance().addListener([lines = lines_](const platform::logging::LogRecord& r) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lines->start);
    std::string line =
        std::to_string(ms.count()) + " ms " + std::string(r.level.name) + " " + r.loggerName + ": " + r.message;
    if (r.error) line += " (" + *r.error + ")";
    std::lock_guard lock(lines->mutex);
    lines->lines.push_back(std::move(line));
    if (lines->lines.size() > 5000) lines->lines.pop_front();
  });
}

LogTrail::~LogTrail() { platform::logging::LogHub::instance().removeListener(listener_); }

void LogTrail::print(std::size_t lastLines) const {
  std::lock_guard lock(lines_->mutex);
  auto from = lines_->lines.size() > lastLines ? lines_->lines.size() - lastLines : 0;
  std::printf("The log's last %zu lines:\n", lines_->lines.size() - from);
  for (auto i = from; i < lines_->lines.size(); ++i) std::printf("  %s\n", lines_->lines[i].c_str());
  std::fflush(stdout);
}

namespace {
std::vector<std::string> standInFlags(std::vector<std::string> more) {
  std::vector<std::string> flags = {"--quiet", "--ping-interval-ms", "100"};
  flags.insert(flags.end(), more.begin(), more.end());
  return flags;
}
}  // namespace

TwoSyncedDevicesTest::TwoSyncedDevicesTest(bool userTables, RestartBackoff restartBackoff,
                                           std::vector<std::string> backendFlags, std::string secondUser)
    : restartBackoff_(std::move(restartBackoff)),
      backendDir_(dev_backend::testing::freshDataDir("two-devices")),
      backend(backendDir_, standInFlags(std::move(backendFlags))) {
  async::testing::failOnUnhandledErrors();
  backend.start();
  a = std::make_unique<SyncedDevice>(dir.path() / "a", backend,
                                     dev_backend::testing::openDeviceSession(backend, "device-A"), 1001, userTables,
                                     sameMillisecond(), restartBackoff_);
  b = std::make_unique<SyncedDevice>(dir.path() / "b", backend,
                                     dev_backend::testing::openDeviceSession(backend, "device-B", secondUser), 1002, userTables,
                                     sameMillisecond(), restartBackoff_);
}

TwoSyncedDevicesTest::~TwoSyncedDevicesTest() {
  if (HasFailure()) trail.print();
  a.reset();
  b.reset();
  backend.stop();
  std::error_code ec;
  fs::remove_all(backendDir_, ec);
  async::Zone::setRootErrorHandler({});
}

platform::tsid::TsidGenerator::Clock TwoSyncedDevicesTest::sameMillisecond() {
  return [] { return std::int64_t{1797552000000}; };
}

bool TwoSyncedDevicesTest::until(async::FunctionRef<bool()> done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  auto idleSince = std::chrono::steady_clock::now();
  // done() is asked again after every step that ran and before every move of the clocks, not at each
  // millisecond of an idle wait: many read both devices' databases, and while both loops are idle nothing the
  // loops hold has changed. What only the stand-in holds is seen at the next step or before the next move.
  bool changed = true;
  for (;;) {
    if (changed && done()) return true;
    changed = false;
    bool ran = false;
    for (auto* d : {a.get(), b.get()}) ran |= d->loop.runOnce();
    auto now = std::chrono::steady_clock::now();
    if (ran) {
      idleSince = now;
      changed = true;
      continue;
    }
    if (now > deadline) return done();
    if (now - idleSince > std::chrono::milliseconds(20)) {
      if (done()) return true;
      for (auto* d : {a.get(), b.get()}) d->loop.advance(clockStep_);
      idleSince = now;
      changed = true;
    } else {
      // A database reply comes within a fraction of a millisecond: a whole one of sleep for each of the
      // thousands a round makes was most of the rounds' time.
      const bool replyDue = a->loop.expectingPosts() || b->loop.expectingPosts();
      std::this_thread::sleep_for(replyDue ? std::chrono::microseconds(50) : std::chrono::microseconds(1000));
    }
  }
}

FutureState TwoSyncedDevicesTest::awaitStarted(SyncedDevice& d, async::FunctionRef<FutureState()> start) {
  FutureState state;
  {
    async::Loop::Scope scope(d.loop);
    state = start();
  }
  EXPECT_TRUE(until([&] { return state->completed(); }));
  if (!state->completed()) throw async::StateError("Future is not completed yet");
  state->markHandled();
  if (state->failed()) std::rethrow_exception(state->error());
  return state;
}

void TwoSyncedDevicesTest::logInOnline(SyncedDevice& d) {
  async::Loop::Scope scope(d.loop);
  d.broker->publish<core::LoggedInEvent>(Tsid(d.session.userId));
  d.modes->online = true;
  d.modes->announce();
}

void TwoSyncedDevicesTest::setOnline(SyncedDevice& d, bool online) {
  async::Loop::Scope scope(d.loop);
  d.modes->online = online;
  d.modes->announce();
}

httplib::Client TwoSyncedDevicesTest::control() const {
  httplib::Client c("127.0.0.1", backend.port());
  c.set_read_timeout(15, 0);
  return c;
}

void TwoSyncedDevicesTest::goLive() {
  logInOnline(*a);
  logInOnline(*b);
  ASSERT_TRUE(until([&] { return a->live() && b->live(); })) << "the initial syncs did not end";
}

}  // namespace veltra::persistence::testing
