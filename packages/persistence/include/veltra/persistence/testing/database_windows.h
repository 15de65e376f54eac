#pragma once
// For tests of the database layer and its users: windows of one process, each a loop on a fake clock with its
// own broker and database connections, sharing the database workers through the port registry. Every window
// creates only the tables its test asks for.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>
#include <type_traits>
#include <vector>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/database/database_session_credentials.h"
#include "veltra/persistence/database/database_connection/database_connections.h"
#include "veltra/persistence/database/database_connection/database_executor.h"
#include "veltra/persistence/database/database_connection/shared_database.h"
#include "veltra/persistence/database/interceptors/interceptors.h"
#include "veltra/persistence/sync_controller/table_update_event.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/async/idle_pause.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::persistence::testing {

namespace fs = std::filesystem;
namespace async = platform::async;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

class FakeStorage final : public DatabaseFileStorage {
 public:
  FakeStorage(fs::path base, std::int64_t user, std::int64_t tenant) : base_(std::move(base)), user_(user), tenant_(tenant) {}
  Future<std::string> getBaseDir() override;
  Future<std::string> getUserBaseDir() override;
  fs::path userDir() const;

 private:
  fs::path base_;
  std::int64_t user_;
  std::int64_t tenant_;
};

struct Intake final : ChangeLogsIntake {
  std::vector<Tsid> received;
  void addChangeLogs(Tsid id) override;
};

struct Credentials final : core::DatabaseSessionCredentialsProvider {
  core::DatabaseSessionCredentials value;
  bool available = true;
  Future<core::DatabaseSessionCredentials> getSessionCredentials() override;
};

inline constexpr std::int64_t kUser = 4242;
inline constexpr std::int64_t kTenant = 7;

// One window: a loop on a fake clock, a broker, and the window's database connections.
using SchemaSetup = std::function<Future<void>(std::shared_ptr<QueryExecutor>)>;

// The change-log table that every commit of a change-logged connection reads.
Future<void> createChangeLogTable(std::shared_ptr<QueryExecutor> db);

struct Window {
  Window(const fs::path& base, bool secondary, SchemaSetup schema, std::string key = "k'ey with quote");
  ~Window();
  // Runs what is queued, closes the databases and lets the loop drain, once. A fixture calls it while everything
  // the queued work reaches is still alive; the destructor then runs nothing more.
  void close();

  std::shared_ptr<async::FakeClock> clock;
  async::Loop loop;
  bool secondary;
  std::shared_ptr<core::EventBroker> broker;
  std::shared_ptr<FakeStorage> storage;
  std::shared_ptr<Credentials> credentials;
  std::shared_ptr<Intake> intake;
  std::shared_ptr<DatabaseConnections> connections;
  std::shared_ptr<DatabaseExecutor> logged;
  std::shared_ptr<DatabaseExecutor> unlogged;
  bool closed = false;
};

// Runs the loops until done(context) holds, then until they are idle; fails with a TimeoutError when nothing ran
// after `limit`. The same for every value type: a pump of a future adds only the test of its completion.
void pumpLoops(const std::vector<async::Loop*>& loops, bool (*done)(const void*), const void* context,
               std::chrono::seconds limit);

template <class W>
std::vector<async::Loop*> loopsOf(const std::vector<W*>& windows) {
  std::vector<async::Loop*> loops;
  loops.reserve(windows.size());
  for (auto* w : windows) loops.push_back(&w->loop);
  return loops;
}
template <class T>
async::detail::Stored<T> pumpFuture(const std::vector<async::Loop*>& loops, const Future<T>& f,
                                    std::chrono::seconds limit) {
  pumpLoops(loops, [](const void* c) { return static_cast<const Future<T>*>(c)->isCompleted(); }, &f, limit);
  return async::detail::Stored<T>(f.result());
}

// Pumps every window's loop until the future completes (posts from the workers arrive on their own time).
template <class T, class W = Window>
async::detail::Stored<T> pump(std::vector<W*> windows, const Future<T>& f,
                    std::chrono::seconds limit = std::chrono::seconds(20)) {
  return pumpFuture(loopsOf(windows), f, limit);
}

// The state of a future of any value type, and the value a completed one holds: waits hand states around, so
// that only taking the value depends on the type.
using FutureState = std::shared_ptr<async::detail::FutureStateBase>;
template <class T>
FutureState futureState(Future<T> f) {
  return std::move(std::move(f).operator co_await().state);
}
template <class T>
async::detail::Stored<T> takeValue(FutureState done) {
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    // Taken when nothing else holds the future, copied otherwise.
    auto& value = done->template value<T>();
    if (done.use_count() == 1) return std::move(value);
    return value;
  }
}

// Runs start(context) with the loop current and pumps `loops` until the future it returned completes (within
// 20 s): its state, or its failure thrown.
using StartCall = FutureState (*)(void* context);
FutureState callAndPump(async::Loop& loop, const std::vector<async::Loop*>& loops, StartCall start, void* context);

// The call of a caller's callable behind a context pointer. A plain function: each lambda a test waits for adds
// this one function (a callable reference would add its constructor and a thunk around a wrapping lambda).
template <class F>
FutureState startCall(void* fn) {
  return futureState((*static_cast<F*>(fn))());
}

// Runs fn with the window's loop current and waits (pumping all windows) for the future it returns. Only the
// call of fn depends on the caller's lambda, and only taking the value on its type.
template <class F, class W>
auto inWindow(Window& w, std::vector<W*> all, F fn) {
  return takeValue<typename std::invoke_result_t<F&>::value_type>(
      callAndPump(w.loop, loopsOf(all), &startCall<F>, &fn));
}

// Signs kUser in on the window and waits, pumping `all`, until its databases are open: the host window creates
// its offline connection, a secondary window waits for the host's.
void logIn(Window& w, std::vector<Window*> all);

inline std::int64_t asInt(const SqlValue& v) { return std::get<std::int64_t>(v); }

}  // namespace veltra::persistence::testing
