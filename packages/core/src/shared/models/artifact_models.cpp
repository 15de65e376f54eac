#include "veltra/core/shared/models/artifact_models.h"

#include <algorithm>

#include "veltra/core/shared/interfaces/module_services.h"

namespace veltra::core {

std::string ActionModel::getName(const Locale& locale) const {
  if (templateNameKey) return *templateNameKey;
  return nameResolver ? nameResolver(locale) : std::string();
}

bool ActionModel::equals(const GenericActionModel& other) const {
  const auto* o = dynamic_cast<const ActionModel*>(&other);
  return o && typeid(*this) == typeid(other) && artifactCoordinateId == o->artifactCoordinateId &&
         templateNameKey == o->templateNameKey && icon == o->icon && artifactIcon == o->artifactIcon &&
         actionType == o->actionType && actionIdentifier == o->actionIdentifier;
}

bool ActionFactory::hasAction(const std::string& actionId) const {
  const auto& ids = allActionIds();
  return std::find(ids.begin(), ids.end(), actionId) != ids.end();
}

ActionModel ActionFactory::createAction(const std::string& actionId, Tsid artifactCoordinateId,
                                        const std::optional<MetadataMap>& parameters) const {
  if (!hasAction(actionId)) throw std::invalid_argument("Unknown action: " + actionId);
  return makeAction(actionId, artifactCoordinateId, parameters);
}

ActionsByType ActionFactory::createAllActions(Tsid artifactCoordinateId) const {
  ActionsByType byType;
  for (const auto& id : allActionIds()) {
    ActionModel action = makeAction(id, artifactCoordinateId, std::nullopt);
    auto type = action.actionType;
    byType[type].push_back(std::move(action));
  }
  return byType;
}

std::pair<Tsid, ActionsByType> ServiceWithActionsAvailableForExternalModules::getActionsByArtifactCoordinateIdAndFactory(
    Tsid coordinateId, const ActionFactory* factory, const std::optional<std::string>& actionId) {
  if (!factory) return {coordinateId, {}};
  if (!actionId) return {coordinateId, factory->createAllActions(coordinateId)};
  if (!factory->hasAction(*actionId)) return {coordinateId, {}};
  ActionModel action = factory->createAction(*actionId, coordinateId);
  auto type = action.actionType;
  ActionsByType one;
  one[type].push_back(std::move(action));
  return {coordinateId, std::move(one)};
}

}  // namespace veltra::core
