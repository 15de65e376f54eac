#include "veltra/apps_builder/screens/screen_elements.h"

#include <algorithm>
#include <cctype>

#include <glibmm/ustring.h>

#include "veltra/platform/locator/locator.h"

namespace veltra::apps_builder {

namespace {

template <class T>
std::vector<std::shared_ptr<T>> allRegistered(platform::locator::Locator& locator) {
  try {
    return locator.getAll<T>();
  } catch (const std::logic_error&) {
    return {};
  } catch (const std::runtime_error&) {
    return {};
  }
}

// Letter by letter, accented capitals too ("Ágil" sorts beside "ácido", not before every lower-case accent).
std::string lowered(const std::string& text) { return Glib::ustring(text).lowercase().raw(); }

std::string elementsErrorText(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

const std::map<std::string, std::vector<std::string>>& placeableArtifactModules() {
  static const std::map<std::string, std::vector<std::string>> modules{
      {"document_manager", {"free_instance", "form_instance"}}};
  return modules;
}

std::vector<std::pair<std::string, std::vector<core::ScreenElement>>> getScreenElements(platform::locator::Locator& locator) {
  std::vector<std::pair<std::string, std::vector<core::ScreenElement>>> out;
  for (const auto& group : allRegistered<core::ScreenElementGroup>(locator)) {
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& g) { return g.first == group->name; });
    if (it == out.end()) {
      out.emplace_back(group->name, std::vector<core::ScreenElement>{});
      it = std::prev(out.end());
    }
    for (const auto& e : group->elements) {
      bool listed = std::any_of(it->second.begin(), it->second.end(), [&](const core::ScreenElement& x) {
        return x.id == e.id && x.locatorInstanceName == e.locatorInstanceName && x.name == e.name;
      });
      if (!listed) it->second.push_back(e);
    }
  }
  return out;
}

std::optional<core::ScreenElement> getScreenElement(platform::locator::Locator& locator, const Element& row) {
  for (const auto& group : allRegistered<core::ScreenElementGroup>(locator)) {
    for (const auto& e : group->elements) {
      if ((e.id && *e.id == row.id) || (row.locatorInstanceName && !e.locatorInstanceName.empty() &&
                                        e.locatorInstanceName == *row.locatorInstanceName)) {
        return e;
      }
    }
  }
  return std::nullopt;
}

Future<std::vector<core::ArtifactMetadata>> loadExportedArtifacts(platform::locator::Locator* locator) {
  auto services = allRegistered<core::ServiceWithArtifactsAvailableForExternalModules>(*locator);
  std::vector<Future<core::ArtifactMetadataById>> asked;
  for (const auto& s : services) asked.push_back(s->getAvailableArtifactsForExternalModules());
  auto answers = co_await platform::async::whenAll(std::move(asked));
  std::vector<core::ArtifactMetadata> merged;
  std::map<Tsid, std::size_t> at;
  for (const auto& answer : answers) {
    for (const auto& [id, metadata] : answer) {
      auto found = at.find(id);
      if (found != at.end()) {
        merged[found->second] = metadata;
      } else {
        at.emplace(id, merged.size());
        merged.push_back(metadata);
      }
    }
  }
  std::stable_sort(merged.begin(), merged.end(),
                   [](const auto& a, const auto& b) { return lowered(a.name()) < lowered(b.name()); });
  co_return merged;
}

Future<std::vector<std::pair<std::string, std::vector<ArtifactScreenElement>>>> loadArtifactScreenElements(
    platform::locator::Locator* locator, core::Locale locale) {
  auto loading = loadExportedArtifacts(locator);
  auto artifacts = co_await loading;
  std::vector<std::pair<std::string, std::vector<ArtifactScreenElement>>> out;
  for (const auto& a : artifacts) {
    if (!placeableArtifactModules().count(a.module())) continue;
    std::string label = a.module();
    auto name = core::BaseService::getInstanceNameForModuleName(a.module());
    if (locator->isRegistered<core::BaseService>(name)) label = locator->get<core::BaseService>(name)->getModuleShortName(locale);
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& g) { return g.first == label; });
    if (it == out.end()) {
      out.emplace_back(label, std::vector<ArtifactScreenElement>{});
      it = std::prev(out.end());
    }
    it->second.push_back(ArtifactScreenElement{
        core::ScreenElement{a.artifactCoordinateId(), a.name(), [] { return static_cast<Gtk::Widget*>(nullptr); }, ""},
        a.icon()});
  }
  co_return out;
}

ArtifactElementResolver::ArtifactElementResolver(platform::locator::Locator* locator,
                                                 std::shared_ptr<artifacts_references::ReferencesService> references,
                                                 std::function<Future<bool>(Tsid)> mayView)
    : locator_(locator), references_(std::move(references)), mayView_(std::move(mayView)) {}

Future<ArtifactElementResolution> ArtifactElementResolver::resolveCoordinate(Tsid coordinateId) {
  std::string description = "artifact coordinate " + coordinateId.toString();
  try {
    auto reading = references_->getArtifactCoordinateById(coordinateId);
    auto coordinate = co_await reading;
    co_return co_await resolveFound(coordinate, description);
  } catch (...) {
    logger_.warning("Could not resolve " + description, elementsErrorText(std::current_exception()));
    co_return UnavailableArtifact{};
  }
}

Future<ArtifactElementResolution> ArtifactElementResolver::resolve(Tsid referenceId) {
  std::string description = "artifact reference " + referenceId.toString();
  try {
    auto reading = references_->getArtifactReferenceById(referenceId);
    auto reference = co_await reading;
    if (!reference) co_return UnavailableArtifact{};
    auto readingCoordinate = references_->getArtifactCoordinateById(reference->destinationArtifactCoordinateId);
    auto coordinate = co_await readingCoordinate;
    co_return co_await resolveFound(coordinate, description);
  } catch (...) {
    logger_.warning("Could not resolve " + description, elementsErrorText(std::current_exception()));
    co_return UnavailableArtifact{};
  }
}

Future<ArtifactElementResolution> ArtifactElementResolver::resolveFound(
    std::optional<persistence::ArtifactCoordinateDto> coordinate, std::string) {
  if (!coordinate) co_return UnavailableArtifact{};
  // Shown only to a viewer who may view it.
  if (mayView_) {
    auto asking = mayView_(coordinate->id);
    if (!co_await asking) co_return UnavailableArtifact{};
  }
  std::shared_ptr<core::BaseServiceWithArtifacts> owner;
  for (const auto& s : allRegistered<core::BaseServiceWithArtifacts>(*locator_)) {
    auto types = s->handledArtifactTypes();
    if (s->moduleName() == coordinate->module &&
        std::find(types.begin(), types.end(), coordinate->moduleArtifactType) != types.end()) {
      owner = s;
      break;
    }
  }
  if (!owner) co_return UnavailableArtifact{};
  auto asking = owner->getArtifactMetadataByCoordinate(*coordinate);
  auto metadata = co_await asking;
  if (!metadata) co_return UnavailableArtifact{};
  std::string providerName = kEmbeddableArtifactsPrefix + coordinate->module;
  auto placeable = placeableArtifactModules().find(coordinate->module);
  bool embeddable = placeable != placeableArtifactModules().end() &&
                    std::find(placeable->second.begin(), placeable->second.end(), coordinate->moduleArtifactType) !=
                        placeable->second.end();
  if (embeddable && locator_->isRegistered<core::EmbeddableArtifactsProvider>(providerName)) {
    co_return EmbeddedArtifact{*metadata, locator_->get<core::EmbeddableArtifactsProvider>(providerName)};
  }
  co_return FallbackArtifact{*metadata};
}

bool matchesElementSearch(const std::string& name, const std::string& search) {
  return Glib::ustring(name).lowercase().raw().find(Glib::ustring(search).lowercase().raw()) != std::string::npos;
}

}  // namespace veltra::apps_builder
