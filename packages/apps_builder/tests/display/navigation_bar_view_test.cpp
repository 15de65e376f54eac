// The navigation-bar editor in a real window over a real encrypted file: the bar created from its card, a submenu,
// an entry to a screen and one to a document inside it through the entry sheets, an icon added from a test chooser
// and picked in the grid (and icons refused with their reason), the device preview drawn for every bar type upright
// and lying, the draft saved and all of it back in a new editor; entries edited, searched and deleted in the tree.
// Screenshots of each step are drawn into build/test/apps-builder-navigation.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "veltra/core/testing/menu_style_checks.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/apps_builder/navigation_bar/navigation_bar_drawing.h"
#include "veltra/apps_builder/navigation_bar/navigation_bar_view.h"
#include "veltra/apps_builder/testing/apps_builder_test_window.h"
#include "veltra/assets_manager/views/assets_choice.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/widgets/progress_and_drawer.h"
#include "veltra/core/shared/widgets/connectivity.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/persistence/testing/fake_modes.h"
#include "veltra/persistence/sync_controller/table_update_event.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/ui/testing.h"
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

// A module whose offered artifacts cannot be read.
class FailingOffers final : public core::ServiceWithArtifactsAvailableForExternalModules {
 public:
  Future<core::ArtifactMetadataById> getAvailableArtifactsForExternalModules() override {
    return Future<core::ArtifactMetadataById>::error(std::make_exception_ptr(std::runtime_error("database is locked")));
  }
};

std::vector<std::uint8_t> bytesOf(const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

// `field` starts where the title `title` of the side sheet holding it starts.
void expectLinedUpWithTheSheetsTitle(Gtk::Widget& field, const std::string& title) {
  Gtk::Widget* panel = &field;
  while (panel && !panel->get_style_context()->has_class("side-sheet-panel")) panel = panel->get_parent();
  ASSERT_NE(panel, nullptr);
  std::function<Gtk::Label*(Gtk::Widget&)> titled = [&](Gtk::Widget& w) -> Gtk::Label* {
    if (auto* l = dynamic_cast<Gtk::Label*>(&w); l && l->get_text() == title) return l;
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
      for (auto* child : c->get_children())
        if (auto* found = titled(*child)) return found;
    return nullptr;
  };
  Gtk::Label* label = titled(*panel);
  ASSERT_NE(label, nullptr);
  int titleX = 0, fieldX = 0, y = 0;
  label->translate_coordinates(*panel, 0, 0, titleX, y);
  field.translate_coordinates(*panel, 0, 0, fieldX, y);
  EXPECT_NEAR(fieldX, titleX, 2);
}

class NavigationBarViewTest : public tags::testing::ScreenTestWindow<testing::AppsBuilderTestWindow> {
 protected:
  NavigationBarViewTest() {
    window.set_default_size(1500, 950);
    locator.registerSingleton<ScreensService>(std::make_shared<ScreensServicePublic>(screens));
    locator.registerSingleton<core::EventBroker>(host.broker);
    locator.registerSingleton<core::ServiceWithArtifactsAvailableForExternalModules>(documents, "service_with_exported_artifacts-document_manager");
    // The test chooser: it answers with the asset named in `nextIcon`.
    locator.registerFactoryParam<assets_manager::AssetsChoiceResult, assets_manager::AssetsChoiceOptions, std::vector<Tsid>>(
        [this](assets_manager::AssetsChoiceOptions options, std::vector<Tsid>) {
          lastChoice = options;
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
  bool waitLong(platform::async::FunctionRef<bool()> done) {
    return ut::iterateWithUntil([this] { return host.loop.runOnce(); }, done, 40000);
  }
  Gtk::Widget* find(const std::string& key) {
    if (auto* w = keyed(window, key)) return w;
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (w == &window || !w->get_visible()) continue;
      if (auto* found = keyed(*w, key)) return found;
    }
    return nullptr;
  }
  Gtk::Widget& waitFor(const std::string& key) {
    bool found = waitLong([&] { return find(key) && find(key)->get_mapped(); });
    EXPECT_TRUE(found) << key;
    if (!found) throw std::runtime_error("not shown: " + key);
    return *find(key);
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
  void sheetsClosed() { ASSERT_TRUE(waitLong([&] { return overlay.openSideSheets() == 0; })); }
  DeviceGeometry previewDevice() {
    auto& area = waitFor("navigation_bar_preview");
    EXPECT_TRUE(waitLong([&] { return area.get_allocated_width() > 1 && area.get_allocated_height() > 1; }));
    auto* row = waitFor("dashboard_preview_section").get_parent();
    return previewDeviceIn(row->get_allocated_width(), area.get_allocated_width(), model().previewIsVertical);
  }
  // A real click on the preview over a point of the previewed page (page units).
  void tapPreview(double pageX, double pageY) {
    auto [x, y] = previewPointOf(previewDevice(), pageX, pageY);
    ut::click(waitFor("navigation_bar_preview"), x, y);
  }
  std::vector<guint8> previewPixels() {
    shot("preview-now");
    std::string path = std::string(VELTRA_SOURCE_DIR) + "/build/test/apps-builder-navigation/preview-now.png";
    auto picture = Gdk::Pixbuf::create_from_file(path);
    const guint8* p = picture->get_pixels();
    return std::vector<guint8>(p, p + static_cast<std::size_t>(picture->get_rowstride()) * picture->get_height());
  }
  // Opens an entry sheet through `opener` and waits until it stands still.
  void openSheet(const std::string& opener) {
    settled(waitFor(opener));
    ut::click(waitFor(opener));
    settled(waitFor("apply_navigation_entry"));
  }
  // Chooses the row of the combo whose text is `text`, once it is there.
  void choose(const std::string& combo, const std::string& text) {
    auto& box = widget<Gtk::ComboBoxText>(combo);
    ASSERT_TRUE(waitLong([&] {
      auto rows = box.get_model();
      for (auto it = rows->children().begin(); it != rows->children().end(); ++it) {
        Glib::ustring shown;
        it->get_value(0, shown);
        if (shown == text) {
          box.set_active(it);
          return true;
        }
      }
      return false;
    })) << text;
  }
  bool comboHas(const std::string& combo, const std::string& text) {
    auto* box = dynamic_cast<Gtk::ComboBoxText*>(find(combo));
    if (!box) return false;
    auto rows = box->get_model();
    for (auto it = rows->children().begin(); it != rows->children().end(); ++it) {
      Glib::ustring shown;
      it->get_value(0, shown);
      if (shown == text) return true;
    }
    return false;
  }
  // Taps the icon grid's cell of the icon.
  void tapIcon(Tsid icon) {
    auto& grid = waitFor("icon_selection_grid");
    std::size_t index = 0;
    for (const auto& [id, data] : model().icons) {
      if (id == icon) break;
      ++index;
    }
    ASSERT_LT(index, model().icons.size());
    ASSERT_TRUE(waitLong([&] { return grid.get_allocated_height() > 1; }));
    double cell = grid.get_allocated_width() / 6.0;
    ut::click(grid, (static_cast<double>(index % 6) + 0.5) * cell, (static_cast<double>(index / 6) + 0.5) * cell);
  }
  // Opens the add sheet (at the root, or under `parent`), names the entry, picks its kind (-1: a submenu) and
  // target, and applies.
  void addEntry(const std::string& title, int kind, const std::string& target, std::optional<Tsid> parent = {},
                std::optional<Tsid> icon = {}) {
    openSheet(parent ? "add_sub_entry_" + parent->toString() : std::string("add_navigation_entry"));
    widget<Gtk::Entry>("navigation_entry_name").set_text(title);
    if (kind >= 0) {
      ut::click(waitFor("navigation_entry_kind_" + std::to_string(kind)));
      choose(kind == 0 ? "navigation_entry_screen_dropdown" : "navigation_entry_document_dropdown", target);
      if (kind == 1) shot("1-document-sheet");
    }
    if (icon) tapIcon(*icon);
    auto before = model().draft->entries().size();
    ut::click(waitFor("apply_navigation_entry"));
    ASSERT_TRUE(waitLong([&] { return model().draft->entries().size() == before + 1; })) << title;
    sheetsClosed();
  }
  NavigationEntry rootNamed(const std::string& title) {
    for (const auto& e : model().draft->tree().at(model().draft->bar().id)) {
      if (e.title == title) return e;
    }
    throw std::runtime_error("no root entry " + title);
  }
  std::string error() { return widget<Gtk::Label>("icon_selection_error").get_text(); }
  // Opens the tile's menu and presses its item.
  void menuItem(Tsid entry, const std::string& item) {
    auto* menu = dynamic_cast<Gtk::MenuButton*>(&waitFor("entry_more_" + entry.toString()));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(waitLong([&] { return menu->get_allocated_width() > 1; }));
    settled(*menu);
    ut::click(*menu);
    Gtk::Popover* popover = menu->get_popover();
    ASSERT_TRUE(popover && waitLong([&] { return popover->get_mapped(); }));
    auto* button = keyed(*popover, item + "_" + entry.toString());
    ASSERT_NE(button, nullptr) << item;
    ASSERT_TRUE(waitLong([&] { return button->get_mapped() && button->get_allocated_width() > 1; })) << item;
    // The tile's menu takes the theme's menu style: its fill, 16 above and below, none at the sides.
    Gtk::Widget* items = popover->get_child();
    ASSERT_NE(items, nullptr);
    core::testing::expectMenuStyle(*popover, *items, core::menuStyle(core::ThemeContext()),
                                   "apps-builder-entry-" + item);
    ut::click(*button);
  }

  std::shared_ptr<StandInDocuments> documents = std::make_shared<StandInDocuments>();
  std::shared_ptr<EditorHandle<NavigationBarBloc>> handle = std::make_shared<EditorHandle<NavigationBarBloc>>();
  std::optional<Tsid> nextIcon;
  std::optional<assets_manager::AssetsChoiceOptions> lastChoice;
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
  auto ring = [&] {
    auto* r = dynamic_cast<core::CircularProgressIndicatorWidget*>(find("navigation_bar_assistant_ring"));
    return r ? r->text() : std::string();
  };
  EXPECT_TRUE(waitLong([&] { return ring() == "0/2"; })) << ring();
  // The same ring follows the steps, so each new step fills on from where it stood.
  auto* firstRing = find("navigation_bar_assistant_ring");
  EXPECT_TRUE(ut::showsText(window, "Create your first menu"));
  shot("1-no-bar");
  {
    // The creation card stands in a frame of the outline colour.
    Gtk::Widget& card = waitFor("navigation_bar_creation_card");
    ut::PngPixels pixels(std::string(VELTRA_SOURCE_DIR) + "/build/test/apps-builder-navigation/1-no-bar.png");
    int left = 0, top = 0;
    card.translate_coordinates(window, 0, 0, left, top);
    const std::uint32_t outline = core::mainTheme().colorScheme.outline.value & 0xFFFFFFu;
    EXPECT_EQ(pixels.at(left, top + card.get_allocated_height() / 2), outline) << std::hex
        << pixels.at(left, top + card.get_allocated_height() / 2);
  }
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

  EXPECT_TRUE(waitLong([&] { return ut::showsText(window, "Add entries"); }));
  EXPECT_TRUE(ut::showsText(window, "Vertical menu on the left"));
  addEntry("Club", -1, "");
  EXPECT_TRUE(waitLong([&] { return !ut::showsText(window, "Add entries"); }));
  EXPECT_EQ(rootNamed("Club").type, NavigationEntryType::submenu);

  openSheet("add_navigation_entry");
  widget<Gtk::Entry>("navigation_entry_name").set_text("Home");
  // Icons the editor refuses, each with its reason; none reaches the model.
  struct Refused {
    Tsid icon;
    std::string reason;
  };
  for (const auto& r : std::vector<Refused>{{outside, "The icon refers to files outside it"},
                                            {damaged, "The icon could not be read"},
                                            {offline, "The icon is not available on this device"}}) {
    nextIcon = r.icon;
    ut::click(waitFor("icon_selection_add"));
    ASSERT_TRUE(waitLong([&] { return error() == r.reason; })) << r.reason << " / " << error();
    EXPECT_FALSE(model().icons.count(r.icon));
  }
  nextIcon = goodIcon;
  ut::click(waitFor("icon_selection_add"));
  ASSERT_TRUE(waitLong([&] { return model().icons.count(goodIcon) == 1; }));
  {
    // The chooser offers only the picture kinds a bar draws.
    using E = assets_manager::ImageExtensions;
    ASSERT_TRUE(lastChoice.has_value());
    EXPECT_EQ(lastChoice->assetsTypes, std::vector<assets_manager::AssetType>{assets_manager::AssetType::image});
    EXPECT_EQ(lastChoice->imageExtensions, (std::vector<E>{E::jpeg, E::jpg, E::png, E::svg, E::webp}));
  }
  tapIcon(goodIcon);
  ut::click(waitFor("navigation_entry_kind_0"));
  choose("navigation_entry_screen_dropdown", "Home");
  // A screen made while the form is open joins its targets.
  newScreen("Stats", 2);
  {
    platform::async::Loop::Scope scope(host.loop);
    host.broker->publish<persistence::TableUpdateEvent>(persistence::TableUpdateEventData::forTable(
        "screens__screens", persistence::TableUpdateAction::insert, {}));
  }
  ASSERT_TRUE(waitLong([&] { return comboHas("navigation_entry_screen_dropdown", "Stats"); }));
  EXPECT_EQ(widget<Gtk::ComboBoxText>("navigation_entry_screen_dropdown").get_active_text(), "Home")
      << "the choice stays when the list is read again";
  shot("1-entry-sheet");
  {
    // The drop-down takes 90 % of its card's width; the cards show the pointing hand.
    auto& combo = widget<Gtk::ComboBoxText>("navigation_entry_screen_dropdown");
    auto* details = combo.get_parent();
    EXPECT_TRUE(waitLong([&] {
      return std::abs(combo.get_allocated_width() - 0.9 * details->get_allocated_width()) <= 2;
    })) << combo.get_allocated_width() << " of " << details->get_allocated_width();
    auto& card = widget<Gtk::Button>("navigation_entry_kind_1");
    GdkWindow* input = gtk_button_get_event_window(card.gobj());
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(gdk_window_get_cursor(input), Gdk::Cursor::create(card.get_display(), "pointer")->gobj());
    // The form lines up with the sheet's title.
    expectLinedUpWithTheSheetsTitle(waitFor("navigation_entry_name"), "Add entry");
  }
  ut::click(waitFor("apply_navigation_entry"));
  ASSERT_TRUE(waitLong([&] { return model().draft->entries().size() == 2; }));
  sheetsClosed();

  Tsid clubId = rootNamed("Club").id;
  addEntry("Report", 1, "Match report", clubId);
  // A name longer than 40 characters: its error, and "Apply" disabled.
  openSheet("add_navigation_entry");
  widget<Gtk::Entry>("navigation_entry_name").set_text(std::string(41, 'x'));
  EXPECT_EQ(widget<Gtk::Label>("navigation_entry_name_error").get_text(), "Maximum number of characters exceeded");
  EXPECT_FALSE(waitFor("apply_navigation_entry").get_sensitive());
  widget<Gtk::Entry>("navigation_entry_name").set_text("");
  EXPECT_EQ(widget<Gtk::Label>("navigation_entry_name_error").get_text(), "Required field");
  EXPECT_FALSE(waitFor("apply_navigation_entry").get_sensitive());
  ut::click(waitFor("cancel_navigation_entry"));
  sheetsClosed();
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
  // The submenu unfolds under a tap and shows its sub-entry one level in.
  Tsid reportId = tree.at(club.id)[0].id;
  EXPECT_EQ(find("entry_row_" + reportId.toString()), nullptr) << "folded at first";
  ut::click(waitFor("entry_row_" + club.id.toString()));
  auto& reportRow = waitFor("entry_row_" + reportId.toString());
  int clubX = 0, reportX = 0, y = 0;
  // Once the new row is laid out.
  EXPECT_TRUE(waitLong([&] {
    auto* line = dynamic_cast<Gtk::Bin&>(reportRow).get_child();
    if (line->get_allocated_width() <= 1) return false;
    dynamic_cast<Gtk::Bin&>(waitFor("entry_row_" + club.id.toString())).get_child()->translate_coordinates(window, 0, 0, clubX, y);
    line->translate_coordinates(window, 0, 0, reportX, y);
    return reportX > clubX;
  })) << "a sub-entry is drawn further in: " << reportX << " against " << clubX;

  EXPECT_TRUE(waitLong([&] { return ring() == "2/2"; })) << ring();
  EXPECT_EQ(find("navigation_bar_assistant_ring"), firstRing) << "a step done keeps the ring and its motion";
  // Every type, upright and lying (the form offers the vertical ones; horizontal bars come stored).
  const char* names[] = {"vertical-left", "horizontal-top", "vertical-right", "horizontal-bottom"};
  for (int type = 0; type < 4; ++type) {
    auto confs = model().draft->bar().confs;
    confs.type = static_cast<NavigationBarType>(type);
    handle->bloc->add<UpdateNavigationBar>(confs, model().draft->bar().icon);
    ASSERT_TRUE(waitLong([&] { return static_cast<int>(model().draft->bar().confs.type) == type; }));
    for (bool upright : {true, false}) {
      if (model().previewIsVertical != upright) {
        ut::click(waitFor(upright ? "preview_upright" : "preview_lying"));
        ASSERT_TRUE(waitLong([&] { return model().previewIsVertical == upright; }));
      }
      EXPECT_TRUE(widget<Gtk::ToggleButton>(upright ? "preview_upright" : "preview_lying").get_active());
      EXPECT_FALSE(widget<Gtk::ToggleButton>(upright ? "preview_lying" : "preview_upright").get_active());
      shot(std::string("2-") + names[type] + (upright ? "-upright" : "-lying"));
      if (type == 0 && upright) {
        // Another module's hide makes the bar 0 wide; its show brings it back as it was.
        const auto shown = previewPixels();
        host.broker->publish<core::NavBarEvent>(core::NavBarEventType::hide);
        ASSERT_TRUE(waitLong([&] { return previewPixels() != shown; })) << "hidden";
        shot("2-vertical-left-hidden");
        host.broker->publish<core::NavBarEvent>(core::NavBarEventType::show);
        ASSERT_TRUE(waitLong([&] { return previewPixels() == shown; })) << "shown again";
        // The pointer over the first entry lights it, and leaving puts it out.
        const auto g = previewDevice();
        const auto dto = withSchemeColors(
            NavigationBarConverter::convertToDto(model().draftTree(), model().icons, model().draft->bar()));
        const auto page = layoutBarPage(dto, g.screen.width * kPreviewPageScale, g.screen.height * kPreviewPageScale, {});
        const auto club = std::find_if(page.tiles.begin(), page.tiles.end(),
                                       [](const BarTile& t) { return t.kind == BarTileKind::submenu; });
        ASSERT_NE(club, page.tiles.end());
        const auto [cx, cy] = previewPointOf(g, club->rect.x + 24, club->rect.y + 24);
        ut::hover(waitFor("navigation_bar_preview"), cx, cy);
        ASSERT_TRUE(waitLong([&] { return previewPixels() != shown; })) << "lit under the pointer";
        shot("2-vertical-left-hovered");
        ut::leave(waitFor("navigation_bar_preview"), cx, cy);
        ASSERT_TRUE(waitLong([&] { return previewPixels() == shown; })) << "put out";
      }
    }
    if (type == 1) {
      // The top bar's menu button, at the bar's end, opens the page's drawer over the preview; its cross closes it
      // again.
      auto before = previewPixels();
      auto g = previewDevice();
      tapPreview(g.screen.width * kPreviewPageScale - 36, 40);
      ASSERT_TRUE(waitLong([&] { return previewPixels() != before; })) << "the drawer opens";
      shot("2-horizontal-top-drawer");
      tapPreview(std::min(kDrawerWidth, g.screen.width * kPreviewPageScale) - 36, 36);
      ASSERT_TRUE(waitLong([&] { return previewPixels() == before; })) << "the cross closes it";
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
// horizontal type shows no type card chosen; the sheet is drawn in the bar's colours; colours not picked stay as they were.
// More entries than the preview's bar has room for: the wheel over them brings the last ones up from under the
// footer, and back.
// Before the bar is read the page shows the assistant with no step done and no creation card, which would make a
// second bar over a stored one; once read, the card of an editor without bar takes its place below the assistant.
TEST_F(NavigationBarViewTest, BeforeTheBarIsReadTheAssistantShowsNoStepDoneAndNoCreationCard) {
  current = Gtk::make_managed<NavigationBarView>(navigation, handle, &locator, core::Locale("en", "GB"));
  // Nothing has run on the window's loop yet.
  auto* ring = dynamic_cast<core::CircularProgressIndicatorWidget*>(keyed(*current, "navigation_bar_assistant_ring"));
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->text(), "0/2");
  EXPECT_EQ(keyed(*current, "navigation_bar_creation_card"), nullptr);
  show(current);
  ASSERT_TRUE(waitLong([&] { return handle->bloc && handle->bloc->currentModel(); }));
  waitFor("navigation_bar_creation_card");
  EXPECT_TRUE(waitLong([&] { return ut::showsText(window, "Create your first menu"); }));
  // The header's title in the medium headline style.
  auto* title = dynamic_cast<Gtk::Label*>(keyed(*current, "navigation_bar_title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->get_text(), "Navigation Bar");
  const Pango::FontDescription font = title->get_style_context()->get_font(title->get_style_context()->get_state());
  // The style's pixels come back as points at the screen's 96 dots per inch.
  const double px = font.get_size() / double(PANGO_SCALE) * (font.get_size_is_absolute() ? 1.0 : 96.0 / 72.0);
  EXPECT_NEAR(px, core::mainTheme().textTheme.headlineMedium.fontSize, 0.5);
}

TEST_F(NavigationBarViewTest, TheVerticalPreviewsEntriesScrollUnderTheWheel) {
  open();
  ut::click(waitFor("create_navigation_bar"));
  ut::click(waitFor("confirm_create_navigation_bar"));
  ASSERT_TRUE(waitLong([&] { return model().draft.has_value(); }));
  // Each with its own first letter, the symbol a narrow bar shows.
  for (char c = 'A'; c < 'A' + 12; ++c)
    handle->bloc->add<CreateParentNavigationEntry>(std::string(1, c) + " menu", std::nullopt, std::nullopt,
                                                   NavigationEntryConfigurations{});
  ASSERT_TRUE(waitLong([&] { return model().draft->entries().size() == 12; }));
  auto& area = waitFor("navigation_bar_preview");
  const auto g = previewDevice();
  const auto dto = withSchemeColors(
      NavigationBarConverter::convertToDto(model().draftTree(), model().icons, model().draft->bar()));
  const auto page = layoutBarPage(dto, g.screen.width * kPreviewPageScale, g.screen.height * kPreviewPageScale, {});
  ASSERT_GT(page.entriesHeight, page.entriesArea.height) << "too few entries to scroll";
  const auto [ex, ey] = previewPointOf(g, page.entriesArea.x + 40, page.entriesArea.y + page.entriesArea.height / 2);
  ut::leave(area, ex, ey);
  // The page as it stands still, once the new entries have settled in.
  auto top = previewPixels();
  ASSERT_TRUE(waitLong([&] {
    auto now = previewPixels();
    const bool still = now == top;
    top = std::move(now);
    return still;
  }));
  ut::wheel(area, GDK_SCROLL_DOWN, ex, ey);
  ut::wheel(area, GDK_SCROLL_DOWN, ex, ey);
  ut::leave(area, ex, ey);
  ASSERT_TRUE(waitLong([&] { return previewPixels() != top; })) << "scrolled";
  shot("11-vertical-scrolled");
  for (int i = 0; i < 4; ++i) ut::wheel(area, GDK_SCROLL_UP, ex, ey);
  ut::leave(area, ex, ey);
  const bool back = waitLong([&] { return previewPixels() == top; });
  shot("11-vertical-scrolled-back");
  ASSERT_TRUE(back) << "back at the top";

  // Wide, with a submenu open inside another: the arrows of both levels in one column.
  auto confs = model().draft->bar().confs;
  confs.behavior = NavigationDisplayBehavior::expanded;
  handle->bloc->add<UpdateNavigationBar>(confs, model().draft->bar().icon);
  const Tsid a = model().draft->tree().at(model().draft->bar().id)[0].id;
  handle->bloc->add<CreateParentNavigationEntry>("Inner", std::nullopt, a, NavigationEntryConfigurations{});
  ASSERT_TRUE(waitLong([&] { return model().draft->entries().size() == 13; }));
  ut::click(area, ex, ey - page.entriesArea.height / 2 / kPreviewPageScale + 10);
  ASSERT_TRUE(waitLong([&] {
    const auto now = previewPixels();
    return now != top;
  }));
  shot("11-vertical-wide-open");
}

TEST_F(NavigationBarViewTest, TheSettingsSheetAppliesOnlyChangesAndKeepsColoursNotPickedAbsent) {
  open();
  auto dark = NavigationBarConfigurations{}.copyWith(NavigationBarType::horizontalTop);
  dark.backgroundColor = Color::fromArgb(0xFF203040);
  dark.textColor = Color::fromArgb(0xFFF0F0F0);
  handle->bloc->add<CreateNavigationBar>(dark, std::nullopt);
  ASSERT_TRUE(waitLong([&] { return model().draft.has_value(); }));
  settled(waitFor("navigation_bar_settings"));
  ut::click(waitFor("navigation_bar_settings"));
  auto& apply = waitFor("apply_navigation_bar_settings");
  ut::iterateUntil([] { return false; }, 350);  // the sheet's slide-in ends before the clicks
  auto cardChosen = [&](const std::string& key) {
    return keyed(window, key)->get_style_context()->has_class("chosen");
  };
  EXPECT_FALSE(apply.get_sensitive()) << "nothing changed yet";
  {
    // The sheet is drawn in the bar's colours.
    std::string path = std::string(VELTRA_SOURCE_DIR) + "/build/test/apps-builder-navigation/5-themed-body.png";
    ASSERT_TRUE(ut::snapshot(waitFor("navigation_bar_theme_wrapper"), path));
    auto picture = Gdk::Pixbuf::create_from_file(path);
    const guint8* p = picture->get_pixels() + 2 * picture->get_rowstride() + 2 * picture->get_n_channels();
    EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{0x20, 0x30, 0x40}));
  }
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
  {
    // The form lines up with the sheet's title.
    expectLinedUpWithTheSheetsTitle(name, "Configure menu");
  }
  ut::click(apply);
  ASSERT_TRUE(waitLong([&] { return model().draft->bar().confs.type == NavigationBarType::verticalRight; }));
  const auto& confs = model().draft->bar().confs;
  EXPECT_EQ(confs.behavior, NavigationDisplayBehavior::expanded);
  EXPECT_EQ(confs.navigationBarText, std::optional<std::string>("Club app"));
  EXPECT_EQ(confs.backgroundColor, Color::fromArgb(0xFF203040)) << "kept, not picked again";
  EXPECT_EQ(confs.textColor, Color::fromArgb(0xFFF0F0F0));
  EXPECT_FALSE(confs.hoverBackgroundColor.has_value());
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

// The tree's own edits: "Apply" of the edit sheet only while the entry would change; an entry turned into a submenu;
// a submenu with sub-entries has its kinds disabled and asks before it goes with its subtree; a leaf goes at once;
// the search keeps root entries by a case-sensitive match; a narrow dashboard shows no preview.
TEST_F(NavigationBarViewTest, EntriesAreEditedSearchedAndDeletedInTheTree) {
  auto [home, containers] = newScreen("Home", 0, true);
  auto modes = std::make_shared<persistence::testing::FakeModes>(host.broker);
  locator.registerSingleton<core::ApplicationModes>(modes);
  open();
  handle->bloc->add<CreateNavigationBar>(NavigationBarConfigurations{}, std::nullopt);
  ASSERT_TRUE(waitLong([&] { return model().draft.has_value(); }));
  Tsid barId = model().draft->bar().id;
  handle->bloc->add<CreateParentNavigationEntry>("Teams", std::nullopt, std::nullopt, NavigationEntryConfigurations{});
  handle->bloc->add<CreateChildNavigationEntry>("Start", std::nullopt, std::nullopt,
                                                ActionWithCoordinate{Action{ActionType::screen, home.id, std::nullopt}});
  ASSERT_TRUE(waitLong([&] { return model().draft->entries().size() == 2; }));
  Tsid teams = rootNamed("Teams").id;
  handle->bloc->add<CreateChildNavigationEntry>("Juniors", std::nullopt, teams,
                                                ActionWithCoordinate{Action{ActionType::screen, home.id, std::nullopt}});
  ASSERT_TRUE(waitLong([&] { return model().draft->entries().size() == 3; }));
  Tsid start = rootNamed("Start").id;
  EXPECT_TRUE(waitFor("dashboard_preview_section").get_visible()) << "1,500 wide: the preview beside the tree";
  EXPECT_TRUE(ut::showsText(waitFor("save_navigation_bar"), "Save")) << "wide: the actions show their texts";

  // The preview's connection tile opens the connection's dialog.
  {
    auto draftBefore = *model().draft;
    auto dto = NavigationBarConverter::convertToDto(model().draftTree(), model().icons, model().draft->bar());
    auto g = previewDevice();
    auto page = layoutBarPage(withSchemeColors(dto), g.screen.width * kPreviewPageScale,
                              g.screen.height * kPreviewPageScale, {});
    const BarTile* tile = nullptr;
    for (const auto& t : page.tiles) {
      if (t.kind == BarTileKind::connectivity) tile = &t;
    }
    ASSERT_NE(tile, nullptr);
    tapPreview(tile->rect.x + tile->rect.width / 2, tile->rect.y + tile->rect.height / 2);
    core::ConnectivityDialog* dialog = nullptr;
    ASSERT_TRUE(waitLong([&] {
      for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
        if (auto* d = dynamic_cast<core::ConnectivityDialog*>(w); d && d->get_visible()) dialog = d;
      }
      return dialog != nullptr;
    }));
    ut::click(dialog->closeButton());
    ASSERT_TRUE(waitLong([&] {
      for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
        if (dynamic_cast<core::ConnectivityDialog*>(w) && w->get_visible()) return false;
      }
      return true;
    }));
    EXPECT_EQ(*model().draft, draftBefore) << "only the dialog: the draft is untouched";
  }

  // Editing: "Apply" only while the entry would change; the old name back disables it again.
  menuItem(start, "edit_entry");
  settled(waitFor("apply_navigation_entry"));
  auto& apply = waitFor("apply_navigation_entry");
  auto& name = widget<Gtk::Entry>("navigation_entry_name");
  EXPECT_EQ(name.get_text(), "Start");
  EXPECT_FALSE(apply.get_sensitive());
  EXPECT_TRUE(waitFor("navigation_entry_kind_0").get_style_context()->has_class("chosen"));
  EXPECT_EQ(widget<Gtk::ComboBoxText>("navigation_entry_screen_dropdown").get_active_text(), "Home");
  name.set_text("Start page");
  EXPECT_TRUE(apply.get_sensitive());
  name.set_text("Start");
  EXPECT_FALSE(apply.get_sensitive());
  // Clearing the kind turns the entry into an expanded submenu without action.
  ut::click(waitFor("navigation_entry_kind_0"));
  EXPECT_TRUE(apply.get_sensitive());
  shot("6-edit-sheet");
  ut::click(apply);
  ASSERT_TRUE(waitLong([&] { return rootNamed("Start").type == NavigationEntryType::submenu; }));
  sheetsClosed();
  waitFor("entry_arrow_" + start.toString());  // drawn as a submenu now
  EXPECT_FALSE(rootNamed("Start").action.has_value());
  ASSERT_TRUE(rootNamed("Start").confs.has_value());
  EXPECT_EQ(rootNamed("Start").confs->submenuBehavior, NavigationDisplayBehavior::expanded);

  // A submenu with sub-entries: its kinds are disabled.
  menuItem(teams, "edit_entry");
  settled(waitFor("apply_navigation_entry"));
  EXPECT_FALSE(waitFor("navigation_entry_kind_0").get_sensitive());
  EXPECT_FALSE(waitFor("navigation_entry_kind_1").get_sensitive());
  ut::click(waitFor("cancel_navigation_entry"));
  sheetsClosed();

  // The search: a case-sensitive match of root titles; the hint stays away when some root exists.
  auto& search = widget<Gtk::Entry>("navigation_bar_search");
  search.set_text("teams");
  ASSERT_TRUE(waitLong([&] { return find("entry_row_" + teams.toString()) == nullptr; }));
  EXPECT_EQ(find("entry_row_" + start.toString()), nullptr);
  EXPECT_FALSE(ut::showsText(window, "Add entries"));
  search.set_text("Tea");
  waitFor("entry_row_" + teams.toString());
  EXPECT_EQ(find("entry_row_" + start.toString()), nullptr);
  search.set_text("");
  waitFor("entry_row_" + start.toString());

  // A leaf goes at once; a submenu with sub-entries asks, Cancel keeps it, Delete takes its subtree.
  menuItem(start, "delete_entry");
  ASSERT_TRUE(waitLong([&] { return model().draft->entries().size() == 2; }));
  ASSERT_TRUE(waitLong([&] { return find("entry_row_" + start.toString()) == nullptr; }));
  menuItem(teams, "delete_entry");
  ut::click(waitFor("delete_entry_cancel"));
  ASSERT_TRUE(waitLong([&] { return find("delete_entry_cancel") == nullptr; }));
  EXPECT_EQ(model().draft->entries().size(), 2u);
  menuItem(teams, "delete_entry");
  waitFor("delete_entry_confirm");
  shot("7-delete-dialog");
  ut::click(waitFor("delete_entry_confirm"));
  ASSERT_TRUE(waitLong([&] { return model().draft->entries().empty(); }));
  EXPECT_FALSE(model().draft->tree().count(barId) && !model().draft->tree().at(barId).empty());
  ASSERT_TRUE(waitLong([&] { return ut::showsText(window, "Add entries"); }));

  // Below 800 wide the dashboard shows the tree alone.
  window.resize(800, 800);
  ASSERT_TRUE(waitLong([&] { return waitFor("entry_management_dashboard").get_allocated_width() < 800; }))
      << window.get_allocated_width() << " " << waitFor("entry_management_dashboard").get_allocated_width() << " "
      << waitFor("navigation_bar_page").get_allocated_width();
  ASSERT_TRUE(waitLong([&] { return !find("dashboard_preview_section")->get_visible(); }));
  // And the header's actions show only their icons, their texts as tooltips.
  ASSERT_TRUE(waitLong([&] { return waitFor("save_navigation_bar").get_tooltip_text() == "Save"; }));
  EXPECT_EQ(waitFor("discard_navigation_bar_changes").get_tooltip_text(), "Discard changes");
  EXPECT_FALSE(ut::showsText(waitFor("save_navigation_bar"), "Save"));
  shot("8-narrow");
}

// Documents that cannot be listed: the template card says so, the screen card still lists the screens, and an entry
// to a screen is still made.
TEST_F(NavigationBarViewTest, DocumentsThatCannotBeListedAreToldUnderTheTemplateCard) {
  auto [home, containers] = newScreen("Home", 0, true);
  locator.registerSingleton<core::ServiceWithArtifactsAvailableForExternalModules>(
      std::make_shared<FailingOffers>(), "service_with_exported_artifacts-failing");
  open();
  handle->bloc->add<CreateNavigationBar>(NavigationBarConfigurations{}, std::nullopt);
  ASSERT_TRUE(waitLong([&] { return model().draft.has_value(); }));
  openSheet("add_navigation_entry");
  widget<Gtk::Entry>("navigation_entry_name").set_text("Home");
  ut::click(waitFor("navigation_entry_kind_1"));
  EXPECT_EQ(widget<Gtk::Label>("navigation_entry_documents_failed").get_text(), "The documents could not be loaded");
  EXPECT_FALSE(find("navigation_entry_document_dropdown")->get_mapped());
  shot("10-documents-failed");
  ut::click(waitFor("navigation_entry_kind_0"));
  choose("navigation_entry_screen_dropdown", "Home");
  ut::click(waitFor("apply_navigation_entry"));
  ASSERT_TRUE(waitLong([&] { return model().draft->entries().size() == 1; }));
  EXPECT_EQ(model().draft->entries().front().action->artifactId, home.id);
}

// The horizontal bars' submenus: a row of the bottom bar's list and a tile of the top bar's drawer end in the arrow
// glyph, where a plain entry's end stays empty.
TEST(NavigationBarPreviewPainting, ASubmenuEndsInItsArrowInBothHorizontalBars) {
  ut::initToolkit();  // the icon font
  auto item = [](std::int64_t id, std::optional<std::int64_t> parent, NavigationEntryType type, std::string title) {
    NavigationEntry e;
    e.id = Tsid(id);
    e.title = std::move(title);
    if (parent) e.associatedParentEntryId = Tsid(*parent);
    e.type = type;
    return e;
  };
  using T = NavigationEntryType;
  BarViewState drawerOpen;
  drawerOpen.extended = true;
  BarViewState drawerInClub = drawerOpen;
  drawerInClub.drawerPath = {Tsid(11)};
  BarViewState listInReports;
  listInReports.listPath = {Tsid(13)};
  struct Case {
    const char* what;
    NavigationBarType type;
    BarViewState state;
    bool inList;
    double inset;  // of the arrow from the row's end, as the icon's from its start
  } cases[] = {
      {"bottom-list", NavigationBarType::horizontalBottom, BarViewState{}, true, 16},
      {"bottom-list-walked-in", NavigationBarType::horizontalBottom, listInReports, true, 16},
      {"top-drawer", NavigationBarType::horizontalTop, drawerOpen, false, 12},
      {"top-drawer-walked-in", NavigationBarType::horizontalTop, drawerInClub, false, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NavigationBar b;
    b.id = Tsid(1);
    b.confs.type = c.type;
    // The bottom bar's first destination is the submenu, so its list is open; the drawer lists both roots. Walked
    // in, each shows a submenu's children beside its way back.
    NavigationContent content(b, {item(11, std::nullopt, T::submenu, "Club"), item(10, std::nullopt, T::entry, "Home"),
                                  item(12, 11, T::entry, "Squad"), item(13, 11, T::submenu, "Reports"),
                                  item(14, 13, T::entry, "Matches"), item(15, 13, T::submenu, "Seasons"),
                                  item(16, 15, T::entry, "2026")});
    const auto dto = withSchemeColors(NavigationBarConverter::convertToDto(content.tree(), {}, content.bar()));
    const auto g = devicePreviewGeometry(3000, true);
    const auto page = layoutBarPage(dto, g.screen.width * kPreviewPageScale, g.screen.height * kPreviewPageScale, c.state);
    const int w = 3000, h = static_cast<int>(std::ceil(g.device.height)) + 2;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    paintDevicePreview(cr, g, dto, c.state);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    auto pixel = [&](double pageX, double pageY) {
      auto [x, y] = previewPointOf(g, pageX, pageY);
      std::uint32_t v = 0;
      std::memcpy(&v, data + static_cast<int>(y) * stride + static_cast<int>(x) * 4, 4);
      return v & 0xFFFFFFu;
    };
    // Pixels of the square at the row's end that differ from the row's own ground (taken at its middle, clear of
    // the title at its start).
    auto inkAtTheEnd = [&](const BarTile& t) {
      const auto& r = t.rect;
      const std::uint32_t ground = pixel(r.x + r.width / 2, r.y + 6);
      int ink = 0;
      const double x0 = r.x + r.width - c.inset - 24, y0 = r.y + (r.height - 24) / 2;
      for (double y = y0; y < y0 + 24; y += kPreviewPageScale / 2)
        for (double x = x0; x < x0 + 24; x += kPreviewPageScale / 2) ink += pixel(x, y) != ground;
      return ink;
    };
    const BarTile *submenu = nullptr, *entry = nullptr;
    for (const auto& t : page.tiles) {
      if (t.inList != c.inList) continue;
      if (t.kind == BarTileKind::submenu && !submenu) submenu = &t;
      if (t.kind == BarTileKind::entry && !entry) entry = &t;
    }
    ASSERT_TRUE(submenu && entry);
    EXPECT_GT(inkAtTheEnd(*submenu), 4) << submenu->title << "'s arrow";
    EXPECT_EQ(inkAtTheEnd(*entry), 0) << entry->title << " has no arrow";
    const std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/apps-builder-navigation";
    std::filesystem::create_directories(dir);
    cairo_surface_t* device = cairo_surface_create_for_rectangle(surface, g.device.x, 0, g.device.width, h);
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(g.device.width), h);
    cairo_t* copy = cairo_create(picture);
    cairo_set_source_surface(copy, device, 0, 0);
    cairo_paint(copy);
    cairo_destroy(copy);
    cairo_surface_write_to_png(picture, (dir + "/12-" + c.what + "-arrows.png").c_str());
    cairo_surface_destroy(picture);
    cairo_surface_destroy(device);
    cairo_surface_destroy(surface);
  }
}


// A preview painted into memory three times enlarged, so one unit of the previewed page is more than a pixel, and
// read back at points of the page.
class PaintedPreview {
 public:
  static constexpr double kZoom = 3;
  PaintedPreview(const NavigationBarDto& dto, const BarViewState& state)
      : g_(devicePreviewGeometry(3000, true)),
        page_(layoutBarPage(dto, g_.screen.width * kPreviewPageScale, g_.screen.height * kPreviewPageScale, state)) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(std::ceil(g_.device.width * kZoom)) + 2,
                                          static_cast<int>(std::ceil(g_.device.height * kZoom)) + 2);
    cairo_t* cr = cairo_create(surface_);
    cairo_scale(cr, kZoom, kZoom);
    cairo_translate(cr, -g_.device.x, 0);
    paintDevicePreview(cr, g_, dto, state);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
  }
  ~PaintedPreview() { cairo_surface_destroy(surface_); }
  PaintedPreview(const PaintedPreview&) = delete;
  PaintedPreview& operator=(const PaintedPreview&) = delete;
  const BarPage& page() const { return page_; }
  // Pixels of the painted surface to one unit of the page.
  double pixelsPerUnit() const {
    return (previewPointOf(g_, 100, 0).first - previewPointOf(g_, 0, 0).first) / 100 * kZoom;
  }
  std::uint32_t at(double pageX, double pageY) const {
    auto [x, y] = previewPointOf(g_, pageX, pageY);
    const int px = static_cast<int>((x - g_.device.x) * kZoom), py = static_cast<int>(y * kZoom);
    std::uint32_t v = 0;
    std::memcpy(&v, cairo_image_surface_get_data(surface_) + py * cairo_image_surface_get_stride(surface_) + px * 4, 4);
    return v & 0xFFFFFFu;
  }
  // The pixels of a page rectangle that pass `test`.
  int count(const PreviewRect& r, const std::function<bool(std::uint32_t)>& test) const {
    int n = 0;
    for (double y = r.y; y < r.y + r.height; y += 0.5)
      for (double x = r.x; x < r.x + r.width; x += 0.5) n += test(at(x, y));
    return n;
  }

 private:
  DeviceGeometry g_;
  BarPage page_;
  cairo_surface_t* surface_ = nullptr;
};

// Samples of a text in the previews' font, painted at `pixelsPerUnit` and taken as PaintedPreview::count takes
// them (two to a page unit), that are more than half lit: a reference for telling a label's weight from its ink.
int inkOfText(const std::string& value, double size, PangoWeight weight, double pixelsPerUnit) {
  const double units = value.size() * size + 8;
  const int w = static_cast<int>(units * pixelsPerUnit), h = static_cast<int>(size * 2 * pixelsPerUnit);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, pixelsPerUnit, pixelsPerUnit);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, "Inter");
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_font_description_set_weight(font, weight);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, value.c_str(), -1);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_move_to(cr, 2, 2);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  int ink = 0;
  const auto* data = cairo_image_surface_get_data(surface);
  for (double y = 0; y < size * 2; y += 0.5)
    for (double x = 0; x < units; x += 0.5) {
      std::uint32_t v = 0;
      std::memcpy(&v, data + static_cast<int>(y * pixelsPerUnit) * cairo_image_surface_get_stride(surface) +
                          static_cast<int>(x * pixelsPerUnit) * 4,
                  4);
      ink += (v & 0xFF) > 128;
    }
  cairo_surface_destroy(surface);
  return ink;
}

// Of the weights given, the one whose reference ink is nearest to `ink`.
PangoWeight nearestWeight(int ink, const std::string& value, double size, double pixelsPerUnit,
                          std::initializer_list<PangoWeight> weights) {
  PangoWeight best = *weights.begin();
  int distance = -1;
  for (auto weight : weights) {
    const int d = std::abs(inkOfText(value, size, weight, pixelsPerUnit) - ink);
    if (distance < 0 || d < distance) best = weight, distance = d;
  }
  return best;
}

int red(std::uint32_t v) { return static_cast<int>((v >> 16) & 0xFF); }
int green(std::uint32_t v) { return static_cast<int>((v >> 8) & 0xFF); }
int blue(std::uint32_t v) { return static_cast<int>(v & 0xFF); }

// The horizontal bars on a black ground: each is parted from the page by a light line on its inner edge; the top bar
// shows its logo without the bar's text, which a wide vertical bar writes beside its logo; a destination of the bottom
// bar without icon shows its initial in the text colour (red) even when chosen (its label takes the focused colour,
// blue, in semi-bold); a drawer's tile without icon starts with its title, no initial.
TEST(NavigationBarPreviewPainting, HorizontalBarsAreEdgedShowTheirLogoAloneAndInitialsOnlyAsDestinations) {
  ut::initToolkit();  // the fonts
  using T = NavigationEntryType;
  auto item = [](std::int64_t id, T type, std::string title) {
    NavigationEntry e;
    e.id = Tsid(id);
    e.title = std::move(title);
    e.type = type;
    return e;
  };
  auto isInk = [](std::uint32_t v) { return v != 0; };
  auto isRed = [](std::uint32_t v) { return red(v) > 128 && blue(v) < 100; };
  auto isBlue = [](std::uint32_t v) { return blue(v) > 128 && red(v) < 100; };
  BarViewState drawerOpen;
  drawerOpen.extended = true;
  struct Case {
    const char* what;
    NavigationBarType type;
    NavigationDisplayBehavior behavior;
    BarViewState state;
    std::optional<bool> edgeOnTop;  // where the bar's line runs; none: a vertical bar
    bool namesItself;               // the bar's text beside the logo
  } cases[] = {
      {"top", NavigationBarType::horizontalTop, NavigationDisplayBehavior::collapsed, BarViewState{}, false, false},
      {"top-drawer", NavigationBarType::horizontalTop, NavigationDisplayBehavior::collapsed, drawerOpen, std::nullopt, false},
      {"bottom", NavigationBarType::horizontalBottom, NavigationDisplayBehavior::collapsed, BarViewState{}, true, false},
      {"vertical-wide", NavigationBarType::verticalLeft, NavigationDisplayBehavior::expanded, BarViewState{}, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NavigationBar b;
    b.id = Tsid(1);
    b.confs.type = c.type;
    b.confs.behavior = c.behavior;
    b.confs.navigationBarText = "Club app";
    b.confs.backgroundColor = Color::fromArgb(0xFF000000);
    b.confs.textColor = Color::fromArgb(0xFFFF0000);
    b.confs.hoverTextColor = Color::fromArgb(0xFF0000FF);
    b.confs.hoverBackgroundColor = Color::fromArgb(0xFF00FF00);
    NavigationContent content(b, {item(10, T::entry, "home"), item(11, T::entry, "Squad")});
    const auto dto = NavigationBarConverter::convertToDto(content.tree(), {}, content.bar());
    PaintedPreview painted(dto, c.state);
    const auto& page = painted.page();
    if (c.edgeOnTop) {
      const double edge = *c.edgeOnTop ? page.bar.y : page.bar.y + page.bar.height - 1;
      const double x = page.bar.x + page.bar.width * 0.4;
      // A pixel inside the line's unit, clear of the page beyond it.
      EXPECT_GT(green(painted.at(x, *c.edgeOnTop ? edge + 0.7 : edge + 0.3)), 0x30) << "a light line on the edge";
      EXPECT_EQ(painted.at(x, *c.edgeOnTop ? edge + 6 : edge - 6), 0u) << "the bar's own ground inside it";
    }
    if (page.logo.width > 0 && page.drawer.width == 0) {
      const PreviewRect beside{page.logo.x + page.logo.width + 8, page.logo.y, 220, page.logo.height};
      EXPECT_EQ(painted.count(beside, isInk) > 0, c.namesItself) << "text beside the logo";
    }
    for (const auto& t : page.tiles) {
      if (t.kind != BarTileKind::entry) continue;
      if (c.type == NavigationBarType::horizontalBottom && t.selected) {
        const PreviewRect initial{t.rect.x + t.rect.width / 2 - 12, t.rect.y + 10, 24, 24};
        EXPECT_GT(painted.count(initial, isRed), 4) << t.title << "'s initial in the text colour";
        EXPECT_EQ(painted.count(initial, isBlue), 0) << t.title << "'s initial not in the focused colour";
        const int label = painted.count(PreviewRect{t.rect.x, t.rect.y + 44, t.rect.width, 26}, isBlue);
        EXPECT_GT(label, 4) << t.title << "'s label in the focused colour";
        // Semi-bold, neither regular nor bold.
        const double ppu = painted.pixelsPerUnit();
        EXPECT_EQ(nearestWeight(label, t.title, 16, ppu, {PANGO_WEIGHT_NORMAL, PANGO_WEIGHT_SEMIBOLD, PANGO_WEIGHT_BOLD}),
                  PANGO_WEIGHT_SEMIBOLD)
            << t.title << ": " << label << " against " << inkOfText(t.title, 16, PANGO_WEIGHT_NORMAL, ppu) << " / "
            << inkOfText(t.title, 16, PANGO_WEIGHT_SEMIBOLD, ppu) << " / " << inkOfText(t.title, 16, PANGO_WEIGHT_BOLD, ppu);
      }
      if (c.type == NavigationBarType::horizontalTop && page.drawer.width > 0) {
        EXPECT_EQ(painted.count(PreviewRect{t.rect.x + 12, t.rect.y + 12, 24, 24}, isInk), 0)
            << t.title << " starts with its title";
        EXPECT_GT(painted.count(PreviewRect{t.rect.x + 48, t.rect.y + 12, 60, 24}, isRed), 4) << t.title;
      }
    }
  }
}

// The placeholder body: five bands, each with its gap of 16 below it inside the inset of 16, so the last band ends
// 32 above the page's bottom.
TEST(NavigationBarPreviewPainting, TheBodysFiveBandsEachKeepTheirGapBelow) {
  ut::initToolkit();
  NavigationBar b;
  b.id = Tsid(1);
  const auto dto = NavigationBarConverter::convertToDto({}, {}, b);
  PaintedPreview painted(dto, BarViewState{});
  const auto& body = painted.page().body;
  const std::uint32_t ground = core::mainTheme().colorScheme.surface.value & 0xFFFFFFu;
  const double x = body.x + 16 + 4;  // inside the first block of every band, clear of the margins
  const double band = (body.height - 32 - 5 * 16) / 5;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const double top = body.y + 16 + i * (band + 16);
    const double blockX = i == 0 ? x : x + 16;
    EXPECT_NE(painted.at(blockX, top + band / 2), ground) << "a block";
    EXPECT_EQ(painted.at(blockX, top + band + 8), ground) << "the gap below it";
  }
  EXPECT_EQ(painted.at(x + 16, body.y + body.height - 24), ground) << "nothing in the last gap and the inset";
}

}  // namespace
}  // namespace veltra::apps_builder
