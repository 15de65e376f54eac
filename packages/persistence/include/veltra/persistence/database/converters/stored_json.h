#pragma once
// Reading a digested JSON column straight into its model: the wrapper's value is taken over, not copied (every
// stored row of such a column comes through here).

#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "veltra/persistence/database/converters/flat_json_object.h"
#include "veltra/persistence/database/converters/json.h"
#include "veltra/persistence/models/json_object.h"
#include "veltra/platform/sql/value.h"

namespace veltra::persistence {

// DigestedJsonb::extractValueOrOriginal(DigestedJsonb::fromSqlJson(v)), moving the value out of the wrapper.
Json storedJsonValue(const platform::sql::SqlValue& v);

// Reads JSONB bytes holding a wrapper whose value is an object of at most FlatJsonObject::kMaxMembers scalar members
// with plain labels, none repeated, into `out`. False for any other bytes: they are read through the JSON tree, which
// gives the result or the failure. Malformed bytes fail here as the tree's reading fails on them.
bool flatStoredJsonbObject(const platform::sql::Blob& bytes, FlatJsonObject& out);

// The size of one list (or object) member of a stored object, read from the JSONB element headers alone.
struct StoredListSize {
  std::string_view key;
  std::size_t entries = 0;       // the list's elements, the object's members
  std::size_t largestEntry = 0;  // the most elements any list among the list's elements holds
};

// The sizes of those of `keys` that the stored object holds as a list or an object: the wrapper's value, or the
// bytes' own object where they hold no wrapper. Nothing is decoded, so a list of millions is measured in a moment;
// empty for bytes of another form. Malformed bytes may fail as the tree's reading fails on them.
std::vector<StoredListSize> storedJsonbListSizes(const platform::sql::Blob& bytes,
                                                 std::initializer_list<std::string_view> keys);

// The plain texts (those that need no escapes) anywhere inside the member `key` of the stored object found as
// storedJsonbListSizes finds it, in order, each a view into `bytes`; nothing else is decoded.
std::vector<std::string_view> storedJsonbMemberTexts(const platform::sql::Blob& bytes, std::string_view key);

// What DigestedJsonbConverter<T>::ofModel().fromSql(v) gives. A model with a reader of flat objects reads the
// common small values without a JSON tree.
template <class T>
T modelFromStoredJson(const platform::sql::SqlValue& v) {
  // A model that bounds its lists refuses stored bytes past them before any of the tree is built.
  if constexpr (requires(const platform::sql::Blob& b) { T::checkStoredSizes(b); }) {
    if (auto* blob = std::get_if<platform::sql::Blob>(&v)) T::checkStoredSizes(*blob);
  }
  if constexpr (requires(const FlatJsonObject& o) { T::fromFlatJson(o); }) {
    if (auto* blob = std::get_if<platform::sql::Blob>(&v)) {
      FlatJsonObject object;
      if (flatStoredJsonbObject(*blob, object)) return T::fromFlatJson(object);
    }
  }
  if constexpr (std::is_same_v<T, JsonObject>) {
    return JsonObject(storedJsonValue(v));
  } else {
    return T::fromJson(storedJsonValue(v));
  }
}

}  // namespace veltra::persistence
