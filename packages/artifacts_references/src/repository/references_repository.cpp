#include <chrono>
#include <set>

#include "veltra/artifacts_references/references.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/persistence/sync_controller/table_update_event.h"

namespace veltra::artifacts_references {

using persistence::DatabaseHandle;
using persistence::SqlArgs;
using persistence::sqlArgs;
using persistence::SqlRow;
using persistence::SqlRows;

std::string storedName(ArtifactReferenceType type) {
  return type == ArtifactReferenceType::association ? "ASSOCIATION" : "MODULE_INTERNAL_USAGE";
}

namespace {

ArtifactReferenceType typeFrom(const std::string& stored) {
  return stored == "ASSOCIATION" ? ArtifactReferenceType::association : ArtifactReferenceType::moduleInternalUsage;
}

std::int64_t nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

ArtifactReferenceDto referenceFrom(const SqlRow& r) {
  return ArtifactReferenceDto{Tsid(r.integer("id").value_or(0)), Tsid(r.integer("source_artifact_coordinate_id").value_or(0)),
                              Tsid(r.integer("destination_artifact_coordinate_id").value_or(0)),
                              typeFrom(r.text("type").value_or("")), r.integer("creation_date").value_or(0)};
}

ArtifactCoordinateRow coordinateFrom(const SqlRow& r) {
  return ArtifactCoordinateRow{Tsid(r.integer("id").value_or(0)), Tsid(r.integer("artifact_id").value_or(0)),
                               r.text("module").value_or(""), r.text("module_artifact_type").value_or(""),
                               r.text("path").value_or(""), r.text("type").value_or(""),
                               r.integer("creation_date").value_or(0)};
}

const char* const kReferenceColumns =
    "SELECT id, creation_date, source_artifact_coordinate_id, destination_artifact_coordinate_id, type FROM "
    "references_manager__artifact_references";
const char* const kCoordinateColumns =
    "SELECT id, creation_date, path, module, module_artifact_type, type, artifact_id FROM "
    "references_manager__artifact_coordinates";

std::string placeholders(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
  return out;
}

Future<std::vector<ArtifactReferenceDto>> readReferences(std::shared_ptr<DatabaseHandle> db, std::string where,
                                                         SqlArgs args) {
  std::string sql = std::string(kReferenceColumns) + " WHERE " + where;
  auto rows = co_await db->select(std::move(sql), std::move(args));
  std::vector<ArtifactReferenceDto> out;
  for (auto& r : rows.rows) out.push_back(referenceFrom(r));
  co_return out;
}

Future<std::vector<ArtifactCoordinateRow>> readCoordinates(std::shared_ptr<DatabaseHandle> db, std::string where,
                                                           SqlArgs args) {
  std::string sql = std::string(kCoordinateColumns) + " WHERE " + where;
  auto rows = co_await db->select(std::move(sql), std::move(args));
  std::vector<ArtifactCoordinateRow> out;
  for (auto& r : rows.rows) out.push_back(coordinateFrom(r));
  co_return out;
}

template <class T>
std::optional<T> first(std::vector<T> v) {
  if (v.empty()) return std::nullopt;
  return std::move(v.front());
}

SqlArgs idArgs(const std::vector<Tsid>& ids) {
  SqlArgs args;
  for (auto id : ids) args.emplace_back(id.toLong());
  return args;
}

const char* const kPairWhere =
    "source_artifact_coordinate_id = ? AND destination_artifact_coordinate_id = ? AND type = ?";

}  // namespace

ReferencesRepository::ReferencesRepository(std::shared_ptr<persistence::DatabaseExecutor> executor,
                                           std::shared_ptr<core::EventBroker> eventBroker, IdGenerator ids,
                                           persistence::ArtifactOwnersLookup owners)
    : BaseRepository(std::move(executor), std::move(owners)), eventBroker_(std::move(eventBroker)), ids_(std::move(ids)) {}

void ReferencesRepository::notifyWrite(persistence::TableUpdateAction action, Tsid referenceId) {
  if (!eventBroker_) return;
  eventBroker_->notify(std::make_shared<persistence::TableUpdateEvent>(
      persistence::TableUpdateEventData::forTable(kReferencesTable, action, {{"id", referenceId}})));
}

Future<std::optional<ArtifactCoordinateRow>> ReferencesRepository::getArtifactCoordinateById(Tsid id) {
  std::function<Future<std::vector<ArtifactCoordinateRow>>(std::shared_ptr<DatabaseHandle>)> read =
      [id](auto db) { return readCoordinates(db, "id = ?", sqlArgs(id.toLong())); };
  auto rows = co_await select<std::vector<ArtifactCoordinateRow>>(std::move(read));
  co_return first(std::move(rows));
}

Future<std::vector<ArtifactCoordinateRow>> ReferencesRepository::getArtifactsCoordinatesByIds(std::vector<Tsid> ids) {
  if (ids.empty()) co_return std::vector<ArtifactCoordinateRow>{};
  std::string where = ids.size() == 1 ? "id = ?" : "id IN (" + placeholders(ids.size()) + ")";
  SqlArgs args = idArgs(ids);
  std::function<Future<std::vector<ArtifactCoordinateRow>>(std::shared_ptr<DatabaseHandle>)> read =
      [where, args](auto db) { return readCoordinates(db, where, args); };
  co_return co_await select<std::vector<ArtifactCoordinateRow>>(std::move(read));
}

Future<std::vector<ArtifactCoordinateRow>> ReferencesRepository::getArtifactCoordinatesByModuleAndType(
    std::string moduleArtifactType, std::string module) {
  std::function<Future<std::vector<ArtifactCoordinateRow>>(std::shared_ptr<DatabaseHandle>)> read =
      [moduleArtifactType, module](auto db) {
        return readCoordinates(db, "module = ? AND module_artifact_type = ?", sqlArgs(module, moduleArtifactType));
      };
  return select<std::vector<ArtifactCoordinateRow>>(std::move(read));
}

Future<ArtifactCoordinateRow> ReferencesRepository::createArtifactCoordinate(Tsid artifactId, std::string module,
                                                                             std::string moduleArtifactType,
                                                                             std::string path, bool requiresIdentity) {
  IdentityValues identity{{"module", module},
                          {"artifact_id", artifactId.toLong()},
                          {"module_artifact_type", moduleArtifactType}};
  auto asking = ids_(std::move(identity), requiresIdentity);
  Tsid id = co_await asking;
  ArtifactCoordinateRow row{id, artifactId, module, moduleArtifactType, path, "MODULE", nowMicros()};
  std::function<Future<ArtifactCoordinateRow>(std::shared_ptr<DatabaseHandle>)> write = [row](auto db) {
    return db
        ->insert("INSERT INTO references_manager__artifact_coordinates (id, creation_date, path, module, "
                 "module_artifact_type, type, artifact_id) VALUES (?, ?, ?, ?, ?, ?, ?)",
                 sqlArgs(row.id.toLong(), row.creationDate, row.path, row.module, row.moduleArtifactType, row.type,
                         row.artifactId.toLong()))
        .then([row](std::int64_t) { return row; });
  };
  co_return co_await insert<ArtifactCoordinateRow>(std::move(write));
}

Future<std::optional<ArtifactReferenceDto>> ReferencesRepository::getReference(Tsid id) {
  std::function<Future<std::vector<ArtifactReferenceDto>>(std::shared_ptr<DatabaseHandle>)> read =
      [id](auto db) { return readReferences(db, "id = ?", sqlArgs(id.toLong())); };
  auto rows = co_await select<std::vector<ArtifactReferenceDto>>(std::move(read));
  co_return first(std::move(rows));
}

Future<std::vector<ArtifactReferenceDto>> ReferencesRepository::getReferences(std::vector<Tsid> ids) {
  if (ids.empty()) co_return std::vector<ArtifactReferenceDto>{};
  std::string where = "id IN (" + placeholders(ids.size()) + ")";
  SqlArgs args = idArgs(ids);
  std::function<Future<std::vector<ArtifactReferenceDto>>(std::shared_ptr<DatabaseHandle>)> read =
      [where, args](auto db) { return readReferences(db, where, args); };
  co_return co_await select<std::vector<ArtifactReferenceDto>>(std::move(read));
}

Future<std::vector<ArtifactReferenceDto>> ReferencesRepository::getReferencesByArtifactCoordinateId(Tsid coordinateId) {
  std::function<Future<std::vector<ArtifactReferenceDto>>(std::shared_ptr<DatabaseHandle>)> read = [coordinateId](auto db) {
    return readReferences(db, "source_artifact_coordinate_id = ? OR destination_artifact_coordinate_id = ?",
                          sqlArgs(coordinateId.toLong(), coordinateId.toLong()));
  };
  return select<std::vector<ArtifactReferenceDto>>(std::move(read));
}

Future<std::vector<ArtifactReferenceDto>> ReferencesRepository::getReferencesByArtifactCoordinateIdsAsSource(
    std::vector<Tsid> ids, std::optional<ArtifactReferenceType> type) {
  std::vector<Tsid> unique;
  std::set<std::int64_t> seen;
  for (auto id : ids) {
    if (seen.insert(id.toLong()).second) unique.push_back(id);
  }
  std::vector<ArtifactReferenceDto> out;
  for (std::size_t start = 0; start < unique.size(); start += kIdsPerStatement) {
    std::size_t end = std::min(unique.size(), start + kIdsPerStatement);
    std::vector<Tsid> slice(unique.begin() + static_cast<long>(start), unique.begin() + static_cast<long>(end));
    std::string where = "source_artifact_coordinate_id IN (" + placeholders(slice.size()) + ")";
    SqlArgs args = idArgs(slice);
    if (type) {
      where += " AND type = ?";
      args.emplace_back(storedName(*type));
    }
    ++sourceReads_;
    std::function<Future<std::vector<ArtifactReferenceDto>>(std::shared_ptr<DatabaseHandle>)> read =
        [where, args](auto db) { return readReferences(db, where, args); };
    auto rows = co_await select<std::vector<ArtifactReferenceDto>>(std::move(read));
    out.insert(out.end(), rows.begin(), rows.end());
  }
  co_return out;
}

Future<std::optional<ArtifactReferenceDto>> ReferencesRepository::getArtifactReferenceBySourceAndDestinationCoordinateIds(
    Tsid destination, Tsid source, std::optional<ArtifactReferenceType> type) {
  std::string stored = storedName(type.value_or(ArtifactReferenceType::moduleInternalUsage));
  std::function<Future<std::vector<ArtifactReferenceDto>>(std::shared_ptr<DatabaseHandle>)> read =
      [destination, source, stored](auto db) {
        return readReferences(db, kPairWhere, sqlArgs(source.toLong(), destination.toLong(), stored));
      };
  auto rows = co_await select<std::vector<ArtifactReferenceDto>>(std::move(read));
  co_return first(std::move(rows));
}

namespace {
Future<ArtifactReferenceDto> insertReference(std::shared_ptr<DatabaseHandle> db, ArtifactReferenceDto row,
                                             std::function<void(Tsid)> notify) {
  co_await db->insert(
      "INSERT INTO references_manager__artifact_references (id, creation_date, source_artifact_coordinate_id, "
      "destination_artifact_coordinate_id, type) VALUES (?, ?, ?, ?, ?)",
      sqlArgs(row.id.toLong(), row.creationDate, row.sourceArtifactCoordinateId.toLong(),
              row.destinationArtifactCoordinateId.toLong(), storedName(row.type)));
  // Inside the transaction: the broker holds the notice until the commit and drops it on a rollback.
  notify(row.id);
  co_return row;
}

Future<std::optional<ArtifactReferenceDto>> deleteReference(std::shared_ptr<DatabaseHandle> db, std::string where,
                                                            SqlArgs args, std::function<void(Tsid)> notify) {
  auto found = co_await readReferences(db, where, args);
  if (found.empty()) co_return std::nullopt;
  co_await db->remove("DELETE FROM references_manager__artifact_references WHERE id = ?",
                      sqlArgs(found.front().id.toLong()));
  notify(found.front().id);
  co_return found.front();
}
}  // namespace

Future<ArtifactReferenceDto> ReferencesRepository::createReference(Tsid destination, bool requiresIdentity, Tsid source,
                                                                   std::optional<ArtifactReferenceType> type) {
  ArtifactReferenceType t = type.value_or(ArtifactReferenceType::moduleInternalUsage);
  auto existing = co_await getArtifactReferenceBySourceAndDestinationCoordinateIds(destination, source, t);
  if (existing) co_return *existing;
  IdentityValues identity{{"source_artifact_coordinate_id", source.toLong()},
                          {"destination_artifact_coordinate_id", destination.toLong()},
                          {"type", storedName(t)}};
  auto asking = ids_(std::move(identity), requiresIdentity);
  Tsid id = co_await asking;
  ArtifactReferenceDto row{id, source, destination, t, nowMicros()};
  std::function<void(Tsid)> notify = [this](Tsid rid) { notifyWrite(persistence::TableUpdateAction::insert, rid); };
  std::function<Future<ArtifactReferenceDto>(std::shared_ptr<DatabaseHandle>)> write = [row, notify](auto db) {
    return insertReference(db, row, notify);
  };
  co_return co_await insert<ArtifactReferenceDto>(std::move(write));
}

Future<std::optional<ArtifactReferenceDto>> ReferencesRepository::deleteArtifactReferenceById(Tsid id) {
  std::function<void(Tsid)> notify = [this](Tsid rid) { notifyWrite(persistence::TableUpdateAction::delete_, rid); };
  std::function<Future<std::optional<ArtifactReferenceDto>>(std::shared_ptr<DatabaseHandle>)> write =
      [id, notify](auto db) { return deleteReference(db, "id = ?", sqlArgs(id.toLong()), notify); };
  return remove<std::optional<ArtifactReferenceDto>>(std::move(write));
}

Future<std::optional<ArtifactReferenceDto>> ReferencesRepository::deleteReferenceByArtifactCoordinateIds(
    Tsid destination, Tsid source, std::optional<ArtifactReferenceType> type) {
  std::string stored = storedName(type.value_or(ArtifactReferenceType::moduleInternalUsage));
  std::function<void(Tsid)> notify = [this](Tsid rid) { notifyWrite(persistence::TableUpdateAction::delete_, rid); };
  std::function<Future<std::optional<ArtifactReferenceDto>>(std::shared_ptr<DatabaseHandle>)> write =
      [destination, source, stored, notify](auto db) {
        return deleteReference(db, kPairWhere, sqlArgs(source.toLong(), destination.toLong(), stored), notify);
      };
  return remove<std::optional<ArtifactReferenceDto>>(std::move(write));
}

}  // namespace veltra::artifacts_references
