#pragma once
// What the editor's toolbars show, as plain values: the tools band's items and which tool is the active one, the
// auto-tracking button's forms, the selection bar's buttons and count, the group search's rows and the timeline's
// cut summary. The widgets only lay these out, so the rules are tested without a display.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/models/color.h"
#include "veltra/match_analysis/localizations.h"
#include "veltra/persistence/models/match_analysis/annotation_type.h"

namespace veltra::core {
struct ColorScheme;
}

namespace veltra::match_analysis::annotate {

class CutTimeline;

using ToolbarTexts = MatchAnalysisLocalizations::AnnotationToolbarsTexts;

// ---- the tools band ----

enum class ToolbarTool {
  select,
  freeHand,
  polygon,
  text,
  arrow,
  circle,
  quadrilateral,
  triangle,
  ring,
  fieldOfView,
  connector,
  lightBeam,
  playerId,
  autoTracking,
  pause,
};

struct ToolbarItem {
  enum class Kind { tool, divider, gap };
  Kind kind;
  ToolbarTool tool = ToolbarTool::select;  // for tools
};

// The band's 30 items, in order.
const std::vector<ToolbarItem>& toolbarItems();

// An icon: a glyph of the icon font in one of its styles, or an SVG asset of the package.
struct ToolbarIcon {
  std::uint32_t glyph = 0;
  std::string fontFamily;  // "Symbols Outlined", "Symbols Rounded" or "Symbols Sharp"
  std::string svgPath;     // "assets/icons/..." of the package, when there is no glyph
};
inline constexpr const char* kToolbarSvgPackage = "match_analysis";
ToolbarIcon toolIcon(ToolbarTool tool);
const std::string& toolTooltip(ToolbarTool tool, const ToolbarTexts& texts);
// The kind a tool creates; none for select, auto tracking and pause.
std::optional<persistence::AnnotationType> toolKind(ToolbarTool tool);

// What the band shows of the editor and of the drawing layer.
struct ToolsBandState {
  std::optional<persistence::AnnotationType> creating;  // the kind whose creation runs
  bool autoTrackingVisible = false;
  bool autoTrackingLoading = false;
  bool trackingSession = false;  // a tracking job's session exists (it can be cancelled)
  std::optional<double> trackingProgress;
  bool operator==(const ToolsBandState&) const = default;
};

// Which tool shows as the active one. A selected tool other than auto tracking cannot be pressed.
bool toolSelected(ToolbarTool tool, const ToolsBandState& state);

// What a press of a tool does.
enum class ToolPress { none, cancelCreation, startCreation, addPause, showAutoTracking, cancelTracking };

// The auto-tracking button: its form from loading, hover and whether it can cancel or show.
struct ProgressButtonForm {
  enum class Icon { svg, close, progress };
  bool cancelForm = false;
  ToolPress press = ToolPress::none;  // none: the button is disabled
  Icon icon = Icon::svg;
};
ProgressButtonForm autoTrackingForm(const ToolsBandState& state, bool hovered);
// What pressing a tool does now (none when it is disabled).
ToolPress toolPress(ToolbarTool tool, const ToolsBandState& state, bool hovered = false);

// A tool button's colours: background (transparent when none) and icon.
struct ToolButtonColours {
  core::Color background{0};
  core::Color icon{0};
  bool operator==(const ToolButtonColours&) const = default;
};
// The theme's colour for disabled icons.
inline constexpr std::uint32_t kDisabledIconAlpha = 0x61;  // 38 %
ToolButtonColours toolButtonColours(bool selected, bool disabled, const core::ColorScheme& scheme);

// ---- the two-choice switch ----

// The switch's choice: presses change it, a later initial value does not.
template <class T>
class MultiSwitchSelection {
 public:
  explicit MultiSwitchSelection(T initial) : selected_(initial) {}
  const T& selected() const { return selected_; }
  // Answers whether the choice changed (pressing the selected one does nothing).
  bool press(const T& value) {
    if (value == selected_) return false;
    selected_ = value;
    return true;
  }

 private:
  T selected_;
};

// ---- the selection bar ----

struct SelectionBarState {
  bool canAssociateAnnotations = false;
  bool canDisassociateAnnotations = false;
  bool canGroupAnnotations = false;
  int numberOfSelectedItems = 0;
  bool showingGroup = false;
  bool multipleSelection = false;
  bool operator==(const SelectionBarState&) const = default;
};

bool selectionBarShown(const SelectionBarState& state);
std::string selectedCountText(int count, const ToolbarTexts& texts);

enum class SelectionBarButton { close, rename, group, disassociate, associate, remove };
// The buttons in order: disassociate while a group is open, associate otherwise.
std::vector<SelectionBarButton> selectionBarButtons(const SelectionBarState& state);
bool selectionBarButtonEnabled(SelectionBarButton button, const SelectionBarState& state);

// ---- the group search ----

struct SearchGroup {
  std::int64_t id = 0;
  std::string name;
  bool operator==(const SearchGroup&) const = default;
};

struct GroupSearchView {
  enum class Area { matches, noResults, noGroups };
  std::optional<std::string> createTitle;  // the create row while text is typed
  bool divider = false;
  Area area = Area::noGroups;
  std::vector<SearchGroup> matches;
};
GroupSearchView groupSearchView(const std::vector<SearchGroup>& groups, const std::string& text,
                                const ToolbarTexts& texts);

// ---- the cut summary ----

// Seconds to one decimal, halves away from zero, whole values without one: 12s, 12.3s, 0.1s, 60s.
std::string summaryLength(double seconds);
struct CutSummaryLines {
  std::string title;
  std::string detail;
};
CutSummaryLines cutSummaryLines(const CutTimeline& timeline, const ToolbarTexts& texts);

}  // namespace veltra::match_analysis::annotate
