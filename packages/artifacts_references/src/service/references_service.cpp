#include <set>

#include "veltra/artifacts_references/references.h"

namespace veltra::artifacts_references {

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
}  // namespace

ReferencesService::ReferencesService(std::shared_ptr<ReferencesRepository> repository)
    : repository_(std::move(repository)) {}

Future<ArtifactCoordinateRow> ReferencesService::createArtifactCoordinate(Tsid artifactId, std::string module,
                                                                          std::string moduleArtifactType,
                                                                          std::string path, bool requiresIdentity) {
  return repository_->createArtifactCoordinate(artifactId, std::move(module), std::move(moduleArtifactType),
                                               std::move(path), requiresIdentity);
}

Future<std::vector<ArtifactCoordinateRow>> ReferencesService::getArtifactsCoordinatesByIds(std::vector<Tsid> ids) {
  return repository_->getArtifactsCoordinatesByIds(std::move(ids));
}

Future<ArtifactReferenceDto> ReferencesService::createReference(Tsid destination, Tsid source,
                                                                std::optional<ArtifactReferenceType> type,
                                                                bool requiresIdentity) {
  return repository_->createReference(destination, requiresIdentity, source, type);
}

Future<std::optional<ArtifactReferenceDto>> ReferencesService::getArtifactReferenceById(Tsid id) {
  return repository_->getReference(id);
}

Future<std::vector<ArtifactReferenceDto>> ReferencesService::getReferencesByArtifactCoordinateIdsAsSource(
    std::vector<Tsid> ids) {
  return repository_->getReferencesByArtifactCoordinateIdsAsSource(std::move(ids));
}

Future<std::optional<ArtifactReferenceDto>> ReferencesService::deleteReferenceById(Tsid id) {
  auto repository = repository_;
  std::exception_ptr error;
  try {
    co_return co_await repository->deleteArtifactReferenceById(id);
  } catch (...) {
    error = std::current_exception();
  }
  if (!stillNeeded(error)) std::rethrow_exception(error);
  co_return co_await repository->getReference(id);
}

Future<std::optional<ArtifactReferenceDto>> ReferencesService::deleteReferenceByArtifactCoordinateIds(
    Tsid destination, Tsid source, std::optional<ArtifactReferenceType> type) {
  auto repository = repository_;
  std::exception_ptr error;
  try {
    co_return co_await repository->deleteReferenceByArtifactCoordinateIds(destination, source, type);
  } catch (...) {
    error = std::current_exception();
  }
  if (!stillNeeded(error)) std::rethrow_exception(error);
  co_return co_await repository->getArtifactReferenceBySourceAndDestinationCoordinateIds(destination, source, type);
}

Future<std::map<Tsid, std::vector<ArtifactCoordinateRow>>>
ReferencesService::getArtifactsCoordinatesWithReferencesToArtifactCoordinateIdsAsSources(
    std::vector<Tsid> ids, ArtifactReferenceType type, std::optional<std::string> module) {
  auto repository = repository_;
  std::set<Tsid> given(ids.begin(), ids.end());
  auto refs = co_await repository->getReferencesByArtifactCoordinateIdsAsSource(ids, type);
  std::vector<Tsid> partners;
  std::set<Tsid> seen;
  auto add = [&](Tsid id) {
    if (seen.insert(id).second) partners.push_back(id);
  };
  for (auto& r : refs) {
    if (given.count(r.sourceArtifactCoordinateId)) add(r.destinationArtifactCoordinateId);
    if (given.count(r.destinationArtifactCoordinateId)) add(r.sourceArtifactCoordinateId);
  }
  auto coordinates = co_await repository->getArtifactsCoordinatesByIds(partners);
  std::map<Tsid, ArtifactCoordinateRow> kept;
  for (auto& c : coordinates) {
    if (!module || c.module == *module) kept.emplace(c.id, c);
  }
  std::map<Tsid, std::vector<ArtifactCoordinateRow>> result;
  for (auto& r : refs) {
    if (given.count(r.sourceArtifactCoordinateId)) {
      if (auto it = kept.find(r.destinationArtifactCoordinateId); it != kept.end()) {
        result[r.sourceArtifactCoordinateId].push_back(it->second);
      }
    }
    if (given.count(r.destinationArtifactCoordinateId)) {
      if (auto it = kept.find(r.sourceArtifactCoordinateId); it != kept.end()) {
        result[r.destinationArtifactCoordinateId].push_back(it->second);
      }
    }
  }
  co_return result;
}

Future<std::vector<ArtifactCoordinateRow>> ReferencesService::getDescendantArtifactCoordinates(
    Tsid root, std::string module, std::string moduleArtifactType) {
  auto repository = repository_;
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
  std::vector<ArtifactCoordinateRow> out;
  if (found.empty()) co_return out;
  auto coordinates = co_await repository->getArtifactsCoordinatesByIds(found);
  for (auto& c : coordinates) {
    if (c.module == module && c.moduleArtifactType == moduleArtifactType) out.push_back(c);
  }
  co_return out;
}

}  // namespace veltra::artifacts_references
