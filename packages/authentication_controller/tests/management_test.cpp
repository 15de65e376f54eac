// The users, roles and groups management on a real encrypted file: who the current user is, the owner's
// permission of a new artifact, and the management container's model and changes, which only an administrator
// of the tenant may make.

#include <gtest/gtest.h>

#include "veltra/authentication_controller/auth_controller_internal_bloc.h"
#include "veltra/authentication_controller/registration.h"
#include "veltra/persistence/database/repository/base_repository.h"
#include "veltra/persistence/persistence_constants.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::authentication_controller {
namespace {

using namespace persistence::testing;
using platform::async::Future;
using Kind = AuthControllerInternalStateKind;

class Logs {
 public:
  Logs() {
    id_ = platform::logging::LogHub::instance().addListener([this](const platform::logging::LogRecord& r) {
      if (r.loggerName == "Auth Controller Internal Bloc") lines.push_back(std::string(r.level.name) + " " + r.message);
    });
  }
  ~Logs() { platform::logging::LogHub::instance().removeListener(id_); }
  std::vector<std::string> lines;

 private:
  platform::logging::ListenerId id_ = 0;
};

class Management : public DaoTest {
 protected:
  Management() {
    AuthenticationManagementServicePrivate::Dependencies deps;
    deps.executor = host.logged;
    deps.newId = [this] { return Future<Tsid>::value(ids.next()); };
    deps.userProfile = [this] { return Future<std::optional<UserProfile>>::value(profile); };
    deps.identitySubject = [this] { return subject; };
    deps.isAdministrator = [this] { return admin; };
    service = std::make_shared<AuthenticationManagementServicePrivate>(std::move(deps));
    sql("INSERT INTO authentication_controller__users (id, email, first_name, last_name, external_id) VALUES "
        "(10, 'ana@club.pt', 'Ana', 'Silva', 'sub-ana'), (11, NULL, 'Rui', 'Costa', NULL)");
    sql("INSERT INTO authentication_controller__functional_roles (id, name) VALUES (1, 'admin'), (20, 'Coach'), "
        "(21, 'Scout'), (22, 'Analyst')");
    sql("INSERT INTO authentication_controller__functional_groups (id, name) VALUES (30, 'Seniors'), (31, 'Youth')");
    // Ana: Coach, Scout and the administrator role; Coach in Seniors, Scout in Seniors and Youth.
    sql("INSERT INTO authentication_controller__user_to_functional_roles (id, user_id, functional_role_id) VALUES "
        "(40, 10, 20), (41, 10, 21), (42, 10, 1), (43, 11, 20)");
    sql("INSERT INTO authentication_controller__user_to_functional_role_to_functional_groups "
        "(id, user_to_functional_role_id, functional_group_id) VALUES (50, 40, 30), (51, 41, 30), (52, 41, 31), "
        "(53, 42, 31)");
  }
  ~Management() override {
    if (bloc) inWindow(host, all(), [&] { return bloc->close(); });
  }
  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }
  AuthControllerInternalBloc& startBloc() {
    {
      platform::async::Loop::Scope scope(host.loop);
      bloc = std::make_shared<AuthControllerInternalBloc>(service);
    }
    return *bloc;
  }
  // Sends the event and waits until it was handled: a new state other than loading, or a new log line.
  template <class E, class... Args>
  const AuthControllerInternalState& send(Args&&... args) {
    auto before = bloc->state();
    auto logged = logs.lines.size();
    {
      platform::async::Loop::Scope scope(host.loop);
      bloc->add<E>(std::forward<Args>(args)...);
    }
    EXPECT_TRUE(pumpUntil([&] {
      return (bloc->state() != before && bloc->state().kind != Kind::loading) || logs.lines.size() > logged;
    }));
    return bloc->state();
  }
  // One event of each kind of change, each of which would change a row.
  void sendOneOfEachChange() {
    send<AuthControllerInternalAssignFunctionalRoleToUser>(Tsid(11), Tsid(22));
    send<AuthControllerInternalRemoveFunctionalRoleFromUser>(Tsid(10), Tsid(21));
    send<AuthControllerInternalAssignFunctionalRoleInFunctionalGroupToUser>(Tsid(11), Tsid(31), Tsid(21));
    send<AuthControllerInternalRemoveFunctionalRoleInFunctionalGroupFromUser>(Tsid(10), Tsid(30), Tsid(20));
    send<AuthControllerInternalCreateFunctionalRole>("Physio");
    send<AuthControllerInternalCreateFunctionalGroup>("Women");
  }
  std::int64_t links(const std::string& condition) {
    return count("authentication_controller__user_to_functional_roles", condition);
  }
  std::int64_t memberships(const std::string& condition = "1") {
    return count("authentication_controller__user_to_functional_role_to_functional_groups", condition);
  }

  Logs logs;
  platform::tsid::TsidGenerator ids;
  std::optional<UserProfile> profile;
  std::optional<std::string> subject;
  bool admin = true;
  std::shared_ptr<AuthenticationManagementServicePrivate> service;
  std::shared_ptr<AuthControllerInternalBloc> bloc;
};

TEST_F(Management, TheCurrentUserNeedsAProfileAndASubjectAndTheDirectoryHasTheLastWord) {
  UserProfile ana{Tsid(10), "Ana", "Sousa", "ana@new.pt", std::nullopt, std::nullopt};
  UserProfile eva{Tsid(12), "Eva", "Lima", "eva@club.pt", std::nullopt, std::nullopt};
  struct Case {
    std::optional<UserProfile> profile;
    std::optional<std::string> subject;
    std::optional<User> expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "sub-ana", std::nullopt},
      {ana, std::nullopt, std::nullopt},
      // A provider user without a subject is nobody.
      {ana, "", std::nullopt},
      // The users table, not the stored profile, tells the names and e-mail.
      {ana, "sub-ana", User{Tsid(10), "ana@club.pt", "Ana", "Silva", "sub-ana"}},
      // A stored user of another subject is not the signed-in one.
      {ana, "sub-eve", std::nullopt},
      // Before the directory arrives by sync, the profile stands in.
      {eva, "sub-eva", User{Tsid(12), "eva@club.pt", "Eva", "Lima", "sub-eva"}},
  };
  for (const Case& c : cases) {
    profile = c.profile;
    subject = c.subject;
    EXPECT_EQ(run([&] { return service->getCurrentUser(); }), c.expected) << (c.subject ? *c.subject : "no subject");
    // Ana's own id is the directory's row either way.
    EXPECT_EQ(run([&] { return service->getUser(Tsid(10)); }), (User{Tsid(10), "ana@club.pt", "Ana", "Silva", "sub-ana"}));
  }
  // Another user is read from the database: a missing e-mail is empty; an unknown id is nobody.
  EXPECT_EQ(run([&] { return service->getUser(Tsid(11)); }), (User{Tsid(11), "", "Rui", "Costa", ""}));
  EXPECT_FALSE(run([&] { return service->getUser(Tsid(99)); }).has_value());
  EXPECT_EQ(run([&] { return service->getCurrentUserProfile(); }), profile);
}

TEST_F(Management, TheOwnersPermissionGivesViewEditAndShareOnlyToTheSignedInCreatorOfANewArtifact) {
  sql("INSERT INTO references_manager__artifact_coordinates (id, artifact_id, module, module_artifact_type, path, type, "
      "creation_date) VALUES (700, 7, 'dossier', 'divider', '/', 'MODULE', 1), "
      "(702, 8, 'dossier', 'divider', '/', 'MODULE', 1), (703, 9, 'dossier', 'divider', '/', 'MODULE', 1)");
  // Ana owns 702 and lets Rui view it; 703 has Ana's owner row only.
  sql("INSERT INTO authentication_controller__artifact_permissions (id, artifact_coordinate_id, target_type, target_id, "
      "permissions) VALUES (800, 702, 'USER', 10, '{\"digest\":\"d\",\"value\":[\"VIEW\",\"EDIT\",\"SHARE\"]}'), (801, 702, 'USER', 11, '{\"digest\":\"d\",\"value\":[\"VIEW\"]}'), "
      "(802, 703, 'USER', 10, '{\"digest\":\"d\",\"value\":[\"VIEW\",\"EDIT\",\"SHARE\"]}')");
  UserProfile rui{Tsid(11), "Rui", "Costa", "rui@club.pt", std::nullopt, std::nullopt};
  UserProfile ana{Tsid(10), "Ana", "Silva", "ana@club.pt", std::nullopt, std::nullopt};
  auto rows = [&] {
    std::string out;
    for (const auto& row : sql("SELECT id, artifact_coordinate_id, target_id, permissions FROM "
                               "authentication_controller__artifact_permissions ORDER BY id")
                               .rows) {
      for (const auto& value : row.values) out += persistence::sqlValueText(value) + " ";
      out += "\n";
    }
    return out;
  };
  const auto before = rows();
  // The call as the insertion of a new artifact makes it: inside its transaction, naming the coordinate it made.
  auto creating = [&](std::optional<Tsid> created, Tsid coordinate, Tsid user) {
    return run([&] {
      std::function<Future<persistence::ArtifactPermission>()> body = [&] {
        if (!created) return service->createOwnerPermission(coordinate, user);
        return persistence::whileCreatingArtifact(*created, [&] { return service->createOwnerPermission(coordinate, user); });
      };
      return host.logged->transaction<persistence::ArtifactPermission>(std::move(body));
    });
  };
  struct Refused {
    const char* what;
    std::optional<UserProfile> profile;
    std::optional<std::string> subject;
    std::optional<Tsid> created;
    Tsid coordinate;
    Tsid user;
    bool inTransaction = true;
  };
  const std::vector<Refused> refused = {
      {"a service call outside any insertion", rui, "sub-rui", std::nullopt, Tsid(700), Tsid(11), false},
      {"outside a transaction, naming the coordinate", rui, "sub-rui", Tsid(700), Tsid(700), Tsid(11), false},
      {"inside a transaction that creates nothing", rui, "sub-rui", std::nullopt, Tsid(700), Tsid(11)},
      {"another artifact than the one being created", rui, "sub-rui", Tsid(700), Tsid(702), Tsid(11)},
      {"a viewer making himself owner of someone's divider", rui, "sub-rui", Tsid(702), Tsid(702), Tsid(11)},
      {"rights where the caller held none", rui, "sub-rui", Tsid(703), Tsid(703), Tsid(11)},
      {"the owner's row turned again into all three", ana, "sub-ana", Tsid(702), Tsid(702), Tsid(10)},
      {"an owner asking again", ana, "sub-ana", Tsid(703), Tsid(703), Tsid(10)},
      {"full rights for a third user", rui, "sub-rui", Tsid(700), Tsid(700), Tsid(10)},
      {"nobody signed in", std::nullopt, std::nullopt, Tsid(700), Tsid(700), Tsid(11)},
      {"nobody signed in, as the locator says it", std::nullopt, std::nullopt, Tsid(700), Tsid(700), Tsid(-1)},
      {"a profile of another subject", ana, "sub-eve", Tsid(700), Tsid(700), Tsid(10)},
      {"a coordinate that does not exist", rui, "sub-rui", Tsid(701), Tsid(701), Tsid(11)},
  };
  admin = false;
  for (const Refused& c : refused) {
    profile = c.profile;
    subject = c.subject;
    try {
      if (c.inTransaction) {
        creating(c.created, c.coordinate, c.user);
      } else if (c.created) {
        run([&] { return persistence::whileCreatingArtifact(*c.created, [&] { return service->createOwnerPermission(c.coordinate, c.user); }); });
      } else {
        run([&] { return service->createOwnerPermission(c.coordinate, c.user); });
      }
      ADD_FAILURE() << "stored: " << c.what;
    } catch (const ArtifactPermissionException& e) {
      EXPECT_STREQ(e.what(), "Error creating artifact permission.") << c.what;
    }
    EXPECT_EQ(rows(), before) << c.what;
  }

  // Rui creating 700: view, edit and share, made by him.
  profile = rui;
  subject = "sub-rui";
  auto made = creating(Tsid(700), Tsid(700), Tsid(11));
  auto stored = read<persistence::PermissionsDao>([](auto dao) { return dao->getArtifactPermissionsByArtifactCoordinateId(Tsid(700)); });
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], made);
  EXPECT_EQ(made.targetType, persistence::PermissionTargetType::user);
  EXPECT_EQ(made.targetId, std::optional<Tsid>(Tsid(11)));
  EXPECT_EQ(made.updatedByUserId, std::optional<Tsid>(Tsid(11)));
  EXPECT_EQ(made.permissions, (std::vector<persistence::ArtifactPermissionType>{
                                  persistence::ArtifactPermissionType::view, persistence::ArtifactPermissionType::edit,
                                  persistence::ArtifactPermissionType::share}));
  // Asking again finds the row made and changes nothing.
  const auto after = rows();
  EXPECT_THROW(creating(Tsid(700), Tsid(700), Tsid(11)), ArtifactPermissionException);
  EXPECT_EQ(rows(), after);
  EXPECT_EQ(count("authentication_controller__artifact_permissions"), 4);
}

TEST_F(Management, TheLoadedModelHoldsTheDirectoryWithoutTheAdministratorRole) {
  startBloc();
  EXPECT_EQ(bloc->state().kind, Kind::initial);
  const auto& state = send<AuthControllerInternalInit>();
  ASSERT_EQ(state.kind, Kind::loaded);
  const auto& m = state.model;
  EXPECT_EQ(m.users.size(), 2u);
  EXPECT_EQ(m.users.at(Tsid(11)).email, "");
  std::vector<std::string> roleNames;
  for (const auto& [id, role] : m.roles) roleNames.push_back(role.name);
  EXPECT_EQ(roleNames, (std::vector<std::string>{"Coach", "Scout", "Analyst"}));
  EXPECT_EQ(m.groups.size(), 2u);
  EXPECT_EQ(m.userToRoles.at(Tsid(10)), (std::vector<Tsid>{Tsid(20), Tsid(21)}));
  EXPECT_EQ(m.userToRoles.at(Tsid(11)), (std::vector<Tsid>{Tsid(20)}));
  std::map<Tsid, std::vector<Tsid>> anaInGroups{{Tsid(30), {Tsid(20), Tsid(21)}}, {Tsid(31), {Tsid(21)}}};
  EXPECT_EQ(m.userToGroupsToRoles.at(Tsid(10)), anaInGroups);
  EXPECT_FALSE(m.userToGroupsToRoles.count(Tsid(11)));
  EXPECT_EQ(m.roleMembersCount, (std::map<Tsid, int>{{Tsid(20), 2}, {Tsid(21), 1}}));
  // Ana holds two roles in the first group: two member rows there.
  EXPECT_EQ(m.groupMembersCount, (std::map<Tsid, int>{{Tsid(30), 2}, {Tsid(31), 1}}));
}

TEST_F(Management, ChangesReachTheDatabaseAndTheModelTogether) {
  startBloc();
  send<AuthControllerInternalInit>();

  auto model = send<AuthControllerInternalAssignFunctionalRoleToUser>(Tsid(11), Tsid(22)).model;
  EXPECT_EQ(model.userToRoles.at(Tsid(11)), (std::vector<Tsid>{Tsid(20), Tsid(22)}));
  EXPECT_EQ(links("user_id = 11 AND functional_role_id = 22"), 1);

  // A role in a group: Rui gets the link to Scout with it, and keeps it when the membership goes.
  model = send<AuthControllerInternalAssignFunctionalRoleInFunctionalGroupToUser>(Tsid(11), Tsid(31), Tsid(21)).model;
  EXPECT_EQ(model.userToGroupsToRoles.at(Tsid(11)), (std::map<Tsid, std::vector<Tsid>>{{Tsid(31), {Tsid(21)}}}));
  EXPECT_EQ(model.userToRoles.at(Tsid(11)), (std::vector<Tsid>{Tsid(20), Tsid(22), Tsid(21)}));
  // Choosing a pair already held changes nothing (the handler after it has run when Youth's pair shows).
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc->add<AuthControllerInternalAssignFunctionalRoleInFunctionalGroupToUser>(Tsid(11), Tsid(31), Tsid(21));
  }
  model = send<AuthControllerInternalAssignFunctionalRoleInFunctionalGroupToUser>(Tsid(11), Tsid(30), Tsid(21)).model;
  EXPECT_EQ(model.userToGroupsToRoles.at(Tsid(11)).size(), 2u);
  EXPECT_EQ(memberships("functional_group_id = 31"), 3);
  // Each role held in a group is a member row of it: Ana's two and Rui's one in the first, one each in the second.
  EXPECT_EQ(model.groupMembersCount, (std::map<Tsid, int>{{Tsid(30), 3}, {Tsid(31), 2}}));
  model = send<AuthControllerInternalRemoveFunctionalRoleInFunctionalGroupFromUser>(Tsid(11), Tsid(30), Tsid(21)).model;
  model = send<AuthControllerInternalRemoveFunctionalRoleInFunctionalGroupFromUser>(Tsid(11), Tsid(31), Tsid(21)).model;
  EXPECT_FALSE(model.userToGroupsToRoles.count(Tsid(11)));
  EXPECT_EQ(links("user_id = 11 AND functional_role_id = 21"), 1);

  // Taking Scout from Ana ends her memberships held through it, in the database and in the model.
  model = send<AuthControllerInternalRemoveFunctionalRoleFromUser>(Tsid(10), Tsid(21)).model;
  EXPECT_EQ(model.userToRoles.at(Tsid(10)), (std::vector<Tsid>{Tsid(20)}));
  EXPECT_EQ(model.userToGroupsToRoles.at(Tsid(10)), (std::map<Tsid, std::vector<Tsid>>{{Tsid(30), {Tsid(20)}}}));
  EXPECT_EQ(memberships("user_to_functional_role_id = 41"), 0);

  model = send<AuthControllerInternalCreateFunctionalRole>("Physio").model;
  model = send<AuthControllerInternalCreateFunctionalGroup>("Women").model;
  std::vector<std::string> roleNames, groupNames;
  for (const auto& [id, role] : model.roles) roleNames.push_back(role.name);
  for (const auto& [id, group] : model.groups) groupNames.push_back(group.name);
  EXPECT_EQ(roleNames.back(), "Physio");
  EXPECT_EQ(groupNames.back(), "Women");
  EXPECT_EQ(model.userToRoles.at(Tsid(10)), (std::vector<Tsid>{Tsid(20)}));  // a new role is nobody's yet
}

TEST_F(Management, OnlyAnAdministratorChangesRolesAndGroups) {
  admin = false;
  startBloc();
  auto before = send<AuthControllerInternalInit>();
  auto rows = [&] {
    return std::vector<std::int64_t>{count("authentication_controller__functional_roles"),
                                     count("authentication_controller__functional_groups"), links("1"), memberships()};
  };
  auto stored = rows();
  sendOneOfEachChange();
  EXPECT_EQ(bloc->state(), before);
  EXPECT_EQ(rows(), stored);
  EXPECT_EQ(logs.lines, (std::vector<std::string>{
                            "SEVERE Error assigning role to user", "SEVERE Error removing role from user",
                            "SEVERE Error assigning role in group to user",
                            "SEVERE Error removing role in group from user", "SEVERE Error creating role",
                            "SEVERE Error creating group"}));
}

TEST_F(Management, ChangesBeforeTheModelIsLoadedAreOnlyLogged) {
  startBloc();
  sendOneOfEachChange();
  EXPECT_EQ(bloc->state().kind, Kind::initial);
  EXPECT_EQ(links("1"), 4);
  EXPECT_EQ(logs.lines, (std::vector<std::string>{
                            "WARNING Assign role to user event received in initial state",
                            "WARNING Remove role from user event received in initial state",
                            "WARNING Assign role in group to user event received in initial state",
                            "WARNING Remove role in group from user event received in initial state",
                            "WARNING Create role event received in initial state",
                            "WARNING Create group event received in initial state"}));
  // While loading, the same changes name that state.
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc->add<AuthControllerInternalInit>();
    bloc->add<AuthControllerInternalCreateFunctionalRole>("Physio");
    bloc->add<AuthControllerInternalInit>();
  }
  EXPECT_TRUE(pumpUntil([&] { return bloc->state().kind == Kind::loaded; }));
  ASSERT_GE(logs.lines.size(), 2u);
  EXPECT_EQ(logs.lines[logs.lines.size() - 2], "WARNING Create role event received in loading state");
  EXPECT_EQ(logs.lines.back(), "WARNING Init event received in loading state");
  EXPECT_EQ(bloc->state().kind, Kind::loaded);
  EXPECT_EQ(count("authentication_controller__functional_roles", "name = 'Physio'"), 0);
  // Loaded, a further Init reads nothing again: it is only logged.
  const auto loaded = bloc->state();
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc->add<AuthControllerInternalInit>();
  }
  EXPECT_TRUE(pumpUntil([&] { return logs.lines.back() == "WARNING Init event received in loaded state"; }));
  EXPECT_EQ(bloc->state(), loaded);
}

TEST_F(Management, TheRegisteredServicesWorkOnTheWindowsDatabase) {
  platform::locator::Locator main;
  persistence::locatorPersistence(main)->registerSingleton<persistence::DatabaseConnections>(host.connections);
  registerManagementServices(main, {});
  sql("INSERT INTO references_manager__artifact_coordinates (id, artifact_id, module, module_artifact_type, path, type, "
      "creation_date) VALUES (700, 7, 'dossier', 'divider', '/', 'MODULE', 1)");
  // What the repositories ask for when they create an artifact: without a signed-in session nobody owns it.
  EXPECT_THROW(run([&] {
                 std::function<Future<void>()> body = [&] {
                   return persistence::whileCreatingArtifact(Tsid(700), [&] {
                     return *main.getWithParams<Future<void>, Tsid, Tsid>(Tsid(700), Tsid(10),
                                                                            persistence::kCreatePermissionsName);
                   });
                 };
                 return host.logged->transaction<void>(std::move(body));
               }),
               ArtifactPermissionException);
  EXPECT_EQ(count("authentication_controller__artifact_permissions"), 0);
  // The public face reads the same database; without a signed-in session nobody is current or may manage.
  auto shared = main.get<AuthenticationManagementService>(AuthenticationManagementService::serviceName);
  EXPECT_EQ(run([&] { return shared->getUser(Tsid(11)); }), (User{Tsid(11), "", "Rui", "Costa", ""}));
  EXPECT_FALSE(run([&] { return shared->getCurrentUser(); }).has_value());
  auto mine = main.get<AuthenticationManagementServicePrivate>(kManagementPrivateName);
  EXPECT_FALSE(mine->mayManage());
  EXPECT_THROW(run([&] { return mine->createFunctionalRole("Physio"); }), ManagementAccessDeniedException);
}

}  // namespace
}  // namespace veltra::authentication_controller
