#pragma once
// A formula column a data view is to have: new while it has no id (or one the view does not know).

#include <optional>
#include <string>

#include "veltra/platform/tsid/tsid.h"

namespace veltra::document_manager {

struct FormulaVirtualColumn {
  std::string name;
  std::string formula;
  std::optional<platform::tsid::Tsid> id{};
  std::optional<platform::tsid::Tsid> formulaCoordinateId{};
};

}  // namespace veltra::document_manager
