#include "veltra/persistence/sync_controller/events/database_user_event.h"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "veltra/persistence/database/converters/tsid_converters.h"
#include "veltra/persistence/models/json_model_reading.h"
#include "veltra/persistence/sync_controller/exceptions/database_user_error_exception.h"

namespace veltra::persistence {

namespace jm = json_model;

namespace {

struct TypeNames {
  DatabaseUserEventType type;
  std::string_view json;
  std::string_view name;
};
constexpr std::array<TypeNames, 3> kTypes = {{
    {DatabaseUserEventType::databaseChanges, "DATABASE_CHANGES", "databaseChanges"},
    {DatabaseUserEventType::generalError, "GENERAL_ERROR", "generalError"},
    {DatabaseUserEventType::versionHashMismatchError, "VERSION_HASH_MISMATCH_ERROR", "versionHashMismatchError"},
}};

constexpr const char* kEvent = "DatabaseUserEvent";
constexpr const char* kChangesEvent = "DatabaseUserTransactionChangesEvent";
constexpr const char* kErrorEvent = "DatabaseUserErrorEvent";
constexpr const char* kMismatchEvent = "DatabaseUserVersionHashMismatchErrorEvent";
constexpr const char* kHeader = "DatabaseUserEventHeader";
constexpr const char* kChange = "DatabaseUserChangesEvent";
constexpr const char* kChangeHeader = "DatabaseUserChangesEventHeader";
constexpr const char* kMismatchPayload = "DatabaseUserVersionHashMismatchErrorPayloadEvent";

DatabaseUserEventType readType(const Json* value) {
  const std::string text = jm::requireString(value);
  auto type = databaseUserEventTypeFromText(text);
  if (!type) throw std::invalid_argument("\"" + text + "\" is not a database user event type");
  return *type;
}

// The three keys every event class starts with.
struct Base {
  DatabaseUserEventHeader header;
  std::int64_t userEventId = 0;
};

Base readBase(const Json& json, const char* model) {
  jm::requireObject(json, model);
  Base base;
  base.header = jm::field(model, json, "header", [](const Json* v) {
    return DatabaseUserEventHeader::fromJson(jm::requireObjectValue(v));
  });
  base.userEventId = jm::field(model, json, "userEventId", [](const Json* v) { return jm::requireTruncatedInt(v); });
  jm::field(model, json, "eventType", [](const Json* v) { return readType(v); });
  return base;
}

std::optional<Tsid> readTsid(const Json* value) {
  return DatabaseUserEventHeader::tsidFromJson(value ? *value : Json(nullptr));
}

}  // namespace

std::string_view jsonText(DatabaseUserEventType type) { return kTypes.at(static_cast<std::size_t>(type)).json; }

std::string_view jsonText(DatabaseUserChangesEventGenerationSource source) {
  return source == DatabaseUserChangesEventGenerationSource::system ? "SYSTEM" : "USER";
}

std::string_view valueName(DatabaseUserEventType type) { return kTypes.at(static_cast<std::size_t>(type)).name; }

std::string logText(DatabaseUserEventType type) { return "DatabaseUserEventType." + std::string(valueName(type)); }

std::string logText(DatabaseUserChangesEventGenerationSource source) {
  return std::string("DatabaseUserChangesEventGenerationSource.") +
         (source == DatabaseUserChangesEventGenerationSource::system ? "system" : "user");
}

std::optional<DatabaseUserEventType> databaseUserEventTypeFromText(std::string_view text) {
  for (const auto& t : kTypes) {
    if (t.json == text) return t.type;
  }
  return std::nullopt;
}

std::optional<DatabaseUserChangesEventGenerationSource> generationSourceFromText(std::string_view text) {
  if (text == "SYSTEM") return DatabaseUserChangesEventGenerationSource::system;
  if (text == "USER") return DatabaseUserChangesEventGenerationSource::user;
  return std::nullopt;
}

// ---- headers and payloads ----------------------------------------------------------------------------------

std::optional<Tsid> DatabaseUserEventHeader::tsidFromJson(const Json& json) {
  if (json.is_null()) return std::nullopt;
  return TsidJsonConverter{}.fromJson(json);
}

Json DatabaseUserEventHeader::tsidToJson(const std::optional<Tsid>& id) {
  return id ? Json(id->toLong()) : Json(nullptr);
}

DatabaseUserEventHeader DatabaseUserEventHeader::fromJson(const Json& json) {
  jm::requireObject(json, kHeader);
  DatabaseUserEventHeader h;
  h.originUserId = jm::field(kHeader, json, "originUserId", readTsid);
  h.originDeviceId = jm::field(kHeader, json, "originDeviceId", [](const Json* v) { return jm::optionalString(v); });
  h.originTransactionId = jm::field(kHeader, json, "originTransactionId", readTsid);
  return h;
}

Json DatabaseUserEventHeader::toJson() const {
  Json j = Json::object();
  j["originUserId"] = tsidToJson(originUserId);
  j["originDeviceId"] = originDeviceId ? Json(*originDeviceId) : Json(nullptr);
  j["originTransactionId"] = tsidToJson(originTransactionId);
  return j;
}

DatabaseUserChangesEventHeader DatabaseUserChangesEventHeader::fromJson(const Json& json) {
  jm::requireObject(json, kChangeHeader);
  DatabaseUserChangesEventHeader h;
  h.generationSource = jm::field(kChangeHeader, json, "generationSource", [](const Json* v) {
    const std::string text = jm::requireString(v);
    auto source = generationSourceFromText(text);
    if (!source) throw std::invalid_argument("\"" + text + "\" is not a generation source");
    return *source;
  });
  return h;
}

Json DatabaseUserChangesEventHeader::toJson() const {
  Json j = Json::object();
  j["generationSource"] = std::string(jsonText(generationSource));
  return j;
}

DatabaseUserChangesEvent DatabaseUserChangesEvent::fromJson(const Json& json) {
  jm::requireObject(json, kChange);
  DatabaseUserChangesEvent e;
  e.header = jm::field(kChange, json, "header", [](const Json* v) {
    return DatabaseUserChangesEventHeader::fromJson(jm::requireObjectValue(v));
  });
  e.payload = jm::field(kChange, json, "payload", [](const Json* v) { return jm::requireObjectValue(v); });
  return e;
}

Json DatabaseUserChangesEvent::toJson() const {
  Json j = Json::object();
  j["header"] = header.toJson();
  j["payload"] = payload;
  return j;
}

DatabaseUserVersionHashMismatchErrorPayloadEvent DatabaseUserVersionHashMismatchErrorPayloadEvent::fromJson(
    const Json& json) {
  jm::requireObject(json, kMismatchPayload);
  DatabaseUserVersionHashMismatchErrorPayloadEvent p;
  p.tableName = jm::field(kMismatchPayload, json, "tableName", [](const Json* v) { return jm::requireString(v); });
  p.primaryKey = jm::field(kMismatchPayload, json, "primaryKey", [](const Json* v) {
    const Json& key = jm::requireObjectValue(v);
    for (auto it = key.begin(); it != key.end(); ++it) {
      if (it.value().is_null()) throw jm::TypeError("the key column \"" + it.key() + "\" is null");
    }
    return key;
  });
  p.versionHash = jm::field(kMismatchPayload, json, "versionHash", [](const Json* v) { return jm::requireString(v); });
  p.ignorable = jm::field(kMismatchPayload, json, "ignorable", [](const Json* v) { return jm::requireBool(v); });
  return p;
}

Json DatabaseUserVersionHashMismatchErrorPayloadEvent::toJson() const {
  Json j = Json::object();
  j["tableName"] = tableName;
  j["primaryKey"] = primaryKey;
  j["versionHash"] = versionHash;
  j["ignorable"] = ignorable;
  return j;
}

// ---- events ------------------------------------------------------------------------------------------------

Json DatabaseUserEvent::baseJson() const {
  Json j = Json::object();
  j["header"] = header_.toJson();
  j["userEventId"] = userEventId_;
  j["eventType"] = std::string(jsonText(eventType_));
  return j;
}

DatabaseUserEventPtr DatabaseUserEvent::fromJson(const Json& json) {
  jm::requireObject(json, kEvent);
  switch (jm::field(kEvent, json, "eventType", [](const Json* v) { return readType(v); })) {
    case DatabaseUserEventType::databaseChanges:
      return DatabaseUserTransactionChangesEvent::fromJson(json);
    case DatabaseUserEventType::generalError:
      return DatabaseUserErrorEvent::fromJson(json);
    case DatabaseUserEventType::versionHashMismatchError:
      return DatabaseUserVersionHashMismatchErrorEvent::fromJson(json);
  }
  throw std::logic_error("unreachable event type");
}

std::vector<DatabaseUserEventPtr> DatabaseUserEvent::listFromJson(const Json& json) {
  if (!json.is_array()) throw jm::TypeError("expected a JSON list of database user events, got " + jm::kindName(json));
  std::vector<DatabaseUserEventPtr> events;
  events.reserve(json.size());
  for (const auto& element : json) events.push_back(fromJson(element));
  return events;
}

namespace {

DatabaseUserEventType typeNamedIn(const Json& element) {
  auto type = DatabaseUserEventType::databaseChanges;
  if (const Json* text = element.is_object() ? jm::find(element, "eventType") : nullptr; text && text->is_string()) {
    type = databaseUserEventTypeFromText(text->get<std::string>()).value_or(type);
  }
  return type;
}

}  // namespace

DatabaseUserEventList DatabaseUserEvent::listFromJsonKeepingUnreadable(
    const Json& json, std::optional<std::pair<std::int64_t, std::int64_t>> range) {
  if (!json.is_array()) throw jm::TypeError("expected a JSON list of database user events, got " + jm::kindName(json));
  DatabaseUserEventList list;
  list.events.reserve(json.size());
  // Elements whose identifier could not be read, since the last event placed.
  struct Unplaced {
    std::string reason;
    const Json* element;
  };
  std::vector<Unplaced> run;
  // The identifier before the run: the range's start, or the last event read.
  std::optional<std::int64_t> before = range ? std::optional<std::int64_t>(range->first - 1) : std::nullopt;
  auto closeRun = [&](std::optional<std::int64_t> next) {
    if (run.empty()) return;
    // A place that leaves exactly as many identifiers free as the run holds names them, in list order.
    const bool fits = before && next && *next > *before &&
                      *next - *before - 1 == static_cast<std::int64_t>(run.size());
    for (std::size_t i = 0; i < run.size(); ++i) {
      if (fits) {
        list.events.push_back(std::make_shared<const UndecodableDatabaseUserEvent>(
            *before + 1 + static_cast<std::int64_t>(i), typeNamedIn(*run[i].element), run[i].reason, *run[i].element));
      } else {
        list.unreadable.push_back(run[i].reason);
      }
    }
    run.clear();
  };
  auto placed = [&](DatabaseUserEventPtr event) {
    if (range) closeRun(event->userEventId());
    before = event->userEventId();
    list.events.push_back(std::move(event));
  };
  for (const auto& element : json) {
    try {
      placed(fromJson(element));
      continue;
    } catch (const std::exception& e) {
      const std::string reason = e.what();
      // Its place in the sequence is all that is needed to set it aside.
      const Json* id = element.is_object() ? jm::find(element, "userEventId") : nullptr;
      std::optional<std::int64_t> userEventId;
      try {
        if (id) userEventId = jm::requireTruncatedInt(id);
      } catch (const std::exception&) {
      }
      if (!userEventId) {
        if (range) {
          run.push_back({reason, &element});
        } else {
          list.unreadable.push_back(reason);
        }
        continue;
      }
      placed(std::make_shared<const UndecodableDatabaseUserEvent>(*userEventId, typeNamedIn(element), reason, element));
    }
  }
  if (range) closeRun(range->second + 1);
  return list;
}

std::shared_ptr<const DatabaseUserTransactionChangesEvent> DatabaseUserTransactionChangesEvent::fromJson(
    const Json& json) {
  Base base = readBase(json, kChangesEvent);
  auto payload = jm::field(kChangesEvent, json, "payload", [](const Json* v) {
    const Json& list = jm::requireArray(v);
    std::vector<DatabaseUserChangesEvent> changes;
    changes.reserve(list.size());
    for (const auto& element : list) changes.push_back(DatabaseUserChangesEvent::fromJson(element));
    return changes;
  });
  return std::make_shared<const DatabaseUserTransactionChangesEvent>(std::move(base.header), base.userEventId,
                                                                     std::move(payload));
}

Json DatabaseUserTransactionChangesEvent::toJson() const {
  Json j = baseJson();
  Json list = Json::array();
  for (const auto& change : payload_) list.push_back(change.toJson());
  j["payload"] = std::move(list);
  return j;
}

std::shared_ptr<const DatabaseUserErrorEvent> DatabaseUserErrorEvent::fromJson(const Json& json) {
  Base base = readBase(json, kErrorEvent);
  return std::make_shared<const DatabaseUserErrorEvent>(std::move(base.header), base.userEventId);
}

Json DatabaseUserErrorEvent::toJson() const { return baseJson(); }

std::shared_ptr<const DatabaseUserVersionHashMismatchErrorEvent> DatabaseUserVersionHashMismatchErrorEvent::fromJson(
    const Json& json) {
  Base base = readBase(json, kMismatchEvent);
  auto payload = jm::field(kMismatchEvent, json, "payload", [](const Json* v) {
    return DatabaseUserVersionHashMismatchErrorPayloadEvent::fromJson(jm::requireObjectValue(v));
  });
  return std::make_shared<const DatabaseUserVersionHashMismatchErrorEvent>(std::move(base.header), base.userEventId,
                                                                           std::move(payload));
}

Json DatabaseUserVersionHashMismatchErrorEvent::toJson() const {
  Json j = baseJson();
  j["payload"] = payload_.toJson();
  return j;
}

// ---- exceptions --------------------------------------------------------------------------------------------

namespace {
std::string rejectionText(DatabaseUserEventType type, const std::optional<Tsid>& id) {
  return "The backend rejected transaction " + (id ? id->toString() : std::string("null")) + " (" +
         std::string(valueName(type)) + ")";
}
}  // namespace

DatabaseUserErrorException::DatabaseUserErrorException(DatabaseUserEventType eventType,
                                                       std::optional<Tsid> transactionId)
    : PersistenceException(rejectionText(eventType, transactionId)),
      eventType_(eventType),
      transactionId_(transactionId) {}

}  // namespace veltra::persistence
