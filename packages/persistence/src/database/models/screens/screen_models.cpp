#include "veltra/persistence/models/screens/screen_models.h"

#include <nlohmann/json.hpp>

#include "veltra/persistence/models/json_model_reading.h"

namespace veltra::persistence {

using namespace json_model;

ScreenMetadata ScreenMetadata::copyWith(std::optional<std::optional<std::int64_t>> newLayout,
                                        std::optional<double> newPadding, std::optional<double> newGap) const {
  ScreenMetadata copy = *this;
  if (newLayout) copy.selectedPredefinedLayout = *newLayout;
  if (newPadding) copy.padding = *newPadding;
  if (newGap) copy.gap = *newGap;
  return copy;
}

namespace {
constexpr std::string_view kMetadataModel = "ScreenMetadata";
constexpr std::string_view kRectModel = "ScreenContainerRect";

// One reading for a JSON object and for flat members, so both give the same values and failures.
template <class Object>
ScreenMetadata readScreenMetadata(const Object& json) {
  constexpr std::string_view model = kMetadataModel;
  ScreenMetadata m;
  m.index = field(model, json, "index", optionalTruncatedInt);
  m.selectedPredefinedLayout = field(model, json, "selectedPredefinedLayout", optionalTruncatedInt);
  m.padding = field(model, json, "padding", requireReal);
  m.gap = field(model, json, "gap", requireReal);
  return m;
}

template <class Object>
ScreenContainerRect readContainerRect(const Object& json) {
  constexpr std::string_view model = kRectModel;
  ScreenContainerRect r;
  r.leftPercentage = field(model, json, "leftPercentage", requireReal);
  r.topPercentage = field(model, json, "topPercentage", requireReal);
  return r;
}
}  // namespace

ScreenMetadata ScreenMetadata::fromJson(const nlohmann::ordered_json& json) {
  requireObject(json, kMetadataModel);
  return readScreenMetadata(json);
}

ScreenMetadata ScreenMetadata::fromFlatJson(const FlatJsonObject& object) { return readScreenMetadata(object); }

nlohmann::ordered_json ScreenMetadata::toJson() const {
  return Json{{"index", optionalToJson(index)},
              {"selectedPredefinedLayout", optionalToJson(selectedPredefinedLayout)},
              {"padding", padding},
              {"gap", gap}};
}

std::string ScreenMetadata::toString() const { return "ScreenMetadata(" + toJson().dump() + ")"; }

ScreenContainerRect ScreenContainerRect::copyWith(std::optional<double> newLeft, std::optional<double> newTop) const {
  return ScreenContainerRect{newLeft.value_or(leftPercentage), newTop.value_or(topPercentage)};
}

ScreenContainerRect ScreenContainerRect::fromJson(const nlohmann::ordered_json& json) {
  requireObject(json, kRectModel);
  return readContainerRect(json);
}

ScreenContainerRect ScreenContainerRect::fromFlatJson(const FlatJsonObject& object) {
  return readContainerRect(object);
}

nlohmann::ordered_json ScreenContainerRect::toJson() const {
  return Json{{"leftPercentage", leftPercentage}, {"topPercentage", topPercentage}};
}

std::string ScreenContainerRect::toString() const { return "ScreenContainerRect(" + toJson().dump() + ")"; }

ArtifactConfiguration ArtifactConfiguration::fromJson(const nlohmann::ordered_json& json) {
  requireObject(json, "ArtifactConfiguration");
  return ArtifactConfiguration{};
}

nlohmann::ordered_json ArtifactConfiguration::toJson() const { return Json::object(); }

}  // namespace veltra::persistence
