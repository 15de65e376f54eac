#include "veltra/match_analysis/team_import.h"

#include <unordered_set>

#include "veltra/match_analysis/localizations.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::match_analysis {

using nlohmann::json;

namespace {

bool pt(const MatchAnalysisLocalizations& t) { return t.localeName() == "pt"; }

std::string textOf(const json& v, const std::string& column) {
  if (!v.is_string()) throw MatchAnalysisStateError("The value of the column " + column + " is not a text");
  return v.get<std::string>();
}

std::optional<json> presentAt(const ColumnValues& values, const std::string& row) {
  auto it = values.find(row);
  if (it == values.end() || it->second.is_null()) return std::nullopt;
  return it->second;
}

Future<std::optional<ArtifactCoordinateDto>> coordinateOf(
    std::function<Future<std::optional<ArtifactCoordinateDto>>(Tsid)> byId, json value) {
  if (value.is_null()) co_return std::nullopt;
  std::optional<Tsid> id;
  if (value.is_number_integer()) id = Tsid(value.get<std::int64_t>());
  if (value.is_string()) id = Tsid::fromDecimal(value.get<std::string>());
  if (!id) throw MatchAnalysisStateError("A photo or logo value is not an identifier");
  co_return co_await byId(*id);
}

Future<std::vector<PlayerImportData>> playersOf(TeamMappingColumns m, std::shared_ptr<TeamColumnsReader> reader,
                                                std::function<Future<std::optional<ArtifactCoordinateDto>>(Tsid)> byId,
                                                std::shared_ptr<const MatchAnalysisLocalizations> texts,
                                                std::optional<std::string> team) {
  const SharedColumnValues names = co_await reader->read(*m.playerNameColumn, team);
  const SharedColumnValues numbers = co_await reader->read(*m.playerJerseyNumberColumn, team);
  static const ColumnValues none;
  SharedColumnValues positions, photos;
  if (m.playerFieldPositionColumn) positions = co_await reader->read(*m.playerFieldPositionColumn, team);
  if (m.playerPhotoColumn) photos = co_await reader->read(*m.playerPhotoColumn, team);
  std::vector<PlayerImportData> out;
  out.reserve(names->size());
  for (const auto& [row, name] : *names) {
    auto number = presentAt(*numbers, row);
    if (!number) throw RequiredValueInColumnNotSetted(m.playerJerseyNumberColumn->name, pt(*texts));
    if (!number->is_number_integer()) {
      throw MatchAnalysisStateError("The value of the column " + m.playerJerseyNumberColumn->name + " is not a whole number");
    }
    PlayerImportData player;
    player.name = textOf(name, m.playerNameColumn->name);
    player.jerseyNumber = number->get<std::int64_t>();
    if (auto position = presentAt(positions ? *positions : none, row)) {
      player.fieldPosition = textOf(*position, m.playerFieldPositionColumn->name);
    }
    if (auto photo = presentAt(photos ? *photos : none, row)) player.photo = co_await coordinateOf(byId, *photo);
    out.push_back(std::move(player));
  }
  co_return out;
}

}  // namespace

Future<std::vector<TeamImportData>> readTeamsData(TeamMappingColumns m, std::shared_ptr<TeamColumnsReader> reader,
                                                  std::function<Future<std::optional<ArtifactCoordinateDto>>(Tsid)> byId,
                                                  std::shared_ptr<const MatchAnalysisLocalizations> texts) {
  if (!m.teamNameColumn || !m.playerNameColumn || !m.playerJerseyNumberColumn) throw MissingRequiredColumns(pt(*texts));
  platform::tsid::TsidGenerator ids;
  std::vector<TeamImportData> out;
  std::vector<Tsid> views{m.teamNameColumn->dataViewId};
  for (const auto& c : {m.teamLogoColumn, m.playerNameColumn, m.playerJerseyNumberColumn, m.playerFieldPositionColumn,
                        m.playerPhotoColumn}) {
    if (c && std::find(views.begin(), views.end(), c->dataViewId) == views.end()) views.push_back(c->dataViewId);
  }
  const SharedColumnValues teamNames = co_await reader->read(*m.teamNameColumn, std::nullopt);
  if (views.size() == 1) {
    std::vector<std::string> distinct;
    std::unordered_set<std::string> seen;
    for (const auto& [row, value] : *teamNames) {
      auto name = textOf(value, m.teamNameColumn->name);
      if (seen.insert(name).second) distinct.push_back(std::move(name));
    }
    for (const auto& name : distinct) {
      TeamImportData team{ids.next(), name, std::nullopt, {}};
      if (m.teamLogoColumn) {
        const SharedColumnValues logos = co_await reader->read(*m.teamLogoColumn, name);
        for (const auto& [row, value] : *logos) {
          if (value.is_null()) continue;
          team.logo = co_await coordinateOf(byId, value);
          break;
        }
      }
      team.players = co_await playersOf(m, reader, byId, texts, name);
      out.push_back(std::move(team));
    }
    co_return out;
  }
  if (m.teamLogoColumn && m.teamLogoColumn->dataViewId != m.teamNameColumn->dataViewId) {
    throw UnableToStablishTeamColumnsRelation(pt(*texts));
  }
  Tsid playersView = m.playerNameColumn->dataViewId;
  auto inPlayersView = [&](const std::optional<MappedColumn>& c) { return !c || c->dataViewId == playersView; };
  if (m.playerJerseyNumberColumn->dataViewId != playersView || !inPlayersView(m.playerFieldPositionColumn) ||
      !inPlayersView(m.playerPhotoColumn)) {
    throw UnableToStablishPlayerColumnsRelation(pt(*texts));
  }
  SharedColumnValues logos = std::make_shared<const ColumnValues>();
  if (m.teamLogoColumn) logos = co_await reader->read(*m.teamLogoColumn, std::nullopt);
  auto players = co_await playersOf(m, reader, byId, texts, std::nullopt);
  for (const auto& [row, value] : *teamNames) {
    TeamImportData team{ids.next(), textOf(value, m.teamNameColumn->name), std::nullopt, players};
    if (auto logo = presentAt(*logos, row)) team.logo = co_await coordinateOf(byId, *logo);
    out.push_back(std::move(team));
  }
  co_return out;
}

}  // namespace veltra::match_analysis
