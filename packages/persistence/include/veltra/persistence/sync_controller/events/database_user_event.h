#pragma once
// The backend's database user events: one per event of the user's sequence, as the event stream and the
// missing-events request deliver them. Every reader is strict: a missing key, a value of the wrong kind or an
// unknown enum text fails with a JsonModelError that names the class being read and the key at fault.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/persistence/database/converters/json.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::persistence {

using platform::tsid::Tsid;

enum class DatabaseUserEventType { databaseChanges, generalError, versionHashMismatchError };
enum class DatabaseUserChangesEventGenerationSource { system, user };

// "DATABASE_CHANGES", "GENERAL_ERROR", "VERSION_HASH_MISMATCH_ERROR".
std::string_view jsonText(DatabaseUserEventType type);
// "SYSTEM", "USER".
std::string_view jsonText(DatabaseUserChangesEventGenerationSource source);
// The value's own name: "generalError".
std::string_view valueName(DatabaseUserEventType type);
// The form log lines use: "DatabaseUserEventType.generalError".
std::string logText(DatabaseUserEventType type);
std::string logText(DatabaseUserChangesEventGenerationSource source);
// Exact texts only ("database_changes" is not one).
std::optional<DatabaseUserEventType> databaseUserEventTypeFromText(std::string_view text);
std::optional<DatabaseUserChangesEventGenerationSource> generationSourceFromText(std::string_view text);

struct DatabaseUserEventHeader {
  std::optional<Tsid> originUserId;
  std::optional<std::string> originDeviceId;
  std::optional<Tsid> originTransactionId;

  static DatabaseUserEventHeader fromJson(const Json& json);
  Json toJson() const;
  // null stays null; otherwise an integer, a big integer or a decimal text.
  static std::optional<Tsid> tsidFromJson(const Json& json);
  // null stays null; otherwise the identifier's 64-bit value as a number.
  static Json tsidToJson(const std::optional<Tsid>& id);

  bool operator==(const DatabaseUserEventHeader&) const = default;
};

struct DatabaseUserChangesEventHeader {
  DatabaseUserChangesEventGenerationSource generationSource = DatabaseUserChangesEventGenerationSource::user;

  static DatabaseUserChangesEventHeader fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const DatabaseUserChangesEventHeader&) const = default;
};

// One change of a backend transaction. The payload is the change record exactly as received: "table",
// "action" ("UPSERT"/"DELETE"), "primaryKey", "fields" and, optionally, "artifactCoordinateIds".
struct DatabaseUserChangesEvent {
  DatabaseUserChangesEventHeader header;
  Json payload;

  static DatabaseUserChangesEvent fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const DatabaseUserChangesEvent&) const = default;
};

struct DatabaseUserVersionHashMismatchErrorPayloadEvent {
  std::string tableName;
  // Column name to a non-null value.
  Json primaryKey;
  std::string versionHash;
  bool ignorable = false;

  static DatabaseUserVersionHashMismatchErrorPayloadEvent fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const DatabaseUserVersionHashMismatchErrorPayloadEvent&) const = default;
};

class DatabaseUserEvent;
using DatabaseUserEventPtr = std::shared_ptr<const DatabaseUserEvent>;

// A list read element by element: the elements that could not be read as events stand in it as placeholders
// (UndecodableDatabaseUserEvent) where their "userEventId" could be read, and are left out otherwise.
struct DatabaseUserEventList {
  std::vector<DatabaseUserEventPtr> events;
  // Why each element left out could not be read, in list order.
  std::vector<std::string> unreadable;
};

class DatabaseUserEvent {
 public:
  virtual ~DatabaseUserEvent() = default;

  const DatabaseUserEventHeader& header() const { return header_; }
  std::int64_t userEventId() const { return userEventId_; }
  DatabaseUserEventType eventType() const { return eventType_; }
  bool isError() const { return eventType_ != DatabaseUserEventType::databaseChanges; }

  virtual Json toJson() const = 0;

  // Reads "eventType" first (missing or unknown fails before anything else), then the class it names.
  static DatabaseUserEventPtr fromJson(const Json& json);
  // A JSON list of events in list order; one element that cannot be read fails the whole list.
  static std::vector<DatabaseUserEventPtr> listFromJson(const Json& json);
  // The same list, where an element that cannot be read does not fail the others (only a value that is no list
  // fails): the device would otherwise meet the same element on every restart and never get past it.
  // With the range of identifiers the list answers (both ends included, in ascending order), a run of elements
  // whose identifier cannot be read takes the identifiers its place leaves free, when they are exactly as many.
  static DatabaseUserEventList listFromJsonKeepingUnreadable(
      const Json& json, std::optional<std::pair<std::int64_t, std::int64_t>> range = std::nullopt);

  // The event as the given class, or null.
  template <class T>
  const T* as() const {
    return dynamic_cast<const T*>(this);
  }

 protected:
  DatabaseUserEvent(DatabaseUserEventHeader header, std::int64_t userEventId, DatabaseUserEventType type)
      : header_(std::move(header)), userEventId_(userEventId), eventType_(type) {}
  // "header", "userEventId", "eventType".
  Json baseJson() const;

 private:
  DatabaseUserEventHeader header_;
  std::int64_t userEventId_;
  DatabaseUserEventType eventType_;
};

// The changes of one backend transaction, in the order they must be applied (possibly none).
class DatabaseUserTransactionChangesEvent : public DatabaseUserEvent {
 public:
  DatabaseUserTransactionChangesEvent(DatabaseUserEventHeader header, std::int64_t userEventId,
                                      std::vector<DatabaseUserChangesEvent> payload)
      : DatabaseUserEvent(std::move(header), userEventId, DatabaseUserEventType::databaseChanges),
        payload_(std::move(payload)) {}

  const std::vector<DatabaseUserChangesEvent>& payload() const { return payload_; }
  Json toJson() const override;
  static std::shared_ptr<const DatabaseUserTransactionChangesEvent> fromJson(const Json& json);

 private:
  std::vector<DatabaseUserChangesEvent> payload_;
};

// The backend refused a transaction of this user; the header tells which device sent it.
class DatabaseUserErrorEvent : public DatabaseUserEvent {
 public:
  DatabaseUserErrorEvent(DatabaseUserEventHeader header, std::int64_t userEventId)
      : DatabaseUserEvent(std::move(header), userEventId, DatabaseUserEventType::generalError) {}

  Json toJson() const override;
  static std::shared_ptr<const DatabaseUserErrorEvent> fromJson(const Json& json);

 protected:
  DatabaseUserErrorEvent(DatabaseUserEventHeader header, std::int64_t userEventId, DatabaseUserEventType type)
      : DatabaseUserEvent(std::move(header), userEventId, type) {}
};

class DatabaseUserVersionHashMismatchErrorEvent : public DatabaseUserErrorEvent {
 public:
  DatabaseUserVersionHashMismatchErrorEvent(DatabaseUserEventHeader header, std::int64_t userEventId,
                                            DatabaseUserVersionHashMismatchErrorPayloadEvent payload)
      : DatabaseUserErrorEvent(std::move(header), userEventId, DatabaseUserEventType::versionHashMismatchError),
        payload_(std::move(payload)) {}

  const DatabaseUserVersionHashMismatchErrorPayloadEvent& payload() const { return payload_; }
  Json toJson() const override;
  static std::shared_ptr<const DatabaseUserVersionHashMismatchErrorEvent> fromJson(const Json& json);

 private:
  DatabaseUserVersionHashMismatchErrorPayloadEvent payload_;
};

// An element of a list that could not be read as an event, kept in the list's order by its identifier so that it
// can be set aside and the events after it still apply. Its type is the element's own when that could be read.
class UndecodableDatabaseUserEvent : public DatabaseUserEvent {
 public:
  UndecodableDatabaseUserEvent(std::int64_t userEventId, DatabaseUserEventType type, std::string reason, Json element)
      : DatabaseUserEvent({}, userEventId, type), reason_(std::move(reason)), element_(std::move(element)) {}

  const std::string& reason() const { return reason_; }
  // The element as received.
  Json toJson() const override { return element_; }

 private:
  std::string reason_;
  Json element_;
};

}  // namespace veltra::persistence
