#pragma once
// What the benchmarks over user-defined tables share: two tables, clubs and the players that reference them, and
// the same rows in both, written straight through a connection of their own.

#include <cstdint>
#include <filesystem>
#include <string>

#include "database_bench_support.h"
#include "veltra/platform/sql/connection.h"

namespace veltra::bench::ddm {

namespace async = veltra::platform::async;
namespace sql = veltra::platform::sql;
using namespace veltra::persistence;
using veltra::bench::BenchDatabase;
using veltra::bench::Medium;
using veltra::bench::wait;

inline constexpr std::int64_t kPlayers = 100000;
inline constexpr std::int64_t kClubs = 1000;
inline const Tsid kClubsTable(501);
inline const Tsid kPlayersTable(502);

// The columns the rows fill.
struct SquadColumns {
  Tsid clubId, clubCreatedAt, clubUpdatedAt, clubName;
  Tsid playerId, playerCreatedAt, playerUpdatedAt, nick, goals, club;
};

// `clubs` clubs, and `players` players (ids 1000000 + i, i % 40 goals, club 1 + i % clubs), in one transaction: the
// benchmarks are about reading them. What the triggers logged is not what they read, and goes.
inline void fillSquad(const std::filesystem::path& file, const SquadColumns& s, std::int64_t players = kPlayers,
                      std::int64_t clubs = kClubs) {
  auto c = sql::Connection::open(file.string(), sql::OpenOptions{kBenchKey});
  auto col = [](Tsid id) { return "column_" + id.toDecimal(); };
  c->execute("BEGIN");
  const std::int64_t now = 1700000000000000;
  const std::string clubInsert = "INSERT INTO dynamic_database__dynamic_" + kClubsTable.toDecimal() + " (" +
                                 col(s.clubId) + ", " + col(s.clubCreatedAt) + ", " + col(s.clubUpdatedAt) + ", " +
                                 col(s.clubName) + ") VALUES (?, ?, ?, ?)";
  for (std::int64_t i = 1; i <= clubs; ++i) c->execute(clubInsert, {i, now, now, "Club " + std::to_string(i)});
  const std::string playerInsert = "INSERT INTO dynamic_database__dynamic_" + kPlayersTable.toDecimal() + " (" +
                                   col(s.playerId) + ", " + col(s.playerCreatedAt) + ", " + col(s.playerUpdatedAt) +
                                   ", " + col(s.nick) + ", " + col(s.goals) + ", " + col(s.club) +
                                   ") VALUES (?, ?, ?, ?, ?, ?)";
  for (std::int64_t i = 1; i <= players; ++i)
    c->execute(playerInsert, {1000000 + i, now, now, "Player " + std::to_string(i), i % 40, 1 + i % clubs});
  c->execute("DELETE FROM persistence__change_logs");
  c->execute("COMMIT");
  c->close();
}

}  // namespace veltra::bench::ddm
