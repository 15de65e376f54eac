#pragma once
// The build flavour (fixed when the application is built) and the log levels that follow from it, and the
// vocabulary in which the backend names a client's log level.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "veltra/platform/logging/logging.h"

namespace veltra::core {

enum class AppFlavor { dev, qa, prod };

namespace app_flavor {

// The flavour name compiled into this build.
std::string_view buildFlavourName();
std::string_view name(AppFlavor flavor);
// The flavour named `buildName`, compared in lower case; dev for any other name.
AppFlavor from(std::string_view buildName);
inline AppFlavor from() { return from(buildFlavourName()); }

platform::logging::Level defaultLogLevel(AppFlavor flavor);
// The user's level when one is set, otherwise the build flavour's default.
platform::logging::Level minLogLevel();
// Whether the level came from the user (the last login) rather than the flavour.
bool hasUserLogLevel();
// Keeps (or with nothing clears) the user's level and sets the hub's root level to minLogLevel().
void setUserLogLevel(std::optional<platform::logging::Level> level,
                     platform::logging::LogHub& hub = platform::logging::LogHub::instance());

}  // namespace app_flavor

enum class ClientLogLevel { off, severe, warning, info, fine, all };

namespace client_log_level {
platform::logging::Level logLevel(ClientLogLevel level);
std::string_view wireName(ClientLogLevel level);
// The level whose wire name equals the value exactly; nothing for another text or a value that is no text.
std::optional<ClientLogLevel> tryParse(const nlohmann::json& value);
}  // namespace client_log_level

}  // namespace veltra::core
