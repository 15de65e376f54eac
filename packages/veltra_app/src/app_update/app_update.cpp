#include "app_update/app_update.h"

#include <gio/gio.h>
#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>

#include "l10n/veltra_localizations.h"
#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/configs/user_preferences.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "widgets/shell_css.h"
#include "widgets/splash.h"

namespace veltra::app {

using platform::ui::connectHandler;

using platform::async::Future;
namespace logging = platform::logging;

const char* requirementName(AppUpdateRequirement requirement) {
  switch (requirement) {
    case AppUpdateRequirement::none: return "none";
    case AppUpdateRequirement::recommended: return "recommended";
    case AppUpdateRequirement::required: return "required";
  }
  return "none";
}

namespace {

std::string trimmed(const std::string& text) {
  auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

std::optional<core::AppVersionNumber> versionOf(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  return core::AppVersionNumber::tryParse(value.get<std::string>());
}

}  // namespace

std::optional<std::string> parseUpdateUrl(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string text = trimmed(value.get<std::string>());
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  bool accepted = scheme && g_ascii_strcasecmp(scheme, "https") == 0 && host && *host;
  g_uri_unref(uri);
  if (!accepted) return std::nullopt;
  return text;
}

std::optional<AppUpdateConfig> AppUpdateConfig::tryParse(const nlohmann::json& value) {
  std::optional<core::AppVersionNumber> minimum, current;
  std::optional<std::string> url;
  if (value.is_object()) {
    if (value.contains("minimum")) minimum = versionOf(value["minimum"]);
    if (value.contains("current")) current = versionOf(value["current"]);
    if (value.contains("updateUrl")) url = parseUpdateUrl(value["updateUrl"]);
  }
  if (!minimum || !current || !url) {
    logging::Logger("AppUpdatePolicy").warning("Ignoring an invalid appVersion: " + value.dump());
    return std::nullopt;
  }
  return AppUpdateConfig{*minimum, *current, *url};
}

AppUpdateRequirement AppUpdateConfig::requirementFor(const std::string& version) const {
  auto running = core::AppVersionNumber::tryParse(version);
  if (!running) return AppUpdateRequirement::none;
  if (*running < minimum) return AppUpdateRequirement::required;
  if (*running < current) return AppUpdateRequirement::recommended;
  return AppUpdateRequirement::none;
}

Future<core::Locale> readAppLocale(std::shared_ptr<core::UserPreferences> preferences) {
  core::Locale english("en", "GB");
  try {
    if (!preferences) co_return english;
    auto reading = preferences->getString(core::AppConfigurationsImp::kModule, core::AppConfigurations::kLocaleKey);
    std::optional<std::string> stored = co_await reading;
    if (!stored) co_return english;
    co_return core::LocaleProvider::instance().resolve(core::localeFromText(*stored));
  } catch (const std::exception& e) {
    logging::Logger("AppUpdateGate").warning(std::string("Could not read the app language: ") + e.what());
  }
  co_return english;
}

UrlOpener desktopUrlOpener() {
  return [](const std::string& uri) {
    GError* error = nullptr;
    bool opened = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
    if (error) g_error_free(error);
    return opened;
  };
}

void openExternally(const UrlOpener& opener, const std::string& uri) {
  logging::Logger logger("AppUpdateApp");
  try {
    if (!opener || !opener(uri)) logger.warning("Could not open " + uri);
  } catch (const std::exception& e) {
    logger.warning("Could not open " + uri + ": " + e.what());
  }
}

AppUpdateDialog::AppUpdateDialog(AppUpdateRequirement requirement, const VeltraLocalizations& texts,
                                 std::function<void()> onUpdate, std::function<void()> onNotNow)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16) {
  const auto& t = texts.texts();
  bool required = requirement == AppUpdateRequirement::required;
  set_name("appUpdateDialog");
  get_style_context()->add_class("veltra-alert");
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  auto* title = Gtk::make_managed<Gtk::Label>(required ? t.updateRequiredTitle : t.updateRecommendedTitle);
  title->get_style_context()->add_class("headline-small");
  title->set_xalign(0);
  auto* message = Gtk::make_managed<Gtk::Label>(required ? t.updateRequiredMessage : t.updateRecommendedMessage);
  message->get_style_context()->add_class("body-medium");
  message->get_style_context()->add_class("muted");
  message->set_line_wrap(true);
  message->set_max_width_chars(1);  // the width request below decides the wrapping
  message->set_size_request(480, -1);
  message->set_xalign(0);
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  actions->set_halign(Gtk::ALIGN_END);
  actions->set_margin_top(8);
  if (!required) {
    notNow_ = Gtk::make_managed<Gtk::Button>(t.notNow);
    notNow_->set_name("appUpdateDialog.notNow");
    notNow_->set_relief(Gtk::RELIEF_NONE);
    connectHandler(notNow_->signal_clicked(), [onNotNow] {
      if (onNotNow) onNotNow();
    });
    actions->pack_start(*notNow_, false, false);
  }
  update_ = Gtk::make_managed<core::PrimaryButton>(t.update, [onUpdate] {
    if (onUpdate) onUpdate();
  });
  update_->set_name("appUpdateDialog.update");
  actions->pack_start(*update_, false, false);
  pack_start(*title, false, false);
  pack_start(*message, false, false);
  pack_start(*actions, false, false);
}

AppUpdateApp::AppUpdateApp(AppUpdateRequirement requirement, AppUpdateConfig config, core::Locale locale,
                           std::function<void()> onContinue, UrlOpener opener) {
  set_name("veltra-app-update");
  styleShellWidgets(*this);
  add(*Gtk::make_managed<SplashScreen>());

  // The barrier takes every press, so nothing under it reacts.
  auto* barrier = Gtk::make_managed<Gtk::EventBox>();
  barrier->set_visible_window(true);
  barrier->get_style_context()->add_class("veltra-barrier");
  connectHandler(barrier->signal_button_press_event(), [](GdkEventButton*) { return true; }, false);
  add_overlay(*barrier);

  std::string url = config.updateUrl;
  dialog_ = Gtk::make_managed<AppUpdateDialog>(
      requirement, *lookupVeltraLocalizations(locale), [opener, url] { openExternally(opener, url); },
      std::move(onContinue));
  add_overlay(*dialog_);
  show_all();
}

namespace {

struct GateWait {
  platform::async::Completer<bool> completer;
  void finish(bool proceed) {
    if (!completer.isCompleted()) completer.complete(proceed);
  }
};

}  // namespace

Future<bool> runAppUpdateGate(std::optional<nlohmann::json> entry, std::string version, AppUpdateGateHost host) {
  logging::Logger logger("AppUpdateGate");
  if (!entry) {
    logger.info("No appVersion in the configurations");
    co_return true;
  }
  auto config = AppUpdateConfig::tryParse(*entry);
  if (!config) co_return true;
  AppUpdateRequirement requirement = config->requirementFor(version);
  logger.info("App version " + version + ": update " + requirementName(requirement));
  if (requirement == AppUpdateRequirement::none) co_return true;
  auto reading = readAppLocale(host.preferences);
  core::Locale locale = co_await reading;

  auto wait = std::make_shared<GateWait>();
  std::weak_ptr<GateWait> weak = wait;
  auto closeWindow = host.closeWindow;
  if (host.interceptClose) {
    host.interceptClose([weak, closeWindow] {
      if (auto w = weak.lock()) w->finish(false);
      if (closeWindow) closeWindow();
    });
  }
  host.show(Gtk::make_managed<AppUpdateApp>(requirement, *config, locale, [weak] {
    if (auto w = weak.lock()) w->finish(true);
  }, host.opener));
  auto waiting = wait->completer.future();
  bool proceed = co_await waiting;
  if (host.interceptClose) host.interceptClose({});
  if (proceed && host.showSplash) host.showSplash();
  co_return proceed;
}

}  // namespace veltra::app
