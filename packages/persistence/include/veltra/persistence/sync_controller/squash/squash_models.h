#pragma once
// The pure half of change-log squashing: grouping committed updates by record, cutting a record's updates into
// runs that may be merged, and merging one run into its last change log.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "veltra/persistence/database/converters/json.h"
#include "veltra/persistence/tables/persistence__change_logs.h"

namespace veltra::persistence {

// One record of one schema version: change logs of the same row under two schema versions are kept apart.
struct RecordChangeLogKey {
  std::string table;
  Json primaryKey;
  std::int64_t schemaVersion = 0;

  static RecordChangeLogKey of(const ChangeLog& log);
  // Equal when the three values are; the primary keys compare as maps, whatever their member order.
  friend bool operator==(const RecordChangeLogKey& a, const RecordChangeLogKey& b);
  // The primary key as "{column: value, ...}", for log lines.
  std::string primaryKeyText() const;
};

struct RecordChangeLogGroup {
  RecordChangeLogKey key;
  std::vector<ChangeLog> changeLogs;  // ascending identifiers
};

// A run of one record's updates that merges into its last change log.
class ChangeLogRecordSubGroup {
 public:
  explicit ChangeLogRecordSubGroup(std::vector<ChangeLog> changeLogs);  // sorted here by identifier

  const std::vector<ChangeLog>& changeLogs() const { return changeLogs_; }
  std::vector<ChangeLog> previousChangeLogs() const;
  const ChangeLog& last() const { return changeLogs_.back(); }
  std::size_t size() const { return changeLogs_.size(); }

 private:
  std::vector<ChangeLog> changeLogs_;
};

// The columns of a table whose change ends a run: primary key, unique index and foreign key columns.
struct TableMetadata {
  std::set<std::string> foreignKeyColumns;
  std::set<std::string> uniqueColumns;
  std::set<std::string> primaryKeyColumns;

  bool isSafeToSquash(const std::string& column) const;
};

class RecordGrouper {
 public:
  // One group per record, in the order of each record's first appearance by identifier.
  std::vector<RecordChangeLogGroup> groupUpdatesByRecord(std::vector<ChangeLog> changeLogs) const;
};

// A change log that changes a column that is not safe to squash (old and new value differ; two lists or two
// objects always count as different).
bool touchesDangerousColumn(const ChangeLog& log, const TableMetadata& metadata);

// Cuts one record's change logs (in order) into runs: a change log that touches a dangerous column closes the
// run it belongs to. `barrierIds` are identifiers of the record's inserts and deletes: updates on the two sides
// of one never share a run, since the row they changed is not the same row any more.
std::vector<ChangeLogRecordSubGroup> cutSubgroups(std::vector<ChangeLog> changeLogs,
                                                  const TableMetadata& metadata,
                                                  const std::vector<std::int64_t>& barrierIds = {});

// The last change log carrying, per column, the old value before the run's first update and the new value
// after its last one, with the version hash of the first change log (the last one's own when the first has
// none).
ChangeLog mergeChanges(const ChangeLogRecordSubGroup& subgroup);

// "{a, b}", the form of the metadata log line.
std::string setText(const std::set<std::string>& names);

}  // namespace veltra::persistence
