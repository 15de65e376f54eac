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
#include <set>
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
// (after the other side's additions there); nullopt when the three are not lists of ids (a stored list of
// identifiers, {"ids": [...]}, and a digested wrapper's list count as their list; the merge is given their form
// again, the wrapper with its own digest). Ids are compared by their decimal text.
std::optional<Json> mergeOrderedIds(const Json& base, const Json& ours, const Json& theirs);
// The same, where the refused transaction's other rows decided some ids: `kept` are rows whose delete lost to an
// edit (the device's removal of them does not hold), `gone` rows whose edit lost to a delete (its additions of
// them do not hold), both by decimal text.
std::optional<Json> mergeOrderedIds(const Json& base, const Json& ours, const Json& theirs,
                                    const std::set<std::string>& kept, const std::set<std::string>& gone);

// The refused transaction's change logs, in order, rebased on the held rows. The re-sent change logs carry
// `resendId` as their transaction and the held rows' versions. A row's logs count as one change of it. An element
// row and its id in a list are decided together: a row whose delete lost stays listed, one whose edit lost to a
// delete is listed nowhere, and a new row whose list change was lost with its list's row goes too.
// `insertedAhead`: rows (by rowKey) that changes of this device sent before these insert, still undecided; a
// change of such a row goes again as it was, after them.
RefusedResend rebaseRefusedTransaction(const std::vector<ChangeLog>& refused, const HeldRows& held,
                                       platform::tsid::Tsid resendId,
                                       const std::set<std::string>& insertedAhead = {});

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
