#pragma once
// One log line per kind of failure of the conditional formatting and of the readers of stored rich text, so that a
// document with many broken texts does not flood the log.

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

// "Conditional formatting: <label> failed" on the logger "ConditionalFormatting", once per label and error type; the
// memory of reported pairs is cleared once it reaches 128 of them (the 128th is logged, then forgotten with the rest).
void logCfFailure(std::string_view label, const std::exception_ptr& error,
                  platform::logging::Level level = platform::logging::Level::WARNING,
                  std::optional<std::string> stackTrace = std::nullopt);

}  // namespace veltra::document_manager
