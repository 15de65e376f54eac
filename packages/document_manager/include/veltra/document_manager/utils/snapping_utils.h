#pragma once

// Snapping of moved and resized elements to the grid and to guidelines (the edges and centres of the other
// elements), and the two guidelines the working area draws where a match was found.

#include <functional>
#include <optional>
#include <vector>

#include "veltra/document_manager/utils/page_geometry.h"

namespace veltra::document_manager {

using RectCallback = std::function<void(Tsid, const Rect&)>;

// Guideline positions: canvas coordinates minus the scroll offset of their axis; none when nothing matched.
class GuidelinesUtils {
 public:
  std::optional<double> vLine;
  std::optional<double> hLine;

  void clearGuidelines() {
    vLine.reset();
    hLine.reset();
  }

  // Every element but `id`, in canvas coordinates by its own page; one whose page is not in the list as stored.
  static RectsById getPositionedMaps(const ElementBoxes& elements, bool gridEnabled, Tsid id, const PageExtents& pages,
                                     double gridSpacing, double pageGap);

  // Matches one element's rectangle (given by the raw edges) against the others within spacing / 4 (gridSpacing / 4
  // without a spacing), sets the guidelines and hands `rect` adjusted to the matches to `onRect`.
  void snapToGuidelines(double horizontalScroll, Tsid id, std::optional<Position> handle, const RectsById& others,
                        const Rect& rect, double rawBottom, double rawLeft, double rawRight, double rawTop,
                        double gridSpacing, bool resize, std::optional<double> spacing, const RectCallback& onRect,
                        double verticalScroll);
};

class SnappingUtils {
 public:
  explicit SnappingUtils(GuidelinesUtils& guidelines) : guidelines_(guidelines) {}

  struct SingleElement {
    Tsid id;
    Rect rect;  // current, page coordinates
    double rawLeft = 0;
    double rawTop = 0;
    double rawRight = 0;
    double rawBottom = 0;
    std::optional<Position> handle;  // none for a move
    bool resize = false;
  };
  // Snaps one element moved or resized by its own handles. With grid and guidelines both on, the grid's result is
  // stored in `elements` before the guidelines adjust it. `onRect` gets page coordinates; `onUpdate` runs last.
  void snapElement(ElementBoxes& elements, bool gridEnabled, bool guidelinesEnabled, double horizontalScroll,
                   const SingleElement& element, double gridSpacing, double pageGap, const PageExtents& pages,
                   const RectCallback& onRect, const std::function<void()>& onUpdate, double verticalScroll,
                   std::optional<double> spacing = std::nullopt);
  // The same, matched against `others` as getPositionedMaps gives them for these elements, pages and grid: a
  // gesture that moves one element keeps them from one move to the next.
  void snapElement(ElementBoxes& elements, const RectsById& others, bool gridEnabled, bool guidelinesEnabled,
                   double horizontalScroll, const SingleElement& element, double gridSpacing, double pageGap,
                   const PageExtents& pages, const RectCallback& onRect, const std::function<void()>& onUpdate,
                   double verticalScroll, std::optional<double> spacing = std::nullopt);

  static Point snapToGrid(Point point, double spacing);

  // The delta by which a multi-selection moves: its box at the start of the gesture (`initialRects`), shifted by
  // `delta`, snapped to the grid and then against the other elements (as `elements` holds them) within 4.
  Point calculateSnappedDelta(const RectsById& elements, Point delta, bool gridEnabled, bool guidelinesEnabled,
                              double horizontalScroll, double gridSpacing, const RectsById& initialRects,
                              const std::vector<Tsid>& selectedIds, double verticalScroll);

  // The box's new top-left point. Both guidelines are drawn where the box snapped.
  Point snapBoundingBoxToGuidelines(const Rect& box, const RectsById& elements, const std::vector<Tsid>& selectedIds,
                                    double horizontalScroll, double verticalScroll);

  void clearGuidelines() { guidelines_.clearGuidelines(); }

 private:
  static void applyGridSnapping(const SingleElement& element, const std::function<void(const Rect&)>& callback,
                                double spacing);
  GuidelinesUtils& guidelines_;
};

inline constexpr double kMinimumElementSize = 20;

}  // namespace veltra::document_manager
