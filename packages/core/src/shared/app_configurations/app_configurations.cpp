#include "veltra/core/shared/app_configurations/app_configurations.h"

#include <unicode/locid.h>

#include <algorithm>
#include <cctype>

#include "veltra/core/shared/configs/user_preferences.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::core {

using platform::async::Future;

std::string localeText(const Locale& locale) {
  std::string out = locale.languageCode;
  if (locale.countryCode && !locale.countryCode->empty()) out += "-" + *locale.countryCode;
  return out;
}

Locale localeFromText(const std::string& text) {
  auto dash = text.find('-');
  if (dash == std::string::npos) return Locale(text);
  std::string rest = text.substr(dash + 1);
  return Locale(text.substr(0, dash), rest.substr(0, rest.find('-')));
}

AppConfigurationsImp::AppConfigurationsImp(std::shared_ptr<UserPreferences> preferences)
    : preferences_(preferences ? std::move(preferences) : std::make_shared<UserPreferences>()) {}

std::shared_ptr<AppConfigurationsImp> AppConfigurationsImp::create(std::shared_ptr<UserPreferences> preferences) {
  return std::shared_ptr<AppConfigurationsImp>(new AppConfigurationsImp(std::move(preferences)));
}

void AppConfigurationsImp::setLocale(const Locale& locale) {
  if (locale_ == locale) return;
  locale_ = locale;
  notify();
  std::string text = localeText(locale);
  if (channel_) channel_(CrossWindowChange{kLocaleKey, std::nullopt, text});
  // Not awaited: a failure to store reaches the zone's error handler.
  platform::async::unawaited(preferences_->setString(kModule, kLocaleKey, text));
}

void AppConfigurationsImp::applyFromPeer(const CrossWindowChange& change) {
  if (change.key != kLocaleKey || !change.stringValue) return;
  Locale locale = localeFromText(*change.stringValue);
  if (locale_ == locale) return;
  locale_ = locale;
  notify();
}

Future<void> AppConfigurationsImp::loadLocale() {
  auto self = shared_from_this();
  auto stored = co_await preferences_->getString(kModule, kLocaleKey);
  if (stored) locale_ = localeFromText(*stored);
  notify();
}

AppConfigurations::ListenerId AppConfigurationsImp::addListener(std::function<void()> listener) {
  ListenerId id = nextListener_++;
  listeners_.emplace_back(id, std::make_shared<std::function<void()>>(std::move(listener)));
  return id;
}

void AppConfigurationsImp::removeListener(ListenerId id) {
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void AppConfigurationsImp::notify() {
  auto listeners = listeners_;  // a listener may remove itself
  for (auto& [id, listener] : listeners) (*listener)();
}

LocaleProvider::LocaleProvider() : supported_{Locale("en", "GB"), Locale("pt", "PT")} {}

LocaleProvider& LocaleProvider::instance() {
  static LocaleProvider provider;
  return provider;
}

std::string LocaleProvider::canonicalLanguage(const std::string& code) {
  icu::Locale canonical = icu::Locale::createCanonical(code.c_str());
  std::string language = canonical.getLanguage();
  if (language.empty()) {
    language = code;
    std::transform(language.begin(), language.end(), language.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  }
  return language;
}

Locale LocaleProvider::resolve(const Locale& locale) const {
  for (const auto& s : supported_) {
    if (s == locale) return s;
  }
  std::string language = canonicalLanguage(locale.languageCode);
  for (const auto& s : supported_) {
    if (canonicalLanguage(s.languageCode) == language) return s;
  }
  return supported_.front();
}

void LocaleProvider::changeLocale(platform::locator::Locator& locator, const Locale& locale) const {
  locator.get<AppConfigurations>()->setLocale(locale);
}

}  // namespace veltra::core
