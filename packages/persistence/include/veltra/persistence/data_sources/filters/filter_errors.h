#pragma once
// The failures of reading, writing, building and checking filters. Callers tell them apart by class, never by
// their texts.

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "veltra/persistence/database/converters/json.h"

namespace veltra::persistence::data_sources {

// Malformed stored or received filter JSON.
class FilterFormatError : public JsonFormatError {
 public:
  using JsonFormatError::JsonFormatError;
};

// A value of the wrong kind: a JSON value the reader cannot take, or a raw value that does not fit its type.
class FilterTypeError : public JsonTypeError {
 public:
  using JsonTypeError::JsonTypeError;
};

// A bad argument or a name that matches nothing; name() is the argument's name where one is known.
class FilterArgumentError : public std::invalid_argument {
 public:
  explicit FilterArgumentError(const std::string& message, std::string name = {})
      : std::invalid_argument(message), name_(std::move(name)) {}
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

class FilterStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class FilterUnsupportedError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// A failure while reading a key of an AND or OR: names the class and the key, and keeps the failure underneath.
class FilterJsonConversionError : public std::runtime_error {
 public:
  FilterJsonConversionError(std::string className, std::string key, std::exception_ptr inner,
                            const std::string& innerMessage)
      : std::runtime_error("Error while converting " + className + " key \"" + key + "\": " + innerMessage),
        className_(std::move(className)),
        key_(std::move(key)),
        inner_(std::move(inner)) {}
  const std::string& className() const { return className_; }
  const std::string& key() const { return key_; }
  const std::exception_ptr& inner() const { return inner_; }

 private:
  std::string className_;
  std::string key_;
  std::exception_ptr inner_;
};

// The raw value of a resolved value was asked for and its resolver answered with an error.
class InvalidDynamicFilterErrorException : public std::runtime_error {
 public:
  InvalidDynamicFilterErrorException() : std::runtime_error("InvalidDynamicFilterErrorException") {}
};

}  // namespace veltra::persistence::data_sources
