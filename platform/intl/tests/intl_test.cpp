#include "veltra/platform/intl/intl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace veltra::platform::intl {
namespace {

using namespace std::chrono;

const std::string kNbsp = "\u00A0";

struct NumberCase {
  const char* locale;
  std::function<NumberFormat(const char*)> make;
  double value;
  std::string expected;
};

NumberFormat decimal(const char* l) { return NumberFormat::decimal(l); }
NumberFormat percent(const char* l) { return NumberFormat::percent(l); }
NumberFormat compact(const char* l) { return NumberFormat::compact(l); }

TEST(NumberFormat, WritesNumbersTheWayEachLocaleDoes) {
  const NumberCase cases[] = {
      {"en_GB", decimal, 1234567.891, "1,234,567.891"},
      {"en_GB", decimal, 0.5, "0.5"},
      {"en_GB", decimal, 2.0, "2"},
      {"en_GB", decimal, 1.23456, "1.235"},
      {"en_GB", decimal, -1234.5, "-1,234.5"},
      {"pt_PT", decimal, 1234567.891, "1" + kNbsp + "234" + kNbsp + "567,891"},
      {"pt_PT", decimal, 12345.5, "12" + kNbsp + "345,5"},
      {"pt_PT", decimal, 1234.5, "1234,5"},  // four-digit numbers stay ungrouped in Portugal
      {"pt-PT", decimal, 0.25, "0,25"},
      {"pt_BR", decimal, 1234.5, "1.234,5"},
      {"en_GB", percent, 0.25, "25%"},
      {"en_GB", percent, 1.5, "150%"},
      {"pt_PT", percent, 0.256, "26%"},
      {"en_GB", compact, 1234, "1.2K"},
      {"en_GB", compact, 2500000, "2.5M"},
      {"en_GB", compact, 50, "50"},
      {"pt_PT", compact, 1234, "1,2" + kNbsp + "mil"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.make(c.locale).format(c.value), c.expected) << c.locale << " " << c.value;
  }
}

TEST(NumberFormat, WritesIntegersExactly) {
  EXPECT_EQ(NumberFormat::decimal("en_GB").format(std::int64_t{9007199254740993}), "9,007,199,254,740,993");
  EXPECT_EQ(NumberFormat::decimal("pt_PT").format(-9876543), "-9" + kNbsp + "876" + kNbsp + "543");
  EXPECT_EQ(NumberFormat::decimal("en_GB", 0).format(2.5), "2");  // half to even
  EXPECT_EQ(NumberFormat::percent("en_GB", 1).format(0.1234), "12.3%");
}

TEST(NumberFormat, RefusesLocalesThatAreNotNames) {
  EXPECT_THROW(NumberFormat::decimal(""), IntlError);
  EXPECT_THROW(NumberFormat::decimal("not a locale!"), IntlError);
}

class LisbonTime : public testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    setenv("TZ", "Europe/Lisbon", 1);
    tzset();
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

struct DateCase {
  const char* pattern;
  const char* locale;
  std::string expected;
};

TEST(DateFormat, WritesPatternsWithLocalMonthNames) {
  const DateCase cases[] = {
      {"d MMMM", "pt_PT", "5 março"},
      {"d 'de' MMMM yyyy", "pt_PT", "5 de março 2024"},
      {"d MMMM", "en_GB", "5 March"},
      {"dd/MM/yyyy", "en_GB", "05/03/2024"},
      {"EEEE, d MMM", "en_GB", "Tuesday, 5 Mar"},
      {"EEEE", "pt_PT", "terça-feira"},
      {"HH:mm:ss", "pt_PT", "14:07:09"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateFormat(c.pattern, c.locale).formatFields(2024, 3, 5, 14, 7, 9), c.expected) << c.pattern;
  }
}

TEST(DateFormat, FieldsOutsideTheirRangeCarryOver) {
  DateFormat f("d MMMM yyyy", "en_GB");
  EXPECT_EQ(f.formatFields(2023, 13, 1), "1 January 2024");
  EXPECT_EQ(f.formatFields(2024, 2, 30), "1 March 2024");
  EXPECT_EQ(f.formatFields(1582, 10, 10), "10 October 1582");  // proleptic Gregorian, no Julian gap
}

TEST_F(LisbonTime, InstantsAreReadOnTheLocalOrTheUtcClock) {
  // 2024-07-03T23:30:00Z is already 4 July in Lisbon (summer time, UTC+1).
  Instant lateJuly = sys_days(2024y / July / 3) + 23h + 30min;
  DateFormat f("d MMMM HH:mm", "pt_PT");
  EXPECT_EQ(f.format(lateJuly), "4 julho 00:30");
  EXPECT_EQ(f.format(lateJuly, TimeBase::utc), "3 julho 23:30");
  // In winter Lisbon is on UTC.
  Instant january = sys_days(2024y / January / 3) + 23h + 30min;
  EXPECT_EQ(f.format(january), "3 janeiro 23:30");
  // Milliseconds survive the local conversion; an instant before the epoch rounds down.
  DateFormat precise("yyyy-MM-dd HH:mm:ss.SSS", "en_GB");
  EXPECT_EQ(precise.format(lateJuly + 123456us), "2024-07-04 00:30:00.123");
  EXPECT_EQ(precise.format(Instant(-1us), TimeBase::utc), "1969-12-31 23:59:59.999");
}

TEST(DateFormat, RefusesABadPattern) {
  for (const char* pattern : {"d 'de MMMM", "d MMMM jj", "ppp"}) {
    EXPECT_THROW(DateFormat(pattern, "pt_PT"), IntlError) << pattern;
  }
  // Quoted letters and doubled quotes are literal text.
  EXPECT_EQ(DateFormat("d 'de' MMMM 'p''m'", "pt_PT").formatFields(2024, 1, 2), "2 de janeiro p'm");
}

TEST(DateFormat, OneFormatterServesSeveralThreads) {
  DateFormat f("d MMMM yyyy", "pt_PT");
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        int day = 1 + (i + t) % 28;
        if (f.formatFields(2024, 5, day) != std::to_string(day) + " maio 2024") ++wrong[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(DateFormat, ASkeletonTakesTheLocalesOwnOrderAndPunctuation) {
  struct Case {
    const char* locale;
    const char* skeleton;
    std::string expected;
  };
  const Case cases[] = {
      {"en_US", "yMMMd", "Mar 5, 2024"},
      {"en_GB", "yMMMd", "5 Mar 2024"},
      {"pt", "yMMMd", "5 de mar. de 2024"},
      // The fields asked for, in any order: the locale decides where each goes.
      {"en_GB", "dMMMy", "5 Mar 2024"},
      {"en_US", "MMMMd", "March 5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateFormat::fromSkeleton(c.skeleton, c.locale).formatFields(2024, 3, 5), c.expected)
        << c.locale << " " << c.skeleton;
  }
  for (const char* bad : {"", "y-MMM", "'d'", "yMMMq!"}) {
    EXPECT_THROW(bestPattern(bad, "en_GB"), IntlError) << bad;
  }
  EXPECT_THROW(bestPattern("yMMMd", ""), IntlError);
}

TEST(PluralCategory, FollowsEachLanguagesRules) {
  struct Case {
    const char* locale;
    double count;
    PluralCategory expected;
  };
  using P = PluralCategory;
  const Case cases[] = {
      {"en", 0, P::other},   {"en", 1, P::one},      {"en", 2, P::other},   {"en_GB", 1.5, P::other},
      {"pt", 0, P::one},     {"pt", 1, P::one},      {"pt", 2, P::other},   {"pt", 1000000, P::many},
      {"pt_PT", 0, P::other}, {"pt_PT", 1, P::one},  {"ru", 1, P::one},     {"ru", 3, P::few},
      {"ru", 5, P::many},    {"ru", 21, P::one},     {"ar", 0, P::zero},    {"ar", 2, P::two},
      {"ja", 1, P::other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pluralKeyword(pluralCategory(c.locale, c.count)), pluralKeyword(c.expected))
        << c.locale << " " << c.count;
  }
  EXPECT_THROW(pluralCategory("", 1), IntlError);
}

TEST(MonthNames, GivesTheTwelveNamesInOrder) {
  auto pt = monthNames("pt_PT");
  ASSERT_EQ(pt.size(), 12u);
  EXPECT_EQ(pt.front(), "janeiro");
  EXPECT_EQ(pt[2], "março");
  EXPECT_EQ(pt.back(), "dezembro");
  auto en = monthNames("en_GB");
  ASSERT_EQ(en.size(), 12u);
  EXPECT_EQ(en[8], "September");
}

}  // namespace
}  // namespace veltra::platform::intl
