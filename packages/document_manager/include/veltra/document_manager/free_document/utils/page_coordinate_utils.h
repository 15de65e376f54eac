#pragma once
// Moving element rectangles between the stacked canvas and their page, and keeping them on the page.

#include <optional>

#include "veltra/document_manager/utils/page_geometry.h"

namespace veltra::document_manager {

// The page a dropped rectangle belongs to, the largest share of its height found on one page, and whether it lies
// mostly outside every page.
struct TargetPageResult {
  int pageIndex = 0;
  double maxOverlapRatio = 0;
  bool isInSpacingArea = false;
  bool operator==(const TargetPageResult&) const = default;
};

struct PageCoordinateUtils {
  // The share of the rectangle's height that lies on a page of `pageHeight`; for one touching no page, a score of at
  // most 0.5, the less the farther away it is in page heights.
  static double calculateVisibilityRatio(const Rect& globalRect, const Rect& pageRelativeRect, double pageHeight);
  // The same-sized rectangle with left and top not negative; one whose top is at or below the page's height is
  // moved up to end there (its top not above the page).
  static Rect clampRectToPage(const Rect& rect, double pageHeight);
  // The rectangle itself while its corner lies on the page, else clamped.
  static Rect adjustRectForPageVisibility(const Rect& rect, double pageHeight);
  // Every page as tall as `pageSize`, the editor's gap between them.
  static Rect globalToPageCoordinates(const Rect& rect, int pageIndex, PageExtent pageSize);
  // Down by the pages above `pageIndex`, each with the editor's gap; no pages: unchanged.
  static Rect pageToGlobalCoordinatesWithPages(int pageIndex, const Rect& rect, const PageExtents& pages);
  // The page holding more than half of the rectangle's height when it is not the current one; for one lying mostly
  // outside the pages, the page under its top (possibly one yet to be made, as tall as `pageSize`), or for one whose
  // top is above the canvas the page nearest to it. Exactly half keeps the current page. With a spacing every page
  // after the first starts on a multiple of it.
  static TargetPageResult determineTargetPage(int currentPageIndex, const Rect& globalRect,
                                              std::optional<double> gridSpacing, PageExtent pageSize,
                                              const PageExtents& pages);
};

}  // namespace veltra::document_manager
