#pragma once
// A document's own choice of tables from a registered data source, and the views it shows over such a choice.

#include <set>
#include <string>
#include <vector>

#include "veltra/core/shared/utils/ordered_map.h"
#include "veltra/document_manager/utils/json_reading.h"

namespace veltra::document_manager {

using core::OrderedMap;

struct DMDataSource {
  Tsid id;
  std::string name;
  std::int64_t numberOfTables = 0;
  std::vector<Tsid> tables;  // the main table included
  std::string sourceName;
  Tsid mainTable;

  // `tables` without the first occurrence of the main table.
  std::vector<Tsid> relatedTables() const;
  // Identifiers as decimal text.
  Json toJson() const;
  static DMDataSource fromJson(const Json& json);
  friend bool operator==(const DMDataSource&, const DMDataSource&) = default;
};

// Whether a view over `viewTables` survives its data source's tables becoming `newTables`.
bool dmDataViewOutlivesEdit(const std::vector<Tsid>& viewTables, const std::vector<Tsid>& newTables);

struct DMDataViewMetadata {
  bool allData = false;
  bool readOnly = false;
  // {"all_data", "read_only"}.
  Json toJson() const;
  static DMDataViewMetadata fromJson(const Json& json);
  friend bool operator==(const DMDataViewMetadata&, const DMDataViewMetadata&) = default;
};

struct DMDataView {
  OrderedMap<std::vector<Tsid>> selectedColumns;  // table id -> chosen column ids
  Tsid id;
  Tsid artifactReferenceId;
  DMDataViewMetadata dataViewMetadata;
  Tsid dmDataSourceId;

  bool allData() const { return dataViewMetadata.allData; }
  bool readOnly() const { return dataViewMetadata.readOnly; }
  // What the stored data-view row keeps in its metadata column.
  Json metadata() const { return dataViewMetadata.toJson(); }
  std::vector<Tsid> tableIds() const { return selectedColumns.keys(); }

  DMDataView copyWith(std::optional<Tsid> id = std::nullopt, std::optional<Tsid> artifactReferenceId = std::nullopt,
                      std::optional<OrderedMap<std::vector<Tsid>>> selectedColumns = std::nullopt) const;
  // Tables left without columns leave the map.
  DMDataView withoutColumns(const std::set<Tsid>& columnIds) const;
  DMDataView duplicateDMDataView(Tsid id, Tsid artifactReferenceId) const;
  // Identifiers, keys included, as canonical text.
  Json toJson() const;
  static DMDataView fromJson(const Json& json);
  friend bool operator==(const DMDataView&, const DMDataView&) = default;
};

}  // namespace veltra::document_manager
