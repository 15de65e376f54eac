#pragma once

// Plain geometry of the page editor: points, element boxes and the mapping between a page's own coordinates and
// the canvas on which the pages are stacked one under the other. Everything is in logical pixels.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/core/shared/utils/extensions/rect_copy_with.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::document_manager {

using core::Rect;
using platform::tsid::Tsid;

struct Point {
  double x = 0;
  double y = 0;
  Point operator+(Point o) const { return {x + o.x, y + o.y}; }
  Point operator-(Point o) const { return {x - o.x, y - o.y}; }
  bool operator==(const Point&) const = default;
};

// The corner of a resize handle.
enum class Position { topLeft, topRight, bottomLeft, bottomRight };

// What the geometry needs of an element: its rectangle (page coordinates unless said otherwise) and its page; for
// the selection border, whether it is a table drawn with a relation indicator or without rows.
struct ElementBox {
  Tsid id;
  Rect rect;
  int pageIndex = 0;
  bool tableWithRelationIndicator = false;
  bool tableWithoutRows = false;
};
// In the model's insertion order.
using ElementBoxes = std::vector<ElementBox>;
using RectsById = std::vector<std::pair<Tsid, Rect>>;

// The size of one page of the stack.
struct PageExtent {
  double width = 0;
  double height = 0;
};
using PageExtents = std::vector<PageExtent>;

inline constexpr double kPageGap = 32;

Rect translated(const Rect& rect, Point by);
Rect unionOf(const Rect& a, const Rect& b);
// Left and top edges inside, right and bottom outside.
bool containsPoint(const Rect& rect, Point p);
// Overlap with a positive area: touching edges do not count.
bool overlaps(const Rect& a, const Rect& b);

const ElementBox* findBox(const ElementBoxes& boxes, Tsid id);
const Rect* findRect(const RectsById& rects, Tsid id);

// Pages stacked with `gap` between them, narrower pages centred on the widest one. No pages: unchanged.
Rect pageToGlobalCoordinatesWithCentering(int pageIndex, const Rect& rect, const PageExtents& pages, double gap);
// The grid mode's stack: each page's top rounded up to a multiple of `spacing`, the horizontal offset in whole grid
// steps.
Rect pageToGlobalCoordinatesWithGridAlignment(int pageIndex, const Rect& rect, const PageExtents& pages,
                                              double spacing, double gap);
// The inverse of the grid mapping with a spacing, of the centring one without.
Rect globalToPageCoordinatesWithPages(const Rect& rect, std::optional<double> spacing, int pageIndex,
                                      const PageExtents& pages, double gap);

}  // namespace veltra::document_manager
