#include "veltra/authentication_controller/auth_screens.h"

#include <gdkmm/general.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/linkbutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>
#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <sigc++/adaptors/track_obj.h>

#include <algorithm>
#include <cmath>

#include "veltra/core/shared/models/view_enums.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "view_helpers.h"
#include "veltra/platform/ui/modal_dialog.h"
#include "veltra/platform/ui/rounded_rect.h"
#include "veltra/platform/ui/svg.h"

namespace veltra::authentication_controller {

using platform::ui::connectHandler;

namespace {

constexpr int kTwoPanelWidth = 800;
// The green of a PIN that is accepted, the same in both themes.
constexpr core::Color kPinGreen{0xFF48C865};
constexpr std::uint32_t kCheckCircleGlyph = 0xE86C;
constexpr std::uint32_t kCancelGlyph = 0xE5C9;

core::IconData filledIcon(std::uint32_t codePoint) { return core::IconData{codePoint, core::kFilledSymbolsFont, std::nullopt}; }

// The text in one colour, over what the style sheet gives.
void paintText(Gtk::Label& label, core::Color color) {
  auto attrs = Pango::AttrList();
  auto fg = Pango::Attribute::create_attr_foreground(static_cast<guint16>(color.red() * 257),
                                                     static_cast<guint16>(color.green() * 257),
                                                     static_cast<guint16>(color.blue() * 257));
  attrs.insert(fg);
  label.set_attributes(attrs);
}

using views::addClass;
using views::setText;
using views::withIcon;

Glib::RefPtr<Gdk::Pixbuf> picture(const AuthScreensContext& c, const std::string& asset, int w, int h) {
  if (!c.assetPath) return {};
  try {
    return Gdk::Pixbuf::create_from_file(c.assetPath(asset), w, h, true);
  } catch (const Glib::Error&) {
    return {};
  }
}

std::string roleLabels(const Tenant& t, const AuthenticationControllerLocalizations& l10n) {
  std::string out;
  for (const auto& role : t.authorizationRoles) {
    if (!out.empty()) out += l10n->roleSeparator;
    out += role == "veltra_admin" ? l10n->roleAdministrator : role == "veltra_user" ? l10n->roleUser : role;
  }
  return out;
}

// The decorative side of a two-panel page, shown only when the page is wider than 800. The change waits for the
// end of the allocation that asked for it (a widget must not change its children while being allocated); the
// panel keeps itself out of the window's show_all while it is hidden.
void applySidePanel(Gtk::Box* panel, bool wide) {
  if (wide == panel->get_visible()) return;
  panel->set_no_show_all(!wide);
  if (wide) {
    panel->show_all();
  } else {
    panel->hide();
  }
}

void revealSidePanel(Gtk::Box& panel, bool wide) {
  if (wide == panel.get_visible()) return;
  // The slot is bound to the panel (a trackable object): it is dropped when the panel goes first.
  Glib::signal_idle().connect_once(sigc::track_obj([&panel, wide] { applySidePanel(&panel, wide); }, panel));
}

}  // namespace

void installAuthScreensCss() {
  static bool installed = false;
  auto screen = Gdk::Screen::get_default();
  if (installed || !screen) return;
  installed = true;
  auto css = Gtk::CssProvider::create();
  css->load_from_data(
      std::string(".auth-secondary { color: #5b6472; }"
      ".auth-error { color: #c62828; }"
      ".auth-address { font-family: monospace; color: #1f5fbf; }"
      ".auth-welcome { background: linear-gradient(180deg, #0b2350, #2f74d0); border-radius: 16px; }"
      ".auth-welcome label { color: #ffffff; }"
      ".auth-pin-panel image { color: rgba(255,255,255,0.92); }"
      ".auth-pin-field.pin-error image { color: #c62828; }"
      ".auth-tenant-list { border: 1px solid #d5dbe5; border-radius: 12px; }"
      ".auth-tenant-list row { min-height: 72px; border-bottom: 1px solid #d5dbe5; }"
      ".auth-tenant-list row:last-child { border-bottom: none; }"
      ".auth-tenant-list row.selecting { background-color: #e3ecfb; }"
      ".auth-dimmed { opacity: 0.5; }"
      ".auth-link { color: #1f5fbf; text-decoration: underline; font-weight: 600; }"
      ".auth-profile-frame { border: 1px solid #d5dbe5; border-radius: 12px; }"
      ".auth-profile-tab { border-radius: 0; border-width: 0 0 2px 0; border-style: solid; border-color: transparent;"
      " background: none; box-shadow: none; }"
      ".auth-profile-tab:checked { border-color: #1f5fbf; }"
      ".auth-profile-tab:checked label { font-weight: 600; }"
      ".auth-table-heading { color: #5b6472; }"
      ".auth-tab-frame { padding: 16px 24px; }") +
      // Drop-downs are outlined fields on the page, not the toolkit's grey buttons.
      ".auth-dropdown { background: none; box-shadow: none; border-radius: 4px; border: 1px solid " +
      core::cssColor(core::mainTheme().colorScheme.outline) + "; }"
      ".auth-dropdown:hover { background-color: " +
      core::cssColor(core::withOpacityExt(core::mainTheme().colorScheme.onSurface, 0.08)) + "; }");
  Gtk::StyleContext::add_provider_for_screen(screen, css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

std::string routeOf(const AuthControllerState& s) {
  switch (s.kind) {
    case AuthStateKind::initial: return "/loading";
    case AuthStateKind::unauthenticated:
    case AuthStateKind::authenticating:
    case AuthStateKind::awaitingBrowser:
    case AuthStateKind::authenticatingError: return "/login";
    case AuthStateKind::unknownIdentity: return "/unknown-identity";
    case AuthStateKind::noTenantsAvailable: return "/no-tenants";
    case AuthStateKind::tenantsAvailable: return "/select-tenant";
    case AuthStateKind::locked: return "/enter-pin";
    case AuthStateKind::authenticated: break;
  }
  return s.session.hasPinCode ? "/" : "/set-pin";
}

// ---- PIN field and frame ----

PinCodeRequirementsTip::PinCodeRequirementsTip(const std::string& rule)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4), icon_(core::icons::close, 14) {
  views::setText(text_, rule, "body-small", false);
  icon_.set_valign(Gtk::ALIGN_CENTER);
  pack_start(icon_, false, false);
  pack_start(text_, false, false);
  setMet(false);
}

void PinCodeRequirementsTip::setMet(bool met) {
  met_ = met;
  core::Color color = met ? kPinGreen : core::mainTheme().colorScheme.secondary;
  icon_.setIcon(core::outlinedIcon(met ? core::icons::check : core::icons::close));
  icon_.setColor(color);
  paintText(text_, color);
}

PinCodeTextFormField::PinCodeTextFormField(const std::string& label, bool autofocus)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4) {
  setText(label_, label, "body-small", false);
  entry_.set_visibility(false);
  entry_.set_invisible_char('*');
  entry_.set_max_length(0);
  entry_.set_icon_from_icon_name("view-reveal-symbolic", Gtk::ENTRY_ICON_SECONDARY);
  entry_.signal_icon_release().connect([this](Gtk::EntryIconPosition, const GdkEventButton*) { toggleObscured(); });
  // Cut to 6 characters first, then drop everything that is not a digit.
  connectHandler(entry_.signal_changed(), [this] {
    if (filtering_) return;
    std::string raw = entry_.get_text();
    Glib::ustring cut = Glib::ustring(raw).substr(0, 6);
    std::string digits;
    for (char c : std::string(cut)) {
      if (c >= '0' && c <= '9') digits += c;
    }
    if (digits != raw) {
      filtering_ = true;
      entry_.set_text(digits);
      entry_.set_position(-1);
      filtering_ = false;
    }
    if (onChanged) onChanged();
  });
  connectHandler(entry_.signal_activate(), [this] {
    if (onSubmit) onSubmit();
  });
  setText(errorLabel_, " ", "auth-error", false);
  addClass(entry_, "auth-pin-field");
  pack_start(label_, false, false);
  pack_start(entry_, false, false);
  pack_start(errorLabel_, false, false);
  if (autofocus) {
    connectHandler(entry_.signal_map(), [this] { entry_.grab_focus(); });
  }
}

void PinCodeTextFormField::toggleObscured() {
  bool show = !entry_.get_visibility();
  entry_.set_visibility(show);
  entry_.set_icon_from_icon_name(show ? "view-conceal-symbolic" : "view-reveal-symbolic", Gtk::ENTRY_ICON_SECONDARY);
}

void PinCodeTextFormField::setError(std::optional<std::string> error) {
  error_ = std::move(error);
  // The error line always holds its place, so the field keeps its height and nothing below it moves; only the
  // eye icon takes the error colour.
  errorLabel_.set_text(error_ && !error_->empty() ? *error_ : " ");
  if (error_) addClass(entry_, "pin-error");
  else entry_.get_style_context()->remove_class("pin-error");
}

PinCodeBase::PinCodeBase(Gtk::Widget& content, const AuthScreensContext& context)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 24) {
  set_homogeneous(true);
  content.set_margin_start(48);
  content.set_margin_end(48);
  pack_start(content, true, true);
  addClass(panel_, "auth-pin-panel");
  panel_.set_margin_top(24);
  panel_.set_margin_bottom(24);
  panel_.set_margin_end(24);
  if (context.assetPath) {
    try {
      picture_ = Gdk::Pixbuf::create_from_file(context.assetPath("images/pin_code_background_blend.jpg"));
    } catch (const Glib::Error&) {
      picture_.reset();  // the gradient alone still frames the lock
    }
  }
  art_.signal_draw().connect(sigc::mem_fun(*this, &PinCodeBase::drawPanel));
  lock_.set_from_icon_name("changes-prevent-symbolic", Gtk::ICON_SIZE_DIALOG);
  lock_.set_pixel_size(184);
  lock_.set_halign(Gtk::ALIGN_CENTER);
  lock_.set_valign(Gtk::ALIGN_CENTER);
  layers_.add(art_);
  layers_.add_overlay(lock_);
  panel_.pack_start(layers_, true, true);
  panel_.set_no_show_all(true);
  pack_start(panel_, true, true);
}

bool PinCodeBase::drawPanel(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = art_.get_allocated_width(), h = art_.get_allocated_height();
  if (w <= 0 || h <= 0) return true;
  const double r = 16;
  platform::ui::roundedRectPath(cr->cobj(), 0, 0, w, h, r);
  cr->clip();
  // The picture covers the box (scaled up to fill it, centred), lightened with 20 % white.
  if (picture_) {
    const double scale = std::max(w / picture_->get_width(), h / picture_->get_height());
    cr->save();
    cr->translate((w - picture_->get_width() * scale) / 2, (h - picture_->get_height() * scale) / 2);
    cr->scale(scale, scale);
    Gdk::Cairo::set_source_pixbuf(cr, picture_, 0, 0);
    cr->paint();
    cr->restore();
    cr->set_source_rgba(1, 1, 1, 0.2);
    cr->paint();
  } else {
    cr->set_source_rgb(1, 1, 1);
    cr->paint();
  }
  // The blue diagonal gradient, multiplied over it.
  auto gradient = Cairo::LinearGradient::create(0, 0, w, h);
  gradient->add_color_stop_rgb(0, 0x1F / 255.0, 0x5F / 255.0, 0xBF / 255.0);
  gradient->add_color_stop_rgb(1, 0x6A / 255.0, 0xA2 / 255.0, 0xEE / 255.0);
  cr->set_operator(static_cast<Cairo::Operator>(CAIRO_OPERATOR_MULTIPLY));
  cr->set_source(gradient);
  cr->paint();
  return true;
}

void PinCodeBase::on_size_allocate(Gtk::Allocation& allocation) {
  revealSidePanel(panel_, allocation.get_width() > kTwoPanelWidth);
  Gtk::Box::on_size_allocate(allocation);
}

// ---- screens ----

AuthScreen::AuthScreen(AuthScreensContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), context_(std::move(context)) {
  installAuthScreensCss();
}

AuthScreen::~AuthScreen() {
  if (subscription_) subscription_->cancel().ignore();
}

void AuthScreen::listen() {
  subscription_ = context_.bloc->stream().listen([this](AuthStateRef s) { render(*s); });
}

LoginScreen::LoginScreen(AuthScreensContext context) : AuthScreen(std::move(context)) {
  const auto& t = context_.l10n->texts();
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 24));
  row->set_homogeneous(true);
  // The login panel: at most 480 wide, centred.
  content_.set_spacing(16);
  content_.set_valign(Gtk::ALIGN_CENTER);
  content_.set_halign(Gtk::ALIGN_CENTER);
  content_.set_size_request(std::min(480, 400), -1);
  if (auto logo = picture(context_, "images/login_veltra_filled_icon.svg", 72, 72)) logoImage_.set(logo);
  logoImage_.set_halign(Gtk::ALIGN_START);
  logo_.set_name("login_logo");
  logo_.add(logoImage_);
  logo_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  // A long press on the logo (a second held) offers the wipe.
  connectHandler(logo_.signal_button_press_event(), [this](GdkEventButton*) {
    longPress_.disconnect();
    longPress_ = Glib::signal_timeout().connect([this] {
      openClearDataDialog();
      return false;
    }, 1000);
    return true;
  });
  connectHandler(logo_.signal_button_release_event(), [this](GdkEventButton*) {
    longPress_.disconnect();
    return true;
  });
  setText(title_, t.welcomeTitle, "headline-large");
  setText(subtitle_, t.welcomeSubtitle, "body-large");
  addClass(subtitle_, "auth-secondary");
  login_ = Gtk::manage(new core::PrimaryButton(t.login, [this] { onLoginPressed(); }));
  login_->set_hexpand(true);
  setText(hint_, "", "body-medium");
  hint_.set_no_show_all(true);
  hint_.set_track_visited_links(false);
  hint_.signal_activate_link().connect([this](const Glib::ustring&) {
    activateCancelLink();
    return true;
  }, false);
  // The hint wraps within the column instead of widening it to the window's edge.
  hint_.set_width_chars(30);
  hint_.set_max_width_chars(48);
  // The page's address, for a user whose browser did not open: selectable, and copied by one button.
  addressText_.set_name("login_sign_in_address");
  addressText_.set_selectable(true);
  addressText_.set_line_wrap(true);
  addressText_.set_line_wrap_mode(Pango::WRAP_CHAR);
  addressText_.set_width_chars(40);
  addressText_.set_max_width_chars(56);
  addressText_.set_xalign(0);
  addClass(addressText_, "body-small");
  addClass(addressText_, "auth-address");
  withIcon(copyAddress_, "edit-copy-symbolic", t.copyAddress);
  copyAddress_.set_name("login_copy_sign_in_address");
  copyAddress_.set_halign(Gtk::ALIGN_START);
  addClass(copyAddress_, "secondary-button");
  connectHandler(copyAddress_.signal_clicked(), [this] { copyAddress(); });
  address_.set_spacing(8);
  address_.pack_start(addressText_, false, false);
  address_.pack_start(copyAddress_, false, false);
  address_.set_no_show_all(true);
  content_.set_margin_start(24);
  content_.set_margin_end(24);
  content_.pack_start(logo_, false, false);
  content_.pack_start(title_, false, false);
  content_.pack_start(subtitle_, false, false);
  content_.pack_start(*login_, false, false);
  content_.pack_start(hint_, false, false);
  content_.pack_start(address_, false, false);
  row->pack_start(content_, true, true);

  // The welcome section, only when there is room for both.
  addClass(welcome_, "auth-welcome");
  welcome_.set_margin_top(24);
  welcome_.set_margin_bottom(24);
  welcome_.set_margin_end(24);
  auto* welcomeLogo = Gtk::manage(new Gtk::Image());
  if (auto logo = picture(context_, "images/login_veltra_icon.svg", 120, 120)) welcomeLogo->set(logo);
  welcomeLogo->set_margin_top(96);
  welcomeText_.set_text(t.welcomeText);
  welcomeText_.set_line_wrap(true);
  welcomeText_.set_justify(Gtk::JUSTIFY_CENTER);
  welcomeText_.set_max_width_chars(50);
  welcomeText_.set_margin_start(32);
  welcomeText_.set_margin_end(32);
  addClass(welcomeText_, "title-large");
  welcome_.pack_start(*welcomeLogo, false, false);
  welcome_.pack_start(welcomeText_, false, false, 24);
  welcome_.set_no_show_all(true);
  row->pack_start(welcome_, true, true);
  pack_start(*row, true, true);

  if (context_.connectivity) {
    connectivitySubscription_ = context_.connectivity->stream().listen([this](ConnectivityState s) {
      if (s.status == core::ConnectionStatus::available && maintenanceShown_ && dialog_) {
        maintenanceShown_ = false;
        dialog_->hide();
        dialog_.reset();
      }
    });
  }
  listen();
}

LoginScreen::~LoginScreen() {
  longPress_.disconnect();
  if (connectivitySubscription_) connectivitySubscription_->cancel().ignore();
}

void LoginScreen::on_size_allocate(Gtk::Allocation& allocation) {
  revealSidePanel(welcome_, allocation.get_width() > kTwoPanelWidth);
  AuthScreen::on_size_allocate(allocation);
}

void LoginScreen::render(const AuthControllerState& s) {
  const auto& t = context_.l10n->texts();
  login_->setLoading(s.isAuthenticating());
  bool unopened = s.kind == AuthStateKind::awaitingBrowser && !s.browserOpened && !s.browserPageUrl.empty();
  if (unopened) {
    // Broken anywhere, never with a hyphen that is not part of the address.
    addressText_.set_markup("<span insert_hyphens=\"false\">" + Glib::Markup::escape_text(s.browserPageUrl) + "</span>");
    // Kept out of the screen's show_all while hidden, so shown here part by part.
    addressText_.show();
    copyAddress_.show_all();
    address_.show();
  } else {
    address_.hide();
  }
  if (s.kind == AuthStateKind::awaitingBrowser) {
    std::string markup = Glib::Markup::escape_text(unopened ? t.browserNotOpened : t.browserHint);
    if (s.canCancel) {
      markup += " " + Glib::Markup::escape_text(t.cancelBefore) + "<a href=\"cancel\">" +
                Glib::Markup::escape_text(t.cancelLink) + "</a>" + Glib::Markup::escape_text(t.cancelAfter);
    }
    hint_.set_markup("\xE2\x86\x97 " + markup);
    hint_.show();
  } else if (s.kind == AuthStateKind::unauthenticated && s.sessionNotRenewed) {
    // Why the user is back here, until he signs in again.
    hint_.set_text(t.sessionNotRenewed);
    hint_.show();
  } else {
    hint_.hide();
  }
  bool error = s.kind == AuthStateKind::authenticatingError;
  bool exhausted = s.kind == AuthStateKind::unauthenticated && s.pinAttemptsExhausted;
  if ((error || exhausted) && last_ != s.kind) {
    std::string message =
        exhausted ? t.tooManyPinAttempts
                  : errorDescription(s.errorType.value_or(AuthControllerErrorType::genericError), *context_.l10n);
    if (platform::ui::OverlayHost::of(*this)) core::FloatingSnackBar::showWithType(*this, message, core::SnackBarType::error);
  }
  last_ = s.kind;
}

void LoginScreen::copyAddress() {
  const std::string url = addressText_.get_text();
  if (url.empty()) return;
  Gtk::Clipboard::get()->set_text(url);
  if (platform::ui::OverlayHost::of(*this)) {
    core::FloatingSnackBar::showWithType(*this, context_.l10n->texts().addressCopied, core::SnackBarType::success);
  }
}

void LoginScreen::activateCancelLink() { context_.bloc->add<AuthControllerCancelAuthenticate>(); }

void LoginScreen::onLoginPressed() {
  if (context_.connectivity && context_.connectivity->state().status == core::ConnectionStatus::maintenance) {
    showMaintenance();
    return;
  }
  context_.bloc->add<AuthControllerAuthenticate>();
}

void LoginScreen::showMaintenance() {
  const auto& t = context_.l10n->texts();
  maintenanceShown_ = true;
  dialog_ = std::make_unique<Gtk::Dialog>(t.maintenanceTitle, true);
  platform::ui::presentModalDialog(*dialog_, this);
  dialog_->set_deletable(false);
  auto* area = dialog_->get_content_area();
  auto* title = Gtk::manage(new Gtk::Label(t.maintenanceTitle));
  addClass(*title, "headline-small");
  auto* message = Gtk::manage(new Gtk::Label(t.maintenanceMessage));
  auto* spinner = Gtk::manage(new Gtk::Spinner());
  spinner->start();
  area->set_spacing(16);
  area->set_border_width(24);
  area->pack_start(*title, false, false);
  area->pack_start(*message, false, false);
  area->pack_start(*spinner, false, false);
  connectHandler(dialog_->signal_hide(), [this] { maintenanceShown_ = false; });
  dialog_->show_all();
}

void LoginScreen::openClearDataDialog() {
  const auto& t = context_.l10n->texts();
  dialog_ = std::make_unique<Gtk::Dialog>(t.clearDataTitle, true);
  platform::ui::presentModalDialog(*dialog_, this);
  auto* area = dialog_->get_content_area();
  area->set_spacing(12);
  area->set_border_width(24);
  auto* title = Gtk::manage(new Gtk::Label(t.clearDataTitle));
  addClass(*title, "headline-small");
  area->pack_start(*title, false, false);
  area->pack_start(*Gtk::manage(new Gtk::Label(t.clearDataQuestion)), false, false);
  if (context_.hasUnsentChanges && context_.hasUnsentChanges()) {
    auto* warning = Gtk::manage(new Gtk::Label(t.unsentChangesWarning));
    addClass(*warning, "auth-error");
    warning->set_line_wrap(true);
    area->pack_start(*warning, false, false);
  }
  dialog_->add_button(t.no, Gtk::RESPONSE_NO);
  dialog_->add_button(t.yes, Gtk::RESPONSE_YES);
  dialog_->set_default_response(Gtk::RESPONSE_NO);
  connectHandler(dialog_->signal_response(), [this](int response) {
    dialog_->hide();
    if (response != Gtk::RESPONSE_YES) return;
    // The session ends first; the wipe then removes this application's data only.
    context_.bloc->add<AuthControllerLogout>();
    if (context_.clearAllData) context_.clearAllData();
  });
  dialog_->show_all();
}

EndSessionWaitDialog::EndSessionWaitDialog(Gtk::Widget& context, const AuthScreensContext& screens,
                                           const AuthControllerState& state)
    : Gtk::Dialog(screens.l10n->texts().endSession, true) {
  installAuthScreensCss();
  set_name("end_session_wait_dialog");
  platform::ui::presentModalDialog(*this, &context);
  const auto& t = screens.l10n->texts();
  auto* area = get_content_area();
  area->set_spacing(16);
  area->set_border_width(24);
  auto* title = Gtk::manage(new Gtk::Label(t.endSession));
  addClass(*title, "headline-small");
  title->set_xalign(0);
  area->pack_start(*title, false, false);
  bool unopened = !state.browserOpened && !state.browserPageUrl.empty();
  setText(message_, unopened ? t.endingSessionNotOpened : t.endingSessionInBrowser, "body-medium");
  // The window asks its wrapped texts for their height at their narrowest width: giving them the width they get
  // keeps the dialog as tall as its content.
  message_.set_width_chars(56);
  message_.set_max_width_chars(56);
  area->pack_start(message_, false, false);
  if (unopened) {
    address_ = Gtk::manage(new Gtk::Label());
    address_->set_name("end_session_address");
    address_->set_selectable(true);
    address_->set_line_wrap(true);
    address_->set_line_wrap_mode(Pango::WRAP_CHAR);
    address_->set_width_chars(56);
    address_->set_max_width_chars(56);
    address_->set_xalign(0);
    address_->set_markup("<span insert_hyphens=\"false\">" + Glib::Markup::escape_text(state.browserPageUrl) +
                         "</span>");
    addClass(*address_, "body-small");
    addClass(*address_, "auth-address");
    area->pack_start(*address_, false, false);
    copy_ = Gtk::manage(new Gtk::Button());
    withIcon(*copy_, "edit-copy-symbolic", t.copyAddress);
    copy_->set_name("end_session_copy_address");
    copy_->set_halign(Gtk::ALIGN_START);
    addClass(*copy_, "secondary-button");
    std::string url = state.browserPageUrl;
    connectHandler(copy_->signal_clicked(), [url] { Gtk::Clipboard::get()->set_text(url); });
    area->pack_start(*copy_, false, false);
  }
  auto* spinner = Gtk::manage(new Gtk::Spinner());
  spinner->start();
  spinner->set_halign(Gtk::ALIGN_START);
  area->pack_start(*spinner, false, false);
  // Cancel, Escape and the window's close stop the wait and keep the session; the session's end closes it too.
  cancel_ = add_button(t.cancel, Gtk::RESPONSE_CANCEL);
  cancel_->set_name("end_session_cancel");
  set_default_response(Gtk::RESPONSE_CANCEL);
  auto bloc = screens.bloc;
  connectHandler(signal_response(), [bloc](int) {
    if (bloc && !bloc->isClosed()) bloc->add<AuthControllerCancelLogout>();
  });
  connectHandler(signal_delete_event(), [](GdkEventAny*) { return true; }, false);
  show_all();
}

TenantSelectionScreen::TenantSelectionScreen(AuthScreensContext context) : AuthScreen(std::move(context)) {
  set_name("tenant_selection_screen");
  const auto& t = context_.l10n->texts();
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16));
  column->set_size_request(440, -1);
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_valign(Gtk::ALIGN_CENTER);
  setText(title_, t.yourOrganizations, "headline-large");
  setText(subtitle_, "", "body-large");
  addClass(subtitle_, "auth-secondary");
  list_.set_name("tenant_selection_list");
  list_.set_selection_mode(Gtk::SELECTION_NONE);
  addClass(list_, "auth-tenant-list");
  connectHandler(list_.signal_row_activated(), [this](Gtk::ListBoxRow* row) {
    auto id = row->get_name().substr(std::string("tenant_selection_row:").size());
    context_.bloc->add<AuthControllerSelectTenant>(Tsid::fromDecimal(std::string(id)));
  });
  back_.set_name("tenant_selection_back_to_login");
  back_.set_label(t.backToLogin);
  connectHandler(back_.signal_clicked(), [this] { context_.bloc->add<AuthControllerLogout>(); });
  column->pack_start(title_, false, false);
  column->pack_start(subtitle_, false, false);
  column->pack_start(list_, false, false);
  column->pack_start(back_, false, false);
  pack_start(*column, true, true);
  listen();
}

Gtk::ListBoxRow* TenantSelectionScreen::row(Tsid tenantId) {
  for (auto* child : list_.get_children()) {
    auto* row = dynamic_cast<Gtk::ListBoxRow*>(child);
    if (row && row->get_name() == "tenant_selection_row:" + tenantId.toDecimal()) return row;
  }
  return nullptr;
}

void TenantSelectionScreen::render(const AuthControllerState& s) {
  // Only the tenant states rebuild the list; another state leaves the last one until the screen goes.
  if (s.kind != AuthStateKind::tenantsAvailable) return;
  const auto& l10n = *context_.l10n;
  subtitle_.set_text(s.hasEnterableTenant() ? l10n->chooseOrganization : l10n.cannotOpenOrganizations(s.tenants.size()));
  if (s.hasEnterableTenant()) back_.set_relief(Gtk::RELIEF_NONE);
  else addClass(back_, "suggested-action");
  back_.set_sensitive(!s.isEndingSession);
  for (auto* child : list_.get_children()) list_.remove(*child);
  bool locked = s.selectingTenantId.has_value() || s.isEndingSession;
  for (const auto& tenant : s.tenants) {
    auto* row = Gtk::manage(new Gtk::ListBoxRow());
    row->set_name("tenant_selection_row:" + tenant.id.toDecimal());
    bool selecting = s.selectingTenantId == tenant.id;
    bool failed = s.failedTenantId == tenant.id;
    row->set_sensitive(tenant.canOpen && !locked);
    row->set_activatable(tenant.canOpen && !locked);
    if (selecting) addClass(*row, "selecting");
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    box->set_border_width(14);
    auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
    auto* name = Gtk::manage(new Gtk::Label(tenant.name));
    name->set_xalign(0);
    name->set_lines(2);
    name->set_line_wrap(true);
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    addClass(*name, "title-medium");
    if (!tenant.canOpen) addClass(*name, "auth-dimmed");
    std::string note = failed ? std::string("\xE2\x9A\xA0 ") + (s.errorType == AuthControllerErrorType::secretStoreError
                                                                  ? l10n->secretStoreFailed
                                                                  : l10n->openFailed)
                       : !tenant.canOpen && tenant.status != TenantStatus::active ? std::string(l10n->organizationInactive)
                                                                                  : roleLabels(tenant, l10n);
    auto* subtitle = Gtk::manage(new Gtk::Label(note));
    subtitle->set_xalign(0);
    // A failure is read whole; the roles line keeps to one line.
    if (failed) {
      subtitle->set_line_wrap(true);
    } else {
      subtitle->set_ellipsize(Pango::ELLIPSIZE_END);
    }
    addClass(*subtitle, failed ? "auth-error" : "auth-secondary");
    texts->pack_start(*name, false, false);
    texts->pack_start(*subtitle, false, false);
    box->pack_start(*texts, true, true);
    if (selecting) {
      auto* spinner = Gtk::manage(new Gtk::Spinner());
      spinner->start();
      box->pack_end(*spinner, false, false);
    } else if (tenant.canOpen) {
      auto* chevron = Gtk::manage(new Gtk::Image());
      chevron->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
      if (locked) addClass(*chevron, "auth-dimmed");
      box->pack_end(*chevron, false, false);
    }
    row->add(*box);
    list_.append(*row);
  }
  list_.show_all();
}

MessageScreen::MessageScreen(AuthScreensContext context, std::string title, std::string message, std::string key)
    : AuthScreen(std::move(context)) {
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16));
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_valign(Gtk::ALIGN_CENTER);
  auto* icon = Gtk::manage(new Gtk::Image());
  icon->set_from_icon_name("dialog-information-symbolic", Gtk::ICON_SIZE_DIALOG);
  icon->set_pixel_size(96);
  setText(title_, title, "headline-medium");
  title_.set_xalign(0.5);
  setText(message_, message, "body-large");
  message_.set_xalign(0.5);
  message_.set_justify(Gtk::JUSTIFY_CENTER);
  message_.set_max_width_chars(60);
  button_.set_label(context_.l10n->texts().backToLogin);
  button_.set_name(key);
  button_.set_halign(Gtk::ALIGN_CENTER);
  addClass(button_, "suggested-action");
  connectHandler(button_.signal_clicked(), [this] { context_.bloc->add<AuthControllerLogout>(); });
  column->pack_start(*icon, false, false);
  column->pack_start(title_, false, false);
  column->pack_start(message_, false, false);
  column->pack_start(button_, false, false);
  pack_start(*column, true, true);
}

PinCodeEnterScreen::PinCodeEnterScreen(AuthScreensContext context)
    : AuthScreen(std::move(context)), field_(context_.l10n->texts().pinCode, true) {
  const auto& t = context_.l10n->texts();
  column_.set_spacing(16);
  column_.set_valign(Gtk::ALIGN_FILL);
  auto* top = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16));
  top->set_valign(Gtk::ALIGN_CENTER);
  top->set_vexpand(true);
  setText(title_, t.pinCode, "headline-large");
  setText(subtitle_, t.pinEnterSubtitle, "body-large");
  addClass(subtitle_, "auth-secondary");
  field_.onSubmit = [this] { submit(); };
  enter_ = Gtk::manage(new core::PrimaryButton(t.enter, [this] { submit(); }));
  top->pack_start(title_, false, false);
  top->pack_start(subtitle_, false, false);
  top->pack_start(field_, false, false);
  top->pack_start(*enter_, false, false);
  auto* bottom = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  bottom->set_margin_bottom(32);
  setText(forgotTitle_, t.forgotPinTitle, "title-medium");
  setText(forgotText_, t.forgotPinText, "body-medium");
  addClass(forgotText_, "auth-secondary");
  withIcon(endSession_, "system-log-out-symbolic", t.endSession);
  endSession_.set_halign(Gtk::ALIGN_START);
  connectHandler(endSession_.signal_clicked(), [this] {
    if (context_.tryForwardLogout && context_.tryForwardLogout()) return;
    context_.bloc->add<AuthControllerLogout>();
  });
  bottom->pack_start(forgotTitle_, false, false);
  bottom->pack_start(forgotText_, false, false);
  bottom->pack_start(endSession_, false, false);
  column_.pack_start(*top, true, true);
  column_.pack_end(*bottom, false, false);
  base_ = std::make_unique<PinCodeBase>(column_, context_);
  pack_start(*base_, true, true);
  listen();
}

void PinCodeEnterScreen::submit() { context_.bloc->add<AuthControllerAuthenticateWithPin>(field_.text()); }

void PinCodeEnterScreen::render(const AuthControllerState& s) {
  if (s.kind == AuthStateKind::locked && s.errorType) {
    field_.setError(s.errorType == AuthControllerErrorType::pinAttemptsDelayed ? context_.l10n->texts().pinLockedFor
                                                                               : context_.l10n->texts().incorrectPinCode);
    // A refused PIN is typed again from the start, not edited.
    field_.entry().set_text("");
  } else {
    field_.setError(std::nullopt);
  }
}

PinCodeSetDialog::PinCodeSetDialog(Gtk::Window* parent, const AuthScreensContext& context, PinUpdate update)
    : Gtk::Dialog("", true), context_(context), icon_(filledIcon(kCheckCircleGlyph), 120) {
  platform::ui::presentModalDialog(*this, parent);
  set_default_size(500, 550);
  auto* area = get_content_area();
  body_.set_spacing(16);
  body_.set_valign(Gtk::ALIGN_CENTER);
  body_.set_vexpand(true);
  body_.set_border_width(32);
  spinner_.set_size_request(150, 150);
  offline_.set_size_request(120, 120);
  offline_.set_halign(Gtk::ALIGN_CENTER);
  offline_.set_no_show_all(true);
  offline_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    try {
      static const auto off = platform::ui::SvgPicture::fromFile(core::assetFile("assets/connectivity_off.svg"));
      off.draw(cr->cobj(), 0, 0, offline_.get_allocated_width(), offline_.get_allocated_height(),
               core::mainTheme().colorScheme.error.value);
    } catch (const std::exception&) {
      // Without the picture the title and text still say it.
    }
    return true;
  });
  icon_.set_no_show_all(true);
  title_.set_no_show_all(true);
  text_.set_no_show_all(true);
  action_.set_no_show_all(true);
  text_.set_line_wrap(true);
  text_.set_justify(Gtk::JUSTIFY_CENTER);
  addClass(title_, "headline-small");
  body_.pack_start(spinner_, false, false);
  body_.pack_start(icon_, false, false);
  body_.pack_start(offline_, false, false);
  body_.pack_start(title_, false, false);
  body_.pack_start(text_, false, false);
  body_.pack_start(action_, false, false);
  area->pack_start(body_, true, true);
  connectHandler(action_.signal_clicked(), [this] {
    bool success = result_ == true;
    hide();
    if (success) context_.bloc->add<AuthControllerUpdatePinCode>();
  });
  spinner_.start();
  show_all();
  auto alive = alive_;
  auto backend = context_.backendReachable;
  std::shared_ptr<AuthenticationService> service = context_.bloc ? context_.bloc->authenticationService() : nullptr;
  [](PinCodeSetDialog* self, std::shared_ptr<bool> alive, PinUpdate update, std::function<bool()> reachable,
     std::shared_ptr<AuthenticationService> service) -> platform::async::Future<void> {
    std::optional<bool> answer;
    try {
      answer = co_await update();
    } catch (const std::exception&) {
      answer.reset();
    }
    if (!*alive) co_return;
    // A refusal of the keyring is worth its own words: unlocking it is what makes the next try work.
    bool keyringRefused = false;
    if (answer == std::optional<bool>(false) && service) {
      try {
        keyringRefused = co_await service->keyringRefuses();
      } catch (const std::exception&) {
        keyringRefused = false;
      }
      if (!*alive) co_return;
    }
    if (answer) {
      self->result_ = *answer;
      self->keyringRefused_ = keyringRefused;
    } else if (!reachable || reachable()) {
      self->result_ = false;
    } else {
      self->connectionError_ = true;
    }
    self->showResult();
  }(this, alive, std::move(update), backend, std::move(service)).ignore();
}

PinCodeSetDialog::~PinCodeSetDialog() { *alive_ = false; }

void PinCodeSetDialog::showResult() {
  const auto& t = context_.l10n->texts();
  spinner_.stop();
  spinner_.hide();
  if (connectionError_) {
    title_.set_text(t.oops);
    text_.set_text(t.checkConnection);
    action_.set_label(t.tryAgain);
  } else if (result_ == true) {
    icon_.setIcon(filledIcon(kCheckCircleGlyph));
    icon_.setColor(kPinGreen);
    title_.set_text(t.pinActivatedTitle);
    text_.set_text(t.pinActivatedText);
    action_.set_label(t.enterApplication);
  } else {
    icon_.setIcon(filledIcon(kCancelGlyph));
    icon_.setColor(core::mainTheme().colorScheme.error);
    title_.set_text(t.pinActivationErrorTitle);
    text_.set_text(keyringRefused_ ? t.pinSecretStoreFailed : t.pinActivationErrorText);
    action_.set_label(t.tryAgain);
  }
  icon_.set_visible(!connectionError_);
  offline_.set_visible(connectionError_);
  title_.show();
  text_.show();
  action_.show();
  // The answer's one action is what Enter does.
  platform::ui::setDialogDefault(*this, action_);
  action_.grab_focus();
}

PinCodeSetScreen::PinCodeSetScreen(AuthScreensContext context)
    : AuthScreen(std::move(context)),
      tip_(context_.l10n->texts().pinRequirements),
      pin_(std::string(context_.l10n->texts().pinCode) + "*", false),
      repeat_(std::string(context_.l10n->texts().repeatPinCode) + "*", false) {
  const auto& t = context_.l10n->texts();
  column_.set_spacing(16);
  column_.set_valign(Gtk::ALIGN_CENTER);
  setText(title_, t.setPinTitle, "headline-large");
  setText(subtitle_, t.setPinSubtitle, "body-large");
  addClass(subtitle_, "auth-secondary");
  pin_.onChanged = [this] { validate(); };
  repeat_.onChanged = [this] {
    confirmationTouched_ = true;
    validate();
  };
  // Enter in either field does what "Continue" does, once the form allows it.
  pin_.onSubmit = [this] { onContinue(); };
  repeat_.onSubmit = [this] { onContinue(); };
  continue_ = Gtk::manage(new core::PrimaryButton(t.continueLabel, [this] { onContinue(); }));
  column_.pack_start(title_, false, false);
  column_.pack_start(subtitle_, false, false);
  column_.pack_start(pin_, false, false);
  column_.pack_start(repeat_, false, false);
  column_.pack_start(tip_, false, false);
  column_.pack_start(*continue_, false, false);
  base_ = std::make_unique<PinCodeBase>(column_, context_);
  pack_start(*base_, true, true);
  validate();
}

void PinCodeSetScreen::validate() {
  const auto& t = context_.l10n->texts();
  auto pin = pin_.text();
  auto repeat = repeat_.text();
  requirementIsMet_ = pin.size() >= 4 && pin.size() <= 6;
  bool match = !pin.empty() && pin == repeat;
  bool mismatch = confirmationTouched_ && !match;
  pin_.setError(mismatch ? std::optional<std::string>("") : std::nullopt);
  repeat_.setError(mismatch ? std::optional<std::string>(t.pinCodesDoNotMatch) : std::nullopt);
  tip_.setMet(requirementIsMet_);
  continue_->set_sensitive(requirementIsMet_ && confirmationTouched_ && match);
}

void PinCodeSetScreen::onContinue() {
  if (!requirementIsMet_ || (dialog_ && dialog_->get_visible())) return;
  validate();
  if (!continue_->get_sensitive()) return;
  auto service = context_.bloc->authenticationService();
  auto* pin = &pin_;
  PinUpdate update = [service, pin] { return service->updatePinCodeHash(pin->text()); };
  dialog_ = std::make_unique<PinCodeSetDialog>(dynamic_cast<Gtk::Window*>(get_toplevel()), context_, std::move(update));
}

AuthScreenHost::AuthScreenHost(AuthScreensContext context, std::function<Gtk::Widget*()> signedIn)
    : context_(std::move(context)), signedIn_(std::move(signedIn)) {
  subscription_ = context_.bloc->stream().listen([this](AuthStateRef s) { show(*s); });
}

AuthScreenHost::~AuthScreenHost() {
  if (subscription_) subscription_->cancel().ignore();
}

void AuthScreenHost::show(const AuthControllerState& s) {
  std::string route = routeOf(s);
  if (route == route_ && current_) return;
  const auto& t = context_.l10n->texts();
  Gtk::Widget* next = nullptr;
  if (route == "/login") next = Gtk::manage(new LoginScreen(context_));
  else if (route == "/select-tenant") next = Gtk::manage(new TenantSelectionScreen(context_));
  else if (route == "/no-tenants") next = Gtk::manage(new MessageScreen(context_, t.noAccessTitle, t.noAccessMessage, "no_tenants_back_to_login"));
  else if (route == "/unknown-identity")
    next = Gtk::manage(new MessageScreen(context_, t.accountNotSetUpTitle, t.accountNotSetUpMessage, "unknown_identity_back_to_login"));
  else if (route == "/enter-pin") next = Gtk::manage(new PinCodeEnterScreen(context_));
  else if (route == "/set-pin") next = Gtk::manage(new PinCodeSetScreen(context_));
  else if (route == "/" && signedIn_) next = signedIn_();
  if (!next) {
    auto* spinner = Gtk::manage(new Gtk::Spinner());
    spinner->start();
    next = spinner;
  }
  add(*next, route);
  next->show_all();
  set_visible_child(*next);
  if (current_) remove(*current_);
  current_ = next;
  route_ = route;
}

}  // namespace veltra::authentication_controller
