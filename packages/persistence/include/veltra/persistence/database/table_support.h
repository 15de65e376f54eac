#pragma once
// What the generated table code builds on: the SQL layer's declarations, the converters and small helpers for
// the text, JSON and hash forms of rows.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/models/date_time.h"
#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/persistence/database/converters/enum_converters.h"
#include "veltra/persistence/database/converters/json.h"
#include "veltra/persistence/database/converters/tsid_converters.h"
#include "veltra/persistence/database/converters/value_converters.h"
#include "veltra/platform/sql/table.h"
#include "veltra/platform/sql/value.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::platform::sql {
class QueryExecutor;
}

namespace veltra::persistence {

// Milliseconds since the epoch, rounded toward minus infinity.
std::int64_t toMillis(core::DateTime t);
// ISO-8601 in UTC with microseconds ("2024-01-02T03:04:05.000006Z").
std::string dateTimeText(core::DateTime t);
std::string doubleText(double v);
std::string bytesText(const platform::sql::Blob& b);
Json bytesJson(const platform::sql::Blob& b);
// The text form of a stored value (JSON columns show their JSON text).
std::string sqlText(const platform::sql::SqlValue& v);
std::size_t hashColumns(const platform::sql::ColumnValues& values);
[[noreturn]] void throwNullInRequiredColumn(const char* table, const char* column);

// One table or view of a generated schema.
struct SchemaEntityDescriptor {
  const char* sqlName;
  const char* getter;
  const char* definition;
  bool isView;
  bool logged;
  std::function<std::shared_ptr<platform::sql::TableInfo>()> make;
  const std::vector<std::string>& (*customIndexes)();
};

// Table objects created on first use and kept, by SQL name.
class EntityCache {
 public:
  std::shared_ptr<const platform::sql::TableInfo> get(
      const std::string& name, const std::function<std::shared_ptr<platform::sql::TableInfo>()>& make) const;

 private:
  mutable std::mutex mutex_;
  mutable std::map<std::string, std::shared_ptr<const platform::sql::TableInfo>> objects_;
};

}  // namespace veltra::persistence
