#include "veltra/persistence/sync_controller/squash/change_log_squash.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

#include "veltra/persistence/database/daos/database_accessor.h"
#include "veltra/persistence/database/daos/persistence/persistence_dao.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/sql/cell_value.h"

namespace veltra::persistence {

namespace {

// The record-scoped reads of the squash, over the index on (table, key, schema version, id). The batched forms
// take a JSON list of [table, key text, schema version, ...] and answer each row with its position in the list.
constexpr const char* kInsertsAndDeletesSql =
    "SELECT id FROM persistence__change_logs WHERE \"table\" = ? AND object_primary_key = ? AND schema_version = ? AND "
    "id > ? AND id < ? AND upper(kind) IN ('INSERT', 'DELETE') ORDER BY id";
// The batch of getUpdatesAfterId, as stored.
const std::string kOldUpdatesSql =
    "SELECT id, \"table\", object_primary_key, changes, version_hash, schema_version FROM persistence__change_logs "
    "WHERE transaction_id IS NOT NULL AND lower(kind) = 'update' AND id > ? ORDER BY id ASC LIMIT " +
    std::to_string(PersistenceDao::kUpdatesBatch);
// A record's newest committed update before an identifier, over the record index: one kept statement stepped
// once a record, on the worker, which is cheaper than the engine unpacking a JSON list of every record.
constexpr const char* kPreviousUpdateSql =
    "SELECT id, changes, version_hash FROM persistence__change_logs WHERE \"table\" = ? AND object_primary_key = ? "
    "AND schema_version = ? AND id < ? AND transaction_id IS NOT NULL AND lower(kind) = 'update' ORDER BY id DESC "
    "LIMIT 1";
constexpr const char* kScanInsertsAndDeletesSql =
    "SELECT id, \"table\", object_primary_key, schema_version FROM persistence__change_logs WHERE id > ? AND id <= ? "
    "AND upper(kind) IN ('INSERT', 'DELETE') ORDER BY id";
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
  std::optional<StoredChangeLog> previous;  // its newest committed update before the batch's first one, unless carried
  std::vector<std::int64_t> barriers;       // its inserts and deletes among the change logs to merge
};

std::string keyText(const RecordChangeLogKey& key) {
  return std::get<std::string>(ChangeLogsTable::converterobjectPrimaryKey().toSql(key.primaryKey));
}

// A JSON string of any text, for the lists bound to json_each.
void appendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  out += '"';
}

std::string textOf(const platform::sql::SqlValue& v) {
  return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : platform::sql::asString(v, "text");
}

// A cell as textOf reads its value: text as stored, any other value in its text form (kept in `spare`).
std::string_view storedCellText(const platform::sql::Connection::Cells& c, std::size_t i, std::string& spare) {
  if (c.type(i) == platform::sql::Connection::Cells::Type::text) return c.text(i);
  spare = textOf(platform::sql::cellValue(c, i));
  return spare;
}

std::int64_t storedCellInt(const platform::sql::Connection::Cells& c, std::size_t i, std::string_view name) {
  if (c.type(i) == platform::sql::Connection::Cells::Type::integer) return c.integer(i);
  if (c.type(i) == platform::sql::Connection::Cells::Type::null) {
    throw platform::sql::SqlReadError("Null value in the non-nullable column " + std::string(name));
  }
  return platform::sql::asInt(platform::sql::cellValue(c, i), name);
}


// On the worker: every group's history in two statements, so a batch costs one round trip, not two per record.
// A group with a carried update (its record's newest one, as an earlier batch of the run left it, named here by
// its id) takes that one as its previous update instead of reading it.
// One record's key in the run's maps: table, schema version and key text, in one string.
void recordKey(std::string& out, std::string_view table, std::string_view keyText, std::int64_t schemaVersion) {
  out.assign(table);
  out += '\x1f';
  out += std::to_string(schemaVersion);
  out += '\x1f';
  out += keyText;
}

struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
// Hashed, not ordered: nothing walks them in order, and an element stays where it is while others are added.
template <class V>
using RecordMap = std::unordered_map<std::string, V, KeyHash, std::equal_to<>>;

// Inserts and deletes already read by the run, per record: every one with an identifier in (from, to].
struct ScannedBarriers {
  std::optional<std::int64_t> from;
  std::int64_t to = 0;
  RecordMap<std::vector<std::int64_t>> ids;
};

// The inserts and deletes of one batch's span, read in one pass over the identifiers instead of once per record.
void scanBarriers(platform::sql::QueryExecutor& q, ScannedBarriers& scanned, std::int64_t after, std::int64_t upTo) {
  if (!scanned.from) {
    scanned.from = after;
  } else if (after != scanned.to) {
    // Not the span that follows: start again from here.
    scanned.ids.clear();
    scanned.from = after;
  }
  std::string key;
  for (const auto& r : q.runSelect(kScanInsertsAndDeletesSql, {after, upTo})) {
    recordKey(key, textOf(r.at("table")), textOf(r.at("object_primary_key")), r.readInt("schema_version"));
    scanned.ids[key].push_back(r.readInt("id"));
  }
  scanned.to = upTo;
}

std::vector<RecordHistory> readHistories(platform::sql::QueryExecutor& q, const std::vector<StoredRecordGroup>& groups,
                                         const std::vector<std::optional<std::int64_t>>& carried,
                                         const ScannedBarriers& scanned) {
  std::vector<RecordHistory> out(groups.size());
  std::string changesSpare, hashSpare;
  // A record first met in a run that has read every committed update from the first identifier on has none
  // before: any would have been in an earlier batch, and the record carried.
  const bool readFromTheStart = scanned.from && *scanned.from <= 0;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (carried[i] || readFromTheStart) continue;
    const auto& g = groups[i];
    q.connection()->each(kPreviousUpdateSql, {g.table, g.keyText, g.schemaVersion, g.changeLogs.front().id},
                         [&](const platform::sql::Connection::Cells& c) {
                           out[i].previous = StoredChangeLog{
                               storedCellInt(c, 0, "id"),
                               ChangesText::fromStored(std::string(storedCellText(c, 1, changesSpare))),
                               c.type(2) == platform::sql::Connection::Cells::Type::null
                                   ? std::nullopt
                                   : std::optional<std::string>(storedCellText(c, 2, hashSpare))};
                         });
  }
  std::string spans = "[";
  std::string key;
  std::vector<std::size_t> spanGroups;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const auto& g = groups[i];
    // Fewer than two change logs merge into nothing: no need to know what lies between them.
    const auto previous = carried[i] ? carried[i] : out[i].previous ? std::optional(out[i].previous->id) : std::nullopt;
    if (g.changeLogs.size() + (previous ? 1 : 0) < 2) continue;
    auto first = previous ? *previous : g.changeLogs.front().id;
    const auto last = g.changeLogs.back().id;
    if (scanned.from && first >= *scanned.from && last <= scanned.to + 1) {
      // Within what the run has scanned already.
      if (scanned.ids.empty()) continue;
      recordKey(key, g.table, g.keyText, g.schemaVersion);
      if (auto at = scanned.ids.find(std::string_view(key)); at != scanned.ids.end()) {
        for (auto id : at->second) {
          if (id > first && id < last) out[i].barriers.push_back(id);
        }
      }
      continue;
    }
    if (!spanGroups.empty()) spans += ',';
    spans += '[';
    appendJsonString(spans, g.table);
    spans += ',';
    appendJsonString(spans, g.keyText);
    spans += ',' + std::to_string(g.schemaVersion) + ',' + std::to_string(first) + ',' +
             std::to_string(g.changeLogs.back().id) + ']';
    spanGroups.push_back(i);
  }
  spans += ']';
  if (spanGroups.empty()) return out;
  for (const auto& r : q.runSelect(kBatchInsertsAndDeletesSql, {spans})) {
    out[spanGroups.at(static_cast<std::size_t>(r.readInt("position")))].barriers.push_back(r.readInt("id"));
  }
  return out;
}

}  // namespace

// One subgroup's rewrite: the merged change log and the change logs it replaces.
struct SubgroupRewrite {
  std::string table;
  std::string keyText;
  std::int64_t mergedId = 0;
  std::string changes;
  std::string versionHash;
  std::vector<std::int64_t> ids;
};

// Every record met in the run's batches so far, with its newest update as the planned rewrites leave it and the
// change logs that update's rewrite replaces (none when it is unchanged), and the finished rewrites: those of
// runs that a later change log of their record does not join. A record's open rewrite grows in place from batch
// to batch and becomes a rewrite only when the run is written, so a chain of many batches is written once.
struct SquashRunPlan {
  struct Record {
    std::string table;
    std::string keyText;
    StoredChangeLog newest;
    std::vector<std::int64_t> replaced;
    int meetings = 0;  // groups of the batch being planned that are this record
  };
  RecordMap<Record> records;
  std::vector<SubgroupRewrite> rewrites;
  ScannedBarriers barriers;
};

namespace {

// What planning a batch on the worker has to say: the fine lines, and the subgroups that cannot be written.
struct BatchPlanNotes {
  std::vector<std::string> squashes;
  struct Failure {
    std::string table;
    std::string keyText;
    std::exception_ptr error;
  };
  std::vector<Failure> failures;
};

// Where one record's logs (in order) are cut into runs, as cutStoredRuns cuts them, as [begin, end) positions.
void cutRunSpans(const std::vector<StoredChangeLog>& logs, const DangerousColumns& dangerous,
                 const std::vector<std::int64_t>& barriers, std::vector<std::pair<std::size_t, std::size_t>>& spans) {
  spans.clear();
  std::size_t begin = 0;
  for (std::size_t i = 0; i < logs.size(); ++i) {
    if (i > begin) {
      const auto after = logs[i - 1].id, before = logs[i].id;
      if (std::any_of(barriers.begin(), barriers.end(), [&](std::int64_t b) { return b > after && b < before; })) {
        spans.emplace_back(begin, i);
        begin = i;
      }
    }
    if (dangerous.touchedBy(logs[i].changes)) {
      spans.emplace_back(begin, i + 1);
      begin = i + 1;
    }
  }
  if (begin < logs.size()) spans.emplace_back(begin, logs.size());
}

// On the worker, between the loop's turns: the batch's histories read and its records' rewrites planned into
// the run's plan, from the change logs' stored text.
BatchPlanNotes planBatch(platform::sql::QueryExecutor& q, std::vector<StoredRecordGroup>& groups, SquashRunPlan& plan,
                         const std::map<std::string, TableMetadata>& metadata, bool noteSquashes,
                         std::optional<std::pair<std::int64_t, std::int64_t>> span) {
  BatchPlanNotes notes;
  if (span) scanBarriers(q, plan.barriers, span->first, span->second);
  // A carried update goes to the statements as its id only; the log itself is moved out of the plan below,
  // when its record is planned again. A record met twice in one batch keeps a copy, as it stood before the batch.
  std::vector<SquashRunPlan::Record*> records;
  std::vector<std::optional<std::int64_t>> carried;
  std::string key;
  records.reserve(groups.size());
  carried.reserve(groups.size());
  for (const auto& group : groups) {
    recordKey(key, group.table, group.keyText, group.schemaVersion);
    auto at = plan.records.find(std::string_view(key));
    const bool fresh = at == plan.records.end();
    if (fresh) at = plan.records.emplace(key, SquashRunPlan::Record{group.table, group.keyText, {}, {}, 0}).first;
    records.push_back(&at->second);
    carried.push_back(fresh ? std::nullopt : std::optional(at->second.newest.id));
    ++at->second.meetings;
  }
  std::vector<std::optional<StoredChangeLog>> carriedCopies(groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (carried[i] && records[i]->meetings > 1) carriedCopies[i] = records[i]->newest;
  }
  for (auto* record : records) record->meetings = 0;
  auto histories = readHistories(q, groups, carried, plan.barriers);

  // Per table, once: the columns whose change ends a run.
  std::map<std::string_view, DangerousColumns> dangerousOf;
  for (const auto& [table, m] : metadata) dangerousOf.emplace(table, DangerousColumns(m));
  // Kept from group to group, so planning a record allocates only what it keeps.
  std::vector<StoredChangeLog> logs;
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  std::vector<const ChangesText*> texts;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    auto& group = groups[i];
    auto& record = *records[i];
    const bool wasCarried = carried[i].has_value();
    const bool copied = carriedCopies[i].has_value();
    logs.clear();
    if (copied) logs.push_back(std::move(*carriedCopies[i]));
    else if (wasCarried) logs.push_back(std::move(record.newest));
    else if (histories[i].previous) logs.push_back(std::move(*histories[i].previous));
    for (auto& l : group.changeLogs) logs.push_back(std::move(l));
    // The rewrite that made the carried update, until this batch folds it into its own or leaves it finished.
    std::vector<std::int64_t> open;
    if (wasCarried) open = std::move(record.replaced);
    record.replaced.clear();
    auto finishOpen = [&] {
      if (open.empty()) return;
      // The carried update as the record held it: the copy is as it stood before the batch.
      const auto& made = copied ? record.newest : logs.front();
      plan.rewrites.push_back(SubgroupRewrite{record.table, record.keyText, made.id, made.changes.text(),
                                              made.versionHash.value_or(std::string()), std::move(open)});
      open.clear();
    };
    if (logs.size() < 2) {
      // Unchanged, it stays the record's newest update.
      record.newest = std::move(logs.back());
      continue;
    }
    cutRunSpans(logs, dangerousOf.at(group.table), histories[i].barriers, runs);
    std::optional<StoredChangeLog> newest;
    for (const auto& [begin, end] : runs) {
      const bool endsNewest = end == logs.size();
      if (end - begin < 2) {
        if (begin == 0) finishOpen();
        if (endsNewest) newest = std::move(logs[begin]);
        continue;
      }
      texts.clear();
      for (std::size_t l = begin; l < end; ++l) texts.push_back(&logs[l].changes);
      const auto& last = logs[end - 1];
      const auto& hash = logs[begin].versionHash ? logs[begin].versionHash : last.versionHash;
      if (noteSquashes) {
        notes.squashes.push_back("Squashing: " + std::to_string(end - begin) + " updates (" +
                                 std::to_string(end - begin - 1) + " to delete) into change log " +
                                 std::to_string(last.id));
      }
      if (!hash) {
        notes.failures.push_back({group.table, group.keyText,
                                  std::make_exception_ptr(std::invalid_argument(
                                      "Change log " + std::to_string(last.id) + " has no version hash"))});
        if (begin == 0) finishOpen();
        if (endsNewest) newest = std::move(logs[end - 1]);
        continue;
      }
      // The carried update is merged again: the rewrite that made it is folded into this one, so the record is
      // written once.
      std::vector<std::int64_t> ids;
      if (begin == 0) ids = std::move(open);
      open.clear();
      ids.reserve(ids.size() + (end - begin - 1));
      for (std::size_t l = begin; l + 1 < end; ++l) ids.push_back(logs[l].id);
      auto merged = ChangesText::merge(texts);
      if (endsNewest) {
        // Already cut: the merge noted its slices as it wrote them.
        record.replaced = std::move(ids);
        newest = StoredChangeLog{last.id, std::move(merged), hash};
      } else {
        plan.rewrites.push_back(
            SubgroupRewrite{group.table, group.keyText, last.id, merged.text(), *hash, std::move(ids)});
      }
    }
    record.newest = std::move(*newest);
  }
  return notes;
}

// Up to this many unbroken spans of replaced identifiers are deleted one statement each.
constexpr std::size_t kDeletedSpans = 64;

// On the worker, inside the caller's transaction: every merged change log written in one statement and every
// replaced one deleted in a few.
void rewriteAll(platform::sql::QueryExecutor& q, const std::vector<SubgroupRewrite>& plan,
                const platform::sql::SqlValue& squashedAt) {
  std::string merged = "[";
  for (const auto& r : plan) {
    // The changes go as their written text, so the engine's JSON never re-reads a value (large integers stay exact).
    if (merged.size() > 1) merged += ',';
    merged += '[' + std::to_string(r.mergedId) + ',';
    appendJsonString(merged, r.changes);
    merged += ',';
    appendJsonString(merged, r.versionHash);
    merged += ']';
  }
  merged += ']';
  q.runUpdate(
      "UPDATE persistence__change_logs SET changes = json_extract(m.value, '$[1]'), version_hash = json_extract(m.value, "
      "'$[2]'), squashed_at = ? FROM json_each(?) AS m WHERE persistence__change_logs.id = json_extract(m.value, '$[0]')",
      {squashedAt, merged});
  // Identifiers come in long unbroken spans (every update but the newest of each record): those are deleted by
  // span, each one range of the primary key; scattered ones as one list.
  std::vector<std::int64_t> ids;
  for (const auto& r : plan) ids.insert(ids.end(), r.ids.begin(), r.ids.end());
  std::sort(ids.begin(), ids.end());
  std::vector<std::pair<std::int64_t, std::int64_t>> spans;
  for (auto id : ids) {
    if (!spans.empty() && spans.back().second + 1 == id) {
      spans.back().second = id;
    } else if (spans.empty() || spans.back().second != id) {
      spans.emplace_back(id, id);
    }
  }
  if (spans.size() <= kDeletedSpans) {
    for (auto [first, last] : spans) {
      q.runDelete("DELETE FROM persistence__change_logs WHERE id >= ? AND id <= ?", {first, last});
    }
  } else {
    std::string replaced = "[";
    for (auto id : ids) {
      if (replaced.size() > 1) replaced += ',';
      replaced += std::to_string(id);
    }
    replaced += ']';
    q.runDelete("DELETE FROM persistence__change_logs WHERE id IN (SELECT value FROM json_each(?))", {replaced});
  }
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

Future<StoredUpdateBatch> ChangeLogRepository::getOldUpdateGroups(std::int64_t afterId) {
  std::function<Future<StoredUpdateBatch>(std::shared_ptr<DatabaseHandle>)> read =
      [afterId](std::shared_ptr<DatabaseHandle> db) {
        return db->read<StoredUpdateBatch>([afterId](const std::shared_ptr<platform::sql::QueryExecutor>& q) {
          StoredUpdateBatch batch;
          StoredUpdateGrouper grouper;
          // The engine's own cells, in the statement's column order: no row of values is built and the texts
          // are copied once, into the groups.
          std::string tableSpare, keySpare, changesSpare, hashSpare;
          q->connection()->each(kOldUpdatesSql, {afterId}, [&](const platform::sql::Connection::Cells& c) {
            ++batch.count;
            batch.lastId = storedCellInt(c, 0, "id");
            grouper.add(batch.lastId, storedCellText(c, 1, tableSpare), storedCellText(c, 2, keySpare),
                        storedCellInt(c, 5, "schema_version"), std::string(storedCellText(c, 3, changesSpare)),
                        c.type(4) == platform::sql::Connection::Cells::Type::null
                            ? std::nullopt
                            : std::optional<std::string>(storedCellText(c, 4, hashSpare)));
          });
          batch.groups = grouper.take();
          return batch;
        });
      };
  return executor_->select<StoredUpdateBatch>(std::move(read));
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
Future<StoredUpdateBatch> ChangeLogService::getOldUpdateGroups(std::int64_t afterId) {
  return repository_->getOldUpdateGroups(afterId);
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
  std::vector<StoredRecordGroup> stored;
  stored.reserve(groups.size());
  for (auto& group : groups) {
    StoredRecordGroup s{group.key.table, keyText(group.key), group.key.schemaVersion, {}};
    s.changeLogs.reserve(group.changeLogs.size());
    for (const auto& log : group.changeLogs) s.changeLogs.push_back(StoredChangeLog::of(log));
    stored.push_back(std::move(s));
  }
  return planStored(std::move(self), std::move(stored), std::move(plan), std::nullopt);
}

Future<void> RecordSquasher::planStoredGroups(std::vector<StoredRecordGroup> groups, std::shared_ptr<SquashRunPlan> plan,
                                              std::int64_t readAfter, std::int64_t readTo) {
  return planStored(shared_from_this(), std::move(groups), std::move(plan), std::pair(readAfter, readTo));
}

Future<void> RecordSquasher::planStored(std::shared_ptr<RecordSquasher> self, std::vector<StoredRecordGroup> groups,
                                        std::shared_ptr<SquashRunPlan> plan,
                                        std::optional<std::pair<std::int64_t, std::int64_t>> span) {
  auto kept = std::make_shared<std::vector<StoredRecordGroup>>();
  // Most groups of a batch share their table: whether it is squashed is asked once per table.
  std::map<std::string, bool> squashedTables;
  for (auto& group : groups) {
    const auto& table = group.table;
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

  // Most groups of a batch share their table: its metadata is asked for once.
  auto metadata = std::make_shared<std::map<std::string, TableMetadata>>();
  for (const auto& group : *kept) {
    if (!metadata->count(group.table)) {
      metadata->emplace(group.table, co_await self->builder_->metadataFor(group.table));
    }
  }
  const bool noteSquashes = self->logger_.isLoggable(platform::logging::Level::FINE);
  // The histories are read and the rewrites planned on the worker, in one job: the run's plan is not touched
  // by the loop meanwhile, since the run waits for it.
  std::function<Future<BatchPlanNotes>(std::shared_ptr<DatabaseHandle>)> job =
      [kept, plan, metadata, noteSquashes, span](std::shared_ptr<DatabaseHandle> db) {
        return db->read<BatchPlanNotes>([kept, plan, metadata, noteSquashes, span](const std::shared_ptr<platform::sql::QueryExecutor>& q) {
          auto notes = planBatch(*q, *kept, *plan, *metadata, noteSquashes, span);
          // What is left of the groups is freed here, not on the window's loop.
          std::vector<StoredRecordGroup>().swap(*kept);
          return notes;
        });
      };
  auto notes = co_await self->executor_->select<BatchPlanNotes>(std::move(job));
  for (const auto& line : notes.squashes) self->logger_.fine(line);
  for (const auto& failure : notes.failures) self->logSubgroupFailure(failure.table, failure.keyText, failure.error);
}

Future<std::int64_t> RecordSquasher::writeAll(std::shared_ptr<RecordSquasher> self, std::shared_ptr<SquashRunPlan> run) {
  auto plan = std::make_shared<std::vector<SubgroupRewrite>>(std::move(run->rewrites));
  for (auto& [key, record] : run->records) {
    if (record.replaced.empty()) continue;
    plan->push_back(SubgroupRewrite{std::move(record.table), std::move(record.keyText), record.newest.id,
                                    record.newest.changes.text(), record.newest.versionHash.value_or(std::string()),
                                    std::move(record.replaced)});
  }
  run->rewrites.clear();
  run->records.clear();
  // In the order of the change logs they keep, whatever order the records were met in.
  std::sort(plan->begin(), plan->end(),
            [](const SubgroupRewrite& a, const SubgroupRewrite& b) { return a.mergedId < b.mergedId; });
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
    if (failures[i]) self->logSubgroupFailure((*plan)[i].table, (*plan)[i].keyText, failures[i]);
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

void RecordSquasher::logSubgroupFailure(const std::string& table, const std::string& keyText,
                                        const std::exception_ptr& e) {
  RecordChangeLogKey key{table, Json::parse(keyText), 0};
  logger_.severe("Error squashing subgroup of record: " + table + " - " + key.primaryKeyText() + ": " + errorOf(e),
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
    // Read as stored and grouped on the worker: no log becomes a JSON tree.
    auto batch = co_await self->changeLogs_->getOldUpdateGroups(lastId);
    self->logger_.info("Found " + std::to_string(batch.count) + " old UPDATEs to process");
    if (batch.count == 0) break;
    self->logger_.info("Grouped into " + std::to_string(batch.groups.size()) + " records");
    co_await self->squasher_->planStoredGroups(std::move(batch.groups), plan, lastId, batch.lastId);
    lastId = batch.lastId;
    summary.processed += batch.count;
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
