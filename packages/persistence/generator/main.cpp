// Turns the table, view and enum descriptions of a schema folder into C++: one header and one source per table,
// view and enum, and schema.h/schema.cpp with the entities in the order of order.json.
//
// usage: veltra_persistence_generator --schema <dir> --out <dir> --namespace <ns> --include-prefix <prefix>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

struct GenError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const std::set<std::string>& keywords() {
  static const std::set<std::string> k = {
      "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char", "class", "const",
      "constexpr", "continue", "decltype", "default", "delete", "do", "double", "else", "enum", "explicit",
      "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable",
      "namespace", "new", "noexcept", "not", "nullptr", "operator", "or", "private", "protected", "public",
      "register", "return", "short", "signed", "sizeof", "static", "struct", "switch", "template", "this",
      "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void",
      "volatile", "while", "xor", "concept", "requires", "co_await", "co_yield", "co_return", "char8_t"};
  return k;
}

// A C++ identifier for a layout name: keywords get a trailing underscore.
std::string ident(const std::string& name) { return keywords().count(name) ? name + "_" : name; }

std::string lowerCamel(const std::string& snake) {
  std::string out;
  bool up = false;
  for (char c : snake) {
    if (c == '_') {
      up = !out.empty();
      continue;
    }
    out += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    up = false;
  }
  return out;
}

std::string lowerFirst(std::string s) {
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

// Same rules as the stored-name conversion of the runtime.
std::string constantCase(const std::string& name) {
  if (name.empty() || !std::islower(static_cast<unsigned char>(name[0]))) {
    throw GenError("enum value \"" + name + "\" is not lowerCamelCase");
  }
  std::string out;
  for (char c : name) {
    if (std::isupper(static_cast<unsigned char>(c))) {
      out += '_';
      out += c;
    } else if (std::islower(static_cast<unsigned char>(c))) {
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      out += c;
    } else {
      throw GenError("enum value \"" + name + "\" is not lowerCamelCase");
    }
  }
  return out;
}

// A C++ string literal.
std::string lit(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

struct EnumDesc {
  std::string file;
  std::string name;     // C++ name as written in generated code (qualified for external enums)
  std::string display;  // the enum's own name
  std::vector<std::string> values;
  std::vector<std::string> stored;
  std::string external;
};

struct Column {
  std::string name, field, sql, type, cppType, converter, constraint, digestedConverter;
  // A second name of the column's converter, the one its readers know it by (the same instance).
  std::string converterAccessor;
  bool nullable = false;
  std::string defaultKind = "none", defaultSql;
  std::optional<bool> requiredOnInsert;
  // A text the partial row's insert sets present (the column's default written explicitly).
  std::optional<std::string> insertValue;
  std::string refTable, refColumn, referenceName;

  bool hasConverter() const { return !converter.empty(); }
  bool isFk() const { return !refTable.empty(); }
};

struct Entity {
  std::string file;  // SQL name (file stem)
  std::string sqlName;
  bool isView = false;
  std::string definition, row, extends, query;
  bool companion = true, manager = false, logged = true, withoutRowId = false, copyWith = false;
  std::vector<std::string> includes;
  std::string rowJson;  // a hand-written function that gives the row's JSON, where its form is not the rule
  std::vector<Column> columns;
  std::vector<std::string> primaryKey, constraints, customIndexes;

  bool endsWithView() const { return definition.size() > 4 && definition.compare(definition.size() - 4, 4, "View") == 0; }
  // A view's class is its definition and "View" (a definition that already ends so is taken as it is).
  std::string tableClass() const { return isView ? (endsWithView() ? definition : definition + "View") : definition + "Table"; }
  std::string companionClass() const { return definition + "Companion"; }
  std::string managerClass() const { return tableClass() + "TableManager"; }
  std::string composerClass() const { return tableClass() + "FilterComposer"; }
  std::string getter() const {
    return lowerFirst(isView && endsWithView() ? definition.substr(0, definition.size() - 4) : definition);
  }
  bool required(const Column& c) const {
    if (c.requiredOnInsert) return *c.requiredOnInsert;
    bool singleKey = primaryKey.size() == 1 && primaryKey[0] == c.name;
    return !c.nullable && c.defaultKind == "none" && !singleKey;
  }
};

std::string str(const ordered_json& j, const char* key, const std::string& fallback = "") {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return fallback;
  if (!it->is_string()) throw GenError(std::string("\"") + key + "\" must be text");
  return it->get<std::string>();
}

bool flag(const ordered_json& j, const char* key, bool fallback) {
  auto it = j.find(key);
  if (it == j.end()) return fallback;
  if (!it->is_boolean()) throw GenError(std::string("\"") + key + "\" must be true or false");
  return it->get<bool>();
}

std::vector<std::string> strings(const ordered_json& j, const char* key) {
  std::vector<std::string> out;
  auto it = j.find(key);
  if (it == j.end()) return out;
  if (!it->is_array()) throw GenError(std::string("\"") + key + "\" must be a list");
  for (const auto& e : *it) out.push_back(e.get<std::string>());
  return out;
}

ordered_json readJson(const fs::path& p) {
  std::ifstream in(p);
  if (!in) throw GenError("cannot read " + p.string());
  try {
    return ordered_json::parse(in);
  } catch (const std::exception& e) {
    throw GenError(p.string() + ": " + e.what());
  }
}

Entity parseEntity(const fs::path& p) {
  ordered_json j = readJson(p);
  Entity e;
  e.file = p.stem().string();
  if (j.contains("view")) {
    e.isView = true;
    e.sqlName = str(j, "view");
    e.query = str(j, "query");
    e.extends = str(j, "extends");
    e.companion = false;
    e.logged = false;
  } else {
    e.sqlName = str(j, "table");
    e.companion = flag(j, "companion", true);
    e.manager = flag(j, "manager", false);
    e.logged = flag(j, "logged", true);
    e.withoutRowId = flag(j, "withoutRowId", false);
  }
  if (e.sqlName != e.file) throw GenError(p.string() + ": the file must be named after its SQL name");
  e.definition = str(j, "definition");
  e.row = str(j, "row");
  if (e.definition.empty() || e.row.empty()) throw GenError(p.string() + ": \"definition\" and \"row\" are required");
  e.copyWith = flag(j, "copyWith", false);
  e.includes = strings(j, "includes");
  e.rowJson = str(j, "rowJson");
  e.primaryKey = strings(j, "primaryKey");
  e.constraints = strings(j, "constraints");
  e.customIndexes = strings(j, "customIndexes");
  static const std::set<std::string> types = {"Tsid", "int64", "double", "bool", "string", "bytes",
                                              "DateTime", "enum", "json", "custom"};
  for (const auto& cj : j.at("columns")) {
    Column c;
    c.name = str(cj, "name");
    c.field = str(cj, "field", lowerCamel(c.name));
    c.sql = str(cj, "sql");
    c.type = str(cj, "type");
    c.cppType = str(cj, "cppType");
    c.converter = str(cj, "converter");
    c.constraint = str(cj, "constraint");
    c.digestedConverter = str(cj, "digestedConverter");
    c.converterAccessor = str(cj, "converterName");
    if (!c.converterAccessor.empty() && c.converter.empty()) {
      throw GenError(p.string() + ": column " + c.name + " names a converter but has none");
    }
    c.nullable = flag(cj, "nullable", false);
    if (!types.count(c.type)) throw GenError(p.string() + ": column " + c.name + " has the unknown type " + c.type);
    if ((c.type == "enum" || c.type == "json" || c.type == "custom") && c.cppType.empty()) {
      throw GenError(p.string() + ": column " + c.name + " needs \"cppType\"");
    }
    if (c.type == "custom" && c.converter.empty()) {
      throw GenError(p.string() + ": custom column " + c.name + " needs \"converter\"");
    }
    if (cj.contains("default") && !cj["default"].is_null()) {
      const auto& d = cj["default"];
      if (d.contains("expr")) {
        c.defaultKind = "expression";
        c.defaultSql = d["expr"].get<std::string>();
      } else if (d.contains("const")) {
        c.defaultKind = "constant";
        c.defaultSql = d["const"].get<std::string>();
      } else {
        throw GenError(p.string() + ": column " + c.name + ": \"default\" needs \"expr\" or \"const\"");
      }
    }
    if (cj.contains("requiredOnInsert")) c.requiredOnInsert = cj["requiredOnInsert"].get<bool>();
    if (cj.contains("insertValue")) {
      if (c.type != "string") throw GenError(p.string() + ": column " + c.name + ": \"insertValue\" needs a string column");
      c.insertValue = cj["insertValue"].get<std::string>();
    }
    if (cj.contains("references") && !cj["references"].is_null()) {
      c.refTable = str(cj["references"], "table");
      c.refColumn = str(cj["references"], "column", "id");
      c.referenceName = str(cj["references"], "referenceName");
    }
    e.columns.push_back(c);
  }
  if (e.columns.empty()) throw GenError(p.string() + ": no columns");
  for (const auto& k : e.primaryKey) {
    if (std::none_of(e.columns.begin(), e.columns.end(), [&](const Column& c) { return c.name == k; })) {
      throw GenError(p.string() + ": key column " + k + " is not a column");
    }
  }
  return e;
}

EnumDesc parseEnum(const fs::path& p, const std::string& ns) {
  ordered_json j = readJson(p);
  EnumDesc e;
  e.file = p.stem().string();
  e.display = str(j, "name");
  e.external = str(j, "external");
  e.name = str(j, "cppType", e.external.empty() ? ns + "::" + e.display : e.display);
  e.values = strings(j, "values");
  if (e.values.empty()) throw GenError(p.string() + ": an enum needs values");
  ordered_json stored = j.value("stored", ordered_json::object());
  for (const auto& v : e.values) {
    e.stored.push_back(stored.contains(v) ? stored[v].get<std::string>() : constantCase(v));
  }
  return e;
}

// ---- per-column code ----------------------------------------------------------------------------------

struct Gen {
  std::string ns, prefix;
  std::map<std::string, Entity> entities;  // by SQL name
  std::map<std::string, EnumDesc> enums;   // by C++ name (as written in descriptions)

  std::string baseType(const Column& c) const {
    if (c.type == "Tsid") return "::veltra::platform::tsid::Tsid";
    if (c.type == "int64") return "std::int64_t";
    if (c.type == "double") return "double";
    if (c.type == "bool") return "bool";
    if (c.type == "string") return "std::string";
    if (c.type == "bytes") return "::veltra::platform::sql::Blob";
    if (c.type == "DateTime") return "::veltra::core::DateTime";
    return c.cppType;
  }
  std::string fieldType(const Column& c) const {
    return c.nullable ? "std::optional<" + baseType(c) + ">" : baseType(c);
  }
  std::string converterType(const Column& c) const {
    if (c.converter == "TsidTypeConverter") return "::veltra::persistence::TsidTypeConverter";
    if (c.converter == "DateTimeConverter") return "::veltra::persistence::DateTimeConverter";
    if (c.converter == "EnumConverter") return "::veltra::persistence::EnumConverter<" + c.cppType + ">";
    if (c.converter == "DigestedJsonbConverter") {
      return "::veltra::persistence::DigestedJsonbConverter<" + c.cppType + ">";
    }
    return c.converter;
  }
  std::string converterName(const Column& c) const { return "converter" + c.field; }
  // The converter object of a column, qualified by the table class.
  std::string conv(const Entity& e, const Column& c) const { return e.tableClass() + "::" + converterName(c) + "()"; }

  // The SQL value of a non-null `v` of the column's base type.
  std::string toSql(const Entity& e, const Column& c, const std::string& v) const {
    if (c.hasConverter()) return conv(e, c) + ".toSql(" + v + ")";
    if (c.type == "Tsid") return "::veltra::platform::sql::SqlValue(" + v + ".toLong())";
    if (c.type == "bool") return "::veltra::platform::sql::SqlValue(std::int64_t{" + v + " ? 1 : 0})";
    if (c.type == "int64") return "::veltra::platform::sql::SqlValue(std::int64_t{" + v + "})";
    if (c.type == "double") return "::veltra::platform::sql::SqlValue(double{" + v + "})";
    // Without a converter a date-time is stored as whole seconds since the epoch, rounded down.
    if (c.type == "DateTime") return "::veltra::platform::sql::SqlValue(::veltra::persistence::toEpochSeconds(" + v + "))";
    if (c.type == "enum") return "::veltra::persistence::EnumConverter<" + c.cppType + ">{}.toSql(" + v + ")";
    if (c.type == "json") return "::veltra::persistence::DigestedJsonb::toSqlJson(" + v + ".toJson())";
    return "::veltra::platform::sql::SqlValue(" + v + ")";
  }
  // The base-type value of a non-null SQL value `s`.
  std::string fromSql(const Entity& e, const Column& c, const std::string& s) const {
    std::string what = lit(c.name);
    // A model's own JSON reader, straight: no call through the converter's function object, no copy of the value.
    if (c.converter == "DigestedJsonbConverter" && c.digestedConverter.empty()) {
      return "::veltra::persistence::modelFromStoredJson<" + c.cppType + ">(" + s + ")";
    }
    if (c.hasConverter()) return conv(e, c) + ".fromSql(" + s + ")";
    if (c.type == "Tsid") return "::veltra::platform::tsid::Tsid(::veltra::platform::sql::asInt(" + s + ", " + what + "))";
    if (c.type == "bool") return "(::veltra::platform::sql::asInt(" + s + ", " + what + ") != 0)";
    if (c.type == "int64") return "::veltra::platform::sql::asInt(" + s + ", " + what + ")";
    if (c.type == "double") return "::veltra::platform::sql::asDouble(" + s + ", " + what + ")";
    if (c.type == "string") return "::veltra::platform::sql::asString(" + s + ", " + what + ")";
    if (c.type == "bytes") return "::veltra::platform::sql::asBlob(" + s + ", " + what + ")";
    if (c.type == "DateTime") {
      return "::veltra::persistence::fromEpochSeconds(::veltra::platform::sql::asInt(" + s + ", " + what + "))";
    }
    if (c.type == "enum") return "::veltra::persistence::EnumConverter<" + c.cppType + ">{}.fromSql(" + s + ")";
    if (c.type == "json") {
      return c.cppType + "::fromJson(::veltra::persistence::DigestedJsonb::extractValueOrOriginal("
                         "::veltra::persistence::DigestedJsonb::fromSqlJson(" + s + ")))";
    }
    throw GenError("no conversion for " + c.name);
  }
  // The row JSON of a non-null value.
  std::string toJson(const Entity& e, const Column& c, const std::string& v) const {
    if (c.type == "Tsid") return "::veltra::persistence::Json(" + v + ".toLong())";
    if (c.type == "DateTime") return "::veltra::persistence::Json(::veltra::persistence::toMillis(" + v + "))";
    if (c.type == "enum") return "::veltra::persistence::EnumConverter<" + c.cppType + ">{}.toJson(" + v + ")";
    if (c.type == "json") {
      if (c.hasConverter()) return conv(e, c) + ".toJson(" + v + ")";
      return "::veltra::persistence::DigestedJsonb::wrapWithDigest(" + v + ".toJson())";
    }
    if (c.type == "custom") return conv(e, c) + ".toJson(" + v + ")";
    if (c.type == "bytes") return "::veltra::persistence::bytesJson(" + v + ")";
    return "::veltra::persistence::Json(" + v + ")";
  }
  std::string text(const Column& c, const std::string& v) const {
    if (c.type == "Tsid") return v + ".toDecimal()";
    if (c.type == "DateTime") return "::veltra::persistence::dateTimeText(" + v + ")";
    if (c.type == "enum") return "::veltra::persistence::enumText(" + v + ")";
    if (c.type == "bool") return "std::string(" + v + " ? \"true\" : \"false\")";
    if (c.type == "int64") return "std::to_string(" + v + ")";
    if (c.type == "double") return "::veltra::persistence::doubleText(" + v + ")";
    if (c.type == "string") return v;
    if (c.type == "bytes") return "::veltra::persistence::bytesText(" + v + ")";
    return "::veltra::persistence::sqlText(" + v + "Sql)";  // json/custom: through the stored form
  }

  std::string entityHeader(const std::string& sqlName) const { return prefix + "/tables/" + sqlName + ".h"; }

  struct BackRef {
    const Entity* from;
    const Column* column;
    std::string getter;
  };
  // Columns of tables with managers that reference `e`, with the getter of each reference.
  std::vector<BackRef> backRefs(const Entity& e) const {
    std::vector<BackRef> out;
    for (const auto& [name, other] : entities) {
      if (!other.manager) continue;
      int n = 0;
      for (const auto& c : other.columns) n += c.refTable == e.sqlName;
      for (const auto& c : other.columns) {
        if (c.refTable != e.sqlName) continue;
        std::string getter = c.referenceName;
        if (getter.empty()) {
          std::string part;
          if (n > 1) {
            std::string base = c.name;
            for (const char* suffix : {"_property_id", "_id"}) {
              std::string sfx = suffix;
              if (base.size() > sfx.size() && base.compare(base.size() - sfx.size(), sfx.size(), sfx) == 0) {
                base = base.substr(0, base.size() - sfx.size());
                break;
              }
            }
            part = lowerCamel(base);
            part[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
          }
          getter = lowerFirst(other.definition) + part + "Refs";
        }
        out.push_back({&other, &c, getter});
      }
    }
    return out;
  }
  std::string referencesClass(const Entity& e) const { return e.tableClass() + "References"; }

  // ---- table header --------------------------------------------------------------------------------------
  std::string header(const Entity& e) const {
    std::ostringstream o;
    o << "#pragma once\n// Generated from " << e.file << ".json; do not edit.\n\n";
    o << "#include <cstdint>\n#include <functional>\n#include <memory>\n#include <optional>\n#include <string>\n#include <vector>\n\n";
    o << "#include \"veltra/persistence/database/table_support.h\"\n";
    std::set<std::string> enumIncludes;
    for (const auto& c : e.columns) {
      if (c.type == "enum") {
        auto it = enums.find(c.cppType);
        if (it == enums.end()) throw GenError(e.file + ": column " + c.name + " names the undeclared enum " + c.cppType);
        enumIncludes.insert(prefix + "/enums/" + it->second.file + ".h");
      }
    }
    for (const auto& i : enumIncludes) o << "#include \"" << i << "\"\n";
    for (const auto& i : e.includes) o << "#include \"" << i << "\"\n";
    if (!e.extends.empty()) o << "#include \"" << entityHeader(e.extends) << "\"\n";
    o << "\nnamespace " << ns << " {\n\n";
    std::set<std::string> fwd;
    for (const auto& c : e.columns) {
      if (c.isFk() && entities.count(c.refTable)) fwd.insert(entities.at(c.refTable).composerClass());
    }
    if (e.manager) {
      for (const auto& b : backRefs(e)) fwd.insert(b.from->managerClass());
    }
    for (const auto& f : fwd) o << "class " << f << ";\n";
    if (e.companion) o << "struct " << e.companionClass() << ";\n";
    o << "class " << e.tableClass() << ";\n\n";

    // Row type.
    std::string base;
    const Entity* parent = nullptr;
    if (!e.extends.empty()) {
      auto it = entities.find(e.extends);
      if (it == entities.end()) throw GenError(e.file + ": extends the unknown table " + e.extends);
      parent = &it->second;
      base = " : " + parent->row;
    }
    o << "struct " << e.row << base << " {\n";
    for (const auto& c : e.columns) {
      if (parent && std::any_of(parent->columns.begin(), parent->columns.end(),
                                [&](const Column& pc) { return pc.field == c.field; })) {
        continue;
      }
      o << "  " << fieldType(c) << " " << ident(c.field) << "{};\n";
    }
    o << "\n  // Column name -> value to bind; with nullToAbsent a null field is left out.\n";
    o << "  ::veltra::platform::sql::ColumnValues toColumns(bool nullToAbsent = true) const;\n";
    o << "  ::veltra::persistence::Json toJson() const;\n";
    o << "  std::string toString() const;\n";
    o << "  std::size_t hashValue() const;\n";
    if (e.companion) o << "  " << e.companionClass() << " toCompanion(bool nullToAbsent = true) const;\n";
    if (e.copyWith) {
      o << "  " << e.row << " copyWith(";
      for (std::size_t i = 0; i < e.columns.size(); ++i) {
        const auto& c = e.columns[i];
        o << (i ? ", " : "") << "::veltra::platform::sql::Value<" << fieldType(c) << "> " << ident(c.field) << " = {}";
      }
      o << ") const;\n";
    }
    o << "  friend bool operator==(const " << e.row << "&, const " << e.row << "&);\n";
    o << "};\n\n";

    // Partial-row type.
    if (e.companion) {
      o << "struct " << e.companionClass() << " {\n";
      for (const auto& c : e.columns) {
        o << "  ::veltra::platform::sql::Value<" << fieldType(c) << "> " << ident(c.field) << "{};\n";
      }
      o << "\n  // Required columns as arguments; every other field absent.\n  static " << e.companionClass()
        << " insert(";
      bool first = true;
      for (const auto& c : e.columns) {
        if (!e.required(c)) continue;
        o << (first ? "" : ", ") << fieldType(c) << " " << ident(c.field);
        first = false;
      }
      o << ");\n";
      o << "  // The present fields only; a present null binds NULL.\n";
      o << "  ::veltra::platform::sql::ColumnValues toColumns() const;\n";
      o << "  std::string toString() const;\n";
      o << "  friend bool operator==(const " << e.companionClass() << "&, const " << e.companionClass()
        << "&) = default;\n";
      o << "};\n\n";
    }

    // Table class.
    o << "class " << e.tableClass() << " : public ::veltra::platform::sql::TableInfo {\n public:\n";
    o << "  using RowType = " << e.row << ";\n";
    o << "  static constexpr const char* kSqlName = " << lit(e.sqlName) << ";\n";
    o << "  explicit " << e.tableClass() << "(std::optional<std::string> alias = std::nullopt);\n";
    o << "  static const ::veltra::platform::sql::TableLayout& tableLayout();\n";
    o << "  std::shared_ptr<" << e.tableClass() << "> createAlias(std::string alias) const;\n";
    o << "  // Reads a result row; columns are looked up under tablePrefix + \".\" when a prefix is given.\n";
    o << "  " << e.row << " map(const ::veltra::platform::sql::Row& row, const std::string& tablePrefix = {}) const;\n";
    o << "  std::vector<" << e.row << "> mapAll(const std::vector<::veltra::platform::sql::Row>& rows) const;\n";
    o << "  // map() of `table` as a function value, for the queries that keep one: compiled here, not in every query.\n";
    o << "  static std::function<" << e.row << "(const ::veltra::platform::sql::Row&)> rowMapper(std::shared_ptr<const "
      << e.tableClass() << "> table);\n";
    o << "  std::vector<" << e.row << "> selectAll(::veltra::platform::sql::QueryExecutor& executor) const;\n";
    if (!e.isView) {
      o << "  void validateIntegrity(const " << e.row << "& row, bool isInserting = false) const;\n";
      if (e.companion) {
        o << "  void validateIntegrity(const " << e.companionClass() << "& values, bool isInserting = false) const;\n";
        o << "  std::int64_t insert(::veltra::platform::sql::QueryExecutor& executor, const " << e.companionClass()
          << "& values,\n      ::veltra::platform::sql::InsertMode mode = ::veltra::platform::sql::InsertMode::insert) "
             "const;\n";
        o << "  " << e.row << " insertReturning(::veltra::platform::sql::QueryExecutor& executor, const "
          << e.companionClass()
          << "& values,\n      ::veltra::platform::sql::InsertMode mode = ::veltra::platform::sql::InsertMode::insert) "
             "const;\n";
      }
      o << "  std::int64_t insertRow(::veltra::platform::sql::QueryExecutor& executor, const " << e.row
        << "& row,\n      ::veltra::platform::sql::InsertMode mode = ::veltra::platform::sql::InsertMode::insert) "
           "const;\n";
      o << "  // Replaces the stored row with the same key; null fields clear the stored value.\n";
      o << "  bool replace(::veltra::platform::sql::QueryExecutor& executor, const " << e.row << "& row) const;\n";
      o << "  static const std::vector<std::string>& customIndexes();\n";
    }
    for (const auto& c : e.columns) {
      if (c.hasConverter()) o << "  static const " << converterType(c) << "& " << converterName(c) << "();\n";
      if (!c.converterAccessor.empty()) {
        o << "  static const " << converterType(c) << "& " << c.converterAccessor << "() { return " << converterName(c)
          << "(); }\n";
      }
    }
    o << "};\n\n";

    // Filter composer.
    o << "class " << e.composerClass() << " {\n public:\n";
    o << "  explicit " << e.composerClass() << "(::veltra::platform::sql::ComposerState state) : state_(std::move(state)) {}\n";
    for (const auto& c : e.columns) {
      o << "  ::veltra::platform::sql::ColumnFilters<" << baseType(c) << "> " << ident(c.field)
        << (c.isFk() && entities.count(c.refTable) ? "Column" : "") << "() const;\n";
      if (c.isFk() && entities.count(c.refTable)) {
        o << "  // Navigation to the referenced row (joined under its alias).\n";
        o << "  " << entities.at(c.refTable).composerClass() << " " << ident(c.field) << "() const;\n";
      }
    }
    o << "  const ::veltra::platform::sql::ComposerState& state() const { return state_; }\n\n private:\n";
    o << "  ::veltra::platform::sql::ComposerState state_;\n};\n\n";

    // Manager.
    if (e.manager) {
      std::string m = e.managerClass();
      std::string refs = referencesClass(e);
      o << "// The backward references of one fetched row: managers over the tables that point at it.\n";
      o << "class " << refs << " {\n public:\n";
      o << "  " << refs << "(std::shared_ptr<::veltra::platform::sql::QueryExecutor> executor, ::veltra::platform::sql::Row row)\n"
        << "      : executor_(std::move(executor)), row_(std::move(row)) {}\n";
      for (const auto& b : backRefs(e)) o << "  " << b.from->managerClass() << " " << ident(b.getter) << "() const;\n";
      o << "  const ::veltra::platform::sql::Row& row() const { return row_; }\n\n private:\n";
      o << "  std::shared_ptr<::veltra::platform::sql::QueryExecutor> executor_;\n  ::veltra::platform::sql::Row row_;\n};\n\n";
      o << "class " << m << " {\n public:\n";
      o << "  " << m << "(std::shared_ptr<::veltra::platform::sql::QueryExecutor> executor,\n      std::shared_ptr<const "
        << e.tableClass() << "> table);\n";
      o << "  // A new manager whose condition is this one's AND the one built by `f`.\n";
      o << "  " << m << " filter(const std::function<::veltra::platform::sql::Expression(const " << e.composerClass()
        << "&)>& f) const;\n";
      o << "  // A new manager whose condition is this one's AND `condition` (SQL of ours with bound arguments).\n";
      o << "  " << m << " filterWhere(::veltra::platform::sql::Expression condition) const;\n";
      o << "  " << m << " distinct(bool on = true) const;\n";
      o << "  // Each row with its backward references.\n";
      o << "  std::vector<std::pair<" << e.row << ", " << referencesClass(e) << ">> getWithReferences() const;\n";
      o << "  std::vector<" << e.row << "> get() const;\n";
      o << "  " << e.row << " getSingle() const;\n";
      o << "  std::optional<" << e.row << "> getSingleOrNull() const;\n";
      o << "  bool exists() const;\n";
      if (e.companion) {
        o << "  int update(const " << e.companionClass() << "& values) const;\n";
        o << "  std::int64_t create(const " << e.companionClass() << "& values) const;\n";
      }
      o << "  int delete_() const;\n";
      o << "  const ::veltra::platform::sql::TableManagerCore& core() const { return core_; }\n\n private:\n";
      o << "  explicit " << m << "(::veltra::platform::sql::TableManagerCore core, std::shared_ptr<const "
        << e.tableClass() << "> table)\n      : core_(std::move(core)), table_(std::move(table)) {}\n";
      o << "  ::veltra::platform::sql::TableManagerCore core_;\n";
      o << "  std::shared_ptr<const " << e.tableClass() << "> table_;\n};\n\n";
    }
    o << "}  // namespace " << ns << "\n\n";
    o << "template <>\nstruct std::hash<" << ns << "::" << e.row << "> {\n  std::size_t operator()(const " << ns
      << "::" << e.row << "& r) const noexcept { return r.hashValue(); }\n};\n\n";
    // The members of a list of rows that its users call most are compiled once, in the table's source.
    o << rowListMembers("extern template", ns + "::" + e.row);
    return o.str();
  }

  // Explicit instantiations (declarations or definitions, as `how` says) of the members of std::vector<row> that
  // the access objects and their users call most. Not the whole class: every other member would be compiled too.
  static std::string rowListMembers(const std::string& how, const std::string& row) {
    std::string v = "std::vector<" + row + ">";
    std::ostringstream o;
    o << how << " " << v << "::vector(const " << v << "&);\n";
    o << how << " " << v << "::~vector();\n";
    o << how << " void " << v << "::reserve(std::size_t);\n";
    o << how << " void " << v << "::push_back(const " << row << "&);\n";
    o << how << " void " << v << "::push_back(" << row << "&&);\n";
    o << how << " " << row << "& " << v << "::emplace_back<" << row << ">(" << row << "&&);\n";
    return o.str();
  }

  // ---- table source ---------------------------------------------------------------------------------------
  std::string source(const Entity& e) const {
    std::ostringstream o;
    o << "// Generated from " << e.file << ".json; do not edit.\n";
    o << "#include \"" << entityHeader(e.file) << "\"\n\n#include <nlohmann/json.hpp>\n\n";
    o << "// Optimised builds of GCC 12 report impossible sizes for the inlined string copies below.\n"
      << "#if !defined(__clang__)\n#pragma GCC diagnostic ignored \"-Wstringop-overflow\"\n#endif\n\n";
    o << "#include \"veltra/platform/sql/checked_columns.h\"\n";
    o << "#include \"veltra/platform/sql/executor.h\"\n";
    o << "#include \"veltra/platform/sql/row_reader.h\"\n";
    o << "#include \"veltra/persistence/database/converters/stored_json.h\"\n";
    std::set<std::string> refs;
    for (const auto& c : e.columns) {
      if (c.isFk() && entities.count(c.refTable) && c.refTable != e.file) refs.insert(entityHeader(c.refTable));
    }
    if (e.manager) {
      for (const auto& b : backRefs(e)) {
        if (b.from->file != e.file) refs.insert(entityHeader(b.from->file));
      }
    }
    for (const auto& r : refs) o << "#include \"" << r << "\"\n";
    bool secondsDates = false;
    for (const auto& c : e.columns) secondsDates |= c.type == "DateTime" && !c.hasConverter();
    if (secondsDates) o << "#include \"veltra/persistence/database/converters/epoch_seconds.h\"\n";
    o << "\nnamespace " << ns << " {\n\n";
    std::string T = e.tableClass();
    namespace_local(o, e);

    // Converters.
    for (const auto& c : e.columns) {
      if (!c.hasConverter()) continue;
      o << "const " << converterType(c) << "& " << T << "::" << converterName(c) << "() {\n";
      if (c.converter == "DigestedJsonbConverter") {
        std::string make = c.digestedConverter.empty()
                               ? converterType(c) + "::ofModel()"
                               : c.digestedConverter;
        o << "  static const " << converterType(c) << " instance = " << make << ";\n";
      } else {
        o << "  static const " << converterType(c) << " instance{};\n";
      }
      o << "  return instance;\n}\n\n";
    }

    // Layout.
    o << "const ::veltra::platform::sql::TableLayout& " << T << "::tableLayout() {\n";
    o << "  static const ::veltra::platform::sql::TableLayout layout{\n      " << lit(e.sqlName) << ",\n      {\n";
    for (const auto& c : e.columns) {
      std::string kind = c.defaultKind == "expression" ? "expression" : c.defaultKind == "constant" ? "constant" : "none";
      o << "          {" << lit(c.name) << ", " << lit(c.field) << ", " << lit(c.sql) << ", "
        << (c.nullable ? "true" : "false") << ", " << (e.required(c) ? "true" : "false")
        << ", ::veltra::platform::sql::DefaultKind::" << kind << ", " << lit(c.defaultSql) << ", " << lit(c.constraint)
        << ", " << (c.hasConverter() ? "true" : "false") << "},\n";
    }
    o << "      },\n      {";
    for (std::size_t i = 0; i < e.primaryKey.size(); ++i) o << (i ? ", " : "") << lit(e.primaryKey[i]);
    o << "},\n      {";
    for (std::size_t i = 0; i < e.constraints.size(); ++i) o << (i ? ", " : "") << lit(e.constraints[i]);
    o << "},\n      " << (e.withoutRowId ? "true" : "false") << ",\n      "
      << (e.isView ? lit(e.query) : std::string("nullptr")) << "};\n  return layout;\n}\n\n";

    o << T << "::" << T << "(std::optional<std::string> alias) : ::veltra::platform::sql::TableInfo(tableLayout(), std::move(alias)) {}\n\n";
    o << "std::shared_ptr<" << T << "> " << T << "::createAlias(std::string alias) const {\n  return std::make_shared<"
      << T << ">(std::move(alias));\n}\n\n";

    // Reader.
    o << e.row << " " << T << "::map(const ::veltra::platform::sql::Row& row, const std::string& tablePrefix) const {\n";
    o << "  const std::string p = tablePrefix.empty() ? std::string() : tablePrefix + \".\";\n";
    o << "  ::veltra::platform::sql::OrderedRowReader columns(row, p);\n";
    o << "  " << e.row << " r;\n";
    for (const auto& c : e.columns) {
      o << "  {\n    const auto& v = columns.next(" << lit(c.name) << ");\n";
      if (c.nullable) {
        o << "    if (!::veltra::platform::sql::isNull(v)) r." << ident(c.field) << " = " << fromSql(e, c, "v") << ";\n";
      } else {
        o << "    if (::veltra::platform::sql::isNull(v)) ::veltra::persistence::throwNullInRequiredColumn("
          << lit(e.sqlName) << ", " << lit(c.name) << ");\n";
        o << "    r." << ident(c.field) << " = " << fromSql(e, c, "v") << ";\n";
      }
      o << "  }\n";
    }
    o << "  return r;\n}\n\n";
    o << "std::vector<" << e.row << "> " << T << "::mapAll(const std::vector<::veltra::platform::sql::Row>& rows) const {\n"
      << "  std::vector<" << e.row << "> out;\n  out.reserve(rows.size());\n"
      << "  for (const auto& row : rows) out.push_back(map(row));\n  return out;\n}\n\n";
    o << "std::function<" << e.row << "(const ::veltra::platform::sql::Row&)> " << T << "::rowMapper(std::shared_ptr<const "
      << T << "> table) {\n  return [table = std::move(table)](const ::veltra::platform::sql::Row& row) { return table->map(row); };\n}\n\n";
    o << "std::vector<" << e.row << "> " << T << "::selectAll(::veltra::platform::sql::QueryExecutor& executor) const {\n"
      << "  return mapAll(executor.runSelect(\"SELECT * FROM \" + ::veltra::platform::sql::quoteIdentifier(actualTableName()) + \";\", {}));\n}\n\n";

    // Row members.
    std::string R = e.row;
    o << "::veltra::platform::sql::ColumnValues " << R << "::toColumns(bool nullToAbsent) const {\n";
    o << "  ::veltra::platform::sql::ColumnValues out;\n  (void)nullToAbsent;\n";
    for (const auto& c : e.columns) {
      std::string f = ident(c.field);
      if (c.nullable) {
        o << "  if (" << f << ") out.emplace_back(" << lit(c.name) << ", " << toSql(e, c, "(*" + f + ")") << ");\n";
        o << "  else if (!nullToAbsent) out.emplace_back(" << lit(c.name) << ", ::veltra::platform::sql::SqlValue());\n";
      } else {
        o << "  out.emplace_back(" << lit(c.name) << ", " << toSql(e, c, f) << ");\n";
      }
    }
    o << "  return out;\n}\n\n";

    if (!e.rowJson.empty()) {
      o << "::veltra::persistence::Json " << R << "::toJson() const { return " << e.rowJson << "(*this); }\n\n";
    } else {
      o << "::veltra::persistence::Json " << R << "::toJson() const {\n  ::veltra::persistence::Json j = ::veltra::persistence::Json::object();\n";
      for (const auto& c : e.columns) {
        std::string f = ident(c.field);
        if (c.nullable) {
          o << "  j[" << lit(c.field) << "] = " << f << " ? " << toJson(e, c, "(*" + f + ")") << " : ::veltra::persistence::Json(nullptr);\n";
        } else {
          o << "  j[" << lit(c.field) << "] = " << toJson(e, c, f) << ";\n";
        }
      }
      o << "  return j;\n}\n\n";
    }

    o << "std::string " << R << "::toString() const {\n  std::string s = " << lit(R + "(") << ";\n";
    for (std::size_t i = 0; i < e.columns.size(); ++i) {
      const auto& c = e.columns[i];
      std::string f = ident(c.field);
      bool viaSql = c.type == "json" || c.type == "custom";
      o << "  s += " << lit((i ? ", " : "") + c.field + ": ") << ";\n";
      if (c.nullable) {
        o << "  if (!" << f << ") {\n    s += \"null\";\n  } else {\n";
        if (viaSql) o << "    const auto " << f << "Sql = " << toSql(e, c, "(*" + f + ")") << ";\n";
        o << "    s += " << (viaSql ? text(c, f) : text(c, "(*" + f + ")")) << ";\n  }\n";
      } else {
        if (viaSql) o << "  {\n    const auto " << f << "Sql = " << toSql(e, c, f) << ";\n    s += " << text(c, f) << ";\n  }\n";
        else o << "  s += " << text(c, f) << ";\n";
      }
    }
    o << "  return s + \")\";\n}\n\n";

    o << "std::size_t " << R << "::hashValue() const { return ::veltra::persistence::hashColumns(toColumns(false)); }\n\n";

    o << "bool operator==(const " << R << "& a, const " << R << "& b) {\n  return true";
    for (const auto& c : e.columns) o << "\n      && a." << ident(c.field) << " == b." << ident(c.field);
    o << ";\n}\n\n";

    if (e.companion) {
      std::string C = e.companionClass();
      o << C << " " << R << "::toCompanion(bool nullToAbsent) const {\n  " << C << " c;\n  (void)nullToAbsent;\n";
      for (const auto& c : e.columns) {
        std::string f = ident(c.field);
        if (c.nullable) o << "  if (" << f << " || !nullToAbsent) c." << f << " = " << f << ";\n";
        else o << "  c." << f << " = " << f << ";\n";
      }
      o << "  return c;\n}\n\n";
    }
    if (e.copyWith) {
      o << R << " " << R << "::copyWith(";
      for (std::size_t i = 0; i < e.columns.size(); ++i) {
        const auto& c = e.columns[i];
        o << (i ? ", " : "") << "::veltra::platform::sql::Value<" << fieldType(c) << "> " << ident(c.field);
      }
      o << ") const {\n  " << R << " r = *this;\n";
      for (const auto& c : e.columns) {
        std::string f = ident(c.field);
        o << "  if (" << f << ".present()) r." << f << " = " << f << ".value();\n";
      }
      o << "  return r;\n}\n\n";
    }

    if (e.companion) {
      std::string C = e.companionClass();
      o << C << " " << C << "::insert(";
      bool first = true;
      for (const auto& c : e.columns) {
        if (!e.required(c)) continue;
        o << (first ? "" : ", ") << fieldType(c) << " " << ident(c.field);
        first = false;
      }
      o << ") {\n  " << C << " c;\n";
      for (const auto& c : e.columns) {
        if (e.required(c)) {
          o << "  c." << ident(c.field) << " = std::move(" << ident(c.field) << ");\n";
        } else if (c.insertValue) {
          o << "  c." << ident(c.field) << " = " << (c.nullable ? "std::optional<std::string>(" : "std::string(")
            << lit(*c.insertValue) << ");\n";
        }
      }
      o << "  return c;\n}\n\n";
      o << "::veltra::platform::sql::ColumnValues " << C << "::toColumns() const {\n  ::veltra::platform::sql::ColumnValues out;\n";
      for (const auto& c : e.columns) {
        std::string f = ident(c.field);
        if (c.nullable) {
          o << "  if (" << f << ".present()) out.emplace_back(" << lit(c.name) << ", " << f << ".value() ? "
            << toSql(e, c, "(*" + f + ".value())") << " : ::veltra::platform::sql::SqlValue());\n";
        } else {
          o << "  if (" << f << ".present()) out.emplace_back(" << lit(c.name) << ", " << toSql(e, c, f + ".value()") << ");\n";
        }
      }
      o << "  return out;\n}\n\n";
      o << "std::string " << C << "::toString() const {\n  std::string s = " << lit(C + "(") << ";\n";
      for (std::size_t i = 0; i < e.columns.size(); ++i) {
        const auto& c = e.columns[i];
        std::string f = ident(c.field);
        bool viaSql = c.type == "json" || c.type == "custom";
        o << "  s += " << lit((i ? ", " : "") + c.field + ": ") << ";\n";
        o << "  if (!" << f << ".present()) {\n    s += \"Value.absent()\";\n  } else {\n";
        std::string v = f + ".value()";
        if (c.nullable) {
          o << "    if (!" << v << ") {\n      s += \"Value(null)\";\n    } else {\n";
          if (viaSql) o << "      const auto " << f << "Sql = " << toSql(e, c, "(*" + v + ")") << ";\n";
          o << "      s += \"Value(\" + " << (viaSql ? text(c, f) : text(c, "(*" + v + ")")) << " + \")\";\n    }\n";
        } else {
          if (viaSql) o << "    const auto " << f << "Sql = " << toSql(e, c, v) << ";\n";
          o << "    s += \"Value(\" + " << (viaSql ? text(c, f) : text(c, v)) << " + \")\";\n";
        }
        o << "  }\n";
      }
      o << "  return s + \")\";\n}\n\n";
    }

    if (!e.isView) {
      o << "void " << T << "::validateIntegrity(const " << R << "& row, bool isInserting) const {\n"
        << "  ::veltra::platform::sql::checkColumns(*this, row.toColumns(true), isInserting, row);\n}\n\n";
      o << "std::int64_t " << T << "::insertRow(::veltra::platform::sql::QueryExecutor& executor, const " << R
        << "& row, ::veltra::platform::sql::InsertMode mode) const {\n  auto values = row.toColumns(true);\n"
        << "  ::veltra::platform::sql::checkColumns(*this, values, true, row);\n"
        << "  return ::veltra::platform::sql::insertValues(executor, *this, values, mode);\n}\n\n";
      o << "bool " << T << "::replace(::veltra::platform::sql::QueryExecutor& executor, const " << R << "& row) const {\n"
        << "  auto values = row.toColumns(false);\n"
        << "  ::veltra::platform::sql::checkColumns(*this, row.toColumns(true), true, row);\n"
        << "  return ::veltra::platform::sql::replaceRow(executor, *this, values);\n}\n\n";
      o << "const std::vector<std::string>& " << T << "::customIndexes() {\n  static const std::vector<std::string> indexes{";
      for (std::size_t i = 0; i < e.customIndexes.size(); ++i) o << (i ? ", " : "") << lit(e.customIndexes[i]);
      o << "};\n  return indexes;\n}\n\n";
      if (e.companion) {
        std::string C = e.companionClass();
        o << "void " << T << "::validateIntegrity(const " << C << "& values, bool isInserting) const {\n"
          << "  ::veltra::platform::sql::checkColumns(*this, values.toColumns(), isInserting, values);\n}\n\n";
        o << "std::int64_t " << T << "::insert(::veltra::platform::sql::QueryExecutor& executor, const " << C
          << "& values, ::veltra::platform::sql::InsertMode mode) const {\n  auto columns = values.toColumns();\n"
          << "  ::veltra::platform::sql::checkColumns(*this, columns, true, values);\n"
          << "  return ::veltra::platform::sql::insertValues(executor, *this, columns, mode);\n}\n\n";
        o << R << " " << T << "::insertReturning(::veltra::platform::sql::QueryExecutor& executor, const " << C
          << "& values, ::veltra::platform::sql::InsertMode mode) const {\n  auto columns = values.toColumns();\n"
          << "  ::veltra::platform::sql::checkColumns(*this, columns, true, values);\n"
          << "  return map(::veltra::platform::sql::insertValuesReturning(executor, *this, columns, mode));\n}\n\n";
      }
    }

    // Composer.
    std::string F = e.composerClass();
    for (const auto& c : e.columns) {
      bool nav = c.isFk() && entities.count(c.refTable);
      o << "::veltra::platform::sql::ColumnFilters<" << baseType(c) << "> " << F << "::" << ident(c.field)
        << (nav ? "Column" : "") << "() const {\n";
      o << "  return {state_.column(" << lit(c.name) << "), [](const " << baseType(c) << "& v) { return "
        << toSql(e, c, "v") << "; }};\n}\n\n";
      if (nav) {
        const Entity& ref = entities.at(c.refTable);
        o << ref.composerClass() << " " << F << "::" << ident(c.field) << "() const {\n";
        o << "  std::string alias = state_.navigate(" << lit(c.name) << ", " << lit(ref.sqlName) << ", "
          << lit(c.refColumn) << ");\n";
        o << "  return " << ref.composerClass() << "(::veltra::platform::sql::ComposerState{std::make_shared<"
          << ref.tableClass() << ">(alias), state_.joins});\n}\n\n";
      }
    }

    if (e.manager) {
      std::string M = e.managerClass();
      o << M << "::" << M << "(std::shared_ptr<::veltra::platform::sql::QueryExecutor> executor, std::shared_ptr<const "
        << T << "> table)\n    : core_(std::move(executor), table), table_(table) {}\n\n";
      o << M << " " << M << "::filter(const std::function<::veltra::platform::sql::Expression(const " << F
        << "&)>& f) const {\n  auto state = core_.composer();\n  " << F << " composer(state);\n"
        << "  auto condition = f(composer);\n  return " << M << "(core_.filtered(std::move(condition), *state.joins), table_);\n}\n\n";
      o << M << " " << M << "::distinct(bool on) const { return " << M << "(core_.distinct(on), table_); }\n\n";
      o << M << " " << M << "::filterWhere(::veltra::platform::sql::Expression condition) const {\n"
        << "  return " << M << "(core_.filtered(std::move(condition), {}), table_);\n}\n\n";
      std::string RC = referencesClass(e);
      o << "std::vector<std::pair<" << R << ", " << RC << ">> " << M << "::getWithReferences() const {\n"
        << "  std::vector<std::pair<" << R << ", " << RC << ">> out;\n"
        << "  for (auto& row : core_.select()) {\n    auto value = table_->map(row);\n"
        << "    out.emplace_back(std::move(value), " << RC << "(core_.executor(), std::move(row)));\n  }\n  return out;\n}\n\n";
      for (const auto& b : backRefs(e)) {
        const Entity& from = *b.from;
        o << from.managerClass() << " " << RC << "::" << ident(b.getter) << "() const {\n"
          << "  auto table = std::make_shared<" << from.tableClass() << ">();\n"
          << "  return " << from.managerClass() << "(executor_, table).filterWhere(::veltra::platform::sql::Expression{\n"
          << "      ::veltra::platform::sql::quoteIdentifier(" << lit(from.sqlName) << ") + \".\" + ::veltra::platform::sql::quoteIdentifier("
          << lit(b.column->name) << ") + \" = ?\", {row_.at(" << lit(b.column->refColumn) << ")}});\n}\n\n";
      }
      o << "std::vector<" << R << "> " << M << "::get() const { return table_->mapAll(core_.select()); }\n\n";
      o << R << " " << M << "::getSingle() const {\n  return table_->map(::veltra::platform::sql::singleRow(core_.distinct().select()));\n}\n\n";
      o << "std::optional<" << R << "> " << M << "::getSingleOrNull() const {\n  auto rows = core_.distinct().select();\n"
        << "  const auto* row = ::veltra::platform::sql::singleRowOrNull(rows);\n"
        << "  if (!row) return std::nullopt;\n  return table_->map(*row);\n}\n\n";
      o << "bool " << M << "::exists() const { return core_.exists(); }\n\n";
      if (e.companion) {
        std::string C = e.companionClass();
        o << "int " << M << "::update(const " << C << "& values) const {\n  auto columns = values.toColumns();\n"
          << "  ::veltra::platform::sql::checkColumns(*table_, columns, false, values);\n"
          << "  return core_.update(columns);\n}\n\n";
        o << "std::int64_t " << M << "::create(const " << C << "& values) const {\n  return table_->insert(*core_.executor(), values);\n}\n\n";
      }
      o << "int " << M << "::delete_() const { return core_.remove(); }\n\n";
    }
    o << "}  // namespace " << ns << "\n\n";
    o << rowListMembers("template", ns + "::" + e.row);
    return o.str();
  }

  void namespace_local(std::ostringstream&, const Entity&) const {}

  // ---- enums ----------------------------------------------------------------------------------------------
  std::string enumHeader(const EnumDesc& d) const {
    std::ostringstream o;
    o << "#pragma once\n// Generated from enums/" << d.file << ".json; do not edit.\n\n#include <vector>\n\n";
    o << "#include \"veltra/persistence/database/converters/enum_converters.h\"\n";
    if (!d.external.empty()) o << "#include \"" << d.external << "\"\n";
    if (d.external.empty()) {
      o << "\nnamespace " << ns << " {\n\nenum class " << d.display << " {";
      for (std::size_t i = 0; i < d.values.size(); ++i) o << (i ? ", " : " ") << ident(d.values[i]);
      o << " };\n\n}  // namespace " << ns << "\n";
    }
    std::string q = d.external.empty() ? ns + "::" + d.display : d.name;
    o << "\ntemplate <>\nstruct veltra::persistence::EnumTraits<" << q << "> {\n";
    o << "  static constexpr const char* typeName = " << lit(d.display) << ";\n";
    o << "  static const std::vector<" << q << ">& values();\n";
    o << "  static const char* name(" << q << " v);\n";
    o << "  static const char* stored(" << q << " v);\n};\n";
    return o.str();
  }

  std::string enumSource(const EnumDesc& d) const {
    std::string q = d.external.empty() ? ns + "::" + d.display : d.name;
    std::ostringstream o;
    o << "// Generated from enums/" << d.file << ".json; do not edit.\n#include \"" << prefix << "/enums/" << d.file
      << ".h\"\n\n";
    o << "const std::vector<" << q << ">& veltra::persistence::EnumTraits<" << q << ">::values() {\n";
    o << "  static const std::vector<" << q << "> all{";
    for (std::size_t i = 0; i < d.values.size(); ++i) o << (i ? ", " : "") << q << "::" << ident(d.values[i]);
    o << "};\n  return all;\n}\n\n";
    for (const char* which : {"name", "stored"}) {
      bool isName = std::string(which) == "name";
      o << "const char* veltra::persistence::EnumTraits<" << q << ">::" << which << "(" << q << " v) {\n  switch (v) {\n";
      for (std::size_t i = 0; i < d.values.size(); ++i) {
        o << "    case " << q << "::" << ident(d.values[i]) << ": return " << lit(isName ? d.values[i] : d.stored[i])
          << ";\n";
      }
      o << "  }\n  return \"\";\n}\n\n";
    }
    return o.str();
  }

  // ---- schema aggregate -----------------------------------------------------------------------------------
  std::string schemaHeader(const std::vector<std::string>& order) const {
    std::ostringstream o;
    o << "#pragma once\n// Generated from order.json; do not edit.\n\n#include <memory>\n#include <string>\n#include <vector>\n\n";
    o << "#include \"veltra/persistence/database/table_support.h\"\n\nnamespace " << ns << " {\n\n";
    for (const auto& n : order) {
      if (!entities.count(n)) continue;
      const auto& e = entities.at(n);
      o << "class " << e.tableClass() << ";\n";
      if (e.manager) o << "class " << e.managerClass() << ";\n";
    }
    o << "\n// Every name of the creation order, also those whose description is not there yet.\n";
    o << "const std::vector<std::string>& schemaEntityOrder();\n";
    o << "// The described entities, in the creation order.\n";
    o << "const std::vector<::veltra::persistence::SchemaEntityDescriptor>& generatedSchemaEntities();\n\n";
    o << "// One table or view object per entity, created on first use and kept.\nclass GeneratedTables {\n public:\n";
    for (const auto& n : order) {
      if (!entities.count(n)) continue;
      const auto& e = entities.at(n);
      o << "  std::shared_ptr<const " << e.tableClass() << "> " << ident(e.getter()) << "() const;\n";
    }
    o << "  // By SQL name; null for an unknown name.\n";
    o << "  std::shared_ptr<const ::veltra::platform::sql::TableInfo> byName(const std::string& sqlName) const;\n\n";
    o << " private:\n  mutable ::veltra::persistence::EntityCache cache_;\n};\n\n";
    o << "// A new query manager per call, over the executor given.\nclass GeneratedManagers {\n public:\n";
    o << "  GeneratedManagers(std::shared_ptr<::veltra::platform::sql::QueryExecutor> executor, const GeneratedTables& tables)\n"
      << "      : executor_(std::move(executor)), tables_(&tables) {}\n";
    for (const auto& n : order) {
      if (!entities.count(n) || !entities.at(n).manager) continue;
      const auto& e = entities.at(n);
      o << "  " << e.managerClass() << " " << ident(e.getter()) << "() const;\n";
    }
    o << "\n private:\n  std::shared_ptr<::veltra::platform::sql::QueryExecutor> executor_;\n  const GeneratedTables* tables_;\n};\n\n";
    o << "}  // namespace " << ns << "\n";
    return o.str();
  }

  std::string schemaSource(const std::vector<std::string>& order) const {
    std::ostringstream o;
    o << "// Generated from order.json; do not edit.\n#include \"" << prefix << "/tables/schema.h\"\n\n";
    for (const auto& n : order) {
      if (entities.count(n)) o << "#include \"" << entityHeader(n) << "\"\n";
    }
    o << "\nnamespace " << ns << " {\n\n";
    o << "const std::vector<std::string>& schemaEntityOrder() {\n  static const std::vector<std::string> order{\n";
    for (const auto& n : order) o << "      " << lit(n) << ",\n";
    o << "  };\n  return order;\n}\n\n";
    o << "const std::vector<::veltra::persistence::SchemaEntityDescriptor>& generatedSchemaEntities() {\n";
    o << "  static const std::vector<::veltra::persistence::SchemaEntityDescriptor> all{\n";
    for (const auto& n : order) {
      if (!entities.count(n)) continue;
      const auto& e = entities.at(n);
      o << "      {" << lit(e.sqlName) << ", " << lit(e.getter()) << ", " << lit(e.definition) << ", "
        << (e.isView ? "true" : "false") << ", " << (e.logged ? "true" : "false") << ", [] { return std::shared_ptr<::veltra::platform::sql::TableInfo>(std::make_shared<"
        << e.tableClass() << ">()); }, ";
      if (e.isView) {
        o << "nullptr";
      } else {
        o << "&" << e.tableClass() << "::customIndexes";
      }
      o << "},\n";
    }
    o << "  };\n  return all;\n}\n\n";
    for (const auto& n : order) {
      if (!entities.count(n)) continue;
      const auto& e = entities.at(n);
      o << "std::shared_ptr<const " << e.tableClass() << "> GeneratedTables::" << ident(e.getter()) << "() const {\n"
        << "  return std::static_pointer_cast<const " << e.tableClass() << ">(cache_.get(" << lit(e.sqlName)
        << ", [] { return std::shared_ptr<::veltra::platform::sql::TableInfo>(std::make_shared<" << e.tableClass()
        << ">()); }));\n}\n\n";
    }
    o << "std::shared_ptr<const ::veltra::platform::sql::TableInfo> GeneratedTables::byName(const std::string& sqlName) const {\n"
      << "  for (const auto& d : generatedSchemaEntities()) {\n    if (sqlName == d.sqlName) return cache_.get(d.sqlName, d.make);\n  }\n"
      << "  return nullptr;\n}\n\n";
    for (const auto& n : order) {
      if (!entities.count(n) || !entities.at(n).manager) continue;
      const auto& e = entities.at(n);
      o << e.managerClass() << " GeneratedManagers::" << ident(e.getter()) << "() const {\n  return " << e.managerClass()
        << "(executor_, tables_->" << ident(e.getter()) << "());\n}\n\n";
    }
    o << "}  // namespace " << ns << "\n";
    return o.str();
  }
};

void writeIfChanged(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  {
    std::ifstream in(p, std::ios::binary);
    if (in) {
      std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (old == content) {
        // Still touch it, so the build sees the output as newer than its inputs.
        fs::last_write_time(p, fs::file_time_type::clock::now());
        return;
      }
    }
  }
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw GenError("cannot write " + p.string());
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  for (const char* k : {"--schema", "--out", "--namespace", "--include-prefix"}) {
    if (!args.count(k)) {
      std::cerr << "usage: " << argv[0] << " --schema <dir> --out <dir> --namespace <ns> --include-prefix <prefix>\n";
      return 2;
    }
  }
  try {
    Gen g;
    g.ns = args["--namespace"];
    g.prefix = args["--include-prefix"];
    fs::path schema = args["--schema"], out = args["--out"];
    std::vector<std::string> order;
    if (fs::exists(schema / "order.json")) {
      for (const auto& n : readJson(schema / "order.json")) order.push_back(n.get<std::string>());
    }
    std::vector<fs::path> files;
    if (fs::exists(schema)) {
      for (const auto& f : fs::directory_iterator(schema)) {
        if (f.path().extension() == ".json" && f.path().stem() != "order") files.push_back(f.path());
      }
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      Entity e = parseEntity(f);
      g.entities.emplace(e.sqlName, e);
    }
    if (fs::exists(schema / "enums")) {
      std::vector<fs::path> enumFiles;
      for (const auto& f : fs::directory_iterator(schema / "enums")) {
        if (f.path().extension() == ".json") enumFiles.push_back(f.path());
      }
      std::sort(enumFiles.begin(), enumFiles.end());
      for (const auto& f : enumFiles) {
        EnumDesc d = parseEnum(f, g.ns);
        if (!g.enums.emplace(d.name, d).second) throw GenError("the enum " + d.name + " is declared twice");
        // Descriptions may name an enum of this namespace without its namespace.
        if (d.external.empty()) g.enums.emplace(d.display, d);
      }
    }
    for (const auto& [name, e] : g.entities) {
      if (std::find(order.begin(), order.end(), name) == order.end()) {
        throw GenError(name + ".json describes an entity that order.json does not list");
      }
      if (!e.extends.empty() && !g.entities.count(e.extends)) throw GenError(name + ": extends an unknown table");
    }
    for (const auto& [name, e] : g.entities) {
      writeIfChanged(out / "include" / g.prefix / "tables" / (name + ".h"), g.header(e));
      writeIfChanged(out / "src" / "tables" / (name + ".cpp"), g.source(e));
    }
    std::set<std::string> doneEnums;
    for (const auto& [name, d] : g.enums) {
      if (!doneEnums.insert(d.file).second) continue;
      writeIfChanged(out / "include" / g.prefix / "enums" / (d.file + ".h"), g.enumHeader(d));
      writeIfChanged(out / "src" / "enums" / (d.file + ".cpp"), g.enumSource(d));
    }
    writeIfChanged(out / "include" / g.prefix / "tables" / "schema.h", g.schemaHeader(order));
    writeIfChanged(out / "src" / "schema.cpp", g.schemaSource(order));
  } catch (const std::exception& e) {
    std::cerr << "table generator: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
