// A table deleted on another device reaches an open view as a table notice: the view turns invalid when it shows
// a column of that table (and says so), stays as it is when it does not, and turns valid again once the table is
// restored.

#include "data_view_fixture.h"

#include <veltra/persistence/sync_controller/table_update_event.h>

#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"

namespace veltra::dynamic_database_manager {
namespace {

using namespace test_support;

class DeletedTableViewTest : public DataViewTest {
 protected:
  // The status of `table` written as a sync writes it, and the notice the sync then gives.
  void statusFromElsewhere(Tsid table, bool deleted) {
    auto manager = services.tables->repository()->manager();
    run([&] { return deleted ? manager->softDeleteTable(table) : manager->restoreTable(table); });
    run([&] {
      return source->onSyncEvent(persistence::TableUpdateEventData{
          "dynamic_database__dynamic_tables", kDynamicDatabaseModule, persistence::SchemaEntity::dynamicTables,
          persistence::TableUpdateAction::update, {{"id", table}}, {}});
    });
  }
  static bool invalidHeard(const Watched<ds::DataViewEventPtr>& heard, std::size_t from) {
    for (std::size_t i = from; i < heard.values->size(); ++i)
      if (std::dynamic_pointer_cast<const ds::InvalidDataViewStateEvent>((*heard.values)[i])) return true;
    return false;
  }
};

TEST_F(DeletedTableViewTest, AViewLearnsThatATableItShowsWasDeletedAndRestored) {
  player("Ana", club("Benfica"), 3);
  const Tsid lonely = newTable("Lonely");
  textColumn(lonely, "x");
  auto v = view({playerName, clubName});
  auto heard = watch<ds::DataViewEventPtr>([&] { return v->watch(); });
  ASSERT_EQ(column(run([&] { return v->getTabularRows(); }), clubs, clubName), std::vector<std::string>{"Benfica"});

  struct Step {
    const char* what;
    Tsid table;
    bool deleted;
    bool valid;  // the view afterwards
  };
  const Step steps[] = {
      {"a table the view does not show deleted", lonely, true, true},
      {"the view's joined table deleted", clubs, true, false},
      {"that table restored", clubs, false, true},
      {"the view's root table deleted", players, true, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    const auto from = heard.values->size();
    statusFromElsewhere(step.table, step.deleted);
    if (step.valid) {
      settle();
      EXPECT_TRUE(v->isValid());
      EXPECT_FALSE(invalidHeard(heard, from));
      EXPECT_EQ(column(run([&] { return v->fetchFilteredTabularRows(); }), clubs, clubName),
                std::vector<std::string>{"Benfica"});
      continue;
    }
    ASSERT_TRUE(pumpUntil([&] { return invalidHeard(heard, from); }));
    EXPECT_FALSE(v->isValid());
    // A read of the file is refused; the rows handed out before stay with their holders.
    EXPECT_THROW(run([&] { return v->fetchFilteredTabularRows(); }), ds::InvalidDataViewException);
    // Nothing of the records went with the table.
    EXPECT_EQ(count("SELECT COUNT(*) FROM " + persistence::dynamicTableName(clubs)), 1);
  }
  cancel(heard);
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
