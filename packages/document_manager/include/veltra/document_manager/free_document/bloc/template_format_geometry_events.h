#pragma once
// Elements moved or resized on the canvas: their new rectangles in canvas coordinates, the pages stacked with
// the editor's gap.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_events.h"
#include "veltra/document_manager/free_document/models/template_element.h"
#include "veltra/document_manager/utils/page_geometry.h"

// In a namespace of their own: the working area's gesture helper has plain records of the same names.
namespace veltra::document_manager::geometry {

// Sent when exactly one element was moved or resized, with the rich text its editor holds while it is typed into.
struct UpdateRect final : TemplateFormatEvent, LayoutChange {
  UpdateRect(Tsid elementId, Rect r, std::optional<std::string> text = std::nullopt)
      : id(elementId), rect(r), quillController(std::move(text)) {}
  Tsid id;
  Rect rect;
  std::optional<std::string> quillController;
  std::string name() const override { return "UpdateRect"; }
};

// Sent when several elements were moved or resized at once, in the order given.
struct UpdateMultipleRects final : TemplateFormatEvent, LayoutChange {
  explicit UpdateMultipleRects(RectsById r) : rects(std::move(r)) {}
  RectsById rects;
  std::string name() const override { return "UpdateMultipleRects"; }
};

// A chart cell's new chart configuration and the data view whose rows it shows.
struct UpdateCellChartInfo final : TemplateFormatEvent, LayoutChange {
  UpdateCellChartInfo(Tsid cell, persistence::JsonObject m, DataViewDetails details)
      : cellId(cell), metadata(std::move(m)), dataViewDetails(std::move(details)) {}
  Tsid cellId;
  persistence::JsonObject metadata;
  DataViewDetails dataViewDetails;
  std::string name() const override { return "UpdateCellChartInfo"; }
};

}  // namespace veltra::document_manager::geometry
