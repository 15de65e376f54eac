#include "veltra/core/shared/models/formulas/resolver_artifact_cache.h"

namespace veltra::core::detail {

const platform::logging::Logger& resolverArtifactCacheLog() {
  static const platform::logging::Logger log("ResolverArtifactCache");
  return log;
}

}  // namespace veltra::core::detail
