#include <algorithm>
#include <iterator>
#include <set>
#include <typeindex>

#include "veltra/artifacts_references/references.h"
#include "veltra/persistence/data_sources/filters/dynamic_filter_resolver.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::artifacts_references {

using core::ArtifactMetadata;
using core::ArtifactMetadataById;
using core::BaseServiceWithArtifacts;
using core::ServiceWithActionsAvailableForExternalModules;
using platform::locator::Locator;
using platform::locator::LocatorStateError;

namespace {

// The engine's extended code for a failed foreign-key constraint.
constexpr int kForeignKeyConstraintFailed = 787;

bool stillNeeded(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const persistence::SqlError& e) {
    return e.code() == kForeignKeyConstraintFailed;
  } catch (...) {
    return false;
  }
}

std::vector<ArtifactCoordinateDto> dtos(const std::vector<ArtifactCoordinate>& rows) {
  std::vector<ArtifactCoordinateDto> out;
  out.reserve(rows.size());
  for (auto& r : rows) out.push_back(ArtifactCoordinateDto::from(r));
  return out;
}

std::optional<ArtifactCoordinateDto> dto(const std::optional<ArtifactCoordinate>& row) {
  if (!row) return std::nullopt;
  return ArtifactCoordinateDto::from(*row);
}

// Every registered service of the type; none when nothing is registered.
template <class T>
std::vector<std::shared_ptr<T>> allRegistered(Locator* locator) {
  if (!locator) return {};
  try {
    return locator->template getAll<T>();
  } catch (const LocatorStateError&) {
    return {};
  }
}

// A registered service with the module and types it handles, asked once per lookup instead of once per coordinate.
template <class Service>
struct Handling {
  std::shared_ptr<Service> service;
  std::string module;
  std::vector<std::string> types;
  bool handles(const ArtifactCoordinate& coordinate) const {
    return module == coordinate.module &&
           std::find(types.begin(), types.end(), coordinate.moduleArtifactType) != types.end();
  }
};

template <class Service>
std::vector<Handling<Service>> handling(std::vector<std::shared_ptr<Service>> services) {
  std::vector<Handling<Service>> out;
  out.reserve(services.size());
  for (auto& s : services) {
    std::string module = s->moduleName();
    std::vector<std::string> types = s->handledArtifactTypes();
    out.push_back(Handling<Service>{std::move(s), std::move(module), std::move(types)});
  }
  return out;
}

Future<std::vector<ArtifactCoordinateDto>> coordinatesByIds(std::shared_ptr<ReferencesRepository> repository,
                                                            std::vector<Tsid> ids) {
  auto rows = co_await repository->getArtifactsCoordinatesByIds(std::move(ids));
  co_return dtos(rows);
}

Future<std::optional<ArtifactCoordinateDto>> oneCoordinate(Future<std::optional<ArtifactCoordinate>> reading) {
  auto row = co_await std::move(reading);
  co_return dto(row);
}

Future<std::vector<ArtifactCoordinateDto>> manyCoordinates(Future<std::vector<ArtifactCoordinate>> reading) {
  auto rows = co_await std::move(reading);
  co_return dtos(rows);
}

Future<ArtifactCoordinateDto> createdCoordinate(Future<ArtifactCoordinate> creating) {
  auto row = co_await std::move(creating);
  co_return ArtifactCoordinateDto::from(row);
}

Future<std::optional<ArtifactReferenceDto>> deleteById(std::shared_ptr<ReferencesRepository> repository, Tsid id) {
  std::exception_ptr error;
  try {
    co_return co_await repository->deleteArtifactReferenceById(id);
  } catch (...) {
    error = std::current_exception();
  }
  if (!stillNeeded(error)) std::rethrow_exception(error);
  co_return co_await repository->getReference(id);
}

Future<std::optional<ArtifactReferenceDto>> deleteByCoordinates(std::shared_ptr<ReferencesRepository> repository,
                                                                Tsid destination, Tsid source,
                                                                std::optional<ArtifactReferenceType> type) {
  std::exception_ptr error;
  try {
    co_return co_await repository->deleteReferenceByArtifactCoordinateIds(destination, source, type);
  } catch (...) {
    error = std::current_exception();
  }
  if (!stillNeeded(error)) std::rethrow_exception(error);
  co_return co_await repository->getArtifactReferenceBySourceAndDestinationCoordinateIds(destination, source, type);
}

template <class Coordinates>
Future<ArtifactMetadataById> metadataOfCoordinates(Locator* locator, Coordinates coordinates) {
  auto services = handling(allRegistered<BaseServiceWithArtifacts>(locator));
  // Every question is asked before any answer is awaited.
  std::vector<Future<std::optional<ArtifactMetadata>>> asked;
  asked.reserve(coordinates.size());
  for (auto& coordinate : coordinates) {
    std::shared_ptr<BaseServiceWithArtifacts> only;
    int matching = 0;
    for (auto& service : services) {
      if (service.handles(coordinate)) {
        ++matching;
        only = service.service;
      }
    }
    // Two services claiming one type cannot both be right: the coordinate gets none.
    if (matching != 1) continue;
    asked.push_back(only->getArtifactMetadataByCoordinate(ArtifactCoordinateDto::from(coordinate)));
  }
  // Answers given already are taken as they are, without a turn of the loop each; the first failure in the
  // questions' order fails the lookup once every answer is in.
  ArtifactMetadataById out;
  std::exception_ptr failed;
  for (auto& question : asked) {
    try {
      std::optional<ArtifactMetadata> answer;
      if (question.isCompleted()) {
        answer = std::move(question.result());
      } else {
        answer = co_await question;
      }
      if (answer && !failed) out.insert_or_assign(answer->artifactCoordinateId(), std::move(*answer));
    } catch (...) {
      if (!failed) failed = std::current_exception();
    }
  }
  if (failed) std::rethrow_exception(failed);
  co_return out;
}

Future<ArtifactMetadataById> metadataOf(std::shared_ptr<ReferencesRepository> repository, Locator* locator,
                                        std::vector<Tsid> ids) {
  auto coordinates = co_await repository->getArtifactsCoordinatesByIds(std::move(ids));
  co_return co_await metadataOfCoordinates(locator, std::move(coordinates));
}

Future<std::map<Tsid, std::vector<ArtifactCoordinateDto>>> linkedCoordinates(
    std::shared_ptr<ReferencesRepository> repository, std::vector<Tsid> ids, ArtifactReferenceType type,
    std::optional<std::string> module) {
  auto refs = co_await repository->getReferencesByArtifactCoordinateIdsAsSource(ids, type);
  std::vector<Tsid> given(ids.begin(), ids.end());
  std::sort(given.begin(), given.end());
  std::vector<std::pair<Tsid, Tsid>> ends;
  ends.reserve(refs.size());
  std::vector<Tsid> partners;
  for (const auto& r : refs) {
    ends.emplace_back(r.sourceArtifactCoordinateId, r.destinationArtifactCoordinateId);
    partners.push_back(r.destinationArtifactCoordinateId);
    if (std::binary_search(given.begin(), given.end(), r.destinationArtifactCoordinateId)) {
      partners.push_back(r.sourceArtifactCoordinateId);
    }
  }
  // Each partner once; the coordinates come back by id, whatever order they are asked in.
  std::sort(partners.begin(), partners.end());
  partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
  auto coordinates = co_await repository->getArtifactsCoordinatesByIds(partners);
  co_return linkedCoordinatesOf(ids, ends, coordinates, module);
}

Future<std::vector<ArtifactCoordinateDto>> descendants(std::shared_ptr<ReferencesRepository> repository, Tsid root,
                                                       std::string module, std::string moduleArtifactType) {
  std::set<Tsid> visited{root};
  std::vector<Tsid> found;
  std::vector<Tsid> frontier{root};
  while (!frontier.empty()) {
    auto refs = co_await repository->getReferencesByArtifactCoordinateIdsAsSource(frontier);
    std::vector<Tsid> next;
    for (auto& r : refs) {
      if (visited.insert(r.destinationArtifactCoordinateId).second) {
        found.push_back(r.destinationArtifactCoordinateId);
        next.push_back(r.destinationArtifactCoordinateId);
      }
    }
    frontier = std::move(next);
  }
  std::vector<ArtifactCoordinateDto> out;
  if (found.empty()) co_return out;
  auto coordinates = co_await repository->getArtifactsCoordinatesByIds(found);
  for (auto& c : coordinates) {
    if (c.module == module && c.moduleArtifactType == moduleArtifactType) out.push_back(ArtifactCoordinateDto::from(c));
  }
  co_return out;
}

template <class Coordinates>
Future<ArtifactsAndModulesActions> actionsOfCoordinates(Locator* locator, Coordinates coordinates,
                                                        std::optional<std::string> actionIdentifier) {
  ArtifactsAndModulesActions out;
  if (coordinates.empty()) co_return out;
  auto services = handling(allRegistered<ServiceWithActionsAvailableForExternalModules>(locator));
  if (services.empty()) co_return out;

  struct Group {
    std::shared_ptr<ServiceWithActionsAvailableForExternalModules> service;
    std::string module;  // of the group's first coordinate
    std::vector<Tsid> ids;
  };
  std::vector<Group> groups;
  for (auto& coordinate : coordinates) {
    auto service = std::find_if(services.begin(), services.end(), [&](auto& s) { return s.handles(coordinate); });
    if (service == services.end()) continue;
    auto group = std::find_if(groups.begin(), groups.end(), [&](auto& g) { return g.service == service->service; });
    if (group == groups.end()) {
      groups.push_back(Group{service->service, coordinate.module, {}});
      group = std::prev(groups.end());
    }
    group->ids.push_back(coordinate.id);
  }

  // A class registered under several names offers its module actions once.
  std::set<std::type_index> asked;
  for (auto& group : groups) {
    auto asking = group.service->getArtifactsActions(actionIdentifier, group.ids);
    auto actions = co_await std::move(asking);
    for (auto& [id, byType] : actions) out.artifacts.insert_or_assign(id, std::move(byType));
    auto& service = *group.service;
    if (asked.insert(std::type_index(typeid(service))).second) {
      auto listing = group.service->getModuleActions();
      auto moduleActions = co_await std::move(listing);
      auto& list = out.modules[group.module];
      list.insert(list.end(), moduleActions.begin(), moduleActions.end());
    }
  }
  co_return out;
}

Future<ArtifactsAndModulesActions> actionsOf(std::shared_ptr<ReferencesRepository> repository, Locator* locator,
                                             std::vector<Tsid> ids, std::optional<std::string> actionIdentifier) {
  auto coordinates = co_await repository->getArtifactsCoordinatesByIds(std::move(ids));
  co_return co_await actionsOfCoordinates(locator, std::move(coordinates), std::move(actionIdentifier));
}

std::vector<Tsid> idsOf(const std::vector<ArtifactCoordinateDto>& coordinates) {
  std::vector<Tsid> ids;
  ids.reserve(coordinates.size());
  for (const auto& c : coordinates) ids.push_back(c.id);
  return ids;
}

Future<std::vector<core::ActionModel>> moduleActionsOf(Locator* locator, platform::logging::Logger logger,
                                                       std::string module) {
  auto name = ServiceWithActionsAvailableForExternalModules::getInstanceNameForModuleName(module);
  if (!locator || !locator->isRegistered<ServiceWithActionsAvailableForExternalModules>(name)) {
    logger.severe("Service with actions not found for module " + module);
    co_return std::vector<core::ActionModel>{};
  }
  auto service = locator->get<ServiceWithActionsAvailableForExternalModules>(name);
  auto listing = service->getModuleActions();
  co_return co_await std::move(listing);
}

}  // namespace

std::map<Tsid, std::vector<ArtifactCoordinateDto>> linkedCoordinatesOf(const std::vector<Tsid>& ids,
                                                                       const std::vector<std::pair<Tsid, Tsid>>& references,
                                                                       const std::vector<ArtifactCoordinate>& partners,
                                                                       const std::optional<std::string>& module) {
  // Sorted ids instead of a tree of them: a slice holds thousands.
  std::vector<Tsid> given(ids.begin(), ids.end());
  std::sort(given.begin(), given.end());
  auto isGiven = [&given](Tsid id) { return std::binary_search(given.begin(), given.end(), id); };
  std::map<Tsid, ArtifactCoordinateDto> kept;
  for (const auto& c : partners) {
    if (!module || c.module == *module) kept.emplace(c.id, ArtifactCoordinateDto::from(c));
  }
  std::map<Tsid, std::vector<ArtifactCoordinateDto>> result;
  if (kept.empty()) return result;
  for (const auto& [source, destination] : references) {
    if (!isGiven(source)) continue;
    if (auto it = kept.find(destination); it != kept.end()) result[source].push_back(it->second);
    if (isGiven(destination)) {
      if (auto it = kept.find(source); it != kept.end()) result[destination].push_back(it->second);
    }
  }
  return result;
}

Future<std::map<Tsid, Tsid>> ReferencesService::getArtifactCoordinateIdsOfArtifacts(std::string module,
                                                                              std::string moduleArtifactType,
                                                                              std::vector<Tsid> artifactIds) {
  std::vector<ArtifactCoordinateIdentity> identities;
  std::set<Tsid> seen;
  for (auto id : artifactIds) {
    if (seen.insert(id).second) identities.push_back({id, moduleArtifactType, module});
  }
  auto found = co_await getArtifactCoordinates(std::move(identities));
  std::map<Tsid, Tsid> out;
  for (const auto& c : found) out.emplace(c.artifactId, c.id);
  co_return out;
}

ReferencesServiceImplementation::ReferencesServiceImplementation(std::shared_ptr<ReferencesRepository> repository,
                                                                 Locator* mainLocator, platform::logging::Logger logger)
    : repository_(std::move(repository)), locator_(mainLocator), logger_(std::move(logger)) {}

Future<ArtifactCoordinateDto> ReferencesServiceImplementation::createArtifactCoordinate(Tsid artifactId,
                                                                                        std::string module,
                                                                                        std::string moduleArtifactType,
                                                                                        std::string path,
                                                                                        bool requiresIdentity) {
  return createdCoordinate(repository_->createArtifactCoordinate(artifactId, std::move(module),
                                                                 std::move(moduleArtifactType), std::move(path),
                                                                 requiresIdentity));
}

Future<std::optional<ArtifactCoordinateDto>> ReferencesServiceImplementation::getArtifactCoordinateById(Tsid id) {
  return oneCoordinate(repository_->getArtifactCoordinateById(id));
}

Future<std::vector<ArtifactCoordinateDto>> ReferencesServiceImplementation::getArtifactsCoordinatesByIds(
    std::vector<Tsid> ids) {
  return coordinatesByIds(repository_, std::move(ids));
}

Future<std::optional<ArtifactCoordinateDto>> ReferencesServiceImplementation::getArtifactCoordinate(
    ArtifactCoordinateIdentity identity) {
  return oneCoordinate(repository_->getArtifactCoordinate(std::move(identity)));
}

Future<std::vector<ArtifactCoordinateDto>> ReferencesServiceImplementation::getArtifactCoordinates(
    std::vector<ArtifactCoordinateIdentity> identities) {
  return manyCoordinates(repository_->getArtifactCoordinates(std::move(identities)));
}

Future<std::map<Tsid, Tsid>> ReferencesServiceImplementation::getArtifactCoordinateIdsOfArtifacts(
    std::string module, std::string moduleArtifactType, std::vector<Tsid> artifactIds) {
  return repository_->getArtifactCoordinateIdsOfArtifacts(std::move(module), std::move(moduleArtifactType),
                                                          std::move(artifactIds));
}

Future<std::vector<ArtifactCoordinateDto>> ReferencesServiceImplementation::getArtifactCoordinatesByModuleAndType(
    std::string moduleArtifactType, std::string module) {
  return manyCoordinates(repository_->getArtifactCoordinatesByModuleAndType(std::move(moduleArtifactType),
                                                                            std::move(module)));
}

Future<std::optional<ArtifactCoordinateDto>> ReferencesServiceImplementation::deleteArtifactCoordinateByArtifactId(
    ArtifactCoordinateIdentity identity) {
  return oneCoordinate(repository_->deleteArtifactCoordinateByArtifactId(std::move(identity)));
}

Future<ArtifactMetadataById> ReferencesServiceImplementation::getArtifactMetadataByArtifactCoordinateIds(
    std::vector<Tsid> ids) {
  return metadataOf(repository_, locator_, std::move(ids));
}

Future<ArtifactMetadataById> ReferencesServiceImplementation::getArtifactMetadataOfCoordinates(
    std::vector<ArtifactCoordinateDto> coordinates) {
  return metadataOfCoordinates(locator_, std::move(coordinates));
}

Future<ArtifactMetadataById> ReferencesService::getArtifactMetadataOfCoordinates(
    std::vector<ArtifactCoordinateDto> coordinates) {
  return getArtifactMetadataByArtifactCoordinateIds(idsOf(coordinates));
}

Future<std::map<Tsid, std::vector<ArtifactCoordinateDto>>>
ReferencesServiceImplementation::getArtifactsCoordinatesWithReferencesToArtifactCoordinateIdsAsSources(
    std::vector<Tsid> ids, ArtifactReferenceType type, std::optional<std::string> module) {
  return linkedCoordinates(repository_, std::move(ids), type, std::move(module));
}

Future<std::map<Tsid, std::vector<ArtifactCoordinateDto>>>
ReferencesServiceImplementation::getArtifactsCoordinatesAssociatedWithArtifactCoordinateIds(std::vector<Tsid> ids,
                                                                                            std::string module) {
  return linkedCoordinates(repository_, std::move(ids), ArtifactReferenceType::association, std::move(module));
}

Future<std::vector<ArtifactCoordinateDto>> ReferencesServiceImplementation::getDescendantArtifactCoordinates(
    Tsid root, std::string module, std::string moduleArtifactType) {
  return descendants(repository_, root, std::move(module), std::move(moduleArtifactType));
}

Future<ArtifactReferenceDto> ReferencesServiceImplementation::createReference(Tsid destination, Tsid source,
                                                                              std::optional<ArtifactReferenceType> type,
                                                                              bool requiresIdentity) {
  return repository_->createReference(destination, requiresIdentity, source, type);
}

Future<std::vector<ArtifactReferenceDto>> ReferencesServiceImplementation::createReferences(
    std::vector<Tsid> destinations, Tsid source, std::optional<ArtifactReferenceType> type, bool requiresIdentity) {
  return repository_->createReferences(std::move(destinations), requiresIdentity, source, type);
}

namespace {
Future<std::vector<ArtifactReferenceDto>> createOneByOne(ReferencesService* service, std::vector<Tsid> destinations,
                                                         Tsid source, std::optional<ArtifactReferenceType> type,
                                                         bool requiresIdentity) {
  std::vector<ArtifactReferenceDto> out;
  for (Tsid d : destinations) out.push_back(co_await service->createReference(d, source, type, requiresIdentity));
  co_return out;
}
}  // namespace

Future<std::vector<ArtifactReferenceDto>> ReferencesService::createReferences(std::vector<Tsid> destinations, Tsid source,
                                                                              std::optional<ArtifactReferenceType> type,
                                                                              bool requiresIdentity) {
  return createOneByOne(this, std::move(destinations), source, type, requiresIdentity);
}

namespace {
Future<std::vector<CreatedCoordinateWithReference>> createCoordinatesOneByOne(ReferencesService* service,
                                                                            std::vector<NewCoordinateWithReference> items,
                                                                            bool requiresIdentity) {
  std::vector<CreatedCoordinateWithReference> out;
  out.reserve(items.size());
  for (auto& item : items) {
    auto creating = service->createArtifactCoordinate(item.artifactId, item.module, item.moduleArtifactType, item.path,
                                                      requiresIdentity);
    auto coordinate = co_await creating;
    CreatedCoordinateWithReference made{std::move(coordinate), std::nullopt};
    if (item.destination) {
      auto referencing = service->createReference(*item.destination, made.coordinate.id, item.type, requiresIdentity);
      made.reference = co_await referencing;
    }
    out.push_back(std::move(made));
  }
  co_return out;
}

Future<std::vector<CreatedCoordinateWithReference>> createdWithReferences(
    Future<std::vector<std::pair<ArtifactCoordinate, std::optional<ArtifactReferenceDto>>>> creating) {
  auto rows = co_await std::move(creating);
  std::vector<CreatedCoordinateWithReference> out;
  out.reserve(rows.size());
  for (auto& [coordinate, reference] : rows) {
    out.push_back(CreatedCoordinateWithReference{ArtifactCoordinateDto::from(coordinate), std::move(reference)});
  }
  co_return out;
}
}  // namespace

Future<std::vector<CreatedCoordinateWithReference>> ReferencesService::createArtifactCoordinatesWithReferences(
    std::vector<NewCoordinateWithReference> items, bool requiresIdentity) {
  return createCoordinatesOneByOne(this, std::move(items), requiresIdentity);
}

Future<std::vector<CreatedCoordinateWithReference>>
ReferencesServiceImplementation::createArtifactCoordinatesWithReferences(std::vector<NewCoordinateWithReference> items,
                                                                         bool requiresIdentity) {
  return createdWithReferences(repository_->createArtifactCoordinatesWithReferences(std::move(items), requiresIdentity));
}

Future<std::optional<ArtifactReferenceDto>> ReferencesServiceImplementation::getArtifactReferenceById(Tsid id) {
  return repository_->getReference(id);
}

Future<std::vector<ArtifactReferenceDto>> ReferencesServiceImplementation::getReferences(std::vector<Tsid> ids) {
  return repository_->getReferences(std::move(ids));
}

Future<std::vector<ArtifactReferenceDto>> ReferencesServiceImplementation::getReferencesByArtifactCoordinateId(
    Tsid coordinateId) {
  return repository_->getReferencesByArtifactCoordinateId(coordinateId);
}

Future<std::vector<ArtifactReferenceDto>> ReferencesServiceImplementation::getReferencesByArtifactId(
    ArtifactCoordinateIdentity identity) {
  return repository_->getReferencesByArtifactId(std::move(identity));
}

Future<std::vector<ArtifactReferenceDto>> ReferencesServiceImplementation::getReferencesByArtifactsIds(
    std::vector<ArtifactCoordinateIdentity> identities) {
  return repository_->getReferencesByArtifactsIds(std::move(identities));
}

Future<std::vector<ArtifactReferenceDto>> ReferencesServiceImplementation::getReferencesByArtifactCoordinateIdsAsSource(
    std::vector<Tsid> ids) {
  return repository_->getReferencesByArtifactCoordinateIdsAsSource(std::move(ids));
}

Future<std::optional<ArtifactReferenceDto>>
ReferencesServiceImplementation::getArtifactReferenceBySourceAndDestinationCoordinateIds(
    Tsid destination, Tsid source, std::optional<ArtifactReferenceType> type) {
  return repository_->getArtifactReferenceBySourceAndDestinationCoordinateIds(destination, source, type);
}

Future<std::optional<ArtifactReferenceDto>> ReferencesServiceImplementation::deleteReferenceById(Tsid id) {
  return deleteById(repository_, id);
}

Future<std::optional<ArtifactReferenceDto>> ReferencesServiceImplementation::deleteReferenceByArtifactCoordinateIds(
    Tsid destination, Tsid source, std::optional<ArtifactReferenceType> type) {
  return deleteByCoordinates(repository_, destination, source, type);
}

Future<ArtifactsAndModulesActions> ReferencesServiceImplementation::getActionsForArtifactCoordinatesIds(
    std::vector<Tsid> ids, std::optional<std::string> actionIdentifier) {
  return actionsOf(repository_, locator_, std::move(ids), std::move(actionIdentifier));
}

Future<ArtifactsAndModulesActions> ReferencesServiceImplementation::getActionsForArtifactCoordinates(
    std::vector<ArtifactCoordinateDto> coordinates, std::optional<std::string> actionIdentifier) {
  return actionsOfCoordinates(locator_, std::move(coordinates), std::move(actionIdentifier));
}

Future<ArtifactsAndModulesActions> ReferencesService::getActionsForArtifactCoordinates(
    std::vector<ArtifactCoordinateDto> coordinates, std::optional<std::string> actionIdentifier) {
  return getActionsForArtifactCoordinatesIds(idsOf(coordinates), std::move(actionIdentifier));
}

Future<std::vector<core::ActionModel>> ReferencesServiceImplementation::getModuleActions(std::string module) {
  return moduleActionsOf(locator_, logger_, std::move(module));
}

namespace {

// The references that data-view filters keep to the artifacts their resolved values use, in the local database.
class FilterReferenceResolver final : public persistence::data_sources::DynamicFilterReferenceResolver {
 public:
  explicit FilterReferenceResolver(std::shared_ptr<detail::ReferencesRepository> repository)
      : repository_(std::move(repository)) {}
  Future<Tsid> createReference(Tsid destinationCoordinateId, Tsid sourceCoordinateId, bool requiresIdentity) override {
    return repository_->createReference(destinationCoordinateId, requiresIdentity, sourceCoordinateId);
  }
  Future<void> deleteReference(Tsid referenceId) override { return repository_->deleteReference(referenceId); }
  Future<std::optional<Tsid>> destinyCoordinateByReferenceId(Tsid referenceId) override {
    return repository_->destinyCoordinateByReferenceId(referenceId);
  }

 private:
  std::shared_ptr<detail::ReferencesRepository> repository_;
};

}  // namespace

void registerPackage(Locator& mainLocator, IdGenerator ids) {
  // Made on first use: the database side registers after this package.
  Locator* locator = &mainLocator;
  if (!ids) ids = windowIdGenerator(mainLocator);
  mainLocator.registerLazySingleton<persistence::data_sources::DynamicFilterReferenceResolver>(
      [locator, ids]() -> std::shared_ptr<persistence::data_sources::DynamicFilterReferenceResolver> {
        auto executor = std::make_shared<persistence::DatabaseExecutor>(true, persistence::locatorPersistence(*locator));
        return std::make_shared<FilterReferenceResolver>(
            std::make_shared<detail::ReferencesRepository>(std::move(executor), ids));
      });
  auto repository = ReferencesRepository::instance(mainLocator, std::move(ids));
  std::shared_ptr<ReferencesService> service =
      std::make_shared<ReferencesServiceImplementation>(repository, &mainLocator);
  mainLocator.registerSingleton<ReferencesService>(service);
  std::weak_ptr<ReferencesService> weak = service;
  mainLocator.registerFactoryParam<Future<ArtifactCoordinateDto>, ArtifactCoordinateDto, bool>(
      [weak](ArtifactCoordinateDto coordinate, bool requiresIdentity) {
        auto references = weak.lock();
        if (!references) throw LocatorStateError("The references service is gone");
        return std::make_shared<Future<ArtifactCoordinateDto>>(references->createArtifactCoordinate(
            coordinate.artifactId, coordinate.module, coordinate.moduleArtifactType, coordinate.path,
            requiresIdentity));
      },
      persistence::kCreateArtifactCoordinateName);
}

}  // namespace veltra::artifacts_references
