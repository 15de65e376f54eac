// The backend's answers and the secret store's texts as a broken or hostile peer (or a damaged store) would give
// them: every one reads, or fails with the package's own format error.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "veltra/authentication_controller/models.h"
#include "veltra/authentication_controller/secure_storage_helper.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/json/generated_inputs.h"
#include "veltra/platform/secrets/secret_store.h"

namespace veltra::authentication_controller {
namespace {

using nlohmann::json;
using platform::json::testing::GeneratedJson;

const std::vector<std::string> kRecordKeys = {"id",     "firstName",  "lastName",  "email",          "pinCodeHash",
                                              "tsidsGeneratorNodeId", "name", "authorizationRoles", "status",
                                              "canOpen", "user",     "tenants",    "clientSettings", "logLevel",
                                              "type",    "value",    "sessionToken", "dbEncryptionKey", "contacts"};

std::string profileWith(const std::string& field, const std::string& value) {
  return R"({"id":1,"firstName":"a","lastName":"b","email":"e",")" + field + "\":" + value + "}";
}

TEST(ServerRecords, NumbersPastSixtyFourBitsAndDeepTextsAreTheFormatError) {
  for (const std::string& text :
       {profileWith("tsidsGeneratorNodeId", "18446744073709551615"), profileWith("tsidsGeneratorNodeId", "1e300"),
        profileWith("tsidsGeneratorNodeId", "-1e19"), profileWith("tsidsGeneratorNodeId", "9223372036854775807.0"),
        std::string(R"({"id":9223372036854775808,"firstName":"a","lastName":"b","email":"e"})"),
        std::string(R"({"id":1,"firstName":"a")"), std::string(3000, '[') + std::string(3000, ']')}) {
    SCOPED_TRACE(text.substr(0, 80));
    EXPECT_THROW(UserProfile::fromJson(readJsonText(text, "UserProfile")), AuthFormatException);
  }
  EXPECT_EQ(UserProfile::fromJson(readJsonText(profileWith("tsidsGeneratorNodeId", "9223372036854775807"), "p"))
                .tsidsGeneratorNodeId,
            INT64_MAX);
  EXPECT_EQ(UserProfile::fromJson(readJsonText(profileWith("tsidsGeneratorNodeId", "-9.2e18"), "p")).tsidsGeneratorNodeId,
            -9'200'000'000'000'000'000);
}

TEST(ServerRecords, GeneratedAnswersGiveARecordOrTheFormatError) {
  GeneratedJson inputs(1461, kRecordKeys);
  int read = 0;
  for (int i = 0; i < 4000; ++i) {
    auto text = inputs.text();
    // A quarter start as a plausible profile, so that the readers get past their first fields.
    if (i % 4 == 0) text = profileWith("tsidsGeneratorNodeId", inputs.edgeNumber()).insert(1, "\"x\":" + text + ",");
    try {
      const auto j = readJsonText(text, "answer");
      switch (i % 4) {
        case 0: (void)UserProfile::fromJson(j).toJson().dump(); break;
        case 1: (void)LoginResponse::fromJson(j); break;
        case 2: (void)Tenant::fromJson(j).toJson().dump(); break;
        default: (void)SessionResponse::fromJson(j); break;
      }
      ++read;
    } catch (const AuthFormatException&) {
    }
  }
  EXPECT_GT(read, 0);
}

class StoredRecordsTest : public platform::async::testing::LoopFixture {};

TEST_F(StoredRecordsTest, GeneratedTextsReadOrFailWithTheFormatError) {
  auto memory = std::make_shared<platform::secrets::MemorySecretStore>();
  SecureStorageHelper helper(memory);
  Tenant tenant;
  tenant.id = Tsid(7);
  tenant.name = "club";
  GeneratedJson inputs(1462, kRecordKeys);
  int profiles = 0;
  for (int i = 0; i < 3000; ++i) {
    auto text = inputs.text();
    if (i % 3 == 0) text = profileWith("tsidsGeneratorNodeId", inputs.edgeNumber());
    memory->values[SecureStorageHelper::kUserProfile] = text;
    memory->values[SecureStorageHelper::kSelectedTenant] = text;
    memory->values[SecureStorageHelper::supportContactKey(tenant)] = "[" + text + "]";
    try {
      if (await(helper.getUserProfile())) ++profiles;
    } catch (const AuthFormatException&) {
    }
    // These two drop what does not read.
    (void)await(helper.getSelectedTenant());
    (void)await(helper.getSupportContactsForTenant(tenant));
  }
  EXPECT_GT(profiles, 0);
}

}  // namespace
}  // namespace veltra::authentication_controller
