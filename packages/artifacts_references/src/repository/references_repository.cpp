#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "veltra/artifacts_references/references.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/persistence/id_generator/id_generator.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/persistence/sync_controller/table_update_event.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/sql/executor.h"
#include "veltra/platform/tsid/tsid_generator.h"
#include "veltra/platform/sql/table.h"

namespace veltra::artifacts_references {

using persistence::DatabaseHandle;
using persistence::SqlArgs;
using persistence::SqlBatch;
using persistence::sqlArgs;
using persistence::SqlRow;
using persistence::SqlRows;
using persistence::SqlValue;

std::string storedName(ArtifactReferenceType type) {
  return type == ArtifactReferenceType::association ? "ASSOCIATION" : "MODULE_INTERNAL_USAGE";
}

IdGenerator localIdGenerator() {
  auto generator = std::make_shared<platform::tsid::TsidGenerator>();
  return [generator](IdentityValues, bool) { return Future<Tsid>::value(generator->next()); };
}

IdGenerator windowIdGenerator(platform::locator::Locator& mainLocator) {
  auto* main = &mainLocator;
  auto local = localIdGenerator();
  return [main, local](IdentityValues identity, bool requiresIdentity) -> Future<Tsid> {
    if (main->isRegistered<persistence::IdGenerator>()) {
      return main->get<persistence::IdGenerator>()->getTsid(std::move(identity), requiresIdentity);
    }
    return local(std::move(identity), requiresIdentity);
  };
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

std::int64_t micros(core::DateTime t) { return t.time_since_epoch().count(); }

// New references take their creation date from the clock of new coordinates (the wall clock unless a test sets it).
std::int64_t nowMicros() { return micros(ArtifactCoordinateDto::clock()()); }

// A result's columns found by name once, then read by position in every row.
class ColumnsOf {
 public:
  explicit ColumnsOf(const SqlRows& rows) : names_(rows.columns) {
    if (!names_ && !rows.rows.empty()) names_ = rows.rows.front().columns;
  }
  std::size_t operator[](const char* name) const {
    if (names_) {
      for (std::size_t i = 0; i < names_->size(); ++i) {
        if ((*names_)[i] == name) return i;
      }
    }
    return kNone;
  }
  const SqlValue* value(const SqlRow& r, std::size_t i, const char* name) const {
    // A row with columns of its own is read by name.
    if (r.columns != names_) return r.find(name);
    return i < r.values.size() ? &r.values[i] : nullptr;
  }
  std::optional<std::int64_t> integer(const SqlRow& r, std::size_t i, const char* name) const {
    const SqlValue* v = value(r, i, name);
    if (!v) return std::nullopt;
    if (auto n = std::get_if<std::int64_t>(v)) return *n;
    if (auto d = std::get_if<double>(v)) return static_cast<std::int64_t>(*d);
    return std::nullopt;
  }
  std::optional<std::string> text(const SqlRow& r, std::size_t i, const char* name) const {
    const SqlValue* v = value(r, i, name);
    if (!v || std::holds_alternative<std::nullptr_t>(*v)) return std::nullopt;
    if (auto t = std::get_if<std::string>(v)) return *t;
    return persistence::sqlValueText(*v);
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::shared_ptr<const std::vector<std::string>> names_;
};

std::vector<ArtifactReferenceDto> referencesFrom(const SqlRows& rows) {
  ColumnsOf c(rows);
  auto id = c["id"], source = c["source_artifact_coordinate_id"], destination = c["destination_artifact_coordinate_id"],
       type = c["type"], created = c["creation_date"];
  std::vector<ArtifactReferenceDto> out;
  out.reserve(rows.rows.size());
  for (const auto& r : rows.rows) {
    out.push_back(ArtifactReferenceDto{Tsid(c.integer(r, id, "id").value_or(0)),
                                       Tsid(c.integer(r, source, "source_artifact_coordinate_id").value_or(0)),
                                       Tsid(c.integer(r, destination, "destination_artifact_coordinate_id").value_or(0)),
                                       typeFrom(c.text(r, type, "type").value_or("")),
                                       c.integer(r, created, "creation_date").value_or(0)});
  }
  return out;
}

const char* coordinateTypeText(core::ArtifactCoordinateType type) {
  return type == core::ArtifactCoordinateType::system ? "SYSTEM" : "MODULE";
}

std::vector<ArtifactCoordinate> coordinatesFrom(const SqlRows& rows) {
  ColumnsOf c(rows);
  auto id = c["id"], created = c["creation_date"], path = c["path"], module = c["module"],
       moduleType = c["module_artifact_type"], type = c["type"], artifact = c["artifact_id"];
  std::vector<ArtifactCoordinate> out;
  out.reserve(rows.rows.size());
  for (const auto& r : rows.rows) {
    out.push_back(ArtifactCoordinate{
        Tsid(c.integer(r, id, "id").value_or(0)),
        core::DateTime(std::chrono::microseconds(c.integer(r, created, "creation_date").value_or(0))),
        c.text(r, path, "path").value_or(""), c.text(r, module, "module").value_or(""),
        c.text(r, moduleType, "module_artifact_type").value_or(""),
        c.text(r, type, "type").value_or("") == "SYSTEM" ? core::ArtifactCoordinateType::system
                                                        : core::ArtifactCoordinateType::module,
        Tsid(c.integer(r, artifact, "artifact_id").value_or(0))});
  }
  return out;
}

const char* const kReferenceColumns =
    "SELECT id, creation_date, source_artifact_coordinate_id, destination_artifact_coordinate_id, type FROM "
    "references_manager__artifact_references";
const char* const kCoordinateColumns =
    "SELECT id, creation_date, path, module, module_artifact_type, type, artifact_id FROM "
    "references_manager__artifact_coordinates";

using platform::sql::placeholders;

Future<std::vector<ArtifactReferenceDto>> readReferences(std::shared_ptr<DatabaseHandle> db, std::string where,
                                                         SqlArgs args) {
  std::string sql = std::string(kReferenceColumns) + " WHERE " + where;
  auto rows = co_await db->select(std::move(sql), std::move(args));
  co_return referencesFrom(rows);
}

Future<std::vector<ArtifactCoordinate>> readCoordinates(std::shared_ptr<DatabaseHandle> db, std::string where,
                                                           SqlArgs args) {
  std::string sql = std::string(kCoordinateColumns) + " WHERE " + where;
  auto rows = co_await db->select(std::move(sql), std::move(args));
  co_return coordinatesFrom(rows);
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

const char* const kInsertCoordinate =
    "INSERT INTO references_manager__artifact_coordinates (id, creation_date, path, module, module_artifact_type, "
    "type, artifact_id) VALUES (?, ?, ?, ?, ?, ?, ?)";
const char* const kInsertReference =
    "INSERT INTO references_manager__artifact_references (id, creation_date, source_artifact_coordinate_id, "
    "destination_artifact_coordinate_id, type) VALUES (?, ?, ?, ?, ?)";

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
  if (!ids) ids = windowIdGenerator(mainLocator);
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
        ->insert(kInsertCoordinate,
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
  // Each id once, in the order given; a sorted copy tells whether any repeats, without a tree of thousands of ids.
  std::vector<Tsid> unique;
  std::vector<Tsid> sorted(ids.begin(), ids.end());
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) {
    unique = std::move(ids);
  } else {
    std::set<std::int64_t> seen;
    for (auto id : ids) {
      if (seen.insert(id.toLong()).second) unique.push_back(id);
    }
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
        [where = std::move(where), args = std::move(args)](auto db) { return readReferences(db, where, args); };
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
  co_await db->insert(kInsertReference, sqlArgs(row.id.toLong(), row.creationDate, row.sourceArtifactCoordinateId.toLong(),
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

namespace {
Future<std::vector<ArtifactReferenceDto>> insertReferences(std::shared_ptr<DatabaseHandle> db,
                                                           std::vector<ArtifactReferenceDto> rows,
                                                           std::function<void(Tsid)> notify) {
  SqlBatch batch;
  batch.reserve(rows.size());
  for (const auto& row : rows) {
    batch.push_back({kInsertReference,
                     sqlArgs(row.id.toLong(), row.creationDate, row.sourceArtifactCoordinateId.toLong(),
                             row.destinationArtifactCoordinateId.toLong(), storedName(row.type))});
  }
  co_await db->batch(std::move(batch));
  for (const auto& row : rows) notify(row.id);
  co_return rows;
}
}  // namespace

Future<std::vector<ArtifactReferenceDto>> ReferencesRepository::createReferences(std::vector<Tsid> destinations,
                                                                                bool requiresIdentity, Tsid source,
                                                                                std::optional<ArtifactReferenceType> type) {
  ArtifactReferenceType t = type.value_or(ArtifactReferenceType::moduleInternalUsage);
  std::vector<ArtifactReferenceDto> out;
  if (destinations.empty()) co_return out;
  std::string stored = storedName(t);
  std::vector<Tsid> distinct = destinations;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::string where = "source_artifact_coordinate_id = ? AND type = ? AND destination_artifact_coordinate_id IN (" +
                      placeholders(distinct.size()) + ")";
  SqlArgs args = sqlArgs(source.toLong(), stored);
  for (Tsid d : distinct) args.emplace_back(d.toLong());
  std::function<Future<std::vector<ArtifactReferenceDto>>(std::shared_ptr<DatabaseHandle>)> read =
      [where, args](auto db) { return readReferences(db, where, args); };
  auto existing = co_await select<std::vector<ArtifactReferenceDto>>(std::move(read));
  std::map<Tsid, ArtifactReferenceDto> byDestination;
  for (const auto& e : existing) byDestination.emplace(e.destinationArtifactCoordinateId, e);
  std::vector<ArtifactReferenceDto> fresh;
  for (Tsid d : destinations) {
    if (byDestination.count(d)) continue;
    auto asking = ids_(referenceIdentity(source, d, stored), requiresIdentity);
    Tsid id = co_await asking;
    ArtifactReferenceDto row{id, source, d, t, nowMicros()};
    byDestination.emplace(d, row);
    fresh.push_back(row);
  }
  bool clashed = false;
  if (!fresh.empty()) {
    std::function<void(Tsid)> notify = [this](Tsid rid) { notifyWrite(persistence::TableUpdateAction::insert, rid); };
    std::function<Future<std::vector<ArtifactReferenceDto>>(std::shared_ptr<DatabaseHandle>)> write =
        [fresh, notify](auto db) { return insertReferences(db, fresh, notify); };
    try {
      co_await insert<std::vector<ArtifactReferenceDto>>(std::move(write));
    } catch (const persistence::SqlError& e) {
      if (e.code() != kUniqueConstraintFailed && e.code() != kPrimaryKeyConstraintFailed) throw;
      clashed = true;
    }
  }
  if (clashed) {
    // A simultaneous creation stored some of them after the read above: one by one, each finds its answer.
    for (Tsid d : destinations) out.push_back(co_await createReference(d, requiresIdentity, source, t));
    co_return out;
  }
  for (Tsid d : destinations) out.push_back(byDestination.at(d));
  co_return out;
}

namespace {
// A coordinate to store and, when it has one, the reference from it that createReference would store.
struct PlannedCoordinate {
  ArtifactCoordinate coordinate;
  std::optional<ArtifactReferenceDto> reference;
  bool referenceStored = false;  // found stored, not written by this job
};

platform::sql::Args referenceArgs(const ArtifactReferenceDto& r) {
  return {r.id.toLong(), r.creationDate, r.sourceArtifactCoordinateId.toLong(), r.destinationArtifactCoordinateId.toLong(),
          storedName(r.type)};
}

std::optional<ArtifactReferenceDto> storedPair(platform::sql::QueryExecutor& q, const ArtifactReferenceDto& r) {
  auto rows = q.runSelect(std::string(kReferenceColumns) + " WHERE " + kPairWhere,
                          {r.sourceArtifactCoordinateId.toLong(), r.destinationArtifactCoordinateId.toLong(),
                           storedName(r.type)});
  if (rows.empty()) return std::nullopt;
  const auto& v = rows.front();
  using platform::sql::asInt;
  return ArtifactReferenceDto{Tsid(asInt(v[0], "id")), Tsid(asInt(v[2], "source_artifact_coordinate_id")),
                              Tsid(asInt(v[3], "destination_artifact_coordinate_id")),
                              typeFrom(platform::sql::asString(v[4], "type")), asInt(v[1], "creation_date")};
}

// The statements one by one creation runs, in its order, in one job: each coordinate, then the check of its
// reference's pair and the reference when none is stored (or a clash with a stored one, which is then the answer).
std::vector<PlannedCoordinate> storePlanned(platform::sql::QueryExecutor& q, std::vector<PlannedCoordinate> planned) {
  for (auto& p : planned) {
    const auto& c = p.coordinate;
    q.runInsert(kInsertCoordinate, {c.id.toLong(), micros(c.creationDate), c.path, c.module, c.moduleArtifactType,
                                    std::string(coordinateTypeText(c.type)), c.artifactId.toLong()});
    if (!p.reference) continue;
    if (auto stored = storedPair(q, *p.reference)) {
      p.reference = std::move(stored);
      p.referenceStored = true;
      continue;
    }
    try {
      q.runInsert(kInsertReference, referenceArgs(*p.reference));
    } catch (const platform::sql::SqlError& e) {
      if (e.code() != kUniqueConstraintFailed && e.code() != kPrimaryKeyConstraintFailed) throw;
      auto stored = storedPair(q, *p.reference);
      if (!stored) throw;
      p.reference = std::move(stored);
      p.referenceStored = true;
    }
  }
  return planned;
}
}  // namespace

Future<std::vector<std::pair<ArtifactCoordinate, std::optional<ArtifactReferenceDto>>>>
ReferencesRepository::createArtifactCoordinatesWithReferences(std::vector<NewCoordinateWithReference> items,
                                                              bool requiresIdentity) {
  std::vector<std::pair<ArtifactCoordinate, std::optional<ArtifactReferenceDto>>> out;
  if (items.empty()) co_return out;
  // The identifiers in the order one by one creation asks them: a coordinate's, then its reference's.
  std::vector<PlannedCoordinate> planned;
  planned.reserve(items.size());
  for (auto& item : items) {
    auto asking = ids_(coordinateIdentity(item.module, item.artifactId, item.moduleArtifactType), requiresIdentity);
    Tsid id = co_await asking;
    PlannedCoordinate p{ArtifactCoordinate{id, ArtifactCoordinateDto::clock()(), std::move(item.path),
                                           std::move(item.module), std::move(item.moduleArtifactType),
                                           core::ArtifactCoordinateType::module, item.artifactId},
                        std::nullopt};
    if (item.destination) {
      ArtifactReferenceType t = item.type.value_or(ArtifactReferenceType::moduleInternalUsage);
      auto askingReference = ids_(referenceIdentity(id, *item.destination, storedName(t)), requiresIdentity);
      Tsid referenceId = co_await askingReference;
      p.reference = ArtifactReferenceDto{referenceId, id, *item.destination, t, nowMicros()};
    }
    planned.push_back(std::move(p));
  }
  std::function<Future<std::vector<PlannedCoordinate>>(std::shared_ptr<DatabaseHandle>)> write =
      [planned = std::move(planned)](std::shared_ptr<DatabaseHandle> db) {
        return db->write<std::vector<PlannedCoordinate>>(
            [planned](const std::shared_ptr<platform::sql::QueryExecutor>& q) { return storePlanned(*q, planned); });
      };
  auto stored = co_await insert<std::vector<PlannedCoordinate>>(std::move(write));
  out.reserve(stored.size());
  for (auto& p : stored) {
    // Inside the caller's transaction the broker holds these until the commit, as it does one reference's.
    if (p.reference && !p.referenceStored) notifyWrite(persistence::TableUpdateAction::insert, p.reference->id);
    out.emplace_back(std::move(p.coordinate), std::move(p.reference));
  }
  co_return out;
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
  auto results = co_await std::move(reading);
  std::vector<ArtifactCoordinate> out;
  for (auto& rows : results) out.insert(out.end(), rows.begin(), rows.end());
  co_return out;
}

Future<std::map<Tsid, Tsid>> ReferencesRepository::getArtifactCoordinateIdsOfArtifacts(std::string module,
                                                                                 std::string moduleArtifactType,
                                                                                 std::vector<Tsid> artifactIds) {
  std::vector<std::int64_t> unique;
  unique.reserve(artifactIds.size());
  for (auto id : artifactIds) unique.push_back(id.toLong());
  std::sort(unique.begin(), unique.end());
  unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
  std::map<Tsid, Tsid> out;
  for (std::size_t start = 0; start < unique.size(); start += kIdsPerStatement) {
    std::size_t end = std::min(unique.size(), start + kIdsPerStatement);
    // The unique index on (module, module_artifact_type, artifact_id) answers each id.
    std::string sql = "SELECT id, artifact_id FROM references_manager__artifact_coordinates WHERE module = ? AND "
                      "module_artifact_type = ? AND artifact_id IN (" + placeholders(end - start) + ")";
    SqlArgs args = sqlArgs(module, moduleArtifactType);
    args.reserve(args.size() + end - start);
    for (std::size_t i = start; i < end; ++i) args.emplace_back(unique[i]);
    std::function<Future<SqlRows>(std::shared_ptr<DatabaseHandle>)> read = [sql, args](auto db) {
      return db->select(sql, args);
    };
    auto rows = co_await select<SqlRows>(std::move(read));
    for (const auto& r : rows.rows) {
      const auto* id = r.values.size() == 2 ? std::get_if<std::int64_t>(&r.values[0]) : nullptr;
      const auto* artifact = r.values.size() == 2 ? std::get_if<std::int64_t>(&r.values[1]) : nullptr;
      if (id && artifact) out.emplace(Tsid(*artifact), Tsid(*id));
    }
  }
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
  auto results = co_await std::move(reading);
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
