#include "veltra/persistence/database/daos/match_analysis/match_analysis_presentations.h"

namespace veltra::persistence {

namespace {

constexpr const char* kPresentationCutMessage = "Expected to update one and only one presentation video cut";

PresentationSavesCompanion deleted() {
  PresentationSavesCompanion row;
  row.status = std::string("DELETED");
  return row;
}

}  // namespace

// ---- presentations -------------------------------------------------------------------------------------------

Future<std::optional<Presentation>> MatchAnalysisPresentationsMixin::getPresentationByProjectId(Tsid maProjectId) const {
  return singleOrNull(selectWhere(presentations(), where("ma_project_id = ?", maProjectId)));
}

Future<std::optional<Presentation>> MatchAnalysisPresentationsMixin::getPresentationById(Tsid id) const {
  return singleOrNull(selectWhere(presentations(), where("id = ?", id)));
}

Future<Presentation> MatchAnalysisPresentationsMixin::insertPresentation(Tsid id, Tsid maProjectId) const {
  return insertReturning(presentations(), PresentationsCompanion{id, maProjectId});
}

Future<std::optional<Presentation>> MatchAnalysisPresentationsMixin::updatePresentationPosition(
    Tsid id, std::optional<Duration> position) const {
  PresentationsCompanion row;
  row.position = position;
  return updateSingleRecord(presentations(), std::move(row), where("id = ?", id));
}

// ---- presentation cuts ---------------------------------------------------------------------------------------

Future<std::vector<PresentationVideoCut>> MatchAnalysisPresentationsMixin::getPresentationVideoCutsByPresentationId(
    Tsid presentationId) const {
  return list(selectWhere(presentationVideoCuts(), where("presentation_id = ?", presentationId),
                          "ORDER BY timeline_order, id"));
}

Future<std::vector<PresentationVideoCut>> MatchAnalysisPresentationsMixin::getPresentationVideoCutsByProjectId(
    Tsid maProjectId) const {
  auto presentationsTable = presentations();
  auto cuts = presentationVideoCuts();
  return read<std::vector<PresentationVideoCut>>([presentationsTable, cuts, maProjectId](Executor& q) {
    auto presentation = runSingleOrNull(q, selectWhere(presentationsTable, where("ma_project_id = ?", maProjectId)));
    if (!presentation) return std::vector<PresentationVideoCut>{};
    return runList(q, selectWhere(cuts, where("presentation_id = ?", presentation->id), "ORDER BY timeline_order, id"));
  });
}

Future<std::optional<PresentationVideoCut>> MatchAnalysisPresentationsMixin::getPresentationVideoCutByVideoCutId(
    Tsid videoCutId) const {
  return singleOrNull(selectWhere(presentationVideoCuts(), where("video_cut_id = ?", videoCutId)));
}

Future<std::optional<PresentationVideoCut>> MatchAnalysisPresentationsMixin::getPresentationVideoCutById(Tsid id) const {
  return singleOrNull(selectWhere(presentationVideoCuts(), where("id = ?", id)));
}

Future<PresentationVideoCut> MatchAnalysisPresentationsMixin::insertPresentationVideoCut(Tsid id, Tsid presentationId,
                                                                                        std::int64_t timelineOrder,
                                                                                        Tsid videoCutId) const {
  return insertReturning(presentationVideoCuts(),
                         PresentationVideoCutsCompanion{id, timelineOrder, presentationId, videoCutId});
}

Future<std::vector<PresentationVideoCut>> MatchAnalysisPresentationsMixin::updatePresentationVideoCutOrders(
    std::vector<std::pair<Tsid, std::int64_t>> orders) const {
  auto table = presentationVideoCuts();
  // One job: a key that matches no row undoes the orders written before it.
  return write<std::vector<PresentationVideoCut>>([table, orders = std::move(orders)](Executor& q) {
    std::vector<PresentationVideoCut> out;
    for (const auto& [id, order] : orders) {
      PresentationVideoCutsCompanion row;
      row.timelineOrder = order;
      out.push_back(runUpdateSingle(q, table, row, where("id = ?", id), fixedMessage(kPresentationCutMessage)));
    }
    return out;
  });
}

Future<PresentationVideoCut> MatchAnalysisPresentationsMixin::updateSinglePresentationVideoCut(
    Tsid id, PresentationVideoCutsCompanion values) const {
  return updateSingle(presentationVideoCuts(), std::move(values), where("id = ?", id), kPresentationCutMessage);
}

Future<std::optional<PresentationVideoCut>> MatchAnalysisPresentationsMixin::deletePresentationVideoCutById(Tsid id) const {
  return firstOf(removeReturning(presentationVideoCuts(), where("id = ?", id)));
}

// ---- presentation saves --------------------------------------------------------------------------------------

Future<std::vector<ArtifactMetadataProperties>> MatchAnalysisPresentationsMixin::getPresentationSavesMetadata(
    std::vector<Tsid> ids) const {
  return metadataOf(presentationSaves(), std::move(ids));
}

Future<std::optional<ArtifactMetadataProperties>> MatchAnalysisPresentationsMixin::getPresentationSaveMetadataById(
    Tsid id) const {
  return metadataById(presentationSaves(), id);
}

Future<std::optional<PresentationSave>> MatchAnalysisPresentationsMixin::getPresentationSaveById(Tsid id,
                                                                                               bool activeOnly) const {
  auto condition = where("id = ?", id);
  if (activeOnly) condition = condition && where("status = 'ACTIVE'");
  return singleOrNull(selectWhere(presentationSaves(), std::move(condition)));
}

Future<std::vector<PresentationSave>> MatchAnalysisPresentationsMixin::getPresentationSavesByProjectId(
    Tsid maProjectId, std::optional<PresentationSaveType> type) const {
  auto condition = where("ma_project_id = ? AND status = 'ACTIVE'", maProjectId);
  if (type) condition = condition && where("type = ?", *type);
  return list(selectWhere(presentationSaves(), std::move(condition)));
}

Future<std::vector<PresentationSave>> MatchAnalysisPresentationsMixin::getAllPresentationSaves() const {
  return list(selectWhere(presentationSaves(), where("status = 'ACTIVE'")));
}

Future<PresentationSave> MatchAnalysisPresentationsMixin::insertPresentationSave(NewPresentationSave v) const {
  auto row = PresentationSavesCompanion::insert(v.name, v.maProjectId, v.type, v.containsDescription, v.ownerId,
                                                v.metadata, core::currentDateTime());
  row.id = v.id;
  row.projectArtifactReferenceId = std::optional<Tsid>();
  return insertReturning(presentationSaves(), std::move(row));
}

Future<std::optional<PresentationSave>> MatchAnalysisPresentationsMixin::updatePresentationSaveProjectReferenceId(
    Tsid id, std::optional<Tsid> projectArtifactReferenceId) const {
  PresentationSavesCompanion row;
  row.projectArtifactReferenceId = projectArtifactReferenceId;
  return updateSingleRecord(presentationSaves(), std::move(row), where("id = ?", id));
}

Future<std::optional<PresentationSave>> MatchAnalysisPresentationsMixin::deletePresentationSave(Tsid id) const {
  return updateSingleRecord(presentationSaves(), deleted(), where("id = ?", id));
}

Future<std::vector<PresentationSave>> MatchAnalysisPresentationsMixin::deletePresentationSaveBySaveType(
    Tsid maProjectId, PresentationSaveType type) const {
  return updateReturning(presentationSaves(), deleted(), where("ma_project_id = ? AND type = ?", maProjectId, type));
}

Future<std::vector<PresentationSaveVideoCut>> MatchAnalysisPresentationsMixin::getPresentationSaveVideoCuts(
    Tsid presentationSaveId) const {
  return list(selectWhere(presentationSaveVideoCuts(), where("presentation_save_id = ?", presentationSaveId)));
}

Future<PresentationSaveVideoCut> MatchAnalysisPresentationsMixin::insertPresentationSaveVideoCut(
    Tsid assetArtifactReferenceId, PresentationSaveVideoCutMetadata metadata, Tsid presentationSaveId, Tsid id) const {
  return insertReturning(presentationSaveVideoCuts(), PresentationSaveVideoCutsCompanion{id, presentationSaveId,
                                                                                         assetArtifactReferenceId,
                                                                                         std::move(metadata)});
}

}  // namespace veltra::persistence
