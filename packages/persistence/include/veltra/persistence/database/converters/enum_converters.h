#pragma once
// Enumerations stored and exchanged by name in CONSTANT_CASE while the members are named in lowerCamelCase.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/core/shared/models/enum_members.h"
#include "veltra/persistence/database/converters/json.h"
#include "veltra/platform/sql/value.h"

namespace veltra::persistence {

// Both fail with JsonFormatError and the messages of the stored-name rules.
std::string toConstantCaseFromCamelCase(std::string_view name);
std::string toCamelCaseFromConstantCase(std::string_view text);

// Specialised for every stored enumeration (the generated enum headers do it):
//   static constexpr const char* typeName;            the enum's C++ name
//   static const std::vector<E>& values();            declaration order
//   static const char* name(E);                       the member's name (lowerCamelCase)
//   static const char* stored(E);                     its stored text (CONSTANT_CASE unless overridden)
// An enumeration that only has the shared member list (core::EnumMembers) gets these from it.
template <class E>
struct EnumTraits {
  static constexpr std::string_view typeName = core::EnumMembers<E>::name;
  static const std::vector<E>& values() {
    static const std::vector<E> all = [] {
      std::vector<E> out;
      for (const auto& [member, name] : core::EnumMembers<E>::members) out.push_back(member);
      return out;
    }();
    return all;
  }
  static const char* name(E value) { return texts().first[index(value)].c_str(); }
  static const char* stored(E value) { return texts().second[index(value)].c_str(); }

 private:
  static std::size_t index(E value) {
    const auto& all = values();
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i] == value) return i;
    }
    throw std::invalid_argument("Not a member of the enumeration");
  }
  static const std::pair<std::vector<std::string>, std::vector<std::string>>& texts();
};

class NoEnumValueError : public std::invalid_argument {
 public:
  NoEnumValueError() : std::invalid_argument("No enum value with that name") {}
};

namespace detail {
// The index among `stored` (exact stored text) or, failing that, among `names` of the camelCase form of `text`.
std::size_t findEnumIndex(std::string_view text, const std::vector<const char*>& names,
                          const std::vector<const char*>& stored);
}  // namespace detail

template <class E>
const char* enumName(E value) {
  return EnumTraits<E>::name(value);
}

// "Enum.member", the text form of a member in the text form of rows.
template <class E>
std::string enumText(E value) {
  return std::string(EnumTraits<E>::typeName) + "." + EnumTraits<E>::name(value);
}

template <class E>
E enumFromStored(std::string_view text) {
  static const auto tables = [] {
    std::pair<std::vector<const char*>, std::vector<const char*>> t;
    for (E v : EnumTraits<E>::values()) {
      t.first.push_back(EnumTraits<E>::name(v));
      t.second.push_back(EnumTraits<E>::stored(v));
    }
    return t;
  }();
  return EnumTraits<E>::values()[detail::findEnumIndex(text, tables.first, tables.second)];
}

// The column converter: TEXT column holding the stored name.
template <class E>
struct EnumConverter {
  platform::sql::SqlValue toSql(E value) const { return std::string(EnumTraits<E>::stored(value)); }
  E fromSql(const platform::sql::SqlValue& v) const { return enumFromStored<E>(platform::sql::asString(v, "enum")); }
  Json toJson(E value) const;
  E fromJson(const Json& json) const;
};

template <class E>
struct EnumJsonConverter {
  Json toJson(E value) const { return EnumConverter<E>{}.toJson(value); }
  E fromJson(const Json& json) const { return EnumConverter<E>{}.fromJson(json); }
};

namespace detail {
Json jsonString(const char* text);
std::string requireJsonString(const Json& json);
}  // namespace detail

template <class E>
Json EnumConverter<E>::toJson(E value) const {
  return detail::jsonString(EnumTraits<E>::stored(value));
}

template <class E>
E EnumConverter<E>::fromJson(const Json& json) const {
  return enumFromStored<E>(detail::requireJsonString(json));
}

// A set of members in insertion order, as a list of stored names (duplicates collapse on reading).
template <class E>
struct EnumNameSetJsonConverter {
  Json toJson(const std::vector<E>& set) const;
  std::vector<E> fromJson(const Json& json) const;
};

// A set of members in insertion order as the list of their positions in declaration order; stored as the
// compact JSON text of that list ("[0,1]").
template <class E>
struct EnumPositionSetConverter {
  Json toJson(const std::vector<E>& set) const;
  std::vector<E> fromJson(const Json& json) const;
  platform::sql::SqlValue toSql(const std::vector<E>& set) const;
  std::vector<E> fromSql(const platform::sql::SqlValue& v) const;
};

namespace detail {
Json jsonArray();
void jsonPush(Json& array, const Json& element);
Json jsonInt(std::int64_t v);
std::size_t jsonSize(const Json& array);  // fails when not an array
const Json& jsonAt(const Json& array, std::size_t i);
std::int64_t requireJsonInt(const Json& json);
std::string compactText(const Json& json);
Json parseJsonText(const std::string& text);
}  // namespace detail

template <class E>
Json EnumNameSetJsonConverter<E>::toJson(const std::vector<E>& set) const {
  Json out = detail::jsonArray();
  for (E v : set) detail::jsonPush(out, detail::jsonString(EnumTraits<E>::stored(v)));
  return out;
}

template <class E>
std::vector<E> EnumNameSetJsonConverter<E>::fromJson(const Json& json) const {
  std::vector<E> out;
  for (std::size_t i = 0, n = detail::jsonSize(json); i < n; ++i) {
    E v = enumFromStored<E>(detail::requireJsonString(detail::jsonAt(json, i)));
    bool seen = false;
    for (E o : out) seen = seen || o == v;
    if (!seen) out.push_back(v);
  }
  return out;
}

template <class E>
Json EnumPositionSetConverter<E>::toJson(const std::vector<E>& set) const {
  Json out = detail::jsonArray();
  const auto& all = EnumTraits<E>::values();
  for (E v : set) {
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i] == v) detail::jsonPush(out, detail::jsonInt(static_cast<std::int64_t>(i)));
    }
  }
  return out;
}

template <class E>
std::vector<E> EnumPositionSetConverter<E>::fromJson(const Json& json) const {
  const auto& all = EnumTraits<E>::values();
  std::vector<E> out;
  for (std::size_t i = 0, n = detail::jsonSize(json); i < n; ++i) {
    std::int64_t p = detail::requireJsonInt(detail::jsonAt(json, i));
    if (p < 0 || p >= static_cast<std::int64_t>(all.size())) {
      throw JsonRangeError("No enum value at position " + std::to_string(p));
    }
    E v = all[static_cast<std::size_t>(p)];
    bool seen = false;
    for (E o : out) seen = seen || o == v;
    if (!seen) out.push_back(v);
  }
  return out;
}

template <class E>
platform::sql::SqlValue EnumPositionSetConverter<E>::toSql(const std::vector<E>& set) const {
  return detail::compactText(toJson(set));
}

template <class E>
std::vector<E> EnumPositionSetConverter<E>::fromSql(const platform::sql::SqlValue& v) const {
  return fromJson(detail::parseJsonText(platform::sql::asString(v, "enum set")));
}

template <class E>
const std::pair<std::vector<std::string>, std::vector<std::string>>& EnumTraits<E>::texts() {
  static const auto t = [] {
    std::pair<std::vector<std::string>, std::vector<std::string>> out;
    for (const auto& [member, name] : core::EnumMembers<E>::members) {
      out.first.emplace_back(name);
      out.second.push_back(toConstantCaseFromCamelCase(name));
    }
    return out;
  }();
  return t;
}

}  // namespace veltra::persistence
