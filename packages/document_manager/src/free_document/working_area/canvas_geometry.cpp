#include "veltra/document_manager/free_document/working_area/canvas_geometry.h"

#include <algorithm>

namespace veltra::document_manager::working_area {

namespace {

bool fromLeft(Position corner) { return corner == Position::topLeft || corner == Position::bottomLeft; }
bool fromTop(Position corner) { return corner == Position::topLeft || corner == Position::topRight; }

}  // namespace

Rect contentOf(const Rect& surface) { return translated(surface, Point{kCanvasMargin, kCanvasMargin}); }

double widestPage(const PageExtents& pages) {
  double widest = 0;
  for (const auto& page : pages) widest = std::max(widest, page.width);
  return widest;
}

PageExtents extentsOf(const std::vector<DocumentPage>& pages) {
  PageExtents extents;
  extents.reserve(pages.size());
  for (const auto& page : pages) extents.push_back({page.width, page.height});
  return extents;
}

Rect surfaceRectOf(int pageIndex, const Rect& pageRect, const PageExtents& pages, CanvasGrid grid) {
  return grid.enabled
             ? pageToGlobalCoordinatesWithGridAlignment(pageIndex, pageRect, pages, grid.spacing, kCanvasMargin)
             : pageToGlobalCoordinatesWithCentering(pageIndex, pageRect, pages, kCanvasMargin);
}

Rect pageRectOf(int pageIndex, const Rect& surfaceRect, const PageExtents& pages, CanvasGrid grid) {
  return globalToPageCoordinatesWithPages(surfaceRect, grid.enabled ? std::optional<double>(grid.spacing) : std::nullopt,
                                          pageIndex, pages, kCanvasMargin);
}

std::vector<Rect> sheetRects(const PageExtents& pages, CanvasGrid grid) {
  std::vector<Rect> sheets;
  sheets.reserve(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    sheets.push_back(
        surfaceRectOf(static_cast<int>(i), Rect::fromLTWH(0, 0, pages[i].width, pages[i].height), pages, grid));
  }
  return sheets;
}

PageExtent contentExtent(const PageExtents& pages, CanvasGrid grid) {
  const auto sheets = sheetRects(pages, grid);
  const double bottom = sheets.empty() ? 0 : sheets.back().bottom + kCanvasMargin;
  return {widestPage(pages) + 2 * kCanvasMargin, bottom + kCanvasMargin};
}

std::optional<int> pageAt(Point surface, const PageExtents& pages, CanvasGrid grid) {
  const auto sheets = sheetRects(pages, grid);
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (containsPoint(sheets[i], surface)) return static_cast<int>(i);
  }
  return std::nullopt;
}

Point viewOriginOnPage(const Rect& pageRect, bool table, bool loneShiftedTable) {
  Point origin{pageRect.left, pageRect.top};
  if (table) origin = origin - Point{kTableFrame, kTableFrame};
  if (table && loneShiftedTable) origin.x -= kLoneTableShift;
  return origin;
}

PageExtent bodyExtent(const Rect& rect) {
  return {std::max(rect.width(), kMinimumExtent), std::max(rect.height(), kMinimumExtent)};
}

PageExtent selectionFrameExtent(const Rect& rect, const FrameExtras& extras) {
  const double w = rect.width() + (extras.wide100 ? 100 : extras.wide50 ? 50 : 0);
  const double width = std::max(w + 2 * kTableFrame, kFrameMinimum) + (extras.extraWidth ? 12 : 0);
  const double height = std::max(rect.height() + 2 * kTableFrame + extras.extraHeight, kFrameMinimum);
  return {width, height};
}

Rect frameHandleRect(PageExtent frame, Position corner) {
  const double left = fromLeft(corner) ? 0 : frame.width - kFrameHandle;
  const double top = fromTop(corner) ? 0 : frame.height - kFrameHandle;
  return Rect::fromLTWH(left, top, kFrameHandle, kFrameHandle);
}

Rect handleResizedRect(const Rect& rect, Position corner, Point delta) {
  double left = rect.left, top = rect.top, width = rect.width(), height = rect.height();
  const double candidateWidth = fromLeft(corner) ? width - delta.x : width + delta.x;
  if (candidateWidth > kMinimumExtent) {
    width = candidateWidth;
    if (fromLeft(corner)) left += delta.x;
  }
  const double candidateHeight = fromTop(corner) ? height - delta.y : height + delta.y;
  if (candidateHeight > kMinimumExtent) {
    height = candidateHeight;
    if (fromTop(corner)) top += delta.y;
  }
  return Rect::fromLTWH(left, top, std::max(width, kMinimumExtent), std::max(height, kMinimumExtent));
}

Rect resizedEdges(const Rect& edges, Position corner, Point delta) {
  Rect r = edges;
  if (fromLeft(corner)) r.left = std::min(r.left + delta.x, r.right - kMinimumExtent);
  else r.right = std::max(r.right + delta.x, r.left + kMinimumExtent);
  if (fromTop(corner)) r.top = std::min(r.top + delta.y, r.bottom - kMinimumExtent);
  else r.bottom = std::max(r.bottom + delta.y, r.top + kMinimumExtent);
  return r;
}

Rect gridResizedEdges(const Rect& edges, Position corner, Point delta) {
  Rect r = edges;
  // An element already narrower than the minimum keeps its left edge where it is rather than on the page's edge.
  if (fromLeft(corner)) r.left = std::clamp(r.left + delta.x, 0.0, std::max(0.0, r.right - kMinimumExtent));
  else r.right = std::max(r.right + delta.x, r.left + kMinimumExtent);
  if (fromTop(corner)) r.top = std::clamp(r.top + delta.y, 0.0, std::max(0.0, r.bottom - kMinimumExtent));
  else r.bottom = std::max(r.bottom + delta.y, r.top + kMinimumExtent);
  return r;
}

Rect multiHandleRect(const Rect& box, Position corner) {
  const double x = fromLeft(corner) ? box.left : box.right;
  const double y = fromTop(corner) ? box.top : box.bottom;
  return Rect::fromLTWH(x - kMultiHandleOutset, y - kMultiHandleOutset, kMultiHandle, kMultiHandle);
}

std::optional<Position> multiHandleAt(Point content, const Rect& box) {
  for (Position corner : {Position::topLeft, Position::topRight, Position::bottomLeft, Position::bottomRight}) {
    if (containsPoint(multiHandleRect(box, corner), content)) return corner;
  }
  return std::nullopt;
}

std::optional<Tsid> elementAt(Point content, const ElementBoxes& surfaceBoxes) {
  const Point p = surfaceOf(content);
  for (auto it = surfaceBoxes.rbegin(); it != surfaceBoxes.rend(); ++it) {
    const Rect body = Rect::fromLTWH(it->rect.left, it->rect.top, bodyExtent(it->rect).width,
                                     bodyExtent(it->rect).height);
    if (containsPoint(body, p)) return it->id;
  }
  return std::nullopt;
}

void addPagesLocally(std::vector<bool>& portrait, std::vector<DocumentPage>& pages, int index, PageExtent pageSize,
                     bool defaultPortrait) {
  while (static_cast<int>(portrait.size()) <= index) {
    portrait.push_back(defaultPortrait);
    pages.push_back(DocumentPage{static_cast<std::int64_t>(pages.size()), {},
                                 defaultPortrait ? pageSize.width : pageSize.height,
                                 defaultPortrait ? pageSize.height : pageSize.width, defaultPortrait});
  }
}

std::optional<double> scrollToShowPage(double pageTop, double pageHeight, double offset, double viewport,
                                       double maxOffset) {
  if (pageTop + pageHeight <= offset + viewport) return std::nullopt;
  return std::clamp(pageTop - 0.2 * viewport, 0.0, std::max(0.0, maxOffset));
}

}  // namespace veltra::document_manager::working_area
