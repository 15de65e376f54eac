#pragma once
// Key-by-key reading of the structured values stored in JSON columns: every failure names the model, the key being
// read and the cause; a failure inside a nested model keeps the nested model's name and key.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "veltra/persistence/database/converters/flat_json_object.h"
#include "veltra/persistence/database/converters/json.h"
#include "veltra/persistence/database/converters/value_converters.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::persistence {

// A strict reader of a JSON model failed: names the model, the key being read and the cause.
class JsonModelError : public JsonRecordError {
 public:
  JsonModelError(const std::string& model, const std::string& key, const std::string& cause)
      : JsonRecordError(model, key, cause), cause_(cause) {}
  const std::string& model() const { return className(); }
  const std::string& cause() const { return cause_; }

 private:
  std::string cause_;
};

namespace json_model {

using platform::tsid::Tsid;

// A value of the wrong JSON kind.
using TypeError = JsonTypeError;

std::string kindName(const Json& value);

// The value under a key, or null for a missing key.
const Json* find(const Json& object, std::string_view key);

// The object a model is read from; anything else fails naming the model.
const Json& requireObject(const Json& value, std::string_view model);

// Reads one key through `read`, which receives the value (nullptr for a missing key). Failures other than a nested
// model's own become JsonModelError(model, key, cause).
template <typename F>
auto fieldValue(std::string_view model, const Json* value, std::string_view key, F&& read) -> decltype(read(nullptr)) {
  try {
    return read(value);
  } catch (const JsonRecordError&) {
    throw;
  } catch (const std::exception& e) {
    throw JsonModelError(std::string(model), std::string(key), e.what());
  }
}
template <typename F>
auto field(std::string_view model, const Json& object, std::string_view key, F&& read) -> decltype(read(nullptr)) {
  return fieldValue(model, find(object, key), key, std::forward<F>(read));
}
// The same from an object read without a JSON tree.
template <typename F>
auto field(std::string_view model, const FlatJsonObject& object, std::string_view key, F&& read)
    -> decltype(read(nullptr)) {
  return fieldValue(model, object.find(key), key, std::forward<F>(read));
}

// Value readers: the required forms fail on a missing key or null; the optional forms give nullopt for both.
bool isAbsent(const Json* value);
std::string requireString(const Json* value);
std::optional<std::string> optionalString(const Json* value);
bool requireBool(const Json* value);
std::optional<bool> optionalBool(const Json* value);
// Any JSON number, widened to a real.
double requireReal(const Json* value);
std::optional<double> optionalReal(const Json* value);
// Any JSON number, truncated toward zero; a real without an integer value (infinity, NaN) fails.
std::int64_t requireTruncatedInt(const Json* value);
std::optional<std::int64_t> optionalTruncatedInt(const Json* value);
// A JSON integer (a real with a fraction is refused).
std::int64_t requireInteger(const Json* value);
// Decimal text of an identifier; a JSON number is refused.
Tsid requireTsidText(const Json* value);
std::optional<Tsid> optionalTsidText(const Json* value);
const Json& requireArray(const Json* value);
const Json& requireObjectValue(const Json* value);

// A colour from its 32-bit ARGB value: an integer, the low 32 bits taken.
Color colorFromArgb(std::int64_t argb);
// The ARGB value as a non-negative JSON integer.
Json colorToJson(const Color& color);

Json tsidToJson(Tsid id);
Json optionalTsidToJson(const std::optional<Tsid>& id);
template <typename T>
Json optionalToJson(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}


}  // namespace json_model
}  // namespace veltra::persistence
