#include "utils/input_checks.h"
#include "veltra/match_analysis/match_analysis_service.h"

namespace veltra::match_analysis {

namespace p = persistence;
using Service = std::shared_ptr<MatchAnalysisServicePrivate>;

namespace {

// The project's reference to a tag: its id, with the tag put in the map.
Future<Tsid> referenceTag(Service s, Tsid projectCoordinateId, tags::TagDto tag, std::map<Tsid, tags::TagDto>* used) {
  auto reference = co_await s->createArtifactReference(projectCoordinateId, tag.artifactCoordinateId);
  used->insert_or_assign(tag.artifactCoordinateId, tag);
  co_return reference.id;
}

Future<AddedVideoCut> addVideoCutSteps(Service s, core::DateTime when, Duration end, std::string name, Tsid projectId,
                                       Duration start, Tsid fileId, std::optional<Tsid> playerId,
                                       std::optional<Tsid> teamId, std::optional<Tsid> tagId) {
  std::map<Tsid, tags::TagDto> used;
  auto project = co_await s->getArtifactCoordinateByArtifactId(projectId, kProjectType);
  if (!project) throw std::runtime_error("Failed to get project artifact coordinate");
  std::optional<Tsid> teamReference;
  if (teamId) {
    if (auto team = co_await s->repository().getTeamById(*teamId)) {
      auto tag = co_await s->getOrCreateByName(team->name);
      if (!tag) throw std::runtime_error("Failed to get or create team tag");
      teamReference = co_await referenceTag(s, project->id, *tag, &used);
    }
  }
  std::optional<Tsid> playerReference;
  if (playerId) {
    if (auto player = co_await s->repository().getPlayerById(*playerId)) {
      auto tag = co_await s->getOrCreateByName(player->name + " (" + std::to_string(player->jerseyNumber) + ")");
      if (!tag) throw std::runtime_error("Failed to get or create player tag");
      playerReference = co_await referenceTag(s, project->id, *tag, &used);
    }
  }
  auto row = co_await s->repository().insertVideoCut(when, end, name, playerReference, projectId, start, teamReference,
                                                     tagId, fileId);
  auto file = co_await s->getVideoFile(fileId);
  if (!file) throw MatchAnalysisStateError("Unable to load video file with id " + fileId.toDecimal());
  std::optional<ArtifactReferenceDto> team, player;
  auto refs = s->dependencies().references();
  if (teamReference) team = co_await refs->getArtifactReferenceById(*teamReference);
  if (playerReference) player = co_await refs->getArtifactReferenceById(*playerReference);
  co_return AddedVideoCut{used, VideoCutDto::fromVideoCut(player, team, *file, row)};
}

// Cuts of a project that carry the same tag share one reference: it goes with the last of them only.
Future<std::optional<ArtifactReferenceDto>> releaseTagReference(Service s, Tsid projectId, std::optional<Tsid> reference) {
  if (!reference) co_return std::nullopt;
  auto stillUsed = co_await s->repository().countCutsWithTagReference(projectId, *reference);
  if (stillUsed > 0) co_return co_await s->dependencies().references()->getArtifactReferenceById(*reference);
  co_return co_await s->deleteReferenceById(*reference);
}

Future<std::optional<VideoCutDto>> deleteVideoCutSteps(Service s, Tsid cutId) {
  auto row = co_await s->repository().deleteVideoCut(cutId);
  if (!row) co_return std::nullopt;
  auto team = co_await releaseTagReference(s, row->maProjectId, row->teamTagReferenceId);
  auto player = co_await releaseTagReference(s, row->maProjectId, row->playerTagReferenceId);
  auto file = co_await s->getVideoFile(row->videoFileId);
  if (!file) throw MatchAnalysisStateError("Unable to load video file with id " + row->videoFileId.toDecimal());
  co_return VideoCutDto::fromVideoCut(player, team, *file, *row);
}

}  // namespace

Future<AddedVideoCut> MatchAnalysisServicePrivate::addVideoCut(core::DateTime creationTime, Duration end, std::string name,
                                                               Tsid projectId, Duration start, Tsid videoFileId,
                                                               std::optional<Tsid> playerId, std::optional<Tsid> teamId,
                                                               std::optional<Tsid> videoCutTagId) {
  checkName(name, *texts());
  checkCutTimes(start, end, *texts());
  auto s = shared_from_this();
  return requireProjectsEdit({projectId}).then([=] {
    return s->repository().inTransaction<AddedVideoCut>([=] {
      return addVideoCutSteps(s, creationTime, end, name, projectId, start, videoFileId, playerId, teamId,
                              videoCutTagId);
    });
  });
}

Future<std::optional<VideoCutDto>> MatchAnalysisServicePrivate::deleteVideoCut(Tsid cutId) {
  auto s = shared_from_this();
  return requireCutsEdit({cutId}).then([s, cutId] {
    return s->repository().inTransaction<std::optional<VideoCutDto>>([s, cutId] { return deleteVideoCutSteps(s, cutId); });
  });
}

Future<p::VideoCut> MatchAnalysisServicePrivate::updateVideoCutTime(Duration end, Duration start, Tsid cutId) {
  checkCutTimes(start, end, *texts());
  auto repository = deps_.repository;
  return requireCutsEdit({cutId}).then(
      [repository, cutId, end, start] { return repository->updateVideoCutTime(cutId, end, start); });
}

Future<p::VideoCut> MatchAnalysisServicePrivate::updateVideoCutName(std::string name, Tsid cutId) {
  checkName(name, *texts());
  auto repository = deps_.repository;
  return requireCutsEdit({cutId}).then([repository, cutId, name] { return repository->updateVideoCutName(cutId, name); });
}

Future<p::VideoCut> MatchAnalysisServicePrivate::updateVideoCutFavorite(bool favorite, Tsid cutId) {
  auto repository = deps_.repository;
  return requireCutsEdit({cutId}).then(
      [repository, cutId, favorite] { return repository->updateVideoCutFavorite(cutId, favorite); });
}

Future<p::VideoCut> MatchAnalysisServicePrivate::updateVideoCutDescription(std::string description, Tsid cutId) {
  auto repository = deps_.repository;
  return requireCutsEdit({cutId}).then(
      [repository, cutId, description] { return repository->updateVideoCutDescription(cutId, description); });
}

Future<void> MatchAnalysisServicePrivate::updateVideoCutChromaKeyConfig(ChromaKeyConfig config, Tsid cutId) {
  auto s = shared_from_this();
  co_await requireCutsEdit(std::vector<Tsid>(1, cutId));
  auto row = co_await deps_.repository->getVideoCut(cutId);
  p::VideoCutMetadata metadata = row && row->metadata ? *row->metadata : p::VideoCutMetadata{};
  co_await deps_.repository->updateVideoCutMetadata(cutId, metadata.copyWith(config.toData()));
}

Future<VideoCutDto> MatchAnalysisServicePrivate::updateVideoCutVideoCutTag(Tsid cutId, std::optional<Tsid> videoCutTagId) {
  auto s = shared_from_this();
  co_await requireCutsEdit(std::vector<Tsid>(1, cutId));
  co_await deps_.repository->updateVideoCutVideoCutTag(cutId, videoCutTagId);
  auto cut = co_await getVideoCut(cutId);
  if (!cut) throw MatchAnalysisStateError("Unable to load video cut with id " + cutId.toDecimal());
  co_return *cut;
}

Future<std::optional<VideoCutDto>> MatchAnalysisServicePrivate::getVideoCut(Tsid cutId) {
  auto s = shared_from_this();
  auto row = co_await deps_.repository->getVideoCut(cutId);
  if (!row) co_return std::nullopt;
  auto file = co_await getVideoFile(row->videoFileId);
  if (!file) throw MatchAnalysisStateError("Unable to load video file with id " + row->videoFileId.toDecimal());
  std::optional<ArtifactReferenceDto> team, player;
  if (row->teamTagReferenceId) team = co_await references()->getArtifactReferenceById(*row->teamTagReferenceId);
  if (row->playerTagReferenceId) player = co_await references()->getArtifactReferenceById(*row->playerTagReferenceId);
  co_return VideoCutDto::fromVideoCut(player, team, *file, *row);
}

Future<std::vector<VideoCutDto>> MatchAnalysisServicePrivate::getVideoCuts(std::vector<Tsid> cutIds) {
  auto s = shared_from_this();
  std::vector<VideoCutDto> out;
  for (Tsid id : cutIds) {
    auto cut = co_await getVideoCut(id);
    if (!cut) {
      logger_.severe("Unable to load video cut with id " + id.toDecimal());
      continue;
    }
    out.push_back(std::move(*cut));
  }
  co_return out;
}

Future<std::vector<VideoCutDto>> MatchAnalysisServicePrivate::getProjectVideoCuts(Tsid projectId) {
  auto s = shared_from_this();
  auto rows = co_await deps_.repository->getProjectVideoCuts(projectId);
  // Files and references are shared by many cuts: each is read once.
  std::map<Tsid, VideoFileDto> files;
  std::vector<Tsid> referenceIds;
  for (const auto& r : rows) {
    if (!files.count(r.videoFileId)) {
      auto file = co_await getVideoFile(r.videoFileId);
      if (!file) throw MatchAnalysisStateError("Unable to load video file with id " + r.videoFileId.toDecimal());
      files.emplace(r.videoFileId, std::move(*file));
    }
    if (r.teamTagReferenceId) referenceIds.push_back(*r.teamTagReferenceId);
    if (r.playerTagReferenceId) referenceIds.push_back(*r.playerTagReferenceId);
  }
  std::map<Tsid, ArtifactReferenceDto> references;
  if (!referenceIds.empty()) {
    std::sort(referenceIds.begin(), referenceIds.end());
    referenceIds.erase(std::unique(referenceIds.begin(), referenceIds.end()), referenceIds.end());
    auto found = co_await this->references()->getReferences(referenceIds);
    for (auto& ref : found) references.emplace(ref.id, ref);
  }
  auto lookup = [&](std::optional<Tsid> id) -> std::optional<ArtifactReferenceDto> {
    if (!id) return std::nullopt;
    auto it = references.find(*id);
    if (it == references.end()) return std::nullopt;
    return it->second;
  };
  std::vector<VideoCutDto> out;
  out.reserve(rows.size());
  for (const auto& r : rows) {
    out.push_back(VideoCutDto::fromVideoCut(lookup(r.playerTagReferenceId), lookup(r.teamTagReferenceId),
                                            files.at(r.videoFileId), r));
  }
  co_return out;
}

Future<std::int64_t> MatchAnalysisServicePrivate::getNumberOfCutsOfProject(Tsid projectId) {
  return deps_.repository->getProjectNumberOfCuts(projectId);
}

Future<std::int64_t> MatchAnalysisServicePrivate::getNumberOfAnnotatedCutsOfProject(Tsid projectId) {
  return deps_.repository->getProjectNumberOfAnnotatedCuts(projectId);
}

Future<std::vector<Annotation>> MatchAnalysisServicePrivate::getVideoCutAnnotations(Tsid cutId) {
  return deps_.repository->getVideoCutAnnotations(cutId);
}

Future<std::optional<Annotation>> MatchAnalysisServicePrivate::getAnnotation(Tsid annotationId) {
  return deps_.repository->getAnnotation(annotationId);
}

Future<std::vector<Annotation>> MatchAnalysisServicePrivate::getVideoCutAnnotationsInDrawOrder(Tsid cutId) {
  auto s = shared_from_this();
  auto annotations = co_await deps_.repository->getVideoCutAnnotations(cutId);
  auto groups = co_await deps_.repository->getAnnotationGroupsByVideoCutId(cutId);
  co_return backToFront(annotations, groups);
}

Future<Duration> MatchAnalysisServicePrivate::getVideoCutDuration(Tsid cutId) {
  auto s = shared_from_this();
  auto cut = co_await deps_.repository->getVideoCut(cutId);
  if (!cut) co_return Duration{0};
  auto annotations = co_await deps_.repository->getVideoCutAnnotations(cutId);
  co_return animationDuration(cut->startDuration, cut->endDuration, annotations);
}

// ---- tags module ------------------------------------------------------------------------------------------------

Future<std::optional<tags::TagDto>> MatchAnalysisServicePrivate::getOrCreateByName(std::string name) {
  if (!deps_.tags) throw MatchAnalysisStateError("No tags service for match analysis");
  return deps_.tags->getOrCreateByName(std::move(name));
}

Future<std::optional<tags::TagDto>> MatchAnalysisServicePrivate::getTagData(Tsid tagCoordinateId) {
  auto s = shared_from_this();
  if (!deps_.tags) throw MatchAnalysisStateError("No tags service for match analysis");
  auto artifact = co_await deps_.tags->getArtifactByCoordinateId(tagCoordinateId);
  co_return tags::artifactAs<tags::TagDto>(artifact);
}

Future<std::optional<tags::TagHierarchy>> MatchAnalysisServicePrivate::getTagHierarchyData(Tsid coordinateId) {
  auto s = shared_from_this();
  if (!deps_.tags) throw MatchAnalysisStateError("No tags service for match analysis");
  auto artifact = co_await deps_.tags->getArtifactByCoordinateId(coordinateId);
  co_return tags::artifactAs<tags::TagHierarchy>(artifact);
}

Future<std::map<Tsid, tags::TagDto>> MatchAnalysisServicePrivate::getTagsByCoordinateIds(std::vector<Tsid> ids) {
  auto s = shared_from_this();
  std::map<Tsid, tags::TagDto> out;
  for (Tsid id : ids) {
    auto tag = co_await getTagData(id);
    if (tag) out.insert_or_assign(id, *tag);
  }
  co_return out;
}

}  // namespace veltra::match_analysis
