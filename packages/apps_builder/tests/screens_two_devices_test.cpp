// Screens on two devices of one user through the backend stand-in: a screen made on one device is offered as a
// navigation target on the other without reopening anything and shows in its screens editor on the next open; a
// save of a screen the other device deleted meanwhile is refused with the editor's message and the draft is kept.

#include <gtest/gtest.h>

#include "veltra/apps_builder/screens/screens_bloc.h"
#include "veltra/persistence/testing/stand_in_devices.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/tags/testing/tags_test_window.h"

namespace veltra::apps_builder {
namespace {

using persistence::testing::SyncedDevice;
namespace async = platform::async;

// The screens module's service over one device's files, as a window of the application holds it.
struct DeviceScreens {
  explicit DeviceScreens(SyncedDevice& d) {
    const Tsid user(d.session.userId);
    references = tags::testing::makeWindowReferences(locator, d.logged, d.broker, [user] { return user; });
    ScreensServicePrivate::Dependencies deps;
    deps.repository = std::make_shared<ScreensRepository>(d.logged, &locator);
    deps.references = references;
    deps.currentUserId = [user] { return user; };
    deps.configuredLocale = [] { return std::optional<core::Locale>(); };
    service = std::make_shared<ScreensServicePrivate>(std::move(deps));
  }
  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<ScreensServicePrivate> service;
};

class ScreensTwoDevicesTest : public persistence::testing::TwoSyncedDevicesTest {
 protected:
  ~ScreensTwoDevicesTest() override {
    if (bloc && b) {
      async::Loop::Scope scope(b->loop);
      bloc->close().ignore();
    }
    if (b) until([] { return false; }, std::chrono::milliseconds(100));
    bloc.reset();
    onA.reset();
    onB.reset();
  }
  // Asks the device again and again until what it answers satisfies `holds`.
  template <class T>
  bool untilAnswer(SyncedDevice& d, platform::async::FunctionRef<Future<T>()> ask,
                   platform::async::FunctionRef<bool(const T&)> holds) {
    std::optional<Future<T>> pending;
    return until([&] {
      if (!pending) {
        async::Loop::Scope scope(d.loop);
        pending.emplace(ask());
      }
      if (!pending->isCompleted()) return false;
      T answer = pending->result();
      pending.reset();
      return holds(answer);
    });
  }
  static bool hasScreen(const std::vector<ScreenDto>& screens, const std::string& name) {
    return std::any_of(screens.begin(), screens.end(), [&](const ScreenDto& s) { return s.name == name; });
  }
  template <class E, class... A>
  void send(A&&... args) {
    async::Loop::Scope scope(b->loop);
    bloc->add<E>(std::forward<A>(args)...);
  }

  std::unique_ptr<DeviceScreens> onA, onB;
  std::shared_ptr<ScreensBloc> bloc;
};

TEST_F(ScreensTwoDevicesTest, TheOtherDevicesScreensArriveAndASaveOfOneItDeletedIsRefusedKeepingTheDraft) {
  goLive();
  if (HasFatalFailure()) return;
  onA = std::make_unique<DeviceScreens>(*a);
  onB = std::make_unique<DeviceScreens>(*b);
  auto home = await<std::pair<Screen, std::vector<ScreenContainer>>>(
      *a, [&] { return onA->service->createScreenWithLayout("Home", true, *predefinedLayout(0)); });
  auto squad = await<std::pair<Screen, std::vector<ScreenContainer>>>(
      *a, [&] { return onA->service->createScreenWithLayout("Squad", false, *predefinedLayout(1)); });
  auto targetsOnB = [&] { return onB->service->getAvailableScreensDetails(); };
  ASSERT_TRUE(untilAnswer<std::vector<ScreenDto>>(
      *b, targetsOnB, [](const auto& s) { return hasScreen(s, "Home") && hasScreen(s, "Squad"); }))
      << b->describe();

  // The editor opened on the other device shows both, and a draft is made on "Squad".
  {
    async::Loop::Scope scope(b->loop);
    bloc = std::make_shared<ScreensBloc>(onB->service);
    bloc->add<ScreensInit>();
  }
  ASSERT_TRUE(until([&] { return bloc->state().isLoaded(); }));
  EXPECT_EQ(bloc->state().model->screenNames(), (std::vector<std::string>{"Home", "Squad"}));
  send<ChangeSelectedScreen>(squad.first);
  ASSERT_TRUE(until([&] { return bloc->state().model->selectedScreenId == squad.first.id; }));
  send<UpdateElementOnScreenContainer>(squad.second[1], core::ScreenElement{std::nullopt, "Home", {}, "analysis_home"});
  ASSERT_TRUE(until([&] { return bloc->hasChanges(); }));

  // A new screen on the first device is a target on the other at once, with its editor still open.
  await<std::pair<Screen, std::vector<ScreenContainer>>>(
      *a, [&] { return onA->service->createScreenWithLayout("Stats", false, *predefinedLayout(2)); });
  EXPECT_TRUE(untilAnswer<std::vector<ScreenDto>>(*b, targetsOnB, [](const auto& s) { return hasScreen(s, "Stats"); }));

  // "Squad" is deleted on the first device; once that has arrived, the other device's save is refused.
  await<Screen>(*a, [&] { return onA->service->deleteScreen(squad.first.id); });
  ASSERT_TRUE(untilAnswer<std::vector<ScreenDto>>(*b, targetsOnB, [](const auto& s) { return !hasScreen(s, "Squad"); }));
  auto draft = bloc->state().model->draft;
  auto save = [&] { return bloc->save(); };
  EXPECT_FALSE(await<bool>(*b, save));
  ASSERT_TRUE(until([&] { return bloc->state().snackbarMessage.has_value(); }));
  EXPECT_EQ(bloc->state().snackbarMessage->text, "Could not save the screen");
  EXPECT_EQ(bloc->state().model->draft, draft) << "the draft is kept";
  EXPECT_TRUE(bloc->hasChanges());
  EXPECT_FALSE(bloc->isSaving());
  (void)home;
}

}  // namespace
}  // namespace veltra::apps_builder
