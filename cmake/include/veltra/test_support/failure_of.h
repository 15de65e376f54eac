#pragma once
// For tests that compare failure messages: what a call throws.

#include <exception>
#include <string>

namespace veltra::test_support {

// The message of what f() throws, or "" when it throws nothing.
template <class F>
std::string failureOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace veltra::test_support
