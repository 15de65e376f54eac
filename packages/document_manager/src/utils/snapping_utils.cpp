#include "veltra/document_manager/utils/snapping_utils.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "veltra/document_manager/utils/json_converters.h"

namespace veltra::document_manager {
namespace {

constexpr double kBoxTolerance = 4;

bool onLeft(std::optional<Position> h) { return h == Position::topLeft || h == Position::bottomLeft; }
bool onRight(std::optional<Position> h) { return h == Position::topRight || h == Position::bottomRight; }
bool onTop(std::optional<Position> h) { return h == Position::topLeft || h == Position::topRight; }
bool onBottom(std::optional<Position> h) { return h == Position::bottomLeft || h == Position::bottomRight; }

enum class Edge { centre, leading, trailing };  // leading: left or top; trailing: right or bottom
struct Match {
  double at = 0;
  Edge edge = Edge::centre;
};

// The first candidate within the tolerance of the value.
std::optional<double> firstWithin(double value, const std::array<double, 3>& candidates, double tolerance) {
  for (double c : candidates) {
    if (std::abs(value - c) < tolerance) return c;
  }
  return std::nullopt;
}

bool selected(const std::vector<Tsid>& ids, Tsid id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

}  // namespace

RectsById GuidelinesUtils::getPositionedMaps(const ElementBoxes& elements, bool gridEnabled, Tsid id,
                                             const PageExtents& pages, double gridSpacing, double pageGap) {
  RectsById others;
  others.reserve(elements.size());
  // A page's place on the canvas is a shift of its rectangles, worked out once for each page: a move asks for
  // every element's place, and a page's shift walks the pages before it.
  std::vector<std::optional<Point>> shifts(pages.size());
  auto shiftOf = [&](int page) {
    auto& shift = shifts[static_cast<std::size_t>(page)];
    if (!shift) {
      const Rect origin = gridEnabled ? pageToGlobalCoordinatesWithGridAlignment(page, Rect{}, pages, gridSpacing, pageGap)
                                      : pageToGlobalCoordinatesWithCentering(page, Rect{}, pages, pageGap);
      shift = Point{origin.left, origin.top};
    }
    return *shift;
  };
  for (const auto& box : elements) {
    if (box.id == id) continue;
    const bool onAPage = box.pageIndex >= 0 && static_cast<std::size_t>(box.pageIndex) < pages.size();
    if (!onAPage) {
      others.emplace_back(box.id, box.rect);
    } else {
      others.emplace_back(box.id, translated(box.rect, shiftOf(box.pageIndex)));
    }
  }
  return others;
}

void GuidelinesUtils::snapToGuidelines(double horizontalScroll, Tsid id, std::optional<Position> handle,
                                       const RectsById& others, const Rect& rect, double rawBottom, double rawLeft,
                                       double rawRight, double rawTop, double gridSpacing, bool resize,
                                       std::optional<double> spacing, const RectCallback& onRect,
                                       double verticalScroll) {
  const double tolerance = spacing.value_or(gridSpacing) / 4;
  const double mx = (rawLeft + rawRight) / 2;
  const double my = (rawTop + rawBottom) / 2;
  std::optional<Match> horizontal;
  std::optional<Match> vertical;
  for (const auto& [otherId, other] : others) {
    const double cx = (other.left + other.right) / 2;
    const double cy = (other.top + other.bottom) / 2;
    if (!horizontal) {
      const std::array<double, 3> xs{cx, other.right, other.left};
      if (auto c = firstWithin(mx, xs, tolerance)) horizontal = Match{*c, Edge::centre};
      else if (auto r = (!resize || onRight(handle)) ? firstWithin(rawRight, xs, tolerance) : std::nullopt) horizontal = Match{*r, Edge::trailing};
      else if (auto l = (!resize || onLeft(handle)) ? firstWithin(rawLeft, xs, tolerance) : std::nullopt) horizontal = Match{*l, Edge::leading};
    }
    if (!vertical) {
      const std::array<double, 3> ys{cy, other.top, other.bottom};
      if (auto c = firstWithin(my, ys, tolerance)) vertical = Match{*c, Edge::centre};
      else if (auto t = (!resize || onTop(handle)) ? firstWithin(rawTop, ys, tolerance) : std::nullopt) vertical = Match{*t, Edge::leading};
      else if (auto b = (!resize || onBottom(handle)) ? firstWithin(rawBottom, ys, tolerance) : std::nullopt) vertical = Match{*b, Edge::trailing};
    }
    if (horizontal && vertical) break;
  }
  vLine = horizontal ? std::optional<double>(horizontal->at - horizontalScroll) : std::nullopt;
  hLine = vertical ? std::optional<double>(vertical->at - verticalScroll) : std::nullopt;

  std::optional<double> left, top, width, height;
  const bool move = !resize || !handle;
  if (horizontal) {
    const double c = horizontal->at;
    if (move) {
      left = horizontal->edge == Edge::centre ? c - rect.width() / 2 : horizontal->edge == Edge::trailing ? c - rect.width() : c;
    } else if (onLeft(handle)) {
      width = horizontal->edge == Edge::centre ? 2 * (rect.right - c) : rect.right - c;
      left = rect.right - *width;
    } else {
      width = horizontal->edge == Edge::centre ? 2 * (c - rect.left) : c - rect.left;
    }
  }
  if (vertical) {
    const double c = vertical->at;
    if (move) {
      top = vertical->edge == Edge::centre ? c - rect.height() / 2 : vertical->edge == Edge::trailing ? c - rect.height() : c;
    } else if (onTop(handle)) {
      height = vertical->edge == Edge::centre ? 2 * (rect.bottom - c) : rect.bottom - c;
      top = rect.bottom - *height;
    } else {
      height = vertical->edge == Edge::centre ? 2 * (c - rect.top) : c - rect.top;
    }
  }
  if ((width && *width < kMinimumElementSize) || (height && *height < kMinimumElementSize)) return;
  if (left || top || width || height) onRect(id, rect.copyWith(left, top, width, height));
}

Point SnappingUtils::snapToGrid(Point point, double spacing) {
  if (spacing <= 0) return point;
  return {roundHalfAway(point.x / spacing) * spacing, roundHalfAway(point.y / spacing) * spacing};
}

// An edge on a grid line moves to the next line only once the raw edge has travelled a whole step past it; one
// between lines first falls back to the line nearer zero.
void SnappingUtils::applyGridSnapping(const SingleElement& e, const std::function<void(const Rect&)>& callback,
                                      double s) {
  if (s <= 0) return;
  auto line = [s](double v) { return std::trunc(v / s) * s; };
  auto steps = [&](double raw, double v) { return std::trunc((raw - line(v)) / s); };
  const auto h = e.handle;
  const Rect& r = e.rect;
  const double kL = (!h || onLeft(h)) ? steps(e.rawLeft, r.left) : 0;
  const double kT = (!h || onTop(h)) ? steps(e.rawTop, r.top) : 0;
  const double kR = onRight(h) ? steps(e.rawRight, r.right) : 0;
  const double kB = onBottom(h) ? steps(e.rawBottom, r.bottom) : 0;
  std::optional<double> left, top, width, height;
  if (!e.resize) {
    left = line(r.left) + kL * s;
    top = line(r.top) + kT * s;
  } else if (h) {
    if (onLeft(h)) {
      left = line(r.left) + kL * s;
      width = r.right - *left;
    }
    if (onTop(h)) {
      top = line(r.top) + kT * s;
      height = r.bottom - *top;
    }
    if (onRight(h)) width = line(r.right) + kR * s - r.left;
    if (onBottom(h)) height = line(r.bottom) + kB * s - r.top;
  }
  if (left || top || width || height) callback(r.copyWith(left, top, width, height));
}

void SnappingUtils::snapElement(ElementBoxes& elements, bool gridEnabled, bool guidelinesEnabled,
                                double horizontalScroll, const SingleElement& element, double gridSpacing,
                                double pageGap, const PageExtents& pages, const RectCallback& onRect,
                                const std::function<void()>& onUpdate, double verticalScroll,
                                std::optional<double> spacing) {
  const RectsById others = guidelinesEnabled ? GuidelinesUtils::getPositionedMaps(elements, gridEnabled, element.id,
                                                                                  pages, gridSpacing, pageGap)
                                             : RectsById{};
  snapElement(elements, others, gridEnabled, guidelinesEnabled, horizontalScroll, element, gridSpacing, pageGap, pages,
              onRect, onUpdate, verticalScroll, spacing);
}

void SnappingUtils::snapElement(ElementBoxes& elements, const RectsById& others, bool gridEnabled,
                                bool guidelinesEnabled, double horizontalScroll, const SingleElement& element,
                                double gridSpacing, double pageGap, const PageExtents& pages,
                                const RectCallback& onRect, const std::function<void()>& onUpdate,
                                double verticalScroll, std::optional<double> spacing) {
  Rect current = element.rect;
  if (gridEnabled) {
    applyGridSnapping(
        element,
        [&](const Rect& snapped) {
          if (guidelinesEnabled) {
            for (auto& box : elements) {
              if (box.id == element.id) box.rect = snapped;
            }
            current = snapped;
          }
          onRect(element.id, snapped);
        },
        gridSpacing);
  }
  if (guidelinesEnabled) {
    const Rect raw{element.rawLeft, element.rawTop, element.rawRight, element.rawBottom};
    Rect adjust = current;
    Rect matching = gridEnabled ? raw : current;
    RectCallback result = onRect;
    const ElementBox* box = findBox(elements, element.id);
    if (box && box->pageIndex >= 0 && static_cast<std::size_t>(box->pageIndex) < pages.size()) {
      const int page = box->pageIndex;
      auto toCanvas = [&](const Rect& r) {
        return gridEnabled ? pageToGlobalCoordinatesWithGridAlignment(page, r, pages, gridSpacing, pageGap)
                           : pageToGlobalCoordinatesWithCentering(page, r, pages, pageGap);
      };
      adjust = toCanvas(adjust);
      matching = toCanvas(raw);
      const std::optional<double> back = gridEnabled ? std::optional<double>(gridSpacing) : std::nullopt;
      result = [&onRect, back, page, &pages, pageGap](Tsid id, const Rect& r) {
        onRect(id, globalToPageCoordinatesWithPages(r, back, page, pages, pageGap));
      };
    }
    guidelines_.snapToGuidelines(horizontalScroll, element.id, element.handle, others, adjust, matching.bottom,
                                 matching.left, matching.right, matching.top, gridSpacing, element.resize, spacing,
                                 result, verticalScroll);
  }
  onUpdate();
}

Point SnappingUtils::calculateSnappedDelta(const RectsById& elements, Point delta, bool gridEnabled,
                                           bool guidelinesEnabled, double horizontalScroll, double gridSpacing,
                                           const RectsById& initialRects, const std::vector<Tsid>& selectedIds,
                                           double verticalScroll) {
  if (initialRects.empty()) return delta;
  std::optional<Rect> start;
  for (Tsid id : selectedIds) {
    if (const Rect* r = findRect(initialRects, id)) start = start ? unionOf(*start, *r) : *r;
  }
  if (!start) return delta;
  Point corner{start->left + delta.x, start->top + delta.y};
  if (gridEnabled && gridSpacing > 0) corner = snapToGrid(corner, gridSpacing);
  if (guidelinesEnabled) {
    corner = snapBoundingBoxToGuidelines(Rect::fromLTWH(corner.x, corner.y, start->width(), start->height()), elements,
                                         selectedIds, horizontalScroll, verticalScroll);
  }
  return {corner.x - start->left, corner.y - start->top};
}

Point SnappingUtils::snapBoundingBoxToGuidelines(const Rect& box, const RectsById& elements,
                                                 const std::vector<Tsid>& selectedIds, double horizontalScroll,
                                                 double verticalScroll) {
  const double mx = (box.left + box.right) / 2;
  const double my = (box.top + box.bottom) / 2;
  std::optional<double> centreX, right, left, centreY, bottom, top;
  for (const auto& [id, other] : elements) {
    if (selected(selectedIds, id)) continue;
    const double cx = (other.left + other.right) / 2;
    const double cy = (other.top + other.bottom) / 2;
    const std::array<double, 3> xs{cx, other.right, other.left};
    const std::array<double, 3> ys{cy, other.bottom, other.top};
    // At most one slot of each axis from one element; a filled slot is skipped.
    auto fill = [](std::optional<double>& slot, std::optional<double> found) {
      if (slot || !found) return false;
      slot = found;
      return true;
    };
    const std::array<double, 3> centreXs{cx, cx, cx};
    const std::array<double, 3> centreYs{cy, cy, cy};
    fill(centreX, firstWithin(mx, centreXs, kBoxTolerance)) || fill(right, firstWithin(box.right, xs, kBoxTolerance)) ||
        fill(left, firstWithin(box.left, xs, kBoxTolerance));
    fill(centreY, firstWithin(my, centreYs, kBoxTolerance)) || fill(bottom, firstWithin(box.bottom, ys, kBoxTolerance)) ||
        fill(top, firstWithin(box.top, ys, kBoxTolerance));
  }
  const double width = box.width();
  const double height = box.height();
  const double x = centreX ? *centreX - width / 2 : right ? *right - width : left ? *left : box.left;
  const double y = centreY ? *centreY - height / 2 : bottom ? *bottom - height : top ? *top : box.top;
  // The line goes where the box snapped: with both edges matched, at the right (bottom) edge the box follows.
  const std::optional<double> vertical = centreX ? centreX : right ? right : left;
  const std::optional<double> horizontal = centreY ? centreY : bottom ? bottom : top;
  guidelines_.vLine = vertical ? std::optional<double>(*vertical - horizontalScroll) : std::nullopt;
  guidelines_.hLine = horizontal ? std::optional<double>(*horizontal - verticalScroll) : std::nullopt;
  return {x, y};
}

}  // namespace veltra::document_manager
