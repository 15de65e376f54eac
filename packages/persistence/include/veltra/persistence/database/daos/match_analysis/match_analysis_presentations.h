#pragma once
// Match analysis, presentations: a project's ordered set of cuts with a position in time, and the saves that
// freeze a presentation as a whole or cut by cut.

#include <utility>

#include "veltra/persistence/database/daos/common_forms.h"
#include "veltra/persistence/database/daos/match_analysis/match_analysis_dao_base.h"

namespace veltra::persistence {

struct NewPresentationSave {
  bool containsDescription = false;
  Tsid id;
  PresentationSaveMetadata metadata;
  std::string name;
  Tsid ownerId;
  Tsid maProjectId;
  PresentationSaveType type{};
};

class MatchAnalysisPresentationsMixin : public virtual MatchAnalysisDaoBase {
 public:
  // Presentations.
  Future<std::optional<Presentation>> getPresentationByProjectId(Tsid maProjectId) const;
  Future<std::optional<Presentation>> getPresentationById(Tsid id) const;
  Future<Presentation> insertPresentation(Tsid id, Tsid maProjectId) const;
  Future<std::optional<Presentation>> updatePresentationPosition(Tsid id, std::optional<Duration> position) const;

  // Presentation cuts, by timeline order then identifier.
  Future<std::vector<PresentationVideoCut>> getPresentationVideoCutsByPresentationId(Tsid presentationId) const;
  Future<std::vector<PresentationVideoCut>> getPresentationVideoCutsByProjectId(Tsid maProjectId) const;
  Future<std::optional<PresentationVideoCut>> getPresentationVideoCutByVideoCutId(Tsid videoCutId) const;
  Future<std::optional<PresentationVideoCut>> getPresentationVideoCutById(Tsid id) const;
  Future<PresentationVideoCut> insertPresentationVideoCut(Tsid id, Tsid presentationId, std::int64_t timelineOrder,
                                                          Tsid videoCutId) const;
  // Every order in one transaction, in the given order; a missing cut undoes them all.
  Future<std::vector<PresentationVideoCut>> updatePresentationVideoCutOrders(
      std::vector<std::pair<Tsid, std::int64_t>> orders) const;
  Future<PresentationVideoCut> updateSinglePresentationVideoCut(Tsid id, PresentationVideoCutsCompanion values) const;
  Future<std::optional<PresentationVideoCut>> deletePresentationVideoCutById(Tsid id) const;

  // Presentation saves.
  Future<std::vector<ArtifactMetadataProperties>> getPresentationSavesMetadata(std::vector<Tsid> ids) const;
  Future<std::optional<ArtifactMetadataProperties>> getPresentationSaveMetadataById(Tsid id) const;
  Future<std::optional<PresentationSave>> getPresentationSaveById(Tsid id, bool activeOnly) const;
  Future<std::vector<PresentationSave>> getPresentationSavesByProjectId(Tsid maProjectId,
                                                                        std::optional<PresentationSaveType> type) const;
  Future<std::vector<PresentationSave>> getAllPresentationSaves() const;
  // Active, without a project reference until one is written.
  Future<PresentationSave> insertPresentationSave(NewPresentationSave values) const;
  Future<std::optional<PresentationSave>> updatePresentationSaveProjectReferenceId(
      Tsid id, std::optional<Tsid> projectArtifactReferenceId) const;
  Future<std::optional<PresentationSave>> deletePresentationSave(Tsid id) const;
  // Marks every save of the kind in the project deleted, whatever its status.
  Future<std::vector<PresentationSave>> deletePresentationSaveBySaveType(Tsid maProjectId, PresentationSaveType type) const;

  // Saved cuts.
  Future<std::vector<PresentationSaveVideoCut>> getPresentationSaveVideoCuts(Tsid presentationSaveId) const;
  Future<PresentationSaveVideoCut> insertPresentationSaveVideoCut(Tsid assetArtifactReferenceId,
                                                                  PresentationSaveVideoCutMetadata metadata,
                                                                  Tsid presentationSaveId, Tsid id) const;
};

}  // namespace veltra::persistence
