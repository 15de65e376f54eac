#include "veltra/authentication_controller/module_permissions.h"

#include <glib.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include "veltra/authentication_controller/management_views.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/signal_handlers.h"
#include <glibmm/main.h>
#include "widgets/view_helpers.h"

namespace veltra::authentication_controller {

using platform::ui::connectHandler;
using views::addClass;

namespace {

constexpr int kAddUserSide = 56;
constexpr int kAddUserGap = 8;
constexpr std::uint32_t kOptionsArrow = 0xE5C5;
constexpr std::uint32_t kAddUserGlyph = 0xE7FE;
constexpr std::uint32_t kAccessGlyph = 0xF02E;

std::string loweredName(const std::string& text) {
  gchar* down = g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size()));
  std::string out = down ? down : text;
  g_free(down);
  return out;
}

void sheetStyle(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

Gtk::Label* sheetText(const std::string& value, const char* cssClass) {
  auto* label = Gtk::manage(new Gtk::Label());
  views::setText(*label, value, cssClass, false);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  return label;
}

std::string userTextForm(const User& user) {
  return "User(id: " + user.id.toString() + ", email: " + user.email + ", firstName: " + user.firstName +
         ", lastName: " + user.lastName + ")";
}

}  // namespace

const ModulePermissionsTexts& ModulePermissionsTexts::of(bool portuguese) {
  static const ModulePermissionsTexts english{"Manage access", "Add user", "Access", "Write", "Remove permission"};
  static const ModulePermissionsTexts portugueseTexts{"Gerir acesso", "Adicionar utilizador", "Acesso", "Escrever",
                                                      "Remover permissão"};
  return portuguese ? portugueseTexts : english;
}

std::vector<User> moduleUserSuggestions(const std::vector<User>& users, const std::string& typed) {
  std::vector<User> out;
  if (typed.empty()) return out;
  const std::string needle = loweredName(typed);
  for (const auto& user : users) {
    if (loweredName(user.firstName + " " + user.lastName).find(needle) != std::string::npos) out.push_back(user);
  }
  return out;
}

std::vector<User> moduleUsersOf(const AuthControllerInternalState& state) {
  std::vector<User> out;
  if (!state.isLoaded()) return out;
  for (const auto& [id, user] : state.model.users) out.push_back(user);
  return out;
}

std::string addUserPermissionLogLine(const std::string& permission, const User& user) {
  return "Add " + permission + " permission for " + userTextForm(user);
}

// ---- options ---------------------------------------------------------------------------------------------------

ModulePermissionsOptions::ModulePermissionsOptions(const ModulePermissionsTexts& texts, std::function<void()> onAccess,
                                                   std::function<void()> onWrite)
    : t_(texts), onAccess_(std::move(onAccess)), onWrite_(std::move(onWrite)), shown_(texts.access) {
  set_name("module_permissions_options");
  addClass(*this, "module-permissions-options");
  sheetStyle(*this, ".module-permissions-options { border-radius: 8px; padding: 4px 6px; }"
               ".module-permissions-options:hover { background-color: rgba(0,0,0,0.05); }");
  const auto& scheme = core::mainTheme().colorScheme;
  views::setText(label_, shown_, "body-large", false);
  sheetStyle(label_, "label { color: " + core::cssColor(scheme.onSurfaceVariantOrOnSurface()) + "; }");
  box_.pack_start(label_, false, false);
  box_.pack_start(*Gtk::manage(new core::IconLabel(kOptionsArrow, 24)), false, false);
  box_.set_valign(Gtk::ALIGN_CENTER);
  add(box_);
  add_events(Gdk::BUTTON_RELEASE_MASK);
  connectHandler(signal_button_release_event(), [this](GdkEventButton* e) {
    if (e->button != 1) return false;
    toggleMenu();
    return true;
  });
  show_all();
}

ModulePermissionsOptions::~ModulePermissionsOptions() {
  *alive_ = false;
  if (menu_ && !ownMenu_) menu_->popdown();
}

bool ModulePermissionsOptions::menuOpen() const { return menu_ != nullptr; }

void ModulePermissionsOptions::toggleMenu() {
  if (menu_) {
    menu_->popdown();
    return;
  }
  auto* entries = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  entries->set_margin_top(4);
  entries->set_margin_bottom(4);
  const std::string labels[3] = {t_.write, t_.access, t_.removePermission};
  for (int i = 0; i < 3; ++i) {
    if (i == 2) entries->pack_start(*Gtk::manage(new Gtk::Separator()), false, false, 4);
    auto* entry = Gtk::manage(new Gtk::Button());
    entry->set_relief(Gtk::RELIEF_NONE);
    entry->set_name(i == 0 ? "module_permissions_write" : i == 1 ? "module_permissions_access" : "module_permissions_remove");
    auto* l = sheetText(labels[i], "body-large");
    if (i == 2) sheetStyle(*l, "label { color: " + core::cssColor(core::mainTheme().colorScheme.error) + "; }");
    entry->add(*l);
    connectHandler(entry->signal_clicked(), [this, i] { choose(i); });
    entries->pack_start(*entry, false, false);
  }
  std::weak_ptr<bool> alive = alive_;
  auto closed = [this, alive] {
    auto living = alive.lock();
    if (living && *living) menu_ = nullptr;
  };
  if (auto* host = platform::ui::OverlayHost::of(*this)) {
    menu_ = host->showPopup(*this, entries, std::nullopt, Gtk::POS_BOTTOM, closed);
  } else {
    // Made bare and then pointed at us: made pointing at us, our hold took the reference the menu's owner releases.
    ownMenu_ = std::make_unique<Gtk::Popover>();
    ownMenu_->set_relative_to(*this);
    ownMenu_->add(*entries);
    ownMenu_->signal_closed().connect(closed);
    entries->show_all();
    menu_ = ownMenu_.get();
    menu_->popup();
  }
  if (menu_) menu_->get_style_context()->add_class("menu");
}

void ModulePermissionsOptions::choose(int entry) {
  if (menu_) menu_->popdown();
  menu_ = nullptr;
  if (entry == 0 || entry == 1) {
    shown_ = entry == 0 ? t_.write : t_.access;
    label_.set_text(shown_);
    auto& action = entry == 0 ? onWrite_ : onAccess_;
    if (action) action();
  }
  // "Remove permission" only closes the menu: the sheet stores no permission to remove.
}

// ---- the add field ---------------------------------------------------------------------------------------------

AddUserPermissionsAutocomplete::AddUserPermissionsAutocomplete(std::vector<User> users,
                                                               const ModulePermissionsTexts& texts)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, kAddUserGap), users_(std::move(users)) {
  set_name("module_permissions_add");
  field_.set_name("module_permissions_add_field");
  field_.set_placeholder_text(texts.addUser);
  field_.set_has_frame(false);
  addClass(field_, "body-large");
  field_.set_hexpand(true);
  options_ = Gtk::manage(new ModulePermissionsOptions(
      texts, [this, &texts] { permission_ = texts.access; }, [this, &texts] { permission_ = texts.write; }));
  options_->set_name("module_permissions_add_options");
  fieldFrame_.set_name("module_permissions_add_frame");
  addClass(fieldFrame_, "module-permissions-field");
  sheetStyle(fieldFrame_, ".module-permissions-field { border: 1px solid " +
                         core::cssColor(core::mainTheme().colorScheme.outline) +
                         "; border-radius: 4px; padding: 0 18px; min-height: 54px; }");
  sheetStyle(field_, "entry { padding: 18px 0; background: transparent; border: none; box-shadow: none; }");
  fieldFrame_.pack_start(field_, true, true);
  fieldFrame_.pack_start(*options_, false, false);
  pack_start(fieldFrame_, true, true);

  add_.set_name("module_permissions_add_button");
  add_.set_size_request(kAddUserSide, kAddUserSide);
  add_.set_valign(Gtk::ALIGN_CENTER);
  const auto& scheme = core::mainTheme().colorScheme;
  auto* icon = Gtk::manage(new core::IconLabel(kAddUserGlyph, 24, scheme.onPrimary));
  add_.add(*icon);
  addClass(add_, "module-permissions-add");
  sheetStyle(add_, ".module-permissions-add { background-image: none; background-color: " + core::cssColor(scheme.primary) +
                  "; border: none; border-radius: 12px; box-shadow: none; }"
                  ".module-permissions-add:disabled { background-color: rgba(" +
                  std::to_string(scheme.onSurface.red()) + "," + std::to_string(scheme.onSurface.green()) + "," +
                  std::to_string(scheme.onSurface.blue()) + ",0.12); }");
  add_.set_sensitive(false);
  pack_start(add_, false, false);
  connectHandler(add_.signal_clicked(), [this] {
    if (!selected_) return;
    logger_.info(addUserPermissionLogLine(permission_, *selected_));
  });
  connectHandler(field_.signal_changed(), [this] {
    if (!picking_) {
      selected_.reset();
      add_.set_sensitive(false);
    }
    refreshSuggestions();
  });
  show_all();
}

AddUserPermissionsAutocomplete::~AddUserPermissionsAutocomplete() = default;

void AddUserPermissionsAutocomplete::setUsers(std::vector<User> users) {
  users_ = std::move(users);
  refreshSuggestions();
}

void AddUserPermissionsAutocomplete::pick(std::size_t suggestion) {
  if (suggestion >= suggestions_.size()) return;
  User user = suggestions_[suggestion];
  picking_ = true;
  field_.set_text(user.firstName + " " + user.lastName);
  field_.set_position(-1);
  picking_ = false;
  selected_ = user;
  add_.set_sensitive(true);
  refreshSuggestions();
}

void AddUserPermissionsAutocomplete::refreshSuggestions() {
  // A picked user's name is the field's text: nothing more to suggest for it.
  suggestions_ = selected_ ? std::vector<User>{} : moduleUserSuggestions(users_, field_.get_text());
  for (auto* child : panel_.get_children()) panel_.remove(*child);
  panel_.set_visible(!suggestions_.empty());
  if (suggestions_.empty()) return;
  for (std::size_t i = 0; i < suggestions_.size(); ++i) {
    auto* tap = Gtk::manage(new Gtk::EventBox());
    tap->set_name("module_permissions_suggestion:" + std::to_string(i));
    tap->add(*Gtk::manage(new UserListRow(suggestions_[i], std::nullopt, nullptr, true, 72, 56)));
    tap->add_events(Gdk::BUTTON_RELEASE_MASK);
    connectHandler(tap->signal_button_release_event(), [this, i](GdkEventButton* e) {
      if (e->button != 1) return false;
      // The rows go with the pick: it runs after this handler returns.
      std::weak_ptr<bool> alive = alive_;
      Glib::signal_idle().connect_once([this, alive, i] {
        if (alive.lock()) pick(i);
      });
      return true;
    });
    panel_.pack_start(*tap, false, false);
  }
  // As wide as the field (the room less the add button and its gap), 56 for each suggestion, without a bound.
  const int width = get_allocated_width() > 1 ? get_allocated_width() - kAddUserSide - kAddUserGap : -1;
  panel_.set_size_request(width, 56 * static_cast<int>(suggestions_.size()));
  panel_.show_all();
}

// ---- the sheet's body ------------------------------------------------------------------------------------------

ModulePermissionsWidget::ModulePermissionsWidget(std::shared_ptr<AuthControllerInternalBloc> bloc, bool portuguese)
    : bloc_(std::move(bloc)), t_(ModulePermissionsTexts::of(portuguese)), add_({}, t_) {
  set_name("module_permissions");
  set_margin_start(24);
  set_margin_end(24);
  add(column_);
  column_.pack_start(add_, false, false);
  auto* heading = sheetText(t_.access, "headline-small");
  heading->set_name("module_permissions_heading");
  heading->set_margin_top(24);
  heading->set_margin_bottom(16);
  column_.pack_start(*heading, false, false);
  auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  list_.set_name("module_permissions_list");
  scroll->add(list_);
  column_.pack_start(*scroll, true, true);
  // The suggestions lie under the field, over the heading and the list.
  auto& panel = add_.suggestionsPanel();
  panel.set_name("module_permissions_suggestions");
  panel.set_halign(Gtk::ALIGN_START);
  panel.set_valign(Gtk::ALIGN_START);
  panel.set_margin_top(kAddUserSide);
  addClass(panel, "module-permissions-suggestions");
  sheetStyle(panel, ".module-permissions-suggestions { background-color: " +
                   core::cssColor(core::mainTheme().colorScheme.surfaceContainerLowOrSurface()) +
                   "; border-radius: 0 0 8px 8px; box-shadow: 0 2px 4px rgba(0,0,0,0.25); }");
  add_overlay(panel);
  show_all();
  panel.hide();
  if (bloc_) {
    subscription_ = bloc_->stream().listen([this](AuthControllerInternalState state) { render(state); });
  }
}

ModulePermissionsWidget::~ModulePermissionsWidget() {
  if (subscription_) subscription_->cancel().ignore();
}

void ModulePermissionsWidget::render(const AuthControllerInternalState& state) {
  auto users = moduleUsersOf(state);
  if (drawn_ && users == shownUsers_) return;
  drawn_ = true;
  shownUsers_ = users;
  add_.setUsers(users);
  for (auto* child : list_.get_children()) list_.remove(*child);
  rows_.clear();
  for (std::size_t i = 0; i < users.size(); ++i) {
    if (i > 0) list_.pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
    // The list's options act on nothing: the sheet chooses labels only.
    auto* options = Gtk::manage(new ModulePermissionsOptions(t_, {}, {}));
    options->set_name("module_permissions_options:" + users[i].id.toString());
    list_.pack_start(*Gtk::manage(new UserListRow(users[i], std::nullopt, options, true, 40, 110)), false, false);
    rows_.emplace_back(users[i].firstName + " " + users[i].lastName, options);
  }
  list_.show_all();
}

// ---- the card's button -----------------------------------------------------------------------------------------

ModulePermissionsButton::ModulePermissionsButton(
    std::function<std::shared_ptr<AuthenticationManagementServicePrivate>()> management, bool portuguese,
    const std::string& key)
    : management_(std::move(management)), portuguese_(portuguese) {
  set_name(key);
  set_size_request(40, 40);
  const auto& scheme = core::mainTheme().colorScheme;
  add(*Gtk::manage(new core::IconLabel(kAccessGlyph, 24, scheme.onPrimary)));
  addClass(*this, "module-permissions-button");
  sheetStyle(*this, ".module-permissions-button { background-image: none; background-color: " +
                   core::cssColor(scheme.primary) + "; border: none; border-radius: 20px; box-shadow: none; "
                   "min-width: 40px; min-height: 40px; padding: 0; }");
  connectHandler(signal_clicked(), [this] { open(); });
  show_all();
}

void ModulePermissionsButton::open() {
  const auto& t = ModulePermissionsTexts::of(portuguese_);
  std::shared_ptr<AuthControllerInternalBloc> bloc;
  if (auto service = management_ ? management_() : nullptr) {
    bloc = std::make_shared<AuthControllerInternalBloc>(service);
    bloc->add<AuthControllerInternalInit>();
  }
  panel_ = Gtk::manage(new ModulePermissionsWidget(bloc, portuguese_));
  core::SideSheetOptions options;
  options.header = sheetText(t.manageAccess, "title-large");
  options.body = panel_;
  options.addActions = false;
  options.closeButtonKey = "module_permissions_close";
  options.width = 550;
  options.transitionDuration = 200;
  std::weak_ptr<bool> alive = alive_;
  // The sheet's container ends with it.
  options.onDismiss = [this, alive, bloc] {
    if (bloc) bloc->close().ignore();
    if (!alive.lock()) return;
    panel_ = nullptr;
    sheet_.reset();
  };
  sheet_ = core::showModalSideSheet(*this, std::move(options));
}

}  // namespace veltra::authentication_controller
