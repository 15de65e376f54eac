#include "veltra/authentication_controller/profile_views.h"

#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>
#include <glib.h>
#include <glibmm/main.h>
#include <sigc++/adaptors/track_obj.h>

#include <algorithm>
#include <cmath>

#include "../view_helpers.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/screens.h"
#include "veltra/platform/ui/modal_dialog.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::authentication_controller {

using platform::ui::connectHandler;

using views::addClass;
using views::setText;
using views::withIcon;

namespace profile {

std::string lowered(const std::string& text) {
  gchar* down = g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size()));
  std::string out = down ? down : text;
  g_free(down);
  return out;
}

// The length as the toolkit's text fields count it: code points above U+FFFF take two units.
std::size_t utf16Length(const std::string& text) {
  std::size_t units = 0;
  for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) units += g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
  return units;
}


// A heading label for a table column or a tab title.
Gtk::Label* styled(const std::string& text, const char* css) {
  auto* label = Gtk::manage(new Gtk::Label());
  setText(*label, text, css, false);
  return label;
}

core::SideSheetHandle showCreationSheet(Gtk::Widget& context, std::shared_ptr<core::TextController> controller,
                                        std::function<void()> onCreate, const std::string& title,
                                        const AuthenticationControllerLocalizations& l10n, const std::string& keyPrefix,
                                        const std::vector<std::string>& takenNames) {
  const auto& t = l10n.texts();
  controller->setText("");
  auto* body = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  body->set_margin_start(24);
  body->set_margin_end(24);
  body->set_margin_top(8);
  auto* entry = Gtk::manage(new Gtk::Entry());
  entry->set_name(keyPrefix + "_name");
  entry->set_placeholder_text(std::string(t.name) + "*");
  // Only what the management service takes in a name stays (letters of any alphabet, digits, "_", blanks and
  // "-"); the filter runs before the controller hears of the change.
  connectHandler(entry->signal_changed(), [entry] {
    std::string typed = entry->get_text();
    std::string kept;
    for (const char* p = typed.c_str(); *p; p = g_utf8_next_char(p)) {
      if (isManagedNameCharacter(g_utf8_get_char(p))) kept.append(p, g_utf8_next_char(p) - p);
    }
    if (kept != typed) {
      int position = entry->get_position();
      entry->set_text(kept);
      entry->set_position(std::min<int>(position, static_cast<int>(kept.size())));
    }
  });
  core::bindEntry(*entry, controller);
  body->pack_start(*entry, false, false);

  auto handle = std::make_shared<core::SideSheetHandle>();
  auto* cancel = Gtk::manage(new core::SecondaryButton(t.cancel, [handle] { handle->close(); }));
  cancel->set_name(keyPrefix + "_cancel");
  auto* create = Gtk::manage(new ConfirmButton(controller, takenNames, t.create, std::move(onCreate)));
  create->set_name(keyPrefix + "_create");
  create->closeSheet = [handle] { handle->close(); };

  core::SideSheetOptions options;
  options.header = styled(title, "title-large");
  options.body = body;
  options.cancelAction = cancel;
  options.confirmAction = create;
  options.closeButtonKey = keyPrefix + "_close";
  options.width = 400;
  options.onConfirm = [create] {
    if (create->active()) create->clicked();
  };
  // Enter in the name field confirms too, once the name may be taken.
  connectHandler(entry->signal_activate(), [create] {
    if (create->active()) create->clicked();
  });
  *handle = core::showModalSideSheet(context, options);
  entry->grab_focus();
  return *handle;
}

}  // namespace profile

// ---- (a) the creation sheets' confirm button ----

ConfirmButton::ConfirmButton(std::shared_ptr<core::TextController> controller, const std::vector<std::string>& takenNames,
                             const std::string& label, std::function<void()> onConfirm, int shortest, int longest)
    : core::PrimaryButton(label),
      controller_(std::move(controller)),
      onConfirm_(std::move(onConfirm)),
      shortest_(shortest),
      longest_(longest) {
  for (const auto& name : takenNames) taken_.push_back(profile::lowered(name));
  // The taken names play no part in the first look: the sheets clear the field before the button shows.
  std::size_t length = profile::utf16Length(controller_->text());
  active_ = length >= static_cast<std::size_t>(shortest_) && length <= static_cast<std::size_t>(longest_);
  listener_ = controller_->addListener([this] {
    bool next = accepts(controller_->text());
    if (next == active_) return;
    active_ = next;
    redraw();
  });
  redraw();
}

ConfirmButton::~ConfirmButton() { controller_->removeListener(listener_); }

bool ConfirmButton::accepts(const std::string& text) const {
  if (std::find(taken_.begin(), taken_.end(), profile::lowered(text)) != taken_.end()) return false;
  std::size_t length = profile::utf16Length(text);
  return length >= static_cast<std::size_t>(shortest_) && length <= static_cast<std::size_t>(longest_);
}

void ConfirmButton::redraw() {
  if (!active_) {
    setOnPressed({});
    return;
  }
  setOnPressed([this] {
    // The action first, then the sheet closes; nothing the action starts is awaited.
    if (onConfirm_) onConfirm_();
    if (closeSheet) closeSheet();
  });
}

core::SideSheetHandle showRoleCreationSideSheet(Gtk::Widget& context, std::shared_ptr<core::TextController> controller,
                                                std::function<void()> onCreate,
                                                const AuthenticationControllerLocalizations& l10n,
                                                std::vector<std::string> takenNames) {
  return profile::showCreationSheet(context, std::move(controller), std::move(onCreate), l10n->createRole, l10n,
                                    "role_creation", takenNames);
}

core::SideSheetHandle showGroupCreationSideSheet(Gtk::Widget& context, std::shared_ptr<core::TextController> controller,
                                                 std::function<void()> onCreate,
                                                 const AuthenticationControllerLocalizations& l10n,
                                                 std::vector<std::string> takenNames) {
  return profile::showCreationSheet(context, std::move(controller), std::move(onCreate), l10n->createGroup, l10n,
                                    "group_creation", takenNames);
}

// ---- the text table ----

CustomStringTable::CustomStringTable(CustomStringTableOptions options) : options_(std::move(options)) {
  addClass(*this, "auth-string-table");
  set_column_spacing(16);
  set_row_spacing(0);
  bool two = options_.secondHeading.has_value();
  int trailing = two ? 2 : 1;
  // Rows 56 high, the creation row 72, with 8 above and below each cell.
  auto cell = [this](Gtk::Widget* w, int column, int row, const char* css, int height = 56) {
    w->set_hexpand(column == 0 || (column == 1 && options_.secondHeading));
    w->set_margin_top(8);
    w->set_margin_bottom(8);
    w->set_size_request(-1, height - 16);
    if (css) addClass(*w, css);
    attach(*w, column, row);
  };
  cell(profile::styled(options_.firstHeading, "title-medium"), 0, 0, "auth-table-heading");
  if (two) cell(profile::styled(*options_.secondHeading, "title-medium"), 1, 0, "auth-table-heading");
  for (std::size_t i = 0; i < options_.firstTexts.size(); ++i) {
    int row = static_cast<int>(i) + 1;
    RowData data{options_.firstTexts[i], std::nullopt};
    if (two) data.second = i < options_.secondTexts.size() ? options_.secondTexts[i] : std::string();
    auto* first = profile::styled(data.first, "body-large");
    first->set_markup("<span weight='500'>" + Glib::Markup::escape_text(data.first) + "</span>");
    cell(first, 0, row, nullptr);
    if (two) cell(profile::styled(*data.second, "body-large"), 1, row, nullptr);
    if (!options_.editable) continue;
    auto* remove = Gtk::manage(new Gtk::Button());
    remove->set_image_from_icon_name(options_.trailingIcon, Gtk::ICON_SIZE_BUTTON);
    remove->set_relief(Gtk::RELIEF_NONE);
    remove->set_name("string_table_delete:" + std::to_string(i));
    bool blocked = options_.cannotDelete && options_.cannotDelete(data);
    remove->set_sensitive(!blocked);
    if (blocked && options_.tooltip) remove->set_tooltip_text(options_.tooltip(data));
    connectHandler(remove->signal_clicked(), [this, data] {
      if (options_.onTrailing) options_.onTrailing(data);
    });
    deletes_.push_back(remove);
    cell(remove, trailing, row, nullptr);
    // The icon button is taller than a text line: centred in the row, it does not make the row taller.
    remove->set_margin_top(0);
    remove->set_margin_bottom(0);
    remove->set_size_request(-1, -1);
    remove->set_valign(Gtk::ALIGN_CENTER);
  }
  if (!options_.editable) return;
  int creationRow = static_cast<int>(options_.firstTexts.size()) + 1;
  cell(makeDropDown(0), 0, creationRow, nullptr, 72);
  if (two) cell(makeDropDown(1), 1, creationRow, nullptr, 72);
}

Gtk::Button* CustomStringTable::deleteButton(std::size_t row) const {
  return row < deletes_.size() ? deletes_[row] : nullptr;
}

Gtk::Button* CustomStringTable::dropDown(int column) const { return column == 0 || column == 1 ? drops_[column] : nullptr; }

std::vector<Gtk::Button*> CustomStringTable::dropDownEntries(int column) const {
  return column == 0 || column == 1 ? entries_[column] : std::vector<Gtk::Button*>{};
}

Gtk::Button* CustomStringTable::makeDropDown(int column) {
  const auto& hint = column == 0 ? options_.firstHint : options_.secondHint;
  auto* button = Gtk::manage(new Gtk::Button());
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto* label = Gtk::manage(new Gtk::Label(hint));
  label->set_xalign(0);
  addClass(*label, "auth-secondary");
  auto* arrow = Gtk::manage(new Gtk::Image());
  arrow->set_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
  row->pack_start(*label, true, true);
  row->pack_end(*arrow, false, false);
  button->add(*row);
  button->set_name("string_table_dropdown:" + std::to_string(column));
  addClass(*button, "auth-dropdown");
  drops_[column] = button;

  // Made bare and then pointed at the button: made pointing at it, the button's hold took the reference we release.
  auto menu = std::make_unique<Gtk::Popover>();
  menu->set_relative_to(*button);
  menu->set_position(Gtk::POS_BOTTOM);
  menu->get_style_context()->add_class("menu");
  auto* list = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  list->set_border_width(4);
  const auto& names = column == 0 ? options_.firstOptions : options_.secondOptions;
  Gtk::Popover* popover = menu.get();
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto* entry = Gtk::manage(new Gtk::Button(names[i]));
    entry->set_relief(Gtk::RELIEF_NONE);
    entry->set_name("string_table_option:" + std::to_string(column) + ":" + std::to_string(i));
    if (auto* l = dynamic_cast<Gtk::Label*>(entry->get_child())) l->set_xalign(0);
    std::string name = names[i];
    connectHandler(entry->signal_clicked(), [this, popover, column, name] {
      popover->popdown();
      choose(column, name);
    });
    entries_[column].push_back(entry);
    list->pack_start(*entry, false, false);
  }
  const auto& createLabel = column == 0 ? options_.firstCreateLabel : options_.secondCreateLabel;
  auto* create = Gtk::manage(new Gtk::Button());
  withIcon(*create, "list-add-symbolic", createLabel);
  create->set_name("string_table_create:" + std::to_string(column));
  connectHandler(create->signal_clicked(), [this, popover, column] {
    popover->popdown();
    const auto& open = column == 0 ? options_.onFirstCreateEntry : options_.onSecondCreateEntry;
    if (open) open();
  });
  entries_[column].push_back(create);
  list->pack_start(*create, false, false);
  list->show_all();
  menu->add(*list);
  connectHandler(button->signal_clicked(), [popover, button] {
    // As wide as the field it drops from.
    popover->set_size_request(button->get_allocated_width(), -1);
    popover->popup();
  });
  menus_[column] = std::move(menu);
  return button;
}

void CustomStringTable::choose(int column, const std::string& name) {
  if (!options_.secondHeading) {
    // One column: the choice is a new row at once, and the drop-down is cleared.
    if (options_.onCreate) options_.onCreate(RowData{name, std::nullopt});
    return;
  }
  showChoice(column, name);
  if (firstChoice_ && secondChoice_ && options_.onCreate) options_.onCreate(RowData{*firstChoice_, *secondChoice_});
}

void CustomStringTable::showChoice(int column, const std::string& name) {
  auto* label = dynamic_cast<Gtk::Label*>(dynamic_cast<Gtk::Box*>(drops_[column]->get_child())->get_children().front());
  (column == 0 ? firstChoice_ : secondChoice_) = name;
  label->set_text(name);
  label->get_style_context()->remove_class("auth-secondary");
}

void CustomStringTable::keepChoice(int column, const std::optional<std::string>& name) {
  if (!name || !options_.secondHeading || (column != 0 && column != 1) || !drops_[column]) return;
  const auto& names = column == 0 ? options_.firstOptions : options_.secondOptions;
  if (std::find(names.begin(), names.end(), *name) == names.end()) return;
  showChoice(column, *name);
}

// ---- the roles and groups tabs ----

namespace profile {

template <class T>
std::optional<T> firstNamed(const std::map<Tsid, T>& all, const std::string& name) {
  for (const auto& [id, item] : all) {
    if (item.name == name) return item;
  }
  return std::nullopt;
}

}  // namespace profile

UserRoleTab::UserRoleTab(Kind kind, Tsid userId, std::shared_ptr<AuthControllerInternalBloc> bloc,
                         std::shared_ptr<const AuthenticationControllerLocalizations> l10n)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), kind_(kind), userId_(userId), bloc_(std::move(bloc)), l10n_(std::move(l10n)) {
  addClass(frame_, "auth-profile-frame");
  addClass(frame_, "auth-tab-frame");
  frame_.set_spacing(8);
  auto* head = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  setText(title_, kind_ == Kind::roles ? (*l10n_)->roles : (*l10n_)->groups, "title-medium", false);
  head->pack_start(title_, true, true);
  if (bloc_->service()->mayManage()) {
    add_ = Gtk::manage(new Gtk::Button((*l10n_)->add));
    add_->set_relief(Gtk::RELIEF_NONE);
    add_->set_name(kind_ == Kind::roles ? "roles_tab_add" : "groups_tab_add");
    connectHandler(add_->signal_clicked(), [this] { kind_ == Kind::roles ? openRoleSheet() : openGroupSheet(); });
    head->pack_end(*add_, false, false);
  }
  frame_.pack_start(*head, false, false);
  pack_start(frame_, true, true);
  subscription_ = bloc_->stream().listen([this](AuthControllerInternalState state) { render(state); });
}

UserRoleTab::~UserRoleTab() {
  if (subscription_) subscription_->cancel().ignore();
}

void UserRoleTab::openRoleSheet() {
  auto bloc = bloc_;
  auto controller = controller_;
  std::vector<std::string> taken;
  if (bloc_->state().isLoaded()) {
    for (const auto& [id, role] : bloc_->state().model.roles) taken.push_back(role.name);
  }
  showRoleCreationSideSheet(*this, controller_,
                            [bloc, controller] { bloc->add<AuthControllerInternalCreateFunctionalRole>(controller->text()); },
                            *l10n_, taken);
}

void UserRoleTab::openGroupSheet() {
  auto bloc = bloc_;
  auto controller = controller_;
  std::vector<std::string> taken;
  if (bloc_->state().isLoaded()) {
    for (const auto& [id, group] : bloc_->state().model.groups) taken.push_back(group.name);
  }
  showGroupCreationSideSheet(
      *this, controller_, [bloc, controller] { bloc->add<AuthControllerInternalCreateFunctionalGroup>(controller->text()); },
      *l10n_, taken);
}

CustomStringTableOptions UserRoleTab::rolesTable(const AuthControllerInternalBlocModel& m) {
  const auto& t = l10n_->texts();
  CustomStringTableOptions o;
  o.firstHeading = t.name;
  auto held = m.userToRoles.find(userId_);
  std::vector<Tsid> mine = held == m.userToRoles.end() ? std::vector<Tsid>{} : held->second;
  for (Tsid id : mine) {
    auto role = m.roles.find(id);
    // A link to a role the model lacks (the administrator role) is not shown.
    if (role != m.roles.end()) o.firstTexts.push_back(role->second.name);
  }
  for (const auto& [id, role] : m.roles) {
    if (std::find(mine.begin(), mine.end(), id) == mine.end()) o.firstOptions.push_back(role.name);
  }
  bool last = o.firstTexts.size() == 1;
  o.cannotDelete = [last](const RowData&) { return last; };
  std::string tip = t.cannotDeleteLastRole;
  o.tooltip = [tip](const RowData&) { return tip; };
  o.firstHint = t.role;
  o.firstCreateLabel = t.createRole;
  auto roles = m.roles;
  auto bloc = bloc_;
  Tsid user = userId_;
  o.onTrailing = [roles, bloc, user](const RowData& row) {
    if (auto role = profile::firstNamed(roles, row.first)) {
      bloc->add<AuthControllerInternalRemoveFunctionalRoleFromUser>(user, role->id);
    }
  };
  o.onCreate = [roles, bloc, user](const RowData& row) {
    if (auto role = profile::firstNamed(roles, row.first)) {
      bloc->add<AuthControllerInternalAssignFunctionalRoleToUser>(user, role->id);
    }
  };
  o.onFirstCreateEntry = [this] { openRoleSheet(); };
  return o;
}

CustomStringTableOptions UserRoleTab::groupsTable(const AuthControllerInternalBlocModel& m) {
  const auto& t = l10n_->texts();
  CustomStringTableOptions o;
  o.firstHeading = t.group;
  o.secondHeading = std::string(t.role);
  auto held = m.userToGroupsToRoles.find(userId_);
  if (held != m.userToGroupsToRoles.end()) {
    for (const auto& [groupId, roleIds] : held->second) {
      auto group = m.groups.find(groupId);
      if (group == m.groups.end()) continue;
      for (Tsid roleId : roleIds) {
        auto role = m.roles.find(roleId);
        if (role == m.roles.end()) continue;
        o.firstTexts.push_back(group->second.name);
        o.secondTexts.push_back(role->second.name);
      }
    }
  }
  for (const auto& [id, group] : m.groups) o.firstOptions.push_back(group.name);
  for (const auto& [id, role] : m.roles) o.secondOptions.push_back(role.name);
  o.firstHint = t.group;
  o.secondHint = t.role;
  o.firstCreateLabel = t.createGroup;
  o.secondCreateLabel = t.createRole;
  auto roles = m.roles;
  auto groups = m.groups;
  auto bloc = bloc_;
  Tsid user = userId_;
  o.onTrailing = [roles, groups, bloc, user](const RowData& row) {
    auto group = profile::firstNamed(groups, row.first);
    auto role = profile::firstNamed(roles, row.second.value_or(""));
    if (group && role) {
      bloc->add<AuthControllerInternalRemoveFunctionalRoleInFunctionalGroupFromUser>(user, group->id, role->id);
    }
  };
  o.onCreate = [roles, groups, bloc, user](const RowData& row) {
    auto group = profile::firstNamed(groups, row.first);
    auto role = profile::firstNamed(roles, row.second.value_or(""));
    if (group && role) bloc->add<AuthControllerInternalAssignFunctionalRoleInFunctionalGroupToUser>(user, group->id, role->id);
  };
  o.onFirstCreateEntry = [this] { openGroupSheet(); };
  o.onSecondCreateEntry = [this] { openRoleSheet(); };
  return o;
}

UserRoleTab::Selection UserRoleTab::select(const AuthControllerInternalState& state) const {
  Selection s;
  if (!state.isLoaded()) return s;
  const auto& m = state.model;
  s.loaded = true;
  s.editable = bloc_->service()->mayManage();
  s.roles = m.roles;
  if (kind_ == Kind::roles) {
    if (auto held = m.userToRoles.find(userId_); held != m.userToRoles.end()) s.userRoles = held->second;
  } else {
    s.groups = m.groups;
    if (auto held = m.userToGroupsToRoles.find(userId_); held != m.userToGroupsToRoles.end()) {
      s.userGroupsToRoles = held->second;
    }
  }
  return s;
}

void UserRoleTab::render(const AuthControllerInternalState& state) {
  // Changes of other users (or of what this tab does not show) leave the table, and a choice half made in it, alone.
  auto selection = select(state);
  if (shown_ && *shown_ == selection) return;
  shown_ = selection;
  std::optional<std::string> firstChoice, secondChoice;
  if (table_) {
    firstChoice = table_->choice(0);
    secondChoice = table_->choice(1);
    // Deleted while still in the window: its drop-down menus go first, while the window still holds them.
    delete table_;
    table_ = nullptr;
  }
  if (!state.isLoaded()) return;
  auto options = kind_ == Kind::roles ? rolesTable(state.model) : groupsTable(state.model);
  options.editable = selection.editable;
  table_ = new CustomStringTable(std::move(options));
  // A group and a role once chosen stay chosen after the pair is given, so more roles in that group take one choice.
  table_->keepChoice(0, firstChoice);
  table_->keepChoice(1, secondChoice);
  frame_.pack_start(*table_, true, true);
  table_->show_all();
}

// ---- the PIN change sheet ----

UpdatePinSideSheet::UpdatePinSideSheet(const AuthenticationControllerLocalizations& l10n)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      l10n_(l10n),
      current_(l10n->currentPinCode, true),
      next_(l10n->newPinCode, false),
      confirmation_(l10n->confirmPinCode, false),
      tip_(l10n->pinRequirements) {
  set_margin_start(24);
  set_margin_end(24);
  set_margin_top(8);
  current_.entry().set_name("update_pin_current");
  next_.entry().set_name("update_pin_new");
  confirmation_.entry().set_name("update_pin_confirmation");
  current_.onChanged = [this] { validate(); };
  next_.onChanged = [this] { validate(); };
  confirmation_.onChanged = [this] {
    confirmationTouched_ = true;
    validate();
  };
  pack_start(current_, false, false);
  pack_start(next_, false, false);
  pack_start(confirmation_, false, false);
  pack_start(tip_, false, false);
  validate();
}

bool UpdatePinSideSheet::valid() const {
  // A mistyped new PIN must not be stored: the confirmation is required, not only compared once typed.
  return requirementIsMet_ && !next_.text().empty() && next_.text() == confirmation_.text();
}

void UpdatePinSideSheet::validate() {
  auto pin = next_.text();
  requirementIsMet_ = pin.size() >= 4 && pin.size() <= 6;
  bool mismatch = confirmationTouched_ && (pin.empty() || pin != confirmation_.text());
  next_.setError(mismatch ? std::optional<std::string>("") : std::nullopt);
  confirmation_.setError(mismatch ? std::optional<std::string>(l10n_->pinCodesDoNotMatch) : std::nullopt);
  tip_.setMet(requirementIsMet_);
  if (onChanged) onChanged();
}

// ---- the profile ----

DefaultUserAvatar::DefaultUserAvatar(double size) : size_(size) {
  int side = static_cast<int>(std::lround(size));
  set_size_request(side, side);
  set_name("profile_avatar");
}

bool DefaultUserAvatar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  double r = size_ / 2;
  core::Color fill = core::mainTheme().colorScheme.outlineVariant;
  cr->set_source_rgba(fill.red() / 255.0, fill.green() / 255.0, fill.blue() / 255.0, fill.alpha() / 255.0);
  cr->arc(r, r, r, 0, 2 * M_PI);
  cr->fill();
  // The person: a head and the shoulders, in white, inside the circle.
  cr->save();
  cr->arc(r, r, r, 0, 2 * M_PI);
  cr->clip();
  cr->set_source_rgb(1, 1, 1);
  cr->arc(r, size_ * 0.38, size_ * 0.17, 0, 2 * M_PI);
  cr->fill();
  cr->arc(r, size_ * 0.98, size_ * 0.36, M_PI, 2 * M_PI);
  cr->fill();
  cr->restore();
  return true;
}

UserProfileScreen::UserProfileScreen(Tsid userId, UserProfileContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), userId_(userId), context_(std::move(context)) {
  installAuthScreensCss();
  set_border_width(24);
  spinner_.set_size_request(48, 48);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  spinner_.start();
  pack_start(spinner_, true, true);
  std::weak_ptr<bool> alive = alive_;
  auto management = context_.management;
  auto id = userId_;
  // Who is shown, then whether it is the signed-in user.
  management->getUser(id)
      .then([this, alive, management](std::optional<User> user) {
        return management->getCurrentUser().then([this, alive, user](std::optional<User> current) {
          if (!alive.lock()) return;
          ownProfile_ = current && user && current->id == user->id;
          show(user);
        });
      })
      .ignore();
}

UserProfileScreen::~UserProfileScreen() {
  *alive_ = false;
  if (clearDialog_) clearDialog_->hide();
  delete tab_;
}

bool UserProfileScreen::avatarShown() const { return avatar_ && avatar_->get_visible(); }

void UserProfileScreen::show(const std::optional<User>& user) {
  remove(spinner_);
  loaded_ = true;
  if (!user) {
    auto texts = std::make_shared<core::LoadedLocalizations>();
    texts->add(core::lookupCoreLocalizations(context_.locale));
    core::GenericMessageScreenOptions options;
    options.title = t().oops;
    options.message = t().userNotFound;
    auto* message = Gtk::manage(new core::GenericMessageScreen(options, *texts));
    message->set_name("profile_user_not_found");
    pack_start(*message, true, true);
    show_all();
    return;
  }
  auto* back = Gtk::manage(new Gtk::Button());
  back->set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  back->set_relief(Gtk::RELIEF_NONE);
  back->set_size_request(48, 48);
  back->set_halign(Gtk::ALIGN_START);
  back->set_name("profile_back");
  connectHandler(back->signal_clicked(), [this] {
    if (context_.onBack) context_.onBack();
  });
  pack_start(*back, false, false);
  pack_start(*header(*user), false, false);
  tabArea_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  pack_start(*tabArea_, true, true);
  show_all();
  selectTab(0);
}

Gtk::Widget* UserProfileScreen::header(const User& user) {
  auto* frame = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  addClass(*frame, "auth-profile-frame");
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 24));
  row->set_border_width(24);
  auto* avatar = Gtk::manage(new DefaultUserAvatar(143));
  avatar->set_valign(Gtk::ALIGN_END);
  avatar_ = avatar;
  row->pack_start(*avatar, false, false);
  // The avatar only when the header is wider than 600; the change waits for the allocation to end.
  connectHandler(frame->signal_size_allocate(), [avatar](Gtk::Allocation& a) {
    bool wide = a.get_width() > 600;
    if (wide == avatar->get_visible()) return;
    Glib::signal_idle().connect_once(sigc::track_obj([avatar, wide] { avatar->set_visible(wide); }, *avatar));
  });
  auto* names = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  names->set_valign(Gtk::ALIGN_END);
  auto* full = profile::styled(user.fullName(), "headline-large");
  addClass(*full, "bold");
  full->set_name("profile_full_name");
  auto* email = profile::styled(user.email, "body-large");
  email->set_ellipsize(Pango::ELLIPSIZE_END);
  addClass(*email, "auth-secondary");
  email->set_name("profile_email");
  names->pack_start(*full, false, false);
  names->pack_start(*email, false, false);
  row->pack_start(*names, true, true);
  if (ownProfile_) {
    pinButton_ = Gtk::manage(new Gtk::Button());
    withIcon(*pinButton_, "system-lock-screen-symbolic", t().changePinCode);
    pinButton_->set_name("profile_change_pin");
    connectHandler(pinButton_->signal_clicked(), [this] { openPinSheet(); });
  } else if (context_.management->mayManage()) {
    pinButton_ = Gtk::manage(new Gtk::Button());
    withIcon(*pinButton_, "system-lock-screen-symbolic", t().clearPinCode);
    pinButton_->set_name("profile_clear_pin");
    Tsid id = user.id;
    connectHandler(pinButton_->signal_clicked(), [this, id] { openClearPinDialog(id); });
  }
  if (pinButton_) {
    pinButton_->set_valign(Gtk::ALIGN_END);
    row->pack_end(*pinButton_, false, false);
  }
  frame->pack_start(*row, false, false);
  frame->pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
  auto* tabs = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
  rolesTab_ = Gtk::manage(new Gtk::ToggleButton(t().roles));
  groupsTab_ = Gtk::manage(new Gtk::ToggleButton(t().groups));
  int index = 0;
  for (auto* tab : {rolesTab_, groupsTab_}) {
    tab->set_size_request(120, -1);
    tab->set_relief(Gtk::RELIEF_NONE);
    tab->set_name(index == 0 ? "profile_tab_roles" : "profile_tab_groups");
    addClass(*tab, "auth-profile-tab");
    connectHandler(tab->signal_clicked(), [this, index] { selectTab(index); });
    tabs->pack_start(*tab, false, false);
    ++index;
  }
  frame->pack_start(*tabs, false, false);
  return frame;
}

void UserProfileScreen::selectTab(int index) {
  if (switching_) return;
  // The buttons mirror the selection; the clicks that this makes are not new choices.
  switching_ = true;
  rolesTab_->set_active(index == 0);
  groupsTab_->set_active(index == 1);
  switching_ = false;
  if (index == shownTab_) return;
  shownTab_ = index;
  if (tab_) {
    tabArea_->remove(*tab_);
    delete tab_;
  }
  // A new tab, with a new text controller.
  if (index == 0) {
    tab_ = new UserRolesTab(userId_, context_.bloc, context_.l10n);
  } else {
    tab_ = new UserGroupsTab(userId_, context_.bloc, context_.l10n);
  }
  tab_->set_name(index == 0 ? "profile_roles_tab" : "profile_groups_tab");
  tabArea_->pack_start(*tab_, true, true);
  tab_->show_all();
}

void UserProfileScreen::openPinSheet() {
  auto* sheet = Gtk::manage(new UpdatePinSideSheet(*context_.l10n));
  sheet->set_name("update_pin_sheet");
  pinSheet_ = sheet;
  // A text button beside the filled "Update code", as the dialogs' Cancel.
  auto* cancel = Gtk::manage(new Gtk::Button(t().cancel));
  addClass(*cancel, "text-button");
  cancel->set_name("update_pin_cancel");
  connectHandler(cancel->signal_clicked(), [this] { pinSheetHandle_.close(); });
  auto* confirm = Gtk::manage(new core::PrimaryButton(t().updateCode));
  confirm->set_name("update_pin_confirm");
  pinConfirm_ = confirm;
  sheet->onChanged = [this, sheet, confirm] {
    if (sheet->valid()) {
      confirm->setOnPressed([this] { updatePin(); });
    } else {
      confirm->setOnPressed({});
    }
  };
  sheet->onChanged();
  core::SideSheetOptions options;
  options.header = profile::styled(t().pinCode, "title-large");
  options.body = sheet;
  options.cancelAction = cancel;
  options.confirmAction = confirm;
  options.closeButtonKey = "update_pin_close";
  options.width = 400;
  std::weak_ptr<bool> alive = alive_;
  options.onDismiss = [this, alive] {
    if (!alive.lock()) return;
    pinSheet_ = nullptr;
    pinConfirm_ = nullptr;
  };
  pinSheetHandle_ = core::showModalSideSheet(*this, options);
}

void UserProfileScreen::updatePin() {
  if (!pinSheet_ || !pinSheet_->valid()) return;
  std::string current = pinSheet_->current().text();
  std::string next = pinSheet_->next().text();
  std::string confirmation = pinSheet_->confirmation().text();
  // The sheet closes at once; the answer follows as a message.
  pinSheetHandle_.close();
  std::weak_ptr<bool> alive = alive_;
  auto change = context_.changePinCode;
  auto l10n = context_.l10n;
  [](UserProfileScreen* self, std::weak_ptr<bool> alive,
     std::function<platform::async::Future<PinChangeResult>(std::string, std::string, std::string)> change,
     std::shared_ptr<const AuthenticationControllerLocalizations> l10n, std::string current, std::string next,
     std::string confirmation) -> platform::async::Future<void> {
    PinChangeResult result = PinChangeResult::failed;
    try {
      auto changing = change(current, next, confirmation);
      result = co_await changing;
    } catch (const std::exception&) {
      // An unreachable backend: the change failed.
    }
    if (!alive.lock()) co_return;
    const auto& t = l10n->texts();
    switch (result) {
      case PinChangeResult::changed: self->message(t.pinChanged, true); break;
      case PinChangeResult::currentIncorrect: self->message(t.currentPinIncorrect, false); break;
      case PinChangeResult::delayed: self->message(t.pinLockedFor, false); break;
      // The session ends: the sign-in screen that follows says why.
      case PinChangeResult::exhausted: break;
      default: self->message(t.pinChangeFailed, false); break;
    }
  }(this, alive, change, l10n, current, next, confirmation)
      .ignore();
}

void UserProfileScreen::openClearPinDialog(Tsid userId) {
  clearDialog_ = std::make_unique<Gtk::Dialog>(t().clearPinCode, true);
  auto* dialog = clearDialog_.get();
  platform::ui::presentModalDialog(*dialog, this);
  dialog->set_name("clear_pin_dialog");
  auto* text = profile::styled(t().clearPinQuestion, "body-medium");
  text->set_line_wrap(true);
  text->set_margin_start(24);
  text->set_margin_end(24);
  text->set_margin_top(12);
  text->set_margin_bottom(12);
  dialog->get_content_area()->pack_start(*text, true, true);
  auto* cancel = dialog->add_button(t().cancel, Gtk::RESPONSE_CANCEL);
  cancel->set_name("clear_pin_cancel");
  auto* confirm = Gtk::manage(new core::PrimaryButton(t().confirm));
  confirm->set_name("clear_pin_confirm");
  dialog->add_action_widget(*confirm, Gtk::RESPONSE_NONE);
  platform::ui::setDialogDefault(*dialog, *confirm);
  std::weak_ptr<bool> alive = alive_;
  auto reset = context_.resetPinCode;
  auto l10n = context_.l10n;
  confirm->setOnPressed([this, alive, reset, l10n, userId] {
    // The dialog stays open while the request runs.
    reset(userId)
        .then([this, alive, l10n](bool cleared) {
          if (!alive.lock() || !clearDialog_ || !clearDialog_->get_visible()) return;
          message(cleared ? l10n->texts().pinCleared : l10n->texts().pinClearFailed, cleared);
          clearDialog_->hide();
        })
        .ignore();
  });
  connectHandler(dialog->signal_response(), [dialog](int response) {
    if (response == Gtk::RESPONSE_CANCEL || response == Gtk::RESPONSE_DELETE_EVENT) dialog->hide();
  });
  dialog->show_all();
}

void UserProfileScreen::message(const std::string& text, bool success) {
  if (!platform::ui::OverlayHost::of(*this)) return;
  core::FloatingSnackBar::showWithType(*this, text, success ? core::SnackBarType::success : core::SnackBarType::error);
}

}  // namespace veltra::authentication_controller
