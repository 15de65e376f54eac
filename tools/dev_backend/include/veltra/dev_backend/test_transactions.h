#pragma once
// Test helper: transactions as the client sends them to the stand-in, for tests that write on the backend
// directly (as another device would).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace veltra::dev_backend::testing {

// A tag row inserted as the client's change log would carry it.
inline nlohmann::json tagInsert(std::int64_t id, const std::string& name) {
  auto change = [](nlohmann::json v) { return nlohmann::json{{"oldValue", nullptr}, {"newValue", std::move(v)}}; };
  return {{"id", std::to_string(id)},
          {"creationDate", "2026-01-02T03:04:05.000Z"},
          {"kind", "INSERT"},
          {"table", "tags__tags"},
          {"transactionId", id},
          {"primaryKey", {{"id", id}}},
          {"changes",
           {{"display_name", change(name)},
            {"normalized_name", change(name)},
            {"color_r_g_b", change(255)},
            {"creation_date", change(1767323045000)},
            {"owner_id", change(7)}}},
          {"versionHash", nullptr},
          {"schemaVersion", 19},
          {"squashedAt", nullptr}};
}

// The body of an online transaction.
inline nlohmann::json transaction(std::int64_t id, std::vector<nlohmann::json> operations) {
  return {{"id", std::to_string(id)}, {"operations", std::move(operations)}};
}

}  // namespace veltra::dev_backend::testing
