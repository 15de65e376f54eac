#pragma once
// The timeline's sizes in logical pixels: one set for desktops, one for touch screens.

namespace veltra::match_analysis::annotate {

struct TimelineMetrics {
  double topPadding;
  double overviewHeight;
  double overviewGap;
  double rulerHeight;
  double rulerGap;
  double rowHeight;
  double bottomPadding;
  double dividerHeight;
  double barHeight;
  double barRadius;
  double minBarWidth;
  double headerWidth;
  double sideColumnWidth;
  double sideButtonSize;
  double pauseChipHeight;
  double trimTabWidth;
  double flagFontSize;
  double handleDiameter;
  double edgeHitWidth;
  double barLabelFontSize;
  double rulerFontSize;
  double resizeHitHeight;
  double sashLineThickness;
  double sashGlowBlur;
  double gripWidth;
  double gripThickness;
  double edgeButtonSize;
  double edgeButtonIconSize;
  double minVideoHeight;

  static const TimelineMetrics& desktop();
  static const TimelineMetrics& touch();
  bool isTouch() const { return *this == touch(); }

  // The timeline panel's height for a (fractional) number of rows; the divider under it is not included.
  double panelHeightFor(double rows) const {
    return overviewHeight + topPadding + overviewGap + rulerHeight + rulerGap + bottomPadding + rowHeight * rows;
  }
  // On touch screens the resize handle hangs below the edge only; elsewhere it straddles it.
  double resizeHitAboveEdge() const { return isTouch() ? 0 : resizeHitHeight / 2; }

  bool operator==(const TimelineMetrics&) const = default;
};

inline constexpr TimelineMetrics kDesktopTimelineMetrics{8, 16, 6, 28, 2, 22, 8, 1, 16, 4, 6, 132, 44, 26, 11,
                                                        8, 10, 10, 16, 10.5, 9.5, 8, 2, 6, 56, 5, 28, 16, 240};
inline constexpr TimelineMetrics kTouchTimelineMetrics{8, 20, 6, 36, 2, 34, 8, 1, 24, 6, 10, 116, 60, 44, 16,
                                                      16, 12, 20, 44, 12, 11, 44, 2, 6, 56, 5, 44, 20, 240};

inline const TimelineMetrics& TimelineMetrics::desktop() { return kDesktopTimelineMetrics; }
inline const TimelineMetrics& TimelineMetrics::touch() { return kTouchTimelineMetrics; }

}  // namespace veltra::match_analysis::annotate
