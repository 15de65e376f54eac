// A delta's text rewritten and read back through the remembered looks gives the same bytes and texts as reading
// the whole delta every time, whatever the look and the text hold.
#include "veltra/document_manager/free_document/models/stored_rich_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace veltra::document_manager {
namespace {

// The plain text as a thread that has rewritten nothing reads it: the whole delta parsed.
std::optional<std::string> plainTextReadAfresh(const std::string& delta) {
  std::optional<std::string> out;
  std::thread([&] { out = extractStoredDeltaPlainText(delta, "StoredRichTextTest"); }).join();
  return out;
}

// Outcome of a rewrite: its bytes, or that it failed.
std::optional<std::string> rewritten(bool byReading, const std::string& delta, const std::string& text) {
  try {
    return byReading ? updateTextInControllerByReading(delta, text) : updateTextInController(delta, text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

const std::vector<std::string>& lookDeltas() {
  static const std::vector<std::string> looks{
      quillInitialConfigs("Nome"),
      labelInitialConfigs(""),
      R"([{"insert":"Tabela","attributes":{"bold":true,"size":14,"color":"#ff112233"}},{"insert":"\n","attributes":{"align":"right"}}])",
      // Several runs, each with its own attributes, and several lines.
      R"([{"insert":"a","attributes":{"italic":true}},{"insert":"b\nc","attributes":{"underline":true,"font":"roboto"}},{"insert":"\n","attributes":{"align":"justify","list":"bullet"}}])",
      R"([{"insert":"word\n"}])",
      R"([{"insert":"\n"}])",
      R"([{"insert":"\n","attributes":{"align":"left"}}])",
      R"([{"insert":{"image":"x.png"}},{"insert":"\n"}])",
      R"(["not an object",{"insert":"\n"}])",
      R"([{"insert":"Zé \u00d1 日本","attributes":{"size":11}},{"insert":"\n"}])",
      // The look names the marker's text in an attribute, so the marker is found twice.
      R"([{"insert":"x","attributes":{"title":"\u0001\u0002text-marker\u0002\u0001"}},{"insert":"\n"}])",
      "[]",
      // Deltas that do not read.
      "",
      "{\"insert\":\"x\"}",
      "[{\"insert\":",
      std::string(500, '[') + std::string(500, ']'),
  };
  return looks;
}

const std::vector<std::string>& cellTexts() {
  static const std::vector<std::string> texts{"Ana",
                                              "",
                                              "two\nlines",
                                              "ends with a break\n\n",
                                              "Zé \"Maestro\" \\ Ñ 日本",
                                              "tab\there \x01 control",
                                              std::string("\x01\x02") + "text-marker" + "\x02\x01",
                                              R"(","insert":"x"},{"insert":")",
                                              "\xff\xfe broken UTF-8"};
  return texts;
}

TEST(StoredRichText, RewritingThroughRememberedLooksGivesTheBytesOfReadingEachDelta) {
  for (int round = 0; round < 2; ++round) {  // the first round meets each look afresh, the second remembers it
    for (const auto& look : lookDeltas()) {
      for (const auto& text : cellTexts()) {
        SCOPED_TRACE("round " + std::to_string(round) + " look " + look.substr(0, 80) + " text " + text);
        const auto expected = rewritten(true, look, text);
        const auto made = rewritten(false, look, text);
        EXPECT_EQ(made, expected);
        if (!made) continue;
        // Read back in this thread, which remembers the look, and afresh: the same text either way.
        const auto fresh = plainTextReadAfresh(*made);
        EXPECT_EQ(extractStoredDeltaPlainText(*made, "StoredRichTextTest"), fresh);
        // A look without a text run of its own takes the text as written, trailing breaks dropped.
        if (fresh && look != "[]") {
          std::string trimmed = text;
          while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
          EXPECT_EQ(*fresh, trimmed);
        }
      }
    }
  }
}

TEST(StoredRichText, DeltasOnlyFramedLikeARememberedLookAreReadWhole) {
  const std::string look = lookDeltas()[2];
  const std::string made = updateTextInController(look, "a");
  const auto at = made.find("\"a\"");
  ASSERT_NE(at, std::string::npos);
  struct Case {
    const char* name;
    std::string middle;
  };
  const std::vector<Case> cases{
      {"a second run between two strings", R"("a"},{"insert":"b")"},
      {"a string that does not end", R"("a\")"},
      {"broken UTF-8 inside the string", "\"a\xff\""},
      {"an escaped text", R"("tab\tand \u00e9")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string delta = made;
    delta.replace(at, 3, c.middle);
    EXPECT_EQ(extractStoredDeltaPlainText(delta, "StoredRichTextTest"), plainTextReadAfresh(delta));
  }
}

}  // namespace
}  // namespace veltra::document_manager
