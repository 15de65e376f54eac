#pragma once
// The tags tab of a project's dashboard settings: the project's tag list and the templates, one of which Save
// copies into the project; a tap on a list opens it, "Create Hierarchy" makes a new template.

#include <gtkmm/box.h>
#include <gtkmm/popover.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/stack.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "veltra/match_analysis/ma_tag_hierarchy/ma_tags_bloc.h"
#include "veltra/match_analysis/ma_tag_hierarchy/tag_hierarchy_details.h"

namespace veltra::match_analysis {

// "0 tags", "1 tag", "2 tags" (Portuguese "etiqueta", "etiquetas").
std::string tagCountText(std::size_t n, bool portuguese);

class DashboardSettingsMATagsWidget : public Gtk::Box {
 public:
  static constexpr const char* kCreateKey = "ma_tags_create";
  static constexpr const char* kSaveKey = "ma_tags_save";
  static constexpr const char* kCancelKey = "ma_tags_cancel";
  // A list's row is "ma_tags_row_<id>", its radio button "ma_tags_radio_<id>".
  static std::string rowKey(Tsid id) { return "ma_tags_row_" + id.toDecimal(); }
  static std::string radioKey(Tsid id) { return "ma_tags_radio_" + id.toDecimal(); }
  // A list's options button, and its menu's one entry.
  static std::string optionsKey(Tsid id) { return "ma_tags_options_" + id.toDecimal(); }
  static std::string deleteListKey(Tsid id) { return "ma_tags_delete_list_" + id.toDecimal(); }

  // `onSave` gets the chosen template list; both callbacks close the settings page.
  // `confirm` asks before a deletion in the editor (none: no question).
  DashboardSettingsMATagsWidget(std::shared_ptr<MATagsBloc> bloc, bool portuguese, std::function<void(Tsid)> onSave,
                                std::function<void()> onClose, MATagHierarchyDetailsWidget::Confirm confirm = {});
  ~DashboardSettingsMATagsWidget() override;
  // The project's own list was deleted in the editor: the workspace reloads its tags and the settings close.
  std::function<void()> onProjectListGone;
  // The options menu of a list shown now (none once the lists are shown again).
  Gtk::Popover* optionsMenuOf(Tsid id) const {
    auto it = optionsMenus_.find(id);
    return it == optionsMenus_.end() ? nullptr : it->second;
  }

 private:
  void show(const MATagsState& state);
  void showLists(const MATagsBlocModel& model);
  void updateSave();

  std::shared_ptr<MATagsBloc> bloc_;
  bool pt_;
  std::function<void(Tsid)> onSave_;
  std::function<void()> onClose_;
  MATagHierarchyDetailsWidget::Confirm confirm_;
  platform::async::StreamSubscription subscription_;
  // The project's list as last seen when the view switched between the lists and the editor.
  std::optional<Tsid> projectHierarchyId_;
  bool projectListSeen_ = false;
  bool showingDetails_ = false;
  std::map<Tsid, Gtk::Popover*> optionsMenus_;
  std::optional<HierarchyId> selected_;
  bool preselected_ = false;
  Gtk::Stack stack_;
  Gtk::Box lists_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box listContent_{Gtk::ORIENTATION_VERTICAL};
  MATagHierarchyDetailsWidget details_;
  Gtk::Button save_;
  // Never shown: the lists' radio buttons join its group, and it is the active one while no list is chosen (a group
  // of the toolkit always has one active, which would show the first list chosen while Save stays disabled).
  Gtk::RadioButton noneChosen_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis
