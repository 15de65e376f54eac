#include "veltra/document_manager/form_document/models/form_ui_configs.h"
#include "veltra/persistence/data_sources/column_bound.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "veltra/document_manager/utils/json_reading.h"

namespace veltra::document_manager {

namespace {

constexpr const char* kFormUiConfigs = "FormUiConfigs";
// The shared view padding, the fourth of the padding steps.
constexpr double kViewPadding = 16;

ElementContainerCellsConfig defaultCells() { return ElementContainerCellsConfig{14.0, 52, TextAlign::left}; }
ElementContainerHeadersConfig defaultHeaders() {
  return ElementContainerHeadersConfig{HeaderPosition::top, 16.0, false, false, false, TextAlign::left};
}
ElementContainerTitleConfig defaultTitle() {
  return ElementContainerTitleConfig{true, TextAlign::left, 18.0, false, false, false};
}

// An identifier key: its 64-bit number as signed decimal text, nothing else (no blanks, no other characters).
Tsid idKey(const JsonFields& f, std::string_view key, const std::string& text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    f.fail(key, "has a key that is not an identifier number: \"" + text + "\"");
  }
  try {
    return Tsid::fromDecimal(text);
  } catch (const platform::tsid::TsidError&) {
    f.fail(key, "has a key out of the identifier range: \"" + text + "\"");
  }
}

// The object under `key`; none when it is lenient and absent or null.
const Json* objectAt(const JsonFields& f, std::string_view key, bool lenient) {
  const Json* v = lenient ? f.optional(key) : &f.required(key);
  if (v && !v->is_object()) f.fail(key, "must be an object, not " + jsonKind(*v));
  return v;
}

template <class V, class Read>
OrderedMap<V> readMap(const JsonFields& f, std::string_view key, bool lenient, Read read) {
  OrderedMap<V> out;
  const Json* object = objectAt(f, key, lenient);
  if (!object) return out;
  for (auto it = object->begin(); it != object->end(); ++it) out.put(idKey(f, key, it.key()), read(it.value()));
  return out;
}

template <class Read>
auto readNested(const JsonFields& f, std::string_view key, bool lenient, Read read) {
  using V = decltype(read(std::declval<const Json&>()));
  return readMap<OrderedMap<V>>(f, key, lenient, [&](const Json& inner) {
    if (!inner.is_object()) f.fail(key, "must hold objects, not " + jsonKind(inner));
    if (auto fault = persistence::data_sources::storedColumnsFault(inner.size(), "a table")) f.fail(key, *fault);
    OrderedMap<V> columns;
    for (auto it = inner.begin(); it != inner.end(); ++it) columns.put(idKey(f, key, it.key()), read(it.value()));
    return columns;
  });
}

template <class V, class Write>
Json writeMap(const OrderedMap<V>& map, Write write) {
  Json out = Json::object();
  const auto& keys = map.keys();
  const auto& values = map.values();
  for (std::size_t i = 0; i < keys.size(); ++i) out[keys[i].toDecimal()] = write(values[i]);
  return out;
}

template <class V>
Json writeNested(const OrderedMap<OrderedMap<V>>& map) {
  return writeMap(map, [](const OrderedMap<V>& inner) { return writeMap(inner, [](const V& v) { return Json(v); }); });
}

template <class V>
void putAll(OrderedMap<V>& into, const OrderedMap<V>& from) {
  const auto& keys = from.keys();
  const auto& values = from.values();
  for (std::size_t i = 0; i < keys.size(); ++i) into.put(keys[i], values[i]);
}

template <class V>
OrderedMap<OrderedMap<V>> remapColumns(const OrderedMap<OrderedMap<V>>& map, const OrderedMap<Tsid>& ids) {
  OrderedMap<OrderedMap<V>> out;
  const auto& tables = map.keys();
  for (std::size_t t = 0; t < tables.size(); ++t) {
    const auto& inner = map.values()[t];
    OrderedMap<V> columns;
    for (std::size_t c = 0; c < inner.size(); ++c) {
      Tsid column = inner.keys()[c];
      const Tsid* renamed = ids.find(column);
      columns.put(renamed ? *renamed : column, inner.values()[c]);
    }
    out.put(tables[t], std::move(columns));
  }
  return out;
}

std::int64_t strictInteger(const JsonFields& f, std::string_view key, const Json& v) {
  if (!v.is_number_integer()) f.fail(key, "must hold integers, not " + jsonKind(v));
  return v.get<std::int64_t>();
}

std::int64_t truncated(const JsonFields& f, std::string_view key, const Json& v) {
  if (!v.is_number()) f.fail(key, "must hold numbers, not " + jsonKind(v));
  if (v.is_number_integer()) return v.get<std::int64_t>();
  double d = v.get<double>();
  if (!std::isfinite(d) || std::abs(d) >= 9.2e18) f.fail(key, "holds a number out of range");
  return static_cast<std::int64_t>(std::trunc(d));
}

template <class Style>
Style styleOf(const JsonFields& f, std::string_view key, const Json& v) {
  try {
    return Style::fromJson(v);
  } catch (const DocumentJsonError&) {
    throw;
  } catch (const std::exception& e) {
    f.fail(key, e.what());
  }
}

std::int64_t largest(const OrderedMap<std::int64_t>& map) {
  const auto& values = map.values();
  return values.empty() ? -1 : *std::max_element(values.begin(), values.end());
}

}  // namespace

std::int64_t formColumnWidth(const FormPath& path, std::size_t columnCount, persistence::Size pageSize) {
  const double p = kViewPadding;
  double width = pageSize.height - 2 * p - 3 - 2 * p;
  if (!path.isRoot()) {
    width = (width - 2 - (2 * p + 2) * static_cast<double>(path.ramificationIndex)) /
            static_cast<double>(std::max<std::size_t>(columnCount, 1));
  }
  return static_cast<std::int64_t>(std::trunc(width));
}

Json FormUiConfigs::toJson() const {
  Json out = Json::object();
  out["cells_config"] = writeMap(cellsConfig, [](const auto& c) { return c.toJson(); });
  out["headers_config"] = writeMap(headersConfig, [](const auto& c) { return c.toJson(); });
  out["title_config"] = writeMap(titleConfig, [](const auto& c) { return c.toJson(); });
  out["max_rows"] = writeMap(maxRows, [](std::int64_t v) { return Json(v); });
  out["table_listing"] =
      writeMap(tableListing, [](TableListing l) { return Json(l == TableListing::manual ? "manual" : "dynamic"); });
  out["columns_width"] = writeNested(columnsWidth);
  out["table_indexes"] = writeMap(tableIndexes, [](std::int64_t v) { return Json(v); });
  out["columns_indexes"] = writeNested(columnsIndexes);
  out["columns_label"] = writeNested(columnsLabel);
  out["structure"] = structure == persistence::StructureValue::adjustable ? "adjustable" : "fixed";
  out["orientation"] = orientation == OrientationValue::landscape ? "landscape" : "portrait";
  return out;
}

FormUiConfigs FormUiConfigs::fromJson(const Json& json) {
  checkNesting(json, kFormUiConfigs);
  JsonFields f(json, kFormUiConfigs);
  FormUiConfigs c;
  c.cellsConfig = readMap<ElementContainerCellsConfig>(
      f, "cells_config", false, [&](const Json& v) { return styleOf<ElementContainerCellsConfig>(f, "cells_config", v); });
  c.headersConfig = readMap<ElementContainerHeadersConfig>(f, "headers_config", false, [&](const Json& v) {
    return styleOf<ElementContainerHeadersConfig>(f, "headers_config", v);
  });
  c.titleConfig = readMap<ElementContainerTitleConfig>(
      f, "title_config", false, [&](const Json& v) { return styleOf<ElementContainerTitleConfig>(f, "title_config", v); });
  c.maxRows =
      readMap<std::int64_t>(f, "max_rows", false, [&](const Json& v) { return strictInteger(f, "max_rows", v); });
  c.tableListing = readMap<TableListing>(f, "table_listing", true, [&](const Json& v) {
    if (v == "dynamic") return TableListing::dynamic;
    if (v == "manual") return TableListing::manual;
    f.fail("table_listing", "holds a value that is not a listing: " + v.dump());
  });
  c.columnsWidth = readNested(f, "columns_width", false, [&](const Json& v) { return truncated(f, "columns_width", v); });
  c.tableIndexes =
      readMap<std::int64_t>(f, "table_indexes", false, [&](const Json& v) { return strictInteger(f, "table_indexes", v); });
  c.columnsIndexes =
      readNested(f, "columns_indexes", true, [&](const Json& v) { return strictInteger(f, "columns_indexes", v); });
  c.columnsLabel = readNested(f, "columns_label", true, [&](const Json& v) {
    if (!v.is_string()) f.fail("columns_label", "must hold texts, not " + jsonKind(v));
    return v.get<std::string>();
  });
  std::string structure = f.text("structure");
  if (structure == "fixed") {
    c.structure = persistence::StructureValue::fixed;
  } else if (structure == "adjustable") {
    c.structure = persistence::StructureValue::adjustable;
  } else {
    f.fail("structure", "is not a structure: \"" + structure + "\"");
  }
  std::string orientation = f.text("orientation");
  if (orientation == "landscape") {
    c.orientation = OrientationValue::landscape;
  } else if (orientation == "portrait") {
    c.orientation = OrientationValue::portrait;
  } else {
    f.fail("orientation", "is not an orientation: \"" + orientation + "\"");
  }
  return c;
}

FormUiConfigs FormUiConfigs::defaultValue(const FormPathColumns& tables, persistence::Size pageSize) {
  FormUiConfigs c;
  std::int64_t index = 0;
  for (const auto& [path, columns] : tables) {
    Tsid table = path.tableId();
    c.cellsConfig.put(table, defaultCells());
    c.headersConfig.put(table, defaultHeaders());
    c.titleConfig.put(table, defaultTitle());
    c.maxRows.put(table, kDefaultMaxRows);
    c.tableListing.put(table, TableListing::dynamic);
    c.tableIndexes.put(table, index++);
    std::int64_t width = formColumnWidth(path, columns.size(), pageSize);
    OrderedMap<std::int64_t> widths, indexes;
    std::int64_t position = 0;
    for (const auto& column : columns) {
      widths.put(column->id, width);
      indexes.put(column->id, position++);
    }
    c.columnsWidth.put(table, std::move(widths));
    c.columnsIndexes.put(table, std::move(indexes));
  }
  c.structure = persistence::StructureValue::fixed;
  c.orientation = OrientationValue::portrait;
  return c;
}

FormUiConfigs FormUiConfigs::updateForNewColumns(const std::optional<FormUiConfigs>& configs,
                                                 const FormPathColumns& tables, persistence::Size pageSize) {
  if (!configs) return defaultValue(tables, pageSize);
  const FormUiConfigs& old = *configs;
  FormUiConfigs c;
  std::int64_t nextIndex = largest(old.tableIndexes) + 1;
  for (const auto& entry : tables) {
    Tsid table = entry.first.tableId();
    if (c.tableIndexes.contains(table)) continue;
    const auto* cells = old.cellsConfig.find(table);
    const auto* headers = old.headersConfig.find(table);
    const auto* title = old.titleConfig.find(table);
    const auto* rows = old.maxRows.find(table);
    const auto* listing = old.tableListing.find(table);
    const auto* index = old.tableIndexes.find(table);
    c.cellsConfig.put(table, cells ? *cells : defaultCells());
    c.headersConfig.put(table, headers ? *headers : defaultHeaders());
    c.titleConfig.put(table, title ? *title : defaultTitle());
    c.maxRows.put(table, rows ? *rows : kDefaultMaxRows);
    c.tableListing.put(table, listing ? *listing : TableListing::dynamic);
    c.tableIndexes.put(table, index ? *index : nextIndex++);
  }
  static const OrderedMap<std::int64_t> kNoColumns;
  for (const auto& [path, columns] : tables) {
    Tsid table = path.tableId();
    const auto* oldWidths = old.columnsWidth.find(table);
    const auto* oldIndexesFound = old.columnsIndexes.find(table);
    const auto& oldIndexes = oldIndexesFound ? *oldIndexesFound : kNoColumns;
    const auto* oldLabels = old.columnsLabel.find(table);
    std::int64_t width = formColumnWidth(path, columns.size(), pageSize);
    std::int64_t next = largest(oldIndexes) + 1;
    OrderedMap<std::int64_t> widths, indexes;
    OrderedMap<std::string> labels;
    for (const auto& column : columns) {
      const std::int64_t* kept = oldWidths ? oldWidths->find(column->id) : nullptr;
      widths.put(column->id, kept ? *kept : width);
      const std::int64_t* place = oldIndexes.find(column->id);
      indexes.put(column->id, place ? *place : next++);
      if (const std::string* label = oldLabels ? oldLabels->find(column->id) : nullptr) labels.put(column->id, *label);
    }
    c.columnsWidth.put(table, std::move(widths));
    c.columnsIndexes.put(table, std::move(indexes));
    c.columnsLabel.put(table, std::move(labels));
  }
  c.structure = old.structure;
  c.orientation = old.orientation;
  return c;
}

FormUiConfigs FormUiConfigs::mergeWith(const FormUiConfigs& other) const {
  FormUiConfigs c = *this;
  putAll(c.cellsConfig, other.cellsConfig);
  putAll(c.headersConfig, other.headersConfig);
  putAll(c.titleConfig, other.titleConfig);
  putAll(c.maxRows, other.maxRows);
  putAll(c.tableListing, other.tableListing);
  putAll(c.columnsWidth, other.columnsWidth);
  putAll(c.tableIndexes, other.tableIndexes);
  putAll(c.columnsIndexes, other.columnsIndexes);
  putAll(c.columnsLabel, other.columnsLabel);
  if (other.structure) c.structure = other.structure;
  if (other.orientation) c.orientation = other.orientation;
  return c;
}

FormUiConfigs FormUiConfigs::updateColumnsIds(const OrderedMap<Tsid>& ids) const {
  FormUiConfigs c = *this;
  c.columnsWidth = remapColumns(columnsWidth, ids);
  c.columnsIndexes = remapColumns(columnsIndexes, ids);
  c.columnsLabel = remapColumns(columnsLabel, ids);
  return c;
}

}  // namespace veltra::document_manager
