#include "veltra/persistence/persistence_constants.h"

namespace veltra::persistence {

platform::tsid::Tsid adminRoleTsid() {
  static const platform::tsid::Tsid id = platform::tsid::Tsid::fromDecimal(kAdminRoleTsidText);
  return id;
}

}  // namespace veltra::persistence
