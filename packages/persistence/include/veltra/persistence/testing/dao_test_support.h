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
  // The call site adds only the call of fn on the access object; running it in the window depends on R alone.
  template <class D, class F>
  auto transaction(F fn, Window* w = nullptr) {
    using R = typename std::invoke_result_t<F&, std::shared_ptr<D>>::value_type;
    auto onObject = [&fn](std::shared_ptr<DatabaseHandle> db) { return fn(db->template accessObject<D>()); };
    return transactionIn<R>(w ? *w : host, onObject);
  }
  // The same as a read outside any transaction.
  template <class D, class F>
  auto read(F fn, Window* w = nullptr) {
    using R = typename std::invoke_result_t<F&, std::shared_ptr<D>>::value_type;
    auto onObject = [&fn](std::shared_ptr<DatabaseHandle> db) { return fn(db->template accessObject<D>()); };
    return readIn<R>(w ? *w : host, onObject);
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
  // Lets posts from the workers arrive and be handled.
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

  template <class R>
  using HandleAction = std::function<Future<R>(std::shared_ptr<DatabaseHandle>)>;
  template <class R>
  using HandleCall = async::FunctionRef<Future<R>(std::shared_ptr<DatabaseHandle>)>;
  template <class R>
  auto transactionIn(Window& win, HandleCall<R> call) {
    Lending lending;
    return inWindow(win, all(), [&] { return win.logged->transaction<R>(lend<R>(call, lending)); });
  }
  template <class R>
  auto readIn(Window& win, HandleCall<R> call) {
    Lending lending;
    return inWindow(win, all(), [&] { return win.logged->select<R>(lend<R>(call, lending)); });
  }

  // The database keeps what it runs as long as it likes, but a borrowed call lives only as long as the wait for
  // it: a run after that (the wait timed out, the windows close) fails instead of reaching a stack frame gone.
  class Lending {
   public:
    Lending();
    ~Lending();
    Lending(const Lending&) = delete;
    Lending& operator=(const Lending&) = delete;
    const std::shared_ptr<bool>& open() const { return open_; }
    // Fails when the lending is over.
    static void check(const bool& open);

   private:
    std::shared_ptr<bool> open_;
  };
  template <class R>
  static HandleAction<R> lend(HandleCall<R> call, const Lending& lending) {
    return [call, open = lending.open()](std::shared_ptr<DatabaseHandle> db) {
      Lending::check(*open);
      return call(std::move(db));
    };
  }

  TempDir dir;
  Window host{dir.path(), false, appDatabaseOpenSetup().run};
  Window secondary{dir.path(), true, appDatabaseOpenSetup().run};
};

}  // namespace veltra::persistence::testing
