#include "service/service_mixins/team_rows.h"
#include "utils/input_checks.h"
#include "veltra/match_analysis/match_analysis_service.h"

namespace veltra::match_analysis {

namespace p = persistence;
using Service = std::shared_ptr<MatchAnalysisServicePrivate>;

namespace {

// A cell of the user's data names any artifact; only an image of the library that the user owns may become a logo
// or a photo.
Future<void> requireImageAsset(Service s, std::optional<ArtifactCoordinateDto> coordinate, std::optional<MappedColumn> column) {
  if (!coordinate) co_return;
  bool acceptable =
      coordinate->module == assets_manager::kModuleName && coordinate->moduleArtifactType == assets_manager::kAssetArtifactType;
  if (acceptable) {
    auto asset = co_await s->getAssetData(coordinate->id);
    acceptable = asset && asset->type == assets_manager::AssetType::image && asset->owner.id == s->getCurrentUserId();
  }
  if (acceptable) co_return;
  std::string name = column ? column->name : "";
  auto en = lookupMatchAnalysisLocalizations(core::Locale("en"))->importCellNotAnAsset(name);
  auto pt = lookupMatchAnalysisLocalizations(core::Locale("pt"))->importCellNotAnAsset(name);
  throw InvalidMatchAnalysisInput(en, pt, s->inPortuguese());
}

Future<TeamBundle> importSteps(Service s, std::shared_ptr<TeamColumnsReader> reader, Tsid projectId, Tsid configuration,
                               TeamMappingColumns mapping, std::string teamName, std::size_t occurrence) {
  auto project = co_await s->getArtifactCoordinateByArtifactId(projectId, kProjectType);
  if (!project) throw MatchAnalysisStateError("Project coordinate not found");
  auto refs = s->dependencies().references;
  std::function<Future<std::optional<ArtifactCoordinateDto>>(Tsid)> byId = [refs](Tsid id) {
    return refs()->getArtifactCoordinateById(id);
  };
  auto teams = co_await readTeamsData(mapping, reader, byId, s->texts());
  auto found = std::find_if(teams.begin(), teams.end(), [&](const TeamImportData& t) {
    return t.name == teamName && occurrence-- == 0;
  });
  if (found == teams.end()) throw MatchAnalysisStateError("Team not found in the data views: " + teamName);
  co_await requireImageAsset(s, found->logo, mapping.teamLogoColumn);
  for (const auto& player : found->players) co_await requireImageAsset(s, player.photo, mapping.playerPhotoColumn);
  std::optional<Tsid> logo;
  if (found->logo) logo = found->logo->id;
  auto team = co_await team_rows::insertTeam(s, project->id, configuration, found->name,
                                             p::TeamSourceType::templateInstantiation, logo);
  std::vector<MAPlayerDto> players;
  for (const auto& player : found->players) {
    std::optional<Tsid> photo;
    if (player.photo) photo = player.photo->id;
    players.push_back(co_await team_rows::insertPlayer(s, player.fieldPosition.value_or(""), player.jerseyNumber,
                                                       project->id, player.name, photo, team.id));
  }
  auto row = co_await s->repository().getTeamConfigurationById(configuration);
  if (!row) throw MatchAnalysisStateError("Team configuration not found: " + configuration.toString());
  co_return TeamBundle{{}, std::move(players), std::move(team), TeamConfigurationDto::fromPersistence(*row)};
}

}  // namespace

Future<TeamBundle> MatchAnalysisServicePrivate::createInstantiationTeam(std::shared_ptr<TeamColumnsReader> reader,
                                                                        Tsid projectId, Tsid teamConfigurationId,
                                                                        TeamMappingColumns mapping, std::string teamName,
                                                                        std::size_t occurrence) {
  auto s = shared_from_this();
  return requireTeamRowsEdit({.projects = {projectId}, .configurations = {teamConfigurationId}}).then([=] {
    return s->repository().inTransaction<TeamBundle>(
        [=] { return importSteps(s, reader, projectId, teamConfigurationId, mapping, teamName, occurrence); });
  });
}

}  // namespace veltra::match_analysis
