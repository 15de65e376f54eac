#include "veltra/document_manager/free_document/utils/page_coordinate_utils.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <sstream>
#include <string>

#include "veltra/document_manager/free_document/utils/rect_placement.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {
namespace {

double pageTopAligned(double top, std::optional<double> spacing) {
  if (!spacing || !(*spacing > 0)) return top;
  return std::ceil(top / *spacing) * *spacing;
}

int cappedIndex(double index) {
  if (!(index < static_cast<double>(std::numeric_limits<int>::max()))) return std::numeric_limits<int>::max();
  return static_cast<int>(index);
}

// The page whose span, with the gap after it, holds `y` (the slack a grid adds after a gap belongs to the page
// below); past the stack, pages of `pageSize` follow, each starting on the grid.
int calculateRequiredPageIndex(double y, std::optional<double> spacing, PageExtent pageSize, const PageExtents& pages) {
  if (pages.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    sum += pages[i].height + kPageGap;
    if (y < sum) return static_cast<int>(i);
    sum = pageTopAligned(sum, spacing);
  }
  // Once on the grid, every further page takes the same aligned stride.
  const double step = pageSize.height + kPageGap;
  const double stride = pageTopAligned(step, spacing);
  if (!(y >= sum + step)) return static_cast<int>(pages.size());
  if (!(stride > 0)) return std::numeric_limits<int>::max();
  return cappedIndex(static_cast<double>(pages.size()) + std::floor((y - sum - step) / stride) + 1);
}

std::string number(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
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

double PageCoordinateUtils::calculateVisibilityRatio(const Rect& globalRect, const Rect& pageRelativeRect,
                                                     double pageHeight) {
  const double visibleTop = std::clamp(pageRelativeRect.top, 0.0, std::max(0.0, pageHeight));
  const double visibleBottom = std::clamp(pageRelativeRect.bottom, 0.0, std::max(0.0, pageHeight));
  const double height = globalRect.height();
  const double ratio = height > 0 ? std::max(0.0, visibleBottom - visibleTop) / height : 0;
  if (ratio > 0) return ratio;
  if (!(pageHeight > 0)) return 0;
  // Touching no page: nearer pages score higher, never as much as a page holding half of it.
  double score = 0;
  if (pageRelativeRect.top > pageHeight) {
    score = 0.5 / ((pageRelativeRect.top - pageHeight) / pageHeight + 1);
  } else if (pageRelativeRect.bottom < 0) {
    score = 0.5 / (-pageRelativeRect.bottom / pageHeight + 1);
  }
  return std::isfinite(score) ? std::clamp(score, 0.0, 0.5) : 0;
}

TargetPageResult PageCoordinateUtils::determineTargetPage(int currentPageIndex, const Rect& globalRect,
                                                         std::optional<double> gridSpacing, PageExtent pageSize,
                                                         const PageExtents& pages) {
  static const platform::logging::Logger log("PageCoordinateUtils");
  // Moves come on every drag: the lines are built only when they are written.
  const bool trail = log.isLoggable(platform::logging::Level::INFO);
  const double height = globalRect.height();
  int best = currentPageIndex;
  double bestRatio = 0;
  double top = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) top = pageTopAligned(top, gridSpacing);
    const double bottom = top + pages[i].height;
    const double overlap = std::max(0.0, std::min(globalRect.bottom, bottom) - std::max(globalRect.top, top));
    const double ratio = height > 0 ? overlap / height : 0;
    if (ratio > bestRatio) {
      bestRatio = ratio;
      best = static_cast<int>(i);
    }
    top = bottom + kPageGap;
  }
  // Exactly half on a page is neither a move nor the spacing area.
  const bool inSpacingArea = bestRatio < 0.5;
  if (trail) {
    log.info("determineTargetPage: elementRect=" + rectText(globalRect) + ", currentPageIndex=" +
             std::to_string(currentPageIndex) + ", maxOverlapRatio=" + number(bestRatio) +
             ", maxOverlapPageIndex=" + std::to_string(best) + ", isInSpacingArea=" +
             (inSpacingArea ? "true" : "false"));
  }
  int target = currentPageIndex;
  if (bestRatio > 0.5 && best != currentPageIndex) {
    if (trail) log.info("determineTargetPage: Moving to page " + std::to_string(best) + " (overlap > threshold)");
    target = best;
  } else if (inSpacingArea) {
    if (trail) {
      log.info("determineTargetPage: Element in spacing area, checking " + std::to_string(pages.size()) + " pages");
    }
    double kept = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const Rect relative = globalToPageCoordinatesWithPages(globalRect, gridSpacing, static_cast<int>(i), pages,
                                                             kPageGap);
      const double ratio = calculateVisibilityRatio(globalRect, relative, pages[i].height);
      if (trail) {
        log.info("determineTargetPage: Page " + std::to_string(i) + " - pageRelativeRect=" + rectText(relative) +
                 ", visibleRatio=" + number(ratio));
      }
      if (ratio > kept) {
        kept = ratio;
        target = static_cast<int>(i);
      }
    }
    // Above the canvas no page is made: the nearest page takes it.
    if (!(kept > 0.5) && globalRect.top >= 0) {
      target = calculateRequiredPageIndex(globalRect.top, gridSpacing, pageSize, pages);
      if (trail) {
        log.info("determineTargetPage: Element extends beyond existing pages, calculated page index: " +
                 std::to_string(target));
      }
    }
    if (trail) {
      log.info("determineTargetPage: Most visible page: " + std::to_string(target) + " (ratio: " + number(kept) + ")");
    }
  } else if (trail) {
    log.info("determineTargetPage: Keeping on current page " + std::to_string(currentPageIndex));
  }
  return {target, bestRatio, inSpacingArea};
}

}  // namespace veltra::document_manager
