#pragma once
// What is known of the backend's reachability.

#include <optional>
#include <string>
#include <string_view>

namespace veltra::core {

enum class ConnectionStatus { available, maintenance, offline };

std::string_view connectionStatusName(ConnectionStatus status);
std::optional<ConnectionStatus> connectionStatusFromName(std::string_view name);

}  // namespace veltra::core
