#pragma once
// The pure half of change-log squashing: grouping committed updates by record, cutting a record's updates into
// runs that may be merged, and merging one run into its last change log.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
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

// The columns of a table whose change ends a run: primary key, unique index and foreign key columns.
struct TableMetadata {
  std::set<std::string> foreignKeyColumns;
  std::set<std::string> uniqueColumns;
  std::set<std::string> primaryKeyColumns;

  bool isSafeToSquash(const std::string& column) const;
};

// A change log's changes as stored: the text in the form the JSON library writes it, and per column where its
// name, old value and new value lie in that text. Merging and cutting work on these slices, so a batch of
// change logs is planned without building a JSON tree for each.
class ChangesText {
 public:
  struct Slice {
    std::uint32_t begin = 0;
    std::uint32_t size = 0;  // 0: no value (null)
  };
  struct Column {
    Slice name;  // quoted, as written
    Slice oldValue;
    Slice newValue;
  };

  ChangesText() = default;
  // Stored text: taken as it is when already in the written form, else read and written again. Fails as the
  // column's converter does when the text is not a JSON object.
  static ChangesText fromStored(std::string text);
  // Text this code or the JSON library wrote: only cut into its slices.
  static ChangesText fromWritten(std::string text);
  // A map's columns; a value that is not a map has none.
  static ChangesText fromJson(const Json& changes);
  // The merged changes of a run (in order), as mergeChangesText below, already cut into its slices.
  static ChangesText merge(const std::vector<const ChangesText*>& run);

  const std::string& text() const { return text_; }
  const std::vector<Column>& columns() const { return columns_; }
  std::string_view view(Slice s) const;  // "null" for no value
  // The column's name, unquoted, when it needs no escape (every name of the schema).
  std::string_view plainName(const Column& c) const;
  std::string nameOf(const Column& c) const;

 private:
  std::string text_;
  std::vector<Column> columns_;
};

// One stored change log as the squash plans with it.
struct StoredChangeLog {
  std::int64_t id = 0;
  ChangesText changes;
  std::optional<std::string> versionHash;

  static StoredChangeLog of(const ChangeLog& log);
};

// One record's committed updates read as stored, ascending identifiers. `keyText` is the key's written form
// of the record's first update.
struct StoredRecordGroup {
  std::string table;
  std::string keyText;
  std::int64_t schemaVersion = 0;
  std::vector<StoredChangeLog> changeLogs;
};

// Groups stored updates (ascending identifiers) as RecordGrouper does, reading each distinct key text once.
class StoredUpdateGrouper {
 public:
  // The texts are copied only when a group or key is new.
  void add(std::int64_t id, std::string_view table, std::string_view primaryKey, std::int64_t schemaVersion,
           std::string changes, std::optional<std::string> versionHash);
  std::vector<StoredRecordGroup> take();

 private:
  struct Key {
    std::string written;
    std::string sorted;
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  template <class V>
  using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;
  TextMap<Key> keys_;
  TextMap<std::size_t> index_;
  std::string groupKey_;  // reused for every look-up
  std::vector<StoredRecordGroup> groups_;
};

// Whether a change log changes a column that is not safe to squash, as touchesDangerousColumn below.
bool touchesDangerousColumn(const ChangesText& changes, const TableMetadata& metadata);

// A table's columns that are not safe to squash, gathered once for the many change logs of one table: the check
// compares each named column as written, without a string made for it.
class DangerousColumns {
 public:
  explicit DangerousColumns(const TableMetadata& metadata);
  // As touchesDangerousColumn.
  bool touchedBy(const ChangesText& changes) const;

 private:
  std::vector<std::string> names_;
};
// The merged changes of a run (in order), as mergeChanges below, in their written form.
std::string mergeChangesText(const std::vector<const ChangesText*>& run);

// Cuts stored change logs (in order) into runs, as cutSubgroups below.
std::vector<std::vector<StoredChangeLog>> cutStoredRuns(std::vector<StoredChangeLog> changeLogs,
                                                        const TableMetadata& metadata,
                                                        const std::vector<std::int64_t>& barrierIds = {});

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
