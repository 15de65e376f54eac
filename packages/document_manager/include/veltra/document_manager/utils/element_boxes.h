#pragma once

// The page editor's elements as the geometry helpers see them, and the page bounds of a free document.

#include "veltra/core/shared/utils/ordered_map.h"
#include "veltra/document_manager/free_document/models/template_element.h"
#include "veltra/document_manager/models/document.h"
#include "veltra/document_manager/utils/page_geometry.h"

namespace veltra::document_manager {

ElementBox elementBoxOf(const TemplateElement& element);
// In the map's order.
ElementBoxes elementBoxesOf(const core::OrderedMap<TemplateElementPtr>& elements);
RectsById rectsOf(const core::OrderedMap<TemplateElementPtr>& elements);

// The bounds of page `pageIndex` of the document; throws std::invalid_argument "Invalid page index: <index>".
Rect getPageBounds(const FreeDocument& document, int pageIndex);

// After page `pageIndex` changed its orientation: copies of the elements on it that stick out, moved to `center`
// and shrunk where larger than the page, the nested or hidden cells first, then the top-level elements.
std::vector<TemplateElementPtr> correctElementsWithCenteredPositioning(
    const core::OrderedMap<TemplateElementPtr>& nestedOrHiddenElements,
    const core::OrderedMap<TemplateElementPtr>& topLevelElements, const FreeDocument& document, int pageIndex,
    Point center);

}  // namespace veltra::document_manager
