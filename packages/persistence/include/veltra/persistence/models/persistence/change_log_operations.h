#pragma once
// What the synchronisation does with a recorded change before it sends it: the change log's JSON form for the
// backend, and the cleaning of its maps.

#include <veltra/core/shared/models/date_time.h>

#include <optional>
#include <string>

#include "veltra/persistence/database/converters/json.h"

namespace veltra::persistence {

struct ChangeLog;

// The instant in UTC: 2024-03-05T14:07:09.120Z, or with six fractional digits when the microseconds are not zero.
std::string dateTimeToUtcString(core::DateTime value);
std::optional<std::string> dateTimeToUtcStringNullable(const std::optional<core::DateTime>& value);

// The form in which a change log reaches the backend: all ten keys, nulls written as null.
Json changeLogToJson(const ChangeLog& log);

// The same log with other changes and, when given, another version hash.
ChangeLog copyWith(const ChangeLog& log, Json changes, const std::optional<std::string>& versionHash = std::nullopt);

// Drops every change whose old value equals its new value.
void removeRedundantChanges(Json& changes);
// Drops the change of the column "transient".
void removeTransientValues(Json& changes);
// Key values and changes holding integers are rewritten with every integer as a signed 64-bit number; a change
// with an integer keeps exactly its two keys "oldValue" and "newValue".
void convertIdsToBigInt(Json& objectPrimaryKey, Json& changes);

// The three cleanings in the order the sender runs them.
void removeRedundantChanges(ChangeLog& log);
void removeTransientValues(ChangeLog& log);
void convertIdsToBigInt(ChangeLog& log);

}  // namespace veltra::persistence
