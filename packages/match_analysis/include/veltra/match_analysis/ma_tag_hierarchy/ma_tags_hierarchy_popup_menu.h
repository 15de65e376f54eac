#pragma once
// The cascading menu of the tags of one tag list, anchored on a view: one entry per hierarchy's root, parents open
// their children's entries beside them and can be chosen themselves. Used by the inverse-tag picker of a tag row and
// by a cut's tag association in the cuts library.
//
//   PopupMenuController controller;
//   MATagsHierarchyPopupMenu menu(list.videoCutTagHierarchies, [&](const VideoCutTagDto& tag) {
//     pick(tag);
//     controller.close();  // the menu never closes itself on a choice
//   }, controller, anchorButton);
//   controller.open();

#include <gtkmm/popover.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "veltra/match_analysis/models.h"

namespace Gtk {
class Box;
class EventBox;
}  // namespace Gtk

namespace veltra::match_analysis {

// Opens and closes the one menu attached to it; a controller without a menu does nothing.
class PopupMenuController {
 public:
  class Menu {
   public:
    virtual ~Menu() = default;
    virtual void openMenu() = 0;
    virtual void closeMenu() = 0;
    virtual bool menuOpen() const = 0;
  };

  PopupMenuController() = default;
  PopupMenuController(const PopupMenuController&) = delete;
  PopupMenuController& operator=(const PopupMenuController&) = delete;
  ~PopupMenuController();

  void open();
  void close();
  bool isOpen() const;

  // Called by menus: a menu attaches when built and detaches when it goes.
  void attach(Menu* menu);
  void detach(Menu* menu);

 private:
  Menu* menu_ = nullptr;
};

class MATagsHierarchyPopupMenu : public Gtk::Popover, public PopupMenuController::Menu {
 public:
  using Predicate = std::function<bool(const VideoCutTagDto&)>;
  static constexpr int kLeafMinWidth = 150;

  MATagsHierarchyPopupMenu(std::vector<VideoCutTagHierarchyDto> hierarchies,
                           std::function<void(const VideoCutTagDto&)> onSelected, PopupMenuController& controller,
                           Gtk::Widget& anchor, Predicate isEnabled = {});
  ~MATagsHierarchyPopupMenu() override;

  void openMenu() override;
  void closeMenu() override;
  bool menuOpen() const override;

  // The entries shown now, column by column (the roots first, then each opened sub-menu), for tests and keyboard
  // navigation. Each entry is named "ma_tags_menu_entry".
  std::vector<std::vector<Gtk::Widget*>> columns() const;
  // The tag of an entry widget, or none for a widget that is not one.
  std::optional<VideoCutTagDto> tagOf(const Gtk::Widget& entry) const;
  bool isEntryEnabled(const Gtk::Widget& entry) const;

 private:
  struct Node;
  struct Column;
  void buildColumn(std::size_t depth, const std::vector<std::shared_ptr<Node>>& nodes, int offsetY);
  void openChildren(std::size_t depth, const std::shared_ptr<Node>& node);
  void dropColumnsAfter(std::size_t depth);
  void choose(const Node& node);

  std::function<void(const VideoCutTagDto&)> onSelected_;
  PopupMenuController* controller_;
  Predicate isEnabled_;
  std::vector<std::shared_ptr<Node>> roots_;
  Gtk::Box* columnsBox_ = nullptr;
  std::vector<std::unique_ptr<Column>> columns_;
  bool rebuilding_ = false;
  sigc::connection closed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis
