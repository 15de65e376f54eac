#pragma once
// Elements moved or resized on the canvas: their new rectangles in canvas coordinates, the pages stacked with
// the editor's gap.

#include <string>
#include <utility>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_events.h"
#include "veltra/document_manager/utils/page_geometry.h"

// In a namespace of their own: the working area's gesture helper has plain records of the same names.
namespace veltra::document_manager::geometry {

// Sent when exactly one element was moved or resized.
struct UpdateRect final : TemplateFormatEvent, LayoutChange {
  UpdateRect(Tsid elementId, Rect r) : id(elementId), rect(r) {}
  Tsid id;
  Rect rect;
  std::string name() const override { return "UpdateRect"; }
};

// Sent when several elements were moved or resized at once, in the order given.
struct UpdateMultipleRects final : TemplateFormatEvent, LayoutChange {
  explicit UpdateMultipleRects(RectsById r) : rects(std::move(r)) {}
  RectsById rects;
  std::string name() const override { return "UpdateMultipleRects"; }
};

}  // namespace veltra::document_manager::geometry
