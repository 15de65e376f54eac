#pragma once
// Graph rows that read the related rows of many rows of one table at once: an import looking up each player's
// loads asks once for all players instead of once for each.

#include <vector>

#include "veltra/persistence/data_sources/data_view.h"

namespace veltra::persistence::data_sources {

class RelatedRowsOfEach {
 public:
  virtual ~RelatedRowsOfEach() = default;
  // For each of `each` (rows of one table), in their order, what getTableRelatedRows answers for `common` with that
  // row added: the rows of `tableId` that reach every one of them along every relation asked for. With `narrowing`,
  // only the stored rows of `tableId` it selects are read; rows the graph already holds are answered as they are.
  virtual Future<std::vector<std::vector<DataViewTableRowPtr>>> getTableRelatedRowsOfEach(
      std::vector<DataViewTableRowPtr> each, std::vector<DataViewTableRowPtr> common, Tsid tableId,
      std::vector<DataSourceRelation> relations, FilterExpressionPtr narrowing = nullptr) = 0;
};

}  // namespace veltra::persistence::data_sources
