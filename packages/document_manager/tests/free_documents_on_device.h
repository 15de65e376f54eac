#pragma once
// One device's free-document service over its own synced files, for the tests that run two devices.

#include <memory>
#include <vector>

#include "local_references.h"

#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/persistence/testing/stand_in_devices.h"

namespace veltra::document_manager::testing {

struct FreeDocumentsOptions {
  bool allRights = true;  // false: no permission source, so the user holds nothing
  bool actions = false;   // the instantiation actions' dependencies
};

struct FreeDocumentsOnDevice {
  explicit FreeDocumentsOnDevice(persistence::testing::SyncedDevice& d, FreeDocumentsOptions options = {}) {
    references = localReferences(d, locator, Tsid(d.session.userId));
    FreeDocumentServicePrivate::Dependencies deps;
    deps.repository = std::make_shared<FreeDocumentRepository>(
        FreeDocumentRepository::Dependencies{d.logged, &locator, references, nullptr, d.broker, std::nullopt});
    deps.references = references;
    deps.broker = d.broker;
    if (options.allRights) {
      deps.permissions = [](std::vector<Tsid> coordinates) {
        PermissionsByCoordinate held;
        for (Tsid c : coordinates) {
          held[c] = {persistence::ArtifactPermissionType::view, persistence::ArtifactPermissionType::edit};
        }
        return Future<PermissionsByCoordinate>::value(std::move(held));
      };
    }
    if (options.actions) deps.actions = std::make_shared<FreeDocumentActionsDependencies>();
    service = std::make_shared<FreeDocumentServicePrivate>(std::move(deps));
  }
  ~FreeDocumentsOnDevice() { locator.reset(); }
  FreeDocumentsOnDevice(const FreeDocumentsOnDevice&) = delete;
  FreeDocumentsOnDevice& operator=(const FreeDocumentsOnDevice&) = delete;

  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<FreeDocumentServicePrivate> service;
};

}  // namespace veltra::document_manager::testing
