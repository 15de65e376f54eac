// The destination divider picker embedded in a window over a real encrypted file: the users' dividers in code-unit
// order, manual ticks stored only when the form's owner publishes, automatic ticks stored and taken back at once, a
// divider made from the search text, and dividers made in another window listed as they come.

#include <gtest/gtest.h>

#include <filesystem>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/widgets/search_fields.h"
#include "veltra/dossier/destination_divider_view.h"
#include "veltra/dossier/testing/dossier_test_window.h"
#include "veltra/tags/testing/screen_test_window.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::dossier::destination_divider {
namespace {

namespace ut = platform::ui::testing;

DividerDto adhoc(std::int64_t id, std::int64_t coordinate, const std::string& name) {
  return DividerDto({}, Tsid(coordinate), core::DateTime{}, {}, Tsid(id), std::nullopt, name, {}, Tsid(1), std::nullopt);
}

TEST(DividerSelectionRows, ByNameInCodeUnitOrderOncePerCoordinate) {
  auto rows = dividerSelectionRows({adhoc(1, 11, "beta"), adhoc(2, 12, "alpha"), adhoc(3, 13, "Alpha"),
                                    adhoc(4, 12, "alpha again"), adhoc(5, 15, "Zulu"), adhoc(6, 16, "Érica")});
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(r.name);
  // Upper case first, accented letters after every ASCII one; the second divider of coordinate 12 is left out.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Zulu", "alpha", "beta", "Érica"}));
  EXPECT_EQ(rows.front().id, Tsid(3));
  EXPECT_TRUE(dividerSelectionRows({}).empty());
}

class DividerPickerScreen : public tags::testing::ScreenTestWindow<testing::DossierTestWindow> {
 protected:
  void embed(ArtifactSelectionParameters parameters) {
    auto texts = std::make_shared<core::LoadedLocalizations>();
    texts->add<core::CoreLocalizations>(core::lookupCoreLocalizations(core::Locale("en")));
    texts->add<DossierLocalizations>(lookupDossierLocalizations(core::Locale("en")));
    picker = Gtk::manage(new DestinationDividerSelectionWidget(dossier, std::move(parameters), texts));
    picker->set_size_request(433, 400);
    show(picker);
    ASSERT_TRUE(until([&] { return picker->list() && picker->list()->get_allocated_width() > 1; }));
  }
  void tick(Tsid dividerId) {
    settle(std::chrono::milliseconds(100));
    Gtk::Widget* line = nullptr;
    ASSERT_TRUE(until([&] { return (line = picker->list()->lineOf(dividerId)) && line->get_allocated_width() > 1; }));
    ut::click(*line);
    ut::drain();
  }
  bool ticked(Tsid dividerId) {
    auto* line = picker->list() ? picker->list()->lineOf(dividerId) : nullptr;
    return line && line->selected();
  }
  std::string publish(Tsid artifact, const std::string& action) {
    std::optional<Future<void>> done;
    {
      platform::async::Loop::Scope scope(host.loop);
      done.emplace(core::LocationActionsManualPersistenceBroker::instance().publish({artifact, action}));
    }
    EXPECT_TRUE(until([&] { return done->isCompleted(); }));
    if (!done->hasError()) return "ok";
    done->ignore();
    return platform::logging::errorText(done->errorPtr());
  }
  int actions(Tsid dividerId) { return count("dossier__divider_to_actions", "divider_id = " + dividerId.toDecimal()); }

  DestinationDividerSelectionWidget* picker = nullptr;
};

TEST_F(DividerPickerScreen, ManualTicksWaitForThePublishAndNewDividersAreListed) {
  auto beta = divider("beta");
  auto alpha = divider("Alpha");
  moduleDivider(900, "documents", user);
  embed(ArtifactSelectionParameters::manual());
  EXPECT_TRUE(ut::showsText(*picker, "Associate divider"));
  EXPECT_NE(picker->list()->lineOf(alpha.id), nullptr);
  EXPECT_EQ(picker->list()->lineOf(Tsid(900)), nullptr) << "module dividers are never offered";
  EXPECT_EQ(picker->list()->applyButton(), nullptr);

  tick(beta.id);
  tick(alpha.id);
  tick(alpha.id);
  EXPECT_TRUE(ticked(beta.id));
  EXPECT_FALSE(ticked(alpha.id));
  EXPECT_TRUE(until([&] { return picker->selectionBloc()->state().model.pendingDividerIds == std::vector<Tsid>{beta.id}; }));
  EXPECT_EQ(count("dossier__divider_to_actions"), 0);

  // A divider made from the search text is listed, unticked.
  picker->list()->searchField().entry().set_text("Opponents");
  settle(std::chrono::milliseconds(100));
  ASSERT_NE(picker->list()->createLine(), nullptr);
  ut::click(*picker->list()->createLine());
  ASSERT_TRUE(until([&] { return count("dossier__divider", "name = 'Opponents'") == 1; }));
  picker->list()->searchField().entry().set_text("");
  // Another window's divider shows up too, through the dossier's live updates.
  auto later = divider("Later");
  // The dossier reads its dividers again a short pause after the last change.
  settle(std::chrono::milliseconds(50));
  host.clock->advance(DossierServicePrivate::kDossierReloadDelay);
  ASSERT_TRUE(until([&] { return picker->list() && picker->list()->lineOf(later.id) != nullptr; }));
  ut::iterateFrames(window);
  auto png = (std::filesystem::temp_directory_path() / "veltra-dossier-divider-picker.png").string();
  ASSERT_TRUE(ut::snapshot(window, png));
  EXPECT_GT(ut::imageStats(png).distinctColours, 10);
  EXPECT_TRUE(ticked(beta.id));

  // The form's owner publishes after creating its artifact: the pending tick is stored, once.
  Tsid doc = document(31, "Template");
  EXPECT_EQ(publish(doc, "instantiate"), "ok");
  EXPECT_EQ(actions(beta.id), 1);
  EXPECT_EQ(count("dossier__divider_to_actions"), 1);
  EXPECT_TRUE(until([&] { return picker->selectionBloc()->state().model.pendingDividerIds.empty(); }));
}

TEST_F(DividerPickerScreen, AutomaticTicksAreStoredAndTakenBackAtOnce) {
  auto season = divider("Season");
  auto other = divider("Other");
  Tsid doc = document(32, "Template");
  run([&] { return dossier->insertDividerAction("instantiate", other.id, doc); });
  embed(ArtifactSelectionParameters::automatic(doc, "instantiate"));
  ASSERT_TRUE(until([&] { return ticked(other.id); }));
  EXPECT_FALSE(ticked(season.id));

  tick(season.id);
  ASSERT_TRUE(until([&] { return actions(season.id) == 1; }));
  tick(other.id);
  ASSERT_TRUE(until([&] { return actions(other.id) == 0; }));
  EXPECT_TRUE(until([&] { return ticked(season.id) && !ticked(other.id); }));
  // Nothing to publish in this mode.
  EXPECT_EQ(publish(doc, "instantiate"), "ok");
  EXPECT_EQ(count("dossier__divider_to_actions"), 1);
}

}  // namespace
}  // namespace veltra::dossier::destination_divider
