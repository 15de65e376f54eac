#pragma once
// The navigation bar's store: its repository over the change-logged executor, the private service that creates the
// bar and saves an edited draft as the difference to the stored content (coordinates of the bar and every entry,
// references from each entry to its target and from each icon to its owner), and the public service.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/apps_builder/apps_builder_localizations.h"
#include "veltra/apps_builder/navigation_bar/navigation_models.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/persistence/database/repository/base_repository.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::apps_builder {

using platform::async::Future;

class NavigationBarRepository : public persistence::BaseRepository {
 public:
  NavigationBarRepository(std::shared_ptr<persistence::DatabaseExecutor> executor,
                          platform::locator::Locator* mainLocator);

  // With its coordinate and the owner's permissions; -1 when the row was not inserted.
  Future<std::int64_t> createNavigationBar(NavigationBar bar);
  Future<bool> updateNavigationBar(NavigationBar bar);
  Future<std::int64_t> createNavigationEntry(NavigationEntry entry);
  Future<NavigationEntry> updateNavigationEntry(NavigationEntry entry);
  // Refused while a live artifact references the entry.
  Future<std::int64_t> deleteNavigationEntry(Tsid id);
  Future<std::vector<NavigationBar>> getNavigationBars();
  Future<std::vector<NavigationEntry>> getAllNavigationEntries();

  template <class R>
  Future<R> inTransaction(std::function<Future<R>()> body) {
    return transaction<R>(std::move(body));
  }
};

class NavigationBarServicePrivate : public std::enable_shared_from_this<NavigationBarServicePrivate> {
 public:
  struct Dependencies {
    std::shared_ptr<NavigationBarRepository> repository;
    std::shared_ptr<artifacts_references::ReferencesService> references;
    // One icon's asset and bytes by the asset's coordinate id; none when it cannot be had.
    std::function<Future<std::optional<EntryIconData>>(Tsid)> loadIcon;
  };
  explicit NavigationBarServicePrivate(Dependencies dependencies);

  static std::shared_ptr<NavigationBarServicePrivate> instance(platform::locator::Locator& mainLocator);

  std::string moduleName() const { return kNavigationBarModule; }
  std::string getModuleShortName(const core::Locale& locale) const {
    return lookupAppsBuilderLocalizations(locale)->navigationBar;
  }

  // None when the row was not inserted; nothing of the bar is stored then.
  Future<std::optional<NavigationBar>> createNavigationBar(std::optional<persistence::ArtifactCoordinateDto> icon,
                                                           NavigationBarConfigurations configurations);
  // The draft once stored; all or nothing.
  Future<NavigationContent> saveNavigationBar(NavigationContent draft, NavigationContent saved);
  Future<std::vector<NavigationBar>> getNavigationBars() { return deps_.repository->getNavigationBars(); }
  Future<std::vector<NavigationEntry>> getAllNavigationEntries() { return deps_.repository->getAllNavigationEntries(); }
  // The icons of a stored bar and its entries; those that cannot be loaded are logged and left out.
  Future<IconMap> buildIconMap(std::vector<NavigationEntry> entries, NavigationBar bar);

  const Dependencies& dependencies() const { return deps_; }
  platform::logging::Logger& logger() { return logger_; }

  // Seen by tests: a failure thrown inside the save's transaction once the deletions are done.
  std::function<void()> afterDeletionsForTesting;

 private:
  Dependencies deps_;
  platform::logging::Logger logger_{"Navigation Bar Service Private"};
};

class NavigationBarService : public core::BaseService {
 public:
  static constexpr const char* serviceName = "service-NavigationBar";
};

class NavigationBarServicePublic final : public NavigationBarService {
 public:
  explicit NavigationBarServicePublic(std::shared_ptr<NavigationBarServicePrivate> inner) : inner_(std::move(inner)) {}
  std::string moduleName() const override { return inner_->moduleName(); }
  std::string getModuleShortName(const core::Locale& locale) const override { return inner_->getModuleShortName(locale); }

 private:
  std::shared_ptr<NavigationBarServicePrivate> inner_;
};

}  // namespace veltra::apps_builder
