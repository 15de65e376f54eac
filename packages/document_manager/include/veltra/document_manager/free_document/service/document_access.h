#pragma once
// What the signed-in user may do with free documents: documents are listed, offered, opened and instantiated from
// with the view permission, deleted or changed with the edit permission. Edit counts as view. A document without a
// coordinate is nobody's to see.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "veltra/artifacts_references/references.h"
#include "veltra/document_manager/models/document_errors.h"
#include "veltra/persistence/models/permissions/permission_types.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::document_manager {

using platform::async::Future;
using platform::tsid::Tsid;

// Refused: the user lacks the permission the operation needs.
class DocumentAccessDeniedException : public DocumentManagerException {
 public:
  DocumentAccessDeniedException(Tsid documentId, persistence::ArtifactPermissionType needed);
  Tsid documentId;
  persistence::ArtifactPermissionType needed;
};

class FreeDocumentAccess {
 public:
  // The signed-in user's permissions by coordinate id (AuthenticationManagementService).
  using EffectivePermissions =
      std::function<Future<std::map<Tsid, std::set<persistence::ArtifactPermissionType>>>(std::vector<Tsid>)>;

  FreeDocumentAccess(std::shared_ptr<artifacts_references::ReferencesService> references,
                     EffectivePermissions permissions);

  // The documents of `documentIds` the user may view, in the given order.
  Future<std::vector<Tsid>> viewable(std::vector<Tsid> documentIds) const;
  // The same for coordinates already known: those the user may view.
  Future<std::vector<Tsid>> viewableCoordinates(std::vector<Tsid> coordinateIds) const;
  // Fails with DocumentAccessDeniedException unless the user holds `needed` (view is also held through edit).
  Future<void> require(Tsid documentId, persistence::ArtifactPermissionType needed) const;

 private:
  std::shared_ptr<artifacts_references::ReferencesService> references_;
  EffectivePermissions permissions_;
};

// Whether a permission set allows `needed`; edit includes view.
bool allows(const std::set<persistence::ArtifactPermissionType>& held, persistence::ArtifactPermissionType needed);

}  // namespace veltra::document_manager
