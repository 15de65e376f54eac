#pragma once
// The editor's header row: skip back, play or pause, skip forward, the tools band, the description toggle, the
// chroma-key menu, the switch between the timeline and the configurations toolbar, and the cuts-library button.
// It follows the toolbars' state stream and turns presses into the owner's events.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/popover.h>

#include <memory>

#include "annotate_video_cut/widgets/annotations_toolbar/annotations_tools_bar.h"
#include "annotate_video_cut/widgets/annotations_toolbar/annotations_toolbar_view_controller.h"
#include "annotate_video_cut/widgets/annotations_toolbar/multi_switch_choice.h"

namespace veltra::core {
class IconLabel;
}

namespace veltra::match_analysis::annotate {

class AnnotationsControlsRow : public Gtk::Box {
 public:
  // `descriptionToggle` and `chromaPanel` are the owner's widgets (either may be null); the row shows the toggle
  // in its place and the panel inside the chroma-key menu.
  AnnotationsControlsRow(platform::async::Stream<EditorToolbarsState> states, EditorToolbarsState initial,
                         std::shared_ptr<AnnotationsToolbarViewController> controller, const core::ColorScheme& scheme,
                         const ToolbarTexts& texts, EditorToolbarsEvents events,
                         Gtk::Widget* descriptionToggle = nullptr, Gtk::Widget* chromaPanel = nullptr);
  ~AnnotationsControlsRow() override;

  void apply(const EditorToolbarsState& state);
  int statesApplied() const { return statesApplied_; }

  Gtk::Button& skipBackButton() { return skipBack_; }
  Gtk::Button& playButton() { return play_; }
  Gtk::Button& skipForwardButton() { return skipForward_; }
  AnnotationsToolsBar& toolsBar() { return *tools_; }
  Gtk::Button& chromaButton() { return chroma_; }
  Gtk::Popover& chromaMenu() { return chromaMenu_; }
  MultiSwitchChoice<AnnotationToolbarViewType>& viewSwitch() { return *switch_; }
  Gtk::Button& cutsLibraryButton() { return cutsLibrary_; }
  // The play button's glyph: pause while playing.
  std::uint32_t playGlyph() const { return playing_ ? kPauseGlyph : kPlayGlyph; }

  static constexpr std::uint32_t kPlayGlyph = 0xE037;
  static constexpr std::uint32_t kPauseGlyph = 0xE034;

 private:
  void showPlaying(bool playing);

  std::shared_ptr<AnnotationsToolbarViewController> controller_;
  ToolbarTexts texts_;
  EditorToolbarsEvents events_;
  bool playing_ = false;
  int statesApplied_ = 0;
  Gtk::Button skipBack_, play_, skipForward_, chroma_, cutsLibrary_;
  core::IconLabel* playIcon_ = nullptr;
  std::unique_ptr<AnnotationsToolsBar> tools_;
  std::unique_ptr<MultiSwitchChoice<AnnotationToolbarViewType>> switch_;
  Gtk::Popover chromaMenu_;
  platform::async::StreamSubscription subscription_;
};

}  // namespace veltra::match_analysis::annotate
