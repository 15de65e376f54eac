// Artifact permissions on a real encrypted file: one row per artifact and target, whole-row replaces, and the
// schema's actions when the coordinate or the updating user goes.

#include "veltra/persistence/database/daos/authentication_controller/permissions_dao.h"

#include <algorithm>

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

// The rows of the artifacts asked for that grant to one of the receivers given, or to everyone: a receiver of
// another kind with the same identifier, and another artifact's rows, are not read.
TEST_F(PermissionsDaoTest, RowsReachingTheGivenReceiversOfTheArtifactsAskedFor) {
  for (std::int64_t c : {100, 200, 300}) addCoordinate(c);
  using K = PermissionTargetType;
  const std::vector<ArtifactPermission> rows{
      permission(1, 100, K::user, 5),  permission(2, 100, K::role, 5),  permission(3, 100, K::role, 7),
      permission(4, 200, K::all, {}),  permission(5, 200, K::group, 8), permission(6, 300, K::user, 5),
      permission(7, 200, K::roleInGroup, 9)};
  for (const auto& row : rows)
    transaction<PermissionsDao>([row](auto dao) { return dao->createArtifactPermission(row); });
  auto reaching = [&](std::vector<Tsid> artifacts, std::map<K, std::vector<Tsid>> receivers) {
    std::vector<std::int64_t> ids;
    for (const auto& p : read<PermissionsDao>([&](auto dao) { return dao->getArtifactPermissionsReaching(artifacts, receivers); }))
      ids.push_back(p.id.toLong());
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  struct Case {
    const char* name;
    std::vector<Tsid> artifacts;
    std::map<K, std::vector<Tsid>> receivers;
    std::vector<std::int64_t> expected;
  };
  const Case cases[] = {
      {"a user, not the role of the same number", {Tsid(100), Tsid(200)}, {{K::user, {Tsid(5)}}}, {1, 4}},
      {"a role and a group", {Tsid(100), Tsid(200)}, {{K::role, {Tsid(7)}}, {K::group, {Tsid(8)}}}, {3, 4, 5}},
      {"a kind without receivers", {Tsid(100), Tsid(200)}, {{K::roleInGroup, {}}}, {4}},
      {"only the artifacts asked for", {Tsid(300)}, {{K::user, {Tsid(5)}}, {K::roleInGroup, {Tsid(9)}}}, {6}},
      {"no artifact", {}, {{K::user, {Tsid(5)}}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(reaching(c.artifacts, c.receivers), c.expected) << c.name;
}

}  // namespace
}  // namespace veltra::persistence::testing
