#pragma once
// The permissions of an artifact and of the artifacts it uses: a selector of the artifact, a tree table of its
// receivers (roles over their users and groups over their roles) with a view, edit and share box each, dimmed where a
// row only follows another, the receivers picker, and the save. Leaving with unsaved edits asks first.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treestore.h>
#include <gtkmm/treeview.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/authentication_controller/manage_artifact_permissions_bloc.h"
#include "veltra/core/shared/widgets/multi_select_popover.h"

namespace veltra::authentication_controller {

// The screen's words in English and Portuguese.
struct ArtifactPermissionsTexts {
  std::string title, artifact, receiver, details, view, edit, share, save, addReceivers, removeReceiver, everyone,
      loading, tryAgain, back, unsavedTitle, unsavedBody, leave, stay, badId, saved, search;
  static const ArtifactPermissionsTexts& of(bool portuguese);
};

// The question before a receiver is taken off the artifact, by the receiver's kind.
struct ReceiverRemovalTexts {
  std::string title, description;
};
ReceiverRemovalTexts receiverRemovalTexts(const PermissionReceiverModel& receiver, bool portuguese);

struct ManageArtifactPermissionsContext {
  std::shared_ptr<AuthenticationManagementServicePrivate> management;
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
  Gtk::ComboBoxText& artifactSelector() { return selector_; }
  Gtk::Button& saveButton() { return save_; }
  Gtk::Button& addButton() { return add_; }
  Gtk::Button& backButton() { return back_; }
  Gtk::Label& messageLabel() { return message_; }
  core::MultiSelectPopover* picker() const { return picker_.get(); }
  Gtk::MessageDialog* leaveDialog() const { return leaveDialog_.get(); }

  // The table's rows in order, parents before children: receiver name, and whether each box is ticked and can
  // be changed.
  struct ShownRow {
    std::string name;
    std::string details;
    int depth = 0;
    bool view = false, edit = false, share = false;
    bool changeable = false;
    // The row's bin: shown on the main artifact's rows, usable where the signed-in user may take the receiver off.
    bool removable = false;
  };
  std::vector<ShownRow> shownRows() const;
  // Ticks or unticks the box of the row (as shownRows() counts) and column 0 view, 1 edit, 2 share, as a click does.
  void toggle(std::size_t row, int column);
  // The bin of the row (as shownRows() counts), as a click does: asks first, then takes the receiver off.
  void askToRemove(std::size_t row);
  // Back, as its button does.
  void goBack();

 private:
  void render(const AuthControllerManageArtifactPermissionsState& state);
  void fillTable(const AuthControllerManageArtifactPermissionsBlocModel& model);
  void fillSelector(const AuthControllerManageArtifactPermissionsBlocModel& model);
  void onToggled(const Glib::ustring& path, int column);
  void onRemove(const Glib::ustring& path);
  void openPicker();
  Tsid shownArtifact() const;

  struct Columns : Gtk::TreeModelColumnRecord {
    Columns();
    Gtk::TreeModelColumn<Glib::ustring> name, details;
    Gtk::TreeModelColumn<bool> view, edit, share, changeable, everyone, removable, onMain;
    // Where the row's receiver is in shownReceivers_.
    Gtk::TreeModelColumn<int> shown;
    Gtk::TreeModelColumn<gint64> receiver;
    Gtk::TreeModelColumn<int> depth;
  };

  std::optional<Tsid> artifactId_;
  ManageArtifactPermissionsContext context_;
  const ArtifactPermissionsTexts& t_;
  std::shared_ptr<AuthControllerManageArtifactPermissionsBloc> bloc_;
  AuthControllerManageArtifactPermissionsState state_;
  std::vector<Tsid> selectorIds_;
  std::vector<PermissionReceiverModel> shownReceivers_;
  // The last message the states carried, and whether the page still shows it.
  std::optional<core::ErrorMessage> shownError_;
  bool showingError_ = false;
  bool filling_ = false;
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button back_;
  Gtk::Label title_;
  Gtk::ComboBoxText selector_;
  Gtk::Button add_, save_, retry_;
  Gtk::Label message_;
  Gtk::ScrolledWindow scroll_;
  Columns columns_;
  Glib::RefPtr<Gtk::TreeStore> store_;
  Gtk::TreeView table_;
  // The window lets go of a popover whose anchor leaves it (the page taken out before it is deleted): the picker
  // holds a reference of its own, given back once the wrapper is deleted.
  struct HeldPickerDelete {
    void operator()(core::MultiSelectPopover* picker) const;
  };
  std::unique_ptr<core::MultiSelectPopover, HeldPickerDelete> picker_;
  std::unique_ptr<Gtk::MessageDialog> leaveDialog_;
  std::optional<platform::async::StreamSubscription> subscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::authentication_controller
