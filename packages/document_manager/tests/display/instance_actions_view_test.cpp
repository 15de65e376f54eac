// The free-document instance actions from a view in a real window: the router they go through, the delete
// question and the user's permissions.

#include <gtest/gtest.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/document_manager/free_document/utils/instance_actions.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace ut = platform::ui::testing;
using authentication_controller::PermissionSet;
using P = persistence::ArtifactPermissionType;

const Tsid kEditable{501};
const Tsid kReadable{502};
const Tsid kHidden{503};
const Tsid kTemplate{504};

// Permissions by coordinate, and nothing else.
class GrantedAccess final : public authentication_controller::AuthenticationManagementService {
 public:
  std::map<Tsid, PermissionSet> granted;
  Future<std::optional<authentication_controller::UserProfile>> getCurrentUserProfile() override {
    return Future<std::optional<authentication_controller::UserProfile>>::value(std::nullopt);
  }
  Future<std::optional<authentication_controller::User>> getCurrentUser() override {
    return Future<std::optional<authentication_controller::User>>::value(std::nullopt);
  }
  Future<std::optional<authentication_controller::User>> getUser(Tsid) override {
    return Future<std::optional<authentication_controller::User>>::value(std::nullopt);
  }
  Future<persistence::ArtifactPermission> createOwnerPermission(Tsid, Tsid) override {
    return Future<persistence::ArtifactPermission>::failWith(std::logic_error("not used"));
  }
  Future<bool> isCurrentUserAdmin() override { return Future<bool>::value(false); }
  std::string getModuleShortName(const core::Locale&) override { return "users"; }
  Future<PermissionSet> getEffectivePermissions(Tsid coordinateId, std::optional<Tsid>) override {
    auto found = granted.find(coordinateId);
    return Future<PermissionSet>::value(found == granted.end() ? PermissionSet{} : found->second);
  }
  Future<std::map<Tsid, PermissionSet>> getEffectivePermissionsForArtifacts(std::vector<Tsid>) override {
    return Future<std::map<Tsid, PermissionSet>>::value(granted);
  }
};

std::vector<Gtk::Window*> visibleDialogs() {
  std::vector<Gtk::Window*> out;
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (dynamic_cast<Gtk::Dialog*>(w) && w->get_visible()) out.push_back(w);
  }
  return out;
}

struct InstanceActionsView : ::testing::Test {
  static void SetUpTestSuite() {
    ut::initToolkit();
    core::installTheme(gdk_screen_get_default());
  }

  InstanceActionsView() {
    loop.attach();
    access->granted = {{kEditable, {P::view, P::edit}}, {kReadable, {P::view}}};
    auto d = std::make_shared<FreeDocumentActionsDependencies>();
    d->coordinateById = [](Tsid id) {
      std::optional<persistence::ArtifactCoordinateDto> found;
      if (id != Tsid(999)) found = persistence::ArtifactCoordinateDto(Tsid(id.toLong() + 1000), "document_manager", "free_instance", "");
      return Future<std::optional<persistence::ArtifactCoordinateDto>>::value(found);
    };
    d->access = access;
    d->router = [this] { return router; };
    d->configuredLocale = [] { return std::optional<core::Locale>(); };
    d->viewIsPortuguese = [](Gtk::Widget&) { return false; };
    d->confirm = [](Gtk::Widget& context, core::ConfirmDialogOptions options) {
      return core::showConfirmDialog(context, std::move(options)).then([](std::optional<bool> answer) {
        return answer.value_or(false);
      });
    };
    d->deleteFreeDocument = [this](Tsid id) {
      deleted.push_back(id);
      return Future<void>::value();
    };
    deps = d;
    window.set_default_size(700, 400);
    host.add(context);
    window.add(host);
    window.show_all();
    ut::activate(window);
    ut::iterateUntil([&] { return context.get_mapped(); });
    auto started = router->go("/home");
    ut::iterateUntil([&] { return started.isCompleted(); });
  }
  ~InstanceActionsView() override {
    for (Gtk::Window* w : visibleDialogs()) w->hide();
    ut::drain();
    window.hide();
    loop.detach();
  }

  template <class T>
  bool settle(Future<T>& f) {
    return ut::iterateUntil([&] { return f.isCompleted(); });
  }
  static std::string failureOf(Future<void>& f) {
    try {
      f.result();
    } catch (const core::ActionException& e) {
      return e.message;
    }
    return "";
  }

  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  std::shared_ptr<GrantedAccess> access = std::make_shared<GrantedAccess>();
  std::shared_ptr<platform::router::Router> router = platform::router::Router::create(
      {{"/home", "document_manager-home", {}, {}, {}, {}},
       {"/view-instance/:artifactCoordinateId", kViewInstanceRoute, {}, {}, {}, {}},
       {"/instantiate-template/:artifactCoordinateId", kInstantiateTemplateRoute, {}, {}, {}, {}}});
  std::vector<Tsid> deleted;
  FreeDocumentActionsDeps deps;
  Gtk::Window window;
  platform::ui::OverlayHost host;
  Gtk::Label context{"Dossier"};
};

TEST_F(InstanceActionsView, ActionsAreOfferedByPermissionAndOpenGoesToTheInstanceRoute) {
  struct Case {
    Tsid coordinate;
    std::vector<std::string> offered;
  };
  for (const auto& c : std::vector<Case>{{kEditable, {"open", "delete"}}, {kReadable, {"open"}}, {kHidden, {}}}) {
    auto actions = permittedInstanceActions(deps, c.coordinate);
    ASSERT_TRUE(settle(actions));
    std::vector<std::string> ids;
    for (const auto& action : actions.result()) ids.push_back(action.actionIdentifier);
    EXPECT_EQ(ids, c.offered) << c.coordinate;
  }

  FreeDocumentInstanceActionFactory factory(deps);
  EXPECT_TRUE(factory.hasAction("open"));
  EXPECT_TRUE(factory.hasAction("delete"));
  EXPECT_FALSE(factory.hasAction("instantiate"));
  try {
    factory.createAction("print", kEditable);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), "Unknown action: print");
  }

  const auto open = factory.createAction("open", kReadable);
  EXPECT_EQ(open.nameResolver(core::Locale("pt")), "Abrir documento");
  auto opened = open.callback(kReadable, std::string("Relatório"), &context, std::nullopt, std::nullopt);
  ASSERT_TRUE(settle(opened));
  ASSERT_TRUE(router->current());
  EXPECT_EQ(router->current()->state.name, std::string(kViewInstanceRoute));
  EXPECT_EQ(router->current()->state.pathParameters.at("artifactCoordinateId"), kReadable.toString());

  // Without the view permission, for an unknown coordinate, or from a view that left its window: the error.
  auto refused = open.callback(kHidden, std::nullopt, &context, std::nullopt, std::nullopt);
  auto unknown = open.callback(Tsid(999), std::nullopt, &context, std::nullopt, std::nullopt);
  Gtk::Label loose("gone");
  auto gone = open.callback(kReadable, std::nullopt, &loose, std::nullopt, std::nullopt);
  for (auto* f : {&refused, &unknown, &gone}) {
    ASSERT_TRUE(settle(*f));
    EXPECT_EQ(failureOf(*f), "An error occurred opening the document.");
  }

  const FreeDocumentInstantiateTemplateAction instantiate(deps, kTemplate, std::string("Relatório semanal"));
  EXPECT_EQ(instantiate.nameResolver(core::Locale("pt")), "Relatório semanal");
  EXPECT_EQ(FreeDocumentInstantiateTemplateAction(deps, kTemplate).nameResolver(core::Locale("en")), "Instantiate Document");
  auto started = instantiate.callback(kTemplate, std::nullopt, &context, std::nullopt, core::MetadataMap{{"k", 1}});
  ASSERT_TRUE(settle(started));
  EXPECT_EQ(router->current()->state.name, std::string(kInstantiateTemplateRoute));
  EXPECT_EQ(router->current()->state.queryParameters.at("sourceTriggerInstantiationArtifactCoordinateId"), "");
}

// The place that runs the action (a calendar slot) hands its details with it; the instantiation route reads them as
// a metadata map, so they reach it as one, and a run without details hands none.
TEST_F(InstanceActionsView, InstantiateHandsItsMetadataToTheRouteAsAMap) {
  const FreeDocumentInstantiateTemplateAction instantiate(deps, kTemplate);
  struct Case {
    const char* what;
    std::optional<core::MetadataMap> given;
  };
  for (const auto& c : std::vector<Case>{
           {"with details", core::MetadataMap{{"date", "2026-12-30"}, {"time_of_day", "morning"}}},
           {"without", std::nullopt}}) {
    SCOPED_TRACE(c.what);
    auto started = instantiate.callback(kTemplate, std::nullopt, &context, Tsid(77), c.given);
    ASSERT_TRUE(settle(started));
    ASSERT_TRUE(router->current());
    const auto& state = router->current()->state;
    EXPECT_EQ(state.name, std::string(kInstantiateTemplateRoute));
    const auto* handed = std::any_cast<core::MetadataMap>(&state.extra);
    if (c.given) {
      ASSERT_NE(handed, nullptr) << "the route finds no metadata map";
      EXPECT_EQ(*handed, *c.given);
    } else {
      EXPECT_EQ(handed, nullptr);
    }
    auto back = router->go("/home");
    ASSERT_TRUE(settle(back));
  }
}

TEST_F(InstanceActionsView, DeleteAsksFirstAndEscapeDeletesNothing) {
  const auto remove = FreeDocumentDeleteInstanceAction(deps, kEditable);
  auto declined = remove.callback(kEditable, std::nullopt, &context, std::nullopt, std::nullopt);
  ASSERT_TRUE(ut::iterateUntil([&] { return visibleDialogs().size() == 1; }));
  Gtk::Window* dialog = visibleDialogs().front();
  EXPECT_TRUE(ut::showsText(*dialog, "Delete instance"));
  EXPECT_TRUE(ut::showsText(*dialog, "Are you sure you want to delete \"---\"?"));
  ut::iterateFrames(*dialog);
  const std::string png = ::testing::TempDir() + "delete_instance_question.png";
  ASSERT_TRUE(ut::snapshot(*dialog, png));
  ut::pressKey(*dialog, GDK_KEY_Escape);
  ASSERT_TRUE(settle(declined));
  EXPECT_EQ(failureOf(declined), "");
  EXPECT_TRUE(deleted.empty());

  auto confirmed = remove.callback(kEditable, std::string("Plano"), &context, std::nullopt, std::nullopt);
  ASSERT_TRUE(ut::iterateUntil([&] { return visibleDialogs().size() == 1; }));
  dialog = visibleDialogs().front();
  EXPECT_TRUE(ut::showsText(*dialog, "Are you sure you want to delete \"Plano\"?"));
  Gtk::Widget* yes = core::findByKey(*dialog, "dm_delete_instance_confirm");
  ASSERT_NE(yes, nullptr);
  ut::click(*yes);
  ASSERT_TRUE(settle(confirmed));
  EXPECT_EQ(deleted, std::vector<Tsid>{Tsid(kEditable.toLong() + 1000)}) << "the document behind the coordinate";

  // Only viewing: nothing is asked and nothing deleted.
  auto refused = remove.callback(kReadable, std::nullopt, &context, std::nullopt, std::nullopt);
  ASSERT_TRUE(settle(refused));
  EXPECT_EQ(failureOf(refused), "An error occurred opening the document.");
  EXPECT_TRUE(visibleDialogs().empty());
  EXPECT_EQ(deleted.size(), 1u);
}

}  // namespace
}  // namespace veltra::document_manager
