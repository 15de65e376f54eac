// The colour rules of the colour pickers and the calendar rules of the date-range picker.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "veltra/core/shared/widgets/color_picker.h"
#include "veltra/core/shared/widgets/date_range_picker.h"

namespace veltra::core {
namespace picker_rules_tests {

TEST(ColorRulesTest, TheHexFieldReadsEightDigitsAsArgbAndSixAsOpaqueRgb) {
  struct HexCase {
    std::string typed;
    HexFieldEdit edit;
  };
  const HexCase cases[] = {
      {"FF00FF00", {"FF00FF00", Color(0xFF00FF00u)}},
      {"00ff00", {"00FF00", Color(0xFF00FF00u)}},  // the usual RRGGBB is opaque, not invisible
      {"80ff0000", {"80FF0000", Color(0x80FF0000u)}},
      {"0", {"0", Color(0u)}},
      {"FF00FF001", {"FF00FF00", std::nullopt}},  // a ninth character is cut and nothing is read
      {"GG", {"GG", std::nullopt}},
      {"#00FF00", {"#00FF00", std::nullopt}},
      {"", {"", std::nullopt}},
  };
  for (const auto& c : cases) EXPECT_EQ(hexFieldEdit(c.typed), c.edit) << c.typed;
  EXPECT_EQ(colorHexText(Color(0xFF00FF00u)), "FF00FF00");
  EXPECT_EQ(colorHexText(Color(0x000000FFu)), "FF");  // no leading zeros
  EXPECT_EQ(colorHexText(Color(0u)), "0");
  EXPECT_EQ(opacityText(Color(0xFF000000u)), "100%");
  EXPECT_EQ(opacityText(Color(0x80000000u)), "50%");
  EXPECT_EQ(opacityText(Color(0x01000000u)), "0%");
  // What the field shows reads back as the same colour.
  for (Color c : {Color(0xFF123456u), Color(0x80ABCDEFu), Color(0x01000000u)}) {
    EXPECT_EQ(hexFieldEdit(colorHexText(c)).color, c);
  }
}

TEST(ColorRulesTest, RecentColoursKeepTheNewestFirstAndAtMostFiveWithoutReordering) {
  std::vector<Color> recent;
  for (std::uint32_t i = 1; i <= 5; ++i) recent = *addToRecentColors(recent, Color(0xFF000000u | i));
  EXPECT_EQ(recent.front(), Color(0xFF000005u));
  auto sixth = addToRecentColors(recent, Color(0xFF000006u));
  ASSERT_TRUE(sixth);
  EXPECT_EQ(sixth->size(), 5u);
  EXPECT_EQ(sixth->front(), Color(0xFF000006u));
  EXPECT_EQ(sixth->back(), Color(0xFF000002u));  // the oldest fell off
  EXPECT_FALSE(addToRecentColors(recent, Color(0xFF000003u)));
}

TEST(ColorRulesTest, LighterVariantsLayWhiteOverTheColourInSteps) {
  EXPECT_EQ(getLighterColorVariant(Color(0xFF000000u), 1), Color(0xFF262626u));
  EXPECT_EQ(getLighterColorVariant(Color(0xFF336699u), 0), Color(0xFF336699u));
  EXPECT_EQ(getLighterColorVariant(Color(0xFF336699u), -3), Color(0xFF336699u));
  EXPECT_EQ(getLighterColorVariant(Color(0xFF336699u), 7), Color(0xFFFFFFFFu));
  Color two = getLighterColorVariant(Color(0xFF336699u), 2);
  EXPECT_GT(two.red(), 0x33);
  EXPECT_LT(two.red(), getLighterColorVariant(Color(0xFF336699u), 3).red());
  // Over a transparent colour the white alone remains.
  EXPECT_EQ(getLighterColorVariant(Color(0x00000000u), 1), Color(0x26FFFFFFu));
}

TEST(ColorRulesTest, SwatchesAndTheWheelsColourSpaceAgree) {
  const auto& primary = primarySwatches();
  ASSERT_GE(primary.size(), 3u);
  EXPECT_EQ(primary[0].name, "Black");
  EXPECT_EQ(primary[1].name, "White");
  for (const auto& s : primary) {
    EXPECT_NE(std::find(s.shades.begin(), s.shades.end(), s.color), s.shades.end()) << s.name;
  }
  for (Color c : {Color(0xFFF44336u), Color(0xFF2196F3u), Color(0xFF4CAF50u), Color(0xFF000000u), Color(0xFF808080u)}) {
    EXPECT_EQ(fromHsv(toHsv(c)), c);
  }
  EXPECT_EQ(fromHsv({120, 1, 1}, 0x80), Color(0x8000FF00u));
}

// --- calendar -------------------------------------------------------------------------------------------------

TEST(CalendarRulesTest, TapsStartCloseAndRestartARange) {
  const Date d3(2024, 6, 3), d4(2024, 6, 4), d10(2024, 6, 10), d14(2024, 6, 14);
  struct TapCase {
    DayRange before;
    Date tap;
    DayRange after;
  };
  const TapCase cases[] = {
      {{}, d10, {d10, std::nullopt}},
      {{d10, std::nullopt}, d14, {d10, d14}},
      {{d10, d14}, d3, {d3, std::nullopt}},  // a third tap starts anew
      {{d10, std::nullopt}, d4, {d4, d10}},  // before the start: the two swap
      {{d10, std::nullopt}, d10, {d10, d10}},
  };
  for (const auto& c : cases) EXPECT_EQ(applyDayTap(c.before, c.tap), c.after) << dayKey(c.tap);
  // Ranges travel as local midnights and come back as the same days.
  DayRange days{d10, d14};
  DateRange range = toDateRange(days);
  EXPECT_EQ(localDateOf(*range.start), d10);
  EXPECT_EQ(toDayRange(range), days);
  EXPECT_EQ(localMidnight(d10), localMidnight(Date::fromDateTime(localMidnight(d10) + std::chrono::hours(13))));
}

TEST(CalendarRulesTest, MonthArithmeticCarriesIntoYears) {
  EXPECT_EQ(monthDelta(Date(2020, 6, 15), Date(2021, 2, 2)), 8);  // 9 pages, June 2020 to February 2021
  EXPECT_EQ(addMonthsToMonthDate(Date(2020, 6, 15), 8), Date(2021, 2, 1));
  EXPECT_EQ(addMonthsToMonthDate(Date(2021, 1, 1), -1), Date(2020, 12, 1));
  EXPECT_EQ(addMonthsToMonthDate(Date(2021, 1, 1), -13), Date(2019, 12, 1));
  EXPECT_EQ(daysInMonth(2024, 2), 29);
  EXPECT_EQ(daysInMonth(1900, 2), 28);
  EXPECT_EQ(daysInMonth(2000, 2), 29);
  EXPECT_EQ(daysInMonth(2023, 4), 30);
  EXPECT_EQ(weekdayOf(Date(2024, 6, 1)), 6);  // a Saturday
  EXPECT_EQ(weekdayOf(Date(1969, 12, 31)), 3);
  EXPECT_EQ(dayKey(Date(2024, 3, 5)), "2024-03-05");
  EXPECT_EQ(monthPageKey(Date(2024, 3, 5)), "2024-03-01T00:00:00.000");
}

TEST(CalendarRulesTest, TheGridStartsOnTheLocalesFirstWeekdayAndMarksTheRangeAcrossMonths) {
  EXPECT_EQ(firstDayOfWeek("en_US"), 0);
  EXPECT_EQ(firstDayOfWeek("en_GB"), 1);
  EXPECT_EQ(narrowWeekdayNames("en_US").front(), "S");
  EXPECT_EQ(narrowWeekdayNames("en_GB").front(), "M");
  EXPECT_EQ(narrowWeekdayNames("en_GB").size(), 7u);
  EXPECT_EQ(monthYearTitle(Date(2020, 6, 1), "en_GB"), "June 2020");

  const Date first(2024, 1, 1), last(2024, 12, 31), today(2024, 3, 30);
  DayRange range{Date(2024, 3, 28), Date(2024, 4, 3)};
  // June 2024 begins on a Saturday.
  EXPECT_EQ(monthGrid(Date(2024, 6, 1), 0, first, last, today, {}).leadingBlanks, 6);
  EXPECT_EQ(monthGrid(Date(2024, 6, 1), 1, first, last, today, {}).leadingBlanks, 5);

  MonthGrid march = monthGrid(Date(2024, 3, 1), 1, first, last, today, range);
  ASSERT_EQ(march.days.size(), 31u);
  EXPECT_TRUE(march.days[27].isRangeStart);
  EXPECT_TRUE(march.days[27].bandRight() && !march.days[27].bandLeft());
  EXPECT_TRUE(march.days[30].isInRange && march.days[30].bandLeft() && march.days[30].bandRight());
  EXPECT_TRUE(march.days[29].isToday);
  EXPECT_FALSE(march.days[26].bandLeft() || march.days[26].bandRight());
  MonthGrid april = monthGrid(Date(2024, 4, 1), 1, first, last, today, range);
  EXPECT_TRUE(april.days[0].isInRange);
  EXPECT_TRUE(april.days[2].isRangeEnd && april.days[2].bandLeft() && !april.days[2].bandRight());
  EXPECT_FALSE(april.days[3].isInRange);

  // A one-day range shows no band; a start alone shows the right half.
  MonthGrid one = monthGrid(Date(2024, 6, 1), 1, first, last, today, {Date(2024, 6, 10), Date(2024, 6, 10)});
  EXPECT_TRUE(one.days[9].isSelected() && !one.days[9].bandLeft() && !one.days[9].bandRight());
  MonthGrid open = monthGrid(Date(2024, 6, 1), 1, first, last, today, {Date(2024, 6, 10), std::nullopt});
  EXPECT_TRUE(open.days[9].bandRight() && !open.days[9].bandLeft());
  EXPECT_FALSE(open.days[10].isInRange);

  MonthGrid bounded = monthGrid(Date(2024, 6, 1), 1, Date(2024, 6, 5), Date(2024, 6, 20), today, {});
  EXPECT_TRUE(bounded.days[3].isDisabled);
  EXPECT_FALSE(bounded.days[4].isDisabled);
  EXPECT_FALSE(bounded.days[19].isDisabled);
  EXPECT_TRUE(bounded.days[20].isDisabled);
}

}  // namespace picker_rules_tests
}  // namespace veltra::core
