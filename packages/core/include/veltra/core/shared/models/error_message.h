#pragma once

#include <string>
#include <utility>

#include "veltra/core/shared/models/date_time.h"

namespace veltra::core {

// An error for a view to show after a state change. Views show it again only when `time` differs from the
// previous state's; `shouldClose` asks the showing view to close itself first.
struct ErrorMessage {
  std::string message;
  DateTime time;
  bool shouldClose = false;

  explicit ErrorMessage(std::string message, bool shouldClose = false, DateTime time = currentDateTime())
      : message(std::move(message)), time(time), shouldClose(shouldClose) {}

  friend bool operator==(const ErrorMessage&, const ErrorMessage&) = default;
};

}  // namespace veltra::core
