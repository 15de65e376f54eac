#include "veltra/document_manager/utils/element_boxes.h"

#include "veltra/document_manager/free_document/models/table_element.h"

namespace veltra::document_manager {

ElementBox elementBoxOf(const TemplateElement& element) {
  ElementBox box{element.id, element.rect, static_cast<int>(element.pageIndex)};
  // Asked for every element at each step of a gesture: the kind tells a table without a cast's search.
  if (element.kind() == ElementKind::table) {
    const auto* table = static_cast<const TableElement*>(&element);
    box.tableWithRelationIndicator = table->relationIndicatorColorIndex.has_value() && table->relationGroupId.has_value();
    box.tableWithoutRows = table->rows.empty();
  }
  return box;
}

Rect getPageBounds(const FreeDocument& document, int pageIndex) {
  return PageBoundsUtils::getPageBounds(document.logicalPixelsSize.width, document.logicalPixelsSize.height,
                                        document.pagesPortrait, pageIndex);
}

}  // namespace veltra::document_manager
