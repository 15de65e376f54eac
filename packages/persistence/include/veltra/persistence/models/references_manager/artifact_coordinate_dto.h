#pragma once
// A coordinate as modules pass it to each other, what finds a coordinate without its identifier, and the
// identifier, name and owner of an artifact as the access objects read them for metadata.

#include <veltra/core/shared/models/date_time.h>
#include <veltra/persistence/tables/references_manager__artifact_coordinates.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace veltra::persistence {

// The optional parts of a new coordinate.
struct ArtifactCoordinateOptions {
  // Zero until the code that inserts the coordinate assigns the real one.
  Tsid id{0};
  core::ArtifactCoordinateType type = core::ArtifactCoordinateType::module;
  std::optional<core::DateTime> creationDate{};  // the clock's time when not given
};

// The coordinate row with value equality that leaves the creation date out.
struct ArtifactCoordinateDto : ArtifactCoordinate {
  // Where new coordinates take their creation date from; tests replace it.
  static std::function<core::DateTime()>& clock();

  ArtifactCoordinateDto(Tsid artifactId, std::string module, std::string moduleArtifactType, std::string path,
                        ArtifactCoordinateOptions options = {});
  explicit ArtifactCoordinateDto(const ArtifactCoordinate& row) : ArtifactCoordinate(row) {}
  static ArtifactCoordinateDto from(const ArtifactCoordinate& row) { return ArtifactCoordinateDto(row); }

  friend bool operator==(const ArtifactCoordinateDto& a, const ArtifactCoordinateDto& b) {
    return a.id == b.id && a.artifactId == b.artifactId && a.module == b.module && a.path == b.path &&
           a.moduleArtifactType == b.moduleArtifactType && a.type == b.type;
  }
  std::size_t hash() const;
};

// What finds a coordinate without its identifier. Compared by identity only.
struct ArtifactCoordinateIdentity {
  Tsid artifactId;
  std::string moduleArtifactType;
  std::string module;
};

// The identifier, name and owner of one artifact.
struct ArtifactMetadataProperties {
  Tsid id;
  std::string name;
  Tsid ownerId;
};

}  // namespace veltra::persistence

template <>
struct std::hash<veltra::persistence::ArtifactCoordinateDto> {
  std::size_t operator()(const veltra::persistence::ArtifactCoordinateDto& d) const noexcept { return d.hash(); }
};
