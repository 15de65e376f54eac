// The dossier page open in the signed-in main window while the same user works on a second device: what that
// device sends to the backend stand-in comes back to this window through the event stream and shows on the page.

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "signed_in_shell.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/dev_backend/device_session.h"
#include "veltra/dossier/dossier_service.h"
#include "veltra/dossier/dossier_view.h"

namespace veltra::app {
namespace {

using nlohmann::json;

class DossierSecondDeviceTest : public SignedInShellTest {
 protected:
  // A row made on the other device, as its change log carries it, sent as one online transaction.
  void postInsert(const dev_backend::testing::DeviceSession& device, const std::string& table, std::int64_t id,
                  const json& values) {
    json changes = json::object();
    for (const auto& [column, value] : values.items()) changes[column] = {{"oldValue", nullptr}, {"newValue", value}};
    json operation = {{"id", std::to_string(id)},
                      {"creationDate", "2026-12-18T00:00:00.000Z"},
                      {"kind", "INSERT"},
                      {"table", table},
                      {"transactionId", id},
                      {"primaryKey", {{"id", id}}},
                      {"changes", changes},
                      {"versionHash", nullptr},
                      {"schemaVersion", 19},
                      {"squashedAt", nullptr}};
    json transaction = {{"id", std::to_string(id)}, {"operations", json::array({operation})}};
    auto r = backendClient().Post("/r/v1/database/transactions/online", headersOf(device), transaction.dump(),
                                  "application/json");
    ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
  }
};

TEST_F(DossierSecondDeviceTest, AFolderMadeOnTheOtherDeviceShowsOnTheOpenPage) {
  auto* view = signInAndOpen<dossier::DossierView>(dossier::kDossierRoutePath);
  if (!view) return;

  EXPECT_FALSE(screens::shows(*view, "From the phone"));

  // The user's other device makes a divider, then a folder in it; each comes through the backend to this page.
  auto phone = dev_backend::testing::openDeviceSession(*backend_, "device-phone");
  const std::int64_t dividerId = 7'400'000'000'001, folderId = 7'400'000'000'002, coordinateId = 7'400'000'000'003;
  // Its coordinate first, as the device's own service writes it before the divider.
  postInsert(phone, "references_manager__artifact_coordinates", coordinateId,
             {{"creation_date", 1797552000000}, {"path", "/"}, {"module", "dossier"}, {"module_artifact_type", "divider"},
              {"type", "MODULE"}, {"artifact_id", dividerId}});
  postInsert(phone, "dossier__divider", dividerId,
             {{"name", "From the phone"}, {"module_name", nullptr}, {"status", "ACTIVE"},
              {"creation_date", 1797552000000}, {"owner_id", phone.userId}});
  ASSERT_TRUE(until([&] { return screens::shows(*view, "From the phone"); }, 60000));
  EXPECT_TRUE(screens::shows(*view, "User dividers"));
  auto* card = core::findByKey(*view, "dossier_divider_row:7400000000001");
  ASSERT_NE(card, nullptr);
  ui::click(*card);
  ASSERT_TRUE(until([&] { return core::findByKey(*view, "dossier_divider_body:7400000000001") != nullptr; }));
  postInsert(phone, "dossier__folder", folderId,
             {{"divider_id", dividerId}, {"name", "Week 1"}, {"parent_id", nullptr}, {"position_in_level", 0},
              {"creation_date", 1797552000000}});
  ASSERT_TRUE(until([&] { return core::findByKey(*view, "dossier_folder_row:7400000000002") != nullptr; }, 60000));
  EXPECT_TRUE(screens::shows(*view, "Week 1"));
  shot("dossier-second-device");
}

}  // namespace
}  // namespace veltra::app
