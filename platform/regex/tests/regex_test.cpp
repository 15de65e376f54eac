#include "veltra/platform/regex/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace veltra::platform::regex {
namespace {

struct MatchCase {
  const char* pattern;
  bool ignoreCase;
  std::string_view text;
  bool whole;     // matches(): the whole text
  bool anywhere;  // contains(): a match somewhere
};

TEST(Regex, TellsAWholeMatchFromOneInsideTheText) {
  using namespace std::string_view_literals;
  const MatchCase cases[] = {
      {"a+", false, "aaa", true, true},
      {"a+", false, "baab", false, true},
      {"a+", false, "bbb", false, false},
      {"^a", false, "ba", false, false},           // ^ holds at the start of the text only
      {"a$", false, "ab", false, false},
      {"abc", true, "xABCx", false, true},
      {"abc", false, "xABCx", false, false},
      {"[a-z]+", true, "MiXeD", true, true},
      {"\\d{2,3}", false, "1234", false, true},
      {"\\d{2,3}", false, "123", true, true},
      {"(a|ab)c", false, "abc", true, true},       // alternatives are retried until the whole text matches
      {"(\\w)\\1", false, "xyzzy", false, true},   // back-references
      {"a(?=b)", false, "ab", false, true},        // look-ahead takes no text
      {"[\\s\\S]*", false, "line\nnext", true, true},
      {"b", false, "abc"sv.substr(0, 1), false, false},  // only the view's characters are searched
      {"a[^x]b", false, "a\0b"sv, true, true},          // a NUL is a character like any other
      {"", false, "", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on \"" + std::string(c.text) + "\"");
    Regex re(c.pattern, {.ignoreCase = c.ignoreCase});
    EXPECT_EQ(re.matches(c.text), c.whole);
    EXPECT_EQ(re.contains(c.text), c.anywhere);
    EXPECT_EQ(re.match(c.text).has_value(), c.whole);
    EXPECT_EQ(re.search(c.text).has_value(), c.anywhere);
  }
}

TEST(Regex, GivesTheGroupsOfTheWholeMatchAndTellsThoseThatTookNoPart) {
  Regex clock(R"(^(-)?(?:(\d+):)?(\d+):(\d+)(?:\.(\d+))?$)");
  auto m = clock.match("12:05.5");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->size(), 6u);
  EXPECT_EQ(m->str(), "12:05.5");
  EXPECT_FALSE(m->matched(1));
  EXPECT_FALSE(m->matched(2));
  EXPECT_EQ(m->str(2), "");
  EXPECT_EQ(m->str(3), "12");
  EXPECT_EQ(m->str(4), "05");
  EXPECT_EQ(m->str(5), "5");
  EXPECT_FALSE(m->matched(6));  // past the last group

  // A group that matched empty text did take part.
  auto empty = Regex("a(b*)c").match("ac");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->matched(1));
  EXPECT_EQ(empty->str(1), "");

  EXPECT_FALSE(clock.match("12:05:"));
}

TEST(Regex, SearchFindsTheLeftmostMatchAndKeepsItsGroupsAfterTheTextIsGone) {
  Regex failed(R"(UNIQUE constraint failed:\s*(\S+)\.(\S+))", {.ignoreCase = true});
  std::optional<Match> m;
  {
    std::string text = "error: unique constraint failed: people.email; unique constraint failed: a.b";
    m = failed.search(text);
  }
  ASSERT_TRUE(m);
  EXPECT_EQ(m->str(), "unique constraint failed: people.email;");
  EXPECT_EQ(m->str(1), "people");
  EXPECT_EQ(m->str(2), "email;");
}

TEST(Regex, SearchAllGoesOnAfterEachMatchAndPastEmptyOnes) {
  auto texts = [](const std::vector<Match>& matches, std::size_t group) {
    std::vector<std::string> out;
    for (const auto& m : matches) out.push_back(m.str(group));
    return out;
  };
  Regex assignment(R"((["']?)(\w+)\1\s*=\s*\?)");
  const auto found = assignment.searchAll(R"("a" = ? and b=? or 'c'= ? and "d = ?)");
  EXPECT_EQ(texts(found, 2), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(texts(found, 1), (std::vector<std::string>{"\"", "", "'", ""}));

  EXPECT_EQ(texts(Regex("x*").searchAll("axxb"), 0), (std::vector<std::string>{"", "xx", "", ""}));
  EXPECT_TRUE(Regex("z").searchAll("abc").empty());
  EXPECT_TRUE(Regex("a").searchAll("").empty());
}

TEST(Regex, ReplaceFirstReplacesTheFirstMatchOnlyWithTheFormatsGroups) {
  struct Case {
    const char* pattern;
    std::string_view text;
    std::string_view format;
    std::string expected;
  };
  const Case cases[] = {
      {R"(^(http://(127\.0\.0\.1|localhost))(:[0-9]{1,5})?)", "http://localhost:4711/cb?x=:1", "$1",
       "http://localhost/cb?x=:1"},
      {"o", "foo boo", "0", "f0o boo"},
      {"(o+)", "foo", "[$&|$1|$$]", "f[oo|oo|$]"},
      {"z", "foo", "y", "foo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(Regex(c.pattern).replaceFirst(c.text, c.format), c.expected);
  }
}

TEST(Regex, RefusesAnInvalidPatternWhenMade) {
  for (const char* pattern : {"(", "[a", "a{2,1}", "\\", "*a", "(?<x>a)"}) {
    SCOPED_TRACE(pattern);
    EXPECT_THROW(Regex{pattern}, RegexError);
  }
}

TEST(Regex, CopiesMatchAlike) {
  const Regex original("[0-9]+");
  const Regex copy = original;
  EXPECT_TRUE(copy.matches("2024"));
  EXPECT_FALSE(copy.matches("20x4"));
  EXPECT_EQ(copy.search("x20")->str(), "20");
}

}  // namespace
}  // namespace veltra::platform::regex
