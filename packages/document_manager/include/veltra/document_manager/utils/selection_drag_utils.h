#pragma once

// The pointer gestures of the page editor's working area over several elements: the rubber band that selects,
// taps on a multi-selection, dragging the selection by its border and resizing it by a corner handle. The helper
// keeps each gesture's state between pointer callbacks, hands new rectangles to the working area while a gesture
// runs and sends the editor its selection and the final rectangles only; it never changes the document.

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "veltra/document_manager/utils/page_geometry.h"
#include "veltra/document_manager/utils/snapping_utils.h"
#include "veltra/platform/ui/rich_text_controller.h"

namespace veltra::document_manager {

// What the helper asks of the editor.
struct ChangeSelectedElement {
  Tsid id;
  bool operator==(const ChangeSelectedElement&) const = default;
};
struct SelectMultipleElements {
  std::vector<Tsid> ids;
  bool operator==(const SelectMultipleElements&) const = default;
};
struct ClearSelection {
  bool operator==(const ClearSelection&) const = default;
};
struct AddToSelection {
  Tsid id;
  bool operator==(const AddToSelection&) const = default;
};
// Canvas coordinates, with the rich-text JSON of the text being edited.
struct UpdateRect {
  Tsid id;
  Rect rect;
  std::string text;
  bool operator==(const UpdateRect&) const = default;
};
struct UpdateMultipleRects {
  RectsById rects;
  bool operator==(const UpdateMultipleRects&) const = default;
};
using SelectionEvent = std::variant<ChangeSelectedElement, SelectMultipleElements, ClearSelection, AddToSelection,
                                    UpdateRect, UpdateMultipleRects>;
using EditorSink = std::function<void(SelectionEvent)>;
using Redraw = std::function<void()>;

class SelectionDragUtils {
 public:
  static constexpr double kMinimumBand = 10;
  static constexpr double kMinimumScale = 0.1;
  static constexpr double kMaximumScale = 10.0;

  SelectionDragUtils() : snapping_(guidelines) {}
  SelectionDragUtils(const SelectionDragUtils&) = delete;
  SelectionDragUtils& operator=(const SelectionDragUtils&) = delete;

  GuidelinesUtils guidelines;
  bool isSelecting = false;
  std::optional<Point> selectionStart;  // working-area coordinates
  Rect selectionRect;                   // normalised
  bool borderDragged = false;
  std::optional<Point> borderTapPosition;
  Point scrollCompensation;
  std::optional<Point> dragStart;
  RectsById initialRects;
  bool isResizing = false;
  std::optional<Point> resizeStart;
  std::optional<Rect> initialBoundingRect;
  std::optional<Position> resizeHandle;

  std::optional<double> hLine() const { return guidelines.hLine; }
  std::optional<double> vLine() const { return guidelines.vLine; }

  // Rubber band. `elements` are in page coordinates; the band in working-area coordinates.
  void startSelection(Point position, const Redraw& onChanged);
  void updateSelection(Point localPosition, const Redraw& onChanged, Point scrollCompensationStep);
  void endSelection(const EditorSink& editor, const ElementBoxes& elements, bool gridEnabled, const PageExtents& pages,
                    const Redraw& onChanged, double gridSpacing, double pageGap);
  static bool isPositionOnElement(Point position, const ElementBoxes& elements, double padding);

  // A tap inside the multi-selection border with the multi-select modifier held; `tapOffset` is relative to the
  // border's top-left corner.
  void handleTapOnSelection(const RectsById& elements, const std::function<void(Tsid)>& deselect, Point tapOffset,
                            const std::function<void(Tsid)>& add, const std::vector<Tsid>& selectedIds) const;
  void addToSelection(Tsid id, const EditorSink& editor, const Redraw& onChanged);
  void deselectElement(Tsid id, const std::vector<Tsid>& selectedIds, const EditorSink& editor, const Redraw& onChanged);
  void clearSelection(const EditorSink& editor, const Redraw& onChanged);

  // Dragging the selection by its border; the working area fills `initialRects` (canvas coordinates) after the
  // start and hands over `elements` in the same coordinates.
  void startMultiElementDrag(Point position);
  void updateMultiElementDragFromBorder(const RectsById& elements, bool gridEnabled, bool guidelinesEnabled,
                                        double horizontalScroll, Point localPosition, double gridSpacing,
                                        Point scrollCompensationStep, const std::vector<Tsid>& selectedIds,
                                        const Redraw& onChanged, const RectCallback& onRect, double verticalScroll);
  void endMultiElementDrag(const EditorSink& editor, const platform::ui::rich_text::RichTextController& textController,
                           const RectsById& elements, const std::vector<Tsid>& selectedIds, const Redraw& onChanged);

  // Resizing the selection by a corner handle, in page coordinates. The working area stores every rectangle handed
  // to `onRect` in `elements` before the next is computed.
  void startMultiElementResize(Point globalPosition, Position handle, const RectsById& elements,
                               const std::vector<Tsid>& selectedIds);
  void updateMultiElementResize(const RectsById& elements, bool gridEnabled, bool guidelinesEnabled,
                                double horizontalScroll, Point globalPosition, double gridSpacing,
                                const std::vector<Tsid>& selectedIds, const Redraw& onChanged,
                                const RectCallback& onRect, double verticalScroll);
  void endMultiElementResize(const EditorSink& editor,
                             const platform::ui::rich_text::RichTextController& textController,
                             const RectsById& elements, const std::vector<Tsid>& selectedIds, const Redraw& onChanged);

  // The box around a multi-selection, in canvas coordinates when `pages` is given; none without selected elements.
  static std::optional<Rect> calculateBoundingRect(const ElementBoxes& elements, const std::vector<Tsid>& selectedIds,
                                                   const PageExtents* pages = nullptr, double gridSpacing = 1);

 private:
  static void reportSelection(const EditorSink& editor, const std::vector<Tsid>& ids);
  static void reportRects(const EditorSink& editor, const platform::ui::rich_text::RichTextController& textController,
                          const RectsById& elements, const std::vector<Tsid>& selectedIds);
  SnappingUtils snapping_;
};

}  // namespace veltra::document_manager
