#pragma once
// Teams read from data views whose columns the user mapped to the team's and players' fields, and the rules that
// decide which rows make which team. The reading of a mapped column is the data source's (TeamColumnsReader);
// what the rows mean is here.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "veltra/match_analysis/models.h"
#include "veltra/persistence/database/dynamic_database_manager/flat_map.h"

namespace veltra::match_analysis {

class MatchAnalysisLocalizations;

// A column mapped to a team's or a player's field: which column, of which data view, and its name for messages.
// Its type and path are read from the data view itself when its values are read.
struct MappedColumn {
  Tsid id;
  Tsid dataViewId;
  std::string name;
  friend bool operator==(const MappedColumn&, const MappedColumn&) = default;
};

struct TeamMappingColumns {
  // Out of line: six optional columns, copied with every import state.
  TeamMappingColumns();
  TeamMappingColumns(const TeamMappingColumns&);
  TeamMappingColumns(TeamMappingColumns&&) noexcept;
  TeamMappingColumns& operator=(const TeamMappingColumns&);
  TeamMappingColumns& operator=(TeamMappingColumns&&) noexcept;
  ~TeamMappingColumns();

  std::optional<MappedColumn> teamNameColumn;
  std::optional<MappedColumn> teamLogoColumn;
  std::optional<MappedColumn> playerNameColumn;
  std::optional<MappedColumn> playerJerseyNumberColumn;
  std::optional<MappedColumn> playerFieldPositionColumn;
  std::optional<MappedColumn> playerPhotoColumn;

  // A field given as a holder of none is cleared; a field not given is kept.
  TeamMappingColumns copyWith(std::optional<core::Wrapped<MappedColumn>> teamName = std::nullopt,
                              std::optional<core::Wrapped<MappedColumn>> teamLogo = std::nullopt,
                              std::optional<core::Wrapped<MappedColumn>> playerName = std::nullopt,
                              std::optional<core::Wrapped<MappedColumn>> playerJerseyNumber = std::nullopt,
                              std::optional<core::Wrapped<MappedColumn>> playerFieldPosition = std::nullopt,
                              std::optional<core::Wrapped<MappedColumn>> playerPhoto = std::nullopt) const;
  std::optional<Tsid> playerNameColumnId() const {
    return playerNameColumn ? std::optional(playerNameColumn->id) : std::nullopt;
  }
  std::optional<Tsid> playerJerseyNumberColumnId() const {
    return playerJerseyNumberColumn ? std::optional(playerJerseyNumberColumn->id) : std::nullopt;
  }
  std::optional<Tsid> playerPhotoColumnId() const {
    return playerPhotoColumn ? std::optional(playerPhotoColumn->id) : std::nullopt;
  }
  std::optional<Tsid> playerFieldPositionColumnId() const {
    return playerFieldPositionColumn ? std::optional(playerFieldPositionColumn->id) : std::nullopt;
  }
  // The data views of the mapped columns, each once, in the order team name, team logo, player name, jersey number,
  // field position, photo.
  std::vector<Tsid> dataViewsCoordinateIds() const;
  // The mapped columns of that data view, in the same order.
  std::vector<Tsid> columnsByDataViewId(Tsid dataViewId) const;

  friend bool operator==(const TeamMappingColumns&, const TeamMappingColumns&);
};

// A mapped column's values by row identifier (the row's key as decimal text), in the identifiers' text order;
// option labels already as text. Kept in one sorted vector: a read holds one entry per row of the view.
using ColumnValues = persistence::FlatMap<std::string, nlohmann::json>;
// Read-only, so a reader hands the values it keeps to every caller without copying them.
using SharedColumnValues = std::shared_ptr<const ColumnValues>;

// One column's values for each of several teams, in the order of their names.
using TeamsColumnValues = std::vector<SharedColumnValues>;

// Several columns' values of one team's rows, row by row: the rows in the order read() keys them, each row's cells
// in the order the columns were asked (what read() gives of each column, for the same row).
struct TeamRowCells {
  // A text as it is kept, or what read() gives otherwise: a JSON text would cost an allocation for every player's
  // name.
  using Cell = std::variant<nlohmann::json, std::string>;
  std::size_t width = 0;
  std::vector<Cell> cells;
  std::size_t rows() const { return width == 0 ? 0 : cells.size() / width; }
  Cell& at(std::size_t row, std::size_t column) { return cells[row * width + column]; }
  // The cell as read() gives it.
  nlohmann::json value(std::size_t row, std::size_t column) const {
    const Cell& cell = cells[row * width + column];
    if (const auto* text = std::get_if<std::string>(&cell)) return *text;
    return std::get<nlohmann::json>(cell);
  }
};
using TeamsRowCells = std::vector<TeamRowCells>;

// A mapped column's values; with a team name, only the rows whose team-name column holds it. Never null.
class TeamColumnsReader {
 public:
  virtual ~TeamColumnsReader() = default;
  virtual Future<SharedColumnValues> read(MappedColumn column, std::optional<std::string> teamName) = 0;
  // What read(column, name) gives for each name, in one answer; by default one read per name.
  virtual Future<TeamsColumnValues> readTeams(MappedColumn column, std::vector<std::string> teamNames);
  // The distinct texts of the column over every row, each at its first row in the order read(column, none) keys
  // the rows; a value that is no text fails, the message naming the column `columnName`. By default from that read.
  virtual Future<std::vector<std::string>> readDistinctTexts(MappedColumn column, std::string columnName);
  // The columns read together, row by row, for each name in order; none when the reader cannot give them from one
  // set of rows (they are then read column by column). By default none.
  virtual Future<std::optional<TeamsRowCells>> readTeamRows(std::vector<MappedColumn> columns,
                                                           std::vector<std::string> teamNames);
};

// The teams found, each with its players; the mapping checks fail with the module's import exceptions.
Future<std::vector<TeamImportData>> readTeamsData(TeamMappingColumns mapping, std::shared_ptr<TeamColumnsReader> reader,
                                                  std::function<Future<std::optional<ArtifactCoordinateDto>>(Tsid)> coordinateById,
                                                  std::shared_ptr<const MatchAnalysisLocalizations> texts);

}  // namespace veltra::match_analysis
