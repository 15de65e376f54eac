#include "veltra/persistence/models/documents/element_metadata.h"

#include <algorithm>

#include "veltra/persistence/database/converters/stored_json.h"
#include "veltra/persistence/models/json_model_reading.h"

namespace veltra::persistence {

using namespace json_model;

namespace {

constexpr std::string_view kModel = "ElementMetadata";

std::vector<Tsid> idList(const Json& list) {
  std::vector<Tsid> out;
  for (const auto& item : list) out.push_back(requireTsidText(&item));
  return out;
}

Json idListJson(const std::vector<Tsid>& ids) {
  Json out = Json::array();
  for (auto id : ids) out.push_back(id.toDecimal());
  return out;
}

std::optional<std::string> textOrNull(const Json& item) {
  if (item.is_null()) return std::nullopt;
  if (!item.is_string()) throw TypeError("expected a text or null, got " + kindName(item));
  return item.get<std::string>();
}

Json textOrNullJson(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

// Keys are the identifiers' decimal texts; entries whose value is null are dropped.
ElementMetadata::IdWidths idWidths(const Json& object) {
  ElementMetadata::IdWidths out;
  for (const auto& [key, value] : requireObjectValue(&object).items()) {
    if (value.is_null()) continue;
    if (!value.is_number()) throw TypeError("expected a number, got " + kindName(value));
    out.emplace_back(Tsid::fromDecimal(key), value.get<double>());
  }
  return out;
}

Json idWidthsJson(const ElementMetadata::IdWidths& widths) {
  Json out = Json::object();
  for (const auto& [id, width] : widths) out[id.toDecimal()] = width;
  return out;
}

std::string pastBound(const char* what, std::size_t count, std::size_t bound) {
  return "holds " + std::to_string(count) + " " + what + "; a table holds at most " + std::to_string(bound);
}

template <typename T, typename F>
Json optionalJson(const std::optional<T>& value, F&& write) {
  return value ? write(*value) : Json(nullptr);
}

}  // namespace

ElementMetadata::ElementMetadata() = default;
ElementMetadata::ElementMetadata(std::optional<JsonObject> metadata) : metadata(std::move(metadata)) {}
ElementMetadata::ElementMetadata(const ElementMetadata&) = default;
ElementMetadata::ElementMetadata(ElementMetadata&&) noexcept = default;
ElementMetadata& ElementMetadata::operator=(const ElementMetadata&) = default;
ElementMetadata& ElementMetadata::operator=(ElementMetadata&&) noexcept = default;
ElementMetadata::~ElementMetadata() = default;

std::optional<std::string> ElementMetadata::sizeFault(bool overDataView) const {
  const std::size_t maxRows = overDataView ? kMaxDataViewRows : kMaxRows;
  if (matrixIds) {
    if (matrixIds->size() > maxRows) return pastBound("rows", matrixIds->size(), maxRows);
    std::size_t longest = 0;
    for (const auto& row : *matrixIds) {
      if (row.size() > kMaxColumns) return pastBound("columns", row.size(), kMaxColumns);
      longest = std::max(longest, row.size());
    }
    // Cells measured as rows times the longest row, as the stored headers give them.
    const std::size_t cells = matrixIds->size() * longest;
    if (overDataView && cells > kMaxDataViewCells) return pastBound("cells", cells, kMaxDataViewCells);
  }
  if (columnIds && columnIds->size() > kMaxColumns) return pastBound("columns", columnIds->size(), kMaxColumns);
  for (const auto* widths : {&headersWidths, &headersProportions}) {
    if (*widths && (*widths)->size() > kMaxColumns) return pastBound("column widths", (*widths)->size(), kMaxColumns);
  }
  // A table over a data view keeps its rows' settings by row id; these lists hold only its entry row.
  if (rowsConfigs && rowsConfigs->size() > kMaxRows) return pastBound("row settings", rowsConfigs->size(), kMaxRows);
  if (cellsConfigs) {
    if (cellsConfigs->size() > kMaxRows) return pastBound("rows of cell settings", cellsConfigs->size(), kMaxRows);
    for (const auto& row : *cellsConfigs) {
      if (row.size() > kMaxColumns) return pastBound("cell settings in a row", row.size(), kMaxColumns);
    }
  }
  // Settings kept by a view's row or cell: at most one for each row or cell the view shows.
  if (rowConfigsByDataViewRowId && rowConfigsByDataViewRowId->size() > kMaxDataViewRows) {
    return pastBound("row settings", rowConfigsByDataViewRowId->size(), kMaxDataViewRows);
  }
  for (std::size_t n : {cellConfigsByDataViewCellKey ? cellConfigsByDataViewCellKey->size() : 0,
                        metadataByCellKey ? metadataByCellKey->size() : 0}) {
    if (n > kMaxDataViewCells) return pastBound("cell settings", n, kMaxDataViewCells);
  }
  return std::nullopt;
}

void ElementMetadata::checkStoredSizes(const std::vector<std::uint8_t>& bytes) {
  // The same faults, in the same order, as sizeFault(true) gives for the decoded value.
  const auto sizes = storedJsonbListSizes(bytes, {"matrixIds", "columnIds", "headersWidths", "headersProportions",
                                                  "rowsConfigs", "cellsConfigs", "rowConfigsByDataViewRowId",
                                                  "cellConfigsByDataViewCellKey", "metadataByCellKey"});
  auto of = [&](std::string_view key) -> const StoredListSize* {
    for (const auto& s : sizes) {
      if (s.key == key) return &s;
    }
    return nullptr;
  };
  std::optional<std::string> fault;
  if (auto* m = of("matrixIds")) {
    if (m->entries > kMaxDataViewRows) fault = pastBound("rows", m->entries, kMaxDataViewRows);
    else if (m->largestEntry > kMaxColumns) fault = pastBound("columns", m->largestEntry, kMaxColumns);
    else if (m->entries * m->largestEntry > kMaxDataViewCells) {
      fault = pastBound("cells", m->entries * m->largestEntry, kMaxDataViewCells);
    }
  }
  if (auto* c = of("columnIds"); !fault && c && c->entries > kMaxColumns) {
    fault = pastBound("columns", c->entries, kMaxColumns);
  }
  for (const char* key : {"headersWidths", "headersProportions"}) {
    if (auto* w = of(key); !fault && w && w->entries > kMaxColumns) fault = pastBound("column widths", w->entries, kMaxColumns);
  }
  if (auto* r = of("rowsConfigs"); !fault && r && r->entries > kMaxRows) {
    fault = pastBound("row settings", r->entries, kMaxRows);
  }
  if (auto* c = of("cellsConfigs"); !fault && c) {
    if (c->entries > kMaxRows) fault = pastBound("rows of cell settings", c->entries, kMaxRows);
    else if (c->largestEntry > kMaxColumns) fault = pastBound("cell settings in a row", c->largestEntry, kMaxColumns);
  }
  if (auto* r = of("rowConfigsByDataViewRowId"); !fault && r && r->entries > kMaxDataViewRows) {
    fault = pastBound("row settings", r->entries, kMaxDataViewRows);
  }
  for (const char* key : {"cellConfigsByDataViewCellKey", "metadataByCellKey"}) {
    if (auto* c = of(key); !fault && c && c->entries > kMaxDataViewCells) {
      fault = pastBound("cell settings", c->entries, kMaxDataViewCells);
    }
  }
  if (fault) throw JsonRangeError(std::string(kModel) + " " + *fault);
}

ElementMetadata ElementMetadata::fromJson(const nlohmann::ordered_json& json) {
  requireObject(json, kModel);
  ElementMetadata m;
  auto f = [&](std::string_view key, auto&& read) { return field(kModel, json, key, read); };
  m.dataViewColumnId = f("dataViewColumnId", optionalTsidText);
  m.dataViewCellKey = f("dataViewCellKey", optionalString);
  m.multivalueIndex = f("multivalueIndex", optionalTruncatedInt);
  m.groupingValue = f("groupingValue", optionalBool);
  m.overridden = f("overridden", optionalBool);
  m.header = f("header", optionalBool);
  m.dataViewRowId = f("dataViewRowId", optionalString);
  m.headerId = f("headerId", optionalTsidText);
  m.metadata = f("metadata", [](const Json* v) -> std::optional<JsonObject> {
    if (isAbsent(v)) return std::nullopt;
    return JsonObject(requireObjectValue(v));
  });
  m.referenceName = f("referenceName", optionalString);
  m.matrixIds = f("matrixIds", [](const Json* v) -> std::optional<std::vector<std::vector<Tsid>>> {
    if (isAbsent(v)) return std::nullopt;
    std::vector<std::vector<Tsid>> rows;
    for (const auto& row : requireArray(v)) rows.push_back(idList(requireArray(&row)));
    return rows;
  });
  m.columnIds = f("columnIds", [](const Json* v) -> std::optional<std::vector<Tsid>> {
    if (isAbsent(v)) return std::nullopt;
    return idList(requireArray(v));
  });
  m.manual = f("manual", optionalBool);
  m.visibleEntriesLength = f("visibleEntriesLength", optionalTruncatedInt);
  m.rowsConfigs = f("rowsConfigs", [](const Json* v) -> std::optional<std::vector<std::optional<std::string>>> {
    if (isAbsent(v)) return std::nullopt;
    std::vector<std::optional<std::string>> out;
    for (const auto& item : requireArray(v)) out.push_back(textOrNull(item));
    return out;
  });
  m.cellsConfigs = f("cellsConfigs",
                     [](const Json* v) -> std::optional<std::vector<std::vector<std::optional<std::string>>>> {
                       if (isAbsent(v)) return std::nullopt;
                       std::vector<std::vector<std::optional<std::string>>> out;
                       for (const auto& row : requireArray(v)) {
                         auto& cells = out.emplace_back();
                         for (const auto& item : requireArray(&row)) cells.push_back(textOrNull(item));
                       }
                       return out;
                     });
  m.metadataByCellKey = f("metadataByCellKey", [](const Json* v) -> std::optional<std::map<std::string, JsonObject>> {
    if (isAbsent(v)) return std::nullopt;
    std::map<std::string, JsonObject> out;
    for (const auto& [key, value] : requireObjectValue(v).items()) out.emplace(key, JsonObject(requireObjectValue(&value)));
    return out;
  });
  m.rowConfigsByDataViewRowId =
      f("rowConfigsByDataViewRowId", [](const Json* v) -> std::optional<std::vector<std::pair<std::string, std::string>>> {
        if (isAbsent(v)) return std::nullopt;
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& item : requireArray(v)) {
          const Json& pair = requireObjectValue(&item);
          out.emplace_back(requireString(find(pair, "$1")), requireString(find(pair, "$2")));
        }
        return out;
      });
  m.cellConfigsByDataViewCellKey =
      f("cellConfigsByDataViewCellKey", [](const Json* v) -> std::optional<std::map<std::string, std::string>> {
        if (isAbsent(v)) return std::nullopt;
        std::map<std::string, std::string> out;
        for (const auto& [key, value] : requireObjectValue(v).items()) out.emplace(key, requireString(&value));
        return out;
      });
  auto widths = [](const Json* v) -> std::optional<IdWidths> {
    if (isAbsent(v)) return std::nullopt;
    return idWidths(*v);
  };
  m.headersProportions = f("headersProportions", widths);
  m.headersWidths = f("headersWidths", widths);
  m.pageIndex = f("pageIndex", optionalTruncatedInt);
  m.sourceTableId = f("sourceTableId", optionalTsidText);
  m.sourceTableName = f("sourceTableName", optionalString);
  m.relationIndicatorColorIndex = f("relationIndicatorColorIndex", optionalTruncatedInt);
  m.relationGroupId = f("relationGroupId", optionalTsidText);
  m.everChanged = f("everChanged", optionalBool);
  m.rowHeight = f("rowHeight", optionalReal);
  return m;
}

nlohmann::ordered_json ElementMetadata::toJson() const {
  Json out = Json::object();
  out["dataViewColumnId"] = optionalTsidToJson(dataViewColumnId);
  out["dataViewCellKey"] = optionalToJson(dataViewCellKey);
  out["multivalueIndex"] = optionalToJson(multivalueIndex);
  out["groupingValue"] = optionalToJson(groupingValue);
  out["overridden"] = optionalToJson(overridden);
  out["header"] = optionalToJson(header);
  out["dataViewRowId"] = optionalToJson(dataViewRowId);
  out["headerId"] = optionalTsidToJson(headerId);
  out["metadata"] = metadata ? metadata->value : Json(nullptr);
  out["referenceName"] = optionalToJson(referenceName);
  out["matrixIds"] = optionalJson(matrixIds, [](const auto& rows) {
    Json list = Json::array();
    for (const auto& row : rows) list.push_back(idListJson(row));
    return list;
  });
  out["columnIds"] = optionalJson(columnIds, idListJson);
  out["manual"] = optionalToJson(manual);
  out["visibleEntriesLength"] = optionalToJson(visibleEntriesLength);
  out["rowsConfigs"] = optionalJson(rowsConfigs, [](const auto& rows) {
    Json list = Json::array();
    for (const auto& item : rows) list.push_back(textOrNullJson(item));
    return list;
  });
  out["cellsConfigs"] = optionalJson(cellsConfigs, [](const auto& rows) {
    Json list = Json::array();
    for (const auto& row : rows) {
      Json cells = Json::array();
      for (const auto& item : row) cells.push_back(textOrNullJson(item));
      list.push_back(std::move(cells));
    }
    return list;
  });
  out["metadataByCellKey"] = optionalJson(metadataByCellKey, [](const auto& map) {
    Json object = Json::object();
    for (const auto& [key, value] : map) object[key] = value.value;
    return object;
  });
  out["rowConfigsByDataViewRowId"] = optionalJson(rowConfigsByDataViewRowId, [](const auto& pairs) {
    Json list = Json::array();
    for (const auto& [rowId, config] : pairs) list.push_back(Json{{"$1", rowId}, {"$2", config}});
    return list;
  });
  out["cellConfigsByDataViewCellKey"] = optionalJson(cellConfigsByDataViewCellKey, [](const auto& map) {
    Json object = Json::object();
    for (const auto& [key, value] : map) object[key] = value;
    return object;
  });
  out["headersProportions"] = optionalJson(headersProportions, idWidthsJson);
  out["headersWidths"] = optionalJson(headersWidths, idWidthsJson);
  out["pageIndex"] = optionalToJson(pageIndex);
  out["sourceTableId"] = optionalTsidToJson(sourceTableId);
  out["sourceTableName"] = optionalToJson(sourceTableName);
  out["relationIndicatorColorIndex"] = optionalToJson(relationIndicatorColorIndex);
  out["relationGroupId"] = optionalTsidToJson(relationGroupId);
  out["everChanged"] = optionalToJson(everChanged);
  out["rowHeight"] = optionalToJson(rowHeight);
  return out;
}

std::string ElementMetadata::toString() const { return "ElementMetadata(" + toJson().dump() + ")"; }

}  // namespace veltra::persistence
