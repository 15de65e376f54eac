// A divider made in the signed-in main window against the backend stand-in: the page lists it, and the stand-in
// accepts its rows (the owner's permission points to the signed-in user, whom the tenant's data holds).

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
using DossierDividerTest = SignedInShellTest;

TEST_F(DossierDividerTest, ADividerMadeInTheWindowIsListedAndAcceptedByTheBackend) {
  auto* view = signInAndOpen<dossier::DossierView>(dossier::kDossierRoutePath);
  if (!view) return;

  auto* create = core::findByKey(*window_, "dossier_create_divider_button");
  ASSERT_NE(create, nullptr);
  ui::click(*create);
  Gtk::Entry* name = nullptr;
  ASSERT_TRUE(until([&] {
    name = dynamic_cast<Gtk::Entry*>(core::findByKey(*window_, "dossier_create_divider_name"));
    return name && name->get_mapped();
  }));
  name->set_text("Scouting 2027");
  Gtk::Widget* save = nullptr;
  ASSERT_TRUE(until([&] {
    save = core::findByKey(*window_, "dossier_create_divider_save");
    return save && save->get_sensitive() && save->get_mapped();
  }));
  ui::iterateUntil([] { return false; }, 300);  // the sheet's slide-in ends before the click
  ui::click(*save);
  ASSERT_TRUE(until([&] { return screens::shows(*view, "Scouting 2027"); }));
  EXPECT_TRUE(screens::shows(*view, "User dividers"));

  // What the stand-in made of it, read as another device of the user reads the event log.
  auto probe = dev_backend::testing::openDeviceSession(*backend_, "device-probe");
  json events;
  auto divider = [&]() -> const json* {
    for (const auto& e : events)
      for (const auto& change : e.value("payload", json::array()))
        if (change["payload"]["table"] == "dossier__divider" &&
            change["payload"]["fields"].value("name", "") == "Scouting 2027")
          return &e;
    return nullptr;
  };
  ASSERT_TRUE(until([&] {
    auto r = backendClient().Get("/r/v1/database/events?startId=1&endId=1000000", headersOf(probe));
    events = r && r->status == 200 ? json::parse(r->body) : json::array();
    return divider() != nullptr;
  }, 60000)) << events.dump();
  std::set<std::string> tables;
  for (const auto& change : (*divider())["payload"]) tables.insert(change["payload"]["table"].get<std::string>());
  EXPECT_TRUE(tables.count("authentication_controller__artifact_permissions")) << "the owner's permission came along";
  for (const auto& e : events) EXPECT_EQ(e["eventType"], "DATABASE_CHANGES") << e.dump();
  shot("dossier-divider-made");
}

}  // namespace
}  // namespace veltra::app
