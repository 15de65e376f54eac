#include "veltra/document_manager/utils/element_boxes.h"

#include "veltra/document_manager/free_document/models/table_element.h"
#include "veltra/document_manager/utils/page_bounds_utils.h"

namespace veltra::document_manager {

ElementBox elementBoxOf(const TemplateElement& element) {
  ElementBox box{element.id, element.rect, static_cast<int>(element.pageIndex)};
  if (const auto* table = dynamic_cast<const TableElement*>(&element)) {
    box.tableWithRelationIndicator = table->relationIndicatorColorIndex.has_value() && table->relationGroupId.has_value();
    box.tableWithoutRows = table->rows.empty();
  }
  return box;
}

ElementBoxes elementBoxesOf(const core::OrderedMap<TemplateElementPtr>& elements) {
  ElementBoxes boxes;
  boxes.reserve(elements.values().size());
  for (const auto& element : elements.values()) {
    if (element) boxes.push_back(elementBoxOf(*element));
  }
  return boxes;
}

RectsById rectsOf(const core::OrderedMap<TemplateElementPtr>& elements) {
  RectsById rects;
  rects.reserve(elements.values().size());
  for (const auto& element : elements.values()) {
    if (element) rects.emplace_back(element->id, element->rect);
  }
  return rects;
}

Rect getPageBounds(const FreeDocument& document, int pageIndex) {
  return PageBoundsUtils::getPageBounds(document.logicalPixelsSize.width, document.logicalPixelsSize.height,
                                        document.pagesPortrait, pageIndex);
}

std::vector<TemplateElementPtr> correctElementsWithCenteredPositioning(
    const core::OrderedMap<TemplateElementPtr>& nestedOrHiddenElements,
    const core::OrderedMap<TemplateElementPtr>& topLevelElements, const FreeDocument& document, int pageIndex,
    Point center) {
  const Rect bounds = getPageBounds(document, pageIndex);
  std::vector<TemplateElementPtr> corrected;
  for (const auto* elements : {&nestedOrHiddenElements, &topLevelElements}) {
    for (const auto& [id, rect] : PageBoundsUtils::correctedRects(elementBoxesOf(*elements), {}, bounds, pageIndex, center)) {
      corrected.push_back((*elements->find(id))->updateRectOf(rect));
    }
  }
  return corrected;
}

}  // namespace veltra::document_manager
