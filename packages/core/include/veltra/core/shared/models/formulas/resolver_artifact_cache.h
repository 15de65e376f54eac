#pragma once
// The artifacts a data-reference resolver has loaded, by identifier. One fetch per identifier is shared by all
// callers; a failed fetch is forgotten so that the next request tries again. Single-threaded (the window's loop).

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "veltra/platform/async/future.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::core {

namespace detail {
const platform::logging::Logger& resolverArtifactCacheLog();
}

template <class T>
class ResolverArtifactCache {
 public:
  using Tsid = platform::tsid::Tsid;
  using Fetch = std::function<platform::async::Future<std::optional<T>>(Tsid)>;
  using Dispose = std::function<platform::async::Future<void>(T)>;

  ResolverArtifactCache(Dispose dispose, Fetch fetch)
      : state_(std::make_shared<State>(State{std::move(fetch), std::move(dispose), {}, {}, 0})) {}

  ResolverArtifactCache(const ResolverArtifactCache&) = delete;
  ResolverArtifactCache& operator=(const ResolverArtifactCache&) = delete;

  // The same future for an identifier until its entry goes.
  platform::async::Future<std::optional<T>> get(Tsid id) {
    auto& s = *state_;
    if (auto found = s.byId.find(id); found != s.byId.end()) return s.entries.at(found->second);
    std::uint64_t seq = ++s.nextSeq;
    auto future = guardedFetch(state_, id, seq);
    // A fetch that failed at once has already been forgotten.
    if (!future.hasError()) {
      s.entries.emplace(seq, future);
      s.byId.emplace(id, seq);
    }
    return future;
  }

  // Forgets the entry; its artifact, if the fetch yields one, is disposed once it arrives.
  void evict(Tsid id) {
    auto& s = *state_;
    auto found = s.byId.find(id);
    if (found == s.byId.end()) return;
    auto future = s.entries.at(found->second);
    s.entries.erase(found->second);
    s.byId.erase(found);
    future.onComplete([dispose = s.dispose](const platform::async::Future<std::optional<T>>& done) {
      if (done.hasError()) return;
      auto& artifact = done.result();
      if (!artifact) return;
      try {
        dispose(*artifact).ignore();
      } catch (...) {
        // The outcome of an eviction is not awaited; its failures are dropped.
      }
    });
  }

  // Empties the cache first, then disposes every artifact it held, in entry order.
  platform::async::Future<void> disposeAll() {
    std::vector<platform::async::Future<std::optional<T>>> held;
    for (auto& [seq, future] : state_->entries) held.push_back(future);
    state_->entries.clear();
    state_->byId.clear();
    return disposeEach(std::move(held), state_->dispose);
  }

  bool isEmpty() const { return state_->entries.empty(); }

 private:
  struct State {
    Fetch fetch;
    Dispose dispose;
    std::map<std::uint64_t, platform::async::Future<std::optional<T>>> entries;  // insertion order
    std::unordered_map<Tsid, std::uint64_t> byId;
    std::uint64_t nextSeq;
  };

  static platform::async::Future<std::optional<T>> guardedFetch(std::shared_ptr<State> state, Tsid id,
                                                               std::uint64_t seq) {
    std::weak_ptr<State> weak = state;
    Fetch fetch = state->fetch;
    state.reset();
    try {
      co_return co_await fetch(id);
    } catch (...) {
      if (auto s = weak.lock()) {
        auto found = s->byId.find(id);
        if (found != s->byId.end() && found->second == seq) {
          s->entries.erase(seq);
          s->byId.erase(found);
        }
      }
      detail::resolverArtifactCacheLog().warning("Failed to fetch resolver artifact " + id.toString(),
                                                 platform::logging::errorText(std::current_exception()));
      throw;
    }
  }

  static platform::async::Future<void> disposeEach(std::vector<platform::async::Future<std::optional<T>>> held,
                                                   Dispose dispose) {
    for (auto& future : held) {
      try {
        auto artifact = co_await future;
        if (artifact) co_await dispose(std::move(*artifact));
      } catch (const std::logic_error&) {
        // A programming error ends the disposal.
        throw;
      } catch (...) {
        detail::resolverArtifactCacheLog().warning("Failed to dispose resolver artifact",
                                                   platform::logging::errorText(std::current_exception()));
      }
    }
  }

  std::shared_ptr<State> state_;
};

}  // namespace veltra::core
