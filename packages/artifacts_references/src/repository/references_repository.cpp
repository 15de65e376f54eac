#include <chrono>
#include <map>
#include <set>

#include "veltra/artifacts_references/references.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/persistence/sync_controller/table_update_event.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::artifacts_references {

using persistence::DatabaseHandle;
using persistence::SqlArgs;
using persistence::sqlArgs;
using persistence::SqlRow;
using persistence::SqlRows;

std::string storedName(ArtifactReferenceType type) {
  return type == ArtifactReferenceType::association ? "ASSOCIATION" : "MODULE_INTERNAL_USAGE";
}

IdGenerator localIdGenerator() {
  auto generator = std::make_shared<platform::tsid::TsidGenerator>();
  return [generator](IdentityValues, bool) { return Future<Tsid>::value(generator->next()); };
}

namespace {

IdentityValues coordinateIdentity(const std::string& module, Tsid artifactId, const std::string& moduleArtifactType) {
  IdentityValues identity;
  identity.table = "references_manager__artifact_coordinates";
  identity.add("module", module).add("artifact_id", artifactId.toLong()).add("module_artifact_type", moduleArtifactType);
  return identity;
}

IdentityValues referenceIdentity(Tsid source, Tsid destination, const std::string& type) {
  IdentityValues identity;
  identity.table = "references_manager__artifact_references";
  identity.add("source_artifact_coordinate_id", source.toLong())
      .add("destination_artifact_coordinate_id", destination.toLong())
      .add("type", type);
  return identity;
}

ArtifactReferenceType typeFrom(const std::string& stored) {
  return stored == "ASSOCIATION" ? ArtifactReferenceType::association : ArtifactReferenceType::moduleInternalUsage;
}

std::int64_t nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::int64_t micros(core::DateTime t) { return t.time_since_epoch().count(); }

ArtifactReferenceDto referenceFrom(const SqlRow& r) {
  return ArtifactReferenceDto{Tsid(r.integer("id").value_or(0)), Tsid(r.integer("source_artifact_coordinate_id").value_or(0)),
                              Tsid(r.integer("destination_artifact_coordinate_id").value_or(0)),
                              typeFrom(r.text("type").value_or("")), r.integer("creation_date").value_or(0)};
}

const char* coordinateTypeText(core::ArtifactCoordinateType type) {
  return type == core::ArtifactCoordinateType::system ? "SYSTEM" : "MODULE";
}

ArtifactCoordinate coordinateFrom(const SqlRow& r) {
  return ArtifactCoordinate{Tsid(r.integer("id").value_or(0)),
                            core::DateTime(std::chrono::microseconds(r.integer("creation_date").value_or(0))),
                            r.text("path").value_or(""),
                            r.text("module").value_or(""),
                            r.text("module_artifact_type").value_or(""),
                            r.text("type").value_or("") == "SYSTEM" ? core::ArtifactCoordinateType::system
                                                                    : core::ArtifactCoordinateType::module,
                            Tsid(r.integer("artifact_id").value_or(0))};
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

Future<std::vector<ArtifactCoordinate>> readCoordinates(std::shared_ptr<DatabaseHandle> db, std::string where,
                                                           SqlArgs args) {
  std::string sql = std::string(kCoordinateColumns) + " WHERE " + where;
  auto rows = co_await db->select(std::move(sql), std::move(args));
  std::vector<ArtifactCoordinate> out;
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

// The engine's extended codes for a second row with the same unique values or primary key.
constexpr int kUniqueConstraintFailed = 2067;
constexpr int kPrimaryKeyConstraintFailed = 1555;

const char* const kPairWhere =
    "source_artifact_coordinate_id = ? AND destination_artifact_coordinate_id = ? AND type = ?";

}  // namespace

ReferencesRepository::ReferencesRepository(std::shared_ptr<persistence::DatabaseExecutor> executor,
                                           std::shared_ptr<core::EventBroker> eventBroker, IdGenerator ids,
                                           persistence::ArtifactOwnersLookup owners,
                                           platform::locator::Locator* mainLocator)
    : BaseRepository(std::move(executor), std::move(owners), mainLocator),
      eventBroker_(std::move(eventBroker)),
      ids_(ids ? std::move(ids) : localIdGenerator()) {}

std::shared_ptr<ReferencesRepository> ReferencesRepository::instance(platform::locator::Locator& mainLocator,
                                                                     IdGenerator ids) {
  if (mainLocator.isRegistered<ReferencesRepository>()) return mainLocator.get<ReferencesRepository>();
  auto executor = std::make_shared<persistence::DatabaseExecutor>(true, persistence::locatorPersistence(mainLocator));
  auto repository = std::make_shared<ReferencesRepository>(std::move(executor), mainLocator.get<core::EventBroker>(),
                                                           std::move(ids), persistence::ArtifactOwnersLookup{},
                                                           &mainLocator);
  mainLocator.registerSingleton<ReferencesRepository>(repository);
  return repository;
}

void ReferencesRepository::notifyWrite(persistence::TableUpdateAction action, Tsid referenceId) {
  if (!eventBroker_) return;
  eventBroker_->notify(std::make_shared<persistence::TableUpdateEvent>(
      persistence::TableUpdateEventData::forTable(kReferencesTable, action, {{"id", referenceId}})));
}

Future<std::optional<ArtifactCoordinate>> ReferencesRepository::getArtifactCoordinateById(Tsid id) {
  std::function<Future<std::vector<ArtifactCoordinate>>(std::shared_ptr<DatabaseHandle>)> read =
      [id](auto db) { return readCoordinates(db, "id = ?", sqlArgs(id.toLong())); };
  auto rows = co_await select<std::vector<ArtifactCoordinate>>(std::move(read));
  co_return first(std::move(rows));
}

Future<std::vector<ArtifactCoordinate>> ReferencesRepository::getArtifactsCoordinatesByIds(std::vector<Tsid> ids) {
  if (ids.empty()) co_return std::vector<ArtifactCoordinate>{};
  std::string where = ids.size() == 1 ? "id = ?" : "id IN (" + placeholders(ids.size()) + ")";
  SqlArgs args = idArgs(ids);
  std::function<Future<std::vector<ArtifactCoordinate>>(std::shared_ptr<DatabaseHandle>)> read =
      [where, args](auto db) { return readCoordinates(db, where, args); };
  co_return co_await select<std::vector<ArtifactCoordinate>>(std::move(read));
}

Future<std::vector<ArtifactCoordinate>> ReferencesRepository::getArtifactCoordinatesByModuleAndType(
    std::string moduleArtifactType, std::string module) {
  std::function<Future<std::vector<ArtifactCoordinate>>(std::shared_ptr<DatabaseHandle>)> read =
      [moduleArtifactType, module](auto db) {
        return readCoordinates(db, "module = ? AND module_artifact_type = ?", sqlArgs(module, moduleArtifactType));
      };
  return select<std::vector<ArtifactCoordinate>>(std::move(read));
}

Future<ArtifactCoordinate> ReferencesRepository::createArtifactCoordinate(Tsid artifactId, std::string module,
                                                                             std::string moduleArtifactType,
                                                                             std::string path, bool requiresIdentity) {
  IdentityValues identity = coordinateIdentity(module, artifactId, moduleArtifactType);
  auto asking = ids_(std::move(identity), requiresIdentity);
  Tsid id = co_await asking;
  ArtifactCoordinate row{id, ArtifactCoordinateDto::clock()(), path, module, moduleArtifactType,
                         core::ArtifactCoordinateType::module, artifactId};
  std::function<Future<ArtifactCoordinate>(std::shared_ptr<DatabaseHandle>)> write = [row](auto db) {
    return db
        ->insert("INSERT INTO references_manager__artifact_coordinates (id, creation_date, path, module, "
                 "module_artifact_type, type, artifact_id) VALUES (?, ?, ?, ?, ?, ?, ?)",
                 sqlArgs(row.id.toLong(), micros(row.creationDate), row.path, row.module, row.moduleArtifactType,
                         std::string(coordinateTypeText(row.type)), row.artifactId.toLong()))
        .then([row](std::int64_t) { return row; });
  };
  co_return co_await insert<ArtifactCoordinate>(std::move(write));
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
  IdentityValues identity = referenceIdentity(source, destination, storedName(t));
  auto asking = ids_(std::move(identity), requiresIdentity);
  Tsid id = co_await asking;
  ArtifactReferenceDto row{id, source, destination, t, nowMicros()};
  std::function<void(Tsid)> notify = [this](Tsid rid) { notifyWrite(persistence::TableUpdateAction::insert, rid); };
  std::function<Future<ArtifactReferenceDto>(std::shared_ptr<DatabaseHandle>)> write = [row, notify](auto db) {
    return insertReference(db, row, notify);
  };
  std::exception_ptr error;
  try {
    co_return co_await insert<ArtifactReferenceDto>(std::move(write));
  } catch (const persistence::SqlError& e) {
    if (e.code() != kUniqueConstraintFailed && e.code() != kPrimaryKeyConstraintFailed) throw;
    error = std::current_exception();
  }
  // A simultaneous creation stored the same reference after the check above: that one is the answer.
  auto stored = co_await getArtifactReferenceBySourceAndDestinationCoordinateIds(destination, source, t);
  if (!stored) std::rethrow_exception(error);
  co_return *stored;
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

namespace veltra::artifacts_references {

namespace {

const char* const kIdentityWhere = "artifact_id = ? AND module_artifact_type = ? AND module = ?";

void addIdentity(SqlArgs& args, const ArtifactCoordinateIdentity& identity) {
  args.emplace_back(identity.artifactId.toLong());
  args.emplace_back(identity.moduleArtifactType);
  args.emplace_back(identity.module);
}

// "(identity) OR (identity) ..." for the identities [begin, end).
std::string identitiesWhere(const std::vector<ArtifactCoordinateIdentity>& identities, std::size_t begin,
                            std::size_t end, SqlArgs& args) {
  std::string where;
  for (std::size_t i = begin; i < end; ++i) {
    if (i > begin) where += " OR ";
    where += std::string("(") + kIdentityWhere + ")";
    addIdentity(args, identities[i]);
  }
  return where;
}

// References with either end among the coordinates that `coordinatesWhere` selects.
std::string eitherEndIn(const std::string& coordinatesWhere) {
  std::string inner = std::string("SELECT id FROM references_manager__artifact_coordinates WHERE ") + coordinatesWhere;
  return "source_artifact_coordinate_id IN (" + inner + ") OR destination_artifact_coordinate_id IN (" + inner + ")";
}

Future<std::optional<ArtifactCoordinate>> deleteCoordinate(std::shared_ptr<DatabaseHandle> db,
                                                           ArtifactCoordinateIdentity identity) {
  SqlArgs args;
  addIdentity(args, identity);
  auto found = co_await readCoordinates(db, kIdentityWhere, args);
  if (found.empty()) co_return std::nullopt;
  co_await db->remove("DELETE FROM references_manager__artifact_coordinates WHERE id = ?",
                      sqlArgs(found.front().id.toLong()));
  co_return found.front();
}

}  // namespace

Future<std::optional<ArtifactCoordinate>> ReferencesRepository::getArtifactCoordinate(
    ArtifactCoordinateIdentity identity) {
  SqlArgs args;
  addIdentity(args, identity);
  std::function<Future<std::vector<ArtifactCoordinate>>(std::shared_ptr<DatabaseHandle>)> read =
      [args](auto db) { return readCoordinates(db, kIdentityWhere, args); };
  auto rows = co_await select<std::vector<ArtifactCoordinate>>(std::move(read));
  co_return first(std::move(rows));
}

Future<std::vector<ArtifactCoordinate>> ReferencesRepository::getArtifactCoordinates(
    std::vector<ArtifactCoordinateIdentity> identities) {
  // The groups are read together; their rows come back in group order.
  std::vector<Future<std::vector<ArtifactCoordinate>>> groups;
  for (std::size_t start = 0; start < identities.size(); start += kIdentitiesPerStatement) {
    std::size_t end = std::min(identities.size(), start + kIdentitiesPerStatement);
    SqlArgs args;
    std::string where = identitiesWhere(identities, start, end, args);
    std::function<Future<std::vector<ArtifactCoordinate>>(std::shared_ptr<DatabaseHandle>)> read =
        [where, args](auto db) { return readCoordinates(db, where, args); };
    groups.push_back(select<std::vector<ArtifactCoordinate>>(std::move(read)));
  }
  auto reading = platform::async::whenAll(std::move(groups));
  auto results = co_await reading;
  std::vector<ArtifactCoordinate> out;
  for (auto& rows : results) out.insert(out.end(), rows.begin(), rows.end());
  co_return out;
}

Future<std::optional<ArtifactCoordinate>> ReferencesRepository::deleteArtifactCoordinateByArtifactId(
    ArtifactCoordinateIdentity identity) {
  std::function<Future<std::optional<ArtifactCoordinate>>(std::shared_ptr<DatabaseHandle>)> write =
      [identity](auto db) { return deleteCoordinate(db, identity); };
  return remove<std::optional<ArtifactCoordinate>>(std::move(write), identity.artifactId);
}

Future<std::vector<ArtifactReferenceDto>> ReferencesRepository::getReferencesByArtifactId(
    ArtifactCoordinateIdentity identity) {
  SqlArgs one;
  addIdentity(one, identity);
  SqlArgs args = one;
  args.insert(args.end(), one.begin(), one.end());
  std::string where = eitherEndIn(kIdentityWhere);
  std::function<Future<std::vector<ArtifactReferenceDto>>(std::shared_ptr<DatabaseHandle>)> read =
      [where, args](auto db) { return readReferences(db, where, args); };
  return select<std::vector<ArtifactReferenceDto>>(std::move(read));
}

Future<std::vector<ArtifactReferenceDto>> ReferencesRepository::getReferencesByArtifactsIds(
    std::vector<ArtifactCoordinateIdentity> identities) {
  std::vector<Future<std::vector<ArtifactReferenceDto>>> groups;
  for (std::size_t start = 0; start < identities.size(); start += kIdentitiesPerStatement) {
    std::size_t end = std::min(identities.size(), start + kIdentitiesPerStatement);
    SqlArgs once;
    std::string coordinatesWhere = identitiesWhere(identities, start, end, once);
    SqlArgs args = once;
    args.insert(args.end(), once.begin(), once.end());
    std::string where = eitherEndIn(coordinatesWhere);
    std::function<Future<std::vector<ArtifactReferenceDto>>(std::shared_ptr<DatabaseHandle>)> read =
        [where, args](auto db) { return readReferences(db, where, args); };
    groups.push_back(select<std::vector<ArtifactReferenceDto>>(std::move(read)));
  }
  auto reading = platform::async::whenAll(std::move(groups));
  auto results = co_await reading;
  // A reference between two of the identities, or found by two groups, is kept once.
  std::map<Tsid, ArtifactReferenceDto> unique;
  for (auto& rows : results) {
    for (auto& r : rows) unique.emplace(r.id, r);
  }
  std::vector<ArtifactReferenceDto> out;
  for (auto& [id, r] : unique) out.push_back(r);
  co_return out;
}

namespace detail {

namespace {
Future<Tsid> insertFilterReference(std::shared_ptr<DatabaseHandle> db, ArtifactReferenceDto row) {
  co_await db->insert(
      "INSERT INTO references_manager__artifact_references (id, creation_date, source_artifact_coordinate_id, "
      "destination_artifact_coordinate_id, type) VALUES (?, ?, ?, ?, ?)",
      sqlArgs(row.id.toLong(), row.creationDate, row.sourceArtifactCoordinateId.toLong(),
              row.destinationArtifactCoordinateId.toLong(), storedName(row.type)));
  co_return row.id;
}
}  // namespace

ReferencesRepository::ReferencesRepository(std::shared_ptr<persistence::DatabaseExecutor> executor, IdGenerator ids)
    : BaseRepository(std::move(executor)), ids_(ids ? std::move(ids) : localIdGenerator()) {}

Future<Tsid> ReferencesRepository::createReference(Tsid destination, bool requiresIdentity, Tsid source) {
  std::string stored = storedName(ArtifactReferenceType::moduleInternalUsage);
  std::function<Future<std::vector<ArtifactReferenceDto>>(std::shared_ptr<DatabaseHandle>)> read =
      [destination, source, stored](auto db) {
        return readReferences(db, kPairWhere, sqlArgs(source.toLong(), destination.toLong(), stored));
      };
  auto existing = co_await select<std::vector<ArtifactReferenceDto>>(std::move(read));
  if (!existing.empty()) co_return existing.front().id;
  IdentityValues identity = referenceIdentity(source, destination, stored);
  auto asking = ids_(std::move(identity), requiresIdentity);
  Tsid id = co_await asking;
  ArtifactReferenceDto row{id, source, destination, ArtifactReferenceType::moduleInternalUsage, nowMicros()};
  std::function<Future<Tsid>(std::shared_ptr<DatabaseHandle>)> write = [row](auto db) {
    return insertFilterReference(db, row);
  };
  co_return co_await insert<Tsid>(std::move(write));
}

Future<std::optional<Tsid>> ReferencesRepository::destinyCoordinateByReferenceId(Tsid referenceId) {
  std::function<Future<std::vector<ArtifactReferenceDto>>(std::shared_ptr<DatabaseHandle>)> read =
      [referenceId](auto db) { return readReferences(db, "id = ?", sqlArgs(referenceId.toLong())); };
  auto rows = co_await select<std::vector<ArtifactReferenceDto>>(std::move(read));
  if (rows.empty()) co_return std::nullopt;
  co_return rows.front().destinationArtifactCoordinateId;
}

Future<void> ReferencesRepository::deleteReference(Tsid referenceId) {
  std::function<Future<void>(std::shared_ptr<DatabaseHandle>)> write = [referenceId](auto db) {
    return db->remove("DELETE FROM references_manager__artifact_references WHERE id = ?", sqlArgs(referenceId.toLong()))
        .then([](std::int64_t) {});
  };
  return remove<void>(std::move(write));
}

}  // namespace detail

}  // namespace veltra::artifacts_references
