#include <gtest/gtest.h>

#include <cstdint>

#include "local_zone.h"
#include "utils/local_time.h"

namespace veltra::persistence {
namespace {

using detail::localWallClockToEpochSeconds;

struct WallClockCase {
  const char* zone;
  int year, month, day, hour, minute, second;
  std::int64_t epochSeconds;
};

TEST(LocalWallClock, ReadsTheFieldsInTheLocalZone) {
  const WallClockCase cases[] = {
      {"UTC0", 2024, 2, 1, 12, 30, 0, 1706790600},
      // Lisbon in winter is UTC, in summer UTC+1.
      {"Europe/Lisbon", 2024, 1, 15, 10, 0, 0, 1705312800},
      {"Europe/Lisbon", 2024, 7, 15, 10, 0, 0, 1721034000},
      {"America/Sao_Paulo", 2024, 2, 1, 0, 0, 0, 1706756400},
      // One second before the epoch is a real answer, not mktime's failure value; in 1970 Lisbon was UTC+1.
      {"UTC0", 1969, 12, 31, 23, 59, 59, -1},
      {"Europe/Lisbon", 1970, 1, 1, 0, 59, 59, -1},
      // The last second of a day that a range filter ends on.
      {"Europe/Lisbon", 2024, 10, 27, 23, 59, 59, 1730073599},
  };
  for (const auto& c : cases) {
    test_support::LocalZone tz(c.zone);
    EXPECT_EQ(localWallClockToEpochSeconds(c.year, c.month, c.day, c.hour, c.minute, c.second), c.epochSeconds)
        << c.zone << " " << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":"
        << c.second;
  }
}

TEST(LocalWallClock, ATimeInTheSpringGapLandsOnOneSideOfIt) {
  test_support::LocalZone tz("Europe/Lisbon");
  // 01:30 does not exist on 2024-03-31 in Lisbon (01:00 jumps to 02:00): either neighbouring reading is fine, but
  // the answer must be within the hour around the jump.
  const std::int64_t jump = 1711846800;  // 2024-03-31T01:00:00Z
  const auto t = localWallClockToEpochSeconds(2024, 3, 31, 1, 30, 0);
  EXPECT_GE(t, jump - 3600);
  EXPECT_LE(t, jump + 3600);
}

}  // namespace
}  // namespace veltra::persistence
