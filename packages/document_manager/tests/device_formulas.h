#pragma once
// Stored formulas of one synced device, as a window of the application holds them: its references service with
// coordinates drawn locally, the formula repository over the device's change-logged files (new identifiers from the
// device's own node), an orchestrator and the private formula service. A formula written on one device reaches the
// other's files through the stand-in, and the other's watches hear it there.

#include <memory>
#include <optional>
#include <string>

#include "local_references.h"
#include "veltra/flows/formulas/flows_localizations.h"
#include "veltra/flows/formulas/formula_resolution.h"
#include "veltra/flows/formulas/formula_service.h"
#include "veltra/persistence/testing/stand_in_devices.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::document_manager::testing {

struct DeviceFormulas {
  explicit DeviceFormulas(persistence::testing::SyncedDevice& d)
      : ids(std::make_shared<platform::tsid::TsidGenerator>(d.session.node, 10)) {
    const Tsid user(d.session.userId);
    references = localReferences(d, locator, user);
    auto next = ids;
    repository = std::make_shared<flows::FormulaRepository>(
        d.logged, [next] { return Future<Tsid>::value(next->next()); }, &locator);
    flows::TextsSource texts = []() -> const flows::FlowsLocalizations& { return flows::flowsLocalizationsEn(); };
    // Formulas over constants only: no path resolvers are registered for the scopes.
    platform::locator::Locator* paths = &noPaths;
    auto stored = [](Tsid) { return Future<std::optional<std::string>>::value(std::nullopt); };
    {
      platform::async::Loop::Scope scope(d.loop);
      orchestrator = flows::FormulaResolutionOrchestrator::create(
          [paths, stored, texts](Tsid scopeId) {
            return flows::makeDataReferenceResolver(scopeId, flows::pathResolversFromLocator(paths), stored, texts);
          },
          texts);
    }
    flows::FormulaServicePrivate::Dependencies deps;
    deps.repository = repository;
    deps.references = references;
    deps.orchestrator = orchestrator;
    deps.currentUserId = [user] { return user; };
    deps.scopeIds = [next] { return next->next(); };
    deps.texts = texts;
    service = std::make_shared<flows::FormulaServicePrivate>(std::move(deps));
  }

  std::shared_ptr<platform::tsid::TsidGenerator> ids;
  platform::locator::Locator locator;
  platform::locator::Locator noPaths;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<flows::FormulaRepository> repository;
  std::shared_ptr<flows::FormulaResolutionOrchestrator> orchestrator;
  std::shared_ptr<flows::FormulaServicePrivate> service;
};

// Lets go of a device's formulas on its own loop: the orchestrator's scopes close there.
inline void releaseFormulas(persistence::testing::SyncedDevice* device, std::unique_ptr<DeviceFormulas>& formulas) {
  if (!device || !formulas) return;
  platform::async::Loop::Scope scope(device->loop);
  formulas.reset();
}

}  // namespace veltra::document_manager::testing
