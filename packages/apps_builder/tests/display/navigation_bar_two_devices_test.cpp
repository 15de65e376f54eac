// The navigation-bar editor open on one device while another device of the same user makes a screen through the
// backend stand-in: the open entry sheet's screen list gains it without being reopened, and an entry to it is made
// from the sheet. Screenshots are drawn into build/test/apps-builder-navigation.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>

#include "veltra/apps_builder/navigation_bar/navigation_bar_view.h"
#include "veltra/apps_builder/screens/screens_service.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/persistence/testing/stand_in_devices.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/tags/testing/tags_test_window.h"

namespace veltra::apps_builder {
namespace {

namespace ut = platform::ui::testing;
namespace async = platform::async;
using persistence::testing::SyncedDevice;

// The apps builder's services over one device's files, as a window of the application holds them.
struct DeviceServices {
  explicit DeviceServices(SyncedDevice& d) {
    const Tsid user(d.session.userId);
    references = tags::testing::makeWindowReferences(locator, d.logged, d.broker, [user] { return user; });
    ScreensServicePrivate::Dependencies deps;
    deps.repository = std::make_shared<ScreensRepository>(d.logged, &locator);
    deps.references = references;
    deps.currentUserId = [user] { return user; };
    deps.configuredLocale = [] { return std::optional<core::Locale>(); };
    screens = std::make_shared<ScreensServicePrivate>(std::move(deps));
    NavigationBarServicePrivate::Dependencies bar;
    bar.repository = std::make_shared<NavigationBarRepository>(d.logged, &locator);
    bar.references = references;
    bar.loadIcon = [](Tsid) { return Future<std::optional<EntryIconData>>::value(std::nullopt); };
    navigation = std::make_shared<NavigationBarServicePrivate>(std::move(bar));
    locator.registerSingleton<ScreensService>(std::make_shared<ScreensServicePublic>(screens));
    locator.registerSingleton<core::EventBroker>(d.broker);
  }
  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<ScreensServicePrivate> screens;
  std::shared_ptr<NavigationBarServicePrivate> navigation;
};

class NavigationBarTwoDevicesTest : public persistence::testing::TwoSyncedDevicesTest {
 protected:
  static void SetUpTestSuite() {
    ut::initToolkit();
    core::installTheme(gdk_screen_get_default());
    core::setAssetsRoot(std::string(VELTRA_SOURCE_DIR) + "/assets");
  }
  NavigationBarTwoDevicesTest() {
    window.set_default_size(1500, 950);
    window.add(overlay);
  }
  ~NavigationBarTwoDevicesTest() override {
    overlay.closePopups();
    if (view) {
      async::Loop::Scope scope(b->loop);
      overlay.remove();
      view = nullptr;
      ut::drain();
    }
    until([] { return false; }, std::chrono::milliseconds(100));
    window.hide();
    onA.reset();
    onB.reset();
  }
  // Both devices' loops and the toolkit turned until `done` holds.
  bool shown(platform::async::FunctionRef<bool()> done) {
    return until([&] {
      ut::drain();
      return done();
    });
  }
  Gtk::Widget& waitFor(const std::string& key) {
    Gtk::Widget* found = nullptr;
    bool ok = shown([&] { return (found = core::findByKey(window, key)) && found->get_mapped(); });
    EXPECT_TRUE(ok) << key;
    if (!ok) throw std::runtime_error("not shown: " + key);
    return *found;
  }
  // Until the widget stops moving (a sheet slides in), so that a click lands where it is aimed.
  void settled(Gtk::Widget& widget) {
    int lastX = -1, lastY = -1, still = 0;
    shown([&] {
      int x = 0, y = 0;
      widget.translate_coordinates(window, 0, 0, x, y);
      still = (x == lastX && y == lastY && widget.get_allocated_width() > 1) ? still + 1 : 0;
      lastX = x;
      lastY = y;
      return still >= 20;
    });
  }
  bool offers(const std::string& name) {
    auto* box = dynamic_cast<Gtk::ComboBoxText*>(core::findByKey(window, "navigation_entry_screen_dropdown"));
    if (!box) return false;
    auto rows = box->get_model();
    for (auto it = rows->children().begin(); it != rows->children().end(); ++it) {
      Glib::ustring text;
      it->get_value(0, text);
      if (text == name) return true;
    }
    return false;
  }
  void shot(const std::string& name) {
    std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/apps-builder-navigation";
    std::filesystem::create_directories(dir);
    std::string path = dir + "/" + name + ".png";
    ASSERT_TRUE(ut::snapshot(window, path)) << path;
    EXPECT_GT(ut::imageStats(path).distinctColours, 8) << path;
  }
  std::pair<Screen, std::vector<ScreenContainer>> newScreenOnA(const std::string& name) {
    return await<std::pair<Screen, std::vector<ScreenContainer>>>(
        *a, [&] { return onA->screens->createScreenWithLayout(name, false, *predefinedLayout(0)); });
  }

  Gtk::Window window;
  platform::ui::OverlayHost overlay;
  std::unique_ptr<DeviceServices> onA, onB;
  std::shared_ptr<EditorHandle<NavigationBarBloc>> handle = std::make_shared<EditorHandle<NavigationBarBloc>>();
  NavigationBarView* view = nullptr;
};

TEST_F(NavigationBarTwoDevicesTest, AScreenMadeOnTheOtherDeviceJoinsTheOpenEntrySheet) {
  goLive();
  if (HasFatalFailure()) return;
  onA = std::make_unique<DeviceServices>(*a);
  onB = std::make_unique<DeviceServices>(*b);
  auto home = newScreenOnA("Home");
  auto targetsOnB = [&] { return onB->screens->getAvailableScreensDetails(); };
  // Asked again until the other device's screen has arrived.
  std::optional<Future<std::vector<ScreenDto>>> pending;
  ASSERT_TRUE(shown([&] {
    if (!pending) {
      async::Loop::Scope scope(b->loop);
      pending.emplace(targetsOnB());
    }
    if (!pending->isCompleted()) return false;
    auto answer = pending->result();
    pending.reset();
    return std::any_of(answer.begin(), answer.end(), [](const ScreenDto& s) { return s.name == "Home"; });
  })) << b->describe();

  // The editor on the second device, with a bar and its entry sheet open on "Screen".
  async::Loop::Scope onSecond(b->loop);
  view = Gtk::make_managed<NavigationBarView>(onB->navigation, handle, &onB->locator, core::Locale("en", "GB"));
  overlay.add(*view);
  window.show_all();
  ut::activate(window);
  ASSERT_TRUE(shown([&] { return handle->bloc && handle->bloc->currentModel(); }));
  handle->bloc->add<CreateNavigationBar>(NavigationBarConfigurations{}, std::nullopt);
  ASSERT_TRUE(shown([&] { return handle->bloc->currentModel() && handle->bloc->currentModel()->draft; }));
  settled(waitFor("add_navigation_entry"));
  ut::click(waitFor("add_navigation_entry"));
  settled(waitFor("apply_navigation_entry"));
  dynamic_cast<Gtk::Entry&>(waitFor("navigation_entry_name")).set_text("Stats");
  ut::click(waitFor("navigation_entry_kind_0"));
  ASSERT_TRUE(shown([&] { return offers("Home"); }));
  EXPECT_FALSE(offers("Stats"));

  // The first device makes "Stats": it reaches the open sheet through the sync, without reopening it.
  auto stats = newScreenOnA("Stats");
  ASSERT_TRUE(shown([&] { return offers("Stats"); })) << b->describe();
  auto& list = dynamic_cast<Gtk::ComboBoxText&>(waitFor("navigation_entry_screen_dropdown"));
  auto rows = list.get_model();
  for (auto it = rows->children().begin(); it != rows->children().end(); ++it) {
    Glib::ustring text;
    it->get_value(0, text);
    if (text == "Stats") list.set_active(it);
  }
  shot("9-second-device-sheet");
  ut::click(waitFor("apply_navigation_entry"));
  ASSERT_TRUE(shown([&] { return handle->bloc->currentModel()->draft->entries().size() == 1; }));
  const auto& entry = handle->bloc->currentModel()->draft->entries().front();
  ASSERT_TRUE(entry.action.has_value());
  EXPECT_EQ(entry.action->type, ActionType::screen);
  EXPECT_EQ(entry.action->artifactId, stats.first.id);
  (void)home;
}

}  // namespace
}  // namespace veltra::apps_builder
