#pragma once
// Test helpers: a loop on a fake clock made current for the test, and a root handler that turns an
// asynchronous error nobody handled into a test failure.

#include <gtest/gtest.h>

#include "veltra/platform/async/async.h"

namespace veltra::platform::async::testing {

inline void failOnUnhandledErrors() {
  Zone::setRootErrorHandler([](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      ADD_FAILURE() << "unhandled asynchronous error: " << ex.what();
    } catch (...) {
      ADD_FAILURE() << "unhandled asynchronous error of unknown type";
    }
  });
}

struct LoopFixture : ::testing::Test {
  LoopFixture() { failOnUnhandledErrors(); }
  ~LoopFixture() override { Zone::setRootErrorHandler({}); }
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  Loop loop{clock};
  Loop::Scope scope{loop};

  template <class T>
  decltype(auto) await(const Future<T>& f, Duration timeout = std::chrono::seconds(10)) {
    loop.runUntil([&] { return f.isCompleted(); }, timeout);
    return f.result();
  }
};

}  // namespace veltra::platform::async::testing
