#include "veltra/persistence/database/dynamic_database_manager/host_sql_types_mapper.h"

#include "veltra/persistence/database/database_connection/shared_database.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/persistence/models/dynamic_database/column_types.h"
#include "veltra/persistence/views/dynamic_database/dynamic_metadata_views.h"
#include "veltra/persistence/database/converters/checked_values.h"
#include "veltra/platform/json/integers.h"
#include "veltra/persistence/utils/exact_json.h"

namespace veltra::persistence {

namespace {

std::string storedText(const SqlValue& v) {
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  // A real reads as the shortest text of the same number, a whole one with ".0".
  if (auto* d = std::get_if<double>(&v)) return realText(*d);
  if (auto* b = std::get_if<SqlBlob>(&v)) return std::string(b->begin(), b->end());
  return "null";
}

std::int64_t parseInteger(const std::string& text) {
  std::int64_t out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    throw DynamicFormatError("Invalid integer value", text);
  return out;
}

std::int64_t readInt(const SqlValue& v) {
  if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
  // A whole real (a value a query computed, or one a column without integer affinity kept) is that integer, so a
  // row holding 3.0 still opens; a fraction is refused.
  if (auto* d = std::get_if<double>(&v)) {
    if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -9.2e18 && *d <= 9.2e18) return static_cast<std::int64_t>(*d);
    throw DynamicFormatError("Invalid integer value", storedText(v));
  }
  return parseInteger(storedText(v));
}

// A decoded JSON element as the SQL value it would be stored as.
SqlValue fromJsonElement(const Json& e) {
  if (e.is_null()) return nullptr;
  if (e.is_boolean()) return static_cast<std::int64_t>(e.get<bool>() ? 1 : 0);
  // The engine keeps an integer past 64 bits as a real.
  if (auto i = platform::json::fittingInt64(e)) return *i;
  if (e.is_number()) return e.get<double>();
  if (e.is_string()) return e.get<std::string>();
  return e.dump();
}

Json decodeEncodedJson(const SqlValue& v) {
  if (auto* text = std::get_if<std::string>(&v)) {
    try {
      return parseJsonText(*text);
    } catch (const JsonFormatError&) {
      throw DynamicFormatError("Expecting a encoded json", *text);
    }
  }
  if (auto* bytes = std::get_if<SqlBlob>(&v)) return decodeJsonb(*bytes);
  throw DynamicFormatError("Expecting a encoded json", sqlValueText(v));
}

std::string quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

}  // namespace

DynamicArgumentError::DynamicArgumentError(std::string name, const std::string& message, std::string value)
    : std::invalid_argument(name + ": " + message + (value.empty() ? "" : " (" + value + ")")),
      name_(std::move(name)),
      message_(message),
      value_(std::move(value)) {}

DynamicFormatError::DynamicFormatError(const std::string& message, std::string value)
    : std::runtime_error(message + (value.empty() ? "" : " (" + value + ")")),
      message_(message),
      value_(std::move(value)) {}

DynamicValue HostSqlTypesMapper::read(HostSqlType kind, const SqlValue& v) {
  if (std::holds_alternative<std::nullptr_t>(v)) return {};
  switch (kind) {
    case HostSqlType::bool_:
      if (auto* i = std::get_if<std::int64_t>(&v)) return *i != 0;
      if (auto* d = std::get_if<double>(&v)) return *d != 0;
      return true;
    case HostSqlType::tsid:
      if (auto* i = std::get_if<std::int64_t>(&v)) return Tsid(*i);
      if (auto* s = std::get_if<std::string>(&v)) {
        try {
          return Tsid::fromDecimal(*s);
        } catch (const platform::tsid::TsidError&) {
          throw DynamicArgumentError("sqlValue", "Invalid tsid value", *s);
        }
      }
      throw DynamicArgumentError("sqlValue", "Invalid tsid value", sqlValueText(v));
    case HostSqlType::string:
      return storedText(v);
    case HostSqlType::int_:
      return readInt(v);
    case HostSqlType::date:
      return core::Date::fromMicrosecondsSinceEpoch(readInt(v));
    case HostSqlType::dateTime:
      return core::DateTime(std::chrono::microseconds(readInt(v)));
    case HostSqlType::double_:
      if (auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
      if (auto* d = std::get_if<double>(&v)) return *d;
      throw DynamicFormatError("Invalid real value", sqlValueText(v));
    case HostSqlType::json:
      return decodeEncodedJson(v);
  }
  throw DynamicFormatError("Unknown storage kind");
}

std::optional<Tsid> HostSqlTypesMapper::extractColumnIdFromName(const std::string& name) {
  // The first "column_" followed by digits, anywhere in the name; a scan rather than a regular expression, since
  // every result column of every row passes here.
  static const std::string prefix = "column_";
  for (auto at = name.find(prefix); at != std::string::npos; at = name.find(prefix, at + 1)) {
    std::size_t first = at + prefix.size();
    std::size_t end = first;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
    if (end == first) continue;
    auto v = read(HostSqlType::tsid, name.substr(first, end - first));
    return v.get<Tsid>();
  }
  return std::nullopt;
}

DynamicValue HostSqlTypesMapper::mapToHostSqlType(const SqlValue& v, const DynamicColumnProperty& column) {
  HostSqlType kind = hostSqlType(column.columnType);
  if (kind == HostSqlType::json) {
    if (std::holds_alternative<std::nullptr_t>(v)) return {};
    Json value = DigestedJsonb::extractValueOrOriginal(decodeEncodedJson(v));
    if (isAOption(column.columnType) && value.is_array()) {
      DynamicList ids;
      for (const auto& e : value) {
        auto id = read(HostSqlType::tsid, fromJsonElement(e));
        if (id.isNull()) throw DynamicFormatError("An option list holds a null identifier");
        ids.push_back(std::move(id));
      }
      return ids;
    }
    return value;
  }
  if (!column.multipleValues) return read(kind, v);
  if (*column.multipleValues < 0)
    throw DynamicFormatError("Invalid multiple values metadata", std::to_string(*column.multipleValues));
  if (std::holds_alternative<std::nullptr_t>(v)) return {};
  Json value = DigestedJsonb::extractValueOrOriginal(decodeEncodedJson(v));
  if (!value.is_array()) throw DynamicFormatError("Expecting a encoded json", value.dump());
  DynamicList list;
  for (const auto& e : value) list.push_back(read(kind, fromJsonElement(e)));
  return castListToColumnType(list, column.columnType);
}

bool hasRuntimeType(HostSqlType kind, const DynamicValue& value) {
  switch (kind) {
    case HostSqlType::bool_: return value.is<bool>();
    case HostSqlType::tsid: return value.is<Tsid>();
    case HostSqlType::string: return value.is<std::string>();
    case HostSqlType::int_: return value.is<std::int64_t>();
    case HostSqlType::date: return value.is<core::Date>();
    case HostSqlType::dateTime: return value.is<core::DateTime>();
    case HostSqlType::double_: return value.is<double>();
    case HostSqlType::json: return value.is<Json>() && value.get<Json>().is_object();
  }
  return false;
}

DynamicList HostSqlTypesMapper::castListToColumnType(const DynamicList& list, DynamicColumnType columnType) {
  HostSqlType kind = hostSqlType(columnType);
  for (const auto& e : list)
    if (!e.isNull() && !hasRuntimeType(kind, e))
      throw DynamicFormatError("A list element does not have the column's type", describe(e));
  return list;
}

namespace {

// What each result column of a query holds; worked out once per result, since every row shares the names.
struct ResultColumn {
  std::size_t index;
  Tsid id;
  const DynamicColumnProperty* column;
  bool plain;  // "column_<id>"; otherwise an aggregate written by a caller's own query
  HostSqlType kind;
  // A plain column of one stored value, no JSON: its common cells are made straight from the engine's.
  bool single;
};

// In table, then column order (a column named twice keeps its last value), so that each row's maps are filled
// from their ends without a search.
std::vector<ResultColumn> planColumns(const std::vector<std::string>& names, const DynamicColumnsById& columnsById) {
  std::vector<ResultColumn> plan;
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto id = HostSqlTypesMapper::extractColumnIdFromName(names[i]);
    if (!id) continue;
    auto found = columnsById.find(*id);
    if (found == columnsById.end())
      throw DynamicFormatError("The result column is not a column of the query's tables", names[i]);
    const bool plain = names[i] == "column_" + id->toDecimal();
    const HostSqlType kind = hostSqlType(found->second.columnType);
    plan.push_back({i, *id, &found->second, plain, kind,
                    plain && kind != HostSqlType::json && !found->second.multipleValues});
  }
  std::stable_sort(plan.begin(), plan.end(), [](const ResultColumn& a, const ResultColumn& b) {
    return std::pair(a.column->tableId, a.id) < std::pair(b.column->tableId, b.id);
  });
  return plan;
}

DynamicValue aggregateValue(const SqlValue& v, const DynamicColumnProperty& column) {
  HostSqlType kind = hostSqlType(column.columnType);
  if (std::holds_alternative<std::nullptr_t>(v)) return {};
  if (kind == HostSqlType::tsid || kind == HostSqlType::date || kind == HostSqlType::dateTime) {
    return HostSqlTypesMapper::read(kind, v);
  }
  if (kind == HostSqlType::json) return HostSqlTypesMapper::mapToHostSqlType(v, column);
  if (auto* n = std::get_if<std::int64_t>(&v)) return *n;
  if (auto* d = std::get_if<double>(&v)) return *d;
  return storedText(v);
}

// The maps of a row of `count` result columns: each table that has a value, with its number of cells, and the room
// they all take in one block. The same for every row of a result.
struct Layout {
  std::size_t count = 0;
  std::vector<std::pair<Tsid, std::size_t>> tables;
  std::size_t bytes = 0;
};

Layout layoutOf(std::size_t count, const std::vector<ResultColumn>& plan) {
  Layout layout;
  layout.count = count;
  std::size_t room = 0;
  for (std::size_t i = 0; i < plan.size();) {
    std::size_t n = 0, j = i;
    for (; j < plan.size() && plan[j].column->tableId == plan[i].column->tableId; ++j) n += plan[j].index < count;
    if (n > 0) {
      layout.tables.emplace_back(plan[i].column->tableId, n);
      room += row_memory::roomFor(n, sizeof(DynamicColumnValues::value_type));
    }
    i = j;
  }
  if (!layout.tables.empty())
    layout.bytes = room + row_memory::roomFor(layout.tables.size(), sizeof(DynamicTableValues::value_type));
  return layout;
}

const Layout& layoutFor(std::optional<Layout>& kept, std::size_t count, const std::vector<ResultColumn>& plan) {
  if (!kept || kept->count != count) kept = layoutOf(count, plan);
  return *kept;
}

// A row laid out as `layout` says, `fill` making each planned column's value in place; its maps in a block of
// their own, or in the room of `slabs` when rows of one result are read one after another.
template <class Fill>
DynamicTableRow mapPlanned(const Layout& layout, const std::vector<ResultColumn>& plan, row_memory::Slabs* slabs,
                           Fill fill) {
  DynamicTableValues values;
  if (!layout.tables.empty()) {
    std::optional<row_memory::Block> block;
    if (slabs) block.emplace(*slabs, layout.bytes);
    else block.emplace(layout.bytes);
    values.reserve(layout.tables.size());
    for (const auto& [table, n] : layout.tables) values.try_emplace(values.end(), table)->second.reserve(n);
  }
  // The values, outside the block: what they allocate is theirs. Of a column named twice the later value stays.
  auto table = values.begin();
  for (const auto& c : plan) {
    if (c.index >= layout.count) continue;
    while (table->first != c.column->tableId) ++table;
    auto& columns = table->second;
    DynamicValue* cell;
    if (!columns.empty() && columns.rbegin()->first == c.id) {
      cell = &columns.rbegin()->second;
      *cell = DynamicValue();
    } else {
      cell = &columns.try_emplace(columns.end(), c.id)->second;
    }
    fill(c, *cell);
  }
  return DynamicTableRow(std::move(values));
}

DynamicTableRow mapPlanned(const SqlRow& row, const std::vector<ResultColumn>& plan, const Layout& layout,
                           row_memory::Slabs* slabs) {
  return mapPlanned(layout, plan, slabs, [&](const ResultColumn& c, DynamicValue& cell) {
    const SqlValue& v = row.values[c.index];
    cell = c.plain ? HostSqlTypesMapper::mapToHostSqlType(v, *c.column) : aggregateValue(v, *c.column);
  });
}

}  // namespace

struct DynamicRowMapper::Plan {
  std::vector<ResultColumn> columns;
  std::optional<Layout> layout;
};

DynamicRowMapper::DynamicRowMapper(const DynamicColumnsById& columnsById) : columnsById_(columnsById) {}
DynamicRowMapper::~DynamicRowMapper() = default;

DynamicTableRow DynamicRowMapper::map(const SqlRow& row) {
  if (!plan_) plan_ = std::make_unique<Plan>(Plan{planColumns(*row.columns, columnsById_), std::nullopt});
  return mapPlanned(row, plan_->columns, layoutFor(plan_->layout, row.values.size(), plan_->columns), &slabs_);
}

DynamicTableRow DynamicRowMapper::map(const platform::sql::Connection::Cells& cells) {
  return map(cells, *cells.columns());
}

DynamicTableRow DynamicRowMapper::map(const platform::sql::Connection::Cells& cells,
                                      const std::vector<std::string>& names) {
  if (!plan_) plan_ = std::make_unique<Plan>(Plan{planColumns(names, columnsById_), std::nullopt});
  const auto& layout = layoutFor(plan_->layout, cells.size(), plan_->columns);
  return mapPlanned(layout, plan_->columns, &slabs_, [&](const ResultColumn& c, DynamicValue& cell) {
    if (c.single && singleCellInto(cells, c.index, c.kind, cell)) return;
    readCell(cells, c.index, scratch_);
    cell = c.plain ? HostSqlTypesMapper::mapToHostSqlType(scratch_, *c.column) : aggregateValue(scratch_, *c.column);
  });
}

bool singleCellInto(const platform::sql::Connection::Cells& cells, std::size_t i, HostSqlType kind, DynamicValue& out) {
  using Type = platform::sql::Connection::Cells::Type;
  const Type type = cells.type(i);
  if (type == Type::null) return true;
  switch (kind) {
    case HostSqlType::string:
      if (type == Type::text) {
        out.value.emplace<std::string>(cells.text(i));
        return true;
      }
      break;
    case HostSqlType::tsid:
      if (type == Type::integer) {
        out.value.emplace<Tsid>(cells.integer(i));
        return true;
      }
      break;
    case HostSqlType::int_:
      if (type == Type::integer) {
        out.value.emplace<std::int64_t>(cells.integer(i));
        return true;
      }
      break;
    case HostSqlType::double_:
      if (type == Type::real) {
        out.value.emplace<double>(cells.real(i));
        return true;
      }
      if (type == Type::integer) {
        out.value.emplace<double>(static_cast<double>(cells.integer(i)));
        return true;
      }
      break;
    case HostSqlType::bool_:
      if (type == Type::integer) {
        out.value.emplace<bool>(cells.integer(i) != 0);
        return true;
      }
      break;
    case HostSqlType::date:
      if (type == Type::integer) {
        out.value.emplace<core::Date>(core::Date::fromMicrosecondsSinceEpoch(cells.integer(i)));
        return true;
      }
      break;
    case HostSqlType::dateTime:
      if (type == Type::integer) {
        out.value.emplace<core::DateTime>(std::chrono::microseconds(cells.integer(i)));
        return true;
      }
      break;
    default:
      break;
  }
  return false;
}

DynamicTableRow HostSqlTypesMapper::mapToDynamicTableRow(const SqlRow& row, const DynamicColumnsById& columnsById) {
  auto plan = planColumns(*row.columns, columnsById);
  return mapPlanned(row, plan, layoutOf(row.values.size(), plan), nullptr);
}

std::vector<DynamicTableRow> HostSqlTypesMapper::mapToDynamicTableRows(const SqlRows& rows,
                                                                      const DynamicColumnsById& columnsById) {
  std::vector<DynamicTableRow> out;
  if (rows.empty()) return out;
  const auto& names = rows.columns ? *rows.columns : *rows.rows.front().columns;
  auto plan = planColumns(names, columnsById);
  out.reserve(rows.size());
  row_memory::Slabs slabs;
  std::optional<Layout> layout;
  for (const auto& r : rows.rows) out.push_back(mapPlanned(r, plan, layoutFor(layout, r.values.size(), plan), &slabs));
  return out;
}

SqlValue HostSqlTypesMapper::mapToSqlVariable(const DynamicValue& value) {
  return std::visit(
      [&](const auto& v) -> SqlValue {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) return nullptr;
        else if constexpr (std::is_same_v<T, bool>) return static_cast<std::int64_t>(v ? 1 : 0);
        else if constexpr (std::is_same_v<T, Tsid>) return v.toDecimal();
        else if constexpr (std::is_same_v<T, std::string>) return v;
        else if constexpr (std::is_same_v<T, std::int64_t>) return v;
        else if constexpr (std::is_same_v<T, core::Date>) return v.toMicrosecondsSinceEpoch();
        else if constexpr (std::is_same_v<T, core::DateTime>) return static_cast<std::int64_t>(v.time_since_epoch().count());
        else if constexpr (std::is_same_v<T, double>) return v;
        // JSON and lists can only be bound in the column's stored form.
        else return mapToJsonB(value);
      },
      value.value);
}

std::string HostSqlTypesMapper::mapToSqlLiteral(const DynamicValue& value) {
  return std::visit(
      [&](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) return "NULL";
        else if constexpr (std::is_same_v<T, bool>) return v ? "1" : "0";
        else if constexpr (std::is_same_v<T, Tsid>) return quote(v.toDecimal());
        else if constexpr (std::is_same_v<T, std::string>) return quote(v);
        else if constexpr (std::is_same_v<T, std::int64_t>) return std::to_string(v);
        else if constexpr (std::is_same_v<T, double>) {
          if (!std::isfinite(v))
            throw DynamicArgumentError("value", "A real literal must be a finite number", std::to_string(v));
          return storedText(v);
        } else if constexpr (std::is_same_v<T, core::Date> || std::is_same_v<T, core::DateTime>)
          return quote(sqlValueText(mapToSqlVariable(value)));
        // A JSON value as a quoted text of its wrapped form, so it stays one literal.
        else return quote(DigestedJsonb::wrapWithDigest(toJson(value)).dump());
      },
      value.value);
}

Json HostSqlTypesMapper::toJson(const DynamicValue& value) {
  return std::visit(
      [&](const auto& v) -> Json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) return nullptr;
        else if constexpr (std::is_same_v<T, Tsid>) return v.toDecimal();
        else if constexpr (std::is_same_v<T, core::Date>) return v.toMicrosecondsSinceEpoch();
        else if constexpr (std::is_same_v<T, core::DateTime>) return static_cast<std::int64_t>(v.time_since_epoch().count());
        else if constexpr (std::is_same_v<T, DynamicList>) {
          Json out = Json::array();
          for (const auto& e : v) out.push_back(toJson(e));
          return out;
        } else return Json(v);
      },
      value.value);
}

SqlValue HostSqlTypesMapper::mapToJsonB(const DynamicValue& value) {
  if (value.isNull()) return nullptr;
  return encodeJsonb(DigestedJsonb::wrapWithDigest(toJson(value)));
}

}  // namespace veltra::persistence
