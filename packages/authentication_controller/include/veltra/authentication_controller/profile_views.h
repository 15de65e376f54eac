#pragma once
// The user profile: the header with the PIN action, the roles and groups tabs with their text tables, the role and
// group creation sheets and the PIN change sheet. Role and group edits and clearing another user's PIN are offered
// to administrators of the tenant only (the services refuse them to anybody else as well).

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/spinner.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/authentication_controller/auth_controller_internal_bloc.h"
#include "veltra/authentication_controller/auth_screens.h"
#include "veltra/authentication_controller/authentication_service.h"
#include "veltra/authentication_controller/localizations.h"
#include "veltra/core/shared/l10n/locale.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/dialogs.h"

namespace veltra::authentication_controller {

// Enabled while the typed name has `shortest` to `longest` UTF-16 units and is none of the taken names (compared
// in lower case); pressing it confirms, then closes the sheet.
class ConfirmButton : public core::PrimaryButton {
 public:
  ConfirmButton(std::shared_ptr<core::TextController> controller, const std::vector<std::string>& takenNames,
                const std::string& label, std::function<void()> onConfirm, int shortest = 3, int longest = 255);
  ~ConfirmButton() override;
  bool active() const { return active_; }
  // How the sheet around the button is closed.
  std::function<void()> closeSheet;

 private:
  bool accepts(const std::string& text) const;
  void redraw();
  std::shared_ptr<core::TextController> controller_;
  std::vector<std::string> taken_;
  std::function<void()> onConfirm_;
  int shortest_;
  int longest_;
  bool active_ = false;
  std::uint64_t listener_ = 0;
};

// Opens the creation sheet of a role ("Create role") or a group ("Create group") on the cleared controller; its
// "Create" runs onCreate, which reads the name from the controller, and stays disabled for a taken name. Enter
// confirms, Escape cancels.
core::SideSheetHandle showRoleCreationSideSheet(Gtk::Widget& context, std::shared_ptr<core::TextController> controller,
                                                std::function<void()> onCreate,
                                                const AuthenticationControllerLocalizations& l10n,
                                                std::vector<std::string> takenNames = {});
core::SideSheetHandle showGroupCreationSideSheet(Gtk::Widget& context, std::shared_ptr<core::TextController> controller,
                                                 std::function<void()> onCreate,
                                                 const AuthenticationControllerLocalizations& l10n,
                                                 std::vector<std::string> takenNames = {});

struct RowData {
  std::string first;
  std::optional<std::string> second;
  friend bool operator==(const RowData&, const RowData&) = default;
};

struct CustomStringTableOptions {
  std::string firstHeading;
  std::optional<std::string> secondHeading;  // none: one column
  std::vector<std::string> firstTexts;
  std::vector<std::string> secondTexts;
  const char* trailingIcon = "user-trash-symbolic";
  std::function<void(const RowData&)> onTrailing;
  std::function<void(const RowData&)> onCreate;
  std::vector<std::string> firstOptions;
  std::vector<std::string> secondOptions;
  std::string firstHint;
  std::string secondHint;
  std::string firstCreateLabel;
  std::string secondCreateLabel;
  std::function<void()> onFirstCreateEntry;
  std::function<void()> onSecondCreateEntry;
  std::function<bool(const RowData&)> cannotDelete;
  std::function<std::string(const RowData&)> tooltip;
  // Without it the table shows its rows only: no delete buttons and no creation row.
  bool editable = true;
};

// A heading row, one row per text (and its delete button) and a creation row of drop-downs.
class CustomStringTable : public Gtk::Grid {
 public:
  explicit CustomStringTable(CustomStringTableOptions options);
  std::size_t rowCount() const { return options_.firstTexts.size(); }
  // The delete button of a row, the drop-down button of a column (0, 1), and the open drop-down's entries.
  Gtk::Button* deleteButton(std::size_t row) const;
  Gtk::Button* dropDown(int column) const;
  std::vector<Gtk::Button*> dropDownEntries(int column) const;
  std::optional<std::string> choice(int column) const { return column == 0 ? firstChoice_ : secondChoice_; }
  // Puts back a choice of a two-column table made before it was built again, while the name is still offered;
  // the creation callback does not run for it.
  void keepChoice(int column, const std::optional<std::string>& name);

 private:
  Gtk::Button* makeDropDown(int column);
  void choose(int column, const std::string& name);
  void showChoice(int column, const std::string& name);
  CustomStringTableOptions options_;
  std::vector<Gtk::Button*> deletes_;
  Gtk::Button* drops_[2] = {nullptr, nullptr};
  std::unique_ptr<Gtk::Popover> menus_[2];
  std::vector<Gtk::Button*> entries_[2];
  std::optional<std::string> firstChoice_, secondChoice_;
};

// The roles of a user (tab 0) or the user's roles within groups (tab 1), following the container.
class UserRoleTab : public Gtk::Box {
 public:
  enum class Kind { roles, groups };
  UserRoleTab(Kind kind, Tsid userId, std::shared_ptr<AuthControllerInternalBloc> bloc,
              std::shared_ptr<const AuthenticationControllerLocalizations> l10n);
  ~UserRoleTab() override;
  CustomStringTable* table() const { return table_; }
  Gtk::Button* addButton() const { return add_; }
  const std::shared_ptr<core::TextController>& controller() const { return controller_; }

 private:
  // What the tab shows of the container's state: the table is built again only when it changes.
  struct Selection {
    bool loaded = false;
    bool editable = false;
    std::map<Tsid, FunctionalRole> roles;
    std::map<Tsid, FunctionalGroup> groups;
    std::vector<Tsid> userRoles;
    std::map<Tsid, std::vector<Tsid>> userGroupsToRoles;
    friend bool operator==(const Selection&, const Selection&) = default;
  };
  Selection select(const AuthControllerInternalState& state) const;
  void render(const AuthControllerInternalState& state);
  CustomStringTableOptions rolesTable(const AuthControllerInternalBlocModel& m);
  CustomStringTableOptions groupsTable(const AuthControllerInternalBlocModel& m);
  void openRoleSheet();
  void openGroupSheet();

  Kind kind_;
  Tsid userId_;
  std::shared_ptr<AuthControllerInternalBloc> bloc_;
  std::shared_ptr<const AuthenticationControllerLocalizations> l10n_;
  std::shared_ptr<core::TextController> controller_ = std::make_shared<core::TextController>();
  Gtk::Box frame_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label title_;
  Gtk::Button* add_ = nullptr;
  CustomStringTable* table_ = nullptr;
  std::optional<Selection> shown_;
  std::optional<platform::async::StreamSubscription> subscription_;
};

class UserRolesTab : public UserRoleTab {
 public:
  UserRolesTab(Tsid userId, std::shared_ptr<AuthControllerInternalBloc> bloc,
               std::shared_ptr<const AuthenticationControllerLocalizations> l10n)
      : UserRoleTab(Kind::roles, userId, std::move(bloc), std::move(l10n)) {}
};

class UserGroupsTab : public UserRoleTab {
 public:
  UserGroupsTab(Tsid userId, std::shared_ptr<AuthControllerInternalBloc> bloc,
                std::shared_ptr<const AuthenticationControllerLocalizations> l10n)
      : UserRoleTab(Kind::groups, userId, std::move(bloc), std::move(l10n)) {}
};

// The three PIN fields of the change sheet and the PIN rule.
class UpdatePinSideSheet : public Gtk::Box {
 public:
  explicit UpdatePinSideSheet(const AuthenticationControllerLocalizations& l10n);
  PinCodeTextFormField& current() { return current_; }
  PinCodeTextFormField& next() { return next_; }
  PinCodeTextFormField& confirmation() { return confirmation_; }
  PinCodeRequirementsTip& tip() { return tip_; }
  bool requirementIsMet() const { return requirementIsMet_; }
  // The new PIN keeps the rule and the confirmation, once typed, equals it.
  bool valid() const;
  std::function<void()> onChanged;

 private:
  void validate();
  const AuthenticationControllerLocalizations& l10n_;
  PinCodeTextFormField current_, next_, confirmation_;
  PinCodeRequirementsTip tip_;
  bool requirementIsMet_ = false;
  bool confirmationTouched_ = false;
};

struct UserProfileContext {
  std::shared_ptr<AuthenticationManagementServicePrivate> management;
  std::shared_ptr<AuthControllerInternalBloc> bloc;
  // The authentication service's PIN change (current, new, confirmation) and clearing of another user's PIN.
  std::function<platform::async::Future<PinChangeResult>(std::string, std::string, std::string)> changePinCode;
  std::function<platform::async::Future<bool>(Tsid)> resetPinCode;
  std::shared_ptr<const AuthenticationControllerLocalizations> l10n;
  core::Locale locale{"en", "GB"};
  // Shared with the pages it was pushed from or pushes: it ends with the last page that holds it.
  std::function<void()> onBack;
};

class UserProfileScreen : public Gtk::Box {
 public:
  UserProfileScreen(Tsid userId, UserProfileContext context);
  ~UserProfileScreen() override;
  bool loaded() const { return loaded_; }
  bool ownProfile() const { return ownProfile_; }
  bool avatarShown() const;
  // The PIN action of the header ("Change PIN code" or "Clear PIN code"); none when there is none to offer.
  Gtk::Button* pinButton() const { return pinButton_; }
  Gtk::ToggleButton* tabButton(int index) const { return index == 0 ? rolesTab_ : groupsTab_; }
  UserRoleTab* tab() const { return tab_; }
  // The open PIN change sheet and its confirm button, the open clear-PIN dialog.
  UpdatePinSideSheet* pinSheet() const { return pinSheet_; }
  core::PrimaryButton* pinConfirm() const { return pinConfirm_; }
  Gtk::Dialog* clearPinDialog() const { return clearDialog_.get(); }

 private:
  void show(const std::optional<User>& user);
  Gtk::Widget* header(const User& user);
  void selectTab(int index);
  void openPinSheet();
  void updatePin();
  void openClearPinDialog(Tsid userId);
  void message(const std::string& text, bool success);
  const AuthenticationControllerTexts& t() const { return context_.l10n->texts(); }

  Tsid userId_;
  UserProfileContext context_;
  bool loaded_ = false;
  bool ownProfile_ = false;
  Gtk::Spinner spinner_;
  Gtk::Widget* avatar_ = nullptr;
  Gtk::Button* pinButton_ = nullptr;
  Gtk::ToggleButton* rolesTab_ = nullptr;
  Gtk::ToggleButton* groupsTab_ = nullptr;
  Gtk::Box* tabArea_ = nullptr;
  UserRoleTab* tab_ = nullptr;
  int shownTab_ = -1;
  bool switching_ = false;
  UpdatePinSideSheet* pinSheet_ = nullptr;
  core::PrimaryButton* pinConfirm_ = nullptr;
  core::SideSheetHandle pinSheetHandle_;
  std::unique_ptr<Gtk::Dialog> clearDialog_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The circle of the theme's outline-variant colour with a white person in it.
class DefaultUserAvatar : public Gtk::DrawingArea {
 public:
  explicit DefaultUserAvatar(double size);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  double size_;
};

}  // namespace veltra::authentication_controller
