#pragma once
// The tables of a document's data source that lose their way to the main table when one table leaves it.

#include <vector>

#include "veltra/persistence/data_sources/data_source_types.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::document_manager {

class TablePathFinder {
 public:
  // The tables among `tableIds`, other than the removed one, with no path to the main table once the removed table
  // is gone, in the order of `tableIds`. Relations link their two tables both ways; those touching the removed table
  // or a table outside the list link nothing.
  static std::vector<platform::tsid::Tsid> findOrphanedTables(
      const std::vector<platform::tsid::Tsid>& tableIds, platform::tsid::Tsid mainTableId,
      const std::vector<persistence::data_sources::DataSourceRelation>& relations,
      platform::tsid::Tsid removedTableId);
};

}  // namespace veltra::document_manager
