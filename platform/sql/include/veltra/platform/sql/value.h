#pragma once
// Values bound to and read from SQL statements.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace veltra::platform::sql {

using Blob = std::vector<std::uint8_t>;
// NULL, INTEGER, REAL, TEXT, BLOB.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;
using Args = std::vector<SqlValue>;
// Column name -> value, in column order (what a row or partial row writes).
using ColumnValues = std::vector<std::pair<std::string, SqlValue>>;

inline bool isNull(const SqlValue& v) { return std::holds_alternative<std::monostate>(v); }
// A short text form for messages: NULL, numbers, quoted text, blob length.
std::string describe(const SqlValue& v);

class SqlError : public std::runtime_error {
 public:
  SqlError(const std::string& message, int code = 0, std::string sql = {})
      : std::runtime_error(message), code_(code), sql_(std::move(sql)) {}
  // The engine's extended result code (0 when the error is ours).
  int code() const { return code_; }
  const std::string& sql() const { return sql_; }

 private:
  int code_;
  std::string sql_;
};

// The file could not be read with the key given: wrong key, or not a database.
class DatabaseKeyError : public SqlError {
 public:
  using SqlError::SqlError;
};

// A result row could not be read into its type (NULL in a required column, wrong storage type).
class SqlReadError : public SqlError {
 public:
  using SqlError::SqlError;
};

// The values of a write broke the table's integrity rules; nothing was written.
class InvalidDataError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class Connection;

// One row of a result: column names shared by every row of the result.
class Row {
 public:
  Row() = default;
  Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<SqlValue> values)
      : names_(std::move(names)), values_(std::move(values)) {}

  std::size_t size() const { return values_.size(); }
  const std::vector<std::string>& names() const;
  const std::vector<SqlValue>& values() const { return values_; }
  const SqlValue& operator[](std::size_t i) const { return values_.at(i); }
  // The value under a column name; null when the result has no such column.
  const SqlValue* find(std::string_view name) const;
  // The value under a column name; a missing column is a read error.
  const SqlValue& at(std::string_view name) const;

  // Typed readers. The plain forms fail on NULL; the nullable forms give nullopt for NULL.
  std::int64_t readInt(std::string_view name) const;
  double readDouble(std::string_view name) const;
  std::string readString(std::string_view name) const;
  Blob readBlob(std::string_view name) const;
  bool readBool(std::string_view name) const;
  std::optional<std::int64_t> readNullableInt(std::string_view name) const;
  std::optional<double> readNullableDouble(std::string_view name) const;
  std::optional<std::string> readNullableString(std::string_view name) const;
  std::optional<Blob> readNullableBlob(std::string_view name) const;
  std::optional<bool> readNullableBool(std::string_view name) const;

 private:
  // Refills one row in place as it steps a statement (Connection::eachRow).
  friend class Connection;
  std::shared_ptr<const std::vector<std::string>> names_;
  std::vector<SqlValue> values_;
};

// Storage-type checks shared by the typed readers and the converters.
std::int64_t asInt(const SqlValue& v, std::string_view what);
double asDouble(const SqlValue& v, std::string_view what);
std::string asString(const SqlValue& v, std::string_view what);
Blob asBlob(const SqlValue& v, std::string_view what);

}  // namespace veltra::platform::sql
