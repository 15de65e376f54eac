#pragma once
// The administration of users, functional roles and functional groups: the management view with its three tabs,
// the role and group details pages, and the rows and menus they share. Every change is posted to the users-and-roles
// container; the pages redraw from the model it publishes and show why a change was refused. Changes are offered
// to administrators of the tenant only (the management service refuses them to anybody else as well).

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/authentication_controller/auth_controller_internal_bloc.h"
#include "veltra/authentication_controller/localizations.h"
#include "veltra/core/shared/l10n/locale.h"
#include "veltra/core/shared/widgets/dialogs.h"

namespace veltra::core {
class SearchBarWidget;
class LoadedLocalizations;
}  // namespace veltra::core

namespace veltra::authentication_controller {

// The words of the management pages, in English and Portuguese.
struct ManagementTexts {
  std::string management, users, roles, groups, search, create, roleName, groupName, members, seeDetails, edit,
      deleteLabel, createRole, createGroup, name, cancel, confirm, save, firstName, lastName, email, roleNotFound,
      groupNotFound, badRoleAddress, badGroupAddress, userList, userListSubtitle, groupMembers, groupMembersSubtitle,
      removeUser, removeUserFromRole, removeUserFromGroup, deleteRole, deleteRoleQuestion, deleteGroup,
      deleteGroupQuestion, editRole, removeFromGroup, group, role, loadFailed, tryAgain, back, add, addUser;
  static const ManagementTexts& of(bool portuguese);
};

struct ManagementContext {
  std::shared_ptr<AuthControllerInternalBloc> bloc;
  bool portuguese = false;
  // The pages of a role, a group and a user, given the same container; the page before.
  std::function<void(Tsid)> openRole, openGroup, openUser;
  // The window shows one page at a time and each page pushed over another is given its container: the container
  // ends with the last page that holds it, never closed by one page while another still sends to it.
  std::function<void()> onBack;
  // The tab last shown, kept across the management page's rebuilds: back from a role's page shows the roles again.
  std::shared_ptr<int> shownTab;
};

// The name of a page, or the field that renames it: Enter, or leaving the focused field, submits its text.
class EditableScreenName : public Gtk::Box {
 public:
  EditableScreenName(std::shared_ptr<core::TextController> controller, std::function<void(std::string)> onSubmit);
  ~EditableScreenName() override;
  void show(const std::string& name, bool editing);
  // Leaving the field from now on submits nothing.
  void stopEditing();
  bool editing() const { return editing_; }
  Gtk::Entry& entry() { return entry_; }
  Gtk::Label& label() { return label_; }

 private:
  void submit(const std::string& text);
  std::shared_ptr<core::TextController> controller_;
  std::function<void(std::string)> onSubmit_;
  Gtk::Label label_;
  Gtk::Entry entry_;
  std::uint64_t listener_ = 0;
  bool editing_ = false;
  bool submitting_ = false;
  sigc::connection focusLeft_;
};

// A drop-down of named entries, some of which may be disabled; choosing one calls back with its index.
class ChoiceDropDown : public Gtk::MenuButton {
 public:
  struct Entry {
    std::string label;
    bool enabled = true;
  };
  ChoiceDropDown(std::vector<Entry> entries, std::optional<std::size_t> selected, std::function<void(std::size_t)> onChoose);
  std::optional<std::size_t> selected() const { return selected_; }
  // The buttons of the drop-down's entries (shown once it is open).
  const std::vector<Gtk::Button*>& entryButtons() const { return buttons_; }

 private:
  std::vector<Entry> entries_;
  std::optional<std::size_t> selected_;
  std::function<void(std::size_t)> onChoose_;
  Gtk::Label* shown_ = nullptr;
  Gtk::Popover* popover_ = nullptr;
  std::vector<Gtk::Button*> buttons_;
};

// A button that opens a small menu of actions; pressing it again closes the menu.
class ActionsMenu : public Gtk::MenuButton {
 public:
  struct Item {
    std::string label;
    std::string key;
    std::function<void()> action;
    bool danger = false;
    const char* icon = nullptr;
  };
  ActionsMenu(std::string key, std::vector<Item> items);
  Gtk::Button* item(const std::string& key) const;

 private:
  Gtk::Popover* popover_ = nullptr;
  std::vector<std::pair<std::string, Gtk::Button*>> items_;
};

// The user list's heading: one "Name" column, or first name, last name and e-mail.
class UserListHeader : public Gtk::Box {
 public:
  UserListHeader(bool singleColumn, const ManagementTexts& texts);
};

// A user with the default avatar, the name (and a subtitle) or three columns, and a trailing control.
class UserListRow : public Gtk::Box {
 public:
  UserListRow(const User& user, std::optional<std::string> subtitle, Gtk::Widget* trailing, bool singleColumn,
              int leadingWidth, int trailingWidth);
};

// A heading row and a row of one or two texts with a trailing control, 56 high.
class HeadingRow : public Gtk::Box {
 public:
  HeadingRow(const std::string& first, std::optional<std::string> second);
};
class CustomTableRow : public Gtk::Box {
 public:
  CustomTableRow(const std::string& first, std::optional<std::string> second, Gtk::Widget* trailing);
};

// One tab of the management view: its title, search, "Create" and its list.
class ManagementTab : public Gtk::Box {
 public:
  enum class Kind { users, roles, groups };
  ManagementTab(Kind kind, ManagementContext context);
  ~ManagementTab() override;
  Kind kind() const { return kind_; }
  bool loaded() const { return loaded_; }
  core::SearchBarWidget& search() { return *searchBar_; }
  Gtk::Button* createButton() const { return create_; }
  // The shown items' names (a user's first and last name), in order.
  const std::vector<std::string>& shownNames() const { return shownNames_; }
  // The shown row's count column ("3 Members"), none for users or an item not shown.
  std::optional<std::string> countText(Tsid id) const;
  // The open creation sheet's name field and confirm button.
  core::SideSheetHandle creationSheet() const { return sheet_; }

 private:
  void render(const AuthControllerInternalState& state);
  void fill();
  void openCreationSheet();
  void confirmDelete(Tsid id, const std::string& name);
  std::vector<std::string> takenNames() const;

  Kind kind_;
  ManagementContext context_;
  const ManagementTexts& t_;
  bool manage_ = false;
  bool loaded_ = false;
  std::shared_ptr<core::LoadedLocalizations> coreTexts_;
  std::shared_ptr<core::TextController> searchText_ = std::make_shared<core::TextController>();
  std::shared_ptr<core::TextController> nameText_ = std::make_shared<core::TextController>();
  std::uint64_t searchListener_ = 0;
  AuthControllerInternalBlocModel model_;
  std::vector<std::string> shownNames_;
  std::map<Tsid, std::string> counts_;
  Gtk::Label title_;
  core::SearchBarWidget* searchBar_ = nullptr;
  Gtk::Button* create_ = nullptr;
  Gtk::Spinner spinner_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box frame_{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<Gtk::Box> list_;
  core::SideSheetHandle sheet_;
  std::optional<platform::async::StreamSubscription> subscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The title, the Users, Roles and Groups tabs and the shown tab; why a change was refused; a failed loading
// with its retry.
class AuthControllerManagementView : public Gtk::Box {
 public:
  explicit AuthControllerManagementView(ManagementContext context);
  ~AuthControllerManagementView() override;
  Gtk::ToggleButton& tabButton(int index) { return *tabs_[index]; }
  ManagementTab* tab() const { return tab_; }
  int shownTab() const { return shown_; }
  // The last refusal told (empty when none).
  std::string message() const { return message_.get_text(); }
  void selectTab(int index);

 private:
  ManagementContext context_;
  const ManagementTexts& t_;
  Gtk::Label title_;
  Gtk::ToggleButton* tabs_[3] = {nullptr, nullptr, nullptr};
  Gtk::Box tabArea_{Gtk::ORIENTATION_VERTICAL};
  ManagementTab* tab_ = nullptr;
  int shown_ = -1;
  bool switching_ = false;
  Gtk::Label message_;
  Gtk::Box failed_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Label failedText_;
  Gtk::Button retry_;
  std::optional<platform::async::StreamSubscription> states_, failures_;
};

// The page of one role or one group: the editable name, the search, "Edit" and delete, and its users. A role lists
// the users holding it outside every group; a group one row per role a member holds in it.
class DetailsScreen : public Gtk::Box {
 public:
  enum class Kind { role, group };
  // `id` as the address gives it: the thirteen characters of an id, or its decimal digits.
  DetailsScreen(Kind kind, const std::string& id, ManagementContext context);
  ~DetailsScreen() override;
  bool loaded() const { return loaded_; }
  EditableScreenName* name() const { return name_; }
  Gtk::Button* editButton() const { return edit_; }
  Gtk::Button* deleteButton() const { return delete_; }
  // The listed rows: the user's name, and for a group the role held there.
  struct ShownRow {
    Tsid userId;
    std::string name;
    std::optional<std::string> role;
    std::optional<Tsid> roleId;
    friend bool operator==(const ShownRow&, const ShownRow&) = default;
  };
  const std::vector<ShownRow>& rows() const { return rows_; }
  // The row's trailing control: the remove button of a role's user, the options menu of a group's member.
  Gtk::Button* rowControl(std::size_t row) const { return row < controls_.size() ? controls_[row] : nullptr; }
  // The open edit-role sheet's role drop-down and its "Save".
  ChoiceDropDown* roleDropDown() const { return roleDropDown_; }
  Gtk::Button* saveRoleButton() const { return saveRole_; }
  // A role's "Add" and its open sheet: the drop-down of the users who may be given the role, and "Confirm".
  Gtk::Button* addButton() const { return add_; }
  ChoiceDropDown* userDropDown() const { return userDropDown_; }
  Gtk::Button* confirmAddButton() const { return confirmAdd_; }
  std::string message() const { return message_.get_text(); }

 private:
  void render(const AuthControllerInternalState& state);
  void buildPage();
  void fillList();
  void showStatus(Gtk::Widget* widget);
  void rename(std::string text);
  void confirmDelete();
  void confirmRemove(const ShownRow& row);
  void openEditRoleSheet(const ShownRow& row);
  void openAddUserSheet();

  Kind kind_;
  std::optional<Tsid> id_;
  ManagementContext context_;
  const ManagementTexts& t_;
  bool manage_ = false;
  bool loaded_ = false;
  bool editMode_ = false;
  std::shared_ptr<core::LoadedLocalizations> coreTexts_;
  std::shared_ptr<core::TextController> searchText_ = std::make_shared<core::TextController>();
  std::shared_ptr<core::TextController> nameText_ = std::make_shared<core::TextController>();
  std::uint64_t searchListener_ = 0;
  AuthControllerInternalState state_;
  Gtk::Label message_;
  // The spinner, "not found" or the bad address; else the page with its bar and card.
  Gtk::Box status_{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<Gtk::Widget> statusWidget_;
  Gtk::Box page_{Gtk::ORIENTATION_VERTICAL, 16};
  Gtk::ScrolledWindow scroll_;
  Gtk::Box card_{Gtk::ORIENTATION_VERTICAL, 8};
  std::unique_ptr<Gtk::Box> list_;
  EditableScreenName* name_ = nullptr;
  Gtk::Button* edit_ = nullptr;
  Gtk::Button* delete_ = nullptr;
  Gtk::Button* add_ = nullptr;
  ChoiceDropDown* userDropDown_ = nullptr;
  Gtk::Button* confirmAdd_ = nullptr;
  std::optional<Tsid> chosenUser_;
  std::vector<ShownRow> rows_;
  std::vector<Gtk::Button*> controls_;
  ChoiceDropDown* roleDropDown_ = nullptr;
  Gtk::Button* saveRole_ = nullptr;
  std::optional<Tsid> chosenRole_;
  core::SideSheetHandle sheet_;
  std::optional<platform::async::StreamSubscription> states_, failures_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class RoleDetailsScreen : public DetailsScreen {
 public:
  RoleDetailsScreen(const std::string& id, ManagementContext context)
      : DetailsScreen(Kind::role, id, std::move(context)) {}
};

class GroupDetailsScreen : public DetailsScreen {
 public:
  GroupDetailsScreen(const std::string& id, ManagementContext context)
      : DetailsScreen(Kind::group, id, std::move(context)) {}
};

}  // namespace veltra::authentication_controller
