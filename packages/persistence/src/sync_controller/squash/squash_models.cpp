#include "veltra/persistence/sync_controller/squash/squash_models.h"

#include <algorithm>
#include <unordered_map>
#include <nlohmann/json.hpp>
#include <utility>

namespace veltra::persistence {
namespace {

void sortById(std::vector<ChangeLog>& logs) {
  std::stable_sort(logs.begin(), logs.end(), [](const ChangeLog& a, const ChangeLog& b) { return a.id < b.id; });
}

// Member order is not part of a key: compare the keys as sorted maps.
nlohmann::json sortedMap(const Json& map) { return nlohmann::json::parse(map.dump()); }

std::string valueText(const Json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// Whether the dump of the key is already its sorted form: members in ascending order, none of them an object.
bool dumpsSorted(const Json& map) {
  if (!map.is_object()) return false;
  const std::string* previous = nullptr;
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (it.value().is_object() || it.value().is_array()) return false;
    if (previous && !(*previous < it.key())) return false;
    previous = &it.key();
  }
  return true;
}

// Same key text for keys equal as maps, for grouping. A key of one or a few plain members in order (as the
// change-log triggers write them) is its own sorted form: no parse of its text again.
std::string groupKeyText(const RecordChangeLogKey& key) {
  const std::string map = dumpsSorted(key.primaryKey) ? key.primaryKey.dump() : sortedMap(key.primaryKey).dump();
  return key.table + '\x1f' + std::to_string(key.schemaVersion) + '\x1f' + map;
}

}  // namespace

RecordChangeLogKey RecordChangeLogKey::of(const ChangeLog& log) {
  return RecordChangeLogKey{log.table, log.objectPrimaryKey, log.schemaVersion};
}

bool operator==(const RecordChangeLogKey& a, const RecordChangeLogKey& b) {
  return a.table == b.table && a.schemaVersion == b.schemaVersion &&
         sortedMap(a.primaryKey) == sortedMap(b.primaryKey);
}

std::string RecordChangeLogKey::primaryKeyText() const {
  std::string out = "{";
  bool first = true;
  if (primaryKey.is_object()) {
    for (auto it = primaryKey.begin(); it != primaryKey.end(); ++it) {
      if (!first) out += ", ";
      first = false;
      out += it.key() + ": " + valueText(it.value());
    }
  }
  return out + "}";
}

ChangeLogRecordSubGroup::ChangeLogRecordSubGroup(std::vector<ChangeLog> changeLogs)
    : changeLogs_(std::move(changeLogs)) {
  if (changeLogs_.empty()) throw std::invalid_argument("A subgroup needs at least one change log");
  sortById(changeLogs_);
}

std::vector<ChangeLog> ChangeLogRecordSubGroup::previousChangeLogs() const {
  return std::vector<ChangeLog>(changeLogs_.begin(), changeLogs_.end() - 1);
}

bool TableMetadata::isSafeToSquash(const std::string& column) const {
  return !foreignKeyColumns.count(column) && !uniqueColumns.count(column) && !primaryKeyColumns.count(column);
}

std::vector<RecordChangeLogGroup> RecordGrouper::groupUpdatesByRecord(std::vector<ChangeLog> changeLogs) const {
  sortById(changeLogs);
  std::vector<RecordChangeLogGroup> groups;
  std::unordered_map<std::string, std::size_t> index;
  for (auto& log : changeLogs) {
    auto key = RecordChangeLogKey::of(log);
    auto [it, fresh] = index.try_emplace(groupKeyText(key), groups.size());
    if (fresh) groups.push_back(RecordChangeLogGroup{std::move(key), {}});
    groups[it->second].changeLogs.push_back(std::move(log));
  }
  return groups;
}

bool touchesDangerousColumn(const ChangeLog& log, const TableMetadata& metadata) {
  if (!log.changes.is_object()) return false;
  for (auto it = log.changes.begin(); it != log.changes.end(); ++it) {
    if (metadata.isSafeToSquash(it.key())) continue;
    const Json& change = it.value();
    static const Json kNull;
    const Json& oldValue = change.is_object() && change.contains("oldValue") ? change["oldValue"] : kNull;
    const Json& newValue = change.is_object() && change.contains("newValue") ? change["newValue"] : kNull;
    bool structured = (oldValue.is_array() && newValue.is_array()) || (oldValue.is_object() && newValue.is_object());
    if (structured || oldValue != newValue) return true;
  }
  return false;
}

std::vector<ChangeLogRecordSubGroup> cutSubgroups(const std::vector<ChangeLog>& changeLogs,
                                                  const TableMetadata& metadata,
                                                  const std::vector<std::int64_t>& barrierIds) {
  std::vector<ChangeLogRecordSubGroup> out;
  std::vector<ChangeLog> run;
  auto barrierBetween = [&](std::int64_t after, std::int64_t before) {
    return std::any_of(barrierIds.begin(), barrierIds.end(),
                       [&](std::int64_t b) { return b > after && b < before; });
  };
  for (const auto& log : changeLogs) {
    if (!run.empty() && barrierBetween(run.back().id, log.id)) {
      out.emplace_back(std::move(run));
      run.clear();
    }
    run.push_back(log);
    if (touchesDangerousColumn(log, metadata)) {
      out.emplace_back(std::move(run));
      run.clear();
    }
  }
  if (!run.empty()) out.emplace_back(std::move(run));
  return out;
}

ChangeLog mergeChanges(const ChangeLogRecordSubGroup& subgroup) {
  const auto& logs = subgroup.changeLogs();
  Json merged = Json::object();
  for (const auto& log : logs) {
    if (!log.changes.is_object()) continue;
    for (auto it = log.changes.begin(); it != log.changes.end(); ++it) {
      const Json& change = it.value();
      if (!merged.contains(it.key())) {
        // The first change log that names a column gives its value before the run.
        Json entry = Json::object();
        entry["oldValue"] = change.is_object() && change.contains("oldValue") ? change["oldValue"] : Json();
        merged[it.key()] = std::move(entry);
      }
      merged[it.key()]["newValue"] = change.is_object() && change.contains("newValue") ? change["newValue"] : Json();
    }
  }
  ChangeLog out = subgroup.last();
  out.changes = std::move(merged);
  out.versionHash = logs.front().versionHash ? logs.front().versionHash : subgroup.last().versionHash;
  return out;
}

std::string setText(const std::set<std::string>& names) {
  std::string out = "{";
  bool first = true;
  for (const auto& n : names) {
    if (!first) out += ", ";
    first = false;
    out += n;
  }
  return out + "}";
}

}  // namespace veltra::persistence
