// The access-object windows at the end of a case: work a case leaves pending on the database still finishes,
// and it finishes while the members of the derived fixture it reaches are alive; a test's call that the database
// runs late, after the wait for it is over, fails instead of running.

#include <memory>
#include <optional>
#include <stdexcept>

#include "veltra/persistence/testing/dao_test_support.h"

namespace veltra::persistence::testing {
namespace {

class PendingAtTheEnd : public DaoTest {
 protected:
  ~PendingAtTheEnd() override {
    // The windows were drained before this fixture's members go: the read came to its end, whichever end the
    // closing databases gave it.
    EXPECT_EQ(seen.size(), 2u);
    if (seen.size() == 2) {
      EXPECT_TRUE(seen[1] == "read 1" || seen[1] == "failed: The database connection is closed") << seen[1];
    }
  }

  // One read on the host's connection, then this fixture's own member is touched, whatever the read gave.
  Future<void> readThenNote() {
    try {
      auto rows = co_await host.unlogged->transaction<SqlRows>(
          [](std::shared_ptr<DatabaseHandle> db) { return db->select("SELECT 1 AS n", {}); });
      seen.push_back("read " + std::to_string(*rows.rows.at(0).integer("n")));
    } catch (const std::exception& e) {
      seen.push_back(std::string("failed: ") + e.what());
    }
  }

  std::vector<std::string> seen{"start"};
  std::optional<Future<void>> pending;
};

TEST_F(PendingAtTheEnd, WorkLeftOnTheDatabaseFinishesBeforeTheFixtureGoes) {
  async::Loop::Scope scope(host.loop);
  pending.emplace(readThenNote());
  EXPECT_FALSE(pending->isCompleted());
}

// The fixture's lending, reached without opening its windows.
struct Lent : DaoTest {
  using DaoTest::lend;
  using DaoTest::Lending;
};

TEST(DaoTestLending, ALentCallRunsUntilTheLendingEndsAndFailsAfterwards) {
  auto clock = std::make_shared<async::FakeClock>();
  async::Loop loop(clock);
  async::Loop::Scope scope(loop);
  int runs = 0;
  auto call = [](void* runs, std::shared_ptr<DatabaseHandle>) {
    return futureState(Future<int>::value(++*static_cast<int*>(runs)));
  };
  auto done = std::make_shared<FutureState>();
  std::optional<Lent::Lending> lending;
  lending.emplace();
  auto action = Lent::lend(call, &runs, *lending, done);
  auto first = action(nullptr);
  loop.runUntilIdle();
  ASSERT_TRUE(first.isCompleted());
  first.result();
  ASSERT_TRUE(*done) << "the completed call's state is kept";
  EXPECT_EQ(takeValue<int>(*done), 1);
  lending.reset();
  auto late = action(nullptr);
  loop.runUntilIdle();
  ASSERT_TRUE(late.isCompleted());
  EXPECT_THROW(late.result(), std::logic_error);
  EXPECT_EQ(runs, 1) << "the call ran after its lending ended";
}

}  // namespace
}  // namespace veltra::persistence::testing
