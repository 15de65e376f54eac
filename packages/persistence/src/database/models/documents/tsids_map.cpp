#include "veltra/persistence/models/documents/tsids_map.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "veltra/persistence/models/json_model_reading.h"

namespace veltra::persistence {

using namespace json_model;

namespace {

std::vector<Tsid> readIdTexts(const Json& list) {
  std::vector<Tsid> out;
  for (const auto& item : list) out.push_back(requireTsidText(&item));
  return out;
}

Json idTexts(const std::vector<Tsid>& ids) {
  Json out = Json::array();
  for (auto id : ids) out.push_back(id.toDecimal());
  return out;
}

std::int64_t parsePosition(const std::string& key) {
  std::int64_t value = 0;
  const char* end = key.data() + key.size();
  auto [ptr, ec] = std::from_chars(key.data(), end, value);
  if (key.empty() || ec != std::errc() || ptr != end) throw TypeError("\"" + key + "\" is not a decimal integer");
  return value;
}

}  // namespace

TsidsMap TsidsMap::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "TsidsMap";
  requireObject(json, model);
  TsidsMap map;
  map.tablesList = field(model, json, "tablesList", [](const Json* v) { return readIdTexts(requireArray(v)); });
  map.selectedColumns = field(model, json, "selectedColumns", [](const Json* v) {
    std::map<std::int64_t, std::vector<Tsid>> out;
    for (const auto& [key, columns] : requireObjectValue(v).items()) {
      out[parsePosition(key)] = readIdTexts(requireArray(&columns));
    }
    return out;
  });
  return map;
}

nlohmann::ordered_json TsidsMap::toJson() const {
  Json selected = Json::object();
  for (const auto& [position, columns] : selectedColumns) selected[std::to_string(position)] = idTexts(columns);
  return Json{{"tablesList", idTexts(tablesList)}, {"selectedColumns", std::move(selected)}};
}

std::string TsidsMap::toString() const {
  std::string out = "TsidsMap(tablesList: [";
  for (std::size_t i = 0; i < tablesList.size(); ++i) out += (i ? ", " : "") + tablesList[i].toString();
  out += "], selectedColumns: {";
  bool first = true;
  for (const auto& [position, columns] : selectedColumns) {
    out += (first ? "" : ", ") + std::to_string(position) + ": [";
    first = false;
    for (std::size_t i = 0; i < columns.size(); ++i) out += (i ? ", " : "") + columns[i].toString();
    out += "]";
  }
  out += "})";
  return out;
}

}  // namespace veltra::persistence
