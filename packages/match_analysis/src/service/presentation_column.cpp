#include "veltra/match_analysis/presentation_column.h"

namespace veltra::match_analysis {

namespace {
constexpr std::uint32_t kSmartDisplayIcon = 0xF06A;

core::ArtifactMetadata saveMetadata(const PresentationSaveDto& save, Tsid coordinateId) {
  return core::ArtifactMetadata(coordinateId, save.name, kModuleName,
                                core::IconData{kPresentationSaveIcon, core::kOutlinedSymbolsFont, std::nullopt},
                                save.ownerId, save.creationDate);
}
}  // namespace

PresentationDynamicColumnMetadata PresentationDynamicColumnMetadata::fromJson(const nlohmann::json& json) {
  if (!json.is_object() || !json.contains("show_description") || !json["show_description"].is_boolean()) {
    throw std::invalid_argument("PresentationDynamicColumnMetadata: \"show_description\" must be a boolean");
  }
  return PresentationDynamicColumnMetadata{json["show_description"].get<bool>()};
}

PresentationDynamicColumn::PresentationDynamicColumn(std::function<std::shared_ptr<MatchAnalysisServicePrivate>()> service)
    : DynamicArtifactForReferenceColumnType(kModuleName, kPresentationSaveType, kPresentationSaveType),
      service_(std::move(service)) {}

std::string PresentationDynamicColumn::artifactDisplayName() const { return service_()->texts()->presentation(); }

std::optional<core::IconData> PresentationDynamicColumn::icon() const {
  return core::IconData{kSmartDisplayIcon, core::kOutlinedSymbolsFont, std::nullopt};
}

std::string PresentationDynamicColumn::placeholderText() const { return service_()->texts()->addPresentation(); }

Future<std::vector<core::ArtifactMetadata>> PresentationDynamicColumn::items() {
  auto s = service_();
  auto saves = co_await s->getAllPresentationSaves();
  std::map<Tsid, PresentationSaveDto> byId;
  std::vector<persistence::ArtifactCoordinateIdentity> identities;
  for (const auto& save : saves) {
    byId.emplace(save.id, save);
    identities.push_back({save.id, kPresentationSaveType, kModuleName});
  }
  std::vector<core::ArtifactMetadata> out;
  if (identities.empty()) co_return out;
  auto coordinates = co_await s->dependencies().references()->getArtifactCoordinates(identities);
  for (const auto& c : coordinates) {
    auto it = byId.find(c.artifactId);
    if (it != byId.end()) out.push_back(saveMetadata(it->second, c.id));
  }
  co_return out;
}

Future<std::vector<core::ArtifactsCategory>> PresentationDynamicColumn::categories() {
  auto s = service_();
  auto saves = co_await s->getAllPresentationSaves();
  std::vector<Tsid> referenceIds;
  for (const auto& save : saves) {
    if (save.projectArtifactReferenceId) referenceIds.push_back(*save.projectArtifactReferenceId);
  }
  std::vector<core::ArtifactsCategory> out;
  if (referenceIds.empty()) co_return out;
  auto references = co_await s->dependencies().references()->getReferences(referenceIds);
  std::vector<Tsid> projects;
  for (const auto& r : references) {
    if (std::find(projects.begin(), projects.end(), r.destinationArtifactCoordinateId) == projects.end()) {
      projects.push_back(r.destinationArtifactCoordinateId);
    }
  }
  auto found = co_await s->getArtifactsByCoordinatesIds(projects);
  for (const auto& [coordinateId, artifact] : found) {
    if (auto* project = std::get_if<MAProjectDto>(&artifact)) out.push_back({project->name, coordinateId});
  }
  co_return out;
}

Future<std::vector<core::ArtifactMetadata>> PresentationDynamicColumn::categoryItems(std::optional<Tsid> projectCoordinateId) {
  std::vector<core::ArtifactMetadata> out;
  if (!projectCoordinateId) {
    logger_.severe("Project coordinate id is null while trying to load presentation saves");
    co_return out;
  }
  auto s = service_();
  auto artifact = co_await s->getArtifactByCoordinateId(*projectCoordinateId);
  const MAProjectDto* project = artifact ? std::get_if<MAProjectDto>(&*artifact) : nullptr;
  if (!project) {
    logger_.severe("Unable to load project with coordinate id " + projectCoordinateId->toDecimal());
    co_return out;
  }
  auto saves = co_await s->getPresentationSavesByProjectId(project->id);
  for (const auto& save : saves) {
    auto coordinate = co_await s->getPresentationSaveCoordinateByArtifactId(save.id);
    if (!coordinate) {
      logger_.severe("Unable to load presentation save coordinate with id " + save.id.toDecimal());
      continue;
    }
    out.push_back(saveMetadata(save, coordinate->id));
  }
  co_return out;
}

}  // namespace veltra::match_analysis
