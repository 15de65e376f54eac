#include "annotate_video_cut/widgets/annotations_timeline/annotations_timeline_panel.h"

#include <cmath>

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/match_analysis/localizations.h"
#include "veltra/match_analysis/signal_handlers.h"

namespace veltra::match_analysis::annotate {

AnnotationsTimelinePanel::AnnotationsTimelinePanel(platform::async::Stream<TimelinePanelState> states,
                                                   TimelinePanelState initial, TimelineTheme theme,
                                                   TimelineStrings strings, TimelinePanelEvents events,
                                                   std::optional<double> frameRate)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      theme_(theme),
      portuguese_(strings.texts && strings.texts->localeName() == "pt"),
      events_(std::move(events)) {
  AnnotationsTimelineView::Callbacks c;
  c.zoomChanged = [this](double z) {
    if (events_.zoom) events_.zoom(z);
  };
  c.trimmed = [this](TrimEdge e, double t) {
    if (events_.trim) events_.trim(e, t);
  };
  c.trimUnchanged = [this] {
    if (events_.trimUnchanged) events_.trimUnchanged();
  };
  c.barPreview = [this](std::int64_t id, long long s, long long e) {
    if (events_.barPreview) events_.barPreview(id, s, e);
  };
  c.barUpdated = [this](std::int64_t id, long long s, long long e) {
    if (events_.barUpdate) events_.barUpdate(id, s, e);
  };
  c.tapped = [this](std::int64_t id, bool group) {
    if (events_.toggleSelection) events_.toggleSelection(id, group);
  };
  c.longPressed = [this](std::int64_t id, bool group) {
    if (events_.toggleInMultipleSelection) events_.toggleInMultipleSelection(id, group);
  };
  c.renamed = [this](std::int64_t id, const std::string& name) {
    if (events_.rename) events_.rename(id, name);
  };
  c.renameStopped = [this] {
    if (events_.stopRenaming) events_.stopRenaming();
  };
  c.pauseEdited = [this](platform::tsid::Tsid id, long long s, long long e) {
    if (events_.pauseUpdate) events_.pauseUpdate(id, s, e);
  };
  c.pauseTapped = [this](platform::tsid::Tsid id) {
    if (events_.toggleSelection) events_.toggleSelection(id.toLong(), false);
  };
  c.seek = [this](double t) {
    if (events_.seek) events_.seek(t);
  };
  c.scrub = [this](double t) {
    if (events_.scrub) events_.scrub(t);
  };
  c.edgeFrame = [this](double v, double a) {
    if (events_.edgeFrame) events_.edgeFrame(v, a);
  };
  c.reordered = [this](std::int64_t id, bool group, std::int64_t index) {
    if (events_.reorder) events_.reorder(id, group, index);
  };
  c.exitGroup = [this] {
    if (events_.exitGroup) events_.exitGroup();
  };
  timeline_ = std::make_unique<AnnotationsTimelineView>(initial.timeline, initial.zoom, theme_, strings, c, frameRate);
  if (!initial.hasVideoInfo && events_.loadVideoInfo) events_.loadVideoInfo();

  TimelineSettingsView::Callbacks s;
  s.group = [this] {
    if (events_.group) events_.group();
  };
  s.removeSelected = [this] {
    if (events_.removeSelected) events_.removeSelected();
  };
  s.removeOutsideCut = [this] {
    if (events_.removeOutsideCut) events_.removeOutsideCut();
  };
  s.fitCut = [this] { timeline_->scene().fitCut(); };
  s.viewMode = [this](TimelineViewModeChoice m) {
    if (events_.viewMode) events_.viewMode(m);
  };
  s.zoom = [this](double z) {
    if (events_.zoom) events_.zoom(z);
  };
  settings_ = std::make_unique<TimelineSettingsView>(theme_, portuguese_, initial.zoom, s);
  // The panel ends in a divider 1 px high: its rows' height above it, the divider within the band's chrome.
  set_name("annotations_timeline_panel");
  auto divider = Gtk::CssProvider::create();
  divider->load_from_data("box#annotations_timeline_panel { border-style: none none solid none; border-width: 0 0 " +
                          std::to_string(static_cast<int>(theme_.metrics.dividerHeight)) + "px 0; border-color: " +
                          core::cssColor(core::altTheme().dividerColor) + "; }");
  get_style_context()->add_provider(divider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  pack_end(*settings_, false, false);
  pack_end(*timeline_, true, true);
  apply(initial);
  show_all_children();
  auto adjustment = timeline_->rowsScroller().get_vadjustment();
  connectHandler(adjustment->signal_value_changed(), [this] { refreshPager(); });
  connectHandler(adjustment->signal_changed(), [this] { refreshPager(); });
  subscription_ = states.listen([this](TimelinePanelState state) { apply(state); });
}

AnnotationsTimelinePanel::~AnnotationsTimelinePanel() {
  subscription_.cancel().ignore();
  if (auto flight = flight_.lock()) flight->cancel();
}

void AnnotationsTimelinePanel::apply(const TimelinePanelState& state) {
  ++statesApplied_;
  timeline_->setStored(state.timeline);
  timeline_->setRows(state.rows);
  timeline_->setVisibleItems(state.visibleItems);
  timeline_->setSelectedPauseIds(state.selectedPauseIds);
  timeline_->setVisibleRows(state.visibleRows);
  timeline_->setShowingGroup(state.showingGroup);
  if (state.frameRate) timeline_->setFrameRate(state.frameRate);
  // A zoom that differs from the last one given (the view's own writes come back equal and change nothing).
  if (!last_ || std::fabs(last_->zoom - state.zoom) >= 1e-6) {
    timeline_->setZoomConfigured(state.zoom);
    settings_->setZoomConfigured(state.zoom);
  }
  settings_->setSelection(state.canGroup, state.hasSelection, state.hasAnnotationSelected);
  settings_->setViewMode(state.viewMode);
  if (state.updateRefused && !(last_ && last_->updateRefused)) timeline_->dropPreviews();
  if (state.renaming && !timeline_->renaming()) timeline_->startRename(*state.renaming);

  if (state.showDescription && !description_) {
    description_ = std::make_unique<VideoCutDescriptionView>(
        state.description, portuguese_,
        [this](const std::string& text) {
          if (events_.description) events_.description(text);
        },
        [this] {
          if (events_.showDescription) events_.showDescription(false);
        });
    pack_start(*description_, false, false);
    description_->show_all();
    // The panel's divider from the timeline.
    descriptionDivider_ = std::make_unique<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL);
    pack_start(*descriptionDivider_, false, false);
    descriptionDivider_->show();
  } else if (!state.showDescription && description_) {
    // The panel's box and the target's, taken while both are laid out.
    auto* host = platform::ui::OverlayHost::of(*this);
    std::optional<platform::ui::Rect> from, to;
    if (host && flightTarget_) {
      from = boxInHost(*description_, *host);
      to = boxInHost(*flightTarget_, *host);
    }
    // Going away stores what was typed.
    remove(*description_);
    description_.reset();
    if (descriptionDivider_) remove(*descriptionDivider_);
    descriptionDivider_.reset();
    if (from && to) {
      ++flightsStarted_;
      flight_ = flyDescriptionGhost(*host, *from, *to, last_ ? last_->description : std::string(), portuguese_);
    }
  } else if (description_) {
    description_->setDescription(state.description);
  }
  last_ = state;
  refreshPager();
}

void AnnotationsTimelinePanel::refreshPager() {
  double rowHeight = theme_.metrics.rowHeight;
  auto adjustment = timeline_->rowsScroller().get_vadjustment();
  double page = adjustment->get_page_size();
  // Until the rows are laid out, the rows the band was given room for.
  int visible = static_cast<int>(std::lround(page > 0 ? page / rowHeight : (last_ ? last_->visibleRows : 5)));
  int total = last_ ? static_cast<int>(last_->rows.size()) : 0;
  settings_->setPagerText(timelineRowsPagerLabel(total, visible, adjustment->get_value(), rowHeight, portuguese_));
}

}  // namespace veltra::match_analysis::annotate
