#pragma once
// The values that travel over channels: always copies, never references into the sender's memory.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace veltra::platform::messaging {

class Value;
struct MapEntry;

using Bytes = std::vector<std::uint8_t>;
using List = std::vector<Value>;
// Insertion order is kept; keys may be any value, though plug-ins use strings.
using Map = std::vector<MapEntry>;

enum class ValueType { Null, Bool, Int, Double, String, Bytes, List, Map };

class ValueTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Value {
 public:
  using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, Bytes, List, Map>;

  // Defined below MapEntry: constructing the storage needs the map's element type complete.
  Value();
  Value(std::nullptr_t);
  Value(bool v);
  template <std::integral I>
    requires(!std::same_as<I, bool>)
  Value(I v);
  Value(double v);
  Value(const char* v);
  Value(std::string v);
  Value(std::string_view v);
  Value(Bytes v);
  Value(List v);
  Value(Map v);

  ValueType type() const { return static_cast<ValueType>(v_.index()); }
  bool isNull() const { return type() == ValueType::Null; }

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(v_);
  }
  template <class T>
  const T* getIf() const {
    return std::get_if<T>(&v_);
  }
  template <class T>
  T* getIf() {
    return std::get_if<T>(&v_);
  }
  // Throws ValueTypeError when the value holds another type.
  template <class T>
  const T& as() const {
    if (auto p = std::get_if<T>(&v_)) return *p;
    throw ValueTypeError("value is not of the requested type");
  }

  // For a map: the value under a string key, or null when absent or when this is not a map.
  const Value* find(std::string_view key) const;
  // For a map: the string under a key, or null when absent or not a string.
  const std::string* findString(std::string_view key) const;

  const Storage& storage() const { return v_; }

  friend bool operator==(const Value& a, const Value& b);

 private:
  Storage v_;
};

struct MapEntry {
  Value key;
  Value value;
  friend bool operator==(const MapEntry& a, const MapEntry& b) { return a.key == b.key && a.value == b.value; }
};

inline Value::Value() = default;
inline Value::Value(std::nullptr_t) {}
inline Value::Value(bool v) : v_(v) {}
template <std::integral I>
  requires(!std::same_as<I, bool>)
Value::Value(I v) : v_(static_cast<std::int64_t>(v)) {}
inline Value::Value(double v) : v_(v) {}
inline Value::Value(const char* v) : v_(std::string(v)) {}
inline Value::Value(std::string v) : v_(std::move(v)) {}
inline Value::Value(std::string_view v) : v_(std::string(v)) {}
inline Value::Value(Bytes v) : v_(std::move(v)) {}
inline Value::Value(List v) : v_(std::move(v)) {}
inline Value::Value(Map v) : v_(std::move(v)) {}

// A readable form for logs and test failures.
std::string toDebugString(const Value& v);

}  // namespace veltra::platform::messaging
