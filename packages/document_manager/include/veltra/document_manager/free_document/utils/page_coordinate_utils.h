#pragma once
// Moving element rectangles between the stacked canvas and their page, and keeping them on the page.

#include "veltra/document_manager/utils/page_geometry.h"

namespace veltra::document_manager {

struct PageCoordinateUtils {
  // The same-sized rectangle with left and top not negative; one whose top is at or below the page's height is
  // moved up to end there (its top not above the page).
  static Rect clampRectToPage(const Rect& rect, double pageHeight);
  // The rectangle itself while its corner lies on the page, else clamped.
  static Rect adjustRectForPageVisibility(const Rect& rect, double pageHeight);
  // Every page as tall as `pageSize`, the editor's gap between them.
  static Rect globalToPageCoordinates(const Rect& rect, int pageIndex, PageExtent pageSize);
  // Down by the pages above `pageIndex`, each with the editor's gap; no pages: unchanged.
  static Rect pageToGlobalCoordinatesWithPages(int pageIndex, const Rect& rect, const PageExtents& pages);
};

}  // namespace veltra::document_manager
