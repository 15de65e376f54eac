#pragma once
// The table element of a free document, as far as its value equality needs it: which fields two elements must
// share to be the same element (identity, geometry, rows and columns, data-view bindings, header layout and
// selection), and a hash code over the same fields. The read-only reason and the source-table and relation details
// take no part.

#include <veltra/platform/tsid/tsid.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace veltra::persistence::data_sources {

using platform::tsid::Tsid;

// Maps equal when they hold deeply equal entries in any order; lists when deeply equal element by element.
bool deepEquals(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b);
// Consistent with deepEquals: the order of a map's entries does not change it.
std::size_t deepHash(const nlohmann::ordered_json& value);

struct TableElementRow {
  nlohmann::ordered_json value;
  friend bool operator==(const TableElementRow& a, const TableElementRow& b) { return a.value == b.value; }
};

struct GeneralConfigs {
  nlohmann::ordered_json value;
  friend bool operator==(const GeneralConfigs& a, const GeneralConfigs& b) { return a.value == b.value; }
};

struct ElementRect {
  double left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const ElementRect&, const ElementRect&) = default;
};

enum class TableListing { dynamic, manual };

class TableElement {
 public:
  virtual ~TableElement() = default;

  Tsid id;
  std::vector<TableElementRow> rows;
  GeneralConfigs configs;
  ElementRect rect;
  Tsid containerId;
  std::int64_t pageIndex = 0;
  std::vector<nlohmann::ordered_json> columns;
  std::optional<nlohmann::ordered_json> dmColumnIdByDataViewColumnId;
  nlohmann::ordered_json cellMap = nlohmann::ordered_json::object();
  nlohmann::ordered_json headersMap = nlohmann::ordered_json::object();
  nlohmann::ordered_json headersWidths = nlohmann::ordered_json::object();
  std::optional<nlohmann::ordered_json> metadata;
  std::optional<Tsid> dmDataViewId;
  TableListing listing = TableListing::dynamic;
  std::optional<std::int64_t> maxNumberOfVisibleRows;
  std::optional<std::int64_t> selectedRowIndex;
  std::optional<std::int64_t> selectedColumnIndex;

  // Not compared.
  std::optional<std::string> readOnlyReason;
  std::optional<Tsid> sourceTableId;
  std::optional<std::string> sourceTableName;
  std::optional<std::int64_t> relationIndicatorColorIndex;
  std::optional<Tsid> relationGroupId;

  // Only an element of exactly the same kind can be equal.
  bool equals(const TableElement* other) const;
  std::size_t hashCode() const;
  friend bool operator==(const TableElement& a, const TableElement& b) { return a.equals(&b); }
};

}  // namespace veltra::persistence::data_sources
