#pragma once
// The data importer module's entry: its service, which names the module, and its texts.

#include <memory>
#include <stdexcept>
#include <string>

#include "veltra/core/shared/interfaces/module_services.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::data_importer {

inline constexpr const char* kModuleName = "data_importer";
inline constexpr const char* kRoutePath = "/data-importer";
inline constexpr const char* kRouteName = "data_importer-data-importer";
inline constexpr const char* kRailEntryId = "dataImporter";
inline constexpr int kRailEntryOrder = 99;

class UnsupportedLocaleError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

struct DataImporterLocalizations {
  virtual ~DataImporterLocalizations() = default;
  virtual std::string moduleName() const = 0;
  // English or Portuguese by the locale's language; any other language is not supported.
  static const DataImporterLocalizations& of(const core::Locale& locale);
};
struct DataImporterLocalizationsEn final : DataImporterLocalizations {
  std::string moduleName() const override { return "Data Importer"; }
};
struct DataImporterLocalizationsPt final : DataImporterLocalizations {
  std::string moduleName() const override { return "Importador de Dados"; }
};

class DataImporterService : public virtual core::BaseService {
 public:
  static std::string serviceName() { return getInstanceNameForModuleName(kModuleName); }
};

class DataImporterServicePrivate final : public DataImporterService {
 public:
  std::string moduleName() const override { return kModuleName; }
  std::string getModuleShortName(const core::Locale& locale) const override {
    return DataImporterLocalizations::of(locale).moduleName();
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

// Registers the service lazily under its service name, as the module's service and as a base service, both
// handing out one public service around the one private instance.
void registerPackage(platform::locator::Locator& mainLocator);

}  // namespace veltra::data_importer
