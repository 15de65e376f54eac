#pragma once
// The names of the backend's event-stream events.

#include <optional>
#include <string>
#include <string_view>

namespace veltra::persistence {

enum class SseEvents { finishSync, databaseUser, ping, maintenance };

// The wire name: "syncFinishedEvent", "databaseUserEventList", "pingEvent", "maintenanceEvent".
std::string_view sseEventName(SseEvents event);
// "SseEvents.finishSync", ...
std::string toString(SseEvents event);
// Throws std::invalid_argument "Unknown SSE event: <name>" for any other name.
SseEvents sseEventFromName(std::string_view name);
std::optional<SseEvents> findSseEvent(std::string_view name);

}  // namespace veltra::persistence
