#pragma once
// For tests of the access objects: two windows on one encrypted file with the whole schema, signed in, and
// short ways to run an access object's operations in a transaction or a read of a window, to read the change
// logs the triggers wrote, and to collect what a watch emits.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "veltra/persistence/database/app_database.h"
#include "veltra/persistence/database/daos/database_accessor.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/persistence/testing/database_windows.h"
#include "veltra/platform/async/function_ref.h"

namespace veltra::persistence::testing {

struct ChangeLogEntry {
  std::string kind;
  Json changes;
  Json primaryKey;
  std::optional<std::int64_t> transactionId;
};

// The identifiers of rows, sorted, for comparing results whose order the database chooses.
template <class Rows>
std::vector<std::int64_t> sortedIds(const Rows& rows) {
  std::vector<std::int64_t> out;
  for (const auto& r : rows) out.push_back(r.id.toLong());
  std::sort(out.begin(), out.end());
  return out;
}

class DaoTest : public ::testing::Test {
 protected:
  DaoTest();
  ~DaoTest() override;
  // Work a case leaves pending may reach the derived fixtures' members, which are gone before this class's
  // destructor runs: the windows are drained here. A derived TearDown calls this one last.
  void TearDown() override;

  void closeWindows();

  std::vector<Window*> all() { return {&host, &secondary}; }

  // fn(access object) -> Future<R>, in a transaction of the window's change-logging executor.
  // The call site adds only the call of fn on the access object (one plain function) and R only the taking of
  // the value: the transaction and the wait run once for every value type, over the state of fn's future.
  template <class D, class F>
  auto transaction(F fn, Window* w = nullptr) {
    using R = typename std::invoke_result_t<F&, std::shared_ptr<D>>::value_type;
    return takeValue<R>(runAccess(w ? *w : host, AccessKind::transaction, &onAccessObject<D, F>, &fn));
  }
  // The same as a read outside any transaction.
  template <class D, class F>
  auto read(F fn, Window* w = nullptr) {
    using R = typename std::invoke_result_t<F&, std::shared_ptr<D>>::value_type;
    return takeValue<R>(runAccess(w ? *w : host, AccessKind::read, &onAccessObject<D, F>, &fn));
  }
  template <class D, class F>
  static FutureState onAccessObject(void* fn, std::shared_ptr<DatabaseHandle> db) {
    return futureState((*static_cast<F*>(fn))(db->template accessObject<D>()));
  }
  // A raw statement for fixtures (not change logged); the rows of a select.
  SqlRows sql(std::string statement, SqlArgs args = {});
  // The same on the plain connection: change logs that triggers or the statement write stay as they are.
  SqlRows plainSql(std::string statement, SqlArgs args = {});
  // One statement on the plain connection outside any transaction (pragmas that a transaction ignores).
  void plainStatement(std::string statement);
  std::int64_t count(const std::string& table, const std::string& condition = "1");
  // The change logs of a table, oldest first.
  std::vector<ChangeLogEntry> changeLogs(const std::string& table);

  // Pumps both windows until `done` holds or the time runs out.
  bool pumpUntil(async::FunctionRef<bool()> done, std::chrono::seconds limit = std::chrono::seconds(10));
  // Lets posts from the workers arrive and be handled: for `quiet`, or less once both loops have been idle with
  // no worker's reply announced for 30 ms in a row (or `quiet`, when shorter).
  void settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(150));

  // What a stream emitted, listened to in a window.
  template <class T>
  struct Collected {
    std::shared_ptr<std::vector<T>> values = std::make_shared<std::vector<T>>();
    std::shared_ptr<std::vector<std::exception_ptr>> errors = std::make_shared<std::vector<std::exception_ptr>>();
    async::StreamSubscription subscription;
  };
  // makeStream(access object) -> Stream<T>, listened to in the window.
  template <class D, class T, class F>
  Collected<T> collect(F makeStream, Window* w = nullptr) {
    Window& win = w ? *w : host;
    Collected<T> c;
    async::Loop::Scope scope(win.loop);
    auto db = win.connections->offlineLoggingDatabase;
    auto values = c.values;
    auto errors = c.errors;
    c.subscription = makeStream(db->template accessObject<D>())
                         .listen([values](T v) { values->push_back(std::move(v)); },
                                 [errors](std::exception_ptr e) { errors->push_back(e); });
    return c;
  }
  template <class T>
  void cancel(Collected<T>& c, Window* w = nullptr) {
    Window& win = w ? *w : host;
    async::Loop::Scope scope(win.loop);
    c.subscription.cancel().ignore();
  }

  enum class AccessKind { transaction, read };
  // Runs call(context, database) in a transaction or a read of the window and waits for it: the completed state
  // of the future it returned, or its failure thrown.
  using AccessFn = FutureState (*)(void* context, std::shared_ptr<DatabaseHandle> db);
  FutureState runAccess(Window& win, AccessKind kind, AccessFn call, void* context);

  // The database keeps what it runs as long as it likes, but a borrowed call lives only as long as the wait for
  // it: a run after that (the wait timed out, the windows close) fails instead of reaching a stack frame gone.
  class Lending {
   public:
    Lending();
    ~Lending();
    Lending(const Lending&) = delete;
    Lending& operator=(const Lending&) = delete;
    const std::shared_ptr<bool>& open() const { return open_; }

   private:
    std::shared_ptr<bool> open_;
  };
  // What the database runs: call(context, database) while the lending is open, its completed state kept in `done`.
  static DatabaseAction lend(AccessFn call, void* context, const Lending& lending, std::shared_ptr<FutureState> done);

  TempDir dir;
  Window host{dir.path(), false, appDatabaseOpenSetup().run};
  Window secondary{dir.path(), true, appDatabaseOpenSetup().run};
};

}  // namespace veltra::persistence::testing
