#pragma once
// JSON columns stored as the engine's JSONB form of {"digest", "value"}: the value with every map's keys
// sorted, and the SHA-1 of its compact text, so that a real change can be told from a reordering.

#include <functional>
#include <optional>
#include <string>

#include "veltra/persistence/database/converters/json.h"
#include "veltra/platform/sql/value.h"

namespace veltra::persistence {

struct JsonKeyAlphabeticalSorter {
  // Every object at every depth with its keys in ascending order of UTF-16 code units; lists keep their order.
  static Json sort(const Json& json);
};

struct HashUtils {
  // Lower-case hexadecimal SHA-1 of the UTF-8 bytes of the compact JSON text.
  static std::string calculateJsonDigest(const Json& json);
  // Lower-case hexadecimal SHA-1 of the bytes.
  static std::string sha1Hex(const std::string& bytes);
};

// The compact text that the digest is taken over: no white space; text values escape only \\ \" \b \f \n \r \t;
// keys are written without escaping; an integral real keeps its fraction ("1.0").
std::string compactJsonText(const Json& json);

// The engine's JSONB binary form.
platform::sql::Blob encodeJsonb(const Json& json);
// Fails with JsonFormatError on bytes that are not JSONB.
Json decodeJsonb(const platform::sql::Blob& bytes);

struct DigestedValue {
  std::string digest;
  Json value;

  static DigestedValue fromValue(const Json& json);
  // A wrapper for an object with both keys "digest" and "value"; nullopt for anything else.
  static std::optional<DigestedValue> fromJson(const Json& json);
  Json toJson() const;
};

struct DigestedJsonb {
  // DigestedValue.fromValue(json).toJson().
  static Json wrapWithDigest(const Json& json);
  // The wrapped value of a wrapper, else `json` itself. A wrapper whose value is null gives null.
  static Json extractValueOrOriginal(const Json& json);
  static platform::sql::SqlValue toSqlJson(const Json& json);
  // The JSON of a stored value: JSONB bytes, or JSON text.
  static Json fromSqlJson(const platform::sql::SqlValue& v);
};

template <class T>
class DigestedJsonbConverter {
 public:
  using FromJson = std::function<T(const Json&)>;
  using ToJson = std::function<Json(const T&)>;

  static DigestedJsonbConverter jsonb(FromJson fromJson, ToJson toJson) {
    return DigestedJsonbConverter(std::move(fromJson), std::move(toJson));
  }
  // From a JSON converter (an object with toJson(T) and fromJson(json)).
  template <class C>
  static DigestedJsonbConverter fromJsonConverter(C converter) {
    return DigestedJsonbConverter([converter](const Json& j) { return converter.fromJson(j); },
                                  [converter](const T& v) { return Json(converter.toJson(v)); });
  }
  // From a model with toJson() and static fromJson(json).
  static DigestedJsonbConverter ofModel() {
    return DigestedJsonbConverter([](const Json& j) { return T::fromJson(j); },
                                  [](const T& v) { return Json(v.toJson()); });
  }

  platform::sql::SqlValue toSql(const T& value) const { return DigestedJsonb::toSqlJson(toJson_(value)); }
  T fromSql(const platform::sql::SqlValue& v) const {
    return fromJson_(DigestedJsonb::extractValueOrOriginal(DigestedJsonb::fromSqlJson(v)));
  }
  // The wrapper object, the column's form in a row's JSON.
  Json toJson(const T& value) const { return DigestedJsonb::wrapWithDigest(toJson_(value)); }
  // Accepts the wrapper and a bare value.
  T fromJson(const Json& json) const { return fromJson_(DigestedJsonb::extractValueOrOriginal(json)); }

 private:
  DigestedJsonbConverter(FromJson f, ToJson t) : fromJson_(std::move(f)), toJson_(std::move(t)) {}
  FromJson fromJson_;
  ToJson toJson_;
};

}  // namespace veltra::persistence
