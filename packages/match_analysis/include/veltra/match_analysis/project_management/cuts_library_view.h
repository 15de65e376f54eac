#pragma once
// The workspace's cuts library: every cut of the open project by team, by player and neither, each block along
// the project's tag list; the library's play menu, the presentation draft's card, and each cut's row with its
// selection box, star, annotate button and options. Every action is an event of the workspace's container.

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "veltra/core/shared/widgets/keyboard_event_subscriber.h"
#include "veltra/match_analysis/ma_tag_hierarchy/ma_tags_hierarchy_popup_menu.h"
#include "veltra/match_analysis/project_management/ma_project_management_bloc.h"
#include "veltra/platform/ui/frame_clock.h"

namespace Gtk {
class Label;
class Popover;
}  // namespace Gtk

namespace veltra::core {
class EventBroker;
}

namespace veltra::match_analysis {

class LibraryScrollOffsets;

}  // namespace veltra::match_analysis

namespace veltra::platform::ui {
class AnimationController;
}

namespace veltra::match_analysis {

// A group or tag row of the library that folds: a tap on its header turns its arrow a quarter and cross-fades the
// rows below it, both over 150 ms; folded rows take no room once they have faded. The rows stay built either way.
class CutsLibraryFold : public Gtk::Box {
 public:
  static constexpr int kMotionMs = 150;
  CutsLibraryFold(std::shared_ptr<platform::ui::FrameClock> clock, bool expanded, std::function<void(bool)> toggled);
  ~CutsLibraryFold() override;

  // The header row: the arrow is its first child, the caller adds the rest.
  Gtk::EventBox& header() { return header_; }
  Gtk::Box& headerRow() { return headerRow_; }
  Gtk::Box& rows() { return rows_; }
  // After the rows are in: shows them as the fold stands.
  void placeRows();
  void toggle();
  bool expanded() const { return expanded_; }
  // 0 pointing right (folded), 1 pointing down (open).
  double arrowTurn() const;

 private:
  bool drawArrow(const Cairo::RefPtr<Cairo::Context>& cr);

  bool expanded_;
  std::function<void(bool)> toggled_;
  Gtk::EventBox header_;
  Gtk::Box headerRow_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::DrawingArea arrow_;
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL, 2};
  std::shared_ptr<platform::ui::AnimationController> turn_, fade_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class CutsLibrary : public Gtk::Box {
 public:
  // With a broker, Delete (outside text fields) deletes the presentation draft's cuts after confirmation.
  // With `onCollapse` (in the workspace's side panel), the header has a button that hides the panel.
  // With `scrollOffsets` (the workspace screen's), a new library opens where the last one was scrolled to.
  explicit CutsLibrary(std::shared_ptr<MAProjectManagementBloc> bloc,
                       std::shared_ptr<core::EventBroker> broker = nullptr, std::function<void()> onCollapse = {},
                       std::shared_ptr<LibraryScrollOffsets> scrollOffsets = nullptr,
                       std::shared_ptr<platform::ui::FrameClock> clock = nullptr);
  ~CutsLibrary() override;

  // How long the pointer rests on a tag row's name before its tooltip shows.
  static constexpr int kTooltipDelayMs = 1000;

  // Asks, then deletes every cut of the presentation draft; nothing when the draft is empty.
  void deleteDraftCuts();
  // The options menu of a cut's row, once it was opened.
  Gtk::Popover* optionsMenuOf(Tsid cutId) const;
  MATagsHierarchyPopupMenu* tagMenuOf(Tsid cutId) const;

 private:
  struct Shown {
    PlayablePtr currentlyPlaying;
    std::vector<PlayableVideoCutPtr> cuts;
    const CutsLibraryManager* manager = nullptr;
    std::size_t draft = 0;
    bool operator==(const Shown&) const = default;
  };
  struct Row;
  void onState(const MAProjectManagementState& state);
  void rebuild();
  Gtk::Widget* header(const std::string& title, std::function<void()> onCollapse);
  Gtk::Widget* playMenuButton();
  Gtk::Widget* draftCard();
  Gtk::Widget* group(const std::string& key, bool startsExpanded, int indent, std::optional<std::uint32_t> colour,
                     const std::string& title, std::function<void(Gtk::Box&)> fill);
  // The label inside an area that shows `text` as its tooltip after kTooltipDelayMs of hovering.
  Gtk::Widget* delayedTooltip(Gtk::Label& label, const std::string& text);
  Gtk::Widget* tagRow(const CutsLibraryNodePtr& node, int level, CutsLibrarySection section,
                      const PlayerNamesByCut* playerNames, const std::string& key);
  Gtk::Widget* cutRow(const PlayableVideoCutPtr& cut, int level, CutsLibrarySection section,
                      std::optional<std::string> playerName);
  void openOptions(Gtk::Widget& anchor, const PlayableVideoCutPtr& cut);
  void rename(const PlayableVideoCutPtr& cut);
  void confirmDelete(const PlayableVideoCutPtr& cut);
  template <class E>
  void send(E event);

  std::shared_ptr<MAProjectManagementBloc> bloc_;
  std::shared_ptr<const MatchAnalysisLocalizations> texts_;
  std::shared_ptr<core::EventBroker> broker_;
  core::KeyboardEventSubscriber keys_{"match_analysis", "CutsLibrary"};
  std::optional<Shown> shown_;
  std::shared_ptr<LibraryScrollOffsets> scrollOffsets_;
  bool rebuilding_ = false;
  Gtk::Box* body_ = nullptr;
  std::map<std::string, bool> expanded_;
  std::shared_ptr<platform::ui::FrameClock> clock_;
  // Pop-overs belong to the toolkit, which destroys each with the widget it points at; these forget a menu as
  // it goes.
  std::map<Tsid, Gtk::Popover*> optionsMenus_;
  std::map<Tsid, MATagsHierarchyPopupMenu*> tagMenus_;
  platform::async::StreamSubscription states_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis
