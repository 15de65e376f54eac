#pragma once
// Bar, pie and radar charts drawn with Cairo and Pango, with no domain knowledge: callers hand in what to draw
// (rods, sections, data sets, label builders, reserved sizes) and the layer lays it out and paints it. Layout is
// pure and answers rectangles, angles and label boxes in the coordinates of the area given, so a chart draws alike
// into a widget, an image or a PDF page. Values that are not finite count as 0; nothing is drawn from NaN.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "veltra/platform/scene/geometry.h"
#include "veltra/platform/scene/paint.h"

typedef struct _cairo cairo_t;

namespace veltra::platform::chart {

using scene::Argb;
using scene::Rect;
using scene::TextBlock;
using scene::TextStyle;
using scene::Vec2;

// A text placed by the chart: laid out by Pango, turned about its centre by `rotation` (radians, clockwise on
// screen). A box with a background, corners and padding is drawn behind the text when `background` has alpha;
// `boxWidth` above 0 gives the label a fixed width (text centred and cut to it).
struct Label {
  TextBlock block;
  double rotation = 0;
  Argb background = 0;
  double cornerRadius = 0;
  double padLeft = 0, padTop = 0, padRight = 0, padBottom = 0;
  double boxWidth = 0;
};
// The unturned size of a label with its padding and box width.
Vec2 labelSize(const Label& label);
// Measures like labelSize and keeps the laid-out text for painting.
Vec2 labelSize(const Label& label, std::shared_ptr<const scene::KeptText>& kept);
// The size of the box that holds a label turned by its rotation.
Vec2 rotatedExtent(Vec2 size, double rotation);
// The turn along the same line as `rotation` that never reads upside down: a half turn added where the text's
// baseline would point leftwards. Kept within (-pi, pi]; non-finite turns give 0.
double readableRotation(double rotation);

// A label for an axis value; none leaves the place empty.
using ValueLabelBuilder = std::function<std::optional<Label>(double value)>;

// Titles along one side of a bar chart: `reservedSize` is taken from the plot on that side, `space` lies between
// the axis and the titles. Value sides are called at every `interval` from the minimum up to the maximum (0 picks
// an interval of about one title per 50 pixels), and once at the maximum itself; category sides once per group.
struct AxisTitles {
  bool show = false;
  double reservedSize = 0;
  double space = 0;
  double interval = 0;
  ValueLabelBuilder builder;
};

// Lines across the value axis.
struct GridLines {
  bool show = false;
  double interval = 1;
  std::function<bool(double value)> filter;  // none draws every line
  Argb colour = 0xff000000;
  double width = 1;
  std::vector<double> dash;  // on, off, ...; empty is solid
};

struct BarRod {
  double fromY = 0;
  double toY = 0;
  double width = 8;
  Argb colour = 0xff000000;
  double radius = 0;  // all four corners
};

struct BarGroup {
  double x = 0;  // the value handed to the category titles
  std::vector<BarRod> rods;
  std::vector<std::size_t> labelledRods;  // rods whose value label is always shown
};

struct BarValueLabels {
  std::function<std::optional<Label>(std::size_t group, std::size_t rod, const BarRod& r)> builder;
  double margin = 0;  // between the rod's end and the label
};

struct BarChartInput {
  std::vector<BarGroup> groups;
  double barsSpace = 0;  // between the rods of a group
  bool stacked = false;  // rods of a group share one position
  double maxY = 0;
  std::optional<double> minY;  // none: the smaller of 0 and the smallest rod end
  AxisTitles left, top, right, bottom;
  GridLines grid;
  BarValueLabels valueLabels;
  bool quarterTurn = false;  // turned clockwise: categories down the left side, bars growing to the right
};

struct PieSection {
  double value = 0;
  Argb colour = 0xff000000;
  double radius = 40;  // outward from the centre space
  std::optional<Label> title;
  double titlePositionOffset = 0.5;  // along the section's radius
};

struct PieChartInput {
  std::vector<PieSection> sections;
  double centerSpaceRadius = 0;
  double sectionsSpace = 0;
  double startDegreeOffset = -90;  // the first section starts straight up and the sections run clockwise
};

struct RadarDataSet {
  std::vector<double> values;  // one per axis
  Argb fill = 0;
  Argb border = 0xff000000;
  double borderWidth = 2;
  double entryRadius = 3;
};

struct RadarChartInput {
  std::vector<RadarDataSet> dataSets;
  std::size_t axisCount = 0;  // 0: the longest data set
  int tickCount = 1;
  Argb gridColour = 0xff808080;
  double gridWidth = 1;
  Argb tickColour = 0xff808080;
  double tickWidth = 1;
  TextStyle tickText{"Sans", 10, 400, 0x80000000};
  std::function<std::optional<Label>(std::size_t index, double angleDegrees)> titleBuilder;
  double titlePositionOffset = 0.2;  // beyond the outer ring, as a share of its radius
  double radiusShare = 0.4;          // the outer ring's radius as a share of the area's shorter side
};

using Chart = std::variant<std::monostate, BarChartInput, PieChartInput, RadarChartInput>;

// A label where the layout put it: centre in area coordinates and the turn it is drawn with.
struct PlacedLabel {
  Label label;
  Vec2 centre;
  double rotation = 0;
  Vec2 size;  // unturned
  std::shared_ptr<const scene::KeptText> kept;  // the text as laid out when measured, drawn without laying it out again
};

struct Segment {
  Vec2 from, to;
};

struct PlacedRod {
  std::size_t group = 0;
  std::size_t rod = 0;
  Rect rect;
  double radius = 0;
  Argb colour = 0;
};

struct BarLayout {
  Rect plot;  // the area left for the bars, after the reserved title sizes
  double minY = 0, maxY = 0;
  std::vector<PlacedRod> rods;
  std::vector<Segment> gridLines;
  std::vector<double> gridValues;
  std::vector<PlacedLabel> titles;
  std::vector<PlacedLabel> valueLabels;
};
BarLayout layoutBarChart(const BarChartInput& input, Rect area);
// The interval of value titles when a side leaves it to the chart: a 1, 2 or 5 step of about 50 pixels.
double automaticInterval(double range, double lengthPx);

struct PlacedSection {
  std::size_t index = 0;
  double startAngle = 0;  // radians, clockwise from the positive x axis
  double sweep = 0;
  double innerRadius = 0;
  double outerRadius = 0;
  Argb colour = 0;
};
struct PieLayout {
  Vec2 centre;
  std::vector<PlacedSection> sections;  // sections with nothing to draw are left out
  std::vector<PlacedLabel> titles;
};
PieLayout layoutPieChart(const PieChartInput& input, Rect area);

struct RadarLayout {
  Vec2 centre;
  double radius = 0;
  double maxValue = 1;
  std::vector<double> axisAngles;           // radians, first straight up, growing clockwise
  std::vector<std::vector<Vec2>> rings;     // tick rings, inner first
  std::vector<Segment> axes;
  std::vector<std::vector<Vec2>> entries;   // per data set, one point per axis
  std::vector<PlacedLabel> titles;
  std::vector<PlacedLabel> ticks;
};
// Nothing is laid out below 3 axes or without data sets.
RadarLayout layoutRadarChart(const RadarChartInput& input, Rect area);

// A title and a legend above a chart, inside an inset.
struct LegendEntry {
  std::string name;
  Argb colour = 0xff000000;
};
struct FrameStyle {
  double inset = 16;
  TextStyle titleText{"Sans", 16, 700, 0xff000000};
  double titleGap = 8;
  double legendGap = 16;
  double legendDot = 10;
  double legendDotGap = 4;
  double legendSpacing = 8;  // between entries of a run
  double legendRunSpacing = 8;
  TextStyle legendText{"Sans", 11, 400, 0xff000000};
};
struct ChartFrame {
  std::optional<std::string> title;
  bool showLegend = false;
  std::vector<LegendEntry> legend;
  FrameStyle style;
  Chart chart;
  // A chart whose sizes follow the area it gets (radii of a pie); used in place of `chart` when set.
  std::function<Chart(Rect chartArea)> build;
  // Extra labels laid over the chart's area (the radar's value labels): the callback gets that area.
  std::function<std::vector<PlacedLabel>(Rect chartArea)> overlay;
};
struct PlacedLegendEntry {
  std::size_t index = 0;
  Rect dot;
  PlacedLabel name;
};
struct FrameLayout {
  std::optional<PlacedLabel> title;
  std::vector<PlacedLegendEntry> legend;
  Rect chartArea;
};
FrameLayout layoutFrame(const ChartFrame& frame, Rect area);

// The chart between two states: values, ends and radii move linearly by t (0 gives `from`, 1 gives `to`); what
// `to` has and `from` lacks grows from 0. Labels and styles are those of `to`.
Chart lerpChart(const Chart& from, const Chart& to, double t);
ChartFrame lerpFrame(const ChartFrame& from, const ChartFrame& to, double t);

void paintLabel(cairo_t* cr, const PlacedLabel& label);
void paintChart(cairo_t* cr, const Chart& chart, Rect area);
void paintFrame(cairo_t* cr, const ChartFrame& frame, Rect area);
// The chart of a frame for the area it gets.
Chart resolveChart(const ChartFrame& frame, Rect chartArea);
// The frame `to` with its chart moved by t from that of `from`, both resolved for the same area.
void paintFrameBetween(cairo_t* cr, const ChartFrame& from, const ChartFrame& to, double t, Rect area);

}  // namespace veltra::platform::chart
