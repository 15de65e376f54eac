#include "veltra/document_manager/form_document/working_area/reorder_indexes.h"

namespace veltra::document_manager {

std::optional<std::vector<std::pair<std::string, std::int64_t>>> reorderTableIndexes(
    const std::vector<ShownTable>& tables, core::OrderedMap<std::int64_t>& known, const std::string& entryId,
    platform::tsid::Tsid tableId, std::int64_t newIndex) {
  std::int64_t old = 0;
  if (const auto* k = known.find(tableId)) {
    old = *k;
  } else {
    for (const auto& t : tables) {
      if (t.pathId == entryId) {
        old = t.index;
        break;
      }
    }
  }
  if (old == newIndex) return std::nullopt;
  std::vector<std::pair<std::string, std::int64_t>> moved;
  for (const auto& t : tables) {
    const auto* k = known.find(t.tableId);
    std::int64_t cur = k ? *k : t.index;
    std::optional<std::int64_t> next;
    if (t.tableId == tableId) {
      next = newIndex;
    } else if (old < newIndex && old < cur && cur <= newIndex) {
      next = cur - 1;
    } else if (newIndex <= cur && cur < old) {
      next = cur + 1;
    }
    if (!next) continue;
    // Written at once: a later path of the same table in this pass reads it.
    moved.emplace_back(t.pathId, *next);
    known.put(t.tableId, *next);
  }
  return moved;
}

core::OrderedMap<std::int64_t> reorderColumnIndexes(const core::OrderedMap<std::int64_t>& indexes,
                                                    const std::vector<platform::tsid::Tsid>& columnIds,
                                                    platform::tsid::Tsid column, std::int64_t oldIndex,
                                                    std::int64_t newIndex) {
  core::OrderedMap<std::int64_t> start = indexes;
  if (start.empty()) {
    for (std::size_t i = 0; i < columnIds.size(); ++i) start.put(columnIds[i], static_cast<std::int64_t>(i));
  }
  core::OrderedMap<std::int64_t> out;
  for (std::size_t i = 0; i < start.size(); ++i) {
    platform::tsid::Tsid id = start.keys()[i];
    if (id == column) continue;
    std::int64_t v = start.values()[i];
    if (v > oldIndex) --v;
    if (v >= newIndex) ++v;
    out.put(id, v);
  }
  out.put(column, newIndex);
  return out;
}

}  // namespace veltra::document_manager
