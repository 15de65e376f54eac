#pragma once
// The JSON value of stored records and columns (member order kept), and the errors of the converters.

#include <stdexcept>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace veltra::persistence {

using Json = nlohmann::ordered_json;

// A JSON value of the wrong type (a number where text is required, a map where a list is required).
class JsonTypeError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Text that does not have the form asked for (an integer, a camelCase or CONSTANT_CASE name).
class JsonFormatError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A list shorter than the form needs.
class JsonRangeError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// A strict record reader found a key missing or of the wrong type; names the record's class and the key.
class JsonRecordError : public JsonTypeError {
 public:
  JsonRecordError(const std::string& className, const std::string& key, const std::string& problem);
  const std::string& className() const { return className_; }
  const std::string& key() const { return key_; }

 private:
  std::string className_;
  std::string key_;
};

// Number readers: any JSON number as a real; anything else is a type error.
double parseDouble(const Json& value);
// The JSON type's name, for messages.
std::string jsonTypeName(const Json& value);

// Strict field readers of records: a missing key or a wrong type fails with JsonRecordError.
const Json& requireKey(const Json& object, const std::string& className, const std::string& key);
std::string readStringField(const Json& object, const std::string& className, const std::string& key);
bool readBoolField(const Json& object, const std::string& className, const std::string& key);
double readNumberField(const Json& object, const std::string& className, const std::string& key);

}  // namespace veltra::persistence
