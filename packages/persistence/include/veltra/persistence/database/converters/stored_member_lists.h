#pragma once
// Reading a digested JSON column that holds a list of enum members straight into the members, without a JSON tree.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "veltra/persistence/database/converters/enum_converters.h"
#include "veltra/persistence/database/converters/stored_json.h"
#include "veltra/platform/sql/value.h"

namespace veltra::persistence {

// A view of JSONB bytes, as a cell of the engine gives them.
using JsonbBytes = std::basic_string_view<std::uint8_t>;

// Reads JSONB bytes holding a wrapper whose value is an array of texts that need no escapes into `out`, each a view
// into `bytes`. False for any other bytes, as flatStoredJsonbObject is; malformed bytes fail as the tree's reading
// fails on them.
bool textArrayOfStoredJsonb(JsonbBytes bytes, std::vector<std::string_view>& out);
inline bool textArrayOfStoredJsonb(const platform::sql::Blob& bytes, std::vector<std::string_view>& out) {
  return textArrayOfStoredJsonb(JsonbBytes(bytes.data(), bytes.size()), out);
}

// The members a wrapped array of names that need no escapes gives, as enumFromStored reads each name (its failure
// included); none for bytes of any other form, which are left to the tree's reading.
template <class E>
std::optional<std::vector<E>> plainEnumNameSetOfStoredJsonb(JsonbBytes bytes) {
  // Views into the bytes, used before the next row: one buffer per thread rather than one per row.
  static thread_local std::vector<std::string_view> names;
  if (!textArrayOfStoredJsonb(bytes, names)) return std::nullopt;
  std::vector<E> out;
  out.reserve(names.size());
  for (std::string_view name : names) {
    E member = enumFromStored<E>(name);
    if (std::find(out.begin(), out.end(), member) == out.end()) out.push_back(member);
  }
  return out;
}

// What EnumNameSetJsonConverter<E>{}.fromJson(storedJsonValue(v)) gives: the same members or the same failure. A
// wrapped array of names that need no escapes (what every stored list of members is) is read without a JSON tree.
template <class E>
std::vector<E> enumNameSetFromStoredJson(const platform::sql::SqlValue& v) {
  if (auto* blob = std::get_if<platform::sql::Blob>(&v)) {
    if (auto members = plainEnumNameSetOfStoredJsonb<E>(JsonbBytes(blob->data(), blob->size()))) return std::move(*members);
  }
  return EnumNameSetJsonConverter<E>{}.fromJson(storedJsonValue(v));
}

}  // namespace veltra::persistence
