#include "veltra/persistence/sync_controller/squash/squash_models.h"
#include "veltra/platform/json/ordered_objects.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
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

// ---- the written form of changes ----------------------------------------------------------------------------

// Reads a changes text that is already in the form the JSON library writes (no blank, strings escaped only
// where they must be, integers plainly, no duplicate member), or says it is not; `trusted` text was just
// written by the library and is only cut into its slices. Objects inside values and reals are left to the
// library: their written form is its own.
class WrittenChangesReader {
 public:
  WrittenChangesReader(const std::string& text, bool trusted) : s_(text), trusted_(trusted) {}

  bool read(std::vector<ChangesText::Column>& columns) {
    if (!eat('{')) return false;
    if (eat('}')) return atEnd();
    for (;;) {
      ChangesText::Column column;
      auto nameAt = i_;
      if (!string()) return false;
      column.name = slice(nameAt);
      for (const auto& c : columns) {
        if (same(c.name, column.name)) return false;
      }
      if (!eat(':')) return false;
      if (peek() == '{') {
        if (!change(column)) return false;
      } else if (!value(0)) {
        return false;
      }
      columns.push_back(column);
      if (eat(',')) continue;
      if (!eat('}')) return false;
      return atEnd();
    }
  }

 private:
  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  bool eat(char c) {
    if (peek() != c) return false;
    ++i_;
    return true;
  }
  bool atEnd() const { return i_ == s_.size(); }
  ChangesText::Slice slice(std::size_t from) const {
    return {static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(i_ - from)};
  }
  bool same(ChangesText::Slice a, ChangesText::Slice b) const {
    return std::string_view(s_).substr(a.begin, a.size) == std::string_view(s_).substr(b.begin, b.size);
  }
  bool is(ChangesText::Slice a, std::string_view quoted) const {
    return std::string_view(s_).substr(a.begin, a.size) == quoted;
  }

  // {"oldValue":…,"newValue":…} and any other members.
  bool change(ChangesText::Column& column) {
    ++i_;
    if (eat('}')) return true;
    bool seenOld = false, seenNew = false;
    for (;;) {
      auto nameAt = i_;
      if (!string()) return false;
      auto name = slice(nameAt);
      if (!eat(':')) return false;
      auto valueAt = i_;
      if (!value(1)) return false;
      if (is(name, "\"oldValue\"")) {
        if (seenOld) return false;
        seenOld = true;
        column.oldValue = slice(valueAt);
      } else if (is(name, "\"newValue\"")) {
        if (seenNew) return false;
        seenNew = true;
        column.newValue = slice(valueAt);
      }
      if (eat(',')) continue;
      return eat('}');
    }
  }

  bool value(int depth) {
    switch (peek()) {
      case '"':
        return string();
      case '[':
        return array(depth);
      case '{':
        return trusted_ && object(depth);
      case 't':
        return word("true");
      case 'f':
        return word("false");
      case 'n':
        return word("null");
      default:
        return number();
    }
  }
  bool word(std::string_view w) {
    if (std::string_view(s_).substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }
  bool array(int depth) {
    if (!trusted_ && depth > 32) return false;
    ++i_;
    if (eat(']')) return true;
    for (;;) {
      if (!value(depth + 1)) return false;
      if (eat(',')) continue;
      return eat(']');
    }
  }
  // Only in trusted text.
  bool object(int depth) {
    ++i_;
    if (eat('}')) return true;
    for (;;) {
      if (!string() || !eat(':') || !value(depth + 1)) return false;
      if (eat(',')) continue;
      return eat('}');
    }
  }
  bool number() {
    auto from = i_;
    if (trusted_) {
      while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '-' || s_[i_] == '+' ||
                                s_[i_] == '.' || s_[i_] == 'e' || s_[i_] == 'E')) {
        ++i_;
      }
      return i_ > from;
    }
    eat('-');
    auto digitsAt = i_;
    while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
    auto digits = i_ - digitsAt;
    // Integers that the library reads as 64-bit integers and writes back alike; reals and "-0" are its own.
    if (digits == 0 || digits > 18) return false;
    if (s_[digitsAt] == '0' && (digits > 1 || digitsAt > from)) return false;
    auto next = peek();
    return next != '.' && next != 'e' && next != 'E';
  }
  bool string() {
    if (!eat('"')) return false;
    while (i_ < s_.size()) {
      auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (trusted_) {
        i_ += c == '\\' ? 2 : 1;
        continue;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (!escape()) return false;
        continue;
      }
      if (c < 0x80) {
        ++i_;
        continue;
      }
      if (!utf8()) return false;
    }
    return false;
  }
  // The library writes \" \\ \b \f \n \r \t, and \u00xx (lowercase) for the other control characters only.
  bool escape() {
    if (i_ + 1 >= s_.size()) return false;
    char e = s_[i_ + 1];
    if (e == '"' || e == '\\' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
      i_ += 2;
      return true;
    }
    if (e != 'u' || i_ + 6 > s_.size()) return false;
    auto hex = std::string_view(s_).substr(i_ + 2, 4);
    if (hex[0] != '0' || hex[1] != '0' || (hex[2] != '0' && hex[2] != '1')) return false;
    auto low = hex[3];
    bool digit = low >= '0' && low <= '9';
    if (!digit && !(low >= 'a' && low <= 'f')) return false;
    int code = (hex[2] - '0') * 16 + (digit ? low - '0' : low - 'a' + 10);
    if (code == 0x08 || code == 0x09 || code == 0x0A || code == 0x0C || code == 0x0D) return false;
    i_ += 6;
    return true;
  }
  // One well-formed UTF-8 sequence, as the library's reader accepts it.
  bool utf8() {
    auto at = [&](std::size_t k) { return i_ + k < s_.size() ? static_cast<unsigned char>(s_[i_ + k]) : 0u; };
    auto in = [](unsigned v, unsigned lo, unsigned hi) { return v >= lo && v <= hi; };
    unsigned c = at(0);
    std::size_t n = 0;
    if (in(c, 0xC2, 0xDF)) {
      n = in(at(1), 0x80, 0xBF) ? 2 : 0;
    } else if (c == 0xE0) {
      n = in(at(1), 0xA0, 0xBF) && in(at(2), 0x80, 0xBF) ? 3 : 0;
    } else if (in(c, 0xE1, 0xEC) || in(c, 0xEE, 0xEF)) {
      n = in(at(1), 0x80, 0xBF) && in(at(2), 0x80, 0xBF) ? 3 : 0;
    } else if (c == 0xED) {
      n = in(at(1), 0x80, 0x9F) && in(at(2), 0x80, 0xBF) ? 3 : 0;
    } else if (c == 0xF0) {
      n = in(at(1), 0x90, 0xBF) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
    } else if (in(c, 0xF1, 0xF3)) {
      n = in(at(1), 0x80, 0xBF) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
    } else if (c == 0xF4) {
      n = in(at(1), 0x80, 0x8F) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
    }
    i_ += n;
    return n > 0;
  }

  const std::string& s_;
  bool trusted_;
  std::size_t i_ = 0;
};

// Whether a key's text is its own written and sorted form: a map of plain members (ASCII text without escapes,
// integers, true, false, null) in ascending order, as the change-log triggers write keys.
bool isPlainSortedKey(std::string_view t) {
  std::size_t i = 0;
  auto eat = [&](char c) {
    if (i < t.size() && t[i] == c) {
      ++i;
      return true;
    }
    return false;
  };
  auto plainString = [&]() -> std::optional<std::string_view> {
    if (!eat('"')) return std::nullopt;
    auto from = i;
    while (i < t.size() && t[i] != '"') {
      auto c = static_cast<unsigned char>(t[i]);
      if (c < 0x20 || c >= 0x80 || c == '\\') return std::nullopt;
      ++i;
    }
    if (!eat('"')) return std::nullopt;
    return t.substr(from, i - 1 - from);
  };
  auto plainValue = [&] {
    if (i >= t.size()) return false;
    if (t[i] == '"') return plainString().has_value();
    for (std::string_view w : {"true", "false", "null"}) {
      if (t.substr(i, w.size()) == w) {
        i += w.size();
        return true;
      }
    }
    auto from = i;
    eat('-');
    auto digitsAt = i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    auto digits = i - digitsAt;
    if (digits == 0 || digits > 18) return false;
    return t[digitsAt] != '0' || (digits == 1 && digitsAt == from);
  };
  if (!eat('{')) return false;
  if (eat('}')) return i == t.size();
  std::optional<std::string_view> previous;
  for (;;) {
    auto key = plainString();
    if (!key || (previous && !(*previous < *key))) return false;
    previous = key;
    if (!eat(':') || !plainValue()) return false;
    if (eat(',')) continue;
    return eat('}') && i == t.size();
  }
}

bool isNumberText(std::string_view v) { return !v.empty() && (v[0] == '-' || std::isdigit(static_cast<unsigned char>(v[0]))); }

// Values in written form: the same text is the same value, and different texts are different values but for
// numbers written differently (1 and 1.0).
bool sameValue(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (!isNumberText(a) || !isNumberText(b)) return false;
  return nlohmann::json::parse(a) == nlohmann::json::parse(b);
}

}  // namespace

ChangesText ChangesText::fromStored(std::string text) {
  ChangesText out;
  out.text_ = std::move(text);
  if (WrittenChangesReader(out.text_, false).read(out.columns_)) return out;
  out.columns_.clear();
  // Not in the written form: read as the column's converter reads it (and failing as it fails), written again.
  return fromJson(ChangeLogsTable::converterchanges().fromSql(platform::sql::SqlValue(std::move(out.text_))));
}

ChangesText ChangesText::fromWritten(std::string text) {
  ChangesText out;
  out.text_ = std::move(text);
  if (!WrittenChangesReader(out.text_, true).read(out.columns_)) {
    throw std::logic_error("Written changes could not be read back: " + out.text_);
  }
  return out;
}

ChangesText ChangesText::fromJson(const Json& changes) {
  if (!changes.is_object()) return fromWritten("{}");
  return fromWritten(changes.dump());
}

std::string_view ChangesText::view(Slice s) const {
  if (s.size == 0) return "null";
  return std::string_view(text_).substr(s.begin, s.size);
}

std::string_view ChangesText::plainName(const Column& c) const {
  auto quoted = view(c.name);
  return quoted.substr(1, quoted.size() - 2);
}

std::string ChangesText::nameOf(const Column& c) const {
  auto plain = plainName(c);
  if (plain.find('\\') == std::string_view::npos) return std::string(plain);
  return nlohmann::json::parse(view(c.name)).get<std::string>();
}

StoredChangeLog StoredChangeLog::of(const ChangeLog& log) {
  return StoredChangeLog{log.id, ChangesText::fromJson(log.changes), log.versionHash};
}

void StoredUpdateGrouper::add(std::int64_t id, std::string_view table, std::string_view primaryKey,
                              std::int64_t schemaVersion, std::string changes, std::optional<std::string> versionHash) {
  // A key as the triggers write it is its own written and sorted form: only other spellings are read and kept.
  std::string_view written = primaryKey, sorted = primaryKey;
  if (!isPlainSortedKey(primaryKey)) {
    auto known = keys_.find(primaryKey);
    if (known == keys_.end()) {
      Key k;
      auto key =
          ChangeLogsTable::converterobjectPrimaryKey().fromSql(platform::sql::SqlValue(std::string(primaryKey)));
      k.written = key.dump();
      k.sorted = dumpsSorted(key) ? k.written : sortedMap(key).dump();
      known = keys_.emplace(std::string(primaryKey), std::move(k)).first;
    }
    written = known->second.written;
    sorted = known->second.sorted;
  }
  groupKey_.assign(table);
  groupKey_ += '\x1f';
  groupKey_ += std::to_string(schemaVersion);
  groupKey_ += '\x1f';
  groupKey_ += sorted;
  auto at = index_.find(std::string_view(groupKey_));
  if (at == index_.end()) {
    at = index_.emplace(groupKey_, groups_.size()).first;
    groups_.push_back(StoredRecordGroup{std::string(table), std::string(written), schemaVersion, {}});
  }
  groups_[at->second].changeLogs.push_back(
      StoredChangeLog{id, ChangesText::fromStored(std::move(changes)), std::move(versionHash)});
}

std::vector<StoredRecordGroup> StoredUpdateGrouper::take() {
  index_.clear();
  auto out = std::move(groups_);
  groups_.clear();
  return out;
}

bool touchesDangerousColumn(const ChangesText& changes, const TableMetadata& metadata) {
  for (const auto& c : changes.columns()) {
    if (metadata.isSafeToSquash(changes.nameOf(c))) continue;
    auto oldValue = changes.view(c.oldValue);
    auto newValue = changes.view(c.newValue);
    bool structured = (oldValue[0] == '[' && newValue[0] == '[') || (oldValue[0] == '{' && newValue[0] == '{');
    if (structured || !sameValue(oldValue, newValue)) return true;
  }
  return false;
}

DangerousColumns::DangerousColumns(const TableMetadata& metadata) {
  for (const auto* set : {&metadata.foreignKeyColumns, &metadata.uniqueColumns, &metadata.primaryKeyColumns}) {
    names_.insert(names_.end(), set->begin(), set->end());
  }
}

bool DangerousColumns::touchedBy(const ChangesText& changes) const {
  for (const auto& c : changes.columns()) {
    auto plain = changes.plainName(c);
    std::string spelled;
    if (plain.find('\\') != std::string_view::npos) {
      spelled = changes.nameOf(c);
      plain = spelled;
    }
    if (std::find(names_.begin(), names_.end(), plain) == names_.end()) continue;
    auto oldValue = changes.view(c.oldValue);
    auto newValue = changes.view(c.newValue);
    bool structured = (oldValue[0] == '[' && newValue[0] == '[') || (oldValue[0] == '{' && newValue[0] == '{');
    if (structured || !sameValue(oldValue, newValue)) return true;
  }
  return false;
}

ChangesText ChangesText::merge(const std::vector<const ChangesText*>& run) {
  // Per column, in order of first naming: where its old value is (the first naming's) and its new one (the
  // last naming's).
  struct Merged {
    std::string_view name;
    std::string_view oldValue;
    std::string_view newValue;
  };
  std::vector<Merged> merged;
  std::size_t size = 2;
  for (const auto* changes : run) {
    for (const auto& c : changes->columns()) {
      auto name = changes->view(c.name);
      auto at = std::find_if(merged.begin(), merged.end(), [&](const Merged& m) { return m.name == name; });
      if (at == merged.end()) {
        merged.push_back({name, changes->view(c.oldValue), {}});
        at = merged.end() - 1;
      }
      at->newValue = changes->view(c.newValue);
    }
  }
  for (const auto& m : merged) size += m.name.size() + m.oldValue.size() + m.newValue.size() + 27;
  ChangesText out;
  auto& text = out.text_;
  text.reserve(size);
  out.columns_.reserve(merged.size());
  // Each slice is noted as it is written: what the reader would cut from the same text.
  auto append = [&text](std::string_view part) {
    Slice s{static_cast<std::uint32_t>(text.size()), static_cast<std::uint32_t>(part.size())};
    text += part;
    return s;
  };
  text += '{';
  for (std::size_t i = 0; i < merged.size(); ++i) {
    if (i) text += ',';
    Column column;
    column.name = append(merged[i].name);
    text += R"(:{"oldValue":)";
    column.oldValue = append(merged[i].oldValue);
    text += R"(,"newValue":)";
    column.newValue = append(merged[i].newValue);
    text += '}';
    out.columns_.push_back(column);
  }
  text += '}';
  return out;
}

std::string mergeChangesText(const std::vector<const ChangesText*>& run) { return ChangesText::merge(run).text(); }

namespace {

// Cuts logs (in order) into runs; `dangerous` says whether a log closes its run.
template <class Log, class Dangerous>
std::vector<std::vector<Log>> cutRuns(std::vector<Log> changeLogs, const std::vector<std::int64_t>& barrierIds,
                                      Dangerous dangerous) {
  std::vector<std::vector<Log>> out;
  std::vector<Log> run;
  auto barrierBetween = [&](std::int64_t after, std::int64_t before) {
    return std::any_of(barrierIds.begin(), barrierIds.end(), [&](std::int64_t b) { return b > after && b < before; });
  };
  for (auto& log : changeLogs) {
    if (!run.empty() && barrierBetween(run.back().id, log.id)) {
      out.push_back(std::move(run));
      run.clear();
    }
    const bool endsRun = dangerous(log);
    run.push_back(std::move(log));
    if (endsRun) {
      out.push_back(std::move(run));
      run.clear();
    }
  }
  if (!run.empty()) out.push_back(std::move(run));
  return out;
}

}  // namespace

std::vector<std::vector<StoredChangeLog>> cutStoredRuns(std::vector<StoredChangeLog> changeLogs,
                                                        const TableMetadata& metadata,
                                                        const std::vector<std::int64_t>& barrierIds) {
  return cutRuns(std::move(changeLogs), barrierIds,
                 [&](const StoredChangeLog& log) { return touchesDangerousColumn(log.changes, metadata); });
}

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
  return touchesDangerousColumn(ChangesText::fromJson(log.changes), metadata);
}

std::vector<ChangeLogRecordSubGroup> cutSubgroups(std::vector<ChangeLog> changeLogs,
                                                  const TableMetadata& metadata,
                                                  const std::vector<std::int64_t>& barrierIds) {
  auto runs = cutRuns(std::move(changeLogs), barrierIds,
                      [&](const ChangeLog& log) { return touchesDangerousColumn(log, metadata); });
  std::vector<ChangeLogRecordSubGroup> out;
  out.reserve(runs.size());
  for (auto& run : runs) out.emplace_back(std::move(run));
  return out;
}

ChangeLog mergeChanges(const ChangeLogRecordSubGroup& subgroup) {
  const auto& logs = subgroup.changeLogs();
  std::vector<ChangesText> texts;
  texts.reserve(logs.size());
  std::vector<const ChangesText*> run;
  for (const auto& log : logs) run.push_back(&texts.emplace_back(ChangesText::fromJson(log.changes)));
  ChangeLog out = subgroup.last();
  out.changes = platform::json::parseOrdered<Json>(mergeChangesText(run));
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
