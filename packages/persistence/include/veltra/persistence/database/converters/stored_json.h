#pragma once
// Reading a digested JSON column straight into its model: the wrapper's value is taken over, not copied (every
// stored row of such a column comes through here).

#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "veltra/persistence/database/converters/json.h"
#include "veltra/persistence/models/json_object.h"
#include "veltra/platform/sql/value.h"

namespace veltra::persistence {

// DigestedJsonb::extractValueOrOriginal(DigestedJsonb::fromSqlJson(v)), moving the value out of the wrapper.
Json storedJsonValue(const platform::sql::SqlValue& v);

// What DigestedJsonbConverter<T>::ofModel().fromSql(v) gives.
template <class T>
T modelFromStoredJson(const platform::sql::SqlValue& v) {
  if constexpr (std::is_same_v<T, JsonObject>) {
    return JsonObject(storedJsonValue(v));
  } else {
    return T::fromJson(storedJsonValue(v));
  }
}

}  // namespace veltra::persistence
