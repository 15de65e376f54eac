#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "veltra/persistence/snapshot.h"

using namespace veltra::persistence;
using namespace std::chrono;

namespace {

TEST(SnapshotRecordsTest, ReadAndWriteTheBackendForms) {
  auto none = SnapshotDownloadDto::fromJson(nlohmann::json::parse(R"({"isDownloadRequired": false, "presignedUrl": null})"));
  EXPECT_FALSE(none.isDownloadRequired);
  EXPECT_FALSE(none.presignedUrl);
  EXPECT_EQ(none.toJson().dump(), R"({"isDownloadRequired":false,"presignedUrl":null})");

  auto some = SnapshotDownloadDto::fromJson(
      nlohmann::json::parse(R"({"isDownloadRequired": true, "presignedUrl": {"url": "https://s/x", "expiresAt": 1700000000123.9}})"));
  ASSERT_TRUE(some.presignedUrl);
  EXPECT_EQ(some.presignedUrl->toJson().dump(), R"({"url":"https://s/x","expiresAt":1700000000123})");

  // Before the epoch, a sub-millisecond part rounds down to the next lower millisecond.
  PresignUrlDto early{"u", veltra::core::DateTime(microseconds(-1500))};
  EXPECT_EQ(early.toJson()["expiresAt"], -2);
}

TEST(SnapshotRecordsTest, ReadingNamesRecordAndKey) {
  struct Case {
    const char* json;
    const char* record;
    const char* key;
  };
  for (auto c : std::vector<Case>{
           {R"({"presignedUrl": null})", "SnapshotDownloadDto", "isDownloadRequired"},
           {R"({"isDownloadRequired": "yes"})", "SnapshotDownloadDto", "isDownloadRequired"},
           {R"({"isDownloadRequired": true, "presignedUrl": "x"})", "SnapshotDownloadDto", "presignedUrl"},
           {R"({"isDownloadRequired": true, "presignedUrl": {"expiresAt": 1}})", "PresignUrlDto", "url"},
           {R"({"isDownloadRequired": true, "presignedUrl": {"url": "u", "expiresAt": "1"}})", "PresignUrlDto", "expiresAt"},
       }) {
    try {
      SnapshotDownloadDto::fromJson(nlohmann::json::parse(c.json));
      ADD_FAILURE() << c.json;
    } catch (const SnapshotRecordError& e) {
      std::string what = e.what();
      EXPECT_NE(what.find(c.record), std::string::npos) << what;
      EXPECT_NE(what.find(c.key), std::string::npos) << what;
    }
  }
}

}  // namespace
