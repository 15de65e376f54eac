#include "veltra/document_manager/free_document/utils/page_coordinate_utils.h"

#include <algorithm>
#include <cstddef>

namespace veltra::document_manager {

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

}  // namespace veltra::document_manager
