#include <sstream>

#include "veltra/assets_manager/assets_service.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/core/shared/models/icon_data.h"

namespace veltra::persistence {

std::string SynchronizationFeatureMixin<assets_manager::AssetsFeature>::valueName(assets_manager::AssetsFeature f) {
  return f.coordinateId ? "asset" + f.coordinateId->toDecimal() : "assets";
}

std::vector<SynchronizationEventConfiguration<assets_manager::AssetsUpdatedElement>>
SynchronizationFeatureMixin<assets_manager::AssetsFeature>::synchronizationEventConfigurations(
    assets_manager::AssetsFeature f) {
  SynchronizationEventConfiguration<assets_manager::AssetsUpdatedElement> c;
  c.name = "assets_manager_events_subscription";
  if (f.coordinateId) c.name += "_" + f.coordinateId->toDecimal();
  c.moduleToListenTo = assets_manager::kModuleName;
  c.schemaEntities = std::set<SchemaEntity>{SchemaEntity::assetsManagerAssets};
  c.filterByArtifact = f.coordinateId.has_value();
  c.updatedElementType = assets_manager::AssetsUpdatedElement::assets;
  return {c};
}

}  // namespace veltra::persistence

namespace veltra::assets_manager {

namespace {

persistence::ArtifactCoordinateIdentity identityFor(Tsid assetId) {
  return persistence::ArtifactCoordinateIdentity{assetId, kAssetArtifactType, kModuleName};
}

core::IconData iconFor(persistence::AssetType type) {
  // Material "image" and "smart_display", outlined.
  return core::IconData{type == persistence::AssetType::image ? 0xE3F4u : 0xE41Bu, core::kOutlinedSymbolsFont, std::nullopt};
}

std::string typesText(const std::vector<AssetType>& types) {
  std::string out = "[";
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i) out += ", ";
    out += "AssetType." + nameOf(types[i]);
  }
  return out + "]";
}

}  // namespace

AssetsManagerServicePrivate::AssetsManagerServicePrivate(std::shared_ptr<AssetsManagerRepository> repository,
                                                         std::shared_ptr<artifacts_references::ReferencesService> references,
                                                         std::shared_ptr<core::EventBroker> broker)
    : SynchronizationEventListenerMixin(broker),
      repository_(std::move(repository)),
      references_(std::move(references)),
      broker_(std::move(broker)) {}

AssetsManagerServicePrivate::~AssetsManagerServicePrivate() {
  if (modeListener_) modeListener_->cancel();
}

std::string AssetsManagerServicePrivate::getModuleShortName(const core::Locale& locale) const {
  return lookupAssetsManagerLocalizations(locale)->gallery();
}

namespace {

Future<core::ArtifactMetadataById> metadataByCoordinates(std::shared_ptr<AssetsManagerRepository> repository,
                                                         std::vector<ArtifactCoordinateDto> coordinates) {
  core::ArtifactMetadataById out;
  if (coordinates.empty()) co_return out;
  std::vector<Tsid> ids;
  for (const auto& c : coordinates) {
    if (std::find(ids.begin(), ids.end(), c.artifactId) == ids.end()) ids.push_back(c.artifactId);
  }
  auto metadata = co_await repository->getAssetsMetadata(ids);
  std::map<Tsid, persistence::AssetMetadataProperties> byId;
  for (auto& m : metadata) byId.emplace(m.artifact.id, m);
  for (const auto& c : coordinates) {
    auto it = byId.find(c.artifactId);
    if (it == byId.end()) continue;
    out.emplace(c.id, core::ArtifactMetadata(c.id, it->second.artifact.name, kModuleName, iconFor(it->second.type),
                                             it->second.artifact.ownerId));
  }
  co_return out;
}

Future<core::ArtifactMetadataById> metadataByIds(std::shared_ptr<AssetsManagerRepository> repository,
                                                 std::shared_ptr<artifacts_references::ReferencesService> references,
                                                 std::vector<Tsid> ids) {
  if (ids.empty()) co_return core::ArtifactMetadataById{};
  auto coordinates = co_await references->getArtifactsCoordinatesByIds(ids);
  if (coordinates.empty()) co_return core::ArtifactMetadataById{};
  auto out = co_await metadataByCoordinates(repository, coordinates);
  co_return out;
}

Future<std::optional<Asset>> byCoordinate(std::shared_ptr<AssetsManagerRepository> repository,
                                          std::shared_ptr<artifacts_references::ReferencesService> references,
                                          Tsid coordinateId) {
  auto coordinate = co_await references->getArtifactCoordinateById(coordinateId);
  if (!coordinate) {
    platform::logging::Logger("AssetsManagerServicePrivate")
        .warning("Artifact coordinate not found for coordinateId: " + coordinateId.toDecimal());
    co_return std::nullopt;
  }
  auto asset = co_await repository->getAssetById(coordinate->artifactId, true);
  if (asset) asset->coordinateId = coordinateId;
  co_return asset;
}

Future<std::optional<std::vector<std::uint8_t>>> bytesOf(std::shared_ptr<AssetsManagerRepository> repository,
                                                         std::shared_ptr<artifacts_references::ReferencesService> references,
                                                         Tsid coordinateId, bool thumbnail) {
  auto asset = co_await byCoordinate(repository, references, coordinateId);
  if (!asset) {
    platform::logging::Logger("AssetsManagerServicePrivate")
        .warning("Asset not found for coordinateId: " + coordinateId.toDecimal());
    co_return std::nullopt;
  }
  std::string relative = thumbnail ? asset->thumbnailFilePath() : asset->assetFilePath();
  auto bytes = co_await repository->dependencies().files->getFileBytes(relative);
  co_return bytes;
}

Future<AssetsWithOwners> activeWithOwners(std::shared_ptr<AssetsManagerRepository> repository,
                                          std::vector<AssetType> types, OwnersMap owners) {
  auto rows = co_await repository->getActiveAssetsByType(types);
  AssetsWithOwners out;
  out.updatedOwnersMap = std::move(owners);
  if (!rows) {
    platform::logging::Logger("AssetsManagerServicePrivate").warning("No assets found for types: " + typesText(types));
    co_return out;
  }
  // Every file is looked for with the user's folder asked once.
  auto states = co_await repository->getAssetsStates(*rows);
  out.assets.reserve(rows->size());
  for (std::size_t i = 0; i < rows->size(); ++i) {
    const auto& row = (*rows)[i];
    std::optional<Owner> owner;
    if (auto it = out.updatedOwnersMap.find(row.ownerId); it != out.updatedOwnersMap.end()) owner = it->second;
    if (!owner) {
      auto found = co_await repository->getOwnerById(row.ownerId);
      owner = found ? *found : repository->unknownOwner();
      out.updatedOwnersMap[owner->id] = *owner;
    }
    out.assets.push_back(Asset::fromRow(row, states[i], *owner));
  }
  co_return out;
}

Future<std::vector<core::ArtifactMetadata>> activeAsMetadata(
    std::shared_ptr<AssetsManagerRepository> repository,
    std::shared_ptr<artifacts_references::ReferencesService> references, std::vector<AssetType> types,
    std::optional<Tsid> coordinateId) {
  std::vector<core::ArtifactMetadata> out;
  auto rows = co_await repository->getActiveAssetsByType(types);
  if (!rows || rows->empty()) {
    platform::logging::Logger("AssetsManagerServicePrivate").warning("Assets not found for types: " + typesText(types));
    co_return out;
  }
  for (const auto& row : *rows) {
    auto coordinate = co_await references->getArtifactCoordinate(identityFor(row.id));
    if (!coordinate) continue;
    if (coordinateId && coordinate->id != *coordinateId) continue;
    out.emplace_back(coordinate->id, row.name, kModuleName, iconFor(row.type), row.ownerId, row.importationDate);
  }
  co_return out;
}

Future<std::optional<std::vector<Asset>>> assetsByCoordinates(
    std::shared_ptr<AssetsManagerRepository> repository,
    std::shared_ptr<artifacts_references::ReferencesService> references, std::vector<Tsid> ids) {
  auto coordinates = co_await references->getArtifactsCoordinatesByIds(ids);
  if (coordinates.empty()) co_return std::nullopt;
  std::vector<Tsid> assetIds;
  for (const auto& c : coordinates) assetIds.push_back(c.artifactId);
  auto found = co_await repository->getAssetsByIds(assetIds, OwnersMap{});
  if (!found) co_return std::nullopt;
  co_return found->assets;
}

Future<std::optional<AssetWithStatus>> withStatus(std::shared_ptr<AssetsManagerRepository> repository,
                                                  std::string digest) {
  auto row = co_await repository->getAssetByHash(digest);
  if (!row || !row->status) {
    platform::logging::Logger("AssetsManagerServicePrivate")
        .warning("Asset not found for hash: " + digest + " or status is null");
    co_return std::nullopt;
  }
  auto state = co_await repository->getAssetsState(row->encoding, row->contentHash, row->path, row->uploadedToCloud);
  auto owner = co_await repository->getOwnerById(row->ownerId);
  co_return AssetWithStatus{Asset::fromRow(*row, state, owner ? *owner : repository->unknownOwner()), *row->status};
}

Future<ThumbnailPathAndState> thumbnailOf(std::shared_ptr<AssetsManagerRepository> repository,
                                          std::shared_ptr<artifacts_references::ReferencesService> references,
                                          std::optional<Tsid> id, std::optional<Tsid> coordinateId) {
  if (!id && coordinateId) {
    auto coordinate = co_await references->getArtifactCoordinateById(*coordinateId);
    if (coordinate) id = coordinate->artifactId;
  }
  if (!id) {
    platform::logging::Logger("AssetsManagerServicePrivate")
        .warning("Asset not found for coordinateId: " + (coordinateId ? coordinateId->toDecimal() : std::string("null")));
    co_return ThumbnailPathAndState{};
  }
  auto out = co_await repository->getThumbnailPathAndStateById(*id);
  co_return out;
}

}  // namespace

Future<core::ArtifactMetadataById> AssetsManagerServicePrivate::getArtifactMetadataByCoordinates(
    std::vector<ArtifactCoordinateDto> coordinates) {
  return metadataByCoordinates(repository_, std::move(coordinates));
}

Future<std::optional<core::ArtifactMetadata>> AssetsManagerServicePrivate::getArtifactMetadataByCoordinate(
    ArtifactCoordinateDto coordinate) {
  Tsid id = coordinate.id;
  std::vector<ArtifactCoordinateDto> one{coordinate};
  return metadataByCoordinates(repository_, std::move(one)).then([id](core::ArtifactMetadataById m) {
    auto it = m.find(id);
    return it == m.end() ? std::optional<core::ArtifactMetadata>() : std::optional<core::ArtifactMetadata>(it->second);
  });
}

Future<core::ArtifactMetadataById> AssetsManagerServicePrivate::getArtifactMetadataByCoordinatesIds(
    std::vector<Tsid> coordinateIds) {
  return metadataByIds(repository_, references_, std::move(coordinateIds));
}

Future<std::optional<std::string>> AssetsManagerServicePrivate::getArtifactSubtypeByArtifactCoordinateId(
    Tsid coordinateId) {
  return byCoordinate(repository_, references_, coordinateId).then([](std::optional<Asset> a) {
    return a ? std::optional<std::string>(nameOf(a->type)) : std::nullopt;
  });
}

Future<std::optional<AssetDto>> AssetsManagerServicePrivate::getArtifactByCoordinateId(Tsid coordinateId) {
  return byCoordinate(repository_, references_, coordinateId).then([](std::optional<Asset> a) {
    return a ? std::optional<AssetDto>(a->dto()) : std::nullopt;
  });
}

Future<std::optional<std::vector<std::uint8_t>>> AssetsManagerServicePrivate::getAssetBytesByCoordinateId(
    Tsid coordinateId) {
  return bytesOf(repository_, references_, coordinateId, false);
}

Future<std::optional<std::vector<std::uint8_t>>> AssetsManagerServicePrivate::getThumbnailBytesByCoordinateId(
    Tsid coordinateId) {
  return bytesOf(repository_, references_, coordinateId, true);
}

namespace {
Future<std::optional<AssetLocation>> locationOf(std::shared_ptr<AssetsManagerRepository> repository,
                                                std::shared_ptr<artifacts_references::ReferencesService> references,
                                                Tsid coordinateId, std::function<void(double)> onProgress) {
  std::optional<ArtifactCoordinateDto> coordinate;
  if (references) coordinate = co_await references->getArtifactCoordinateById(coordinateId);
  if (!coordinate) {
    platform::logging::Logger("AssetsManagerServicePrivate")
        .warning("Artifact coordinate not found for coordinateId: " + coordinateId.toDecimal());
    co_return std::nullopt;
  }
  auto location = co_await repository->getAssetLocation(coordinate->artifactId, std::move(onProgress));
  co_return location;
}
}  // namespace

Future<std::optional<AssetLocation>> AssetsManagerServicePrivate::getAssetLocationByCoordinateId(
    Tsid coordinateId, std::function<void(double)> onProgressUpdate) {
  return locationOf(repository_, references_, coordinateId, std::move(onProgressUpdate));
}

Future<AssetsWithOwners> AssetsManagerServicePrivate::getActiveAssetsByTypes(std::vector<AssetType> types,
                                                                             OwnersMap owners) {
  return activeWithOwners(repository_, std::move(types), std::move(owners));
}

Future<std::vector<core::ArtifactMetadata>> AssetsManagerServicePrivate::getAssetsAsArtifactMetadata(
    std::vector<AssetType> types, std::optional<Tsid> coordinateId) {
  return activeAsMetadata(repository_, references_, std::move(types), coordinateId);
}

Future<std::set<Tsid>> AssetsManagerServicePrivate::getArtifactsIdsByCoordinatesIds(std::vector<Tsid> coordinateIds) {
  return references_->getArtifactsCoordinatesByIds(std::move(coordinateIds))
      .then([](std::vector<ArtifactCoordinateDto> coordinates) {
        std::set<Tsid> out;
        for (const auto& c : coordinates) out.insert(c.artifactId);
        return out;
      });
}

Future<std::optional<std::vector<Asset>>> AssetsManagerServicePrivate::getAssetsByCoordinatesIds(
    std::vector<Tsid> coordinateIds) {
  return assetsByCoordinates(repository_, references_, std::move(coordinateIds));
}

Future<std::optional<ArtifactCoordinateDto>> AssetsManagerServicePrivate::getArtifactCoordinate(Tsid assetId) {
  return references_->getArtifactCoordinate(identityFor(assetId));
}

Future<bool> AssetsManagerServicePrivate::assetHasReferences(Tsid assetId) {
  return references_->getReferencesByArtifactId(identityFor(assetId))
      .then([](std::vector<artifacts_references::ArtifactReferenceDto> refs) { return !refs.empty(); });
}

Future<std::optional<Asset>> AssetsManagerServicePrivate::getAssetById(Tsid assetId) {
  return repository_->getAssetById(assetId, false);
}

Future<DeleteOutcome> AssetsManagerServicePrivate::deleteAsset(Asset asset, bool forGood) {
  return repository_->deleteAsset(std::move(asset), forGood);
}

Future<Asset> AssetsManagerServicePrivate::renameAsset(Asset asset, std::string newName) {
  return repository_->renameAsset(std::move(asset), std::move(newName));
}

Future<std::optional<AssetWithStatus>> AssetsManagerServicePrivate::getAssetByHashWithStatus(std::string digest) {
  return withStatus(repository_, std::move(digest));
}

Future<ThumbnailPathAndState> AssetsManagerServicePrivate::getThumbnailPathAndStateById(std::optional<Tsid> id,
                                                                                      std::optional<Tsid> coordinateId) {
  return thumbnailOf(repository_, references_, id, coordinateId);
}

Future<std::string> AssetsManagerServicePrivate::getAbsoluteAssetPath(std::string relativePath) {
  return repository_->dependencies().files->assetPath(std::move(relativePath));
}

Future<void> AssetsManagerServicePrivate::importFiles(std::vector<AssetsImport> imports, std::vector<Asset> assets,
                                                      std::vector<PickedFile> files,
                                                      std::map<PickedFile, AssetsImport> filesToImports,
                                                      OwnersMap owners) {
  return repository_->importFiles(std::move(imports), std::move(assets), std::move(files), std::move(filesToImports),
                                  std::move(owners));
}

void AssetsManagerServicePrivate::initializeEventListeners(std::optional<Tsid> coordinateId) {
  std::optional<ArtifactCoordinateIds> ids;
  if (coordinateId) ids = ArtifactCoordinateIds{{AssetsUpdatedElement::all, {*coordinateId}}};
  initSynchronizationEventListenersForFeature(AssetsFeature{coordinateId}, ids);
  if (!modeListener_ && broker_) {
    persistence::data_sources::SynchronizationEventListenerOptions options;
    auto online = online_;
    options.onApplicationModeEvent = [online](const core::ApplicationModeStatus& status) {
      online.add(status.appStatus == core::ApplicationMode::online);
    };
    modeListener_ = std::make_unique<persistence::data_sources::SynchronizationEventListener>(
        broker_, [](const persistence::TableUpdateEventData&) {}, std::set<persistence::SchemaEntity>{}, kModuleName,
        "assets_manager_mode_subscription", std::move(options));
  }
}

void AssetsManagerServicePrivate::cancelSubscriptions(std::optional<Tsid> coordinateId) {
  closeSynchronizationEventListenersForFeature(AssetsFeature{coordinateId});
}

namespace {
Future<void> reloadFor(std::shared_ptr<AssetsManagerServicePrivate> self, AssetsFeature feature) {
  AssetsWithOwners list;
  if (feature.coordinateId) {
    // One asset's picture shows the first asset it is given: it gets its own asset alone, never the library's list.
    std::vector<Tsid> wanted{*feature.coordinateId};
    auto found = co_await self->getAssetsByCoordinatesIds(wanted);
    if (found && !found->empty()) list.assets.push_back(found->front());
  } else {
    // Built apart: an initialiser list inside a co_await expression trips the compiler.
    std::vector<AssetType> types{AssetType::video, AssetType::image};
    list = co_await self->getActiveAssetsByTypes(types, OwnersMap{});
  }
  try {
    self->getFeatureController(feature).add(AssetsUpdate{std::move(list)});
  } catch (const persistence::FeatureNotInitializedException&) {
    // Closed while the list was read.
  }
}
}  // namespace

Future<void> AssetsManagerServicePrivate::handleFeatureUpdate(AssetsFeature feature, AssetsUpdatedElement,
                                                              std::optional<ArtifactCoordinateIds>,
                                                              std::optional<persistence::TableUpdateEventData>) {
  return reloadFor(shared_from_this(), feature);
}

}  // namespace veltra::assets_manager
