#pragma once
// The screens before a session exists and behind the lock: login, tenant choice, the two message screens, PIN entry
// and PIN set, and the host that shows the screen of the state machine's current state. Each screen renders the
// states of AuthControllerBloc and sends it events; none navigates by itself.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/authentication_controller/auth_controller_bloc.h"
#include "veltra/authentication_controller/idle_and_connectivity.h"
#include "veltra/authentication_controller/localizations.h"
#include "veltra/core/shared/widgets/icons.h"

namespace veltra::core {
class PrimaryButton;
}

namespace veltra::authentication_controller {

struct AuthScreensContext {
  std::shared_ptr<AuthControllerBloc> bloc;
  std::shared_ptr<const AuthenticationControllerLocalizations> l10n;
  // The login screen's view of the backend (maintenance stops a login); may be absent.
  std::shared_ptr<ConnectivityBloc> connectivity;
  // The file of an asset of the package ("images/login_background.jpg").
  std::function<std::string(const std::string&)> assetPath;
  // A secondary window hands the logout to the main window and answers true.
  std::function<bool()> tryForwardLogout;
  // The hidden wipe of the login screen; whether changes are still unsent (the dialog warns then).
  std::function<void()> clearAllData;
  std::function<bool()> hasUnsentChanges;
  std::function<bool()> backendReachable;
};

// The PIN rule as one line: a check in green once the PIN keeps it, else a cross in the theme's secondary colour.
class PinCodeRequirementsTip : public Gtk::Box {
 public:
  explicit PinCodeRequirementsTip(const std::string& rule);
  void setMet(bool met);
  bool met() const { return met_; }
  const core::IconLabel& icon() const { return icon_; }
  const Gtk::Label& text() const { return text_; }

 private:
  core::IconLabel icon_;
  Gtk::Label text_;
  bool met_ = false;
};

// The PIN input: at most 6 characters, digits only, shown as "*" until the eye is pressed.
class PinCodeTextFormField : public Gtk::Box {
 public:
  PinCodeTextFormField(const std::string& label, bool autofocus);
  Gtk::Entry& entry() { return entry_; }
  std::string text() const { return entry_.get_text(); }
  void setError(std::optional<std::string> error);
  std::optional<std::string> error() const { return error_; }
  bool obscured() const { return !entry_.get_visibility(); }
  void toggleObscured();
  std::function<void()> onChanged;
  std::function<void()> onSubmit;

 private:
  Gtk::Label label_;
  Gtk::Entry entry_;
  Gtk::Label errorLabel_;
  std::optional<std::string> error_;
  bool filtering_ = false;
};

// The frame of every PIN screen: the content, and a decorative panel when wider than 800.
class PinCodeBase : public Gtk::Box {
 public:
  PinCodeBase(Gtk::Widget& content, const AuthScreensContext& context);
  bool panelShown() const { return panel_.get_visible(); }
  // Whether the panel's picture was found among the assets (without it the gradient alone is drawn).
  bool pictureLoaded() const { return static_cast<bool>(picture_); }

 private:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool drawPanel(const Cairo::RefPtr<Cairo::Context>& cr);
  Gtk::Box panel_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Overlay layers_;
  Gtk::DrawingArea art_;
  Gtk::Image lock_;
  Glib::RefPtr<Gdk::Pixbuf> picture_;
};

class AuthScreen : public Gtk::Box {
 public:
  explicit AuthScreen(AuthScreensContext context);
  ~AuthScreen() override;
  const AuthScreensContext& context() const { return context_; }

 protected:
  // Called with every state while the screen is shown.
  virtual void render(const AuthControllerState& state) = 0;
  void listen();
  AuthScreensContext context_;

 private:
  std::optional<platform::async::StreamSubscription> subscription_;
};

class LoginScreen : public AuthScreen {
 public:
  explicit LoginScreen(AuthScreensContext context);
  ~LoginScreen() override;
  core::PrimaryButton& loginButton() { return *login_; }
  Gtk::Label& hint() { return hint_; }
  Gtk::Widget& logo() { return logo_; }
  bool welcomeShown() const { return welcome_.get_visible(); }
  // The cancel link of the hint ("Cancel" in its sentence).
  void activateCancelLink();
  void openClearDataDialog();
  Gtk::Dialog* openDialog() const { return dialog_.get(); }
  // Shown while the sign-in waits for a page that the browser did not open: the address and its copy button.
  bool addressShown() const { return address_.get_visible(); }
  Gtk::Label& address() { return addressText_; }
  Gtk::Button& copyAddressButton() { return copyAddress_; }

 protected:
  void render(const AuthControllerState& state) override;

 private:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void onLoginPressed();
  void showMaintenance();
  void copyAddress();

  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box welcome_{Gtk::ORIENTATION_VERTICAL};
  Gtk::EventBox logo_;
  Gtk::Image logoImage_;
  Gtk::Label title_, subtitle_, hint_, welcomeText_;
  core::PrimaryButton* login_ = nullptr;
  Gtk::Box address_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label addressText_;
  Gtk::Button copyAddress_;
  std::unique_ptr<Gtk::Dialog> dialog_;
  bool maintenanceShown_ = false;
  std::optional<platform::async::StreamSubscription> connectivitySubscription_;
  std::optional<AuthStateKind> last_;
  sigc::connection longPress_;
};

// Shown while the browser ends the session: what to do there, and the page's address with a copy button when
// no browser opened. It closes when the session state moves on.
class EndSessionWaitDialog : public Gtk::Dialog {
 public:
  EndSessionWaitDialog(Gtk::Widget& context, const AuthScreensContext& screens, const AuthControllerState& state);
  Gtk::Label& message() { return message_; }
  // Null when the browser opened the page.
  Gtk::Label* address() { return address_; }
  Gtk::Button* copyAddressButton() { return copy_; }
  Gtk::Button* cancelButton() { return cancel_; }

 private:
  Gtk::Label message_;
  Gtk::Label* address_ = nullptr;
  Gtk::Button* copy_ = nullptr;
  Gtk::Button* cancel_ = nullptr;
};

class TenantSelectionScreen : public AuthScreen {
 public:
  explicit TenantSelectionScreen(AuthScreensContext context);
  Gtk::ListBox& list() { return list_; }
  Gtk::Button& backToLogin() { return back_; }
  Gtk::Label& subtitle() { return subtitle_; }
  // The row of a tenant, by the key "tenant_selection_row:<id>".
  Gtk::ListBoxRow* row(Tsid tenantId);

 protected:
  void render(const AuthControllerState& state) override;

 private:
  Gtk::Label title_, subtitle_;
  Gtk::ListBox list_;
  Gtk::Button back_;
};

class MessageScreen : public AuthScreen {
 public:
  MessageScreen(AuthScreensContext context, std::string title, std::string message, std::string key);
  Gtk::Button& button() { return button_; }

 protected:
  void render(const AuthControllerState&) override {}

 private:
  Gtk::Label title_, message_;
  Gtk::Button button_;
};

class PinCodeEnterScreen : public AuthScreen {
 public:
  explicit PinCodeEnterScreen(AuthScreensContext context);
  PinCodeTextFormField& field() { return field_; }
  core::PrimaryButton& enterButton() { return *enter_; }
  Gtk::Button& endSession() { return endSession_; }
  PinCodeBase& base() { return *base_; }

 protected:
  void render(const AuthControllerState& state) override;

 private:
  void submit();
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label title_, subtitle_, forgotTitle_, forgotText_;
  PinCodeTextFormField field_;
  core::PrimaryButton* enter_ = nullptr;
  Gtk::Button endSession_;
  std::unique_ptr<PinCodeBase> base_;
};

// Answers true when the PIN was stored; throws when the request failed.
using PinUpdate = std::function<platform::async::Future<bool>()>;

class PinCodeSetDialog : public Gtk::Dialog {
 public:
  PinCodeSetDialog(Gtk::Window* parent, const AuthScreensContext& context, PinUpdate update);
  ~PinCodeSetDialog() override;
  std::optional<bool> result() const { return result_; }
  bool connectionError() const { return connectionError_; }
  // The PIN was not kept because the keyring is locked or missing.
  bool keyringRefused() const { return keyringRefused_; }
  Gtk::Button& actionButton() { return action_; }
  Gtk::Label& titleLabel() { return title_; }
  Gtk::Label& textLabel() { return text_; }
  // The no-connection picture, shown in place of the status mark when the backend could not be reached.
  Gtk::Widget& offlinePicture() { return offline_; }
  core::IconLabel& statusIcon() { return icon_; }

 private:
  void showResult();
  AuthScreensContext context_;
  std::optional<bool> result_;
  bool connectionError_ = false;
  bool keyringRefused_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Spinner spinner_;
  core::IconLabel icon_;
  Gtk::Label title_, text_;
  Gtk::DrawingArea offline_;
  Gtk::Button action_;
};

class PinCodeSetScreen : public AuthScreen {
 public:
  explicit PinCodeSetScreen(AuthScreensContext context);
  PinCodeTextFormField& pinField() { return pin_; }
  PinCodeTextFormField& repeatField() { return repeat_; }
  core::PrimaryButton& continueButton() { return *continue_; }
  PinCodeRequirementsTip& tip() { return tip_; }
  bool requirementIsMet() const { return requirementIsMet_; }
  PinCodeSetDialog* dialog() const { return dialog_.get(); }

 protected:
  void render(const AuthControllerState&) override {}

 private:
  void validate();
  void onContinue();
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label title_, subtitle_;
  PinCodeRequirementsTip tip_;
  PinCodeTextFormField pin_, repeat_;
  core::PrimaryButton* continue_ = nullptr;
  std::unique_ptr<PinCodeBase> base_;
  std::unique_ptr<PinCodeSetDialog> dialog_;
  bool requirementIsMet_ = false;
  bool confirmationTouched_ = false;
};

// Shows the screen of the current state (the loading page, login, tenants, messages, PIN entry, PIN set), and
// `signedIn` once the session is open with a PIN.
class AuthScreenHost : public Gtk::Stack {
 public:
  AuthScreenHost(AuthScreensContext context, std::function<Gtk::Widget*()> signedIn = {});
  ~AuthScreenHost() override;
  Gtk::Widget* current() const { return current_; }
  std::string currentRoute() const { return route_; }

 private:
  void show(const AuthControllerState& state);
  AuthScreensContext context_;
  std::function<Gtk::Widget*()> signedIn_;
  std::optional<platform::async::StreamSubscription> subscription_;
  Gtk::Widget* current_ = nullptr;
  std::string route_;
};

// "/login", "/select-tenant", ... for a state.
std::string routeOf(const AuthControllerState& state);
// The CSS of these screens, installed once per screen.
void installAuthScreensCss();

}  // namespace veltra::authentication_controller
