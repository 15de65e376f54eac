#pragma once
// The update gate of the main window's start-up: the configuration's version limits against the running version.
// Below the minimum the user must update (the start-up never goes on); below the current version an update is
// offered and "Not now" lets the start-up go on.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "veltra/core/shared/configs/app_version.h"
#include "veltra/core/shared/l10n/locale.h"
#include "veltra/platform/async/future.h"

namespace veltra::core {
class UserPreferences;
}

namespace veltra::app {

class VeltraLocalizations;

enum class AppUpdateRequirement { none, recommended, required };
const char* requirementName(AppUpdateRequirement requirement);

struct AppUpdateConfig {
  core::AppVersionNumber minimum;
  core::AppVersionNumber current;
  std::string updateUrl;

  // The "appVersion" entry: texts "minimum" and "current" that are versions and an "updateUrl" that is https with
  // a host (the address goes to the desktop's opener, so nothing else is taken). Otherwise a warning and none.
  static std::optional<AppUpdateConfig> tryParse(const nlohmann::json& value);
  // Anything that is not a version gives none.
  AppUpdateRequirement requirementFor(const std::string& version) const;
};

// The trimmed text when it is an https address with a host, else none. The address may come from the backend's
// remote configuration and is handed to the desktop to open: another scheme could start any handler there.
std::optional<std::string> parseUpdateUrl(const nlohmann::json& value);

// The user's language from the preferences ("Core"/"app_configurations-locale"), resolved to a supported locale;
// English (United Kingdom) when absent or unreadable.
platform::async::Future<core::Locale> readAppLocale(std::shared_ptr<core::UserPreferences> preferences);

// Hands the address to the desktop (the browser); true when the desktop took it.
using UrlOpener = std::function<bool(const std::string&)>;
UrlOpener desktopUrlOpener();
// Opens through `opener`, logging a failure (logger "AppUpdateApp"); the dialog stays in any case.
void openExternally(const UrlOpener& opener, const std::string& uri);

// The dialog of the update view: title, message and the actions of the requirement ("Not now" only when the
// update is recommended).
class AppUpdateDialog : public Gtk::Box {
 public:
  AppUpdateDialog(AppUpdateRequirement requirement, const VeltraLocalizations& texts, std::function<void()> onUpdate,
                  std::function<void()> onNotNow);
  Gtk::Button& updateButton() { return *update_; }
  // Null when the update is required.
  Gtk::Button* notNowButton() { return notNow_; }

 private:
  Gtk::Button* update_ = nullptr;
  Gtk::Button* notNow_ = nullptr;
};

// The view that replaces the window's content while the gate waits: the splash, a barrier and the dialog.
class AppUpdateApp : public Gtk::Overlay {
 public:
  AppUpdateApp(AppUpdateRequirement requirement, AppUpdateConfig config, core::Locale locale,
               std::function<void()> onContinue, UrlOpener opener);
  Gtk::Button& updateButton() { return dialog_->updateButton(); }
  Gtk::Button* notNowButton() { return dialog_->notNowButton(); }
  AppUpdateDialog& dialog() { return *dialog_; }

 private:
  AppUpdateDialog* dialog_ = nullptr;
};

// What the gate needs of its window.
struct AppUpdateGateHost {
  // Replaces the window's content (the update view, then the splash again).
  std::function<void(Gtk::Widget*)> show;
  std::function<void()> showSplash;
  std::shared_ptr<core::UserPreferences> preferences;
  UrlOpener opener;
  // Sets the handler of the window's close request while the update view shows; an empty one gives it back.
  std::function<void(std::function<void()>)> interceptClose;
  // Lifts the close interception, closes the window and ends the process with exit code 0.
  std::function<void()> closeWindow;
};

// Completes with true when the start-up may go on, false when the window was closed instead.
platform::async::Future<bool> runAppUpdateGate(std::optional<nlohmann::json> entry, std::string version,
                                               AppUpdateGateHost host);

}  // namespace veltra::app
