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

// The list a value holds: itself, the "ids" of an object holding nothing else (a stored list of identifiers), or
// either inside a digested wrapper; nullopt when it is no list of ids.
struct IdList {
  Json ids;
  bool digested = false;
  bool named = false;  // {"ids": [...]}
};

std::optional<IdList> idList(const Json& value) {
  IdList out;
  auto digested = DigestedValue::fromJson(value);
  out.digested = digested.has_value();
  const Json* list = digested ? &digested->value : &value;
  if (list->is_object() && list->size() == 1 && list->contains("ids")) {
    out.named = true;
    list = &(*list)["ids"];
  }
  if (!list->is_array()) return std::nullopt;
  for (const auto& id : *list) {
    if (!id.is_number_integer() && !id.is_string()) return std::nullopt;
  }
  out.ids = *list;
  return out;
}

// An id as text, whether a list holds it as a number or as its decimal text, as a key does.
std::string idText(const Json& id) { return id.is_string() ? id.get<std::string>() : id.dump(); }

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
  return mergeOrderedIds(base, ours, theirs, {}, {});
}

std::optional<Json> mergeOrderedIds(const Json& base, const Json& ours, const Json& theirs,
                                    const std::set<std::string>& kept, const std::set<std::string>& gone) {
  auto bl = idList(decoded(base)), ol = idList(decoded(ours)), tl = idList(decoded(theirs));
  if (!bl || !ol || !tl) return std::nullopt;
  const Json *b = &bl->ids, *o = &ol->ids, *t = &tl->ids;
  Json merged = Json::array();
  for (const auto& id : *t) {
    // The device's removals hold: an id it took out stays out, unless its row outlived the device's delete.
    if (contains(*b, id) && !contains(*o, id) && !kept.count(idText(id))) continue;
    if (!contains(merged, id)) merged.push_back(id);
  }
  for (std::size_t i = 0; i < o->size(); ++i) {
    const auto& id = (*o)[i];
    if (contains(*b, id) || contains(merged, id) || gone.count(idText(id))) continue;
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
  if (tl->named || ol->named) merged = Json::object({{"ids", std::move(merged)}});
  if (tl->digested || ol->digested) return DigestedValue::fromValue(merged).toJson();
  return merged;
}

namespace {

// A row's logs as one change: a column as the device read it first and as it left it last.
Json composedChanges(const std::vector<const ChangeLog*>& logs) {
  Json changes = Json::object();
  for (const auto* log : logs) {
    for (auto it = log->changes.begin(); it != log->changes.end(); ++it) {
      const Json newValue = it.value().contains("newValue") ? it.value()["newValue"] : Json();
      if (!changes.contains(it.key())) {
        changes[it.key()] = {{"oldValue", it.value().contains("oldValue") ? it.value()["oldValue"] : Json()},
                             {"newValue", newValue}};
      } else {
        changes[it.key()]["newValue"] = newValue;
      }
    }
  }
  return changes;
}

// The id a list of ids names the row by: its key's one "id".
std::optional<std::string> listedId(const ChangeLog& log) {
  const auto& key = log.objectPrimaryKey;
  if (!key.is_object() || key.size() != 1 || !key.contains("id")) return std::nullopt;
  return idText(key["id"]);
}

// The ids a change of a list column took out of the list and put into it; none when the column is no list.
bool listChange(const Json& change, std::set<std::string>& removed, std::set<std::string>& added) {
  auto b = idList(decoded(change.contains("oldValue") ? change["oldValue"] : Json()));
  auto o = idList(decoded(change.contains("newValue") ? change["newValue"] : Json()));
  if (!b || !o) return false;
  for (const auto& id : b->ids) {
    if (!contains(o->ids, id)) removed.insert(idText(id));
  }
  for (const auto& id : o->ids) {
    if (!contains(b->ids, id)) added.insert(idText(id));
  }
  return true;
}

bool anyOf(const std::set<std::string>& ids, const std::set<std::string>& among) {
  return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) { return among.count(id) > 0; });
}

}  // namespace

RefusedResend rebaseRefusedTransaction(const std::vector<ChangeLog>& refused, const HeldRows& held,
                                       platform::tsid::Tsid resendId, const std::set<std::string>& insertedAhead) {
  RefusedResend out;
  // The logs of each row, in the transaction's order.
  std::vector<std::string> order;
  std::map<std::string, std::vector<const ChangeLog*>> byRow;
  for (const auto& log : refused) {
    auto key = rowKey(log.table, log.objectPrimaryKey);
    if (!byRow.count(key)) order.push_back(key);
    byRow[key].push_back(&log);
  }
  auto heldRow = [&](const std::string& key) -> std::optional<HeldRow> {
    auto found = held.find(key);
    return found == held.end() ? std::nullopt : found->second;
  };
  auto resent = [&](const ChangeLog& log, Json changes, std::optional<std::string> versionHash) {
    ChangeLog copy = log;
    copy.id = 0;
    copy.transactionId = resendId;
    copy.changes = std::move(changes);
    copy.versionHash = std::move(versionHash);
    out.changeLogs.push_back(std::move(copy));
  };

  // First what the backend decided for whole rows, so that every list of ids is rebased knowing which rows stay
  // and which are gone: an element and its place in its container's list are decided once.
  enum class Decision { asTheyWere, bothDeleted, lost, merged };
  std::map<std::string, Decision> decided;
  std::set<std::string> kept;      // rows whose delete here lost to an edit: they stay listed
  std::set<std::string> gone;      // rows whose edit here lost to a delete: they are listed nowhere
  std::set<std::string> unplaced;  // ids a lost list change added: their new rows go with it
  for (const auto& key : order) {
    const auto& logs = byRow[key];
    const ChangeLog& first = *logs.front();
    const auto row = heldRow(key);
    const bool deletes = first.kind != UpdateKind::insert && logs.back()->kind == UpdateKind::delete_;
    // Nobody else changed the row since the device read it: all of it goes again as it was. So too for a row
    // this device inserts in a change it sent before, still undecided: it follows that change.
    const bool untouched = first.kind == UpdateKind::insert ? !row : (row ? first.versionHash &&
                                                                                *first.versionHash == row->versionHash
                                                                          : insertedAhead.count(key) > 0);
    Decision decision = Decision::merged;
    if (untouched) {
      decision = Decision::asTheyWere;
    } else if (deletes && !row) {
      decision = Decision::bothDeleted;  // deleted on both sides: nothing is lost
    } else if (first.kind == UpdateKind::insert || !row || deletes) {
      // Inserted on both, edited against a delete or deleted against an edit: the backend's row stands.
      decision = Decision::lost;
      if (auto id = listedId(first); id && !row) gone.insert(*id);
      if (auto id = listedId(first); id && row && deletes) kept.insert(*id);
      if (!row && first.kind != UpdateKind::insert) {
        std::set<std::string> removed;
        const Json changes = composedChanges(logs);
        for (auto it = changes.begin(); it != changes.end(); ++it) listChange(it.value(), removed, unplaced);
      }
    }
    decided[key] = decision;
  }

  // Written in the form the device's change log has for the column.
  auto asLogged = [](const Json& like, const Json& value) {
    return like.is_string() && !value.is_string() && decoded(like) != like ? Json(value.dump()) : value;
  };
  for (const auto& key : order) {
    const auto& logs = byRow[key];
    const ChangeLog& first = *logs.front();
    const auto row = heldRow(key);
    const Decision decision = decided[key];
    if (decision == Decision::bothDeleted) continue;
    if (decision == Decision::lost) {
      out.lost.push_back(key);
      continue;
    }
    if (first.kind == UpdateKind::insert) {
      // A new row is kept, unless the list that was to hold it is gone with its row.
      if (auto id = listedId(first); id && unplaced.count(*id)) {
        out.lost.push_back(key);
        continue;
      }
      for (const auto* log : logs) resent(*log, log->changes, log->versionHash);
      continue;
    }
    Json composed = composedChanges(logs);
    // A list of ids that would take out a row that stays, or put back one that is gone, is rebased even where
    // nobody else changed it.
    bool touchesDecidedRows = false;
    for (auto it = composed.begin(); it != composed.end(); ++it) {
      std::set<std::string> removed, added;
      if (listChange(it.value(), removed, added) && (anyOf(removed, kept) || anyOf(added, gone))) {
        touchesDecidedRows = true;
      }
    }
    if (decision == Decision::asTheyWere && (!touchesDecidedRows || !row)) {
      for (const auto* log : logs) resent(*log, log->changes, log->versionHash);
      continue;
    }
    Json changes = Json::object();
    bool lost = false;
    for (auto it = composed.begin(); it != composed.end(); ++it) {
      const Json& base = it.value()["oldValue"];
      const Json& ours = it.value()["newValue"];
      const Json theirs = row->values.contains(it.key()) ? row->values[it.key()] : Json();
      std::set<std::string> removed, added;
      const bool decidedRows = listChange(it.value(), removed, added) && (anyOf(removed, kept) || anyOf(added, gone));
      if (same(base, ours)) {
        // A column the device's write left as it was: whatever the other side made of it stands.
      } else if (decidedRows) {
        if (auto merged = mergeOrderedIds(base, ours, theirs, kept, gone);
            merged && !same(DigestedJsonb::extractValueOrOriginal(*merged),
                            DigestedJsonb::extractValueOrOriginal(decoded(theirs)))) {
          changes[it.key()] = {{"oldValue", asLogged(base, theirs)}, {"newValue", asLogged(ours, *merged)}};
        }
      } else if (same(theirs, base)) {
        changes[it.key()] = {{"oldValue", asLogged(base, theirs)}, {"newValue", ours}};
      } else if (same(theirs, ours)) {
        // The same value on both sides.
      } else if (auto merged = mergeOrderedIds(base, ours, theirs, kept, gone)) {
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
