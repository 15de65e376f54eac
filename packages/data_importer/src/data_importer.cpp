#include "veltra/data_importer/data_importer.h"

#include "veltra/platform/locator/locator.h"

namespace veltra::data_importer {

const DataImporterLocalizations& DataImporterLocalizations::of(const core::Locale& locale) {
  static const DataImporterLocalizationsEn en;
  static const DataImporterLocalizationsPt pt;
  if (locale.languageCode == "en") return en;
  if (locale.languageCode == "pt") return pt;
  throw UnsupportedLocaleError("DataImporterLocalizations: unsupported locale \"" + locale.languageCode + "\"");
}

void registerPackage(platform::locator::Locator& mainLocator) {
  // One instance behind every name, so that nothing is made twice.
  auto shared = std::make_shared<std::shared_ptr<DataImporterServicePublic>>();
  auto make = [shared] {
    if (!*shared) *shared = std::make_shared<DataImporterServicePublic>(std::make_shared<DataImporterServicePrivate>());
    return *shared;
  };
  mainLocator.registerLazySingleton<DataImporterService>([make] { return make(); }, DataImporterService::serviceName());
  mainLocator.registerLazySingleton<core::BaseService>([make] { return make(); }, DataImporterService::serviceName());
}

}  // namespace veltra::data_importer
