// The artifact-permissions manager's container on a real encrypted file: loading (and trying again), the edits it
// refuses with their messages, adding and removing receivers, saving, and permissions that arrive from elsewhere.

#include <gtest/gtest.h>

#include "veltra/authentication_controller/manage_artifact_permissions_bloc.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/persistence/sync_controller/table_update_event.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "management_support.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::authentication_controller {
namespace {

using namespace persistence::testing;
using platform::async::Future;
using T = ArtifactPermissionType;
using K = PermissionTargetType;
using ManagerKind = ManageArtifactPermissionsStateKind;

class ManagerLogs {
 public:
  ManagerLogs() {
    id_ = platform::logging::LogHub::instance().addListener([this](const platform::logging::LogRecord& r) {
      if (r.loggerName == "AuthControllerManageArtifactPermissionsBloc") lines.push_back(std::string(r.level.name) + " " + r.message);
    });
  }
  ~ManagerLogs() { platform::logging::LogHub::instance().removeListener(id_); }
  std::vector<std::string> lines;

 private:
  platform::logging::ListenerId id_ = 0;
};

class PermissionsManager : public test::ManagementTest {
 protected:
  PermissionsManager() {
    usages[Tsid(700)] = {Tsid(701)};
    service = makeService(broker);
    sql("INSERT INTO authentication_controller__users (id, email, first_name, last_name) VALUES "
        "(10, 'ana@club.pt', 'Ana', 'Silva'), (11, 'rui@club.pt', 'Rui', 'Costa'), (12, NULL, 'Eva', 'Lima')");
    sql("INSERT INTO authentication_controller__functional_roles (id, name) VALUES (20, 'Coach'), (21, 'Scout')");
    sql("INSERT INTO authentication_controller__functional_groups (id, name) VALUES (30, 'Seniors')");
    sql("INSERT INTO authentication_controller__user_to_functional_roles (id, user_id, functional_role_id) VALUES "
        "(40, 12, 20)");
    sql("INSERT INTO authentication_controller__functional_group_to_functional_roles (id, functional_group_id, "
        "functional_role_id) VALUES (60, 30, 20), (61, 30, 21)");
    sql("INSERT INTO references_manager__artifact_coordinates (id, artifact_id, module, module_artifact_type, path, "
        "type, creation_date) VALUES (700, 7, 'dossier', 'divider', '/', 'MODULE', 1), "
        "(701, 8, 'documents', 'document', '/', 'MODULE', 1)");
    metadata.emplace(Tsid(701), core::ArtifactMetadata(Tsid(701), "Plan", "documents", core::IconData{}));
    // Rui may view, edit and share the divider; Eva holds Coach, which may view it.
    grant(Tsid(700), K::user, Tsid(11), {T::view, T::edit, T::share});
    grant(Tsid(700), K::role, Tsid(20), {T::view});
    grant(Tsid(700), K::userInRole, Tsid(40), {T::view});
    grant(Tsid(701), K::user, Tsid(11), {T::view, T::edit, T::share});
    signIn(Tsid(11), "sub-rui");
  }
  ~PermissionsManager() override {
    if (bloc) inWindow(host, all(), [&] { return bloc->close(); });
  }
  void open() {
    {
      platform::async::Loop::Scope scope(host.loop);
      bloc = std::make_shared<AuthControllerManageArtifactPermissionsBloc>(service);
    }
    initialize();
  }
  void initialize() {
    send<AuthControllerManageArtifactPermissionsInitializerEvent>(Tsid(700));
  }
  // Sends the event and waits until it was handled: a new state other than loading, or a new log line.
  template <class E, class... Args>
  const AuthControllerManageArtifactPermissionsState& send(Args&&... args) {
    auto before = bloc->state();
    auto logged = logs.lines.size();
    {
      platform::async::Loop::Scope scope(host.loop);
      bloc->add<E>(std::forward<Args>(args)...);
    }
    EXPECT_TRUE(pumpUntil([&] {
      return (bloc->state() != before && bloc->state().kind != ManagerKind::loading) || logs.lines.size() > logged;
    }));
    return bloc->state();
  }
  // Saves and waits for the outcome: the edits taken as loaded, a message, or the log line that nothing changed.
  void save() {
    auto message = bloc->state().errorMessage;
    auto logged = logs.lines.size();
    {
      platform::async::Loop::Scope scope(host.loop);
      bloc->add<SavePermissionChangesEvent>();
    }
    EXPECT_TRUE(pumpUntil([&] {
      bool quiet = logs.lines.size() > logged && logs.lines.back() == "INFO No permission changes to save";
      return quiet || !model().hasChangesInPermissions() || bloc->state().errorMessage != message;
    }));
  }
  const AuthControllerManageArtifactPermissionsBlocModel& model() { return *bloc->state().model; }
  PermissionSet mainOf(ReceiverId id) { return model().selectedPermissions.mainArtifact().permissionsOf(id); }

  ManagerLogs logs;
  std::shared_ptr<core::EventBroker> broker = core::makeEventBroker();
  std::shared_ptr<AuthenticationManagementServicePrivate> service;
  std::shared_ptr<AuthControllerManageArtifactPermissionsBloc> bloc;
};

TEST_F(PermissionsManager, AFailedLoadSaysSoAndCanBeTriedAgain) {
  open();
  ASSERT_EQ(bloc->state().kind, ManagerKind::initial);
  ASSERT_TRUE(bloc->state().errorMessage.has_value());
  EXPECT_EQ(bloc->state().errorMessage->message, "Unable to complete operation");
  EXPECT_EQ(logs.lines.back(), "SEVERE Error fetching artifact metadata for artifactCoordinateId " + Tsid(700).toString());
  // Once the divider's module knows it, the same event loads it.
  metadata.emplace(Tsid(700), core::ArtifactMetadata(Tsid(700), "Season", "dossier", core::IconData{}));
  initialize();
  ASSERT_TRUE(bloc->state().isLoaded());
  EXPECT_FALSE(model().hasChangesInPermissions());
  EXPECT_EQ(model().selectedPermissions.associatedArtifacts().size(), 1u);
  // A second initializer changes nothing.
  auto loaded = bloc->state();
  send<AuthControllerManageArtifactPermissionsInitializerEvent>(Tsid(700));
  EXPECT_EQ(bloc->state(), loaded);
  EXPECT_EQ(logs.lines.back(), "SEVERE Received initializer event in AuthControllerManageArtifactPermissionsLoaded state");
}

TEST_F(PermissionsManager, DamagedPermissionRowsEndTheLoadWithAMessage) {
  metadata.emplace(Tsid(700), core::ArtifactMetadata(Tsid(700), "Season", "dossier", core::IconData{}));
  sql("INSERT INTO authentication_controller__artifact_permissions (id, artifact_coordinate_id, target_type, target_id, "
      "permissions) VALUES (990, 700, 'USER', 12, jsonb('{\"digest\":\"0\",\"value\":[\"FLY\"]}'))");
  open();
  EXPECT_EQ(bloc->state().kind, ManagerKind::initial);
  ASSERT_TRUE(bloc->state().errorMessage.has_value());
  EXPECT_EQ(bloc->state().errorMessage->message, "Unable to complete operation");
}

TEST_F(PermissionsManager, UntickingViewOnTheMainArtifactIsRefusedButWhereMembersKeepAccess) {
  metadata.emplace(Tsid(700), core::ArtifactMetadata(Tsid(700), "Season", "dossier", core::IconData{}));
  grant(Tsid(700), K::role, Tsid(21), {T::view});  // Scout: nobody in it among the receivers
  open();
  ASSERT_TRUE(bloc->state().isLoaded());
  struct Case {
    const char* name;
    std::function<void()> post;
    std::optional<std::string> refusal;
  };
  auto post = [&](auto make) { return [make] { make(); }; };
  const std::vector<Case> cases = {
      {"view of a user", post([&] { send<RemovePermissionEvent>(Tsid(700), Tsid(11), T::view); }),
       "Cannot remove permission \"View\" from user \"Rui Costa\". To remove access for this user, use the delete option."},
      {"view of a role without members among the receivers", post([&] { send<RemovePermissionEvent>(Tsid(700), Tsid(21), T::view); }),
       "Cannot remove permission \"View\" from role \"Scout\". To remove access for this role, use the delete option."},
      {"view of a user in a role", post([&] { send<RemovePermissionEvent>(Tsid(700), Tsid(40), T::view); }),
       "Cannot remove permission \"View\" from user \"Eva Lima\" in role \"Coach\". To remove access for this user, use the "
       "delete option."},
      {"view of a receiver that is not there", post([&] { send<RemovePermissionEvent>(Tsid(700), Tsid(99), T::view); }),
       "Unable to complete operation"},
      {"edit of a user", post([&] { send<RemovePermissionEvent>(Tsid(700), Tsid(11), T::edit); }), std::nullopt},
      {"view of a role whose user in the role is a receiver", post([&] { send<RemovePermissionEvent>(Tsid(700), Tsid(20), T::view); }),
       std::nullopt},
      {"view on an associated artifact", post([&] { send<RemovePermissionEvent>(Tsid(701), Tsid(11), T::view); }), std::nullopt},
      {"view for all receivers, given first", post([&] { send<AddPermissionToAllReceiversEvent>(Tsid(700), T::view); }), std::nullopt},
      {"view for all receivers, taken back", post([&] { send<RemovePermissionToAllReceiversEvent>(Tsid(700), T::view); }),
       std::nullopt},
  };
  for (const auto& c : cases) {
    auto before = model();
    auto message = bloc->state().errorMessage;
    c.post();
    if (c.refusal) {
      ASSERT_TRUE(bloc->state().errorMessage.has_value()) << c.name;
      EXPECT_EQ(bloc->state().errorMessage->message, *c.refusal) << c.name;
      EXPECT_NE(bloc->state().errorMessage, message) << c.name << ": a new message each time";
      EXPECT_EQ(model(), before) << c.name;
    } else {
      EXPECT_NE(model(), before) << c.name;
      EXPECT_EQ(bloc->state().errorMessage, message) << c.name;
    }
  }
  EXPECT_EQ(mainOf(Tsid(11)), (PermissionSet{T::view, T::share}));
}

TEST_F(PermissionsManager, AddingReceiversNeedsShareAndBringsTheRoleAndGroupOfARoleInAGroup) {
  metadata.emplace(Tsid(700), core::ArtifactMetadata(Tsid(700), "Season", "dossier", core::IconData{}));
  open();
  // The picker offers everyone first, and nobody who is a receiver already.
  auto users = model().usersNotInPermissionReceivers();
  ASSERT_EQ(users.size(), 3u);
  EXPECT_EQ(users[0].targetType, K::all);
  EXPECT_EQ(users[1].name, "Ana Silva");
  auto roles = model().allRolesAndGroupsNotInPermissionReceivers();
  std::vector<std::string> offered;
  for (const auto& r : roles) offered.push_back(r.name + (r.extraInformation ? "/" + *r.extraInformation : ""));
  EXPECT_EQ(offered, (std::vector<std::string>{"All", "Coach/Seniors", "Scout", "Scout/Seniors", "Seniors"}));

  send<AddPermissionReceiversEvent>(std::vector<ReceiverId>{Tsid(61)});
  EXPECT_EQ(mainOf(Tsid(61)), (PermissionSet{T::view}));
  EXPECT_EQ(mainOf(Tsid(21)), PermissionSet{});  // Scout came only with its role in the group
  EXPECT_EQ(mainOf(Tsid(30)), (PermissionSet{T::view}));
  EXPECT_TRUE(model().hasChangesInPermissions());
  // Present ones are skipped.
  send<AddPermissionReceiversEvent>(std::vector<ReceiverId>{Tsid(11), Tsid(61)});
  EXPECT_EQ(logs.lines.back(), "INFO No valid permission receivers found to add");

  // Eva holds view through Coach only: she may not add anybody.
  signIn(Tsid(12), "sub-eva");
  bloc.reset();
  open();
  ASSERT_TRUE(bloc->state().isLoaded());
  EXPECT_FALSE(model().mayShareMainArtifact());
  auto before = model();
  send<AddPermissionReceiversEvent>(std::vector<ReceiverId>{std::nullopt});
  ASSERT_TRUE(bloc->state().errorMessage.has_value());
  EXPECT_EQ(bloc->state().errorMessage->message, "You can only add more users or roles if you have \"Share\" permission.");
  EXPECT_EQ(model(), before);
}

TEST_F(PermissionsManager, SavingWritesTheEditsAndARefusalKeepsThem) {
  metadata.emplace(Tsid(700), core::ArtifactMetadata(Tsid(700), "Season", "dossier", core::IconData{}));
  open();
  send<AddPermissionReceiversEvent>(std::vector<ReceiverId>{Tsid(10)});
  send<AddPermissionEvent>(Tsid(700), Tsid(10), T::edit);
  send<AddPermissionEvent>(Tsid(701), Tsid(10), T::share);
  save();
  EXPECT_FALSE(model().hasChangesInPermissions());
  EXPECT_EQ(count("authentication_controller__artifact_permissions",
                  "artifact_coordinate_id = 700 AND target_id = 10 AND json_extract(permissions, '$.value') = "
                  "'[\"VIEW\",\"EDIT\"]'"),
            1);
  EXPECT_EQ(count("authentication_controller__artifact_permissions", "artifact_coordinate_id = 701 AND target_id = 10"), 1);
  save();
  EXPECT_EQ(logs.lines.back(), "INFO No permission changes to save");

  // Rui loses share elsewhere meanwhile: his next save is refused by the service and his edits stay.
  sql("UPDATE authentication_controller__artifact_permissions SET target_id = 12 WHERE target_id = 11");
  send<AddPermissionEvent>(Tsid(700), Tsid(10), T::share);
  auto rows = count("authentication_controller__artifact_permissions");
  save();
  ASSERT_TRUE(bloc->state().errorMessage.has_value());
  EXPECT_EQ(bloc->state().errorMessage->message, ManagementAccessDeniedException::kNoShare);
  EXPECT_TRUE(model().hasChangesInPermissions());
  EXPECT_EQ(count("authentication_controller__artifact_permissions"), rows);
}

TEST_F(PermissionsManager, RemovingAReceiverAndPermissionsArrivingFromElsewhere) {
  metadata.emplace(Tsid(700), core::ArtifactMetadata(Tsid(700), "Season", "dossier", core::IconData{}));
  open();
  send<RemovePermissionReceiverEvent>(Tsid(99));
  EXPECT_EQ(logs.lines.back(), "WARNING Permission receiver with ID " + Tsid(99).toString() + " not found in selected permissions");
  // Removing Coach takes Eva in the role with it.
  send<RemovePermissionReceiverEvent>(Tsid(20));
  EXPECT_FALSE(model().selectedPermissions.permissionReceiversById().contains(Tsid(40)));
  save();
  EXPECT_EQ(count("authentication_controller__artifact_permissions", "artifact_coordinate_id = 700"), 1);

  // A grant synchronised from another device shows in the open manager.
  grant(Tsid(700), K::user, Tsid(10), {T::view});
  {
    platform::async::Loop::Scope scope(host.loop);
    broker->notify(std::make_shared<persistence::TableUpdateEvent>(persistence::TableUpdateEventData::forTable(
        "authentication_controller__artifact_permissions", persistence::TableUpdateAction::insert, {})));
  }
  EXPECT_TRUE(pumpUntil([&] { return model().selectedPermissions.permissionReceiversById().contains(Tsid(10)); }));
  EXPECT_FALSE(model().hasChangesInPermissions());
  EXPECT_EQ(mainOf(Tsid(10)), (PermissionSet{T::view}));
}

}  // namespace
}  // namespace veltra::authentication_controller
