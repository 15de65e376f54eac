#pragma once
// The pill-shaped tools band in the middle of the controls row: Select, a tool per creatable kind, auto tracking
// and Pause. The tool of the kind being created is highlighted (Select when none is), and a press becomes one
// editor event. Narrower than its tools, the band shows an arrow at each end that pages the tools sideways.

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <map>
#include <memory>

#include "annotate_video_cut/widgets/annotations_toolbar/editor_toolbars_state.h"
#include "annotate_video_cut/widgets/annotations_toolbar/toolbar_buttons.h"
#include "veltra/platform/async/stream.h"

namespace veltra::match_analysis::annotate {

class AnnotationsToolsBar : public Gtk::Box {
 public:
  static constexpr int kHeight = 48;

  AnnotationsToolsBar(const core::ColorScheme& scheme, const ToolbarTexts& texts, EditorToolbarsEvents events,
                      ToolsBandState initial = {});

  void setState(const ToolsBandState& state);
  const ToolsBandState& state() const { return state_; }
  ToolBarButton& button(ToolbarTool tool) { return *buttons_.at(tool); }
  ToolBarButtonWithProgress& autoTracking() { return *autoTracking_; }
  Gtk::ScrolledWindow& scroller() { return scroller_; }
  // The arrows at the band's ends: shown while the tools overflow it, each pressable while tools lie its way.
  Gtk::Button& backArrow() { return back_; }
  Gtk::Button& moreArrow() { return more_; }
  ~AnnotationsToolsBar() override;
  AnnotationsToolsBar(const AnnotationsToolsBar&) = delete;
  AnnotationsToolsBar& operator=(const AnnotationsToolsBar&) = delete;
  // The plain wheel's turn over the band: a step sideways (positive towards the end).
  void wheel(double steps);

 private:
  void press(ToolbarTool tool, ToolPress what);
  // Pages the tools by most of the band's width, towards the end when `forward`.
  void page(bool forward);
  void followOverflow();
  void scheduleOverflow();

  EditorToolbarsEvents events_;
  ToolsBandState state_;
  Gtk::Button back_;
  Gtk::Button more_;
  Gtk::ScrolledWindow scroller_;
  bool overflowQueued_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  GtkEventController* wheel_ = nullptr;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL};
  std::map<ToolbarTool, ToolBarButton*> buttons_;
  ToolBarButtonWithProgress* autoTracking_ = nullptr;
};

}  // namespace veltra::match_analysis::annotate
