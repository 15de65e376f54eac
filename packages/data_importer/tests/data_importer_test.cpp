// The data importer's entry: its name in each language and one service behind its names.

#include <gtest/gtest.h>

#include "veltra/data_importer/data_importer.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::data_importer {
namespace {

TEST(DataImporterTest, TheModuleIsNamedInTheLocalesLanguageOnly) {
  platform::locator::Locator locator;
  registerPackage(locator);
  auto service = locator.get<DataImporterService>("service-data_importer");
  EXPECT_EQ(service, locator.get<core::BaseService>("service-data_importer"));
  EXPECT_EQ(service->moduleName(), "data_importer");
  struct Case {
    core::Locale locale;
    std::string name;
  };
  for (auto& c : std::vector<Case>{{core::Locale("en"), "Data Importer"},
                                   {core::Locale("en", std::string("GB")), "Data Importer"},
                                   {core::Locale("pt", std::string("PT")), "Importador de Dados"}}) {
    EXPECT_EQ(service->getModuleShortName(c.locale), c.name);
  }
  EXPECT_THROW(service->getModuleShortName(core::Locale("de")), UnsupportedLocaleError);
}

}  // namespace
}  // namespace veltra::data_importer
