// The application's own readers of the backend's answers read what the stand-in sends.

#include "support.h"
#include "veltra/core/shared/configs/configurations_service.h"
#include "veltra/core/shared/http_requests/internet_connection_checker.h"
#include "veltra/persistence/snapshot.h"

namespace veltra::dev_backend::test {
namespace {

using ClientCompatTest = Backend;

TEST_F(ClientCompatTest, ConfigurationStatusAndSnapshotReadersAcceptTheAnswers) {
  auto c = client();
  EXPECT_TRUE(core::ConfigurationsService::isTrustedBackend(base()));
  auto config = json::parse(c.Get("/r/v1/config")->body);
  auto database = core::BackendDatabaseConfig::fromJson(config["database"]);
  EXPECT_EQ(database.schemaVersion, 19);
  EXPECT_GT(database.offlineTransactionsMaxBatchSize, 0);
  EXPECT_EQ(core::BackendOfflineMigrationConfig::fromJson(config["offlineMigration"]).maxRetries, 3);

  EXPECT_EQ(core::BackendStatus::fromJson(json::parse(c.Get("/r/v1/status")->body)).toConnectionStatus(),
            core::ConnectionStatus::available);
  control("POST", "/control/maintenance", {{"enabled", true}});
  EXPECT_EQ(core::BackendStatus::fromJson(json::parse(c.Get("/r/v1/status")->body)).toConnectionStatus(),
            core::ConnectionStatus::maintenance);
  control("POST", "/control/maintenance", {{"enabled", false}});

  auto d = openDevice("device-A");
  ASSERT_EQ(postTransaction(d, transaction(5, {tagInsert(5, "a")}))->status, 200);
  auto info = persistence::SnapshotDownloadDto::fromJson(
      json::parse(c.Get("/r/v1/database/snapshots?lastUserEventId=0", d.headers())->body));
  EXPECT_TRUE(info.isDownloadRequired);
  ASSERT_TRUE(info.presignedUrl.has_value());
  EXPECT_EQ(info.presignedUrl->url.rfind(base() + "/storage/", 0), 0u);
}

}  // namespace
}  // namespace veltra::dev_backend::test
