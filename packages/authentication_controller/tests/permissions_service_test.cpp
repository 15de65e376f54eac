// The management service on a real encrypted file: the permission model of an artifact with its associated
// artifacts, every receiver, the signed-in user's sources, the checked save in one transaction, the refusals of
// writes made past the screens, the name rule, and the access check that other modules call.

#include <gtest/gtest.h>

#include "veltra/authentication_controller/authentication_management_service.h"
#include "veltra/persistence/persistence_constants.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "management_support.h"
#include "veltra/platform/tsid/tsid_generator.h"
#include "veltra/test_support/failure_of.h"

namespace veltra::authentication_controller {
namespace {

using test_support::failureOf;
using namespace persistence::testing;
using platform::async::Future;
using T = ArtifactPermissionType;
using K = PermissionTargetType;
using Denied = ManagementAccessDeniedException;

class PermissionsService : public test::ManagementTest {
 protected:
  PermissionsService() {
    service = makeService();
    sql("INSERT INTO authentication_controller__users (id, email, first_name, last_name, external_id) VALUES "
        "(10, 'ana@club.pt', 'Ana', 'Silva', 'sub-ana'), (11, 'rui@club.pt', 'Rui', 'Costa', NULL), "
        "(12, NULL, 'Eva', 'Lima', NULL)");
    sql("INSERT INTO authentication_controller__functional_roles (id, name) VALUES (1, 'admin'), (20, 'Coach'), "
        "(21, 'Scout'), (22, 'Analyst')");
    sql("INSERT INTO authentication_controller__functional_groups (id, name) VALUES (30, 'Seniors'), (31, 'Youth')");
    // Ana: Coach, Scout and the administrator role; Coach in Seniors, Scout in Seniors and Youth, the
    // administrator role in Youth. Rui: Coach, in no group.
    sql("INSERT INTO authentication_controller__user_to_functional_roles (id, user_id, functional_role_id) VALUES "
        "(40, 10, 20), (41, 10, 21), (42, 10, 1), (43, 11, 20)");
    sql("INSERT INTO authentication_controller__user_to_functional_role_to_functional_groups "
        "(id, user_to_functional_role_id, functional_group_id) VALUES (50, 40, 30), (51, 41, 30), (52, 41, 31), "
        "(53, 42, 31)");
    sql("INSERT INTO authentication_controller__functional_group_to_functional_roles (id, functional_group_id, "
        "functional_role_id) VALUES (60, 30, 20), (61, 30, 21), (62, 31, 1), (63, 30, 22), (64, 31, 20)");
    sql("INSERT INTO references_manager__artifact_coordinates (id, artifact_id, module, module_artifact_type, path, "
        "type, creation_date) VALUES (700, 7, 'dossier', 'divider', '/', 'MODULE', 1), "
        "(701, 8, 'documents', 'document', '/', 'MODULE', 1), (702, 9, 'documents', 'document', '/', 'MODULE', 1)");
    metadata.emplace(Tsid(700), core::ArtifactMetadata(Tsid(700), "Season", "dossier", core::IconData{}, Tsid(11)));
    metadata.emplace(Tsid(701), core::ArtifactMetadata(Tsid(701), "Plan", "documents", core::IconData{}, Tsid(10)));
    metadata.emplace(Tsid(702), core::ArtifactMetadata(Tsid(702), "Drill", "documents", core::IconData{}));
    usages[Tsid(700)] = {Tsid(701)};
    usages[Tsid(701)] = {Tsid(700), Tsid(702)};
  }
  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }
  // The stored permission rows as text, to tell that nothing was written.
  std::string permissionRows() {
    std::string out;
    for (const auto& r : sql("SELECT artifact_coordinate_id AS a, target_type AS t, IFNULL(target_id, 0) AS i, "
                             "json_extract(permissions, '$.value') AS p FROM authentication_controller__artifact_permissions ORDER BY id")
                             .rows) {
      out += std::to_string(*r.integer("a")) + "/" + *r.text("t") + "/" + std::to_string(*r.integer("i")) + "/" +
             r.text("p").value_or("?") + ";";
    }
    return out;
  }
  std::string directoryRows() {
    std::string out;
    for (auto table : {"functional_roles", "functional_groups", "user_to_functional_roles",
                       "user_to_functional_role_to_functional_groups"}) {
      for (const auto& r : sql(std::string("SELECT * FROM authentication_controller__") + table + " ORDER BY id").rows) {
        out += std::to_string(*r.integer("id")) + ",";
      }
      out += "|";
    }
    for (const auto& r : sql("SELECT name FROM authentication_controller__functional_roles ORDER BY id").rows) out += *r.text("name");
    return out;
  }

  std::shared_ptr<AuthenticationManagementServicePrivate> service;
};

std::vector<std::string> names(const std::vector<PermissionReceiverModel>& receivers) {
  std::vector<std::string> out;
  for (const auto& r : receivers) out.push_back(r.name + (r.targetType == K::roleInGroup ? "@" : ""));
  return out;
}

// A user below the opened artifact counts where it exists: what an artifact uses gets an entry for each receiver
// of that artifact that is still a user, none for one that is gone; the opened artifact's users are named.
TEST_F(PermissionsService, UsersBelowTheOpenedArtifactCountWhereTheyExistAndTheOpenedOnesAreNamed) {
  grant(Tsid(700), K::user, Tsid(11), {T::view});
  grant(Tsid(701), K::user, Tsid(12), {T::view, T::edit});
  grant(Tsid(701), K::user, Tsid(98), {T::view});  // the user is gone
  grant(Tsid(701), K::user, Tsid(11), {T::view});
  auto model = run([&] { return service->getArtifactPermissionReceiversByArtifactCoordinateId(Tsid(700)); });
  ASSERT_TRUE(model.has_value());
  const auto& rui = model->permissionReceiversById().at(Tsid(11));
  EXPECT_EQ(rui.name, "Rui Costa");
  EXPECT_EQ(rui.extraInformation, "rui@club.pt");
  EXPECT_FALSE(model->permissionReceiversById().contains(Tsid(12))) << "a receiver of what the artifact uses only";
  ASSERT_EQ(model->associatedArtifacts().size(), 1u);
  const auto& plan = model->associatedArtifacts()[0].root();
  EXPECT_EQ(plan->data.storedPermissions().at(Tsid(12)), (PermissionSet{T::view, T::edit}));
  EXPECT_EQ(plan->data.storedPermissions().at(Tsid(98)), (PermissionSet{T::view}));
  ASSERT_EQ(plan->children.size(), 1u);
  const auto& drill = plan->children[0]->data.storedPermissions();
  EXPECT_EQ(drill.size(), 2u);
  EXPECT_TRUE(drill.contains(Tsid(11)));
  EXPECT_FALSE(drill.contains(Tsid(98)));
  EXPECT_EQ(drill.at(Tsid(12)), PermissionSet{});
}

// A load maps the rows it reads itself, as they are stepped: its entries are the rows the access object reads,
// whatever form they are stored in, its users are the directory's, and a damaged row fails the load as it fails the
// access object's read.
TEST_F(PermissionsService, ALoadReadsTheStoredRowsAsTheAccessObjectsDo) {
  grant(Tsid(700), K::user, Tsid(11), {T::view, T::edit});
  grant(Tsid(701), K::role, Tsid(20), {T::share, T::view});
  grant(Tsid(702), K::user, Tsid(12), {T::edit});
  // Rows written elsewhere may hold the wrapper as JSON text, and name who changed them.
  sql("INSERT INTO authentication_controller__artifact_permissions (id, artifact_coordinate_id, target_type, target_id, "
      "permissions, updated_by_user_id) VALUES (980, 700, 'ALL', NULL, '{\"digest\":\"d\",\"value\":[\"VIEW\"]}', 10)");
  auto stored = read<persistence::PermissionsDao>([](auto dao) {
    return dao->getArtifactPermissionsByArtifactCoordinateIds({Tsid(700), Tsid(701), Tsid(702)});
  });
  ASSERT_EQ(stored.size(), 4u);
  auto model = run([&] { return service->getArtifactPermissionReceiversByArtifactCoordinateId(Tsid(700)); });
  ASSERT_TRUE(model.has_value());
  ASSERT_EQ(model->associatedArtifacts().size(), 1u);
  const auto& plan = model->associatedArtifacts()[0].root();
  ASSERT_EQ(plan->children.size(), 1u);
  std::map<Tsid, const ArtifactPermissionsModel*> loaded{
      {Tsid(700), &model->mainArtifact()}, {Tsid(701), &plan->data}, {Tsid(702), &plan->children[0]->data}};
  for (const auto& row : stored) {
    const auto* entry = loaded.at(row.artifactCoordinateId)->storedPermissions().find(row.targetId);
    ASSERT_NE(entry, nullptr) << row.id.toString();
    EXPECT_EQ(*entry, permissionSetOf(row.permissions)) << row.id.toString();
  }
  auto users = read<persistence::AuthenticationControllerDao>([](auto dao) { return dao->getAllUsers(); });
  auto receivers = run([&] { return service->getAllPermissionReceiverModels({metadata.at(Tsid(700))}); });
  ASSERT_EQ(receivers[1].first, K::user);
  ASSERT_EQ(receivers[1].second.size(), users.size());
  for (std::size_t i = 0; i < users.size(); ++i) {
    EXPECT_EQ(receivers[1].second[i].id, ReceiverId(users[i].id));
    EXPECT_EQ(receivers[1].second[i].name, users[i].firstName + " " + users[i].lastName);
    EXPECT_EQ(receivers[1].second[i].extraInformation, users[i].email.value_or(""));
  }

  struct Damage {
    const char* what;
    const char* row;
  };
  const std::vector<Damage> damages{
      {"a permission no type has",
       "INSERT INTO authentication_controller__artifact_permissions (id, artifact_coordinate_id, target_type, target_id, "
       "permissions) VALUES (990, 701, 'USER', 12, jsonb('{\"digest\":\"0\",\"value\":[\"FLY\"]}'))"},
      {"permissions held as a number",
       "INSERT INTO authentication_controller__artifact_permissions (id, artifact_coordinate_id, target_type, target_id, "
       "permissions) VALUES (990, 702, 'USER', 10, 5)"},
      {"a digest that is no text",
       "INSERT INTO authentication_controller__artifact_permissions (id, artifact_coordinate_id, target_type, target_id, "
       "permissions) VALUES (990, 700, 'USER', 10, jsonb('{\"digest\":5,\"value\":[]}'))"},
      {"a target of no kind",
       "INSERT INTO authentication_controller__artifact_permissions (id, artifact_coordinate_id, target_type, target_id, "
       "permissions) SELECT 990, 700, 'PLANET', 10, permissions FROM authentication_controller__artifact_permissions "
       "LIMIT 1"},
      // Last: the change log cannot follow this row, so it is written past it and left in place.
      {"a first name that is no text",
       "INSERT INTO authentication_controller__users (id, email, first_name, last_name) VALUES (990, NULL, X'41', 'B')"},
  };
  sql("DROP TRIGGER authentication_controller__users_track_insert");
  for (const auto& d : damages) {
    SCOPED_TRACE(d.what);
    sql(d.row);
    std::string expected = failureOf([&] {
      read<persistence::PermissionsDao>([](auto dao) {
        return dao->getArtifactPermissionsByArtifactCoordinateIds({Tsid(700), Tsid(701), Tsid(702)});
      });
      read<persistence::AuthenticationControllerDao>([](auto dao) { return dao->getAllUsers(); });
    });
    EXPECT_NE(expected, "");
    EXPECT_EQ(failureOf([&] { run([&] { return service->getArtifactPermissionReceiversByArtifactCoordinateId(Tsid(700)); }); }),
              expected);
    sql("DELETE FROM authentication_controller__artifact_permissions WHERE id = 990");
  }
}

TEST_F(PermissionsService, TheModelOfAnArtifactHoldsItsReceiversAndAssociatedArtifacts) {
  grant(Tsid(700), K::user, Tsid(11), {T::view, T::edit});
  grant(Tsid(700), K::roleInGroup, Tsid(60), {T::view, T::share});
  grant(Tsid(700), K::roleInGroup, Tsid(61), {T::view, T::edit});
  grant(Tsid(700), K::all, std::nullopt, {T::view});
  grant(Tsid(700), K::user, Tsid(99), {T::view});            // the user is gone
  grant(Tsid(700), K::roleInGroup, Tsid(62), {T::view});     // the administrator role in Youth
  grant(Tsid(701), K::group, Tsid(31), {T::edit, T::view});  // Youth's own row
  auto model = run([&] { return service->getArtifactPermissionReceiversByArtifactCoordinateId(Tsid(700)); });
  ASSERT_TRUE(model.has_value());
  // Receivers by kind as the stored rows name them; a group and role come before their role in the group.
  auto shown = names(model->receivers());
  std::vector<std::string> inGroups;
  for (const auto& n : shown) {
    if (n != "Rui Costa" && n != "All") inGroups.push_back(n);
  }
  EXPECT_EQ(inGroups, (std::vector<std::string>{"Seniors", "Coach", "Seniors@", "Scout", "Seniors@"}));
  EXPECT_EQ(shown.size(), 7u);
  const auto& main = model->mainArtifact();
  // Seniors is shown with what its roles in it share, and is marked as derived.
  EXPECT_EQ(main.storedPermissions().at(Tsid(30)), (PermissionSet{T::view}));
  EXPECT_TRUE(main.derivedEntries().count(Tsid(30)));
  EXPECT_EQ(main.storedPermissions().at(Tsid(99)), (PermissionSet{T::view}));  // no receiver, the entry stays
  EXPECT_EQ(model->permissionReceiversById().at(Tsid(11)).ownedArtifactIds, (std::set<Tsid>{Tsid(700)}));
  EXPECT_TRUE(main.isPublic());
  // 700 uses 701, which uses 700 (a cycle, left out) and 702.
  ASSERT_EQ(model->associatedArtifacts().size(), 1u);
  const auto& plan = model->associatedArtifacts()[0].root();
  EXPECT_EQ(plan->data.coordinateId(), Tsid(701));
  ASSERT_EQ(plan->children.size(), 1u);
  EXPECT_EQ(plan->children[0]->data.coordinateId(), Tsid(702));
  EXPECT_TRUE(plan->children[0]->children.empty());
  // Each associated artifact has its own rows, and an entry for every receiver of the main one.
  EXPECT_EQ(plan->data.storedPermissions().at(Tsid(31)), (PermissionSet{T::view, T::edit}));
  EXPECT_EQ(plan->data.storedPermissions().at(Tsid(11)), PermissionSet{});

  // A loader gives the first level instead of the references; deeper levels follow the references.
  AssociatedArtifactsLoader loader = [](Tsid) {
    return Future<std::vector<core::ArtifactMetadata>>::value(
        {core::ArtifactMetadata(Tsid(702), "Drill", "documents", core::IconData{})});
  };
  auto loaded = run([&] { return service->getArtifactPermissionReceiversByArtifactCoordinateId(Tsid(700), {}, loader); });
  ASSERT_EQ(loaded->associatedArtifacts().size(), 1u);
  EXPECT_EQ(loaded->associatedArtifacts()[0].root()->data.coordinateId(), Tsid(702));
  // An artifact no module knows has no model.
  EXPECT_FALSE(run([&] { return service->getArtifactPermissionReceiversByArtifactCoordinateId(Tsid(799)); }).has_value());
}

// Each artifact below the opened one has its own entries first, then one for each receiver of the artifacts above
// it, nearest first: the order a save goes through them.
TEST_F(PermissionsService, EntriesOfAssociatedArtifactsComeInTheirOwnOrderThenThoseOfTheArtifactsAbove) {
  grant(Tsid(700), K::user, Tsid(11), {T::view});
  grant(Tsid(701), K::group, Tsid(31), {T::view});
  grant(Tsid(701), K::user, Tsid(10), {T::view, T::edit});
  grant(Tsid(702), K::role, Tsid(21), {T::view});
  grant(Tsid(702), K::user, Tsid(12), {T::view});
  auto model = run([&] { return service->getArtifactPermissionReceiversByArtifactCoordinateId(Tsid(700)); });
  ASSERT_TRUE(model.has_value());
  auto keys = [](const ArtifactPermissionsModel& m) { return m.storedPermissions().keys(); };
  EXPECT_EQ(keys(model->mainArtifact()), (std::vector<ReceiverId>{Tsid(11)}));
  ASSERT_EQ(model->associatedArtifacts().size(), 1u);
  const auto& plan = model->associatedArtifacts()[0].root();
  EXPECT_EQ(keys(plan->data), (std::vector<ReceiverId>{Tsid(31), Tsid(10), Tsid(11)}));
  ASSERT_EQ(plan->children.size(), 1u);
  const auto& drill = plan->children[0]->data;
  EXPECT_EQ(keys(drill), (std::vector<ReceiverId>{Tsid(21), Tsid(12), Tsid(31), Tsid(10), Tsid(11)}));
  EXPECT_EQ(drill.storedPermissions().at(Tsid(12)), (PermissionSet{T::view}));
  EXPECT_EQ(drill.storedPermissions().at(Tsid(10)), PermissionSet{});
  // Only the opened artifact's receivers are the model's.
  EXPECT_EQ(names(model->receivers()), (std::vector<std::string>{"Rui Costa"}));

  // An edit below leaves the loaded model as it was.
  auto edited = model->updateAssociatedArtifactsPermission(Tsid(702), Tsid(10), T::view, true, false, false);
  EXPECT_EQ(edited.associatedArtifacts()[0].root()->children[0]->data.storedPermissions().at(Tsid(10)), (PermissionSet{T::view}));
  EXPECT_EQ(drill.storedPermissions().at(Tsid(10)), PermissionSet{});
  EXPECT_FALSE(edited == *model);
}

TEST_F(PermissionsService, EveryReceiverOfTheTenantWithoutTheAdministratorRole) {
  auto all = run([&] { return service->getAllPermissionReceiverModels({metadata.at(Tsid(700))}); });
  std::vector<K> kinds;
  for (const auto& [kind, list] : all) kinds.push_back(kind);
  EXPECT_EQ(kinds, (std::vector<K>{K::all, K::user, K::role, K::roleInGroup, K::group}));
  EXPECT_EQ(names(all[2].second), (std::vector<std::string>{"Coach", "Scout", "Analyst"}));
  // Coach in Seniors and Youth, Scout and Analyst in Seniors; Youth's administrator role is not offered.
  EXPECT_EQ(all[3].second.size(), 4u);
  for (const auto& r : all[3].second) EXPECT_NE(r.roleId, std::optional<Tsid>(persistence::adminRoleTsid()));
  EXPECT_EQ(all[1].second[1].ownedArtifactIds, (std::set<Tsid>{Tsid(700)}));
  EXPECT_EQ(all[0].second[0].name, "All");
  // Users by their full names, their e-mail as second line (empty where none is stored), with an avatar.
  std::vector<std::pair<std::string, std::optional<std::string>>> users;
  for (const auto& r : all[1].second) {
    users.emplace_back(r.name, r.extraInformation);
    EXPECT_TRUE(r.withAvatar) << r.name;
  }
  EXPECT_EQ(users, (std::vector<std::pair<std::string, std::optional<std::string>>>{
                       {"Ana Silva", "ana@club.pt"}, {"Rui Costa", "rui@club.pt"}, {"Eva Lima", ""}}));
}

TEST_F(PermissionsService, ARoleOfAGroupCountsOnlyWhereTheUserHoldsItInThatGroup) {
  signIn(Tsid(10), "sub-ana");
  auto sources = run([&] { return service->getCurrentUserPermissionSources(); });
  EXPECT_EQ(sources[K::user], (std::vector<Tsid>{Tsid(10)}));
  EXPECT_EQ(std::set<Tsid>(sources[K::role].begin(), sources[K::role].end()),
            (std::set<Tsid>{Tsid(20), Tsid(21), persistence::adminRoleTsid()}));
  // Ana holds Coach in Seniors only: Youth's Coach (64) is not hers, nor Seniors' Analyst (63).
  EXPECT_EQ(std::set<Tsid>(sources[K::roleInGroup].begin(), sources[K::roleInGroup].end()),
            (std::set<Tsid>{Tsid(60), Tsid(61), Tsid(62)}));
  signIn(Tsid(11), "sub-rui");
  sources = run([&] { return service->getCurrentUserPermissionSources(); });
  EXPECT_FALSE(sources.count(K::roleInGroup));
  EXPECT_TRUE(sources[K::group].empty());
}

TEST_F(PermissionsService, TheAccessCheckCountsRowsSourcesEveryoneAdministratorsAndOwners) {
  grant(Tsid(700), K::user, Tsid(11), {T::view, T::edit});
  grant(Tsid(700), K::all, std::nullopt, {T::view});
  grant(Tsid(701), K::all, std::nullopt, {T::view});
  grant(Tsid(702), K::roleInGroup, Tsid(64), {T::view, T::edit, T::share});  // Coach in Youth: not Rui's
  grant(Tsid(702), K::role, Tsid(20), {T::view, T::share});                  // Coach: Rui's
  struct Case {
    std::optional<std::pair<Tsid, std::string>> who;
    std::map<Tsid, PermissionSet> expected;
  };
  PermissionSet all{T::view, T::edit, T::share};
  const std::vector<Case> cases = {
      {std::pair<Tsid, std::string>{Tsid(11), "sub-rui"},
       {{Tsid(700), {T::view, T::edit}}, {Tsid(701), {T::view}}, {Tsid(702), {T::view, T::share}}}},
      // Ana holds the administrator role.
      {std::pair<Tsid, std::string>{Tsid(10), "sub-ana"}, {{Tsid(700), all}, {Tsid(701), all}, {Tsid(702), all}}},
      {std::pair<Tsid, std::string>{Tsid(12), "sub-eva"}, {{Tsid(700), {T::view}}, {Tsid(701), {T::view}}, {Tsid(702), {}}}},
      {std::nullopt, {{Tsid(700), {}}, {Tsid(701), {}}, {Tsid(702), {}}}},
  };
  for (const auto& c : cases) {
    if (c.who) signIn(c.who->first, c.who->second);
    else profile.reset();
    EXPECT_EQ(run([&] { return service->getEffectivePermissionsForArtifacts({Tsid(700), Tsid(701), Tsid(702)}); }),
              c.expected);
  }
  // Eva owns 702 as far as the caller knows.
  signIn(Tsid(12), "sub-eva");
  EXPECT_EQ(run([&] { return service->getEffectivePermissions(Tsid(702), Tsid(12)); }), all);
  EXPECT_EQ(run([&] { return service->getEffectivePermissions(Tsid(702), Tsid(11)); }), PermissionSet{});
  // A damaged row from sync is a clear failure, never a grant.
  sql("INSERT INTO authentication_controller__artifact_permissions (id, artifact_coordinate_id, target_type, target_id, "
      "permissions) VALUES (990, 702, 'USER', 12, jsonb('{\"digest\":\"0\",\"value\":[\"FLY\"]}'))");
  try {
    run([&] { return service->getEffectivePermissions(Tsid(702)); });
    ADD_FAILURE() << "a damaged row was read";
  } catch (const AuthenticationManagementException& e) {
    EXPECT_STREQ(e.what(), "The stored permissions of the artifact cannot be read.");
  }
}

TEST_F(PermissionsService, ASaveIsOneTransactionAppliedInOrder) {
  signIn(Tsid(10), "sub-ana");
  grant(Tsid(700), K::user, Tsid(11), {T::view, T::share});
  grant(Tsid(700), K::all, std::nullopt, {T::view});
  std::vector<PermissionChangeModel> changes = {
      {Tsid(700), Tsid(11), K::user, {T::edit}, {}},          // Rui's row gains edit ...
      {Tsid(701), Tsid(12), K::user, {}, {T::view}},          // removing from no row writes nothing
      {Tsid(700), std::nullopt, K::all, {}, {T::view}},       // everyone's row loses its last permission
      {Tsid(701), Tsid(20), K::role, {T::view, T::edit}, {}},  // a new row
      {Tsid(700), Tsid(11), K::user, {}, {T::share}},         // ... and then loses share
  };
  run([&] { return service->saveArtifactPermissionChanges(changes); });
  auto rows = permissionRows();
  EXPECT_NE(rows.find("700/USER/11/[\"VIEW\",\"EDIT\"]"), std::string::npos) << rows;
  EXPECT_EQ(rows.find("700/ALL"), std::string::npos) << rows;
  EXPECT_NE(rows.find("701/ROLE/20/[\"VIEW\",\"EDIT\"]"), std::string::npos) << rows;
  EXPECT_EQ(count("authentication_controller__artifact_permissions"), 2);
  EXPECT_EQ(count("authentication_controller__artifact_permissions", "updated_by_user_id = 10"), 2);

  // A failure half way (an artifact that does not exist) leaves every earlier change of the save unwritten.
  auto before = permissionRows();
  std::vector<PermissionChangeModel> failing = {{Tsid(700), Tsid(12), K::user, {T::view}, {}},
                                                {Tsid(799), Tsid(12), K::user, {T::view}, {}}};
  EXPECT_ANY_THROW(run([&] { return service->saveArtifactPermissionChanges(failing); }));
  EXPECT_EQ(permissionRows(), before);
}

TEST_F(PermissionsService, WritesPastTheScreensAreRefusedWithTheirReasonAndWriteNothing) {
  // Rui: no share on the divider, which nobody owns here.
  metadata.insert_or_assign(Tsid(700), core::ArtifactMetadata(Tsid(700), "Season", "dossier", core::IconData{}));
  grant(Tsid(700), K::user, Tsid(11), {T::view, T::edit});
  grant(Tsid(701), K::user, Tsid(11), {T::view, T::share});
  grant(Tsid(701), K::user, Tsid(12), {T::view});
  struct Case {
    const char* name;
    std::pair<Tsid, std::string> who;
    std::function<Future<void>()> call;
    const char* message;
  };
  auto discard = [](auto future) { return future.then([](auto) {}); };
  auto s = service;
  const std::vector<Case> cases = {
      {"create a role", {Tsid(11), "sub-rui"}, [=] { return discard(s->createFunctionalRole("Physio")); }, Denied::kNotAdministrator},
      {"create a group", {Tsid(11), "sub-rui"}, [=] { return discard(s->createFunctionalGroup("Women")); }, Denied::kNotAdministrator},
      {"rename a role", {Tsid(11), "sub-rui"}, [=] { return discard(s->updateFunctionalRole({Tsid(20), "Boss"})); }, Denied::kNotAdministrator},
      {"delete a role", {Tsid(11), "sub-rui"}, [=] { return s->deleteFunctionalRole(Tsid(20)); }, Denied::kNotAdministrator},
      {"delete a group", {Tsid(11), "sub-rui"}, [=] { return s->deleteFunctionalGroup(Tsid(30)); }, Denied::kNotAdministrator},
      {"give a role", {Tsid(11), "sub-rui"}, [=] { return discard(s->assignFunctionalRoleToUser(Tsid(11), Tsid(21))); }, Denied::kNotAdministrator},
      {"take a role", {Tsid(11), "sub-rui"}, [=] { return discard(s->removeFunctionalRoleFromUser(Tsid(10), Tsid(20))); }, Denied::kNotAdministrator},
      {"give a role in a group", {Tsid(11), "sub-rui"},
       [=] { return discard(s->assignFunctionalRoleInFunctionalGroupToUser(Tsid(11), Tsid(30), Tsid(20))); }, Denied::kNotAdministrator},
      {"take a role in a group", {Tsid(11), "sub-rui"},
       [=] { return discard(s->removeFunctionalRoleInFunctionalGroupFromUser(Tsid(10), Tsid(30), Tsid(20))); }, Denied::kNotAdministrator},
      {"change a role in a group", {Tsid(11), "sub-rui"},
       [=] { return discard(s->editUserRoleInFunctionalGroup(Tsid(30), Tsid(22), Tsid(20), Tsid(10))); }, Denied::kNotAdministrator},
      {"give the administrator role", {Tsid(10), "sub-ana"},
       [=] { return discard(s->assignFunctionalRoleToUser(Tsid(11), persistence::adminRoleTsid())); }, Denied::kAdministratorRole},
      {"give the administrator role in a group", {Tsid(10), "sub-ana"},
       [=] { return discard(s->assignFunctionalRoleInFunctionalGroupToUser(Tsid(11), Tsid(30), persistence::adminRoleTsid())); },
       Denied::kAdministratorRole},
      {"change a role in a group to the administrator role", {Tsid(10), "sub-ana"},
       [=] { return discard(s->editUserRoleInFunctionalGroup(Tsid(30), persistence::adminRoleTsid(), Tsid(20), Tsid(10))); },
       Denied::kAdministratorRole},
      {"share without share", {Tsid(11), "sub-rui"},
       [=] { return s->saveArtifactPermissionChanges({{Tsid(700), Tsid(12), K::user, {T::view}, {}}}); }, Denied::kNoShare},
      {"grant everyone without share", {Tsid(11), "sub-rui"},
       [=] { return s->saveArtifactPermissionChanges({{Tsid(700), std::nullopt, K::all, {T::view}, {}}}); }, Denied::kEveryone},
      {"grant a permission not held", {Tsid(11), "sub-rui"},
       [=] { return s->saveArtifactPermissionChanges({{Tsid(701), Tsid(12), K::user, {T::edit}, {}}}); }, Denied::kNotHeld},
      {"one refused change refuses the save", {Tsid(11), "sub-rui"},
       [=] {
         return s->saveArtifactPermissionChanges(
             {{Tsid(701), Tsid(12), K::user, {T::share}, {}}, {Tsid(700), Tsid(12), K::user, {T::view}, {}}});
       },
       Denied::kNoShare},
      {"nobody signed in", {Tsid(99), ""},
       [=] { return s->saveArtifactPermissionChanges({{Tsid(700), Tsid(11), K::user, {}, {T::edit}}}); }, Denied::kNoUser},
  };
  auto directory = directoryRows();
  auto permissions = permissionRows();
  for (const auto& c : cases) {
    signIn(c.who.first, c.who.second);
    try {
      run(c.call);
      ADD_FAILURE() << c.name << " was not refused";
    } catch (const Denied& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
    EXPECT_EQ(directoryRows(), directory) << c.name;
    EXPECT_EQ(permissionRows(), permissions) << c.name;
  }
  // Rui may still take a permission from his own row, and share what he holds where he may share.
  signIn(Tsid(11), "sub-rui");
  run([&] { return service->saveArtifactPermissionChanges({{Tsid(700), Tsid(11), K::user, {}, {T::edit}}}); });
  run([&] { return service->saveArtifactPermissionChanges({{Tsid(701), Tsid(12), K::user, {T::share}, {}}}); });
  EXPECT_EQ(count("authentication_controller__artifact_permissions", "artifact_coordinate_id = 700 AND target_id = 11 AND "
                                                                       "json_extract(permissions, '$.value') = '[\"VIEW\"]'"),
            1);
  EXPECT_EQ(count("authentication_controller__artifact_permissions", "artifact_coordinate_id = 701 AND target_id = 12 AND "
                                                                       "json_extract(permissions, '$.value') = '[\"VIEW\",\"SHARE\"]'"),
            1);
}

TEST_F(PermissionsService, NamesFollowOneRuleForCreatingAndRenaming) {
  signIn(Tsid(10), "sub-ana");
  struct Case {
    std::string name;
    std::optional<NameRefusal> refusal;
  };
  const std::vector<Case> cases = {
      {"ab", NameRefusal::tooShort},
      {std::string(256, 'a'), NameRefusal::tooLong},
      {std::string(255, 'a'), std::nullopt},
      {"   ", std::nullopt},
      {"coach", NameRefusal::taken},
      {"Equipa técnica", std::nullopt},
      {"Ça va-bien_1", std::nullopt},
      {"ana; DROP", NameRefusal::badCharacter},
      {"ãé", NameRefusal::tooShort},
      {"bad\xff", NameRefusal::badCharacter},
  };
  for (const auto& c : cases) {
    auto before = count("authentication_controller__functional_roles");
    EXPECT_EQ(checkManagedName(c.name, {"Coach", "Scout"}), c.refusal) << c.name;
    if (c.refusal) {
      EXPECT_THROW(run([&] { return service->createFunctionalRole(c.name); }), AuthenticationManagementException) << c.name;
      EXPECT_THROW(run([&] { return service->updateFunctionalRole({Tsid(21), c.name}); }), AuthenticationManagementException)
          << c.name;
      EXPECT_EQ(count("authentication_controller__functional_roles"), before) << c.name;
    } else {
      auto made = run([&] { return service->createFunctionalRole(c.name); });
      ASSERT_TRUE(made.has_value()) << c.name;
      EXPECT_EQ(count("authentication_controller__functional_roles"), before + 1) << c.name;
    }
  }
  // A role may keep its own name in another case; a group name is checked among groups only.
  EXPECT_EQ(run([&] { return service->updateFunctionalRole({Tsid(20), "COACH"}); }).name, "COACH");
  EXPECT_TRUE(run([&] { return service->createFunctionalGroup("Coach"); }).has_value());
  EXPECT_THROW(run([&] { return service->updateFunctionalGroup({Tsid(31), "seniors"}); }), AuthenticationManagementException);
}

TEST_F(PermissionsService, ChangingARoleInAGroupIsOneTransaction) {
  signIn(Tsid(10), "sub-ana");
  // Ana's Coach in Seniors becomes Analyst in Seniors; she gets the Analyst role itself with it.
  auto moved = run([&] { return service->editUserRoleInFunctionalGroup(Tsid(30), Tsid(22), Tsid(20), Tsid(10)); });
  EXPECT_EQ(moved.functionalGroupId, Tsid(30));
  EXPECT_EQ(count("authentication_controller__user_to_functional_roles", "user_id = 10 AND functional_role_id = 22"), 1);
  EXPECT_EQ(count("authentication_controller__user_to_functional_role_to_functional_groups",
                  "user_to_functional_role_id = 40"), 0);
  EXPECT_EQ(count("authentication_controller__user_to_functional_roles", "id = 40"), 1);  // she keeps Coach
  // Rui is not in Seniors as Coach: nothing changes.
  auto before = directoryRows();
  try {
    run([&] { return service->editUserRoleInFunctionalGroup(Tsid(30), Tsid(22), Tsid(20), Tsid(11)); });
    ADD_FAILURE() << "moved a membership that is not there";
  } catch (const AuthenticationManagementException& e) {
    EXPECT_STREQ(e.what(), "User to role to group association not found.");
  }
  EXPECT_EQ(directoryRows(), before);
  // Deleting a group ends its memberships, not the roles held through them.
  run([&] { return service->deleteFunctionalGroup(Tsid(31)); });
  EXPECT_EQ(count("authentication_controller__user_to_functional_role_to_functional_groups", "functional_group_id = 31"), 0);
  EXPECT_EQ(count("authentication_controller__user_to_functional_roles", "id = 41"), 1);
  EXPECT_TRUE(run([&] { return service->getRoleById(persistence::adminRoleTsid()); }).empty());
}

}  // namespace
}  // namespace veltra::authentication_controller
