#include "veltra/persistence/models/persistence/change_log_operations.h"

#include <veltra/persistence/tables/persistence__change_logs.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "veltra/persistence/database/converters/tsid_converters.h"

namespace veltra::persistence {

namespace {

bool isInteger(const Json& v) { return v.is_number_integer(); }

// The same integer as a signed 64-bit JSON number (values beyond it stay as they are).
Json asSigned(const Json& v) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(INT64_MAX)) return Json(static_cast<std::int64_t>(u));
  }
  return v;
}

const char* kindText(core::UpdateKind kind) {
  switch (kind) {
    case core::UpdateKind::insert:
      return "INSERT";
    case core::UpdateKind::update:
      return "UPDATE";
    case core::UpdateKind::delete_:
      return "DELETE";
  }
  return "DELETE";
}

}  // namespace

std::string dateTimeToUtcString(core::DateTime value) {
  using namespace std::chrono;
  const auto day = floor<days>(value);
  const year_month_day ymd{day};
  const auto inDay = value - day;
  const auto h = duration_cast<hours>(inDay);
  const auto m = duration_cast<minutes>(inDay - h);
  const auto s = duration_cast<seconds>(inDay - h - m);
  const auto us = duration_cast<microseconds>(inDay - h - m - s).count();
  char buf[64];
  int n =
      std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03lld", static_cast<int>(ymd.year()),
                    static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), static_cast<int>(h.count()),
                    static_cast<int>(m.count()), static_cast<int>(s.count()), static_cast<long long>(us / 1000));
  std::string out(buf, static_cast<std::size_t>(n));
  if (us % 1000 != 0) {
    std::snprintf(buf, sizeof buf, "%03lld", static_cast<long long>(us % 1000));
    out += buf;
  }
  out += 'Z';
  return out;
}

std::optional<std::string> dateTimeToUtcStringNullable(const std::optional<core::DateTime>& value) {
  if (!value) return std::nullopt;
  return dateTimeToUtcString(*value);
}

Json changeLogToJson(const ChangeLog& log) {
  Json j = Json::object();
  j["id"] = std::to_string(log.id);
  j["creationDate"] = dateTimeToUtcString(log.creationDate);
  j["kind"] = kindText(log.kind);
  j["table"] = log.table;
  j["transactionId"] = log.transactionId ? TsidJsonConverter{}.toJson(*log.transactionId) : Json(nullptr);
  j["primaryKey"] = log.objectPrimaryKey;
  j["changes"] = log.changes;
  j["versionHash"] = log.versionHash ? Json(*log.versionHash) : Json(nullptr);
  j["schemaVersion"] = log.schemaVersion;
  auto squashed = dateTimeToUtcStringNullable(log.squashedAt);
  j["squashedAt"] = squashed ? Json(*squashed) : Json(nullptr);
  return j;
}

ChangeLog copyWith(const ChangeLog& log, Json changes, const std::optional<std::string>& versionHash) {
  ChangeLog copy = log;
  copy.changes = std::move(changes);
  if (versionHash) copy.versionHash = versionHash;
  return copy;
}

void removeRedundantChanges(Json& changes) {
  if (!changes.is_object()) return;
  for (auto it = changes.begin(); it != changes.end();) {
    const Json& change = it.value();
    const Json nullValue;
    const Json& oldValue = change.is_object() && change.contains("oldValue") ? change["oldValue"] : nullValue;
    const Json& newValue = change.is_object() && change.contains("newValue") ? change["newValue"] : nullValue;
    // Only plain values can be unchanged: texts, numbers (by value, so 3 and 3.0 are the same), booleans and
    // nulls. Two objects or lists always count as a change, whatever they hold.
    bool plain = !oldValue.is_structured() && !newValue.is_structured();
    if (change.is_object() && plain && oldValue == newValue) {
      it = changes.erase(it);
    } else {
      ++it;
    }
  }
}

void removeTransientValues(Json& changes) {
  if (changes.is_object()) changes.erase("transient");
}

void convertIdsToBigInt(Json& objectPrimaryKey, Json& changes) {
  if (objectPrimaryKey.is_object()) {
    for (auto& [key, value] : objectPrimaryKey.items()) {
      if (isInteger(value)) value = asSigned(value);
    }
  }
  if (!changes.is_object()) return;
  for (auto& [column, change] : changes.items()) {
    if (!change.is_object()) continue;
    Json oldValue = change.contains("oldValue") ? change["oldValue"] : Json(nullptr);
    Json newValue = change.contains("newValue") ? change["newValue"] : Json(nullptr);
    if (!isInteger(oldValue) && !isInteger(newValue)) continue;
    Json rebuilt = Json::object();
    rebuilt["oldValue"] = isInteger(oldValue) ? asSigned(oldValue) : oldValue;
    rebuilt["newValue"] = isInteger(newValue) ? asSigned(newValue) : newValue;
    change = std::move(rebuilt);
  }
}

void removeRedundantChanges(ChangeLog& log) { removeRedundantChanges(log.changes); }
void removeTransientValues(ChangeLog& log) { removeTransientValues(log.changes); }
void convertIdsToBigInt(ChangeLog& log) { convertIdsToBigInt(log.objectPrimaryKey, log.changes); }

}  // namespace veltra::persistence
