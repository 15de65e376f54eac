#include <gtest/gtest.h>

#include <set>

#include "shared/support/core_fixture.h"
#include "veltra/core/shared/configs/app_flavor.h"
#include "veltra/core/shared/configs/app_version.h"
#include "veltra/core/shared/configs/configurations_service.h"
#include "veltra/core/shared/configs/device_id.h"
#include "veltra/core/shared/database/database_session_credentials.h"

namespace veltra::core {
namespace {

using nlohmann::json;
using platform::logging::Level;

TEST(AppFlavor, TheBuildNameSelectsTheFlavourAndItsLogLevel) {
  const std::vector<std::pair<std::string, AppFlavor>> names = {
      {"prod", AppFlavor::prod}, {"PROD", AppFlavor::prod}, {"Qa", AppFlavor::qa},
      {"dev", AppFlavor::dev},   {"staging", AppFlavor::dev}, {"", AppFlavor::dev}};
  for (const auto& [text, flavour] : names) EXPECT_EQ(app_flavor::from(text), flavour) << text;
  EXPECT_EQ(app_flavor::defaultLogLevel(AppFlavor::prod), Level::SEVERE);
  EXPECT_EQ(app_flavor::defaultLogLevel(AppFlavor::qa), Level::WARNING);
  EXPECT_EQ(app_flavor::defaultLogLevel(AppFlavor::dev), Level::ALL);
}

TEST(AppFlavor, TheUsersLevelOverridesTheDefaultUntilCleared) {
  platform::logging::LogHub hub;
  Level flavourDefault = app_flavor::defaultLogLevel(app_flavor::from());
  app_flavor::setUserLogLevel(Level::FINE, hub);
  EXPECT_EQ(app_flavor::minLogLevel(), Level::FINE);
  EXPECT_EQ(hub.level(), Level::FINE);
  app_flavor::setUserLogLevel(std::nullopt, hub);
  EXPECT_EQ(app_flavor::minLogLevel(), flavourDefault);
  EXPECT_EQ(hub.level(), flavourDefault);
}

TEST(ClientLogLevel, OnlyExactWireNamesParse) {
  const std::vector<std::pair<json, std::optional<ClientLogLevel>>> values = {
      {"OFF", ClientLogLevel::off},   {"SEVERE", ClientLogLevel::severe}, {"WARNING", ClientLogLevel::warning},
      {"INFO", ClientLogLevel::info}, {"FINE", ClientLogLevel::fine},     {"ALL", ClientLogLevel::all},
      {"warning", std::nullopt},      {3, std::nullopt},                   {nullptr, std::nullopt},
      {"WARNING ", std::nullopt}};
  for (const auto& [value, level] : values) EXPECT_EQ(client_log_level::tryParse(value), level) << value.dump();
  EXPECT_EQ(client_log_level::logLevel(ClientLogLevel::warning), Level::WARNING);
}

TEST(AppVersionNumber, ParsesThreeNumbersWithAnOptionalSuffix) {
  const std::vector<std::pair<std::string, std::optional<std::array<std::int64_t, 3>>>> texts = {
      {"1.2.3", std::array<std::int64_t, 3>{1, 2, 3}},
      {"  1.2.3\t", std::array<std::int64_t, 3>{1, 2, 3}},
      {"\u00a01.2.3\u2003", std::array<std::int64_t, 3>{1, 2, 3}},
      {"1.2.3-beta.1", std::array<std::int64_t, 3>{1, 2, 3}},
      {"1.2.3+45", std::array<std::int64_t, 3>{1, 2, 3}},
      {"10.0.07", std::array<std::int64_t, 3>{10, 0, 7}},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"v1.2.3", std::nullopt},
      {"1.2.3beta", std::nullopt},
      {"99999999999999999999.0.0", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, parts] : texts) {
    SCOPED_TRACE(text);
    auto parsed = AppVersionNumber::tryParse(text);
    ASSERT_EQ(parsed.has_value(), parts.has_value());
    if (!parts) continue;
    EXPECT_EQ(parsed->major(), (*parts)[0]);
    EXPECT_EQ(parsed->minor(), (*parts)[1]);
    EXPECT_EQ(parsed->patch(), (*parts)[2]);
  }
  EXPECT_EQ(AppVersionNumber::tryParse("1.2.3-rc")->toString(), "1.2.3");
}

TEST(AppVersionNumber, ComparesPartByPart) {
  auto v = [](const char* t) { return *AppVersionNumber::tryParse(t); };
  EXPECT_LT(v("1.9.9"), v("1.10.0"));
  EXPECT_LT(v("1.99.99"), v("2.0.0"));
  EXPECT_LT(v("1.2.3"), v("1.2.4"));
  EXPECT_EQ(v("1.2.3"), v("1.2.3+7"));
  EXPECT_EQ(v("1.2.3").hash(), v("1.2.3+7").hash());
  EXPECT_EQ(v("1.2.3").compareTo(v("1.2.3")), 0);
  EXPECT_GT(v("2.0.0").compareTo(v("1.99.99")), 0);
  // The compiled-in version is itself a version.
  EXPECT_TRUE(AppVersionNumber::tryParse(AppVersion::packageVersion()).has_value());
}

struct DeviceIdTest : testing::CoreFixture {};

TEST_F(DeviceIdTest, TheFirstStartMakesTheIdentifierAndEveryWindowReadsIt) {
  auto first = DeviceId::create(preferences);
  await(first->loadDeviceId());
  // Version 4, variant 1, lower-case hexadecimal in 8-4-4-4-12 groups.
  const std::string& id = first->id();
  ASSERT_EQ(id.size(), 36u);
  for (std::size_t i = 0; i < id.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(id[i], '-') << id;
    } else {
      EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(id[i])) && !std::isupper(static_cast<unsigned char>(id[i])))
          << id;
    }
  }
  EXPECT_EQ(id[14], '4') << id;
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
  EXPECT_EQ(await(preferences->getString("Core", "device-id")), std::optional<std::string>(first->id()));

  // Another window, and a later run over the same file, read the same identifier.
  auto second = DeviceId::create(std::make_shared<UserPreferences>(store));
  await(second->loadDeviceId());
  EXPECT_EQ(second->id(), first->id());

  EXPECT_THROW(await(first->loadDeviceId()), AlreadySetError);
  EXPECT_THROW(DeviceId::create(preferences)->id(), std::logic_error);

  std::set<std::string> made;
  for (int i = 0; i < 50; ++i) made.insert(DeviceId::newUuid());
  EXPECT_EQ(made.size(), 50u);
}

TEST(DatabaseSessionCredentials, TheKeyIsNeverPrinted) {
  DatabaseSessionCredentials credentials{Tsid(42), "s3cr3t-key"};
  std::ostringstream out;
  out << credentials;
  EXPECT_EQ(out.str().find("s3cr3t"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("42"), std::string::npos) << out.str();
  EXPECT_STREQ(DatabaseSessionCredentialsNotAvailableException::noUserProfile().what(),
               "User profile is not available. Ensure the user is logged in.");
  EXPECT_STREQ(DatabaseSessionCredentialsNotAvailableException::noEncryptionKey().what(),
               "Database encryption key is not available. Ensure the key is provided by the backend.");
}

}  // namespace
}  // namespace veltra::core
