#pragma once
// The annotation timeline on screen: the overview strip, the ruler with its trim tabs and pause chips, the rows of
// names and bars (the bars' area sharing the names' vertical scrolling), the playhead and the trim brackets over
// them. Everything it draws comes from its scene; every user action reaches the owner through a callback, so the
// editor's state container stays the one place that changes stored data.

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/entry.h>
#include <gtkmm/gesturezoom.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "annotate_video_cut/widgets/annotations_timeline/timeline_bar.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_interaction.h"
#include "veltra/platform/ui/frame_clock.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_scene.h"
#include "annotate_video_cut/widgets/annotations_toolbar/cut_summary_view.h"

namespace veltra::match_analysis::annotate {

struct TimelineRowItem {
  std::int64_t id = 0;
  bool group = false;
  std::string name;
  Argb color = 0xFF888888;
  std::optional<TimelineSpanValue> span;  // anchor seconds; none for a group without annotations
  bool selected = false;
};

class AnnotationsTimelineView : public Gtk::Box {
 public:
  struct Callbacks {
    std::function<void(double zoom)> zoomChanged;
    // The new in or out point (video seconds) at the end of a trim drag.
    std::function<void(TrimEdge edge, double videoTime)> trimmed;
    // A trim drag released with the cut unchanged: the picture left at the edge's frame goes back to the playhead.
    std::function<void()> trimUnchanged;
    std::function<void(std::int64_t id, long long startMs, long long endMs)> barPreview;
    std::function<void(std::int64_t id, long long startMs, long long endMs)> barUpdated;
    std::function<void(std::int64_t id, bool group)> tapped;
    // A long press on a row's header or bar: the item toggles in multiple selection.
    std::function<void(std::int64_t id, bool group)> longPressed;
    // A rename submitted with a new, non-empty name; or submitted empty or unchanged (stop renaming).
    std::function<void(std::int64_t id, const std::string& name)> renamed;
    std::function<void()> renameStopped;
    // A pause chip dragged to new times (anchor milliseconds), or tapped; a tap elsewhere on the ruler seeks.
    std::function<void(platform::tsid::Tsid id, long long startMs, long long endMs)> pauseEdited;
    std::function<void(platform::tsid::Tsid id)> pauseTapped;
    std::function<void(double anchorTime)> seek;
    // A drag on the empty ruler: the playback follows the pointer (without one, the drag seeks).
    std::function<void(double anchorTime)> scrub;
    // During a trim drag, the frame at the moving edge (video and anchor seconds), at most every 60 ms.
    std::function<void(double videoTime, double anchorTime)> edgeFrame;
    // A row dropped at a new place: the item and its index among all current items (pauses included).
    std::function<void(std::int64_t id, bool group, std::int64_t index)> reordered;
    // The summary's back button while a group is open.
    std::function<void()> exitGroup;
  };

  static constexpr int kMaxNameLength = 80;

  AnnotationsTimelineView(CutTimeline stored, double zoom, TimelineTheme theme, TimelineStrings strings,
                          Callbacks callbacks, std::optional<double> frameRate = std::nullopt);
  ~AnnotationsTimelineView() override;

  TimelineScene& scene() { return *scene_; }
  const TimelineTheme& theme() const { return theme_; }
  void setStored(CutTimeline timeline) { scene_->setStored(std::move(timeline)); }
  void setRows(std::vector<TimelineRowItem> rows);
  // Anchor time. While playing, the playhead moves on frame by frame from this position until the next one.
  void setPlayhead(std::chrono::microseconds position, bool playing = false);
  std::chrono::microseconds playhead() const { return playhead_; }
  void setZoomConfigured(double zoom);
  // The video's frame rate once it is known: trims snap to its frames from then on.
  void setFrameRate(std::optional<double> frameRate) { frameRate_ = frameRate; }
  const std::optional<double>& frameRate() const { return frameRate_; }
  void setVisibleRows(double rows);
  void setSelectedPauseIds(std::unordered_set<platform::tsid::Tsid> ids);
  // Every current item in order, pause annotations included (they have no row but count in reorders).
  void setVisibleItems(std::vector<TimelineItemKey> items) { visibleItems_ = std::move(items); }
  // What a drop of row `oldIndex` at list place `newIndex` does; the rows' drag and drop ends here.
  void dropRow(std::int64_t oldIndex, std::int64_t newIndex);
  // The editor started renaming the row's item: its name becomes a field, committed by Enter or by leaving it.
  void startRename(TimelineItemKey item);
  bool renaming() const { return renaming_.has_value(); }
  Gtk::Entry* renameEntry() { return renameEntry_; }
  // The editor refused a trim or bar update: show the stored times again instead of the dragged ones.
  void dropPreviews();
  // A group is open in the rows: the summary offers the way back.
  void setShowingGroup(bool showing);
  CutSummaryView& summary() { return *summary_; }
  const Gtk::Label& header() const { return header_; }

  Gtk::DrawingArea& overviewArea() { return overview_; }
  Gtk::DrawingArea& rulerArea() { return ruler_; }
  Gtk::DrawingArea& tracksArea() { return tracks_; }
  Gtk::ListBox& names() { return names_; }
  Gtk::ScrolledWindow& rowsScroller() { return rowsScroller_; }
  // The x of the track area's left edge inside the ruler, tracks and overlay areas is 0.
  const std::vector<TimelineRowItem>& rows() const { return rows_; }
  // The span a row's bar shows now: the dragged one until the stored times change.
  std::optional<TimelineSpanValue> shownSpanOf(std::int64_t id) const;
  // The cursor the ruler shows now, by what lies under the pointer.
  RulerCursor rulerCursor() const { return rulerCursor_; }
  // The cursor the tracks show now: a bar's edge, its body or a group's track, or nothing to take hold of.
  RulerCursor tracksCursor() const { return tracksCursor_; }

 private:
  // The playhead's flag over the ruler, none when the playhead is not drawn.
  std::optional<Rect> shownPlayheadFlag() const;
  bool onScroll(GdkEventScroll* event, bool anchorAtPointer);
  bool onRulerPress(GdkEventButton* event);
  bool onRulerMotion(GdkEventMotion* event);
  bool onRulerRelease(GdkEventButton* event);
  void updateTrimAt(double x);
  bool onTracksPress(GdkEventButton* event);
  bool onTracksMotion(GdkEventMotion* event);
  bool onTracksRelease(GdkEventButton* event);
  bool onOverviewPress(GdkEventButton* event);
  void rebuildNames();
  void submitRename();
  void layoutRows();
  std::optional<std::size_t> rowAt(double y) const;
  TimelineSpanValue shownSpan(const TimelineRowItem& row) const;

  std::unique_ptr<TimelineScene> scene_;
  TimelineTheme theme_;
  TimelineStrings strings_;
  Callbacks callbacks_;
  std::optional<double> frameRate_;
  std::shared_ptr<TimelineZoomWriteBack> writeBack_;
  TimelinePointerZoomPan tracksZoomPan_;
  TimelinePointerZoomPan overviewZoomPan_;
  int sceneListener_ = 0;
  std::vector<TimelineRowItem> rows_;
  // Each row's place against the cut, as its header shows it.
  std::vector<TimelineSpan> rowClasses_;
  TimelineSpan classOf(const TimelineRowItem& row) const;
  std::vector<TimelineItemKey> visibleItems_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unordered_set<platform::tsid::Tsid> selectedPauses_;
  std::chrono::microseconds playhead_{0};
  void showPlayhead(std::chrono::microseconds position);
  std::shared_ptr<platform::ui::FrameClock> clock_;
  TimelinePlayheadMotion playheadMotion_;
  platform::ui::TickId playheadTick_ = 0;
  // Where the playhead's flag stood when the ruler was last painted.
  std::optional<Rect> rulerPlayheadFlag_;
  double visibleRows_ = 5;

  // The bar being dragged.
  struct BarDrag {
    std::size_t row;
    BarDragMode mode;
    double grabTime;
    TimelineSpanValue stored;
    std::optional<TimelineSpanValue> live;
    // A press on a group's track that moved away is no tap.
    bool wandered = false;
  };
  std::optional<BarDrag> barDrag_;
  // Shown after a drag until the stored times change.
  std::map<std::int64_t, TimelineSpanValue> liveSpans_;
  bool trimDragging_ = false;
  std::optional<PauseDrag> pauseDrag_;
  std::unique_ptr<TrimFrameThrottle> edgeFrames_;
  bool rulerMoved_ = false;
  bool rulerPressed_ = false;
  double trimGrabOffset_ = 0;
  RulerCursor rulerCursor_ = RulerCursor::basic;
  void hoverRuler(double x, double y);
  RulerCursor tracksCursor_ = RulerCursor::basic;
  void hoverTracks(double x, double y);
  // What a press on a row's track takes hold of: a group's whole track, or an annotation bar's edge or body.
  std::optional<BarDragMode> trackHitAt(std::size_t row, double x) const;
  // A press held still for the toolkit's long-press time; moving or releasing first ends it.
  void startLongPress(std::size_t row, double x, double y, bool header);
  void endLongPress();
  sigc::connection longPress_;
  double longPressX_ = 0, longPressY_ = 0;  // on the screen
  // The header row's activation that ends a long press is not a tap.
  bool headerTapTaken_ = false;

  std::optional<TimelineItemKey> renaming_;
  Gtk::Entry* renameEntry_ = nullptr;
  sigc::connection pendingSubmit_;
  Gtk::Grid grid_;
  Gtk::Label header_;
  std::unique_ptr<CutSummaryView> summary_;
  Gtk::DrawingArea overview_;
  Gtk::Overlay tracksOverlay_;
  Gtk::Box tracksColumn_{Gtk::ORIENTATION_VERTICAL};
  Gtk::DrawingArea ruler_;
  Gtk::ScrolledWindow rowsScroller_;
  Gtk::Box rowsBox_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::ListBox names_;
  Gtk::DrawingArea tracks_;
  Gtk::DrawingArea over_;
  // Trackpad and touch pinches over the ruler and the tracks.
  std::vector<Glib::RefPtr<Gtk::GestureZoom>> pinches_;
};

}  // namespace veltra::match_analysis::annotate
