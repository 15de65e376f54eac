#pragma once
// The data importer module's entry: its service, which names the module, its texts, its route and page, and its
// entry in the navigation rail.

#include <memory>
#include <stdexcept>
#include <string>

#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/models/navigation_entries.h"
#include "veltra/platform/router/router.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::data_importer {

inline constexpr const char* kModuleName = "data_importer";
inline constexpr const char* kRoutePath = "/data-importer";
inline constexpr const char* kRouteName = "data_importer-data-importer";
inline constexpr const char* kRailEntryId = "dataImporter";
inline constexpr int kRailEntryOrder = 99;
inline constexpr const char* kLocalizationsName = "DataImporterLocalizations";

class UnsupportedLocaleError : public core::UnsupportedLocaleError {
 public:
  using core::UnsupportedLocaleError::UnsupportedLocaleError;
};

struct DataImporterLocalizations {
  virtual ~DataImporterLocalizations() = default;
  // The canonical locale name of the implementation: "en" or "pt".
  virtual std::string localeName() const = 0;
  virtual std::string moduleName() const = 0;

  // The ones loaded for a view subtree, or null when none are.
  static std::shared_ptr<const DataImporterLocalizations> of(const core::LoadedLocalizations& context);
};
struct DataImporterLocalizationsEn final : DataImporterLocalizations {
  std::string localeName() const override { return "en"; }
  std::string moduleName() const override { return "Data Importer"; }
};
struct DataImporterLocalizationsPt final : DataImporterLocalizations {
  std::string localeName() const override { return "pt"; }
  std::string moduleName() const override { return "Importador de Dados"; }
};

// By the canonical language code ("en", "pt"; the country plays no part); any other language throws
// UnsupportedLocaleError.
std::shared_ptr<const DataImporterLocalizations> lookupDataImporterLocalizations(const core::Locale& locale);
// The ones loaded for a view subtree; throws std::logic_error when none are.
const DataImporterLocalizations& dataImporterL10n(const core::LoadedLocalizations& context);

class DataImporterLocalizationsDelegate final : public core::LocalizationsDelegate<DataImporterLocalizations> {
 public:
  bool isSupported(const core::Locale& locale) const override;
  // Already completed: the texts are compiled in.
  platform::async::Future<std::shared_ptr<const DataImporterLocalizations>> load(
      const core::Locale& locale) const override;
};

class DataImporterService : public virtual core::BaseService {
 public:
  static std::string serviceName() { return getInstanceNameForModuleName(kModuleName); }
};

class DataImporterServicePrivate final : public DataImporterService {
 public:
  std::string moduleName() const override { return kModuleName; }
  std::string getModuleShortName(const core::Locale& locale) const override {
    return lookupDataImporterLocalizations(locale)->moduleName();
  }
};

class DataImporterServicePublic final : public DataImporterService {
 public:
  explicit DataImporterServicePublic(std::shared_ptr<DataImporterServicePrivate> inner) : inner_(std::move(inner)) {}
  std::string moduleName() const override { return inner_->moduleName(); }
  std::string getModuleShortName(const core::Locale& locale) const override {
    return inner_->getModuleShortName(locale);
  }

 private:
  std::shared_ptr<DataImporterServicePrivate> inner_;
};

// The module's routes: its page at "/data-importer". The page shows the texts of the window's locale.
platform::router::RouteList buildRoutes(platform::locator::Locator& locator);

// The module's rail entry with its label in the locale's language.
core::NavigationRailEntry makeRailEntry(const core::Locale& locale);

// In this order: the route list as an unnamed singleton, the service (lazily, under its service name, as the
// module's service and as a base service, one object for both), the localisation record under
// "DataImporterLocalizations", and the rail entry's factory under "dataImporter", whose label follows the
// window's current locale.
void registerPackage(platform::locator::Locator& mainLocator);

}  // namespace veltra::data_importer
