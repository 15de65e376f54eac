// GPS session records: the 101 keys read and written, the day and time converters on the local calendar under
// zones whose 1899 offset differs from today's, and values of the wrong kind refused naming the key.

#include "veltra/document_manager/import_data/player_session.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "veltra/test_support/failure_of.h"

namespace veltra::document_manager {
namespace {

using test_support::failureOf;
using namespace std::chrono_literals;

// Runs the body with the process's zone set to `zone`, restoring the zone after.
template <class F>
void inZone(const char* zone, F body) {
  const char* before = std::getenv("TZ");
  std::string saved = before ? before : "";
  setenv("TZ", zone, 1);
  tzset();
  body();
  if (before) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(PlayerSession, DaysCountOnTheLocalCalendarInEveryZone) {
  struct Case {
    const char* what;
    const char* key;
    Json value;
    std::int64_t days;
    std::int64_t micros;
  };
  const std::vector<Case> cases = {
      {"base date", "Date", 0, 0, 0},
      {"a date", "Date", 45000, 45000, 0},
      {"a date with a fraction", "Date", 45000.9, 45000, 0},
      {"noon", "Split Start Time", 45000.5, 45000, 43'200'000'000},
      {"before the base", "Split End Time", -0.25, -1, 64'800'000'000},
      {"a summer afternoon", "Split Start Time", 45123.75, 45123, 64'800'000'000},
  };
  for (const char* zone : {"Asia/Shanghai", "Europe/Lisbon", "UTC"}) {
    inZone(zone, [&] {
      for (const auto& c : cases) {
        auto s = PlayerSession::fromJson(Json{{c.key, c.value}});
        auto t = std::get<core::DateTime>(*s.getPropertyValueByJsonKey(c.key));
        auto wall = excelWallClockOf(t);
        EXPECT_EQ(wall.daysSinceExcelBase, c.days) << zone << ": " << c.what;
        EXPECT_EQ(wall.microsOfDay, c.micros) << zone << ": " << c.what;
      }
      auto date = ExcelDateConverter{}.fromJson(45000);
      EXPECT_EQ(ExcelDateConverter{}.toJson(date), 45000) << zone;
      EXPECT_EQ(ExcelDateConverter{}.toJson(excelInstantOf(45001, 0) - 1us), 45000) << zone;
      EXPECT_DOUBLE_EQ(ExcelTimeConverter{}.toJson(ExcelTimeConverter{}.fromJson(45000.5)).get<double>(), 45000.5);
      EXPECT_EQ(ExcelDateConverter{}.toJson(std::nullopt), nullptr);
    });
  }
  // The zone is really in effect: Shanghai's 1899 offset is its local mean time.
  inZone("Asia/Shanghai", [] {
    core::DateTime utcMidnight = std::chrono::sys_days(std::chrono::year(1899) / std::chrono::December / 30);
    EXPECT_EQ(utcMidnight - excelInstantOf(0, 0), 8h + 5min + 43s);
  });
}

TEST(PlayerSession, ReadsKindsAndRefusesWrongOnesNamingTheKey) {
  Json file = {{"Player Name", "Rui"},
               {"Duration", 90.7},
               {"Power Plays", 12.8},
               {"Top Speed (km/h)", 31},
               {"Distance in Speed Zone 1 (km)", 4.2},  // one space before "(km)": not a key of the file
               {"Distance in Speed Zone 1  (km)", 1.5},
               {"Unknown", "ignored"},
               {"Tags", nullptr}};
  auto s = PlayerSession::fromJson(file);
  EXPECT_EQ(s.playerName(), "Rui");
  EXPECT_EQ(std::get<std::chrono::microseconds>(s.value(PlayerSessionField::duration)), 90s);
  EXPECT_EQ(std::get<std::int64_t>(s.value(PlayerSessionField::powerPlays)), 12);
  EXPECT_EQ(std::get<double>(s.value(PlayerSessionField::topSpeedKmH)), 31.0);
  EXPECT_EQ(std::get<double>(s.value(PlayerSessionField::distanceInSpeedZone1)), 1.5);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(s.value(PlayerSessionField::tags)));
  EXPECT_EQ(s.getPropertyValueByJsonKey("Unknown"), std::nullopt);
  EXPECT_EQ(PlayerSession::fromJson(s.toJson()), s);

  EXPECT_EQ(DurationInSecondsJsonConverter{}.toJson(1900ms), 1);
  EXPECT_EQ(DurationInSecondsJsonConverter{}.toJson(-1900ms), -1);

  Json empty = PlayerSession{}.toJson();
  EXPECT_EQ(empty.size(), kPlayerSessionFieldCount);
  EXPECT_EQ(empty.begin().key(), "Date");
  EXPECT_TRUE(std::all_of(empty.begin(), empty.end(), [](const Json& v) { return v.is_null(); }));
  EXPECT_EQ(PlayerSession::fromJson(Json::object()), PlayerSession{});

  struct Bad {
    Json object;
    std::string key;
  };
  const std::vector<Bad> bad = {
      {{{"Player Name", 7}}, "Player Name"},
      {{{"Accelerations", "12"}}, "Accelerations"},
      {{{"Impacts", 99999999999999999999.0}}, "Impacts"},
      {{{"Sprints", Json::parse("18446744073709551615")}}, "Sprints"},
      {{{"Date", Json::array({1})}}, "Date"},
      {{{"Split End Time", 1e300}}, "Split End Time"},
      {{{"Duration", Json::object()}}, "Duration"},
  };
  for (const auto& b : bad) {
    std::string failure = failureOf([&] { PlayerSession::fromJson(b.object); });
    EXPECT_NE(failure.find("PlayerSession"), std::string::npos) << b.object.dump();
    EXPECT_NE(failure.find(b.key), std::string::npos) << b.object.dump() << ": " << failure;
  }
  EXPECT_NE(failureOf([] { PlayerSession::fromJson(Json::array()); }).find("PlayerSession"), std::string::npos);
}

}  // namespace
}  // namespace veltra::document_manager
