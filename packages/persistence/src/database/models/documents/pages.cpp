#include "veltra/persistence/models/documents/pages.h"

#include <nlohmann/json.hpp>

#include "veltra/persistence/models/json_model_reading.h"

namespace veltra::persistence {

using namespace json_model;

std::string_view artifactTypeName(FormDocumentArtifactType type) {
  return type == FormDocumentArtifactType::template_ ? "form_template" : "form_instance";
}

Pages Pages::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "Pages";
  requireObject(json, model);
  Pages pages;
  pages.portrait = field(model, json, "portrait", [](const Json* v) {
    std::vector<bool> out;
    for (const auto& item : requireArray(v)) {
      if (!item.is_boolean()) throw TypeError("expected a boolean, got " + kindName(item));
      out.push_back(item.get<bool>());
    }
    return out;
  });
  pages.structure = field(model, json, "structure", [](const Json* v) {
    std::vector<StructureValue> out;
    for (const auto& item : requireArray(v)) {
      if (!item.is_string()) throw TypeError("expected \"fixed\" or \"adjustable\", got " + kindName(item));
      auto member = core::enumMemberByName<StructureValue>(item.get<std::string>());
      if (!member) throw TypeError("\"" + item.get<std::string>() + "\" is not one of \"fixed\", \"adjustable\"");
      out.push_back(*member);
    }
    return out;
  });
  pages.locked = field(model, json, "locked", [](const Json* v) { return optionalBool(v).value_or(false); });
  return pages;
}

nlohmann::ordered_json Pages::toJson() const {
  Json structures = Json::array();
  for (auto s : structure) structures.push_back(std::string(core::enumMemberName(s)));
  Json portraits = Json::array();
  for (bool p : portrait) portraits.push_back(p);
  return Json{{"portrait", std::move(portraits)}, {"structure", std::move(structures)}, {"locked", locked}};
}

std::string Pages::toString() const {
  std::string out = "Pages(portrait: [";
  for (std::size_t i = 0; i < portrait.size(); ++i) out += (i ? ", " : "") + std::string(portrait[i] ? "true" : "false");
  out += "], structure: [";
  for (std::size_t i = 0; i < structure.size(); ++i) out += (i ? ", " : "") + core::enumText(structure[i]);
  out += "], locked: ";
  out += locked ? "true" : "false";
  out += ")";
  return out;
}

}  // namespace veltra::persistence
