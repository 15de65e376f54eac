#pragma once
// Projects, their video files and the video cuts of the match-analysis access object.

#include <functional>

#include "veltra/persistence/database/daos/match_analysis/match_analysis_dao_base.h"

namespace veltra::persistence {

class MatchAnalysisProjectsMixin : public virtual MatchAnalysisDaoBase {
 public:
  // The active projects, template tag lists and presentation saves behind the coordinates, read in one job (one
  // statement per kind, each joined to the coordinates); a coordinate counts by its artifact type, given per kind.
  struct CoordinateMetadata {
    Tsid coordinateId;
    std::string moduleArtifactType;
    ArtifactMetadataProperties properties;
  };
  Future<std::vector<CoordinateMetadata>> getMetadataByCoordinateIds(std::vector<Tsid> coordinateIds,
                                                                     std::string projectType,
                                                                     std::string tagHierarchyType,
                                                                     std::string presentationSaveType) const;
  // The same rows handed to `each` one by one on the database's thread, as they are read, so that the caller's
  // records are made there instead of after the answer.
  Future<void> eachMetadataByCoordinateIds(std::vector<Tsid> coordinateIds, std::string projectType,
                                           std::string tagHierarchyType, std::string presentationSaveType,
                                           std::function<void(CoordinateMetadata&&)> each) const;

  // Projects.
  Future<std::vector<ArtifactMetadataProperties>> getMAProjectsMetadata(std::vector<Tsid> ids) const;
  Future<std::optional<ArtifactMetadataProperties>> getMAProjectMetadataById(Tsid id) const;
  Future<std::vector<MAProject>> getAllMAProjects() const;
  // Active projects only.
  Future<std::optional<MAProject>> getMAProject(Tsid id) const;
  // The prefix matches literally.
  Future<std::vector<MAProject>> getProjectsWhereNameStartWith(std::string prefix) const;
  Future<MAProject> insertMAProject(Tsid id, std::string name, core::DateTime creationDate, Tsid ownerId) const;
  Future<MAProject> updateMAProjectName(Tsid id, std::string name) const;
  Future<MAProject> updateMAProjectObservations(Tsid id, std::string observations) const;
  Future<MAProject> deleteMAProject(Tsid id) const;
  Future<std::int64_t> getProjectNumberOfCuts(Tsid projectId) const;
  Future<std::int64_t> getProjectNumberOfAnnotatedCuts(Tsid projectId) const;

  // Video files.
  Future<VideoFile> insertVideoFile(Tsid id, Tsid assetArtifactReferenceId, Tsid projectId,
                                    std::string overridedFileName) const;
  Future<std::optional<VideoFile>> getVideoFile(Tsid id) const;
  Future<std::vector<VideoFile>> getProjectVideoFiles(Tsid projectId) const;
  Future<VideoFile> updateVideoFileName(Tsid id, std::string name) const;
  Future<std::optional<VideoFile>> deleteVideoFile(Tsid id) const;

  // Video cuts.
  Future<VideoCut> insertVideoCut(Tsid id, std::string name, core::DateTime creationDate, Duration startDuration,
                                  Duration endDuration, Tsid projectId, Tsid videoFileId,
                                  std::optional<Tsid> videoCutTagId, std::optional<Tsid> playerTagReferenceId,
                                  std::optional<Tsid> teamTagReferenceId) const;
  Future<std::optional<VideoCut>> getVideoCut(Tsid id) const;
  Future<std::vector<VideoCut>> getProjectVideoCuts(Tsid projectId) const;
  Future<std::vector<VideoCut>> getVideoCutsByVideoFileId(Tsid videoFileId) const;
  Future<std::vector<VideoCut>> getVideoCutsByVideoCutTag(Tsid videoCutTagId) const;
  Future<VideoCut> updateVideoCutTime(Tsid id, Duration startDuration, Duration endDuration) const;
  Future<VideoCut> updateVideoCutName(Tsid id, std::string name) const;
  Future<VideoCut> updateVideoCutFavorite(Tsid id, bool favorite) const;
  Future<VideoCut> updateVideoCutDescription(Tsid id, std::string description) const;
  Future<VideoCut> updateVideoCutMetadata(Tsid id, std::optional<VideoCutMetadata> metadata) const;
  Future<VideoCut> updateVideoCutVideoCutTag(Tsid id, std::optional<Tsid> videoCutTagId) const;
  Future<std::optional<VideoCut>> deleteVideoCut(Tsid id) const;

  // Exactly-one updates by identifier.
  Future<MAProject> updateSingleMAProject(Tsid id, MAProjectsCompanion values) const;
  Future<VideoCut> updateSingleVideoCut(Tsid id, VideoCutsCompanion values) const;
};

}  // namespace veltra::persistence
