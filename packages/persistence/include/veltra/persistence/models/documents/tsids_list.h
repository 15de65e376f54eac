#pragma once
// An ordered list of identifiers; JSON {"ids": [decimal texts]}.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "veltra/persistence/database/converters/tsid_converters.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::persistence {

struct TsidsList {
  std::vector<platform::tsid::Tsid> ids;

  static TsidsList fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const TsidsList&, const TsidsList&) = default;
};

using TsidsListJsonConverter = RecordJsonConverter<TsidsList>;

}  // namespace veltra::persistence
