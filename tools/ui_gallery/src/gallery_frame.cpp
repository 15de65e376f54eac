#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include <memory>
#include <string>

#include "gallery_sections.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/connectivity.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/progress_and_drawer.h"
#include "veltra/core/shared/widgets/screens.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::ui_gallery {
namespace {

using namespace veltra::core;
using platform::async::Future;

// A mode service of the gallery alone: the switch of the dialog moves between online and offline.
struct GalleryModes : ApplicationModes {
  std::shared_ptr<EventBroker> broker;
  bool online = true;
  bool forced = false;
  bool isOnline() const override { return online; }
  Future<bool> hasBackendConnectivity() const override { return Future<bool>::value(true); }
  bool inMaintenance() const override { return false; }
  ApplicationModeSnapshot snapshot() const override { return {}; }
  Future<void> enableOnlineMode() override {
    online = true;
    forced = false;
    changed();
    return Future<void>::value();
  }
  Future<void> enableOfflineMode(bool f) override {
    online = false;
    forced = f;
    changed();
    return Future<void>::value();
  }
  Future<void> activateMaintenanceMode() override { return Future<void>::value(); }
  void applyFromPeer(const ApplicationModeSnapshot&) override {}
  Future<bool> forcedOfflineMode() const override { return Future<bool>::value(forced); }
  void changed() {
    auto status = std::make_shared<ApplicationModeStatus>();
    status->appStatus = online ? ApplicationMode::online : ApplicationMode::offline;
    broker->publish<ApplicationModeEvent>(status);
  }
};

// The locale of the gallery's page, not stored anywhere.
struct GalleryConfigurations : AppConfigurations {
  std::optional<Locale> current;
  std::vector<std::pair<ListenerId, std::function<void()>>> listeners;
  ListenerId next = 1;
  std::optional<Locale> locale() const override { return current; }
  void setLocale(const Locale& locale) override {
    if (current == locale) return;
    current = locale;
    auto copy = listeners;
    for (auto& [id, l] : copy) l();
  }
  void applyFromPeer(const CrossWindowChange&) override {}
  ListenerId addListener(std::function<void()> listener) override {
    listeners.emplace_back(next, std::move(listener));
    return next++;
  }
  void removeListener(ListenerId id) override {
    std::erase_if(listeners, [id](const auto& e) { return e.first == id; });
  }
};

struct FrameState {
  std::shared_ptr<EventBroker> broker = makeEventBroker();
  std::shared_ptr<GalleryModes> modes = std::make_shared<GalleryModes>();
  platform::locator::Locator locator;
};

}  // namespace

void addFrameSections(GallerySectionContext& context) {
  auto state = std::make_shared<FrameState>();
  state->modes->broker = state->broker;
  state->locator.registerSingleton<AppConfigurations>(std::make_shared<GalleryConfigurations>());
  auto texts = context.texts;

  // Step rings and the drawer stack.
  auto* steps = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 24));
  steps->set_halign(Gtk::ALIGN_START);
  for (auto [done, total] : std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}) {
    steps->pack_start(*Gtk::manage(new CircularProgressIndicatorWidget(done, total)), false, false);
  }
  auto* drawerArea = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  auto* content = Gtk::manage(new Gtk::Label("Exercise board"));
  content->set_size_request(560, 180);
  StackWithDrawer::Options options{mainTheme().colorScheme.surfaceContainerLowOrSurface(),
                                   [](Gtk::Widget&) { return true; }, [](bool) {}, 220};
  auto* stack = Gtk::manage(new StackWithDrawer(
      content,
      [] {
        auto* panel = Gtk::manage(new Gtk::Label("Side panel"));
        panel->set_margin_top(16);
        return panel;
      },
      true, options));
  drawerArea->pack_start(*stack, false, false);
  steps->pack_start(*drawerArea, false, false);
  auto* stepsColumn = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  stepsColumn->pack_start(*steps, false, false);
  stepsColumn->pack_start(*galleryCaption("Steps done of an assistant; a drawer over a board (a tap on the scrim closes it)"),
                          false, false);
  context.section("Progress and drawer", *stepsColumn);

  // Connectivity.
  auto* connectivity = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16));
  connectivity->set_halign(Gtk::ALIGN_START);
  auto* tile = Gtk::manage(new ConnectivityTile(true, {}, state->broker, state->modes, texts));
  auto* bare = Gtk::manage(new ConnectivityTile(false, {}, state->broker, state->modes, texts));
  connectivity->pack_start(*tile, false, false);
  connectivity->pack_start(*bare, false, false);
  auto* open = Gtk::manage(new Gtk::Button("Connection status"));
  open->get_style_context()->add_class("text-button");
  open->signal_clicked().connect([state, open, texts] { showConnectivityDialog(*open, state->broker, state->modes, texts); });
  connectivity->pack_start(*open, false, false);
  auto* goOffline = Gtk::manage(new Gtk::Button("Switch mode"));
  goOffline->get_style_context()->add_class("text-button");
  goOffline->signal_clicked().connect([state] {
    if (state->modes->online) {
      platform::async::unawaited(state->modes->enableOfflineMode(true));
    } else {
      platform::async::unawaited(state->modes->enableOnlineMode());
    }
  });
  connectivity->pack_start(*goOffline, false, false);
  connectivity->pack_start(*Gtk::manage(new LocaleSelector(state->locator)), false, false);
  context.section("Connectivity and language", *connectivity);

  // The screen frame, in small.
  auto* screens = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  auto search = std::make_shared<TextController>();
  ModuleInitialPageOptions page;
  page.title = "Dossier";
  page.createTooltip = "Create";
  page.onCreate = [] { return Future<void>::value(); };
  page.searchController = search;
  page.sidePanelContent = Gtk::manage(new Gtk::Label("Folders"));
  page.sidePanelContent->set_valign(Gtk::ALIGN_START);
  page.sidePanelContent->set_halign(Gtk::ALIGN_START);
  GenericMessageScreenOptions message;
  message.title = "Update available";
  message.message = "A new version is ready to install.\nContact the system administrator";
  message.actionLabel = "Close";
  message.onAction = [] {};
  auto* mainArea = Gtk::manage(new Gtk::Label("The module's main area"));
  page.content = mainArea;
  auto* landing = Gtk::manage(new ModuleInitialPage(page, *texts));
  landing->set_size_request(-1, 240);
  screens->pack_start(*landing, false, false);
  screens->pack_start(*galleryCaption("A module's landing page: side panel with create button and search, main area"),
                      false, false);
  screens->pack_start(*Gtk::manage(new GenericMessageScreen(message, *texts)), false, false);
  screens->pack_start(*galleryCaption("A message screen with its hint line and action"), false, false);
  context.section("Screens", *screens);
}

}  // namespace veltra::ui_gallery
