#pragma once
// Work that joins the transaction open around it instead of opening savepoints of its own. While a savepoint is
// open the engine keeps every page written in its statement journal, and each later triggered statement walks
// that journal: thousands of rows written in one savepoint cost far more than the same rows written bare.

#include <string>
#include <utility>

#include "veltra/platform/async/zone.h"

namespace veltra::persistence {

// The zone's key, made once: it is looked up for every job sent inside a transaction.
inline const std::string& joinsOpenTransactionKey() {
  static const std::string key = "veltra.database.joinsOpenTransaction";
  return key;
}

// Runs `body` so that, inside a transaction of a database object that is already open, the transactions it begins
// and the write jobs it sends are part of that transaction: no savepoint, nothing to release. A failure of any of
// them cannot be undone on its own, so it leaves the joined transaction unable to commit: the transaction rolls
// back (whole, or to a savepoint its caller opened before). Only for work whose failure fails the caller's
// transaction anyway. Outside any transaction the first one begun is a plain transaction, its work joining it.
template <class F>
decltype(auto) joiningOpenTransaction(F&& body) {
  platform::async::Zone::Values values;
  values.emplace(joinsOpenTransactionKey(), true);
  return platform::async::runZoned(std::move(values), std::forward<F>(body));
}

// True inside joiningOpenTransaction.
inline bool joinsOpenTransaction() {
  return platform::async::Zone::current()->find(joinsOpenTransactionKey()) != nullptr;
}

}  // namespace veltra::persistence
