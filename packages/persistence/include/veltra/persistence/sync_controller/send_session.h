#pragma once
// The sending context of one online sync: a cancel token shared by every request it sends. Stopping it aborts
// the request in flight and makes every later run fail at once with the token's cancellation error.

#include <string>
#include <type_traits>

#include "veltra/platform/async/future.h"
#include "veltra/platform/http/http.h"

namespace veltra::persistence {

inline constexpr const char* kSendSessionStopReason = "online sync stopped";

class SendSession {
 public:
  const platform::http::CancelToken& cancelToken() const { return token_; }
  bool isStopped() const { return token_.isCancelled(); }
  void stop() { token_.cancel(kSendSessionStopReason); }

  // The cancellation error a stopped session fails with.
  platform::http::HttpException cancellation() const {
    return platform::http::HttpException(platform::http::HttpErrorKind::cancel,
                                         token_.reason().value_or(kSendSessionStopReason), nullptr);
  }

  template <class F>
  auto run(F action) const -> std::invoke_result_t<F&> {
    using Result = std::invoke_result_t<F&>;
    if (isStopped()) return Result::failWith(cancellation());
    return action();
  }

 private:
  platform::http::CancelToken token_;
};

// True for the failure of a request cancelled through its token.
bool isCancellation(const std::exception_ptr& error);

}  // namespace veltra::persistence
