// The filters panel in a real window: conditions of every input kind added, edited and removed through pointer
// clicks and key presses.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <filesystem>

#include "../../data_sources/filters/fake_filter_services.h"
#include "veltra/core/shared/widgets/date_range_picker.h"
#include "veltra/persistence/data_sources/widgets/filters_panel/filters_panel_view.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::persistence::data_sources {
namespace {

namespace ui = platform::ui::testing;
using platform::tsid::Tsid;
using Op = ConditionalFilterExpressionOperator;

struct FiltersPanelWindow : ::testing::Test {
  static void SetUpTestSuite() { ui::initToolkit(); }

  FiltersPanelWindow() {
    std::filesystem::create_directories(kShots);
    FiltersPanelState::Params p;
    p.columns = {{Tsid(1), "Name", ColumnType::text, {}},
                 {Tsid(2), "Age", ColumnType::number, {}},
                 {Tsid(3), "Active", ColumnType::boolean, {}},
                 {Tsid(4), "Born", ColumnType::date, {}},
                 {Tsid(5), "Seen", ColumnType::dateTime, {}},
                 {Tsid(6), "Tags", ColumnType::multiSelect, {{Tsid(61), "Red"}, {Tsid(62), "Green"}, {Tsid(63), "Blue"}}},
                 {Tsid(7), "Kind", ColumnType::exclusiveSelect, {}}};
    p.filters = std::make_shared<const FiltersPanelState::List>();
    p.onFiltersChanged = [this](const FiltersPanelState::List& l) { reports.push_back(l); };
    panel = std::make_unique<FiltersPanelView>(p, lookupPersistenceModuleLocalizations(core::Locale("en")));
    window.set_default_size(900, 640);  // Popovers draw inside the window: room for the tallest editor.
    window.add(*panel);
    window.show_all();
    ui::activate(window);
    ui::iterateUntil([&] { return panel->get_allocated_width() > 100; });
    run();
  }
  // Another panel in place of the fixture's.
  void replacePanel(FiltersPanelState::Params p, std::shared_ptr<DynamicFilterResolver> resolver) {
    window.remove();
    panel = std::make_unique<FiltersPanelView>(std::move(p), lookupPersistenceModuleLocalizations(core::Locale("en")),
                                               std::move(resolver));
    window.add(*panel);
    window.show_all();
    ui::iterateUntil([&] { return panel->get_allocated_width() > 100; });
    run();
  }
  ~FiltersPanelWindow() override {
    if (panel->openMenu()) panel->openMenu()->hide();
    run();
    window.hide();
  }

  void run() {
    for (int i = 0; i < 4; ++i) {
      ui::drain();
      loop.runUntilIdle();
    }
    ui::drain();
  }
  // Pop-ups get their size a moment after they open.
  void settle(Gtk::Widget& w) {
    ui::iterateUntil([&] { return w.get_mapped() && w.get_allocated_width() > 1; }, 2000);
    // One more round of frames so the popover's own allocation and drawing are done.
    ui::iterateUntil([] { return false; }, 150);
    run();
  }
  // A popover fades out before it is gone; clicks meanwhile only end its grab.
  void waitClosed(Gtk::Popover* popover) {
    if (popover) ui::iterateUntil([&] { return !popover->is_visible(); }, 2000);
    run();
  }
  void type(Gtk::Entry& entry, const std::string& text) {
    entry.grab_focus();
    run();
    for (char c : text) {
      ui::pressKey(window, gdk_unicode_to_keyval(static_cast<guint32>(static_cast<unsigned char>(c))));
      run();
    }
  }
  FilterEditorView& addCondition(Tsid column) {
    settle(panel->addButton());
    ui::click(panel->addButton());
    run();
    settle(*panel->addMenu().get_child());
    Gtk::ListBoxRow* row = nullptr;
    for (auto* r : panel->addRows()) {
      if (r->get_name() == "dm_filters_column:" + column.toDecimal()) row = r;
    }
    EXPECT_TRUE(row) << "column " << column << " not offered";
    if (row) ui::click(*row);
    run();
    waitClosed(&panel->addMenu());
    EXPECT_TRUE(panel->state().pendingColumn() == column) << "row click not taken";
    EXPECT_TRUE(panel->openEditor());
    settle(*panel->openEditor());
    return *panel->openEditor();
  }
  // Widgets made anew after a change get their place a frame later; a click before that lands elsewhere.
  void press(Gtk::Widget& w) {
    settle(w);
    ui::click(w);
    run();
  }
  // Clicks the chip of the condition on the named column; answers whether its editor opened.
  bool openChip(const std::string& name) {
    auto& chip = *panel->chipButtons().at(chipIndex(name));
    settle(chip);
    ui::click(chip);
    run();
    if (!panel->openEditor()) return false;
    settle(*panel->openEditor());
    return true;
  }
  void confirm(FilterEditorView& editor) {
    EXPECT_TRUE(editor.confirmButton().get_sensitive());
    ui::click(editor.confirmButton());
    run();
    waitClosed(panel->openMenu());
  }
  // The last reported list's condition on the column.
  ConditionalFilterExpressionPtr reported(Tsid column) {
    if (reports.empty()) return nullptr;
    for (const auto& c : reports.back()) {
      if (c->columnId() == column) return c;
    }
    return nullptr;
  }
  bool shows(const std::string& text) {
    auto texts = panel->chipTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  std::size_t chipIndex(const std::string& prefix) {
    auto texts = panel->chipTexts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (texts[i].rfind(prefix, 0) == 0) return i;
    }
    ADD_FAILURE() << "no chip " << prefix;
    return 0;
  }
  void shoot(Gtk::Widget& w, const std::string& name) {
    settle(w);
    std::string path = std::string(kShots) + "/" + name + ".png";
    EXPECT_TRUE(ui::snapshot(w, path));
    EXPECT_GT(ui::imageStats(path).distinctColours, 2) << path;
  }

  static constexpr const char* kShots = "filters-screens";
  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  Gtk::Window window;
  std::unique_ptr<FiltersPanelView> panel;
  std::vector<FiltersPanelState::List> reports;
};

// A resolver whose editor is one entry: the typed text is the value's formula, valid once it is not empty.
class EntryResolver final : public DynamicFilterResolver {
 public:
  platform::async::Future<DynamicFilterResolverResult> resolve(std::optional<Tsid>, ValueType) override {
    return platform::async::Future<DynamicFilterResolverResult>::value(DynamicFilterResolverError{"none"});
  }
  platform::async::Stream<DynamicFilterResolverResult> watch(std::optional<Tsid>, ValueType) override {
    platform::async::StreamController<DynamicFilterResolverResult> c;
    c.close().ignore();
    return c.stream();
  }
  platform::async::Future<void> delete_(std::optional<Tsid>) override { return platform::async::Future<void>::value(); }
  platform::async::Future<std::optional<Tsid>> clone(std::optional<Tsid> id, TsidMap) override {
    return platform::async::Future<std::optional<Tsid>>::value(id);
  }
  platform::async::Future<Tsid> commitArtifactByResolverMetadata(DynamicFilterResolverMetadata m) override {
    return platform::async::Future<Tsid>::value(m.artifactCoordinateId.value_or(Tsid(9000)));
  }
  std::string localizedName(const core::Locale&) const override { return "Formula"; }
  Gtk::Widget* editor(FormulaContexts, std::optional<DynamicFilterResolverMetadata> seed,
                      EditorChanged onChanged) override {
    auto* entry = Gtk::manage(new Gtk::Entry());
    std::optional<Tsid> coordinate = seed ? seed->artifactCoordinateId : std::nullopt;
    if (seed && seed->data.contains("formula")) entry->set_text(seed->data.at("formula").get<std::string>());
    entry->signal_changed().connect([entry, coordinate, onChanged] {
      const std::string text = entry->get_text();
      onChanged(DynamicFilterResolverMetadata{"entry", Json{{"formula", text}}, !text.empty(), coordinate});
    });
    return entry;
  }
};

TEST_F(FiltersPanelWindow, EditsDynamicConditionsThroughTheResolversEditors) {
  FiltersPanelState::Params p;
  p.columns = {{Tsid(2), "Age", ColumnType::number, {}}, {Tsid(3), "Active", ColumnType::boolean, {}}};
  p.filters = std::make_shared<const FiltersPanelState::List>();
  p.allowDynamicValues = true;
  DynamicFilterResolverMetadata stored{"entry", Json{{"formula", "=A"}}, true, Tsid(77)};
  p.resolvedFilters = {{Tsid(3), ResolvedFilterConfiguration{Op::equals, stored, std::nullopt}}};
  std::vector<std::pair<Tsid, ResolvedFilterConfiguration>> resolved;
  p.onFiltersChanged = [this](const FiltersPanelState::List& l) { reports.push_back(l); };
  p.onResolvedFilterChanged = [&](Tsid column, const ResolvedFilterConfiguration& c) {
    resolved.emplace_back(column, c);
  };
  replacePanel(p, std::make_shared<EntryResolver>());
  auto entryIn = [](Gtk::Box* frame) -> Gtk::Entry* {
    auto children = frame ? frame->get_children() : std::vector<Gtk::Widget*>{};
    return children.empty() ? nullptr : dynamic_cast<Gtk::Entry*>(children.front());
  };

  // A new condition starts literal; the switch turns it dynamic with the first operator.
  auto& editor = addCondition(Tsid(2));
  ASSERT_TRUE(editor.modeSwitch());
  EXPECT_EQ(editor.modeName()->get_text(), "Formula");
  EXPECT_FALSE(editor.modeSwitch()->get_active());
  ASSERT_TRUE(editor.valueEntry());
  press(*editor.modeSwitch());
  ASSERT_TRUE(editor.modeSwitch()->get_active());
  EXPECT_EQ(editor.valueEntry(), nullptr) << "the literal input gave way";
  ASSERT_TRUE(editor.dynamicOperatorChoice());
  EXPECT_EQ(editor.dynamicOperatorChoice()->get_active_id(), "equals");
  EXPECT_GE(editor.dynamicOperatorChoice()->get_allocated_width(), FilterEditorView::kDynamicWidth);
  EXPECT_FALSE(editor.minimumLabel()->get_visible());
  EXPECT_FALSE(editor.dynamicEnd()->get_visible());
  EXPECT_GE(editor.dynamicStart()->get_allocated_width(), FilterEditorView::kDynamicWidth);
  EXPECT_FALSE(editor.confirmButton().get_sensitive());

  // Between asks for both values before it may be confirmed.
  auto* start = entryIn(editor.dynamicStart());
  ASSERT_TRUE(start);
  type(*start, "=1");
  EXPECT_TRUE(editor.confirmButton().get_sensitive());
  editor.dynamicOperatorChoice()->set_active_id("between");
  run();
  EXPECT_EQ(editor.state().selectedOperator(), Op::between);
  EXPECT_TRUE(editor.minimumLabel()->get_visible());
  EXPECT_EQ(editor.minimumLabel()->get_text(), "Minimum");
  EXPECT_TRUE(editor.maximumLabel()->get_visible());
  EXPECT_EQ(editor.maximumLabel()->get_text(), "Maximum");
  EXPECT_EQ(editor.dynamicStart()->get_name(), "dynamic-between-start");
  ASSERT_TRUE(editor.dynamicEnd()->get_visible());
  EXPECT_EQ(editor.dynamicEnd()->get_name(), "dynamic-between-end");
  EXPECT_EQ(entryIn(editor.dynamicStart()), start) << "the start editor keeps what was typed";
  EXPECT_FALSE(editor.confirmButton().get_sensitive());
  auto* end = entryIn(editor.dynamicEnd());
  ASSERT_TRUE(end);
  type(*end, "=9");
  EXPECT_TRUE(editor.confirmButton().get_sensitive());
  shoot(*panel->openEditor(), "editor-dynamic-between");
  confirm(editor);
  ASSERT_EQ(resolved.size(), 1u);
  EXPECT_EQ(resolved[0].first, Tsid(2));
  EXPECT_EQ(resolved[0].second.operator_, Op::between);
  EXPECT_EQ(resolved[0].second.metadata.data.at("formula"), "=1");
  ASSERT_TRUE(resolved[0].second.endMetadata);
  EXPECT_EQ(resolved[0].second.endMetadata->data.at("formula"), "=9");

  // A stored dynamic filter opens in its mode, seeded, and is edited there; one operator offers no choice.
  ASSERT_TRUE(openChip("Active"));
  auto& chip = *panel->openEditor();
  EXPECT_TRUE(chip.modeSwitch()->get_active());
  EXPECT_EQ(chip.dynamicOperatorChoice(), nullptr);
  auto* seeded = entryIn(chip.dynamicStart());
  ASSERT_TRUE(seeded);
  EXPECT_EQ(seeded->get_text(), "=A");
  EXPECT_TRUE(chip.confirmButton().get_sensitive()) << "the stored value is valid as it is";
  type(*seeded, "=B");  // the focused entry's text is selected: typing replaces it
  shoot(*panel->openEditor(), "editor-dynamic-stored");
  confirm(chip);
  ASSERT_EQ(resolved.size(), 2u);
  EXPECT_EQ(resolved[1].first, Tsid(3));
  EXPECT_EQ(resolved[1].second.metadata.data.at("formula"), "=B");
  EXPECT_EQ(resolved[1].second.metadata.artifactCoordinateId, Tsid(77)) << "the stored artifact is updated";
  EXPECT_FALSE(resolved[1].second.endMetadata);

  // Off again: the literal input is back, with nothing to confirm.
  ASSERT_TRUE(openChip("Active"));
  auto& back = *panel->openEditor();
  press(*back.modeSwitch());
  EXPECT_FALSE(back.modeSwitch()->get_active());
  EXPECT_EQ(back.dynamicStart(), nullptr);
  ASSERT_TRUE(back.trueButton());
  EXPECT_FALSE(back.confirmButton().get_sensitive());
}

// Operators are named in the application's language, not the panel's; the panel's own texts stay in its language.
TEST_F(FiltersPanelWindow, OperatorsAreNamedInTheApplicationsLanguageOnAnEnglishPanel) {
  auto services = std::make_shared<platform::locator::Locator>();
  services->registerSingleton<core::AppConfigurations>(
      std::make_shared<testing::ApplicationLocale>(core::Locale("pt", "PT")));
  FilterValueServices::install(services);
  struct Uninstall {
    ~Uninstall() { FilterValueServices::uninstall(); }
  } uninstall;
  FiltersPanelState::Params p;
  p.columns = {{Tsid(2), "Age", ColumnType::number, {}}, {Tsid(8), "Height", ColumnType::number, {}}};
  p.filters = std::make_shared<const FiltersPanelState::List>();
  p.allowDynamicValues = true;
  p.onFiltersChanged = [this](const FiltersPanelState::List& l) { reports.push_back(l); };
  replacePanel(p, std::make_shared<EntryResolver>());

  auto& number = addCondition(Tsid(2));
  ASSERT_NE(number.operatorChoice()->get_entry(), nullptr);
  type(*number.operatorChoice()->get_entry(), "maior ou igual");
  EXPECT_EQ(number.operatorChoice()->get_active_id(), "greaterOrEqualsThan");
  type(*number.valueEntry(), "5");
  EXPECT_EQ(number.confirmButton().get_label(), "Confirm");
  confirm(number);
  EXPECT_TRUE(shows("Age: maior ou igual 5.0"));

  auto& dynamic = addCondition(Tsid(8));
  press(*dynamic.modeSwitch());
  ASSERT_TRUE(dynamic.dynamicOperatorChoice());
  EXPECT_EQ(dynamic.dynamicOperatorChoice()->get_active_id(), "equals");
  EXPECT_EQ(dynamic.dynamicOperatorChoice()->get_active_text(), "Igual a");
  panel->openMenu()->hide();
  run();
}

TEST_F(FiltersPanelWindow, AddsEditsAndRemovesAConditionOfEveryInputKind) {
  // The add menu offers the editable kinds only.
  ui::click(panel->addButton());
  run();
  settle(*panel->addMenu().get_child());
  EXPECT_EQ(panel->addRows().size(), 6u);
  shoot(*panel->addMenu().get_child(), "add-menu");
  type(panel->addSearch(), "ge");
  EXPECT_EQ(panel->addRows().size(), 1u);
  panel->addMenu().popdown();
  waitClosed(&panel->addMenu());

  // Text.
  auto& text = addCondition(Tsid(1));
  EXPECT_FALSE(text.confirmButton().get_sensitive());
  type(*text.textEntry(), "ann");
  shoot(*panel->openEditor(), "editor-text");
  confirm(text);
  ASSERT_TRUE(reported(Tsid(1)));
  EXPECT_EQ(reported(Tsid(1))->operator_(), Op::like);
  EXPECT_TRUE(shows("Name: ann"));

  // Number: operator, then the value typed.
  auto& number = addCondition(Tsid(2));
  ASSERT_NE(number.operatorChoice()->get_entry(), nullptr) << "the operator can be typed";
  type(*number.operatorChoice()->get_entry(), "greater than");
  EXPECT_EQ(number.operatorChoice()->get_active_id(), "greaterThan");
  type(*number.valueEntry(), "5");
  shoot(*panel->openEditor(), "editor-number");
  confirm(number);
  ASSERT_TRUE(reported(Tsid(2)));
  EXPECT_TRUE(shows("Age: greater than 5.0"));

  // Boolean.
  auto& boolean = addCondition(Tsid(3));
  EXPECT_NE(dynamic_cast<Gtk::RadioButton*>(boolean.trueButton()), nullptr) << "radio options";
  press(*boolean.trueButton());
  EXPECT_TRUE(boolean.trueButton()->get_active());
  press(*boolean.trueButton());
  EXPECT_FALSE(boolean.trueButton()->get_active()) << "the chosen option chosen again is unselected";
  EXPECT_FALSE(boolean.falseButton()->get_active());
  EXPECT_FALSE(boolean.confirmButton().get_sensitive());
  press(*boolean.trueButton());
  shoot(*panel->openEditor(), "editor-boolean");
  confirm(boolean);
  EXPECT_TRUE(shows("Active: equals True"));

  // Date typed in the "From" field: that day alone.
  auto& date = addCondition(Tsid(4));
  auto expected = [](Gtk::Widget* field) { return field->get_style_context()->has_class("filter-expected-field"); };
  EXPECT_TRUE(expected(date.fromField()));
  EXPECT_FALSE(expected(date.toField()));
  EXPECT_FALSE(date.fromPrefix()->get_visible());
  type(*date.fromEntry(), "01/02/2024");
  EXPECT_TRUE(date.fromPrefix()->get_visible());
  EXPECT_EQ(date.fromPrefix()->get_text(), "From: ");
  EXPECT_FALSE(date.toPrefix()->get_visible());
  EXPECT_FALSE(expected(date.fromField()));
  EXPECT_TRUE(expected(date.toField())) << "the end is the field to fill next";
  shoot(*panel->openEditor(), "editor-date");
  confirm(date);
  EXPECT_TRUE(shows("Born: 01/02/2024 to 01/02/2024"));

  // Date and time picked in the calendar: the whole day.
  auto& seen = addCondition(Tsid(5));
  auto* cell = seen.calendar()->dayCells().at(9);
  press(*static_cast<Gtk::Widget*>(cell));
  EXPECT_EQ(seen.startTime()->shownText(), "00:00");
  EXPECT_EQ(seen.endTime()->shownText(), "23:50");
  press(*seen.startTime());
  EXPECT_TRUE(seen.startTime()->list().get_visible());
  settle(seen.startTime()->list());
  EXPECT_EQ(seen.startTime()->list().get_child()->get_allocated_height(), FilterTimeChoice::kListHeight);
  shoot(seen.startTime()->list(), "editor-time-list");
  seen.startTime()->choose(6);
  run();
  EXPECT_EQ(seen.startTime()->shownText(), "01:00");
  shoot(*panel->openEditor(), "editor-date-time");
  confirm(seen);
  ASSERT_TRUE(reported(Tsid(5)));
  std::string day = formatFilterDate(core::Date::fromDateTime(
      static_cast<const LiteralFilterValue&>(*std::static_pointer_cast<const RangeFilterValue>(reported(Tsid(5))->value())->start())
          .value()
          .dateTime(),
      core::DateTimeZone::local));
  EXPECT_TRUE(shows("Seen: " + day + " 01:00 to " + day + " 23:59")) << panel->chipTexts().back();

  // Options: two ticked.
  auto& tags = addCondition(Tsid(6));
  press(*tags.optionChecks().at(0));
  press(*tags.optionChecks().at(2));
  EXPECT_EQ(tags.confirmButton().get_label(), "Confirm (2)");
  shoot(*panel->openEditor(), "editor-options");
  confirm(tags);
  EXPECT_TRUE(shows("Tags: Red, +1"));
  EXPECT_EQ(reports.back().size(), 6u);
  shoot(window, "panel");
  // A tall window leaves room below the chips; they keep their height and the add button its width.
  for (auto* chip : panel->chipButtons()) EXPECT_LT(chip->get_allocated_height(), 2 * FiltersPanelView::kChipHeight);
  EXPECT_LT(panel->addButton().get_allocated_width(), 200);

  // Editing the number: the field shows the stored 5.0; a new value replaces the condition in place.
  ASSERT_TRUE(openChip("Age"));
  auto& edit = *panel->openEditor();
  EXPECT_EQ(edit.valueEntry()->get_text(), "5.0");
  type(*edit.valueEntry(), "7");
  confirm(edit);
  EXPECT_TRUE(shows("Age: greater than 7.0"));
  EXPECT_EQ(reports.back().at(1)->columnId(), Tsid(2)) << "the edited condition keeps its place";

  // Editing the boolean: False instead of True.
  ASSERT_TRUE(openChip("Active"));
  auto& flip = *panel->openEditor();
  press(*flip.falseButton());
  confirm(flip);
  EXPECT_TRUE(shows("Active: equals False"));

  // Removing conditions of each kind.
  for (const char* name : {"Name", "Age", "Active", "Born", "Seen", "Tags"}) {
    SCOPED_TRACE(name);
    std::size_t before = reports.back().size();
    auto& remove = *panel->chipRemoveButtons().at(chipIndex(name));
    settle(remove);
    ui::click(remove);
    run();
    EXPECT_EQ(reports.back().size(), before - 1);
  }
  EXPECT_TRUE(reports.back().empty());
  ui::click(panel->addButton());
  run();
  EXPECT_EQ(panel->addRows().size(), 6u) << "removed columns are offered again";
}

}  // namespace
}  // namespace veltra::persistence::data_sources
