#pragma once
// Regular expressions in the ECMAScript grammar of the standard library, compiled once and matched against text.
// The standard templates are heavy to compile and to emit: they are instantiated in this library only, so this
// header stays free of <regex>. A pattern is immutable once made and may be shared between threads.
//
//   static const regex::Regex number(R"((-)?(\d+))");
//   number.matches("-12");                          // true: the whole text
//   number.search("at 7 and 8")->str(2);            // "7": the first match anywhere
//   regex::Regex("b", {.ignoreCase = true}).contains("ABC");   // true

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace veltra::platform::regex {

// The pattern is not a valid expression.
class RegexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The groups of one match, copied out of the text: group 0 is the whole match. A group that took no part in the
// match is not matched and reads as empty text.
class Match {
 public:
  explicit Match(std::vector<std::optional<std::string>> groups) : groups_(std::move(groups)) {}

  // Group 0 and one per opening parenthesis of the pattern, matched or not.
  std::size_t size() const { return groups_.size(); }
  bool matched(std::size_t group) const { return group < groups_.size() && groups_[group].has_value(); }
  std::string str(std::size_t group = 0) const { return matched(group) ? *groups_[group] : std::string(); }

 private:
  std::vector<std::optional<std::string>> groups_;
};

struct RegexOptions {
  bool ignoreCase = false;
};

class Regex {
 public:
  // Throws RegexError when the pattern is not valid.
  explicit Regex(std::string_view pattern, RegexOptions options = {});

  // Whether the whole text matches.
  bool matches(std::string_view text) const;
  // Whether a match starts anywhere in the text.
  bool contains(std::string_view text) const;
  // The whole text's match, with its groups.
  std::optional<Match> match(std::string_view text) const;
  // The first match, leftmost, with its groups.
  std::optional<Match> search(std::string_view text) const;
  // Every match in order, each searched after the end of the one before (an empty match moves on by one).
  std::vector<Match> searchAll(std::string_view text) const;
  // The text with its first match replaced by `format`, where $& is the match, $1..$99 its groups and $$ a dollar.
  std::string replaceFirst(std::string_view text, std::string_view format) const;

 private:
  struct Impl;
  std::shared_ptr<const Impl> impl_;
};

}  // namespace veltra::platform::regex
