// The screens editor's state container over a real encrypted file: the load, saves (none to do, one running, one
// failing, an edit made while one runs), discards, the stored cell coming back when the same element is chosen
// again, layouts switched and back, clones keeping other drafts, outcomes of stored actions as messages, and the
// unsaved-changes guard with each choice.

#include <gtest/gtest.h>

#include "veltra/apps_builder/testing/apps_builder_test_window.h"

namespace veltra::apps_builder {
namespace {

using testing::AppsBuilderTestWindow;
using Kind = ScreensState::Kind;
namespace async = platform::async;

class ScreensBlocTest : public AppsBuilderTestWindow {
 protected:
  ~ScreensBlocTest() override {
    if (bloc) {
      async::Loop::Scope scope(host.loop);
      bloc->close().ignore();
    }
    host.loop.runUntilIdle();
  }
  void open() {
    {
      async::Loop::Scope scope(host.loop);
      bloc = std::make_shared<ScreensBloc>(screens);
      bloc->add<ScreensInit>();
    }
    ASSERT_TRUE(pumpUntil([&] { return bloc->state().kind == Kind::loaded || bloc->state().kind == Kind::loadFailed; },
                          std::chrono::seconds(30)));
  }
  template <class E, class... A>
  void send(A&&... args) {
    async::Loop::Scope scope(host.loop);
    bloc->add<E>(std::forward<A>(args)...);
  }
  // Sends and waits for the state the event leads to.
  template <class E, class... A>
  void apply(A&&... args) {
    auto before = bloc->state();
    send<E>(std::forward<A>(args)...);
    ASSERT_TRUE(pumpUntil([&] { return !(bloc->state() == before); }, std::chrono::seconds(30)));
    host.loop.runUntilIdle();
  }
  void reopen() {
    {
      async::Loop::Scope scope(host.loop);
      bloc->close().ignore();
    }
    open();
  }
  bool saveNow() {
    std::optional<Future<bool>> saving;
    {
      async::Loop::Scope scope(host.loop);
      saving.emplace(bloc->save());
    }
    return pump(all(), *saving, std::chrono::seconds(30));
  }
  const ScreensBlocModel& model() { return *bloc->state().model; }
  std::string message() {
    auto m = bloc->state().snackbarMessage;
    return m ? m->text : "";
  }
  static core::ScreenElement moduleElement(const std::string& instance) {
    return core::ScreenElement{std::nullopt, instance, {}, instance};
  }
  static core::ScreenElement documentElement(Tsid coordinate) {
    return core::ScreenElement{coordinate, "Document", {}, ""};
  }
  // The guard with a dialog that answers `choice`; how often it was asked.
  bool guard(UnsavedChangesChoice choice, int* asked = nullptr) {
    std::optional<Future<bool>> settling;
    {
      async::Loop::Scope scope(host.loop);
      settling.emplace(settleUnsavedChangesWith(
          bloc, [] { return true; },
          [choice, asked] {
            if (asked) ++*asked;
            return Future<UnsavedChangesChoice>::value(choice);
          }));
    }
    return pump(all(), *settling, std::chrono::seconds(30));
  }

  std::shared_ptr<ScreensBloc> bloc;
};

TEST_F(ScreensBlocTest, SavesWithNothingToDoOneRunningOrNoScreenAnswerAtOnce) {
  open();
  ASSERT_TRUE(bloc->state().isLoaded());
  EXPECT_FALSE(saveNow()) << "no screen selected";

  auto [home, containers] = newScreen("Home", 1, true);
  reopen();
  EXPECT_TRUE(saveNow()) << "nothing to save";
  EXPECT_EQ(message(), "") << "and no message";

  apply<UpdateElementOnScreenContainer>(containers[1], moduleElement("a"));
  ASSERT_TRUE(bloc->hasChanges());
  std::optional<Future<bool>> first;
  std::optional<Future<bool>> second;
  {
    async::Loop::Scope scope(host.loop);
    first.emplace(bloc->save());
    second.emplace(bloc->save());
  }
  EXPECT_FALSE(pump(all(), *second, std::chrono::seconds(30))) << "a second save while one runs";
  EXPECT_TRUE(pump(all(), *first, std::chrono::seconds(30)));
  EXPECT_FALSE(bloc->hasChanges());
  EXPECT_FALSE(bloc->isSaving());
  EXPECT_EQ(message(), "Screen saved successfully");
  EXPECT_EQ(count("screens__elements"), 1);
}

TEST_F(ScreensBlocTest, AnEditMadeWhileASaveRunsStaysAndADiscardThenIsIgnored) {
  auto [home, containers] = newScreen("Home", 1, true);
  open();
  apply<UpdateElementOnScreenContainer>(containers[1], moduleElement("a"));
  std::optional<Future<bool>> saving;
  auto left = containers[1];
  auto right = containers[2];
  {
    async::Loop::Scope scope(host.loop);
    saving.emplace(bloc->save());
    ASSERT_TRUE(bloc->isSaving());
    bloc->add<UpdateScreenContainerRect>(left, right, ScreenContainerRect{0.3, 0}, ScreenContainerRect{0.7, 0});
    bloc->add<DiscardScreenChanges>();
  }
  EXPECT_TRUE(pump(all(), *saving, std::chrono::seconds(30)));
  EXPECT_TRUE(bloc->hasChanges()) << "the divider moved during the save is still unsaved";
  EXPECT_EQ(model().draft.screenContainers.at(left.id).rect.leftPercentage, 0.3);
  EXPECT_EQ(model().draft.contentOf(home.id).elements.size(), 1u) << "the discard during the save did nothing";
  EXPECT_EQ(count("screens__elements"), 1);

  apply<DiscardScreenChanges>();
  EXPECT_FALSE(bloc->hasChanges());
  EXPECT_EQ(model().draft.screenContainers.at(left.id).rect.leftPercentage, 0);
}

TEST_F(ScreensBlocTest, AFailedSaveKeepsTheDraftAndTheSavedCopyAndSaysSo) {
  auto [home, containers] = newScreen("Home", 3, true);
  open();
  apply<UpdateScreen>(std::nullopt, *predefinedLayout(2));
  auto draft = model().draft;
  auto saved = model().saved;
  screens->afterContainersWrittenForTesting = [] { throw std::runtime_error("disk full"); };
  EXPECT_FALSE(saveNow());
  EXPECT_EQ(message(), "Could not save the screen");
  EXPECT_EQ(model().draft, draft);
  EXPECT_EQ(model().saved, saved);
  EXPECT_FALSE(bloc->isSaving());
  EXPECT_EQ(containersOfScreen(home.id), 5);

  screens->afterContainersWrittenForTesting = nullptr;
  EXPECT_TRUE(saveNow());
  EXPECT_EQ(containersOfScreen(home.id), 3);
}

TEST_F(ScreensBlocTest, ChoosingTheStoredElementOrLayoutAgainGivesBackTheStoredCells) {
  auto [home, containers] = newScreen("Home", 1, true);
  Tsid doc = document(11);
  open();
  apply<UpdateElementOnScreenContainer>(containers[1], moduleElement("a"));
  apply<UpdateElementOnScreenContainer>(containers[2], documentElement(doc));
  ASSERT_TRUE(saveNow());
  auto stored = model().saved;

  apply<UpdateElementOnScreenContainer>(containers[1], moduleElement("b"));
  apply<UpdateElementOnScreenContainer>(containers[2], std::nullopt);
  EXPECT_TRUE(bloc->hasChanges());
  apply<UpdateElementOnScreenContainer>(containers[1], moduleElement("a"));
  apply<UpdateElementOnScreenContainer>(containers[2], documentElement(doc));
  EXPECT_FALSE(bloc->hasChanges()) << "the same module element and the same document are the stored cells";

  apply<UpdateScreen>(std::nullopt, *predefinedLayout(3));
  EXPECT_EQ(model().draft.containersOf(home.id).size(), 5u);
  apply<UpdateScreen>(std::nullopt, *predefinedLayout(1));
  EXPECT_FALSE(bloc->hasChanges()) << "back to the stored layout with its elements";
  EXPECT_EQ(model().draft, stored);

  auto before = bloc->state();
  send<UpdateScreen>(std::string("Home"), *predefinedLayout(1));
  host.loop.runUntilIdle();
  EXPECT_EQ(bloc->state(), before) << "the same name and layout change nothing";
}

TEST_F(ScreensBlocTest, StoredActionsReportTheirOutcomeAndClonesKeepOtherDrafts) {
  auto [home, homeContainers] = newScreen("Home", 1, true);
  auto [stats, statsContainers] = newScreen("Stats", 0);
  open();
  apply<UpdateElementOnScreenContainer>(homeContainers[1], moduleElement("a"));
  auto draft = model().draft;

  apply<CloneScreen>(stats);
  EXPECT_EQ(message(), "Screen cloned successfully");
  EXPECT_EQ(model().selectedScreen()->name, "Stats (Copy)");
  EXPECT_EQ(model().draft.contentOf(home.id), draft.contentOf(home.id)) << "other drafts are kept";

  struct Case {
    const char* what;
    std::function<void()> send;
    std::string message;
  };
  std::vector<Case> cases{
      {"deleting the main screen", [&] { apply<DeleteScreen>(home); }, "Could not delete the screen"},
      {"renaming", [&] { apply<UpdateScreen>(std::string("Numbers"), std::nullopt); }, "Screen edited successfully"},
      {"deleting another", [&] { apply<DeleteScreen>(*model().selectedScreen()); }, "Screen deleted successfully"},
      {"a new screen", [&] { apply<CreateScreen>("Squad", *predefinedLayout(2), false); }, "Screen created successfully"},
      {"the main screen moved", [&] { apply<UpdateMainScreen>(stats); }, ""},
  };
  for (const auto& c : cases) {
    c.send();
    EXPECT_EQ(message(), c.message) << c.what;
  }
  EXPECT_EQ(model().mainScreen()->id, stats.id);
  EXPECT_EQ(model().selectedScreen()->name, "Squad");
  EXPECT_FALSE(bloc->hasChanges()) << "a new screen drops the drafts the views settled first";
  EXPECT_EQ(load().screenNames(), model().screenNames()) << "what is shown is what is stored";
  EXPECT_EQ(count("screens__screens", "name = 'Squad'"), 1);
}

TEST_F(ScreensBlocTest, TheGuardAsksOnlyWithChangesAndActsOnEachChoice) {
  auto [home, containers] = newScreen("Home", 1, true);
  open();
  int asked = 0;
  EXPECT_TRUE(guard(UnsavedChangesChoice::cancel, &asked)) << "nothing to settle";
  EXPECT_EQ(asked, 0);

  struct Case {
    UnsavedChangesChoice choice;
    bool failing;
    bool goesOn;
    bool changesLeft;
    std::int64_t storedElements;
  };
  std::vector<Case> cases{
      {UnsavedChangesChoice::cancel, false, false, true, 0},
      {UnsavedChangesChoice::save, true, false, true, 0},
      {UnsavedChangesChoice::discard, false, true, false, 0},
      {UnsavedChangesChoice::save, false, true, false, 1},
  };
  for (const auto& c : cases) {
    if (!bloc->hasChanges()) apply<UpdateElementOnScreenContainer>(containers[1], moduleElement("a"));
    if (c.failing) screens->afterContainersWrittenForTesting = [] { throw std::runtime_error("locked"); };
    asked = 0;
    EXPECT_EQ(guard(c.choice, &asked), c.goesOn) << static_cast<int>(c.choice) << c.failing;
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(bloc->hasChanges(), c.changesLeft);
    EXPECT_EQ(count("screens__elements"), c.storedElements);
    screens->afterContainersWrittenForTesting = nullptr;
  }

  // Leaving while a save runs waits for it and then needs no question.
  apply<UpdateElementOnScreenContainer>(containers[2], moduleElement("b"));
  {
    async::Loop::Scope scope(host.loop);
    bloc->save().ignore();
  }
  ASSERT_TRUE(bloc->isSaving());
  asked = 0;
  EXPECT_TRUE(guard(UnsavedChangesChoice::cancel, &asked));
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(count("screens__elements"), 2);
}

}  // namespace
}  // namespace veltra::apps_builder
