#pragma once
// Reading the stored JSON of documents key by key: every failure names the class being read and the key, and a
// value nested deeper than the platform's bound is refused before anything walks it.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "veltra/platform/tsid/tsid.h"

namespace veltra::document_manager {

using Json = nlohmann::ordered_json;
using platform::tsid::Tsid;

// A stored value that does not read: "<Class>: <key> <what is wrong>".
class DocumentJsonError : public std::runtime_error {
 public:
  DocumentJsonError(std::string_view className, std::string_view key, std::string_view problem);
  const std::string& className() const { return className_; }
  const std::string& key() const { return key_; }

 private:
  std::string className_;
  std::string key_;
};

// Parses a stored text; damaged text and text nested too deep fail naming the class and the key it came from.
Json parseStoredJson(std::string_view text, std::string_view className, std::string_view key);
// Fails naming the class when the value nests deeper than the platform's bound.
void checkNesting(const Json& value, std::string_view className);
// The JSON text of a string, the bytes `Json(text).dump()` gives (and its error on text that is no UTF-8).
std::string jsonStringText(const std::string& text);

// The fields of one JSON object of class `className`.
class JsonFields {
 public:
  // Fails unless `json` is an object.
  JsonFields(const Json& json, std::string_view className);

  bool has(std::string_view key) const;  // present and not null
  const Json& required(std::string_view key) const;
  const Json* optional(std::string_view key) const;  // none when absent or null

  std::string text(std::string_view key) const;
  std::optional<std::string> optionalText(std::string_view key) const;
  bool flag(std::string_view key) const;
  std::optional<bool> optionalFlag(std::string_view key) const;
  // Any number, truncated towards zero (3.0 and 3.7 read 3).
  std::int64_t integer(std::string_view key) const;
  std::optional<std::int64_t> optionalInteger(std::string_view key) const;
  // An integer in JSON, nothing else.
  std::optional<std::int64_t> optionalStrictInteger(std::string_view key) const;
  double real(std::string_view key) const;
  std::optional<double> optionalReal(std::string_view key) const;
  Tsid decimalId(std::string_view key) const;
  std::optional<Tsid> optionalDecimalId(std::string_view key) const;
  Tsid canonicalId(std::string_view key) const;
  std::optional<Tsid> optionalCanonicalId(std::string_view key) const;
  std::vector<Tsid> decimalIds(std::string_view key) const;

  // Reads a decimal or canonical identifier text held by `value`, failing with this class and `key`.
  Tsid decimalIdOf(const Json& value, std::string_view key) const;
  Tsid canonicalIdOf(const Json& value, std::string_view key) const;

  [[noreturn]] void fail(std::string_view key, std::string_view problem) const;
  const std::string& className() const { return className_; }

 private:
  const Json& json_;
  std::string className_;
};

// The name of a JSON value's kind for messages ("string", "number", ...).
std::string jsonKind(const Json& value);

}  // namespace veltra::document_manager
