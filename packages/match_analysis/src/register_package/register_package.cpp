#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/match_analysis/routes.h"

namespace veltra::match_analysis {

void registerPackage(platform::locator::Locator& mainLocator) {
  registerRoutesAndEntries(mainLocator);
  registerModuleServices(mainLocator);
}

}  // namespace veltra::match_analysis
