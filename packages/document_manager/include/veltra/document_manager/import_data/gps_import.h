#pragma once
// Taking a GPS session file in: the file read with a size and nesting bound, its sessions grouped by player and
// session title, and each player's whole session laid out as the values the form's tables receive, by the player
// number that ends the player's name.

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "veltra/core/shared/models/date.h"
#include "veltra/document_manager/import_data/player_session.h"

namespace veltra::document_manager {

inline constexpr std::size_t kGpsFileMaxBytes = 32u * 1024u * 1024u;
inline constexpr const char* kGpsNotAListWarning = "JSON file does not contain a list";
inline constexpr const char* kGpsImportErrorPrefix = "Error importing JSON file: ";
inline constexpr const char* kTrainingLoadTable = "Carga de Treino";
inline constexpr const char* kGpsDataTable = "Dados GPS";
inline constexpr const char* kPlayersTable = "Jogadores";

// A file that cannot be taken in; the message says why.
class GpsImportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A form without one of the tables a session is written into: `table` names the first one missing.
class GpsTableMissingError : public GpsImportError {
 public:
  explicit GpsTableMissingError(std::string table);
  const std::string& table() const { return table_; }

 private:
  std::string table_;
};

// Whether a form of these tables takes GPS sessions: it holds the players, their training loads and GPS data, by
// the exact names the import writes into.
bool formTakesGpsSessions(const std::vector<std::string>& tableNames);

// What the user is told of a failed import, in the user's language: the failure's own words after the lead-in.
std::string gpsImportFailureText(const std::exception& failure, bool portuguese);

// The sessions of the file's text, in order; none (and the warning logged) when the top level is not an array.
std::optional<std::vector<PlayerSession>> readGpsSessions(std::string_view text);
// The same for a file, refused before reading when it is larger than the bound.
std::optional<std::vector<PlayerSession>> readGpsSessionsFile(const std::filesystem::path& path);

using GpsImportValue = std::variant<core::Date, std::int64_t, double>;
// Column name -> value, by table, in the order of the column map.
using GpsTablesToColumns = std::vector<std::pair<std::string, std::vector<std::pair<std::string, GpsImportValue>>>>;

// Table name -> (JSON key -> column name).
const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>& gpsColumnMap();

// The value a key writes: dates without their time, the duration in whole seconds, numbers as stored.
std::optional<GpsImportValue> typeTransformToColumns(const PlayerSession& session, std::string_view key);
GpsTablesToColumns transformToTablesToColumns(const PlayerSession& session);

// The number that ends a player's name ("Rui 07" is 7); fails for a name without one or one beyond 64 bits.
std::int64_t gpsPlayerNumber(const std::string& playerName);

class PlayerSessionsCollection {
 public:
  static PlayerSessionsCollection fromSessions(const std::vector<PlayerSession>& sessions);
  // The same, the sessions moved in rather than copied.
  static PlayerSessionsCollection fromSessions(std::vector<PlayerSession>&& sessions);
  std::vector<std::string> playerNames() const;
  // Each player's whole session ("all") by player number, in first-seen order. A later name with the same number
  // wins and a warning naming both players is added to `warnings`.
  std::vector<std::pair<std::int64_t, GpsTablesToColumns>> getPlayersAllSplitToTableToColumns(
      std::vector<std::string>* warnings = nullptr) const;

  // Player -> (title -> sessions), in first-seen order.
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::vector<PlayerSession>>>>> sessions;
};

}  // namespace veltra::document_manager
