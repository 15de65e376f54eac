#pragma once
// The management service over a test window's encrypted file, with what its fixture decides: who is signed in,
// whether that user administers the tenant, what the modules tell of their artifacts and which artifacts use which;
// and the permission rows a fixture grants.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/authentication_controller/authentication_management_service.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::authentication_controller::test {

class ManagementTest : public persistence::testing::DaoTest {
 protected:
  // The service of the host window, announcing synchronised changes through `broker` when given.
  std::shared_ptr<AuthenticationManagementServicePrivate> makeService(std::shared_ptr<core::EventBroker> broker = nullptr) {
    using platform::async::Future;
    AuthenticationManagementServicePrivate::Dependencies deps;
    deps.executor = host.logged;
    deps.newId = [this] { return Future<Tsid>::value(ids.next()); };
    deps.userProfile = [this] { return Future<std::optional<UserProfile>>::value(profile); };
    deps.identitySubject = [this] { return subject; };
    deps.isAdministrator = [this] { return admin; };
    deps.artifactMetadata = [this](std::vector<Tsid> wanted) {
      MetadataById out;
      for (Tsid id : wanted) {
        if (auto it = metadata.find(id); it != metadata.end()) out.emplace(id, it->second);
      }
      return Future<MetadataById>::value(out);
    };
    deps.internalUsages = [this](std::vector<Tsid> wanted) {
      std::map<Tsid, std::vector<Tsid>> out;
      for (Tsid id : wanted) {
        if (auto it = usages.find(id); it != usages.end()) out[id] = it->second;
      }
      return Future<std::map<Tsid, std::vector<Tsid>>>::value(out);
    };
    deps.broker = std::move(broker);
    return std::make_shared<AuthenticationManagementServicePrivate>(std::move(deps));
  }
  void signIn(Tsid user, std::string sub) {
    profile = UserProfile{user, "x", "y", "z", std::nullopt, std::nullopt};
    subject = std::move(sub);
  }
  void grant(Tsid artifact, PermissionTargetType type, std::optional<Tsid> target,
             std::vector<ArtifactPermissionType> permissions) {
    persistence::ArtifactPermission row;
    row.id = ids.next();
    row.artifactCoordinateId = artifact;
    row.targetType = type;
    row.targetId = target;
    row.permissions = std::move(permissions);
    transaction<persistence::PermissionsDao>([row](auto dao) { return dao->createArtifactPermission(row); });
  }

  platform::tsid::TsidGenerator ids;
  std::optional<UserProfile> profile;
  std::optional<std::string> subject;
  bool admin = false;
  std::map<Tsid, core::ArtifactMetadata> metadata;
  std::map<Tsid, std::vector<Tsid>> usages;
};

}  // namespace veltra::authentication_controller::test
