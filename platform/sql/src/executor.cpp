#include "veltra/platform/sql/executor.h"

#include "veltra/platform/sql/connection.h"

namespace veltra::platform::sql {

namespace {

void runBatchOn(QueryExecutor& executor, const Batch& batch) {
  for (const auto& statement : batch) {
    if (statement.argsList.empty()) {
      executor.runCustom(statement.sql, {});
    } else {
      for (const auto& args : statement.argsList) executor.runCustom(statement.sql, args);
    }
  }
}

class ConnectionTransaction;

class ConnectionExecutor : public QueryExecutor {
 public:
  explicit ConnectionExecutor(std::shared_ptr<Connection> c) : c_(std::move(c)) {}
  std::vector<Row> runSelect(const std::string& sql, const Args& args) override { return c_->select(sql, args); }
  std::int64_t runInsert(const std::string& sql, const Args& args) override { return c_->insert(sql, args); }
  int runUpdate(const std::string& sql, const Args& args) override { return c_->execute(sql, args); }
  int runDelete(const std::string& sql, const Args& args) override { return c_->execute(sql, args); }
  void runCustom(const std::string& sql, const Args& args) override {
    if (args.empty()) {
      c_->executeScript(sql);
    } else {
      c_->execute(sql, args);
    }
  }
  void runBatched(const Batch& batch) override;
  std::shared_ptr<TransactionExecutor> beginTransaction() override;
  std::shared_ptr<Connection> connection() const override { return c_; }

 protected:
  std::shared_ptr<Connection> c_;
};

class ConnectionTransaction : public TransactionExecutor {
 public:
  ConnectionTransaction(std::shared_ptr<Connection> c, int depth) : c_(std::move(c)), depth_(depth) {
    if (c_->transactionDepth() != depth_ - 1) {
      throw SqlError("A transaction can only be started from the innermost open transaction");
    }
    if (depth_ == 1) {
      c_->executeScript("BEGIN TRANSACTION;");
    } else {
      c_->executeScript("SAVEPOINT s" + std::to_string(depth_) + ";");
    }
    c_->setTransactionDepth(depth_);
  }
  ~ConnectionTransaction() override {
    if (open_) {
      try {
        rollback();
      } catch (...) {
      }
    }
  }
  std::vector<Row> runSelect(const std::string& sql, const Args& args) override {
    check();
    return c_->select(sql, args);
  }
  std::int64_t runInsert(const std::string& sql, const Args& args) override {
    check();
    return c_->insert(sql, args);
  }
  int runUpdate(const std::string& sql, const Args& args) override {
    check();
    return c_->execute(sql, args);
  }
  int runDelete(const std::string& sql, const Args& args) override {
    check();
    return c_->execute(sql, args);
  }
  void runCustom(const std::string& sql, const Args& args) override {
    check();
    if (args.empty()) {
      c_->executeScript(sql);
    } else {
      c_->execute(sql, args);
    }
  }
  void runBatched(const Batch& batch) override {
    check();
    auto tx = beginTransaction();
    try {
      runBatchOn(*tx, batch);
      tx->commit();
    } catch (...) {
      if (tx->isOpen()) tx->rollback();
      throw;
    }
  }
  std::shared_ptr<TransactionExecutor> beginTransaction() override {
    check();
    return std::make_shared<ConnectionTransaction>(c_, depth_ + 1);
  }
  std::shared_ptr<Connection> connection() const override { return c_; }
  void commit() override {
    check();
    open_ = false;
    c_->setTransactionDepth(depth_ - 1);
    try {
      if (depth_ == 1) {
        c_->executeScript("COMMIT TRANSACTION;");
      } else {
        c_->executeScript("RELEASE s" + std::to_string(depth_) + ";");
      }
    } catch (...) {
      // A failed commit leaves the engine's transaction open: roll it back so the connection stays usable.
      if (depth_ == 1 && c_->inTransaction()) {
        try {
          c_->executeScript("ROLLBACK TRANSACTION;");
        } catch (...) {
        }
      }
      throw;
    }
  }
  void rollback() override {
    check();
    open_ = false;
    c_->setTransactionDepth(depth_ - 1);
    if (depth_ == 1) {
      if (c_->inTransaction()) c_->executeScript("ROLLBACK TRANSACTION;");
    } else {
      std::string name(1, 's');
      name += std::to_string(depth_);
      c_->executeScript("ROLLBACK TO " + name + "; RELEASE " + name + ";");
    }
  }
  int depth() const override { return depth_; }
  bool isOpen() const override { return open_; }

 private:
  void check() const {
    if (!open_) throw SqlError("The transaction was already committed or rolled back");
    if (c_->transactionDepth() != depth_) {
      throw SqlError("Another transaction is open inside this one; use the innermost transaction");
    }
  }
  std::shared_ptr<Connection> c_;
  int depth_;
  bool open_ = true;
};

void ConnectionExecutor::runBatched(const Batch& batch) {
  auto tx = beginTransaction();
  try {
    runBatchOn(*tx, batch);
    tx->commit();
  } catch (...) {
    if (tx->isOpen()) tx->rollback();
    throw;
  }
}

std::shared_ptr<TransactionExecutor> ConnectionExecutor::beginTransaction() {
  return std::make_shared<ConnectionTransaction>(c_, c_->transactionDepth() + 1);
}

// Statements of an executor or a transaction, each routed through the interceptor around the inner one.
template <class Base>
class Intercepting : public Base {
 public:
  Intercepting(std::shared_ptr<Base> inner, std::shared_ptr<QueryInterceptor> i)
      : inner_(std::move(inner)), i_(std::move(i)) {}
  std::vector<Row> runSelect(const std::string& sql, const Args& args) override {
    return i_->runSelect(*inner_, sql, args);
  }
  std::int64_t runInsert(const std::string& sql, const Args& args) override {
    return i_->runInsert(*inner_, sql, args);
  }
  int runUpdate(const std::string& sql, const Args& args) override { return i_->runUpdate(*inner_, sql, args); }
  int runDelete(const std::string& sql, const Args& args) override { return i_->runDelete(*inner_, sql, args); }
  void runCustom(const std::string& sql, const Args& args) override { i_->runCustom(*inner_, sql, args); }
  void runBatched(const Batch& batch) override { i_->runBatched(*inner_, batch); }
  std::shared_ptr<TransactionExecutor> beginTransaction() override;
  std::shared_ptr<Connection> connection() const override { return inner_->connection(); }

 protected:
  std::shared_ptr<Base> inner_;
  std::shared_ptr<QueryInterceptor> i_;
};

using InterceptedExecutor = Intercepting<QueryExecutor>;

class InterceptedTransaction : public Intercepting<TransactionExecutor> {
 public:
  using Intercepting<TransactionExecutor>::Intercepting;
  void commit() override { i_->commitTransaction(*inner_); }
  void rollback() override { i_->rollbackTransaction(*inner_); }
  int depth() const override { return inner_->depth(); }
  bool isOpen() const override { return inner_->isOpen(); }
};

template <class Base>
std::shared_ptr<TransactionExecutor> Intercepting<Base>::beginTransaction() {
  return std::make_shared<InterceptedTransaction>(i_->beginTransaction(*inner_), i_);
}

}  // namespace

std::shared_ptr<QueryExecutor> connectionExecutor(std::shared_ptr<Connection> connection) {
  return std::make_shared<ConnectionExecutor>(std::move(connection));
}

std::shared_ptr<TransactionExecutor> QueryInterceptor::beginTransaction(QueryExecutor& parent) {
  return parent.beginTransaction();
}
void QueryInterceptor::commitTransaction(TransactionExecutor& inner) { inner.commit(); }
void QueryInterceptor::rollbackTransaction(TransactionExecutor& inner) { inner.rollback(); }
std::vector<Row> QueryInterceptor::runSelect(QueryExecutor& e, const std::string& sql, const Args& args) {
  return e.runSelect(sql, args);
}
std::int64_t QueryInterceptor::runInsert(QueryExecutor& e, const std::string& sql, const Args& args) {
  return e.runInsert(sql, args);
}
int QueryInterceptor::runUpdate(QueryExecutor& e, const std::string& sql, const Args& args) {
  return e.runUpdate(sql, args);
}
int QueryInterceptor::runDelete(QueryExecutor& e, const std::string& sql, const Args& args) {
  return e.runDelete(sql, args);
}
void QueryInterceptor::runCustom(QueryExecutor& e, const std::string& sql, const Args& args) {
  e.runCustom(sql, args);
}
void QueryInterceptor::runBatched(QueryExecutor& e, const Batch& batch) { e.runBatched(batch); }

std::shared_ptr<QueryExecutor> intercept(std::shared_ptr<QueryExecutor> executor,
                                         std::shared_ptr<QueryInterceptor> interceptor) {
  if (executor->isTransaction()) {
    return std::make_shared<InterceptedTransaction>(std::static_pointer_cast<TransactionExecutor>(executor),
                                                    std::move(interceptor));
  }
  return std::make_shared<InterceptedExecutor>(std::move(executor), std::move(interceptor));
}

std::shared_ptr<QueryExecutor> interceptAll(std::shared_ptr<QueryExecutor> executor,
                                            const std::vector<std::shared_ptr<QueryInterceptor>>& interceptors) {
  for (const auto& i : interceptors) executor = intercept(std::move(executor), i);
  return executor;
}

}  // namespace veltra::platform::sql
