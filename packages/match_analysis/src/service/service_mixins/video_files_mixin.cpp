#include "utils/input_checks.h"
#include "veltra/match_analysis/match_analysis_service.h"

namespace veltra::match_analysis {

namespace p = persistence;
using Service = std::shared_ptr<MatchAnalysisServicePrivate>;

namespace {

Future<std::vector<VideoFileDto>> addVideosSteps(Service s, Tsid projectId, std::vector<VideoToAdd> videos) {
  auto project = co_await s->getArtifactCoordinateByArtifactId(projectId, kProjectType);
  if (!project) throw MatchAnalysisStateError("Unable to get project coordinate");
  std::vector<VideoFileDto> out;
  for (const auto& video : videos) {
    auto reference = co_await s->createArtifactReference(project->id, video.assetCoordinateId);
    auto row = co_await s->repository().insertVideoFile(reference.id, projectId, video.overridedFilename);
    auto asset = co_await s->getAssetData(video.assetCoordinateId);
    // A file the project could never show again: the whole addition is undone.
    if (!asset) {
      s->logger().severe("Unabale to load video information " + video.assetCoordinateId.toDecimal());
      throw MatchAnalysisStateError("Unable to load the asset with coordinate id " + video.assetCoordinateId.toDecimal());
    }
    out.push_back(VideoFileDto::fromVideoFile(*asset, reference, row));
  }
  co_return out;
}

Future<std::optional<p::VideoFile>> deleteVideoFileSteps(Service s, VideoFileDto file) {
  auto cuts = co_await s->repository().getVideoCutsByVideoFileId(file.id);
  for (const auto& cut : cuts) co_await s->repository().deleteVideoCut(cut.id);
  auto row = co_await s->repository().deleteVideoFile(file.id);
  co_await s->deleteReferenceById(file.artifactReference.id);
  if (!row) s->logger().severe("Unable to delete video file with id " + file.id.toDecimal());
  co_return row;
}

}  // namespace

Future<std::vector<VideoFileDto>> MatchAnalysisServicePrivate::addVideoFilesToProject(Tsid projectId,
                                                                                     std::vector<VideoToAdd> videos) {
  for (const auto& v : videos) checkName(v.overridedFilename, *texts());
  auto s = shared_from_this();
  return requireProjectsEdit({projectId}).then([s, projectId, videos] {
    return s->repository().inTransaction<std::vector<VideoFileDto>>(
        [s, projectId, videos] { return addVideosSteps(s, projectId, videos); });
  });
}

Future<std::optional<p::VideoFile>> MatchAnalysisServicePrivate::deleteVideoFile(VideoFileDto videoFile) {
  auto s = shared_from_this();
  return requireVideoFileEdit(videoFile.id).then([s, videoFile] {
    return s->repository().inTransaction<std::optional<p::VideoFile>>(
        [s, videoFile] { return deleteVideoFileSteps(s, videoFile); });
  });
}

Future<p::VideoFile> MatchAnalysisServicePrivate::updateVideoFileName(std::string name, Tsid videoFileId) {
  checkName(name, *texts());
  auto repository = deps_.repository;
  return requireVideoFileEdit(videoFileId).then(
      [repository, name, videoFileId] { return repository->updateVideoFileName(videoFileId, name); });
}

Future<std::optional<AssetDto>> MatchAnalysisServicePrivate::getAssetData(Tsid assetCoordinateId) {
  auto assets = deps_.assets ? deps_.assets() : nullptr;
  if (!assets) throw MatchAnalysisStateError("No asset library for match analysis");
  return assets->getArtifactByCoordinateId(assetCoordinateId);
}

Future<std::optional<VideoFileData>> MatchAnalysisServicePrivate::getVideoFileData(p::VideoFile row) {
  auto s = shared_from_this();
  auto destiny = co_await getDestinyArtifactCoordinateByReference(row.assetArtifactReferenceId);
  if (!destiny) co_return std::nullopt;
  auto asset = co_await getAssetData(destiny->destinyCoordinate.id);
  if (!asset) co_return std::nullopt;
  co_return VideoFileData{destiny->artifactReference, *asset};
}

Future<std::optional<VideoFileDto>> MatchAnalysisServicePrivate::getVideoFile(Tsid videoFileId) {
  auto s = shared_from_this();
  auto row = co_await deps_.repository->getVideoFile(videoFileId);
  if (!row) co_return std::nullopt;
  auto data = co_await getVideoFileData(*row);
  if (!data) co_return std::nullopt;
  co_return VideoFileDto::fromVideoFile(data->assetData, data->artifactReference, *row);
}

Future<std::vector<VideoFileDto>> MatchAnalysisServicePrivate::getProjectVideoFiles(Tsid projectId) {
  auto s = shared_from_this();
  auto rows = co_await deps_.repository->getProjectVideoFiles(projectId);
  std::vector<VideoFileDto> out;
  for (const auto& r : rows) {
    auto file = co_await getVideoFile(r.id);
    if (!file) {
      logger_.severe("Unable to load video file with " + r.id.toDecimal());
      continue;
    }
    out.push_back(std::move(*file));
  }
  co_return out;
}

}  // namespace veltra::match_analysis
