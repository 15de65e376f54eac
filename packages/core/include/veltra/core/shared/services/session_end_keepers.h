#pragma once
// Work that a window keeps when its session ends without the user ending it (its tokens could not be renewed), and
// when the window is closed: before the databases close, each screen that holds unsaved work ends and saves it (a
// recording becomes a cut, a box being typed into stores its text).

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "veltra/platform/async/future.h"

namespace veltra::core {

class SessionEndKeepers {
 public:
  using Keeper = std::function<platform::async::Future<void>()>;

  // A keeper for as long as its screen holds work; remove() with the answer when the screen goes.
  std::uint64_t add(Keeper keeper);
  void remove(std::uint64_t id);
  std::size_t size() const { return keepers_.size(); }

  // Runs every keeper and completes once all have; a keeper's failure is logged and the others still run.
  platform::async::Future<void> keepAll();

 private:
  std::uint64_t next_ = 1;
  std::vector<std::pair<std::uint64_t, Keeper>> keepers_;
};

}  // namespace veltra::core
