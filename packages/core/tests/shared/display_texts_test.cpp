#include "veltra/core/shared/utils/display_texts.h"

#include <gtest/gtest.h>

#include "tz_guard.h"

namespace veltra::core {
namespace {

using namespace std::chrono;
using testing_support::TimeZoneGuard;

TEST(DateTexts, ArePortugueseShortAndLongForms) {
  TimeZoneGuard zone("Europe/Lisbon");
  DateTime noon = sys_days(2024y / March / 5) + 12h;
  EXPECT_EQ(formatDateShort(noon), "5 março");
  EXPECT_EQ(formatDateLong(noon), "5 de março 2024");
  EXPECT_EQ(formatDateShort(sys_days(2023y / December / 25) + 9h), "25 dezembro");
}

TEST(DateTexts, FollowTheWallClockOfTheInstant) {
  TimeZoneGuard zone("Europe/Lisbon");
  DateTime lateJuly = sys_days(2024y / July / 31) + 23h + 30min;  // 00:30 on 1 August in Lisbon
  EXPECT_EQ(formatDateShort(lateJuly), "1 agosto");
  EXPECT_EQ(formatDateLong(lateJuly), "1 de agosto 2024");
  EXPECT_EQ(formatDateShort(lateJuly, DateTimeZone::utc), "31 julho");
  EXPECT_EQ(formatDateLong(lateJuly, DateTimeZone::utc), "31 de julho 2024");
}

TEST(CanonicalNumberText, KeepsTheDisplaySeparator) {
  EXPECT_EQ(canonicalNumberText("3.14"), "3.14");
  EXPECT_EQ(canonicalNumberText("1,5"), "1,5");
  EXPECT_EQ(canonicalNumberText("1.000.5"), "1.000.5");
  EXPECT_EQ(canonicalNumberText(""), "");
}

}  // namespace
}  // namespace veltra::core
