#pragma once

// Bounds of one page of a free document and the correction of elements that stick out of them after the page's
// orientation changed: each is moved to a given point (the page's centre) and shrunk where it is larger.

#include <vector>

#include "veltra/document_manager/utils/page_geometry.h"

namespace veltra::document_manager {

class PageBoundsUtils {
 public:
  // (0, 0, width, height) of a portrait page, the sides swapped for a landscape one. Throws std::invalid_argument
  // "Invalid page index: <index>" for an index outside `pagesPortrait`.
  static Rect getPageBounds(double logicalWidth, double logicalHeight, const std::vector<bool>& pagesPortrait,
                            int pageIndex);

  // The rectangle centred on `center`, a side larger than the page's cut to 0.8 of it, kept 10 inside the bounds.
  static Rect calculateCenteredBoundedRect(const Rect& rect, const Rect& bounds, Point center);

  // The elements of the page that do not fit in `bounds`, each with its corrected rectangle: the nested cells
  // first, then the top-level elements, each in their order.
  static RectsById correctedRects(const ElementBoxes& nested, const ElementBoxes& topLevel, const Rect& bounds,
                                  int pageIndex, Point center);
};

}  // namespace veltra::document_manager
