// Two devices of one administrator on the backend stand-in: a role made and a permission granted on one device reach
// the management view and the permissions page that are open on the other, through the stand-in's event stream.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "screen_support.h"
#include "veltra/authentication_controller/management_views.h"
#include "veltra/authentication_controller/manage_artifact_permissions_screen.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/persistence/database/repository/base_repository.h"
#include "veltra/persistence/testing/stand_in_devices.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::authentication_controller {
namespace {

namespace ut = platform::ui::testing;
using persistence::testing::SyncedDevice;
using platform::async::Future;

constexpr std::int64_t kDivider = 7001;

// The management service of one device, its signed-in user administering the tenant.
std::shared_ptr<AuthenticationManagementServicePrivate> managementOf(SyncedDevice& d, std::string subject) {
  auto ids = std::make_shared<platform::tsid::TsidGenerator>(d.session.node, 10);
  AuthenticationManagementServicePrivate::Dependencies deps;
  deps.executor = d.logged;
  deps.newId = [ids] { return Future<Tsid>::value(ids->next()); };
  Tsid user(d.session.userId);
  deps.userProfile = [user] {
    return Future<std::optional<UserProfile>>::value(UserProfile{user, "Dev", "User", "dev@veltra.test", std::nullopt, std::nullopt});
  };
  deps.identitySubject = [subject] { return std::optional<std::string>(subject); };
  deps.isAdministrator = [] { return true; };
  deps.artifactMetadata = [](std::vector<Tsid> wanted) {
    MetadataById out;
    for (Tsid id : wanted) {
      if (id == Tsid(kDivider)) out.emplace(id, core::ArtifactMetadata(id, "Season", "dossier", core::IconData{}));
    }
    return Future<MetadataById>::value(out);
  };
  deps.internalUsages = [](std::vector<Tsid>) { return Future<std::map<Tsid, std::vector<Tsid>>>::value({}); };
  deps.broker = d.broker;
  return std::make_shared<AuthenticationManagementServicePrivate>(std::move(deps));
}

class ManagementOnTwoDevices : public persistence::testing::TwoSyncedDevicesTest {
 protected:
  static void SetUpTestSuite() { test::setUpScreens(); }
  ~ManagementOnTwoDevices() override {
    {
      platform::async::Loop::Scope scope(b->loop);
      if (view) {
        overlay.remove();
        delete view;
      }
      if (permissions) {
        pane.remove(*permissions);
        delete permissions;
      }
      if (bloc) bloc->close().ignore();
    }
    b->loop.runUntilIdle();
    window.hide();
    ut::drain();
  }
  // Both devices' loops and the toolkit turn until `done` holds.
  bool shows(platform::async::FunctionRef<bool()> done) {
    return until([&] {
      for (int i = 0; i < 50 && g_main_context_iteration(nullptr, FALSE); ++i) {
      }
      return done();
    });
  }
  template <class T>
  T on(SyncedDevice& d, platform::async::FunctionRef<Future<T>()> start) {
    return await<T>(d, start);
  }
  // One change-logged statement of a device, as its user's writes are.
  void write(SyncedDevice& d, const std::string& statement) {
    on<void>(d, [&]() -> Future<void> {
      return d.logged->transaction<void>([statement](std::shared_ptr<persistence::DatabaseHandle> db) {
        return db->select(statement, {}).then([](persistence::SqlRows) {});
      });
    });
  }
  std::int64_t countOn(SyncedDevice& d, const std::string& table, const std::string& condition) {
    auto rows = on<persistence::SqlRows>(d, [&] {
      return d.connections->offlineDatabase->select("SELECT COUNT(*) AS n FROM " + table + " WHERE " + condition, {});
    });
    return *rows.rows.at(0).integer("n");
  }

  Gtk::Window window;
  Gtk::Box pane{Gtk::ORIENTATION_HORIZONTAL, 16};
  platform::ui::OverlayHost overlay;
  std::shared_ptr<AuthControllerInternalBloc> bloc;
  AuthControllerManagementView* view = nullptr;
  ManageArtifactPermissionsScreen* permissions = nullptr;
};

TEST_F(ManagementOnTwoDevices, ARoleMadeAndAPermissionGrantedOnOneDeviceShowInTheOpenPagesOfTheOther) {
  goLive();
  if (HasFatalFailure()) return;
  // The signed-in user as the stand-in keeps its members: its identity provider's subject.
  auto subjectOf = [&](SyncedDevice& d) {
    auto rows = on<persistence::SqlRows>(d, [&] {
      return d.connections->offlineDatabase->select(
          "SELECT external_id FROM authentication_controller__users WHERE id = " + std::to_string(d.session.userId), {});
    });
    return rows.rows.empty() ? std::string() : rows.rows.at(0).text("external_id").value_or("");
  };
  auto onA = managementOf(*a, subjectOf(*a));
  auto onB = managementOf(*b, subjectOf(*b));
  ASSERT_FALSE(subjectOf(*b).empty()) << "the stand-in's member row";
  // A divider of A's, made with its owner's row as an insertion makes them, known to B before its pages open.
  const std::string coordinate =
      "INSERT INTO references_manager__artifact_coordinates (id, artifact_id, module, module_artifact_type, path, type, "
      "creation_date) VALUES (" + std::to_string(kDivider) + ", 71, 'dossier', 'divider', '/', 'MODULE', 1797552000000)";
  on<persistence::ArtifactPermission>(*a, [&] {
    std::function<Future<persistence::ArtifactPermission>(std::shared_ptr<persistence::DatabaseHandle>)> create =
        [&](std::shared_ptr<persistence::DatabaseHandle> db) {
          return db->select(coordinate, {}).then([&](persistence::SqlRows) {
            return persistence::whileCreatingArtifact(
                Tsid(kDivider), [&] { return onA->createOwnerPermission(Tsid(kDivider), Tsid(a->session.userId)); });
          });
        };
    return a->logged->transaction<persistence::ArtifactPermission>(std::move(create));
  });
  ASSERT_TRUE(until([&] {
    return countOn(*b, "authentication_controller__artifact_permissions",
                   "artifact_coordinate_id = " + std::to_string(kDivider)) == 1;
  })) << b->describe();

  // B shows the roles tab of the management view and the divider's permissions.
  {
    platform::async::Loop::Scope scope(b->loop);
    bloc = std::make_shared<AuthControllerInternalBloc>(onB);
    bloc->add<AuthControllerInternalInit>();
    ManagementContext context;
    context.bloc = bloc;
    view = new AuthControllerManagementView(context);
    ManageArtifactPermissionsContext permissionsContext;
    permissionsContext.management = onB;
    permissions = new ManageArtifactPermissionsScreen(Tsid(kDivider).toString(), permissionsContext);
  }
  overlay.add(*view);
  pane.pack_start(overlay, true, true);
  pane.pack_start(*permissions, true, true);
  window.add(pane);
  window.set_default_size(1600, 800);
  window.show_all();
  {
    platform::async::Loop::Scope scope(b->loop);
    view->selectTab(1);
  }
  ASSERT_TRUE(shows([&] { return view->tab()->loaded() && permissions->loaded(); }))
      << "tab " << view->tab()->loaded() << ", permissions " << permissions->loaded();
  EXPECT_TRUE(view->tab()->shownNames().empty());
  auto receivers = [&] {
    std::vector<std::string> out;
    for (const auto& row : permissions->shownRows()) out.push_back(row.name);
    return out;
  };
  ASSERT_TRUE(shows([&] { return receivers() == std::vector<std::string>{"Dev User"}; }))
      << ::testing::PrintToString(receivers());

  // A makes a role and lets it view the divider.
  auto medics = on<std::optional<FunctionalRole>>(*a, [&] { return onA->createFunctionalRole("Médicos"); });
  ASSERT_TRUE(medics.has_value());
  persistence::ArtifactPermission row;
  row.id = Tsid(7002);
  row.artifactCoordinateId = Tsid(kDivider);
  row.targetType = PermissionTargetType::role;
  row.targetId = medics->id;
  row.permissions = {ArtifactPermissionType::view};
  on<std::int64_t>(*a, [&] {
    return a->logged->transaction<std::int64_t>([row](std::shared_ptr<persistence::DatabaseHandle> db) {
      return db->accessObject<persistence::PermissionsDao>()->createArtifactPermission(row);
    });
  });

  EXPECT_TRUE(shows([&] { return view->tab()->shownNames() == std::vector<std::string>{"Médicos"}; }))
      << b->describe() << " " << ::testing::PrintToString(view->tab()->shownNames());
  EXPECT_EQ(view->tab()->countText(medics->id), "0 Members");
  // A role is a receiver of the roles-and-groups tab.
  {
    platform::async::Loop::Scope scope(b->loop);
    permissions->showTab(ArtifactsPermissionsTabs::rolesAndGroups);
  }
  EXPECT_TRUE(shows([&] {
    auto names = receivers();
    return std::find(names.begin(), names.end(), "Médicos") != names.end();
  })) << ::testing::PrintToString(receivers());
  EXPECT_TRUE(ut::showsText(*view, "Médicos"));
}

}  // namespace
}  // namespace veltra::authentication_controller
