#include "veltra/persistence/database/daos/dossier/dossier_dao.h"

#include <algorithm>
#include <map>
#include <set>

#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/table.h"

namespace veltra::persistence {

namespace {

constexpr const char* kDividerMessage = "Expected to update one and only one dossier divider";
constexpr const char* kFolderMessage = "Expected to update one and only one dossier folder";

Condition visibleTo(Tsid ownerId) {
  return where("status = 'ACTIVE' AND (module_name IS NULL OR owner_id = ?)", ownerId);
}

Condition parentIs(const std::optional<Tsid>& parentId) {
  return parentId ? where("parent_id = ?", *parentId) : where("parent_id IS NULL");
}

// Actions of active dividers, with a condition on the action table (alias a).
Query<DividerToAction> activeActions(const std::shared_ptr<const DividerToActionsTable>& actions,
                                     const std::shared_ptr<const DividerTable>& dividers, Condition condition) {
  auto sql = "SELECT a.* FROM " + actions->actualTableName() + " AS a INNER JOIN " + dividers->actualTableName() +
             " AS d ON d.id = a.divider_id AND d.status = 'ACTIVE' WHERE " + condition.sql;
  return Query<DividerToAction>{std::move(sql), std::move(condition.args),
                                {actions->actualTableName(), dividers->actualTableName()},
                                [actions](SqlRowRef r) { return actions->map(r); }};
}

// The folder links of the folders that `folders` selects (a statement over dossier__folder giving ids), joined to
// their divider links, references and coordinates, in the order of the index on folder and divider link: a plan
// ordered by the link's own id would walk every link instead.
std::string folderArtifactLinks(const std::string& folders) {
  return "SELECT l.folder_id AS folder_id, d.id AS divider_link_id, d.creation_date AS filed_at, c.* "
         "FROM dossier__folder_to_artifacts AS l "
         "JOIN dossier__divider_to_artifacts AS d ON d.id = l.divider_to_artifact_id "
         "JOIN references_manager__artifact_references AS r ON r.id = d.artifact_reference_id "
         "JOIN references_manager__artifact_coordinates AS c ON c.id = r.destination_artifact_coordinate_id "
         "WHERE l.folder_id IN (" + folders + ") ORDER BY l.folder_id, l.divider_to_artifact_id";
}

std::vector<FolderArtifactLink> readFolderArtifactLinks(platform::sql::QueryExecutor& q, const std::string& sql,
                                                        const platform::sql::Args& args) {
  static const auto coordinates = DatabaseAccessor::tables().artifactCoordinates();
  std::vector<FolderArtifactLink> out;
  auto read = [&out](SqlRowRef r) {
    out.push_back({Tsid(r.readInt("folder_id")), Tsid(r.readInt("divider_link_id")),
                   DateTimeConverter{}.fromSql(r.at("filed_at")), ArtifactCoordinateDto(coordinates->map(r))});
  };
  // Each row mapped as it is stepped, into one row refilled in place: a divider's tree has tens of thousands of
  // links, and a result of rows would be built only to be freed.
  if (auto connection = q.connection()) {
    connection->eachRow(sql, args, read);
    return out;
  }
  for (const auto& r : q.runSelect(sql, args)) read(r);
  return out;
}


platform::sql::Args idValues(const std::vector<Tsid>& ids) {
  platform::sql::Args args;
  args.reserve(ids.size());
  for (Tsid id : ids) args.push_back(id.toLong());
  return args;
}

}  // namespace

// ---- dividers ------------------------------------------------------------------------------------------------

Future<std::vector<DividerData>> DossierDao::getAllDividers(Tsid ownerId) const {
  return list(selectWhere(divider(), visibleTo(ownerId)));
}

Future<std::vector<DividerData>> DossierDao::getDividersByDividerIds(std::vector<Tsid> ids, Tsid ownerId) const {
  return list(selectWhere(divider(), visibleTo(ownerId) && isIn("id", ids)));
}

Future<std::optional<DividerData>> DossierDao::getDividerByDividerId(Tsid id, Tsid ownerId) const {
  return singleOrNull(selectWhere(divider(), visibleTo(ownerId) && where("id = ?", id)));
}

Future<DividerData> DossierDao::insertDivider(Tsid id, std::optional<std::string> name, Tsid ownerId) const {
  DividerCompanion row;
  row.id = id;
  row.name = std::move(name);
  row.moduleName = std::optional<std::string>();
  row.ownerId = ownerId;
  row.creationDate = core::currentDateTime();
  return insertReturning(divider(), std::move(row));
}

Future<DividerData> DossierDao::updateDivider(Tsid id, std::optional<std::string> name) const {
  DividerCompanion row;
  row.name = std::move(name);
  return updateSingle(divider(), std::move(row), where("id = ?", id), kDividerMessage);
}

Future<DividerData> DossierDao::deleteDividerByDividerId(Tsid id) const {
  DividerCompanion row;
  row.status = std::optional<std::string>("DELETED");
  return updateSingle(divider(), std::move(row), where("id = ?", id), kDividerMessage);
}

// ---- divider actions -----------------------------------------------------------------------------------------

Future<DividerToAction> DossierDao::insertDividerToAction(std::string actionIdentifier, Tsid artifactReferenceId,
                                                          Tsid dividerId, Tsid id) const {
  return insertReturning(dividerToActions(), DividerToActionsCompanion{id, dividerId, artifactReferenceId,
                                                                       std::move(actionIdentifier),
                                                                       core::currentDateTime()});
}

Future<std::optional<DividerToAction>> DossierDao::getDividerToActionById(Tsid id) const {
  return firstOf(list(activeActions(dividerToActions(), divider(), where("a.id = ?", id))));
}

Future<std::vector<DividerToAction>> DossierDao::getAllDividerToActionByDividerId(Tsid dividerId) const {
  return list(activeActions(dividerToActions(), divider(), where("a.divider_id = ?", dividerId)));
}

Future<std::vector<DividerToAction>> DossierDao::getAllDividerToActionByDividerIds(std::vector<Tsid> dividerIds) const {
  return list(activeActions(dividerToActions(), divider(), isIn("a.divider_id", dividerIds)));
}

Future<std::vector<DividerToAction>> DossierDao::getAllDividerToActionByActionIdentifier(std::string actionIdentifier) const {
  return list(activeActions(dividerToActions(), divider(), where("a.action_identifier = ?", std::move(actionIdentifier))));
}

Future<std::optional<DividerToAction>> DossierDao::deleteDividerToActionById(Tsid id) const {
  return firstOf(removeReturning(dividerToActions(), where("id = ?", id)));
}

// ---- divider artifacts ---------------------------------------------------------------------------------------

Future<DividerToArtifact> DossierDao::insertDividerToArtifact(Tsid artifactReferenceId, Tsid dividerId, Tsid id) const {
  return insertReturning(dividerToArtifacts(),
                         DividerToArtifactsCompanion{id, dividerId, artifactReferenceId, core::currentDateTime()});
}

Future<std::vector<DividerToArtifact>> DossierDao::getDividerToArtifactsByIds(std::vector<Tsid> ids) const {
  return list(selectWhere(dividerToArtifacts(), isIn("id", ids)));
}

Future<std::vector<DividerToArtifact>> DossierDao::getAllDividerToArtifactsByDividerId(Tsid dividerId) const {
  return list(selectWhere(dividerToArtifacts(), where("divider_id = ?", dividerId)));
}

Future<std::vector<DividerToArtifact>> DossierDao::getAllDividerToArtifactsByDividerIds(
    std::vector<Tsid> dividerIds) const {
  return list(selectWhere(dividerToArtifacts(), isIn("divider_id", dividerIds)));
}

Future<std::optional<DividerToArtifact>> DossierDao::getDividerToArtifactsByArtifactReferenceId(
    Tsid artifactReferenceId) const {
  return singleOrNull(selectWhere(dividerToArtifacts(), where("artifact_reference_id = ?", artifactReferenceId)));
}

Future<std::optional<DividerToArtifact>> DossierDao::deleteDividerToArtifactById(Tsid id) const {
  return firstOf(removeReturning(dividerToArtifacts(), where("id = ?", id)));
}

// ---- folders -------------------------------------------------------------------------------------------------

Future<std::vector<FolderData>> DossierDao::getAllFoldersByDividerId(Tsid dividerId) const {
  return list(selectWhere(folder(), where("divider_id = ?", dividerId)));
}

Future<std::vector<FolderData>> DossierDao::getAllFoldersByDividerIds(std::vector<Tsid> dividerIds) const {
  return list(selectWhere(folder(), isIn("divider_id", dividerIds)));
}

Future<std::optional<FolderData>> DossierDao::getFolderByFolderId(Tsid id) const {
  return singleOrNull(selectWhere(folder(), where("id = ?", id)));
}

Future<std::vector<FolderData>> DossierDao::getAllFoldersByParentId(std::optional<Tsid> parentId) const {
  // In identifier order, as a scan of the table gives them: the index on parent and name would give name order.
  return list(selectWhere(folder(), parentIs(parentId), "ORDER BY id"));
}

Future<std::vector<FolderData>> DossierDao::getAllFoldersByParentIdOrderedByPositionInLevel(
    std::optional<Tsid> parentId) const {
  return list(selectWhere(folder(), parentIs(parentId), "ORDER BY position_in_level"));
}

Future<std::vector<FolderData>> DossierDao::getFoldersByFoldersIds(std::vector<Tsid> ids) const {
  return list(selectWhere(folder(), isIn("id", ids)));
}

Future<FolderData> DossierDao::insertFolderToDivider(Tsid dividerId, Tsid id, std::string name,
                                                     std::optional<Tsid> parentId,
                                                     std::optional<std::int64_t> positionInLevel) const {
  auto table = folder();
  FolderCompanion row;
  row.id = id;
  row.dividerId = dividerId;
  row.name = std::move(name);
  row.parentId = parentId;
  row.creationDate = core::currentDateTime();
  // The next position is read in the same job as the insert.
  return write<FolderData>([table, row = std::move(row), dividerId, parentId, positionInLevel](Executor& q) mutable {
    if (positionInLevel) {
      row.positionInLevel = *positionInLevel;
    } else {
      auto highest = runList(q, selectWhere(table, where("divider_id = ?", dividerId) && parentIs(parentId),
                                            "ORDER BY position_in_level DESC LIMIT 1"));
      row.positionInLevel = highest.empty() ? 0 : highest.front().positionInLevel + 1;
    }
    return table->insertReturning(q, row);
  });
}

Future<FolderData> DossierDao::updateFolder(Tsid id, std::optional<std::string> name, std::optional<core::Wrapped<Tsid>> parentId,
                                            std::optional<std::int64_t> positionInLevel) const {
  FolderCompanion row;
  if (name) row.name = *name;
  if (parentId) row.parentId = parentId->value;
  if (positionInLevel) row.positionInLevel = *positionInLevel;
  return updateSingle(folder(), std::move(row), where("id = ?", id), kFolderMessage);
}

Future<void> DossierDao::updateFolderPositions(std::vector<FolderPosition> positions) const {
  if (positions.empty()) return Future<void>::value();
  auto table = folder();
  return write<void>([table, positions = std::move(positions)](Executor& q) {
    for (const auto& p : positions) {
      FolderCompanion row;
      row.positionInLevel = p.position;
      runUpdate(q, *table, row, where("id = ?", p.folderId));
    }
  });
}

Future<std::vector<FolderData>> DossierDao::updateAllFoldersForSpecificParentId(Tsid parentId,
                                                                                std::optional<Tsid> newParentId,
                                                                                std::int64_t startPosition) const {
  auto table = folder();
  return write<std::vector<FolderData>>([table, parentId, newParentId, startPosition](Executor& q) {
    auto level = runList(q, selectWhere(table, where("parent_id = ?", parentId), "ORDER BY position_in_level"));
    std::vector<FolderData> moved;
    auto position = startPosition;
    for (const auto& f : level) {
      FolderCompanion row;
      row.parentId = newParentId;
      row.positionInLevel = position;
      auto rows = runUpdateReturning(q, table, row, where("id = ?", f.id));
      if (rows.size() != 1) continue;
      moved.push_back(std::move(rows.front()));
      ++position;
    }
    return moved;
  });
}

Future<std::optional<FolderData>> DossierDao::deleteFolderByFolderId(Tsid id) const {
  return firstOf(removeReturning(folder(), where("id = ?", id)));
}

// ---- folder artifacts ----------------------------------------------------------------------------------------

Future<FolderToArtifact> DossierDao::insertFolderToArtifact(Tsid dividerToArtifactId, Tsid folderId, Tsid id) const {
  return insertReturning(folderToArtifacts(),
                         FolderToArtifactsCompanion{id, folderId, dividerToArtifactId, core::currentDateTime()});
}

Future<std::vector<FolderToArtifact>> DossierDao::getAllFolderToArtifactsByFolderId(Tsid folderId) const {
  return list(selectWhere(folderToArtifacts(), where("folder_id = ?", folderId)));
}

Future<std::vector<FolderToArtifact>> DossierDao::getAllFolderToArtifactsByFolderIds(std::vector<Tsid> folderIds) const {
  return list(selectWhere(folderToArtifacts(), isIn("folder_id", folderIds)));
}

Future<std::vector<FolderToArtifact>> DossierDao::getAllFolderToArtifactsByDividerToArtifactIds(
    std::vector<Tsid> dividerToArtifactIds) const {
  return list(selectWhere(folderToArtifacts(), isIn("divider_to_artifact_id", dividerToArtifactIds)));
}

Future<std::vector<FolderToArtifact>> DossierDao::getAllFolderToArtifactsByDividerToArtifactId(
    Tsid dividerToArtifactId) const {
  return list(selectWhere(folderToArtifacts(), where("divider_to_artifact_id = ?", dividerToArtifactId)));
}

Future<std::optional<FolderToArtifact>> DossierDao::deleteFolderToArtifactById(Tsid id) const {
  return firstOf(removeReturning(folderToArtifacts(), where("id = ?", id)));
}

Future<std::vector<FolderArtifactLink>> DossierDao::getFolderArtifactLinksByFolderIds(std::vector<Tsid> folderIds) const {
  if (folderIds.empty()) return Future<std::vector<FolderArtifactLink>>::value({});
  return read<std::vector<FolderArtifactLink>>([folderIds = std::move(folderIds)](Executor& q) {
    return readFolderArtifactLinks(q, folderArtifactLinks(platform::sql::placeholders(folderIds.size())), idValues(folderIds));
  });
}

Future<FolderLinksWithReferences> DossierDao::getFolderArtifactLinksWithReferences(std::vector<Tsid> folderIds,
                                                                                 std::string referenceType) const {
  if (folderIds.empty()) return Future<FolderLinksWithReferences>::value({});
  return read<FolderLinksWithReferences>(
      [folderIds = std::move(folderIds), referenceType = std::move(referenceType)](Executor& q) {
        static const auto coordinates = DatabaseAccessor::tables().artifactCoordinates();
        constexpr std::size_t kIdsPerStatement = 5000;
        FolderLinksWithReferences out;
        out.links = readFolderArtifactLinks(q, folderArtifactLinks(platform::sql::placeholders(folderIds.size())), idValues(folderIds));
        std::vector<Tsid> filed;
        filed.reserve(out.links.size());
        for (const auto& l : out.links) filed.push_back(l.coordinate.id);
        std::sort(filed.begin(), filed.end());
        filed.erase(std::unique(filed.begin(), filed.end()), filed.end());
        for (std::size_t from = 0; from < filed.size(); from += kIdsPerStatement) {
          const std::size_t to = std::min(filed.size(), from + kIdsPerStatement);
          platform::sql::Args args(to - from + 1);
          for (std::size_t i = from; i < to; ++i) args[i - from] = filed[i].toLong();
          args.back() = referenceType;
          for (const auto& r : q.runSelect("SELECT id, creation_date, source_artifact_coordinate_id, "
                                           "destination_artifact_coordinate_id, type FROM "
                                           "references_manager__artifact_references WHERE source_artifact_coordinate_id IN (" +
                                               platform::sql::placeholders(to - from) + ") AND type = ?",
                                           args)) {
            out.references.emplace_back(Tsid(r.readInt("source_artifact_coordinate_id")),
                                        Tsid(r.readInt("destination_artifact_coordinate_id")));
          }
        }
        // The other ends: each destination, and a source whose destination is filed too.
        std::vector<Tsid> partners;
        for (const auto& [source, destination] : out.references) {
          partners.push_back(destination);
          if (std::binary_search(filed.begin(), filed.end(), destination)) partners.push_back(source);
        }
        std::sort(partners.begin(), partners.end());
        partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
        if (partners.empty()) return out;
        for (const auto& r : q.runSelect("SELECT id, creation_date, path, module, module_artifact_type, type, artifact_id "
                                         "FROM references_manager__artifact_coordinates WHERE id IN (" +
                                             platform::sql::placeholders(partners.size()) + ")",
                                         idValues(partners))) {
          out.partners.push_back(coordinates->map(r));
        }
        return out;
      });
}

Future<std::pair<std::vector<FolderData>, std::vector<FolderArtifactLink>>>
DossierDao::getFoldersWithArtifactLinksByDividerIds(std::vector<Tsid> dividerIds) const {
  using Result = std::pair<std::vector<FolderData>, std::vector<FolderArtifactLink>>;
  if (dividerIds.empty()) return Future<Result>::value({});
  auto table = folder();
  return read<Result>([table, dividerIds = std::move(dividerIds)](Executor& q) {
    Result out;
    out.first = runList(q, selectWhere(table, isIn("divider_id", dividerIds)));
    if (out.first.empty()) return out;
    auto folders = "SELECT id FROM dossier__folder WHERE divider_id IN (" + platform::sql::placeholders(dividerIds.size()) + ")";
    out.second = readFolderArtifactLinks(q, folderArtifactLinks(folders), idValues(dividerIds));
    return out;
  });
}

FolderMoveContext DossierDao::readMoveContext(Executor& q, const std::shared_ptr<const FolderTable>& folders,
                                              const std::shared_ptr<const DividerTable>& dividers, Tsid folderId,
                                              std::optional<Tsid> targetId, Tsid ownerId) {
  FolderMoveContext out;
  auto dividerOf = [&](Tsid id) {
    return runSingleOrNull(q, selectWhere(dividers, visibleTo(ownerId) && where("id = ?", id)));
  };
  out.folder = runSingleOrNull(q, selectWhere(folders, where("id = ?", folderId)));
  if (out.folder) out.folderDivider = dividerOf(out.folder->dividerId);
  if (!targetId) return out;
  auto target = runSingleOrNull(q, selectWhere(folders, where("id = ?", *targetId)));
  if (target) out.targetDivider = dividerOf(target->dividerId);
  // The stored parents up from the target; UNION, not UNION ALL, so that a cycle ends the walk.
  std::map<Tsid, std::optional<Tsid>> parentOf;
  for (const auto& r : q.runSelect("WITH RECURSIVE up(id, parent_id) AS (SELECT id, parent_id FROM dossier__folder "
                                   "WHERE id = ? UNION SELECT f.id, f.parent_id FROM dossier__folder AS f JOIN up ON "
                                   "f.id = up.parent_id) SELECT id, parent_id FROM up",
                                   {targetId->toLong()})) {
    auto parent = r.readNullableInt("parent_id");
    parentOf.emplace(Tsid(r.readInt("id")), parent ? std::optional<Tsid>(Tsid(*parent)) : std::nullopt);
  }
  // The ids met on the way up, a missing folder's id included (the walk ends there).
  std::set<Tsid> seen;
  for (std::optional<Tsid> at = targetId; at && seen.insert(*at).second;) {
    out.targetBranch.push_back(*at);
    auto found = parentOf.find(*at);
    if (found == parentOf.end()) break;
    at = found->second;
  }
  for (const auto& r : q.runSelect("SELECT name FROM dossier__folder WHERE parent_id = ?", {targetId->toLong()})) {
    out.targetChildNames.push_back(r.readString("name"));
  }
  return out;
}

Future<FolderMoveContext> DossierDao::getFolderMoveContext(Tsid folderId, std::optional<Tsid> targetId,
                                                           Tsid ownerId) const {
  auto folders = folder();
  auto dividers = divider();
  return read<FolderMoveContext>([folders, dividers, folderId, targetId, ownerId](Executor& q) {
    return readMoveContext(q, folders, dividers, folderId, targetId, ownerId);
  });
}

Future<FolderMoveAttempt> DossierDao::moveFolderIf(Tsid folderId, std::optional<Tsid> targetId, std::int64_t position,
                                                   Tsid ownerId,
                                                   std::function<bool(const FolderMoveContext&)> mayMove) const {
  auto folders = folder();
  auto dividers = divider();
  return write<FolderMoveAttempt>(
      [folders, dividers, folderId, targetId, position, ownerId, mayMove = std::move(mayMove)](Executor& q) {
        FolderMoveAttempt out;
        out.context = readMoveContext(q, folders, dividers, folderId, targetId, ownerId);
        if (!mayMove || !mayMove(out.context)) return out;
        FolderCompanion row;
        row.parentId = targetId;
        row.positionInLevel = position;
        out.moved = runUpdateSingle(q, folders, row, where("id = ?", folderId), fixedMessage(kFolderMessage));
        return out;
      });
}

Future<std::vector<FolderToArtifact>> DossierDao::updateAllFolderToArtifactForSpecificFolderId(
    Tsid folderId, std::optional<Tsid> newFolderId) const {
  if (!newFolderId) return Future<std::vector<FolderToArtifact>>::value({});
  FolderToArtifactsCompanion row;
  row.folderId = *newFolderId;
  return updateReturning(folderToArtifacts(), std::move(row), where("folder_id = ?", folderId));
}

}  // namespace veltra::persistence
