#pragma once
// Calls of the repository, compiled once with it. Under one of its locks, the coroutine that takes the lock, awaits
// the body and completes the caller's future is shared: each value type adds only its result slot, and each call
// site only its body.

#include <veltra/persistence/database/database_connection/query_executor.h>
#include <veltra/platform/async/future.h>
#include <veltra/platform/async/lock.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace veltra::dynamic_database_manager::detail {

using platform::async::Future;

Future<void> runUnderLock(platform::async::FifoLock& lock, std::unique_ptr<persistence::detail::ResultSlot> slot,
                          std::shared_ptr<platform::async::detail::FutureStateBase> out);
Future<void> runUnderLock(platform::async::FifoLock& lock, std::function<Future<void>()> body);

// body runs under the lock, after every call taken before it; its value or failure is the call's.
template <class R>
Future<R> lockedCall(platform::async::FifoLock& lock, std::function<Future<R>()> body) {
  if constexpr (std::is_void_v<R>) {
    return runUnderLock(lock, std::move(body));
  } else {
    auto out = platform::async::detail::newStateFor<R>();
    std::unique_ptr<persistence::detail::ResultSlot> slot(
        new persistence::detail::TypedResult<R, std::function<Future<R>()>>(std::move(body)));
    platform::async::unawaited(runUnderLock(lock, std::move(slot), out));
    return Future<R>(std::move(out));
  }
}

// The write's completion without its count of rows.
Future<void> ignoringCount(Future<std::int64_t> counting);

}  // namespace veltra::dynamic_database_manager::detail
