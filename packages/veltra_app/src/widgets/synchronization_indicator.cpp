#include "widgets/synchronization_indicator.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>

#include "l10n/veltra_localizations.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/models/view_enums.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/screens.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "widgets/shell_css.h"
#include "widgets/splash.h"
#include "veltra/platform/ui/modal_dialog.h"

namespace veltra::app {

using platform::ui::connectHandler;
using platform::ui::onIdleOnce;

using core::SyncEvent;
namespace logging = platform::logging;

bool endsSynchronisation(SyncEvent event) {
  switch (event) {
    case SyncEvent::needsUpdate:
    case SyncEvent::error:
    case SyncEvent::unableToSendOnlineChanges:
    case SyncEvent::unableToSendOfflineChanges:
    case SyncEvent::maintenanceMode:
    case SyncEvent::retryLater: return true;
    default: return false;
  }
}

SynchronizationEventsNotifier::SynchronizationEventsNotifier(std::shared_ptr<core::EventBroker> broker)
    : broker_(std::move(broker)) {
  subscription_ = broker_->subscribe(kSubscriber, kSubscriptionName, core::eventTypes<core::SyncAppEvent>())
                      .listen([this](core::EventPtr e) {
                        if (auto* sync = dynamic_cast<const core::SyncAppEvent*>(e.get()); sync && sync->payload) {
                          onEvent(*sync->payload);
                        }
                      });
}

SynchronizationEventsNotifier::~SynchronizationEventsNotifier() { dispose(); }

SynchronizationEventsNotifier::ListenerId SynchronizationEventsNotifier::addListener(Listener listener) {
  ListenerId id = next_++;
  listeners_.emplace_back(id, std::make_shared<Listener>(std::move(listener)));
  return id;
}

void SynchronizationEventsNotifier::removeListener(ListenerId id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void SynchronizationEventsNotifier::dispose() {
  listeners_.clear();
  if (subscription_) {
    broker_->unsubscribe(kSubscriber, kSubscriptionName);
    subscription_->cancel().ignore();
    subscription_.reset();
  }
}

void SynchronizationEventsNotifier::onEvent(SyncEvent event) {
  logging::Logger logger("SynchronizationEventsNotifier");
  std::string name = "SyncEvent." + core::syncEventName(event);
  logger.info("received SyncAppEvent " + name + ", dispatching to " + std::to_string(listeners_.size()) +
              " listener(s)");
  lastEvent_ = event;
  if (event == SyncEvent::lock) locked_ = true;
  if (event == SyncEvent::unlock || endsSynchronisation(event)) locked_ = false;
  // A copy: a listener may add or remove listeners while it is called.
  auto listeners = listeners_;
  for (auto& [id, listener] : listeners) (*listener)(event);
  logger.info("finished dispatching SyncAppEvent " + name);
}

SyncIndicatorSteps syncIndicatorSteps(std::optional<SyncEvent> event, bool isReplay, bool lockDialogOpen) {
  SyncIndicatorSteps steps;
  if (!event) return steps;
  // Nothing unlocks after these: the blocking dialog goes first, so the message is not stuck under it.
  if (endsSynchronisation(*event) && lockDialogOpen) steps.closeLockDialog = true;
  switch (*event) {
    case SyncEvent::lock: steps.openLockDialog = !lockDialogOpen; break;
    case SyncEvent::unlock: steps.closeLockDialog = lockDialogOpen; break;
    case SyncEvent::needsUpdate:
      steps.updateMessage = !isReplay;
      steps.snackBar = SyncSnackBar::lastOperation;
      break;
    case SyncEvent::error:
      steps.errorMessage = !isReplay;
      steps.snackBar = SyncSnackBar::lastOperation;
      break;
    case SyncEvent::needsInternet:
    case SyncEvent::unableToSendOnlineChanges: steps.snackBar = SyncSnackBar::lastOperation; break;
    case SyncEvent::unableToSendOfflineChanges: steps.snackBar = SyncSnackBar::synchronize; break;
    case SyncEvent::maintenanceMode: steps.maintenanceDialog = true; break;
    case SyncEvent::retryLater: steps.snackBar = SyncSnackBar::retryLater; break;
    // Said once, when it happens: a view opened later has nothing to be told.
    case SyncEvent::otherDeviceChangeKept:
      if (!isReplay) steps.snackBar = SyncSnackBar::otherDeviceKept;
      break;
    case SyncEvent::changeTooLargeToSend:
      if (!isReplay) steps.snackBar = SyncSnackBar::tooLargeToSend;
      break;
  }
  return steps;
}

namespace {

// Body texts wrap at the width their caller gives them; headlines stay on one line.
Gtk::Label* textLabel(const std::string& text, const char* style, bool centred) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(style);
  bool wraps = std::string_view(style).rfind("body", 0) == 0;
  label->set_line_wrap(wraps);
  if (wraps) label->set_max_width_chars(1);
  label->set_justify(centred ? Gtk::JUSTIFY_CENTER : Gtk::JUSTIFY_LEFT);
  return label;
}

}  // namespace

SynchronizationDialogIndicatorWidget::SynchronizationDialogIndicatorWidget(const core::Locale& locale)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16) {
  set_name("veltra-sync-dialog");
  styleShellWidgets(*this);
  get_style_context()->add_class("veltra-alert");
  set_size_request(436, -1);
  const auto& t = shownVeltraTexts(locale);
  auto* icon = Gtk::make_managed<SvgView>(SplashScreen::kIconAsset, 80, 80);
  icon->set_halign(Gtk::ALIGN_CENTER);
  pack_start(*icon, false, false);
  pack_start(*textLabel(t.synchronizingData, "headline-small", true), false, false);
  auto* message = textLabel(t.synchronizingMessage, "body-small", true);
  message->set_size_request(388, -1);
  pack_start(*message, false, false);
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_size_request(36, 36);
  spinner->set_margin_top(8);
  spinner->set_margin_bottom(8);
  spinner->start();
  pack_start(*spinner, false, false);
}

MaintenanceModeDialogWidget::MaintenanceModeDialogWidget(const core::Locale& locale, std::function<void()> onContinue)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 24) {
  set_name("veltra-maintenance-dialog");
  styleShellWidgets(*this);
  get_style_context()->add_class("veltra-alert");
  const auto& t = shownVeltraTexts(locale);
  auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  heading->set_halign(Gtk::ALIGN_CENTER);
  constexpr std::uint32_t kWarning = 0xE002;
  heading->pack_start(*Gtk::make_managed<core::IconLabel>(core::outlinedIcon(kWarning), 24, core::Color(0xFFED6C02)),
                      false, false);
  heading->pack_start(*textLabel(t.maintenanceTitle, "headline-small", true), false, false);
  pack_start(*heading, false, false);
  auto* message = textLabel(t.maintenanceMessage, "body-medium", true);
  message->set_size_request(412, -1);
  pack_start(*message, false, false);
  continue_ = Gtk::make_managed<Gtk::Button>(t.continueInOfflineMode);
  continue_->set_name("maintenance_continue_offline");
  continue_->set_relief(Gtk::RELIEF_NONE);
  continue_->set_halign(Gtk::ALIGN_CENTER);
  continue_->set_margin_bottom(12);
  connectHandler(continue_->signal_clicked(), [onContinue] {
    if (onContinue) onContinue();
  });
  pack_start(*continue_, false, false);
}

SynchronizationIndicatorProvider::SynchronizationIndicatorProvider(Gtk::Widget* child,
                                                                   SynchronizationIndicatorOptions options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), options_(std::move(options)) {
  set_name("veltra-sync-indicator-provider");
  loaded_ = std::make_shared<core::LoadedLocalizations>();
  loaded_->add<core::CoreLocalizations>(core::lookupCoreLocalizations(options_.locale));
  if (child) {
    child->set_hexpand(true);
    child->set_vexpand(true);
    pack_start(*child, true, true);
  }
  // The last event is replayed as the provider goes on screen, in the same turn of the loop: an idle callback
  // waited behind the first synchronisation's work, and the window took clicks meanwhile.
  std::weak_ptr<bool> alive = alive_;
  connectHandler(signal_map(), [this, alive] {
    if (alive.expired() || !options_.notifier || listener_) return;
    onSyncEvent(options_.notifier->lastEvent(), true);
    // A later event (no internet, say) can stand last while the lock still holds.
    if (options_.notifier->locked() && !lockDialog_) onSyncEvent(SyncEvent::lock, true);
    listener_ = options_.notifier->addListener([this, alive](std::optional<SyncEvent> event) {
      if (!alive.expired()) onSyncEvent(event, false);
    });
  });
}

SynchronizationIndicatorProvider::~SynchronizationIndicatorProvider() {
  alive_.reset();
  if (listener_ && options_.notifier) options_.notifier->removeListener(*listener_);
}

std::vector<Gtk::Dialog*> SynchronizationIndicatorProvider::messageDialogs() const {
  std::vector<Gtk::Dialog*> out;
  for (const auto& d : messages_) out.push_back(d.get());
  return out;
}

Gtk::Dialog* SynchronizationIndicatorProvider::openDialog(Gtk::Widget* content, bool dismissible) {
  auto* dialog = new Gtk::Dialog();
  dialog->set_name(dismissible ? "veltra-sync-message-dialog" : "veltra-sync-lock-dialog");
  dialog->set_decorated(false);
  dialog->set_resizable(false);
  platform::ui::presentModalDialog(*dialog, this);
  dialog->get_content_area()->pack_start(*content, true, true);
  if (dismissible) {
    connectHandler(dialog->signal_delete_event(), [this, dialog](GdkEventAny*) {
      closeMessageDialog(dialog);
      return true;
    });
  } else {
    // Neither Escape nor the window's close button leaves it; only the unlock does.
    connectHandler(dialog->signal_delete_event(), [](GdkEventAny*) { return true; });
  }
  dialog->show_all();
  return dialog;
}

void SynchronizationIndicatorProvider::closeMessageDialog(Gtk::Dialog* dialog) {
  auto found = std::find_if(messages_.begin(), messages_.end(), [dialog](const auto& d) { return d.get() == dialog; });
  if (found == messages_.end()) return;
  std::unique_ptr<Gtk::Dialog> closing = std::move(*found);
  messages_.erase(found);
  closing->hide();
  // The dialog may be the one whose signal runs now.
  onIdleOnce([gone = closing.release()] { delete gone; });
}

void SynchronizationIndicatorProvider::onSyncEvent(std::optional<SyncEvent> event, bool isReplay) {
  logging::Logger logger("SynchronizationIndicatorProvider");
  bool open = lockDialog_ != nullptr;
  SyncIndicatorSteps steps = syncIndicatorSteps(event, isReplay, open);
  if (event == SyncEvent::unlock) {
    logger.info(std::string("unlock: dialog handle held: ") + (open ? "true" : "false") +
                ", root navigator: true, can pop: " + (open ? "true" : "false"));
  }
  if (steps.closeLockDialog) {
    logger.info("closing the synchronisation dialog");
    lockDialog_->hide();
    lockDialog_.reset();
    logger.info("synchronisation dialog closed");
  }
  if (steps.openLockDialog) {
    lockDialog_.reset(openDialog(Gtk::make_managed<SynchronizationDialogIndicatorWidget>(options_.locale), false));
  }
  if (steps.updateMessage) showUpdateMessage();
  if (steps.errorMessage) showErrorMessage();
  if (steps.maintenanceDialog) showMaintenance();
  const auto& t = shownVeltraTexts(options_.locale);
  if (steps.snackBar == SyncSnackBar::lastOperation) showSnackBar(t.unableToSyncLastOperation);
  if (steps.snackBar == SyncSnackBar::synchronize) showSnackBar(t.unableToSync);
  if (steps.snackBar == SyncSnackBar::retryLater) showSnackBar(t.syncRetryLater);
  if (steps.snackBar == SyncSnackBar::otherDeviceKept) showSnackBar(t.otherDeviceChangeKept, core::SnackBarType::info);
  if (steps.snackBar == SyncSnackBar::tooLargeToSend) showSnackBar(t.changeTooLargeToSend);
}

void SynchronizationIndicatorProvider::showUpdateMessage() {
  const auto& t = shownVeltraTexts(options_.locale);
  std::weak_ptr<bool> alive = alive_;
  auto modes = options_.modes;
  auto holder = std::make_shared<Gtk::Dialog*>(nullptr);
  core::GenericMessageScreenOptions o;
  o.title = t.syncUpdateTitle;
  o.message = t.syncUpdateMessage;
  o.actionLabel = t.continueOffline;
  o.actionKey = "sync_update_continue_offline";
  o.onAction = [this, alive, modes, holder] {
    if (modes) platform::async::unawaited(modes->enableOfflineMode(true));
    if (!alive.expired() && *holder) closeMessageDialog(*holder);
  };
  *holder = openDialog(Gtk::make_managed<core::GenericMessageScreen>(o, *loaded_), true);
  messages_.emplace_back(*holder);
}

void SynchronizationIndicatorProvider::showErrorMessage() {
  const auto& t = shownVeltraTexts(options_.locale);
  core::GenericMessageScreenOptions o;
  o.title = t.oops;
  o.message = t.syncErrorMessage;
  messages_.emplace_back(openDialog(Gtk::make_managed<core::GenericMessageScreen>(o, *loaded_), true));
}

void SynchronizationIndicatorProvider::showMaintenance() {
  std::weak_ptr<bool> alive = alive_;
  auto holder = std::make_shared<Gtk::Dialog*>(nullptr);
  auto* content = Gtk::make_managed<MaintenanceModeDialogWidget>(options_.locale, [this, alive, holder] {
    if (!alive.expired() && *holder) closeMessageDialog(*holder);
  });
  *holder = openDialog(content, true);
  messages_.emplace_back(*holder);
}

void SynchronizationIndicatorProvider::showSnackBar(const std::string& text, core::SnackBarType type) {
  try {
    core::FloatingSnackBar::showWithType(*this, text, type);
  } catch (const std::logic_error&) {
    // No message host above this view (not inside a window's root): the global one, if any.
    auto* host = core::snackbarKey().currentHost();
    if (host && host->get_mapped()) core::FloatingSnackBar::showOn(*host, text, type);
  }
}

}  // namespace veltra::app
