#pragma once
// The editor's working area split between the tools band (the timeline, or the configurations toolbar) and the
// video stage. While the band shows the timeline its lower edge can be dragged by whole and fractional rows,
// maximized (the video keeps its minimum height) or reset to five rows; the count reaches the editor once, at the
// end of the gesture.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <memory>
#include <string>

#include "annotate_video_cut/widgets/annotations_timeline/timeline_split.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_theme.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/platform/ui/frame_clock.h"

namespace veltra::match_analysis::annotate {

class TimelineResizeSplitView : public Gtk::Overlay {
 public:
  // `commit` sends the new row count to the editor; `rowsChanged` tells the band's timeline the count it shows.
  TimelineResizeSplitView(Gtk::Widget& band, Gtk::Widget& stage, TimelineTheme theme, std::string localeName,
                          std::function<void(double)> commit, std::function<void(double)> rowsChanged);
  ~TimelineResizeSplitView() override { pendingRelayout_.disconnect(); }

  // The editor's committed count.
  void setVisibleRows(double rows);
  void setShowsTimeline(bool shows);
  const TimelineResizeSplitState& state() const { return state_; }
  Gtk::EventBox& edge() { return edge_; }
  Gtk::Button& maximizeButton() { return maximize_; }
  Gtk::Button& resetButton() { return reset_; }
  const Gtk::Label& readout() const { return readout_; }
  // The desktop sash lights up once the pointer rested on it this long, timed on the widget's frame clock or
  // on the one given.
  static constexpr int kHoverDelayMs = 300;
  void setHoverClock(std::shared_ptr<platform::ui::FrameClock> clock);
  // The handle, drawn on the edge itself: the desktop sash's line, or the touch grip's tab and bar.
  Gtk::EventBox& handle() { return edge_; }
  bool highlightShown() const { return !theme_.metrics.isTouch() && (hovered_ || state_.dragging()); }
  Argb gripBarColour() const { return state_.dragging() ? theme_.gripActive : theme_.gripInactive; }
  const Gtk::Box& pill() const { return pill_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void relayout();
  void refreshEdge();
  bool drawHandle(const Cairo::RefPtr<Cairo::Context>& cr);
  void cancelHover();

  TimelineTheme theme_;
  bool portuguese_;
  std::function<void(double)> rowsChanged_;
  TimelineResizeSplitState state_;
  bool showsTimeline_ = true;
  double height_ = 0;
  double lastRows_ = -1;
  double dragStartY_ = 0;
  double dragLastY_ = 0;
  sigc::connection pendingRelayout_;

  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box bandHolder_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Widget& band_;
  Gtk::Widget& stage_;
  Gtk::Box edgeColumn_{Gtk::ORIENTATION_VERTICAL};
  Gtk::EventBox edge_;
  Gtk::Box pill_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button maximize_;
  Gtk::Button reset_;
  // Sized in logical pixels, as the metrics give them.
  core::IconLabel maximizeIcon_{core::outlinedIcon(0xEAD0), theme_.metrics.edgeButtonIconSize};
  core::IconLabel resetIcon_{core::outlinedIcon(0xF053), theme_.metrics.edgeButtonIconSize};
  Gtk::Label readout_;
  // The sash's hover: its pending delay is cancelled when the split goes.
  struct HoverDelay {
    std::shared_ptr<platform::ui::FrameClock> clock;
    platform::ui::TimeoutId id = 0;
    void cancel() {
      if (id && clock) clock->removeTimeout(id);
      id = 0;
    }
    ~HoverDelay() { cancel(); }
  };
  bool hovered_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  HoverDelay hoverDelay_;
};

}  // namespace veltra::match_analysis::annotate
