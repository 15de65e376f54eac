#include "veltra/document_manager/utils/selection_drag_utils.h"

#include <algorithm>

#include "veltra/document_manager/utils/json_converters.h"

namespace veltra::document_manager {
namespace {

constexpr double kRelationIndicatorHeight = 28;
constexpr double kEmptyTableHeight = 50;

Rect spanned(Point a, Point b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

double clampedScale(double scale) {
  return std::clamp(scale, SelectionDragUtils::kMinimumScale, SelectionDragUtils::kMaximumScale);
}

// The share a side grows to; a box without extent keeps its size.
double grownShare(double extent, double growth) { return extent > 0 ? (extent + growth) / extent : 1; }

}  // namespace

void SelectionDragUtils::reportSelection(const EditorSink& editor, const std::vector<Tsid>& ids) {
  if (ids.size() >= 2) editor(SelectMultipleElements{ids});
  else if (ids.size() == 1) editor(ChangeSelectedElement{ids.front()});
  else editor(ClearSelection{});
}

void SelectionDragUtils::reportRects(const EditorSink& editor,
                                     const platform::ui::rich_text::RichTextController& textController,
                                     const RectsById& elements, const std::vector<Tsid>& selectedIds) {
  if (selectedIds.size() > 1) {
    RectsById rects;
    for (Tsid id : selectedIds) {
      if (const Rect* rect = findRect(elements, id)) rects.emplace_back(id, *rect);
    }
    if (!rects.empty()) editor(UpdateMultipleRects{std::move(rects)});
  } else if (selectedIds.size() == 1) {
    if (const Rect* rect = findRect(elements, selectedIds.front())) {
      editor(UpdateRect{selectedIds.front(), *rect, textController.document().toJsonText()});
    }
  }
}

void SelectionDragUtils::startSelection(Point position, const Redraw& onChanged) {
  isSelecting = true;
  selectionStart = position;
  scrollCompensation = {};
  selectionRect = Rect{position.x, position.y, position.x, position.y};
  onChanged();
}

void SelectionDragUtils::updateSelection(Point localPosition, const Redraw& onChanged, Point scrollCompensationStep) {
  if (!selectionStart) return;
  scrollCompensation = scrollCompensation + scrollCompensationStep;
  selectionRect = spanned(*selectionStart, localPosition + scrollCompensation);
  onChanged();
}

void SelectionDragUtils::endSelection(const EditorSink& editor, const ElementBoxes& elements, bool gridEnabled,
                                      const PageExtents& pages, const Redraw& onChanged, double gridSpacing,
                                      double pageGap) {
  if (selectionRect.width() > kMinimumBand && selectionRect.height() > kMinimumBand) {
    const Rect band = translated(selectionRect, Point{-pageGap, -pageGap});
    std::vector<Tsid> covered;
    for (const auto& box : elements) {
      const Rect onCanvas =
          gridEnabled ? pageToGlobalCoordinatesWithGridAlignment(box.pageIndex, box.rect, pages, gridSpacing, pageGap)
                      : pageToGlobalCoordinatesWithCentering(box.pageIndex, box.rect, pages, pageGap);
      if (overlaps(band, onCanvas)) covered.push_back(box.id);
    }
    reportSelection(editor, covered);
  }
  isSelecting = false;
  selectionStart.reset();
  selectionRect = {};
  guidelines.clearGuidelines();
  onChanged();
}

bool SelectionDragUtils::isPositionOnElement(Point position, const ElementBoxes& elements, double padding) {
  const Point p = position - Point{padding, padding};
  return std::any_of(elements.begin(), elements.end(), [&](const ElementBox& box) { return containsPoint(box.rect, p); });
}

void SelectionDragUtils::handleTapOnSelection(const RectsById& elements, const std::function<void(Tsid)>& deselect,
                                              Point tapOffset, const std::function<void(Tsid)>& add,
                                              const std::vector<Tsid>& selectedIds) const {
  std::optional<Rect> border;
  for (Tsid id : selectedIds) {
    if (const Rect* rect = findRect(elements, id)) border = border ? unionOf(*border, *rect) : *rect;
  }
  if (!border) return;
  const Point tapped{border->left + tapOffset.x, border->top + tapOffset.y};
  for (const auto& [id, rect] : elements) {
    if (!containsPoint(rect, tapped)) continue;
    if (std::find(selectedIds.begin(), selectedIds.end(), id) != selectedIds.end()) {
      deselect(id);
      return;
    }
    add(id);
  }
}

void SelectionDragUtils::addToSelection(Tsid id, const EditorSink& editor, const Redraw& onChanged) {
  onChanged();
  editor(AddToSelection{id});
}

void SelectionDragUtils::deselectElement(Tsid id, const std::vector<Tsid>& selectedIds, const EditorSink& editor,
                                         const Redraw& onChanged) {
  std::vector<Tsid> remaining = selectedIds;
  if (auto found = std::find(remaining.begin(), remaining.end(), id); found != remaining.end()) remaining.erase(found);
  onChanged();
  reportSelection(editor, remaining);
}

void SelectionDragUtils::clearSelection(const EditorSink& editor, const Redraw& onChanged) {
  guidelines.clearGuidelines();
  onChanged();
  editor(ClearSelection{});
}

void SelectionDragUtils::startMultiElementDrag(Point position) {
  dragStart = position;
  initialRects.clear();
}

void SelectionDragUtils::updateMultiElementDragFromBorder(const RectsById& elements, bool gridEnabled,
                                                          bool guidelinesEnabled, double horizontalScroll,
                                                          Point localPosition, double gridSpacing,
                                                          Point scrollCompensationStep,
                                                          const std::vector<Tsid>& selectedIds, const Redraw& onChanged,
                                                          const RectCallback& onRect, double verticalScroll) {
  if (!dragStart) return;
  if (scrollCompensationStep != Point{}) dragStart = *dragStart - scrollCompensationStep;
  Point delta = localPosition - *dragStart;
  if (gridEnabled || guidelinesEnabled) {
    delta = snapping_.calculateSnappedDelta(elements, delta, gridEnabled, guidelinesEnabled, horizontalScroll,
                                            gridSpacing, initialRects, selectedIds, verticalScroll);
  }
  for (Tsid id : selectedIds) {
    if (const Rect* initial = findRect(initialRects, id)) onRect(id, translated(*initial, delta));
  }
  onChanged();
}

void SelectionDragUtils::endMultiElementDrag(const EditorSink& editor,
                                             const platform::ui::rich_text::RichTextController& textController,
                                             const RectsById& elements, const std::vector<Tsid>& selectedIds,
                                             const Redraw& onChanged) {
  if (!dragStart) return;
  guidelines.clearGuidelines();
  onChanged();
  reportRects(editor, textController, elements, selectedIds);
  dragStart.reset();
  initialRects.clear();
  guidelines.clearGuidelines();
}

void SelectionDragUtils::startMultiElementResize(Point globalPosition, Position handle, const RectsById& elements,
                                                 const std::vector<Tsid>& selectedIds) {
  isResizing = true;
  resizeStart = globalPosition;
  resizeHandle = handle;
  initialRects.clear();
  initialBoundingRect.reset();
  for (Tsid id : selectedIds) {
    const Rect* rect = findRect(elements, id);
    if (!rect) continue;
    initialRects.emplace_back(id, *rect);
    initialBoundingRect = initialBoundingRect ? unionOf(*initialBoundingRect, *rect) : *rect;
  }
}

void SelectionDragUtils::updateMultiElementResize(const RectsById& elements, bool gridEnabled, bool guidelinesEnabled,
                                                  double horizontalScroll, Point globalPosition, double gridSpacing,
                                                  const std::vector<Tsid>& selectedIds, const Redraw& onChanged,
                                                  const RectCallback& onRect, double verticalScroll) {
  if (!resizeStart || !initialBoundingRect || !resizeHandle) return;
  const Point d = globalPosition - *resizeStart;
  const Rect& b = *initialBoundingRect;
  const bool fromLeft = *resizeHandle == Position::topLeft || *resizeHandle == Position::bottomLeft;
  const bool fromTop = *resizeHandle == Position::topLeft || *resizeHandle == Position::topRight;
  // The corner opposite the handle stays in place.
  const Point anchor{fromLeft ? b.right : b.left, fromTop ? b.bottom : b.top};
  const double sx = clampedScale(grownShare(b.width(), fromLeft ? -d.x : d.x));
  const double sy = clampedScale(grownShare(b.height(), fromTop ? -d.y : d.y));
  for (Tsid id : selectedIds) {
    const Rect* initial = findRect(initialRects, id);
    if (!initial) continue;
    Point corner{anchor.x + (initial->left - anchor.x) * sx, anchor.y + (initial->top - anchor.y) * sy};
    double width = std::max(initial->width() * sx, kMinimumElementSize);
    double height = std::max(initial->height() * sy, kMinimumElementSize);
    if (gridEnabled && gridSpacing > 0) {
      corner = SnappingUtils::snapToGrid(corner, gridSpacing);
      width = std::max(roundHalfAway(width / gridSpacing) * gridSpacing, kMinimumElementSize);
      height = std::max(roundHalfAway(height / gridSpacing) * gridSpacing, kMinimumElementSize);
    }
    onRect(id, Rect::fromLTWH(corner.x, corner.y, width, height));
  }
  if (guidelinesEnabled) {
    const Point delta = snapping_.calculateSnappedDelta(elements, Point{}, false, true, horizontalScroll, gridSpacing,
                                                        initialRects, selectedIds, verticalScroll);
    if (delta != Point{}) {
      for (Tsid id : selectedIds) {
        const Rect* current = findRect(elements, id);
        if (!current) continue;
        const Rect shifted = translated(*current, delta);
        onRect(id, shifted);
      }
    }
  }
  onChanged();
}

void SelectionDragUtils::endMultiElementResize(const EditorSink& editor,
                                               const platform::ui::rich_text::RichTextController& textController,
                                               const RectsById& elements, const std::vector<Tsid>& selectedIds,
                                               const Redraw& onChanged) {
  if (!isResizing) return;
  reportRects(editor, textController, elements, selectedIds);
  isResizing = false;
  resizeStart.reset();
  initialBoundingRect.reset();
  resizeHandle.reset();
  initialRects.clear();
  guidelines.clearGuidelines();
  onChanged();
}

std::optional<Rect> SelectionDragUtils::calculateBoundingRect(const ElementBoxes& elements,
                                                              const std::vector<Tsid>& selectedIds,
                                                              const PageExtents* pages, double gridSpacing) {
  std::optional<Rect> bounds;
  for (Tsid id : selectedIds) {
    const ElementBox* box = findBox(elements, id);
    if (!box) continue;
    const double extra = (box->tableWithRelationIndicator ? kRelationIndicatorHeight : 0) +
                         (box->tableWithoutRows ? kEmptyTableHeight : 0);
    Rect r = Rect::fromLTWH(box->rect.left, box->rect.top, std::max(box->rect.width(), kMinimumElementSize),
                            std::max(box->rect.height() + extra, kMinimumElementSize));
    if (pages) r = pageToGlobalCoordinatesWithGridAlignment(box->pageIndex, r, *pages, gridSpacing, kPageGap);
    bounds = bounds ? unionOf(*bounds, r) : r;
  }
  return bounds;
}

}  // namespace veltra::document_manager
