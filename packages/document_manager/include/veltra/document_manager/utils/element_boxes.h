#pragma once

// The page editor's elements as the geometry helpers see them, and the page bounds of a free document. The maps
// hold elements behind shared pointers (or the model's shared values), in their order.

#include <vector>

#include "veltra/core/shared/utils/ordered_map.h"
#include "veltra/document_manager/free_document/models/template_element.h"
#include "veltra/document_manager/models/document.h"
#include "veltra/document_manager/utils/page_bounds_utils.h"
#include "veltra/document_manager/utils/page_geometry.h"

namespace veltra::document_manager {

ElementBox elementBoxOf(const TemplateElement& element);

template <class Element>
ElementBoxes elementBoxesOf(const core::OrderedMap<Element>& elements) {
  ElementBoxes boxes;
  boxes.reserve(elements.values().size());
  for (const auto& element : elements.values()) boxes.push_back(elementBoxOf(*element));
  return boxes;
}

template <class Element>
RectsById rectsOf(const core::OrderedMap<Element>& elements) {
  RectsById rects;
  rects.reserve(elements.values().size());
  for (const auto& element : elements.values()) rects.emplace_back(element->id, element->rect);
  return rects;
}

// The bounds of page `pageIndex` of the document; throws std::invalid_argument "Invalid page index: <index>".
Rect getPageBounds(const FreeDocument& document, int pageIndex);

// After page `pageIndex` changed its orientation: copies of the elements on it that stick out, moved to `center`
// and shrunk where larger than the page, the nested or hidden cells first, then the top-level elements.
template <class Nested, class TopLevel>
std::vector<TemplateElementPtr> correctElementsWithCenteredPositioning(const core::OrderedMap<Nested>& nestedOrHidden,
                                                                       const core::OrderedMap<TopLevel>& topLevel,
                                                                       const FreeDocument& document, int pageIndex,
                                                                       Point center) {
  const Rect bounds = getPageBounds(document, pageIndex);
  std::vector<TemplateElementPtr> corrected;
  auto correct = [&](const auto& elements) {
    for (const auto& [id, rect] : PageBoundsUtils::correctedRects(elementBoxesOf(elements), {}, bounds, pageIndex, center)) {
      corrected.push_back((*elements.find(id))->updateRectOf(rect));
    }
  };
  correct(nestedOrHidden);
  correct(topLevel);
  return corrected;
}

}  // namespace veltra::document_manager
