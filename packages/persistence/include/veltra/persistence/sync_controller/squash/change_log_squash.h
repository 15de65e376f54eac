#pragma once
// Squashing of the offline database's change logs: successive committed updates of one record become one change
// log, so that fewer updates are sent when the device comes back online. Reads go outside transactions; the
// runs of updates of one batch are rewritten in one transaction, and each in one of its own when that fails. A
// scheduler runs it every 300 s while the user works offline.

#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/persistence/database/database_connection/database_executor.h"
#include "veltra/persistence/sync_controller/consolidation_scheduler.h"
#include "veltra/persistence/sync_controller/squash/squash_models.h"
#include "veltra/platform/async/timer.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::persistence {

// One batch of committed updates as stored, grouped by record.
struct StoredUpdateBatch {
  std::int64_t count = 0;   // updates read
  std::int64_t lastId = 0;  // the newest one's identifier
  std::vector<StoredRecordGroup> groups;
};

// The change-log reads and writes of the squash, through an executor on the offline database without change
// logging. None opens a transaction or takes the lock: writes join the caller's transaction.
class ChangeLogRepository {
 public:
  explicit ChangeLogRepository(std::shared_ptr<DatabaseExecutor> executor);

  // 0 when no update was ever squashed.
  Future<std::int64_t> getLastUpdateIdChangeLogSquashed();
  Future<std::vector<ChangeLog>> getOldUpdates(std::int64_t afterId);
  // The same updates read as stored and grouped by record on the worker.
  Future<StoredUpdateBatch> getOldUpdateGroups(std::int64_t afterId);
  Future<std::optional<ChangeLog>> getLastRecordUpdateBeforeId(RecordChangeLogKey key, std::int64_t beforeId);
  // Identifiers of the record's inserts and deletes strictly between the two identifiers, committed or not.
  Future<std::vector<std::int64_t>> getRecordInsertsAndDeletesBetween(RecordChangeLogKey key, std::int64_t afterId,
                                                                      std::int64_t beforeId);
  // Writes the change log's changes and version hash into its row and stamps the squash time.
  Future<void> updateChangeLogChangesAndVersionHashAndSquash(ChangeLog changeLog, core::DateTime squashedAt);
  Future<void> deleteChangeLogs(std::vector<std::int64_t> ids);

 private:
  std::shared_ptr<DatabaseExecutor> executor_;
};

class ChangeLogService {
 public:
  explicit ChangeLogService(std::shared_ptr<ChangeLogRepository> repository);

  Future<std::int64_t> getLastUpdateIdChangeLogSquashed();
  // Up to 1000 committed updates after the identifier, oldest first.
  Future<std::vector<ChangeLog>> getOldUpdates(std::int64_t afterId);
  // The same, read as stored and grouped by record.
  Future<StoredUpdateBatch> getOldUpdateGroups(std::int64_t afterId);
  Future<std::optional<ChangeLog>> getLastUpdateBefore(RecordChangeLogKey key, std::int64_t beforeId);
  Future<std::vector<std::int64_t>> getInsertsAndDeletesBetween(RecordChangeLogKey key, std::int64_t afterId,
                                                                std::int64_t beforeId);
  // Fails when the change log has no version hash.
  Future<void> updateChangeLog(ChangeLog changeLog);
  Future<void> deleteChangeLogs(std::vector<std::int64_t> ids);

 private:
  std::shared_ptr<ChangeLogRepository> repository_;
};

class TableMetadataUnknownTableError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Key and reference columns per table, read once per table through bound pragma functions and kept for the
// cache's life. Only tables of the schema are looked at: the name comes from a change-log row.
class TableMetadataCache : public std::enable_shared_from_this<TableMetadataCache> {
 public:
  explicit TableMetadataCache(std::shared_ptr<DatabaseExecutor> executor);

  static bool isSchemaTable(const std::string& table);
  // Fails with TableMetadataUnknownTableError for a name outside the schema.
  Future<TableMetadata> getMetadata(std::string table);

 private:
  static Future<TableMetadata> fetch(std::shared_ptr<TableMetadataCache> self, std::string table);

  std::shared_ptr<DatabaseExecutor> executor_;
  std::map<std::string, TableMetadata> cache_;
  platform::logging::Logger logger_{"TableMetadataCache"};
};

class SubgroupBuilder {
 public:
  explicit SubgroupBuilder(std::shared_ptr<TableMetadataCache> metadata);
  Future<std::vector<ChangeLogRecordSubGroup>> buildSubgroups(std::vector<ChangeLog> changeLogs,
                                                              std::vector<std::int64_t> barrierIds = {});
  // The metadata buildSubgroups cuts by, for cutting many records of one table without a wait each.
  Future<TableMetadata> metadataFor(std::string table) { return metadata_->getMetadata(std::move(table)); }

 private:
  std::shared_ptr<TableMetadataCache> metadata_;
};

// One subgroup's rewrite, made and used by the squasher.
struct SubgroupRewrite;
// The rewrites of a run's batches, written once at the end of the run.
struct SquashRunPlan;

class RecordSquasher : public std::enable_shared_from_this<RecordSquasher> {
 public:
  RecordSquasher(std::shared_ptr<SubgroupBuilder> builder, std::shared_ptr<ChangeLogService> changeLogs,
                 std::shared_ptr<DatabaseExecutor> executor);

  // The number of change logs deleted.
  Future<std::int64_t> squashRecordGroup(RecordChangeLogGroup group);
  // The groups of one batch: their earlier updates and inserts and deletes are read in one pass, and every
  // subgroup is rewritten in one transaction; when that fails, each subgroup in its own, so a failing one is
  // undone alone.
  Future<std::int64_t> squashRecordGroups(std::vector<RecordChangeLogGroup> groups);
  // The same for the batches of one run: a record met again in a later batch goes on from its newest update as
  // the plan leaves it, and each record's rewrite is written once, by writePlan.
  Future<void> planRecordGroups(std::vector<RecordChangeLogGroup> groups, std::shared_ptr<SquashRunPlan> plan);
  // The same for the groups of the updates read as stored after `readAfter` up to `readTo`; the planning runs on
  // the worker, and the inserts and deletes of that span are read in one pass, kept for the run's later batches.
  Future<void> planStoredGroups(std::vector<StoredRecordGroup> groups, std::shared_ptr<SquashRunPlan> plan,
                                std::int64_t readAfter, std::int64_t readTo);
  Future<std::int64_t> writePlan(std::shared_ptr<SquashRunPlan> plan);
  static std::shared_ptr<SquashRunPlan> newPlan();

 private:
  static Future<void> planGroups(std::shared_ptr<RecordSquasher> self, std::vector<RecordChangeLogGroup> groups,
                                 std::shared_ptr<SquashRunPlan> plan);
  static Future<void> planStored(std::shared_ptr<RecordSquasher> self, std::vector<StoredRecordGroup> groups,
                                 std::shared_ptr<SquashRunPlan> plan,
                                 std::optional<std::pair<std::int64_t, std::int64_t>> span);
  static Future<std::int64_t> writeAll(std::shared_ptr<RecordSquasher> self, std::shared_ptr<SquashRunPlan> plan);
  static Future<std::int64_t> squashGroups(std::shared_ptr<RecordSquasher> self, std::vector<RecordChangeLogGroup> groups);
  static Future<void> rewriteInTransaction(
      std::shared_ptr<DatabaseExecutor> executor, std::shared_ptr<const std::vector<SubgroupRewrite>> plan,
      std::shared_ptr<const platform::sql::SqlValue> squashedAt);
  void logSubgroupFailure(const std::string& table, const std::string& keyText, const std::exception_ptr& e);
  std::shared_ptr<SubgroupBuilder> builder_;
  std::shared_ptr<ChangeLogService> changeLogs_;
  std::shared_ptr<DatabaseExecutor> executor_;
  platform::logging::Logger logger_{"RecordSquasher"};
};

struct SquashSummary {
  std::int64_t processed = 0;  // committed updates read
  std::int64_t squashed = 0;   // change logs deleted by merging
};

class ChangeLogSquashService : public std::enable_shared_from_this<ChangeLogSquashService> {
 public:
  ChangeLogSquashService(std::shared_ptr<RecordSquasher> squasher, std::shared_ptr<ChangeLogService> changeLogs);
  virtual ~ChangeLogSquashService() = default;

  // One run over every eligible change log; fails with the first failure outside a subgroup.
  virtual Future<SquashSummary> squash();

 private:
  static Future<SquashSummary> run(std::shared_ptr<ChangeLogSquashService> self);

  std::shared_ptr<RecordSquasher> squasher_;
  std::shared_ptr<ChangeLogService> changeLogs_;
  platform::logging::Logger logger_{"ChangeLogSquashService"};
};

class ChangeLogSquashScheduler : public ConsolidationScheduler,
                                 public std::enable_shared_from_this<ChangeLogSquashScheduler> {
 public:
  static constexpr std::chrono::seconds kInterval{300};

  explicit ChangeLogSquashScheduler(std::shared_ptr<ChangeLogSquashService> service);
  ~ChangeLogSquashScheduler() override;

  // The first run comes one interval after the start.
  void start() override;
  // A run under way is not interrupted; await whenIdle() for it.
  void stop() override;
  bool isStarted() const { return timer_.has_value(); }
  bool isRunning() const { return running_; }
  // Completes when no run is under way (at once when none is).
  Future<void> whenIdle();

  // One run unless one is under way; never fails.
  Future<void> runSquash();

 private:
  static Future<void> runOnce(std::shared_ptr<ChangeLogSquashScheduler> self);

  std::shared_ptr<ChangeLogSquashService> service_;
  std::optional<platform::async::Timer> timer_;
  bool running_ = false;
  std::vector<platform::async::Completer<void>> idleWaiters_;
  platform::logging::Logger logger_{"ChangeLogSquashScheduler"};
};

// "0:05:00.000000": hours, minutes, seconds and microseconds.
std::string durationText(std::chrono::microseconds d);

// Registers the squash objects in the persistence locator, over an executor on the offline database without
// change logging.
void registerChangeLogSquash(const std::shared_ptr<platform::locator::Locator>& persistenceLocator);

}  // namespace veltra::persistence
