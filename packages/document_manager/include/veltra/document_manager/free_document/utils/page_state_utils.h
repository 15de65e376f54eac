#pragma once
// Page questions of the editor: which page of the stack a canvas position is on, whether a drag came near enough
// to the end of the last page to add one, and how the canvas scrolls while the pointer is near the viewport's
// edge. Pure functions in logical pixels; pages are stacked top to bottom with a gap between them.

#include <optional>
#include <vector>

#include "veltra/document_manager/utils/page_geometry.h"

namespace veltra::document_manager {

struct PageStateUtils {
  // The drag distance from the last page's end within which a new page is made.
  static constexpr double kPageCreationDistance = 100;
  // The band along the viewport's edge that scrolls, and the step of one scroll.
  static constexpr double kAutoScrollEdge = 50;
  static constexpr double kAutoScrollStep = 10;

  // Every page portrait, no grid, the editor's gap. Above the canvas is page 0.
  static int calculatePageIndexFromPosition(PageExtent pageSize, Point position);
  static int calculatePageIndexForElement(PageExtent pageSize, Point position);
  // `portrait` holds one flag per page; a landscape page is as tall as the page size is wide. A position below the
  // last page gives the index of a page yet to be made, counted as portrait.
  static int calculatePageIndexForMixedOrientations(std::optional<double> gridSpacing, PageExtent pageSize,
                                                    const std::vector<bool>& portrait, double y, double gap);
  static bool shouldTriggerPageCreation(const Rect& draggedGlobal, PageExtent pageSize,
                                        const std::vector<bool>& portrait, std::optional<double> gridSpacing,
                                        double gap);
  // `pointer` relative to the viewport.
  static bool shouldTriggerAutoScroll(Point pointer, PageExtent viewport);
  static Point calculateAutoScrollDelta(Point pointer, PageExtent viewport);
};

}  // namespace veltra::document_manager
