#include "veltra/persistence/utils/retry.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>

namespace veltra::persistence {

namespace {
double sharedRandom() {
  static std::mutex mutex;
  static std::mt19937_64 engine{std::random_device{}()};
  std::lock_guard guard(mutex);
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}
}  // namespace

platform::async::Duration RetryOptions::delayAfter(int failedAttempts) const {
  double r = random ? random() : sharedRandom();
  double factor = 1.0 - randomizationFactor + 2.0 * randomizationFactor * r;
  double base = std::chrono::duration<double>(delayFactor).count() * std::ldexp(1.0, std::min(failedAttempts, 31));
  double seconds = std::min(base * factor, std::chrono::duration<double>(maxDelay).count());
  return std::chrono::duration_cast<platform::async::Duration>(std::chrono::duration<double>(std::max(seconds, 0.0)));
}

bool isProgramError(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const std::logic_error&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace veltra::persistence
