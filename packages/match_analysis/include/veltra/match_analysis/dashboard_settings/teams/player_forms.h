#pragma once
// The player rows of the manual team dialog without their widgets: the checks of a player's name, number and
// position, one row's texts and photo, and the growing list that always ends with an empty row for the next player.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "veltra/match_analysis/models.h"

namespace veltra::match_analysis {

inline constexpr std::size_t kPlayerNameMaxLength = 30;
inline constexpr std::size_t kJerseyNumberMaxLength = 3;
inline constexpr std::size_t kPositionMaxLength = 3;

// Every check passes for a row that is not dirty, so an untouched empty row shows no message.
struct PlayerFormValidator {
  static std::optional<std::string> validatePlayerName(const std::string& text, bool portuguese, bool isDirty = true);
  static std::optional<std::string> validateJerseyNumber(const std::string& text, bool portuguese, bool isDirty = true);
  static std::optional<std::string> validatePosition(const std::string& text, bool isDirty = true);
  static bool isPlayerDataValid(const std::string& number, const std::string& name, const std::string& position);
  // What typing may leave in a field: the name at most 30 characters, the number up to 3 digits, the position up
  // to 3 characters. False keeps the old text.
  static bool acceptsName(const std::string& text);
  static bool acceptsJerseyNumber(const std::string& text);
  static bool acceptsPosition(const std::string& text);
};

std::string trimmedText(const std::string& text);
// The trimmed text as a decimal number, 0 when it is none.
std::int64_t jerseyNumberOf(const std::string& text);

struct PlayerFormData {
  Tsid key;  // the row's own identity in the list
  std::optional<Tsid> originalPlayerId;
  std::string name, number, position;
  std::optional<Tsid> photo;  // the photo asset's coordinate

  bool isDirty() const { return !name.empty() || !number.empty() || !position.empty() || photo.has_value(); }
  bool isValid() const { return PlayerFormValidator::isPlayerDataValid(number, name, position); }
  PlayerResponse toPlayerResponse() const;
};

// The rows in order; never empty, and the last one is the place for the next player.
class PlayerRows {
 public:
  explicit PlayerRows(const std::vector<MAPlayerDto>& existing = {});
  const std::vector<PlayerFormData>& rows() const { return rows_; }
  PlayerFormData& row(std::size_t index) { return rows_.at(index); }
  // After a row changed: a dirty last row gets an empty one below it. True when a row was appended.
  bool changed(std::size_t index);
  // Every row but the last may be deleted; the list never ends up empty.
  bool mayDelete(std::size_t index) const { return index + 1 < rows_.size(); }
  void remove(std::size_t index);
  // The dirty, valid rows in order.
  std::vector<PlayerResponse> playersData() const;
  // Any dirty row that is not valid keeps the form from being sent.
  bool allDirtyRowsValid() const;

 private:
  PlayerFormData emptyRow();
  std::vector<PlayerFormData> rows_;
  std::int64_t nextKey_ = 1;
};

}  // namespace veltra::match_analysis
