#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cstdlib>

#include "veltra/platform/json/generated_inputs.h"
#include "veltra/platform/ui/rich_text_delta.h"

namespace veltra::platform::ui::rich_text {
namespace {

using Json = nlohmann::ordered_json;

TEST(RichTextDelta, StoredDocumentSurvivesLoadAndSaveByteForByte) {
  // Attributes this program does not know, member order and non-ASCII text must come back unchanged.
  const std::string stored =
      R"([{"insert":"Análise "},{"insert":"forte","attributes":{"bold":true,"x-mark":{"by":"coach","n":2}}},)"
      R"({"insert":{"image":"a.png"},"attributes":{"width":"40"}},{"insert":"\n","attributes":{"list":"bullet"}},)"
      R"({"insert":"😀 fim\n"}])";
  const Delta document = documentFromStored(stored);
  EXPECT_EQ(document.toJsonText(), stored);
  EXPECT_EQ(document.length(), 8u + 5u + 1u + 1u + 6u);
  EXPECT_EQ(document.plainText(), "Análise forte\n😀 fim\n");
}

TEST(RichTextDelta, WrittenTextIsTheJsonTreeWrittenOut) {
  // The text is written straight from the ops: it must match what the tree gives, escapes and order included.
  const Json nested = {{"by", "coach"}, {"n", 2}, {"z", nullptr}, {"a", Json::array({1, "x"})}};
  std::string controls;
  for (int c = 1; c < 0x20; ++c) controls += static_cast<char>(c);
  controls += std::string(1, '\0') + "\x7f end\n";
  const std::vector<std::pair<std::string, Delta>> cases = {
      {"empty", Delta()},
      {"plain document", Delta().insert("abc\n")},
      {"escapes", Delta().insert("say \"hi\"\\ \t\x01 \x7f</b>\n", Attributes{{"bold", true}})},
      {"non-ASCII", Delta().insert("Análise 😀\n", Attributes{{"font", "nunitosans"}, {"size", "14"}})},
      {"embed with style", Delta().insertEmbed(Json{{"image", "a.png"}}, Attributes{{"width", "40"}}).insert("\n")},
      {"unknown nested style", Delta().insert("x", Attributes{{"x-mark", nested}}).insert("\n")},
      {"change", Delta().retain(3).retain(4, Attributes{{"bold", nullptr}}).remove(2).insert("é")},
      {"every control byte", Delta().insert(controls, Attributes{{"color", "#\"\x1f\\"}})},
      {"styles of every kind", Delta().insert("a", Attributes{{"size", 14}, {"scale", 1.25}, {"bold", false},
                                                             {"é-mark", "ü"}, {"z", nullptr}, {"list", Json::array()}})},
  };
  for (const auto& [name, delta] : cases) EXPECT_EQ(delta.toJsonText(), delta.toJson().dump()) << name;

  // Bytes that are not UTF-8 are refused as the tree refuses them.
  const Delta broken = Delta().insert(std::string("a\xff\n"));
  EXPECT_THROW(broken.toJson().dump(), Json::exception);
  EXPECT_THROW(broken.toJsonText(), Json::exception);
}

TEST(RichTextDelta, LoadingGivesADocumentEndingInALineBreak) {
  struct Case {
    std::string stored;
    std::string json;
  } cases[] = {
      {"", R"([{"insert":"\n"}])"},
      {"[]", R"([{"insert":"\n"}])"},
      {R"([{"insert":"abc"}])", R"([{"insert":"abc\n"}])"},
      {R"([{"insert":"abc","attributes":{"bold":true}}])",
       R"([{"insert":"abc","attributes":{"bold":true}},{"insert":"\n"}])"},
      {R"([{"insert":{"image":"a"}}])", R"([{"insert":{"image":"a"}},{"insert":"\n"}])"},
      {R"([{"insert":"a"},{"insert":"b\n"}])", R"([{"insert":"ab\n"}])"},
      {R"([{"insert":"a","attributes":{}},{"insert":"\n"}])", R"([{"insert":"a\n"}])"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(documentFromStored(c.stored).toJsonText(), c.json) << c.stored;
  }
}

TEST(RichTextDelta, DamagedTextIsRefusedWithAClearError) {
  const std::vector<std::string> damaged = {
      "{",
      "not json",
      R"({"ops":[]})",
      "[1]",
      R"([{"insert":5}])",
      R"([{"insert":{}}])",
      R"([{"retain":0}])",
      R"([{"retain":-2}])",
      R"([{"retain":1.5}])",
      R"([{"delete":"3"}])",
      R"([{"insert":"a","delete":1}])",
      R"([{"attributes":{"bold":true}}])",
      R"([{"insert":"a","attributes":"bold"}])",
      R"([{"delete":1,"attributes":{"bold":true}}])",
  };
  for (const std::string& text : damaged) {
    EXPECT_THROW(Delta::parse(text), DeltaFormatError) << text;
  }
  // A change is well formed but is no document.
  EXPECT_NO_THROW(Delta::parse(R"([{"retain":3},{"insert":"x"}])"));
  EXPECT_THROW(documentFromStored(R"([{"retain":3},{"insert":"x"}])"), DeltaFormatError);
  EXPECT_THROW(documentFromStored(R"([{"insert":"a"},{"delete":1}])"), DeltaFormatError);
}

std::string nestedLists(std::size_t levels) { return std::string(levels, '[') + "1" + std::string(levels, ']'); }

TEST(RichTextDelta, TextNestedPastTheJsonBoundIsRefusedBeforeAnythingWalksIt) {
  // 10,000 nested lists (20 kB) inside an attribute or an embed overflowed the stack while the operations were read.
  struct Case {
    const char* what;
    std::string text;
  };
  const std::string deep = nestedLists(10000);
  const std::vector<Case> cases = {
      {"inside an attribute", R"([{"insert":"a\n","attributes":{"x":)" + deep + "}}]"},
      {"inside an embed", R"([{"insert":{"image":)" + deep + "}},{\"insert\":\"\\n\"}]"},
      {"as the list of operations", nestedLists(10000)},
      {"one past the bound in an attribute", R"([{"insert":"a\n","attributes":{"x":)" + nestedLists(998) + "}}]"},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(Delta::parse(c.text), DeltaFormatError) << c.what;
    EXPECT_THROW(documentFromStored(c.text), DeltaFormatError) << c.what;
    // A value parsed elsewhere is refused by the same bound.
    const Json value = Json::parse(c.text);
    EXPECT_THROW(Delta::fromJson(value), DeltaFormatError) << c.what;
  }
  // At the bound a document still loads as it was stored.
  const std::string atBound = R"([{"insert":"a\n","attributes":{"x":)" + nestedLists(997) + "}}]";
  EXPECT_EQ(documentFromStored(atBound).toJsonText(), atBound);
}

std::size_t deltaFuzzInputs() {
  const char* n = std::getenv("VELTRA_FUZZ_INPUTS");
  return n && std::atol(n) > 0 ? static_cast<std::size_t>(std::atol(n)) : 5000;
}

TEST(RichTextDelta, GeneratedStoredTextsLoadOrAreRefused) {
  json::testing::GeneratedJson inputs(70, {"insert", "retain", "delete", "attributes", "bold", "image", "list"});
  std::size_t loaded = 0, refused = 0;
  const std::size_t count = deltaFuzzInputs();
  for (std::size_t i = 0; i < count; ++i) {
    std::string text = inputs.text();
    // Most in the places a stored document holds outside values: an attribute's value, an embed's, an op.
    if (i % 4 == 1) text = R"([{"insert":"a\n","attributes":{"x-mark":)" + text + "}}]";
    if (i % 4 == 2) text = R"([{"insert":{"image":)" + text + R"(}},{"insert":"\n"}])";
    if (i % 4 == 3) text = R"([{"insert":"a"},{"insert":)" + text + R"(,"attributes":)" + inputs.text() + "}]";
    try {
      const Delta document = documentFromStored(text);
      EXPECT_EQ(documentFromStored(document.toJsonText()).toJsonText(), document.toJsonText());
      ++loaded;
    } catch (const DeltaFormatError&) {
      ++refused;
    }
  }
  EXPECT_EQ(loaded + refused, count);
  EXPECT_GT(refused, 0u);
  std::printf("delta texts: %zu loaded, %zu refused\n", loaded, refused);
}

TEST(RichTextDelta, ComposeAppliesChangesOnCodePoints) {
  const Json bold = {{"bold", true}};
  const Delta base = Delta().insert("é😀abc").insert("def", bold).insert("\n");
  struct Case {
    const char* name;
    Delta change;
    std::string json;
  } cases[] = {
      {"bold inside a run", Delta().retain(2).retain(2, bold),
       R"([{"insert":"é😀"},{"insert":"ab","attributes":{"bold":true}},{"insert":"c"},)"
       R"({"insert":"def","attributes":{"bold":true}},{"insert":"\n"}])"},
      {"null attribute removes it", Delta().retain(5).retain(2, Json{{"bold", nullptr}}),
       R"([{"insert":"é😀abcde"},{"insert":"f","attributes":{"bold":true}},{"insert":"\n"}])"},
      {"insert between multi-byte characters", Delta().retain(1).insert("ü", Json{{"italic", true}}),
       R"([{"insert":"é"},{"insert":"ü","attributes":{"italic":true}},{"insert":"😀abc"},)"
       R"({"insert":"def","attributes":{"bold":true}},{"insert":"\n"}])"},
      {"delete across runs", Delta().retain(1).remove(5),
       R"([{"insert":"é"},{"insert":"ef","attributes":{"bold":true}},{"insert":"\n"}])"},
      {"attributes merge with existing ones", Delta().retain(5).retain(1, Json{{"size", "24.0"}}),
       R"([{"insert":"é😀abc"},{"insert":"d","attributes":{"size":"24.0","bold":true}},)"
       R"({"insert":"ef","attributes":{"bold":true}},{"insert":"\n"}])"},
      {"block attribute on the line break", Delta().retain(8).retain(1, Json{{"list", "ordered"}}),
       R"([{"insert":"é😀abc"},{"insert":"def","attributes":{"bold":true}},)"
       R"({"insert":"\n","attributes":{"list":"ordered"}}])"},
      {"empty change", Delta(), base.toJsonText()},
  };
  for (const Case& c : cases) {
    const Delta result = base.compose(c.change);
    EXPECT_EQ(result.toJsonText(), c.json) << c.name;
    EXPECT_TRUE(result.isDocument()) << c.name;
  }
}

TEST(RichTextDelta, ComposingChangesEqualsApplyingThemInTurn) {
  const Delta document = Delta().insert("Linha um\nLinha dois\n");
  const Delta first = Delta().retain(6).remove(2).insert("1", Json{{"bold", true}});
  const Delta second = Delta().retain(4).retain(3, Json{{"underline", true}}).insert("!");
  EXPECT_EQ(document.compose(first).compose(second), document.compose(first.compose(second)));
  EXPECT_EQ(document.compose(first).compose(second).plainText(), "Linha 1!\nLinha dois\n");
}

TEST(RichTextDelta, LimitKeepsTheDocumentWithinItsLength) {
  constexpr std::size_t limit = 21000;
  const Delta rich = Delta().insert("ab", Json{{"bold", true}}).insertEmbed(Json{{"image", "x"}}).insert("cd");
  struct Case {
    const char* name;
    std::size_t documentLength;
    std::size_t replaced;
    InsertData data;
    InsertData expected;
  } cases[] = {
      {"fits", 100, 0, std::string("hello"), std::string("hello")},
      {"fills it exactly", 20995, 0, std::string("hello"), std::string("hello")},
      {"one over is cut", 20996, 0, std::string("hello"), std::string("hell")},
      {"replacing frees room", 21000, 3, std::string("hello"), std::string("hel")},
      {"full document inserts nothing", 21000, 0, std::string("x"), std::string()},
      {"rich content that fits stays rich", 10, 0, rich, rich},
      {"cut rich content becomes plain text", 20997, 0, rich, std::string("abc")},
      {"embeds are not limited", 21000, 0, Json{{"image", "x"}}, Json{{"image", "x"}}},
      {"deletions pass", 21000, 5, std::string(), std::string()},
      {"cuts on whole characters", 20998, 0, std::string("é😀ü"), std::string("é😀")},
      {"21,001 pasted characters into an empty document", 1, 0, std::string(21001, 'a'), std::string(20999, 'a')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(limitInsertion(c.documentLength, c.replaced, c.data, limit), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace veltra::platform::ui::rich_text
