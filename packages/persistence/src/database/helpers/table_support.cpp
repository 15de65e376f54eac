#include "veltra/persistence/database/table_support.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace veltra::persistence {

std::int64_t toMillis(core::DateTime t) {
  std::int64_t us = t.time_since_epoch().count();
  std::int64_t ms = us / 1000;
  if (us % 1000 < 0) --ms;
  return ms;
}

std::string dateTimeText(core::DateTime t) {
  using namespace std::chrono;
  auto days = floor<std::chrono::days>(t);
  year_month_day ymd{days};
  auto rest = t - days;
  auto h = duration_cast<hours>(rest);
  auto m = duration_cast<minutes>(rest - h);
  auto s = duration_cast<seconds>(rest - h - m);
  auto us = duration_cast<microseconds>(rest - h - m - s);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%06lldZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), static_cast<int>(h.count()),
                static_cast<int>(m.count()), static_cast<int>(s.count()), static_cast<long long>(us.count()));
  return buf;
}

std::string doubleText(double v) { return Json(v).dump(); }

std::string bytesText(const platform::sql::Blob& b) { return "<" + std::to_string(b.size()) + " bytes>"; }

Json bytesJson(const platform::sql::Blob& b) {
  Json out = Json::array();
  for (auto byte : b) out.push_back(byte);
  return out;
}

std::string sqlText(const platform::sql::SqlValue& v) {
  if (auto* blob = std::get_if<platform::sql::Blob>(&v)) {
    try {
      return compactJsonText(decodeJsonb(*blob));
    } catch (const std::exception&) {
      return bytesText(*blob);
    }
  }
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  return platform::sql::describe(v);
}

std::size_t hashColumns(const platform::sql::ColumnValues& values) {
  std::size_t h = 1469598103934665603ull;
  auto mix = [&h](std::size_t x) { h = (h ^ x) * 1099511628211ull; };
  for (const auto& [name, v] : values) {
    mix(v.index());
    switch (v.index()) {
      case 1: mix(std::hash<std::int64_t>{}(std::get<std::int64_t>(v))); break;
      case 2: mix(std::hash<double>{}(std::get<double>(v))); break;
      case 3: mix(std::hash<std::string>{}(std::get<std::string>(v))); break;
      case 4:
        for (auto byte : std::get<platform::sql::Blob>(v)) mix(byte);
        break;
      default: break;
    }
  }
  return h;
}

void throwNullInRequiredColumn(const char* table, const char* column) {
  throw platform::sql::SqlReadError(std::string("Null value in the non-nullable column ") + column + " of " + table);
}

std::shared_ptr<const platform::sql::TableInfo> EntityCache::get(
    const std::string& name, const std::function<std::shared_ptr<platform::sql::TableInfo>()>& make) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = objects_.find(name);
  if (it != objects_.end()) return it->second;
  auto made = make();
  objects_.emplace(name, made);
  return made;
}

}  // namespace veltra::persistence
