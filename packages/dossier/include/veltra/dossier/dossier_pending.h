#pragma once
// Choices of dividers made before the artifact existed, stored once it does; and whether the signed-in user is an
// administrator, remembered for the window.

#include <functional>
#include <optional>
#include <vector>

#include "veltra/dossier/dossier_service.h"

namespace veltra::dossier {

// Attaches the action on the new artifact to every chosen divider, in the order given, in one transaction: when one
// of them fails, none is stored.
Future<std::vector<DividerActionDto>> submitPendingDividerSelections(std::shared_ptr<DossierServicePrivate> service,
                                                                     std::string actionIdentifier,
                                                                     std::vector<Tsid> dividerIds,
                                                                     Tsid artifactCoordinateId);

// Whether the signed-in user is an administrator, for the window's dossier screens. Not known (read as not an
// administrator) until initialised, after a change of user, and after a failed read.
class DossierUserRoleCache {
 public:
  DossierUserRoleCache(std::function<Tsid()> currentUserId, std::function<Future<bool>()> isCurrentUserAdmin)
      : currentUserId_(std::move(currentUserId)), isCurrentUserAdmin_(std::move(isCurrentUserAdmin)) {}

  std::optional<bool> cachedIsAdmin() const { return cachedIsAdmin_; }
  std::optional<Tsid> cachedUserId() const { return cachedUserId_; }
  // Reads the answer unless it is known for the current user already.
  Future<void> initialize();
  // Reads the answer again when the change concerns the current user.
  Future<void> update(Tsid userId);

 private:
  Future<void> read(bool updating);
  std::function<Tsid()> currentUserId_;
  std::function<Future<bool>()> isCurrentUserAdmin_;
  std::optional<bool> cachedIsAdmin_;
  std::optional<Tsid> cachedUserId_;
  platform::logging::Logger logger_{"[Dossier] Private Service"};
};

}  // namespace veltra::dossier
