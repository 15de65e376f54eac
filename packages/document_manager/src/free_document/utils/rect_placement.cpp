#include "veltra/document_manager/free_document/utils/rect_placement.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <sstream>

#include "veltra/document_manager/free_document/utils/page_state_utils.h"

namespace veltra::document_manager {

std::string rectText(const Rect& rect) {
  std::ostringstream out;
  out << "Rect.fromLTRB(" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom << ")";
  return out.str();
}

std::optional<std::string> rectRefusal(const Rect& rect) {
  for (double v : {rect.left, rect.top, rect.right, rect.bottom})
    if (!std::isfinite(v)) return "a rect that is not finite";
  if (rect.width() < 0 || rect.height() < 0) return "a rect with negative dimensions";
  if (!(rect.width() <= kMaxElementExtent && rect.height() <= kMaxElementExtent))
    return "a rect larger than any page";
  return std::nullopt;
}

PageExtents pageExtentsOf(PageExtent pageSize, const std::vector<bool>& portrait) {
  PageExtents pages;
  pages.reserve(portrait.size());
  for (bool p : portrait) pages.push_back(p ? pageSize : PageExtent{pageSize.height, pageSize.width});
  return pages;
}

PagesNeeded pagesNeededFor(const Rect& globalRect, int currentPageIndex, double gridSpacing, PageExtent pageSize,
                           const std::vector<bool>& portrait) {
  PagesNeeded out;
  out.calculatedPageIndex =
      PageStateUtils::calculatePageIndexForMixedOrientations(gridSpacing, pageSize, portrait, globalRect.bottom, kPageGap);
  out.preliminaryPageIndex = PageCoordinateUtils::determineTargetPage(currentPageIndex, globalRect, gridSpacing,
                                                                      pageSize, pageExtentsOf(pageSize, portrait))
                                 .pageIndex;
  out.maxPageIndexNeeded = std::max({0, out.calculatedPageIndex, out.preliminaryPageIndex});
  return out;
}

std::size_t pageCountAfter(int maxPageIndexNeeded, std::size_t pageCount) {
  if (maxPageIndexNeeded < 0 || static_cast<std::size_t>(maxPageIndexNeeded) < pageCount) return pageCount;
  return pageCount + 1;
}

RectPlacement placeOnPages(const Rect& globalRect, int currentPageIndex, double gridSpacing, bool gridEnabled,
                           PageExtent pageSize, const std::vector<bool>& portrait) {
  const PageExtents pages = pageExtentsOf(pageSize, portrait);
  RectPlacement out;
  out.target = PageCoordinateUtils::determineTargetPage(currentPageIndex, globalRect, gridSpacing, pageSize, pages);
  if (pages.empty()) {
    out.target.pageIndex = 0;
    out.pageRect = globalRect;
    return out;
  }
  out.target.pageIndex = std::clamp(out.target.pageIndex, 0, static_cast<int>(pages.size()) - 1);
  const Rect onPage = globalToPageCoordinatesWithPages(
      globalRect, gridEnabled ? std::optional<double>(gridSpacing) : std::nullopt, out.target.pageIndex, pages, kPageGap);
  out.pageRect = PageCoordinateUtils::adjustRectForPageVisibility(
      onPage, pages[static_cast<std::size_t>(out.target.pageIndex)].height);
  return out;
}

namespace {

bool placementOverlaps(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

Rect freePlaceNear(const Rect& wanted, const std::vector<Rect>& taken, double pageWidth, double pageHeight,
                   double gap) {
  auto free = [&](const Rect& r) {
    if (r.left < 0 || r.top < 0 || r.right > pageWidth || r.bottom > pageHeight) return false;
    return std::none_of(taken.begin(), taken.end(), [&](const Rect& t) { return placementOverlaps(r, t); });
  };
  if (std::none_of(taken.begin(), taken.end(), [&](const Rect& t) { return placementOverlaps(wanted, t); }))
    return wanted;
  const double w = wanted.width(), h = wanted.height();
  // Beside an element first, then under one, then on its left, then at the start of a line under it; of each kind
  // the one nearest to where it was asked for.
  const std::vector<std::function<Rect(const Rect&)>> kinds{
      [&](const Rect& t) { return Rect::fromLTWH(t.right + gap, t.top, w, h); },
      [&](const Rect& t) { return Rect::fromLTWH(t.left, t.bottom + gap, w, h); },
      [&](const Rect& t) { return Rect::fromLTWH(t.left - gap - w, t.top, w, h); },
      [&](const Rect& t) { return Rect::fromLTWH(gap, t.bottom + gap, w, h); },
  };
  // Around the elements it would cover first, then around any.
  std::vector<Rect> covered;
  for (const Rect& t : taken)
    if (placementOverlaps(wanted, t)) covered.push_back(t);
  for (const std::vector<Rect>* around : std::initializer_list<const std::vector<Rect>*>{&covered, &taken}) {
    for (const auto& at : kinds) {
      std::optional<Rect> best;
      double bestDistance = 0;
      for (const Rect& t : *around) {
        const Rect c = at(t);
        if (!free(c)) continue;
        const double dx = c.left - wanted.left, dy = c.top - wanted.top;
        const double distance = dx * dx + dy * dy;
        if (!best || distance < bestDistance) {
          best = c;
          bestDistance = distance;
        }
      }
      if (best) return *best;
    }
  }
  return wanted;
}

}  // namespace veltra::document_manager
