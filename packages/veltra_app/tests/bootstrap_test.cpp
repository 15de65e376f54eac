// The registration table and its run, the log lines, the idle time-out's fallback and the texts.

#include <gtest/gtest.h>

#include "bootstrap/logging_setup.h"
#include "bootstrap/packages.h"
#include "l10n/veltra_localizations.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/locator/locator.h"
#include "widgets/root_view.h"

namespace veltra::app {
namespace {

using platform::async::Future;
namespace logging = platform::logging;

TEST(Packages, TheTableHasEveryPackageInItsFixedOrder) {
  std::vector<std::string> names;
  for (const auto& p : packageRegistrations()) names.emplace_back(p.package);
  EXPECT_EQ(names, (std::vector<std::string>{"core", "artifacts_references", "settings_manager", "assets_manager",
                                             "authentication_controller", "match_analysis", "persistence", "tags",
                                             "calendar", "dynamic_database_manager", "exercises_editor",
                                             "document_manager", "dossier", "flows", "aiml", "data_importer",
                                             "apps_builder"}));
  // Every package is built and registers.
  for (const char* built : {"core", "artifacts_references", "settings_manager", "assets_manager", "authentication_controller",
                            "match_analysis", "persistence", "tags", "calendar", "dynamic_database_manager",
                            "exercises_editor", "document_manager", "dossier", "flows", "aiml", "data_importer",
                            "apps_builder"}) {
    auto notBuilt = packagesNotBuilt();
    EXPECT_EQ(std::count(notBuilt.begin(), notBuilt.end(), built), 0) << built;
  }
  EXPECT_TRUE(packagesNotBuilt().empty());
}

class ConfigureDependencies : public platform::async::testing::LoopFixture {};

TEST_F(ConfigureDependencies, RunsInOrderSkipsTheUnbuiltAndStopsAtAFailure) {
  loop.attach();
  platform::locator::Locator locator;
  std::vector<std::string> calls;
  auto record = [&calls](const char* name) {
    return [&calls, name](platform::locator::Locator&, const RegistrationOptions& o) {
      calls.push_back(std::string(name) + (o.role == WindowRole::secondary ? "/secondary" : ""));
      return Future<void>::value();
    };
  };
  std::vector<PackageRegistration> table{{"a", record("a")}, {"b", nullptr}, {"c", record("c")}};
  RegistrationOptions options;
  options.role = WindowRole::secondary;
  auto ran = await(configureDependencies(locator, options, table));
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(calls, (std::vector<std::string>{"a/secondary", "c/secondary"}));

  calls.clear();
  std::vector<PackageRegistration> failing{
      {"a", record("a")},
      {"broken", [](platform::locator::Locator&, const RegistrationOptions&) {
         return Future<void>::failWith(std::runtime_error("no broker"));
       }},
      {"c", record("c")}};
  auto run = configureDependencies(locator, {}, failing);
  loop.runUntilIdle();
  EXPECT_THROW(await(run), std::runtime_error);
  EXPECT_EQ(calls, std::vector<std::string>{"a"});
  loop.detach();
}

TEST(Logging, ConsoleLinesAndForwardedLevels) {
  logging::LogRecord r;
  r.level = logging::Level::WARNING;
  r.loggerName = "Veltra";
  r.message = "disk low";
  r.error = "ENOSPC";
  std::tm tm{};
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 1;
  tm.tm_hour = 14;
  tm.tm_min = 5;
  tm.tm_sec = 9;
  tm.tm_isdst = -1;
  r.time = std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(123);
  EXPECT_EQ(consoleLine(r), "[Veltra] [WARNING] 2024-03-01 14:05:09.123 : disk low\nError: ENOSPC");
  EXPECT_EQ(forwardedText(r), "disk low - Error: ENOSPC");
  r.stackTrace = "#0 main";
  EXPECT_EQ(consoleLine(r), "[Veltra] [WARNING] 2024-03-01 14:05:09.123 : disk low\nError: ENOSPC\nStack: #0 main");
  r.error.reset();
  EXPECT_EQ(forwardedText(r), "disk low");

  struct Case {
    int value;
    char level;
  };
  for (auto c : {Case{700, 'd'}, Case{799, 'd'}, Case{800, 'i'}, Case{899, 'i'}, Case{900, 'w'}, Case{999, 'w'},
                 Case{1000, 'e'}, Case{1200, 'e'}}) {
    EXPECT_EQ(forwardedLevel(logging::Level{"X", c.value}), c.level) << c.value;
  }
}

TEST(IdleTimeout, TheConfiguredMinutesOrTheDefault) {
  struct Case {
    const char* json;
    int minutes;
  };
  const int fallback = static_cast<int>(kDefaultLockTimeoutMinutes);
  for (auto c : {Case{R"({"pinCode": {"lockTimeoutMinutes": 3}})", 3}, Case{R"({"backend": {}})", fallback},
                 Case{R"({"pinCode": {"lockTimeoutMinutes": "soon"}})", fallback},
                 Case{R"({"pinCode": {"lockTimeoutMinutes": 0}})", fallback}, Case{R"({"pinCode": 5})", fallback}}) {
    auto values = nlohmann::json::parse(c.json);
    EXPECT_EQ(lockTimeoutOf(values, c.json), std::chrono::minutes(c.minutes)) << c.json;
  }
  EXPECT_EQ(lockTimeout(nullptr), std::chrono::minutes(fallback));
}

TEST(Texts, EnglishPortugueseAndNothingElse) {
  EXPECT_STREQ(lookupVeltraLocalizations(core::Locale("en", "GB"))->texts().closeAll, "Close all");
  EXPECT_STREQ(lookupVeltraLocalizations(core::Locale("pt", "PT"))->texts().closeAll, "Fechar tudo");
  EXPECT_STREQ(lookupVeltraLocalizations(core::Locale("pt", "BR"))->texts().applications, "Aplicações");
  try {
    lookupVeltraLocalizations(core::Locale("de", "DE"));
    FAIL() << "German is not offered";
  } catch (const UnsupportedVeltraLocale& e) {
    EXPECT_NE(std::string(e.what()).find("de_DE"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace veltra::app
