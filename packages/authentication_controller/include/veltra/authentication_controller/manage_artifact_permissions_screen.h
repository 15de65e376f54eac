#pragma once
// The permissions of an artifact and of the artifacts associated with it: a header (back, the artifact's name, a
// "Public" chip, Save), then two tabs (users; roles and groups), each with the picker that adds receivers, the main
// artifact's table of its receivers with a view, edit and share box each and the all-receivers selectors, and, when
// there are any, the associated contents in a searchable tree table. Back leaves at once; unsaved edits are dropped.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/treestore.h>
#include <gtkmm/treeview.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/authentication_controller/manage_artifact_permissions_bloc.h"
#include "veltra/core/shared/widgets/multi_select_popover.h"

namespace veltra::core {
class IconLabel;
class PrimaryButton;
class OneValueFilterView;
class SearchWidget;
}  // namespace veltra::core

namespace veltra::authentication_controller {

enum class ArtifactsPermissionsTabs { users, rolesAndGroups };

// The screen's words in English and Portuguese.
struct ArtifactPermissionsTexts {
  std::string title, publicChip, save, usersTab, rolesTab, associatedHeading, associatedLine, search, name, view, edit,
      share, owner, noUsers, noRoles, noResults, userField, rolesField, allUsersAdded, allRolesAdded, select, add, all,
      restricted, cancel, confirm;
  static const ArtifactPermissionsTexts& of(bool portuguese);
};

// The question before a receiver is taken off the artifact, by the receiver's kind.
struct ReceiverRemovalTexts {
  std::string title, description;
};
ReceiverRemovalTexts receiverRemovalTexts(const PermissionReceiverModel& receiver, bool portuguese);

// The roots of the receiver trees a tab shows: everyone first, then users; or everyone, roles, then groups.
std::vector<ReceiverNode> filterPermissionReceivers(ArtifactsPermissionsTabs tab, const ReceiverTrees& trees);
// A row's path of ids in their text form joined by "-", everyone's as "null".
std::string createCompositeId(const std::vector<ReceiverId>& ids);
// The associated artifacts whose names (or a descendant's) hold the normalised search text; each kept node keeps
// only the children that match or lead to a match. An empty text keeps everything.
std::vector<ArtifactTree> pruneArtifactTrees(const std::vector<ArtifactTree>& trees, const std::string& search);
// The label of the all-receivers selector of one type on one artifact.
bool givenToAllReceivers(const ArtifactPermissionsModel& artifact, ArtifactPermissionType type);

struct ManageArtifactPermissionsContext {
  std::shared_ptr<AuthenticationManagementServicePrivate> management;
  // A container the caller made and keeps: the screen shows it as it is, posts no loading and leaves it open.
  std::shared_ptr<AuthControllerManageArtifactPermissionsBloc> bloc;
  AssociatedArtifactsLoader associatedArtifactsLoader;
  bool portuguese = false;
  std::function<void()> onBack;
};

class ManageArtifactPermissionsScreen : public Gtk::Box {
 public:
  // `artifactCoordinateId` as the route gives it: the thirteen characters of an id, or its decimal digits.
  ManageArtifactPermissionsScreen(const std::string& artifactCoordinateId, ManageArtifactPermissionsContext context);
  ~ManageArtifactPermissionsScreen() override;

  static std::optional<Tsid> parseId(const std::string& text);

  const std::shared_ptr<AuthControllerManageArtifactPermissionsBloc>& bloc() const { return bloc_; }
  bool loaded() const { return state_.isLoaded(); }
  Gtk::TreeView& table() { return table_; }
  Gtk::TreeView& associatedTable() { return associated_; }
  Gtk::Button& saveButton();
  Gtk::Button& addButton();
  Gtk::Button& receiverField() { return field_; }
  Gtk::Button& backButton() { return back_; }
  Gtk::Label& titleLabel() { return title_; }
  Gtk::Widget& publicChip() { return publicChip_; }
  Gtk::Label& emptyLine() { return empty_; }
  Gtk::Entry& associatedSearch();
  Gtk::Widget& associatedSection() { return associatedSection_; }
  core::MultiSelectPopover* picker() const { return picker_.get(); }
  // The main artifact's all-receivers selector of view, edit or share.
  core::OneValueFilterView* allReceiversSelector(ArtifactPermissionType type) const;
  bool allReceiversSelectorEnabled(ArtifactPermissionType type) const;

  ArtifactsPermissionsTabs tab() const { return tab_; }
  void showTab(ArtifactsPermissionsTabs tab);
  // The picker's chosen receivers, not added yet.
  const std::vector<PermissionReceiverToAddAdapterModel>& selection() const { return selection_; }
  void setSelection(std::vector<PermissionReceiverToAddAdapterModel> selection);
  // The candidates of the shown tab, in the order they are offered.
  std::vector<PermissionReceiverToAddAdapterModel> candidates() const;

  // The main table's rows in order, parents before children: receiver name, and whether each box is ticked and can
  // be changed.
  struct ShownRow {
    std::string name;
    int depth = 0;
    bool view = false, edit = false, share = false;
    // The name cell and boxes are not dimmed.
    bool changeable = false;
    bool viewChangeable = false, editChangeable = false, shareChangeable = false;
    bool removable = false;
    bool owner = false;
  };
  std::vector<ShownRow> shownRows() const;
  // The associated table's rows as shown (collapsed ones' children left out): name and depth.
  std::vector<std::pair<std::string, int>> shownAssociatedRows() const;
  // Ticks or unticks the box of the row (as shownRows() counts) and column 0 view, 1 edit, 2 share, as a click does.
  void toggle(std::size_t row, int column);
  // The bin of the row (as shownRows() counts), as a click does: asks first, then takes the receiver off.
  void askToRemove(std::size_t row);
  // Back, as its button does.
  void goBack();

 private:
  void render(const AuthControllerManageArtifactPermissionsState& state);
  void fillMain(const AuthControllerManageArtifactPermissionsBlocModel& model);
  void fillAssociated(const AuthControllerManageArtifactPermissionsBlocModel& model);
  void fillSelectors(const AuthControllerManageArtifactPermissionsBlocModel& model);
  // The columns a receiver's row shows, in either table; `own` is the row's path of ids, its receiver last.
  void putReceiverColumns(const Gtk::TreeRow& row, const PermissionReceiverModel& receiver,
                          const ArtifactPermissionsModel& artifact, const CurrentUserPermissionsModel& current,
                          const std::vector<ReceiverId>& own, int depth);
  void refreshPicker();
  void onToggled(Gtk::TreeView& view, const Glib::ustring& path, int column);
  void onRemove(const Glib::ustring& path);
  void onAllReceivers(Gtk::TreeView& view, const Glib::ustring& path, int column, const Glib::ustring& chosen);
  void openPicker();
  void pruneSelection(const AuthControllerManageArtifactPermissionsBlocModel& model);

  struct Columns : Gtk::TreeModelColumnRecord {
    Columns();
    Gtk::TreeModelColumn<Glib::ustring> name, owner, composite;
    Gtk::TreeModelColumn<bool> isArtifact, view, edit, share, viewChangeable, editChangeable, shareChangeable,
        changeable, removable, everyone, avatar;
    // An artifact row's all-receivers selectors, "All" or "Restricted", and whether they can be set.
    Gtk::TreeModelColumn<Glib::ustring> viewAll, editAll, shareAll;
    Gtk::TreeModelColumn<bool> viewAllEnabled, editAllEnabled, shareAllEnabled;
    Gtk::TreeModelColumn<gint64> receiver, artifact;
    Gtk::TreeModelColumn<int> depth, shown;
  };

  std::optional<Tsid> artifactId_;
  ManageArtifactPermissionsContext context_;
  const ArtifactPermissionsTexts& t_;
  std::shared_ptr<AuthControllerManageArtifactPermissionsBloc> bloc_;
  AuthControllerManageArtifactPermissionsState state_;
  ArtifactsPermissionsTabs tab_ = ArtifactsPermissionsTabs::users;
  std::vector<PermissionReceiverToAddAdapterModel> selection_;
  std::vector<PermissionReceiverModel> shownReceivers_;
  std::optional<core::ErrorMessage> shownError_;
  // The associated rows the user opened, by composite id.
  std::map<std::string, bool> expanded_;
  bool filling_ = false;

  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Button back_;
  Gtk::Label title_;
  Gtk::Label publicChip_;
  core::PrimaryButton* save_ = nullptr;
  Gtk::Stack body_;
  Gtk::Spinner spinner_;
  Gtk::Box page_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box tabs_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::ToggleButton usersTab_, rolesTab_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 16};
  Gtk::Box pickerRow_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Button field_;
  Gtk::Label fieldText_;
  core::IconLabel* fieldArrow_ = nullptr;
  core::PrimaryButton* add_ = nullptr;
  Gtk::Box selectors_{Gtk::ORIENTATION_HORIZONTAL, 24};
  std::vector<std::pair<ArtifactPermissionType, core::OneValueFilterView*>> selectorWidgets_;
  std::vector<bool> selectorEnabled_;
  Gtk::Box tableFrame_{Gtk::ORIENTATION_VERTICAL, 0};
  Columns columns_;
  Glib::RefPtr<Gtk::TreeStore> store_;
  Gtk::TreeView table_;
  Gtk::Label empty_;
  Gtk::Box associatedSection_{Gtk::ORIENTATION_VERTICAL, 8};
  core::SearchWidget* search_ = nullptr;
  Glib::RefPtr<Gtk::TreeStore> associatedStore_;
  Gtk::TreeView associated_;
  Gtk::Label associatedEmpty_;
  // The window lets go of a popover whose anchor leaves it (the page taken out before it is deleted): the picker
  // holds a reference of its own, given back once the wrapper is deleted.
  struct HeldPickerDelete {
    void operator()(core::MultiSelectPopover* picker) const;
  };
  std::unique_ptr<core::MultiSelectPopover, HeldPickerDelete> picker_;
  std::optional<platform::async::StreamSubscription> subscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::authentication_controller
