#pragma once
// Reading a digested JSON column straight into its model: the wrapper's value is taken over, not copied (every
// stored row of such a column comes through here).

#include <type_traits>
#include <utility>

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

// What DigestedJsonbConverter<T>::ofModel().fromSql(v) gives. A model with a reader of flat objects reads the
// common small values without a JSON tree.
template <class T>
T modelFromStoredJson(const platform::sql::SqlValue& v) {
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
