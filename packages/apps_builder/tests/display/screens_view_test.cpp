// The screens editor in a real window over a real encrypted file, driven by clicks and drags: the first screen made
// from layout 3, a divider dragged to its lower stop, a stand-in module element and a document placed through the
// element choice, saved, a document the viewer may not view shown as unavailable, and leaving with unsaved changes
// asking first (Cancel stays). Screenshots of each step are drawn into build/test/apps-builder-screens.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "veltra/core/testing/menu_style_checks.h"
#include "veltra/apps_builder/screens/screens_view.h"
#include "veltra/apps_builder/testing/apps_builder_test_window.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/platform/ui/widget_image.h"
#include "veltra/tags/testing/screen_test_window.h"

namespace veltra::apps_builder {
namespace {

namespace ut = platform::ui::testing;
using tags::testing::keyed;

// The document module as the placement sees it: documents offered to other modules, each with a name.
class StandInDocumentModule final : public core::BaseServiceWithArtifacts,
                                    public core::ServiceWithArtifactsAvailableForExternalModules {
 public:
  std::map<Tsid, std::string> names;
  std::string moduleName() const override { return "document_manager"; }
  std::string getModuleShortName(const core::Locale&) const override { return "Documents"; }
  std::vector<std::string> handledArtifactTypes() const override { return {"free_instance", "form_instance"}; }
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(
      persistence::ArtifactCoordinateDto coordinate) override {
    auto found = names.find(coordinate.id);
    if (found == names.end()) return Future<std::optional<core::ArtifactMetadata>>::value(std::nullopt);
    return Future<std::optional<core::ArtifactMetadata>>::value(metadata(found->first));
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(std::vector<persistence::ArtifactCoordinateDto> c) override {
    std::vector<Tsid> ids;
    for (const auto& x : c) ids.push_back(x.id);
    return getArtifactMetadataByCoordinatesIds(ids);
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid> ids) override {
    core::ArtifactMetadataById out;
    for (Tsid id : ids) {
      if (names.count(id)) out.emplace(id, metadata(id));
    }
    return Future<core::ArtifactMetadataById>::value(out);
  }
  Future<core::ArtifactMetadataById> getAvailableArtifactsForExternalModules() override {
    std::vector<Tsid> ids;
    for (const auto& [id, name] : names) ids.push_back(id);
    return getArtifactMetadataByCoordinatesIds(ids);
  }

 private:
  core::ArtifactMetadata metadata(Tsid id) const {
    return core::ArtifactMetadata(id, names.at(id), "document_manager",
                                  core::IconData{0xE873, core::kOutlinedSymbolsFont, std::nullopt});
  }
};

class ScreensViewTest : public tags::testing::ScreenTestWindow<testing::AppsBuilderTestWindow> {
 protected:
  ScreensViewTest() {
    window.set_default_size(1400, 900);
    auto group = std::make_shared<core::ScreenElementGroup>();
    group->name = "Match analysis";
    group->locatorInstanceName = "stand_in_group";
    group->elements.push_back(core::ScreenElement{std::nullopt, "Analysis home", [] {
                                                    auto* l = new Gtk::Label("Stand-in analysis home");
                                                    l->set_name("stand_in_home_view");
                                                    return static_cast<Gtk::Widget*>(l);
                                                  },
                                                  "stand_in_home"});
    locator.registerSingleton<core::ScreenElementGroup>(group, "stand_in_group");
    locator.registerSingleton<core::ServiceWithArtifactsAvailableForExternalModules>(
        documents, core::ServiceWithArtifactsAvailableForExternalModules::getInstanceNameForModuleName("document_manager"));
    locator.registerSingleton<core::BaseServiceWithArtifacts>(documents, "service-document_manager");
    locator.registerSingleton<core::BaseService>(documents, "service-document_manager");
  }
  void open() {
    auto* view = Gtk::make_managed<ScreensView>(screens, handle, &locator, core::Locale("en", "GB"));
    show(view);
    ASSERT_TRUE(until([&] { return handle->bloc && handle->bloc->state().isLoaded(); }));
    // The container lives in the page's provider, which publishes it in the route's handle.
    auto children = view->get_children();
    auto* provider = children.empty() ? nullptr : dynamic_cast<ScreensBlocProvider*>(children.front());
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->bloc(), handle->bloc);
    EXPECT_EQ(handle->view, provider);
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
    if (!found) shot("failed-" + key);
    EXPECT_TRUE(found) << key;
    if (!found) throw std::runtime_error("not shown: " + key);
    settled(*find(key));
    return *find(key);
  }
  void shot(const std::string& name) {
    // The state containers' deliveries run on the window's loop; the page shows them once it has turned.
    for (int i = 0; i < 5; ++i) {
      host.loop.runUntilIdle();
      ut::iterateUntil([] { return false; }, 40);
    }
    std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/apps-builder-screens";
    std::filesystem::create_directories(dir);
    std::string path = dir + "/" + name + ".png";
    ASSERT_TRUE(ut::snapshot(window, path)) << path;
    EXPECT_GT(ut::imageStats(path).distinctColours, 8) << path;
  }
  const ScreensBlocModel& model() { return *handle->bloc->state().model; }
  std::vector<ScreenContainer> containers() { return model().draft.containersOf(*model().selectedScreenId); }
  void place(const ScreenContainer& container, const std::string& line, bool onDocumentsTab) {
    ut::click(waitFor("add_elements_" + container.id.toString()));
    waitFor("element_choice_dialog");
    if (onDocumentsTab) {
      auto* tabs = dynamic_cast<Gtk::Notebook*>(find("element_choice_tabs"));
      ASSERT_NE(tabs, nullptr);
      tabs->set_current_page(tabs->get_n_pages() - 1);
    }
    if (onDocumentsTab) {
      // A document's line starts with its icon.
      auto* icon = dynamic_cast<core::IconLabel*>(&waitFor("document_icon_" + line.substr(std::string("document_").size())));
      ASSERT_NE(icon, nullptr);
      EXPECT_EQ(icon->icon().codePoint, 0xE873u);
    }
    ut::click(waitFor(line));
    auto& select = waitFor("element_choice_select");
    EXPECT_TRUE(select.get_sensitive());
    ut::click(select);
    ASSERT_TRUE(waitLong([&] { return model().draft.elementByScreenContainer.contains(container.id); }));
  }

  std::shared_ptr<StandInDocumentModule> documents = std::make_shared<StandInDocumentModule>();
  std::shared_ptr<EditorHandle<ScreensBloc>> handle = std::make_shared<EditorHandle<ScreensBloc>>();
};

TEST_F(ScreensViewTest, UntilTheScreensAreLoadedThePageShowsNothing) {
  auto* view = Gtk::make_managed<ScreensView>(screens, handle, &locator, core::Locale("en", "GB"));
  // The container has not loaded before the loop runs: the page holds nothing, not even a spinner.
  auto* page = dynamic_cast<Gtk::Box*>(keyed(*view, "screens_page"));
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->get_children().empty());
  show(view);
  waitFor("add_first_screen");
}

TEST_F(ScreensViewTest, TheFirstScreenIsBuiltResizedFilledSavedAndGuarded) {
  Tsid report = document(8100);
  documents->names[report] = "Match report";
  open();
  shot("1-empty");
  {
    // The invitation's web-asset picture above its heading, in the primary colour.
    auto* picture = dynamic_cast<core::IconLabel*>(&waitFor("create_screen_icon"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->icon().codePoint, 0xE069u);
    ut::PngPixels pixels(std::string(VELTRA_SOURCE_DIR) + "/build/test/apps-builder-screens/1-empty.png");
    int left = 0, top = 0;
    picture->translate_coordinates(window, 0, 0, left, top);
    const std::uint32_t primary = core::mainTheme().colorScheme.primary.value & 0xFFFFFFu;
    int inked = 0;
    for (int y = top; y < top + picture->get_allocated_height(); ++y)
      for (int x = left; x < left + picture->get_allocated_width(); ++x) inked += pixels.at(x, y) == primary;
    EXPECT_GT(inked, 200) << "drawn 74 high in the primary colour";
    // Both invitations to add a screen are buttons filled in the primary colour.
    for (const char* key : {"add_first_screen", "add_first_screen_top"}) {
      auto& button = waitFor(key);
      int bx = 0, by = 0;
      button.translate_coordinates(window, 0, 0, bx, by);
      EXPECT_EQ(pixels.at(bx + 8, by + button.get_allocated_height() / 2), primary) << key;
    }
    int headingLeft = 0, headingTop = 0;
    Gtk::Widget* heading = nullptr;
    std::function<void(Gtk::Widget&)> findHeading = [&](Gtk::Widget& w) {
      if (auto* l = dynamic_cast<Gtk::Label*>(&w); l && !heading && l->get_text() == "Create Screen") heading = l;
      if (auto* c = dynamic_cast<Gtk::Container*>(&w))
        for (auto* child : c->get_children()) findHeading(*child);
    };
    findHeading(window);
    ASSERT_NE(heading, nullptr);
    heading->translate_coordinates(window, 0, 0, headingLeft, headingTop);
    EXPECT_LT(top, headingTop);
  }
  ut::click(waitFor("add_first_screen"));
  auto* name = dynamic_cast<Gtk::Entry*>(&waitFor("screen_name"));
  ASSERT_NE(name, nullptr);
  auto& confirm = waitFor("screen_form_confirm");
  EXPECT_FALSE(confirm.get_sensitive()) << "no name yet";
  name->set_text("H");
  EXPECT_FALSE(confirm.get_sensitive()) << "one character is not enough";
  name->set_text("Home");
  // The miniatures in landscape, two a row; portrait puts three in a row and keeps the pick.
  auto column = [&](const std::string& key) {
    int left = 0;
    gtk_container_child_get(GTK_CONTAINER(find("layout_grid")->gobj()), find(key)->gobj(), "left-attach", &left, nullptr);
    return left;
  };
  EXPECT_EQ(column("layout_2"), 0);
  ut::click(waitFor("layout_3"));
  ut::click(waitFor("layout_orientation_portrait"));
  ASSERT_TRUE(waitLong([&] { return column("layout_2") == 2; }));
  EXPECT_TRUE(dynamic_cast<Gtk::ToggleButton*>(find("layout_3"))->get_active());
  // Only the picked miniature wears the primary container's border.
  {
    auto* grid = find("layout_grid");
    ut::iterateUntil([] { return false; }, 100);
    auto pixels = platform::ui::drawWidgetPixels(*grid, 1.0);
    ASSERT_TRUE(pixels.has_value());
    const std::uint32_t border = core::mainTheme().colorScheme.primaryContainer.value & 0xFFFFFF;
    for (int id = 0; id < 4; ++id) {
      Gtk::Widget* cell = find("layout_" + std::to_string(id));
      int x = 0, y = 0;
      cell->translate_coordinates(*grid, 0, 0, x, y);
      y += cell->get_allocated_height() / 2;
      x += 2;
      std::uint32_t argb = 0;
      std::memcpy(&argb, pixels->data.data() + static_cast<std::size_t>(y) * pixels->stride + x * 4, 4);
      EXPECT_EQ((argb & 0xFFFFFF) == border, id == 3) << "layout " << id << " edge " << std::hex << (argb & 0xFFFFFF);
      // The miniature fills the cell: its frame stands just inside the border, not centred in a narrower shape.
      int frame = -1;
      for (int dx = 5; dx < 24 && frame < 0; ++dx) {
        std::uint32_t px = 0;
        std::memcpy(&px, pixels->data.data() + static_cast<std::size_t>(y) * pixels->stride + (x + dx) * 4, 4);
        if (((px >> 16) & 0xFF) < 0x80 && ((px >> 8) & 0xFF) < 0x80) frame = dx;
      }
      EXPECT_GE(frame, 0) << "layout " << id << ": no frame near the cell's left edge";
    }
  }
  EXPECT_FALSE(dynamic_cast<Gtk::ToggleButton*>(find("layout_orientation_landscape"))->get_active());
  shot("2-form");
  ut::click(confirm);
  ASSERT_TRUE(waitLong([&] { return handle->bloc->currentModel() && model().screens.size() == 1; }));
  EXPECT_TRUE(model().screens.at(*model().selectedScreenId).isMain);
  ASSERT_EQ(containers().size(), 5u);
  waitFor("resize_handle_" + containers()[3].id.toString());
  shot("3-layout-3");
  {
    // The main screen's entry is its name with the trailing chip "Main Screen".
    auto* entries = dynamic_cast<Gtk::ComboBox*>(&waitFor("screen_chooser"));
    ASSERT_NE(entries, nullptr);
    ASSERT_TRUE(entries->get_active());
    Glib::ustring shownName, chip;
    entries->get_active()->get_value(0, shownName);
    entries->get_active()->get_value(1, chip);
    EXPECT_EQ(shownName, model().screens.at(*model().selectedScreenId).name);
    EXPECT_EQ(chip, "Main Screen");
    // The chooser takes the top bar's middle share, two of seven parts of the page's inner width, at most 404.
    auto& chooser = waitFor("screen_chooser");
    auto& page = waitFor("screens_page");
    const double share = (page.get_allocated_width() - 48) * 2.0 / 7;
    ASSERT_LT(share, 404);
    EXPECT_TRUE(waitLong([&] { return std::abs(chooser.get_allocated_width() - share) <= 2; }))
        << chooser.get_allocated_width() << " for " << share;
    window.resize(1800, 900);
    EXPECT_TRUE(waitLong([&] { return page.get_allocated_width() >= 1700 && chooser.get_allocated_width() == 404; }))
        << chooser.get_allocated_width();
    window.resize(1400, 900);
    ASSERT_TRUE(waitLong([&] { return page.get_allocated_width() <= 1400; }));
  }
  {
    // A handle shows the pointing hand and stands on the inverse-primary colour; the editing frame is drawn in the
    // outline-variant colour.
    auto& handleBox = waitFor("resize_handle_" + containers()[3].id.toString());
    ASSERT_TRUE(handleBox.get_window());
    EXPECT_EQ(gdk_window_get_cursor(handleBox.get_window()->gobj()),
              Gdk::Cursor::create(handleBox.get_display(), "pointer")->gobj());
    const auto& scheme = core::mainTheme().colorScheme;
    ut::PngPixels pixels(std::string(VELTRA_SOURCE_DIR) + "/build/test/apps-builder-screens/3-layout-3.png");
    int x = 0, y = 0;
    handleBox.translate_coordinates(window, 0, 0, x, y);
    EXPECT_EQ(pixels.at(x + 4, y + handleBox.get_allocated_height() / 2), scheme.inversePrimary.value & 0xFFFFFFu);
    auto& frame = waitFor("screen_preview");
    frame.translate_coordinates(window, 0, 0, x, y);
    EXPECT_EQ(pixels.at(x, y + frame.get_allocated_height() / 4), scheme.outlineVariant.value & 0xFFFFFFu)
        << "clear of the divider across the middle";
    // Outside the rounded corner the page's ground shows, not the screen's white.
    EXPECT_EQ(pixels.at(x + 1, y + 1), pixels.at(x + 1, y - 2));
    EXPECT_NE(pixels.at(x + 1, y + 1), 0xFFFFFFu);
  }

  // The boundary between the two lower containers, dragged far left, stops at a quarter.
  auto lowerLeft = containers()[3];
  auto lowerRight = containers()[4];
  auto& handleWidget = waitFor("resize_handle_" + lowerLeft.id.toString());
  auto& preview = waitFor("screen_preview");
  ut::drag(handleWidget, -1, -1, preview, 5, preview.get_allocated_height() - 60);
  ASSERT_TRUE(waitLong([&] { return model().draft.screenContainers.at(lowerLeft.id).rect.leftPercentage != 0; }));
  EXPECT_EQ(model().draft.screenContainers.at(lowerLeft.id).rect.leftPercentage, 0.25);
  EXPECT_EQ(model().draft.screenContainers.at(lowerRight.id).rect.leftPercentage, 0.75);
  shot("4-resized");

  place(containers()[1], "element_stand_in_home", false);
  waitFor("stand_in_home_view");
  place(lowerLeft, "document_" + report.toString(), true);
  waitFor("artifact_card");
  EXPECT_TRUE(ut::showsText(window, "Match report"));
  {
    // A placed document the module cannot embed shows its own icon above its name.
    auto* icon = dynamic_cast<core::IconLabel*>(&waitFor("artifact_card_icon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->icon().codePoint, 0xE873u);
  }
  ut::click(waitFor("save_screen"));
  ASSERT_TRUE(waitLong([&] { return !handle->bloc->hasChanges() && count("screens__elements") == 2; }));
  EXPECT_EQ(count("references_manager__artifact_references",
                  "destination_artifact_coordinate_id = " + std::to_string(report.toLong())),
            1);
  shot("5-saved");

  // Leaving with a change asks; Cancel stays with the change.
  ut::click(waitFor("delete_element_" + containers()[1].id.toString()));
  ASSERT_TRUE(waitLong([&] { return handle->bloc->hasChanges(); }));
  std::optional<Future<bool>> leaving;
  leaving.emplace(settleUnsavedScreenChanges(*handle->view, handle->viewAlive, handle->bloc,
                                             *lookupAppsBuilderLocalizations(core::Locale("en"))));
  waitFor("unsaved_changes_dialog");
  shot("6-unsaved");
  {
    // Cancel is a text button, Discard an outlined one, Save a filled one; so is the top bar's Discard changes a text
    // button beside the filled Save.
    auto borderOf = [](Gtk::Widget& w) {
      GtkBorder border{};
      auto* context = gtk_widget_get_style_context(w.gobj());
      gtk_style_context_get_border(context, gtk_style_context_get_state(context), &border);
      return border.left;
    };
    EXPECT_EQ(borderOf(waitFor("unsaved_changes_cancel")), 0);
    EXPECT_EQ(borderOf(waitFor("unsaved_changes_discard")), 1);
    EXPECT_TRUE(waitFor("unsaved_changes_save").get_style_context()->has_class("primary-button"));
    EXPECT_EQ(borderOf(*find("discard_screen_changes")), 0);
    EXPECT_TRUE(find("save_screen")->get_style_context()->has_class("primary-button"));
    EXPECT_TRUE(ut::showsText(waitFor("unsaved_changes_dialog"), "Unsaved changes")) << "the title heads the body";
    const std::string path = std::string(VELTRA_SOURCE_DIR) + "/build/test/apps-builder-screens/6-unsaved-dialog.png";
    ASSERT_TRUE(ut::snapshot(waitFor("unsaved_changes_dialog"), path));
    EXPECT_GT(ut::imageStats(path).distinctColours, 8) << path;
  }
  ut::click(waitFor("unsaved_changes_cancel"));
  ASSERT_TRUE(waitLong([&] { return leaving->isCompleted(); }));
  EXPECT_FALSE(leaving->result());
  EXPECT_TRUE(handle->bloc->hasChanges());
}

TEST_F(ScreensViewTest, APlacedDocumentTheViewerMayNotViewShowsAsUnavailable) {
  auto [home, rows] = newScreen("Home", 0, true);
  Tsid secret = document(8200);
  documents->names[secret] = "Board minutes";
  auto model = load().addElementToScreenContainer(documentCell(rows[0], secret), rows[0]);
  save(model, home.id);
  notViewable.insert(secret);
  open();
  waitFor("unavailable_artifact");
  EXPECT_TRUE(ut::showsText(window, "Artifact unavailable"));
  EXPECT_TRUE(ut::showsText(window, "The artifact was deleted or is not accessible."));
  EXPECT_FALSE(ut::showsText(window, "Board minutes"));
  shot("7-unavailable");
  // The blocked sign above the title, muted.
  auto* sign = dynamic_cast<core::IconLabel*>(&waitFor("artifact_card_icon"));
  ASSERT_NE(sign, nullptr);
  EXPECT_EQ(sign->icon().codePoint, 0xE14Bu);
  ut::PngPixels pixels(std::string(VELTRA_SOURCE_DIR) + "/build/test/apps-builder-screens/7-unavailable.png");
  int left = 0, top = 0, muted = 0;
  sign->translate_coordinates(window, 0, 0, left, top);
  for (int y = top; y < top + sign->get_allocated_height(); ++y)
    for (int x = left; x < left + sign->get_allocated_width(); ++x)
      muted += pixels.at(x, y) == (core::mainTheme().colorScheme.onSurfaceVariantOrOnSurface().value & 0xFFFFFFu);
  EXPECT_GT(muted, 100);
  // In a cell lower than 120 only the sign shows, the title as its tooltip.
  window.resize(1400, 190);
  ASSERT_TRUE(waitLong([&] { return find("artifact_cell") && find("artifact_cell")->get_allocated_height() < 120 &&
                                    sign->get_tooltip_text() == "Artifact unavailable"; }));
  EXPECT_FALSE(ut::showsText(window, "Artifact unavailable"));
  shot("7-unavailable-small");
}

// The delete button of a placed element over an element that paints itself dark: the button shows on a surface of
// its own, not as a glyph lost in what the element shows.
TEST_F(ScreensViewTest, TheDeleteButtonOfAPlacedElementStandsOutOverWhatTheElementShows) {
  auto dark = std::make_shared<core::ScreenElementGroup>();
  dark->name = "Dark";
  dark->locatorInstanceName = "dark_group";
  dark->elements.push_back(core::ScreenElement{std::nullopt, "Dark home", [] {
                                                 auto* area = new Gtk::DrawingArea();
                                                 area->set_name("dark_home_view");
                                                 area->signal_draw().connect([](const Cairo::RefPtr<Cairo::Context>& cr) {
                                                   cr->set_source_rgb(0, 0, 0);
                                                   cr->paint();
                                                   return true;
                                                 });
                                                 return static_cast<Gtk::Widget*>(area);
                                               },
                                               "dark_home"});
  locator.registerSingleton<core::ScreenElementGroup>(dark, "dark_group");
  auto [home, rows] = newScreen("Home", 0, true);
  save(load().addElementToScreenContainer(moduleCell(rows[0], "dark_home"), rows[0]), home.id);
  open();
  waitFor("dark_home_view");
  auto& remove = waitFor("delete_element_" + rows[0].id.toString());
  auto& holder = waitFor("container_" + rows[0].id.toString());
  shot("8-delete-over-a-dark-element");
  auto pixels = platform::ui::drawWidgetPixels(holder, 1.0);
  ASSERT_TRUE(pixels.has_value());
  int x0 = 0, y0 = 0;
  remove.translate_coordinates(holder, 0, 0, x0, y0);
  const int w = remove.get_allocated_width(), h = remove.get_allocated_height();
  ASSERT_GT(w, 10);
  ASSERT_GT(h, 10);
  int black = 0, all = 0;
  for (int y = y0; y < y0 + h && y < pixels->height; ++y) {
    for (int x = x0; x < x0 + w && x < pixels->width; ++x) {
      std::uint32_t argb = 0;
      std::memcpy(&argb, pixels->data.data() + static_cast<std::size_t>(y) * pixels->stride + x * 4, 4);
      ++all;
      if ((argb & 0xFFFFFF) == 0) ++black;
    }
  }
  // The button's own round surface covers most of its box; the corners outside the round may show the element.
  EXPECT_LT(black * 3, all) << black << " of " << all << " pixels of the button show the element through it";
}

// The padding field: a text over the range is held at 100, one that does not read gives way to the value, and the
// value reaches the draft only when the field loses the focus; the slider follows the field.
TEST_F(ScreensViewTest, ThePaddingFieldHoldsItsRangeAndReachesTheDraftWhenItLosesTheFocus) {
  newScreen("Home", 0, true);
  open();
  auto padding = [&] { return model().rootContainerOf(*model().selectedScreen())->meta.padding; };
  const double before = padding();
  auto* menu = dynamic_cast<Gtk::MenuButton*>(&waitFor("appearance_menu"));
  ASSERT_NE(menu, nullptr);
  ut::click(*menu);
  Gtk::Popover* popover = menu->get_popover();
  ASSERT_TRUE(popover && waitLong([&] { return popover->get_mapped(); }));
  auto* field = dynamic_cast<Gtk::Entry*>(keyed(*popover, "screen_padding_field"));
  auto* slider = dynamic_cast<Gtk::Scale*>(keyed(*popover, "screen_padding_slider"));
  ASSERT_TRUE(field && slider);
  field->grab_focus();
  field->set_text("150");
  EXPECT_EQ(field->get_text(), "100");
  EXPECT_EQ(slider->get_value(), 100);
  field->set_text("abc");
  EXPECT_EQ(field->get_text(), "100") << "a text that does not read gives way to the value";
  host.loop.runUntilIdle();
  EXPECT_EQ(padding(), before) << "nothing sent while typing";
  shot("8-appearance");
  slider->grab_focus();  // the field loses the focus
  ASSERT_TRUE(waitLong([&] { return padding() == 100; })) << padding();
  EXPECT_TRUE(handle->bloc->hasChanges());
}

// "Fullscreen" shows the screen as built and follows the editor: turned upright meanwhile, the screen takes half the
// width; the close button closes it.
TEST_F(ScreensViewTest, TheFullscreenPreviewShowsTheScreenAndFollowsTheEditor) {
  auto [home, rows] = newScreen("Home", 1, true);
  open();
  auto* menu = dynamic_cast<Gtk::MenuButton*>(&waitFor("visibility_menu"));
  ASSERT_NE(menu, nullptr);
  ut::click(*menu);
  Gtk::Popover* popover = menu->get_popover();
  ASSERT_TRUE(popover && waitLong([&] { return popover->get_mapped(); }));
  ut::click(*keyed(*popover, "fullscreen_screen"));
  auto& dialog = waitFor("fullscreen_dialog");
  auto leafWidth = [&] {
    auto* leaf = keyed(dialog, "container_" + rows[1].id.toString());
    return leaf ? leaf->get_allocated_width() : -1;
  };
  ASSERT_TRUE(waitLong([&] { return leafWidth() > 0; }));
  ut::iterateUntil([] { return false; }, 200);
  const int wide = leafWidth();
  EXPECT_GT(wide, 200);
  EXPECT_EQ(keyed(dialog, "resize_handle_" + rows[1].id.toString()), nullptr) << "shown as built, not for editing";
  handle->bloc->add<RotateScreen>();
  ASSERT_TRUE(waitLong([&] { return leafWidth() > 0 && leafWidth() < wide * 3 / 4; })) << wide << " " << leafWidth();
  ut::click(waitFor("fullscreen_close"));
  ASSERT_TRUE(waitLong([&] { return find("fullscreen_dialog") == nullptr; }));
}

TEST_F(ScreensViewTest, TheScreenFormTellsWhatIsWrongWithANameAndCreatesNothingThen) {
  newScreen("Home", 0, true);
  open();
  ut::click(waitFor("add_screen"));
  auto* name = dynamic_cast<Gtk::Entry*>(&waitFor("screen_name"));
  ASSERT_NE(name, nullptr);
  waitFor("screen_form");
  struct Case {
    std::string name;
    std::string message;
    bool accepted;
  };
  std::vector<Case> cases{
      {"", "Screen name is required", false},
      {"S", "", false},
      {std::string(21, 's'), "Maximum number of characters exceeded", false},
      {"Home", "A screen with this name already exists", false},
      {"home", "", true},
      {std::string(20, 's'), "", true},
  };
  auto* message = dynamic_cast<Gtk::Label*>(find("screen_name_error"));
  ASSERT_NE(message, nullptr);
  auto& confirm = waitFor("screen_form_confirm");
  for (const auto& c : cases) {
    name->set_text("x");
    name->set_text(c.name);
    EXPECT_EQ(message->get_text(), c.message) << c.name;
    EXPECT_EQ(confirm.get_sensitive(), c.accepted) << c.name;
  }
  name->set_text("Home");
  ut::click(confirm);
  {
    // Every miniature shows the pointing hand over it.
    auto& cell = waitFor("layout_1");
    GdkWindow* input = gtk_button_get_event_window(GTK_BUTTON(cell.gobj()));
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(gdk_window_get_cursor(input), Gdk::Cursor::create(cell.get_display(), "pointer")->gobj());
  }
  // A layout picked stays picked for the next opening, even when this one is cancelled.
  ut::click(waitFor("layout_2"));
  ut::click(waitFor("screen_form_cancel"));
  ASSERT_TRUE(waitLong([&] { return find("screen_form") == nullptr || !find("screen_form")->get_mapped(); }));
  EXPECT_EQ(count("screens__screens"), 1) << "nothing is stored for a refused name";
  ut::click(waitFor("add_screen"));
  waitFor("screen_form");
  for (int id = 0; id < 4; ++id) {
    auto* cell = dynamic_cast<Gtk::ToggleButton*>(&waitFor("layout_" + std::to_string(id)));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->get_active(), id == 2) << "layout " << id;
  }
  ut::click(waitFor("screen_form_cancel"));
}

TEST_F(ScreensViewTest, TheEditSheetFreesOnlyTheScreensOwnNameAndOpensByItsLength) {
  // Two screens of one name, as another device may have stored them.
  newScreen("Home", 0, true);
  newScreen("Home", 1);
  open();
  auto* more = dynamic_cast<Gtk::MenuButton*>(&waitFor("more_menu"));
  ASSERT_NE(more, nullptr);
  ut::click(*more);
  Gtk::Popover* popover = more->get_popover();
  ASSERT_TRUE(popover && waitLong([&] { return popover->get_mapped(); }));
  auto* edit = dynamic_cast<Gtk::Button*>(keyed(*popover, "edit_screen"));
  ASSERT_NE(edit, nullptr);
  ut::click(*edit);
  auto* name = dynamic_cast<Gtk::Entry*>(&waitFor("screen_name"));
  ASSERT_NE(name, nullptr);
  auto& confirm = waitFor("screen_form_confirm");
  EXPECT_TRUE(confirm.get_sensitive()) << "the name it opens with counts by its length";
  name->set_text("Homes");
  EXPECT_TRUE(confirm.get_sensitive());
  name->set_text("Home");
  EXPECT_FALSE(confirm.get_sensitive()) << "the other screen still takes the name";
  auto* message = dynamic_cast<Gtk::Label*>(find("screen_name_error"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->get_text(), "A screen with this name already exists");
  ut::click(waitFor("screen_form_cancel"));
}

// The more menu's entries carry their icons; for the main screen it offers only edit and clone, for another screen
// also the main-screen choice and, under a divider, delete.
TEST_F(ScreensViewTest, TheMoreMenuOffersMainAndDeleteOnlyForAnotherScreenEachEntryWithItsIcon) {
  newScreen("Home", 0, true);
  newScreen("Drills", 1);
  open();
  auto* more = dynamic_cast<Gtk::MenuButton*>(&waitFor("more_menu"));
  ASSERT_NE(more, nullptr);
  auto hasIcon = [](Gtk::Widget* entry) {
    auto* button = dynamic_cast<Gtk::Button*>(entry);
    auto* row = button ? dynamic_cast<Gtk::Box*>(button->get_child()) : nullptr;
    if (!row) return false;
    for (auto* child : row->get_children())
      if (dynamic_cast<core::IconLabel*>(child)) return true;
    return false;
  };
  struct Case {
    const char* screen;
    bool others;
  } cases[] = {{"Home", false}, {"Drills", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    Tsid wanted{};
    for (Tsid id : model().screens.keys())
      if (model().screens.at(id).name == c.screen) wanted = id;
    if (model().selectedScreenId != wanted) {
      auto* chooser = dynamic_cast<Gtk::ComboBox*>(&waitFor("screen_chooser"));
      ASSERT_NE(chooser, nullptr);
      const auto keys = model().screens.keys();
      const auto at = std::find(keys.begin(), keys.end(), wanted);
      ASSERT_NE(at, keys.end());
      chooser->set_active(static_cast<int>(at - keys.begin()));
      ASSERT_TRUE(waitLong([&] { return model().selectedScreenId == wanted; }));
    }
    ut::click(*more);
    Gtk::Popover* popover = more->get_popover();
    ASSERT_TRUE(popover && waitLong([&] { return popover->get_mapped(); }));
    for (const char* key : {"edit_screen", "clone_screen"}) {
      EXPECT_TRUE(keyed(*popover, key)->get_visible()) << key;
      EXPECT_TRUE(hasIcon(keyed(*popover, key))) << key;
    }
    for (const char* key : {"set_main_screen", "delete_screen"}) {
      EXPECT_EQ(keyed(*popover, key)->get_visible(), c.others) << key;
      EXPECT_TRUE(hasIcon(keyed(*popover, key))) << key;
    }
    int dividers = 0;
    if (auto* box = dynamic_cast<Gtk::Box*>(popover->get_child()))
      for (auto* child : box->get_children())
        if (dynamic_cast<Gtk::Separator*>(child) && child->get_visible()) ++dividers;
    EXPECT_EQ(dividers, c.others ? 1 : 0);
    // It takes the theme's menu style: its fill, 16 above and below, none at the sides.
    core::testing::expectMenuStyle(*popover, *popover->get_child(), core::menuStyle(core::ThemeContext()),
                                   std::string("screens-more-") + c.screen);
    popover->popdown();
    ASSERT_TRUE(waitLong([&] { return !popover->get_mapped(); }));
  }
}

}  // namespace
}  // namespace veltra::apps_builder
