// The chart configuration dialog over a real editor on an encrypted file: the three steps walked by pointer and
// keys, Escape leaving the cell as it was, and Apply storing what the dialog held.

#include <gtest/gtest.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "../chart_test_support.h"
#include "../template_format_data_view_fixture.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/document_manager/free_document/bloc/template_format_insert_events.h"
#include "veltra/document_manager/free_document/widgets/charts/configure_chart_widget/configure_chart_widget.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace ut = platform::ui::testing;
namespace async = platform::async;
using namespace chart_testing;
using dv_testing::DataViewEditorTest;
using dv_testing::kDvDoc;
using persistence::ColumnType;

std::string ccvShot(const std::string& name) { return ::testing::TempDir() + "configure_chart_" + name + ".png"; }

class ConfigureChartOnAnEditor : public DataViewEditorTest {
 protected:
  static void SetUpTestSuite() { ut::initToolkit(); }
  void SetUp() override {
    DataViewEditorTest::SetUp();
    ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
    view->allColumns = {name, goals, score, when, saves};
    for (const auto& column : view->allColumns) view->flatColumns.push_back({column, chartColumnData(column).columnPath});
    const std::int64_t id = lastId + 1;
    send([&] { editor->add<AddChart>(); });
    ASSERT_TRUE(pumpUntil([&] { return shownCell(id) != nullptr; }));
    settle();
    cellId = id;
  }
  void TearDown() override {
    {
      async::Loop::Scope scope(host.loop);
      dialog.reset();
      ut::drain();
    }
    parent.hide();
    DataViewEditorTest::TearDown();
  }
  void open() {
    async::Loop::Scope scope(host.loop);
    ConfigureChartOptions options;
    options.dataViews = [this](Tsid) { return Future<cds::DataViewPtr>::value(view); };
    options.loadItems = dataViewItemsLoaderOf(service);
    options.colorTexts = core::lookupCoreLocalizations(core::Locale("en"));
    parent.show();
    dialog = std::make_unique<ConfigureChartDialog>(parent, *shownCell(cellId), Tsid(kDvDoc), *editor, options);
    dialog->signal_response().connect([this](int r) { responses.push_back(r); });
    dialog->show();
    ut::activate(*dialog);
    ut::drain();
  }
  bool until(async::FunctionRef<bool()> done) {
    return ut::iterateWithUntil([this] { return host.loop.runOnce(); }, done);
  }
  template <class F>
  void act(F f) {
    async::Loop::Scope scope(host.loop);
    f();
  }
  void send(std::function<void()> f) { act(f); }
  TemplateElementPtr shown(std::int64_t id) {
    const auto* e = editor->state().model().topLevelElements.find(Tsid(id));
    return e ? e->ptr : nullptr;
  }
  const CellElement* shownCell(std::int64_t id) {
    auto e = shown(id);
    return e && e->kind() == ElementKind::cell ? static_cast<const CellElement*>(e.get()) : nullptr;
  }
  ConfigureChartWidget& content() { return dialog->content(); }
  std::string step() { return content().steps().get_visible_child_name(); }
  void look(const std::string& shot) {
    // The view follows the container a turn later.
    act([&] { for (int i = 0; i < 5; ++i) host.loop.runOnce(); });
    ASSERT_TRUE(until([&] { return !content().steps().get_transition_running(); }));
    ASSERT_TRUE(ut::iterateFrames(*dialog, 3));
    ASSERT_TRUE(ut::snapshot(*dialog, ccvShot(shot)));
  }
  // The chart map of the cell as the store gives it back.
  Json storedChartMap() {
    auto stored = run([&] { return service->getMetadataByElementId(Tsid(cellId)); });
    return stored && stored->metadata ? stored->metadata->toJson() : Json();
  }

  std::shared_ptr<FakeChartDataView> view = std::make_shared<FakeChartDataView>();
  cds::DataSourceColumnPtr name = chartColumn(1, "Name", ColumnType::text);
  cds::DataSourceColumnPtr goals = chartColumn(2, "Goals", ColumnType::number);
  cds::DataSourceColumnPtr score = chartColumn(4, "Assists", ColumnType::decimalNumber);
  cds::DataSourceColumnPtr when = chartColumn(5, "When", ColumnType::date);
  cds::DataSourceColumnPtr saves = chartColumn(6, "Saves", ColumnType::number);
  std::int64_t cellId = 0;
  Gtk::Window parent;
  std::unique_ptr<ConfigureChartDialog> dialog;
  std::vector<int> responses;
};

TEST_F(ConfigureChartOnAnEditor, TheStepsWalkedByPointerAndKeysApplyOnceAndTheStoredSettingsReadBack) {
  open();
  auto& c = content();
  ASSERT_TRUE(until([&] { return c.dataViewSelector().shown() == DocumentDataViewSelector::Shown::list; }));
  EXPECT_EQ(step(), "chooseDataView");
  EXPECT_FALSE(c.primaryButton().get_sensitive());
  EXPECT_FALSE(c.backButton().get_visible());
  look("1_data_view");

  // Step 1 by pointer: the row, then Next.
  act([&] { ut::click(*c.dataViewSelector().rowAt(0)); });
  ASSERT_TRUE(until([&] { return c.primaryButton().get_sensitive(); }));
  act([&] { ut::click(c.primaryButton()); });
  ASSERT_TRUE(until([&] { return step() == "chooseChartType"; }));
  EXPECT_FALSE(c.primaryButton().get_sensitive()) << "no chart type yet";
  EXPECT_TRUE(c.backButton().get_visible());

  // Back keeps the binding; the way forward again by keys.
  act([&] { ut::click(c.backButton()); });
  ASSERT_TRUE(until([&] { return step() == "chooseDataView"; }));
  ASSERT_TRUE(until([&] { return c.primaryButton().get_sensitive(); }));
  act([&] { ut::pressKey(*dialog, GDK_KEY_Return); });
  ASSERT_TRUE(until([&] { return step() == "chooseChartType"; }));
  act([&] { ut::click(c.typeCard(ChartType::bar)); });
  ASSERT_TRUE(until([&] { return c.primaryButton().get_sensitive(); }));
  EXPECT_TRUE(c.typeCard(ChartType::bar).get_active());
  EXPECT_FALSE(c.typeCard(ChartType::pie).get_active());
  look("2_chart_type");
  act([&] { ut::pressKey(*dialog, GDK_KEY_Return); });
  ASSERT_TRUE(until([&] { return step() == "configureChart" && c.panel(); }));
  EXPECT_EQ(c.primaryButton().get_label(), "Apply");
  EXPECT_FALSE(c.primaryButton().get_sensitive()) << "a plain record with a type is not a bar record";
  EXPECT_TRUE(ut::showsText(c, "Bar Width: 5.0"));
  EXPECT_FALSE(ut::showsText(c, "Show Bar Labels")) << "stacked by default";

  // The settings: a label column, two value columns, a title.
  auto* label = dynamic_cast<Gtk::ComboBoxText*>(c.panel()->control("Label Column (X-axis)"));
  ASSERT_TRUE(label);
  act([&] { label->set_active(1); });
  ASSERT_TRUE(until([&] { return c.bloc().state().m().cellChartMetadata->kind() == CellChartMetadata::Kind::bar; }));
  EXPECT_FALSE(c.primaryButton().get_sensitive()) << "no value column yet";
  act([&] { c.panel()->titleField().set_text("Goals by player"); });
  ASSERT_TRUE(until([&] {
    auto bar = std::dynamic_pointer_cast<const BarChartMetadata>(c.bloc().state().m().cellChartMetadata);
    return bar && bar->title == "Goals by player";
  }));
  auto* typeChoice = dynamic_cast<Gtk::ComboBoxText*>(c.panel()->control("Chart Type"));
  ASSERT_TRUE(typeChoice);
  act([&] { typeChoice->set_active(static_cast<int>(BarChartType::grouped)); });
  ASSERT_TRUE(until([&] { return ut::showsText(c, "Show Bar Labels"); }));
  // The value cards, ticked.
  std::vector<Gtk::CheckButton*> checks;
  std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& w) {
    if (auto* check = dynamic_cast<Gtk::CheckButton*>(&w); check && !dynamic_cast<Gtk::RadioButton*>(&w))
      checks.push_back(check);
    if (auto* box = dynamic_cast<Gtk::Container*>(&w))
      for (auto* child : box->get_children()) collect(*child);
  };
  collect(*c.panel());
  ASSERT_EQ(checks.size(), 3u) << "Goals, Assists and Saves; the date column is offered nowhere";
  act([&] { checks[0]->set_active(true); });
  ASSERT_TRUE(until([&] { return c.primaryButton().get_sensitive(); }))
      << ChartConfigurationBloc::settingsJson(c.bloc().state().m()).dump();
  checks.clear();
  collect(*c.panel());
  act([&] { checks[1]->set_active(true); });
  ASSERT_TRUE(until([&] {
    auto bar = std::dynamic_pointer_cast<const BarChartMetadata>(c.bloc().state().m().cellChartMetadata);
    return bar && bar->valuesColumns.size() == 2;
  }));
  look("3_bar_settings");

  const auto held = std::dynamic_pointer_cast<const BarChartMetadata>(c.bloc().state().m().cellChartMetadata);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->title, "Goals by player");
  EXPECT_EQ(held->barsAppearance.barChartType, BarChartType::grouped);
  ASSERT_EQ(held->labelsColumns.size(), 1u);
  EXPECT_EQ(held->labelsColumns[0].columnPath.targetColumn().name, "Name");
  EXPECT_EQ(held->valuesColumns[0].columnPath.targetColumn().name, "Goals");
  EXPECT_EQ(held->valuesColumns[1].columnPath.targetColumn().name, "Assists");
  EXPECT_EQ(held->valuesColumns[0].color, defaultChartColorPalette()[0]);
  EXPECT_EQ(held->valuesColumns[1].color, defaultChartColorPalette()[1]);
  const auto expected = ChartConfigurationBloc::settingsJson(c.bloc().state().m());

  // Each update the editor takes shows the cell anew: the cell's versions count the updates.
  std::vector<TemplateElementPtr> versions{shown(cellId)};
  async::StreamSubscription watching;
  act([&] {
    watching = editor->stream().listen([&](const TemplateFormatState&) {
      if (auto now = shown(cellId); now != versions.back()) versions.push_back(now);
    });
    ut::click(c.primaryButton());
    ut::click(c.primaryButton());  // a second press before the dialog closes sends nothing more
  });
  ASSERT_TRUE(until([&] { return versions.size() == 2 && !responses.empty(); }))
      << versions.size() << " versions, " << responses.size() << " responses, state "
      << static_cast<int>(c.bloc().state().kind) << ", editing " << editor->state().isEditing() << " snack " << editor->state().snackbarMessage().has_value() << " meta " << (shownCell(cellId)->metadata ? shownCell(cellId)->metadata->toString() : "none");
  settle();
  act([&] { watching.cancel().ignore(); });
  EXPECT_EQ(versions.size(), 2u);
  EXPECT_EQ(responses, std::vector<int>{Gtk::RESPONSE_APPLY});
  const CellElement* cell = shownCell(cellId);
  ASSERT_TRUE(cell && cell->metadata && cell->dataViewDetails);
  EXPECT_EQ(cell->dataViewDetails->dmDataViewId, Tsid(30));
  EXPECT_EQ(*cell->metadata, JsonObject(expected));
  // The stored map reads back as the record the dialog held.
  const auto stored = storedChartMap();
  const auto readBack = CellChartMetadata::fromJson(stored);
  ASSERT_EQ(readBack->kind(), CellChartMetadata::Kind::bar);
  EXPECT_EQ(Json(readBack->toJson()).dump(), Json(held->toJson()).dump());
}

TEST_F(ConfigureChartOnAnEditor, EscapeOnAnyStepClosesWithNothingSent) {
  for (int steps : {0, 1, 2}) {
    SCOPED_TRACE(steps);
    responses.clear();
    const auto rowsBefore = storedRows();
    const auto cellBefore = shown(cellId);
    open();
    auto& c = content();
    ASSERT_TRUE(until([&] { return c.dataViewSelector().shown() == DocumentDataViewSelector::Shown::list; }));
    if (steps >= 1) {
      act([&] { c.dataViewSelector().tapItem(0); });
      ASSERT_TRUE(until([&] { return c.primaryButton().get_sensitive(); }));
      act([&] { ut::click(c.primaryButton()); });
      ASSERT_TRUE(until([&] { return step() == "chooseChartType"; }));
    }
    if (steps >= 2) {
      act([&] { ut::click(c.typeCard(ChartType::pie)); });
      ASSERT_TRUE(until([&] { return c.primaryButton().get_sensitive(); }));
      act([&] { ut::click(c.primaryButton()); });
      ASSERT_TRUE(until([&] { return step() == "configureChart" && c.panel(); }));
      EXPECT_TRUE(ut::showsText(c, "Pie chart"));
      if (steps == 2) look("3_pie_settings");
    }
    act([&] { ut::pressKey(*dialog, GDK_KEY_Escape); });
    ASSERT_TRUE(until([&] { return !responses.empty(); }));
    EXPECT_NE(responses.front(), Gtk::RESPONSE_APPLY);
    act([&] { dialog.reset(); });
    settle();
    EXPECT_EQ(shown(cellId), cellBefore) << "the editor took no update";
    EXPECT_EQ(storedRows(), rowsBefore);
    ASSERT_TRUE(shownCell(cellId));
    EXPECT_FALSE(shownCell(cellId)->dataViewDetails.has_value());
  }
}

// Rows that show only while their switch is on, and the radar's minimum of value columns.
TEST_F(ConfigureChartOnAnEditor, SettingRowsFollowTheirSwitchesAndTheRadarWarningCountsStoredColumns) {
  struct Case {
    ChartType type;
    const char* toggle;      // a switch turned over from its default
    const char* dependent;   // the row shown only while it is on
    bool shownAtFirst;
  };
  const Case cases[] = {
      {ChartType::pie, "Donut Style", "Center Radius", false},
      {ChartType::radar, "Show Fill", "Fill Opacity", true},
      {ChartType::radar, "Show Border", "Border Width", true},
      {ChartType::bar, "Show Bar Labels", "Show Bar Labels", false},  // hidden while stacked, whatever it holds
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.toggle));
    responses.clear();
    open();
    auto& c = content();
    ASSERT_TRUE(until([&] { return c.dataViewSelector().shown() == DocumentDataViewSelector::Shown::list; }));
    act([&] { c.dataViewSelector().tapItem(0); });
    ASSERT_TRUE(until([&] { return c.primaryButton().get_sensitive(); }));
    act([&] { ut::click(c.primaryButton()); });
    ASSERT_TRUE(until([&] { return step() == "chooseChartType"; }));
    act([&] { ut::click(c.typeCard(k.type)); });
    ASSERT_TRUE(until([&] { return c.primaryButton().get_sensitive(); }));
    act([&] { ut::click(c.primaryButton()); });
    ASSERT_TRUE(until([&] { return step() == "configureChart" && c.panel(); }));
    std::string shot = std::string("rows_") + k.toggle;
    std::replace(shot.begin(), shot.end(), ' ', '_');
    look(shot);
    auto* dependent = c.panel()->control(k.dependent);
    ASSERT_TRUE(dependent);
    EXPECT_EQ(dependent->is_visible(), k.shownAtFirst);
    if (k.type != ChartType::bar) {
      auto* sw = dynamic_cast<Gtk::Switch*>(c.panel()->control(k.toggle));
      ASSERT_TRUE(sw);
      const auto before = ChartConfigurationBloc::settingsJson(c.bloc().state().m());
      act([&] { sw->set_active(!sw->get_active()); });
      ASSERT_TRUE(until([&] { return dependent->is_visible() != k.shownAtFirst; }));
      // Only the switch's own field changed; the hidden row keeps its value.
      auto after = ChartConfigurationBloc::settingsJson(c.bloc().state().m());
      const char* appearance = k.type == ChartType::pie ? "pie_appearance" : "radar_appearance";
      if (before.contains(appearance)) {
        int differing = 0;
        for (auto& [key, value] : after[appearance].items()) differing += before[appearance][key] != value;
        EXPECT_EQ(differing, 1);
      }
    }
    if (k.type == ChartType::radar && std::string(k.toggle) == "Show Fill") {
      const std::string warning = "⚠ At least 3 value columns are required to draw a radar chart";
      EXPECT_TRUE(ut::showsText(c, warning));
      for (int i = 0; i < 3; ++i) {
        std::vector<Gtk::CheckButton*> checks;
        std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& w) {
          if (auto* check = dynamic_cast<Gtk::CheckButton*>(&w); check && !dynamic_cast<Gtk::RadioButton*>(&w))
            checks.push_back(check);
          if (auto* box = dynamic_cast<Gtk::Container*>(&w))
            for (auto* child : box->get_children()) collect(*child);
        };
        collect(*c.panel());
        ASSERT_EQ(checks.size(), 3u);
        act([&] { checks[i]->set_active(true); });
        ASSERT_TRUE(until([&] {
          auto radar = std::dynamic_pointer_cast<const RadarChartMetadata>(c.bloc().state().m().cellChartMetadata);
          return radar && radar->valuesColumns.size() == static_cast<std::size_t>(i + 1);
        }));
        act([&] { for (int t = 0; t < 5; ++t) host.loop.runOnce(); });
        EXPECT_EQ(ut::showsText(c, warning), i < 2) << i + 1 << " columns";
      }
      auto radar = std::dynamic_pointer_cast<const RadarChartMetadata>(c.bloc().state().m().cellChartMetadata);
      ASSERT_TRUE(radar);
      for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(radar->valuesColumns[i].color, defaultChartColorPalette()[i]);
      EXPECT_FALSE(c.primaryButton().get_sensitive()) << "no label column yet";
    }
    act([&] { ut::pressKey(*dialog, GDK_KEY_Escape); });
    ASSERT_TRUE(until([&] { return !responses.empty(); }));
    act([&] { dialog.reset(); });
  }
}

// A tap on a value column's card toggles it as its check box does, once; the check box, the colour and the name
// take their own presses.
TEST(ChartValueCardsTest, ATapAnywhereOnACardTogglesItOnce) {
  ut::initToolkit();
  auto goals = chartColumn(2, "Goals", ColumnType::number);
  auto saves = chartColumn(6, "Saves", ColumnType::number);
  std::vector<ChartColumnSelectionData> candidates;
  for (const auto& c : {goals, saves}) candidates.push_back({{c, chartColumnData(c).columnPath}, Tsid(kDvDoc)});
  const std::vector<ChartColumnWithColor> savesChosen{{candidates[1], Color(0xFF1F4FD8), std::nullopt}};
  enum class Where { cardMiddle, cardEnd, check, name };
  struct Case {
    const char* name;
    std::size_t card;
    Where where;
    std::size_t reportedCount;  // the columns of the one list reported; 99 for no report
  };
  const Case cases[] = {
      {"the middle of an unchosen card", 0, Where::cardMiddle, 2},
      {"the check box of an unchosen card", 0, Where::check, 2},
      {"the end of a chosen card", 1, Where::cardEnd, 0},
      {"the check box of a chosen card", 1, Where::check, 0},
      {"the name of a chosen card", 1, Where::name, 99},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<ChartColumnWithColor>> seen;
    Gtk::Window window;
    ChartColumnCardSelector cards(true, core::lookupCoreLocalizations(core::Locale("en")), false,
                                  [&](const std::vector<ChartColumnWithColor>& list) { seen.push_back(list); });
    cards.setColumns(candidates, savesChosen);
    window.add(cards);
    window.set_default_size(420, -1);
    window.show_all();
    ut::iterateFrames(window, 2);
    ASSERT_EQ(cards.cardCount(), 2u);
    auto& card = cards.cardAt(c.card);
    switch (c.where) {
      case Where::cardMiddle: ut::click(card, card.get_allocated_width() / 2.0, card.get_allocated_height() / 2.0); break;
      case Where::cardEnd: ut::click(card, card.get_allocated_width() - 2.0, card.get_allocated_height() / 2.0); break;
      case Where::check: ut::click(cards.checkAt(c.card)); break;
      case Where::name: ut::click(*cards.nameAt(c.card)); break;
    }
    if (c.reportedCount == 99) {
      EXPECT_TRUE(seen.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(seen.size(), 1u) << c.name;
    EXPECT_EQ(seen[0].size(), c.reportedCount) << c.name;
  }
}

// A chosen column's card stands out from the others.
TEST(ChartValueCardsTest, AChosenCardIsHighlighted) {
  ut::initToolkit();
  std::vector<ChartColumnSelectionData> candidates;
  for (const auto& c : {chartColumn(2, "Goals", ColumnType::number), chartColumn(6, "Saves", ColumnType::number)})
    candidates.push_back({{c, chartColumnData(c).columnPath}, Tsid(kDvDoc)});
  Gtk::Window window;
  ChartColumnCardSelector cards(true, core::lookupCoreLocalizations(core::Locale("en")), false,
                                [](const std::vector<ChartColumnWithColor>&) {});
  cards.setColumns(candidates, {{candidates[1], Color(0xFF1F4FD8), std::nullopt}});
  window.add(cards);
  window.set_default_size(420, -1);
  window.show_all();
  ut::iterateFrames(window, 2);
  auto ground = [&](std::size_t i) {
    const std::string shot = ::testing::TempDir() + "chart_value_card_" + std::to_string(i) + ".png";
    EXPECT_TRUE(ut::snapshot(cards.cardAt(i), shot));
    ut::PngPixels pixels(shot);
    EXPECT_TRUE(pixels.ok());
    // Inside the frame, in the card's margin before its check box.
    return pixels.at(3, cards.cardAt(i).get_allocated_height() / 2);
  };
  EXPECT_NE(ground(1), ground(0)) << "the chosen card has a ground of its own";
}

TEST(ChartPaletteEditorTest, RemovingReportsTheListWithoutThatPositionAndTheLastColourStays) {
  ut::initToolkit();
  struct Case {
    std::vector<std::uint32_t> colors;
    std::size_t removeAt;
    std::vector<std::uint32_t> reported;
  };
  const Case cases[] = {
      {{0xFF1F4FD8, 0xFF0F6CBD, 0xFF2C5F7A}, 1, {0xFF1F4FD8, 0xFF2C5F7A}},
      {{0xFF1F4FD8, 0xFF0F6CBD, 0xFF2C5F7A}, 2, {0xFF1F4FD8, 0xFF0F6CBD}},
      {{0xFF112233, 0xFF112233}, 0, {0xFF112233}},  // equal colours: a position, not a value, goes
  };
  for (const auto& k : cases) {
    std::vector<std::vector<Color>> seen;
    Gtk::Window window;
    PieColorPaletteConfigWidget palette(core::lookupCoreLocalizations(core::Locale("en")),
                                        [&](const std::vector<Color>& list) { seen.push_back(list); });
    std::vector<Color> colors;
    for (auto v : k.colors) colors.emplace_back(v);
    palette.setColors(colors);
    window.add(palette);
    window.show_all();
    ASSERT_EQ(palette.entries().size(), k.colors.size());
    ASSERT_EQ(palette.removeButtons().size(), k.colors.size());
    palette.removeButtons()[k.removeAt]->clicked();
    ASSERT_EQ(seen.size(), 1u);
    std::vector<std::uint32_t> reported;
    for (auto c : seen[0]) reported.push_back(c.value);
    EXPECT_EQ(reported, k.reported);
    // The owner's next list is what is shown: with one colour no remove button is offered.
    palette.setColors({Color(0xFF1F4FD8)});
    EXPECT_EQ(palette.entries().size(), 1u);
    EXPECT_TRUE(palette.removeButtons().empty());
    EXPECT_TRUE(palette.addButton());
  }
}

TEST(ChartPaletteEditorTest, TheAddButtonIsAnOutlinedCirclePlainInsideWithAPlusInItsMiddle) {
  ut::initToolkit();
  Gtk::Window window;
  PieColorPaletteConfigWidget palette(core::lookupCoreLocalizations(core::Locale("en")), [](const std::vector<Color>&) {});
  palette.setColors({Color(0xFF1F4FD8)});
  window.add(palette);
  window.show_all();
  ut::iterateFrames(window, 2);
  ASSERT_NE(palette.addButton(), nullptr);
  Gtk::Widget* glyph = palette.addButton()->get_child();
  ASSERT_NE(glyph, nullptr);
  const std::string shot = ::testing::TempDir() + "chart_palette_add.png";
  ASSERT_TRUE(ut::snapshot(*glyph, shot));
  ut::PngPixels pixels(shot);
  ASSERT_TRUE(pixels.ok());
  const double w = glyph->get_allocated_width(), h = glyph->get_allocated_height();
  const double cx = w / 2, cy = h / 2, r = std::min(w, h) / 2 - 1.5;
  const auto ground = pixels.at(0, 0);
  auto at = [&](double angle, double distance) {
    return pixels.at(static_cast<int>(std::lround(cx + distance * std::cos(angle))),
                     static_cast<int>(std::lround(cy - distance * std::sin(angle))));
  };
  for (double angle : {M_PI / 4, 3 * M_PI / 4, 5 * M_PI / 4, 7 * M_PI / 4}) {
    EXPECT_NE(at(angle, r), ground) << "the ring at " << angle;
    EXPECT_EQ(at(angle, r * 0.6), ground) << "inside the ring, between the arms, at " << angle;
  }
  EXPECT_NE(pixels.at(static_cast<int>(cx), static_cast<int>(cy)), ground) << "the plus";
}

}  // namespace
}  // namespace veltra::document_manager
