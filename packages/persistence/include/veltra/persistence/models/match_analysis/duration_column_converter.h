#pragma once
// Durations in a column as whole milliseconds (truncated toward zero); in a row's JSON as the duration itself, a
// count of microseconds.

#include "veltra/persistence/database/converters/value_converters.h"

namespace veltra::persistence {

struct DurationColumnConverter {
  platform::sql::SqlValue toSql(Duration d) const { return DurationTypeConverter{}.toSql(d); }
  Duration fromSql(const platform::sql::SqlValue& v) const { return DurationTypeConverter{}.fromSql(v); }
  Json toJson(Duration d) const { return Json(static_cast<std::int64_t>(d.count())); }
};

}  // namespace veltra::persistence
