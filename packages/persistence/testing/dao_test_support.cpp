#include "veltra/persistence/testing/dao_test_support.h"

#include <algorithm>
#include <stdexcept>

namespace veltra::persistence::testing {

namespace {

// The folder of a file that a host window created with the whole schema, made once per process (empty when it
// could not be made). A new file costs more than most cases' own work: creating its tables, indexes and triggers
// was about half of a small case. The cases start from copies, which the open setup finds complete.
const fs::path& schemaTemplate() {
  static TempDir dir;
  static const fs::path made = [] {
    fs::path userDir;
    try {
      Window w{dir.path(), false, appDatabaseOpenSetup().run};
      logIn(w, {&w});
      userDir = w.storage->userDir();
      w.close();
    } catch (...) {
      return fs::path();
    }
    // Closed for good, the file holds everything: a journal left beside it would be a copy half made.
    for (const auto& entry : fs::directory_iterator(userDir)) {
      if (entry.path().extension() != ".sqlite") return fs::path();
    }
    return userDir;
  }();
  return made;
}

}  // namespace

DaoTest::DaoTest() {
  async::testing::failOnUnhandledErrors();
  onChangeLogsCommitted() = [](Tsid) {};
  if (const auto& from = schemaTemplate(); !from.empty()) {
    fs::create_directories(host.storage->userDir());
    fs::copy(from, host.storage->userDir(), fs::copy_options::recursive);
  }
  logIn(host, all());
  logIn(secondary, all());
}

DaoTest::~DaoTest() { closeWindows(); }

void DaoTest::TearDown() { closeWindows(); }

void DaoTest::closeWindows() {
  onChangeLogsCommitted() = nullptr;
  async::Zone::setRootErrorHandler({});
  secondary.close();
  host.close();
}

SqlRows DaoTest::sql(std::string statement, SqlArgs args) {
  return inWindow(host, all(), [&] {
    return host.unlogged->transaction<SqlRows>([statement, args](std::shared_ptr<DatabaseHandle> db) {
      return db->select(statement, args);
    });
  });
}

SqlRows DaoTest::plainSql(std::string statement, SqlArgs args) {
  auto db = host.connections->offlineDatabase;
  return inWindow(host, all(), [&] {
    std::function<Future<SqlRows>()> body = [db, statement, args]() { return db->select(statement, args); };
    return db->transaction<SqlRows>(std::move(body));
  });
}

void DaoTest::plainStatement(std::string statement) {
  auto db = host.connections->offlineDatabase;
  inWindow(host, all(), [&] { return db->customStatement(statement); });
}

std::int64_t DaoTest::count(const std::string& table, const std::string& condition) {
  auto rows = sql("SELECT COUNT(*) AS n FROM " + table + " WHERE " + condition);
  return *rows.rows.at(0).integer("n");
}

std::vector<ChangeLogEntry> DaoTest::changeLogs(const std::string& table) {
  auto rows = sql(
      "SELECT kind, changes, object_primary_key, transaction_id FROM persistence__change_logs WHERE \"table\" = ? "
      "ORDER BY id",
      sqlArgs(table));
  std::vector<ChangeLogEntry> out;
  for (const auto& r : rows.rows) {
    out.push_back({*r.text("kind"), Json::parse(*r.text("changes")), Json::parse(*r.text("object_primary_key")),
                   r.integer("transaction_id")});
  }
  return out;
}

bool DaoTest::pumpUntil(async::FunctionRef<bool()> done, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  platform::async::testing::IdlePause pause;
  while (!done()) {
    bool ran = false;
    for (auto* w : all()) ran |= w->loop.runOnce();
    if (!ran && std::chrono::steady_clock::now() > deadline) return false;
    pause.after(ran);
  }
  return true;
}

DaoTest::Lending::Lending() : open_(std::make_shared<bool>(true)) {}

DaoTest::Lending::~Lending() { *open_ = false; }

namespace {
// Awaits a future of any value type: rethrows its error; the state, holding the value, stays with the awaiter.
struct StateAwaiter : async::detail::AwaiterBase {
  void await_resume() { rethrowOrLast(); }
};

// A free coroutine, and the awaiter named, as the library's own typed calls do it (g++ keeps neither a lambda
// coroutine's captures nor a temporary awaiter reliably).
Future<void> keepState(FutureState state, std::shared_ptr<FutureState> done) {
  StateAwaiter awaiting{{std::move(state)}};
  co_await awaiting;
  *done = std::move(awaiting.state);
}
}  // namespace

DatabaseAction DaoTest::lend(AccessFn call, void* context, const Lending& lending, std::shared_ptr<FutureState> done) {
  return [call, context, open = lending.open(), done = std::move(done)](std::shared_ptr<DatabaseHandle> db) {
    if (!*open) return Future<void>::failWith(std::logic_error("the test's call ended before the database ran it"));
    return keepState(call(context, std::move(db)), done);
  };
}

FutureState DaoTest::runAccess(Window& win, AccessKind kind, AccessFn call, void* context) {
  Lending lending;
  auto done = std::make_shared<FutureState>();
  auto action = lend(call, context, lending, done);
  inWindow(win, all(), [&] {
    return kind == AccessKind::transaction ? win.logged->transaction<void>(action) : win.logged->select<void>(action);
  });
  if (!*done) throw std::logic_error("the database call completed without running the test's call");
  return std::move(*done);
}

void DaoTest::settle(std::chrono::milliseconds quiet) {
  const auto start = std::chrono::steady_clock::now();
  const auto until = start + quiet;
  // The loops run on fake clocks, so only their queues and the workers' announced replies can still bring work:
  // once they have been empty that long in a row, the rest of the wait would run nothing.
  const auto enough = std::min(quiet, std::chrono::milliseconds(30));
  auto idleSince = start;
  platform::async::testing::IdlePause pause;
  while (std::chrono::steady_clock::now() < until) {
    bool ran = false;
    for (auto* w : all()) ran |= w->loop.runOnce();
    bool busy = ran;
    for (auto* w : all()) busy |= w->loop.expectingPosts();
    const auto now = std::chrono::steady_clock::now();
    if (busy) idleSince = now;
    else if (now - idleSince >= enough) return;
    pause.after(ran);
  }
}

}  // namespace veltra::persistence::testing
