#include "veltra/document_manager/free_document/utils/map_to_list_of_records.h"

namespace veltra::document_manager {

std::optional<std::map<std::string, std::string>> recordListToMap(const std::optional<RecordList>& records) {
  if (!records) return std::nullopt;
  std::map<std::string, std::string> out;
  for (const auto& [key, value] : *records) out.insert_or_assign(key, value);
  return out;
}

std::optional<RecordList> mapToRecordList(const std::optional<std::map<std::string, std::string>>& map) {
  if (!map) return std::nullopt;
  return RecordList(map->begin(), map->end());
}

}  // namespace veltra::document_manager
