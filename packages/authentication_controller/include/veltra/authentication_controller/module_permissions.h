#pragma once
// The access button of an application card and its "Manage access" side sheet: the users, each with a module
// permission chosen in a small menu, and a field that finds a user to add with a permission. The sheet chooses
// labels and logs; it stores nothing.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/authentication_controller/auth_controller_internal_bloc.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::authentication_controller {

struct ModulePermissionsTexts {
  std::string manageAccess, addUser, access, write, removePermission;
  static const ModulePermissionsTexts& of(bool portuguese);
};

// The users whose "first last", lower-cased, holds the typed text lower-cased, in the list's order; none for an
// empty text. Neither trimmed nor folded: a plain letter does not find an accented one.
std::vector<User> moduleUserSuggestions(const std::vector<User>& users, const std::string& typed);
// The users the sheet lists: the loaded model's, in its order; none while it loads.
std::vector<User> moduleUsersOf(const AuthControllerInternalState& state);
// "Add <permission> permission for <user>", the permission empty when none was chosen.
std::string addUserPermissionLogLine(const std::string& permission, const User& user);

// The chosen option's label and an arrow; a tap opens the menu "Write", "Access", "Remove permission".
class ModulePermissionsOptions : public Gtk::EventBox {
 public:
  ModulePermissionsOptions(const ModulePermissionsTexts& texts, std::function<void()> onAccess,
                           std::function<void()> onWrite);
  ~ModulePermissionsOptions() override;
  const std::string& shownLabel() const { return shown_; }
  bool menuOpen() const;
  void toggleMenu();
  // Menu entry 0 "Write", 1 "Access", 2 "Remove permission", as a click does.
  void choose(int entry);
  Gtk::Popover* menu() const { return menu_; }

 private:
  const ModulePermissionsTexts& t_;
  std::function<void()> onAccess_, onWrite_;
  std::string shown_;
  Gtk::Box box_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Label label_;
  Gtk::Popover* menu_ = nullptr;
  // Outside a window's host the options keep their own menu.
  std::unique_ptr<Gtk::Popover> ownMenu_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class AddUserPermissionsAutocomplete : public Gtk::Box {
 public:
  AddUserPermissionsAutocomplete(std::vector<User> users, const ModulePermissionsTexts& texts);
  ~AddUserPermissionsAutocomplete() override;
  Gtk::Entry& field() { return field_; }
  Gtk::Button& addButton() { return add_; }
  ModulePermissionsOptions& options() { return *options_; }
  const std::optional<User>& selectedUser() const { return selected_; }
  const std::string& chosenPermission() const { return permission_; }
  // The suggestions shown under the field for its text.
  const std::vector<User>& suggestions() const { return suggestions_; }
  void pick(std::size_t suggestion);
  void setUsers(std::vector<User> users);
  // The suggestions' panel, laid over what follows the field by the sheet's body.
  Gtk::Box& suggestionsPanel() { return panel_; }

 private:
  void refreshSuggestions();
  std::vector<User> users_;
  std::vector<User> suggestions_;
  std::optional<User> selected_;
  std::string permission_;
  bool picking_ = false;
  platform::logging::Logger logger_{"Add User Permissions"};
  Gtk::Box fieldFrame_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Entry field_;
  ModulePermissionsOptions* options_ = nullptr;
  Gtk::Button add_;
  Gtk::Box panel_{Gtk::ORIENTATION_VERTICAL, 0};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The sheet's body: the add field, the heading "Access" and one row per user with its options.
class ModulePermissionsWidget : public Gtk::Overlay {
 public:
  ModulePermissionsWidget(std::shared_ptr<AuthControllerInternalBloc> bloc, bool portuguese);
  ~ModulePermissionsWidget() override;
  AddUserPermissionsAutocomplete& addField() { return add_; }
  // The listed users' names and the options beside them, in order.
  std::vector<std::pair<std::string, ModulePermissionsOptions*>> rows() const { return rows_; }

 private:
  void render(const AuthControllerInternalState& state);
  std::shared_ptr<AuthControllerInternalBloc> bloc_;
  const ModulePermissionsTexts& t_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 0};
  AddUserPermissionsAutocomplete add_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL, 0};
  std::vector<std::pair<std::string, ModulePermissionsOptions*>> rows_;
  std::vector<User> shownUsers_;
  bool drawn_ = false;
  std::optional<platform::async::StreamSubscription> subscription_;
};

// The card's access button: 40 x 40, filled, always enabled; it opens the sheet over its window.
class ModulePermissionsButton : public Gtk::Button {
 public:
  ModulePermissionsButton(std::function<std::shared_ptr<AuthenticationManagementServicePrivate>()> management,
                          bool portuguese, const std::string& key);
  void open();
  ModulePermissionsWidget* panel() const { return panel_; }
  const core::SideSheetHandle* sheet() const { return sheet_ ? &*sheet_ : nullptr; }

 private:
  std::function<std::shared_ptr<AuthenticationManagementServicePrivate>()> management_;
  bool portuguese_;
  ModulePermissionsWidget* panel_ = nullptr;
  std::optional<core::SideSheetHandle> sheet_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::authentication_controller
