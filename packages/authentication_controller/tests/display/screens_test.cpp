// The sign-in screens in a window, against the backend stand-in, driven through the toolkit's own events.

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include "screen_support.h"
#include "support.h"
#include "veltra/authentication_controller/auth_screens.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::authentication_controller::test {
namespace {

namespace ui = platform::ui::testing;
using K = AuthStateKind;
using platform::oidc::testing::FollowingBrowser;

// The text of a button whose child is a box with a label first (the primary button).
std::string labelOf(Gtk::Button& button) {
  auto* box = dynamic_cast<Gtk::Box*>(button.get_child());
  if (!box) return button.get_label();
  for (auto* child : box->get_children()) {
    if (auto* label = dynamic_cast<Gtk::Label*>(child)) return label->get_text();
  }
  return {};
}

struct Texts {
  const char* language;
  const char* login;
  const char* tenants;
  const char* setPin;
  const char* mismatch;
  const char* activated;
  const char* incorrect;
};

class ScreensTest : public SignInTest, public ::testing::WithParamInterface<Texts> {
 protected:
  static void SetUpTestSuite() { setUpScreens(); }
  void prepareBackend() override {
    editBackend(
        "INSERT INTO tenants (id, name, status, can_open) VALUES (9001, 'Clube Álpha', 'ACTIVE', 1), "
        "(9002, 'Old Club', 'INACTIVE', 0);"
        "INSERT INTO memberships (user_id, tenant_id, authorization_roles, functional_roles) "
        "SELECT id, 9001, '[\\\"veltra_user\\\", \\\"coach\\\"]', '[]' FROM users WHERE subject = 'dev-user';"
        "INSERT INTO memberships (user_id, tenant_id, authorization_roles, functional_roles) "
        "SELECT id, 9002, '[]', '[]' FROM users WHERE subject = 'dev-user';");
  }
  std::string shot(const std::string& name) {
    std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/auth-screens";
    std::filesystem::create_directories(dir);
    std::string path = dir + "/" + GetParam().language + "-" + name + ".png";
    // A frame or two, so that the layout the last change asked for is done.
    ui::iterateFrames(*window_);
    EXPECT_TRUE(ui::snapshot(*window_, path)) << path;
    return path;
  }
  template <class T>
  T* screen() {
    return dynamic_cast<T*>(host_->current());
  }
  void type(Gtk::Entry& entry, const std::string& digits) {
    entry.grab_focus();
    ui::drain();
    entry.select_region(-1, -1);  // focusing selects the text; typing goes after it instead
    entry.set_position(-1);
    for (char c : digits) ui::pressKey(*window_, GDK_KEY_0 + (c - '0'));
    ui::drain();
  }
  bool until(platform::async::FunctionRef<bool()> done, int ms = 20000) { return ui::iterateUntil(done, ms); }

  std::unique_ptr<Gtk::Window> window_;
  platform::ui::OverlayHost* overlay_ = nullptr;
  AuthScreenHost* host_ = nullptr;
};

TEST_P(ScreensTest, SignInChooseATenantSetThePinLockAndUnlock) {
  const Texts& texts = GetParam();
  locale_ = core::Locale(texts.language, std::string(texts.language) == "pt" ? "PT" : "GB");
  loop.attach();
  FollowingBrowser browser;
  auto& w = openWindow(browser);
  auto& bloc = startBloc(w);

  AuthScreensContext context;
  context.bloc = w.bloc;
  context.l10n = lookupAuthenticationControllerLocalizations(locale_);
  context.assetPath = [](const std::string& asset) {
    return std::string(VELTRA_SOURCE_DIR) + "/assets/packages/authentication_controller/assets/" + asset;
  };
  context.backendReachable = [] { return true; };
  window_ = std::make_unique<Gtk::Window>();
  window_->set_default_size(1280, 720);
  overlay_ = Gtk::manage(new platform::ui::OverlayHost());
  host_ = Gtk::manage(new AuthScreenHost(context, [] { return Gtk::manage(new Gtk::Label("the application")); }));
  overlay_->add(*host_);
  window_->add(*overlay_);
  window_->show_all();
  ui::activate(*window_);

  bloc.add<AuthControllerValidateSession>();
  ASSERT_TRUE(until([&] { return screen<LoginScreen>() != nullptr; }));
  auto* login = screen<LoginScreen>();
  ASSERT_TRUE(until([&] { return login->welcomeShown(); }));
  EXPECT_EQ(labelOf(login->loginButton()), texts.login);
  shot("1-login");

  // The login button starts the sign-in in the browser; with two tenants to choose from, the list follows.
  ui::click(login->loginButton());
  ASSERT_TRUE(until([&] { return screen<TenantSelectionScreen>() != nullptr; }));
  auto* tenants = screen<TenantSelectionScreen>();
  ASSERT_TRUE(until([&] { return tenants->row(Tsid(9001)) != nullptr; }));
  EXPECT_EQ(tenants->subtitle().get_text(), texts.tenants);
  ASSERT_NE(tenants->row(Tsid(9002)), nullptr);
  EXPECT_FALSE(tenants->row(Tsid(9002))->get_sensitive());
  shot("2-tenants");
  ui::click(*tenants->row(Tsid(9001)));

  // No PIN yet: the PIN set screen; the repeat must match before "Continue" is offered.
  ASSERT_TRUE(until([&] { return screen<PinCodeSetScreen>() != nullptr; }));
  auto* set = screen<PinCodeSetScreen>();
  EXPECT_EQ(bloc.current().kind, K::authenticated);
  EXPECT_EQ(w.service->selectedTenant()->id, Tsid(9001));
  type(set->pinField().entry(), "24680");
  EXPECT_TRUE(set->requirementIsMet());
  EXPECT_FALSE(set->continueButton().get_sensitive());
  type(set->repeatField().entry(), "2468");
  EXPECT_EQ(set->repeatField().error(), texts.mismatch);
  EXPECT_FALSE(set->continueButton().get_sensitive());
  shot("3-set-pin-mismatch");
  type(set->repeatField().entry(), "0");
  EXPECT_FALSE(set->repeatField().error());
  ASSERT_TRUE(set->continueButton().get_sensitive());
  shot("4-set-pin");
  ui::click(set->continueButton());
  ASSERT_TRUE(until([&] { return set->dialog() && set->dialog()->result().has_value(); }));
  EXPECT_EQ(set->dialog()->result(), true);
  EXPECT_EQ(set->dialog()->titleLabel().get_text(), texts.activated);
  ui::iterateFrames(*set->dialog());
  ASSERT_TRUE(ui::snapshot(*set->dialog(), std::string(VELTRA_SOURCE_DIR) + "/build/test/auth-screens/" + texts.language + "-5-pin-dialog.png"));
  ui::click(set->dialog()->actionButton());
  ASSERT_TRUE(until([&] { return host_->currentRoute() == "/"; }));
  EXPECT_TRUE(bloc.current().session.hasPinCode);

  // Locked: a wrong PIN shows the error, the right one opens the application again.
  bloc.add<AuthControllerLock>();
  ASSERT_TRUE(until([&] { return screen<PinCodeEnterScreen>() != nullptr; }));
  auto* enter = screen<PinCodeEnterScreen>();
  type(enter->field().entry(), "1234567");
  EXPECT_EQ(enter->field().text(), "123456");  // a seventh digit is not taken
  ui::pressKey(*window_, GDK_KEY_Return);
  ASSERT_TRUE(until([&] { return enter->field().error().has_value(); }));
  EXPECT_EQ(enter->field().error(), texts.incorrect);
  shot("6-enter-pin-error");
  // The refused PIN is gone from the field, ready for the next one.
  EXPECT_EQ(enter->field().text(), "");
  type(enter->field().entry(), "24680");
  ui::click(enter->enterButton());
  ASSERT_TRUE(until([&] { return host_->currentRoute() == "/"; }));
  EXPECT_EQ(count(w, typeid(core::UserUnlockedEvent)), 1);

  window_->hide();
  ui::drain();
  loop.detach();
}

TEST_P(ScreensTest, TheHiddenWipeWarnsOfUnsentChangesAndEndsTheSessionFirst) {
  locale_ = core::Locale(GetParam().language);
  loop.attach();
  FollowingBrowser browser;
  auto& w = openWindow(browser);
  startBloc(w);
  int wiped = 0;
  AuthScreensContext context;
  context.bloc = w.bloc;
  context.l10n = lookupAuthenticationControllerLocalizations(locale_);
  context.hasUnsentChanges = [] { return true; };
  context.clearAllData = [&] { ++wiped; };
  window_ = std::make_unique<Gtk::Window>();
  window_->set_default_size(1280, 720);
  auto* login = Gtk::manage(new LoginScreen(context));
  window_->add(*login);
  window_->show_all();
  ui::drain();
  login->openClearDataDialog();
  ASSERT_NE(login->openDialog(), nullptr);
  ui::drain();
  bool warned = false;
  std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& widget) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) warned |= label->get_text() == context.l10n->texts().unsentChangesWarning;
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
      for (auto* child : container->get_children()) find(*child);
    }
  };
  find(*login->openDialog());
  EXPECT_TRUE(warned);
  ui::iterateFrames(*login->openDialog());
  ui::snapshot(*login->openDialog(), std::string(VELTRA_SOURCE_DIR) + "/build/test/auth-screens/" + GetParam().language + "-7-clear-data.png");
  auto* no = login->openDialog()->get_widget_for_response(Gtk::RESPONSE_NO);
  ASSERT_NE(no, nullptr);
  ui::click(*no);
  ui::drain();
  EXPECT_EQ(wiped, 0);
  login->openClearDataDialog();
  ui::drain();
  ui::click(*login->openDialog()->get_widget_for_response(Gtk::RESPONSE_YES));
  ASSERT_TRUE(until([&] { return wiped == 1 && w.bloc->current().kind == K::unauthenticated; }));
  window_->hide();
  ui::drain();
  loop.detach();
}

// Setting the PIN while the backend cannot be reached: the dialog shows the no-connection picture and words, and its
// button closes it without telling the state machine that the PIN is set.
TEST_P(ScreensTest, TheSetPinDialogOfflineSaysSoAndLeavesThePinUnset) {
  locale_ = core::Locale(GetParam().language);
  loop.attach();
  FollowingBrowser browser;
  auto& w = openWindow(browser);
  startBloc(w);
  AuthScreensContext context;
  context.bloc = w.bloc;
  context.l10n = lookupAuthenticationControllerLocalizations(locale_);
  context.backendReachable = [] { return false; };
  window_ = std::make_unique<Gtk::Window>();
  window_->set_default_size(1280, 720);
  window_->show_all();
  const auto before = w.bloc->current().kind;
  PinCodeSetDialog dialog(window_.get(), context, [] {
    return platform::async::Future<bool>::failWith(std::runtime_error("no route to the backend"));
  });
  ASSERT_TRUE(until([&] { return dialog.connectionError(); }));
  ui::drain();
  EXPECT_TRUE(dialog.offlinePicture().get_visible());
  EXPECT_GT(dialog.offlinePicture().get_allocated_width(), 0);
  EXPECT_EQ(dialog.titleLabel().get_text(), "Oops!");
  EXPECT_EQ(dialog.textLabel().get_text(), context.l10n->texts().checkConnection);
  ui::iterateFrames(dialog);
  ui::snapshot(dialog, std::string(VELTRA_SOURCE_DIR) + "/build/test/auth-screens/" + GetParam().language +
                           "-8-set-pin-offline.png");
  ui::click(dialog.actionButton());
  ui::drain();
  EXPECT_FALSE(dialog.get_visible());
  EXPECT_EQ(w.bloc->current().kind, before);
  EXPECT_FALSE(w.bloc->current().session.hasPinCode);
  window_->hide();
  ui::drain();
  loop.detach();
}

// How many pixels of a snapshot have this colour (0xRRGGBB), give or take the rounding of the text renderer.
int pixelsOf(const std::string& png, std::uint32_t rgb) {
  ui::PngPixels pixels(png);
  auto stats = ui::imageStats(png);
  auto close = [](std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16}) {
      int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
      if (d < -4 || d > 4) return false;
    }
    return true;
  };
  int n = 0;
  for (int y = 0; y < stats.height; ++y) {
    for (int x = 0; x < stats.width; ++x) n += close(pixels.at(x, y), rgb);
  }
  return n;
}

// The dialog's mark tells the answer at a glance: a green check in a circle for a stored PIN, a cancel mark in the
// theme's error colour for a refusal or a failed request, the no-connection picture in that colour when offline.
TEST_P(ScreensTest, TheSetPinDialogMarksItsAnswerInTheThemesColours) {
  const std::uint32_t green = 0x48C865, error = core::mainTheme().colorScheme.error.value & 0xFFFFFFu;
  struct Case {
    const char* name;
    std::function<platform::async::Future<bool>()> update;
    bool reachable;
    bool offline;
    std::uint32_t colour;
    std::uint32_t otherColour;
  };
  const Case cases[] = {
      {"stored", [] { return platform::async::Future<bool>::value(true); }, true, false, green, error},
      {"refused", [] { return platform::async::Future<bool>::value(false); }, true, false, error, green},
      {"failed", [] { return platform::async::Future<bool>::failWith(std::runtime_error("500")); }, true, false, error,
       green},
      {"offline", [] { return platform::async::Future<bool>::failWith(std::runtime_error("no route")); }, false, true,
       error, green},
  };
  locale_ = core::Locale(GetParam().language);
  loop.attach();
  FollowingBrowser browser;
  auto& w = openWindow(browser);
  startBloc(w);
  window_ = std::make_unique<Gtk::Window>();
  window_->set_default_size(1280, 720);
  window_->show_all();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AuthScreensContext context;
    context.bloc = w.bloc;
    context.l10n = lookupAuthenticationControllerLocalizations(locale_);
    context.backendReachable = [reachable = c.reachable] { return reachable; };
    PinCodeSetDialog dialog(window_.get(), context, c.update);
    ASSERT_TRUE(until([&] { return dialog.result().has_value() || dialog.connectionError(); }));
    ui::drain();
    ui::iterateFrames(dialog);
    Gtk::Widget& mark = c.offline ? dialog.offlinePicture() : static_cast<Gtk::Widget&>(dialog.statusIcon());
    ASSERT_TRUE(mark.get_mapped());
    EXPECT_GE(mark.get_allocated_width(), 120);
    EXPECT_GE(mark.get_allocated_height(), 120);
    std::string png = std::string(VELTRA_SOURCE_DIR) + "/build/test/auth-screens/" + GetParam().language +
                      "-9-set-pin-mark-" + c.name + ".png";
    ASSERT_TRUE(ui::snapshot(mark, png));
    // A filled mark of 120 pixels covers thousands of them in its colour, and none in the other one.
    EXPECT_GT(pixelsOf(png, c.colour), 2000);
    EXPECT_EQ(pixelsOf(png, c.otherColour), 0);
    dialog.hide();
    ui::drain();
  }
  window_->hide();
  ui::drain();
  loop.detach();
}

// The rule's line under the PIN: a cross in the theme's secondary colour until the first field holds 4 to 6 digits,
// then a check in green; the repeat field does not count.
TEST_P(ScreensTest, ThePinRuleLineFollowsTheFirstField) {
  const std::uint32_t green = 0x48C865, secondary = core::mainTheme().colorScheme.secondary.value & 0xFFFFFFu;
  struct Case {
    const char* pin;
    const char* repeat;
    bool met;
  };
  const Case cases[] = {{"", "", false}, {"123", "1234", false}, {"1234", "", true}, {"123456", "1", true},
                        {"1234567", "", true}, {"12a3", "", false}};
  AuthScreensContext context;
  context.l10n = lookupAuthenticationControllerLocalizations(core::Locale(GetParam().language));
  window_ = std::make_unique<Gtk::Window>();
  auto* screen = Gtk::manage(new PinCodeSetScreen(context));
  window_->add(*screen);
  window_->show_all();
  ui::drain();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pin) + " / " + c.repeat);
    screen->pinField().entry().set_text(c.pin);
    screen->repeatField().entry().set_text(c.repeat);
    ui::iterateFrames(*window_);
    auto& tip = screen->tip();
    EXPECT_EQ(tip.met(), c.met);
    EXPECT_EQ(tip.text().get_text(), context.l10n->texts().pinRequirements);
    EXPECT_EQ(tip.icon().icon().codePoint, c.met ? core::icons::check : core::icons::close);
    std::string png = std::string(VELTRA_SOURCE_DIR) + "/build/test/auth-screens/" + GetParam().language +
                      "-10-pin-rule-" + (c.met ? "met" : "unmet") + ".png";
    ASSERT_TRUE(ui::snapshot(tip, png));
    EXPECT_GT(pixelsOf(png, c.met ? green : secondary), 10);
    EXPECT_EQ(pixelsOf(png, c.met ? secondary : green), 0);
    EXPECT_GE(tip.icon().get_allocated_height(), 14);
  }
  window_->hide();
  ui::drain();
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ScreensTest,
    ::testing::Values(Texts{"en", "Login", "Choose the organization you want to work in.", "Set PIN code",
                            "PIN codes do not match", "PIN code activated", "Incorrect PIN code"},
                      Texts{"pt", "Entrar", "Escolha a organização em que pretende trabalhar.", "Definir código PIN",
                            "Os códigos PIN não coincidem", "Código PIN ativado", "Código PIN incorrecto"}),
    [](const ::testing::TestParamInfo<Texts>& info) { return std::string(info.param.language); });

}  // namespace
}  // namespace veltra::authentication_controller::test
