// The shared cell views on screen. The select cell: chips in the options' order with a "+N" badge when narrow, a
// pointer-opened menu that searches, toggles and stays open for several values, closes for one, and a mandatory
// cell told of its missing value. The check-box and date-time cells bound to cells of a real encrypted file: a tap
// reports the next value without changing the view, which follows only what the file then holds. A text cell bound
// to a unique column refuses a duplicate typed into it with a message, and nothing changes.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <tuple>

#include "data_view_fixture.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/date_time_picker.h"
#include "veltra/document_manager/document/cell_widgets.h"
#include "veltra/platform/ui/rich_text_editor.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace cwt = platform::ui::testing;
namespace cwf = dynamic_database_manager::test_support;
namespace cds = persistence::data_sources;
using persistence::DynamicValue;

const std::vector<MultipleOptionEntry> kColours{{Tsid(1), "Red"}, {Tsid(2), "Blue"}, {Tsid(3), "Green"}, {Tsid(4), "Yellow"}};

std::vector<std::string> entryLabels(const std::vector<MultipleOptionEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.value);
  return out;
}

struct CellStage {
  CellStage() {
    window.set_default_size(600, 400);
    window.add(box);
    window.show_all();
    cwt::iterateFrames(window, 2);
  }
  ~CellStage() {
    window.hide();
    cwt::drain();
  }
  void put(Gtk::Widget& w) {
    box.pack_start(w, Gtk::PACK_SHRINK);
    w.show();
    cwt::iterateFrames(window, 3);
  }
  bool toolkit = (cwt::initToolkit(), true);
  Gtk::Window window;
  Gtk::Box box{Gtk::ORIENTATION_VERTICAL, 8};
};

TEST(CellSelectViewTest, ChipsMenuSearchAndAMandatoryEmptyValue) {
  CellStage stage;
  std::vector<std::vector<std::string>> reported;
  std::vector<bool> missing;
  CellSelectOptions o;
  o.isMultiSelect = true;
  o.options = kColours;
  o.selectedIds = std::vector<Tsid>{Tsid(2), Tsid(1), Tsid(9)};
  o.onChanged = [&](std::vector<MultipleOptionEntry> e) { reported.push_back(entryLabels(e)); };
  o.size = {400, 40};
  o.isRequired = true;
  o.fieldKey = std::make_shared<FormFieldKey<std::vector<Tsid>>>();
  o.onValidationResult = [&](bool m) { missing.push_back(m); };
  CellSelectWidget cell(o);
  stage.put(cell);

  // In the options' order; an id without an option is neither shown nor reported.
  EXPECT_EQ(cell.chipTexts(), (std::vector<std::string>{"Red", "Blue"}));
  EXPECT_EQ(cell.badgeText(), "");

  cwt::click(cell, 20, 20);
  ASSERT_TRUE(cwt::iterateUntil([&] { return cell.menuOpen(); }));
  EXPECT_EQ(cell.menuHeight(), 24 + 60 * 5);
  cell.searchField().set_text("e");
  EXPECT_EQ(cell.menuRows(), (std::vector<std::pair<std::string, bool>>{{"Red", true}, {"Blue", true}, {"Green", false},
                                                                        {"Yellow", false}}));
  cell.searchField().set_text("GR");
  ASSERT_EQ(cell.menuRows().size(), 1u);
  cell.tapOption(0);
  EXPECT_TRUE(cell.menuOpen());
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported.back(), (std::vector<std::string>{"Red", "Blue", "Green"}));
  EXPECT_EQ(cell.menuRows(), (std::vector<std::pair<std::string, bool>>{{"Green", true}}));
  cwt::iterateFrames(stage.window, 3);
  const std::string menuShot = ::testing::TempDir() + "cell_select_menu.png";
  ASSERT_TRUE(cwt::snapshot(cell.menu(), menuShot));
  cell.closeMenu();
  ASSERT_TRUE(cwt::iterateUntil([&] { return !cell.menuOpen(); }));
  EXPECT_EQ(cell.searchText(), "GR");  // kept for the next opening

  // Narrow: the chips that fit and the badge with the rest.
  o.size = {150, 40};
  o.selectedIds = cell.selectedValues();
  cell.update(o);
  EXPECT_EQ(cell.chipTexts().size() + std::stoul(cell.badgeText().substr(1)), 3u);
  EXPECT_LT(cell.chipTexts().size(), 3u);
  cwt::iterateFrames(stage.window, 2);
  const std::string chipsShot = ::testing::TempDir() + "cell_select_chips.png";
  ASSERT_TRUE(cwt::snapshot(cell, chipsShot));

  // Removing every chip leaves a mandatory cell without a value.
  for (Tsid id : std::vector<Tsid>(cell.selectedValues())) cell.removeChip(id);
  EXPECT_TRUE(reported.back().empty());
  ASSERT_TRUE(cwt::iterateUntil([&] { return !missing.empty() && missing.back(); }));
  EXPECT_TRUE(o.fieldKey->isInvalid());
  EXPECT_TRUE(cell.showsHint());
  EXPECT_EQ(cell.shownText(), "Select");
}

TEST(CellSelectViewTest, OneValueAtATimeAndADisabledCellDoesNotOpen) {
  CellStage stage;
  std::vector<std::vector<std::string>> reported;
  CellSelectOptions o;
  o.options = kColours;
  o.selectedIds = std::vector<Tsid>{Tsid(3)};
  o.onChanged = [&](std::vector<MultipleOptionEntry> e) { reported.push_back(entryLabels(e)); };
  o.locale = core::Locale("pt");
  CellSelectWidget cell(o);
  stage.put(cell);
  EXPECT_EQ(cell.shownText(), "Green");
  cell.openMenu();
  ASSERT_TRUE(cwt::iterateUntil([&] { return cell.menuOpen(); }));
  EXPECT_EQ(cell.searchField().get_placeholder_text(), "Pesquisar");
  cell.tapOption(2);  // the selected one stays selected
  ASSERT_TRUE(cwt::iterateUntil([&] { return !cell.menuOpen(); }));
  EXPECT_EQ(reported.back(), std::vector<std::string>{"Green"});
  cell.openMenu();
  ASSERT_TRUE(cwt::iterateUntil([&] { return cell.menuOpen(); }));
  cell.tapOption(0);
  ASSERT_TRUE(cwt::iterateUntil([&] { return !cell.menuOpen(); }));
  EXPECT_EQ(reported.back(), std::vector<std::string>{"Red"});
  EXPECT_EQ(cell.shownText(), "Red");

  o.enabled = false;
  o.selectedIds = std::nullopt;
  cell.update(o);
  EXPECT_EQ(cell.shownText(), "Selecione");
  cwt::click(cell, 20, 20);
  cwt::iterateFrames(stage.window, 3);
  EXPECT_FALSE(cell.menuOpen());
}

class BoundCellViewTest : public cwf::DataViewTest {
 protected:
  static void SetUpTestSuite() { cwt::initToolkit(); }
  void TearDown() override {
    cwt::drain();
    settle();
    DataViewTest::TearDown();
  }
  bool until(cwt::Condition done) { return cwt::iterateWithUntil([this] { return host.loop.runOnce(); }, done); }
  void pause() { cwt::iterateUntilQuiet(host.loop, 300); }
  // The player's cell of the column, from rows the test keeps (cells hold their rows weakly).
  cds::DataViewCellPtr cellOf(Tsid column) {
    rows = run([&] { return v->getTabularRows(); });
    for (auto& row : rows)
      for (auto& cell : row->cells())
        if (cell->columnId() == column) return cell;
    return nullptr;
  }
  CellElement boundElement(CellType type, cds::DataViewCellPtr cell) {
    DataViewDetails details;
    details.dataViewCell = std::move(cell);
    return CellElement::init({.id = Tsid(950), .type = type, .dataViewDetails = details});
  }
  void write(Tsid column, DynamicValue value) {
    persistence::DynamicTableValues t;
    t[players] = {{idColumnOf(players), DynamicValue(who)}, {column, std::move(value)}};
    persistence::JoinMetadata alone{{}, {players}};
    run([&] { return rowOperations->updateRow(persistence::DynamicTableRow(t), alone); });
  }
  Tsid fit = textColumn(players, "fit", persistence::DynamicColumnType::boolean);
  Tsid born = textColumn(players, "born", persistence::DynamicColumnType::date);
  Tsid who;
  dynamic_database_manager::DynamicTableDataViewPtr v;
  std::vector<cds::DataViewTabularRowPtr> rows;
  Gtk::Window window;
};

TEST_F(BoundCellViewTest, ACheckBoxReportsTheNextValueAndShowsOnlyWhatTheFileHolds) {
  who = player("Ana", club("Benfica"), 3);
  v = view({playerName, fit});
  platform::async::Loop::Scope scope(host.loop);
  std::vector<bool> reported;
  CellCheckboxOptions o;
  o.cellElement = boundElement(CellType::boolean, cellOf(fit));
  o.onChanged = [&](bool value) { reported.push_back(value); };
  o.size = {60, 40};
  CellCheckboxWidget box(o);
  window.add(box);
  window.show_all();
  ASSERT_TRUE(until([&] { return box.get_mapped(); }));
  EXPECT_FALSE(box.value().has_value());
  EXPECT_TRUE(box.box().get_inconsistent());

  cwt::click(box);
  pause();
  ASSERT_EQ(reported, std::vector<bool>{true});
  EXPECT_FALSE(box.value().has_value());  // until the file says otherwise

  write(fit, DynamicValue(true));
  ASSERT_TRUE(until([&] { return box.value() == true; }));
  EXPECT_TRUE(box.box().get_active());
  EXPECT_FALSE(box.box().get_inconsistent());
  cwt::click(box);
  pause();
  EXPECT_EQ(reported, (std::vector<bool>{true, false}));

  // A disabled box reports nothing.
  o.enabled = false;
  box.update(o);
  cwt::click(box);
  pause();
  EXPECT_EQ(reported.size(), 2u);
}

TEST_F(BoundCellViewTest, ADateCellFollowsTheFileAndPicksWithItsPicker) {
  setenv("TZ", "UTC", 1);
  tzset();
  who = player("Ana", club("Benfica"), 3);
  v = view({playerName, born});
  platform::async::Loop::Scope scope(host.loop);
  std::vector<core::DateTime> picked;
  std::vector<bool> missing;
  CellDateTimeOptions o;
  o.cellElement = boundElement(CellType::date, cellOf(born));
  o.onChanged = [&](core::DateTime value) { picked.push_back(value); };
  o.isRequired = true;
  o.onValidationResult = [&](bool m) { missing.push_back(m); };
  CellDateTimeWidget date(o);
  date.set_size_request(200, 40);
  window.add(date);
  window.show_all();
  ASSERT_TRUE(until([&] { return date.get_mapped(); }));
  EXPECT_EQ(date.shownText(), "Select the Date");
  EXPECT_EQ(date.textKind(), "hint");

  // A date written later shows.
  write(born, DynamicValue(core::Date(2024, 3, 5)));
  ASSERT_TRUE(until([&] { return date.shownText() == "05/03/2024"; }));
  EXPECT_EQ(date.textKind(), "value");

  cwt::click(date);
  ASSERT_TRUE(until([&] { return date.pickerOpen() && date.picker(); }));
  EXPECT_FALSE(date.picker()->showsTime());
  date.picker()->pickDay(core::Date(2024, 4, 9));
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(core::pickedDateTimeOf(picked[0]).date, core::Date(2024, 4, 9));
  EXPECT_EQ(date.shownText(), "09/04/2024");
  date.togglePicker();
  ASSERT_TRUE(until([&] { return !date.pickerOpen() && !missing.empty(); }));
  EXPECT_FALSE(missing.back());
}

TEST_F(BoundCellViewTest, ANumberCellTakesDigitsByKeyAndWritesThemWhenLeft) {
  who = player("Ana", club("Benfica"), 3);
  v = view({playerName, goalsColumn});
  platform::async::Loop::Scope scope(host.loop);
  auto goals = cellOf(goalsColumn);
  auto element = boundElement(CellType::number, goals);
  element = element.copyWith({.configs = element.configs.replaceAllTextInController("3")});
  CellTextInputs inputs;
  inputs.cellElement = element;
  inputs.editController = std::make_shared<FilteredQuillController>(cellInputFormatters(CellType::number));
  inputs.editController->replaceText(0, 0, platform::ui::rich_text::InsertData(std::string("3")));
  inputs.isEditing = true;
  std::vector<std::string> errors;
  int formatting = 0;
  TextCellHost h;
  h.showError = [&](std::string m) { errors.push_back(std::move(m)); };
  h.updateFormattingConfigs = [&](Tsid, std::string, bool, std::optional<Tsid>, auto) { ++formatting; };
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL, 8);
  Gtk::Entry elsewhere;
  CellTextWidget cell(inputs, h);
  cell.set_size_request(200, 40);
  box.pack_start(cell, Gtk::PACK_SHRINK);
  box.pack_start(elsewhere, Gtk::PACK_SHRINK);
  window.add(box);
  window.show_all();
  cwt::activate(window);
  ASSERT_TRUE(until([&] { return cell.get_mapped(); }));
  cell.editor().textView().grab_focus();
  inputs.editController->updateSelection(platform::ui::rich_text::TextSelection::caret(1));
  for (guint key : {GDK_KEY_4, GDK_KEY_a, GDK_KEY_period}) cwt::pressKey(window, key);
  pause();
  std::string typed = inputs.editController->plainText();
  EXPECT_EQ(typed, "34\n");  // letters and points do not go into a number
  elsewhere.grab_focus();
  ASSERT_TRUE(until([&] { return cell.lastWrite().isCompleted() && formatting == 1; }));
  EXPECT_EQ(std::get<DynamicValue>(goals->value()), DynamicValue(std::int64_t(34)));
  EXPECT_TRUE(errors.empty());
}

// Another player's code typed by key into a unique column and the cell left: the store refuses it, the user is told
// which value and column, neither stored code changes, the document's copy of the text is not written, and the
// cell shows the code the file holds once the host takes the binding's text.
TEST_F(BoundCellViewTest, ADuplicateTypedIntoAUniqueColumnIsToldAndTheCellShowsWhatTheFileHolds) {
  persistence::DynamicColumnProperty unique(persistence::ColumnStatus::active, persistence::DynamicColumnType::text,
                                            core::currentDateTime(), Tsid(1), true, true, "code", false, players,
                                            Tsid(1));
  const Tsid code = run([&] { return service->addColumn(unique); }).id;
  const Tsid benfica = club("Benfica");
  who = addRow(players, {{playerName, DynamicValue("Ana")}, {code, DynamicValue("11")}, {clubKey, benfica}});
  const Tsid bia = addRow(players, {{playerName, DynamicValue("Bia")}, {code, DynamicValue("22")}, {clubKey, benfica}});
  v = view({playerName, code});
  auto codeOf = [&](Tsid player) {
    for (auto& row : run([&] { return v->fetchTabularRows(); }))
      if (row->rowId().find(player.toDecimal()) != std::string::npos)
        for (auto& cell : row->cells())
          if (cell->columnId() == code) return std::get<DynamicValue>(cell->value());
    return DynamicValue("no row");
  };
  platform::async::Loop::Scope scope(host.loop);
  rows = run([&] { return v->getTabularRows(); });
  cds::DataViewCellPtr anaCode;
  for (auto& row : rows)
    for (auto& cell : row->cells())
      if (cell->columnId() == code && row->rowId().find(who.toDecimal()) != std::string::npos) anaCode = cell;
  ASSERT_TRUE(anaCode);
  auto element = boundElement(CellType::text, anaCode);
  element = element.copyWith({.configs = element.configs.replaceAllTextInController("11")});
  CellTextInputs inputs;
  inputs.cellElement = element;
  inputs.editController = std::make_shared<FilteredQuillController>(cellInputFormatters(CellType::text));
  inputs.editController->replaceText(0, 0, platform::ui::rich_text::InsertData(std::string("11")));
  inputs.isEditing = true;
  std::vector<std::string> errors;
  int formatting = 0;
  std::optional<GeneralConfigs> hostConfigs;
  TextCellHost h;
  h.showError = [&](std::string m) { errors.push_back(std::move(m)); };
  h.updateFormattingConfigs = [&](Tsid, std::string, bool, std::optional<Tsid>, auto) { ++formatting; };
  h.updateConfigs = [&](Tsid, GeneralConfigs c, std::optional<Tsid>) { hostConfigs = std::move(c); };
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL, 8);
  Gtk::Entry elsewhere;
  CellTextWidget cell(inputs, h);
  cell.set_size_request(200, 40);
  box.pack_start(cell, Gtk::PACK_SHRINK);
  box.pack_start(elsewhere, Gtk::PACK_SHRINK);
  window.add(box);
  window.show_all();
  cwt::activate(window);
  ASSERT_TRUE(until([&] { return cell.get_mapped(); }));
  cell.editor().textView().grab_focus();
  inputs.editController->updateSelection(platform::ui::rich_text::TextSelection::caret(2));
  for (guint key : {GDK_KEY_BackSpace, GDK_KEY_BackSpace, GDK_KEY_2, GDK_KEY_2}) cwt::pressKey(window, key);
  pause();
  ASSERT_EQ(inputs.editController->plainText(), "22\n");
  elsewhere.grab_focus();
  ASSERT_TRUE(until([&] { return cell.lastWrite().isCompleted() && !errors.empty(); }));
  pause();
  EXPECT_EQ(errors, std::vector<std::string>{"The value \"22\" already exists in table \"Players2\", column \"code\" which "
                                             "does not allow duplicates."});
  EXPECT_EQ(codeOf(who), DynamicValue("11"));
  EXPECT_EQ(codeOf(bia), DynamicValue("22"));
  EXPECT_EQ(formatting, 0) << "the refused text was written into the document";
  EXPECT_FALSE(cell.binding().wroteToDataView());
  EXPECT_EQ(storedPlainText(cell.binding().configs().quillController), "11");

  // The host shows the cell as the binding now has it, no longer being edited.
  inputs.isEditing = false;
  inputs.cellElement = element.copyWith({.configs = hostConfigs.value_or(cell.binding().configs())});
  cell.update(inputs);
  pause();
  auto buffer = cell.editor().textView().get_buffer();
  std::string shown = buffer->get_text();
  if (!shown.empty() && shown.back() == '\n') shown.pop_back();
  EXPECT_EQ(shown, "11");
}

TEST(CellDateTimeViewTest, HostValuesUnreadableTextAndTheTimePicker) {
  setenv("TZ", "UTC", 1);
  tzset();
  CellStage stage;
  struct Case {
    const char* what;
    std::optional<core::DateTime> initial;
    std::string stored;
    bool withTime;
    std::string shown;
    std::string kind;
  };
  const auto march5 = core::toLocalDateTime({core::Date(2024, 3, 5), 14, 7});
  const std::vector<Case> cases{
      {"a date", march5, "", false, "05/03/2024", "value"},
      {"a date and time", march5, "", true, "05/03/2024 14:07", "value"},
      {"text that is no date", std::nullopt, "next week", false, "next week", "error"},
      {"blank text", std::nullopt, "  ", false, "Select the Date", "hint"},
  };
  for (const auto& c : cases) {
    CellDateTimeOptions o;
    o.initialValue = c.initial;
    o.isDateTime = c.withTime;
    auto element = CellElement::init({.id = Tsid(951), .type = c.withTime ? CellType::dateTime : CellType::date});
    o.cellElement = element.copyWith({.configs = element.configs.replaceAllTextInController(c.stored)});
    CellDateTimeWidget date(o);
    EXPECT_EQ(date.shownText(), c.shown) << c.what;
    EXPECT_EQ(date.textKind(), c.kind) << c.what;
  }
  {
    // The text is in the cell's text style, else in the theme's medium body text.
    auto fontOf = [](Gtk::Label& label) {
      PangoFontDescription* desc = pango_font_description_new();
      if (PangoAttrList* list = gtk_label_get_attributes(label.gobj())) {
        PangoAttrIterator* it = pango_attr_list_get_iterator(list);
        pango_attr_iterator_get_font(it, desc, nullptr, nullptr);
        pango_attr_iterator_destroy(it);
      }
      const char* family = pango_font_description_get_family(desc);
      auto out = std::make_tuple(std::string(family ? family : ""), pango_font_description_get_size(desc),
                                 static_cast<int>(pango_font_description_get_weight(desc)));
      pango_font_description_free(desc);
      return out;
    };
    CellDateTimeOptions styled;
    styled.initialValue = march5;
    GeneralConfigs configs;
    ElementTextStyle style;
    style.font = "Lato";
    style.size = 18;
    style.bold = true;
    configs.textStyle = style;
    styled.configs = configs;
    CellDateTimeWidget inStyle(styled);
    EXPECT_EQ(fontOf(inStyle.label()), std::make_tuple(std::string("Lato"), 18 * PANGO_SCALE, 700));
    CellDateTimeOptions plain;
    plain.initialValue = march5;
    CellDateTimeWidget inTheme(plain);
    const auto& body = core::mainTheme().textTheme.bodyMedium;
    EXPECT_EQ(fontOf(inTheme.label()),
              std::make_tuple(body.fontFamily, static_cast<int>(body.fontSize * PANGO_SCALE), body.fontWeight));
  }
  CellDateTimeOptions o;
  o.isDateTime = true;
  o.initialValue = march5;
  CellDateTimeWidget date(o);
  date.set_size_request(220, 40);
  stage.put(date);
  date.togglePicker();
  ASSERT_TRUE(cwt::iterateUntil([&] { return date.pickerOpen(); }));
  ASSERT_TRUE(date.picker()->showsTime());
  EXPECT_EQ(date.picker()->selected(), (core::PickedDateTime{core::Date(2024, 3, 5), 14, 7}));
  cwt::iterateFrames(stage.window, 3);
  EXPECT_GE(date.picker()->get_allocated_width(), 500);
}

}  // namespace
}  // namespace veltra::document_manager
