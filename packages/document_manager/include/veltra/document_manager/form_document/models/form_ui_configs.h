#pragma once
// A form's layout: per table its title, headers and cells looks, shown rows, listing, column widths, orders and
// labels, the order of the tables, and the page's structure and orientation. Stored as one JSON object in the
// form's "ui_configs" column. Immutable: every operation builds new maps.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/core/shared/utils/ordered_map.h"
#include "veltra/document_manager/form_document/models/form_path.h"
#include "veltra/document_manager/free_document/models/template_element.h"
#include "veltra/document_manager/models/element_container.h"
#include "veltra/document_manager/utils/json_converters.h"
#include "veltra/persistence/database/converters/value_converters.h"
#include "veltra/persistence/models/documents/pages.h"

namespace veltra::document_manager {

using core::OrderedMap;
using persistence::data_sources::DataSourceColumnPtr;

// Each form path beside its table's chosen columns, in the form's path order.
using FormPathColumns = std::vector<std::pair<FormPath, std::vector<DataSourceColumnPtr>>>;

struct FormUiConfigs {
  OrderedMap<ElementContainerCellsConfig> cellsConfig;
  OrderedMap<ElementContainerHeadersConfig> headersConfig;
  OrderedMap<ElementContainerTitleConfig> titleConfig;
  OrderedMap<std::int64_t> maxRows;
  OrderedMap<TableListing> tableListing;
  OrderedMap<OrderedMap<std::int64_t>> columnsWidth;
  OrderedMap<std::int64_t> tableIndexes;
  OrderedMap<OrderedMap<std::int64_t>> columnsIndexes;
  OrderedMap<OrderedMap<std::string>> columnsLabel;
  std::optional<persistence::StructureValue> structure;  // none counts as fixed
  std::optional<OrientationValue> orientation;           // none counts as portrait

  static constexpr std::int64_t kDefaultMaxRows = 5;

  Json toJson() const;
  // Fails with DocumentJsonError naming "FormUiConfigs" (or the style record) and the key.
  static FormUiConfigs fromJson(const Json& json);

  static FormUiConfigs defaultValue(const FormPathColumns& tables, persistence::Size pageSize);
  // The layout of a changed set of tables and columns, keeping what `configs` already holds for them.
  static FormUiConfigs updateForNewColumns(const std::optional<FormUiConfigs>& configs, const FormPathColumns& tables,
                                           persistence::Size pageSize);
  // This layout with `other` laid over it, table by table.
  FormUiConfigs mergeWith(const FormUiConfigs& other) const;
  // Column ids replaced through old -> new; ids without an entry stay.
  FormUiConfigs updateColumnsIds(const OrderedMap<Tsid>& ids) const;

  friend bool operator==(const FormUiConfigs&, const FormUiConfigs&) = default;
};

// The width every column of the path gets on a page of this size (from its height).
std::int64_t formColumnWidth(const FormPath& path, std::size_t columnCount, persistence::Size pageSize);

}  // namespace veltra::document_manager
