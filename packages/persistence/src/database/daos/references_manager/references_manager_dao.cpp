#include "veltra/persistence/database/daos/references_manager/references_manager_dao.h"

namespace veltra::persistence {

namespace {

constexpr const char* kReferencesWithEnds =
    "SELECT \"references_manager__artifact_references\".* FROM references_manager__artifact_references ";

// (alias.artifact_id = ? AND alias.module_artifact_type = ? AND alias.module = ?) OR ... over the identities.
Condition identityTest(const std::string& alias, const std::vector<ArtifactCoordinateIdentity>& identities) {
  Condition c{"", {}};
  for (const auto& i : identities) {
    if (!c.sql.empty()) c.sql += " OR ";
    c.sql += "(" + alias + ".artifact_id = ? AND " + alias + ".module_artifact_type = ? AND " + alias + ".module = ?)";
    auto args = bound(i.artifactId, i.moduleArtifactType, i.module);
    c.args.insert(c.args.end(), args.begin(), args.end());
  }
  return c;
}

const TableSet kBothTables{"references_manager__artifact_references", "references_manager__artifact_coordinates"};

}  // namespace

Query<ArtifactCoordinate> ReferencesManagerDao::coordinateOf(const ArtifactCoordinateIdentity& identity) const {
  auto test = identityTest("\"references_manager__artifact_coordinates\"", {identity});
  return selectWhere(artifactCoordinates(), std::move(test));
}

Future<std::optional<ArtifactCoordinate>> ReferencesManagerDao::getArtifactCoordinateById(Tsid id) const {
  return singleOrNull(selectWhere(artifactCoordinates(), where("id = ?", id)));
}

Future<std::vector<ArtifactCoordinate>> ReferencesManagerDao::getArtifactsCoordinatesByIds(std::vector<Tsid> ids) const {
  return list(selectWhere(artifactCoordinates(), isIn("id", ids)));
}

Future<std::optional<ArtifactCoordinate>> ReferencesManagerDao::getArtifactCoordinate(
    ArtifactCoordinateIdentity identity) const {
  return singleOrNull(coordinateOf(identity));
}

Future<std::vector<ArtifactCoordinate>> ReferencesManagerDao::getArtifactCoordinates(
    std::vector<ArtifactCoordinateIdentity> identities) const {
  if (identities.empty()) return Future<std::vector<ArtifactCoordinate>>::value({});
  std::vector<Future<std::vector<ArtifactCoordinate>>> chunks;
  for (std::size_t start = 0; start < identities.size(); start += kIdentitiesPerChunk) {
    std::vector<ArtifactCoordinateIdentity> chunk(
        identities.begin() + static_cast<std::ptrdiff_t>(start),
        identities.begin() + static_cast<std::ptrdiff_t>(std::min(identities.size(), start + kIdentitiesPerChunk)));
    chunks.push_back(list(selectWhere(artifactCoordinates(),
                                      identityTest("\"references_manager__artifact_coordinates\"", chunk))));
  }
  return platform::async::whenAll(std::move(chunks)).then([](std::vector<std::vector<ArtifactCoordinate>> parts) {
    std::vector<ArtifactCoordinate> out;
    for (auto& p : parts) out.insert(out.end(), std::make_move_iterator(p.begin()), std::make_move_iterator(p.end()));
    return out;
  });
}

Future<std::vector<ArtifactCoordinate>> ReferencesManagerDao::getArtifactCoordinatesByModuleAndType(
    std::string moduleArtifactType, std::string module) const {
  return list(selectWhere(artifactCoordinates(),
                          where("module = ? AND module_artifact_type = ?", std::move(module), std::move(moduleArtifactType))));
}

Future<ArtifactCoordinate> ReferencesManagerDao::insertArtifactCoordinate(Tsid id, Tsid artifactId, std::string module,
                                                                          std::string moduleArtifactType,
                                                                          std::string path) const {
  auto row = ArtifactCoordinatesCompanion::insert(core::currentDateTime(), std::move(path), std::move(module),
                                                  std::move(moduleArtifactType), core::ArtifactCoordinateType::module,
                                                  artifactId);
  row.id = id;
  return insertReturning(artifactCoordinates(), std::move(row));
}

Future<std::optional<ArtifactCoordinate>> ReferencesManagerDao::deleteArtifactCoordinateByArtifactId(
    ArtifactCoordinateIdentity identity) const {
  auto lookup = coordinateOf(identity);
  auto table = artifactCoordinates();
  return write<std::optional<ArtifactCoordinate>>([lookup, table](Executor& q) -> std::optional<ArtifactCoordinate> {
    auto found = runSingleOrNull(q, lookup);
    if (!found) return std::nullopt;
    return firstOrNull(runRemoveReturning(q, table, where("id = ?", found->id)));
  });
}

Future<std::optional<ArtifactReference>> ReferencesManagerDao::getReferenceById(Tsid id) const {
  return singleOrNull(selectWhere(artifactReferences(), where("id = ?", id)));
}

Future<std::vector<ArtifactReference>> ReferencesManagerDao::getReferencesByIds(std::vector<Tsid> ids) const {
  return list(selectWhere(artifactReferences(), isIn("id", ids)));
}

Future<std::vector<ArtifactReference>> ReferencesManagerDao::getReferencesByArtifactCoordinateId(Tsid coordinateId) const {
  return list(selectWhere(artifactReferences(), where("source_artifact_coordinate_id = ? OR "
                                                      "destination_artifact_coordinate_id = ?",
                                                      coordinateId, coordinateId)));
}

Future<std::vector<ArtifactReference>> ReferencesManagerDao::getReferencesByArtifactCoordinateIdsAsSource(
    std::vector<Tsid> coordinateIds, std::optional<ArtifactReferenceType> type) const {
  auto condition = isIn("source_artifact_coordinate_id", coordinateIds);
  if (type) condition = condition && where("type = ?", *type);
  return list(selectWhere(artifactReferences(), std::move(condition)));
}

Query<ArtifactReference> ReferencesManagerDao::referenceBetween(Tsid source, Tsid destination,
                                                               ArtifactReferenceType type) const {
  return selectWhere(artifactReferences(),
                     where("source_artifact_coordinate_id = ? AND destination_artifact_coordinate_id = ? AND type = ?",
                           source, destination, type));
}

Future<std::optional<ArtifactReference>> ReferencesManagerDao::getArtifactReferenceBySourceAndDestinationCoordinateIds(
    Tsid source, Tsid destination, ArtifactReferenceType type) const {
  return singleOrNull(referenceBetween(source, destination, type));
}

Future<std::vector<ArtifactReference>> ReferencesManagerDao::getReferencesByArtifactId(
    ArtifactCoordinateIdentity identity) const {
  auto s = identityTest("s", {identity});
  auto d = identityTest("d", {identity});
  auto table = artifactReferences();
  return list(query<ArtifactReference>(
      std::string(kReferencesWithEnds) +
          "INNER JOIN references_manager__artifact_coordinates AS s ON s.id = source_artifact_coordinate_id "
          "INNER JOIN references_manager__artifact_coordinates AS d ON d.id = destination_artifact_coordinate_id "
          "WHERE " + (s || d).sql,
      (s || d).args, kBothTables, [table](SqlRowRef r) { return table->map(r); }));
}

Future<std::unordered_set<ArtifactReference>> ReferencesManagerDao::getReferencesByArtifactsIds(
    std::vector<ArtifactCoordinateIdentity> identities) const {
  if (identities.empty()) return Future<std::unordered_set<ArtifactReference>>::value({});
  auto condition = Condition{"(" + identityTest("s", identities).sql + ")", identityTest("s", identities).args} ||
                   Condition{"(" + identityTest("d", identities).sql + ")", identityTest("d", identities).args};
  auto table = artifactReferences();
  return list(query<ArtifactReference>(
                  std::string(kReferencesWithEnds) +
                      "LEFT OUTER JOIN references_manager__artifact_coordinates AS s ON s.id = "
                      "source_artifact_coordinate_id LEFT OUTER JOIN references_manager__artifact_coordinates AS d "
                      "ON d.id = destination_artifact_coordinate_id WHERE " + condition.sql,
                  condition.args, kBothTables, [table](SqlRowRef r) { return table->map(r); }))
      .then([](std::vector<ArtifactReference> rows) {
        return std::unordered_set<ArtifactReference>(rows.begin(), rows.end());
      });
}

Future<std::vector<ArtifactCoordinateDto>> ReferencesManagerDao::getSourceCoordinatesByDestinationArtifactId(
    Tsid artifactId) const {
  auto coordinates = artifactCoordinates();
  return list(query<ArtifactCoordinateDto>(
      "SELECT " + prefixedColumns(*coordinates, "s") +
          " FROM references_manager__artifact_references "
          "INNER JOIN references_manager__artifact_coordinates AS s ON s.id = source_artifact_coordinate_id "
          "INNER JOIN references_manager__artifact_coordinates AS d ON d.id = destination_artifact_coordinate_id "
          "WHERE d.artifact_id = ?",
      bound(artifactId), kBothTables,
      [coordinates](SqlRowRef r) { return ArtifactCoordinateDto::from(coordinates->map(r, "s")); }));
}

Future<ArtifactReference> ReferencesManagerDao::insertReference(Tsid id, Tsid source, Tsid destination,
                                                                ArtifactReferenceType type) const {
  auto row = ArtifactReferencesCompanion::insert(core::currentDateTime(), source, destination, type);
  row.id = id;
  return insertReturning(artifactReferences(), std::move(row));
}

Future<std::optional<ArtifactReference>> ReferencesManagerDao::deleteArtifactReferenceById(Tsid id) const {
  return removeReturning(artifactReferences(), where("id = ?", id))
      .then([](std::vector<ArtifactReference> rows) { return firstOrNull(std::move(rows)); });
}

Future<std::optional<ArtifactReference>> ReferencesManagerDao::deleteReferenceByArtifactCoordinateIds(
    Tsid source, Tsid destination, ArtifactReferenceType type) const {
  auto lookup = referenceBetween(source, destination, type);
  auto table = artifactReferences();
  return write<std::optional<ArtifactReference>>([lookup, table](Executor& q) -> std::optional<ArtifactReference> {
    auto found = runSingleOrNull(q, lookup);
    if (!found) return std::nullopt;
    return firstOrNull(runRemoveReturning(q, table, where("id = ?", found->id)));
  });
}

}  // namespace veltra::persistence
