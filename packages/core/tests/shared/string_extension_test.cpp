#include "veltra/core/shared/utils/extensions/string_extension.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace veltra::core {
namespace {

struct Case {
  std::string input;
  std::string expected;
};

TEST(ToSnakeCase, SplitsWordsAndAcronyms) {
  const Case cases[] = {
      {"freeDocuments", "free_documents"},
      {"JSONValue", "json_value"},
      {"docElements2Ids", "doc_elements2_ids"},
      {"HTTPServerURL", "http_server_url"},
      {"ABC", "abc"},
      {"a1B", "a1_b"},
      {"already_snake", "already_snake"},
      {"ÉcoleNormale", "école_normale"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(toSnakeCase(c.input), c.expected) << c.input;
}

TEST(Normalize, TrimsFoldsAndLowers) {
  const Case cases[] = {
      {"  Ação  ", "acao"},
      {"Æther", "aether"},
      {"Çedilha", "cedilha"},
      {"ÀÉÎÕÜ", "aeiou"},
      {"Straße", "strasse"},
      {"Øster", "oster"},
      {"Łódź", "lodz"},
      {"e\u0301", "e"},                   // a combining accent
      {"\u00A0Olá\u2003\t\n", "ola"},      // no-break and em spaces are trimmed too
      {"FC  Porto", "fc  porto"},          // inner white space stays
      {"Москва", "москва"},                // other scripts are only lowered
      {"", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize(c.input), c.expected) << c.input;
}

// Plain ASCII takes a path of its own: every byte, leading, inside and trailing, gives what the ICU path gives
// (an accented letter beside it sends the text through ICU).
TEST(Normalize, PlainAsciiFoldsAsTheFullPathDoes) {
  for (int b = 1; b < 0x80; ++b) {
    const std::string c(1, static_cast<char>(b));
    const std::string text = c + "Q" + c + "q";
    EXPECT_EQ(normalize(text) + "e", normalize(text + "\u00C9")) << "byte " << b;
    EXPECT_EQ(normalize("E" + c), normalize("\u00C9" + c)) << "byte " << b;
  }
}

TEST(Normalize, MatchesAccentedAndPlainSearches) {
  EXPECT_EQ(normalize("João Félix"), normalize("joao felix"));
  EXPECT_EQ(normalize("GONÇALO"), normalize("goncalo"));
}

TEST(Normalize, WorksFromSeveralThreads) {
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) wrong[t] += normalize(" Ação ") != "acao";
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(ToSentenceCase, RaisesTheFirstLetterOfEachSentence) {
  const Case cases[] = {
      {"HELLO. WORLD", "Hello. World"},
      {"a", "A"},
      {"", ""},
      {"what? no! yes.", "What? No! Yes."},
      {"one.two", "One.two"},             // a mark needs white space after it
      {"end.   next", "End.   Next"},
      {"x.\nnew line", "X.\nNew line"},
      {"  leading", "  leading"},         // only the very start counts as a start
      {"1st. place", "1st. Place"},
      {"ÉCOLE. ÉTÉ", "école. été"},       // only a to z are raised
  };
  for (const auto& c : cases) EXPECT_EQ(toSentenceCase(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace veltra::core
