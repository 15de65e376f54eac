#include "bootstrap/packages.h"

#include "veltra/aiml/aiml_service.h"
#include "veltra/apps_builder/apps_builder.h"
#include "veltra/calendar/calendar_service.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/assets_manager/assets_service.h"
#include "veltra/core/shared/services/core_registration.h"
#include "veltra/data_importer/data_importer.h"
#include "veltra/document_manager/document_manager_registration.h"
#include "veltra/dossier/dossier_service.h"
#include "veltra/dynamic_database_manager/dynamic_database_manager_registration.h"
#include "veltra/exercises_editor/exercises_editor_registration.h"
#include "veltra/flows/formulas/formula_adapters.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/settings_manager/settings_manager_service.h"
#include "veltra/tags/tags_service.h"

namespace veltra::app {

using platform::async::Future;
using platform::locator::Locator;

namespace {

// A registration that is over when it returns.
template <class F>
std::function<Future<void>(Locator&, const RegistrationOptions&)> now(F f) {
  return [f](Locator& l, const RegistrationOptions& o) -> Future<void> {
    try {
      f(l, o);
    } catch (...) {
      return Future<void>::error(std::current_exception());
    }
    return Future<void>::value();
  };
}

}  // namespace

const std::vector<PackageRegistration>& packageRegistrations() {
  static const std::vector<PackageRegistration> table{
      {"core",
       [](Locator& l, const RegistrationOptions& o) {
         core::CorePackageOptions options;
         options.startupStatus = o.startupStatus;
         return core::registerPackage(l, options);
       }},
      {"artifacts_references", now([](Locator& l, const RegistrationOptions&) { artifacts_references::registerPackage(l); })},
      {"settings_manager", now([](Locator& l, const RegistrationOptions&) { settings_manager::registerPackage(l); })},
      {"assets_manager", now([](Locator& l, const RegistrationOptions&) { assets_manager::registerPackage(l); })},
      {"authentication_controller",
       now([](Locator& l, const RegistrationOptions& o) { authentication_controller::registerPackage(l, o.authentication); })},
      {"match_analysis", now([](Locator& l, const RegistrationOptions&) { match_analysis::registerPackage(l); })},
      {"persistence", now([](Locator& l, const RegistrationOptions& o) {
         if (o.role == WindowRole::secondary) persistence::registerPackage(l, {persistence::Services::database});
         else persistence::registerPackage(l);
       })},
      {"tags", now([](Locator& l, const RegistrationOptions&) { tags::registerPackage(l); })},
      {"calendar", now([](Locator& l, const RegistrationOptions&) { calendar::registerPackage(l); })},
      {"dynamic_database_manager",
       now([](Locator& l, const RegistrationOptions&) { dynamic_database_manager::registerPackage(l); })},
      {"exercises_editor", now([](Locator& l, const RegistrationOptions&) { exercises_editor::registerPackage(l); })},
      {"document_manager", now([](Locator& l, const RegistrationOptions&) { document_manager::registerPackage(l); })},
      {"dossier", now([](Locator& l, const RegistrationOptions&) { dossier::registerPackage(l); })},
      {"flows", now([](Locator& l, const RegistrationOptions&) { flows::registerPackage(l); })},
      {"aiml", now([](Locator& l, const RegistrationOptions&) { aiml::registerPackage(l); })},
      {"data_importer", now([](Locator& l, const RegistrationOptions&) { data_importer::registerPackage(l); })},
      {"apps_builder", now([](Locator& l, const RegistrationOptions&) { apps_builder::registerPackage(l); })},
  };
  return table;
}

std::vector<std::string> packagesNotBuilt() {
  std::vector<std::string> out;
  for (const auto& p : packageRegistrations()) {
    if (!p.registerPackage) out.emplace_back(p.package);
  }
  return out;
}

Future<std::vector<std::string>> configureDependencies(Locator& locator, RegistrationOptions options,
                                                       std::vector<PackageRegistration> table) {
  platform::logging::Logger logger("Veltra");
  std::vector<std::string> ran;
  std::string skipped;
  for (const auto& p : table) {
    if (!p.registerPackage) {
      skipped += (skipped.empty() ? "" : ", ") + std::string(p.package);
      continue;
    }
    auto registration = p.registerPackage(locator, options);
    co_await registration;
    ran.emplace_back(p.package);
  }
  if (!skipped.empty()) logger.info("Packages not built yet, not registered: " + skipped);
  co_return ran;
}

}  // namespace veltra::app
