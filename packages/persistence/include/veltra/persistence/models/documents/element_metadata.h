#pragma once
// The binding of a free-document element to data and, for a table element, its table configuration. Every field is
// optional; the JSON form always carries all 28 keys.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "veltra/persistence/models/json_object.h"

#include "veltra/platform/tsid/tsid.h"

namespace veltra::persistence {

struct ElementMetadata {
  using Tsid = platform::tsid::Tsid;
  using IdWidths = std::vector<std::pair<Tsid, double>>;

  // Out of line: 28 optional fields make every inline copy large.
  ElementMetadata();
  explicit ElementMetadata(std::optional<JsonObject> metadata);
  ElementMetadata(const ElementMetadata&);
  ElementMetadata(ElementMetadata&&) noexcept;
  ElementMetadata& operator=(const ElementMetadata&);
  ElementMetadata& operator=(ElementMetadata&&) noexcept;
  ~ElementMetadata();

  std::optional<Tsid> dataViewColumnId;
  std::optional<std::string> dataViewCellKey;
  std::optional<std::int64_t> multivalueIndex;
  std::optional<bool> groupingValue;
  std::optional<bool> overridden;
  std::optional<bool> header;
  std::optional<std::string> dataViewRowId;
  std::optional<Tsid> headerId;
  std::optional<JsonObject> metadata;
  std::optional<std::string> referenceName;
  std::optional<std::vector<std::vector<Tsid>>> matrixIds;
  std::optional<std::vector<Tsid>> columnIds;
  std::optional<bool> manual;
  std::optional<std::int64_t> visibleEntriesLength;
  std::optional<std::vector<std::optional<std::string>>> rowsConfigs;
  std::optional<std::vector<std::vector<std::optional<std::string>>>> cellsConfigs;
  std::optional<std::map<std::string, JsonObject>> metadataByCellKey;
  std::optional<std::vector<std::pair<std::string, std::string>>> rowConfigsByDataViewRowId;
  std::optional<std::map<std::string, std::string>> cellConfigsByDataViewCellKey;
  std::optional<IdWidths> headersProportions;
  std::optional<IdWidths> headersWidths;
  std::optional<std::int64_t> pageIndex;
  std::optional<Tsid> sourceTableId;
  std::optional<std::string> sourceTableName;
  std::optional<std::int64_t> relationIndicatorColorIndex;
  std::optional<Tsid> relationGroupId;
  std::optional<bool> everChanged;
  std::optional<double> rowHeight;

  // The most rows and columns a table whose rows are stored (an input or query table) holds.
  static constexpr std::size_t kMaxRows = 1000;
  static constexpr std::size_t kMaxColumns = 100;
  // A table over a data view lists the cells of the view's rows, which the view bounds, not the document: its
  // lists are bounded only against absurd sizes.
  static constexpr std::size_t kMaxDataViewRows = 100000;
  static constexpr std::size_t kMaxDataViewCells = 1000000;
  // Why the lists pass the bounds ("holds 1001 rows; a table holds at most 1000"); none when they fit. With
  // `overDataView` the lists are those of a table over a data view.
  std::optional<std::string> sizeFault(bool overDataView = false) const;
  // Throws JsonRangeError, naming the fault, when the stored JSONB's lists pass the bounds of a table over a data
  // view; reads only their headers. Whose rows are stored is known from the element, so sizeFault(false) is
  // asked of those once decoded.
  static void checkStoredSizes(const std::vector<std::uint8_t>& bytes);

  static ElementMetadata fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const ElementMetadata&, const ElementMetadata&) = default;
};

}  // namespace veltra::persistence
