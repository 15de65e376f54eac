#include "veltra/persistence/models/references_manager/artifact_coordinate_dto.h"

#include "helpers.h"

namespace veltra::persistence {

std::function<core::DateTime()>& ArtifactCoordinateDto::clock() {
  static std::function<core::DateTime()> now = [] { return core::currentDateTime(); };
  return now;
}

ArtifactCoordinateDto::ArtifactCoordinateDto(Tsid artifactId, std::string module, std::string moduleArtifactType,
                                             std::string path, ArtifactCoordinateOptions options)
    : ArtifactCoordinate{options.id,
                         options.creationDate ? *options.creationDate : clock()(),
                         std::move(path),
                         std::move(module),
                         std::move(moduleArtifactType),
                         options.type,
                         artifactId} {}

std::size_t ArtifactCoordinateDto::hash() const {
  std::size_t h = std::hash<Tsid>{}(id);
  h = hashCombine(h, std::hash<Tsid>{}(artifactId));
  h = hashCombine(h, std::hash<std::string>{}(module));
  h = hashCombine(h, std::hash<std::string>{}(path));
  h = hashCombine(h, std::hash<std::string>{}(moduleArtifactType));
  h = hashCombine(h, static_cast<std::size_t>(type));
  return h;
}

}  // namespace veltra::persistence
