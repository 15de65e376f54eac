#pragma once
// For tests and benchmarks of the library's users that only read assets' details: every coordinate is one asset.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/assets_manager/assets_service.h"

namespace veltra::assets_manager::testing {

class FixedAssets final : public AssetsManagerServiceInterface {
 public:
  // `asset` is given for every coordinate (with the coordinate asked), of `subtype`, found at `location`.
  FixedAssets(AssetDto asset, std::optional<std::string> subtype, std::optional<AssetLocation> location,
              std::vector<std::string> handledTypes = {"asset"})
      : asset_(std::move(asset)),
        subtype_(std::move(subtype)),
        location_(std::move(location)),
        handledTypes_(std::move(handledTypes)) {}

  // A video file of `durationMicros`, named `name`.
  static std::shared_ptr<FixedAssets> video(std::string name, std::int64_t durationMicros,
                                            std::optional<AssetLocation> location = std::nullopt) {
    AssetDto a;
    a.name = std::move(name);
    a.extension = "mp4";
    a.type = AssetType::video;
    a.durationMicros = durationMicros;
    return std::make_shared<FixedAssets>(std::move(a), std::string("video"), std::move(location));
  }

  std::string moduleName() const override { return "assets_manager"; }
  std::string getModuleShortName(const core::Locale&) const override { return "Assets"; }
  std::vector<std::string> handledArtifactTypes() const override { return handledTypes_; }
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(ArtifactCoordinateDto) override {
    return Future<std::optional<core::ArtifactMetadata>>::value(std::nullopt);
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(std::vector<ArtifactCoordinateDto>) override {
    return Future<core::ArtifactMetadataById>::value({});
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid>) override {
    return Future<core::ArtifactMetadataById>::value({});
  }
  Future<std::optional<std::string>> getArtifactSubtypeByArtifactCoordinateId(Tsid) override {
    return Future<std::optional<std::string>>::value(subtype_);
  }
  Future<std::optional<AssetDto>> getArtifactByCoordinateId(Tsid coordinate) override {
    AssetDto a = asset_;
    a.coordinateId = coordinate;
    return Future<std::optional<AssetDto>>::value(std::move(a));
  }
  Future<std::optional<std::vector<std::uint8_t>>> getAssetBytesByCoordinateId(Tsid) override {
    return Future<std::optional<std::vector<std::uint8_t>>>::value(std::nullopt);
  }
  Future<std::optional<std::vector<std::uint8_t>>> getThumbnailBytesByCoordinateId(Tsid) override {
    return Future<std::optional<std::vector<std::uint8_t>>>::value(std::nullopt);
  }
  Future<std::optional<AssetLocation>> getAssetLocationByCoordinateId(Tsid, std::function<void(double)>) override {
    return Future<std::optional<AssetLocation>>::value(location_);
  }

 private:
  AssetDto asset_;
  std::optional<std::string> subtype_;
  std::optional<AssetLocation> location_;
  std::vector<std::string> handledTypes_;
};

}  // namespace veltra::assets_manager::testing
