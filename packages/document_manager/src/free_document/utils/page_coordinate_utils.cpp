#include "veltra/document_manager/free_document/utils/page_coordinate_utils.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>

#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {
namespace {

double pageTopAligned(double top, std::optional<double> spacing) {
  if (!spacing || !(*spacing > 0)) return top;
  return std::ceil(top / *spacing) * *spacing;
}

// The page whose span, with the gap after it, holds `y`; past the stack, pages of `pageSize` follow.
int pageIndexUnder(double y, std::optional<double> spacing, PageExtent pageSize, const PageExtents& pages) {
  double top = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) top = pageTopAligned(top, spacing);
    top += pages[i].height + kPageGap;
    if (y < top) return static_cast<int>(i);
  }
  const double step = pageSize.height + kPageGap;
  const double ahead = step > 0 ? std::floor((y - top) / step) : 0;
  const double index = static_cast<double>(pages.size()) + ahead;
  if (!(index < static_cast<double>(std::numeric_limits<int>::max()))) return std::numeric_limits<int>::max();
  return static_cast<int>(index);
}

}  // namespace

Rect PageCoordinateUtils::clampRectToPage(const Rect& rect, double pageHeight) {
  const double width = rect.width(), height = rect.height();
  const double left = std::max(0.0, rect.left);
  double top = std::max(0.0, rect.top);
  if (top >= pageHeight) top = std::max(0.0, pageHeight - height);
  return Rect::fromLTWH(left, top, width, height);
}

Rect PageCoordinateUtils::adjustRectForPageVisibility(const Rect& rect, double pageHeight) {
  if (rect.left >= 0 && rect.top >= 0 && rect.top < pageHeight) return rect;
  return clampRectToPage(rect, pageHeight);
}

Rect PageCoordinateUtils::globalToPageCoordinates(const Rect& rect, int pageIndex, PageExtent pageSize) {
  return translated(rect, {0, -pageIndex * (pageSize.height + kPageGap)});
}

Rect PageCoordinateUtils::pageToGlobalCoordinatesWithPages(int pageIndex, const Rect& rect, const PageExtents& pages) {
  double down = 0;
  const std::size_t above = std::min(pages.size(), static_cast<std::size_t>(std::max(0, pageIndex)));
  for (std::size_t i = 0; i < above; ++i) down += pages[i].height + kPageGap;
  return translated(rect, {0, down});
}

TargetPageResult PageCoordinateUtils::determineTargetPage(int currentPageIndex, const Rect& globalRect,
                                                         std::optional<double> gridSpacing, PageExtent pageSize,
                                                         const PageExtents& pages) {
  static const platform::logging::Logger log("PageCoordinateUtils");
  const bool trail = log.isLoggable(platform::logging::Level::FINE);
  const double height = globalRect.height();
  int best = -1;
  double bestRatio = 0;
  double top = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) top = pageTopAligned(top, gridSpacing);
    const double bottom = top + pages[i].height;
    double ratio = 0;
    if (height > 0) {
      ratio = std::max(0.0, std::min(globalRect.bottom, bottom) - std::max(globalRect.top, top)) / height;
    } else if (globalRect.top >= top && globalRect.top <= bottom) {
      ratio = 1;
    }
    if (ratio > bestRatio) {
      bestRatio = ratio;
      best = static_cast<int>(i);
    }
    top = bottom + kPageGap;
  }
  if (best >= 0 && bestRatio > 0.5) {
    if (trail) log.fine("determineTargetPage: page " + std::to_string(best) + " holds " + std::to_string(bestRatio));
    return {best, bestRatio, false};
  }
  // Exactly half on a page is neither a move nor the spacing area: the element keeps its page.
  if (bestRatio >= 0.5) {
    if (trail) log.fine("determineTargetPage: Keeping on current page " + std::to_string(currentPageIndex));
    return {currentPageIndex, bestRatio, false};
  }
  // Mostly in a gap or off the stack.
  if (globalRect.top >= 0) {
    const int under = pageIndexUnder(globalRect.top, gridSpacing, pageSize, pages);
    if (trail) log.fine("determineTargetPage: in the spacing area, page " + std::to_string(under) + " from the top");
    return {under, bestRatio, true};
  }
  if (trail) log.fine("determineTargetPage: above the canvas, page " + std::to_string(currentPageIndex) + " stays");
  return {currentPageIndex, bestRatio, true};
}

}  // namespace veltra::document_manager
