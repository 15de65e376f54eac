#pragma once
// What the user sees of synchronisation in each window: the notifier that follows the synchronisation events on the
// window's broker (the last one, and whether a lock is in force), and the provider around the routed screen that
// turns them into the blocking "Synchronizing data" dialog, message dialogs, the maintenance dialog and snack bars.

#include <gtkmm/box.h>
#include <gtkmm/dialog.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/events_broker/event.h"
#include "veltra/core/shared/l10n/locale.h"
#include "veltra/core/shared/models/view_enums.h"
#include "veltra/platform/async/stream.h"

namespace veltra::core {
class EventBroker;
class ApplicationModes;
class LoadedLocalizations;
}

namespace veltra::app {

class SynchronizationEventsNotifier {
 public:
  using ListenerId = std::uint64_t;
  using Listener = std::function<void(std::optional<core::SyncEvent>)>;
  static constexpr const char* kSubscriber = "Veltra";
  static constexpr const char* kSubscriptionName = "SynchronizationEventsNotifierSubscription";

  explicit SynchronizationEventsNotifier(std::shared_ptr<core::EventBroker> broker);
  ~SynchronizationEventsNotifier();
  SynchronizationEventsNotifier(const SynchronizationEventsNotifier&) = delete;
  SynchronizationEventsNotifier& operator=(const SynchronizationEventsNotifier&) = delete;

  ListenerId addListener(Listener listener);
  void removeListener(ListenerId id);
  std::optional<core::SyncEvent> lastEvent() const { return lastEvent_; }
  // From a lock to what ends it: an unlock, or an event after which no unlock follows (an error, a forced switch
  // to offline mode, maintenance), so a failed synchronisation never leaves the window locked for good.
  bool locked() const { return locked_; }
  void dispose();

  // Called for every synchronisation event; public for the window's own relays.
  void onEvent(core::SyncEvent event);

 private:
  std::shared_ptr<core::EventBroker> broker_;
  std::optional<platform::async::StreamSubscription> subscription_;
  std::vector<std::pair<ListenerId, std::shared_ptr<Listener>>> listeners_;
  ListenerId next_ = 1;
  std::optional<core::SyncEvent> lastEvent_;
  bool locked_ = false;
};

// Whether a synchronisation event means no unlock will follow it.
bool endsSynchronisation(core::SyncEvent event);

enum class SyncSnackBar { none, lastOperation, synchronize, retryLater, otherDeviceKept, tooLargeToSend };

// What the provider does for one event.
struct SyncIndicatorSteps {
  bool openLockDialog = false;
  bool closeLockDialog = false;
  bool updateMessage = false;
  bool errorMessage = false;
  bool maintenanceDialog = false;
  SyncSnackBar snackBar = SyncSnackBar::none;
  friend bool operator==(const SyncIndicatorSteps&, const SyncIndicatorSteps&) = default;
};
// A replay is the last event handed to a new provider: it shows no message dialog again.
SyncIndicatorSteps syncIndicatorSteps(std::optional<core::SyncEvent> event, bool isReplay, bool lockDialogOpen);

// The content of the blocking dialog.
class SynchronizationDialogIndicatorWidget : public Gtk::Box {
 public:
  explicit SynchronizationDialogIndicatorWidget(const core::Locale& locale);
};

class MaintenanceModeDialogWidget : public Gtk::Box {
 public:
  MaintenanceModeDialogWidget(const core::Locale& locale, std::function<void()> onContinue);
  Gtk::Button& continueButton() { return *continue_; }

 private:
  Gtk::Button* continue_ = nullptr;
};

struct SynchronizationIndicatorOptions {
  std::shared_ptr<SynchronizationEventsNotifier> notifier;
  core::Locale locale{"en", "GB"};
  // "Continue offline" of the update message switches to forced offline mode through it (none: nothing).
  std::shared_ptr<core::ApplicationModes> modes;
};

class SynchronizationIndicatorProvider : public Gtk::Box {
 public:
  SynchronizationIndicatorProvider(Gtk::Widget* child, SynchronizationIndicatorOptions options);
  ~SynchronizationIndicatorProvider() override;

  Gtk::Dialog* lockDialog() const { return lockDialog_.get(); }
  // The open message and maintenance dialogs, oldest first.
  std::vector<Gtk::Dialog*> messageDialogs() const;

 private:
  void onSyncEvent(std::optional<core::SyncEvent> event, bool isReplay);
  Gtk::Dialog* openDialog(Gtk::Widget* content, bool dismissible);
  void closeMessageDialog(Gtk::Dialog* dialog);
  void showUpdateMessage();
  void showErrorMessage();
  void showMaintenance();
  void showSnackBar(const std::string& text, core::SnackBarType type = core::SnackBarType::error);

  SynchronizationIndicatorOptions options_;
  std::shared_ptr<core::LoadedLocalizations> loaded_;
  std::unique_ptr<Gtk::Dialog> lockDialog_;
  std::vector<std::unique_ptr<Gtk::Dialog>> messages_;
  std::optional<SynchronizationEventsNotifier::ListenerId> listener_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::app
