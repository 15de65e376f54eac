#include "veltra/persistence/models/navigation_bar/navigation_models.h"

#include <nlohmann/json.hpp>

#include "veltra/persistence/models/json_model_reading.h"
#include "veltra/persistence/database/converters/checked_values.h"

namespace veltra::persistence {

using namespace json_model;
using OJson = nlohmann::ordered_json;

namespace {

template <typename E>
E requireMember(const Json* value) {
  const std::string text = requireString(value);
  if (auto member = core::enumMemberByName<E>(text)) return *member;
  std::string supported;
  for (const auto& [m, name] : core::EnumMembers<E>::members) supported += (supported.empty() ? "\"" : ", \"") + std::string(name) + "\"";
  throw TypeError("\"" + text + "\" is not one of " + supported);
}

template <typename E>
std::string memberText(E value) {
  return std::string(core::enumMemberName(value));
}

std::optional<Color> optionalColor(const Json* value) {
  if (isAbsent(value)) return std::nullopt;
  return colorFromArgb(requireInteger(value));
}

OJson colorOrNull(const std::optional<Color>& c) {
  return c ? OJson(static_cast<std::int64_t>(c->toArgb())) : OJson(nullptr);
}

OJson textOrNull(const std::optional<std::string>& t) { return t ? OJson(*t) : OJson(nullptr); }

// Compact text: no blanks, texts with every control character escaped, other characters written as they are.
std::string compact(const OJson& json) { return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict); }

Json parseObject(const std::string& text, std::string_view model) {
  Json json;
  try {
    json = parseJsonText(text);
  } catch (const JsonFormatError& e) {
    throw TypeError(std::string(model) + ": the stored text is not JSON: " + e.what());
  }
  requireObject(json, model);
  return json;
}

}  // namespace

NavigationBarConfigurations NavigationBarConfigurations::copyWith(
    std::optional<NavigationBarType> newType, std::optional<NavigationDisplayBehavior> newBehavior,
    std::optional<std::optional<Color>> newBackground, std::optional<std::optional<Color>> newText,
    std::optional<std::optional<Color>> newHoverBackground, std::optional<std::optional<Color>> newHoverText,
    std::optional<std::optional<std::string>> newBarText) const {
  NavigationBarConfigurations copy = *this;
  if (newType) copy.type = *newType;
  if (newBehavior) copy.behavior = *newBehavior;
  if (newBackground) copy.backgroundColor = *newBackground;
  if (newText) copy.textColor = *newText;
  if (newHoverBackground) copy.hoverBackgroundColor = *newHoverBackground;
  if (newHoverText) copy.hoverTextColor = *newHoverText;
  if (newBarText) copy.navigationBarText = *newBarText;
  return copy;
}

NavigationBarConfigurations NavigationBarConfigurations::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "NavigationBarConfigurations";
  requireObject(json, model);
  NavigationBarConfigurations c;
  c.type = field(model, json, "type", requireMember<NavigationBarType>);
  c.behavior = field(model, json, "behavior", requireMember<NavigationDisplayBehavior>);
  c.backgroundColor = field(model, json, "backgroundColor", optionalColor);
  c.textColor = field(model, json, "textColor", optionalColor);
  c.hoverBackgroundColor = field(model, json, "hoverBackgroundColor", optionalColor);
  c.hoverTextColor = field(model, json, "hoverTextColor", optionalColor);
  c.navigationBarText = field(model, json, "navigationBarText", optionalString);
  return c;
}

nlohmann::ordered_json NavigationBarConfigurations::toJson() const {
  OJson out = OJson::object();
  out["type"] = memberText(type);
  out["behavior"] = memberText(behavior);
  out["backgroundColor"] = colorOrNull(backgroundColor);
  out["textColor"] = colorOrNull(textColor);
  out["hoverBackgroundColor"] = colorOrNull(hoverBackgroundColor);
  out["hoverTextColor"] = colorOrNull(hoverTextColor);
  out["navigationBarText"] = textOrNull(navigationBarText);
  return out;
}

std::string NavigationBarConfigurations::toString() const { return "NavigationBarConfigurations(" + compact(toJson()) + ")"; }

NavigationEntryConfigurations NavigationEntryConfigurations::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "NavigationEntryConfigurations";
  requireObject(json, model);
  return NavigationEntryConfigurations{field(model, json, "submenuBehavior", requireMember<NavigationDisplayBehavior>)};
}

nlohmann::ordered_json NavigationEntryConfigurations::toJson() const {
  OJson out = OJson::object();
  out["submenuBehavior"] = memberText(submenuBehavior);
  return out;
}

std::string NavigationEntryConfigurations::toString() const {
  return "NavigationEntryConfigurations(" + compact(toJson()) + ")";
}

Action Action::fromJson(const nlohmann::ordered_json& json) {
  constexpr std::string_view model = "Action";
  requireObject(json, model);
  Action a;
  a.type = field(model, json, "type", [](const Json* v) -> std::optional<ActionType> {
    if (isAbsent(v)) return std::nullopt;
    return requireMember<ActionType>(v);
  });
  a.artifactId = field(model, json, "artifactId", optionalTsidText);
  a.metadata = field(model, json, "metadata", optionalString);
  return a;
}

nlohmann::ordered_json Action::toJson() const {
  OJson out = OJson::object();
  out["type"] = type ? OJson(memberText(*type)) : OJson(nullptr);
  out["artifactId"] = artifactId ? OJson(artifactId->toDecimal()) : OJson(nullptr);
  out["metadata"] = textOrNull(metadata);
  return out;
}

std::string Action::toString() const { return "Action(" + compact(toJson()) + ")"; }

template <typename Model>
std::string JsonTextConverter<Model>::text(const Model& value) {
  return compact(value.toJson());
}

template <typename Model>
Model JsonTextConverter<Model>::parse(const std::string& text) {
  constexpr std::string_view name = std::is_same_v<Model, Action> ? "Action"
                                    : std::is_same_v<Model, NavigationBarConfigurations>
                                        ? "NavigationBarConfigurations"
                                        : "NavigationEntryConfigurations";
  return Model::fromJson(parseObject(text, name));
}

template struct JsonTextConverter<NavigationBarConfigurations>;
template struct JsonTextConverter<NavigationEntryConfigurations>;
template struct JsonTextConverter<Action>;

}  // namespace veltra::persistence
