#include "veltra/document_manager/models/dm_data_source.h"

#include <algorithm>

namespace veltra::document_manager {

std::vector<Tsid> DMDataSource::relatedTables() const {
  std::vector<Tsid> out = tables;
  if (auto it = std::find(out.begin(), out.end(), mainTable); it != out.end()) out.erase(it);
  return out;
}

Json DMDataSource::toJson() const {
  Json ids = Json::array();
  for (auto t : tables) ids.push_back(t.toDecimal());
  return Json{{"id", id.toDecimal()},  {"name", name},         {"numberOfTables", numberOfTables},
              {"tables", std::move(ids)}, {"sourceName", sourceName}, {"mainTable", mainTable.toDecimal()}};
}

DMDataSource DMDataSource::fromJson(const Json& json) {
  JsonFields f(json, "DMDataSource");
  DMDataSource d;
  d.id = f.decimalId("id");
  d.name = f.text("name");
  d.numberOfTables = f.integer("numberOfTables");
  d.tables = f.decimalIds("tables");
  d.sourceName = f.text("sourceName");
  d.mainTable = f.decimalId("mainTable");
  return d;
}

bool dmDataViewOutlivesEdit(const std::vector<Tsid>& viewTables, const std::vector<Tsid>& newTables) {
  return std::all_of(viewTables.begin(), viewTables.end(), [&](Tsid t) {
    return std::find(newTables.begin(), newTables.end(), t) != newTables.end();
  });
}

Json DMDataViewMetadata::toJson() const { return Json{{"all_data", allData}, {"read_only", readOnly}}; }

DMDataViewMetadata DMDataViewMetadata::fromJson(const Json& json) {
  JsonFields f(json, "DMDataViewMetadata");
  return DMDataViewMetadata{f.flag("all_data"), f.flag("read_only")};
}

DMDataView DMDataView::copyWith(std::optional<Tsid> newId, std::optional<Tsid> newArtifactReferenceId,
                                std::optional<OrderedMap<std::vector<Tsid>>> newSelectedColumns) const {
  DMDataView out = *this;
  if (newId) out.id = *newId;
  if (newArtifactReferenceId) out.artifactReferenceId = *newArtifactReferenceId;
  if (newSelectedColumns) out.selectedColumns = std::move(*newSelectedColumns);
  return out;
}

DMDataView DMDataView::withoutColumns(const std::set<Tsid>& columnIds) const {
  OrderedMap<std::vector<Tsid>> kept;
  for (std::size_t i = 0; i < selectedColumns.size(); ++i) {
    std::vector<Tsid> columns;
    for (auto c : selectedColumns.values()[i]) {
      if (!columnIds.count(c)) columns.push_back(c);
    }
    if (!columns.empty()) kept.put(selectedColumns.keys()[i], std::move(columns));
  }
  return copyWith(std::nullopt, std::nullopt, std::move(kept));
}

DMDataView DMDataView::duplicateDMDataView(Tsid newId, Tsid newArtifactReferenceId) const {
  return copyWith(newId, newArtifactReferenceId);
}

Json DMDataView::toJson() const {
  Json selected = Json::object();
  for (std::size_t i = 0; i < selectedColumns.size(); ++i) {
    Json columns = Json::array();
    for (auto c : selectedColumns.values()[i]) columns.push_back(c.toString());
    selected[selectedColumns.keys()[i].toString()] = std::move(columns);
  }
  return Json{{"selectedColumns", std::move(selected)},
              {"id", id.toString()},
              {"artifactReferenceId", artifactReferenceId.toString()},
              {"allData", dataViewMetadata.allData},
              {"readOnly", dataViewMetadata.readOnly},
              {"dmDataSourceId", dmDataSourceId.toString()}};
}

DMDataView DMDataView::fromJson(const Json& json) {
  JsonFields f(json, "DMDataView");
  DMDataView v;
  const Json& selected = f.required("selectedColumns");
  if (!selected.is_object()) f.fail("selectedColumns", "must be an object, not " + jsonKind(selected));
  for (auto it = selected.begin(); it != selected.end(); ++it) {
    Tsid table = f.canonicalIdOf(Json(it.key()), "selectedColumns");
    if (!it.value().is_array()) f.fail("selectedColumns", "must hold lists of column identifiers");
    std::vector<Tsid> columns;
    for (const auto& c : it.value()) columns.push_back(f.canonicalIdOf(c, "selectedColumns"));
    v.selectedColumns.put(table, std::move(columns));
  }
  v.id = f.canonicalId("id");
  v.artifactReferenceId = f.canonicalId("artifactReferenceId");
  v.dataViewMetadata.allData = f.flag("allData");
  v.dataViewMetadata.readOnly = f.flag("readOnly");
  v.dmDataSourceId = f.canonicalId("dmDataSourceId");
  return v;
}

}  // namespace veltra::document_manager
