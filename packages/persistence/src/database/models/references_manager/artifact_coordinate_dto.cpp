#include "veltra/persistence/models/references_manager/artifact_coordinate_dto.h"

namespace veltra::persistence {

namespace {
std::size_t combine(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
}  // namespace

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
  h = combine(h, std::hash<Tsid>{}(artifactId));
  h = combine(h, std::hash<std::string>{}(module));
  h = combine(h, std::hash<std::string>{}(path));
  h = combine(h, std::hash<std::string>{}(moduleArtifactType));
  h = combine(h, static_cast<std::size_t>(type));
  return h;
}

}  // namespace veltra::persistence
