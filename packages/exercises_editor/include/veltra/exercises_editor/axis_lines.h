#pragma once
// Axis lines across the field or across one exercise: where the add-line handles stand, what a line's distance
// label reads, where a dragged line lands, how many cones a line holds, where a press takes a line, and their
// drawing with Cairo. All from model values, so the geometry is tested without a display.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "veltra/exercises_editor/editor_state.h"
#include "veltra/exercises_editor/model.h"

typedef struct _cairo cairo_t;

namespace veltra::exercises_editor {

inline constexpr std::uint32_t kConeLineRed = 0xFFF44336;
// Lines inside an exercise keep this far from its edges.
inline constexpr double kLineMarginMetres = 4;

// A handle that adds a line: its centre in canvas pixels, where the line is measured from, the line's distance in
// pixels from its area's left edge (vertical lines) or top edge (horizontal lines). Field handles carry a key.
struct AddLineHandle {
  std::string key;
  Offset centre;
  LinePosition startPoint = LinePosition::start;
  double distance = 0;
  bool vertical = true;
};

// The twelve handles on the field's edges: 20 px in from the corners and at the middle of each side.
std::vector<AddLineHandle> fieldAddLineHandles(Rect field);
// The twelve handles of an exercise whose area lies at `area` (canvas pixels) and covers `shape` of the field
// (normalised): the start handles 4 m in, the end handles 20 px inside the far edge.
std::vector<AddLineHandle> exerciseAddLineHandles(Rect area, Rect shape);

// The distance in metres a plain line's label shows: from its start point across the field, or, with the
// exercise's size in metres, across the exercise less its 4 m margin.
double lineDistance(const AxisObject& line, bool vertical, std::optional<Size> exerciseMetres = std::nullopt);
// The label of a line being dragged on the field, `position` pixels along an axis `axisPixels` long that
// measures `metres`.
double previewDistance(LinePosition startPoint, double metres, double axisPixels, double positionPixels);
// Where a line at `p` lands after a drag of `offset` pixels along an axis `length` pixels long, kept `margin`
// (a fraction) from both ends; the middle when the margins overlap.
double movedLinePosition(double p, double offset, double length, double margin = 0);

// The number of cones a coach typed: digits only (very long numbers saturate); none for an empty or other text.
std::optional<std::int64_t> parseConeCount(const std::string& text);
// The cones a line `lengthPixels` long holds when `wanted` are asked: one per 10 px, less one.
std::int64_t conesOnLine(double lengthPixels, std::int64_t wanted);

// A line taken by a press: the line, its direction, and its exercise (none on the field).
struct LineHit {
  AxisObject line;
  bool vertical = true;
  std::optional<Tsid> exerciseId;
};
// The line whose handle lies under a canvas point: exercises' lines first (the topmost exercise first; animated
// ones only while edited), then the field's.
std::optional<LineHit> lineAt(const ExEditorBlocModel& model, Offset point);

// One line in its area (canvas pixels): a dashed red line with its distance label, a row of cones or two facing
// goals. `exerciseMetres` is the exercise's size in metres, none on the field.
void paintAxisLine(cairo_t* cr, const AxisObject& line, bool vertical, Rect area,
                   std::optional<Size> exerciseMetres = std::nullopt, double scale = 1);
// Where a taken line goes while it is dragged: its path, faint, moved `offset` pixels across its axis, as long as
// the line itself (inside an exercise's 4 m margins).
void paintLineDragImage(cairo_t* cr, const AxisObject& line, bool vertical, Rect area,
                        std::optional<Size> exerciseMetres, double offset);
// The size in metres of an exercise covering `shape` (normalised) of the field.
Size exerciseMetres(Rect shape);

}  // namespace veltra::exercises_editor
