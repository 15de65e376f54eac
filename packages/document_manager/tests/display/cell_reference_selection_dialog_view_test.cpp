// The reference cell's artifact picker over a stand-in column type with groups: what it lists, what pointer and
// keys choose, what it answers, and the choice it keeps while groups change.

#include <gtest/gtest.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/window.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/core/shared/utils/reference_categories.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/document_manager/free_document/widgets/cell_reference_selection_dialog.h"
#include "veltra/document_manager/free_document/working_area/reference_lookups.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace crut = platform::ui::testing;
namespace crasync = platform::async;
using CrItems = std::vector<core::ArtifactMetadata>;

core::ArtifactMetadata crItem(std::uint64_t id, const std::string& name,
                              std::optional<core::MetadataMap> metadata = std::nullopt) {
  return core::ArtifactMetadata(Tsid(id), name, "exercises_editor", core::outlinedIcon(0xE52F)).withMetadata(metadata);
}

// A module's column type with two groups of exercises; tiles and previews are labels.
class CrGroupedType : public core::DynamicArtifactForReferenceColumnType, public core::ReferenceCategorySource {
 public:
  CrGroupedType() : DynamicArtifactForReferenceColumnType("exercises_editor", "container", "container") {}
  std::string artifactDisplayName() const override { return "Exercise"; }
  std::optional<core::IconData> icon() const override { return core::outlinedIcon(0xE52F); }
  Gtk::Widget* selectableItemBuilder(const core::ArtifactMetadata& item, core::ArtifactItemSelected, bool) override {
    return new Gtk::Label(item.name());
  }
  Gtk::Widget* previewBuilder(Tsid id, const core::ArtifactPreviewData&,
                              const std::optional<core::ArtifactCellMetadata>& properties) override {
    previewMetadata.reset();
    if (properties)
      if (auto it = properties->find(kReferencePreviewMetadataKey); it != properties->end())
        previewMetadata = std::any_cast<core::MetadataMap>(it->second);
    return new Gtk::Label("Preview of " + id.toDecimal());
  }
  crasync::Future<std::vector<core::ArtifactsCategory>> referenceCategories() override {
    if (categoriesFail) return crasync::Future<std::vector<core::ArtifactsCategory>>::failWith(std::runtime_error("offline"));
    return crasync::Future<std::vector<core::ArtifactsCategory>>::value(categories);
  }
  crasync::Future<CrItems> referenceCategoryItems(std::optional<Tsid> category) override {
    asked.push_back(category);
    if (category && held.count(*category)) return held[*category].future();
    if (category && failing == category) return crasync::Future<CrItems>::failWith(std::runtime_error("gone"));
    auto it = category ? items.find(*category) : items.end();
    return crasync::Future<CrItems>::value(it == items.end() ? CrItems{} : it->second);
  }

  std::vector<core::ArtifactsCategory> categories{{"Under 15", Tsid(1)}, {"Under 17", Tsid(2)}, {"Empty", Tsid(3)}};
  std::map<Tsid, CrItems> items{
      {Tsid(1), {crItem(101, "Rondo"), crItem(102, "Pressing", core::MetadataMap{{"tab", "defence"}})}},
      {Tsid(2), {crItem(201, "Crossing"), crItem(202, "Finishing")}}};
  std::map<Tsid, crasync::Completer<CrItems>> held;  // answered when the test says
  std::optional<Tsid> failing;
  bool categoriesFail = false;
  std::vector<std::optional<Tsid>> asked;
  std::optional<core::MetadataMap> previewMetadata;
};

// A column type without groups: one list of everything.
class CrPlainType final : public core::DynamicArtifactForReferenceColumnType {
 public:
  CrPlainType() : DynamicArtifactForReferenceColumnType("assets_manager", "asset", "video") {}
  std::string artifactDisplayName() const override { return "Video"; }
  crasync::Future<CrItems> artifactsCategoryItems() override {
    return crasync::Future<CrItems>::value(all);
  }
  CrItems all;
};

// The same groups, each tile a picture drawn in a window of its own above its name, the picture made once the tile
// is shown, as an exercise's pitch is once its project is read.
class CrDrawnType final : public CrGroupedType {
 public:
  Gtk::Widget* selectableItemBuilder(const core::ArtifactMetadata& item, core::ArtifactItemSelected, bool) override {
    auto* box = new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4);
    box->pack_end(*Gtk::manage(new Gtk::Label(item.name())), false, false);
    box->signal_map().connect([box] {
      if (box->get_children().size() > 1) return;  // mapped again: the picture is there
      Glib::signal_idle().connect_once([box] {
        auto* picture = Gtk::manage(new Gtk::DrawingArea());
        picture->set_name("cr_picture");
        picture->set_size_request(160, 100);
        box->pack_start(*picture, false, false);
        picture->show();
      });
    });
    return box;
  }
};

// The same groups, each tile the shared selectable card, which says itself what choosing it means: its details and
// reference metadata of its own.
class CrCardType final : public CrGroupedType {
 public:
  Gtk::Widget* selectableItemBuilder(const core::ArtifactMetadata& item, core::ArtifactItemSelected onSelected,
                                     bool isSelected) override {
    builtSelected[item.artifactCoordinateId()] = isSelected;
    auto* card = new core::SelectableItemBuilder(item.name(), std::nullopt, isSelected, nullptr);
    card->setOnTap([onSelected, item] {
      onSelected({{"Name", item.name()}, {"Date", ""}}, core::MetadataMap{{"from", "card"}}, item.artifactCoordinateId());
    });
    return card;
  }
  Gtk::Widget* previewBuilder(Tsid id, const core::ArtifactPreviewData& details,
                              const std::optional<core::ArtifactCellMetadata>& properties) override {
    previewDetails = details;
    return CrGroupedType::previewBuilder(id, details, properties);
  }
  std::map<Tsid, bool> builtSelected;
  core::ArtifactPreviewData previewDetails;
};

// A press and release at the middle of `widget`, delivered as the windowing system delivers them: to the innermost
// window under the point that asks for presses, a window that does not passing them to its parent window.
void crPressAsDelivered(Gtk::Widget& widget) {
  crut::drain();
  GtkWidget* top = gtk_widget_get_toplevel(widget.gobj());
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(widget.gobj(), top, widget.get_allocated_width() / 2,
                                   widget.get_allocated_height() / 2, &x, &y);
  GdkWindow* window = gtk_widget_get_window(top);
  int rootX = 0, rootY = 0;
  gdk_window_get_origin(window, &rootX, &rootY);
  rootX += x;
  rootY += y;
  double wx = x, wy = y;
  for (bool deeper = true; deeper;) {
    deeper = false;
    for (GList* l = gdk_window_peek_children(window); l && !deeper; l = l->next) {
      auto* child = static_cast<GdkWindow*>(l->data);
      if (!gdk_window_is_visible(child)) continue;
      int cx = 0, cy = 0;
      gdk_window_get_position(child, &cx, &cy);
      if (wx >= cx && wy >= cy && wx < cx + gdk_window_get_width(child) && wy < cy + gdk_window_get_height(child)) {
        wx -= cx;
        wy -= cy;
        window = child;
        deeper = true;
      }
    }
  }
  while (!(gdk_window_get_events(window) & GDK_BUTTON_PRESS_MASK) &&
         gdk_window_get_window_type(window) != GDK_WINDOW_TOPLEVEL) {
    int cx = 0, cy = 0;
    gdk_window_get_position(window, &cx, &cy);
    wx += cx;
    wy += cy;
    window = gdk_window_get_parent(window);
  }
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = wx;
    event->button.y = wy;
    event->button.x_root = rootX;
    event->button.y_root = rootY;
    event->button.button = 1;
    event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    gdk_event_set_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  crut::drain();
}

void crWalk(Gtk::Widget& w, const std::function<void(Gtk::Widget&)>& visit) {
  visit(w);
  if (auto* c = dynamic_cast<Gtk::Container*>(&w))
    for (auto* child : c->get_children()) crWalk(*child, visit);
}

class CellReferenceDialogTest : public ::testing::Test {
 protected:
  using Answer = std::optional<CellReferenceSelection>;
  static void SetUpTestSuite() { crut::initToolkit(); }
  CellReferenceDialogTest() {
    window.add(host);
    window.set_default_size(600, 400);
    window.show_all();
    crut::activate(window);
    crut::drain();
  }
  ~CellReferenceDialogTest() override {
    if (auto* left = dialog()) left->hide();
    window.hide();
    crut::drain();
  }
  crasync::Future<Answer> open(std::shared_ptr<core::DynamicArtifactForReferenceColumnType> type,
                               std::vector<Tsid> referenced = {}, std::optional<core::MetadataMap> metadata = {}) {
    auto answer = showCellReferenceSelectionDialog(host, std::move(type), std::move(referenced), std::move(metadata));
    until([&] { return dialog() != nullptr; });
    return answer;
  }
  static Gtk::Window* dialog() {
    GList* all = gtk_window_list_toplevels();
    Gtk::Window* found = nullptr;
    for (GList* w = all; w && !found; w = w->next)
      if (gtk_widget_get_visible(GTK_WIDGET(w->data)) && gtk_widget_get_name(GTK_WIDGET(w->data)) ==
                                                             std::string("dm_cell_reference_dialog"))
        found = static_cast<Gtk::Window*>(Glib::wrap(GTK_WIDGET(w->data)));
    g_list_free(all);
    return found;
  }
  template <class W = Gtk::Widget>
  W* named(const std::string& name, const std::string& tooltip = {}) {
    W* found = nullptr;
    crWalk(*dialog(), [&](Gtk::Widget& w) {
      if (!found && w.get_name() == name && (tooltip.empty() || w.get_tooltip_text() == tooltip) && w.is_visible())
        found = dynamic_cast<W*>(&w);
    });
    return found;
  }
  Gtk::Button* tile(const std::string& name) { return named<Gtk::Button>("dm_cell_reference_tile", name); }
  bool marked(const std::string& name) { return tile(name)->get_style_context()->has_class("selected"); }
  bool shows(const std::string& text) { return crut::showsText(*dialog(), text); }
  bool until(crasync::FunctionRef<bool()> done) { return crut::iterateWithUntil([this] { return loop.runOnce(); }, done); }
  bool tilesShown() { return until([&] { return named("dm_cell_reference_items") && named("dm_cell_reference_items")->get_mapped(); }); }
  // Turns the loop a while for answers that should change nothing.
  void settle() { crut::iterateUntilQuiet(loop, 300); }
  void pickCategory(int index) {
    auto* list = named<Gtk::ListBox>("dm_cell_reference_categories");
    ASSERT_NE(list, nullptr);
    crut::click(*list->get_row_at_index(index));
    crut::drain();
  }
  Answer answered(crasync::Future<Answer>& answer) {
    EXPECT_TRUE(until([&] { return answer.isCompleted(); }));
    return answer.result();
  }

  crasync::Loop loop;
  crasync::Loop::Scope scope{loop};
  Gtk::Window window;
  platform::ui::OverlayHost host;
  std::shared_ptr<CrGroupedType> grouped = std::make_shared<CrGroupedType>();
};

TEST(CellReferenceSelectionModelTest, KeepsTheReferencedItemAcrossGroupsUntilAnotherIsPicked) {
  const core::MetadataMap given{{"tab", "attack"}};
  CellReferenceSelectionModel model({Tsid(202), Tsid(101)}, given);
  EXPECT_TRUE(model.loadingCategories());
  // Chosen from the start, before anything has loaded.
  ASSERT_TRUE(model.confirm().has_value());
  EXPECT_EQ(*model.confirm(), (CellReferenceSelection{given, {Tsid(202)}}));
  model.categoriesLoaded({{"Under 15", Tsid(1)}, {"Under 17", Tsid(2)}});
  EXPECT_EQ(model.selectedCategory()->id, Tsid(1));
  EXPECT_TRUE(model.looksForSelectedCategory());
  model.categoryFound({"Under 17", Tsid(2)}, {crItem(201, "Crossing"), crItem(202, "Finishing")});
  EXPECT_EQ(model.selectedCategory()->id, Tsid(2));
  EXPECT_EQ(model.items().at(1).metadata(), std::optional<core::MetadataMap>(given));
  EXPECT_EQ(model.items().at(0).metadata(), std::nullopt);

  // Away and back: cleared, then chosen again with its metadata.
  model.selectCategory({"Under 15", Tsid(1)});
  EXPECT_FALSE(model.confirm().has_value());
  model.itemsLoaded({crItem(101, "Rondo")});
  EXPECT_FALSE(model.selectedItem().has_value());
  model.selectCategory({"Under 17", Tsid(2)});
  model.itemsLoaded({crItem(201, "Crossing"), crItem(202, "Finishing")});
  EXPECT_EQ(model.confirm(), (CellReferenceSelection{given, {Tsid(202)}}));

  // Re-picking the referenced item with new metadata keeps it the one restored.
  const core::MetadataMap changed{{"tab", "set pieces"}};
  model.selectItem(Tsid(202), changed);
  model.selectCategory({"Under 15", Tsid(1)});
  model.selectCategory({"Under 17", Tsid(2)});
  model.itemsLoaded({crItem(201, "Crossing"), crItem(202, "Finishing")});
  EXPECT_EQ(model.confirm(), (CellReferenceSelection{changed, {Tsid(202)}}));

  // Another pick forgets it.
  model.selectItem(Tsid(201), std::nullopt);
  model.selectCategory({"Under 15", Tsid(1)});
  model.selectCategory({"Under 17", Tsid(2)});
  model.itemsLoaded({crItem(201, "Crossing"), crItem(202, "Finishing")});
  EXPECT_FALSE(model.confirm().has_value());
}

TEST(CellReferenceSelectionModelTest, TheDetailsATileToldStayWithTheReferencedItemAcrossGroups) {
  CellReferenceSelectionModel model({Tsid(202)}, std::nullopt);
  model.categoriesLoaded({{"Under 15", Tsid(1)}, {"Under 17", Tsid(2)}});
  model.categoryFound({"Under 17", Tsid(2)}, {crItem(201, "Crossing"), crItem(202, "Finishing")});
  EXPECT_EQ(model.selectedPreviewData(), std::nullopt) << "nothing told yet";
  const core::ArtifactPreviewData told{{"Name", "Finishing"}, {"Date", "5 março"}};
  model.selectItem(Tsid(202), core::MetadataMap{{"static_version", true}}, told);
  EXPECT_EQ(model.selectedPreviewData(), told);
  model.selectCategory({"Under 15", Tsid(1)});
  EXPECT_EQ(model.selectedPreviewData(), std::nullopt);
  model.itemsLoaded({crItem(101, "Rondo")});
  model.selectCategory({"Under 17", Tsid(2)});
  model.itemsLoaded({crItem(201, "Crossing"), crItem(202, "Finishing")});
  EXPECT_EQ(model.selectedPreviewData(), told) << "back with the referenced item";
  // Another item: its own details, and the referenced item's are forgotten.
  const core::ArtifactPreviewData other{{"Name", "Crossing"}, {"Date", ""}};
  model.selectItem(Tsid(201), std::nullopt, other);
  EXPECT_EQ(model.selectedPreviewData(), other);
  model.selectCategory({"Under 15", Tsid(1)});
  model.selectCategory({"Under 17", Tsid(2)});
  model.itemsLoaded({crItem(201, "Crossing"), crItem(202, "Finishing")});
  EXPECT_EQ(model.selectedPreviewData(), std::nullopt);
}

TEST(CellReferenceSelectionModelTest, FailuresAndTexts) {
  CellReferenceSelectionModel model({}, std::nullopt);
  EXPECT_FALSE(model.confirm().has_value());
  model.categoriesFailed("offline");
  EXPECT_FALSE(model.loadingCategories());
  EXPECT_FALSE(model.categories().has_value());  // the panel stays out
  EXPECT_EQ(model.error(), std::optional<std::string>("offline"));
  model.startItems();
  model.itemsLoaded({crItem(1, "A")});
  EXPECT_FALSE(model.error().has_value());
  model.itemsFailed("gone");
  EXPECT_FALSE(model.loadingItems());
  EXPECT_EQ(model.error(), std::optional<std::string>("gone"));

  struct Case {
    bool pt;
    std::string title, projects, noProjects, preview;
  };
  for (const auto& c : {Case{false, "Add Exercise", "Projects", "No projects available", "Preview"},
                        Case{true, "Adicionar Exercise", "Projectos", "Sem projectos disponíveis",
                             "Pré visualização"}}) {
    const auto t = cellReferenceTexts("Exercise", c.pt);
    EXPECT_EQ(t.title, c.title);
    EXPECT_EQ(t.projects, c.projects);
    EXPECT_EQ(t.noProjects, c.noProjects);
    EXPECT_EQ(t.preview, c.preview);
  }
}

TEST_F(CellReferenceDialogTest, ListsGroupsAndAddsTheTilePickedByPointer) {
  auto answer = open(grouped);
  ASSERT_TRUE(tilesShown());
  for (const auto* text : {"Add Exercise", "Projects", "Under 15", "Under 17", "Empty", "Preview",
                           "Select an item to preview", "Rondo", "Pressing"})
    EXPECT_TRUE(shows(text)) << text;
  EXPECT_FALSE(shows("Crossing"));  // only the first group's tiles
  // Two columns of tiles 1.2 times as wide as high, 12 apart.
  {
    crut::drain();
    auto* rondo = tile("Rondo");
    auto* pressing = tile("Pressing");
    ASSERT_TRUE(rondo && pressing);
    const double width = rondo->get_allocated_width(), height = rondo->get_allocated_height();
    ASSERT_GT(height, 0);
    EXPECT_NEAR(width / height, 1.2, 0.02) << width << " x " << height;
    int x = 0, y = 0;
    ASSERT_TRUE(pressing->translate_coordinates(*rondo, 0, 0, x, y));
    EXPECT_EQ(x, rondo->get_allocated_width() + 12);
    EXPECT_EQ(y, 0);
  }
  {
    // The width is shared one to two to one: the groups (with their divider), the tiles, the preview (with the
    // margin before it).
    auto* groups = named("dm_cell_reference_categories_panel");
    auto* items = named("dm_cell_reference_items_area");
    auto* preview = named("dm_cell_reference_preview_panel");
    ASSERT_TRUE(groups && items && preview);
    const int share = groups->get_allocated_width();
    EXPECT_GT(share, 100);
    EXPECT_NEAR(items->get_allocated_width(), 2 * share, 2);
    EXPECT_NEAR(preview->get_allocated_width() + preview->get_margin_start(), share, 2);
  }
  auto* add = named<Gtk::Button>("dm_cell_reference_add");
  EXPECT_FALSE(add->get_sensitive());

  pickCategory(1);
  ASSERT_TRUE(until([&] { return tile("Crossing") != nullptr; }));
  EXPECT_FALSE(shows("Rondo"));
  pickCategory(0);
  ASSERT_TRUE(until([&] { return tile("Pressing") != nullptr; }));
  crut::click(*tile("Pressing"));
  crut::drain();
  EXPECT_TRUE(marked("Pressing"));
  EXPECT_FALSE(marked("Rondo"));
  EXPECT_TRUE(add->get_sensitive());
  EXPECT_TRUE(shows("Preview of 102"));
  EXPECT_FALSE(shows("Select an item to preview"));
  // The tile's metadata reaches the preview and the answer.
  const core::MetadataMap pressing{{"tab", "defence"}};
  EXPECT_EQ(grouped->previewMetadata, std::optional<core::MetadataMap>(pressing));
  EXPECT_TRUE(crut::snapshot(*dialog(), "/tmp/h79g-shots/cell_reference_picked.png"));
  crut::click(*add);
  EXPECT_EQ(answered(answer), (CellReferenceSelection{pressing, {Tsid(102)}}));
  EXPECT_EQ(dialog(), nullptr);
}

TEST_F(CellReferenceDialogTest, ACardToldWhatChoosingItMeansAndMarksItselfChosen) {
  auto cards = std::make_shared<CrCardType>();
  auto answer = open(cards, {Tsid(101)});
  ASSERT_TRUE(tilesShown());
  ASSERT_TRUE(until([&] { return tile("Pressing") != nullptr; }));
  EXPECT_TRUE(cards->builtSelected[Tsid(101)]) << "the referenced item's card is made chosen";
  EXPECT_FALSE(cards->builtSelected[Tsid(102)]);
  auto cardOf = [&](const std::string& name) {
    core::SelectableItemBuilder* found = nullptr;
    crWalk(*tile(name), [&](Gtk::Widget& w) {
      if (auto* c = dynamic_cast<core::SelectableItemBuilder*>(&w)) found = c;
    });
    return found;
  };
  ASSERT_NE(cardOf("Pressing"), nullptr);
  crut::click(*tile("Pressing"));
  crut::drain();
  EXPECT_EQ(cards->previewDetails, (core::ArtifactPreviewData{{"Name", "Pressing"}, {"Date", ""}}));
  EXPECT_EQ(cards->previewMetadata, std::optional<core::MetadataMap>(core::MetadataMap{{"from", "card"}}))
      << "the card's metadata, not the item's";
  EXPECT_TRUE(cardOf("Pressing")->isSelected());
  EXPECT_FALSE(cardOf("Rondo")->isSelected()) << "the card chosen before lets go of its mark";
  EXPECT_TRUE(crut::snapshot(*dialog(), ::testing::TempDir() + "cell_reference_cards.png"));
  crut::click(*named<Gtk::Button>("dm_cell_reference_add"));
  EXPECT_EQ(answered(answer), (CellReferenceSelection{core::MetadataMap{{"from", "card"}}, {Tsid(102)}}));
}

// Over a window of the default size the chooser is no larger than the window, Add inside it.
TEST_F(CellReferenceDialogTest, OverTheDefaultWindowTheChooserFitsWithAddInside) {
  window.resize(1280, 720);
  ASSERT_TRUE(until([&] { return window.get_height() == 720; }));
  auto answer = open(grouped);
  ASSERT_TRUE(tilesShown());
  crut::drain();
  EXPECT_LE(dialog()->get_height(), 720);
  EXPECT_LE(dialog()->get_width(), 1280);
  auto* add = named<Gtk::Button>("dm_cell_reference_add");
  ASSERT_NE(add, nullptr);
  int x = 0, y = 0;
  ASSERT_TRUE(add->translate_coordinates(*dialog(), 0, 0, x, y));
  EXPECT_LE(y + add->get_allocated_height(), dialog()->get_height());
  crut::pressKey(*dialog(), GDK_KEY_Escape);
  EXPECT_EQ(answered(answer), std::nullopt);
}

TEST_F(CellReferenceDialogTest, ArrowsAndEnterPickThenEnterAgainAdds) {
  auto answer = open(grouped);
  ASSERT_TRUE(tilesShown());
  crut::activate(*dialog());
  // A group by keys; the focus stays on its row for the next move.
  auto* groups = named<Gtk::ListBox>("dm_cell_reference_categories");
  groups->get_row_at_index(0)->grab_focus();
  crut::pressKey(*dialog(), GDK_KEY_Down);
  crut::pressKey(*dialog(), GDK_KEY_Return);
  ASSERT_TRUE(until([&] { return tile("Finishing") != nullptr; }));
  EXPECT_TRUE(groups->get_row_at_index(1)->has_focus());
  crut::pressKey(*dialog(), GDK_KEY_Up);
  crut::pressKey(*dialog(), GDK_KEY_Return);
  ASSERT_TRUE(until([&] { return tile("Rondo") != nullptr; }));
  EXPECT_TRUE(groups->get_row_at_index(0)->get_child()->get_style_context()->has_class("selected"));
  EXPECT_FALSE(groups->get_row_at_index(1)->get_child()->get_style_context()->has_class("selected"));
  // Arrow moves follow where the tiles are drawn.
  ASSERT_TRUE(crut::iterateFrames(*tile("Pressing"), 3));
  tile("Rondo")->grab_focus();
  ASSERT_TRUE(tile("Rondo")->has_focus());
  crut::pressKey(*dialog(), GDK_KEY_Right);
  crut::drain();
  EXPECT_TRUE(tile("Pressing")->has_focus());
  crut::pressKey(*dialog(), GDK_KEY_Return);
  crut::drain();
  EXPECT_TRUE(marked("Pressing"));
  EXPECT_FALSE(answer.isCompleted());  // the first Enter only picks
  crut::pressKey(*dialog(), GDK_KEY_Return);
  const auto got = answered(answer);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->selectedItems, std::vector<Tsid>{Tsid(102)});
}

TEST_F(CellReferenceDialogTest, OpensOnTheReferencedItemsGroupAndEscapeAnswersNothing) {
  const core::MetadataMap given{{"tab", "attack"}};
  auto answer = open(grouped, {Tsid(202), Tsid(101)}, given);
  ASSERT_TRUE(until([&] { return tile("Finishing") != nullptr; }));
  EXPECT_TRUE(marked("Finishing"));
  EXPECT_TRUE(named<Gtk::Button>("dm_cell_reference_add")->get_sensitive());
  EXPECT_TRUE(shows("Preview of 202"));
  EXPECT_EQ(grouped->previewMetadata, std::optional<core::MetadataMap>(given));
  // Looked through in order, stopping at the group holding it.
  EXPECT_EQ(grouped->asked, (std::vector<std::optional<Tsid>>{Tsid(1), Tsid(2)}));
  crut::pressKey(*dialog(), GDK_KEY_Escape);
  EXPECT_EQ(answered(answer), std::nullopt);
}

TEST_F(CellReferenceDialogTest, AReferenceNoGroupHoldsStaysChosenAndAddReturnsOnlyIt) {
  auto answer = open(grouped, {Tsid(999), Tsid(101)});
  ASSERT_TRUE(until([&] { return tile("Rondo") != nullptr; }));
  EXPECT_FALSE(marked("Rondo"));
  EXPECT_TRUE(shows("Preview of 999"));
  crut::click(*named<Gtk::Button>("dm_cell_reference_add"));
  const auto got = answered(answer);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->selectedItems, std::vector<Tsid>{Tsid(999)});
}

TEST_F(CellReferenceDialogTest, EmptyAndFailedStatesSayWhy) {
  struct Case {
    const char* name;
    std::function<std::shared_ptr<core::DynamicArtifactForReferenceColumnType>(CrGroupedType&)> setUp;
    int category;  // picked after opening; -1 none
    std::vector<std::string> shown, hidden;
  };
  const std::vector<Case> cases{
      {"empty group", [](CrGroupedType& t) { return std::shared_ptr<CrGroupedType>(&t, [](auto*) {}); }, 2,
       {"No items available", "Projects"}, {"Rondo", "Error loading"}},
      {"no groups",
       [](CrGroupedType& t) {
         t.categories.clear();
         return std::shared_ptr<CrGroupedType>(&t, [](auto*) {});
       },
       -1, {"No projects available", "No items available"}, {"Projects"}},
      {"groups fail",
       [](CrGroupedType& t) {
         t.categoriesFail = true;
         return std::shared_ptr<CrGroupedType>(&t, [](auto*) {});
       },
       -1, {"Error loading"}, {"Projects", "No projects available", "offline"}},
      {"items fail",
       [](CrGroupedType& t) {
         t.failing = Tsid(2);
         return std::shared_ptr<CrGroupedType>(&t, [](auto*) {});
       },
       1, {"Error loading", "Projects"}, {"gone", "Crossing"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CrGroupedType type;
    auto answer = open(c.setUp(type));
    if (c.category >= 0) {
      ASSERT_TRUE(until([&] { return named("dm_cell_reference_categories") != nullptr; }));
      pickCategory(c.category);
    }
    ASSERT_TRUE(until([&] { return shows(c.shown.front()); }));
    for (const auto& text : c.shown) EXPECT_TRUE(shows(text)) << text;
    for (const auto& text : c.hidden) EXPECT_FALSE(shows(text)) << text;
    if (std::string(c.name) == "groups fail") {
      // Without the groups' column the tiles and the preview share the width two to one.
      crut::drain();
      EXPECT_EQ(named("dm_cell_reference_categories_panel"), nullptr);
      auto* items = named("dm_cell_reference_items_area");
      auto* preview = named("dm_cell_reference_preview_panel");
      ASSERT_TRUE(items && preview);
      EXPECT_NEAR(items->get_allocated_width(), 2 * (preview->get_allocated_width() + preview->get_margin_start()), 3);
    }
    if (std::string(c.name) == "no groups") {
      EXPECT_TRUE(crut::snapshot(*dialog(), "/tmp/h79g-shots/cell_reference_no_groups.png"));
      EXPECT_EQ(type.asked, (std::vector<std::optional<Tsid>>{std::nullopt}));
    }
    crut::click(*named<Gtk::Button>("dm_cell_reference_cancel"));
    EXPECT_EQ(answered(answer), std::nullopt);
    crut::drain();
  }
}

TEST_F(CellReferenceDialogTest, WithoutGroupsListsEverythingAndASlowGroupAnswerIsDropped) {
  auto plain = std::make_shared<CrPlainType>();
  plain->all = {crItem(7, "Corner"), crItem(8, "Penalty")};
  auto first = open(plain);
  ASSERT_TRUE(until([&] { return tile("Penalty") != nullptr; }));
  EXPECT_TRUE(shows("No projects available"));
  EXPECT_TRUE(shows("Add Video"));
  crut::click(*tile("Penalty"));
  crut::click(*named<Gtk::Button>("dm_cell_reference_add"));
  const auto got = answered(first);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->selectedItems, std::vector<Tsid>{Tsid(8)});
  crut::drain();

  // The second group answers only after the user went back to the first: its tiles never show.
  grouped->held[Tsid(2)];
  auto second = open(grouped);
  ASSERT_TRUE(tilesShown());
  pickCategory(1);
  pickCategory(0);
  ASSERT_TRUE(until([&] { return tile("Rondo") != nullptr; }));
  grouped->held[Tsid(2)].complete(grouped->items[Tsid(2)]);
  settle();
  EXPECT_TRUE(shows("Rondo"));
  EXPECT_FALSE(shows("Crossing"));
  crut::click(*named<Gtk::Button>("dm_cell_reference_cancel"));
  EXPECT_EQ(answered(second), std::nullopt);
}

// A press on a tile's picture drawn in a window of its own, which takes no presses itself, chooses the tile as a press
// on its name does; Add then answers it.
TEST_F(CellReferenceDialogTest, APressOnATilesPictureDrawnInItsOwnWindowChoosesTheTile) {
  auto drawn = std::make_shared<CrDrawnType>();
  auto answer = open(drawn);
  ASSERT_TRUE(tilesShown());
  ASSERT_TRUE(until([&] { return tile("Pressing") != nullptr; }));
  Gtk::DrawingArea* picture = nullptr;
  ASSERT_TRUE(until([&] {
    crWalk(*tile("Pressing"), [&](Gtk::Widget& w) {
      if (!picture && w.get_name() == "cr_picture") picture = dynamic_cast<Gtk::DrawingArea*>(&w);
    });
    return picture && picture->get_mapped() && picture->get_allocated_height() >= 100;
  }));
  ASSERT_TRUE(picture->get_has_window());
  crPressAsDelivered(*picture);
  EXPECT_TRUE(marked("Pressing"));
  EXPECT_FALSE(marked("Rondo"));
  auto* add = named<Gtk::Button>("dm_cell_reference_add");
  ASSERT_TRUE(add->get_sensitive());
  crut::click(*add);
  const core::MetadataMap pressing{{"tab", "defence"}};
  EXPECT_EQ(answered(answer), (CellReferenceSelection{pressing, {Tsid(102)}}));
}

// The chooser a reference cell opens through the window's lookups speaks the user's language: it was English for
// every user while the lookups did not pass the language on.
TEST_F(CellReferenceDialogTest, TheCellsChooserSpeaksTheUsersLanguage) {
  struct Case {
    bool portuguese;
    std::vector<std::string> shown, notShown;
  };
  const std::vector<Case> cases{
      {true, {"Adicionar Exercise", "Projectos", "Cancelar"}, {"Add Exercise", "Projects"}},
      {false, {"Add Exercise", "Projects", "Cancel"}, {"Adicionar Exercise", "Projectos"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.portuguese ? "Portuguese" : "English");
    const CellReferenceServices services = working_area::referenceServicesOf(nullptr, nullptr, c.portuguese);
    ASSERT_TRUE(services.selectionDialog);
    auto answer = services.selectionDialog(host, grouped, {}, std::nullopt);
    ASSERT_TRUE(until([&] { return dialog() != nullptr; }));
    ASSERT_TRUE(tilesShown());
    for (const auto& text : c.shown) EXPECT_TRUE(shows(text)) << text;
    for (const auto& text : c.notShown) EXPECT_FALSE(shows(text)) << text;
    crut::click(*named<Gtk::Button>("dm_cell_reference_cancel"));
    ASSERT_TRUE(until([&] { return answer.isCompleted(); }));
    EXPECT_FALSE(answer.result().has_value());
  }
}

}  // namespace
}  // namespace veltra::document_manager
