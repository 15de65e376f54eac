// The asset library as far as the match-analysis module asks it in benchmarks: every coordinate is one video.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "veltra/assets_manager/assets_service.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::bench {

namespace async = veltra::platform::async;
using veltra::platform::tsid::Tsid;

class OneVideo final : public veltra::assets_manager::AssetsManagerServiceInterface {
 public:
  using AssetDto = veltra::assets_manager::AssetDto;
  std::string moduleName() const override { return "assets_manager"; }
  std::string getModuleShortName(const veltra::core::Locale&) const override { return "Assets"; }
  std::vector<std::string> handledArtifactTypes() const override { return {"asset"}; }
  async::Future<std::optional<veltra::core::ArtifactMetadata>> getArtifactMetadataByCoordinate(
      veltra::core::ArtifactCoordinateDto) override {
    return async::Future<std::optional<veltra::core::ArtifactMetadata>>::value(std::nullopt);
  }
  async::Future<veltra::core::ArtifactMetadataById> getArtifactMetadataByCoordinates(
      std::vector<veltra::core::ArtifactCoordinateDto>) override {
    return async::Future<veltra::core::ArtifactMetadataById>::value({});
  }
  async::Future<veltra::core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid>) override {
    return async::Future<veltra::core::ArtifactMetadataById>::value({});
  }
  async::Future<std::optional<std::string>> getArtifactSubtypeByArtifactCoordinateId(Tsid) override {
    return async::Future<std::optional<std::string>>::value(std::string("video"));
  }
  async::Future<std::optional<AssetDto>> getArtifactByCoordinateId(Tsid coordinateId) override {
    AssetDto a;
    a.coordinateId = coordinateId;
    a.name = "match";
    a.type = veltra::assets_manager::AssetType::video;
    a.extension = "mp4";
    a.durationMicros = 5'400'000'000;
    return async::Future<std::optional<AssetDto>>::value(a);
  }
  async::Future<std::optional<std::vector<std::uint8_t>>> getAssetBytesByCoordinateId(Tsid) override {
    return async::Future<std::optional<std::vector<std::uint8_t>>>::value(std::nullopt);
  }
  async::Future<std::optional<std::vector<std::uint8_t>>> getThumbnailBytesByCoordinateId(Tsid) override {
    return async::Future<std::optional<std::vector<std::uint8_t>>>::value(std::nullopt);
  }
  async::Future<std::optional<veltra::assets_manager::AssetLocation>> getAssetLocationByCoordinateId(
      Tsid, std::function<void(double)>) override {
    return async::Future<std::optional<veltra::assets_manager::AssetLocation>>::value(std::nullopt);
  }
};

}  // namespace veltra::bench
