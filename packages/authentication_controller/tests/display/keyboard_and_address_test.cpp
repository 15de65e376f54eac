// The sign-in screens as a keyboard user and a user without a browser meet them: Tab shows where the focus is,
// Enter submits, the PIN error leaves the layout still, dialogs answer Enter and Escape over a dimmed window, and
// a sign-in whose browser did not open is finished through the address shown on the screen; a keyring that refuses
// the session or the PIN is named as the cause.

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/window.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "support.h"
#include "veltra/authentication_controller/auth_screens.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/ui/modal_dialog.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::authentication_controller::test {
namespace {

namespace ui = platform::ui::testing;
using K = AuthStateKind;
using platform::oidc::testing::FollowingBrowser;

std::string fileBytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class KeyboardAndAddressTest : public SignInTest {
 protected:
  static void SetUpTestSuite() {
    ui::initToolkit();
    core::installTheme(gdk_screen_get_default());
  }

  void TearDown() override {
    if (window_) window_->hide();
    ui::drain();
    window_.reset();
    loop.detach();
    SignInTest::TearDown();
  }

  // The screens of one window over an overlay host, as the shell shows them.
  Window& showScreens(FollowingBrowser& browser) {
    loop.attach();
    auto& w = openWindow(browser);
    startBloc(w);
    context_.bloc = w.bloc;
    context_.l10n = lookupAuthenticationControllerLocalizations(locale_);
    context_.assetPath = [](const std::string& asset) {
      return std::string(VELTRA_SOURCE_DIR) + "/assets/packages/authentication_controller/assets/" + asset;
    };
    context_.backendReachable = [] { return true; };
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(1280, 720);
    overlay_ = Gtk::manage(new platform::ui::OverlayHost());
    host_ = Gtk::manage(new AuthScreenHost(context_, [] { return Gtk::manage(new Gtk::Label("the application")); }));
    overlay_->add(*host_);
    window_->add(*overlay_);
    window_->show_all();
    ui::activate(*window_);
    w.bloc->add<AuthControllerValidateSession>();
    return w;
  }

  template <class T>
  T* screen() {
    return dynamic_cast<T*>(host_->current());
  }
  bool until(platform::async::FunctionRef<bool()> done, int ms = 20000) { return ui::iterateUntil(done, ms); }
  std::string shot(Gtk::Widget& widget, const std::string& name) {
    std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/auth-screens";
    std::filesystem::create_directories(dir);
    std::string path = dir + "/" + name + ".png";
    ui::iterateFrames(widget);
    EXPECT_TRUE(ui::snapshot(widget, path)) << path;
    return path;
  }
  // Tab until the widget holds the focus; false when it never comes round.
  bool tabTo(Gtk::Widget& widget) {
    for (int i = 0; i < 12 && !widget.has_focus(); ++i) ui::pressKey(*window_, GDK_KEY_Tab);
    return widget.has_focus();
  }
  void typeDigits(const std::string& digits) {
    for (char c : digits) ui::pressKey(*window_, GDK_KEY_0 + (c - '0'));
  }
  int topOf(Gtk::Widget& widget) {
    int x = 0, y = 0;
    widget.translate_coordinates(*window_, 0, 0, x, y);
    return y;
  }
  // The open dialog of the window, if any.
  Gtk::Window* openDialog() {
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (w != window_.get() && w->get_visible() && w->get_modal() && w->get_transient_for() == window_.get()) return w;
    }
    return nullptr;
  }

  AuthScreensContext context_;
  std::unique_ptr<Gtk::Window> window_;
  platform::ui::OverlayHost* overlay_ = nullptr;
  AuthScreenHost* host_ = nullptr;
};

TEST_F(KeyboardAndAddressTest, LoginAndPinScreensByTabAndEnterAlone) {
  FollowingBrowser browser;
  auto& w = showScreens(browser);
  ASSERT_TRUE(until([&] { return screen<LoginScreen>() != nullptr; }));
  auto* login = screen<LoginScreen>();
  ASSERT_TRUE(until([&] { return login->welcomeShown(); }));

  // Tab reaches the button and shows it: the focused button is drawn differently from the unfocused one.
  std::string plain = shot(login->loginButton(), "keys-1-login-button");
  ASSERT_TRUE(tabTo(login->loginButton()));
  EXPECT_TRUE(window_->get_focus_visible());
  // The ring comes with the next frame, which a loaded machine draws a little later. GTK draws it only in the
  // active window: display tests share one X server, and another test's window may hold the keyboard meanwhile.
  EXPECT_TRUE(until([&] {
    if (!window_->is_active()) return true;
    return fileBytesOf(plain) != fileBytesOf(shot(login->loginButton(), "keys-1-login-button-focused"));
  })) << "the focused button looks like the unfocused one";
  shot(*window_, "keys-1-login-focused");
  ui::pressKey(*window_, GDK_KEY_Return);

  // The club list (when there is one to choose from), then the PIN set-up, by keys only.
  ASSERT_TRUE(until([&] {
    if (auto* tenants = screen<TenantSelectionScreen>()) {
      if (auto* row = tenants->list().get_row_at_index(0); row && !row->has_focus()) {
        tabTo(*row);
        if (row->has_focus()) ui::pressKey(*window_, GDK_KEY_Return);
      }
    }
    return screen<PinCodeSetScreen>() != nullptr;
  }));
  auto* set = screen<PinCodeSetScreen>();
  ASSERT_TRUE(tabTo(set->pinField().entry()));
  typeDigits("13579");
  ASSERT_TRUE(tabTo(set->repeatField().entry()));
  typeDigits("13579");
  ASSERT_TRUE(set->continueButton().get_sensitive());
  shot(*window_, "keys-2-set-pin");
  // Enter in the last field submits, as the button would.
  ui::pressKey(*window_, GDK_KEY_Return);
  ASSERT_TRUE(until([&] { return set->dialog() && set->dialog()->result().has_value(); }));
  EXPECT_EQ(set->dialog()->result(), true);
  // The dialog sits over a dimmed window, inside it, and Enter takes its one action.
  EXPECT_TRUE(platform::ui::dimmedByDialog(*set));
  int dx = 0, dy = 0, wx = 0, wy = 0;
  set->dialog()->get_position(dx, dy);
  window_->get_position(wx, wy);
  EXPECT_GE(dx, wx);
  EXPECT_GE(dy, wy);
  EXPECT_LE(dx + set->dialog()->get_width(), wx + window_->get_width());
  shot(*window_, "keys-3-window-behind-dialog");
  shot(*set->dialog(), "keys-3-pin-dialog");
  ui::pressKey(*set->dialog(), GDK_KEY_Return);
  ASSERT_TRUE(until([&] { return host_->currentRoute() == "/"; }));

  // Locked: the PIN field holds the focus; a wrong PIN and Enter show the error without moving anything below.
  w.bloc->add<AuthControllerLock>();
  ASSERT_TRUE(until([&] { return screen<PinCodeEnterScreen>() != nullptr; }));
  auto* enter = screen<PinCodeEnterScreen>();
  // With no window manager on the test server nobody hands the keyboard back to the window once its dialog is
  // gone; a desktop does.
  ui::activate(*window_);
  ASSERT_TRUE(until([&] { return enter->field().entry().has_focus(); }));
  ui::iterateUntil([] { return false; }, 150);
  const int buttonTop = topOf(enter->enterButton());
  const int fieldHeight = enter->field().get_allocated_height();
  typeDigits("11111");
  ui::pressKey(*window_, GDK_KEY_Return);
  ASSERT_TRUE(until([&] { return enter->field().error().has_value(); }));
  ui::iterateUntil([] { return false; }, 150);
  EXPECT_EQ(topOf(enter->enterButton()), buttonTop);
  EXPECT_EQ(enter->field().get_allocated_height(), fieldHeight);
  // Only the eye icon takes the error colour, not the whole entry.
  EXPECT_FALSE(enter->field().entry().get_style_context()->has_class("error"));
  EXPECT_TRUE(enter->field().entry().get_style_context()->has_class("pin-error"));
  // The side panel shows its picture.
  EXPECT_TRUE(enter->base().panelShown());
  EXPECT_TRUE(enter->base().pictureLoaded());
  shot(*window_, "keys-4-enter-pin-error");
  ASSERT_TRUE(tabTo(enter->enterButton()));
  shot(*window_, "keys-5-enter-pin-button-focused");
}

TEST_F(KeyboardAndAddressTest, DialogsAnswerEnterAndEscape) {
  FollowingBrowser browser;
  int wiped = 0;
  context_.clearAllData = [&] { ++wiped; };
  showScreens(browser);
  ASSERT_TRUE(until([&] { return screen<LoginScreen>() != nullptr; }));
  auto* login = screen<LoginScreen>();
  // Both keys leave the data alone: Escape closes, Enter takes the default answer ("No").
  for (guint key : {GDK_KEY_Escape, GDK_KEY_Return}) {
    SCOPED_TRACE(key);
    login->openClearDataDialog();
    ASSERT_TRUE(until([&] { return openDialog() != nullptr; }));
    EXPECT_TRUE(platform::ui::dimmedByDialog(*login));
    ui::pressKey(*openDialog(), key);
    EXPECT_TRUE(until([&] { return openDialog() == nullptr; }));
    EXPECT_FALSE(platform::ui::dimmedByDialog(*login));
    EXPECT_EQ(wiped, 0);
  }
}

TEST_F(KeyboardAndAddressTest, WithoutABrowserTheShownAddressFinishesTheSignIn) {
  FollowingBrowser browser;
  browser.opens = false;
  auto& w = showScreens(browser);
  ASSERT_TRUE(until([&] { return screen<LoginScreen>() != nullptr; }));
  auto* login = screen<LoginScreen>();
  ui::click(login->loginButton());
  ASSERT_TRUE(until([&] { return login->addressShown(); }));
  EXPECT_EQ(w.bloc->current().kind, K::awaitingBrowser);
  // The screen says what happened instead of pointing at a page that never opened.
  const std::string hint = login->hint().get_text();
  EXPECT_NE(hint.find(context_.l10n->texts().browserNotOpened), std::string::npos) << hint;
  EXPECT_EQ(hint.find(context_.l10n->texts().browserHint), std::string::npos) << hint;
  ASSERT_EQ(browser.opened().size(), 1u);
  EXPECT_EQ(login->address().get_text(), browser.opened().front());
  // The longer texts wrap inside the column: the window keeps its size and the column its margin.
  ui::iterateUntil([] { return false; }, 150);
  EXPECT_LE(window_->get_allocated_height(), 720);
  int left = 0, top = 0;
  login->logo().translate_coordinates(*window_, 0, 0, left, top);
  EXPECT_GE(left, 24);
  login->loginButton().translate_coordinates(*window_, 0, 0, left, top);
  EXPECT_GE(left, 24);
  shot(*window_, "address-1-login-without-browser");

  // Copied from the screen, the address is opened by another program: the screen still waits and takes the answer.
  ui::click(login->copyAddressButton());
  std::string copied = Gtk::Clipboard::get()->wait_for_text();
  ASSERT_EQ(copied, browser.opened().front());
  std::atomic<int> curl{-1};
  std::thread other([&] {
    std::string command = "curl -sS -o /dev/null -L --max-time 30 --data login=dev@veltra.test '" + copied + "'";
    curl = std::system(command.c_str());
  });
  bool signedIn = until([&] {
    auto kind = w.bloc->current().kind;
    return kind == K::tenantsAvailable || kind == K::authenticated;
  }, 40000);
  other.join();
  EXPECT_EQ(curl.load(), 0);
  ASSERT_TRUE(signedIn);
  shot(*window_, "address-2-signed-in");
}

// The end-session dialog without a browser: as tall as what it shows, with no empty band below the spinner (the
// wrapped texts once asked for their height at a narrow width and left it empty at the width they got).
TEST(EndSessionWaitDialogLayout, TheDialogIsAsTallAsItsContent) {
  ui::initToolkit();
  core::installTheme(gdk_screen_get_default());
  Gtk::Window window;
  window.set_default_size(1280, 720);
  Gtk::Label anchor("the application");
  window.add(anchor);
  window.show_all();
  AuthScreensContext screens;
  screens.l10n = lookupAuthenticationControllerLocalizations(core::Locale("en", "GB"));
  auto state = AuthControllerState::authenticated(true);
  state.browserOpened = false;
  state.browserPageUrl = "http://127.0.0.1:18680/idp/logout?id_token_hint=" + std::string(900, 'a') + "&state=x";
  EndSessionWaitDialog dialog(anchor, screens, state);
  ASSERT_TRUE(ui::iterateUntil([&] { return dialog.get_mapped() && dialog.get_allocated_height() > 1; }, 10000));
  ui::iterateUntil([] { return false; }, 150);
  // What the content needs at the width it was given: each child's natural height for that width, the spacing
  // and the border.
  auto* area = dialog.get_content_area();
  auto children = area->get_children();
  ASSERT_FALSE(children.empty());
  const int inner = area->get_allocated_width() - 2 * static_cast<int>(area->get_border_width());
  int needed = 2 * static_cast<int>(area->get_border_width()) + area->get_spacing() * static_cast<int>(children.size() - 1);
  for (auto* child : children) {
    int minimum = 0, natural = 0;
    child->get_preferred_height_for_width(inner, minimum, natural);
    needed += natural;
  }
  EXPECT_LE(dialog.get_allocated_height(), needed + 48) << "an empty band below the content";
  std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/auth-screens";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::snapshot(dialog, dir + "/end-session-without-browser.png"));
  EXPECT_LE(dialog.get_allocated_height(), 720);
  dialog.hide();
  window.hide();
}

// A keyring that is locked or missing: the screens say so, and once it is unlocked the same steps go through.
class KeyringRefusalTest : public KeyboardAndAddressTest {
 protected:
  bool useKeyring() const override { return false; }
  void refuse(const std::optional<std::string>& key) {
    memory_->failing = key.has_value();
    memory_->failingKey = key;
    memory_->keyring = key ? platform::secrets::KeyringState::locked : platform::secrets::KeyringState::open;
  }
};

TEST_F(KeyringRefusalTest, SignInAndPinSaveTellTheKeyringRefusedThenGoOnOnceItIsUnlocked) {
  FollowingBrowser browser;
  auto& w = showScreens(browser);
  const auto& t = context_.l10n->texts();
  ASSERT_TRUE(until([&] { return screen<LoginScreen>() != nullptr; }));
  auto* login = screen<LoginScreen>();
  ASSERT_TRUE(until([&] { return login->welcomeShown(); }));

  refuse("dbEncryptionKey");
  ui::click(login->loginButton());
  ASSERT_TRUE(until([&] {
    if (auto* tenants = screen<TenantSelectionScreen>()) {
      if (auto* row = tenants->list().get_row_at_index(0); row && row->get_sensitive() && !w.bloc->current().failedTenantId) {
        ui::click(*row);
      }
    }
    return w.bloc->current().kind == K::authenticatingError || w.bloc->current().failedTenantId.has_value();
  }));
  EXPECT_EQ(w.bloc->current().errorType, AuthControllerErrorType::secretStoreError);
  if (w.bloc->current().kind == K::authenticatingError) {
    // The snack bar carries the keyring's words, not the generic failure.
    ASSERT_TRUE(until([&] { return overlay_->currentSnackBar() != nullptr; }, 5000));
    EXPECT_TRUE(ui::showsText(*overlay_->currentSnackBar(), t.secretStoreFailed));
    EXPECT_FALSE(ui::showsText(*overlay_->currentSnackBar(), t.errorGeneric));
  } else {
    EXPECT_TRUE(ui::showsText(*screen<TenantSelectionScreen>(), std::string("\xE2\x9A\xA0 ") + t.secretStoreFailed));
  }
  EXPECT_FALSE(w.service->sessionToken());
  shot(*window_, "keyring-1-sign-in-refused");

  // Unlocked, the sign-in goes through.
  refuse(std::nullopt);
  if (w.bloc->current().kind == K::authenticatingError) ui::click(screen<LoginScreen>()->loginButton());
  ASSERT_TRUE(until([&] {
    if (auto* tenants = screen<TenantSelectionScreen>()) {
      if (auto* row = tenants->list().get_row_at_index(0); row && row->get_sensitive()) ui::click(*row);
    }
    return screen<PinCodeSetScreen>() != nullptr;
  }));

  // The backend takes the PIN, the keyring does not: the dialog says it was the keyring.
  auto* set = screen<PinCodeSetScreen>();
  refuse("userProfile");
  ASSERT_TRUE(tabTo(set->pinField().entry()));
  typeDigits("13579");
  ASSERT_TRUE(tabTo(set->repeatField().entry()));
  typeDigits("13579");
  ui::pressKey(*window_, GDK_KEY_Return);
  ASSERT_TRUE(until([&] { return set->dialog() && set->dialog()->result().has_value(); }));
  EXPECT_EQ(set->dialog()->result(), false);
  EXPECT_TRUE(set->dialog()->keyringRefused());
  EXPECT_EQ(set->dialog()->titleLabel().get_text(), t.pinActivationErrorTitle);
  EXPECT_EQ(set->dialog()->textLabel().get_text(), t.pinSecretStoreFailed);
  shot(*set->dialog(), "keyring-2-pin-refused");

  // Try again once it is unlocked: the PIN is kept.
  refuse(std::nullopt);
  ui::pressKey(*set->dialog(), GDK_KEY_Return);
  ASSERT_TRUE(until([&] { return !set->dialog()->get_visible(); }));
  ui::activate(*window_);
  ASSERT_TRUE(until([&] { return set->continueButton().get_sensitive(); }));
  ui::click(set->continueButton());
  ASSERT_TRUE(until([&] { return set->dialog() && set->dialog()->result() == std::optional<bool>(true); }));
  EXPECT_FALSE(set->dialog()->keyringRefused());
  EXPECT_EQ(set->dialog()->titleLabel().get_text(), t.pinActivatedTitle);
}

}  // namespace
}  // namespace veltra::authentication_controller::test
