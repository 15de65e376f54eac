#pragma once
// A list of values written into the data-view row behind a bound cell, each value taken as the cell's type.

#include <vector>

#include "veltra/document_manager/free_document/models/template_element.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_table_row.h"
#include "veltra/platform/async/future.h"

namespace veltra::document_manager {

// All none writes none. Otherwise option and chart types fail with std::logic_error; a value of another type than the
// cell's fails with std::invalid_argument before anything is written.
platform::async::Future<void> updateObjectListByCellType(CellType cellType, DataViewCellPtr cell,
                                                         std::vector<persistence::DynamicValue> values);

// The list as it is written; the same failures, nothing written.
persistence::DynamicValue objectListByCellType(CellType cellType, const std::vector<persistence::DynamicValue>& values);

}  // namespace veltra::document_manager
