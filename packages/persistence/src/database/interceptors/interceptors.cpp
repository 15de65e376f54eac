#include "veltra/persistence/database/interceptors/interceptors.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include <nlohmann/json.hpp>
#include <sqlcipher/sqlite3.h>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/persistence/database/converters/checked_values.h"
#include "veltra/persistence/utils/exact_json.h"
#include "veltra/persistence/database/database_connection/shared_database.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/regex/regex.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/executor.h"
#include "veltra/platform/tsid/tsid_generator.h"
#include "helpers.h"
#include "database/converters/sha1_hex.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"

namespace veltra::persistence {

using nlohmann::json;

std::function<void(Tsid)>& onChangeLogsCommitted() {
  static std::function<void(Tsid)> hook;
  return hook;
}

// ---- digest --------------------------------------------------------------------------------------------------

namespace {

// The ordinary text form of a value nested in a list or map.
std::string nestedText(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::string:
      return v.get<std::string>();
    case json::value_t::boolean:
      return v.get<bool>() ? "true" : "false";
    case json::value_t::number_integer:
      return std::to_string(v.get<std::int64_t>());
    case json::value_t::number_unsigned:
      return std::to_string(v.get<std::uint64_t>());
    case json::value_t::number_float:
      return realText(v.get<double>());
    case json::value_t::array: {
      std::string out = "[";
      bool first = true;
      for (auto& e : v) {
        if (!first) out += ", ";
        first = false;
        out += nestedText(e);
      }
      return out + "]";
    }
    case json::value_t::object: {
      std::string out = "{";
      bool first = true;
      for (auto& [k, e] : v.items()) {
        if (!first) out += ", ";
        first = false;
        out += k + ": " + nestedText(e);
      }
      return out + "}";
    }
    default:
      return v.dump();
  }
}

}  // namespace

std::string ChangesHash::changeValueText(const json& value) {
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (std::isfinite(d) && d == std::trunc(d)) {
      if (d == 0) return "0";  // -0.0 too: its integral value is 0
      char buf[400];
      std::snprintf(buf, sizeof buf, "%.0f", d);
      return buf;
    }
  }
  return nestedText(value);
}

std::string ChangesHash::calculateChangesHash(const std::map<std::string, json>& values) {
  // std::map orders its keys by byte, which is code-unit order for the ASCII column names.
  std::string text;
  for (auto& [key, value] : values) {
    if (key == "transient") continue;
    text += changeValueText(value);
  }
  return HashUtils::sha1Hex(text);
}

// ---- column types --------------------------------------------------------------------------------------------

namespace {
const platform::regex::Regex& dynamicTablePattern() {
  static const platform::regex::Regex pattern("dynamic_database__dynamic_([0-9]+)");
  return pattern;
}


// Names come from the change-log rows that only our triggers write; still keep them out of SQL when odd.
}  // namespace

std::optional<std::map<std::string, std::string>> ColumnTypeMetadataService::cached(const std::string& table) {
  if (dynamicTablePattern().contains(table)) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (auto it = cache_.find(table); it != cache_.end()) return it->second;
  return std::nullopt;
}

void ColumnTypeMetadataService::remember(const std::string& table, const std::map<std::string, std::string>& types) {
  std::lock_guard lock(mutex_);
  cache_[table] = types;
}

Future<std::map<std::string, std::string>> ColumnTypeMetadataService::tableColumnTypes(
    std::shared_ptr<QueryExecutor> executor, std::string table) {
  if (auto hit = cached(table)) co_return std::move(*hit);
  std::map<std::string, std::string> types;
  if (plainIdentifier(table)) {
    auto rows = co_await executor->runSelect("SELECT * FROM pragma_table_info('" + table + "')", {});
    for (auto& row : rows.rows) {
      auto name = row.text("name");
      auto type = row.text("type");
      if (name && type) types[*name] = *type;
    }
  }
  remember(table, types);
  co_return types;
}

std::map<std::string, std::string> ColumnTypeMetadataService::tableColumnTypes(platform::sql::QueryExecutor& executor,
                                                                               const std::string& table) {
  if (auto hit = cached(table)) return std::move(*hit);
  std::map<std::string, std::string> types;
  if (plainIdentifier(table)) {
    for (auto& row : executor.runSelect("SELECT * FROM pragma_table_info('" + table + "')", {})) {
      auto name = row.readNullableString("name");
      auto type = row.readNullableString("type");
      if (name && type) types[*name] = *type;
    }
  }
  remember(table, types);
  return types;
}

namespace {
bool sameLettersIgnoringCase(std::string_view a, std::string_view upper) {
  if (a.size() != upper.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
    if (c != upper[i]) return false;
  }
  return true;
}

bool isJsonbType(const std::map<std::string, std::string>& types, std::string_view column) {
  auto it = types.find(std::string(column));
  if (it == types.end()) return false;
  return sameLettersIgnoringCase(it->second, "BLOB") || sameLettersIgnoringCase(it->second, "JSONB");
}
}  // namespace

Future<bool> ColumnTypeMetadataService::isJsonbColumn(std::shared_ptr<QueryExecutor> executor, std::string table,
                                                      std::string column) {
  auto types = co_await tableColumnTypes(std::move(executor), std::move(table));
  co_return isJsonbType(types, column);
}

namespace {

// The member of the changes object whose text is not UTF-8 (the engine's JSON functions pass any bytes through),
// found by walking the members' spans; empty when no member is to blame.
std::string memberWithBadText(const std::string& changes) {
  std::size_t i = changes.find('{');
  if (i == std::string::npos) return {};
  ++i;
  while (i < changes.size()) {
    std::size_t keyStart = changes.find('"', i);
    if (keyStart == std::string::npos) return {};
    std::size_t keyEnd = keyStart + 1;
    while (keyEnd < changes.size() && changes[keyEnd] != '"') keyEnd += changes[keyEnd] == '\\' ? 2 : 1;
    if (keyEnd >= changes.size()) return {};
    // The value runs to the next ',' or '}' outside texts and nested values.
    std::size_t j = changes.find(':', keyEnd);
    if (j == std::string::npos) return {};
    int depth = 0;
    bool inText = false;
    std::size_t valueStart = ++j;
    for (; j < changes.size(); ++j) {
      const char c = changes[j];
      if (inText) {
        if (c == '\\') {
          ++j;
        } else if (c == '"') {
          inText = false;
        }
      } else if (c == '"') {
        inText = true;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (depth-- == 0) break;
      } else if (c == ',' && depth == 0) {
        break;
      }
    }
    std::string_view key(changes.data() + keyStart + 1, keyEnd - keyStart - 1);
    std::string_view value(changes.data() + valueStart, std::min(j, changes.size()) - valueStart);
    if (!isValidUtf8(key) || !isValidUtf8(value)) return std::string(key);
    i = j + 1;
  }
  return {};
}

[[noreturn]] void unloggableChange(const std::string& table, const std::string& column, const std::string& why) {
  std::string where = column.empty() ? "table " + table : "column " + table + "." + column;
  throw platform::sql::SqlError("The change of " + where + " cannot be logged: " + why);
}

}  // namespace

namespace {

// Reads a change log's changes as the engine's JSON functions write them, straight off the text: the columns and
// the text form of each old value, with no JSON tree built and, for what the triggers write, nothing allocated.
// Anything it does not handle itself (escaped code points, escaped column names, nested old values, JSON columns,
// numbers out of range, invalid text) is left to the full parse, so the digest is the same whichever way it was
// made.
class ChangesScanner {
 public:
  // One column and its old value's text: a view of the changes, or (`inArena`) a span of the arena.
  struct Piece {
    std::string_view column;
    std::string_view text;
    std::size_t arenaOffset = 0;
    bool inArena = false;
  };

  // `arena` holds the texts that are not spans of `text` (decoded escapes, rewritten numbers).
  ChangesScanner(std::string_view text, std::string& arena) : s_(text), arena_(arena) {}

  // Columns and old values, in the order of the text; false when the full parse must decide.
  template <class IsJsonb>
  bool scan(std::vector<Piece>& out, const IsJsonb& isJsonb) {
    for (char c : s_) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        if (!isValidUtf8(s_)) return false;
        break;
      }
    }
    space();
    if (!take('{')) return false;
    space();
    if (take('}')) return end();
    for (;;) {
      Piece piece;
      // A column name with escapes is left to the full parse: the triggers write plain names.
      bool decoded = false;
      if (!string(piece.column, nullptr, decoded)) return false;
      space();
      if (!take(':')) return false;
      space();
      piece.text = "null";
      bool present = false;
      bool digested = false;
      if (peek() == '{') {
        if (!change(piece, present, digested, [&] { return isJsonb(piece.column); })) return false;
      } else if (!skip(0)) {
        return false;
      }
      if (present && !digested && isJsonb(piece.column)) return false;
      out.push_back(piece);
      space();
      if (take('}')) return end();
      if (!take(',')) return false;
      space();
    }
  }

 private:
  static constexpr int kDepth = 64;

  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  bool take(char c) {
    if (peek() != c) return false;
    ++i_;
    return true;
  }
  void space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  bool end() {
    space();
    return i_ == s_.size();
  }
  bool literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }
  void toArena(Piece& piece, std::string_view text) {
    piece.arenaOffset = arena_.size();
    arena_.append(text);
    piece.text = std::string_view(arena_).substr(piece.arenaOffset, text.size());
    piece.inArena = true;
  }

  // {"oldValue": ..., "newValue": ...}: the old value's text; `present` when it is there and not null. A JSON
  // column's stored object with its digest (`digested`) counts by the digest.
  template <class IsJsonb>
  bool change(Piece& old, bool& present, bool& digested, const IsJsonb& isJsonb) {
    ++i_;
    space();
    if (take('}')) return true;
    for (;;) {
      std::string_view key;
      bool escaped = false;
      if (!string(key, nullptr, escaped)) return false;
      space();
      if (!take(':')) return false;
      space();
      if (key == "oldValue") {
        // A repeated member counts by its last occurrence, as in the full parse.
        digested = false;
        const bool text = peek() == '"';
        if (peek() == '{' && isJsonb()) {
          if (!digestOf(old, present)) return false;
          digested = true;
        } else if (!scalar(old, present)) {
          return false;
        } else if (text && isJsonb()) {
          // A JSON column's value kept as JSON text: the digest of the object the text holds.
          if (!digestInText(old)) return false;
          digested = true;
        }
      } else if (!skip(1)) {
        return false;
      }
      space();
      if (take('}')) return true;
      if (!take(',')) return false;
      space();
    }
  }

  // {"digest": "...", "value": ...}, as a JSON column stores its value: the digest's text. Anything else (no
  // digest or value, a digest that is not plain text) is left to the full parse.
  bool digestOf(Piece& old, bool& present) {
    ++i_;
    space();
    std::optional<std::string_view> digest;
    bool value = false;
    if (take('}')) return false;
    for (;;) {
      std::string_view key;
      bool escaped = false;
      if (!string(key, nullptr, escaped)) return false;
      space();
      if (!take(':')) return false;
      space();
      if (key == "digest") {
        std::string_view text;
        bool decoded = false;
        if (peek() != '"' || !string(text, nullptr, decoded)) return false;
        digest = text;  // of a repeated member, the last
      } else {
        value = value || key == "value";
        if (!skip(2)) return false;
      }
      space();
      if (take('}')) break;
      if (!take(',')) return false;
      space();
    }
    if (!digest || !value) return false;
    old.text = *digest;
    old.inArena = false;
    present = true;
    return true;
  }

  // The old value's text read as a stored JSON value with its digest; `old` becomes the digest's text.
  static bool digestInText(Piece& old) {
    std::string unused;
    ChangesScanner inner(old.text, unused);
    inner.space();
    Piece found;
    bool present = false;
    if (inner.peek() != '{' || !inner.digestOf(found, present) || !inner.end()) return false;
    const auto offset = static_cast<std::size_t>(found.text.data() - old.text.data());
    if (old.inArena) old.arenaOffset += offset;
    old.text = found.text;
    return true;
  }

  bool scalar(Piece& piece, bool& present) {
    present = true;
    piece.inArena = false;
    char c = peek();
    if (c == '"') {
      std::size_t mark = arena_.size();
      bool decoded = false;
      std::string_view view;
      if (!string(view, &arena_, decoded)) return false;
      if (decoded) {
        piece.arenaOffset = mark;
        piece.inArena = true;
      }
      piece.text = view;
      return true;
    }
    if (c == 'n') {
      present = false;
      piece.text = "null";
      return literal("null");
    }
    if (c == 't') {
      piece.text = "true";
      return literal("true");
    }
    if (c == 'f') {
      piece.text = "false";
      return literal("false");
    }
    if (c == '-' || (c >= '0' && c <= '9')) return number(&piece);
    return false;  // nested values: the full parse
  }

  // A JSON string: `view` is its text when it has no escapes; otherwise, with `decoded` set, its decoded text is
  // appended to `arena` (when given; without one an escape is left to the full parse).
  bool string(std::string_view& view, std::string* arena, bool& decoded) {
    if (!take('"')) return false;
    std::size_t start = i_;
    std::size_t mark = arena ? arena->size() : 0;
    decoded = false;
    for (;;) {
      std::size_t run = i_;
      while (i_ < s_.size() && s_[i_] != '"' && s_[i_] != '\\' && static_cast<unsigned char>(s_[i_]) >= 0x20) ++i_;
      if (decoded) arena->append(s_.data() + run, i_ - run);
      if (i_ >= s_.size()) return false;
      char c = s_[i_++];
      if (c == '"') {
        view = decoded ? std::string_view(*arena).substr(mark) : s_.substr(start, i_ - 1 - start);
        return true;
      }
      if (c != '\\' || i_ >= s_.size()) return false;  // a control character, or the text ends
      if (!arena) return false;
      if (!decoded) {
        arena->append(s_.data() + start, i_ - 1 - start);
        decoded = true;
      }
      char e = s_[i_++];
      char out;
      switch (e) {
        case '"': out = '"'; break;
        case '\\': out = '\\'; break;
        case '/': out = '/'; break;
        case 'b': out = '\b'; break;
        case 'f': out = '\f'; break;
        case 'n': out = '\n'; break;
        case 'r': out = '\r'; break;
        case 't': out = '\t'; break;
        default: return false;  // \u escapes and invalid ones: the full parse
      }
      arena->push_back(out);
    }
  }

  // A string passed over.
  bool skipString() {
    if (!take('"')) return false;
    for (;;) {
      while (i_ < s_.size() && s_[i_] != '"' && s_[i_] != '\\' && static_cast<unsigned char>(s_[i_]) >= 0x20) ++i_;
      if (i_ >= s_.size()) return false;
      char c = s_[i_++];
      if (c == '"') return true;
      if (c != '\\' || i_ >= s_.size()) return false;
      switch (s_[i_++]) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
        default: return false;
      }
    }
  }

  // A JSON number; its text form in the digest into `piece` when given.
  bool number(Piece* piece) {
    std::size_t start = i_;
    take('-');
    if (take('0')) {
    } else if (peek() >= '1' && peek() <= '9') {
      while (peek() >= '0' && peek() <= '9') ++i_;
    } else {
      return false;
    }
    bool integral = true;
    if (take('.')) {
      integral = false;
      if (!(peek() >= '0' && peek() <= '9')) return false;
      while (peek() >= '0' && peek() <= '9') ++i_;
    }
    if (peek() == 'e' || peek() == 'E') {
      integral = false;
      ++i_;
      if (!take('+')) take('-');
      if (!(peek() >= '0' && peek() <= '9')) return false;
      while (peek() >= '0' && peek() <= '9') ++i_;
    }
    if (!piece) return true;
    const char* first = s_.data() + start;
    const char* last = s_.data() + i_;
    std::string_view written(first, static_cast<std::size_t>(last - first));
    if (integral) {
      std::int64_t v = 0;
      auto r = std::from_chars(first, last, v);
      if (r.ec != std::errc() || r.ptr != last) return false;
      // JSON has no leading zeros: an integer's own digits are its text, but for minus zero.
      if (v == 0 && written != "0") {
        piece->text = "0";
      } else {
        piece->text = written;
      }
    } else {
      double d = 0;
      auto r = std::from_chars(first, last, d);
      if (r.ec != std::errc() || r.ptr != last) return false;
      toArena(*piece, ChangesHash::changeValueText(json(d)));
    }
    return true;
  }

  // Any JSON value, checked and passed over.
  bool skip(int depth) {
    if (depth > kDepth) return false;
    char c = peek();
    if (c == '"') return skipString();
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++i_;
      space();
      if (take(close)) return true;
      for (;;) {
        if (close == '}') {
          if (!skipString()) return false;
          space();
          if (!take(':')) return false;
          space();
        }
        if (!skip(depth + 1)) return false;
        space();
        if (take(close)) return true;
        if (!take(',')) return false;
        space();
      }
    }
    if (c == 'n') return literal("null");
    if (c == 't') return literal("true");
    if (c == 'f') return literal("false");
    return number(nullptr);
  }

  std::string_view s_;
  std::string& arena_;
  std::size_t i_ = 0;
};

// The digest of what the scanner read into `hex`, or false when the full parse must make it. The buffers are
// the calling thread's own, kept from one change log to the next.
template <class IsJsonb>
bool scannedVersionHash(std::string_view changes, const IsJsonb& isJsonb, char (&hex)[40]) {
  thread_local std::vector<ChangesScanner::Piece> pieces;
  thread_local std::string arena;
  thread_local std::string text;
  pieces.clear();
  arena.clear();
  if (!ChangesScanner(changes, arena).scan(pieces, isJsonb)) return false;
  // The arena may have moved while it grew: its spans are taken again.
  for (auto& p : pieces) {
    if (p.inArena) p.text = std::string_view(arena).substr(p.arenaOffset, p.text.size());
  }
  // Key order; of a repeated column the last occurrence counts. Few columns: an insertion sort, stable.
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    ChangesScanner::Piece p = pieces[i];
    std::size_t j = i;
    for (; j > 0 && p.column < pieces[j - 1].column; --j) pieces[j] = pieces[j - 1];
    pieces[j] = p;
  }
  text.clear();
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i + 1 < pieces.size() && pieces[i + 1].column == pieces[i].column) continue;
    if (pieces[i].column == "transient") continue;
    text.append(pieces[i].text);
  }
  sha1HexInto(text, hex);
  return true;
}

}  // namespace

std::string versionHashOfChanges(const std::string& table, const std::string& changes,
                                 const std::function<bool(const std::string&)>& isJsonb) {
  char hex[40];
  auto jsonb = [&](std::string_view column) { return isJsonb(std::string(column)); };
  if (scannedVersionHash(changes, jsonb, hex)) return std::string(hex, sizeof hex);
  return versionHashOfParsedChanges(table, changes, isJsonb);
}

std::string versionHashOfParsedChanges(const std::string& table, const std::string& changes,
                                       const std::function<bool(const std::string&)>& isJsonb) {
  json decoded;
  try {
    decoded = json::parse(changes);
  } catch (const json::parse_error&) {
    // The transaction rolls back; the caller learns which value could not be logged.
    std::string column = memberWithBadText(changes);
    unloggableChange(table, column, isValidUtf8(changes) ? "the change log is not JSON" : "the text is not valid UTF-8");
  }
  if (!decoded.is_object()) throw std::invalid_argument("A change log's changes are not a JSON object");
  std::map<std::string, json> values;
  for (auto& [column, change] : decoded.items()) {
    json old = change.is_object() && change.contains("oldValue") ? change["oldValue"] : json();
    if (!old.is_null() && isJsonb(column)) {
      // The triggers embed JSON columns as JSON; a value stored as JSON text is decoded (and must be JSON).
      json inner = old;
      if (old.is_string()) {
        try {
          inner = json::parse(old.get<std::string>());
        } catch (const json::parse_error&) {
          unloggableChange(table, column, "its previous value is not JSON");
        }
      }
      if (inner.is_object() && inner.contains("digest") && inner.contains("value")) {
        old = inner["digest"];
      } else {
        old = std::move(inner);
      }
    }
    values[column] = std::move(old);
  }
  return ChangesHash::calculateChangesHash(values);
}

namespace {

// What the version hash function of one writer connection works with during one stamping statement.
struct StampContext {
  platform::sql::QueryExecutor* executor = nullptr;
  ColumnTypeMetadataService* columnTypes = nullptr;
  std::map<std::string, std::map<std::string, std::string>, std::less<>> types;
  std::exception_ptr error;
};

const char* const kStampContext = "veltra.stamp";

// A change log's column as the rows' reading gave it to the hash: text as stored, other kinds by their text form.
std::string cellText(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER: return sqlValueText(SqlValue(std::int64_t(sqlite3_value_int64(v))));
    case SQLITE_FLOAT: return sqlValueText(SqlValue(sqlite3_value_double(v)));
    case SQLITE_BLOB: return sqlValueText(SqlValue(SqlBlob(static_cast<std::size_t>(sqlite3_value_bytes(v)))));
    default: {
      auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
      return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_value_bytes(v)));
    }
  }
}

// A text argument as the engine holds it, or the text form of another kind of value, kept in `copy`.
std::string_view textArgument(sqlite3_value* v, std::string& copy) {
  if (sqlite3_value_type(v) == SQLITE_TEXT) {
    auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return std::string_view(p ? p : "", static_cast<std::size_t>(sqlite3_value_bytes(v)));
  }
  copy = cellText(v);
  return copy;
}

void versionHashFunction(sqlite3_context* call, int, sqlite3_value** argv) {
  auto* c = static_cast<StampContext*>(sqlite3_user_data(call));
  if (!c->executor || c->error) {
    sqlite3_result_error(call, "no change logs are being stamped", -1);
    return;
  }
  try {
    // Text columns are read in place; anything else by its text form, which the full parse then refuses.
    std::string tableCopy, changesCopy;
    std::string_view table = textArgument(argv[0], tableCopy);
    std::string_view changes = textArgument(argv[1], changesCopy);
    const std::map<std::string, std::string>* types = nullptr;
    auto isJsonb = [&](std::string_view column) {
      if (!types) {
        auto it = c->types.find(table);
        if (it == c->types.end()) {
          std::string name(table);
          it = c->types.emplace(name, c->columnTypes->tableColumnTypes(*c->executor, name)).first;
        }
        types = &it->second;
      }
      return isJsonbType(*types, column);
    };
    char hex[40];
    if (scannedVersionHash(changes, isJsonb, hex)) {
      sqlite3_result_text(call, hex, static_cast<int>(sizeof hex), SQLITE_TRANSIENT);
      return;
    }
    std::string hash = versionHashOfParsedChanges(std::string(table), std::string(changes),
                                                  [&](const std::string& column) { return isJsonb(column); });
    sqlite3_result_text(call, hash.data(), static_cast<int>(hash.size()), SQLITE_TRANSIENT);
  } catch (...) {
    // The statement fails; its caller rethrows this error rather than the engine's.
    c->error = std::current_exception();
    sqlite3_result_error(call, "a change log cannot be hashed", -1);
  }
}

// The connection's stamping context, with the hash function registered on first use (registering expires the
// connection's prepared statements, so once per connection). Freed with the connection.
StampContext& stampContext(sqlite3* db) {
  if (auto* c = static_cast<StampContext*>(sqlite3_get_clientdata(db, kStampContext))) return *c;
  auto owned = std::make_unique<StampContext>();
  int rc = sqlite3_create_function_v2(db, "veltra_version_hash", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, owned.get(),
                                      &versionHashFunction, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw platform::sql::SqlError(std::string("Cannot register the version hash: ") + sqlite3_errmsg(db), rc);
  rc = sqlite3_set_clientdata(db, kStampContext, owned.get(), [](void* p) { delete static_cast<StampContext*>(p); });
  if (rc != SQLITE_OK) throw platform::sql::SqlError("Cannot keep the stamping context", rc);
  return *owned.release();
}

}  // namespace

std::size_t stampChangeLogs(platform::sql::QueryExecutor& executor, ColumnTypeMetadataService& columnTypes,
                            Tsid transactionId) {
  auto connection = executor.connection();
  if (!connection || !connection->handle()) throw platform::sql::SqlError("The database connection is closed");
  StampContext& context = stampContext(connection->handle());
  // Column types as they are at this commit, read once per table.
  context.executor = &executor;
  context.columnTypes = &columnTypes;
  context.types.clear();
  context.error = nullptr;
  struct Done {
    StampContext& c;
    ~Done() {
      c.executor = nullptr;
      c.columnTypes = nullptr;
      c.types.clear();
    }
  } done{context};
  // One statement: each row is read, hashed and written by the engine in one pass.
  try {
    return static_cast<std::size_t>(executor.runUpdate(
        "UPDATE persistence__change_logs\nSET version_hash = veltra_version_hash(\"table\", changes), transaction_id = ?"
        "\nWHERE transaction_id IS NULL;",
        {transactionId.toLong()}));
  } catch (...) {
    if (auto error = std::exchange(context.error, nullptr)) std::rethrow_exception(error);
    throw;
  }
}

// ---- change logging ------------------------------------------------------------------------------------------

QueryLogInterceptor::QueryLogInterceptor(std::shared_ptr<ColumnTypeMetadataService> columnTypes,
                                         ChangeLogsIntakeLookup intake, TransactionIdSource nextId)
    : columnTypes_(std::move(columnTypes)), intake_(std::move(intake)), nextId_(std::move(nextId)) {
  if (!nextId_) {
    // The backend keys transactions by this identifier alone: a node shared by the user's devices (or none)
    // would give two devices committing in one millisecond the same one, and the second change would be lost.
    nextId_ = [] {
      static platform::tsid::TsidGenerator generator = platform::tsid::TsidGenerator::randomLowBits();
      return generator.next();
    };
  }
}

std::shared_ptr<TransactionExecutor> QueryLogInterceptor::beginTransaction(std::shared_ptr<QueryExecutor> parent) {
  auto txn = parent->beginTransaction();
  if (!parent->isTransaction()) rootTransaction_ = txn;
  return txn;
}

Future<std::vector<SqlRow>> QueryLogInterceptor::getChangesWithoutTransactionId(
    std::shared_ptr<QueryExecutor> executor) {
  auto rows = co_await executor->runSelect(
      "SELECT id, changes, \"table\"\nFROM persistence__change_logs\nWHERE transaction_id IS NULL;", {});
  co_return std::move(rows.rows);
}

Future<std::string> QueryLogInterceptor::calculateVersionHash(std::shared_ptr<QueryExecutor> executor,
                                                              std::string table, std::string changes) {
  auto self = shared_from_this();
  auto types = co_await self->columnTypes_->tableColumnTypes(std::move(executor), table);
  co_return versionHashOfChanges(table, changes, [&](const std::string& column) { return isJsonbType(types, column); });
}

Future<void> QueryLogInterceptor::commitTransaction(std::shared_ptr<TransactionExecutor> inner) {
  auto self = shared_from_this();
  Tsid transactionId = self->nextId_();
  auto root = self->rootTransaction_.lock();
  if (inner != root) {
    co_await inner->send();
    co_return;
  }
  // Stamping, hashing and the commit are one job on the writer: one round trip, and no hashing on this thread.
  auto stamped = std::make_shared<std::size_t>(0);
  auto columnTypes = self->columnTypes_;
  ConnectionJob stamp = [stamped, columnTypes, transactionId](const std::shared_ptr<platform::sql::QueryExecutor>& q) {
    *stamped = stampChangeLogs(*q, *columnTypes, transactionId);
  };
  co_await inner->sendAfter(std::move(stamp));
  if (*stamped == 0) co_return;
  if (auto intake = self->intake_ ? self->intake_() : nullptr) {
    intake->addChangeLogs(transactionId);
  } else if (auto& hook = onChangeLogsCommitted()) {
    hook(transactionId);
  }
}

// ---- unlogged ------------------------------------------------------------------------------------------------

QueryUnlogInterceptor::QueryUnlogInterceptor(std::string loggerName)
    : logger_(std::make_unique<platform::logging::Logger>(std::move(loggerName))) {}

QueryUnlogInterceptor::~QueryUnlogInterceptor() = default;

std::string QueryUnlogInterceptor::describe(const std::string& sql, const SqlArgs& args) {
  std::string shape = "[";
  for (std::size_t i = 0; i < args.size(); ++i) shape += i ? ", ?" : "?";
  return sql + " with " + shape + "]";
}

template <class T>
Future<T> QueryUnlogInterceptor::run(std::string description, std::function<Future<T>()> operation) {
  auto self = shared_from_this();
  bool logging = self->logger_->isLoggable(platform::logging::Level::INFO);
  if (!logging) {
    if constexpr (std::is_void_v<T>) {
      co_await operation();
      co_return;
    } else {
      co_return co_await operation();
    }
  }
  static platform::tsid::TsidGenerator generator;
  std::string id = std::to_string(generator.next().toLong());
  auto start = std::chrono::steady_clock::now();
  auto elapsed = [start] {
    return std::to_string(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  };
  self->logger_->info("Operation " + id + " => Running " + description);
  std::exception_ptr error;
  std::optional<platform::async::detail::Stored<T>> result;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await operation();
    } else {
      result.emplace(co_await operation());
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    self->logger_->info("Operation " + id + " => failed after " + elapsed() + "ms (" +
                        platform::logging::errorText(error) + ")");
    std::rethrow_exception(error);
  }
  self->logger_->info("Operation " + id + " => succeeded after " + elapsed() + "ms");
  if constexpr (!std::is_void_v<T>) co_return std::move(*result);
}

Future<SqlRows> QueryUnlogInterceptor::runSelect(std::shared_ptr<QueryExecutor> executor, std::string sql,
                                                 SqlArgs args) {
  std::string d = describe(sql, args);
  return run<SqlRows>(std::move(d), [executor, sql = std::move(sql), args = std::move(args)] {
    return executor->runSelect(sql, args);
  });
}
Future<std::int64_t> QueryUnlogInterceptor::runInsert(std::shared_ptr<QueryExecutor> executor, std::string sql,
                                                      SqlArgs args) {
  std::string d = describe(sql, args);
  return run<std::int64_t>(std::move(d), [executor, sql = std::move(sql), args = std::move(args)] {
    return executor->runInsert(sql, args);
  });
}
Future<std::int64_t> QueryUnlogInterceptor::runUpdate(std::shared_ptr<QueryExecutor> executor, std::string sql,
                                                      SqlArgs args) {
  std::string d = describe(sql, args);
  return run<std::int64_t>(std::move(d), [executor, sql = std::move(sql), args = std::move(args)] {
    return executor->runUpdate(sql, args);
  });
}
Future<std::int64_t> QueryUnlogInterceptor::runDelete(std::shared_ptr<QueryExecutor> executor, std::string sql,
                                                      SqlArgs args) {
  std::string d = describe(sql, args);
  return run<std::int64_t>(std::move(d), [executor, sql = std::move(sql), args = std::move(args)] {
    return executor->runDelete(sql, args);
  });
}
Future<void> QueryUnlogInterceptor::runCustom(std::shared_ptr<QueryExecutor> executor, std::string sql,
                                              SqlArgs args) {
  std::string d = describe(sql, args);
  return run<void>(std::move(d), [executor, sql = std::move(sql), args = std::move(args)] {
    return executor->runCustom(sql, args);
  });
}
Future<void> QueryUnlogInterceptor::runBatch(std::shared_ptr<QueryExecutor> executor, SqlBatch batch) {
  std::string d = "batch with [";
  for (std::size_t i = 0; i < batch.size(); ++i) d += (i ? ", " : "") + describe(batch[i].sql, batch[i].args);
  d += "]";
  return run<void>(std::move(d), [executor, batch = std::move(batch)] { return executor->runBatch(batch); });
}

Future<void> QueryUnlogInterceptor::runJob(std::shared_ptr<QueryExecutor> executor, ConnectionJob job,
                                           JobAccess access) {
  std::function<Future<void>()> operation = [executor, job = std::move(job), access] {
    return executor->runJob(job, access);
  };
  return run<void>(access == JobAccess::read ? "read job" : "write job", std::move(operation));
}

std::shared_ptr<TransactionExecutor> QueryUnlogInterceptor::beginTransaction(std::shared_ptr<QueryExecutor> parent) {
  logger_->info("begin");
  auto txn = parent->beginTransaction();
  if (!parent->isTransaction()) rootTransaction_ = txn;
  return txn;
}

Future<void> QueryUnlogInterceptor::commitTransaction(std::shared_ptr<TransactionExecutor> inner) {
  auto self = shared_from_this();
  ConnectionJob discard;
  if (inner == self->rootTransaction_.lock()) {
    // Dropped in the commit's own request.
    discard = [](const std::shared_ptr<platform::sql::QueryExecutor>& q) {
      q->runDelete("DELETE FROM persistence__change_logs\nWHERE transaction_id IS NULL;", {});
    };
  }
  std::function<Future<void>()> commit = [inner, discard] { return discard ? inner->sendAfter(discard) : inner->send(); };
  co_await self->run<void>(std::string("commit"), std::move(commit));
}

Future<void> QueryUnlogInterceptor::rollbackTransaction(std::shared_ptr<TransactionExecutor> inner) {
  return run<void>("rollback", [inner] { return inner->rollback(); });
}

// ---- event scopes --------------------------------------------------------------------------------------------

TransactionEventScopeInterceptor::TransactionEventScopeInterceptor(std::shared_ptr<core::EventBroker> eventBroker)
    : eventBroker_(std::move(eventBroker)) {}

std::shared_ptr<TransactionExecutor> TransactionEventScopeInterceptor::beginTransaction(
    std::shared_ptr<QueryExecutor> parent) {
  auto txn = parent->beginTransaction();
  if (!parent->isTransaction()) {
    if (auto scope = core::currentEventScopeId()) {
      scopes_[txn.get()] = *scope;
      eventBroker_->beginScope(*scope);
    }
  }
  return txn;
}

Future<void> TransactionEventScopeInterceptor::commitTransaction(std::shared_ptr<TransactionExecutor> inner) {
  std::optional<Tsid> scope;
  if (auto it = scopes_.find(inner.get()); it != scopes_.end()) {
    scope = it->second;
    scopes_.erase(it);
  }
  if (!scope) {
    co_await inner->send();
    co_return;
  }
  auto broker = eventBroker_;
  std::exception_ptr error;
  try {
    co_await inner->send();
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    broker->discardScope(*scope);
    std::rethrow_exception(error);
  }
  broker->commitScope(*scope);
}

Future<void> TransactionEventScopeInterceptor::rollbackTransaction(std::shared_ptr<TransactionExecutor> inner) {
  std::optional<Tsid> scope;
  if (auto it = scopes_.find(inner.get()); it != scopes_.end()) {
    scope = it->second;
    scopes_.erase(it);
  }
  auto broker = eventBroker_;
  std::exception_ptr error;
  try {
    co_await inner->rollback();
  } catch (...) {
    error = std::current_exception();
  }
  if (scope) broker->discardScope(*scope);
  if (error) std::rethrow_exception(error);
}

}  // namespace veltra::persistence
