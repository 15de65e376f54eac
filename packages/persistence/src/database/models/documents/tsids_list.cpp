#include "veltra/persistence/models/documents/tsids_list.h"

#include <nlohmann/json.hpp>

#include "veltra/persistence/models/json_model_reading.h"

namespace veltra::persistence {

using namespace json_model;

TsidsList TsidsList::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "TsidsList";
  requireObject(json, model);
  TsidsList list;
  list.ids = field(model, json, "ids", [](const Json* v) {
    std::vector<Tsid> out;
    for (const auto& item : requireArray(v)) out.push_back(requireTsidText(&item));
    return out;
  });
  return list;
}

nlohmann::ordered_json TsidsList::toJson() const {
  Json ids = Json::array();
  for (auto id : this->ids) ids.push_back(id.toDecimal());
  return Json{{"ids", std::move(ids)}};
}

std::string TsidsList::toString() const {
  std::string out = "TsidsList(ids: [";
  for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? ", " : "") + ids[i].toDecimal();
  return out + "])";
}

}  // namespace veltra::persistence
