#pragma once
// One row of the tag table and, recursively, the rows of its sub-tags; without a tag, the form of a new tag. A row
// edits its times and inverse tag in place (a tap outside the row ends the edit), switches allow-cuts, deletes its
// tag after a question and adds sub-tags; every change goes to the tag-list container.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/match_analysis/ma_tag_hierarchy/ma_tags_hierarchy_popup_menu.h"
#include "veltra/match_analysis/ma_tag_hierarchy/video_cut_tag_item.h"
#include "veltra/platform/ui/animation.h"

typedef struct _GtkGesture GtkGesture;

namespace veltra::match_analysis {

// The tag table's four columns, name, pre-time, post-time and inverse tag, at 15, 3, 3 and 8 parts of the width
// whatever each holds, so that the column header and the rows of every depth line up; the row's actions follow in
// `kTagTableActionsWidth`.
Gtk::Widget* tagTableColumns(Gtk::Widget& name, Gtk::Widget& pre, Gtk::Widget& post, Gtk::Widget& inverse);
inline constexpr int kTagTableActionsWidth = 96;

// The inverse-tag picker: the chosen tag's name (or "Select"), a clear button while one is chosen, and the
// cascading menu of the list's tags.
class VideoCutTagsMenu : public Gtk::Box {
 public:
  VideoCutTagsMenu(std::optional<VideoCutTagDto> initial, std::vector<VideoCutTagHierarchyDto> hierarchies,
                   std::function<void(std::optional<VideoCutTagDto>)> onChanged,
                   MATagsHierarchyPopupMenu::Predicate isSelectable, bool portuguese, std::string key);
  ~VideoCutTagsMenu() override;
  bool menuOpen() const { return controller_.isOpen(); }
  const std::optional<VideoCutTagDto>& chosen() const { return chosen_; }
  Gtk::Button& button() { return button_; }
  Gtk::Button& clearButton() { return clear_; }
  MATagsHierarchyPopupMenu* menu() const { return menu_.get(); }

 private:
  void show();
  std::optional<VideoCutTagDto> chosen_;
  std::vector<VideoCutTagHierarchyDto> hierarchies_;
  std::function<void(std::optional<VideoCutTagDto>)> onChanged_;
  MATagsHierarchyPopupMenu::Predicate isSelectable_;
  bool pt_;
  PopupMenuController controller_;
  Gtk::Button button_;
  Gtk::Label label_;
  Gtk::Button clear_;
  std::unique_ptr<MATagsHierarchyPopupMenu> menu_;
};

// The table's one expansion flag, shared by every row: listeners hear only changes.
class VideoCutTagItemController {
 public:
  bool value() const { return expanded_; }
  void expand() { set(true); }
  void collapse() { set(false); }
  std::uint64_t addListener(std::function<void(bool)> listener);
  void removeListener(std::uint64_t id);

 private:
  void set(bool expanded);
  bool expanded_ = true;
  std::uint64_t next_ = 1;
  std::vector<std::pair<std::uint64_t, std::function<void(bool)>>> listeners_;
};

class VideoCutTagItem : public Gtk::Box {
 public:
  static std::string rowKey(Tsid id) { return "ma_tag_row_" + id.toDecimal(); }
  static std::string addSubKey(Tsid id) { return "ma_tag_add_sub_" + id.toDecimal(); }
  static std::string optionsKey(Tsid id) { return "ma_tag_options_" + id.toDecimal(); }
  static std::string editKey(Tsid id) { return "ma_tag_edit_" + id.toDecimal(); }
  static std::string allowCutsKey(Tsid id) { return "ma_tag_allow_cuts_" + id.toDecimal(); }
  static std::string deleteKey(Tsid id) { return "ma_tag_delete_" + id.toDecimal(); }
  static std::string preKey(Tsid id) { return "ma_tag_pre_" + id.toDecimal(); }
  static std::string postKey(Tsid id) { return "ma_tag_post_" + id.toDecimal(); }
  static std::string inverseKey(Tsid id) { return "ma_tag_inverse_" + id.toDecimal(); }
  static constexpr const char* kNewTagKey = "ma_tags_new_tag";
  static constexpr const char* kNewPreKey = "ma_tags_new_pre";
  static constexpr const char* kNewPostKey = "ma_tags_new_post";
  static constexpr const char* kNewInverseKey = "ma_tags_new_inverse";

  using Confirm = std::function<Future<bool>(std::string title, std::string message)>;
  struct Options {
    std::shared_ptr<MATagsBloc> bloc;
    bool portuguese = false;
    std::optional<Tsid> videoCutTagHierarchyId;
    std::vector<VideoCutTagHierarchyDto> videoCutTagHierarchies;
    // None: a new-tag row.
    persistence::TreeNodePtr<VideoCutTagDto> node;
    int depth = 0;
    std::function<void(VideoCutTagFormResult)> onCreate;
    std::function<void()> onCancel;
    // Replaces the row's own deletion (the roots: their whole tree goes).
    std::function<void()> onDelete;
    std::optional<persistence::Color> color;
    std::optional<VideoCutTagDto> parentVideoCutTag;
    Confirm confirm;
    // Only a project's list keeps the allow-cuts flag; a template's rows leave the switch off.
    bool keepsAllowCuts = true;
    // The table's expansion flag; without one a row starts expanded.
    std::shared_ptr<VideoCutTagItemController> controller;
    // The arrow's turn and the sub-rows' fades run on it; the row's own frame clock when none is given.
    std::shared_ptr<platform::ui::FrameClock> clock;
  };
  // How long the arrow turns and the sub-rows fade in or out.
  static constexpr int kMotionMs = 150;

  explicit VideoCutTagItem(Options options);
  ~VideoCutTagItem() override;

  VideoCutTagItemMode mode() const { return mode_; }
  bool expanded() const { return expanded_; }
  // How far the arrow has turned from pointing right (0) to pointing down (1).
  double arrowTurn() const { return turn_->value(); }
  // The rows of the sub-tags, kept while the row lives; faded out and hidden while it is folded.
  Gtk::Box& subRows() { return children_; }
  // The new sub-tag's row while it is entered or fades out; none otherwise.
  VideoCutTagItem* newSubTagRow() const { return newRow_; }
  double newSubTagRowOpacity() const { return newRowFade_->value(); }
  void startEditing();
  // A new-tag row's colour, shown by its mark and given to the tag it creates.
  std::optional<persistence::Color> color() const { return options_.color; }
  void setColor(persistence::Color color);
  // The options menu (edit, allow cutting, delete); none on a new-tag row.
  Gtk::Popover* optionsMenu() const { return optionsMenu_; }
  // What a tap outside the row does: ends an edit, submits a new-tag row.
  void tappedOutside();
  // Sends the edit in progress now, ahead of what leaves the list: the tap that ends it reaches the row later.
  void sendPendingEdit();

 private:
  void build();
  void buildNameColumn();
  void buildSubRows();
  void setExpanded(bool expanded);
  void showNewSubTagRow(bool shown);
  bool drawArrow(const Cairo::RefPtr<Cairo::Context>& cr);
  Gtk::Entry* secondsField(const std::string& text, const std::string& key);
  Gtk::Widget* optionsButton();
  void setMode(VideoCutTagItemMode mode);
  void finishEditing();
  // Sends the edited times and inverse once per edit, when they changed.
  void sendEdit();
  void submitNew();
  void addSubTag(VideoCutTagFormResult result);
  Future<void> deleteTag();
  bool pickerOpen() const;
  void watchOutsideTaps(bool on);

  Options options_;
  VideoCutTagItemMode mode_;
  bool expanded_ = true;
  VideoCutTagEditForm form_;
  std::string name_;
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Box below_{Gtk::ORIENTATION_VERTICAL};
  // Built once and moved into each new header: the arrow keeps turning across a change of mode.
  Gtk::Box nameColumn_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::DrawingArea arrow_;
  Gtk::Box children_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box newRowBox_{Gtk::ORIENTATION_VERTICAL};
  VideoCutTagItem* newRow_ = nullptr;
  std::shared_ptr<platform::ui::FrameClock> clock_;
  std::shared_ptr<platform::ui::AnimationController> turn_;
  std::shared_ptr<platform::ui::AnimationController> childrenFade_;
  std::shared_ptr<platform::ui::AnimationController> newRowFade_;
  VideoCutTagsMenu* picker_ = nullptr;
  Gtk::Popover* optionsMenu_ = nullptr;
  Gtk::Entry* nameField_ = nullptr;
  Gtk::Label* colorMark_ = nullptr;
  Gtk::Entry* preField_ = nullptr;
  GtkGesture* outside_ = nullptr;
  bool submitted_ = false;
  bool editSent_ = false;
  std::uint64_t controllerListener_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis
