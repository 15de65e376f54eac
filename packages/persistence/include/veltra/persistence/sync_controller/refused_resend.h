#pragma once
// What a device sends again after the backend refused one of its transactions because another device had changed
// a row of it first. Rows nobody else changed go again as they were; a new row is kept; an ordered list of ids
// that both changed is merged; only a value of a row both changed, or an edit against a delete, stays as the
// backend decided.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "veltra/persistence/database/converters/json.h"
#include "veltra/persistence/tables/persistence__change_logs.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::persistence {

// A row as the backend holds it (the device's online database once it has applied the events before the
// refusal): every column's value as a change log carries it, and its version hash.
struct HeldRow {
  Json values = Json::object();
  std::string versionHash;
};

// The held rows of a refused transaction, by rowKey; none for a row the backend does not hold.
using HeldRows = std::map<std::string, std::optional<HeldRow>>;

std::string rowKey(const std::string& table, const Json& primaryKey);

struct RefusedResend {
  // The changes sent again, as one new transaction (empty when nothing survives).
  std::vector<ChangeLog> changeLogs;
  // What the other device's change decided, one line per row ("table {key}"), never values.
  std::vector<std::string> lost;
};

// The three sides of an ordered list of ids: as the device read it, as it wrote it, as the backend holds it.
// The backend's order with the device's removals applied and its additions placed after the element they followed
// (after the other side's additions there); nullopt when the three are not lists of ids (a digested wrapper's
// list counts as its list; the merge is wrapped again with its own digest).
std::optional<Json> mergeOrderedIds(const Json& base, const Json& ours, const Json& theirs);

// The refused transaction's change logs, in order, rebased on the held rows. The re-sent change logs carry
// `resendId` as their transaction and the held rows' versions.
RefusedResend rebaseRefusedTransaction(const std::vector<ChangeLog>& refused, const HeldRows& held,
                                       platform::tsid::Tsid resendId);

// A transaction's change logs as they went out, kept on the device after the backend received it until its word
// on it, so that a device stopped in between still sends again what survives a refusal.
struct SentChangeLogs {
  std::vector<ChangeLog> changeLogs;
  // Refusals behind these changes: each re-send of what survived one counts.
  std::int64_t resends = 0;
};

// This device's transactions as they went out, kept after their change logs were deleted on the backend's receipt
// until its word on them comes: a refusal needs them to send again what survives it. The latest few are kept.
class SentTransactions {
 public:
  void keep(const std::vector<ChangeLog>& changeLogs);
  // The transaction's change logs, taken out; none when they were not kept.
  std::optional<std::vector<ChangeLog>> take(platform::tsid::Tsid transactionId);
  void forget(platform::tsid::Tsid transactionId) { take(transactionId); }
  std::size_t size() const { return byTransaction_.size(); }

 private:
  std::map<std::int64_t, std::vector<ChangeLog>> byTransaction_;
  std::deque<std::int64_t> order_;
};

}  // namespace veltra::persistence
