// Navigation bars and entries on a real encrypted file: whole-row inserts and replaces, and deletes that leave
// nested entries naming their parent.

#include "veltra/persistence/database/daos/navigation_bar/navigation_bar_dao.h"

#include "module_fixture.h"

namespace veltra::persistence::testing {
namespace {


NavigationEntry entry(std::int64_t id, std::optional<std::int64_t> parent = std::nullopt) {
  NavigationEntry e;
  e.id = Tsid(id);
  e.title = "entry " + std::to_string(id);
  e.type = parent ? NavigationEntryType::entry : NavigationEntryType::submenu;
  if (parent) e.associatedParentEntryId = Tsid(*parent);
  Action action;
  action.artifactId = Tsid(99);
  e.action = action;
  return e;
}

class NavigationBarDaoTest : public ModuleDaoTest {};

TEST_F(NavigationBarDaoTest, RowsAreReplacedWholeAndEntriesDeletedAlone) {
  NavigationBar bar;
  bar.id = Tsid(1);
  bar.confs.navigationBarText = "Club";
  transaction<NavigationBarDao>([bar](auto dao) { return dao->insertNavigationBar(bar); });
  EXPECT_THROW(transaction<NavigationBarDao>([bar](auto dao) { return dao->insertNavigationBar(bar); }), SqlError);
  transaction<NavigationBarDao>([](auto dao) -> Future<void> {
    co_await dao->insertNavigationEntry(entry(10));
    co_await dao->insertNavigationEntry(entry(11, 10));
    co_await dao->insertNavigationEntry(entry(12, 10));
  });
  EXPECT_EQ(read<NavigationBarDao>([](auto dao) { return dao->getAllNavigationEntries(); }).size(), 3u);

  auto cleared = entry(11, 10);
  cleared.action = std::nullopt;
  cleared.title = "renamed";
  struct Case {
    const char* name;
    NavigationEntry row;
    bool replaced;
  };
  for (const auto& c : std::vector<Case>{{"a null action clears it", cleared, true}, {"missing entry", entry(13), false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(transaction<NavigationBarDao>([r = c.row](auto dao) { return dao->updateNavigationEntry(r.toCompanion(false)); }), c.replaced);
  }
  auto stored = read<NavigationBarDao>([](auto dao) { return dao->getAllNavigationEntries(); });
  EXPECT_EQ(stored.at(1), cleared);
  bar.icon = Tsid(5);
  EXPECT_TRUE(transaction<NavigationBarDao>([bar](auto dao) { return dao->updateNavigationBar(bar.toCompanion(false)); }));
  EXPECT_EQ(read<NavigationBarDao>([](auto dao) { return dao->getAllNavigationBars(); }).at(0), bar);

  EXPECT_EQ(transaction<NavigationBarDao>([](auto dao) { return dao->deleteNavigationEntry(Tsid(10)); }), 1);
  EXPECT_EQ(transaction<NavigationBarDao>([](auto dao) { return dao->deleteNavigationEntry(Tsid(10)); }), 0);
  stored = read<NavigationBarDao>([](auto dao) { return dao->getAllNavigationEntries(); });
  ASSERT_EQ(stored.size(), 2u);
  for (const auto& e : stored) EXPECT_EQ(e.associatedParentEntryId, Tsid(10)) << "nested entries keep their parent";
  EXPECT_EQ(kinds("navigation_bar__navigation_entries"), (std::vector<std::string>{"INSERT", "INSERT", "INSERT", "UPDATE", "DELETE"}));
}

}  // namespace
}  // namespace veltra::persistence::testing
