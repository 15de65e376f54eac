#include "veltra/platform/sql/value.h"
#include "veltra/platform/sql/row_reader.h"

#include <cstdio>

namespace veltra::platform::sql {

std::string describe(const SqlValue& v) {
  switch (v.index()) {
    case 0: return "NULL";
    case 1: return std::to_string(std::get<std::int64_t>(v));
    case 2: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.17g", std::get<double>(v));
      return buf;
    }
    case 3: return "'" + std::get<std::string>(v) + "'";
    default: return "<blob of " + std::to_string(std::get<Blob>(v).size()) + " bytes>";
  }
}

namespace {
const char* kindName(const SqlValue& v) {
  static const char* names[] = {"NULL", "INTEGER", "REAL", "TEXT", "BLOB"};
  return names[v.index()];
}
[[noreturn]] void wrongType(const SqlValue& v, std::string_view what, const char* wanted) {
  throw SqlReadError("Cannot read " + std::string(what) + " as " + wanted + ": the stored value is " + kindName(v));
}
const std::vector<std::string>& noNames() {
  static const std::vector<std::string> empty;
  return empty;
}
}  // namespace

std::int64_t asInt(const SqlValue& v, std::string_view what) {
  if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
  wrongType(v, what, "INTEGER");
}

double asDouble(const SqlValue& v, std::string_view what) {
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  wrongType(v, what, "REAL");
}

std::string asString(const SqlValue& v, std::string_view what) {
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  wrongType(v, what, "TEXT");
}

Blob asBlob(const SqlValue& v, std::string_view what) {
  if (auto* b = std::get_if<Blob>(&v)) return *b;
  wrongType(v, what, "BLOB");
}

const std::vector<std::string>& Row::names() const { return names_ ? *names_ : noNames(); }

const SqlValue* Row::find(std::string_view name) const {
  if (!names_) return nullptr;
  for (std::size_t i = 0; i < names_->size() && i < values_.size(); ++i) {
    if ((*names_)[i] == name) return &values_[i];
  }
  return nullptr;
}

const SqlValue& Row::at(std::string_view name) const {
  if (auto* v = find(name)) return *v;
  throw SqlReadError("The result has no column named " + std::string(name));
}

const SqlValue& OrderedRowReader::next(std::string_view name) {
  if (ordered_) {
    const auto& names = row_.names();
    if (position_ < names.size() && position_ < row_.size()) {
      const std::string& at = names[position_];
      if (at.size() == prefix_.size() + name.size() && at.compare(0, prefix_.size(), prefix_) == 0 &&
          at.compare(prefix_.size(), std::string::npos, name) == 0) {
        return row_.values()[position_++];
      }
    }
    ordered_ = false;
  }
  if (prefix_.empty()) return row_.at(name);
  std::string full;
  full.reserve(prefix_.size() + name.size());
  full.append(prefix_).append(name);
  return row_.at(full);
}

namespace {
const SqlValue& required(const Row& row, std::string_view name) {
  const SqlValue& v = row.at(name);
  if (isNull(v)) throw SqlReadError("Null value in the non-nullable column " + std::string(name));
  return v;
}
}  // namespace

std::int64_t Row::readInt(std::string_view name) const { return asInt(required(*this, name), name); }
double Row::readDouble(std::string_view name) const { return asDouble(required(*this, name), name); }
std::string Row::readString(std::string_view name) const { return asString(required(*this, name), name); }
Blob Row::readBlob(std::string_view name) const { return asBlob(required(*this, name), name); }
bool Row::readBool(std::string_view name) const { return readInt(name) != 0; }

std::optional<std::int64_t> Row::readNullableInt(std::string_view name) const {
  const SqlValue& v = at(name);
  if (isNull(v)) return std::nullopt;
  return asInt(v, name);
}
std::optional<double> Row::readNullableDouble(std::string_view name) const {
  const SqlValue& v = at(name);
  if (isNull(v)) return std::nullopt;
  return asDouble(v, name);
}
std::optional<std::string> Row::readNullableString(std::string_view name) const {
  const SqlValue& v = at(name);
  if (isNull(v)) return std::nullopt;
  return asString(v, name);
}
std::optional<Blob> Row::readNullableBlob(std::string_view name) const {
  const SqlValue& v = at(name);
  if (isNull(v)) return std::nullopt;
  return asBlob(v, name);
}
std::optional<bool> Row::readNullableBool(std::string_view name) const {
  auto i = readNullableInt(name);
  if (!i) return std::nullopt;
  return *i != 0;
}

}  // namespace veltra::platform::sql
