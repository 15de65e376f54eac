#pragma once
// The display indexes after a drag: a table moved among the form's tables, a column moved among its table's
// columns. Indexes are ranks; the entries passed over shift by one.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/core/shared/utils/ordered_map.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::document_manager {

struct ShownTable {
  std::string pathId;
  platform::tsid::Tsid tableId;
  std::int64_t index = 0;
};

// The new indexes by path id of the tables that move, in the tables' order; none when the table stays where it is.
// `knownTableIndexes` (table id -> index given by earlier moves) takes the new indexes as they are made.
std::optional<std::vector<std::pair<std::string, std::int64_t>>> reorderTableIndexes(
    const std::vector<ShownTable>& tables, core::OrderedMap<std::int64_t>& knownTableIndexes, const std::string& entryId,
    platform::tsid::Tsid tableId, std::int64_t newIndex);

// The column indexes once `column` moved from `oldIndex` to `newIndex`; an empty map starts from `columnIds`' order.
core::OrderedMap<std::int64_t> reorderColumnIndexes(const core::OrderedMap<std::int64_t>& indexes,
                                                    const std::vector<platform::tsid::Tsid>& columnIds,
                                                    platform::tsid::Tsid column, std::int64_t oldIndex,
                                                    std::int64_t newIndex);

}  // namespace veltra::document_manager
