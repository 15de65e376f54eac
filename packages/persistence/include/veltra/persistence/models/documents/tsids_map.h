#pragma once
// The selected columns of a document's data view, table by table: the table at position i of `tablesList` has its
// selected columns under the key i of `selectedColumns`.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "veltra/platform/tsid/tsid.h"

namespace veltra::persistence {

struct TsidsMap {
  std::vector<platform::tsid::Tsid> tablesList;
  std::map<std::int64_t, std::vector<platform::tsid::Tsid>> selectedColumns;

  static TsidsMap fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const TsidsMap&, const TsidsMap&) = default;
};

}  // namespace veltra::persistence
