#include "veltra/core/shared/l10n/localization.h"

#include <unicode/locid.h>

#include <array>
#include <utility>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/l10n/core_localizations_delegate.h"
#include "veltra/core/shared/l10n/registered_localizations.h"
#include "veltra/core/shared/services/locator_registry.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::core {

Locale::Locale() = default;
Locale::Locale(std::string languageCode, std::optional<std::string> countryCode)
    : languageCode(std::move(languageCode)), countryCode(std::move(countryCode)) {}
Locale::Locale(const Locale&) = default;
Locale::Locale(Locale&&) noexcept = default;
Locale& Locale::operator=(const Locale&) = default;
Locale& Locale::operator=(Locale&&) noexcept = default;
Locale::~Locale() = default;

LoadedLocalizations::LoadedLocalizations() = default;
LoadedLocalizations::LoadedLocalizations(const LoadedLocalizations&) = default;
LoadedLocalizations::LoadedLocalizations(LoadedLocalizations&&) noexcept = default;
LoadedLocalizations& LoadedLocalizations::operator=(const LoadedLocalizations&) = default;
LoadedLocalizations& LoadedLocalizations::operator=(LoadedLocalizations&&) noexcept = default;
LoadedLocalizations::~LoadedLocalizations() = default;

void LoadedLocalizations::addErased(std::type_index type, std::shared_ptr<const void> localizations) {
  byType_[type] = std::move(localizations);
}

std::shared_ptr<const void> LoadedLocalizations::getErased(std::type_index type) const {
  auto found = byType_.find(type);
  return found == byType_.end() ? nullptr : found->second;
}

std::string canonicalLanguageCode(std::string_view code) {
  if (code.empty()) return {};
  std::string text(code);
  icu::Locale canonical = icu::Locale::createCanonical(text.c_str());
  if (canonical.isBogus() || canonical.getLanguage()[0] == '\0') return text;
  return canonical.getLanguage();
}

std::string canonicalCountryCode(std::string_view code) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kReplaced{{
      {"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"}}};
  for (const auto& [old, current] : kReplaced) {
    if (code == old) return std::string(current);
  }
  return std::string(code);
}

std::string localeToString(const Locale& locale) {
  std::string text = locale.languageCode;
  if (locale.countryCode && !locale.countryCode->empty()) text += "_" + *locale.countryCode;
  return text;
}

std::string convertToString(const Locale& locale) {
  std::string text = canonicalLanguageCode(locale.languageCode);
  if (locale.countryCode && !locale.countryCode->empty()) {
    text += '-';
    text += canonicalCountryCode(*locale.countryCode);
  }
  return text;
}

Locale localeFromString(std::string_view text) {
  auto dash = text.find('-');
  if (dash == std::string_view::npos) return Locale(std::string(text));
  auto rest = text.substr(dash + 1);
  auto next = rest.find('-');
  return Locale(std::string(text.substr(0, dash)), std::string(rest.substr(0, next)));
}

std::string localeName(const Locale& locale) { return lookupCoreLocalizations(locale)->languageName(); }
std::string localeShortName(const Locale& locale) { return lookupCoreLocalizations(locale)->languageShortName(); }
std::string localeFlagAsset(const Locale& locale) { return "assets/flags/" + convertToString(locale) + ".svg"; }

bool CoreLocalizationsDelegate::isSupported(const Locale& locale) const {
  std::string language = canonicalLanguageCode(locale.languageCode);
  return language == "en" || language == "pt";
}

platform::async::Future<std::shared_ptr<const CoreLocalizations>> CoreLocalizationsDelegate::load(
    const Locale& locale) const {
  try {
    return platform::async::Future<std::shared_ptr<const CoreLocalizations>>::value(lookupCoreLocalizations(locale));
  } catch (...) {
    return platform::async::Future<std::shared_ptr<const CoreLocalizations>>::error(std::current_exception());
  }
}

void addRegisteredLocalizations(platform::locator::Locator& locator, const Locale& locale,
                                std::shared_ptr<LoadedLocalizations> loaded) {
  auto names = LocatorRegistry::getAllByType<Localization>(locator);
  if (!names || !loaded) return;
  std::weak_ptr<LoadedLocalizations> into = loaded;
  for (const auto& name : *names) {
    std::shared_ptr<Localization> record;
    try {
      record = locator.get<Localization>(name);
    } catch (const platform::locator::LocatorError&) {
      continue;
    }
    if (!record || !record->delegate || !record->delegate->isSupported(locale)) continue;
    auto type = record->delegate->type();
    record->delegate->loadErased(locale).onComplete(
        [into, type, name](const platform::async::Future<std::shared_ptr<const void>>& done) {
          if (done.hasError()) {
            platform::logging::Logger("Localizations")
                .warning("Cannot load the texts of " + name, platform::logging::errorText(done.errorPtr()));
            return;
          }
          if (auto target = into.lock()) target->addErased(type, done.result());
        });
  }
}

std::shared_ptr<const CoreLocalizations> coreLocalizationsOf(const LoadedLocalizations& context) {
  return context.get<CoreLocalizations>();
}

const CoreLocalizations& l10n(const LoadedLocalizations& context) {
  auto found = context.get<CoreLocalizations>();
  if (!found) throw std::logic_error("No CoreLocalizations are loaded for this view");
  return *found;
}

}  // namespace veltra::core
