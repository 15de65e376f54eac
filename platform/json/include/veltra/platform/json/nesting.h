#pragma once
// One nesting limit for every reader of JSON that comes from outside (answers, files, stored columns). The
// JSON library parses without recursion, but copying, writing and walking a value recurse once per level, so a
// value nested deeper than this is refused where it is read, before anything walks it.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace veltra::platform::json {

// Lists and objects may nest this many levels; one more is refused.
inline constexpr std::size_t kMaxNesting = 1000;

// The deepest nesting of lists and objects in a JSON text (texts inside strings do not count). The text need not
// be valid JSON: the count is what a parser would reach before it found the fault.
inline std::size_t textNesting(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        if (++depth > deepest) deepest = depth;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
}

inline bool textTooDeep(std::string_view text, std::size_t limit = kMaxNesting) { return textNesting(text) > limit; }

// The deepest nesting of lists and objects in a parsed value (a scalar is 0), found without recursion; the walk
// stops as soon as it passes `stopAbove`.
template <class Json>
std::size_t valueNesting(const Json& value, std::size_t stopAbove = static_cast<std::size_t>(-1)) {
  std::size_t deepest = 0;
  std::vector<std::pair<const Json*, std::size_t>> pending;
  pending.emplace_back(&value, 0);
  while (!pending.empty()) {
    auto [v, depth] = pending.back();
    pending.pop_back();
    if (!v->is_structured()) continue;
    ++depth;
    if (depth > deepest) deepest = depth;
    if (deepest > stopAbove) break;
    for (const auto& child : *v) {
      if (child.is_structured()) pending.emplace_back(&child, depth);
    }
  }
  return deepest;
}

template <class Json>
bool valueTooDeep(const Json& value, std::size_t limit = kMaxNesting) {
  return valueNesting(value, limit) > limit;
}

}  // namespace veltra::platform::json
