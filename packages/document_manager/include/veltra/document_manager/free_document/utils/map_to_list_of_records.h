#pragma once
// A table's row looks are stored as a list of (row id, configs) pairs and used as a map from row id.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veltra::document_manager {

using RecordList = std::vector<std::pair<std::string, std::string>>;

// The pairs as a map; a later pair with the same key wins. None for none.
std::optional<std::map<std::string, std::string>> recordListToMap(const std::optional<RecordList>& records);
// The map's pairs in its order. None for none.
std::optional<RecordList> mapToRecordList(const std::optional<std::map<std::string, std::string>>& map);

}  // namespace veltra::document_manager
