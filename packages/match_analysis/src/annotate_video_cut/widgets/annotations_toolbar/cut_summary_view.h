#pragma once
// The left cell of the timeline's ruler row: the cut's playing length, its split into video and frozen time
// (following a trim or pause drag in progress), and a back button while a group is open.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>

#include "annotate_video_cut/widgets/annotations_timeline/timeline_scene.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_theme.h"
#include "annotate_video_cut/widgets/annotations_toolbar/annotations_toolbar_model.h"

namespace veltra::match_analysis::annotate {

class CutSummaryView : public Gtk::Box {
 public:
  CutSummaryView(TimelineScene& scene, TimelineTheme theme, const ToolbarTexts& texts, std::function<void()> exitGroup);
  ~CutSummaryView() override;

  void setShowingGroup(bool showing);
  const Gtk::Label& title() const { return title_; }
  const Gtk::Label& detail() const { return detail_; }
  Gtk::Button& backButton() { return back_; }
  // The title's colour now: the trim text colour while a trim drag runs.
  Argb titleColour() const { return titleColour_; }

 private:
  void refresh();

  TimelineScene& scene_;
  TimelineTheme theme_;
  ToolbarTexts texts_;
  std::function<void()> exitGroup_;
  int listener_ = 0;
  bool showingGroup_ = false;
  Argb titleColour_ = 0;
  Gtk::Button back_;
  Gtk::Box lines_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label title_, detail_;
};

}  // namespace veltra::match_analysis::annotate
