#include "annotate_video_cut/widgets/annotations_toolbar/annotations_toolbar_model.h"

#include <cmath>
#include <cstdio>

#include "annotate_video_cut/models/cut_timeline.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_time_format.h"
#include "veltra/core/shared/theme/color_schemes.h"
#include "veltra/match_analysis/utils.h"

namespace veltra::match_analysis::annotate {

using persistence::AnnotationType;

const std::vector<ToolbarItem>& toolbarItems() {
  using K = ToolbarItem::Kind;
  using T = ToolbarTool;
  static const std::vector<ToolbarItem> items{
      {K::tool, T::select},     {K::divider},         {K::tool, T::freeHand},      {K::gap},
      {K::tool, T::polygon},    {K::gap},             {K::divider},                {K::tool, T::text},
      {K::divider},             {K::tool, T::arrow},  {K::gap},                    {K::tool, T::circle},
      {K::gap},                 {K::tool, T::quadrilateral}, {K::gap},             {K::tool, T::triangle},
      {K::divider},             {K::tool, T::ring},   {K::gap},                    {K::tool, T::fieldOfView},
      {K::gap},                 {K::tool, T::connector}, {K::gap},                 {K::tool, T::lightBeam},
      {K::gap},                 {K::tool, T::playerId}, {K::gap},                  {K::tool, T::autoTracking},
      {K::divider},             {K::tool, T::pause}};
  return items;
}

ToolbarIcon toolIcon(ToolbarTool tool) {
  const std::string outlined = "Symbols Outlined";
  switch (tool) {
    case ToolbarTool::select: return {0xF82F, outlined, {}};
    case ToolbarTool::freeHand: return {0xF097, outlined, {}};
    case ToolbarTool::polygon: return {0xEBBB, outlined, {}};
    case ToolbarTool::text: return {0xE264, outlined, {}};
    case ToolbarTool::arrow: return {0xE5D8, "Symbols Sharp", {}};
    case ToolbarTool::circle: return {0xEF4A, outlined, {}};
    case ToolbarTool::quadrilateral: return {0xEB36, "Symbols Rounded", {}};
    case ToolbarTool::triangle: return {0xE86B, outlined, {}};
    case ToolbarTool::ring: return {0xE917, outlined, {}};
    case ToolbarTool::fieldOfView: return {0, {}, "assets/icons/field_of_view_icon.svg"};
    case ToolbarTool::connector: return {0xF0C1, outlined, {}};
    case ToolbarTool::lightBeam: return {0xE42E, outlined, {}};
    case ToolbarTool::playerId: return {0, {}, "assets/icons/id_icon.svg"};
    case ToolbarTool::autoTracking: return {0, {}, "assets/icons/ai_icon.svg"};
    case ToolbarTool::pause: return {0xE0EA, outlined, {}};
  }
  return {};
}

const std::string& toolTooltip(ToolbarTool tool, const ToolbarTexts& t) {
  switch (tool) {
    case ToolbarTool::select: return t.select;
    case ToolbarTool::freeHand: return t.freeHand;
    case ToolbarTool::polygon: return t.polygon;
    case ToolbarTool::text: return t.text;
    case ToolbarTool::arrow: return t.arrow;
    case ToolbarTool::circle: return t.circle;
    case ToolbarTool::quadrilateral: return t.quadrilateral;
    case ToolbarTool::triangle: return t.triangle;
    case ToolbarTool::ring: return t.ring;
    case ToolbarTool::fieldOfView: return t.fieldOfView;
    case ToolbarTool::connector: return t.connector;
    case ToolbarTool::lightBeam: return t.lightBeam;
    case ToolbarTool::playerId: return t.playerId;
    case ToolbarTool::autoTracking: return t.autoTracking;
    case ToolbarTool::pause: return t.pause;
  }
  return t.select;
}

std::optional<AnnotationType> toolKind(ToolbarTool tool) {
  switch (tool) {
    case ToolbarTool::freeHand: return AnnotationType::freeHand;
    case ToolbarTool::polygon: return AnnotationType::polygon;
    case ToolbarTool::text: return AnnotationType::text;
    case ToolbarTool::arrow: return AnnotationType::arrow;
    case ToolbarTool::circle: return AnnotationType::circle;
    case ToolbarTool::quadrilateral: return AnnotationType::quadrilateral;
    case ToolbarTool::triangle: return AnnotationType::triangle;
    case ToolbarTool::ring: return AnnotationType::ring;
    case ToolbarTool::fieldOfView: return AnnotationType::fieldOfView;
    case ToolbarTool::connector: return AnnotationType::connector;
    case ToolbarTool::lightBeam: return AnnotationType::lightBeam;
    case ToolbarTool::playerId: return AnnotationType::id;
    case ToolbarTool::select:
    case ToolbarTool::autoTracking:
    case ToolbarTool::pause: return std::nullopt;
  }
  return std::nullopt;
}

bool toolSelected(ToolbarTool tool, const ToolsBandState& state) {
  switch (tool) {
    case ToolbarTool::select: return !state.creating.has_value();
    case ToolbarTool::autoTracking: return state.autoTrackingVisible;
    case ToolbarTool::pause: return false;
    default: return state.creating && toolKind(tool) == state.creating;
  }
}

ProgressButtonForm autoTrackingForm(const ToolsBandState& state, bool hovered) {
  ProgressButtonForm form;
  // The cancel action exists only while the job's session does.
  form.cancelForm = state.autoTrackingLoading && hovered && state.trackingSession;
  if (form.cancelForm) {
    form.press = ToolPress::cancelTracking;
    form.icon = ProgressButtonForm::Icon::close;
  } else if (state.autoTrackingLoading) {
    form.press = ToolPress::none;
    form.icon = ProgressButtonForm::Icon::progress;
  } else {
    form.press = ToolPress::showAutoTracking;
    form.icon = ProgressButtonForm::Icon::svg;
  }
  return form;
}

ToolPress toolPress(ToolbarTool tool, const ToolsBandState& state, bool hovered) {
  if (tool == ToolbarTool::autoTracking) return autoTrackingForm(state, hovered).press;
  if (toolSelected(tool, state)) return ToolPress::none;
  switch (tool) {
    case ToolbarTool::select: return ToolPress::cancelCreation;
    case ToolbarTool::pause: return ToolPress::addPause;
    default: return ToolPress::startCreation;
  }
}

ToolButtonColours toolButtonColours(bool selected, bool disabled, const core::ColorScheme& scheme) {
  ToolButtonColours c;
  if (selected) {
    c.background = scheme.primary;
    c.icon = scheme.onPrimary;
  } else if (disabled) {
    c.icon = scheme.onSurface.withAlpha(kDisabledIconAlpha);
  } else {
    c.icon = scheme.onSurfaceVariantOrOnSurface();
  }
  return c;
}

bool selectionBarShown(const SelectionBarState& state) {
  return state.numberOfSelectedItems > 0 && state.multipleSelection;
}

std::string selectedCountText(int count, const ToolbarTexts& texts) {
  if (count == 1) return texts.oneElementSelected;
  return std::to_string(count) + texts.elementsSelected;
}

std::vector<SelectionBarButton> selectionBarButtons(const SelectionBarState& state) {
  using B = SelectionBarButton;
  return {B::close, B::rename, B::group, state.showingGroup ? B::disassociate : B::associate, B::remove};
}

bool selectionBarButtonEnabled(SelectionBarButton button, const SelectionBarState& state) {
  switch (button) {
    case SelectionBarButton::close:
    case SelectionBarButton::remove: return true;
    case SelectionBarButton::rename: return state.numberOfSelectedItems == 1;
    case SelectionBarButton::group: return state.canGroupAnnotations;
    case SelectionBarButton::disassociate: return state.canDisassociateAnnotations;
    case SelectionBarButton::associate: return state.canAssociateAnnotations;
  }
  return false;
}

GroupSearchView groupSearchView(const std::vector<SearchGroup>& groups, const std::string& text,
                                const ToolbarTexts& texts) {
  GroupSearchView view;
  if (!text.empty()) view.createTitle = texts.createPrefix + "\"" + text + "\"";
  view.divider = !groups.empty() || !text.empty();
  for (const auto& g : groups) {
    if (searchFilter(g.name, text)) view.matches.push_back(g);
  }
  if (groups.empty()) {
    view.area = GroupSearchView::Area::noGroups;
  } else {
    view.area = view.matches.empty() ? GroupSearchView::Area::noResults : GroupSearchView::Area::matches;
  }
  return view;
}

std::string summaryLength(double seconds) {
  if (!std::isfinite(seconds)) return "0s";
  double rounded = std::round(seconds * 10) / 10;  // std::round takes halves away from zero
  if (rounded == 0) rounded = 0;                   // no "-0s"
  char buffer[64];
  if (rounded == std::trunc(rounded) && std::fabs(rounded) < 1e15) {
    std::snprintf(buffer, sizeof buffer, "%.0fs", rounded);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.1fs", rounded);
  }
  return buffer;
}

CutSummaryLines cutSummaryLines(const CutTimeline& timeline, const ToolbarTexts& texts) {
  double video = timeline.outPoint() - timeline.inPoint();
  double frozen = timeline.cutFrozenLengthInSeconds();
  return {texts.cutPrefix + TimelineTimeFormat::cutTimePrecise(timeline.cutLengthInSeconds()),
          summaryLength(video) + texts.videoSeparator + summaryLength(frozen) + texts.frozenSuffix};
}

}  // namespace veltra::match_analysis::annotate
