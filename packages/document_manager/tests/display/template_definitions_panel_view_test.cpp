// The settings panel's sections on screen: the data-view tile's title and count, structure and orientation choices,
// the size bounds of row heights and column widths in both units, the maximum-rows sentence and field, and the field
// cards' name field, show-label switch and view-mode choice. Every change reaches the host's function.

#include <gtest/gtest.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/document/template_definitions_panel.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace tpt = platform::ui::testing;
namespace cds = persistence::data_sources;
using persistence::Units;

struct PanelStage {
  bool toolkit = (tpt::initToolkit(), true);
  Gtk::Window window;
  Gtk::ScrolledWindow scroll;
  Gtk::Box box{Gtk::ORIENTATION_VERTICAL, 8};
  PanelStage() {
    window.set_default_size(360, 900);
    scroll.add(box);
    window.add(scroll);
    window.show_all();
  }
  ~PanelStage() {
    window.hide();
    tpt::drain();
  }
  void put(Gtk::Widget& w) {
    box.pack_start(w, Gtk::PACK_SHRINK);
    w.show();
    tpt::iterateFrames(window, 2);
  }
};

// Types into a size field and submits it.
void submit(SizeDefinition& size, const std::string& text) {
  size.entry().set_text(text);
  size.entry().activate();
}

TEST(TemplateDefinitionsPanelViewTest, TileStructureAndOrientation) {
  PanelStage stage;
  struct Tile {
    std::optional<DataViewFigures> figures;
    bool showCount, countsColumns;
    std::optional<core::Locale> locale;
    std::string title, count;
  };
  const std::vector<Tile> tiles{
      {std::nullopt, true, true, std::nullopt, "Data source", ""},
      {DataViewFigures{1, "Players", std::nullopt}, true, true, std::nullopt, "Players", "1 Column"},
      {DataViewFigures{1, "Players", std::nullopt}, true, true, core::Locale("pt"), "Players", "1 Coluna"},
      {DataViewFigures{0, std::nullopt, std::nullopt}, true, false, std::nullopt, "Data source", "0 Fields"},
      {DataViewFigures{4, "Players", std::nullopt}, false, true, std::nullopt, "Players", ""},
  };
  for (const auto& t : tiles) {
    int taps = 0;
    panel::DataViewInfoTile tile(t.figures, [&] { ++taps; }, t.showCount, t.countsColumns, t.locale);
    stage.put(tile);
    EXPECT_EQ(tile.titleText(), t.title);
    EXPECT_EQ(tile.countText(), t.count);
    tpt::click(tile);
    tpt::iterateFrames(stage.window, 1);
    EXPECT_EQ(taps, 1);
    stage.box.remove(tile);
  }

  std::vector<persistence::StructureValue> structures;
  std::vector<OrientationValue> orientations;
  panel::TemplateDefinitionsPanel panel(
      "Match report", DataViewFigures{3, "Players", std::nullopt}, [] {}, persistence::StructureValue::fixed,
      [&](persistence::StructureValue v) { structures.push_back(v); }, OrientationValue::landscape,
      [&](OrientationValue v) { orientations.push_back(v); });
  stage.put(panel);
  EXPECT_FALSE(panel.structure().adjustableChoice().get_sensitive());
  tpt::click(panel.structure().adjustableChoice());
  tpt::iterateFrames(stage.window, 1);
  EXPECT_TRUE(structures.empty());
  EXPECT_TRUE(panel.structure().fixedChoice().get_active());
  tpt::click(panel.orientation().portraitChoice());
  tpt::iterateFrames(stage.window, 1);
  EXPECT_EQ(orientations, std::vector<OrientationValue>{OrientationValue::portrait});
  EXPECT_EQ(panel.tile().countText(), "");  // the document-level tile shows no count
}

TEST(TemplateDefinitionsPanelViewTest, SizeBoundsAndColumnWidthsReachTheHostOnlyWhenValid) {
  PanelStage stage;
  std::vector<int> heights;
  RowHeight px(40, Units::px, [&](int v) { heights.push_back(v); });
  stage.put(px);
  for (const char* typed : {"29", "30", "500", "501"}) submit(px.field(), typed);
  EXPECT_EQ(heights, (std::vector<int>{30, 500}));
  EXPECT_FALSE(px.field().errorText().empty());  // 501 keeps its message

  std::vector<std::tuple<int, int, Tsid>> widths;
  panel::ColumnsWidth mm(Units::mm, [&](int n, int p, Tsid id) { widths.emplace_back(n, p, id); }, std::nullopt,
                  {{Tsid(1), "Name", 40}, {Tsid(2), "Goals", 20}});
  stage.put(mm);
  ASSERT_NE(mm.sizeOf(Tsid(2)), nullptr);
  EXPECT_EQ(mm.sizeOf(Tsid(2))->key(), "dm_table_column_width:2");
  submit(*mm.sizeOf(Tsid(2)), "20");   // its own width
  submit(*mm.sizeOf(Tsid(2)), "530");  // past 529 mm
  submit(*mm.sizeOf(Tsid(2)), "529");
  ASSERT_EQ(widths.size(), 1u);
  EXPECT_EQ(widths[0], std::make_tuple(529, 20, Tsid(2)));
  panel::ColumnsWidth none(Units::px, {}, std::nullopt, {});
  EXPECT_TRUE(none.get_children().empty());
}

TEST(TemplateDefinitionsPanelViewTest, ListingAndTheMaximumRowsField) {
  PanelStage stage;
  std::vector<TableListing> listings;
  std::vector<int> maxima;
  panel::TableMaxLines lines(TableListing::manual, 5, [&](TableListing l) { listings.push_back(l); },
                      [&](int v) { maxima.push_back(v); });
  stage.put(lines);
  ASSERT_NE(lines.rows(), nullptr);
  EXPECT_EQ(lines.rows()->get_parent()->get_parent(), &lines);
  EXPECT_EQ(lines.rows()->sentence(), "Shows at most 5 rows. ");
  struct Edit {
    std::string typed, shown;
    std::optional<int> reported;
  };
  for (const Edit& e : std::vector<Edit>{{"", "1", 1}, {"007", "7", 7}}) {
    const auto before = maxima.size();
    lines.rows()->field().entry().set_text(e.typed);
    lines.rows()->leave();
    EXPECT_EQ(lines.rows()->field().text(), e.shown) << e.typed;
    ASSERT_EQ(maxima.size(), before + 1) << e.typed;
    EXPECT_EQ(maxima.back(), e.reported) << e.typed;
  }
  // Letters cannot be typed.
  lines.rows()->field().entry().set_text("7");
  int position = 1;
  lines.rows()->field().entry().insert_text("x", 1, position);
  EXPECT_EQ(lines.rows()->field().text(), "7");
  // Nor a number below one.
  lines.rows()->field().entry().set_text("");
  position = 0;
  lines.rows()->field().entry().insert_text("0", 1, position);
  EXPECT_EQ(lines.rows()->field().text(), "1");

  tpt::click(lines.dynamicChoice());
  tpt::iterateFrames(stage.window, 1);
  EXPECT_EQ(listings, std::vector<TableListing>{TableListing::dynamic});
  EXPECT_EQ(lines.shownListing(), TableListing::dynamic);
  EXPECT_EQ(lines.rows()->sentence(), "Shows at most 5 rows. The rest can be accessed by scrolling.");

  // Without functions (a table of one row) everything is shown disabled.
  panel::TableMaxLines fixed(TableListing::manual, 1, {}, {});
  stage.put(fixed);
  EXPECT_FALSE(fixed.dynamicChoice().get_sensitive());
  EXPECT_FALSE(fixed.rows()->field().entry().get_sensitive());
}

TEST(TemplateDefinitionsPanelViewTest, FontSizeStepsStayWithinEightToSeventyAndReportTheText) {
  PanelStage stage;
  struct Step {
    int initial;
    const char* press;  // "decrease", "increase" or "" for none
    std::string shown;
    std::vector<std::string> reported;
    bool decreaseEnabled, increaseEnabled;
  };
  const std::vector<Step> steps{
      {5, "", "5", {}, true, true},
      {5, "decrease", "8", {"8"}, false, true},
      {9, "decrease", "8", {"8"}, false, true},
      {69, "increase", "70", {"70"}, true, false},
      {70, "", "70", {}, true, false},
      {8, "", "8", {}, false, true},
      {12, "increase", "13", {"13"}, true, true},
  };
  for (const auto& s : steps) {
    std::vector<std::string> reported;
    panel::FontSizeWidget size(s.initial, [&](std::string text) { reported.push_back(std::move(text)); });
    stage.put(size);
    if (std::string(s.press) == "decrease") tpt::click(size.decrease());
    if (std::string(s.press) == "increase") tpt::click(size.increase());
    tpt::drain();
    EXPECT_EQ(size.field().get_text(), s.shown) << s.initial << " " << s.press;
    EXPECT_EQ(reported, s.reported) << s.initial << " " << s.press;
    EXPECT_EQ(size.decrease().get_sensitive(), s.decreaseEnabled) << s.initial << " " << s.press;
    EXPECT_EQ(size.increase().get_sensitive(), s.increaseEnabled) << s.initial << " " << s.press;
    const auto* down = dynamic_cast<const core::IconLabel*>(size.decrease().get_child());
    const auto* up = dynamic_cast<const core::IconLabel*>(size.increase().get_child());
    ASSERT_NE(down, nullptr);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(down->icon().codePoint, 0xE15Bu);
    EXPECT_EQ(up->icon().codePoint, 0xE145u);
    EXPECT_FALSE(size.decrease().get_has_tooltip());
    stage.box.remove(size);
  }
}

TEST(TemplateDefinitionsPanelViewTest, FontSizeTypingIsBoundedRaisedToEightOnLeavingAndFollowsTheHost) {
  PanelStage stage;
  std::vector<std::string> reported;
  panel::FontSizeWidget size(14, [&](std::string text) { reported.push_back(std::move(text)); });
  Gtk::Entry elsewhere;
  stage.put(size);
  stage.put(elsewhere);
  tpt::activate(stage.window);
  auto type = [&](std::vector<guint> keys) {
    size.field().grab_focus();
    size.field().select_region(0, -1);
    for (guint key : keys) tpt::pressKey(stage.window, key);
    tpt::drain();
  };
  type({GDK_KEY_1, GDK_KEY_0, GDK_KEY_0, GDK_KEY_a});
  EXPECT_EQ(size.field().get_text(), "70");
  EXPECT_FALSE(size.increase().get_sensitive());
  EXPECT_TRUE(reported.empty());  // typing alone stores nothing yet
  size.field().activate();
  EXPECT_EQ(reported, std::vector<std::string>{"70"});

  // A size below the least becomes 8 when the field is left, and is reported so.
  type({GDK_KEY_5});
  elsewhere.grab_focus();
  tpt::drain();
  EXPECT_EQ(size.field().get_text(), "8");
  EXPECT_EQ(reported, (std::vector<std::string>{"70", "8"}));

  // An emptied field steps nowhere and reports nothing, on a press or on leaving.
  type({GDK_KEY_BackSpace});
  ASSERT_EQ(size.field().get_text(), "");
  tpt::click(size.decrease());
  elsewhere.grab_focus();
  tpt::drain();
  EXPECT_EQ(size.field().get_text(), "");
  EXPECT_EQ(reported.size(), 2u);

  // The host's size shows when it changes, and only then.
  size.update(20);
  EXPECT_EQ(size.field().get_text(), "20");
  type({GDK_KEY_3});
  size.update(20);
  EXPECT_EQ(size.field().get_text(), "3");
}

TEST(TemplateDefinitionsPanelViewTest, FieldCardsNameSwitchAndViewMode) {
  PanelStage stage;
  cds::DataSourceColumnType text;
  text.columnType = persistence::ColumnType::text;
  const cds::DataSourceColumn notes(Tsid(31), Tsid(3), text, "notes", false, 3);
  const cds::DataSourceColumn name(Tsid(32), Tsid(3), text, "name", true);
  std::vector<std::string> names;
  std::vector<bool> labels;
  std::vector<MultivaluesViewMode> modes;
  ColumnProperties::Extras dataRow;
  dataRow.headerElementIsVisible = true;
  dataRow.onToggleShowLabel = [&](bool v) { labels.push_back(v); };
  dataRow.multivaluesViewMode = MultivaluesViewMode::grouped;
  dataRow.onViewModeChanged = [&](MultivaluesViewMode m) { modes.push_back(m); };
  std::vector<ColumnProperties> fields{
      ColumnProperties::fromDataViewColumn(notes, true, [&](std::string n) { names.push_back(n); }, "Remarks", dataRow),
      ColumnProperties::fromDataViewColumn(name, false, [&](std::string n) { names.push_back(n); }, std::nullopt),
      ColumnProperties::fromDataViewColumn(name, false, {}, std::nullopt),
  };
  panel::FieldsDetails details(fields);
  stage.put(details);
  auto cards = details.cards();
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[0]->titleText(), "Remarks");
  EXPECT_EQ(cards[0]->subtitleText(), "Text · Mandatory · Multi value");
  ASSERT_NE(cards[0]->showLabel(), nullptr);
  ASSERT_NE(cards[0]->viewMode(), nullptr);
  EXPECT_EQ(cards[1]->showLabel(), nullptr);  // a table's panel: no label switch, no view mode
  EXPECT_EQ(cards[1]->viewMode(), nullptr);
  EXPECT_EQ(cards[2]->nameField(), nullptr);  // a plain entry
  EXPECT_EQ(cards[0]->nameField()->get_name(), "dm_table_field_name:31");

  // An emptied name confirmed shows and reports the column's name.
  cards[0]->nameField()->set_text("");
  cards[0]->confirmName();
  EXPECT_EQ(names, std::vector<std::string>{"notes"});
  EXPECT_EQ(cards[0]->nameField()->get_text(), "notes");
  EXPECT_EQ(cards[0]->titleText(), "notes");
  cards[0]->showLabel()->set_active(false);
  EXPECT_EQ(labels, std::vector<bool>{false});
  tpt::click(cards[0]->viewMode()->ungroupedChoice());
  tpt::iterateFrames(stage.window, 1);
  EXPECT_EQ(modes, std::vector<MultivaluesViewMode>{MultivaluesViewMode::ungrouped});
  // The selection moves only when the host passes the new mode.
  EXPECT_TRUE(cards[0]->viewMode()->groupedChoice().get_active());
  auto rebuilt = fields[0];
  rebuilt.customLabel = "notes";  // what the host stored
  rebuilt.multivaluesViewMode = MultivaluesViewMode::ungrouped;
  cards[0]->update(rebuilt);
  EXPECT_TRUE(cards[0]->viewMode()->ungroupedChoice().get_active());
  EXPECT_EQ(cards[0]->nameField()->get_text(), "notes");
  rebuilt.customLabel = "Observations";  // a label given elsewhere
  cards[0]->update(rebuilt);
  EXPECT_EQ(cards[0]->nameField()->get_text(), "Observations");
  EXPECT_EQ(cards[0]->titleText(), "Observations");
  // Each card a white box with its outline; the three differ, so the picture has more than their fill.
  ASSERT_TRUE(tpt::iterateFrames(stage.window, 2));
  const std::string cardsShot = ::testing::TempDir() + "template_definitions_field_cards.png";
  ASSERT_TRUE(tpt::snapshot(details, cardsShot));
  EXPECT_GT(tpt::imageStats(cardsShot).distinctColours, 8);

  // A whole form-table panel, for the screenshot.
  panel::TitleSettingsOptions title;
  title.config.fontSize = 18.4;
  panel::TitleSettings titleSettings(title);
  stage.put(titleSettings);
  EXPECT_EQ(titleSettings.typography().size().get_text(), "18");
  // The attribute toggles show the editor's glyphs of bold, italic and underline, without a tooltip.
  for (const auto& [toggle, glyph] : std::vector<std::pair<Gtk::ToggleButton*, std::uint32_t>>{
           {&titleSettings.typography().bold(), 0xE238},
           {&titleSettings.typography().italic(), 0xE23F},
           {&titleSettings.typography().underline(), 0xE249}}) {
    const auto* icon = dynamic_cast<const core::IconLabel*>(toggle->get_child());
    ASSERT_NE(icon, nullptr) << glyph;
    EXPECT_EQ(icon->icon().codePoint, glyph);
    EXPECT_FALSE(toggle->get_has_tooltip());
  }
  panel::StructureTableOptions st;
  st.showListing = true;
  st.onListing = [](TableListing) {};
  st.onMaxRows = [](int) {};
  st.columnWidths = {{Tsid(1), "Name", 150}, {Tsid(2), "Goals", 90}};
  panel::StructureTable structure(st);
  stage.put(structure);
  ASSERT_TRUE(tpt::iterateFrames(stage.window, 3));
  const std::string shot = ::testing::TempDir() + "template_definitions_panel.png";
  ASSERT_TRUE(tpt::snapshot(stage.box, shot));
  EXPECT_GT(tpt::imageStats(shot).distinctColours, 8);
}

}  // namespace
}  // namespace veltra::document_manager
