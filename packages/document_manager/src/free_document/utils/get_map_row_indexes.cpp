#include "veltra/document_manager/free_document/utils/get_map_row_indexes.h"

namespace veltra::document_manager {

std::map<Tsid, std::int64_t> getMapRowIndeByDMDataViewId(const std::optional<std::string>& rowId,
                                                         const TopLevelElements& elements) {
  std::map<Tsid, std::int64_t> out;
  if (!rowId) return out;
  for (const auto& e : elements.values()) {
    if (!e.ptr) continue;
    const auto view = e->dmDataViewId();
    if (!view) continue;
    if (auto index = e->indexRelatedWithThisRowId(rowId)) out.emplace(*view, *index);
  }
  return out;
}

}  // namespace veltra::document_manager
