#pragma once
// A stand-in module of documents for the benchmarks of modules that link or file other modules' artifacts: every
// coordinate it is asked about is a document named after its id.

#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/persistence/models/references_manager/artifact_coordinate_dto.h"

namespace veltra::bench {

class NamedDocuments : public core::BaseServiceWithArtifacts {
 public:
  std::string moduleName() const override { return "documents"; }
  std::string getModuleShortName(const core::Locale&) const override { return "Documents"; }
  std::vector<std::string> handledArtifactTypes() const override { return {"document"}; }
  core::Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(
      core::ArtifactCoordinateDto c) override {
    return core::Future<std::optional<core::ArtifactMetadata>>::value(metadata(c.id));
  }
  core::Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(
      std::vector<core::ArtifactCoordinateDto> cs) override {
    core::ArtifactMetadataById out;
    for (const auto& c : cs) out.emplace(c.id, metadata(c.id));
    return core::Future<core::ArtifactMetadataById>::value(out);
  }
  core::Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<core::Tsid> ids) override {
    core::ArtifactMetadataById out;
    for (core::Tsid id : ids) out.emplace(id, metadata(id));
    return core::Future<core::ArtifactMetadataById>::value(out);
  }

 protected:
  static core::IconData icon() { return core::IconData{0xe873, "", std::nullopt}; }

 private:
  static core::ArtifactMetadata metadata(core::Tsid id) {
    return core::ArtifactMetadata(id, "Document " + id.toDecimal(), "documents", icon());
  }
};

}  // namespace veltra::bench
