#include "veltra/persistence/database/repository/base_repository.h"

namespace veltra::persistence {

BaseRepository::~BaseRepository() = default;

std::optional<Tsid> artifactBeingCreated() {
  return platform::async::Zone::current()->get<Tsid>(kArtifactBeingCreatedKey);
}

BaseRepository::BaseRepository(std::shared_ptr<DatabaseExecutor> executor, ArtifactOwnersLookup owners,
                               platform::locator::Locator* mainLocator)
    : executor(std::move(executor)), owners_(std::move(owners)), mainLocator_(mainLocator) {}

Future<std::vector<LivenessCoordinate>> BaseRepository::sourceCoordinatesByDestinationArtifactId(
    std::shared_ptr<DatabaseHandle> db, Tsid artifactId) {
  auto rows = co_await db->select(
      "SELECT s.id AS id, s.artifact_id AS artifact_id, s.module AS module, s.module_artifact_type AS "
      "module_artifact_type FROM references_manager__artifact_references r JOIN references_manager__artifact_coordinates "
      "s ON s.id = r.source_artifact_coordinate_id JOIN references_manager__artifact_coordinates d ON d.id = "
      "r.destination_artifact_coordinate_id WHERE d.artifact_id = ?",
      sqlArgs(artifactId.toLong()));
  std::vector<LivenessCoordinate> out;
  for (auto& row : rows.rows) {
    out.push_back(LivenessCoordinate{Tsid(row.integer("id").value_or(0)), Tsid(row.integer("artifact_id").value_or(0)),
                                     row.text("module").value_or(""), row.text("module_artifact_type").value_or("")});
  }
  co_return out;
}

namespace {
// Takes what it reads by value: the repository that asked may go while the reads wait.
Future<void> refuseWhileReferenced(std::shared_ptr<DatabaseExecutor> executor, ArtifactOwnersLookup ownersLookup,
                                   platform::locator::Locator* mainLocator, Tsid artifactId) {
  std::function<Future<std::vector<LivenessCoordinate>>(std::shared_ptr<DatabaseHandle>)> read =
      [artifactId](std::shared_ptr<DatabaseHandle> db) {
        return BaseRepository::sourceCoordinatesByDestinationArtifactId(db, artifactId);
      };
  auto sources = co_await executor->select<std::vector<LivenessCoordinate>>(std::move(read));
  std::vector<std::shared_ptr<ArtifactOwner>> owners;
  if (ownersLookup) {
    owners = ownersLookup();
  } else if (mainLocator) {
    owners = ownersFromLocator(*mainLocator);
  }
  auto resolving = ArtifactLivenessResolver::resolve(std::move(sources), std::move(owners));
  auto liveness = co_await resolving;
  for (auto& [id, state] : liveness) {
    if (state != ArtifactLiveness::deleted) throw ArtifactHasReferencesException();
  }
}
}  // namespace

Future<void> BaseRepository::refuseWhileStillReferenced(Tsid artifactId) {
  return refuseWhileReferenced(executor, owners_, mainLocator_, artifactId);
}

}  // namespace veltra::persistence
