#include "veltra/document_manager/utils/filtered_quill_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltra::document_manager {
namespace {

namespace rt = platform::ui::rich_text;
using Json = nlohmann::ordered_json;

TEST(FilteredQuillController, NumberCellsTakeSignedDigitsOnlyAndTrimWhatIsAddedAtTheEnd) {
  struct Case {
    std::size_t index, length;
    rt::InsertData data;
    std::string text;  // the plain text afterwards, the document holding "45"
    bool refused;
  };
  const std::vector<Case> cases = {
      {2, 0, std::string("a"), "45\n", false},     // a letter at the end admits nothing
      {1, 0, std::string("a"), "45\n", true},      // a letter inside is refused
      {2, 0, std::string("12a3"), "45\n", false},   // a text with a letter admits nothing of it
      {0, 0, std::string("-"), "-45\n", false},     // a minus sign in front
      {1, 0, std::string("-"), "45\n", true},       // ... not inside
      {1, 0, std::string("12a3"), "45\n", true},
      {1, 0, std::string("7"), "475\n", false},
      {0, 2, std::string(), "\n", false},          // deleting is never refused
      {0, 1, std::string("x"), "45\n", true},      // replacing a digit by a letter
      {2, 0, Json{{"image", "p.png"}}, "45\n", true},
      {2, 0, rt::Delta().insert("9", Json{{"italic", true}}), "459\n", false},
      {2, 0, std::string(20, '1'), "45" + std::string(17, '1') + "\n", false},
  };
  for (const auto& c : cases) {
    FilteredQuillController controller(numberInputFormatters());
    controller.replaceText(0, 0, std::string("45"));
    std::vector<rt::ControllerChange::Kind> heard;
    controller.addListener([&](const rt::ControllerChange& change) { heard.push_back(change.kind); });
    controller.replaceText(c.index, c.length, c.data, rt::TextSelection::caret(c.index + 4));
    EXPECT_EQ(controller.plainText(), c.text) << c.index << " " << rt::insertedText(c.data);
    ASSERT_FALSE(heard.empty()) << "a refused edit still tells the views";
    EXPECT_EQ(heard.front() == rt::ControllerChange::Kind::none, c.refused || controller.plainText() == "45\n");
  }

  // Inserted rich content becomes its plain text, and the caret goes after what was inserted.
  FilteredQuillController controller(numberInputFormatters());
  controller.replaceText(0, 0, rt::Delta().insert("8", Json{{"italic", true}}), rt::TextSelection::caret(9));
  EXPECT_EQ(controller.document().toJsonText(), R"([{"insert":"8"},{"insert":"\n","attributes":{"align":"left"}}])");
  EXPECT_EQ(controller.selection(), rt::TextSelection::caret(1));
}

TEST(FilteredQuillController, RemembersTheStyleAndKeepsTheLengthLimit) {
  FilteredQuillController controller(numberInputFormatters());
  EXPECT_EQ(controller.document().toJsonText(), R"([{"insert":"\n","attributes":{"align":"left"}}])");
  controller.lastStyleAttributes = Json{{"bold", true}, {"size", "14"}};
  controller.replaceText(0, 0, std::string("12a3"));
  EXPECT_EQ(controller.plainText(), "\n") << "no number";
  controller.replaceText(0, 0, std::string("123"));
  EXPECT_EQ(controller.document().toJsonText(),
            R"([{"insert":"123","attributes":{"size":"14","bold":true}},{"insert":"\n","attributes":{"align":"left"}}])");

  controller.replaceText(3, 0, std::string(30, '9'));
  EXPECT_EQ(controller.plainText(), "123" + std::string(16, '9') + "\n") << "19 digits at most";
  controller.replaceText(19, 0, std::string("5"));
  EXPECT_EQ(controller.plainText().size(), 20u);

  // The formatters can change; without any, every edit passes, embeds too, still in the remembered style.
  controller.updateInputFormatters({});
  controller.replaceText(0, 19, std::string("ab"));
  controller.replaceText(2, 0, Json{{"image", "p.png"}});
  EXPECT_EQ(controller.document().toJsonText(),
            R"([{"insert":"ab","attributes":{"size":"14","bold":true}},{"insert":{"image":"p.png"}},)"
            R"({"insert":"\n","attributes":{"align":"left"}}])");

  EXPECT_EQ(inputFormattersFor(CellType::number).size(), 2u);
  EXPECT_EQ(inputFormattersFor(CellType::decimalNumber).size(), 2u);
  EXPECT_TRUE(inputFormattersFor(CellType::date).empty());
  FilteredQuillController readOnly({}, true);
  EXPECT_TRUE(readOnly.readOnly());
}

TEST(TextInputFormatters, MinimumValueAndDecimalDigits) {
  const MinValueTextFormatter minimum(1);
  const auto old = TextEditingValue::withCaretAtEnd("4");
  struct Case {
    const char* typed;
    TextEditingValue expected;
  };
  for (const auto& c : std::vector<Case>{{"0", {"1", 1, 1}},
                                         {"-5", {"1", 1, 1}},
                                         {"abc", old},
                                         {"", {"", 0, 0}},
                                         {"12", {"12", 2, 2}},
                                         {"99999999999999999999", old}}) {
    EXPECT_EQ(minimum.formatEditUpdate(old, TextEditingValue::withCaretAtEnd(c.typed)), c.expected) << c.typed;
  }
  // Cells of numbers and decimals: an optional minus sign and digits (one "." for decimals); any other edit keeps
  // the text as it was, and the length is bounded after.
  struct Edit {
    bool decimal;
    std::string before;
    std::string typed;
    std::string kept;
  };
  for (const auto& e : std::vector<Edit>{{false, "1", "1a", "1"},
                                         {false, "", "-12", "-12"},
                                         {false, "", "-", "-"},
                                         {false, "1", "1-2", "1"},
                                         {false, "1", "1.5", "1"},
                                         {false, std::string(19, '9'), std::string(20, '9'), std::string(19, '9')},
                                         {true, "3.5", "3.5.1", "3.5"},
                                         {true, "", "-0.5", "-0.5"},
                                         {true, "", ".5", ".5"},
                                         {true, "1", "1,5", "1"},
                                         {true, std::string(17, '1'), std::string(18, '1'), std::string(17, '1')}}) {
    std::string text = e.typed;
    for (const auto& f : e.decimal ? decimalNumberInputFormatters() : numberInputFormatters())
      text = f->formatEditUpdate(TextEditingValue::withCaretAtEnd(e.before), TextEditingValue::withCaretAtEnd(text)).text;
    EXPECT_EQ(text, e.kept) << e.typed;
  }
  const AllowedCharactersFormatter digits("0123456789");
  EXPECT_EQ(digits.formatEditUpdate({}, TextEditingValue{"1é2x3", 3, 5}), (TextEditingValue{"123", 2, 3}));
}

}  // namespace
}  // namespace veltra::document_manager
