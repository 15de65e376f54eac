// Two devices of one administrator on the backend stand-in: a role made and renamed on one device reaches the
// management view that is open on the other, through the stand-in's event stream.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "screen_support.h"
#include "veltra/authentication_controller/management_views.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/persistence/testing/stand_in_devices.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::authentication_controller {
namespace {

namespace ut = platform::ui::testing;
using persistence::testing::SyncedDevice;
using platform::async::Future;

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
  deps.artifactMetadata = [](std::vector<Tsid>) { return Future<MetadataById>::value({}); };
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
      if (bloc) bloc->close().ignore();
    }
    b->loop.runUntilIdle();
    window.hide();
    ut::drain();
  }
  // Both devices' loops and the toolkit turn until `done` holds.
  bool shows(const std::function<bool()>& done) {
    return until([&] {
      for (int i = 0; i < 50 && g_main_context_iteration(nullptr, FALSE); ++i) {
      }
      return done();
    });
  }
  template <class T>
  T on(SyncedDevice& d, std::function<Future<T>()> start) {
    return await<T>(d, start);
  }
  Gtk::Window window;
  platform::ui::OverlayHost overlay;
  std::shared_ptr<AuthControllerInternalBloc> bloc;
  AuthControllerManagementView* view = nullptr;
};

TEST_F(ManagementOnTwoDevices, ARoleMadeOnOneDeviceShowsInTheOpenManagementViewOfTheOther) {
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
  ASSERT_FALSE(subjectOf(*b).empty()) << "the stand-in's member row";
  auto onA = managementOf(*a, subjectOf(*a));
  auto onB = managementOf(*b, subjectOf(*b));

  // B shows the roles tab of the management view.
  {
    platform::async::Loop::Scope scope(b->loop);
    bloc = std::make_shared<AuthControllerInternalBloc>(onB);
    bloc->add<AuthControllerInternalInit>();
    ManagementContext context;
    context.bloc = bloc;
    view = new AuthControllerManagementView(context);
  }
  overlay.add(*view);
  window.add(overlay);
  window.set_default_size(1200, 800);
  window.show_all();
  {
    platform::async::Loop::Scope scope(b->loop);
    view->selectTab(1);
  }
  ASSERT_TRUE(shows([&] { return view->tab()->loaded(); }));
  EXPECT_TRUE(view->tab()->shownNames().empty());

  // A makes a role and then renames it; B's open tab follows both.
  auto medics = on<std::optional<FunctionalRole>>(*a, [&] { return onA->createFunctionalRole("Médicos"); });
  ASSERT_TRUE(medics.has_value());
  EXPECT_TRUE(shows([&] { return view->tab()->shownNames() == std::vector<std::string>{"Médicos"}; }))
      << b->describe() << " " << ::testing::PrintToString(view->tab()->shownNames());
  EXPECT_EQ(view->tab()->countText(medics->id), "0 Members");
  on<FunctionalRole>(*a, [&] { return onA->updateFunctionalRole(FunctionalRole{medics->id, "Equipa médica"}); });
  EXPECT_TRUE(shows([&] { return view->tab()->shownNames() == std::vector<std::string>{"Equipa médica"}; }))
      << ::testing::PrintToString(view->tab()->shownNames());
  EXPECT_TRUE(ut::showsText(*view, "Equipa médica"));
}

}  // namespace
}  // namespace veltra::authentication_controller
