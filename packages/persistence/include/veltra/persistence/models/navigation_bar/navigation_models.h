#pragma once
// The navigation bar's settings, a submenu entry's settings and an entry's action, stored as JSON text.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "veltra/persistence/database/converters/value_converters.h"
#include "veltra/core/shared/models/enum_members.h"
#include "veltra/platform/sql/value.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::persistence {

// JSON texts: the members' own names.
enum class NavigationBarType { verticalLeft, horizontalTop, verticalRight, horizontalBottom };
enum class NavigationDisplayBehavior { collapsed, expanded };
enum class ActionType { screen, template_ };

struct NavigationBarConfigurations {
  NavigationBarType type = NavigationBarType::verticalLeft;
  NavigationDisplayBehavior behavior = NavigationDisplayBehavior::collapsed;
  std::optional<Color> backgroundColor;
  std::optional<Color> textColor;
  std::optional<Color> hoverBackgroundColor;
  std::optional<Color> hoverTextColor;
  std::optional<std::string> navigationBarText;

  // A field that is not given keeps its value; an optional field can be set to null with an empty inner value.
  NavigationBarConfigurations copyWith(std::optional<NavigationBarType> type = std::nullopt,
                                       std::optional<NavigationDisplayBehavior> behavior = std::nullopt,
                                       std::optional<std::optional<Color>> backgroundColor = std::nullopt,
                                       std::optional<std::optional<Color>> textColor = std::nullopt,
                                       std::optional<std::optional<Color>> hoverBackgroundColor = std::nullopt,
                                       std::optional<std::optional<Color>> hoverTextColor = std::nullopt,
                                       std::optional<std::optional<std::string>> navigationBarText = std::nullopt) const;

  static NavigationBarConfigurations fromJson(const nlohmann::ordered_json& json);
  // Keys in the order of the model, for the stored text.
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const NavigationBarConfigurations&, const NavigationBarConfigurations&) = default;
};

struct NavigationEntryConfigurations {
  NavigationDisplayBehavior submenuBehavior = NavigationDisplayBehavior::expanded;

  static NavigationEntryConfigurations fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const NavigationEntryConfigurations&, const NavigationEntryConfigurations&) = default;
};

struct Action {
  std::optional<ActionType> type;
  std::optional<platform::tsid::Tsid> artifactId;
  std::optional<std::string> metadata;

  static Action fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const Action&, const Action&) = default;
};

// Column converters between a model and its compact JSON text. Every control character of a text is escaped, so the
// stored text always parses back.
// The row's JSON form carries the model's own JSON object.
template <typename Model>
struct JsonTextConverter {
  static std::string text(const Model& value);
  static Model parse(const std::string& text);
  platform::sql::SqlValue toSql(const Model& value) const { return text(value); }
  Model fromSql(const platform::sql::SqlValue& value) const { return parse(platform::sql::asString(value, "JSON text")); }
  Json toJson(const Model& value) const { return Json(value.toJson()); }
};

using NavigationBarConfigurationsTypeConverter = JsonTextConverter<NavigationBarConfigurations>;
using NavigationEntryConfigurationsTypeConverter = JsonTextConverter<NavigationEntryConfigurations>;
using ActionTypeConverter = JsonTextConverter<Action>;

}  // namespace veltra::persistence

template <>
struct veltra::core::EnumMembers<veltra::persistence::NavigationBarType> {
  using E = veltra::persistence::NavigationBarType;
  static constexpr std::string_view name = "NavigationBarType";
  static constexpr std::array<std::pair<E, std::string_view>, 4> members = {{
      {E::verticalLeft, "verticalLeft"},
      {E::horizontalTop, "horizontalTop"},
      {E::verticalRight, "verticalRight"},
      {E::horizontalBottom, "horizontalBottom"},
  }};
};

template <>
struct veltra::core::EnumMembers<veltra::persistence::NavigationDisplayBehavior> {
  using E = veltra::persistence::NavigationDisplayBehavior;
  static constexpr std::string_view name = "NavigationDisplayBehavior";
  static constexpr std::array<std::pair<E, std::string_view>, 2> members = {{
      {E::collapsed, "collapsed"},
      {E::expanded, "expanded"},
  }};
};

template <>
struct veltra::core::EnumMembers<veltra::persistence::ActionType> {
  using E = veltra::persistence::ActionType;
  static constexpr std::string_view name = "ActionType";
  static constexpr std::array<std::pair<E, std::string_view>, 2> members = {{
      {E::screen, "screen"},
      {E::template_, "template"},
  }};
};
