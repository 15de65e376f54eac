#pragma once
// The application locale of the window: read from the preferences at start-up, changed by the language control,
// stored again and sent to the other windows; and the resolution of any locale to a supported one.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/core/shared/multi_window/cross_window_change.h"
#include "veltra/platform/async/future.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::core {

class UserPreferences;

// en-GB, pt-PT: the language code, and "-" with the country code when there is one.
std::string localeText(const Locale& locale);
Locale localeFromText(const std::string& text);

class AppConfigurations {
 public:
  using ListenerId = std::uint64_t;
  static constexpr const char* kLocaleKey = "app_configurations-locale";

  virtual ~AppConfigurations() = default;
  // The current locale; absent until one is loaded or set.
  virtual std::optional<Locale> locale() const = 0;
  // The current locale, English (United Kingdom) while none is known.
  Locale localeOrDefault() const { return locale().value_or(Locale("en", "GB")); }
  virtual void setLocale(const Locale& locale) = 0;
  // A change another window made: applied, neither stored nor sent on.
  virtual void applyFromPeer(const CrossWindowChange& change) = 0;

  virtual ListenerId addListener(std::function<void()> listener) = 0;
  virtual void removeListener(ListenerId id) = 0;
};

class AppConfigurationsImp : public AppConfigurations, public std::enable_shared_from_this<AppConfigurationsImp> {
 public:
  static constexpr const char* kModule = "Core";

  static std::shared_ptr<AppConfigurationsImp> create(std::shared_ptr<UserPreferences> preferences = nullptr);

  std::optional<Locale> locale() const override { return locale_; }
  void setLocale(const Locale& locale) override;
  void applyFromPeer(const CrossWindowChange& change) override;
  ListenerId addListener(std::function<void()> listener) override;
  void removeListener(ListenerId id) override;

  // Reads the stored locale and makes it current; notifies the listeners in either case.
  platform::async::Future<void> loadLocale();
  // The window's channel to the other windows; none until the application shell installs it.
  void setCrossWindowChannel(CrossWindowPreferenceChannel channel) { channel_ = std::move(channel); }

 private:
  explicit AppConfigurationsImp(std::shared_ptr<UserPreferences> preferences);
  void notify();

  std::shared_ptr<UserPreferences> preferences_;
  std::optional<Locale> locale_;
  CrossWindowPreferenceChannel channel_;
  std::vector<std::pair<ListenerId, std::shared_ptr<std::function<void()>>>> listeners_;
  ListenerId nextListener_ = 1;
};

class LocaleProvider {
 public:
  static LocaleProvider& instance();
  static LocaleProvider& I() { return instance(); }

  // English (United Kingdom), then Portuguese (Portugal).
  const std::vector<Locale>& supportedLocales() const { return supported_; }
  // The supported locale equal to it, else the first of its language, else English.
  Locale resolve(const Locale& locale) const;
  // Sets the locale on the window's AppConfigurations.
  void changeLocale(platform::locator::Locator& locator, const Locale& locale) const;

  // The current form of a language code ("iw" is "he").
  static std::string canonicalLanguage(const std::string& code);

 private:
  LocaleProvider();
  std::vector<Locale> supported_;
};

}  // namespace veltra::core
