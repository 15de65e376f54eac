// The editor's shown text with collapsed pieces and the index mapping both ways.

#include <gtest/gtest.h>

#include "veltra/flows/formulas/formula_visual_text.h"

namespace veltra::flows {
namespace {

const std::string Chip(kChipPlaceholder);

TEST(FormulaVisualText, CollapsesUntouchedPiecesAndMapsIndexes) {
  const std::string real = "SUM($x.y)";
  const FormulaSelection caretAtEnd{9, 9};
  EXPECT_EQ(visualFormulaText(real, caretAtEnd), Chip + "(" + Chip + ")");
  EXPECT_EQ(realToVisualIndex(9, real, caretAtEnd), 4);
  EXPECT_EQ(realToVisualIndex(5, real, caretAtEnd), 2);  // inside the chip: its place
  EXPECT_EQ(realToVisualIndex(-3, real, caretAtEnd), -1);
  const FormulaSelection caretInside{5, 5};
  EXPECT_EQ(visualFormulaText(real, caretInside), Chip + "($x.y)");
  EXPECT_EQ(realToVisualIndex(5, real, caretInside), 3);

  // Each part of a reference is a piece of its own; the dots between them hide while untouched.
  EXPECT_EQ(visualFormulaText("a.b", FormulaSelection{}), Chip + Chip);
  EXPECT_EQ(visualFormulaText("a.b", FormulaSelection{1, 1}), "a." + Chip);
  EXPECT_EQ(visualFormulaText("a.b", FormulaSelection{2, 2}), Chip + ".b");
  EXPECT_EQ(visualFormulaText("1 + 2", FormulaSelection{}), "1 + 2");
}

TEST(FormulaVisualText, VisualIndexesMapBackToTheRealText) {
  const std::string real = "SUM($x.y) + 1";
  const FormulaSelection caret{13, 13};
  const std::string visual = visualFormulaText(real, caret);
  EXPECT_EQ(visual, Chip + "(" + Chip + ") + 1");
  EXPECT_EQ(visualToRealIndex(0, real, caret), 0);
  EXPECT_EQ(visualToRealIndex(1, real, caret), 3);   // after the SUM chip
  EXPECT_EQ(visualToRealIndex(2, real, caret), 4);   // before the $x.y chip
  EXPECT_EQ(visualToRealIndex(3, real, caret), 8);   // after it
  EXPECT_EQ(visualToRealIndex(8, real, caret), 13);  // the end
  // Every real index at a piece's edge survives the round trip.
  for (std::int64_t i : {0, 3, 4, 8, 9, 10, 11, 12, 13}) {
    EXPECT_EQ(visualToRealIndex(realToVisualIndex(i, real, caret), real, caret), i) << i;
  }
  EXPECT_EQ(realToVisualSelection(FormulaSelection{13, 0}, real).start, 0);
  EXPECT_FALSE(realToVisualSelection(FormulaSelection{}, real).valid());
}

TEST(FormulaHighlighting, ColoursByPiece) {
  auto spans = highlightFormula("SUM(a) + 2");
  ASSERT_EQ(spans.size(), 8u);
  EXPECT_EQ(spans[0].argb, 0xFF2A5B5Bu);
  EXPECT_EQ(spans[2].argb, 0xFF97781Cu);
  EXPECT_EQ(spans[5].text, "+");
  EXPECT_EQ(spans[5].argb, std::nullopt);  // the operator: the view's colour for content
  EXPECT_EQ(spans[7].argb, 0xFF2364AAu);
  EXPECT_TRUE(highlightFormula("").empty());
}

}  // namespace
}  // namespace veltra::flows
