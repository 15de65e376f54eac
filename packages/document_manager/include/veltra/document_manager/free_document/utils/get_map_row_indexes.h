#pragma once
// Where the elements of a document show one record: the index of its row in each table, 0 for a data row.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "veltra/document_manager/free_document/models/format_bloc_model.h"

namespace veltra::document_manager {

// DM data view id -> the index of the row bound to `rowId` in a table showing that view, or 0 for a data-row cell
// bound to the record; empty without a row id.
std::map<Tsid, std::int64_t> getMapRowIndeByDMDataViewId(const std::optional<std::string>& rowId,
                                                         const TopLevelElements& elements);

}  // namespace veltra::document_manager
