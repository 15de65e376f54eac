#include "veltra/persistence/utils/sse_events.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace veltra::persistence {

namespace {
constexpr std::array<std::pair<SseEvents, std::string_view>, 4> kSseEventNames{{
    {SseEvents::finishSync, "syncFinishedEvent"},
    {SseEvents::databaseUser, "databaseUserEventList"},
    {SseEvents::ping, "pingEvent"},
    {SseEvents::maintenance, "maintenanceEvent"},
}};
}  // namespace

std::string_view sseEventName(SseEvents event) {
  for (const auto& [value, name] : kSseEventNames)
    if (value == event) return name;
  return {};
}

std::string toString(SseEvents event) {
  switch (event) {
    case SseEvents::finishSync: return "SseEvents.finishSync";
    case SseEvents::databaseUser: return "SseEvents.databaseUser";
    case SseEvents::ping: return "SseEvents.ping";
    case SseEvents::maintenance: return "SseEvents.maintenance";
  }
  return "SseEvents.unknown";
}

std::optional<SseEvents> findSseEvent(std::string_view name) {
  for (const auto& [value, wire] : kSseEventNames)
    if (wire == name) return value;
  return std::nullopt;
}

SseEvents sseEventFromName(std::string_view name) {
  if (auto found = findSseEvent(name)) return *found;
  throw std::invalid_argument("Unknown SSE event: " + std::string(name));
}

}  // namespace veltra::persistence
