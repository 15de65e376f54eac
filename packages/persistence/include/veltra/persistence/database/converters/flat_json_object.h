#pragma once
// A stored JSON object of a few scalar members, read without building a JSON tree: the keys point into the stored
// bytes, the values are scalars (which hold no heap memory but text).

#include <array>
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "veltra/persistence/database/converters/json.h"

namespace veltra::persistence {

struct FlatJsonObject {
  static constexpr std::size_t kMaxMembers = 8;
  std::array<std::string_view, kMaxMembers> keys;
  std::array<Json, kMaxMembers> values;
  std::size_t size = 0;

  // The value under a key, as Json::find finds it in the same object; nullptr for a missing key.
  const Json* find(std::string_view key) const {
    for (std::size_t i = 0; i < size; ++i) {
      if (keys[i] == key) return &values[i];
    }
    return nullptr;
  }
};

}  // namespace veltra::persistence
