#include "veltra/persistence/database/converters/tsid_converters.h"

#include <cctype>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace veltra::persistence {

namespace {
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

std::string requireText(const Json& json) {
  if (!json.is_string()) throw JsonTypeError("Expected text, got " + jsonTypeName(json));
  return json.get<std::string>();
}

Tsid tsidFromText(const Json& json) { return Tsid(parseClampedInteger(requireText(json))); }

const Json& requireArray(const Json& json) {
  if (!json.is_array()) throw JsonTypeError("Expected a list, got " + jsonTypeName(json));
  return json;
}
}  // namespace

std::int64_t parseClampedInteger(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  std::size_t i = b;
  bool negative = false;
  if (i < e && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == e) throw JsonFormatError("Not an integer: \"" + text + "\"");
  // Accumulate as a negative number so that the smallest value fits.
  std::int64_t acc = 0;
  bool overflow = false;
  for (; i < e; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') throw JsonFormatError("Not an integer: \"" + text + "\"");
    int d = c - '0';
    if (!overflow) {
      if (acc < (kMin + d) / 10) {
        overflow = true;
      } else {
        acc = acc * 10 - d;
      }
    }
  }
  if (overflow) return negative ? kMin : kMax;
  if (negative) return acc;
  return acc == kMin ? kMax : -acc;
}

Json TsidJsonConverter::toJson(Tsid id) const { return Json(id.toLong()); }

Tsid TsidJsonConverter::fromJson(const Json& json) const {
  if (json.is_number_integer()) {
    if (json.is_number_unsigned()) {
      auto u = json.get<std::uint64_t>();
      return Tsid(u > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(u));
    }
    return Tsid(json.get<std::int64_t>());
  }
  if (json.is_number_float()) {
    // Integers beyond the decoder's 64-bit range arrive as reals: clamp to the nearest bound.
    double d = json.get<double>();
    if (std::trunc(d) != d) throw JsonTypeError("Expected an integer, got a real number");
    if (d >= 9.2233720368547758e18) return Tsid(kMax);
    if (d <= -9.2233720368547758e18) return Tsid(kMin);
    return Tsid(static_cast<std::int64_t>(d));
  }
  if (json.is_string()) return Tsid(parseClampedInteger(json.get<std::string>()));
  throw JsonTypeError("Expected an identifier, got " + jsonTypeName(json));
}

Json TsidStringJsonConverter::toJson(Tsid id) const { return Json(id.toDecimal()); }
Tsid TsidStringJsonConverter::fromJson(const Json& json) const { return tsidFromText(json); }

Json NullableTsidJsonConverter::toJson(const std::optional<Tsid>& id) const {
  return id ? Json(id->toDecimal()) : Json(nullptr);
}
std::optional<Tsid> NullableTsidJsonConverter::fromJson(const Json& json) const {
  if (json.is_null()) return std::nullopt;
  return tsidFromText(json);
}

Json NullableTsidListJsonConverter::toJson(const std::optional<std::vector<Tsid>>& ids) const {
  if (!ids) return nullptr;
  Json out = Json::array();
  for (Tsid id : *ids) out.push_back(id.toDecimal());
  return out;
}
std::optional<std::vector<Tsid>> NullableTsidListJsonConverter::fromJson(const Json& json) const {
  if (json.is_null()) return std::nullopt;
  std::vector<Tsid> out;
  for (const auto& e : requireArray(json)) out.push_back(tsidFromText(e));
  return out;
}

Json NullableTsidMatrixJsonConverter::toJson(const std::optional<std::vector<std::vector<Tsid>>>& ids) const {
  if (!ids) return nullptr;
  Json out = Json::array();
  for (const auto& row : *ids) out.push_back(NullableTsidListJsonConverter{}.toJson(row));
  return out;
}
std::optional<std::vector<std::vector<Tsid>>> NullableTsidMatrixJsonConverter::fromJson(const Json& json) const {
  if (json.is_null()) return std::nullopt;
  std::vector<std::vector<Tsid>> out;
  for (const auto& row : requireArray(json)) {
    std::vector<Tsid> ids;
    for (const auto& e : requireArray(row)) ids.push_back(tsidFromText(e));
    out.push_back(std::move(ids));
  }
  return out;
}

Json IntTsidMapJsonConverter::toJson(const IntTsidMap& map) const {
  Json out = Json::object();
  for (const auto& [k, v] : map) out[std::to_string(k)] = v.toDecimal();
  return out;
}
IntTsidMap IntTsidMapJsonConverter::fromJson(const Json& json) const {
  if (!json.is_object()) throw JsonTypeError("Expected a map, got " + jsonTypeName(json));
  IntTsidMap out;
  for (auto it = json.begin(); it != json.end(); ++it) {
    const std::string& key = it.key();
    std::size_t used = 0;
    long long k = 0;
    try {
      k = std::stoll(key, &used);
    } catch (const std::exception&) {
      throw JsonFormatError("Not an integer key: \"" + key + "\"");
    }
    if (used != key.size()) throw JsonFormatError("Not an integer key: \"" + key + "\"");
    out.emplace_back(k, tsidFromText(it.value()));
  }
  return out;
}

Json NullableTsidDoubleMapJsonConverter::toJson(const std::optional<TsidDoubleMap>& map) const {
  if (!map) return nullptr;
  Json out = Json::object();
  for (const auto& [k, v] : *map) out[k.toDecimal()] = v;
  return out;
}
std::optional<TsidDoubleMap> NullableTsidDoubleMapJsonConverter::fromJson(const Json& json) const {
  if (json.is_null()) return std::nullopt;
  if (!json.is_object()) throw JsonTypeError("Expected a map, got " + jsonTypeName(json));
  TsidDoubleMap out;
  for (auto it = json.begin(); it != json.end(); ++it) {
    if (it.value().is_null()) continue;
    Tsid key = TsidJsonConverter{}.fromJson(Json(it.key()));
    double v = parseDouble(it.value());
    bool replaced = false;
    for (auto& e : out) {
      if (e.first == key) {
        e.second = v;
        replaced = true;
      }
    }
    if (!replaced) out.emplace_back(key, v);
  }
  return out;
}

Json ManualListingOption::toJson() const {
  return Json{{"id", id.toDecimal()}, {"position", position}, {"option", option}};
}

ManualListingOption ManualListingOption::fromJson(const Json& json) {
  static const std::string cls = "ManualListingOption";
  ManualListingOption o;
  try {
    o.id = Tsid(parseClampedInteger(readStringField(json, cls, "id")));
  } catch (const JsonFormatError& e) {
    throw JsonRecordError(cls, "id", e.what());
  }
  o.position = static_cast<std::int64_t>(std::trunc(readNumberField(json, cls, "position")));
  const Json& p = json.at("position");
  if (p.is_number_integer()) o.position = p.get<std::int64_t>();
  o.option = readStringField(json, cls, "option");
  return o;
}

Json ManualOptionListJsonConverter::toJson(const std::vector<ManualListingOption>& options) const {
  Json out = Json::array();
  for (const auto& o : options) out.push_back(o.toJson());
  return out;
}

std::vector<ManualListingOption> ManualOptionListJsonConverter::fromJson(const Json& json) const {
  std::vector<ManualListingOption> out;
  for (const auto& e : requireArray(json)) {
    if (!e.is_object()) throw JsonTypeError("Expected a map, got " + jsonTypeName(e));
    out.push_back(ManualListingOption::fromJson(e));
  }
  return out;
}

Json ColumnMapping::toJson() const {
  return Json{{"oldColumnId", oldColumnId.toDecimal()},
              {"newColumnId", newColumnId.toDecimal()},
              {"name", name},
              {"system", system}};
}

ColumnMapping ColumnMapping::fromJson(const Json& json) {
  static const std::string cls = "ColumnMapping";
  auto id = [&](const char* key) {
    try {
      return Tsid(parseClampedInteger(readStringField(json, cls, key)));
    } catch (const JsonFormatError& e) {
      throw JsonRecordError(cls, key, e.what());
    }
  };
  ColumnMapping m;
  m.oldColumnId = id("oldColumnId");
  m.newColumnId = id("newColumnId");
  m.name = readStringField(json, cls, "name");
  m.system = readBoolField(json, cls, "system");
  return m;
}

Json CloneMetadata::toJson() const {
  Json list = Json::array();
  for (const auto& m : columnMappings) list.push_back(m.toJson());
  return Json{{"columnMappings", list}};
}

CloneMetadata CloneMetadata::fromJson(const Json& json) {
  static const std::string cls = "CloneMetadata";
  const Json& list = requireKey(json, cls, "columnMappings");
  if (!list.is_array()) throw JsonRecordError(cls, "columnMappings", "expected a list, got " + jsonTypeName(list));
  CloneMetadata c;
  for (const auto& m : list) c.columnMappings.push_back(ColumnMapping::fromJson(m));
  return c;
}

}  // namespace veltra::persistence
