#pragma once
// Retrying an asynchronous action: a number of attempts, an exponential delay with a random factor, and a test of
// whether a failure is worth another attempt. Waits on the current loop's clock, so tests drive it with a fake one.

#include <chrono>
#include <exception>
#include <functional>
#include <stdexcept>
#include <type_traits>

#include "veltra/platform/async/future.h"

namespace veltra::persistence {

struct RetryOptions {
  int maxAttempts = 8;
  // The delay after failed attempt n (from 1) is delayFactor * 2^n, times a factor in
  // [1 - randomizationFactor, 1 + randomizationFactor], and never above maxDelay.
  platform::async::Duration delayFactor = std::chrono::milliseconds(200);
  double randomizationFactor = 0.25;
  platform::async::Duration maxDelay = std::chrono::seconds(30);
  // A number in [0, 1); a shared random source when empty.
  std::function<double()> random;

  platform::async::Duration delayAfter(int failedAttempts) const;
};

using RetryIf = std::function<bool(const std::exception_ptr&)>;

// Program errors (std::logic_error and what derives from it) are never retried: trying again cannot help.
bool isProgramError(const std::exception_ptr& error);

// Runs action until it succeeds, the attempts are used up, the failure is a program error, or retryIf (when
// given) refuses the failure; the last failure is passed on.
template <class F>
auto retry(F action, RetryOptions options = {}, RetryIf retryIf = {})
    -> platform::async::Future<typename std::invoke_result_t<F&>::value_type> {
  using R = typename std::invoke_result_t<F&>::value_type;
  for (int attempt = 1;; ++attempt) {
    std::exception_ptr failure;
    try {
      if constexpr (std::is_void_v<R>) {
        co_await action();
        co_return;
      } else {
        co_return co_await action();
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (attempt >= options.maxAttempts || isProgramError(failure) || (retryIf && !retryIf(failure))) {
      std::rethrow_exception(failure);
    }
    auto wait = options.delayAfter(attempt);
    co_await platform::async::delay(wait);
  }
}

}  // namespace veltra::persistence
