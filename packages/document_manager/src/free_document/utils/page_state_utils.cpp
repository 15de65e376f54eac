#include "veltra/document_manager/free_document/utils/page_state_utils.h"

#include <cmath>
#include <limits>

namespace veltra::document_manager {
namespace {

// Pages beyond the last one that a position may name: past it, the answer saturates rather than looping over a
// far-off coordinate.
constexpr int kMaxPagesAhead = 100000;

int floorIndex(double v) {
  if (std::isnan(v) || v <= 0) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(std::floor(v));
}

double alignedUp(double v, std::optional<double> spacing) {
  if (!spacing || !(*spacing > 0)) return v;
  return std::ceil(v / *spacing) * *spacing;
}

double canvasHeight(PageExtent pageSize, bool portrait) { return portrait ? pageSize.height : pageSize.width; }

}  // namespace

int PageStateUtils::calculatePageIndexFromPosition(PageExtent pageSize, Point position) {
  if (position.y < 0) return 0;
  const double span = pageSize.height + kPageGap;
  if (!(span > 0)) return 0;
  return floorIndex(position.y / span);
}

int PageStateUtils::calculatePageIndexForElement(PageExtent pageSize, Point position) {
  return calculatePageIndexFromPosition(pageSize, position);
}

int PageStateUtils::calculatePageIndexForMixedOrientations(std::optional<double> gridSpacing, PageExtent pageSize,
                                                           const std::vector<bool>& portrait, double y, double gap) {
  const int count = static_cast<int>(portrait.size());
  if (std::isnan(y)) return 0;
  double bottom = 0;
  for (int i = 0; i < count; ++i) {
    bottom += canvasHeight(pageSize, portrait[static_cast<std::size_t>(i)]);
    if (y <= bottom) return i;
    bottom += gap;
    if (i != count - 1) bottom = alignedUp(bottom, gridSpacing);
  }
  if (!(pageSize.height + gap > 0)) return count;
  for (int index = count; index < count + kMaxPagesAhead; ++index) {
    if (count > 0 || index != 0) bottom = alignedUp(bottom, gridSpacing);
    if (y <= bottom + pageSize.height) return index;
    bottom += pageSize.height + gap;
  }
  return count + kMaxPagesAhead;
}

bool PageStateUtils::shouldTriggerPageCreation(const Rect& draggedGlobal, PageExtent pageSize,
                                               const std::vector<bool>& portrait, std::optional<double> gridSpacing,
                                               double gap) {
  if (portrait.empty()) return true;
  double bottom = 0;
  for (std::size_t i = 0; i < portrait.size(); ++i) {
    bottom += canvasHeight(pageSize, portrait[i]);
    if (i + 1 != portrait.size()) bottom = alignedUp(bottom + gap, gridSpacing);
  }
  // Anything further down wants the page too: an element taller than what is left of the last page (a long table)
  // never has its bottom near that page's end, and the drop makes the page all the same.
  return draggedGlobal.bottom > bottom - kPageCreationDistance;
}

bool PageStateUtils::shouldTriggerAutoScroll(Point pointer, PageExtent viewport) {
  return pointer.x < kAutoScrollEdge || pointer.x > viewport.width - kAutoScrollEdge || pointer.y < kAutoScrollEdge ||
         pointer.y > viewport.height - kAutoScrollEdge;
}

Point PageStateUtils::calculateAutoScrollDelta(Point pointer, PageExtent viewport) {
  auto step = [](double at, double extent) {
    if (at < kAutoScrollEdge) return -kAutoScrollStep;
    if (at > extent - kAutoScrollEdge) return kAutoScrollStep;
    return 0.0;
  };
  return {step(pointer.x, viewport.width), step(pointer.y, viewport.height)};
}

}  // namespace veltra::document_manager
