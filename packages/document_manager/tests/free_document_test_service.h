#pragma once
// The module's private service over a test window's file, and the A4 template most editor tests start from.

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/persistence/database/database_connection/query_executor.h"
#include "veltra/persistence/testing/database_windows.h"
#include "local_references.h"

namespace veltra::document_manager::testing {

// The signed-in user as the owner of every coordinate: view, edit and share.
inline FreeDocumentAccess::EffectivePermissions ownerOfEverything() {
  return [](std::vector<Tsid> coordinates) {
    PermissionsByCoordinate held;
    for (Tsid c : coordinates) {
      held[c] = {persistence::ArtifactPermissionType::view, persistence::ArtifactPermissionType::edit,
                 persistence::ArtifactPermissionType::share};
    }
    return Future<PermissionsByCoordinate>::value(std::move(held));
  };
}

// Without a permission source the signed-in user owns every coordinate.
inline std::shared_ptr<FreeDocumentServicePrivate> testFreeDocumentService(
    persistence::testing::Window& host, platform::locator::Locator& locator,
    std::shared_ptr<artifacts_references::ReferencesService> references, std::function<Future<Tsid>()> newId,
    FreeDocumentAccess::EffectivePermissions permissions = nullptr) {
  auto repository = std::make_shared<FreeDocumentRepository>(
      FreeDocumentRepository::Dependencies{host.logged, &locator, references, nullptr, host.broker, std::nullopt});
  FreeDocumentServicePrivate::Dependencies deps;
  deps.repository = repository;
  deps.references = references;
  deps.broker = host.broker;
  deps.newId = std::move(newId);
  deps.permissions = permissions ? std::move(permissions) : ownerOfEverything();
  deps.actions = std::make_shared<FreeDocumentActionsDependencies>();
  return std::make_shared<FreeDocumentServicePrivate>(std::move(deps));
}

// A stored value as text, blobs (configs, rects) by their bytes, so rows compare whole.
inline std::string storedValueText(const persistence::SqlValue& v) {
  if (const auto* blob = std::get_if<persistence::SqlBlob>(&v)) return std::string(blob->begin(), blob->end());
  return persistence::sqlValueText(v);
}

// "Plan", A4 in millimetres, one fixed page per entry of `portrait`.
inline FreeDocument a4TestTemplate(Tsid id, Tsid owner, Tsid root, std::vector<bool> portrait) {
  FreeDocument d;
  d.id = id;
  d.ownerId = owner;
  d.name = "Plan";
  d.format = persistence::FormatType::a4;
  d.width = 210;
  d.height = 297;
  d.units = persistence::Units::mm;
  d.rootContainerId = root;
  d.pagesStructure.assign(portrait.size(), persistence::StructureValue::fixed);
  d.pagesPortrait = std::move(portrait);
  return d;
}

}  // namespace veltra::document_manager::testing
