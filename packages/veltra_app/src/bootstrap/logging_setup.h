#pragma once
// The log set-up of the process: the root level from the flavour (or the user's level), one console line per
// record, and every record forwarded to the native logger.

#include <memory>
#include <string>

#include "veltra/platform/logging/logging.h"

namespace veltra::core {
class Vesk;
}

namespace veltra::app {

// "[logger] [LEVEL] 2024-03-01 14:05:09.123 : message", then "\nError: ..." and "\nStack: ..." when present.
std::string consoleLine(const platform::logging::LogRecord& record);
// The message, then " - Error: " and the error when there is one.
std::string forwardedText(const platform::logging::LogRecord& record);
// 'e' from 1000, 'w' from 900, 'i' from 800, else 'd'.
char forwardedLevel(platform::logging::Level level);

// Sets the root level and installs the listener once per process; later calls only set the level. The records
// go to `vesk` when given (the first window's native logger).
void setupLogging(std::shared_ptr<core::Vesk> vesk);

}  // namespace veltra::app
