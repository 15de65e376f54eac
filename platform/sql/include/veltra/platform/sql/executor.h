#pragma once
// Query executors: the interface every statement goes through, the executor of a connection, transactions
// (nested ones become savepoints) and interceptors that wrap executors.

#include <functional>
#include <type_traits>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "veltra/platform/sql/value.h"

namespace veltra::platform::sql {

class Connection;
class TransactionExecutor;

// One statement run once per argument list.
struct BatchStatement {
  std::string sql;
  std::vector<Args> argsList;
};
using Batch = std::vector<BatchStatement>;

class QueryExecutor {
 public:
  virtual ~QueryExecutor() = default;

  virtual std::vector<Row> runSelect(const std::string& sql, const Args& args) = 0;
  // The row id of the inserted row.
  virtual std::int64_t runInsert(const std::string& sql, const Args& args) = 0;
  // The number of rows changed.
  virtual int runUpdate(const std::string& sql, const Args& args) = 0;
  virtual int runDelete(const std::string& sql, const Args& args) = 0;
  virtual void runCustom(const std::string& sql, const Args& args) = 0;
  // Every statement of the batch, inside one transaction (a savepoint when one is open).
  virtual void runBatched(const Batch& batch) = 0;
  // A nested transaction when this executor is a transaction.
  virtual std::shared_ptr<TransactionExecutor> beginTransaction() = 0;

  virtual bool isTransaction() const { return false; }
  virtual std::shared_ptr<Connection> connection() const = 0;

  void runCustom(const std::string& sql) { runCustom(sql, {}); }
  std::vector<Row> runSelect(const std::string& sql) { return runSelect(sql, {}); }
};

class TransactionExecutor : public QueryExecutor {
 public:
  bool isTransaction() const override { return true; }
  virtual void commit() = 0;
  virtual void rollback() = 0;
  // 1 for the outermost transaction, 2 for a savepoint inside it, and so on.
  virtual int depth() const = 0;
  // Neither committed nor rolled back yet.
  virtual bool isOpen() const = 0;
};

// Runs on the connection itself.
std::shared_ptr<QueryExecutor> connectionExecutor(std::shared_ptr<Connection> connection);

// Sees every call on its way to the executor it wraps; each method passes on to that executor unless overridden.
class QueryInterceptor {
 public:
  virtual ~QueryInterceptor() = default;
  virtual std::shared_ptr<TransactionExecutor> beginTransaction(QueryExecutor& parent);
  virtual void commitTransaction(TransactionExecutor& inner);
  virtual void rollbackTransaction(TransactionExecutor& inner);
  virtual std::vector<Row> runSelect(QueryExecutor& executor, const std::string& sql, const Args& args);
  virtual std::int64_t runInsert(QueryExecutor& executor, const std::string& sql, const Args& args);
  virtual int runUpdate(QueryExecutor& executor, const std::string& sql, const Args& args);
  virtual int runDelete(QueryExecutor& executor, const std::string& sql, const Args& args);
  virtual void runCustom(QueryExecutor& executor, const std::string& sql, const Args& args);
  virtual void runBatched(QueryExecutor& executor, const Batch& batch);
};

// `executor` wrapped by `interceptor`; a transaction executor stays a transaction executor.
std::shared_ptr<QueryExecutor> intercept(std::shared_ptr<QueryExecutor> executor,
                                         std::shared_ptr<QueryInterceptor> interceptor);
// Each interceptor in turn wraps what was built so far: the first is the innermost, the last sees every call first.
std::shared_ptr<QueryExecutor> interceptAll(std::shared_ptr<QueryExecutor> executor,
                                            const std::vector<std::shared_ptr<QueryInterceptor>>& interceptors);

// Runs `body` in a transaction of `executor`: committed when it returns, rolled back when it throws.
template <class F>
auto inTransaction(QueryExecutor& executor, F&& body) -> decltype(body(std::declval<QueryExecutor&>())) {
  auto tx = executor.beginTransaction();
  try {
    if constexpr (std::is_void_v<decltype(body(*tx))>) {
      body(*tx);
      tx->commit();
    } else {
      auto result = body(*tx);
      tx->commit();
      return result;
    }
  } catch (...) {
    if (tx->isOpen()) {
      try {
        tx->rollback();
      } catch (...) {
      }
    }
    throw;
  }
}

}  // namespace veltra::platform::sql
