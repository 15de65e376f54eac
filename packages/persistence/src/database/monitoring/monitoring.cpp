#include "veltra/persistence/database/monitoring/monitoring.h"

#include <algorithm>
#include <chrono>

#include "veltra/platform/logging/logging.h"
#include "veltra/platform/regex/regex.h"
#include "helpers.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"

namespace veltra::persistence {

namespace {

bool space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
std::string trim(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && space(s[a])) ++a;
  while (b > a && space(s[b - 1])) --b;
  return s.substr(a, b - a);
}
std::string ltrim(const std::string& s) {
  std::size_t a = 0;
  while (a < s.size() && space(s[a])) ++a;
  return s.substr(a);
}
bool startsWith(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

std::optional<std::int64_t> keyRank(const SqlValue& v) {
  if (auto i = std::get_if<std::int64_t>(&v)) return *i;
  if (auto d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
  if (auto t = std::get_if<std::string>(&v)) {
    try {
      std::size_t used = 0;
      long long n = std::stoll(*t, &used);
      if (used == t->size()) return n;
    } catch (...) {
    }
  }
  return std::nullopt;
}

std::int64_t utcMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// ---- parser --------------------------------------------------------------------------------------------------

std::optional<std::string> SqlStatementParser::extractTableName(const std::string& sql) const {
  std::string s = core::asciiLower(trim(sql));
  std::string rest;
  if (startsWith(s, "update ")) {
    rest = s.substr(7);
  } else if (startsWith(s, "insert into")) {
    rest = s.size() > 12 ? s.substr(12) : std::string();
  } else {
    return std::nullopt;
  }
  rest = ltrim(rest);
  auto ws = std::find_if(rest.begin(), rest.end(), space);
  if (rest.empty() || ws == rest.end()) return std::nullopt;
  std::string name = trim(std::string(rest.begin(), ws));
  if (name.size() >= 2 && name.front() == name.back() &&
      (name.front() == '"' || name.front() == '\'' || name.front() == '`')) {
    name = name.substr(1, name.size() - 2);
  }
  return name;
}

int SqlStatementParser::countSetClauseArgs(const std::string& sql) const {
  std::string u = core::asciiUpper(sql);
  auto a = u.find(" SET ");
  if (a == std::string::npos) return 0;
  auto b = u.find(" WHERE ");
  if (b == std::string::npos) b = u.size();
  if (b <= a + 5) return 0;
  return static_cast<int>(std::count(u.begin() + static_cast<long>(a + 5), u.begin() + static_cast<long>(b), '?'));
}

std::map<std::string, int> SqlStatementParser::parseWhereClauseColumnPositions(const std::string& sql) const {
  std::map<std::string, int> positions;
  std::string l = core::asciiLower(sql);
  auto at = l.find(" where ");
  if (at == std::string::npos) return positions;
  std::string clause = l.substr(at + 7);
  clause.erase(std::remove(clause.begin(), clause.end(), ';'), clause.end());
  static const platform::regex::Regex pattern(R"((["']?)(\w+)\1\s*=\s*\?)", {.ignoreCase = true});
  int n = 0;
  for (const auto& m : pattern.searchAll(clause)) positions[m.str(2)] = n++;
  return positions;
}

// ---- primary keys --------------------------------------------------------------------------------------------

Future<std::vector<std::string>> PrimaryKeyTableMetadataService::getTablePrimaryKeyMetadata(
    std::shared_ptr<QueryExecutor> executor, std::string table) {
  if (auto it = cache_.find(table); it != cache_.end()) co_return it->second;
  // Table names reach this text from parsed statements: anything but a plain name is not asked about.
  if (!plainIdentifier(table)) co_return std::vector<std::string>{};
  std::string sql = "SELECT * FROM pragma_table_info('" + table + "')";
  auto rows = co_await executor->runSelect(std::move(sql), {});
  if (rows.empty()) co_return std::vector<std::string>{};
  std::vector<std::string> keys;
  for (auto& row : rows.rows) {
    const SqlValue* pk = row.find("pk");
    auto name = row.text("name");
    if (!pk || !name) continue;
    auto rank = keyRank(*pk);
    if (rank && *rank > 0) keys.push_back(*name);
  }
  std::sort(keys.begin(), keys.end());
  cache_[table] = keys;
  co_return keys;
}

PrimaryKeyExtractor::PrimaryKeyExtractor(std::shared_ptr<PrimaryKeyTableMetadataService> metadata,
                                         std::shared_ptr<SqlStatementParser> parser)
    : logger_(std::make_unique<platform::logging::Logger>("PrimaryKeyExtractor")),
      metadata_(std::move(metadata)),
      parser_(std::move(parser)) {}

PrimaryKeyExtractor::~PrimaryKeyExtractor() = default;

Future<std::optional<KeyValues>> PrimaryKeyExtractor::extractPrimaryKeyValues(std::shared_ptr<QueryExecutor> executor,
                                                                              std::string table, std::string sql,
                                                                              SqlArgs arguments) {
  auto self = shared_from_this();
  auto keyColumns = co_await self->metadata_->getTablePrimaryKeyMetadata(executor, table);
  if (keyColumns.empty()) co_return std::nullopt;
  if (core::asciiLower(sql).find("do update") != std::string::npos) {
    co_return self->extractPrimaryKeyValuesFromUpsert(table, sql, arguments, keyColumns);
  }
  auto positions = self->parser_->parseWhereClauseColumnPositions(sql);
  if (positions.empty()) co_return std::nullopt;
  int setCount = self->parser_->countSetClauseArgs(sql);
  KeyValues values;
  for (auto& column : keyColumns) {
    auto it = positions.find(column);
    if (it == positions.end()) {
      self->logger_->fine("Primary key column " + inQuotes(column) + " not found in WHERE clause for table " + table);
      continue;
    }
    std::size_t index = static_cast<std::size_t>(it->second + setCount);
    if (index >= arguments.size()) {
      self->logger_->fine("Arg position " + std::to_string(index) + " out of bounds for column " + inQuotes(column) +
                          " in table " + table);
      co_return std::nullopt;
    }
    if (std::holds_alternative<std::nullptr_t>(arguments[index])) {
      self->logger_->fine("Null value for primary key column " + inQuotes(column) + " in table " + table);
      co_return std::nullopt;
    }
    values[column] = arguments[index];
  }
  co_return values;
}

std::optional<KeyValues> PrimaryKeyExtractor::extractPrimaryKeyValuesFromUpsert(
    const std::string& table, const std::string& sql, const SqlArgs& arguments,
    const std::vector<std::string>& keyColumns) const {
  static const platform::regex::Regex insertPattern(R"(insert\s+into\s+["']?[\w_]+["']?\s*\((.*)\)\s*values)",
                                                    {.ignoreCase = true});
  std::vector<std::string> columns;
  if (auto m = insertPattern.search(sql)) {
    std::string list = m->str(1);
    std::size_t start = 0;
    while (true) {
      auto comma = list.find(',', start);
      std::string part = trim(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      part.erase(std::remove_if(part.begin(), part.end(), [](char c) { return c == '"' || c == '\''; }), part.end());
      columns.push_back(part);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  } else {
    logger_->fine("Could not parse INSERT clause from UPSERT statement");
  }
  if (arguments.size() < columns.size()) {
    logger_->fine("Column count (" + std::to_string(columns.size()) + ") does not match args count (" +
                  std::to_string(arguments.size()) + ")");
    return std::nullopt;
  }
  KeyValues values;
  for (auto& key : keyColumns) {
    auto it = std::find(columns.begin(), columns.end(), key);
    if (it == columns.end()) {
      logger_->fine("Primary key column " + inQuotes(key) + " not found in INSERT columns");
      return std::nullopt;
    }
    const SqlValue& v = arguments[static_cast<std::size_t>(it - columns.begin())];
    if (std::holds_alternative<std::nullptr_t>(v)) {
      logger_->fine("Null value for primary key column " + inQuotes(key) + " in table " + table);
      return std::nullopt;
    }
    values[key] = v;
  }
  return values;
}

// ---- frequency -----------------------------------------------------------------------------------------------

namespace {
bool valueLess(const SqlValue& a, const SqlValue& b) {
  if (a.index() != b.index()) return a.index() < b.index();
  switch (a.index()) {
    case 0:
      return false;
    case 1:
      return std::get<1>(a) < std::get<1>(b);
    case 2:
      return std::get<2>(a) < std::get<2>(b);
    case 3:
      return std::get<3>(a) < std::get<3>(b);
    default:
      return std::get<4>(a) < std::get<4>(b);
  }
}
}  // namespace

bool UpdateRecordKey::operator<(const UpdateRecordKey& o) const {
  if (table != o.table) return table < o.table;
  return std::lexicographical_compare(
      keyValues.begin(), keyValues.end(), o.keyValues.begin(), o.keyValues.end(), [](const auto& x, const auto& y) {
        if (x.first != y.first) return x.first < y.first;
        return valueLess(x.second, y.second);
      });
}

std::string UpdateRecordKey::toString() const {
  std::string out = table + " {";
  bool first = true;
  for (auto& [column, value] : keyValues) {
    if (!first) out += ", ";
    first = false;
    out += column + ": " + sqlValueText(value);
  }
  return out + "}";
}

UpdateFrequencyMonitor::UpdateFrequencyMonitor(Clock clock)
    : clock_(clock ? std::move(clock) : Clock(utcMillis)),
      logger_(std::make_unique<platform::logging::Logger>("QueryUpdateMonitorInterceptor")) {}

UpdateFrequencyMonitor::~UpdateFrequencyMonitor() = default;

bool UpdateFrequencyMonitor::recordUpdate(const std::string& table, const KeyValues& keyValues) {
  UpdateRecordKey key{table, keyValues};
  std::int64_t now = clock_();
  auto& times = updates_[key];
  std::int64_t cutoff = now - kTimeWindowMs;
  if (lastUpdate_ < cutoff) {
    times.clear();
  } else {
    times.erase(std::remove_if(times.begin(), times.end(), [cutoff](std::int64_t t) { return t < cutoff; }),
                times.end());
  }
  times.push_back(now);
  lastUpdate_ = now;
  if (times.size() <= kMaxUpdatesPerWindow) return false;
  logger_->warning("UpdateFrequencyMonitor: High-frequency updates detected for record " + key.toString() + ": " +
                   std::to_string(times.size()) + " updates in the last " + std::to_string(kTimeWindowMs) + " ms.");
  return true;
}

// ---- interceptor ---------------------------------------------------------------------------------------------

QueryUpdateMonitorInterceptor::QueryUpdateMonitorInterceptor(std::shared_ptr<SqlStatementParser> parser,
                                                             std::shared_ptr<PrimaryKeyExtractor> extractor,
                                                             std::shared_ptr<UpdateFrequencyMonitor> monitor)
    : logger_(std::make_unique<platform::logging::Logger>("QueryUpdateMonitorInterceptor")),
      parser_(std::move(parser)),
      extractor_(std::move(extractor)),
      monitor_(std::move(monitor)) {}

QueryUpdateMonitorInterceptor::~QueryUpdateMonitorInterceptor() = default;

bool QueryUpdateMonitorInterceptor::shouldSkipMonitoring(const std::string& q) {
  if (startsWith(q, "create") || startsWith(q, "drop") || startsWith(q, "alter")) return true;
  if (startsWith(q, "update")) return false;
  return q.find("do update") == std::string::npos && q.find("persistence__change_logs") == std::string::npos;
}

Future<void> QueryUpdateMonitorInterceptor::monitorUpdate(std::shared_ptr<QueryExecutor> executor, std::string sql,
                                                          SqlArgs args) {
  auto self = shared_from_this();
  try {
    std::string q = core::asciiLower(trim(sql));
    if (shouldSkipMonitoring(q)) co_return;
    auto table = self->parser_->extractTableName(q);
    if (!table) {
      self->logger_->fine("UpdateFrequencyMonitor No table name extracted for statement " + sql);
      co_return;
    }
    auto keys = co_await self->extractor_->extractPrimaryKeyValues(executor, *table, sql, args);
    if (!keys || keys->empty()) {
      self->logger_->fine("UpdateFrequencyMonitor No primary key values extracted for " + sql);
    } else {
      self->monitor_->recordUpdate(*table, *keys);
    }
  } catch (...) {
    self->logger_->severe("UpdateFrequencyMonitor - Error monitoring update: " +
                          platform::logging::errorText(std::current_exception()));
  }
}

namespace {
// Statements that are not watched (selects, inserts, schema changes) go straight on: no copies, no frame.
bool skips(const std::string& sql) {
  try {
    return QueryUpdateMonitorInterceptor::shouldSkipMonitoring(core::asciiLower(trim(sql)));
  } catch (...) {
    return false;  // monitorUpdate logs it
  }
}

template <class T>
Future<T> afterPendingMonitoring(Future<void> monitoring, std::function<Future<T>()> statement) {
  co_await monitoring;
  if constexpr (std::is_void_v<T>) {
    co_await statement();
  } else {
    co_return co_await statement();
  }
}

// Most statements need no key look-up, so their monitoring is over before it returns (and it never fails):
// those go on at once instead of through one more frame and one more turn of the loop.
template <class T>
Future<T> afterMonitoring(Future<void> monitoring, std::function<Future<T>()> statement) {
  if (monitoring.isCompleted() && !monitoring.hasError()) return statement();
  return afterPendingMonitoring<T>(std::move(monitoring), std::move(statement));
}
}  // namespace

Future<SqlRows> QueryUpdateMonitorInterceptor::runSelect(std::shared_ptr<QueryExecutor> executor, std::string sql,
                                                         SqlArgs args) {
  if (skips(sql)) return executor->runSelect(std::move(sql), std::move(args));
  auto monitoring = monitorUpdate(executor, sql, args);
  std::function<Future<SqlRows>()> next = [executor, sql, args] { return executor->runSelect(sql, args); };
  return afterMonitoring<SqlRows>(std::move(monitoring), std::move(next));
}
Future<std::int64_t> QueryUpdateMonitorInterceptor::runInsert(std::shared_ptr<QueryExecutor> executor,
                                                              std::string sql, SqlArgs args) {
  if (skips(sql)) return executor->runInsert(std::move(sql), std::move(args));
  auto monitoring = monitorUpdate(executor, sql, args);
  std::function<Future<std::int64_t>()> next = [executor, sql, args] { return executor->runInsert(sql, args); };
  return afterMonitoring<std::int64_t>(std::move(monitoring), std::move(next));
}
Future<std::int64_t> QueryUpdateMonitorInterceptor::runUpdate(std::shared_ptr<QueryExecutor> executor,
                                                              std::string sql, SqlArgs args) {
  if (skips(sql)) return executor->runUpdate(std::move(sql), std::move(args));
  auto monitoring = monitorUpdate(executor, sql, args);
  std::function<Future<std::int64_t>()> next = [executor, sql, args] { return executor->runUpdate(sql, args); };
  return afterMonitoring<std::int64_t>(std::move(monitoring), std::move(next));
}
Future<void> QueryUpdateMonitorInterceptor::runCustom(std::shared_ptr<QueryExecutor> executor, std::string sql,
                                                      SqlArgs args) {
  if (skips(sql)) return executor->runCustom(std::move(sql), std::move(args));
  auto monitoring = monitorUpdate(executor, sql, args);
  std::function<Future<void>()> next = [executor, sql, args] { return executor->runCustom(sql, args); };
  return afterMonitoring<void>(std::move(monitoring), std::move(next));
}

}  // namespace veltra::persistence
