// Artifact permissions on a real encrypted file: one row per artifact and target, whole-row replaces, and the
// schema's actions when the coordinate or the updating user goes.

#include "veltra/persistence/database/daos/authentication_controller/permissions_dao.h"

#include "module_fixture.h"

namespace veltra::persistence::testing {
namespace {

ArtifactPermission permission(std::int64_t id, std::int64_t coordinate, PermissionTargetType type,
                              std::optional<std::int64_t> target) {
  ArtifactPermission p;
  p.id = Tsid(id);
  p.artifactCoordinateId = Tsid(coordinate);
  p.targetType = type;
  if (target) p.targetId = Tsid(*target);
  p.permissions = {ArtifactPermissionType::view};
  return p;
}

class PermissionsDaoTest : public ModuleDaoTest {};

TEST_F(PermissionsDaoTest, OneRowPerTargetReplacedWholeAndRemovedWithItsCoordinate) {
  addCoordinate(100);
  addCoordinate(200);
  sql("INSERT INTO authentication_controller__users (id, first_name, last_name) VALUES (5, 'A', 'B')");
  auto owner = permission(1, 100, PermissionTargetType::user, 5);
  owner.permissions = {ArtifactPermissionType::view, ArtifactPermissionType::edit, ArtifactPermissionType::share};
  owner.updatedByUserId = Tsid(5);
  transaction<PermissionsDao>([owner](auto dao) { return dao->createOwnerPermission(owner); });
  transaction<PermissionsDao>([](auto dao) { return dao->createArtifactPermission(permission(2, 100, PermissionTargetType::all, {})); });
  transaction<PermissionsDao>([](auto dao) { return dao->createArtifactPermission(permission(3, 200, PermissionTargetType::all, {})); });

  struct Case {
    const char* name;
    ArtifactPermission row;
  };
  for (const auto& c : std::vector<Case>{{"same target", permission(4, 100, PermissionTargetType::user, 5)},
                                         {"missing coordinate", permission(4, 999, PermissionTargetType::all, {})},
                                         {"same identifier", permission(1, 200, PermissionTargetType::role, 9)}}) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(transaction<PermissionsDao>([r = c.row](auto dao) { return dao->createArtifactPermission(r); }), SqlError);
  }
  EXPECT_THROW(transaction<PermissionsDao>([](auto dao) { return dao->updateArtifactPermission(permission(2, 100, PermissionTargetType::user, 5)); }),
               SqlError)
      << "a replace onto another row's target";
  EXPECT_FALSE(transaction<PermissionsDao>([](auto dao) { return dao->updateArtifactPermission(permission(9, 100, PermissionTargetType::role, 1)); }));
  EXPECT_EQ(count("authentication_controller__artifact_permissions"), 3);

  auto read100 = [&] {
    return read<PermissionsDao>([](auto dao) { return dao->getArtifactPermissionsByArtifactCoordinateId(Tsid(100)); });
  };
  // The reads name no order: rows are found by their identifier.
  auto read100Row = [&](std::int64_t id) {
    for (const auto& p : read100()) {
      if (p.id == Tsid(id)) return p;
    }
    ADD_FAILURE() << "no row " << id;
    return ArtifactPermission{};
  };
  EXPECT_EQ(read100Row(1), owner);
  auto widened = permission(2, 100, PermissionTargetType::all, {});
  widened.permissions = {ArtifactPermissionType::view, ArtifactPermissionType::edit};
  EXPECT_TRUE(transaction<PermissionsDao>([widened](auto dao) { return dao->updateArtifactPermission(widened); }));
  EXPECT_EQ(read100Row(2), widened);

  // The user who changed it goes: the row stays, without that user.
  sql("DELETE FROM authentication_controller__users WHERE id = 5");
  EXPECT_EQ(read100Row(1).updatedByUserId, std::nullopt);
  sql("DELETE FROM references_manager__artifact_coordinates WHERE id = 100");
  EXPECT_TRUE(read100().empty());
  EXPECT_EQ(transaction<PermissionsDao>([](auto dao) { return dao->deleteArtifactPermission(Tsid(3)); }), 1);
  EXPECT_EQ(transaction<PermissionsDao>([](auto dao) { return dao->deleteArtifactPermission(Tsid(3)); }), 0);
  EXPECT_EQ(kinds("authentication_controller__artifact_permissions"),
            (std::vector<std::string>{"INSERT", "INSERT", "INSERT", "UPDATE", "DELETE"}));
}

}  // namespace
}  // namespace veltra::persistence::testing
