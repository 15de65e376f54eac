#include <map>
#include <nlohmann/json.hpp>

#include "veltra/platform/bloc/bloc.h"

namespace veltra::platform::bloc {

struct MemoryHydratedStorage::Data {
  std::map<std::string, nlohmann::json> entries;
};

MemoryHydratedStorage::MemoryHydratedStorage() : data_(std::make_unique<Data>()) {}

MemoryHydratedStorage::MemoryHydratedStorage(const nlohmann::json& dump) : MemoryHydratedStorage() {
  if (!dump.is_object()) return;
  for (auto it = dump.begin(); it != dump.end(); ++it) data_->entries[it.key()] = it.value();
}

MemoryHydratedStorage::~MemoryHydratedStorage() = default;

std::optional<nlohmann::json> MemoryHydratedStorage::read(const std::string& key) const {
  auto it = data_->entries.find(key);
  if (it == data_->entries.end()) return std::nullopt;
  return it->second;
}

void MemoryHydratedStorage::write(const std::string& key, const nlohmann::json& value) { data_->entries[key] = value; }
void MemoryHydratedStorage::remove(const std::string& key) { data_->entries.erase(key); }
void MemoryHydratedStorage::clear() { data_->entries.clear(); }

nlohmann::json MemoryHydratedStorage::dump() const {
  nlohmann::json out = nlohmann::json::object();
  for (auto& [k, v] : data_->entries) out[k] = v;
  return out;
}

}  // namespace veltra::platform::bloc
