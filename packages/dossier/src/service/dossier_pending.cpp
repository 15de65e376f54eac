#include "veltra/dossier/dossier_pending.h"

namespace veltra::dossier {

Future<std::vector<DividerActionDto>> submitPendingDividerSelections(std::shared_ptr<DossierServicePrivate> service,
                                                                     std::string actionIdentifier,
                                                                     std::vector<Tsid> dividerIds,
                                                                     Tsid artifactCoordinateId) {
  std::function<Future<std::vector<DividerActionDto>>()> body =
      [service, actionIdentifier, dividerIds, artifactCoordinateId]() -> Future<std::vector<DividerActionDto>> {
    std::vector<DividerActionDto> stored;
    for (Tsid dividerId : dividerIds) {
      auto action = co_await service->insertDividerAction(actionIdentifier, dividerId, artifactCoordinateId);
      stored.push_back(action);
    }
    co_return stored;
  };
  return service->repository()->inTransaction<std::vector<DividerActionDto>>(body);
}

Future<void> DossierServicePrivate::initializeUserRoleCache() {
  if (!deps_.userRoles) return Future<void>::value();
  return deps_.userRoles->initialize();
}

Future<void> DossierUserRoleCache::read(bool updating) {
  std::optional<Tsid> user;
  try {
    user = currentUserId_();
    bool admin = co_await isCurrentUserAdmin_();
    cachedIsAdmin_ = admin;
    cachedUserId_ = user;
    logger_.info(std::string(updating ? "User role cache updated for user " : "User role cache initialized for user ") +
                 user->toDecimal() + " with admin status: " + (admin ? "true" : "false"));
  } catch (const std::exception& e) {
    logger_.severe(updating && user ? "Failed to update user role cache for user " + user->toDecimal()
                                    : std::string("Failed to initialize user role cache"),
                   e.what());
    cachedIsAdmin_.reset();
    cachedUserId_.reset();
  }
}

Future<void> DossierUserRoleCache::initialize() {
  Tsid user;
  try {
    user = currentUserId_();
  } catch (const std::exception& e) {
    logger_.severe("Failed to initialize user role cache", e.what());
    cachedIsAdmin_.reset();
    cachedUserId_.reset();
    co_return;
  }
  if (cachedUserId_ != user) {
    logger_.info("User changed from " + (cachedUserId_ ? cachedUserId_->toDecimal() : std::string("null")) + " to " +
                 user.toDecimal() + ", cache cleared");
    cachedIsAdmin_.reset();
    cachedUserId_ = user;
  }
  if (cachedIsAdmin_) {
    logger_.fine("User role cache already valid for user " + user.toDecimal());
    co_return;
  }
  co_await read(false);
}

Future<void> DossierUserRoleCache::update(Tsid userId) {
  std::optional<Tsid> current;
  try {
    current = currentUserId_();
  } catch (const std::exception& e) {
    // Whether the change concerns this user cannot be told: an answer kept now might be another user's.
    logger_.severe("Failed to update user role cache for user " + userId.toDecimal(), e.what());
    cachedIsAdmin_.reset();
    cachedUserId_.reset();
    co_return;
  }
  if (current != userId) co_return;
  co_await read(true);
}

}  // namespace veltra::dossier
