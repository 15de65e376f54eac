#include "veltra/match_analysis/dashboard_settings/teams/player_forms.h"

#include <charconv>

namespace veltra::match_analysis {

namespace {

const char* mandatory(bool pt) { return pt ? "Campo obrigatório" : "Mandatory field"; }

// Characters, not bytes: names are typed in any language.
std::size_t characters(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::optional<std::int64_t> decimal(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string trimmedText(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\n\r\f\v");
  return text.substr(first, last - first + 1);
}

std::int64_t jerseyNumberOf(const std::string& text) { return decimal(trimmedText(text)).value_or(0); }

std::optional<std::string> PlayerFormValidator::validatePlayerName(const std::string& text, bool portuguese, bool isDirty) {
  if (!isDirty) return std::nullopt;
  if (trimmedText(text).empty()) return std::string(mandatory(portuguese));
  return std::nullopt;
}

std::optional<std::string> PlayerFormValidator::validateJerseyNumber(const std::string& text, bool portuguese, bool isDirty) {
  if (!isDirty) return std::nullopt;
  const std::string t = trimmedText(text);
  if (t.empty()) return std::string(mandatory(portuguese));
  auto n = decimal(t);
  if (!n) return std::string("Jersey number must be a valid number");
  if (*n < 1) return std::string("Jersey number must be at least 1");
  return std::nullopt;
}

std::optional<std::string> PlayerFormValidator::validatePosition(const std::string&, bool) { return std::nullopt; }

bool PlayerFormValidator::isPlayerDataValid(const std::string& number, const std::string& name, const std::string&) {
  if (trimmedText(name).empty() || trimmedText(number).empty()) return false;
  return !validatePlayerName(name, false) && !validateJerseyNumber(number, false);
}

bool PlayerFormValidator::acceptsName(const std::string& text) { return characters(text) <= kPlayerNameMaxLength; }

bool PlayerFormValidator::acceptsJerseyNumber(const std::string& text) {
  if (text.size() > kJerseyNumberMaxLength) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool PlayerFormValidator::acceptsPosition(const std::string& text) { return characters(text) <= kPositionMaxLength; }

PlayerResponse PlayerFormData::toPlayerResponse() const {
  PlayerResponse r;
  r.originalPlayerId = originalPlayerId;
  r.name = trimmedText(name);
  r.fieldPosition = trimmedText(position);
  r.jerseyNumber = jerseyNumberOf(number);
  r.photoArtifactCoordinateId = photo;
  return r;
}

PlayerRows::PlayerRows(const std::vector<MAPlayerDto>& existing) {
  for (const auto& player : existing) {
    PlayerFormData row = emptyRow();
    row.originalPlayerId = player.id;
    row.name = player.name;
    row.position = player.fieldPosition.value_or("");
    row.number = std::to_string(player.jerseyNumber);
    if (player.photo) row.photo = player.photo->destinationArtifactCoordinateId;
    rows_.push_back(std::move(row));
  }
  rows_.push_back(emptyRow());
}

PlayerFormData PlayerRows::emptyRow() {
  PlayerFormData row;
  row.key = Tsid(nextKey_++);
  return row;
}

bool PlayerRows::changed(std::size_t index) {
  if (rows_.empty() || index + 1 != rows_.size() || !rows_[index].isDirty()) return false;
  rows_.push_back(emptyRow());
  return true;
}

void PlayerRows::remove(std::size_t index) {
  if (index >= rows_.size()) return;
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
  if (rows_.empty()) rows_.push_back(emptyRow());
}

std::vector<PlayerResponse> PlayerRows::playersData() const {
  std::vector<PlayerResponse> out;
  for (const auto& row : rows_) {
    if (row.isDirty() && row.isValid()) out.push_back(row.toPlayerResponse());
  }
  return out;
}

bool PlayerRows::allDirtyRowsValid() const {
  for (const auto& row : rows_) {
    if (row.isDirty() && !row.isValid()) return false;
  }
  return true;
}

}  // namespace veltra::match_analysis
