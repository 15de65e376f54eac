#pragma once
// The apps builder module: its registration (routes, services, texts, rail entry, then the screens editor and the
// navigation-bar editor) and its module service.

#include <functional>
#include <string>

#include "veltra/apps_builder/apps_builder_localizations.h"
#include "veltra/core/shared/interfaces/module_services.h"

namespace veltra::platform::locator {
class Locator;
}
namespace Gtk {
class Widget;
}

namespace veltra::apps_builder {

inline constexpr const char* kAppsBuilderRoutePath = "/apps-builder";
inline constexpr const char* kAppsBuilderRouteName = "apps_builder-apps-builder";
inline constexpr const char* kAppsBuilderRailEntryId = "appsBuilder";
inline constexpr std::int64_t kAppsBuilderRailEntryOrder = 99;
inline constexpr const char* kScreensRoutePath = "/screens";
inline constexpr const char* kScreensRouteName = "screens-screens";

class AppsBuilderService : public core::BaseService {
 public:
  static constexpr const char* serviceName = "service-apps_builder";
};

class AppsBuilderServicePrivate {
 public:
  std::string getModuleShortName(const core::Locale& locale) const {
    return lookupAppsBuilderLocalizations(locale)->appsBuilder;
  }
};

class AppsBuilderServicePublic final : public AppsBuilderService {
 public:
  explicit AppsBuilderServicePublic(std::shared_ptr<AppsBuilderServicePrivate> inner) : inner_(std::move(inner)) {}
  std::string moduleName() const override { return "apps_builder"; }
  std::string getModuleShortName(const core::Locale& locale) const override { return inner_->getModuleShortName(locale); }

 private:
  std::shared_ptr<AppsBuilderServicePrivate> inner_;
};

void registerPackage(platform::locator::Locator& mainLocator);
// The screens editor's route and service.
void registerScreens(platform::locator::Locator& mainLocator);

}  // namespace veltra::apps_builder
