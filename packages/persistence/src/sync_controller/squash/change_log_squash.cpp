#include "veltra/persistence/sync_controller/squash/change_log_squash.h"

#include <nlohmann/json.hpp>

#include "veltra/persistence/database/daos/database_accessor.h"
#include "veltra/persistence/database/daos/persistence/persistence_dao.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::persistence {

namespace {

// The record-scoped read the squash adds to the change-log access object: the record's inserts and deletes
// between two of its updates.
class SquashRecordQueries final : public DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  Future<std::vector<std::int64_t>> insertsAndDeletesBetween(std::string table, Json primaryKey,
                                                             std::int64_t schemaVersion, std::int64_t afterId,
                                                             std::int64_t beforeId) const {
    auto key = ChangeLogsTable::converterobjectPrimaryKey().toSql(primaryKey);
    return list(query<std::int64_t>(
        "SELECT id FROM persistence__change_logs WHERE id > ? AND id < ? AND \"table\" = ? AND "
        "object_primary_key = ? AND schema_version = ? AND upper(kind) IN ('INSERT', 'DELETE') ORDER BY id",
        bound(afterId, beforeId, std::move(table), key, schemaVersion), {"persistence__change_logs"},
        [](SqlRowRef r) { return r.readInt("id"); }));
  }
};

template <class R, class F>
Future<R> onOffline(const std::shared_ptr<DatabaseExecutor>& executor, F job) {
  return executor->select<R>(
      [job = std::move(job)](std::shared_ptr<DatabaseHandle> db) { return job(db->accessObject<PersistenceDao>()); });
}

std::string errorOf(const std::exception_ptr& e) { return platform::logging::errorText(e); }

}  // namespace

// ---- repository and service ---------------------------------------------------------------------------------

ChangeLogRepository::ChangeLogRepository(std::shared_ptr<DatabaseExecutor> executor) : executor_(std::move(executor)) {}

Future<std::int64_t> ChangeLogRepository::getLastUpdateIdChangeLogSquashed() {
  return onOffline<std::optional<ChangeLog>>(executor_, [](auto dao) { return dao->getLastUpdateChangeLogSquashed(); })
      .then([](std::optional<ChangeLog> log) { return log ? log->id : std::int64_t(0); });
}

Future<std::vector<ChangeLog>> ChangeLogRepository::getOldUpdates(std::int64_t afterId) {
  return onOffline<std::vector<ChangeLog>>(executor_, [afterId](auto dao) { return dao->getUpdatesAfterId(afterId); });
}

Future<std::optional<ChangeLog>> ChangeLogRepository::getLastRecordUpdateBeforeId(RecordChangeLogKey key,
                                                                                  std::int64_t beforeId) {
  return onOffline<std::optional<ChangeLog>>(executor_, [key = std::move(key), beforeId](auto dao) {
    return dao->getLastRecordUpdateBeforeId(key.table, key.primaryKey, key.schemaVersion, beforeId);
  });
}

Future<std::vector<std::int64_t>> ChangeLogRepository::getRecordInsertsAndDeletesBetween(RecordChangeLogKey key,
                                                                                         std::int64_t afterId,
                                                                                         std::int64_t beforeId) {
  return executor_->select<std::vector<std::int64_t>>(
      [key = std::move(key), afterId, beforeId](std::shared_ptr<DatabaseHandle> db) {
        return db->accessObject<SquashRecordQueries>()->insertsAndDeletesBetween(key.table, key.primaryKey,
                                                                                 key.schemaVersion, afterId, beforeId);
      });
}

Future<void> ChangeLogRepository::updateChangeLogChangesAndVersionHashAndSquash(ChangeLog changeLog,
                                                                                core::DateTime squashedAt) {
  return onOffline<std::int64_t>(executor_,
                                 [log = std::move(changeLog), squashedAt](auto dao) {
                                   return dao->updateChangeLogChangesAndVersionHash(log.id, log.changes,
                                                                                    log.versionHash, squashedAt);
                                 })
      .then([](std::int64_t) {});
}

Future<void> ChangeLogRepository::deleteChangeLogs(std::vector<std::int64_t> ids) {
  return onOffline<void>(executor_, [ids = std::move(ids)](auto dao) { return dao->deleteChangeLogsByIds(ids); });
}

ChangeLogService::ChangeLogService(std::shared_ptr<ChangeLogRepository> repository)
    : repository_(std::move(repository)) {}

Future<std::int64_t> ChangeLogService::getLastUpdateIdChangeLogSquashed() {
  return repository_->getLastUpdateIdChangeLogSquashed();
}
Future<std::vector<ChangeLog>> ChangeLogService::getOldUpdates(std::int64_t afterId) {
  return repository_->getOldUpdates(afterId);
}
Future<std::optional<ChangeLog>> ChangeLogService::getLastUpdateBefore(RecordChangeLogKey key, std::int64_t beforeId) {
  return repository_->getLastRecordUpdateBeforeId(std::move(key), beforeId);
}
Future<std::vector<std::int64_t>> ChangeLogService::getInsertsAndDeletesBetween(RecordChangeLogKey key,
                                                                               std::int64_t afterId,
                                                                               std::int64_t beforeId) {
  return repository_->getRecordInsertsAndDeletesBetween(std::move(key), afterId, beforeId);
}
Future<void> ChangeLogService::updateChangeLog(ChangeLog changeLog) {
  if (!changeLog.versionHash) {
    return Future<void>::failWith(
        std::invalid_argument("Change log " + std::to_string(changeLog.id) + " has no version hash"));
  }
  return repository_->updateChangeLogChangesAndVersionHashAndSquash(std::move(changeLog), core::currentDateTime());
}
Future<void> ChangeLogService::deleteChangeLogs(std::vector<std::int64_t> ids) {
  if (ids.empty()) return Future<void>::value();
  return repository_->deleteChangeLogs(std::move(ids));
}

// ---- table metadata -----------------------------------------------------------------------------------------

TableMetadataCache::TableMetadataCache(std::shared_ptr<DatabaseExecutor> executor) : executor_(std::move(executor)) {}

bool TableMetadataCache::isSchemaTable(const std::string& table) {
  auto info = schemaTables().byName(table);
  return info && !info->isView();
}

namespace {
Future<TableMetadata> readMetadata(std::shared_ptr<DatabaseHandle> db, std::string table) {
  TableMetadata m;
  // Bound, never spliced into the statement: the name comes from a stored row.
  auto keys = co_await db->select("SELECT \"from\" FROM pragma_foreign_key_list(?)", sqlArgs(table));
  for (const auto& r : keys.rows) {
    if (auto from = r.text("from")) m.foreignKeyColumns.insert(*from);
  }
  auto indexes = co_await db->select("SELECT name, \"unique\" FROM pragma_index_list(?)", sqlArgs(table));
  for (const auto& r : indexes.rows) {
    if (r.integer("unique").value_or(0) != 1) continue;
    auto name = r.text("name");
    if (!name) continue;
    auto columns = co_await db->select("SELECT name FROM pragma_index_info(?)", sqlArgs(*name));
    for (const auto& c : columns.rows) {
      if (auto column = c.text("name")) m.uniqueColumns.insert(*column);
    }
  }
  auto columns = co_await db->select("SELECT name, pk FROM pragma_table_info(?)", sqlArgs(table));
  for (const auto& r : columns.rows) {
    if (r.integer("pk").value_or(0) > 0) {
      if (auto name = r.text("name")) m.primaryKeyColumns.insert(*name);
    }
  }
  co_return m;
}
}  // namespace

Future<TableMetadata> TableMetadataCache::getMetadata(std::string table) {
  if (auto it = cache_.find(table); it != cache_.end()) return Future<TableMetadata>::value(it->second);
  return fetch(shared_from_this(), std::move(table));
}

Future<TableMetadata> TableMetadataCache::fetch(std::shared_ptr<TableMetadataCache> self, std::string table) {
  if (!isSchemaTable(table)) throw TableMetadataUnknownTableError("Not a table of the schema: " + table);
  self->logger_.fine("Fetching metadata for table: " + table);
  std::function<Future<TableMetadata>(std::shared_ptr<DatabaseHandle>)> read =
      [table](std::shared_ptr<DatabaseHandle> db) { return readMetadata(std::move(db), table); };
  auto metadata = co_await self->executor_->select<TableMetadata>(std::move(read));
  self->logger_.fine("Table " + table + " - FK: " + setText(metadata.foreignKeyColumns) +
                     ", Unique: " + setText(metadata.uniqueColumns) + ", PK: " + setText(metadata.primaryKeyColumns));
  self->cache_.emplace(table, metadata);
  co_return metadata;
}

SubgroupBuilder::SubgroupBuilder(std::shared_ptr<TableMetadataCache> metadata) : metadata_(std::move(metadata)) {}

Future<std::vector<ChangeLogRecordSubGroup>> SubgroupBuilder::buildSubgroups(std::vector<ChangeLog> changeLogs,
                                                                             std::vector<std::int64_t> barrierIds) {
  if (changeLogs.empty()) return Future<std::vector<ChangeLogRecordSubGroup>>::value({});
  return metadata_->getMetadata(changeLogs.front().table)
      .then([logs = std::move(changeLogs), barriers = std::move(barrierIds)](TableMetadata metadata) {
        return cutSubgroups(logs, metadata, barriers);
      });
}

// ---- one record -----------------------------------------------------------------------------------------------

RecordSquasher::RecordSquasher(std::shared_ptr<SubgroupBuilder> builder, std::shared_ptr<ChangeLogService> changeLogs,
                               std::shared_ptr<DatabaseExecutor> executor)
    : builder_(std::move(builder)), changeLogs_(std::move(changeLogs)), executor_(std::move(executor)) {}

Future<std::int64_t> RecordSquasher::squashRecordGroup(RecordChangeLogGroup group) {
  return squashGroup(shared_from_this(), std::move(group));
}

Future<std::int64_t> RecordSquasher::squashGroup(std::shared_ptr<RecordSquasher> self, RecordChangeLogGroup group) {
  const auto& table = group.key.table;
  // User-defined tables are rebuilt from their metadata, and a name outside the schema is nothing we know the
  // keys of: neither is squashed.
  if (table.rfind("dynamic_database__", 0) == 0 || !TableMetadataCache::isSchemaTable(table)) {
    self->logger_.fine("Skipping table: " + table);
    co_return 0;
  }
  if (group.changeLogs.empty()) co_return 0;
  std::vector<ChangeLog> logs;
  auto previous = co_await self->changeLogs_->getLastUpdateBefore(group.key, group.changeLogs.front().id);
  if (previous) logs.push_back(std::move(*previous));
  for (auto& l : group.changeLogs) logs.push_back(std::move(l));
  if (logs.size() < 2) co_return 0;
  auto barriers =
      co_await self->changeLogs_->getInsertsAndDeletesBetween(group.key, logs.front().id, logs.back().id);
  auto subgroups = co_await self->builder_->buildSubgroups(std::move(logs), std::move(barriers));
  std::int64_t deleted = 0;
  for (auto& subgroup : subgroups) {
    if (subgroup.size() < 2) continue;
    deleted += co_await squashSubGroup(self, group.key, std::move(subgroup));
  }
  co_return deleted;
}

Future<void> RecordSquasher::rewrite(std::shared_ptr<ChangeLogService> changeLogs, ChangeLog merged,
                                     std::vector<std::int64_t> ids) {
  co_await changeLogs->updateChangeLog(std::move(merged));
  co_await changeLogs->deleteChangeLogs(std::move(ids));
}

Future<std::int64_t> RecordSquasher::squashSubGroup(std::shared_ptr<RecordSquasher> self, RecordChangeLogKey key,
                                                    ChangeLogRecordSubGroup subgroup) {
  std::vector<std::int64_t> ids;
  for (const auto& l : subgroup.previousChangeLogs()) ids.push_back(l.id);
  auto count = static_cast<std::int64_t>(ids.size());
  try {
    auto merged = mergeChanges(subgroup);
    self->logger_.fine("Squashing: " + std::to_string(subgroup.size()) + " updates (" + std::to_string(ids.size()) +
                       " to delete) into change log " + std::to_string(subgroup.last().id));
    auto changeLogs = self->changeLogs_;
    std::function<Future<void>(std::shared_ptr<DatabaseHandle>)> body =
        [changeLogs, merged = std::move(merged), ids](std::shared_ptr<DatabaseHandle>) {
          return rewrite(changeLogs, merged, ids);
        };
    co_await self->executor_->transaction<void>(std::move(body));
  } catch (...) {
    auto e = std::current_exception();
    self->logger_.severe("Error squashing subgroup of record: " + key.table + " - " + key.primaryKeyText() + ": " +
                             errorOf(e),
                         errorOf(e));
    co_return 0;
  }
  co_return count;
}

// ---- one run --------------------------------------------------------------------------------------------------

ChangeLogSquashService::ChangeLogSquashService(std::shared_ptr<RecordSquasher> squasher,
                                               std::shared_ptr<ChangeLogService> changeLogs)
    : squasher_(std::move(squasher)), changeLogs_(std::move(changeLogs)) {}

Future<SquashSummary> ChangeLogSquashService::squash() { return run(shared_from_this()); }

Future<SquashSummary> ChangeLogSquashService::run(std::shared_ptr<ChangeLogSquashService> self) {
  self->logger_.info("Starting squash process");
  auto started = std::chrono::steady_clock::now();
  SquashSummary summary;
  auto lastId = co_await self->changeLogs_->getLastUpdateIdChangeLogSquashed();
  self->logger_.info("Starting from Last squashed ID: " + std::to_string(lastId));
  for (;;) {
    auto batch = co_await self->changeLogs_->getOldUpdates(lastId);
    self->logger_.info("Found " + std::to_string(batch.size()) + " old UPDATEs to process");
    if (batch.empty()) break;
    auto next = batch.back().id;
    auto batchSize = static_cast<std::int64_t>(batch.size());
    auto groups = self->grouper_.groupUpdatesByRecord(std::move(batch));
    self->logger_.info("Grouped into " + std::to_string(groups.size()) + " records");
    for (auto& group : groups) {
      if (group.changeLogs.empty()) continue;
      summary.squashed += co_await self->squasher_->squashRecordGroup(std::move(group));
    }
    lastId = next;
    summary.processed += batchSize;
  }
  auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  self->logger_.info("Squash completed: " + std::to_string(summary.processed) + " records processed and " +
                     std::to_string(summary.squashed) + " updates squashed in " + std::to_string(elapsed) + "ms");
  co_return summary;
}

// ---- scheduler ------------------------------------------------------------------------------------------------

std::string durationText(std::chrono::microseconds d) {
  using namespace std::chrono;
  bool negative = d.count() < 0;
  auto us = negative ? -d.count() : d.count();
  auto hours = us / 3'600'000'000LL;
  us %= 3'600'000'000LL;
  auto minutes = us / 60'000'000LL;
  us %= 60'000'000LL;
  auto seconds = us / 1'000'000LL;
  us %= 1'000'000LL;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%lld:%02lld:%02lld.%06lld", negative ? "-" : "", static_cast<long long>(hours),
                static_cast<long long>(minutes), static_cast<long long>(seconds), static_cast<long long>(us));
  return buf;
}

ChangeLogSquashScheduler::ChangeLogSquashScheduler(std::shared_ptr<ChangeLogSquashService> service)
    : service_(std::move(service)) {}

ChangeLogSquashScheduler::~ChangeLogSquashScheduler() {
  if (timer_) timer_->cancel();
}

void ChangeLogSquashScheduler::start() {
  if (timer_) {
    logger_.warning("Scheduler already started");
    return;
  }
  logger_.info("Starting squash scheduler (interval: " +
               durationText(std::chrono::duration_cast<std::chrono::microseconds>(kInterval)) + ")");
  std::weak_ptr<ChangeLogSquashScheduler> weak = weak_from_this();
  timer_ = platform::async::Timer::periodic(kInterval, [weak](platform::async::Timer&) {
    if (auto self = weak.lock()) self->runSquash().ignore();
  });
}

void ChangeLogSquashScheduler::stop() {
  if (!timer_) return;
  logger_.info("Stopping squash scheduler");
  timer_->cancel();
  timer_.reset();
}

Future<void> ChangeLogSquashScheduler::whenIdle() {
  if (!running_) return Future<void>::value();
  idleWaiters_.emplace_back();
  return idleWaiters_.back().future();
}

Future<void> ChangeLogSquashScheduler::runSquash() {
  if (running_) {
    logger_.fine("Squash already running, skipping this cycle");
    return Future<void>::value();
  }
  return runOnce(shared_from_this());
}

Future<void> ChangeLogSquashScheduler::runOnce(std::shared_ptr<ChangeLogSquashScheduler> self) {
  self->logger_.fine("Running squash");
  self->running_ = true;
  try {
    co_await self->service_->squash();
  } catch (...) {
    auto e = std::current_exception();
    self->logger_.severe("Squash failed with exception: " + errorOf(e), errorOf(e));
  }
  self->running_ = false;
  auto waiters = std::move(self->idleWaiters_);
  self->idleWaiters_.clear();
  for (auto& w : waiters) w.complete();
}

// ---- registration ---------------------------------------------------------------------------------------------

void registerChangeLogSquash(const std::shared_ptr<platform::locator::Locator>& persistenceLocator) {
  auto& persistence = *persistenceLocator;
  auto executor = std::make_shared<DatabaseExecutor>(false, persistenceLocator);
  executor->databaseMode = DatabaseMode::offline;
  auto repository = std::make_shared<ChangeLogRepository>(executor);
  auto changeLogs = std::make_shared<ChangeLogService>(repository);
  auto metadata = std::make_shared<TableMetadataCache>(executor);
  auto builder = std::make_shared<SubgroupBuilder>(metadata);
  auto squasher = std::make_shared<RecordSquasher>(builder, changeLogs, executor);
  auto service = std::make_shared<ChangeLogSquashService>(squasher, changeLogs);
  persistence.registerSingleton<ChangeLogRepository>(repository);
  persistence.registerSingleton<ChangeLogService>(changeLogs);
  persistence.registerSingleton<TableMetadataCache>(metadata);
  persistence.registerSingleton<SubgroupBuilder>(builder);
  persistence.registerSingleton<RecordSquasher>(squasher);
  persistence.registerSingleton<ChangeLogSquashService>(service);
  persistence.registerSingleton<ChangeLogSquashScheduler>(std::make_shared<ChangeLogSquashScheduler>(service));
}

}  // namespace veltra::persistence
