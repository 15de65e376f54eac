#include "veltra/persistence/sync_controller/squash/change_log_squash.h"

#include <nlohmann/json.hpp>

#include <map>
#include <tuple>

#include "veltra/persistence/database/daos/database_accessor.h"
#include "veltra/persistence/database/daos/persistence/persistence_dao.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::persistence {

namespace {

// The record-scoped reads of the squash, over the index on (table, key, schema version, id). The batched forms
// take a JSON list of [table, key text, schema version, ...] and answer each row with its position in the list.
constexpr const char* kInsertsAndDeletesSql =
    "SELECT id FROM persistence__change_logs WHERE \"table\" = ? AND object_primary_key = ? AND schema_version = ? AND "
    "id > ? AND id < ? AND upper(kind) IN ('INSERT', 'DELETE') ORDER BY id";
constexpr const char* kPreviousUpdatesSql =
    "SELECT r.key AS position, l.* FROM json_each(?) AS r JOIN persistence__change_logs AS l ON l.id = (SELECT p.id "
    "FROM persistence__change_logs AS p WHERE p.\"table\" = json_extract(r.value, '$[0]') AND p.object_primary_key = "
    "json_extract(r.value, '$[1]') AND p.schema_version = json_extract(r.value, '$[2]') AND p.id < "
    "json_extract(r.value, '$[3]') AND p.transaction_id IS NOT NULL AND lower(p.kind) = 'update' ORDER BY p.id DESC "
    "LIMIT 1)";
constexpr const char* kBatchInsertsAndDeletesSql =
    "SELECT r.key AS position, b.id AS id FROM json_each(?) AS r JOIN persistence__change_logs AS b ON b.\"table\" = "
    "json_extract(r.value, '$[0]') AND b.object_primary_key = json_extract(r.value, '$[1]') AND b.schema_version = "
    "json_extract(r.value, '$[2]') AND b.id > json_extract(r.value, '$[3]') AND b.id < json_extract(r.value, '$[4]') "
    "AND upper(b.kind) IN ('INSERT', 'DELETE') ORDER BY r.key, b.id";

// The record's inserts and deletes between two of its updates, through the change-log access object's frame.
class SquashRecordQueries final : public DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  Future<std::vector<std::int64_t>> insertsAndDeletesBetween(std::string table, Json primaryKey,
                                                             std::int64_t schemaVersion, std::int64_t afterId,
                                                             std::int64_t beforeId) const {
    auto key = ChangeLogsTable::converterobjectPrimaryKey().toSql(primaryKey);
    return list(query<std::int64_t>(kInsertsAndDeletesSql, bound(std::move(table), key, schemaVersion, afterId, beforeId),
                                    {"persistence__change_logs"}, [](SqlRowRef r) { return r.readInt("id"); }));
  }
};

// What one batch needs to know of a record beyond its own updates.
struct RecordHistory {
  std::optional<ChangeLog> previous;  // its newest committed update before the batch's first one
  std::vector<std::int64_t> barriers;  // its inserts and deletes among the change logs to merge
};

std::string keyText(const RecordChangeLogKey& key) {
  return std::get<std::string>(ChangeLogsTable::converterobjectPrimaryKey().toSql(key.primaryKey));
}

// On the worker: every group's history in two statements, so a batch costs one round trip, not two per record.
// A group with a carried update (its record's newest one, as an earlier batch of the run left it) takes that
// one as its previous update instead of reading it.
std::vector<RecordHistory> readHistories(platform::sql::QueryExecutor& q, const std::vector<RecordChangeLogGroup>& groups,
                                         const std::vector<std::optional<ChangeLog>>& carried) {
  static const ChangeLogsTable table;
  std::vector<RecordHistory> out(groups.size());
  std::vector<std::string> keys;
  Json records = Json::array();
  std::vector<std::size_t> asked;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const auto& g = groups[i];
    keys.push_back(keyText(g.key));
    if (carried[i]) {
      out[i].previous = carried[i];
      continue;
    }
    records.push_back(Json::array({g.key.table, keys.back(), g.key.schemaVersion, g.changeLogs.front().id}));
    asked.push_back(i);
  }
  if (!asked.empty()) {
    for (const auto& r : q.runSelect(kPreviousUpdatesSql, {records.dump()})) {
      out.at(asked.at(static_cast<std::size_t>(r.readInt("position")))).previous = table.map(r);
    }
  }
  Json spans = Json::array();
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const auto& g = groups[i];
    // Fewer than two change logs merge into nothing: no need to know what lies between them.
    if (g.changeLogs.size() + (out[i].previous ? 1 : 0) < 2) continue;
    auto first = out[i].previous ? out[i].previous->id : g.changeLogs.front().id;
    spans.push_back(Json::array({g.key.table, keys[i], g.key.schemaVersion, first, g.changeLogs.back().id}));
    // The position answered is the span's; keep the group's beside it.
    spans.back().push_back(i);
  }
  if (spans.empty()) return out;
  for (const auto& r : q.runSelect(kBatchInsertsAndDeletesSql, {spans.dump()})) {
    auto group = spans.at(static_cast<std::size_t>(r.readInt("position"))).at(5).get<std::size_t>();
    out[group].barriers.push_back(r.readInt("id"));
  }
  return out;
}

}  // namespace

// One subgroup's rewrite: the merged change log and the change logs it replaces.
struct SubgroupRewrite {
  RecordChangeLogKey key;
  ChangeLog merged;
  std::vector<std::int64_t> ids;
};

// Every record met in the run's batches so far, with its newest update as the planned rewrites leave it and the
// rewrite that made it (none when that update is unchanged), and the rewrites; one folded into a later one of
// its record is left empty.
struct SquashRunPlan {
  struct Record {
    ChangeLog newest;
    std::optional<std::size_t> rewrite;
  };
  std::map<std::tuple<std::string, std::string, std::int64_t>, Record> records;
  std::vector<std::optional<SubgroupRewrite>> rewrites;
};

namespace {

// On the worker, inside the caller's transaction: every merged change log written and every replaced one
// deleted, two statements for the whole plan.
void rewriteAll(platform::sql::QueryExecutor& q, const std::vector<SubgroupRewrite>& plan,
                const platform::sql::SqlValue& squashedAt) {
  Json merged = Json::array();
  Json replaced = Json::array();
  for (const auto& r : plan) {
    // The changes go as their stored text, so the engine's JSON never re-reads a value (large integers stay exact).
    merged.push_back(Json::array({r.merged.id, std::get<std::string>(ChangeLogsTable::converterchanges().toSql(r.merged.changes)),
                                  *r.merged.versionHash}));
    for (auto id : r.ids) replaced.push_back(id);
  }
  q.runUpdate(
      "UPDATE persistence__change_logs SET changes = json_extract(m.value, '$[1]'), version_hash = json_extract(m.value, "
      "'$[2]'), squashed_at = ? FROM json_each(?) AS m WHERE persistence__change_logs.id = json_extract(m.value, '$[0]')",
      {squashedAt, merged.dump()});
  q.runDelete("DELETE FROM persistence__change_logs WHERE id IN (SELECT value FROM json_each(?))", {replaced.dump()});
}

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
  std::vector<RecordChangeLogGroup> groups;
  groups.push_back(std::move(group));
  return squashRecordGroups(std::move(groups));
}

Future<std::int64_t> RecordSquasher::squashRecordGroups(std::vector<RecordChangeLogGroup> groups) {
  return squashGroups(shared_from_this(), std::move(groups));
}

std::shared_ptr<SquashRunPlan> RecordSquasher::newPlan() { return std::make_shared<SquashRunPlan>(); }

Future<void> RecordSquasher::planRecordGroups(std::vector<RecordChangeLogGroup> groups,
                                              std::shared_ptr<SquashRunPlan> plan) {
  return planGroups(shared_from_this(), std::move(groups), std::move(plan));
}

Future<std::int64_t> RecordSquasher::writePlan(std::shared_ptr<SquashRunPlan> plan) {
  return writeAll(shared_from_this(), std::move(plan));
}

Future<std::int64_t> RecordSquasher::squashGroups(std::shared_ptr<RecordSquasher> self,
                                                  std::vector<RecordChangeLogGroup> groups) {
  auto plan = newPlan();
  co_await planGroups(self, std::move(groups), plan);
  co_return co_await writeAll(self, plan);
}

Future<void> RecordSquasher::planGroups(std::shared_ptr<RecordSquasher> self, std::vector<RecordChangeLogGroup> groups,
                                        std::shared_ptr<SquashRunPlan> plan) {
  auto kept = std::make_shared<std::vector<RecordChangeLogGroup>>();
  // Most groups of a batch share their table: whether it is squashed is asked once per table.
  std::map<std::string, bool> squashedTables;
  for (auto& group : groups) {
    const auto& table = group.key.table;
    auto [known, fresh] = squashedTables.try_emplace(table, false);
    // User-defined tables are rebuilt from their metadata, and a name outside the schema is nothing we know the
    // keys of: neither is squashed.
    if (fresh) known->second = table.rfind("dynamic_database__", 0) != 0 && TableMetadataCache::isSchemaTable(table);
    if (!known->second) {
      self->logger_.fine("Skipping table: " + table);
      continue;
    }
    if (!group.changeLogs.empty()) kept->push_back(std::move(group));
  }
  if (kept->empty()) co_return;

  std::vector<SquashRunPlan::Record*> records;
  auto carried = std::make_shared<std::vector<std::optional<ChangeLog>>>();
  for (const auto& group : *kept) {
    auto [at, fresh] = plan->records.try_emplace({group.key.table, keyText(group.key), group.key.schemaVersion});
    records.push_back(&at->second);
    carried->push_back(fresh ? std::nullopt : std::optional<ChangeLog>(at->second.newest));
  }
  std::function<Future<std::vector<RecordHistory>>(std::shared_ptr<DatabaseHandle>)> read =
      [kept, carried](std::shared_ptr<DatabaseHandle> db) {
        return db->read<std::vector<RecordHistory>>([kept, carried](const std::shared_ptr<platform::sql::QueryExecutor>& q) {
          return readHistories(*q, *kept, *carried);
        });
      };
  auto histories = co_await self->executor_->select<std::vector<RecordHistory>>(std::move(read));

  // Most groups of a batch share their table: its metadata is asked for once.
  std::map<std::string, TableMetadata> metadata;
  for (const auto& group : *kept) {
    if (!metadata.count(group.key.table)) {
      metadata.emplace(group.key.table, co_await self->builder_->metadataFor(group.key.table));
    }
  }
  const bool logSquashes = self->logger_.isLoggable(platform::logging::Level::FINE);
  for (std::size_t i = 0; i < kept->size(); ++i) {
    auto& group = (*kept)[i];
    auto& record = *records[i];
    const bool wasCarried = (*carried)[i].has_value();
    std::vector<ChangeLog> logs;
    if (histories[i].previous) logs.push_back(std::move(*histories[i].previous));
    for (auto& l : group.changeLogs) logs.push_back(std::move(l));
    // Unless a rewrite below says otherwise, the record's newest update stays as it is.
    record.newest = logs.back();
    auto madeNewest = record.rewrite;
    record.rewrite.reset();
    if (logs.size() < 2) continue;
    const auto firstId = logs.front().id;
    const auto newestId = logs.back().id;
    auto subgroups = cutSubgroups(logs, metadata.at(group.key.table), histories[i].barriers);
    for (const auto& subgroup : subgroups) {
      if (subgroup.size() < 2) continue;
      SubgroupRewrite rewrite{group.key, mergeChanges(subgroup), {}};
      for (std::size_t l = 0; l + 1 < subgroup.size(); ++l) rewrite.ids.push_back(subgroup.changeLogs()[l].id);
      if (logSquashes) {
        self->logger_.fine("Squashing: " + std::to_string(subgroup.size()) + " updates (" +
                           std::to_string(rewrite.ids.size()) + " to delete) into change log " +
                           std::to_string(subgroup.last().id));
      }
      if (!rewrite.merged.versionHash) {
        self->logSubgroupFailure(rewrite.key, std::make_exception_ptr(std::invalid_argument(
                                                  "Change log " + std::to_string(rewrite.merged.id) + " has no version hash")));
        continue;
      }
      // The carried update is merged again: the rewrite that made it is folded into this one, so the record is
      // written once.
      if (wasCarried && madeNewest && subgroup.changeLogs().front().id == firstId) {
        auto& earlier = plan->rewrites[*madeNewest];
        rewrite.ids.insert(rewrite.ids.begin(), earlier->ids.begin(), earlier->ids.end());
        earlier.reset();
        madeNewest.reset();
      }
      if (subgroup.last().id == newestId) {
        record.newest = rewrite.merged;
        record.rewrite = plan->rewrites.size();
      }
      plan->rewrites.push_back(std::move(rewrite));
    }
    // The carried update not merged again keeps the rewrite that made it.
    if (madeNewest && !record.rewrite && record.newest.id == firstId) record.rewrite = madeNewest;
  }
}

Future<std::int64_t> RecordSquasher::writeAll(std::shared_ptr<RecordSquasher> self, std::shared_ptr<SquashRunPlan> run) {
  auto plan = std::make_shared<std::vector<SubgroupRewrite>>();
  for (auto& rewrite : run->rewrites) {
    if (rewrite) plan->push_back(std::move(*rewrite));
  }
  run->rewrites.clear();
  run->records.clear();
  if (plan->empty()) co_return 0;

  auto squashedAt = std::make_shared<platform::sql::SqlValue>(
      ChangeLogsTable::convertersquashedAt().toSql(core::currentDateTime()));
  std::vector<std::exception_ptr> failures(plan->size());
  bool batchFailed = false;
  try {
    co_await rewriteInTransaction(self->executor_, plan, squashedAt);
  } catch (...) {
    batchFailed = true;
  }
  if (batchFailed) {
    // Something in the batch failed and its transaction was undone: each subgroup again in a transaction of its
    // own, so that only the failing one stays as it was.
    for (std::size_t i = 0; i < plan->size(); ++i) {
      auto one = std::make_shared<std::vector<SubgroupRewrite>>(1, (*plan)[i]);
      try {
        co_await rewriteInTransaction(self->executor_, one, squashedAt);
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
  }
  std::int64_t deleted = 0;
  for (std::size_t i = 0; i < plan->size(); ++i) {
    if (failures[i]) self->logSubgroupFailure((*plan)[i].key, failures[i]);
    else deleted += static_cast<std::int64_t>((*plan)[i].ids.size());
  }
  co_return deleted;
}

Future<void> RecordSquasher::rewriteInTransaction(std::shared_ptr<DatabaseExecutor> executor,
                                                  std::shared_ptr<const std::vector<SubgroupRewrite>> plan,
                                                  std::shared_ptr<const platform::sql::SqlValue> squashedAt) {
  std::function<Future<void>(std::shared_ptr<DatabaseHandle>)> body = [plan, squashedAt](std::shared_ptr<DatabaseHandle> db) {
    return db->write<void>([plan, squashedAt](const std::shared_ptr<platform::sql::QueryExecutor>& q) {
      rewriteAll(*q, *plan, *squashedAt);
    });
  };
  return executor->transaction<void>(std::move(body));
}

void RecordSquasher::logSubgroupFailure(const RecordChangeLogKey& key, const std::exception_ptr& e) {
  logger_.severe("Error squashing subgroup of record: " + key.table + " - " + key.primaryKeyText() + ": " + errorOf(e),
                 errorOf(e));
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
  // A record's chain is carried from batch to batch in memory and written once, after the last batch.
  auto plan = RecordSquasher::newPlan();
  for (;;) {
    auto batch = co_await self->changeLogs_->getOldUpdates(lastId);
    self->logger_.info("Found " + std::to_string(batch.size()) + " old UPDATEs to process");
    if (batch.empty()) break;
    auto next = batch.back().id;
    auto batchSize = static_cast<std::int64_t>(batch.size());
    auto groups = self->grouper_.groupUpdatesByRecord(std::move(batch));
    self->logger_.info("Grouped into " + std::to_string(groups.size()) + " records");
    co_await self->squasher_->planRecordGroups(std::move(groups), plan);
    lastId = next;
    summary.processed += batchSize;
  }
  summary.squashed = co_await self->squasher_->writePlan(plan);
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
