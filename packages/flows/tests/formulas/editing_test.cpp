// The basic editor's controller: typing and selecting in the visual text lands in the right real characters,
// chips are labelled and deleted by their close button, with the rest of a reference.

#include <gtest/gtest.h>

#include "veltra/flows/formulas/formula_editing.h"

namespace veltra::flows {
namespace {

const std::string Z(kChipPlaceholder);

TEST(FormulaEditing, TypingInTheVisualTextChangesTheRealCharactersBehindIt) {
  struct Case {
    const char* name;
    std::string real;
    FormulaSelection caret;
    std::string visualBefore;
    // The visual value the field reports after the user's edit.
    std::string visualAfter;
    FormulaSelection visualCaret;
    std::string realAfter;
    FormulaSelection realCaret;
  };
  const std::vector<Case> cases{
      {"typing after a chip", "a.b+1", {5, 5}, Z + Z + "+1", Z + Z + "+12", {5, 5}, "a.b+12", {6, 6}},
      {"typing before everything, the caret showing x", "SUM(x)", {5, 5}, Z + "(x)", "2*" + Z + "(x)", {2, 2},
       "2*SUM(x)", {2, 2}},
      {"deleting a chip's placeholder deletes its token", "1+SUM(2)", {8, 8}, "1+" + Z + "(2)", "1+(2)", {2, 2},
       "1+(2)", {2, 2}},
      {"replacing plain text between chips", "a+2+b", {3, 3}, Z + "+2+" + Z, Z + "+7+" + Z, {3, 3}, "a+7+b", {3, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FormulaEditingController controller(c.real, c.caret);
    int notified = 0;
    controller.onChanged = [&] { ++notified; };
    auto shown = controller.visual();
    EXPECT_EQ(shown.text, c.visualBefore);
    controller.setVisual({c.visualAfter, c.visualCaret});
    EXPECT_EQ(controller.real().text, c.realAfter);
    EXPECT_EQ(controller.real().selection.start, c.realCaret.start);
    EXPECT_EQ(controller.real().selection.end, c.realCaret.end);
    EXPECT_EQ(notified, 1);
  }
}

TEST(FormulaEditing, CaretMovesOnlyMoveTheRealCaretAndShowTouchedChipsAsText) {
  FormulaEditingController controller("x.y+SUM(1)", {10, 10});
  EXPECT_EQ(controller.visual().text, Z + Z + "+" + Z + "(1)");
  controller.setVisual({controller.visual().text, {0, 0}});
  EXPECT_EQ(controller.real().selection.start, 0);
  EXPECT_EQ(controller.visual().text, "x" + Z + "+" + Z + "(1)") << "the caret shows the part it touches";
  controller.setVisual({controller.visual().text, {1, 1}});
  EXPECT_EQ(controller.real().selection.start, 2) << "right after a shown part: past the hidden dot behind it";
  EXPECT_EQ(controller.visual().text, Z + ".y+" + Z + "(1)") << "the caret shows the dot and the part it touches";
  int notified = 0;
  controller.onChanged = [&] { ++notified; };
  controller.setVisual(controller.visual());
  EXPECT_EQ(notified, 0) << "an unchanged value changes nothing";
}

TEST(FormulaEditing, ChipsAreLabelledAndDeletedWithTheRestOfTheirReference) {
  for (const auto& [text, label] : std::vector<std::pair<std::string, std::string>>{
           {"[]", ""}, {"[5]", "5"}, {"'A'.'B'", "A.B"}, {"'it\\'s'", "it's"}, {"Sales", "Sales"}}) {
    EXPECT_EQ(chipDisplayText(text), label) << text;
  }

  FormulaEditingController controller("Doc.Sheet.Total + SUM(Doc.Sheet.Total)");
  auto chips = controller.chips();
  ASSERT_GE(chips.size(), 7u);
  EXPECT_EQ(chips[0].token.text, "Doc");
  EXPECT_EQ(chips[0].occurrence, 0);
  auto secondDoc = std::find_if(chips.begin() + 1, chips.end(), [](const FormulaChip& c) { return c.token.text == "Doc"; });
  ASSERT_NE(secondDoc, chips.end());
  EXPECT_EQ(secondDoc->occurrence, 1);

  // The second "Doc" chip is found again after the text before it changed length.
  const auto second = *secondDoc;
  controller.setReal({"1 + " + controller.real().text, {}});
  controller.deleteChip(second.occurrence, second.token.start, second.token.text, second.token.type);
  EXPECT_EQ(controller.real().text, "1 + Doc.Sheet.Total + SUM()");
  EXPECT_EQ(controller.real().selection.start, 26);

  // A later part goes with the parts after it and leaves the dot before it.
  controller.setReal({"Doc.Sheet.Total", {}});
  auto sheet = controller.chips()[1];
  controller.deleteChip(sheet.occurrence, sheet.token.start, sheet.token.text, sheet.token.type);
  EXPECT_EQ(controller.real().text, "Doc.");
  // A chip whose token is gone is ignored.
  controller.deleteChip(0, 40, "Nothing", FormulaTokenType::pathComponent);
  EXPECT_EQ(controller.real().text, "Doc.");

  controller.setReal({"1+", {2, 2}});
  controller.insertAtCaret("Doc");
  EXPECT_EQ(controller.real().text, "1+Doc");
  EXPECT_EQ(controller.real().selection.start, 5);
}

// The field as the toolkit holds it: the drawn visual text, and keys inserted at its caret until it is drawn again.
struct TypedField {
  explicit TypedField(FormulaEditingController& c) : controller(c) {}
  FormulaEditingController& controller;
  std::vector<std::string> text;  // code points
  std::int64_t caret = 0;

  void draw() {
    controller.markShown();
    const auto shown = controller.visual();
    text.clear();
    for (std::size_t i = 0; i < shown.text.size();) {
      const auto c = static_cast<unsigned char>(shown.text[i]);
      const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      text.push_back(shown.text.substr(i, n));
      i += n;
    }
    caret = shown.selection.valid() ? shown.selection.end : static_cast<std::int64_t>(text.size());
  }
  void key(char c) {
    text.insert(text.begin() + caret, std::string(1, c));
    ++caret;
    std::string joined;
    for (const auto& p : text) joined += p;
    controller.setVisual({joined, {caret, caret}});
  }
};

TEST(FormulaEditing, KeysTypedBeforeTheFieldIsDrawnAgainLandWhereTheyWereTyped) {
  // Drawn after every key the field reads each key against what it shows; a loaded machine draws less often, and
  // chips and dots appear in the real value that the field does not show yet.
  const std::vector<std::string> texts{"SUM('Players-1'.Squad.Goals)", "SUM(Document.Sales) + 2",
                                       "Doc.Sheet.Total * MAX(a.b, 3)", "'A'.'B'.C + [2].x"};
  for (const auto& text : texts) {
    for (std::size_t every : {1u, 2u, 3u, 5u, 7u, 1000u}) {
      SCOPED_TRACE(text + ", drawn every " + std::to_string(every) + " keys");
      FormulaEditingController controller;
      TypedField field{controller};
      field.draw();
      for (std::size_t i = 0; i < text.size(); ++i) {
        field.key(text[i]);
        if ((i + 1) % every == 0) field.draw();
      }
      EXPECT_EQ(controller.real().text, text);
      EXPECT_EQ(controller.real().selection.start, static_cast<std::int64_t>(text.size()));
      field.draw();
      EXPECT_EQ(controller.real().text, text) << "drawing changes nothing";
    }
  }
}

TEST(FormulaEditing, AChangeMadeOutsideTheFieldIsNotUndoneByTheFieldsNextRead) {
  FormulaEditingController controller;
  TypedField field{controller};
  for (char c : std::string("1+")) field.key(c);
  field.draw();
  controller.insertAtCaret("Doc");
  // The field has not been drawn again; a move of its caret reads it.
  controller.setVisual(controller.visual());
  EXPECT_EQ(controller.real().text, "1+Doc");
}

}  // namespace
}  // namespace veltra::flows
