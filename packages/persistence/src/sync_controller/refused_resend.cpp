#include "veltra/persistence/sync_controller/refused_resend.h"
#include "veltra/platform/json/ordered_objects.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "veltra/core/shared/models/artifact_enums.h"
#include "veltra/persistence/database/converters/digested_jsonb.h"

namespace veltra::persistence {

namespace {

using core::UpdateKind;

// The list a value holds: itself, or a digested wrapper's value; nullopt when it is no list of ids.
std::optional<Json> idList(const Json& value, bool& wrapped) {
  auto digested = DigestedValue::fromJson(value);
  wrapped = digested.has_value();
  const Json& list = digested ? digested->value : value;
  if (!list.is_array()) return std::nullopt;
  for (const auto& id : list) {
    if (!id.is_number_integer() && !id.is_string()) return std::nullopt;
  }
  return list;
}

// A change log carries a JSON column's value as its JSON text; the held row as the value itself.
Json decoded(const Json& value) {
  if (!value.is_string()) return value;
  const auto& text = value.get_ref<const std::string&>();
  if (text.empty() || (text.front() != '{' && text.front() != '[')) return value;
  try {
    return platform::json::parseOrdered<Json>(text);
  } catch (const nlohmann::json::exception&) {
    return value;
  }
}

// One value whatever the order of its objects' keys or its form.
bool same(const Json& a, const Json& b) {
  return nlohmann::json::parse(decoded(a).dump()) == nlohmann::json::parse(decoded(b).dump());
}

bool contains(const Json& list, const Json& id) { return std::find(list.begin(), list.end(), id) != list.end(); }

}  // namespace

std::string rowKey(const std::string& table, const Json& primaryKey) {
  // Keys in name order, so that one row has one key however its log wrote it.
  nlohmann::json sorted = nlohmann::json::parse(primaryKey.dump());
  return table + " " + sorted.dump();
}

std::optional<Json> mergeOrderedIds(const Json& base, const Json& ours, const Json& theirs) {
  bool baseWrapped = false, oursWrapped = false, theirsWrapped = false;
  auto b = idList(decoded(base), baseWrapped), o = idList(decoded(ours), oursWrapped),
       t = idList(decoded(theirs), theirsWrapped);
  if (!b || !o || !t) return std::nullopt;
  Json merged = Json::array();
  for (const auto& id : *t) {
    // The device's removals hold: an id it took out stays out.
    if (contains(*b, id) && !contains(*o, id)) continue;
    if (!contains(merged, id)) merged.push_back(id);
  }
  for (std::size_t i = 0; i < o->size(); ++i) {
    const auto& id = (*o)[i];
    if (contains(*b, id) || contains(merged, id)) continue;
    // After the nearest element before it that is still listed, and after the other side's additions there.
    std::size_t at = 0;
    for (std::size_t j = i; j-- > 0;) {
      auto found = std::find(merged.begin(), merged.end(), (*o)[j]);
      if (found != merged.end()) {
        at = static_cast<std::size_t>(found - merged.begin()) + 1;
        break;
      }
    }
    while (at < merged.size() && !contains(*b, merged[at]) && !contains(*o, merged[at])) ++at;
    merged.insert(merged.begin() + static_cast<std::ptrdiff_t>(at), id);
  }
  if (theirsWrapped || oursWrapped) return DigestedValue::fromValue(merged).toJson();
  return merged;
}

RefusedResend rebaseRefusedTransaction(const std::vector<ChangeLog>& refused, const HeldRows& held,
                                       platform::tsid::Tsid resendId) {
  RefusedResend out;
  // The logs of each row, in the transaction's order.
  std::vector<std::string> order;
  std::map<std::string, std::vector<const ChangeLog*>> byRow;
  for (const auto& log : refused) {
    auto key = rowKey(log.table, log.objectPrimaryKey);
    if (!byRow.count(key)) order.push_back(key);
    byRow[key].push_back(&log);
  }
  auto resent = [&](const ChangeLog& log, Json changes, std::optional<std::string> versionHash) {
    ChangeLog copy = log;
    copy.id = 0;
    copy.transactionId = resendId;
    copy.changes = std::move(changes);
    copy.versionHash = std::move(versionHash);
    out.changeLogs.push_back(std::move(copy));
  };
  for (const auto& key : order) {
    const auto& logs = byRow[key];
    const ChangeLog& first = *logs.front();
    auto found = held.find(key);
    const std::optional<HeldRow> row = found == held.end() ? std::nullopt : found->second;
    // Nobody else changed the row since the device read it: all of it goes again as it was.
    const bool untouched = first.kind == UpdateKind::insert ? !row : (row && first.versionHash &&
                                                                      *first.versionHash == row->versionHash);
    if (untouched) {
      for (const auto* log : logs) resent(*log, log->changes, log->versionHash);
      continue;
    }
    if (first.kind == UpdateKind::delete_ && !row) continue;  // deleted on both sides: nothing is lost
    // A row written more than once, deleted against an edit, edited against a delete or inserted on both: the
    // backend's row stands.
    if (logs.size() > 1 || first.kind != UpdateKind::update || !row) {
      out.lost.push_back(key);
      continue;
    }
    Json changes = Json::object();
    bool lost = false;
    // Written in the form the device's change log has for the column.
    auto asLogged = [](const Json& like, const Json& value) {
      return like.is_string() && !value.is_string() && decoded(like) != like ? Json(value.dump()) : value;
    };
    for (auto it = first.changes.begin(); it != first.changes.end(); ++it) {
      const Json& base = it.value().contains("oldValue") ? it.value()["oldValue"] : Json();
      const Json& ours = it.value().contains("newValue") ? it.value()["newValue"] : Json();
      const Json theirs = row->values.contains(it.key()) ? row->values[it.key()] : Json();
      if (same(base, ours)) {
        // A column the device's write left as it was: whatever the other side made of it stands.
      } else if (same(theirs, base)) {
        changes[it.key()] = {{"oldValue", asLogged(base, theirs)}, {"newValue", ours}};
      } else if (same(theirs, ours)) {
        // The same value on both sides.
      } else if (auto merged = mergeOrderedIds(base, ours, theirs)) {
        if (!same(DigestedJsonb::extractValueOrOriginal(*merged), DigestedJsonb::extractValueOrOriginal(decoded(theirs)))) {
          changes[it.key()] = {{"oldValue", asLogged(base, theirs)}, {"newValue", asLogged(ours, *merged)}};
        }
      } else {
        lost = true;
      }
    }
    if (lost) out.lost.push_back(key);
    if (!changes.empty()) resent(first, std::move(changes), row->versionHash);
  }
  return out;
}

void SentTransactions::keep(const std::vector<ChangeLog>& changeLogs) {
  // An answer comes within a few transactions of its send; a device that sent many more meanwhile was offline.
  constexpr std::size_t kKept = 256;
  // A transaction's logs by their identifiers, so that keeping tens of thousands of them stays linear: only logs
  // of one identifier can be equal.
  std::map<std::int64_t, std::unordered_multimap<std::int64_t, std::size_t>> held;
  for (const auto& log : changeLogs) {
    if (!log.transactionId) continue;
    const auto id = log.transactionId->toLong();
    auto [it, made] = byTransaction_.try_emplace(id);
    if (made) order_.push_back(id);
    auto& logs = it->second;
    auto [index, fresh] = held.try_emplace(id);
    if (fresh) {
      for (std::size_t i = 0; i < logs.size(); ++i) index->second.emplace(logs[i].id, i);
    }
    auto [from, to] = index->second.equal_range(log.id);
    if (std::none_of(from, to, [&](const auto& entry) { return logs[entry.second] == log; })) {
      index->second.emplace(log.id, logs.size());
      logs.push_back(log);
    }
  }
  while (order_.size() > kKept) {
    byTransaction_.erase(order_.front());
    order_.pop_front();
  }
}

std::optional<std::vector<ChangeLog>> SentTransactions::take(platform::tsid::Tsid transactionId) {
  auto it = byTransaction_.find(transactionId.toLong());
  if (it == byTransaction_.end()) return std::nullopt;
  auto logs = std::move(it->second);
  byTransaction_.erase(it);
  order_.erase(std::remove(order_.begin(), order_.end(), transactionId.toLong()), order_.end());
  return logs;
}

}  // namespace veltra::persistence
