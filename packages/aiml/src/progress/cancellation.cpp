#include "progress/cancellation.h"

#include "veltra/platform/logging/logging.h"

namespace veltra::aiml {

namespace {
const platform::logging::Logger& cancellationLogger() {
  static const platform::logging::Logger logger("TrackingProcessCancellationHandler");
  return logger;
}
}  // namespace

void TrackingProcessCancellationHandler::checkCancelled() const {
  if (!isCancelled()) return;
  cancellationLogger().info("Tracking process was cancelled");
  throw TrackingProcessCancelledExecption();
}

void TrackingProcessCancellationHandler::cancel() {
  // The hooks run under the lock, so a step that removes its hook never frees what a running hook uses.
  std::lock_guard lock(mutex_);
  if (cancelled_.exchange(true, std::memory_order_acq_rel)) return;
  for (auto& [id, hook] : hooks_) hook();
}

int TrackingProcessCancellationHandler::addCancelHook(std::function<void()> hook) {
  {
    std::lock_guard lock(mutex_);
    if (!cancelled_.load(std::memory_order_acquire)) {
      int id = nextHook_++;
      hooks_.emplace(id, std::move(hook));
      return id;
    }
  }
  hook();
  return 0;
}

void TrackingProcessCancellationHandler::removeCancelHook(int id) {
  std::lock_guard lock(mutex_);
  hooks_.erase(id);
}

}  // namespace veltra::aiml
