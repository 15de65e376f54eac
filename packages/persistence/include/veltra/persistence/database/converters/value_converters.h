#pragma once
// Column converters of identifiers, date-times, durations, colours and JSON maps; the geometry, colour and
// duration forms in JSON.

#include <chrono>
#include <cstdint>
#include <functional>

#include "veltra/core/shared/models/date_time.h"
#include "veltra/core/shared/utils/extensions/rect_copy_with.h"
#include "veltra/persistence/database/converters/json.h"
#include "veltra/platform/sql/value.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::persistence {

using core::DateTime;
using Duration = std::chrono::microseconds;

struct TsidTypeConverter {
  platform::sql::SqlValue toSql(platform::tsid::Tsid id) const { return id.toLong(); }
  platform::tsid::Tsid fromSql(const platform::sql::SqlValue& v) const {
    return platform::tsid::Tsid(platform::sql::asInt(v, "identifier"));
  }
};

// Microseconds since the epoch, whatever the value's zone.
struct DateTimeConverter {
  platform::sql::SqlValue toSql(DateTime t) const { return static_cast<std::int64_t>(t.time_since_epoch().count()); }
  DateTime fromSql(const platform::sql::SqlValue& v) const {
    return DateTime(std::chrono::microseconds(platform::sql::asInt(v, "date-time")));
  }
};

// A stored count of milliseconds; one past what 64 bits of microseconds hold is clamped to the nearest end,
// with a logged reason.
Duration durationFromStoredMilliseconds(std::int64_t milliseconds);

// Whole milliseconds, truncated toward zero.
struct DurationTypeConverter {
  platform::sql::SqlValue toSql(Duration d) const { return static_cast<std::int64_t>(d.count() / 1000); }
  Duration fromSql(const platform::sql::SqlValue& v) const {
    return durationFromStoredMilliseconds(platform::sql::asInt(v, "duration"));
  }
};

struct DurationJsonConverter {
  Json toJson(Duration d) const;
  Duration fromJson(const Json& json) const;  // an integer number of milliseconds
};

// An sRGB colour with channels from 0 to 1.
struct Color {
  double a = 0, r = 0, g = 0, b = 0;

  // Alpha in bits 31-24, then red, green, blue; each channel rounded to 8 bits.
  static Color fromArgb(std::uint32_t argb);
  std::uint32_t toArgb() const;
  friend bool operator==(const Color&, const Color&) = default;
};

struct ColorJsonConverter {
  Json toJson(const Color& c) const;
  Color fromJson(const Json& json) const;  // an integer
};

struct ColorTypeConverter {
  platform::sql::SqlValue toSql(const Color& c) const { return static_cast<std::int64_t>(c.toArgb()); }
  Color fromSql(const platform::sql::SqlValue& v) const;
  Json toJson(const Color& c) const;
};

struct Offset {
  double dx = 0, dy = 0;
  friend bool operator==(const Offset&, const Offset&) = default;
};

struct Size {
  double width = 0, height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

using core::Rect;

// [dx, dy]; reading widens integers to reals.
struct OffsetConverter {
  Json toJson(const Offset& o) const;
  Offset fromJson(const Json& json) const;
};

// [dx, dy]; reading requires reals (an integer element is a type error).
struct OffsetTypeJsonConverter {
  Json toJson(const Offset& o) const;
  Offset fromJson(const Json& json) const;
};

struct OffsetListJsonConverter {
  Json toJson(const std::vector<Offset>& list) const;
  std::vector<Offset> fromJson(const Json& json) const;
};

struct SizeConverter {
  Json toJson(const Size& s) const;
  Size fromJson(const Json& json) const;
};

// [left, top, width, height].
struct RectConverter {
  Json toJson(const Rect& r) const;
  Rect fromJson(const Json& json) const;
};

// A JSON object as the compact JSON text of a TEXT column.
struct BuiltInTypeMapConverter {
  platform::sql::SqlValue toSql(const Json& map) const;
  Json fromSql(const platform::sql::SqlValue& v) const;  // fails unless the text is a JSON object
};

// A tree of integers through the tree type's own JSON: Tree::fromJson(json, nodeReader) and
// tree.toJson(nodeWriter), each node value an integer.
template <class Tree>
struct TreeJsonConverter {
  Json toJson(const Tree& tree) const {
    return tree.toJson(std::function<Json(const std::int64_t&)>([](const std::int64_t& v) { return Json(v); }));
  }
  Tree fromJson(const Json& json) const {
    return Tree::fromJson(json, std::function<std::int64_t(const Json&)>(readTreeInteger));
  }
  static std::int64_t readTreeInteger(const Json& json);
};

std::int64_t readJsonInteger(const Json& json);

template <class Tree>
std::int64_t TreeJsonConverter<Tree>::readTreeInteger(const Json& json) {
  return readJsonInteger(json);
}

}  // namespace veltra::persistence
