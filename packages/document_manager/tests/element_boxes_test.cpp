#include "veltra/document_manager/utils/element_boxes.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "veltra/document_manager/free_document/models/table_element.h"

namespace veltra::document_manager {
namespace {

TemplateElementPtr cellAt(std::int64_t id, Rect rect, std::int64_t page) {
  return std::make_shared<const CellElement>(
      CellElement::init({.containerId = Tsid(1), .id = Tsid(id), .rect = rect, .pageIndex = page}));
}

TEST(ElementBoxes, PageCorrectionMovesOnlyWhatSticksOutOfTheTurnedPage) {
  FreeDocument document;
  document.logicalPixelsSize = {600, 900};
  document.pagesPortrait = {true, true};
  EXPECT_EQ(getPageBounds(document, 1), (Rect{0, 0, 600, 900}));
  EXPECT_THROW(getPageBounds(document, 2), std::invalid_argument);

  core::OrderedMap<TemplateElementPtr> nested;
  nested.put(Tsid(10), cellAt(10, Rect{550, 0, 650, 40}, 0));
  nested.put(Tsid(11), cellAt(11, Rect{0, 0, 600, 40}, 0));
  core::OrderedMap<Shared<TemplateElement>> topLevel;  // as the editor's model holds them
  topLevel.put(Tsid(20), cellAt(20, Rect{100, 100, 1000, 300}, 0));
  topLevel.put(Tsid(21), cellAt(21, Rect{100, 100, 1000, 300}, 1));
  const auto corrected = correctElementsWithCenteredPositioning(nested, topLevel, document, 0, {300, 450});
  ASSERT_EQ(corrected.size(), 2u);
  EXPECT_EQ(corrected[0]->id, Tsid(10));
  EXPECT_EQ(corrected[0]->rect, (Rect{250, 430, 350, 470}));
  EXPECT_EQ(corrected[1]->id, Tsid(20));
  EXPECT_EQ(corrected[1]->rect, (Rect{60, 350, 540, 550}));
  EXPECT_EQ(nested.at(Tsid(10))->rect, (Rect{550, 0, 650, 40})) << "the model's own elements are untouched";

  const ElementBoxes boxes = elementBoxesOf(topLevel);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].pageIndex, 1);
  EXPECT_FALSE(boxes[0].tableWithoutRows);
  TableElement table;
  table.id = Tsid(30);
  table.relationIndicatorColorIndex = 2;
  table.relationGroupId = Tsid(4);
  const ElementBox tableBox = elementBoxOf(table);
  EXPECT_TRUE(tableBox.tableWithRelationIndicator);
  EXPECT_TRUE(tableBox.tableWithoutRows);
}

}  // namespace
}  // namespace veltra::document_manager
