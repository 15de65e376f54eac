// The navigation-bar editor in a real window over a real encrypted file: the bar created from its card, a submenu,
// an entry to a screen and one to a document inside it, an icon from a test chooser (and icons refused with their
// reason), the device preview drawn for every bar type upright and lying, the draft saved and all of it back in a
// new editor. Screenshots of each step are drawn into build/test/apps-builder-navigation.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>

#include "veltra/apps_builder/navigation_bar/navigation_bar_view.h"
#include "veltra/apps_builder/testing/apps_builder_test_window.h"
#include "veltra/assets_manager/views/assets_choice.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/persistence/sync_controller/table_update_event.h"
#include "veltra/tags/testing/screen_test_window.h"

namespace veltra::apps_builder {
namespace {

namespace ut = platform::ui::testing;
using tags::testing::keyed;

class StandInDocuments final : public core::ServiceWithArtifactsAvailableForExternalModules {
 public:
  std::map<Tsid, std::string> names;
  Future<core::ArtifactMetadataById> getAvailableArtifactsForExternalModules() override {
    core::ArtifactMetadataById out;
    for (const auto& [id, name] : names) {
      out.emplace(id, core::ArtifactMetadata(id, name, "document_manager",
                                             core::IconData{0xE873, core::kOutlinedSymbolsFont, std::nullopt}));
    }
    return Future<core::ArtifactMetadataById>::value(out);
  }
};

std::vector<std::uint8_t> bytesOf(const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

class NavigationBarViewTest : public tags::testing::ScreenTestWindow<testing::AppsBuilderTestWindow> {
 protected:
  NavigationBarViewTest() {
    window.set_default_size(1500, 950);
    locator.registerSingleton<ScreensService>(std::make_shared<ScreensServicePublic>(screens));
    locator.registerSingleton<core::EventBroker>(host.broker);
    locator.registerSingleton<core::ServiceWithArtifactsAvailableForExternalModules>(documents, "service_with_exported_artifacts-document_manager");
    // The test chooser: it answers with the asset named in `nextIcon`.
    locator.registerFactoryParam<assets_manager::AssetsChoiceResult, assets_manager::AssetsChoiceOptions, std::vector<Tsid>>(
        [this](assets_manager::AssetsChoiceOptions, std::vector<Tsid>) {
          std::optional<std::vector<assets_manager::AssetDto>> chosen;
          if (nextIcon) chosen = std::vector<assets_manager::AssetDto>{iconFiles.at(*nextIcon).asset};
          return std::make_shared<assets_manager::AssetsChoiceResult>(
              assets_manager::AssetsChoiceResult::value(chosen));
        },
        assets_manager::kAssetsChoiceViewName);
  }
  void open() {
    current = Gtk::make_managed<NavigationBarView>(navigation, handle, &locator, core::Locale("en", "GB"));
    show(current);
    ASSERT_TRUE(waitLong([&] { return handle->bloc && handle->bloc->currentModel(); }));
  }
  void close() {
    overlay.remove();
    page = nullptr;
    ut::drain();
    for (int i = 0; i < 20; ++i) host.loop.runOnce();
  }
  bool waitLong(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (!done()) {
      ut::drain();
      bool ran = host.loop.runOnce();
      if (!ran && std::chrono::steady_clock::now() > deadline) return false;
      if (!ran) std::this_thread::yield();
    }
    ut::drain();
    return true;
  }
  Gtk::Widget& waitFor(const std::string& key) {
    bool found = waitLong([&] { return keyed(window, key) && keyed(window, key)->get_mapped(); });
    EXPECT_TRUE(found) << key;
    if (!found) throw std::runtime_error("not shown: " + key);
    return *keyed(window, key);
  }
  template <class W>
  W& widget(const std::string& key) {
    auto* w = dynamic_cast<W*>(&waitFor(key));
    if (!w) throw std::runtime_error("not a widget of that kind: " + key);
    return *w;
  }
  void shot(const std::string& name) {
    // The state containers' deliveries run on the window's loop; the page shows them once it has turned.
    for (int i = 0; i < 5; ++i) {
      host.loop.runUntilIdle();
      ut::iterateUntil([] { return false; }, 40);
    }
    std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/apps-builder-navigation";
    std::filesystem::create_directories(dir);
    std::string path = dir + "/" + name + ".png";
    ASSERT_TRUE(ut::snapshot(window, path)) << path;
    EXPECT_GT(ut::imageStats(path).distinctColours, 8) << path;
  }
  const NavigationBarBlocModel& model() { return *handle->bloc->currentModel(); }
  // Fills the form and adds the entry; the target is the combo's row whose text is `target`.
  void addEntry(const std::string& title, int kind, const std::string& target, int parentRow) {
    widget<Gtk::ComboBoxText>("entry_kind").set_active(kind);
    if (kind != 2) {
      auto& targets = widget<Gtk::ComboBoxText>("entry_target");
      ASSERT_TRUE(waitLong([&] {
        auto model = targets.get_model();
        for (auto it = model->children().begin(); it != model->children().end(); ++it) {
          Glib::ustring text;
          it->get_value(0, text);
          if (text == target) {
            targets.set_active(it);
            return true;
          }
        }
        return false;
      })) << target;
    }
    widget<Gtk::ComboBoxText>("entry_parent").set_active(parentRow);
    widget<Gtk::Entry>("entry_title").set_text(title);
    auto before = model().draft->entries().size();
    ut::click(waitFor("add_entry"));
    ASSERT_TRUE(waitLong([&] { return model().draft->entries().size() == before + 1; })) << title;
  }
  std::string error() { return widget<Gtk::Label>("entry_error").get_text(); }

  std::shared_ptr<StandInDocuments> documents = std::make_shared<StandInDocuments>();
  std::shared_ptr<EditorHandle<NavigationBarBloc>> handle = std::make_shared<EditorHandle<NavigationBarBloc>>();
  std::optional<Tsid> nextIcon;
  NavigationBarView* current = nullptr;
};

TEST_F(NavigationBarViewTest, ABarWithASubmenuAScreenAndADocumentIsPreviewedSavedAndBackInANewEditor) {
  auto [home, containers] = newScreen("Home", 0, true);
  Tsid report = document(9100);
  documents->names[report] = "Match report";
  Tsid goodIcon = iconAsset(9200, "svg",
                            bytesOf("<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'><circle cx='12' "
                                    "cy='12' r='10' fill='#1565c0'/></svg>"));
  Tsid outside = iconAsset(9201, "svg",
                           bytesOf("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>"
                                   "<image xlink:href='file:///etc/passwd' width='10' height='10'/></svg>"));
  Tsid damaged = iconAsset(9202, "svg", bytesOf("<svg><g>"));
  Tsid offline = iconAsset(9203, "png", std::nullopt);
  open();
  shot("1-no-bar");
  ut::click(waitFor("create_navigation_bar"));
  // The creation sheet: untouched, it creates a vertical left, collapsed bar without colours.
  auto& create = waitFor("confirm_create_navigation_bar");
  EXPECT_TRUE(create.get_sensitive()) << "an empty name fits 0 to 20";
  shot("1-create-sheet");
  ut::click(create);
  ASSERT_TRUE(waitLong([&] { return model().draft.has_value(); }));
  EXPECT_EQ(model().draft->bar().confs.type, NavigationBarType::verticalLeft);
  EXPECT_EQ(model().draft->bar().confs.behavior, NavigationDisplayBehavior::collapsed);
  EXPECT_FALSE(model().draft->bar().confs.backgroundColor.has_value());

  addEntry("Club", 2, "", 0);
  // Icons the editor refuses, each with its reason; none reaches the model.
  struct Refused {
    Tsid icon;
    std::string reason;
  };
  for (const auto& r : std::vector<Refused>{{outside, "The icon refers to files outside it"},
                                            {damaged, "The icon could not be read"},
                                            {offline, "The icon is not available on this device"}}) {
    nextIcon = r.icon;
    ut::click(waitFor("entry_icon"));
    ASSERT_TRUE(waitLong([&] { return error() == r.reason; })) << r.reason << " / " << error();
    EXPECT_FALSE(model().icons.count(r.icon));
  }
  nextIcon = goodIcon;
  ut::click(waitFor("entry_icon"));
  ASSERT_TRUE(waitLong([&] { return model().icons.count(goodIcon) == 1; }));
  addEntry("Home", 0, "Home", 0);
  // A screen made while the form is open joins its targets.
  widget<Gtk::ComboBoxText>("entry_kind").set_active(0);
  newScreen("Stats", 2);
  {
    platform::async::Loop::Scope scope(host.loop);
    host.broker->publish<persistence::TableUpdateEvent>(persistence::TableUpdateEventData::forTable(
        "screens__screens", persistence::TableUpdateAction::insert, {}));
  }
  ASSERT_TRUE(waitLong([&] {
    auto targets = widget<Gtk::ComboBoxText>("entry_target").get_model();
    for (auto it = targets->children().begin(); it != targets->children().end(); ++it) {
      Glib::ustring text;
      it->get_value(0, text);
      if (text == "Stats") return true;
    }
    return false;
  }));
  addEntry("Report", 1, "Match report", 1);
  // A name longer than 40 characters is refused.
  widget<Gtk::Entry>("entry_title").set_text(std::string(41, 'x'));
  ut::click(waitFor("add_entry"));
  EXPECT_EQ(error(), "Maximum number of characters exceeded");
  EXPECT_EQ(model().draft->entries().size(), 3u);

  const auto& tree = model().draft->tree();
  ASSERT_EQ(tree.at(model().draft->bar().id).size(), 2u);
  auto homeEntry = tree.at(model().draft->bar().id)[1];
  EXPECT_EQ(homeEntry.icon, goodIcon);
  EXPECT_EQ(homeEntry.action->artifactId, home.id);
  auto club = tree.at(model().draft->bar().id)[0];
  ASSERT_EQ(tree.at(club.id).size(), 1u);
  EXPECT_EQ(tree.at(club.id)[0].action->type, ActionType::template_);
  EXPECT_EQ(tree.at(club.id)[0].action->artifactId, Tsid(9100));

  // Every type, upright and lying (the form offers the vertical ones; horizontal bars come stored).
  const char* names[] = {"vertical-left", "horizontal-top", "vertical-right", "horizontal-bottom"};
  for (int type = 0; type < 4; ++type) {
    auto confs = model().draft->bar().confs;
    confs.type = static_cast<NavigationBarType>(type);
    handle->bloc->add<UpdateNavigationBar>(confs, model().draft->bar().icon);
    ASSERT_TRUE(waitLong([&] { return static_cast<int>(model().draft->bar().confs.type) == type; }));
    for (bool upright : {true, false}) {
      if (model().previewIsVertical != upright) {
        ut::click(waitFor("rotate_preview"));
        ASSERT_TRUE(waitLong([&] { return model().previewIsVertical == upright; }));
      }
      shot(std::string("2-") + names[type] + (upright ? "-upright" : "-lying"));
    }
  }
  {
    auto confs = model().draft->bar().confs;
    confs.type = NavigationBarType::verticalLeft;
    handle->bloc->add<UpdateNavigationBar>(confs, model().draft->bar().icon);
  }
  ASSERT_TRUE(waitLong([&] { return model().draft->bar().confs.type == NavigationBarType::verticalLeft; }));

  ut::click(waitFor("save_navigation_bar"));
  ASSERT_TRUE(waitLong([&] { return !handle->bloc->hasChanges() && count("navigation_bar__navigation_entries") == 3; }));
  EXPECT_EQ(count("references_manager__artifact_references",
                  "destination_artifact_coordinate_id = " + std::to_string(screenCoordinate(home.id).toLong())),
            1);
  EXPECT_EQ(count("references_manager__artifact_references",
                  "source_artifact_coordinate_id = " + std::to_string(goodIcon.toLong())),
            1);
  auto saved = *model().saved;
  shot("3-saved");

  close();
  open();
  ASSERT_TRUE(model().saved.has_value());
  EXPECT_EQ(*model().saved, saved) << "all back in a new editor";
  EXPECT_EQ(model().icons.count(goodIcon), 1u);
  waitFor("entry_row_" + club.id.toString());
  shot("4-reopened");
}

// The settings sheet: "Apply" only while a setting differs from the bar's and the name fits 20 characters; a bar of a
// horizontal type shows no type card chosen; colours not picked stay absent.
TEST_F(NavigationBarViewTest, TheSettingsSheetAppliesOnlyChangesAndKeepsColoursNotPickedAbsent) {
  open();
  handle->bloc->add<CreateNavigationBar>(NavigationBarConfigurations{}.copyWith(NavigationBarType::horizontalTop),
                                         std::nullopt);
  ASSERT_TRUE(waitLong([&] { return model().draft.has_value(); }));
  settled(waitFor("navigation_bar_settings"));
  ut::click(waitFor("navigation_bar_settings"));
  auto& apply = waitFor("apply_navigation_bar_settings");
  ut::iterateUntil([] { return false; }, 350);  // the sheet's slide-in ends before the clicks
  auto cardChosen = [&](const std::string& key) {
    return keyed(window, key)->get_style_context()->has_class("suggested-action");
  };
  EXPECT_FALSE(apply.get_sensitive()) << "nothing changed yet";
  EXPECT_FALSE(cardChosen("navigation_bar_type_0"));
  EXPECT_FALSE(cardChosen("navigation_bar_type_1"));
  EXPECT_TRUE(cardChosen("navigation_bar_behavior_0"));

  ut::click(waitFor("navigation_bar_type_1"));
  EXPECT_TRUE(apply.get_sensitive());
  EXPECT_TRUE(cardChosen("navigation_bar_type_1"));
  ut::click(waitFor("navigation_bar_behavior_1"));
  auto& name = widget<Gtk::Entry>("navigation_bar_name");
  name.set_text(std::string(21, 'n'));
  EXPECT_FALSE(apply.get_sensitive()) << "21 characters";
  name.set_text("Club app");
  EXPECT_TRUE(apply.get_sensitive());
  shot("5-settings-sheet");
  ut::click(apply);
  ASSERT_TRUE(waitLong([&] { return model().draft->bar().confs.type == NavigationBarType::verticalRight; }));
  const auto& confs = model().draft->bar().confs;
  EXPECT_EQ(confs.behavior, NavigationDisplayBehavior::expanded);
  EXPECT_EQ(confs.navigationBarText, std::optional<std::string>("Club app"));
  EXPECT_FALSE(confs.backgroundColor.has_value());
  EXPECT_FALSE(confs.hoverTextColor.has_value());

  // Opened again: undoing the only change disables "Apply" again.
  auto* sheets = platform::ui::OverlayHost::of(waitFor("navigation_bar_settings"));
  ASSERT_NE(sheets, nullptr);
  ASSERT_TRUE(waitLong([&] { return sheets->openSideSheets() == 0; }));
  settled(waitFor("navigation_bar_settings"));
  ut::click(waitFor("navigation_bar_settings"));
  auto& again = waitFor("apply_navigation_bar_settings");
  ut::iterateUntil([] { return false; }, 350);
  EXPECT_TRUE(cardChosen("navigation_bar_type_1"));
  ut::click(waitFor("navigation_bar_type_0"));
  EXPECT_TRUE(again.get_sensitive());
  ut::click(waitFor("navigation_bar_type_1"));
  EXPECT_FALSE(again.get_sensitive());
}

}  // namespace
}  // namespace veltra::apps_builder
