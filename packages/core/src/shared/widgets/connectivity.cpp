#include "veltra/core/shared/widgets/connectivity.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/core/shared/configs/device_id.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "widget_parts.h"

namespace veltra::core {

using platform::ui::connectHandler;
using platform::ui::onIdleOnce;

using platform::async::Future;
using widget_parts::addClass;
using widget_parts::styledLabel;

namespace {

constexpr const char* kConnectivityModule = "Core";
constexpr std::uint32_t kCheckCircle = 0xE86C;
constexpr std::uint32_t kCancel = 0xE5C9;

// The dialog's reading of the mode service: the three answers, in order, for a dialog still alive.
Future<void> readModes(std::shared_ptr<ApplicationModes> modes, std::weak_ptr<bool> alive,
                       std::function<void(bool, bool, bool)> apply) {
  bool forced = co_await modes->forcedOfflineMode();
  bool reachable = co_await modes->hasBackendConnectivity();
  bool maintenance = modes->inMaintenance();
  auto living = alive.lock();
  if (!living || !*living) co_return;
  apply(forced, reachable, maintenance);
}

Future<void> switchMode(std::shared_ptr<ApplicationModes> modes, bool offline, std::weak_ptr<bool> alive,
                        std::function<void()> then) {
  if (offline) {
    co_await modes->enableOfflineMode(true);
  } else {
    co_await modes->enableOnlineMode();
  }
  auto living = alive.lock();
  if (living && *living) then();
}

}  // namespace

ConnectivityTile::ConnectivityTile(bool showLabel, std::function<void()> onTap, platform::locator::Locator& locator,
                                   std::shared_ptr<const LoadedLocalizations> texts)
    : ConnectivityTile(showLabel, std::move(onTap), locator.get<EventBroker>(), locator.get<ApplicationModes>(),
                       std::move(texts)) {}

ConnectivityTile::ConnectivityTile(bool showLabel, std::function<void()> onTap, std::shared_ptr<EventBroker> broker,
                                   std::shared_ptr<ApplicationModes> modes,
                                   std::shared_ptr<const LoadedLocalizations> texts)
    : showLabel_(showLabel),
      onTap_(std::move(onTap)),
      broker_(std::move(broker)),
      modes_(std::move(modes)),
      texts_(std::move(texts)),
      brokerSubscribeName_(DeviceId::newUuid()) {
  set_name("nav_rail_offline_toggle");
  addClass(*this, "connectivity-tile");
  set_visible_window(false);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  connectHandler(signal_button_release_event(), [this](GdkEventButton* e) {
    if (e->button != GDK_BUTTON_PRIMARY) return false;
    if (onTap_) onTap_();
    return true;
  });
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
  icon_ = ColoredSvg::fromAsset(kConnectivityOnAsset, kOnlineColor, 24, 24);
  icon_->set_margin_start(16);
  icon_->set_margin_top(16);
  icon_->set_margin_bottom(16);
  icon_->set_margin_end(12);
  icon_->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*icon_, false, false);
  label_ = styledLabel("", "label-large");
  label_->set_no_show_all(true);
  label_->set_margin_end(16);
  row->pack_start(*label_, false, false);
  add(*row);
  update();
  if (broker_) {
    std::weak_ptr<bool> alive = alive_;
    subscription_ = broker_->subscribe(kConnectivityModule, brokerSubscribeName_, eventTypes<ApplicationModeEvent>())
                        .listen([this, alive](EventPtr) {
                          auto living = alive.lock();
                          if (living && *living) update();
                        });
  }
}

ConnectivityTile::~ConnectivityTile() {
  *alive_ = false;
  if (subscription_) {
    auto cancelled = subscription_->cancel();
    (void)cancelled;
  }
  if (broker_) broker_->unsubscribe(kConnectivityModule, brokerSubscribeName_);
}

void ConnectivityTile::setShowLabel(bool showLabel) {
  showLabel_ = showLabel;
  update();
}

std::string ConnectivityTile::labelText() const { return showLabel_ ? std::string(label_->get_text()) : std::string(); }

void ConnectivityTile::update() {
  hasConnectivity_ = modes_ && modes_->isOnline();
  const Color color = hasConnectivity_ ? kOnlineColor : mainTheme().colorScheme.error;
  icon_->setPicture(platform::ui::SvgPicture::fromFile(
      assetFile(hasConnectivity_ ? kConnectivityOnAsset : kConnectivityOffAsset)));
  icon_->setColor(color);
  const auto& t = l10n(*texts_);
  label_->set_text(hasConnectivity_ ? t.connectedAccess() : t.disconnectedAccess());
  widget_parts::setLabelFont(*label_, widget_parts::LabelFont{mainTheme().textTheme.labelLarge.fontFamily,
                                                              mainTheme().textTheme.labelLarge.fontSize,
                                                              mainTheme().textTheme.labelLarge.fontWeight,
                                                              mainTheme().textTheme.labelLarge.letterSpacing},
                             color);
  label_->set_visible(showLabel_);
}

ConnectivityDialog::ConnectivityDialog(platform::locator::Locator& locator,
                                       std::shared_ptr<const LoadedLocalizations> texts)
    : ConnectivityDialog(locator.get<EventBroker>(), locator.get<ApplicationModes>(), std::move(texts)) {}

ConnectivityDialog::ConnectivityDialog(std::shared_ptr<EventBroker> broker, std::shared_ptr<ApplicationModes> modes,
                                       std::shared_ptr<const LoadedLocalizations> texts)
    : DialogWithScaffoldMessager(Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0)), true),
      broker_(std::move(broker)),
      modes_(std::move(modes)),
      texts_(std::move(texts)),
      brokerSubscribeName_(DeviceId::newUuid()) {
  set_modal(true);
  set_resizable(false);
  addClass(*this, "connectivity-dialog");
  platform::ui::setBackgroundColor(*this, mainTheme().colorScheme.surfaceContainerHigh.value);
  build();
  updateCurrentState();
  // Subscribed once the first frame has been drawn.
  std::weak_ptr<bool> alive = alive_;
  platform::ui::widgetFrameClock(GTK_WIDGET(gobj()))->addPostFrameCallback([this, alive] {
    auto living = alive.lock();
    if (!living || !*living || !broker_ || subscription_) return;
    subscription_ =
        broker_->subscribe(kConnectivityModule, brokerSubscribeName_, eventTypes<ApplicationModeEvent, SyncAppEvent>())
            .listen([this, alive](EventPtr event) {
              auto still = alive.lock();
              if (!still || !*still) return;
              if (const auto* sync = dynamic_cast<const SyncAppEvent*>(event.get())) {
                if (sync->payload == SyncEvent::unableToSendOfflineChanges && get_visible()) response(Gtk::RESPONSE_CLOSE);
                return;
              }
              updateCurrentState();
            });
  });
}

ConnectivityDialog::~ConnectivityDialog() {
  *alive_ = false;
  if (subscription_) {
    auto cancelled = subscription_->cancel();
    (void)cancelled;
    if (broker_) broker_->unsubscribe(kConnectivityModule, brokerSubscribeName_);
  }
}

void ConnectivityDialog::build() {
  auto* column = dynamic_cast<Gtk::Box*>(messageHost().get_child());
  const auto& t = l10n(*texts_);
  column->set_border_width(24);
  column->set_spacing(0);
  auto* title = styledLabel(t.connectionStatus(), "headline-small");
  title->set_margin_bottom(16);
  column->pack_start(*title, false, false);
  auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  content->set_size_request(kContentWidth, -1);
  auto row = [&](const std::string& text, Gtk::Widget& trailing) {
    auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    auto* label = styledLabel(text, "title-medium");
    label->set_margin_top(16);
    label->set_margin_bottom(16);
    label->set_line_wrap(true);
    line->pack_start(*label, true, true);
    auto* slot = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
    slot->set_size_request(52, -1);
    trailing.set_halign(Gtk::ALIGN_END);
    trailing.set_valign(Gtk::ALIGN_CENTER);
    slot->pack_end(trailing, false, false);
    line->pack_start(*slot, false, false);
    content->pack_start(*line, false, false);
    return slot;
  };
  serverSlot_ = row(t.serverConnectivity(), *Gtk::manage(new Gtk::Box()));
  content->pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
  switch_ = Gtk::manage(new Gtk::Switch());
  switch_->set_name("connectivity_force_offline");
  connectHandler(switch_->property_active().signal_changed(), [this] {
    bool wanted = switch_->get_active();
    // Its own move back to the stored choice is no request.
    if (syncing_ || wanted == forcedOffline_) return;
    // The switch shows the stored choice: it moves once the update has read it.
    syncing_ = true;
    switch_->set_active(forcedOffline_);
    syncing_ = false;
    onSwitch(wanted);
  });
  row(t.forceOfflineMode(), *switch_);
  auto* maintenance = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  maintenance->set_margin_top(24);
  auto* info = Gtk::manage(new IconLabel(icons::info, 20, mainTheme().colorScheme.primary));
  info->set_valign(Gtk::ALIGN_START);
  maintenance->pack_start(*info, false, false);
  auto* message = styledLabel(t.maintenanceMode(), "body-medium");
  message->set_line_wrap(true);
  message->set_valign(Gtk::ALIGN_START);
  maintenance->pack_start(*message, true, true);
  // The column's show_all passes over the row and its children; only the row itself follows the maintenance state.
  info->show();
  message->show();
  maintenance->set_no_show_all(true);
  maintenance_ = maintenance;
  content->pack_start(*maintenance, false, false);
  column->pack_start(*content, false, false);

  close_ = Gtk::manage(new Gtk::Button(t.close()));
  close_->set_name("connectivity_close");
  addClass(*close_, "text-button");
  close_->set_halign(Gtk::ALIGN_CENTER);
  close_->set_margin_top(24);
  connectHandler(close_->signal_clicked(), [this] { response(Gtk::RESPONSE_CLOSE); });
  column->pack_start(*close_, false, false);
  column->show_all();
}

void ConnectivityDialog::updateCurrentState() {
  if (!modes_) return;
  platform::async::unawaited(readModes(modes_, alive_, [this](bool forced, bool reachable, bool maintenance) {
    if (get_visible()) apply(forced, reachable, maintenance);
  }));
}

void ConnectivityDialog::apply(bool forced, bool reachable, bool maintenance) {
  forcedOffline_ = forced;
  serverReachable_ = reachable;
  inMaintenance_ = maintenance;
  for (Gtk::Widget* child : serverSlot_->get_children()) serverSlot_->remove(*child);
  const ColorScheme& scheme = mainTheme().colorScheme;
  auto* icon = Gtk::manage(new IconLabel(IconData{reachable ? kCheckCircle : kCancel, kFilledSymbolsFont, std::nullopt},
                                         24, reachable ? ConnectivityTile::kOnlineColor : scheme.error));
  icon->set_name(reachable ? "connectivity_server_reachable" : "connectivity_server_unreachable");
  icon->set_halign(Gtk::ALIGN_END);
  serverSlot_->pack_end(*icon, false, false);
  icon->show();
  serverIcon_ = icon;
  syncing_ = true;
  switch_->set_active(forcedOffline_);
  syncing_ = false;
  switch_->set_sensitive(!inMaintenance_);
  maintenance_->set_visible(inMaintenance_);
}

void ConnectivityDialog::onSwitch(bool on) {
  if (!modes_ || inMaintenance_) return;
  platform::async::unawaited(switchMode(modes_, on, alive_, [this] { updateCurrentState(); }));
}

ConnectivityDialog* showConnectivityDialog(Gtk::Widget& context, std::shared_ptr<EventBroker> broker,
                                           std::shared_ptr<ApplicationModes> modes,
                                           std::shared_ptr<const LoadedLocalizations> texts) {
  auto* dialog = new ConnectivityDialog(std::move(broker), std::move(modes), std::move(texts));
  if (auto* window = dynamic_cast<Gtk::Window*>(context.get_toplevel())) dialog->set_transient_for(*window);
  connectHandler(dialog->signal_response(), [dialog](int) {
    dialog->hide();
    // Freed once its signal has returned.
    onIdleOnce([dialog] { delete dialog; });
  });
  dialog->show();
  return dialog;
}

}  // namespace veltra::core
