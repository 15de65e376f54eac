#pragma once
// Local identifiers only, for a window without the shared identifier generator.

#include <optional>

#include "veltra/persistence/id_generator/id_generator.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::persistence {

class LocalIdGenerator final : public IdGenerator {
 public:
  Future<Tsid> getTsid(std::optional<IdentityValues>, bool) override { return Future<Tsid>::value(generator_.next()); }

 private:
  platform::tsid::TsidGenerator generator_;
};

}  // namespace veltra::persistence
