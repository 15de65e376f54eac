#pragma once
// The timeline band of the editor as one piece: the cut's description (when shown), the timeline view and its side
// column, kept in step with a stream of the editor's states and turning every user action into one editor event.
// The editor's container feeds it through a small adapter of its states; this panel knows nothing else of it.

#include <gtkmm/box.h>
#include <gtkmm/separator.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "annotate_video_cut/widgets/annotations_timeline/timeline_settings_view.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_view.h"
#include "annotate_video_cut/widgets/annotations_timeline/video_cut_description_flight.h"
#include "annotate_video_cut/widgets/annotations_timeline/video_cut_description_view.h"
#include "veltra/platform/async/stream.h"

namespace veltra::match_analysis::annotate {

// What the band shows of one editor state.
struct TimelinePanelState {
  CutTimeline timeline{{}, 0, 0, 0};
  std::vector<TimelineRowItem> rows;
  std::vector<TimelineItemKey> visibleItems;
  std::unordered_set<platform::tsid::Tsid> selectedPauseIds;
  double zoom = 1.0;
  double visibleRows = 5.0;
  bool canGroup = false;
  bool hasSelection = false;
  bool hasAnnotationSelected = false;
  TimelineViewModeChoice viewMode = TimelineViewModeChoice::all;
  std::string description;
  bool showDescription = false;
  std::optional<TimelineItemKey> renaming;  // the row whose name is edited: an annotation and a group may share an id
  // The editor refused the last trim, bar or pause change, or asks to confirm a shrinking pause first.
  bool updateRefused = false;
  // A group is open in the rows.
  bool showingGroup = false;
  // The probed video: until it is known, trims are not snapped to frames.
  bool hasVideoInfo = false;
  std::optional<double> frameRate;
};

// The editor events the band sends.
struct TimelinePanelEvents {
  std::function<void(double zoom)> zoom;
  std::function<void(TimelineViewModeChoice)> viewMode;
  std::function<void(bool show)> showDescription;
  std::function<void(const std::string&)> description;
  std::function<void(TrimEdge edge, double videoTime)> trim;
  std::function<void()> trimUnchanged;
  std::function<void(std::int64_t id, long long startMs, long long endMs)> barPreview;
  std::function<void(std::int64_t id, long long startMs, long long endMs)> barUpdate;
  std::function<void(platform::tsid::Tsid id, long long startMs, long long endMs)> pauseUpdate;
  std::function<void(std::int64_t id, bool group)> toggleSelection;
  // A long press: the item toggles in multiple selection, whatever the mode.
  std::function<void(std::int64_t id, bool group)> toggleInMultipleSelection;
  std::function<void(std::int64_t id, bool group, std::int64_t index)> reorder;
  std::function<void(std::int64_t id, const std::string& name)> rename;
  std::function<void()> stopRenaming;
  // The summary's back button while a group is open.
  std::function<void()> exitGroup;
  std::function<void()> group;
  std::function<void()> removeSelected;
  std::function<void()> removeOutsideCut;
  std::function<void(double anchorTime)> seek;
  // A drag on the empty ruler.
  std::function<void(double anchorTime)> scrub;
  // During a trim drag: the frame at the moving edge (video and anchor seconds).
  std::function<void(double videoTime, double anchorTime)> edgeFrame;
  // Asked once, when the band is made for a cut whose video was not probed yet.
  std::function<void()> loadVideoInfo;
};

class AnnotationsTimelinePanel : public Gtk::Box {
 public:
  AnnotationsTimelinePanel(platform::async::Stream<TimelinePanelState> states, TimelinePanelState initial,
                           TimelineTheme theme, TimelineStrings strings, TimelinePanelEvents events,
                           std::optional<double> frameRate = std::nullopt);
  ~AnnotationsTimelinePanel() override;

  AnnotationsTimelineView& timeline() { return *timeline_; }
  TimelineSettingsView& settings() { return *settings_; }
  VideoCutDescriptionView* description() { return description_.get(); }
  int statesApplied() const { return statesApplied_; }
  // Where the description flies when its panel is hidden (the toggle button); none: it just goes.
  void setDescriptionFlightTarget(Gtk::Widget* target) { flightTarget_ = target; }
  int flightsStarted() const { return flightsStarted_; }

 private:
  void apply(const TimelinePanelState& state);
  void refreshPager();

  TimelineTheme theme_;
  bool portuguese_;
  TimelinePanelEvents events_;
  std::unique_ptr<AnnotationsTimelineView> timeline_;
  std::unique_ptr<TimelineSettingsView> settings_;
  std::unique_ptr<VideoCutDescriptionView> description_;
  std::unique_ptr<Gtk::Separator> descriptionDivider_;
  std::optional<TimelinePanelState> last_;
  platform::async::StreamSubscription subscription_;
  int statesApplied_ = 0;
  Gtk::Widget* flightTarget_ = nullptr;
  int flightsStarted_ = 0;
  // The last flight started; the band going away ends it (an earlier one lands on its own).
  std::weak_ptr<DescriptionGhostFlight> flight_;
};

}  // namespace veltra::match_analysis::annotate
