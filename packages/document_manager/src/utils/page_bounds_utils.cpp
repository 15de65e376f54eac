#include "veltra/document_manager/utils/page_bounds_utils.h"

#include <stdexcept>
#include <string>

namespace veltra::document_manager {
namespace {

constexpr double kMargin = 10;
constexpr double kOversizeShare = 0.8;

double boundedStart(double start, double size, double low, double high) {
  if (start < low + kMargin) return low + kMargin;
  if (start + size > high - kMargin) return high - size - kMargin;
  return start;
}

bool fits(const Rect& rect, const Rect& bounds) {
  return rect.left >= bounds.left && rect.top >= bounds.top && rect.right <= bounds.right && rect.bottom <= bounds.bottom;
}

}  // namespace

Rect PageBoundsUtils::getPageBounds(double logicalWidth, double logicalHeight, const std::vector<bool>& pagesPortrait,
                                    int pageIndex) {
  if (pageIndex < 0 || static_cast<std::size_t>(pageIndex) >= pagesPortrait.size()) {
    throw std::invalid_argument("Invalid page index: " + std::to_string(pageIndex));
  }
  const bool portrait = pagesPortrait[static_cast<std::size_t>(pageIndex)];
  return portrait ? Rect{0, 0, logicalWidth, logicalHeight} : Rect{0, 0, logicalHeight, logicalWidth};
}

Rect PageBoundsUtils::calculateCenteredBoundedRect(const Rect& rect, const Rect& bounds, Point center) {
  const double width = rect.width() > bounds.width() ? bounds.width() * kOversizeShare : rect.width();
  const double height = rect.height() > bounds.height() ? bounds.height() * kOversizeShare : rect.height();
  const double left = boundedStart(center.x - width / 2, width, bounds.left, bounds.right);
  const double top = boundedStart(center.y - height / 2, height, bounds.top, bounds.bottom);
  return Rect::fromLTWH(left, top, width, height);
}

RectsById PageBoundsUtils::correctedRects(const ElementBoxes& nested, const ElementBoxes& topLevel, const Rect& bounds,
                                          int pageIndex, Point center) {
  RectsById corrected;
  for (const ElementBoxes* list : {&nested, &topLevel}) {
    for (const auto& box : *list) {
      if (box.pageIndex != pageIndex || fits(box.rect, bounds)) continue;
      corrected.emplace_back(box.id, calculateCenteredBoundedRect(box.rect, bounds, center));
    }
  }
  return corrected;
}

}  // namespace veltra::document_manager
