#include "veltra/persistence/models/assets/devices_ids.h"

#include <nlohmann/json.hpp>

#include "veltra/persistence/models/json_model_reading.h"

namespace veltra::persistence {

using namespace json_model;

DevicesIds DevicesIds::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "DevicesIds";
  requireObject(json, model);
  DevicesIds d;
  d.ids = field(model, json, "ids", [](const Json* v) {
    std::vector<std::string> out;
    for (const auto& item : requireArray(v)) out.push_back(requireString(&item));
    return out;
  });
  return d;
}

nlohmann::ordered_json DevicesIds::toJson() const { return Json{{"ids", ids}}; }

std::string DevicesIds::toString() const { return "DevicesIds(" + toJson().dump() + ")"; }

}  // namespace veltra::persistence
