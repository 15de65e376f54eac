// Typing into text boxes on a real working area over an editor on a real encrypted file: a double-click opens the
// box's editor on the shared controller, typing (a space too) and Ctrl+B reach the controller, and leaving stores
// the delta once, as one undo step; a number cell takes digits only; the idle box draws the stored text; a paste
// past the stored bound is refused.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "../template_format_editor_fixture.h"
#include "veltra/document_manager/document/cell_views.h"
#include "veltra/document_manager/document/cell_widgets.h"
#include "veltra/document_manager/free_document/bloc/template_format_events.h"
#include "veltra/document_manager/free_document/working_area/cell_name_view.h"
#include "veltra/dynamic_database_manager/data_source/option_enrichment.h"
#include "veltra/persistence/data_sources/cell_values.h"
#include "veltra/document_manager/free_document/working_area/text_box_view.h"
#include "veltra/document_manager/free_document/working_area/working_area.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"
#include "veltra/platform/ui/rich_text_editor.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager::working_area {
namespace {

namespace tbt = platform::ui::testing;
using namespace editor_testing;
using persistence::testing::DaoTest;

const Tsid kTextBox(201), kNumberBox(202), kDateBox(203);

class TextBoxWindow : public DaoTest {
 protected:
  static void SetUpTestSuite() { tbt::initToolkit(); }
  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }

  TextBoxWindow() {
    references = testing::localReferences(host, locator, kFixtureUser);
    service = testing::testFreeDocumentService(host, locator, references,
                                               [this] { return Future<Tsid>::value(Tsid(++lastId)); });
    auto number = CellElement::init({.containerId = Tsid(kFixtureRoot), .id = kNumberBox,
                                     .rect = Rect::fromLTWH(100, 260, 200, 50), .type = CellType::number});
    number = number.copyWith({.configs = number.configs.replaceAllTextInController("")});
    auto date = CellElement::init({.containerId = Tsid(kFixtureRoot), .id = kDateBox,
                                   .rect = Rect::fromLTWH(400, 100, 160, 40), .type = CellType::date});
    date = date.copyWith({.configs = date.configs.replaceAllTextInController("05/03/2024")});
    model = storeFixtureTemplate([this](auto f) { return run(f); }, service, {true},
                                 {fixtureCell(kTextBox.toLong(), Rect::fromLTWH(100, 100, 240, 60), 0), number, date});
  }

  void SetUp() override {
    DaoTest::SetUp();
    editor = std::make_unique<FixtureEditor>(documents, service, TemplateFormatBloc::ConfirmContentTypeClear{}, nullptr,
                                             locale, permitted);
    editor->add<ShowFixtureModel>(model);
    ASSERT_TRUE(until([&] { return editor->state().isFormatting(); }));
    area = std::make_unique<WorkingArea>(*editor);
    window.set_default_size(900, 700);
    window.add(*area);
    window.show_all();
    tbt::activate(window);
    ASSERT_TRUE(until([&] { return canvas().get_allocated_width() > 800 && canvas().contentRectOf(kTextBox); }));
    tbt::iterateFrames(window, 3);
  }
  void TearDown() override {
    window.remove();
    area.reset();
    tbt::drain();
    if (editor) inWindow(host, all(), [&] { return editor->close(); });
    editor.reset();
    DaoTest::TearDown();
  }

  ScrollableArea& canvas() { return area->scrollableArea(); }
  bool until(tbt::Condition done) { return tbt::iterateWithUntil([this] { return host.loop.runOnce(); }, done); }
  void settle() {
    tbt::iterateUntilQuiet(host.loop, 400);
  }
  void clickAt(Tsid id, double dx, double dy) {
    const Rect r = *canvas().contentRectOf(id);
    tbt::click(canvas().layout(), r.left + dx - canvas().get_hadjustment()->get_value(),
               r.top + dy - canvas().get_vadjustment()->get_value());
  }
  // Two presses close in time and place: the canvas's double-click.
  void doubleClick(Tsid id) {
    clickAt(id, 20, 20);
    clickAt(id, 20, 20);
    settle();
  }
  void type(const std::vector<guint>& keys, GdkModifierType modifiers = GdkModifierType(0)) {
    for (guint k : keys) tbt::pressKey(window, k, modifiers);
    settle();
  }
  std::string shownText(Tsid id) {
    return editor->state().model().topLevelElements.find(id)->ptr->configs.quillController.value_or("");
  }
  std::string storedConfig(Tsid id) {
    return testing::storedValueText(
        sql("SELECT config FROM document_manager__free_doc_elements WHERE id = " + id.toDecimal()).rows.at(0).values.at(0));
  }
  std::size_t entries() { return documents->changeStack().undoQueue().size(); }
  void shot(const std::string& name) {
    const std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/working-area";
    std::filesystem::create_directories(dir);
    tbt::iterateFrames(window, 3);
    EXPECT_TRUE(tbt::snapshot(window, dir + "/" + name + ".png"));
  }

  platform::async::Loop::Scope scope{host.loop};
  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<FreeDocumentServicePrivate> service;
  std::shared_ptr<DocumentService> documents = std::make_shared<DocumentService>();
  std::shared_ptr<const FormatBlocModel> model;
  std::unique_ptr<FixtureEditor> editor;
  std::unique_ptr<WorkingArea> area;
  Gtk::Window window;
  std::int64_t lastId = 6000;
  std::optional<core::Locale> locale;  // the editor's; set before SetUp
  // What the user may do with the document; none: everything. Set before SetUp.
  std::function<Future<bool>(Tsid, persistence::ArtifactPermissionType)> permitted;
};

class PortugueseTextBoxWindow : public TextBoxWindow {
 protected:
  PortugueseTextBoxWindow() { locale = core::Locale("pt", "PT"); }
};

// A template's page with a column label standing on it: the label of a data view's column, bound to it.
class LabelTextBoxWindow : public TextBoxWindow {
 protected:
  LabelTextBoxWindow() {
    // The DM data view the label's column belongs to, stored, as the label's row refers to it.
    storeSquadDataView([this](auto&& access) { return run(access); }, *service, *references);
    CellElement label = CellElement::init({.containerId = Tsid(kFixtureRoot), .id = kLabelBox,
                                           .rect = Rect::fromLTWH(400, 420, 160, 40),
                                           .configs = GeneralConfigs::dataRowLabel("Name")});
    label = label.copyWith({.dataViewDetails = DataViewDetails{.dmDataViewId = Tsid(30), .dataViewColumnId = Tsid(110),
                                                               .isHeader = true}});
    EXPECT_TRUE(run([&] { return service->createCellElement(label, false); }).has_value());
    model = std::make_shared<const FormatBlocModel>(model->addTemplateElement(std::make_shared<const CellElement>(label)));
  }
  static inline const Tsid kLabelBox{204};
};

TEST_F(LabelTextBoxWindow, AColumnLabelOnThePageIsTypedIntoAndStoredAsTheUsersOwnLabel) {
  ASSERT_TRUE(until([&] { return canvas().contentRectOf(kLabelBox).has_value(); }));
  doubleClick(kLabelBox);
  ASSERT_TRUE(until([&] { return canvas().textBox() != nullptr; }));
  EXPECT_EQ(canvas().textBox()->element(), kLabelBox);
  ASSERT_TRUE(until([&] { return canvas().textBox()->editor().textView().has_focus(); }));
  EXPECT_EQ(area->controller().plainText(), "Name\n");
  type({GDK_KEY_P, GDK_KEY_l, GDK_KEY_a, GDK_KEY_y, GDK_KEY_e, GDK_KEY_r});
  shot("column-label-typed");
  // Leaving it stores the text as the label's own, marked as the user's.
  clickAt(kTextBox, 30, 20);
  ASSERT_TRUE(until([&] { return shownText(kLabelBox).find("Player") != std::string::npos; }));
  settle();
  const auto* label = static_cast<const CellElement*>(editor->state().model().topLevelElements.find(kLabelBox)->ptr.get());
  EXPECT_TRUE(label->overridden);
  EXPECT_NE(storedConfig(kLabelBox).find("Player"), std::string::npos);
}

TEST_F(TextBoxWindow, TypingAndBoldReachTheStoredDeltaOnceWhenLeaving) {
  shot("text-box-idle-before");
  EXPECT_EQ(canvas().textBox(), nullptr);
  doubleClick(kTextBox);
  ASSERT_TRUE(until([&] { return canvas().textBox() != nullptr; }));
  EXPECT_EQ(editor->state().doubleTappedElementId(), kTextBox);
  auto& controller = area->controller();
  // The box opens with all its text selected and the focus in it.
  ASSERT_TRUE(until([&] { return canvas().textBox()->editor().textView().has_focus(); }));
  EXPECT_EQ(controller.plainText(), "Texto\n");
  EXPECT_EQ(controller.selection(), (platform::ui::rich_text::TextSelection{0, 5}));
  EXPECT_TRUE(canvas().textBox()->editor().textView().get_input_hints() & Gtk::INPUT_HINT_UPPERCASE_SENTENCES)
      << "a keyboard that capitalises offers a capital at each sentence";

  const auto before = entries();
  type({GDK_KEY_H, GDK_KEY_i, GDK_KEY_space, GDK_KEY_y, GDK_KEY_o});
  EXPECT_EQ(controller.plainText(), "Hi yo\n");
  // Backspace at the very start does nothing.
  controller.updateSelection(platform::ui::rich_text::TextSelection::caret(0));
  type({GDK_KEY_BackSpace});
  EXPECT_EQ(controller.plainText(), "Hi yo\n");
  // Ctrl+B styles the selection through the shared controller.
  controller.updateSelection({0, 2});
  type({GDK_KEY_b}, GDK_CONTROL_MASK);
  EXPECT_EQ(controller.styleAt(1).value("bold", false), true);
  EXPECT_EQ(controller.document().ops().front().text, "Hi");
  shot("text-box-editing");
  // Nothing is stored while typing.
  EXPECT_EQ(entries(), before);
  EXPECT_EQ(shownText(kTextBox).find("Hi yo"), std::string::npos);

  // Clicking the other box leaves this one: its text is stored once, as one step.
  clickAt(kNumberBox, 30, 20);
  ASSERT_TRUE(until([&] { return shownText(kTextBox).find("yo") != std::string::npos; }));
  settle();
  EXPECT_EQ(canvas().textBox(), nullptr);
  EXPECT_EQ(entries(), before + 1);
  const auto stored = platform::ui::rich_text::Delta::parse(shownText(kTextBox));
  ASSERT_GE(stored.ops().size(), 2u);
  EXPECT_EQ(stored.ops()[0].text, "Hi");
  EXPECT_EQ(stored.ops()[0].attributes.value("bold", false), true);
  EXPECT_EQ(stored.plainText(), "Hi yo\n");
  EXPECT_NE(storedConfig(kTextBox).find("Hi"), std::string::npos);
  EXPECT_NE(storedConfig(kTextBox).find("yo"), std::string::npos);
  shot("text-box-idle-after");

  // Opening and leaving it again without typing stores nothing.
  doubleClick(kTextBox);
  ASSERT_TRUE(until([&] { return canvas().textBox() != nullptr; }));
  settle();
  clickAt(kNumberBox, 30, 20);
  settle();
  EXPECT_EQ(canvas().textBox(), nullptr);
  EXPECT_EQ(entries(), before + 1);

  // The step undoes as one.
  documents->requestUndo();
  ASSERT_TRUE(until([&] { return shownText(kTextBox).find("yo") == std::string::npos; }));
  EXPECT_NE(shownText(kTextBox).find("Texto"), std::string::npos);
}

// A text typed past the box's height stays inside the box while it is typed: nothing of it is drawn below the box,
// and the line being typed shows at the box's bottom rather than running out of it.
TEST_F(TextBoxWindow, ATextTallerThanItsBoxStaysInsideTheBoxWhileTyped) {
  doubleClick(kTextBox);
  ASSERT_TRUE(until([&] { return canvas().textBox() && canvas().textBox()->editor().textView().has_focus(); }));
  for (int line = 0; line < 8; ++line) {
    for (char c : std::string("Line ") + std::to_string(line)) tbt::pressKey(window, gdk_unicode_to_keyval(c));
    if (line < 7) tbt::pressKey(window, GDK_KEY_Return);
  }
  settle();
  ASSERT_EQ(area->controller().plainText().substr(0, 7), "Line 0\n");
  ASSERT_NE(area->controller().plainText().find("Line 7"), std::string::npos);
  // The box in the window's pixels.
  const Rect r = *canvas().contentRectOf(kTextBox);
  int left = 0, top = 0;
  canvas().layout().translate_coordinates(window, static_cast<int>(std::lround(r.left - canvas().get_hadjustment()->get_value())),
                                          static_cast<int>(std::lround(r.top - canvas().get_vadjustment()->get_value())),
                                          left, top);
  const int width = static_cast<int>(std::lround(r.width())), height = static_cast<int>(std::lround(r.height()));
  const std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/working-area";
  shot("text-box-typed-past-its-height");
  const tbt::PngPixels pixels(dir + "/text-box-typed-past-its-height.png");
  ASSERT_TRUE(pixels.ok());
  auto inkIn = [&](int x0, int y0, int x1, int y1) {
    int ink = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (tbt::contrastRatio(pixels.at(x, y), 0xFFFFFF) > 3) ++ink;
    return ink;
  };
  // Below the box (past its selection frame's handles) down to the number cell: the page's own white.
  EXPECT_EQ(inkIn(left + 10, top + height + 12, left + width - 10, top + height + 80), 0) << "text runs below the box";
  // The last line typed is in the box's lower half.
  EXPECT_GT(inkIn(left + 4, top + height / 2, left + width - 4, top + height - 2), 20) << "the caret's line is not shown";
}

TEST_F(TextBoxWindow, ANumberCellTakesDigitsOnlyAndShowsItsValue) {
  doubleClick(kNumberBox);
  ASSERT_TRUE(until([&] { return canvas().textBox() && canvas().textBox()->editor().textView().has_focus(); }));
  type({GDK_KEY_1, GDK_KEY_2, GDK_KEY_a, GDK_KEY_space, GDK_KEY_3});
  EXPECT_EQ(area->controller().plainText(), "123\n");
  // Tab leaves the box rather than typing a tab.
  type({GDK_KEY_Tab});
  ASSERT_TRUE(until([&] { return shownText(kNumberBox).find("123") != std::string::npos; }));
  clickAt(kTextBox, 30, 20);
  ASSERT_TRUE(until([&] { return canvas().textBox() == nullptr && editor->state().selectedElementIds() ==
                                                                   std::vector<Tsid>{kTextBox}; }));
  EXPECT_EQ(platform::ui::rich_text::Delta::parse(shownText(kNumberBox)).plainText(), "123\n");
  // The shared controller no longer filters once no number cell is typed into.
  area->controller().replaceText(0, 0, std::string("ab"));
  EXPECT_EQ(area->controller().plainText().substr(0, 2), "ab");
  shot("number-cell-idle");
}

TEST_F(TextBoxWindow, ADateCellOpensTheCalendarOnItsDayAndAPickIsStored) {
  doubleClick(kDateBox);
  ASSERT_TRUE(until([&] { return canvas().datePicker() != nullptr; }));
  EXPECT_EQ(canvas().textBox(), nullptr);
  EXPECT_EQ(area->overlayHost().openPopups(), 1u);
  EXPECT_EQ(canvas().datePicker()->selected().date, core::Date(2024, 3, 5));
  shot("date-cell-calendar");
  const auto before = entries();
  canvas().datePicker()->pickDay(core::Date(2024, 3, 9));
  ASSERT_TRUE(until([&] { return shownText(kDateBox).find("09/03/2024") != std::string::npos; }));
  EXPECT_EQ(entries(), before + 1);
  EXPECT_NE(storedConfig(kDateBox).find("09/03/2024"), std::string::npos);
  // Selecting another element closes it.
  clickAt(kTextBox, 30, 20);
  ASSERT_TRUE(until([&] { return canvas().datePicker() == nullptr; }));
  settle();
  EXPECT_EQ(area->overlayHost().openPopups(), 0u);
}

// An element taken out of the document while its editor is open (another device removed it): the editor closes
// without writing into what is gone, and the editor reports nothing.
TEST_F(TextBoxWindow, AnElementLeavingTheDocumentClosesItsEditorWithoutWriting) {
  std::vector<std::string> messages;
  auto watch = editor->stream().listen([&](TemplateFormatState s) {
    if (s.isEditing() && s.snackbarMessage()) messages.push_back(s.snackbarMessage()->text);
  });
  struct Case {
    const char* name;
    Tsid element;
    bool typed;  // text typed into the box; else the calendar is open
  };
  for (const Case& c : {Case{"a text box typed into", kTextBox, true}, Case{"a date cell's calendar", kDateBox, false}}) {
    SCOPED_TRACE(c.name);
    editor->add<ShowFixtureModel>(model);
    ASSERT_TRUE(until([&] { return canvas().contentRectOf(c.element).has_value(); }));
    tbt::iterateFrames(window, 2);
    const std::string storedBefore = storedConfig(c.element);
    const auto before = entries();
    doubleClick(c.element);
    if (c.typed) {
      ASSERT_TRUE(until([&] { return canvas().textBox() && canvas().textBox()->editor().textView().has_focus(); }));
      type({GDK_KEY_G, GDK_KEY_o, GDK_KEY_n, GDK_KEY_e});
      ASSERT_EQ(area->controller().plainText(), "Gone\n");
    } else {
      ASSERT_TRUE(until([&] { return canvas().datePicker() != nullptr; }));
    }
    editor->add<ShowFixtureModel>(
        std::make_shared<const FormatBlocModel>(model->deleteTemplateElementsFromRootContainer({c.element})));
    ASSERT_TRUE(until([&] { return !canvas().contentRectOf(c.element); }));
    settle();
    EXPECT_EQ(canvas().textBox(), nullptr);
    EXPECT_EQ(canvas().datePicker(), nullptr);
    EXPECT_EQ(area->overlayHost().openPopups(), 0u);
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(storedConfig(c.element), storedBefore);
    EXPECT_EQ(storedConfig(c.element).find("Gone"), std::string::npos);
    EXPECT_TRUE(messages.empty()) << messages.front();
    // The canvas goes on taking input: the other boxes still open.
    doubleClick(kNumberBox);
    ASSERT_TRUE(until([&] { return canvas().textBox() != nullptr; }));
    clickAt(kTextBox == c.element ? kDateBox : kTextBox, 30, 20);
    settle();
  }
  watch.cancel().ignore();
}

TEST(StaticCellName, ShowsTheReferenceNameAndHandsBackOnlyATrimmedNonEmptyName) {
  tbt::initToolkit();
  struct Case {
    const char* name;
    std::optional<std::string> referenceName;
    std::string typed;  // empty: cancel
    bool confirm;
    std::string shownBefore;
    std::vector<std::string> handedBack;
    std::string shownAfter;
  };
  const std::string long76(76, 'n');
  const std::vector<Case> cases = {
      {"no name yet, renamed", std::nullopt, "  total  ", true, "Text", {"total"}, "total"},
      {"a blank name reads as none", std::string("  "), "x", true, "Text", {"x"}, "x"},
      {"markup and quotes stay text", std::string("<b>a</b> & 'q' \\"), "<b>a</b> & 'q' \\", true,
       "<b>a</b> & 'q' \\", {"<b>a</b> & 'q' \\"}, "<b>a</b> & 'q' \\"},
      {"blanks hand back nothing", std::string("kept"), "   ", true, "kept", {}, "kept"},
      {"cancel hands back nothing", std::string("kept"), "other", false, "kept", {}, "kept"},
      {"76 characters keep 75", std::nullopt, long76, true, "Text", {std::string(75, 'n')}, std::string(75, 'n')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CellElement cell = CellElement::init({.id = Tsid(9)});
    cell.referenceName = c.referenceName;
    std::vector<std::string> handed;
    Gtk::Window w;
    StaticCellNameWidget view(cell, [&](const std::string& n) { handed.push_back(n); });
    w.add(view);
    w.show_all();
    tbt::drain();
    EXPECT_EQ(view.shownName(), c.shownBefore);
    tbt::click(view.editButton());
    ASSERT_TRUE(view.editing());
    tbt::iterateFrames(w, 2);
    view.nameField()->entry().set_text(c.typed);
    if (c.confirm) tbt::click(view.nameField()->confirmButton());
    else tbt::click(view.nameField()->cancelButton());
    ASSERT_TRUE(tbt::iterateUntil([&] { return !view.editing(); }));
    EXPECT_EQ(handed, c.handedBack);
    EXPECT_EQ(view.shownName(), c.shownAfter);
    w.remove();
  }
}

// The chip names an unnamed box and offers its rename in the user's language.
TEST(StaticCellName, TheChipSpeaksTheUsersLanguage) {
  tbt::initToolkit();
  const CellElement cell = CellElement::init({.id = Tsid(9)});
  for (const auto& [portuguese, name, edit] : {std::tuple{false, "Text", "Edit"}, std::tuple{true, "Texto", "Editar"}}) {
    StaticCellNameWidget view(cell, [](const std::string&) {}, {}, portuguese);
    EXPECT_EQ(view.shownName(), name);
    EXPECT_EQ(std::string(view.editButton().get_tooltip_text()), edit);
    EXPECT_TRUE(view.nameLabel().get_style_context()->has_class("body-medium")) << "the name in the medium body text";
    EXPECT_EQ(view.get_margin_end(), 8) << "8 px after the row";
    EXPECT_EQ(view.get_spacing(), 8) << "8 px between the chip and the name";
  }
}

TEST(StaticCellName, AValidatorsMessageBlocksSavingAndALongNameIsCutWithATooltip) {
  tbt::initToolkit();
  CellElement cell = CellElement::init({.id = Tsid(9)});
  cell.referenceName = std::string(60, 'W');
  std::vector<std::string> handed;
  Gtk::Window w;
  StaticCellNameWidget view(cell, [&](const std::string& n) { handed.push_back(n); },
                          [](const std::string& n) -> std::optional<std::string> {
                            if (n.find(' ') != std::string::npos) return "No spaces";
                            return std::nullopt;
                          });
  w.add(view);
  w.show_all();
  tbt::drain();
  tbt::iterateFrames(w, 2);
  EXPECT_LE(view.get_allocated_width(), 150 + 200);
  EXPECT_EQ(view.tooltip(), std::string(60, 'W'));
  const std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/working-area";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(tbt::snapshot(w, dir + "/cell-name-cut.png"));
  tbt::click(view.editButton());
  tbt::iterateFrames(w, 2);
  view.nameField()->entry().set_text("a b");
  tbt::click(view.nameField()->confirmButton());
  tbt::drain();
  EXPECT_TRUE(view.editing());
  EXPECT_EQ(view.nameField()->errorText(), "No spaces");
  EXPECT_TRUE(handed.empty());
  w.remove();
}

// A paste that would take the stored text past the bound is refused, at the caret or over a selection: the text
// and the selection stay, the box says why, and pasting and typing go on.
TEST_F(TextBoxWindow, APastePastTheStoredBoundIsRefusedWithTheMessageAndTypingGoesOn) {
  doubleClick(kTextBox);
  ASSERT_TRUE(until([&] { return canvas().textBox() && canvas().textBox()->editor().textView().has_focus(); }));
  auto& controller = area->controller();
  ASSERT_EQ(controller.plainText(), "Texto\n");
  const std::string message = TextTooLongException().snackBarMessage(std::nullopt);
  using platform::ui::rich_text::TextSelection;
  struct Case {
    const char* what;
    TextSelection selection;
  };
  const std::vector<Case> cases{
      {"at the caret", TextSelection::caret(5)},
      {"over a selection", TextSelection{1, 4}},
      {"over a selection made backwards", TextSelection{4, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The last case's message is put away instead of waited out (a snack bar stays four seconds), so that the
    // message looked for below is this paste's own.
    area->overlayHost().clearSnackBars();
    ASSERT_TRUE(until([&] { return !tbt::showsText(window, message); })) << "the last message stayed";
    controller.updateSelection(c.selection);
    tbt::iterateFrames(window, 2);
    // 1.5 MB on the clipboard, pasted with Ctrl+V.
    Gtk::Clipboard::get()->set_text(std::string(1536 * 1024, 'x'));
    tbt::iterateFrames(window, 2);
    tbt::pressKey(window, GDK_KEY_v, GDK_CONTROL_MASK);
    ASSERT_TRUE(until([&] { return tbt::showsText(window, message); })) << "the box did not say why";
    EXPECT_EQ(controller.plainText(), "Texto\n") << "a paste past the bound changed the text";
    EXPECT_EQ(controller.selection(), c.selection) << "a paste past the bound moved the selection";
    if (!c.selection.isCaret()) shot("text-box-paste-past-bound-over-selection");
    else shot("text-box-paste-past-bound");
  }

  // A paste that fits, and typing, go on as before.
  controller.updateSelection(TextSelection::caret(5));
  Gtk::Clipboard::get()->set_text(" ok");
  tbt::iterateFrames(window, 2);
  tbt::pressKey(window, GDK_KEY_v, GDK_CONTROL_MASK);
  ASSERT_TRUE(until([&] { return controller.plainText() == "Texto ok\n"; })) << controller.plainText().substr(0, 40);
  tbt::pressKey(window, GDK_KEY_exclam, GdkModifierType(0));
  settle();
  EXPECT_EQ(controller.plainText(), "Texto ok!\n");
  // And a paste that fits over a selection replaces it.
  controller.updateSelection(TextSelection{0, 5});
  Gtk::Clipboard::get()->set_text("Note");
  tbt::iterateFrames(window, 2);
  tbt::pressKey(window, GDK_KEY_v, GDK_CONTROL_MASK);
  ASSERT_TRUE(until([&] { return controller.plainText() == "Note ok!\n"; })) << controller.plainText().substr(0, 40);
}

// In a Portuguese editor the box says why in Portuguese.
TEST_F(PortugueseTextBoxWindow, APastePastTheStoredBoundSaysWhyInTheEditorsLanguage) {
  doubleClick(kTextBox);
  ASSERT_TRUE(until([&] { return canvas().textBox() && canvas().textBox()->editor().textView().has_focus(); }));
  auto& controller = area->controller();
  const std::string before = controller.plainText();
  const std::string message = TextTooLongException().snackBarMessage(core::Locale("pt", "PT"));
  ASSERT_NE(message, TextTooLongException().snackBarMessage(std::nullopt));
  controller.updateSelection(platform::ui::rich_text::TextSelection{0, 2});
  Gtk::Clipboard::get()->set_text(std::string(1536 * 1024, 'x'));
  tbt::iterateFrames(window, 2);
  tbt::pressKey(window, GDK_KEY_v, GDK_CONTROL_MASK);
  ASSERT_TRUE(until([&] { return tbt::showsText(window, message); })) << "no Portuguese message";
  EXPECT_FALSE(tbt::showsText(window, TextTooLongException().snackBarMessage(std::nullopt)));
  EXPECT_EQ(controller.plainText(), before);
  shot("text-box-paste-past-bound-pt");
}

// A live data-view cell holding one value, telling each change: what is written becomes what it holds, unless it
// refuses, as a column that forbids a value twice refuses one another row holds.
struct PageHeldCell final : persistence::data_sources::DataViewCell, persistence::data_sources::WatchedDataViewCell {
  Stream<persistence::data_sources::CellValue> watchValue() const override { return changes.stream(); }
  std::shared_ptr<persistence::data_sources::DataViewRow> row() const override { return nullptr; }
  Tsid columnId() const override { return Tsid(110); }
  persistence::data_sources::CellValue value() const override { return held; }
  Future<std::string> key() const override { return Future<std::string>::value("k"); }
  Future<persistence::data_sources::DataSourceColumnPtr> columnMetadata() const override {
    return Future<persistence::data_sources::DataSourceColumnPtr>::value(nullptr);
  }
  Future<void> updateValue(persistence::DynamicValue v) override {
    if (duplicate)
      return Future<void>::error(std::make_exception_ptr(persistence::data_sources::UniqueConstraintViolationException(
          Tsid(40), Tsid(110), "Squad", "Position", persistence::ColumnType::singleSelect, "Wing")));
    held = std::move(v);
    ++writes;
    if (!quiet) changes.add(held);
    return Future<void>::value();
  }
  persistence::DynamicValue held;
  int writes = 0;
  bool duplicate = false;
  // Tells no change, as a row written from here may not.
  bool quiet = false;
  StreamController<persistence::data_sources::CellValue> changes =
      StreamController<persistence::data_sources::CellValue>::broadcast();
};

using persistence::data_sources::MultipleOptionEntry;

// An instance's page holding cells bound to a squad's row: a check box, a single choice among positions and a date.
class BoundPageCellWindow : public TextBoxWindow {
 protected:
  BoundPageCellWindow() {
    storeSquadDataView([this](auto&& access) { return run(access); }, *service, *references);
    persistence::data_sources::DataSourceColumnType positions;
    positions.columnType = persistence::ColumnType::singleSelect;
    positions.options = {keeper, back, wing};
    auto column = std::make_shared<persistence::data_sources::DataSourceColumn>(Tsid(110), Tsid(40), positions, "Position");
    const std::tuple<Tsid, CellType, double> bound[] = {
        {kFit, CellType::boolean, 420}, {kPosition, CellType::singleSelect, 480}, {kBorn, CellType::date, 540}};
    FormatBlocModel shown = *model;
    for (const auto& [id, type, top] : bound) {
      CellElement cell = CellElement::init({.containerId = Tsid(kFixtureRoot), .id = id,
                                            .rect = Rect::fromLTWH(100, top, 200, 44), .type = type});
      EXPECT_TRUE(run([&] { return service->createCellElement(cell, false); }).has_value());
      DataViewDetails details{.dmDataViewId = Tsid(30), .dataViewColumnId = Tsid(110)};
      details.dataViewCell = held.at(id);
      details.cellKey = "k" + id.toDecimal();
      if (type == CellType::singleSelect) details.columnMetadata = column;
      shown = shown.addTemplateElement(std::make_shared<const CellElement>(cell.copyWith({.dataViewDetails = details})));
    }
    FreeDocument document = shown.templateDocument;
    document.artifactType = FreeDocumentArtifactType::instance;
    model = std::make_shared<const FormatBlocModel>(shown.replaceTemplate(document));
    held.at(kFit)->held = persistence::DynamicValue(false);
    held.at(kPosition)->held = dynamic_database_manager::optionEntryValue(keeper);
    held.at(kBorn)->held = persistence::DynamicValue(core::Date(2010, 4, 2));
  }
  const CellElement& shownCell(Tsid id) {
    return static_cast<const CellElement&>(*editor->state().model().topLevelElements.find(id)->ptr);
  }
  // Selects the cell by a click on it, and answers the view its value is changed with.
  template <class View>
  View* select(Tsid id) {
    clickAt(id, 8, 8);
    if (!until([&] { return canvas().valueView(id) != nullptr && canvas().valueView(id)->get_mapped(); })) return nullptr;
    settle();
    return dynamic_cast<View*>(canvas().valueView(id));
  }
  static inline const Tsid kFit{301}, kPosition{302}, kBorn{303};
  const MultipleOptionEntry keeper{Tsid(801), "Keeper"}, back{Tsid(802), "Back"}, wing{Tsid(803), "Wing"};
  std::map<Tsid, std::shared_ptr<PageHeldCell>> held{{kFit, std::make_shared<PageHeldCell>()},
                                                     {kPosition, std::make_shared<PageHeldCell>()},
                                                     {kBorn, std::make_shared<PageHeldCell>()}};
};

// A bound check box stands over its cell selected or not: one click on it selects the cell and ticks it.
TEST_F(BoundPageCellWindow, ABoundCheckBoxOnAPageWritesItsRowAndTellsTheEditorNothing) {
  ASSERT_TRUE(until([&] { return canvas().valueView(kFit) && canvas().valueView(kFit)->get_mapped(); }));
  auto* box = dynamic_cast<CellCheckboxWidget*>(canvas().valueView(kFit));
  ASSERT_NE(box, nullptr);
  EXPECT_NE(editor->state().selectedElementId(), kFit);
  EXPECT_EQ(box->value(), std::optional<bool>(false));
  const auto entries = this->entries();
  const std::string config = storedConfig(kFit);
  tbt::click(*box);
  ASSERT_TRUE(until([&] { return held.at(kFit)->writes == 1; })) << "the first click ticks it";
  EXPECT_TRUE(until([&] { return editor->state().selectedElementId() == kFit; })) << "and selects its cell";
  settle();
  EXPECT_EQ(held.at(kFit)->held, persistence::DynamicValue(true));
  ASSERT_EQ(canvas().valueView(kFit), box) << "the same box stays over the selected cell";
  EXPECT_EQ(box->value(), std::optional<bool>(true)) << "the box follows its row";
  // Nothing reached the editor: no step to undo, the cell stored as it was.
  EXPECT_EQ(this->entries(), entries);
  EXPECT_EQ(storedConfig(kFit), config);
  shot("page-bound-checkbox");
  tbt::click(*box);
  ASSERT_TRUE(until([&] { return held.at(kFit)->held == persistence::DynamicValue(false); }));
  EXPECT_EQ(held.at(kFit)->writes, 2);

  // Another element selected: the box still shows, and still ticks with one click.
  clickAt(kTextBox, 30, 20);
  ASSERT_TRUE(until([&] { return editor->state().selectedElementId() == kTextBox; }));
  settle();
  box = dynamic_cast<CellCheckboxWidget*>(canvas().valueView(kFit));
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->get_mapped());
  tbt::click(*box);
  ASSERT_TRUE(until([&] { return held.at(kFit)->held == persistence::DynamicValue(true); }));
  EXPECT_TRUE(until([&] { return editor->state().selectedElementId() == kFit; }));

  // A press that reaches the box's own button, as the window system may hand it, ticks once and shows the row's
  // value, even when the row does not tell its change back.
  settle();
  held.at(kFit)->quiet = true;
  const int writes = held.at(kFit)->writes;
  ASSERT_EQ(box->value(), std::optional<bool>(true));
  ASSERT_TRUE(box->box().get_active());
  tbt::click(box->box());
  ASSERT_TRUE(until([&] { return held.at(kFit)->writes == writes + 1; }));
  settle();
  EXPECT_EQ(held.at(kFit)->writes, writes + 1) << "one press, one write";
  EXPECT_EQ(held.at(kFit)->held, persistence::DynamicValue(false));
  EXPECT_EQ(box->value(), std::optional<bool>(false));
  EXPECT_FALSE(box->box().get_active());
  EXPECT_FALSE(box->box().get_inconsistent());
}

// A click with a modifier on a box only adds its cell to the selection; nothing is written.
TEST_F(BoundPageCellWindow, AModifiedClickOnABoundCheckBoxOnlySelects) {
  clickAt(kTextBox, 30, 20);
  ASSERT_TRUE(until([&] { return editor->state().selectedElementId() == kTextBox; }));
  settle();
  auto* box = dynamic_cast<CellCheckboxWidget*>(canvas().valueView(kFit));
  ASSERT_NE(box, nullptr);
  tbt::click(*box, -1, -1, GDK_SHIFT_MASK);
  ASSERT_TRUE(until([&] { return editor->state().selectedElementIds().size() == 2; }));
  settle();
  EXPECT_EQ(held.at(kFit)->writes, 0);
  EXPECT_EQ(box->value(), std::optional<bool>(false));
}

// A choice picked is written to the row first; the editor then stores the cell's text with what it held before, as
// a step it can undo, and the cell's pointer to its row; a value the column already holds elsewhere is refused with
// the duplicate-value message and changes nothing.
TEST_F(BoundPageCellWindow, ASingleChoiceOnAPageIsWrittenAndARefusedDuplicateChangesNothing) {
  auto* select = this->select<CellSelectWidget>(kPosition);
  ASSERT_NE(select, nullptr);
  const auto entries = this->entries();
  select->openMenu();
  ASSERT_TRUE(until([&] { return select->menuOpen(); }));
  const auto rows = select->menuRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::pair<std::string, bool>{"Keeper", true}));
  shot("page-bound-select");
  select->tapOption(1);
  ASSERT_TRUE(until([&] { return held.at(kPosition)->held == dynamic_database_manager::optionEntryValue(back); }));
  ASSERT_TRUE(until([&] { return storedPlainText(shownCell(kPosition).configs.quillController) == "Back"; }));
  ASSERT_TRUE(until([&] { return shownCell(kPosition).dataViewDetails->keyPersisted(); }));
  settle();
  EXPECT_EQ(this->entries(), entries + 1);
  EXPECT_NE(storedConfig(kPosition).find("Back"), std::string::npos);

  // Refused: the row keeps its value, nothing is stored and the user is told why.
  held.at(kPosition)->duplicate = true;
  const int writes = held.at(kPosition)->writes;
  select = dynamic_cast<CellSelectWidget*>(canvas().valueView(kPosition));
  ASSERT_NE(select, nullptr);
  if (!select->menuOpen()) select->openMenu();
  ASSERT_TRUE(until([&] { return select->menuOpen(); }));
  select->tapOption(2);
  const std::string told =
      DuplicateValueException(persistence::data_sources::UniqueConstraintViolationException(
                                  Tsid(40), Tsid(110), "Squad", "Position", persistence::ColumnType::singleSelect, "Wing"))
          .snackBarMessage(std::nullopt);
  EXPECT_TRUE(until([&] { return tbt::showsText(window, told); })) << told;
  settle();
  shot("page-bound-duplicate");
  EXPECT_EQ(held.at(kPosition)->writes, writes);
  EXPECT_EQ(held.at(kPosition)->held, dynamic_database_manager::optionEntryValue(back));
  EXPECT_EQ(storedPlainText(shownCell(kPosition).configs.quillController), "Back");
  EXPECT_EQ(this->entries(), entries + 1);
  auto* reshown = dynamic_cast<CellSelectWidget*>(canvas().valueView(kPosition));
  ASSERT_NE(reshown, nullptr);
  EXPECT_EQ(reshown->selectedValues(), std::vector<Tsid>{back.id});
}

// A day picked is written to the row as a calendar date, and the cell's pointer to its row is stored.
TEST_F(BoundPageCellWindow, ABoundDateOnAPageTakesThePickedDay) {
  auto* date = select<CellDateTimeWidget>(kBorn);
  ASSERT_NE(date, nullptr);
  EXPECT_FALSE(shownCell(kBorn).dataViewDetails->keyPersisted());
  const auto entries = this->entries();
  if (!date->pickerOpen()) date->togglePicker();
  ASSERT_TRUE(until([&] { return date->pickerOpen() && date->picker(); }));
  EXPECT_EQ(date->picker()->selected().date, core::Date(2010, 4, 2));
  date->picker()->pickDay(core::Date(2010, 4, 9));
  ASSERT_TRUE(until([&] { return held.at(kBorn)->held == persistence::DynamicValue(core::Date(2010, 4, 9)); }));
  ASSERT_TRUE(until([&] { return shownCell(kBorn).dataViewDetails->keyPersisted(); }));
  settle();
  EXPECT_EQ(this->entries(), entries) << "a date's write leaves nothing to undo";
}

// A document the user may only read offers no change: a click selects a bound cell and shows no view over it.
class ViewOnlyBoundPageCellWindow : public BoundPageCellWindow {
 protected:
  ViewOnlyBoundPageCellWindow() {
    permitted = [](Tsid, persistence::ArtifactPermissionType needed) {
      return Future<bool>::value(needed == persistence::ArtifactPermissionType::view);
    };
  }
};

TEST_F(ViewOnlyBoundPageCellWindow, AReadOnlyDocumentOffersNoChangeOfABoundValue) {
  editor->add<EditorRightsChanged>();
  ASSERT_TRUE(until([&] { return editor->readOnly(); }));
  settle();
  EXPECT_EQ(canvas().valueView(kFit), nullptr) << "no check box stands over a cell the user may only read";
  for (Tsid id : {kFit, kPosition, kBorn}) {
    SCOPED_TRACE(id.toDecimal());
    clickAt(id, 8, 8);
    ASSERT_TRUE(until([&] { return editor->state().selectedElementId() == id; }));
    settle();
    EXPECT_EQ(canvas().valueView(id), nullptr);
  }
  for (const auto& [id, cell] : held) EXPECT_EQ(cell->writes, 0);
}

// Two ticks and two dates standing for the places of one row's lists: each member writes its own place, the other
// places as they were.
class GroupedBoundPageCellWindow : public BoundPageCellWindow {
 protected:
  GroupedBoundPageCellWindow() {
    FormatBlocModel shown = *model;
    const std::tuple<Tsid, CellType, std::int64_t, Tsid, double> members[] = {
        {kTick0, CellType::boolean, 0, Tsid(120), 170}, {kTick1, CellType::boolean, 1, Tsid(120), 170},
        {kDay0, CellType::date, 0, Tsid(121), 250}, {kDay1, CellType::date, 1, Tsid(121), 250}};
    for (const auto& [id, type, index, column, top] : members) {
      CellElement cell = CellElement::init({.containerId = Tsid(kFixtureRoot), .id = id,
                                            .rect = Rect::fromLTWH(index == 0 ? 350 : 520, top, 150, 44), .type = type});
      EXPECT_TRUE(run([&] { return service->createCellElement(cell, false); }).has_value());
      DataViewDetails details{.dmDataViewId = Tsid(30), .dataViewColumnId = column};
      details.dataViewCell = type == CellType::boolean ? ticks : days;
      details.cellKey = "k" + id.toDecimal();
      details.multiValueIndex = index;
      shown = shown.addTemplateElement(std::make_shared<const CellElement>(cell.copyWith({.dataViewDetails = details})));
    }
    model = std::make_shared<const FormatBlocModel>(shown);
  }
  void SetUp() override {
    BoundPageCellWindow::SetUp();
    ticks->held = persistence::DynamicValue(persistence::DynamicList{persistence::DynamicValue(false), persistence::DynamicValue(true)});
    days->held = persistence::DynamicValue(
        persistence::DynamicList{persistence::DynamicValue(core::Date(2010, 4, 2)), persistence::DynamicValue(core::Date(2011, 5, 3))});
  }
  static inline const Tsid kTick0{311}, kTick1{312}, kDay0{313}, kDay1{314};
  std::shared_ptr<PageHeldCell> ticks = std::make_shared<PageHeldCell>();
  std::shared_ptr<PageHeldCell> days = std::make_shared<PageHeldCell>();
};

TEST_F(GroupedBoundPageCellWindow, AGroupMembersTickWritesOnlyItsOwnPlace) {
  using persistence::DynamicList;
  using persistence::DynamicValue;
  const DynamicValue before = ticks->held;
  const struct {
    Tsid member;
    DynamicList after;
  } cases[] = {{kTick0, {DynamicValue(true), DynamicValue(true)}}, {kTick1, {DynamicValue(false), DynamicValue(false)}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member.toDecimal());
    ticks->held = before;
    ticks->changes.add(before);
    settle();
    auto* box = dynamic_cast<CellCheckboxWidget*>(canvas().valueView(c.member));
    ASSERT_NE(box, nullptr) << "a member offers its tick";
    const int writes = ticks->writes;
    tbt::click(*box);
    ASSERT_TRUE(until([&] { return ticks->writes == writes + 1; }));
    settle();
    EXPECT_EQ(ticks->held, DynamicValue(c.after));
    EXPECT_EQ(box->value(), std::optional<bool>(c.after[c.member == kTick0 ? 0u : 1u].get<bool>())) << "it shows its place";
  }
  shot("page-bound-group-ticks");
}

TEST_F(GroupedBoundPageCellWindow, AGroupMembersDateWritesOnlyItsOwnPlace) {
  using persistence::DynamicList;
  using persistence::DynamicValue;
  auto* date = select<CellDateTimeWidget>(kDay1);
  ASSERT_NE(date, nullptr) << "a member offers its calendar";
  if (!date->pickerOpen()) date->togglePicker();
  ASSERT_TRUE(until([&] { return date->pickerOpen() && date->picker(); }));
  EXPECT_EQ(date->picker()->selected().date, core::Date(2011, 5, 3)) << "its own place is shown";
  date->picker()->pickDay(core::Date(2011, 5, 9));
  ASSERT_TRUE(until([&] { return days->writes == 1; }));
  settle();
  EXPECT_EQ(days->held,
            DynamicValue(DynamicList{DynamicValue(core::Date(2010, 4, 2)), DynamicValue(core::Date(2011, 5, 9))}));
}

}  // namespace
}  // namespace veltra::document_manager::working_area
