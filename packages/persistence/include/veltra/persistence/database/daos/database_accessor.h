#pragma once
// The frame of every access object: named queries (SQL with bound values, the tables it reads and how a row
// becomes a value), watched queries, and the write forms, all run as jobs through the database object the
// access object is bound to. So a statement joins that object's current transaction, goes to the right worker
// (reads to a reader outside a transaction, writes to the writer) and passes the object's interceptors.

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "veltra/core/shared/models/date_time.h"
#include "veltra/persistence/database/converters/enum_converters.h"
#include "veltra/persistence/database/database_connection/query_executor.h"
#include "veltra/persistence/models/references_manager/artifact_coordinate_dto.h"
#include "veltra/persistence/tables/schema.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/sql/executor.h"
#include "veltra/platform/sql/table.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::persistence {

using TableSet = std::set<std::string>;
using SqlRowRef = const platform::sql::Row&;

// An update or delete that had to touch exactly one row did not; the message says which kind of row.
class StateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// ---- bound values ------------------------------------------------------------------------------------------

inline platform::sql::SqlValue sqlValue(std::nullptr_t) { return std::monostate{}; }
inline platform::sql::SqlValue sqlValue(platform::sql::SqlValue v) { return v; }
inline platform::sql::SqlValue sqlValue(platform::tsid::Tsid id) { return id.toLong(); }
inline platform::sql::SqlValue sqlValue(core::DateTime t) {
  return static_cast<std::int64_t>(t.time_since_epoch().count());
}
inline platform::sql::SqlValue sqlValue(bool b) { return std::int64_t(b ? 1 : 0); }
inline platform::sql::SqlValue sqlValue(const char* s) { return std::string(s); }
inline platform::sql::SqlValue sqlValue(std::string s) { return s; }
inline platform::sql::SqlValue sqlValue(double d) { return d; }
template <std::integral I>
  requires(!std::is_same_v<I, bool>)
platform::sql::SqlValue sqlValue(I i) {
  return static_cast<std::int64_t>(i);
}
template <class E>
  requires std::is_enum_v<E>
platform::sql::SqlValue sqlValue(E e) {
  return EnumConverter<E>{}.toSql(e);
}
template <class T>
platform::sql::SqlValue sqlValue(const std::optional<T>& v) {
  return v ? sqlValue(*v) : platform::sql::SqlValue(std::monostate{});
}

// The values of a statement, each in its stored form (identifiers as integers, dates as microseconds, enums
// by their stored names).
template <class... A>
platform::sql::Args bound(A&&... values) {
  platform::sql::Args args;
  args.reserve(sizeof...(A));
  (args.push_back(sqlValue(std::forward<A>(values))), ...);
  return args;
}

// A condition with its bound values; combine with && and ||.
using Condition = platform::sql::Expression;
template <class... A>
Condition where(std::string sql, A&&... values) {
  return Condition{std::move(sql), bound(std::forward<A>(values)...)};
}
// `column IN (?, ?, ...)` with one bound value per element (an empty list matches nothing).
template <class T>
Condition isIn(std::string column, const std::vector<T>& values) {
  Condition c{std::move(column) + " IN (", {}};
  c.args.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    c.sql += i ? ", ?" : "?";
    c.args.push_back(sqlValue(values[i]));
  }
  c.sql += ")";
  return c;
}
// A LIKE pattern that matches `text` literally at its start (`\`, `%` and `_` escaped); the condition it
// goes into ends with ESCAPE '\'.
std::string likePrefix(const std::string& text);
std::string likeContains(const std::string& text);

// ---- named queries -----------------------------------------------------------------------------------------

template <class T>
using RowMapper = std::function<T(SqlRowRef)>;

// The failure text of a single-row write, from the number of rows it touched.
using RowCountMessage = std::function<std::string(std::size_t)>;
inline RowCountMessage fixedMessage(std::string text) {
  return [text = std::move(text)](std::size_t) { return text; };
}
inline RowCountMessage messageWithCount(std::string text) {
  return [text = std::move(text)](std::size_t n) { return text + std::to_string(n); };
}

// What a named query runs and reads, whatever its row type: its copies and moves are compiled once.
struct QueryStatement {
  QueryStatement(std::string sql, platform::sql::Args args, TableSet reads);
  QueryStatement(const QueryStatement&);
  QueryStatement(QueryStatement&&) noexcept;
  QueryStatement& operator=(const QueryStatement&);
  QueryStatement& operator=(QueryStatement&&) noexcept;
  ~QueryStatement();

  std::string sql;
  platform::sql::Args args;
  TableSet reads;
};

// A named query: its statement, the tables it reads (a watch of it re-runs after a commit to any of them) and
// how each result row becomes a value. Mappers run on the database worker: they read the row only.
template <class T>
struct Query : QueryStatement {
  Query(std::string sql, platform::sql::Args args, TableSet reads, RowMapper<T> map)
      : QueryStatement(std::move(sql), std::move(args), std::move(reads)), map(std::move(map)) {}
  Query(QueryStatement statement, RowMapper<T> map) : QueryStatement(std::move(statement)), map(std::move(map)) {}

  RowMapper<T> map;
};

// The quoted columns of a table, each named "<prefix>.<column>", for joins whose rows the tables map
// (`table->map(row, prefix)`).
std::string prefixedColumns(const platform::sql::TableInfo& table, const std::string& prefix);

// The table objects of the schema (one set for the process; they hold no connection).
const GeneratedTables& schemaTables();

namespace detail {
class Watcher;
std::shared_ptr<Watcher> makeWatcher(platform::async::Stream<std::vector<std::string>> updates, TableSet tables,
                                     std::function<Future<void>()> run);
void startWatcher(const std::shared_ptr<Watcher>& watcher);
void stopWatcher(const std::shared_ptr<Watcher>& watcher);

// Runs the query once and hands its result (or failure) to the watch's stream, unless that is gone.
template <class T>
Future<void> emitInto(typename platform::async::StreamController<T>::Weak weak, std::function<Future<T>()> run) {
  std::optional<T> value;
  std::exception_ptr error;
  try {
    value.emplace(co_await run());
  } catch (...) {
    error = std::current_exception();
  }
  auto c = platform::async::StreamController<T>::lock(weak);
  if (!c || c->isClosed()) co_return;
  if (error) {
    c->addError(error);
  } else {
    c->add(std::move(*value));
  }
}

// A stream of `run`'s results: the first at once, then one after every commit that touched one of `tables`.
template <class T>
platform::async::Stream<T> watchStream(platform::async::Stream<std::vector<std::string>> updates, TableSet tables,
                                       std::function<Future<T>()> run) {
  platform::async::StreamController<T> controller;
  auto weak = controller.weak();
  std::function<Future<void>()> emit = [weak, run]() { return emitInto<T>(weak, run); };
  auto watcher = makeWatcher(std::move(updates), std::move(tables), std::move(emit));
  controller.setOnListen([watcher] { startWatcher(watcher); });
  controller.setOnCancel([watcher] { stopWatcher(watcher); });
  return controller.stream();
}

// `SELECT * FROM <table> [<rest>]` and `SELECT * FROM <table> WHERE <condition> [<orderAndLimit>]`, reading the
// table.
QueryStatement selectStatement(const platform::sql::TableInfo& table, const std::string& rest, platform::sql::Args args);
QueryStatement selectWhereStatement(const platform::sql::TableInfo& table, Condition condition,
                                    const std::string& orderAndLimit);
// Identifier, name and owner of the table's active rows that satisfy the condition.
Query<ArtifactMetadataProperties> activeMetadataQuery(const platform::sql::TableInfo& table, Condition condition,
                                                      const std::string& nameColumn);

// What a write statement runs: `UPDATE ... SET ... WHERE ... [RETURNING *]`.
std::string updateStatement(const platform::sql::TableInfo& table, const platform::sql::ColumnValues& values,
                            const Condition& condition, bool returning, platform::sql::Args& args);
// `INSERT ... ON CONFLICT (<key>) DO UPDATE SET <present columns> = excluded.<column>`.
std::string upsertStatement(const platform::sql::TableInfo& table, const platform::sql::ColumnValues& values,
                            platform::sql::Args& args);
std::string deleteStatement(const platform::sql::TableInfo& table, const Condition& condition, bool returning,
                            platform::sql::Args& args);
}  // namespace detail

// The base of the access objects. It holds only the database object it is bound to (not owning it: the object
// keeps its access objects) and offers the statement forms every access object is told in.
class DatabaseAccessor {
 public:
  explicit DatabaseAccessor(const std::shared_ptr<DatabaseHandle>& attachedDatabase);
  // Out of line: the class's vtable and destructor are compiled once.
  virtual ~DatabaseAccessor();

  // The database object this access object runs on; fails once that object is gone.
  std::shared_ptr<DatabaseHandle> attachedDatabase() const;
  static const GeneratedTables& tables() { return schemaTables(); }

 protected:
  // For concern parts of one access object that derive from this class virtually: the final class binds it.
  DatabaseAccessor() = default;

  using Executor = platform::sql::QueryExecutor;

  // Work on the worker's connection: a read (on a reader outside a transaction) or a write (on the writer, as
  // one savepoint inside the caller's transaction when there is one).
  // The callable goes into the worker's job as it is: no wrapper per layer.
  template <class R, class F>
  Future<R> read(F job) const {
    return runAs<R, F>(std::move(job), JobAccess::read);
  }
  template <class R, class F>
  Future<R> write(F job) const {
    return runAs<R, F>(std::move(job), JobAccess::write);
  }

  // Query forms.
  template <class T>
  static std::vector<T> runList(Executor& q, const Query<T>& query) {
    auto rows = q.runSelect(query.sql, query.args);
    std::vector<T> out;
    out.reserve(rows.size());
    for (const auto& r : rows) out.push_back(query.map(r));
    return out;
  }
  template <class T>
  static std::optional<T> runSingleOrNull(Executor& q, const Query<T>& query) {
    auto rows = q.runSelect(query.sql, query.args);
    if (const auto* r = platform::sql::singleRowOrNull(rows)) return query.map(*r);
    return std::nullopt;
  }
  template <class T>
  static T runSingle(Executor& q, const Query<T>& query) {
    return query.map(platform::sql::singleRow(q.runSelect(query.sql, query.args)));
  }

  template <class T>
  Future<std::vector<T>> list(Query<T> query) const {
    return read<std::vector<T>>([query = std::move(query)](Executor& q) { return runList(q, query); });
  }
  template <class T>
  Future<T> single(Query<T> query) const {
    return read<T>([query = std::move(query)](Executor& q) { return runSingle(q, query); });
  }
  template <class T>
  Future<std::optional<T>> singleOrNull(Query<T> query) const {
    return read<std::optional<T>>([query = std::move(query)](Executor& q) { return runSingleOrNull(q, query); });
  }

  // Watches: the result at once, then after every committed write to a table the query reads or to `extra`.
  template <class T>
  platform::async::Stream<std::vector<T>> watchList(Query<T> query, TableSet extra = {}) const {
    return watchWith<std::vector<T>>(query.reads, std::move(extra), [self = *this, query]() { return self.list(query); });
  }
  template <class T>
  platform::async::Stream<T> watchSingle(Query<T> query, TableSet extra = {}) const {
    return watchWith<T>(query.reads, std::move(extra), [self = *this, query]() { return self.single(query); });
  }
  template <class T>
  platform::async::Stream<std::optional<T>> watchSingleOrNull(Query<T> query, TableSet extra = {}) const {
    return watchWith<std::optional<T>>(query.reads, std::move(extra),
                                       [self = *this, query]() { return self.singleOrNull(query); });
  }
  // Any read re-run as a watch over `tables`.
  template <class T>
  platform::async::Stream<T> watchWith(TableSet tables, TableSet extra, std::function<Future<T>()> run) const {
    tables.insert(extra.begin(), extra.end());
    return detail::watchStream<T>(tableUpdates(), std::move(tables), std::move(run));
  }
  // Emits (the changed tables among `tables`, no rows) after every committed write to any of them.
  platform::async::Stream<TableSet> tableChanges(TableSet tables) const;

  // Metadata of artifacts: identifier, name and owner of the active rows that satisfy the condition.
  template <class Table>
  static Query<ArtifactMetadataProperties> activeMetadata(const std::shared_ptr<const Table>& table,
                                                          Condition condition, const std::string& nameColumn = "name") {
    return detail::activeMetadataQuery(*table, std::move(condition), nameColumn);
  }
  template <class Table>
  Future<std::vector<ArtifactMetadataProperties>> metadataOf(const std::shared_ptr<const Table>& table,
                                                             std::vector<Tsid> ids,
                                                             const std::string& nameColumn = "name") const {
    return list(activeMetadata(table, isIn("id", ids), nameColumn));
  }
  template <class Table>
  Future<std::optional<ArtifactMetadataProperties>> metadataById(const std::shared_ptr<const Table>& table, Tsid id,
                                                                 const std::string& nameColumn = "name") const {
    return singleOrNull(activeMetadata(table, where("id = ?", id), nameColumn));
  }

  // SELECT * FROM <table> <rest>: rows mapped by the table.
  template <class Table>
  static Query<typename Table::RowType> selectFrom(const std::shared_ptr<const Table>& table, std::string rest = {},
                                                   platform::sql::Args args = {}) {
    return Query<typename Table::RowType>(detail::selectStatement(*table, rest, std::move(args)), Table::rowMapper(table));
  }
  template <class Table>
  static Query<typename Table::RowType> selectWhere(const std::shared_ptr<const Table>& table, Condition condition,
                                                    std::string orderAndLimit = {}) {
    return Query<typename Table::RowType>(detail::selectWhereStatement(*table, std::move(condition), orderAndLimit),
                                          Table::rowMapper(table));
  }
  // Any statement, its rows mapped by `map`.
  template <class T>
  static Query<T> query(std::string sql, platform::sql::Args args, TableSet reads, RowMapper<T> map) {
    return Query<T>{std::move(sql), std::move(args), std::move(reads), std::move(map)};
  }

  // Write forms.
  template <class Table, class Companion>
  Future<typename Table::RowType> insertReturning(std::shared_ptr<const Table> table, Companion row) const {
    return write<typename Table::RowType>(
        [table, row = std::move(row)](Executor& q) { return table->insertReturning(q, row); });
  }
  template <class Table, class Companion>
  Future<std::int64_t> insert(std::shared_ptr<const Table> table, Companion row,
                              platform::sql::InsertMode mode = platform::sql::InsertMode::insert) const {
    return write<std::int64_t>([table, row = std::move(row), mode](Executor& q) { return table->insert(q, row, mode); });
  }
  template <class Table, class Companion>
  Future<void> insertAll(std::shared_ptr<const Table> table, std::vector<Companion> rows) const {
    return write<void>([table, rows = std::move(rows)](Executor& q) {
      for (const auto& row : rows) table->insert(q, row);
    });
  }
  // Inserts, or updates the present columns of the row with the same primary key.
  template <class Table, class Companion>
  Future<std::int64_t> insertOrUpdate(std::shared_ptr<const Table> table, Companion row) const {
    return write<std::int64_t>([table, row = std::move(row)](Executor& q) {
      table->validateIntegrity(row, true);
      platform::sql::Args args;
      auto sql = detail::upsertStatement(*table, row.toColumns(), args);
      return q.runInsert(sql, args);
    });
  }
  // The number of rows changed.
  template <class Table, class Companion>
  Future<std::int64_t> update(std::shared_ptr<const Table> table, Companion values, Condition condition) const {
    return write<std::int64_t>([table, values = std::move(values), condition = std::move(condition)](Executor& q) {
      return std::int64_t(runUpdate(q, *table, values, condition));
    });
  }
  // The changed rows as they are after the write.
  template <class Table, class Companion>
  Future<std::vector<typename Table::RowType>> updateReturning(std::shared_ptr<const Table> table, Companion values,
                                                               Condition condition) const {
    return write<std::vector<typename Table::RowType>>(
        [table, values = std::move(values), condition = std::move(condition)](Executor& q) {
          return runUpdateReturning(q, table, values, condition);
        });
  }
  // The one changed row; any other count (also no value to write) fails with `message` and undoes the write.
  template <class Table, class Companion>
  Future<typename Table::RowType> updateSingle(std::shared_ptr<const Table> table, Companion values,
                                               Condition condition, RowCountMessage message) const {
    return write<typename Table::RowType>(
        [table, values = std::move(values), condition = std::move(condition), message](Executor& q) {
          return runUpdateSingle(q, table, values, condition, message);
        });
  }
  template <class Table, class Companion>
  Future<typename Table::RowType> updateSingle(std::shared_ptr<const Table> table, Companion values,
                                               Condition condition, std::string message) const {
    return updateSingle(std::move(table), std::move(values), std::move(condition), fixedMessage(std::move(message)));
  }
  // At most one changed row (null for none); more fail with `message`.
  template <class Table, class Companion>
  Future<std::optional<typename Table::RowType>> updateAtMostOne(std::shared_ptr<const Table> table, Companion values,
                                                                 Condition condition, RowCountMessage message) const {
    return write<std::optional<typename Table::RowType>>(
        [table, values = std::move(values), condition = std::move(condition),
         message](Executor& q) -> std::optional<typename Table::RowType> {
          if (values.toColumns().empty()) return std::nullopt;
          auto rows = runUpdateReturning(q, table, values, condition);
          if (rows.size() > 1) throw std::runtime_error(message(rows.size()));
          return firstOrNull(std::move(rows));
        });
  }
  template <class Table>
  Future<bool> replace(std::shared_ptr<const Table> table, typename Table::RowType row) const {
    return write<bool>([table, row = std::move(row)](Executor& q) { return table->replace(q, row); });
  }
  // The number of rows deleted.
  template <class Table>
  Future<std::int64_t> remove(std::shared_ptr<const Table> table, Condition condition) const {
    return write<std::int64_t>(
        [table, condition = std::move(condition)](Executor& q) { return std::int64_t(runRemove(q, *table, condition)); });
  }
  template <class Table>
  Future<std::vector<typename Table::RowType>> removeReturning(std::shared_ptr<const Table> table,
                                                               Condition condition) const {
    return write<std::vector<typename Table::RowType>>(
        [table, condition = std::move(condition)](Executor& q) { return runRemoveReturning(q, table, condition); });
  }
  // status = "DELETED" (or "ACTIVE" to restore) on the matching rows; the number of rows changed.
  template <class Table>
  Future<std::int64_t> setStatus(std::shared_ptr<const Table> table, Condition condition,
                                 std::string status = "DELETED") const {
    platform::sql::Args args = bound(std::move(status));
    args.insert(args.end(), condition.args.begin(), condition.args.end());
    return execute("UPDATE " + table->fromClause() + " SET status = ? WHERE " + condition.sql, std::move(args));
  }
  // A raw write with bound values; the number of rows changed.
  Future<std::int64_t> execute(std::string sql, platform::sql::Args args) const;
  // The statements of `body` in one transaction of the attached database (inside the caller's one if open).
  template <class R>
  Future<R> transaction(std::function<Future<R>()> body) const {
    return attachedDatabase()->transaction<R>(std::move(body));
  }

  // On the worker: the statement forms above for use inside one job.
  template <class Table, class Companion>
  // A partial row without a present column runs no statement and changes no row.
  static int runUpdate(Executor& q, const Table& table, const Companion& values, const Condition& condition) {
    auto columns = values.toColumns();
    if (columns.empty()) return 0;
    table.validateIntegrity(values, false);
    platform::sql::Args args;
    auto sql = detail::updateStatement(table, columns, condition, false, args);
    return q.runUpdate(sql, args);
  }
  template <class Table, class Companion>
  static std::vector<typename Table::RowType> runUpdateReturning(Executor& q, const std::shared_ptr<const Table>& table,
                                                                 const Companion& values, const Condition& condition) {
    auto columns = values.toColumns();
    if (columns.empty()) return {};
    table->validateIntegrity(values, false);
    platform::sql::Args args;
    auto sql = detail::updateStatement(*table, columns, condition, true, args);
    return table->mapAll(q.runSelect(sql, args));
  }

  template <class Table, class Companion>
  static typename Table::RowType runUpdateSingle(Executor& q, const std::shared_ptr<const Table>& table,
                                                 const Companion& values, const Condition& condition,
                                                 const RowCountMessage& message) {
    if (values.toColumns().empty()) throw StateError(message(0));
    auto rows = runUpdateReturning(q, table, values, condition);
    if (rows.size() != 1) throw StateError(message(rows.size()));
    return std::move(rows.front());
  }
  template <class Table>
  static int runRemove(Executor& q, const Table& table, const Condition& condition) {
    platform::sql::Args args;
    auto sql = detail::deleteStatement(table, condition, false, args);
    return q.runDelete(sql, args);
  }
  template <class Table>
  static std::vector<typename Table::RowType> runRemoveReturning(Executor& q, const std::shared_ptr<const Table>& table,
                                                                 const Condition& condition) {
    platform::sql::Args args;
    auto sql = detail::deleteStatement(*table, condition, true, args);
    return table->mapAll(q.runSelect(sql, args));
  }
  // The one row a write had to touch; any other count fails as a single-row read does.
  template <class T>
  static T exactlyOne(std::vector<T> rows) {
    if (rows.size() != 1) {
      throw platform::sql::SqlError("Expected exactly one row, got " + std::to_string(rows.size()));
    }
    return std::move(rows.front());
  }
  // The first element, or null for none.
  template <class T>
  static std::optional<T> firstOrNull(std::vector<T> rows) {
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
  }

 private:
  template <class R, class F>
  Future<R> runAs(F&& job, JobAccess access) const {
    auto* typed = new detail::TypedJob<R, F>(std::move(job));
    Future<R> out = typed->template future<R>();
    submit(typed, access);
    return out;
  }
  // Takes ownership of `job` (deleted when the database object is gone) and hands it to the database object.
  void submit(ReplyingJob* job, JobAccess access) const;
  platform::async::Stream<std::vector<std::string>> tableUpdates() const;

  std::weak_ptr<DatabaseHandle> db_;
};

}  // namespace veltra::persistence
