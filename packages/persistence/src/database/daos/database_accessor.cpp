#include "veltra/persistence/database/daos/database_accessor.h"
#include "veltra/persistence/database/daos/common_forms.h"

namespace veltra::persistence {

namespace async = platform::async;
namespace sql = platform::sql;

std::string likePrefix(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 1);
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  out += '%';
  return out;
}

std::string likeContains(const std::string& text) { return "%" + likePrefix(text); }

std::string prefixedColumns(const sql::TableInfo& table, const std::string& prefix) {
  std::string out;
  for (const auto& c : table.columns()) {
    if (!out.empty()) out += ", ";
    out += sql::quoteIdentifier(prefix) + "." + sql::quoteIdentifier(c.name()) + " AS " +
           sql::quoteIdentifier(prefix + "." + c.name());
  }
  return out;
}

QueryStatement::QueryStatement(std::string sql, sql::Args args, TableSet reads)
    : sql(std::move(sql)), args(std::move(args)), reads(std::move(reads)) {}
QueryStatement::QueryStatement(const QueryStatement&) = default;
QueryStatement::QueryStatement(QueryStatement&&) noexcept = default;
QueryStatement& QueryStatement::operator=(const QueryStatement&) = default;
QueryStatement& QueryStatement::operator=(QueryStatement&&) noexcept = default;
QueryStatement::~QueryStatement() = default;

const GeneratedTables& schemaTables() {
  static const GeneratedTables tables;
  return tables;
}

namespace detail {

// Re-runs a query after every commit that touched one of its tables. Runs never overlap: commits reported while
// one runs cause exactly one more run after it, so the last result always follows the last commit.
class Watcher : public std::enable_shared_from_this<Watcher> {
 public:
  Watcher(async::Stream<std::vector<std::string>> updates, TableSet tables, std::function<Future<void>()> run)
      : updates_(std::move(updates)), tables_(std::move(tables)), run_(std::move(run)) {}

  void start() {
    if (started_) return;
    started_ = true;
    std::weak_ptr<Watcher> weak = weak_from_this();
    subscription_ = updates_.listen([weak](std::vector<std::string> changed) {
      auto self = weak.lock();
      if (!self || self->stopped_) return;
      for (const auto& t : changed) {
        if (self->tables_.count(t)) {
          self->trigger();
          return;
        }
      }
    });
    trigger();
  }

  void stop() {
    stopped_ = true;
    if (subscription_) subscription_.cancel().ignore();
  }

 private:
  void trigger() {
    if (stopped_) return;
    if (running_) {
      dirty_ = true;
      return;
    }
    running_ = true;
    dirty_ = false;
    auto self = shared_from_this();
    run_().onComplete([self](const Future<void>& done) {
      done.ignore();
      self->running_ = false;
      if (self->dirty_) self->trigger();
    });
  }

  async::Stream<std::vector<std::string>> updates_;
  TableSet tables_;
  std::function<Future<void>()> run_;
  async::StreamSubscription subscription_;
  bool started_ = false;
  bool stopped_ = false;
  bool running_ = false;
  bool dirty_ = false;
};

std::shared_ptr<Watcher> makeWatcher(async::Stream<std::vector<std::string>> updates, TableSet tables,
                                     std::function<Future<void>()> run) {
  return std::make_shared<Watcher>(std::move(updates), std::move(tables), std::move(run));
}
void startWatcher(const std::shared_ptr<Watcher>& watcher) { watcher->start(); }
void stopWatcher(const std::shared_ptr<Watcher>& watcher) { watcher->stop(); }

std::string updateStatement(const sql::TableInfo& table, const sql::ColumnValues& values, const Condition& condition,
                            bool returning, sql::Args& args) {
  if (values.empty()) throw std::invalid_argument("An update of " + table.actualTableName() + " needs a value");
  std::string out = "UPDATE " + table.fromClause() + " SET ";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    out += sql::quoteIdentifier(values[i].first) + " = ?";
    args.push_back(values[i].second);
  }
  out += " WHERE " + condition.sql;
  args.insert(args.end(), condition.args.begin(), condition.args.end());
  if (returning) out += " RETURNING *";
  return out;
}

std::string upsertStatement(const sql::TableInfo& table, const sql::ColumnValues& values, sql::Args& args) {
  std::string out = sql::insertStatement(table, values, sql::InsertMode::insert, false);
  if (!out.empty() && out.back() == ';') out.pop_back();
  for (const auto& [name, value] : values) args.push_back(value);
  out += " ON CONFLICT (";
  for (std::size_t i = 0; i < table.primaryKey().size(); ++i) {
    if (i) out += ", ";
    out += sql::quoteIdentifier(table.primaryKey()[i]);
  }
  out += ") DO ";
  std::string set;
  for (const auto& [name, value] : values) {
    bool key = false;
    for (const auto& k : table.primaryKey()) key |= k == name;
    if (key) continue;
    if (!set.empty()) set += ", ";
    set += sql::quoteIdentifier(name) + " = excluded." + sql::quoteIdentifier(name);
  }
  out += set.empty() ? "NOTHING" : "UPDATE SET " + set;
  return out;
}

std::string deleteStatement(const sql::TableInfo& table, const Condition& condition, bool returning,
                            sql::Args& args) {
  std::string out = "DELETE FROM " + table.fromClause() + " WHERE " + condition.sql;
  args.insert(args.end(), condition.args.begin(), condition.args.end());
  if (returning) out += " RETURNING *";
  return out;
}

QueryStatement selectStatement(const sql::TableInfo& table, const std::string& rest, sql::Args args) {
  std::string text = "SELECT * FROM " + table.fromClause();
  if (!rest.empty()) text += " " + rest;
  return QueryStatement(std::move(text), std::move(args), {table.actualTableName()});
}

QueryStatement selectWhereStatement(const sql::TableInfo& table, Condition condition, const std::string& orderAndLimit) {
  // Made in one piece: a named query builds this on every call.
  const std::string& from = table.fromClause();
  std::string text;
  text.reserve(22 + from.size() + condition.sql.size() + orderAndLimit.size());
  text.append("SELECT * FROM ").append(from).append(" WHERE ").append(condition.sql);
  if (!orderAndLimit.empty()) text.append(" ").append(orderAndLimit);
  return QueryStatement(std::move(text), std::move(condition.args), {table.actualTableName()});
}

QueryStatement activeRowsStatement(const sql::TableInfo& table, const std::string& columns, Condition condition) {
  return QueryStatement("SELECT " + columns + " FROM " + table.fromClause() + " WHERE status = 'ACTIVE' AND (" +
                            condition.sql + ")",
                        std::move(condition.args), {table.actualTableName()});
}

Query<ArtifactMetadataProperties> activeMetadataQuery(const sql::TableInfo& table, Condition condition,
                                                      const std::string& nameColumn) {
  return Query<ArtifactMetadataProperties>{
      "SELECT id, " + sql::quoteIdentifier(nameColumn) + " AS name, owner_id FROM " + table.fromClause() + " WHERE (" +
          condition.sql + ") AND status = 'ACTIVE'",
      std::move(condition.args),
      {table.actualTableName()},
      [](SqlRowRef r) {
        return ArtifactMetadataProperties{Tsid(r.readInt("id")), r.readString("name"), Tsid(r.readInt("owner_id"))};
      }};
}

}  // namespace detail

DatabaseAccessor::DatabaseAccessor(const std::shared_ptr<DatabaseHandle>& attachedDatabase) : db_(attachedDatabase) {}
DatabaseAccessor::~DatabaseAccessor() = default;

std::shared_ptr<DatabaseHandle> DatabaseAccessor::attachedDatabase() const {
  auto db = db_.lock();
  if (!db) throw StateError("The database of this access object is closed");
  return db;
}

void DatabaseAccessor::submit(ReplyingJob* job, JobAccess access) const {
  std::shared_ptr<ReplyingJob> owned(job);
  attachedDatabase()->runReplyingJob(std::move(owned), access);
}

async::Stream<std::vector<std::string>> DatabaseAccessor::tableUpdates() const {
  return attachedDatabase()->executor()->tableUpdates();
}

async::Stream<TableSet> DatabaseAccessor::tableChanges(TableSet tables) const {
  auto watched = std::make_shared<const TableSet>(std::move(tables));
  return tableUpdates()
      .map([watched](std::vector<std::string> changed) {
        TableSet hit;
        for (auto& t : changed) {
          if (watched->count(t)) hit.insert(std::move(t));
        }
        return hit;
      })
      .where([](const TableSet& hit) { return !hit.empty(); });
}

Future<std::int64_t> DatabaseAccessor::execute(std::string sql, sql::Args args) const {
  return write<std::int64_t>([sql = std::move(sql), args = std::move(args)](Executor& q) {
    return std::int64_t(q.runUpdate(sql, args));
  });
}

}  // namespace veltra::persistence
