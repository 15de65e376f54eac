#include <filesystem>
#include <fstream>
#include <iterator>

#include "utils/input_checks.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/match_analysis/presentation_save_thumbnail.h"

namespace veltra::match_analysis {

namespace p = persistence;
using Service = std::shared_ptr<MatchAnalysisServicePrivate>;

namespace {

std::vector<PresentationSaveDto> dtos(const std::vector<p::PresentationSave>& rows) {
  std::vector<PresentationSaveDto> out;
  for (const auto& r : rows) out.push_back(PresentationSaveDto::fromPersistence(r));
  return out;
}

Future<PresentationSaveDto> insertSaveSteps(Service s, bool description, Duration duration, std::string name,
                                            Tsid projectId, p::PresentationSaveType type) {
  Tsid owner = s->getCurrentUserId();
  auto row = co_await s->repository().insertPresentationSave(description, duration, name, owner, projectId, type);
  auto coordinate = co_await s->getPresentationSaveCoordinateByArtifactId(row.id);
  if (!coordinate) throw MatchAnalysisStateError("Unable to load presentation save artifact coordinate");
  auto project = co_await s->getArtifactCoordinateByArtifactId(projectId, kProjectType);
  if (!project) throw MatchAnalysisStateError("Unable to get project coordinate");
  auto reference = co_await s->createArtifactReference(coordinate->id, project->id);
  auto updated = co_await s->repository().updatePresentationSaveProjectReferenceId(row.id, reference.id);
  if (!updated) throw MatchAnalysisStateError("Unable to update presentation save " + row.id.toDecimal());
  co_return PresentationSaveDto::fromPersistence(*updated);
}

// The earlier saves of the kind go: their cached thumbnails first, then their rows are marked deleted.
Future<void> retireSaves(Service s, PresentationSaveThumbnailService& thumbnails, Tsid projectId,
                         p::PresentationSaveType type) {
  auto live = co_await s->getPresentationSavesByProjectId(projectId, type);
  for (const auto& save : live) {
    bool failed = false;
    try {
      co_await thumbnails.deleteCachedThumbnail(save.id);
    } catch (const std::exception&) {
      failed = true;
    }
    if (failed) s->logger().warning("Failed to delete cached thumbnail for presentation save " + save.id.toDecimal());
  }
  co_await s->repository().deletePresentationSaveBySaveType(projectId, type);
}

// One cut frozen into a save: its asset's reference from the save, its annotations in drawing order.
Future<std::optional<PresentationSaveVideoCutDto>> copyCutIntoSave(Service s, PresentationSaveDto save,
                                                                   ArtifactCoordinateDto saveCoordinate, VideoCutDto cut,
                                                                   std::int64_t order) {
  Tsid asset = cut.videoFile.artifactReference.destinationArtifactCoordinateId;
  auto reference = co_await s->createArtifactReference(saveCoordinate.id, asset);
  auto annotations = co_await s->getVideoCutAnnotationsInDrawOrder(cut.id);
  p::PresentationSaveVideoCutMetadata metadata;
  metadata.startDuration = cut.start;
  metadata.endDuration = cut.end;
  metadata.timelineOrder = order;
  metadata.description = save.containsDescription ? cut.description : "";
  for (const auto& a : annotations) {
    metadata.annotations.push_back(p::PresentationAnnotation{a.id, a.name, a.startDuration, a.endDuration, a.metadata, a.type});
  }
  if (cut.chromaKeyConfig) metadata.chromaKeyConfig = cut.chromaKeyConfig->toData();
  auto pending = s->repository().insertPresentationSaveVideoCut(reference.id, metadata, save.id);
  auto row = co_await pending;
  auto found = co_await s->getAssetData(asset);
  if (!found) {
    s->logger().severe("Unable to load asset with id " + asset.toDecimal() + " for presentation save video cut with id " +
                       row.id.toDecimal());
    co_return std::nullopt;
  }
  co_return PresentationSaveVideoCutDto{row.id, row.presentationSaveId, row.assetArtifactReferenceId, row.metadata, found};
}

Future<PresentationSaveDto> aggregatedSteps(Service s, PresentationSaveThumbnailService* thumbnails, bool description,
                                            Tsid projectId, std::string name) {
  co_await retireSaves(s, *thumbnails, projectId, p::PresentationSaveType::aggregated);
  auto entries = co_await s->getPresentationVideoCutsByProjectId(projectId);
  Duration total{0};
  for (const auto& e : entries) total += co_await s->getVideoCutDuration(e.videoCutId);
  auto save = co_await s->insertPresentationSave(description, total, name, projectId, p::PresentationSaveType::aggregated);
  auto coordinate = co_await s->getPresentationSaveCoordinateByArtifactId(save.id);
  if (!coordinate) {
    s->logger().severe("Unable to load presentation aggregatedsave artifact coordinate with id " + save.id.toDecimal());
    throw MatchAnalysisStateError("Unable to load presentation aggregatedsave artifact coordinate");
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto cut = co_await s->getVideoCut(entries[i].videoCutId);
    // A save that left a cut out would still be shown as saved: the whole save fails instead.
    if (!cut) {
      s->logger().severe("Unable to load video cut with id " + entries[i].videoCutId.toDecimal());
      throw MatchAnalysisStateError("Unable to load video cut");
    }
    co_await copyCutIntoSave(s, save, *coordinate, *cut, static_cast<std::int64_t>(i));
  }
  co_return save;
}

Future<std::vector<PresentationSaveDto>> individualSteps(Service s, PresentationSaveThumbnailService* thumbnails,
                                                         bool description, Tsid projectId) {
  co_await retireSaves(s, *thumbnails, projectId, p::PresentationSaveType::individual);
  auto entries = co_await s->getPresentationVideoCutsByProjectId(projectId);
  std::vector<PresentationSaveDto> out;
  for (const auto& e : entries) {
    auto cut = co_await s->getVideoCut(e.videoCutId);
    if (!cut) {
      s->logger().severe("Unable to load video cut with id " + e.videoCutId.toDecimal());
      throw MatchAnalysisStateError("Unable to load video cut");
    }
    auto duration = co_await s->getVideoCutDuration(cut->id);
    auto save = co_await s->insertPresentationSave(description, duration, cut->name, projectId,
                                                   p::PresentationSaveType::individual);
    auto coordinate = co_await s->getPresentationSaveCoordinateByArtifactId(save.id);
    if (!coordinate) {
      s->logger().severe("Unable to load presentation save artifact coordinate with id " + save.id.toDecimal());
      throw MatchAnalysisStateError("Unable to load presentation save artifact coordinate");
    }
    co_await copyCutIntoSave(s, save, *coordinate, *cut, 0);
    out.push_back(save);
  }
  co_return out;
}

Future<PresentationSaveDto> oneCutSteps(Service s, PresentationSaveThumbnailService* thumbnails, bool description,
                                        Tsid projectId, Tsid cutId) {
  co_await retireSaves(s, *thumbnails, projectId, p::PresentationSaveType::individual);
  auto cut = co_await s->getVideoCut(cutId);
  if (!cut) {
    s->logger().severe("Unable to load video cut with id " + cutId.toDecimal());
    throw MatchAnalysisStateError("Unable to load video cut");
  }
  auto duration = co_await s->getVideoCutDuration(cutId);
  auto save = co_await s->insertPresentationSave(description, duration, cut->name, projectId,
                                                 p::PresentationSaveType::individual);
  auto coordinate = co_await s->getPresentationSaveCoordinateByArtifactId(save.id);
  if (!coordinate) {
    s->logger().severe("Unable to load presentation save artifact coordinate with id " + save.id.toDecimal());
    throw MatchAnalysisStateError("Unable to load presentation save artifact coordinate");
  }
  co_await copyCutIntoSave(s, save, *coordinate, *cut, 0);
  co_return save;
}

std::optional<std::vector<std::uint8_t>> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

Future<PresentationSaveDto> MatchAnalysisServicePrivate::insertPresentationSave(bool containsDescription,
                                                                                Duration duration, std::string name,
                                                                                Tsid projectId,
                                                                                p::PresentationSaveType type) {
  checkName(name, *texts());
  auto s = shared_from_this();
  return deps_.repository->inTransaction<PresentationSaveDto>(
      [=] { return insertSaveSteps(s, containsDescription, duration, name, projectId, type); });
}

Future<PresentationSaveDto> MatchAnalysisServicePrivate::createAggregatedSaveByProjectId(bool containsDescription,
                                                                                         Tsid projectId,
                                                                                         std::string name) {
  checkName(name, *texts());
  auto s = shared_from_this();
  auto* thumbnails = saveThumbnails_.get();
  return requireProjectsEdit({projectId}).then([=] {
    return s->repository().inTransaction<PresentationSaveDto>(
        [=] { return aggregatedSteps(s, thumbnails, containsDescription, projectId, name); });
  });
}

Future<std::vector<PresentationSaveDto>> MatchAnalysisServicePrivate::createIndividualSaveByProjectId(
    bool containsDescription, Tsid projectId) {
  auto s = shared_from_this();
  auto* thumbnails = saveThumbnails_.get();
  return requireProjectsEdit({projectId}).then([=] {
    return s->repository().inTransaction<std::vector<PresentationSaveDto>>(
        [=] { return individualSteps(s, thumbnails, containsDescription, projectId); });
  });
}

Future<PresentationSaveDto> MatchAnalysisServicePrivate::createIndividualSaveByVideoCutId(bool containsDescription,
                                                                                          Tsid projectId, Tsid cutId) {
  auto s = shared_from_this();
  auto* thumbnails = saveThumbnails_.get();
  return requireProjectsEdit({projectId}).then([=] {
    return s->repository().inTransaction<PresentationSaveDto>(
        [=] { return oneCutSteps(s, thumbnails, containsDescription, projectId, cutId); });
  });
}

Future<std::optional<PresentationSaveDto>> MatchAnalysisServicePrivate::getPresentationSave(Tsid saveId, bool activeOnly) {
  return deps_.repository->getPresentationSaveById(saveId, activeOnly).then([](std::optional<p::PresentationSave> r) {
    return r ? std::optional<PresentationSaveDto>(PresentationSaveDto::fromPersistence(*r)) : std::nullopt;
  });
}

Future<std::optional<PresentationSaveDto>> MatchAnalysisServicePrivate::getPresentationSaveByCoordinateId(
    Tsid coordinateId, bool activeOnly) {
  auto s = shared_from_this();
  auto coordinate = co_await getArtifactCoordinateById(coordinateId);
  if (!coordinate) {
    logger_.severe("Unable to load presentation save coordinate with id " + coordinateId.toDecimal());
    co_return std::nullopt;
  }
  co_return co_await getPresentationSave(coordinate->artifactId, activeOnly);
}

Future<std::vector<PresentationSaveDto>> MatchAnalysisServicePrivate::getPresentationSavesByProjectId(
    Tsid projectId, std::optional<p::PresentationSaveType> type) {
  return deps_.repository->getPresentationSavesByProjectId(projectId, type).then(dtos);
}

Future<std::vector<PresentationSaveDto>> MatchAnalysisServicePrivate::getAllPresentationSaves() {
  return deps_.repository->getAllPresentationSaves().then(dtos);
}

Future<std::vector<PresentationSaveVideoCutDto>> MatchAnalysisServicePrivate::getPresentationSaveVideoCuts(Tsid saveId) {
  auto s = shared_from_this();
  auto rows = co_await deps_.repository->getPresentationSaveVideoCuts(saveId);
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return a.metadata.timelineOrder < b.metadata.timelineOrder;
  });
  std::vector<PresentationSaveVideoCutDto> out;
  for (const auto& r : rows) {
    std::optional<AssetDto> asset;
    auto destiny = co_await getDestinyArtifactCoordinateByReference(r.assetArtifactReferenceId);
    if (!destiny) {
      logger_.severe("Unable to load asset reference with id" + r.assetArtifactReferenceId.toDecimal() +
                     " for presentation save video cut with id " + r.id.toDecimal());
    } else {
      asset = co_await getAssetData(destiny->destinyCoordinate.id);
    }
    out.push_back(PresentationSaveVideoCutDto{r.id, r.presentationSaveId, r.assetArtifactReferenceId, r.metadata, asset});
  }
  co_return out;
}

Future<std::optional<MAProjectDto>> MatchAnalysisServicePrivate::getProjectByPresentationSaveId(Tsid saveCoordinateId) {
  auto s = shared_from_this();
  auto save = co_await getPresentationSaveByCoordinateId(saveCoordinateId);
  if (!save) {
    logger_.warning("Unable to get presentation save " + saveCoordinateId.toDecimal());
    co_return std::nullopt;
  }
  co_return co_await getProject(save->maProjectId);
}

namespace {
Future<std::optional<std::vector<std::uint8_t>>> thumbnailSteps(Service s, PresentationSaveThumbnailService* thumbnails,
                                                                Tsid saveId, Duration timeout) {
  if (auto cached = co_await thumbnails->getCachedThumbnailPath(saveId)) co_return readBytes(*cached);
  auto cuts = co_await s->getPresentationSaveVideoCuts(saveId);
  if (cuts.empty()) {
    s->logger().warning("No video cuts found for presentation save " + saveId.toDecimal());
    co_return std::nullopt;
  }
  const auto& first = cuts.front();
  if (!first.asset || !first.asset->coordinateId) throw MatchAnalysisStateError("The first saved cut has no asset");
  auto locating = s->getAssetLocation(*first.asset->coordinateId, [](double) {});
  auto location = co_await platform::async::withTimeout(std::move(locating), timeout);
  if (!location || !location->availableLocally) {
    s->logger().warning("Asset not available locally for presentation save " + saveId.toDecimal());
    co_return std::nullopt;
  }
  auto path = co_await thumbnails->generateAndCacheThumbnail(saveId, first.metadata.startDuration, location->path);
  if (!path) co_return std::nullopt;
  co_return readBytes(*path);
}
}  // namespace

Future<std::optional<std::vector<std::uint8_t>>> MatchAnalysisServicePrivate::getPresentationSaveThumbnail(Tsid saveId) {
  if (auto it = thumbnailsInFlight_.find(saveId); it != thumbnailsInFlight_.end()) return it->second;
  auto making = makeOrReadThumbnail(saveId);
  thumbnailsInFlight_.emplace(saveId, making);
  std::weak_ptr<MatchAnalysisServicePrivate> weak = weak_from_this();
  making.onComplete([weak, saveId](const Future<std::optional<std::vector<std::uint8_t>>>&) {
    if (auto s = weak.lock()) s->thumbnailsInFlight_.erase(saveId);
  });
  return making;
}

Future<std::optional<std::vector<std::uint8_t>>> MatchAnalysisServicePrivate::makeOrReadThumbnail(Tsid saveId) {
  auto s = shared_from_this();
  std::optional<std::vector<std::uint8_t>> bytes;
  std::optional<std::string> failure;
  try {
    bytes = co_await thumbnailSteps(s, saveThumbnails_.get(), saveId, deps_.assetLocationTimeout);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure) logger_.severe("Error getting thumbnail for presentation save " + saveId.toDecimal(), failure);
  co_return bytes;
}

}  // namespace veltra::match_analysis
