#pragma once
// Where an element dropped on the canvas lands: its page, the pages the document needs for it, and its rectangle
// in that page's coordinates, kept on the page. Pure; pages are stacked with the editor's gap.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/utils/page_coordinate_utils.h"

namespace veltra::document_manager {

// No element is wider or taller than this many logical pixels; larger sizes are not from a real drag.
inline constexpr double kMaxElementExtent = 100000;

// Why a dropped rectangle cannot be taken (a coordinate not finite, a negative or an absurd size), or none.
std::optional<std::string> rectRefusal(const Rect& rect);
std::string rectText(const Rect& rect);

// One page per flag, a landscape page as tall as the page size is wide.
PageExtents pageExtentsOf(PageExtent pageSize, const std::vector<bool>& portrait);

// The last page index the drop reaches: the larger of the page under its bottom edge and the page it belongs to.
// Always with the grid's spacing.
struct PagesNeeded {
  int calculatedPageIndex = 0;
  int preliminaryPageIndex = 0;
  int maxPageIndexNeeded = 0;
};
PagesNeeded pagesNeededFor(const Rect& globalRect, int currentPageIndex, double gridSpacing, PageExtent pageSize,
                           const std::vector<bool>& portrait);

// The page count after a drop that reaches `maxPageIndexNeeded`: a drop below the last page adds one page, never
// more, however far below it was let go.
std::size_t pageCountAfter(int maxPageIndexNeeded, std::size_t pageCount);

struct RectPlacement {
  TargetPageResult target;  // its page index within the pages
  Rect pageRect;
};
// On the given (possibly grown) pages: the target page, limited to the last page, and the rectangle in its
// coordinates (with the spacing only while the grid is shown), moved onto the page when it starts off it.
RectPlacement placeOnPages(const Rect& globalRect, int currentPageIndex, double gridSpacing, bool gridEnabled,
                           PageExtent pageSize, const std::vector<bool>& portrait);

// Where a new element of `wanted`'s size goes on a page that already holds `taken` (page coordinates): `wanted`
// itself when it covers nothing; otherwise the free place nearest to it, beside (right of) or under an element
// already there, `gap` apart, wholly on the page of `pageWidth` x `pageHeight`; `wanted` when the page has no room.
Rect freePlaceNear(const Rect& wanted, const std::vector<Rect>& taken, double pageWidth, double pageHeight,
                   double gap = 16);

}  // namespace veltra::document_manager
