#include "veltra/document_manager/utils/page_geometry.h"

#include <algorithm>
#include <cmath>

#include "veltra/document_manager/utils/json_converters.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {
namespace {

double widestPage(const PageExtents& pages) {
  double widest = 0;
  for (const auto& page : pages) widest = std::max(widest, page.width);
  return widest;
}

// The page used for an index outside the list: the nearest one, after a warning naming the caller.
std::size_t pageFor(int pageIndex, const PageExtents& pages, const char* caller) {
  if (pageIndex >= 0 && static_cast<std::size_t>(pageIndex) < pages.size()) return static_cast<std::size_t>(pageIndex);
  platform::logging::Logger("PageCoordinateUtils")
      .warning(std::string(caller) + ": pageIndex " + std::to_string(pageIndex) + " out of bounds");
  return pageIndex < 0 ? 0 : pages.size() - 1;
}

double centringTop(std::size_t page, const PageExtents& pages, double gap) {
  double top = 0;
  for (std::size_t i = 0; i < page; ++i) top += pages[i].height + gap;
  return top;
}

double gridTop(std::size_t page, const PageExtents& pages, double spacing, double gap) {
  double top = 0;
  for (std::size_t i = 0; i < page; ++i) top = std::ceil((top + pages[i].height + gap) / spacing) * spacing;
  return top;
}

// Half the grid cells a page spans, in whole cells, as a length.
double gridHalf(double width, double spacing) {
  return (std::ceil((roundHalfAway(width / spacing) + 1) / 2) - 1) * spacing;
}

// The pages above the asked index, within the list: an index past the last page is the slot after it, where a page
// about to be added will stand.
std::size_t pagesAbove(int pageIndex, const PageExtents& pages) {
  return pageIndex <= 0 ? 0 : std::min(static_cast<std::size_t>(pageIndex), pages.size());
}

// `page` gives the width (the nearest page for an index outside the list), `pageIndex` the top.
Point centringOffset(std::size_t page, int pageIndex, const PageExtents& pages, double gap) {
  return {(widestPage(pages) - pages[page].width) / 2, centringTop(pagesAbove(pageIndex, pages), pages, gap)};
}

Point gridOffset(std::size_t page, int pageIndex, const PageExtents& pages, double spacing, double gap) {
  return {gridHalf(widestPage(pages), spacing) - gridHalf(pages[page].width, spacing),
          gridTop(pagesAbove(pageIndex, pages), pages, spacing, gap)};
}

}  // namespace

Rect translated(const Rect& rect, Point by) {
  return {rect.left + by.x, rect.top + by.y, rect.right + by.x, rect.bottom + by.y};
}

Rect unionOf(const Rect& a, const Rect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

bool containsPoint(const Rect& rect, Point p) {
  return rect.left <= p.x && p.x < rect.right && rect.top <= p.y && p.y < rect.bottom;
}

bool overlaps(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

const ElementBox* findBox(const ElementBoxes& boxes, Tsid id) {
  auto found = std::find_if(boxes.begin(), boxes.end(), [id](const ElementBox& box) { return box.id == id; });
  return found == boxes.end() ? nullptr : &*found;
}

const Rect* findRect(const RectsById& rects, Tsid id) {
  auto found = std::find_if(rects.begin(), rects.end(), [id](const auto& entry) { return entry.first == id; });
  return found == rects.end() ? nullptr : &found->second;
}

Rect pageToGlobalCoordinatesWithCentering(int pageIndex, const Rect& rect, const PageExtents& pages, double gap) {
  if (pages.empty()) return rect;
  const std::size_t page = pageFor(pageIndex, pages, "pageToGlobalCoordinatesWithCentering");
  return translated(rect, centringOffset(page, pageIndex, pages, gap));
}

Rect pageToGlobalCoordinatesWithGridAlignment(int pageIndex, const Rect& rect, const PageExtents& pages,
                                              double spacing, double gap) {
  if (spacing <= 0) return pageToGlobalCoordinatesWithCentering(pageIndex, rect, pages, gap);
  if (pages.empty()) return rect;
  const std::size_t page = pageFor(pageIndex, pages, "pageToGlobalCoordinatesWithGridAlignment");
  return translated(rect, gridOffset(page, pageIndex, pages, spacing, gap));
}

Rect globalToPageCoordinatesWithPages(const Rect& rect, std::optional<double> spacing, int pageIndex,
                                      const PageExtents& pages, double gap) {
  if (pages.empty()) return rect;
  const std::size_t page = pageFor(pageIndex, pages, "globalToPageCoordinatesWithPages");
  const Point offset = spacing && *spacing > 0 ? gridOffset(page, pageIndex, pages, *spacing, gap)
                                                     : centringOffset(page, pageIndex, pages, gap);
  return translated(rect, Point{} - offset);
}

}  // namespace veltra::document_manager
