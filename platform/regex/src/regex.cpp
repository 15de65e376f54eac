#include "veltra/platform/regex/regex.h"

#include <iterator>
#include <regex>

namespace veltra::platform::regex {

struct Regex::Impl {
  std::regex expression;
};

namespace {

// Every match runs over the characters of a std::string_view, so one set of the library's templates serves all.
using Iterator = std::string_view::const_iterator;
using Results = std::match_results<Iterator>;

Match copied(const Results& results) {
  std::vector<std::optional<std::string>> groups;
  groups.reserve(results.size());
  for (const auto& group : results) {
    if (group.matched) {
      groups.emplace_back(group.str());
    } else {
      groups.emplace_back(std::nullopt);
    }
  }
  return Match(std::move(groups));
}

}  // namespace

Regex::Regex(std::string_view pattern, RegexOptions options) {
  auto flags = std::regex::ECMAScript;
  if (options.ignoreCase) flags |= std::regex::icase;
  try {
    impl_ = std::make_shared<const Impl>(Impl{std::regex(pattern.begin(), pattern.end(), flags)});
  } catch (const std::regex_error& e) {
    throw RegexError("Invalid regular expression \"" + std::string(pattern) + "\": " + e.what());
  }
}

bool Regex::matches(std::string_view text) const {
  return std::regex_match(text.begin(), text.end(), impl_->expression);
}

bool Regex::contains(std::string_view text) const {
  return std::regex_search(text.begin(), text.end(), impl_->expression);
}

std::optional<Match> Regex::match(std::string_view text) const {
  Results results;
  if (!std::regex_match(text.begin(), text.end(), results, impl_->expression)) return std::nullopt;
  return copied(results);
}

std::optional<Match> Regex::search(std::string_view text) const {
  Results results;
  if (!std::regex_search(text.begin(), text.end(), results, impl_->expression)) return std::nullopt;
  return copied(results);
}

std::vector<Match> Regex::searchAll(std::string_view text) const {
  std::vector<Match> out;
  for (std::regex_iterator<Iterator> it(text.begin(), text.end(), impl_->expression), end; it != end; ++it) {
    out.push_back(copied(*it));
  }
  return out;
}

std::string Regex::replaceFirst(std::string_view text, std::string_view format) const {
  std::string out;
  std::regex_replace(std::back_inserter(out), text.begin(), text.end(), impl_->expression, std::string(format),
                     std::regex_constants::format_first_only);
  return out;
}

}  // namespace veltra::platform::regex
