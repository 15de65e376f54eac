// The toolbar's text rules over a real rich-text controller: the value shown for a selection, what a change
// formats, and the editor event it becomes.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/utils/rich_text_helpers.h"
#include "veltra/document_manager/free_document/bloc/template_format_arrangement_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_page_events.h"
#include "veltra/document_manager/free_document/widgets/toolbar/corner_radius_widget.h"
#include "veltra/document_manager/free_document/widgets/toolbar/grid_button.h"
#include "veltra/document_manager/free_document/widgets/toolbar/orientation_button.h"
#include "veltra/document_manager/free_document/widgets/toolbar/limit_range_formatter.h"
#include "veltra/document_manager/free_document/widgets/toolbar/text_formatting_rules.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_box_controls.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_menus.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_widget.h"
#include "table_fixtures.h"

namespace veltra::document_manager {
namespace {

using Json = nlohmann::ordered_json;
namespace rt = platform::ui::rich_text;

// "Bold" in bold, " plain" without, then a second line "two" and a third "three".
std::unique_ptr<FilteredQuillController> ttrController() {
  auto c = std::make_unique<FilteredQuillController>();
  c->setDocument(rt::Delta()
                     .insert("Bold", Json{{"bold", true}, {"size", "14"}})
                     .insert(" plain")
                     .insert("\n", Json{{"align", "left"}})
                     .insert("two\nthree\n"));
  return c;
}

std::optional<Json> ttrAt(FilteredQuillController& c, rt::TextSelection s, const std::string& key) {
  c.updateSelection(s);
  c.lastStyleAttributes = Json::object();
  return attributeAtSelection(c, key);
}

TEST(ToolbarTextValues, ARangeShowsItsFirstRunAndACaretTheStyleTypedThere) {
  auto c = ttrController();
  struct Case {
    const char* what;
    rt::TextSelection selection;
    const char* key;
    std::optional<Json> shown;
  };
  const std::vector<Case> cases{
      {"begins in bold, ends plain", {1, 8}, "bold", Json(true)},
      {"a backwards range reads from its lower end", {8, 1}, "bold", Json(true)},
      {"begins plain, reaches into the next line", {6, 12}, "bold", std::nullopt},
      {"begins where the bold run ends", {4, 8}, "bold", std::nullopt},
      {"ends where the bold run ends", {0, 4}, "size", Json("14")},
      {"the last line's break alone", {20, 21}, "bold", std::nullopt},
      {"caret after a bold character of size 14", {3, 3}, "size", Json("14")},
      {"caret after plain text", {7, 7}, "size", std::nullopt},
      {"caret at the start takes nothing before it", {0, 0}, "bold", std::nullopt},
  };
  for (const auto& k : cases) EXPECT_EQ(ttrAt(*c, k.selection, k.key), k.shown) << k.what;
}

TEST(ToolbarTextValues, PendingTogglesAtTheCaretShowAndReachTheTextTypedNext) {
  auto c = ttrController();
  c->updateSelection(rt::TextSelection::caret(7));
  formatSelection(*c, "bold", true);
  formatSelection(*c, "underline", true);
  EXPECT_EQ(attributeAtSelection(*c, "bold"), Json(true));
  EXPECT_EQ(attributeAtSelection(*c, "underline"), Json(true));
  // Nothing was formatted yet; the typed text takes the toggles.
  EXPECT_EQ(c->document().plainText(), "Bold plain\ntwo\nthree\n");
  c->replaceText(7, 0, std::string("xy"));
  c->updateSelection(rt::TextSelection{7, 9});
  EXPECT_EQ(attributeAtSelection(*c, "bold"), Json(true));
  EXPECT_EQ(attributeAtSelection(*c, "underline"), Json(true));

  // Toggled off at a bold caret: the caret no longer shows it.
  c->updateSelection(rt::TextSelection::caret(2));
  c->lastStyleAttributes = Json::object();
  formatSelection(*c, "bold", nullptr);
  EXPECT_EQ(attributeAtSelection(*c, "bold"), std::nullopt);
}

TEST(ToolbarTextValues, AlignmentGoesToEveryTouchedLineAndIsReadBackOnlyWhenShared) {
  struct Case {
    const char* what;
    rt::TextSelection selection;
    std::vector<std::optional<std::string>> lines;  // the three lines after aligning right
  };
  const std::vector<Case> cases{
      {"a caret on the first line", {3, 3}, {"right", std::nullopt, std::nullopt}},
      {"from the first line into the second", {5, 13}, {"right", "right", std::nullopt}},
      {"a range ending where the third line starts", {12, 15}, {"left", "right", std::nullopt}},
      {"the whole text", {0, 21}, {"right", "right", "right"}},
  };
  for (const auto& k : cases) {
    auto c = ttrController();
    c->updateSelection(k.selection);
    formatSelection(*c, "align", "right");
    EXPECT_EQ(alignAtSelection(*c), std::optional<std::string>("right")) << k.what;
    std::vector<std::optional<std::string>> lines;
    for (std::size_t at : {std::size_t{10}, std::size_t{14}, std::size_t{20}}) {
      c->updateSelection(rt::TextSelection::caret(at));
      lines.push_back(alignAtSelection(*c));
    }
    EXPECT_EQ(lines, k.lines) << k.what;
  }
  auto mixed = ttrController();
  mixed->updateSelection({0, 15});
  EXPECT_EQ(alignAtSelection(*mixed), std::nullopt);
}

CellElement ttrCell(GeneralConfigs configs) {
  return CellElement::init({.containerId = Tsid(1), .id = Tsid(31), .configs = std::move(configs)});
}

GeneralConfigs ttrEmptyConfigs(double size) {
  auto configs = GeneralConfigs::init().replaceAllTextInController("");
  ElementTextStyle style = ElementTextStyle::defaultStyle();
  style.size = size;
  return configs.copyWith({}, {}, {}, {}, {}, {}, Wrapped<ElementTextStyle>(style));
}

// A box is empty when its text, read as a stored text is read, has no characters once trailing line breaks go:
// styled and blank line breaks, empty inserts and a lone empty line are empty; a blank, a line break before text
// and an embedded object are not.
TEST(ToolbarTextValues, EmptinessAgreesWithTheStoredTextReading) {
  struct Case {
    const char* what;
    rt::Delta document;
    bool empty;
  };
  const std::vector<Case> cases{
      {"a lone line break", rt::Delta().insert("\n"), true},
      {"styled line breaks", rt::Delta().insert("\n\n", Json{{"bold", true}}).insert("\n", Json{{"align", "center"}}), true},
      {"an empty insert", rt::Delta().insert("", Json{{"size", "14"}}).insert("\n"), true},
      {"a blank", rt::Delta().insert(" \n"), false},
      {"text after a line break", rt::Delta().insert("\nx\n"), false},
      {"an embedded object", rt::Delta().insertEmbed(Json{{"image", "a.png"}}).insert("\n"), false},
      {"two lines of text", rt::Delta().insert("one\ntwo\n"), false},
  };
  for (const auto& k : cases) {
    FilteredQuillController c;
    c.setDocument(k.document);
    EXPECT_EQ(isControllerEmpty(c), k.empty) << k.what;
    EXPECT_EQ(isControllerEmpty(c), getTextFromControllerInString(toJsonString(c)).empty()) << k.what;
  }
}

TEST(ToolbarTextEvents, AnEmptyTextBoxStoresOnlyTheNewStyleForEveryControlButAlignment) {
  struct Case {
    const char* what;
    TextControlRules rules;
    const char* key;
    Json value;
    ElementTextStyle expected;
  };
  auto base = ElementTextStyle::defaultStyle();
  base.size = 18;
  auto with = [&](auto change) {
    auto s = base;
    change(s);
    return s;
  };
  const std::vector<Case> cases{
      {"size", fontSizeRules(), "size", "20", with([](auto& s) { s.size = 20.0; })},
      {"family", fontFamilyRules(), "font", "lato", with([](auto& s) { s.font = "lato"; })},
      {"bold", attributeToggleRules(), "bold", true, with([](auto& s) { s.bold = true; })},
      {"colour", textColorRules(), "color", "#ff112233", with([](auto& s) { s.colorHex = "#ff112233"; })},
  };
  for (const auto& k : cases) {
    auto cell = std::make_shared<const CellElement>(ttrCell(ttrEmptyConfigs(18)));
    FilteredQuillController c;
    fromJsonString(c, *cell->configs.quillController);
    const auto before = toJsonString(c);
    ASSERT_TRUE(isControllerEmpty(c));
    auto event = applyTextAttribute({&c, cell, cell->configs}, k.rules, k.key, k.value);
    auto* update = dynamic_cast<const UpdateConfigs*>(event.get());
    ASSERT_NE(update, nullptr) << k.what;
    EXPECT_EQ(update->elementId, Tsid(31));
    EXPECT_EQ(update->configs.textStyle, std::optional<ElementTextStyle>(k.expected)) << k.what;
    EXPECT_EQ(update->configs.quillController, std::optional<std::string>(before)) << k.what;
    EXPECT_EQ(toJsonString(c), before) << k.what;
  }
  // Alignment always formats the text.
  auto cell = std::make_shared<const CellElement>(ttrCell(ttrEmptyConfigs(18)));
  FilteredQuillController c;
  fromJsonString(c, *cell->configs.quillController);
  auto event = applyTextAttribute({&c, cell, cell->configs}, alignmentRules(), "align", "right");
  auto* formatted = dynamic_cast<const UpdateFormattingConfigs*>(event.get());
  ASSERT_NE(formatted, nullptr);
  EXPECT_FALSE(formatted->elementId.has_value());
  EXPECT_EQ(formatted->textStyle->align, std::optional<std::string>("right"));
  FilteredQuillController stored;
  fromJsonString(stored, *formatted->quillController);
  EXPECT_EQ(alignAtSelection(stored), std::optional<std::string>("right"));
}

// An empty box without a style of its own: a toggle stores the new style and also sets it at the caret, so the
// text typed next takes it; the other controls store the style only, and a box with its own style keeps its caret.
TEST(ToolbarTextEvents, AToggleOnAnEmptyUnstyledBoxAlsoStylesTheTextTypedNext) {
  struct Case {
    const char* what;
    bool styled;
    TextControlRules rules;
    const char* key;
    Json value;
    bool typedTakesIt;
  };
  const std::vector<Case> cases{
      {"bold, no style of its own", false, attributeToggleRules(), "bold", true, true},
      {"underline, no style of its own", false, attributeToggleRules(), "underline", true, true},
      {"bold, its own style", true, attributeToggleRules(), "bold", true, false},
      {"family, no style of its own", false, fontFamilyRules(), "font", "lato", false},
      {"size, no style of its own", false, fontSizeRules(), "size", "20", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    auto configs = k.styled ? ttrEmptyConfigs(18) : GeneralConfigs::init().replaceAllTextInController("");
    if (!k.styled) configs.textStyle.reset();
    ASSERT_EQ(configs.textStyle.has_value(), k.styled);
    auto cell = std::make_shared<const CellElement>(ttrCell(configs));
    FilteredQuillController c;
    fromJsonString(c, *cell->configs.quillController);
    ASSERT_TRUE(isControllerEmpty(c));
    const auto before = toJsonString(c);
    auto event = applyTextAttribute({&c, cell, cell->configs}, k.rules, k.key, k.value);
    auto* update = dynamic_cast<const UpdateConfigs*>(event.get());
    ASSERT_NE(update, nullptr);
    ASSERT_TRUE(update->configs.textStyle.has_value()) << "the new style is stored";
    EXPECT_EQ(update->configs.quillController, std::optional<std::string>(before)) << "the empty text stays";
    c.replaceText(0, 0, std::string("x"));
    c.updateSelection(rt::TextSelection{0, 1});
    EXPECT_EQ(attributeAtSelection(c, k.key), k.typedTakesIt ? std::optional<Json>(k.value) : std::nullopt);
  }
}

TEST(ToolbarTextEvents, TextIsFormattedAndSentWithItsStyleAnAbsentValueRemovesTheKey) {
  auto cell = std::make_shared<const CellElement>(ttrCell(GeneralConfigs::init()));
  auto c = ttrController();
  c->updateSelection({0, 4});
  formatSelection(*c, "color", "#ff00ff00");
  auto event = applyTextAttribute({c.get(), cell, cell->configs}, textColorRules(), "color", nullptr);
  auto* formatted = dynamic_cast<const UpdateFormattingConfigs*>(event.get());
  ASSERT_NE(formatted, nullptr);
  EXPECT_EQ(formatted->elementId, std::optional<Tsid>(Tsid(31)));
  EXPECT_EQ(formatted->quillController, std::optional<std::string>(toJsonString(*c)));
  EXPECT_FALSE(formatted->textStyle->colorHex.has_value());
  EXPECT_EQ(attributeAtSelection(*c, "color"), std::nullopt);
  // Bold, around the removal, stayed.
  EXPECT_EQ(attributeAtSelection(*c, "bold"), Json(true));

  struct Case {
    const char* what;
    TextControlRules rules;
    const char* key;
    Json value;
    bool named;
  };
  const std::vector<Case> cases{{"size", fontSizeRules(), "size", "16", true},
                                {"family", fontFamilyRules(), "font", "lato", false},
                                {"italic", attributeToggleRules(), "italic", true, true}};
  for (const auto& k : cases) {
    auto text = ttrController();
    text->updateSelection({5, 10});
    auto sent = applyTextAttribute({text.get(), cell, cell->configs}, k.rules, k.key, k.value);
    auto* f = dynamic_cast<const UpdateFormattingConfigs*>(sent.get());
    ASSERT_NE(f, nullptr) << k.what;
    EXPECT_EQ(f->elementId.has_value(), k.named) << k.what;
    EXPECT_EQ(attributeAtSelection(*text, k.key), k.value) << k.what;
    EXPECT_EQ(rt::Delta::parse(*f->quillController), text->document()) << k.what;
  }
}

TEST(ToolbarTextEvents, AnEmptyTableRowTakesTheSelectionPath) {
  auto table = std::make_shared<const TableElement>(test_tables::grid({100, 100}, 2));
  FilteredQuillController c;
  ASSERT_TRUE(isControllerEmpty(c));
  auto event = applyTextAttribute({&c, table, table->selectedConfigs()}, fontSizeRules(), "size", "20");
  auto* formatted = dynamic_cast<const UpdateFormattingConfigs*>(event.get());
  ASSERT_NE(formatted, nullptr);
  EXPECT_EQ(formatted->elementId, std::optional<Tsid>(table->id));
  EXPECT_EQ(formatted->textStyle->size, std::optional<double>(20.0));
}

TEST(ToolbarTextEvents, WithoutAnElementOnlyTheColourFormatsAndOnlyTheAlignmentSends) {
  struct Case {
    const char* what;
    TextControlRules rules;
    const char* key;
    Json value;
    bool formats;
    bool sends;
  };
  const std::vector<Case> cases{
      {"size", fontSizeRules(), "size", "30", false, false},
      {"family", fontFamilyRules(), "font", "lato", false, false},
      {"underline", attributeToggleRules(), "underline", true, false, false},
      {"colour", textColorRules(), "color", "#ff0000ff", true, false},
      {"alignment", alignmentRules(), "align", "justify", true, true},
  };
  for (const auto& k : cases) {
    auto c = ttrController();
    c->updateSelection({5, 9});
    const auto before = c->document();
    auto event = applyTextAttribute({c.get(), nullptr, std::nullopt}, k.rules, k.key, k.value);
    EXPECT_EQ(event != nullptr, k.sends) << k.what;
    EXPECT_EQ(c->document() != before, k.formats) << k.what;
  }
}

TEST(ToolbarTextEvents, TheBaseStyleComesFromTheConfigsThenTheElementThenTheDefault) {
  auto styled = [](double size) {
    auto s = ElementTextStyle::defaultStyle();
    s.size = size;
    return s;
  };
  auto cell = std::make_shared<const CellElement>(ttrCell(ttrEmptyConfigs(22)));
  auto plain = ttrCell(GeneralConfigs::init());
  plain.configs.textStyle.reset();
  GeneralConfigs noStyle = GeneralConfigs::init();
  noStyle.textStyle.reset();
  EXPECT_EQ(baseTextStyle(cell.get(), ttrEmptyConfigs(9)), styled(9));
  EXPECT_EQ(baseTextStyle(cell.get(), noStyle), styled(22));
  EXPECT_EQ(baseTextStyle(cell.get(), std::nullopt), styled(22));
  EXPECT_EQ(baseTextStyle(&plain, std::nullopt), ElementTextStyle::defaultStyle());
  EXPECT_EQ(baseTextStyle(nullptr, std::nullopt), ElementTextStyle::defaultStyle());
}

TEST(ToolbarTextSelection, BoundReferencingAndTableElementsAreFormattedWhole) {
  auto plainCell = ttrCell(GeneralConfigs::init());
  auto bound = plainCell;
  bound.dataViewDetails = DataViewDetails{};
  auto referenceType = plainCell;
  referenceType.type = CellType::artifactReference;
  auto table = test_tables::grid({100}, 1);
  struct Case {
    const char* what;
    const TemplateElement* element;
    rt::TextSelection selection;
    bool flag;
    bool whole;
  };
  const std::vector<Case> cases{
      {"a bound cell", &bound, {2, 5}, false, true},
      {"a reference-type cell", &referenceType, {3, 3}, false, true},
      {"a table", &table, {1, 1}, false, true},
      {"a plain cell, caret at the start", &plainCell, {0, 0}, false, true},
      {"a plain cell, caret inside", &plainCell, {2, 2}, false, false},
      {"a plain cell, a range", &plainCell, {0, 3}, false, false},
      {"a plain cell when asked", &plainCell, {2, 2}, true, true},
      {"no element", nullptr, {2, 2}, false, false},
  };
  for (const auto& k : cases) {
    auto c = ttrController();
    c->updateSelection(k.selection);
    selectAllTextForFormatting(k.element, *c, k.flag);
    // All of the text: the final line break takes no caret after it.
    const auto expected = k.whole ? rt::TextSelection{0, c->length() - 1} : k.selection;
    EXPECT_EQ(c->selection(), expected) << k.what;
  }
}


TEST(ToolbarShownValues, SizesReadFromTheTextOrFromAnEmptyBoxStyle) {
  struct Case {
    const char* what;
    Json stored;  // the size attribute of the text, null for none
    int shown;
  };
  const std::vector<Case> cases{{"an integer", 14, 14},         {"a real rounds", 13.6, 14},
                                {"decimal text", "16", 16},      {"text that is no number", "abc", 12},
                                {"no size at all", nullptr, 12}, {"a real rounding down", 9.4, 9}};
  auto cell = std::make_shared<const CellElement>(ttrCell(GeneralConfigs::init()));
  for (const auto& k : cases) {
    FilteredQuillController c;
    Json attributes = k.stored.is_null() ? Json(nullptr) : Json{{"size", k.stored}};
    c.setDocument(rt::Delta().insert("Text", attributes).insert("\n"));
    c.updateSelection({0, 3});
    EXPECT_EQ(shownFontSize(c, cell.get(), cell->configs), k.shown) << k.what;
  }
  // An empty box shows its stored style's size, rounded; none without an element.
  FilteredQuillController empty;
  auto styled = std::make_shared<const CellElement>(ttrCell(ttrEmptyConfigs(17.5)));
  EXPECT_EQ(shownFontSize(empty, styled.get(), styled->configs), 18);
  EXPECT_EQ(shownFontSize(empty, nullptr, styled->configs), 12);
  EXPECT_EQ(shownFontSize(empty, styled.get(), std::nullopt), 12);
}

TEST(ToolbarShownValues, TogglesOfAnEmptyBoxFollowItsStyleOtherwiseTheText) {
  auto configs = ttrEmptyConfigs(12);
  configs.textStyle->underline = true;
  FilteredQuillController empty;
  EXPECT_TRUE(shownToggle(empty, configs, "underline"));
  EXPECT_FALSE(shownToggle(empty, configs, "bold"));
  auto c = ttrController();
  c->updateSelection({1, 3});
  EXPECT_TRUE(shownToggle(*c, configs, "bold"));
  EXPECT_FALSE(shownToggle(*c, configs, "underline"));
}

TEST(ToolbarNumberFields, AboveTheBoundTheBoundIsKeptWithTheCaretAfterIt) {
  struct Case {
    int bound;
    std::string typed;
    FormattedEdit kept;
  };
  const std::vector<Case> cases{
      {70, "100", {"70", 2}}, {70, "70", {"70", 1}}, {70, "7", {"7", 1}},
      {30, "31", {"30", 2}},  {20, "25", {"20", 2}}, {70, "99999999999999999999999", {"70", 2}},
  };
  for (const auto& k : cases) {
    LimitRangeTextInputFormatter f{k.bound};
    EXPECT_EQ(f.formatEditUpdate({"", 0}, {k.typed, 1}), k.kept) << k.typed;
  }
  EXPECT_EQ(digitsOnly("1a2-3 "), "123");
  EXPECT_EQ(decimalInteger("12"), std::optional<long long>(12));
  for (const char* bad : {"", "abc", "-3", "1.5", " 4"}) EXPECT_EQ(decimalInteger(bad), std::nullopt) << bad;
}

TEST(ToolbarVisibilityRules, WhatTheSelectionShowsAndMakesInert) {
  auto cell = std::make_shared<const CellElement>(ttrCell(GeneralConfigs::init()));
  auto textless = ttrCell(GeneralConfigs::init());
  textless.configs.quillController.reset();
  auto input = std::make_shared<const TableElement>(test_tables::grid({100}, 1));
  struct Case {
    const char* what;
    TemplateElementPtr element;
    std::optional<std::vector<Tsid>> ids;
    ToolbarVisibility expected;
  };
  const std::vector<Case> cases{
      {"nothing selected", nullptr, std::nullopt, {false, true, true, false}},
      {"one text box", cell, std::vector<Tsid>{Tsid(31)}, {false, false, false, false}},
      {"a box without rich text", std::make_shared<const CellElement>(textless), std::vector<Tsid>{Tsid(31)},
       {false, true, false, false}},
      {"an input table", input, std::vector<Tsid>{input->id}, {false, false, false, true}},
      {"two elements", cell, std::vector<Tsid>{Tsid(31), Tsid(32)}, {true, false, false, false}},
  };
  for (const auto& k : cases) {
    ToolbarInputs inputs;
    inputs.selectedElement = k.element;
    inputs.selectedElementIds = k.ids;
    EXPECT_EQ(toolbarVisibility(inputs), k.expected) << k.what;
  }
}


TEST(ToolbarFontFamilies, IdentifiersAndTheFamilyInForce) {
  std::set<std::string> ids;
  for (const auto& f : fontFamilies()) ids.insert(f.identifier);
  EXPECT_EQ(ids.size(), 13u);
  ASSERT_NE(fontFamilyById("nunitosans"), nullptr);
  EXPECT_STREQ(fontFamilyById("nunitosans")->displayName, "Nunito");
  EXPECT_STREQ(fontFamilyById("nunitosans")->pangoFamily, "Nunito Sans");
  EXPECT_EQ(fontFamilyById("nunito"), nullptr);

  auto cell = std::make_shared<const CellElement>(ttrCell(GeneralConfigs::init()));
  FilteredQuillController mixed;
  mixed.setDocument(rt::Delta().insert("Serif", Json{{"font", "ptserif"}}).insert("Lato", Json{{"font", "lato"}}).insert("\n"));
  mixed.updateSelection({2, 7});
  EXPECT_EQ(currentFontFamily(mixed, cell.get(), cell->configs), "ptserif");
  auto plain = ttrController();
  plain->updateSelection(rt::TextSelection::caret(6));
  // A box with text ignores its stored style's family.
  auto robotoConfigs = ttrEmptyConfigs(12);
  robotoConfigs.textStyle->font = "roboto";
  EXPECT_EQ(currentFontFamily(*plain, cell.get(), robotoConfigs), "inter");
  FilteredQuillController empty;
  EXPECT_EQ(currentFontFamily(empty, cell.get(), robotoConfigs), "roboto");
  EXPECT_EQ(currentFontFamily(empty, nullptr, robotoConfigs), "inter");
}

TEST(ToolbarBoxEvents, OneElementOrAllOfTheSelectionAtOnce) {
  const std::vector<Tsid> three{Tsid(1), Tsid(2), Tsid(3)};
  struct Case {
    const char* what;
    BoxProperty property;
    std::optional<Tsid> element;
    std::optional<std::vector<Tsid>> ids;
    const char* event;  // nullptr: nothing sent
    bool named;
  };
  const std::vector<Case> cases{
      {"fill of the formatted element", BoxProperty::fill, Tsid(1), three, "UpdateFormattingConfigs", true},
      {"fill of a selection", BoxProperty::fill, std::nullopt, three, "UpdateMultipleFormattingConfigs", false},
      {"fill with nothing to fill", BoxProperty::fill, std::nullopt, std::vector<Tsid>{Tsid(1)}, nullptr, false},
      {"border colour of one", BoxProperty::borderColor, Tsid(1), std::vector<Tsid>{Tsid(1)}, "UpdateFormattingConfigs", false},
      {"border colour of three", BoxProperty::borderColor, Tsid(1), three, "UpdateMultipleFormattingConfigs", false},
      {"border width of one", BoxProperty::borderWidth, Tsid(1), std::vector<Tsid>{Tsid(1)}, "UpdateFormattingConfigs", true},
      {"border width of three", BoxProperty::borderWidth, Tsid(1), three, "UpdateMultipleFormattingConfigs", false},
  };
  for (const auto& k : cases) {
    auto event = boxChangeEvent(k.property, Color(0xFF112233), 8, k.element, k.ids);
    if (!k.event) {
      EXPECT_EQ(event, nullptr) << k.what;
      continue;
    }
    ASSERT_NE(event, nullptr) << k.what;
    EXPECT_EQ(event->name(), k.event) << k.what;
    if (auto* many = dynamic_cast<const UpdateMultipleFormattingConfigs*>(event.get())) {
      EXPECT_EQ(many->elementIds, three) << k.what;
      EXPECT_EQ(many->borderWidth.has_value(), k.property == BoxProperty::borderWidth) << k.what;
      EXPECT_EQ(many->backgroundColor.has_value(), k.property == BoxProperty::fill) << k.what;
    }
    if (auto* one = dynamic_cast<const UpdateFormattingConfigs*>(event.get())) {
      EXPECT_EQ(one->elementId.has_value(), k.named) << k.what;
      EXPECT_EQ(one->borderColor.has_value(), k.property == BoxProperty::borderColor) << k.what;
    }
  }
}


// What a grid request carries: none, the guidelines, or the grid's toggle and spacing.
std::string ttrGridRequest(const std::shared_ptr<const TemplateFormatEvent>& event) {
  if (!event) return "nothing";
  if (dynamic_cast<const ToggleGuidelines*>(event.get())) return "guidelines";
  auto* grid = dynamic_cast<const UpdateGrid*>(event.get());
  if (!grid) return "other";
  return std::string(grid->toggleGrid ? "toggle " : "") +
         (grid->spacing ? "spacing " + std::to_string(*grid->spacing) : "no spacing");
}

TEST(ToolbarGridControl, TheFieldIsTypedInTheDocumentsUnitAndTheEditorGetsPixels) {
  using U = persistence::Units;
  struct Case {
    const char* what;
    U unit;
    double spacing;
    std::string typed;  // empty: left as shown
    std::string onClose;
  };
  const std::vector<Case> cases{
      {"7 mm", U::mm, 38, "7", "spacing 26"},
      {"an untouched mm field sends nothing", U::mm, 38, "", "nothing"},
      {"an untouched px field sends nothing", U::px, 38, "", "nothing"},
      {"a custom mm spacing shown again", U::mm, 26, "", "nothing"},
      {"below the minimum counts as it", U::px, 38, "2", "spacing 4"},
      {"15 mm", U::mm, 19, "15", "spacing 57"},
      {"an emptied field", U::px, 38, " ", "nothing"},
  };
  for (const auto& k : cases) {
    GridControlModel m(true, k.spacing, true, k.unit);
    if (!k.typed.empty()) m.setFieldText(k.typed == " " ? "" : k.typed);
    EXPECT_EQ(ttrGridRequest(m.menuClosed()), k.onClose) << k.what;
  }

  GridControlModel px(true, 38, false, U::px);
  EXPECT_EQ(px.fieldText(), "38");
  EXPECT_EQ(std::make_pair(px.minimum(), px.maximum()), std::make_pair(4, 57));
  EXPECT_TRUE(px.selected(GridSpacing::medium));
  EXPECT_FALSE(px.showsCustomized());
  EXPECT_EQ(ttrGridRequest(px.choose(GridSpacing::large)), "spacing 57");
  EXPECT_EQ(px.fieldText(), "57");
  px.setFieldText("2");
  px.unfocus();
  EXPECT_EQ(px.fieldText(), "4");
  EXPECT_EQ(ttrGridRequest(px.toggleGrid()), "toggle spacing 4");
  EXPECT_EQ(ttrGridRequest(px.toggleGuidelines()), "guidelines");
  px.setFieldText("");
  EXPECT_EQ(ttrGridRequest(px.toggleGrid()), "toggle no spacing");

  GridControlModel mm(true, 38, false, U::mm);
  EXPECT_EQ(mm.fieldText(), "10");
  EXPECT_EQ(std::make_pair(mm.minimum(), mm.maximum()), std::make_pair(1, 15));
  EXPECT_EQ(mm.supportingText(false), "*Values between 1 and 15 mm");
  EXPECT_EQ(mm.supportingText(true), "*Valores entre 1 e 15 mm");
}

TEST(ToolbarGridControl, ACustomSpacingShowsItsRowOnlyWhileTheGridIsOn) {
  GridControlModel m(true, 26, true, persistence::Units::px);
  EXPECT_TRUE(m.showsCustomized());
  for (auto s : {GridSpacing::small, GridSpacing::medium, GridSpacing::large}) EXPECT_FALSE(m.selected(s));
  m.setInputs(false, 26, true);
  EXPECT_FALSE(m.showsCustomized());
  m.setInputs(true, 19, true);
  EXPECT_FALSE(m.showsCustomized());
  EXPECT_TRUE(m.selected(GridSpacing::small));
  // The field keeps what it showed.
  EXPECT_EQ(m.fieldText(), "26");
  EXPECT_EQ(logicalPxToMmInteger(26.46), 7);
  EXPECT_EQ(mmToLogicalPx(std::nullopt), std::nullopt);
}


std::string ttrOrientationRequest(const std::shared_ptr<const TemplateFormatEvent>& event) {
  auto* o = dynamic_cast<const ChangePageOrientation*>(event.get());
  if (!o) return "nothing";
  return std::string(o->orientation == OrientationValue::portrait ? "portrait" : "landscape") +
         (o->applyToAllPages ? " all" : " one");
}

TEST(ToolbarOrientationMenu, OnlyApplySendsAndAnOpeningForgetsWhatWasLeftUnapplied) {
  using O = OrientationValue;
  OrientationMenuModel m(O::portrait, ApplyMode::current);
  m.open();
  m.pick(O::landscape);
  m.cancel();
  EXPECT_EQ(m.orientation(), O::portrait);

  // Picked, then closed by a click outside: the next opening shows the real orientation.
  m.pick(O::landscape);
  m.pickMode(ApplyMode::all);
  m.open();
  EXPECT_EQ(m.orientation(), O::portrait);
  EXPECT_EQ(m.mode(), ApplyMode::current);

  m.pickMode(ApplyMode::all);
  m.pick(O::landscape);
  EXPECT_EQ(ttrOrientationRequest(m.apply()), "landscape all");
  // The scope comes back to the toolbar's on the next opening.
  m.open();
  EXPECT_EQ(m.mode(), ApplyMode::current);
  EXPECT_EQ(ttrOrientationRequest(m.apply()), "portrait one");

  // A new page's orientation reaches an open menu.
  m.open();
  m.setInputs(O::landscape, ApplyMode::current);
  EXPECT_EQ(m.orientation(), O::landscape);
  m.cancel();
  EXPECT_EQ(m.orientation(), O::landscape);
}


TEST(ToolbarCornerRadius, OneCornerOrAllAndOneRequestForTheSelection) {
  BorderRadius mixed = BorderRadius::all(4);
  mixed.bottomRight = Radius::circular(9);
  struct Case {
    const char* what;
    std::optional<BorderRadius> given;
    std::optional<Corner> corner;
    double value;
    BorderRadius expected;
  };
  BorderRadius topRightOnly = BorderRadius::zero();
  topRightOnly.topRight = Radius::circular(7);
  BorderRadius mixedTopLeft = mixed;
  mixedTopLeft.topLeft = Radius::circular(30);
  const std::vector<Case> cases{
      {"all corners", mixed, std::nullopt, 12, BorderRadius::all(12)},
      {"one corner of none", std::nullopt, Corner::topRight, 7, topRightOnly},
      {"one corner of a mixed radius", mixed, Corner::topLeft, 30, mixedTopLeft},
  };
  for (const auto& k : cases) EXPECT_EQ(radiusWithCorner(k.given, k.corner, k.value), k.expected) << k.what;

  EXPECT_FALSE(allCornersAreEqual(std::nullopt));
  EXPECT_TRUE(allCornersAreEqual(BorderRadius::all(3)));
  EXPECT_FALSE(allCornersAreEqual(mixed));

  EXPECT_EQ(cornerRadiusEvent(mixed, std::vector<Tsid>{Tsid(1)})->name(), "UpdateFormattingConfigs");
  auto many = cornerRadiusEvent(mixed, std::vector<Tsid>{Tsid(1), Tsid(2)});
  ASSERT_EQ(many->name(), "UpdateMultipleFormattingConfigs");
  EXPECT_EQ(dynamic_cast<const UpdateMultipleFormattingConfigs&>(*many).borderRadius, std::optional<BorderRadius>(mixed));
}

}  // namespace
}  // namespace veltra::document_manager
