#pragma once
// Bounds the nesting that the filter readers follow, so that hostile stored JSON cannot exhaust the stack.

#include <nlohmann/json.hpp>

#include "veltra/persistence/data_sources/filters/filter_errors.h"
#include "veltra/persistence/data_sources/filters/filter_expression.h"

namespace veltra::persistence::data_sources::detail {

class ReadDepthGuard {
 public:
  ReadDepthGuard() {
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

inline std::string jsonText(const Json* json) { return json ? json->dump(-1, ' ', false, Json::error_handler_t::replace) : "null"; }

}  // namespace veltra::persistence::data_sources::detail
