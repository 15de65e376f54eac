#pragma once
// What can be placed on a screen: module elements from every registered element group, artifacts that other modules
// offer (only the placeable modules'), and how a placed artifact resolves into an embedded view, a card with its name
// or the unavailable card (also when the viewer may not view it). Resolution never fails.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "veltra/apps_builder/screens/screens_service.h"
#include "veltra/core/shared/models/screen_element.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::apps_builder {

// Placeable modules and, for each, the artifact types it can embed.
const std::map<std::string, std::vector<std::string>>& placeableArtifactModules();
inline constexpr const char* kEmbeddableArtifactsPrefix = "embeddable_artifacts-";

struct ArtifactScreenElement {
  core::ScreenElement screenElement;
  core::IconData icon;
};

struct UnavailableArtifact {};
struct FallbackArtifact {
  core::ArtifactMetadata metadata;
};
struct EmbeddedArtifact {
  core::ArtifactMetadata metadata;
  std::shared_ptr<core::EmbeddableArtifactsProvider> provider;
};
using ArtifactElementResolution = std::variant<UnavailableArtifact, FallbackArtifact, EmbeddedArtifact>;

// Group name to module elements, groups of one name merged in order of first appearance.
std::vector<std::pair<std::string, std::vector<core::ScreenElement>>> getScreenElements(platform::locator::Locator& locator);
// The registered module element a stored row shows, or none.
std::optional<core::ScreenElement> getScreenElement(platform::locator::Locator& locator, const Element& row);
// Whether a document's name holds the search text, letters of any language compared without case.
bool matchesElementSearch(const std::string& name, const std::string& search);
// Every artifact other modules offer, merged by coordinate and sorted by lower-cased name.
Future<std::vector<core::ArtifactMetadata>> loadExportedArtifacts(platform::locator::Locator* locator);
// Group label (the module's short name) to its placeable artifacts, in order of their first artifact.
Future<std::vector<std::pair<std::string, std::vector<ArtifactScreenElement>>>> loadArtifactScreenElements(
    platform::locator::Locator* locator, core::Locale locale);

class ArtifactElementResolver {
 public:
  // `mayView` answers whether the signed-in user may view a coordinate; without it every coordinate may be viewed.
  ArtifactElementResolver(platform::locator::Locator* locator,
                          std::shared_ptr<artifacts_references::ReferencesService> references,
                          std::function<Future<bool>(Tsid)> mayView = {});
  Future<ArtifactElementResolution> resolveCoordinate(Tsid coordinateId);
  Future<ArtifactElementResolution> resolve(Tsid referenceId);

 private:
  Future<ArtifactElementResolution> resolveFound(std::optional<persistence::ArtifactCoordinateDto> coordinate,
                                                 std::string description);
  platform::locator::Locator* locator_;
  std::shared_ptr<artifacts_references::ReferencesService> references_;
  std::function<Future<bool>(Tsid)> mayView_;
  platform::logging::Logger logger_{"ArtifactElementResolver"};
};

}  // namespace veltra::apps_builder
