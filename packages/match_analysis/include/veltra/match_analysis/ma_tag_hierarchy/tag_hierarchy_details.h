#pragma once
// The editor of one open tag list: its name, adding a root tag, the tags as a table of rows that edit themselves
// (times, inverse tag, allow-cuts, sub-tags, deletion), and deleting the list (each deletion asked first).

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "veltra/match_analysis/ma_tag_hierarchy/ma_tags_bloc.h"
#include "veltra/match_analysis/ma_tag_hierarchy/video_cut_tag_row.h"
#include "veltra/match_analysis/shared_views.h"

namespace veltra::match_analysis {

class MATagHierarchyDetailsWidget : public Gtk::Box {
 public:
  static constexpr const char* kBackKey = "ma_tags_back";
  static constexpr const char* kNameKey = "ma_tags_list_name";
  static constexpr const char* kEditNameKey = "ma_tags_edit_name";
  static constexpr const char* kAddTagKey = "ma_tags_add_tag";
  static constexpr const char* kTableScrollKey = "ma_tags_table_scroll";
  static constexpr const char* kDeleteListKey = "ma_tags_delete_list";
  static constexpr const char* kExpandAllKey = "ma_tags_expand_all";
  static constexpr const char* kCollapseAllKey = "ma_tags_collapse_all";
  // The name field of a new tag's row.
  static constexpr const char* kNewTagKey = "ma_tags_new_tag";
  static std::string rowKey(Tsid tagId) { return "ma_tag_row_" + tagId.toDecimal(); }
  static std::string deleteKey(Tsid tagId) { return "ma_tag_delete_" + tagId.toDecimal(); }
  static std::string addSubKey(Tsid tagId) { return "ma_tag_add_sub_" + tagId.toDecimal(); }

  using Confirm = std::function<Future<bool>(std::string title, std::string message)>;
  MATagHierarchyDetailsWidget(std::shared_ptr<MATagsBloc> bloc, bool portuguese, Confirm confirm);
  ~MATagHierarchyDetailsWidget() override;
  // A state of the details family: the table follows the open list; the name field and a tag being added stay.
  void update(const MATagsState& state);

 private:
  struct Adding {
    std::optional<Tsid> hierarchyId;  // none: a new root tag
    std::optional<VideoCutTagDto> parent;
  };
  void showHeader();
  void submitName();
  void followWindowFocus();
  void keepNameFocus();
  void rebuildTable();
  Future<void> confirmThen(std::string title, std::string message, std::function<void()> then);

  std::shared_ptr<MATagsBloc> bloc_;
  bool pt_;
  Confirm confirm_;
  std::optional<MATagsHierarchyDto> list_;
  Gtk::Label name_;
  Gtk::Button editName_;
  Gtk::Entry nameEntry_;
  // A click anywhere else ends the name's editing, as leaving the field does.
  OutsidePresses nameOutside_{nameEntry_, [this] { submitName(); }};
  bool editingName_ = false;
  bool startedNew_ = false;
  // The window whose focus changes are followed (compared, never called), and whether its last change gave the
  // focus to no widget at all.
  const Gtk::Window* focusWindow_ = nullptr;
  sigc::connection windowFocus_;
  sigc::connection nameFocusIn_, nameFocusOut_;
  bool focusDropped_ = false;
  Gtk::Box table_{Gtk::ORIENTATION_VERTICAL, 2};
  std::optional<Adding> adding_;
  // The new tag's row while it is typed into, kept through the table's rebuilds; whether its tag was sent.
  VideoCutTagItem* creating_ = nullptr;
  bool sentNew_ = false;
  persistence::Color creationColor_;
  // One expansion flag for every row of the table, kept while the editor lives.
  std::shared_ptr<VideoCutTagItemController> expansion_ = std::make_shared<VideoCutTagItemController>();
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis
