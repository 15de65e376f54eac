#include "veltra/match_analysis/team_import.h"

#include <algorithm>
#include <unordered_set>

#include "veltra/match_analysis/localizations.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::match_analysis {

using nlohmann::json;

namespace {

bool pt(const MatchAnalysisLocalizations& t) { return t.localeName() == "pt"; }

void checkedText(const json& v, const std::string& column) {
  if (!v.is_string()) throw MatchAnalysisStateError("The value of the column " + column + " is not a text");
}

std::string textOf(const json& v, const std::string& column) {
  checkedText(v, column);
  return v.get<std::string>();
}

std::string movedText(json& v, const std::string& column) {
  checkedText(v, column);
  return std::move(v.get_ref<std::string&>());
}

std::string movedText(TeamRowCells::Cell& cell, const std::string& column) {
  if (auto* text = std::get_if<std::string>(&cell)) return std::move(*text);
  return movedText(std::get<json>(cell), column);
}

bool nullCell(const TeamRowCells::Cell& cell) {
  const auto* value = std::get_if<json>(&cell);
  return value && value->is_null();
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

// One team's player columns: names and numbers always, positions and photos when mapped.
struct PlayerColumns {
  const ColumnValues* names;
  const ColumnValues* numbers;
  const ColumnValues* positions;
  const ColumnValues* photos;
};

// The players of the rows that have a name, with the photo values still to look up (player index, value), so the
// rows are made without waiting and only a photo waits.
std::vector<PlayerImportData> playersOf(const TeamMappingColumns& m, const PlayerColumns& columns,
                                        const MatchAnalysisLocalizations& texts,
                                        std::vector<std::pair<std::size_t, json>>& photos) {
  static const ColumnValues none;
  std::vector<PlayerImportData> out;
  out.reserve(columns.names->size());
  for (const auto& [row, name] : *columns.names) {
    auto number = presentAt(*columns.numbers, row);
    if (!number) throw RequiredValueInColumnNotSetted(m.playerJerseyNumberColumn->name, pt(texts));
    if (!number->is_number_integer()) {
      throw MatchAnalysisStateError("The value of the column " + m.playerJerseyNumberColumn->name + " is not a whole number");
    }
    PlayerImportData player;
    player.name = textOf(name, m.playerNameColumn->name);
    player.jerseyNumber = number->get<std::int64_t>();
    if (auto position = presentAt(columns.positions ? *columns.positions : none, row)) {
      player.fieldPosition = textOf(*position, m.playerFieldPositionColumn->name);
    }
    if (auto photo = presentAt(columns.photos ? *columns.photos : none, row)) photos.emplace_back(out.size(), *photo);
    out.push_back(std::move(player));
  }
  return out;
}

// What playersOf makes, from the player columns read together (name, number, then the position and the photo when
// mapped); the cells are the caller's, their texts moved into the players.
std::vector<PlayerImportData> playersOfRows(const TeamMappingColumns& m, TeamRowCells& rows,
                                            const MatchAnalysisLocalizations& texts,
                                            std::vector<std::pair<std::size_t, json>>& photos) {
  const bool withPosition = m.playerFieldPositionColumn.has_value();
  const std::size_t photoAt = withPosition ? 3 : 2;
  std::vector<PlayerImportData> out;
  out.reserve(rows.rows());
  for (std::size_t r = 0; r < rows.rows(); ++r) {
    const TeamRowCells::Cell& numberCell = rows.at(r, 1);
    if (nullCell(numberCell)) throw RequiredValueInColumnNotSetted(m.playerJerseyNumberColumn->name, pt(texts));
    const json* number = std::get_if<json>(&numberCell);
    if (!number || !number->is_number_integer()) {
      throw MatchAnalysisStateError("The value of the column " + m.playerJerseyNumberColumn->name + " is not a whole number");
    }
    PlayerImportData player;
    player.name = movedText(rows.at(r, 0), m.playerNameColumn->name);
    player.jerseyNumber = number->get<std::int64_t>();
    if (withPosition) {
      auto& position = rows.at(r, 2);
      if (!nullCell(position)) player.fieldPosition = movedText(position, m.playerFieldPositionColumn->name);
    }
    if (m.playerPhotoColumn) {
      auto& photo = rows.at(r, photoAt);
      if (auto* text = std::get_if<std::string>(&photo)) {
        photos.emplace_back(out.size(), json(std::move(*text)));
      } else if (!nullCell(photo)) {
        photos.emplace_back(out.size(), std::move(std::get<json>(photo)));
      }
    }
    out.push_back(std::move(player));
  }
  return out;
}

Future<std::vector<PlayerImportData>> withPhotos(
    std::vector<PlayerImportData> players, std::vector<std::pair<std::size_t, json>> photos,
    std::function<Future<std::optional<ArtifactCoordinateDto>>(Tsid)> byId) {
  for (auto& [index, value] : photos) players[index].photo = co_await coordinateOf(byId, value);
  co_return players;
}

}  // namespace

TeamMappingColumns::TeamMappingColumns() = default;
TeamMappingColumns::TeamMappingColumns(const TeamMappingColumns&) = default;
TeamMappingColumns::TeamMappingColumns(TeamMappingColumns&&) noexcept = default;
TeamMappingColumns& TeamMappingColumns::operator=(const TeamMappingColumns&) = default;
TeamMappingColumns& TeamMappingColumns::operator=(TeamMappingColumns&&) noexcept = default;
TeamMappingColumns::~TeamMappingColumns() = default;

bool operator==(const TeamMappingColumns& a, const TeamMappingColumns& b) {
  return a.teamNameColumn == b.teamNameColumn && a.teamLogoColumn == b.teamLogoColumn &&
         a.playerNameColumn == b.playerNameColumn && a.playerJerseyNumberColumn == b.playerJerseyNumberColumn &&
         a.playerFieldPositionColumn == b.playerFieldPositionColumn && a.playerPhotoColumn == b.playerPhotoColumn;
}

TeamMappingColumns TeamMappingColumns::copyWith(std::optional<core::Wrapped<MappedColumn>> teamName,
                                                std::optional<core::Wrapped<MappedColumn>> teamLogo,
                                                std::optional<core::Wrapped<MappedColumn>> playerName,
                                                std::optional<core::Wrapped<MappedColumn>> playerJerseyNumber,
                                                std::optional<core::Wrapped<MappedColumn>> playerFieldPosition,
                                                std::optional<core::Wrapped<MappedColumn>> playerPhoto) const {
  TeamMappingColumns out = *this;
  out.teamNameColumn = core::applyWrapped(teamName, teamNameColumn);
  out.teamLogoColumn = core::applyWrapped(teamLogo, teamLogoColumn);
  out.playerNameColumn = core::applyWrapped(playerName, playerNameColumn);
  out.playerJerseyNumberColumn = core::applyWrapped(playerJerseyNumber, playerJerseyNumberColumn);
  out.playerFieldPositionColumn = core::applyWrapped(playerFieldPosition, playerFieldPositionColumn);
  out.playerPhotoColumn = core::applyWrapped(playerPhoto, playerPhotoColumn);
  return out;
}

namespace {
std::vector<const std::optional<MappedColumn>*> inFieldOrder(const TeamMappingColumns& m) {
  return {&m.teamNameColumn,           &m.teamLogoColumn,           &m.playerNameColumn,
          &m.playerJerseyNumberColumn, &m.playerFieldPositionColumn, &m.playerPhotoColumn};
}
}  // namespace

std::vector<Tsid> TeamMappingColumns::dataViewsCoordinateIds() const {
  std::vector<Tsid> views;
  for (const auto* c : inFieldOrder(*this)) {
    if (*c && std::find(views.begin(), views.end(), (*c)->dataViewId) == views.end()) views.push_back((*c)->dataViewId);
  }
  return views;
}

std::vector<Tsid> TeamMappingColumns::columnsByDataViewId(Tsid dataViewId) const {
  std::vector<Tsid> columns;
  for (const auto* c : inFieldOrder(*this)) {
    if (*c && (*c)->dataViewId == dataViewId) columns.push_back((*c)->id);
  }
  return columns;
}

Future<std::vector<TeamImportData>> readTeamsData(TeamMappingColumns m, std::shared_ptr<TeamColumnsReader> reader,
                                                  std::function<Future<std::optional<ArtifactCoordinateDto>>(Tsid)> byId,
                                                  std::shared_ptr<const MatchAnalysisLocalizations> texts) {
  if (!m.teamNameColumn || !m.playerNameColumn || !m.playerJerseyNumberColumn) throw MissingRequiredColumns(pt(*texts));
  platform::tsid::TsidGenerator ids;
  std::vector<TeamImportData> out;
  const std::vector<Tsid> views = m.dataViewsCoordinateIds();
  if (views.size() == 1) {
    std::vector<std::string> distinct = co_await reader->readDistinctTexts(*m.teamNameColumn, m.teamNameColumn->name);
    // Each column for every team in one answer: a team costs no wait of its own, only a logo or photo does.
    TeamsColumnValues logos, names, numbers, positions, photos;
    if (m.teamLogoColumn) logos = co_await reader->readTeams(*m.teamLogoColumn, distinct);
    // The player columns row by row where the reader has them together, otherwise column by column.
    std::vector<MappedColumn> playerColumns{*m.playerNameColumn, *m.playerJerseyNumberColumn};
    if (m.playerFieldPositionColumn) playerColumns.push_back(*m.playerFieldPositionColumn);
    if (m.playerPhotoColumn) playerColumns.push_back(*m.playerPhotoColumn);
    std::optional<TeamsRowCells> rows = co_await reader->readTeamRows(std::move(playerColumns), distinct);
    if (rows && rows->size() != distinct.size()) throw MatchAnalysisStateError("The rows of some teams were not read");
    if (!rows) {
      names = co_await reader->readTeams(*m.playerNameColumn, distinct);
      numbers = co_await reader->readTeams(*m.playerJerseyNumberColumn, distinct);
      if (m.playerFieldPositionColumn) positions = co_await reader->readTeams(*m.playerFieldPositionColumn, distinct);
      if (m.playerPhotoColumn) photos = co_await reader->readTeams(*m.playerPhotoColumn, distinct);
    }
    out.reserve(distinct.size());
    for (std::size_t i = 0; i < distinct.size(); ++i) {
      TeamImportData team{ids.next(), std::move(distinct[i]), std::nullopt, {}};
      if (m.teamLogoColumn) {
        for (const auto& [row, value] : *logos.at(i)) {
          if (value.is_null()) continue;
          team.logo = co_await coordinateOf(byId, value);
          break;
        }
      }
      std::vector<std::pair<std::size_t, json>> pending;
      if (rows) {
        team.players = playersOfRows(m, (*rows)[i], *texts, pending);
      } else {
        const PlayerColumns columns{names.at(i).get(), numbers.at(i).get(),
                                    positions.empty() ? nullptr : positions.at(i).get(),
                                    photos.empty() ? nullptr : photos.at(i).get()};
        team.players = playersOf(m, columns, *texts, pending);
      }
      if (!pending.empty()) team.players = co_await withPhotos(std::move(team.players), std::move(pending), byId);
      out.push_back(std::move(team));
    }
    co_return out;
  }
  const SharedColumnValues teamNames = co_await reader->read(*m.teamNameColumn, std::nullopt);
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
  const SharedColumnValues names = co_await reader->read(*m.playerNameColumn, std::nullopt);
  const SharedColumnValues numbers = co_await reader->read(*m.playerJerseyNumberColumn, std::nullopt);
  SharedColumnValues positions, photos;
  if (m.playerFieldPositionColumn) positions = co_await reader->read(*m.playerFieldPositionColumn, std::nullopt);
  if (m.playerPhotoColumn) photos = co_await reader->read(*m.playerPhotoColumn, std::nullopt);
  std::vector<std::pair<std::size_t, json>> pending;
  auto players = playersOf(m, {names.get(), numbers.get(), positions.get(), photos.get()}, *texts, pending);
  if (!pending.empty()) players = co_await withPhotos(std::move(players), std::move(pending), byId);
  for (const auto& [row, value] : *teamNames) {
    TeamImportData team{ids.next(), textOf(value, m.teamNameColumn->name), std::nullopt, players};
    if (auto logo = presentAt(*logos, row)) team.logo = co_await coordinateOf(byId, *logo);
    out.push_back(std::move(team));
  }
  co_return out;
}

Future<std::optional<TeamsRowCells>> TeamColumnsReader::readTeamRows(std::vector<MappedColumn>, std::vector<std::string>) {
  return Future<std::optional<TeamsRowCells>>::value(std::nullopt);
}

Future<std::vector<std::string>> TeamColumnsReader::readDistinctTexts(MappedColumn column, std::string columnName) {
  const SharedColumnValues values = co_await read(std::move(column), std::nullopt);
  std::vector<std::string> distinct;
  std::unordered_set<std::string> seen;
  for (const auto& [row, value] : *values) {
    auto text = textOf(value, columnName);
    if (seen.insert(text).second) distinct.push_back(std::move(text));
  }
  co_return distinct;
}

Future<TeamsColumnValues> TeamColumnsReader::readTeams(MappedColumn column, std::vector<std::string> teamNames) {
  TeamsColumnValues out;
  out.reserve(teamNames.size());
  for (auto& name : teamNames) out.push_back(co_await read(column, std::move(name)));
  co_return out;
}

}  // namespace veltra::match_analysis
