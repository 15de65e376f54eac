#pragma once
// Bounds the nesting that the filter readers follow, so that hostile stored JSON cannot exhaust the stack.

#include <nlohmann/json.hpp>

#include "veltra/platform/json/nesting.h"

#include "veltra/persistence/data_sources/filters/filter_errors.h"
#include "veltra/persistence/data_sources/filters/filter_expression.h"

namespace veltra::persistence::data_sources::detail {

// The most levels of lists and objects a filter's JSON may nest. It is checked once, on the value a read starts
// from, before anything walks or writes it: a value of 100,000 levels would overflow the stack of a dump.
inline constexpr std::size_t kMaxFilterJsonNesting = platform::json::kMaxNesting;

class ReadDepthGuard {
 public:
  explicit ReadDepthGuard(const Json& json) {
    if (depth() == 0 && platform::json::valueTooDeep(json, kMaxFilterJsonNesting)) {
      throw FilterFormatError("Filter JSON nested deeper than " + std::to_string(kMaxFilterJsonNesting) + " levels");
    }
    if (++depth() > FilterExpression::kMaxReadDepth) {
      --depth();
      throw FilterFormatError("Filter nested deeper than " + std::to_string(FilterExpression::kMaxReadDepth) +
                              " levels");
    }
  }
  ~ReadDepthGuard() { --depth(); }
  ReadDepthGuard(const ReadDepthGuard&) = delete;
  ReadDepthGuard& operator=(const ReadDepthGuard&) = delete;

 private:
  static int& depth() {
    thread_local int d = 0;
    return d;
  }
};

// The offending JSON for an error message, cut short: a few levels and a few hundred bytes are enough to tell
// what was wrong, and writing a whole deep or large value could exhaust the stack or the memory.
inline std::string jsonText(const Json& json) {
  constexpr std::size_t kLevels = 8;
  constexpr std::size_t kBytes = 200;
  if (platform::json::valueTooDeep(json, kLevels)) return json.is_array() ? "[...]" : "{...}";
  std::string text = json.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (text.size() > kBytes) {
    std::size_t cut = kBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    text.resize(cut);
    text += "...";
  }
  return text;
}

inline std::string jsonText(const Json* json) { return json ? jsonText(*json) : "null"; }

}  // namespace veltra::persistence::data_sources::detail
