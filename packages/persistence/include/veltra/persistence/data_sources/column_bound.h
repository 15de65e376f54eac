#pragma once
// The most columns a stored list of a table's or a data view's columns may name: the engine's own limit on the
// columns of a table and of one query's result, so a list past it was never made here. It comes only from a
// damaged file or a peer's row, and is refused where it is read, before anything walks its columns.

#include <cstddef>
#include <optional>
#include <string>

namespace veltra::persistence::data_sources {

inline constexpr std::size_t kMaxStoredColumns = 2000;

// Why a list of `count` columns is refused ("holds 1000000 columns; a data view holds at most 2000"); none
// within the bound. `holder` names what holds them ("a data view", "a table").
inline std::optional<std::string> storedColumnsFault(std::size_t count, const char* holder) {
  if (count <= kMaxStoredColumns) return std::nullopt;
  return "holds " + std::to_string(count) + " columns; " + holder + " holds at most " +
         std::to_string(kMaxStoredColumns);
}

}  // namespace veltra::persistence::data_sources
