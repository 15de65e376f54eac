// Screens on a real encrypted file: the main flag that moves in one transaction, the guarded deletes, and the
// reads of all containers and elements that follow the screens' status.

#include "veltra/persistence/database/daos/screens/screens_dao.h"

#include "module_fixture.h"

namespace veltra::persistence::testing {
namespace {


Screen screen(std::int64_t id, bool main) {
  DateTime t(std::chrono::microseconds(1'000'000 * id));
  return Screen{Tsid(id), "screen " + std::to_string(id), t, t, main, "ACTIVE", Tsid(7)};
}

ScreenContainer rowContainer(std::int64_t id, std::int64_t screenId,
                             std::optional<std::int64_t> parent = std::nullopt) {
  ScreenContainer c;
  c.id = Tsid(id);
  c.type = ScreenContainerType::row;
  c.screenId = Tsid(screenId);
  if (parent) c.associatedParentContainer = Tsid(*parent);
  return c;
}

Element screenElement(std::int64_t id, std::int64_t containerId) {
  Element e;
  e.id = Tsid(id);
  e.screenContainerId = Tsid(containerId);
  return e;
}

// Screens 1 (main) and 2, each with a container and elements; element 23 is older than 22.
Future<void> addLayout(std::shared_ptr<ScreensDao> dao) {
  co_await dao->insertScreen(screen(1, true));
  co_await dao->insertScreen(screen(2, false));
  co_await dao->insertScreenContainer(rowContainer(10, 1));
  co_await dao->insertScreenContainer(rowContainer(11, 2));
  co_await dao->insertScreenContainer(rowContainer(12, 2, 11));
  co_await dao->insertElement(screenElement(20, 10));
  co_await dao->insertElement(screenElement(22, 11));
  co_await dao->insertElement(screenElement(21, 11));
}

class ScreensDaoTest : public ModuleDaoTest {
 protected:
  ScreensDaoTest() { transaction<ScreensDao>(addLayout); }
  bool isMain(std::int64_t id) { return count("screens__screens", "is_main = 1 AND id = " + std::to_string(id)) == 1; }
};

TEST_F(ScreensDaoTest, TheMainFlagMovesOnlyBetweenActiveScreens) {
  auto moved = transaction<ScreensDao>([](auto dao) { return dao->updateMainScreen(Tsid(2), Tsid(1)); });
  EXPECT_TRUE(moved.isMain);
  EXPECT_EQ(moved.modifiedDate, screen(2, false).modifiedDate) << "the new main screen keeps its date";
  EXPECT_FALSE(isMain(1));
  EXPECT_GT(read<ScreensDao>([](auto dao) { return dao->getScreen(Tsid(1)); })->modifiedDate, screen(1, true).modifiedDate);

  transaction<ScreensDao>([](auto dao) { return dao->insertScreen(screen(3, false)); });
  transaction<ScreensDao>([](auto dao) { return dao->deleteScreen(Tsid(3)); });
  struct Case {
    const char* name;
    std::int64_t to, from;
    std::string message;
  };
  for (const auto& c : std::vector<Case>{{"current main deleted", 1, 3, "Expected to only unset one screen as main."},
                                         {"new main deleted", 3, 2, "Expected to only set one screen as main."},
                                         {"new main missing", 9, 2, "Expected to only set one screen as main."}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOf([&] {
                transaction<ScreensDao>([c](auto dao) { return dao->updateMainScreen(Tsid(c.to), Tsid(c.from)); });
              }),
              c.message);
    EXPECT_TRUE(isMain(2)) << "nothing changed";
  }
  auto same = transaction<ScreensDao>([](auto dao) { return dao->updateMainScreen(Tsid(2), Tsid(2)); });
  EXPECT_TRUE(same.isMain);
  EXPECT_GT(same.modifiedDate, moved.modifiedDate);
}

TEST_F(ScreensDaoTest, DeletesAreGuardedAndNameTheMissingRowByItsText) {
  struct Case {
    const char* name;
    std::function<Future<void>(std::shared_ptr<ScreensDao>)> op;
    std::string message;
  };
  auto ignore = [](auto f) { return f.then([](auto) {}); };
  std::vector<Case> cases{
      {"main screen", [=](auto dao) { return ignore(dao->deleteScreen(Tsid(1))); }, "Main screen cannot be deleted."},
      {"missing screen", [=](auto dao) { return ignore(dao->deleteScreen(Tsid(99))); },
       "Screen with id " + Tsid(99).toString() + " not found."},
      {"missing container", [=](auto dao) { return ignore(dao->deleteScreenContainer(Tsid(98))); },
       "ScreenContainer with id " + Tsid(98).toString() + " not found."},
      {"missing element", [=](auto dao) { return ignore(dao->deleteElement(Tsid(97))); },
       "Element with id " + Tsid(97).toString() + " not found."},
      {"renaming a missing screen", [=](auto dao) { return ignore(dao->updateScreenName(Tsid(99), "x")); },
       "Expected to update one and only one screen."},
      {"meta of a missing container", [=](auto dao) { return ignore(dao->updateScreenContainerMeta(Tsid(98), {})); },
       "Expected to update one and only one screen container."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOf([&] { transaction<ScreensDao>([op = c.op](auto dao) { return op(dao); }); }), c.message);
  }
  EXPECT_EQ(Tsid(99).toString().size(), 13u);
  // A container that still holds elements, or encloses another, is refused by the schema.
  EXPECT_THROW(transaction<ScreensDao>([](auto dao) { return dao->deleteScreenContainer(Tsid(10)); }), SqlError);
  EXPECT_THROW(transaction<ScreensDao>([](auto dao) { return dao->deleteScreenContainer(Tsid(11)); }), SqlError);
  EXPECT_EQ(transaction<ScreensDao>([](auto dao) { return dao->deleteElement(Tsid(20)); }).id, Tsid(20));
  EXPECT_EQ(transaction<ScreensDao>([](auto dao) { return dao->deleteScreenContainer(Tsid(10)); }).screenId, Tsid(1));
  EXPECT_EQ(kinds("screens__screen_containers"), (std::vector<std::string>{"INSERT", "INSERT", "INSERT", "DELETE"}));
}

TEST_F(ScreensDaoTest, ADeletedScreenLeavesItsLayoutStoredButOutOfTheWholeReads) {
  ScreenMetadata meta;
  meta.padding = 4;
  EXPECT_EQ(transaction<ScreensDao>([meta](auto dao) { return dao->updateScreenContainerMeta(Tsid(11), meta); }).meta, meta);
  EXPECT_EQ(transaction<ScreensDao>([](auto dao) { return dao->updateScreenContainerRect(Tsid(11), ScreenContainerRect{0.5, 0.25}); })
                .meta,
            meta);
  auto renamed = transaction<ScreensDao>([](auto dao) { return dao->updateScreenName(Tsid(2), "Home"); });
  EXPECT_EQ(renamed.name, "Home");
  EXPECT_EQ(read<ScreensDao>([](auto dao) { return dao->getScreensMetadata({Tsid(1), Tsid(2)}); }).size(), 2u);

  auto deleted = transaction<ScreensDao>([](auto dao) { return dao->deleteScreen(Tsid(2)); });
  EXPECT_EQ(deleted.status, "DELETED");
  EXPECT_EQ(deleted.modifiedDate, renamed.modifiedDate);
  struct Case {
    const char* name;
    std::size_t after;
    std::function<std::size_t()> read;
  };
  std::vector<Case> cases{
      {"all screens", 1, [&] { return read<ScreensDao>([](auto dao) { return dao->getAllScreens(); }).size(); }},
      {"metadata", 1, [&] { return read<ScreensDao>([](auto dao) { return dao->getScreensMetadata({Tsid(1), Tsid(2)}); }).size(); }},
      {"all containers", 1, [&] { return read<ScreensDao>([](auto dao) { return dao->getAllScreenContainers(); }).size(); }},
      {"all elements", 1, [&] { return read<ScreensDao>([](auto dao) { return dao->getAllElements(); }).size(); }},
      {"a container's elements", 2,
       [&] { return read<ScreensDao>([](auto dao) { return dao->getElementsByScreenContainer(Tsid(11)); }).size(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.read(), c.after);
  }
  EXPECT_EQ(read<ScreensDao>([](auto dao) { return dao->getScreen(Tsid(2)); }), std::nullopt);
  EXPECT_EQ(read<ScreensDao>([](auto dao) { return dao->getScreenMetadataById(Tsid(2)); }), std::nullopt);
  EXPECT_TRUE(read<ScreensDao>([](auto dao) { return dao->getScreenContainer(Tsid(12)); }).has_value());
  auto ordered = read<ScreensDao>([](auto dao) { return dao->getElementsByScreenContainer(Tsid(11)); });
  EXPECT_EQ(ordered.at(0).id, Tsid(21)) << "by identifier, not by insertion";
  EXPECT_EQ(failureOf([&] { transaction<ScreensDao>([](auto dao) { return dao->updateScreenName(Tsid(2), "x"); }); }),
            "Expected to update one and only one screen.");
}

}  // namespace
}  // namespace veltra::persistence::testing
