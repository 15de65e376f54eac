#include "veltra/core/shared/services/session_end_keepers.h"

#include "veltra/platform/logging/logging.h"

namespace veltra::core {

using platform::async::Future;

std::uint64_t SessionEndKeepers::add(Keeper keeper) {
  auto id = next_++;
  keepers_.emplace_back(id, std::move(keeper));
  return id;
}

void SessionEndKeepers::remove(std::uint64_t id) {
  std::erase_if(keepers_, [id](const auto& entry) { return entry.first == id; });
}

Future<void> SessionEndKeepers::keepAll() {
  // A copy: a keeper's screen may go, and remove its keeper, while the others run.
  auto keepers = keepers_;
  std::vector<Future<void>> running;
  running.reserve(keepers.size());
  for (auto& [id, keeper] : keepers) {
    try {
      running.push_back(keeper());
    } catch (...) {
      running.push_back(Future<void>::error(std::current_exception()));
    }
  }
  for (auto& done : running) {
    try {
      co_await done;
    } catch (...) {
      platform::logging::Logger("SessionEndKeepers")
          .severe("Work could not be kept before the session ended", platform::logging::errorText(std::current_exception()));
    }
  }
}

}  // namespace veltra::core
