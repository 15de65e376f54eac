#include "veltra/persistence/database/daos/match_analysis/match_analysis_projects.h"

#include "veltra/platform/sql/cell_value.h"
#include "veltra/platform/sql/connection.h"

namespace veltra::persistence {

namespace {
const char* kProjectMessage = "Expected to update one and only one match analysis project";
const char* kVideoCutMessage = "Expected to update one and only one video cut";
const char* kVideoFileMessage = "Expected to update one and only one video file";
}  // namespace

// ---- projects ------------------------------------------------------------------------------------------------

namespace {
using CoordinateMetadata = MatchAnalysisProjectsMixin::CoordinateMetadata;

// One pass over the coordinates: each kind's row joined only where the coordinate is of that kind.
std::string metadataByCoordinatesSql(const std::string& projects, const std::string& lists, const std::string& saves,
                                     std::size_t ids) {
  std::string marks;
  marks.reserve(ids * 3);
  for (std::size_t i = 0; i < ids; ++i) marks += i ? ", ?" : "?";
  return "SELECT c.id, c.module_artifact_type, COALESCE(p.id, h.id, s.id), COALESCE(p.name, h.name, s.name), "
         "COALESCE(p.owner_id, h.owner_id, s.owner_id) FROM references_manager__artifact_coordinates c "
         "LEFT JOIN " + projects + " p ON c.module_artifact_type = ?1 AND p.id = c.artifact_id AND p.status = 'ACTIVE' "
         "LEFT JOIN " + lists + " h ON c.module_artifact_type = ?2 AND h.id = c.artifact_id AND h.status = 'ACTIVE' "
         "LEFT JOIN " + saves + " s ON c.module_artifact_type = ?3 AND s.id = c.artifact_id AND s.status = 'ACTIVE' "
         "WHERE c.id IN (" + marks + ")";
}

platform::sql::Args metadataByCoordinatesArgs(const std::vector<Tsid>& coordinateIds, std::string projectType,
                                              std::string tagHierarchyType, std::string presentationSaveType) {
  platform::sql::Args args;
  args.reserve(coordinateIds.size() + 3);
  args.emplace_back(std::move(projectType));
  args.emplace_back(std::move(tagHierarchyType));
  args.emplace_back(std::move(presentationSaveType));
  for (Tsid id : coordinateIds) args.emplace_back(id.toLong());
  return args;
}

// A cell read as its column must hold it: anything else fails as reading the row's value would.
std::int64_t integerCell(const platform::sql::Connection::Cells& cells, std::size_t i, std::string_view what) {
  if (cells.type(i) == platform::sql::Connection::Cells::Type::integer) return cells.integer(i);
  return platform::sql::asInt(platform::sql::cellValue(cells, i), what);
}

std::string textCell(const platform::sql::Connection::Cells& cells, std::size_t i, std::string_view what) {
  if (cells.type(i) == platform::sql::Connection::Cells::Type::text) return std::string(cells.text(i));
  return platform::sql::asString(platform::sql::cellValue(cells, i), what);
}

template <class Each>
void readMetadataByCoordinates(platform::sql::QueryExecutor& q, const std::string& sql, const platform::sql::Args& args,
                               Each&& each) {
  if (auto connection = q.connection()) {
    // Each record made straight from the engine's cells as the row is stepped: no row of values in between.
    connection->each(sql, args, [&each](const platform::sql::Connection::Cells& c) {
      if (c.type(2) == platform::sql::Connection::Cells::Type::null) return;
      each(CoordinateMetadata{Tsid(integerCell(c, 0, "id")), textCell(c, 1, "module_artifact_type"),
                              ArtifactMetadataProperties{Tsid(integerCell(c, 2, "id")), textCell(c, 3, "name"),
                                                         Tsid(integerCell(c, 4, "owner_id"))}});
    });
    return;
  }
  for (const auto& r : q.runSelect(sql, args)) {
    if (platform::sql::isNull(r[2])) continue;
    each(CoordinateMetadata{Tsid(platform::sql::asInt(r[0], "id")), platform::sql::asString(r[1], "module_artifact_type"),
                            ArtifactMetadataProperties{Tsid(platform::sql::asInt(r[2], "id")),
                                                       platform::sql::asString(r[3], "name"),
                                                       Tsid(platform::sql::asInt(r[4], "owner_id"))}});
  }
}
}  // namespace

Future<std::vector<MatchAnalysisProjectsMixin::CoordinateMetadata>> MatchAnalysisProjectsMixin::getMetadataByCoordinateIds(
    std::vector<Tsid> coordinateIds, std::string projectType, std::string tagHierarchyType,
    std::string presentationSaveType) const {
  using R = std::vector<CoordinateMetadata>;
  if (coordinateIds.empty()) return Future<R>::value({});
  auto sql = metadataByCoordinatesSql(mAProjects()->actualTableName(), mATemplateTagsHierarchies()->actualTableName(),
                                      presentationSaves()->actualTableName(), coordinateIds.size());
  auto args = metadataByCoordinatesArgs(coordinateIds, std::move(projectType), std::move(tagHierarchyType),
                                        std::move(presentationSaveType));
  return read<R>([sql = std::move(sql), args = std::move(args)](Executor& q) {
    R out;
    readMetadataByCoordinates(q, sql, args, [&out](CoordinateMetadata&& m) { out.push_back(std::move(m)); });
    return out;
  });
}

Future<void> MatchAnalysisProjectsMixin::eachMetadataByCoordinateIds(std::vector<Tsid> coordinateIds,
                                                                     std::string projectType,
                                                                     std::string tagHierarchyType,
                                                                     std::string presentationSaveType,
                                                                     std::function<void(CoordinateMetadata&&)> each) const {
  if (coordinateIds.empty()) return Future<void>::value();
  auto sql = metadataByCoordinatesSql(mAProjects()->actualTableName(), mATemplateTagsHierarchies()->actualTableName(),
                                      presentationSaves()->actualTableName(), coordinateIds.size());
  auto args = metadataByCoordinatesArgs(coordinateIds, std::move(projectType), std::move(tagHierarchyType),
                                        std::move(presentationSaveType));
  return read<void>([sql = std::move(sql), args = std::move(args), each = std::move(each)](Executor& q) {
    readMetadataByCoordinates(q, sql, args, each);
  });
}

Future<std::vector<ArtifactMetadataProperties>> MatchAnalysisProjectsMixin::getMAProjectsMetadata(
    std::vector<Tsid> ids) const {
  return metadataOf(mAProjects(), std::move(ids));
}

Future<std::optional<ArtifactMetadataProperties>> MatchAnalysisProjectsMixin::getMAProjectMetadataById(Tsid id) const {
  return metadataById(mAProjects(), id);
}

Future<std::vector<MAProject>> MatchAnalysisProjectsMixin::getAllMAProjects() const {
  return list(selectWhere(mAProjects(), where("status = ?", "ACTIVE")));
}

Future<std::optional<MAProject>> MatchAnalysisProjectsMixin::getMAProject(Tsid id) const {
  return singleOrNull(selectWhere(mAProjects(), where("id = ? AND status = ?", id, "ACTIVE")));
}

Future<std::vector<MAProject>> MatchAnalysisProjectsMixin::getProjectsWhereNameStartWith(std::string prefix) const {
  // The prefix is the user's text: its "%" and "_" match only themselves.
  return list(selectWhere(mAProjects(),
                          where("name LIKE ? ESCAPE '\\' AND status = ?", likePrefix(prefix), "ACTIVE")));
}

Future<MAProject> MatchAnalysisProjectsMixin::insertMAProject(Tsid id, std::string name, core::DateTime creationDate,
                                                              Tsid ownerId) const {
  auto row = MAProjectsCompanion::insert(std::move(name), creationDate, "", ownerId, TeamsPlacement::homeAway);
  row.id = id;
  return insertReturning(mAProjects(), std::move(row));
}

Future<MAProject> MatchAnalysisProjectsMixin::updateSingleMAProject(Tsid id, MAProjectsCompanion values) const {
  return updateById(mAProjects(), id, std::move(values), fixedMessage(kProjectMessage));
}

Future<MAProject> MatchAnalysisProjectsMixin::updateMAProjectName(Tsid id, std::string name) const {
  return updateSingleMAProject(id, MAProjectsCompanion{.name = std::move(name)});
}

Future<MAProject> MatchAnalysisProjectsMixin::updateMAProjectObservations(Tsid id, std::string observations) const {
  return updateSingleMAProject(id, MAProjectsCompanion{.observations = std::move(observations)});
}

Future<MAProject> MatchAnalysisProjectsMixin::deleteMAProject(Tsid id) const {
  return updateSingleMAProject(id, MAProjectsCompanion{.status = std::optional<std::string>("DELETED")});
}

Future<std::int64_t> MatchAnalysisProjectsMixin::getProjectNumberOfCuts(Tsid projectId) const {
  // Counted by the engine rather than read row by row.
  return single(query<std::int64_t>("SELECT COUNT(*) AS n FROM match_analysis__video_cuts WHERE ma_project_id = ?",
                                    bound(projectId), {"match_analysis__video_cuts"},
                                    [](SqlRowRef r) { return r.readInt("n"); }));
}

Future<std::int64_t> MatchAnalysisProjectsMixin::getProjectNumberOfAnnotatedCuts(Tsid projectId) const {
  return single(query<std::int64_t>(
      "SELECT COUNT(DISTINCT match_analysis__annotations.video_cut_id) AS n FROM match_analysis__annotations INNER "
      "JOIN match_analysis__video_cuts ON match_analysis__video_cuts.id = match_analysis__annotations.video_cut_id "
      "WHERE match_analysis__video_cuts.ma_project_id = ?",
      bound(projectId), {"match_analysis__annotations", "match_analysis__video_cuts"},
      [](SqlRowRef r) { return r.readNullableInt("n").value_or(0); }));
}

// ---- video files ---------------------------------------------------------------------------------------------

Future<VideoFile> MatchAnalysisProjectsMixin::insertVideoFile(Tsid id, Tsid assetArtifactReferenceId, Tsid projectId,
                                                              std::string overridedFileName) const {
  auto row = VideoFilesCompanion::insert(std::move(overridedFileName), assetArtifactReferenceId, projectId);
  row.id = id;
  return insertReturning(videoFiles(), std::move(row));
}

Future<std::optional<VideoFile>> MatchAnalysisProjectsMixin::getVideoFile(Tsid id) const {
  return singleOrNull(selectWhere(videoFiles(), where("id = ?", id)));
}

Future<std::vector<VideoFile>> MatchAnalysisProjectsMixin::getProjectVideoFiles(Tsid projectId) const {
  return list(selectWhere(videoFiles(), where("ma_project_id = ?", projectId)));
}

Future<VideoFile> MatchAnalysisProjectsMixin::updateVideoFileName(Tsid id, std::string name) const {
  return updateById(videoFiles(), id, VideoFilesCompanion{.overridedFileName = std::move(name)},
                    fixedMessage(kVideoFileMessage));
}

Future<std::optional<VideoFile>> MatchAnalysisProjectsMixin::deleteVideoFile(Tsid id) const {
  return removeReturning(videoFiles(), where("id = ?", id)).then([](std::vector<VideoFile> rows) {
    return firstOrNull(std::move(rows));
  });
}

// ---- video cuts ----------------------------------------------------------------------------------------------

Future<VideoCut> MatchAnalysisProjectsMixin::insertVideoCut(Tsid id, std::string name, core::DateTime creationDate,
                                                            Duration startDuration, Duration endDuration,
                                                            Tsid projectId, Tsid videoFileId,
                                                            std::optional<Tsid> videoCutTagId,
                                                            std::optional<Tsid> playerTagReferenceId,
                                                            std::optional<Tsid> teamTagReferenceId) const {
  auto row = VideoCutsCompanion::insert(std::move(name), startDuration, endDuration, videoFileId, creationDate,
                                        projectId, VideoCutTeamMetadata{}, "");
  row.id = id;
  row.favorite = false;
  row.videoCutTagId = videoCutTagId;
  row.playerTagReferenceId = playerTagReferenceId;
  row.teamTagReferenceId = teamTagReferenceId;
  row.metadata = std::optional<VideoCutMetadata>();
  return insertReturning(videoCuts(), std::move(row));
}

Future<std::optional<VideoCut>> MatchAnalysisProjectsMixin::getVideoCut(Tsid id) const {
  return singleOrNull(selectWhere(videoCuts(), where("id = ?", id)));
}

Future<std::vector<VideoCut>> MatchAnalysisProjectsMixin::getProjectVideoCuts(Tsid projectId) const {
  return list(selectWhere(videoCuts(), where("ma_project_id = ?", projectId)));
}

Future<std::vector<VideoCut>> MatchAnalysisProjectsMixin::getVideoCutsByVideoFileId(Tsid videoFileId) const {
  return list(selectWhere(videoCuts(), where("video_file_id = ?", videoFileId)));
}

Future<std::vector<VideoCut>> MatchAnalysisProjectsMixin::getVideoCutsByVideoCutTag(Tsid videoCutTagId) const {
  return list(selectWhere(videoCuts(), where("video_cut_tag_id = ?", videoCutTagId)));
}

Future<VideoCut> MatchAnalysisProjectsMixin::updateSingleVideoCut(Tsid id, VideoCutsCompanion values) const {
  return updateById(videoCuts(), id, std::move(values), fixedMessage(kVideoCutMessage));
}

Future<VideoCut> MatchAnalysisProjectsMixin::updateVideoCutTime(Tsid id, Duration startDuration,
                                                                Duration endDuration) const {
  return updateSingleVideoCut(id, VideoCutsCompanion{.startDuration = startDuration, .endDuration = endDuration});
}

Future<VideoCut> MatchAnalysisProjectsMixin::updateVideoCutName(Tsid id, std::string name) const {
  return updateSingleVideoCut(id, VideoCutsCompanion{.name = std::move(name)});
}

Future<VideoCut> MatchAnalysisProjectsMixin::updateVideoCutFavorite(Tsid id, bool favorite) const {
  return updateSingleVideoCut(id, VideoCutsCompanion{.favorite = favorite});
}

Future<VideoCut> MatchAnalysisProjectsMixin::updateVideoCutDescription(Tsid id, std::string description) const {
  return updateSingleVideoCut(id, VideoCutsCompanion{.description = std::move(description)});
}

Future<VideoCut> MatchAnalysisProjectsMixin::updateVideoCutMetadata(Tsid id,
                                                                    std::optional<VideoCutMetadata> metadata) const {
  return updateSingleVideoCut(id, VideoCutsCompanion{.metadata = std::move(metadata)});
}

Future<VideoCut> MatchAnalysisProjectsMixin::updateVideoCutVideoCutTag(Tsid id, std::optional<Tsid> videoCutTagId) const {
  return updateSingleVideoCut(id, VideoCutsCompanion{.videoCutTagId = videoCutTagId});
}

Future<std::optional<VideoCut>> MatchAnalysisProjectsMixin::deleteVideoCut(Tsid id) const {
  return removeReturning(videoCuts(), where("id = ?", id)).then([](std::vector<VideoCut> rows) {
    return firstOrNull(std::move(rows));
  });
}

}  // namespace veltra::persistence
