#include "veltra/persistence/sync_controller/synchronization_event_listener_mixin.h"

#include <atomic>

namespace veltra::persistence::detail {

std::string nextFeatureDispatchKey() {
  static std::atomic<std::uint64_t> next{0};
  return "persistenceFeatureDispatch#" + std::to_string(++next);
}

}  // namespace veltra::persistence::detail
