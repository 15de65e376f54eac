#pragma once
// How a package makes its localisations known, and the locale helpers of the language selector.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/platform/async/future.h"

namespace veltra::core {

class CoreLocalizations;

class UnsupportedLocaleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Deprecated codes replaced by their current ones: "iw" -> "he", "in" -> "id".
std::string canonicalLanguageCode(std::string_view code);
// Deprecated regions replaced: "BU" -> "MM", "DD" -> "DE", "FX" -> "FR", "TP" -> "TL", "YD" -> "YE", "ZR" -> "CD".
std::string canonicalCountryCode(std::string_view code);
// "pt_PT", or "en" without a country: how a locale is named in messages.
std::string localeToString(const Locale& locale);

// The canonical codes joined by "-" (pt-PT, en-GB, en).
std::string convertToString(const Locale& locale);
// "pt-PT" gives pt and PT; "en" gives en alone; parts after the second are ignored.
Locale localeFromString(std::string_view text);
// The language's own name and short name ("Português", "POR"); throws for unsupported languages.
std::string localeName(const Locale& locale);
std::string localeShortName(const Locale& locale);
// "assets/flags/" + convertToString(locale) + ".svg".
std::string localeFlagAsset(const Locale& locale);

// Loads one package's localisations for a locale.
class LocalizationsDelegateBase {
 public:
  virtual ~LocalizationsDelegateBase() = default;
  virtual bool isSupported(const Locale& locale) const = 0;
  virtual bool shouldReload() const { return false; }
  // The localisation class it loads.
  virtual std::type_index type() const = 0;
  virtual platform::async::Future<std::shared_ptr<const void>> loadErased(const Locale& locale) const = 0;
};

template <class T>
class LocalizationsDelegate : public LocalizationsDelegateBase {
 public:
  virtual platform::async::Future<std::shared_ptr<const T>> load(const Locale& locale) const = 0;
  std::type_index type() const override { return typeid(T); }
  platform::async::Future<std::shared_ptr<const void>> loadErased(const Locale& locale) const override {
    return load(locale).then([](std::shared_ptr<const T> l) { return std::shared_ptr<const void>(std::move(l)); });
  }
};

// The record with which a package registers its localisations; `name` is the localisation class's name and
// the record's locator instance name.
struct Localization {
  std::shared_ptr<const LocalizationsDelegateBase> delegate;
  std::string name;

  std::string getLocatorInstanceName() const { return name; }
};

// The localisations loaded for a view subtree, by class.
class LoadedLocalizations {
 public:
  // Out of line, with the table's code: every view module makes and fills one.
  LoadedLocalizations();
  LoadedLocalizations(const LoadedLocalizations&);
  LoadedLocalizations(LoadedLocalizations&&) noexcept;
  LoadedLocalizations& operator=(const LoadedLocalizations&);
  LoadedLocalizations& operator=(LoadedLocalizations&&) noexcept;
  ~LoadedLocalizations();

  template <class T>
  void add(std::shared_ptr<const T> localizations) {
    addErased(typeid(T), std::move(localizations));
  }
  void addErased(std::type_index type, std::shared_ptr<const void> localizations);
  template <class T>
  std::shared_ptr<const T> get() const {
    return std::static_pointer_cast<const T>(getErased(typeid(T)));
  }
  // Null when none of that class are loaded.
  std::shared_ptr<const void> getErased(std::type_index type) const;

 private:
  std::unordered_map<std::type_index, std::shared_ptr<const void>> byType_;
};

// The core texts of a view subtree, or null when none are loaded there.
std::shared_ptr<const CoreLocalizations> coreLocalizationsOf(const LoadedLocalizations& context);
// The same, failing with a StateError-like std::logic_error when none are loaded.
const CoreLocalizations& l10n(const LoadedLocalizations& context);

}  // namespace veltra::core
