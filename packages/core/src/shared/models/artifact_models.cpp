#include "veltra/core/shared/models/artifact_models.h"

#include <algorithm>

#include "veltra/core/shared/interfaces/module_services.h"

namespace veltra::core {

ArtifactMetadata::ArtifactMetadata(Tsid artifactCoordinateId, std::string name, std::string module, IconData icon,
                                   std::optional<Tsid> ownerId, std::optional<DateTime> creationDate)
    : artifactCoordinateId_(artifactCoordinateId),
      name_(std::move(name)),
      module_(std::move(module)),
      icon_(std::move(icon)),
      ownerId_(ownerId),
      creationDate_(creationDate) {}

ArtifactMetadata::ArtifactMetadata(const ArtifactMetadata&) = default;
ArtifactMetadata::ArtifactMetadata(ArtifactMetadata&&) noexcept = default;
ArtifactMetadata& ArtifactMetadata::operator=(const ArtifactMetadata&) = default;
ArtifactMetadata& ArtifactMetadata::operator=(ArtifactMetadata&&) noexcept = default;
ArtifactMetadata::~ArtifactMetadata() = default;

ArtifactMetadata ArtifactMetadata::withMetadata(std::optional<MetadataMap> metadata) const {
  ArtifactMetadata copy = *this;
  copy.metadata_ = std::move(metadata);
  return copy;
}

bool operator==(const ArtifactMetadata&, const ArtifactMetadata&) = default;

GenericActionModel::GenericActionModel(IconData icon, IconData artifactIcon, ArtifactActionType actionType,
                                       std::string actionIdentifier, NameResolver nameResolver, ActionCallback callback)
    : icon(std::move(icon)),
      artifactIcon(std::move(artifactIcon)),
      actionType(actionType),
      actionIdentifier(std::move(actionIdentifier)),
      nameResolver(std::move(nameResolver)),
      callback(std::move(callback)) {}

GenericActionModel::GenericActionModel(const GenericActionModel&) = default;
GenericActionModel& GenericActionModel::operator=(const GenericActionModel&) = default;
GenericActionModel::~GenericActionModel() = default;

bool GenericActionModel::equals(const GenericActionModel& other) const {
  return typeid(*this) == typeid(other) && icon == other.icon && actionType == other.actionType &&
         actionIdentifier == other.actionIdentifier;
}

ActionModel::ActionModel(IconData icon, IconData artifactIcon, ArtifactActionType actionType, std::string actionIdentifier,
                         NameResolver nameResolver, ActionCallback callback, std::optional<Tsid> artifactCoordinateId,
                         std::optional<std::string> templateNameKey)
    : GenericActionModel(std::move(icon), std::move(artifactIcon), actionType, std::move(actionIdentifier),
                         std::move(nameResolver), std::move(callback)),
      artifactCoordinateId(artifactCoordinateId),
      templateNameKey(std::move(templateNameKey)) {}

ActionModel::ActionModel(const ActionModel&) = default;
ActionModel& ActionModel::operator=(const ActionModel&) = default;
ActionModel::~ActionModel() = default;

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
