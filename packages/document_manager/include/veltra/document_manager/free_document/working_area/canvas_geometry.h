#pragma once
// Geometry of the page canvas: where each sheet lies in the scrolled content, where an element's view and its
// selection frame are placed, what a handle drag makes of a rectangle, which element or handle a point hits, and
// how local pages grow while something is dragged below the last one. Pure functions in logical pixels.

#include <optional>
#include <vector>

#include "veltra/document_manager/free_document/models/format_bloc_model.h"
#include "veltra/document_manager/utils/page_geometry.h"

namespace veltra::document_manager::working_area {

// Room left of and above the page stack inside the scrolled content; also the gap below every page.
inline constexpr double kCanvasMargin = 32;
// A table view draws a frame of this width around its rectangle.
inline constexpr double kTableFrame = 12;
// A lone selected table leaves this much room on its left for its row controls.
inline constexpr double kLoneTableShift = 50;
// The single selection frame's handles; the multiple selection's handles and how far they stick out of its corner.
inline constexpr double kFrameHandle = 24;
inline constexpr double kFrameMinimum = 44;
inline constexpr double kMultiHandle = 32;
inline constexpr double kMultiHandleOutset = 14;
inline constexpr double kMinimumExtent = 20;
// A band must grow past this in both directions before it selects.
inline constexpr double kBandThreshold = 10;

struct CanvasGrid {
  bool enabled = false;
  double spacing = 1;
};

// Surface coordinates put the top of page 0 at y = 0 and the widest page's left edge at x = 0; content coordinates
// add the margin on both axes.
inline Point contentOf(Point surface) { return surface + Point{kCanvasMargin, kCanvasMargin}; }
inline Point surfaceOf(Point content) { return content - Point{kCanvasMargin, kCanvasMargin}; }
Rect contentOf(const Rect& surface);

double widestPage(const PageExtents& pages);
PageExtents extentsOf(const std::vector<DocumentPage>& pages);
// A page rectangle on the surface: centred exactly without the grid, on whole grid steps with it.
Rect surfaceRectOf(int pageIndex, const Rect& pageRect, const PageExtents& pages, CanvasGrid grid);
// The inverse, for a surface rectangle that belongs to `pageIndex`.
Rect pageRectOf(int pageIndex, const Rect& surfaceRect, const PageExtents& pages, CanvasGrid grid);
// The sheets in surface coordinates, in page order.
std::vector<Rect> sheetRects(const PageExtents& pages, CanvasGrid grid);
// The scrolled content's size: the stack with the margin around it.
PageExtent contentExtent(const PageExtents& pages, CanvasGrid grid);
// The page whose sheet holds a surface point, or none between pages and beside them.
std::optional<int> pageAt(Point surface, const PageExtents& pages, CanvasGrid grid);

// Where an element's view starts, relative to its own page: a table is moved out by its frame, and a lone
// selected table further by the room of its row controls.
Point viewOriginOnPage(const Rect& pageRect, bool table, bool loneShiftedTable);
// An element's body is never smaller than the minimum on either side.
PageExtent bodyExtent(const Rect& rect);

// The frame drawn around the single selected element, its outline running along the element's edges.
struct FrameExtras {
  bool wide100 = false;
  bool wide50 = false;
  bool extraWidth = false;
  double extraHeight = 0;
};
PageExtent selectionFrameExtent(const Rect& rect, const FrameExtras& extras = {});
// A handle's touch area within a frame of that size (frame coordinates).
Rect frameHandleRect(PageExtent frame, Position corner);
// What one handle update makes of the rectangle the handle was built with: a side that would come to the minimum
// or below keeps its edge, the other axis still applies.
Rect handleResizedRect(const Rect& rect, Position corner, Point delta);

// The working edges of a single-element resize (page coordinates). Free mode keeps the element at least the
// minimum; grid mode also keeps the left and top edges on the page.
Rect resizedEdges(const Rect& edges, Position corner, Point delta);
Rect gridResizedEdges(const Rect& edges, Position corner, Point delta);

// The touch areas of the multiple selection's four handles around its box (content coordinates), in the order
// topLeft, topRight, bottomLeft, bottomRight.
Rect multiHandleRect(const Rect& box, Position corner);
std::optional<Position> multiHandleAt(Point content, const Rect& box);

// What lies under a content point, the topmost first: `boxes` hold surface rectangles in drawing order.
std::optional<Tsid> elementAt(Point content, const ElementBoxes& surfaceBoxes);

// Pages appended to the local lists while a drag runs below the last page, up to and including `index`, each in
// the format's default orientation.
void addPagesLocally(std::vector<bool>& portrait, std::vector<DocumentPage>& pages, int index, PageExtent pageSize,
                     bool defaultPortrait);

// The vertical scroll that shows a new page: a fifth of the viewport above its top, within the scroll range; none
// when the page already ends inside the viewport.
std::optional<double> scrollToShowPage(double pageTop, double pageHeight, double offset, double viewport,
                                       double maxOffset);

}  // namespace veltra::document_manager::working_area
