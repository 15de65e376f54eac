// The lock control over a real editor on an encrypted file, the data-view selector and name chip in a window, and
// the compact icon control of tight rows.

#include <gtest/gtest.h>
#include <gdkmm/cursor.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/widgets/document_dataview_selector/document_dataview_selector.h"
#include "veltra/document_manager/free_document/widgets/toolbar/document_lock_button.h"
#include "veltra/document_manager/free_document/widgets/toolbar/edit_types.h"
#include "veltra/document_manager/free_document/bloc/template_format_selection_events.h"
#include "veltra/document_manager/free_document/widgets/toolbar/corner_radius_widget.h"
#include "veltra/document_manager/free_document/widgets/toolbar/grid_button.h"
#include "veltra/document_manager/free_document/widgets/toolbar/orientation_button.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_box_controls.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_button_style.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_widget.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/document_manager/free_document/utils/rich_text_helpers.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/testing/menu_style_checks.h"
#include "../logged_lines.h"
#include "../template_format_editor_fixture.h"

namespace veltra::document_manager {
namespace {

namespace ut = platform::ui::testing;
namespace async = platform::async;
using editor_testing::EditorFileTest;
using editor_testing::kFixtureDoc;

std::string tpvShot(const std::string& name) { return "/tmp/h79a-shots/" + name + ".png"; }

// The widget of that name under root, internal children (a window's pop-overs) included.
Gtk::Widget* tpvFindNamed(GtkWidget* root, const std::string& name) {
  if (gtk_widget_get_name(root) == name) return Glib::wrap(root);
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  struct Search {
    const std::string* name;
    Gtk::Widget* found = nullptr;
  } search{&name};
  gtk_container_forall(
      GTK_CONTAINER(root),
      [](GtkWidget* child, gpointer data) {
        auto* s = static_cast<Search*>(data);
        if (!s->found) s->found = tpvFindNamed(child, *s->name);
      },
      &search);
  return search.found;
}

class LockButtonOnAnEditor : public EditorFileTest {
 protected:
  static void SetUpTestSuite() { ut::initToolkit(); }
  void TearDown() override {
    {
      async::Loop::Scope scope(host.loop);
      button.reset();
      ut::drain();
    }
    window.hide();
    EditorFileTest::TearDown();
  }
  void show(bool portuguese = false) {
    async::Loop::Scope scope(host.loop);
    button = std::make_unique<DocumentLockButton>(*editor, portuguese);
    window.add(*button);
    window.show_all();
    ut::activate(window);
    ut::drain();
  }
  bool until(platform::async::FunctionRef<bool()> done) {
    return ut::iterateWithUntil([this] { return host.loop.runOnce(); }, done);
  }
  bool storedLock() {
    auto d = run([&] { return service->getActiveFreeDocumentForSetupById(Tsid(kFixtureDoc)); });
    return d && d->locked;
  }
  void press() {
    async::Loop::Scope scope(host.loop);
    ut::click(button->button());
  }

  Gtk::Window window;
  std::unique_ptr<DocumentLockButton> button;
};

TEST_F(LockButtonOnAnEditor, APressLocksTheStoredDocumentAndTheButtonFollowsUndoRevertsOnePress) {
  show();
  ASSERT_TRUE(button->shown());
  EXPECT_EQ(button->tooltip(), "Lock document");
  EXPECT_EQ(button->glyph(), 0xE898u);
  EXPECT_FALSE(button->selected());
  EXPECT_FALSE(button->button().property_can_focus() && button->button().get_focus_on_click());

  press();
  ASSERT_TRUE(until([&] { return button->selected(); }));
  EXPECT_TRUE(storedLock());
  EXPECT_EQ(button->tooltip(), "Unlock document");
  EXPECT_EQ(button->glyph(), 0xE899u);
  EXPECT_TRUE(ut::snapshot(*button, tpvShot("lock_button_locked")));

  press();
  ASSERT_TRUE(until([&] { return !button->selected(); }));
  EXPECT_FALSE(storedLock());
  EXPECT_EQ(button->tooltip(), "Lock document");

  // Undo takes back the second press only.
  undo();
  ASSERT_TRUE(until([&] { return button->selected(); }));
  EXPECT_TRUE(storedLock());
}

TEST_F(LockButtonOnAnEditor, TooltipsInPortuguese) {
  show(true);
  EXPECT_EQ(button->tooltip(), "Bloquear documento");
  press();
  ASSERT_TRUE(until([&] { return button->selected(); }));
  EXPECT_EQ(button->tooltip(), "Desbloquear documento");
}

TEST_F(LockButtonOnAnEditor, OnlyAFormattedTemplateShowsIt) {
  auto instance = std::make_shared<FormatBlocModel>(*model);
  instance->templateDocument.artifactType = FreeDocumentArtifactType::instance;
  struct Case {
    const char* what;
    TemplateFormatState state;
    bool shown;
  };
  const std::vector<Case> cases{
      {"formatting a template", TemplateFormatState::formatting(model), true},
      {"formatting an instance", TemplateFormatState::formatting(instance), false},
      {"presenting the template", TemplateFormatState::presentation(model, {}, std::nullopt), false},
      {"loading", TemplateFormatState::loading(), false},
      {"initial", TemplateFormatState::initial(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(documentLockButtonShown(c.state), c.shown) << c.what;
}

// ---- selector and name chip ----

DocumentDataViewSelectorItem tpvItem(std::int64_t id, std::string name) {
  DocumentDataViewSelectorItem item;
  item.dmDataView.id = Tsid(id);
  item.name = std::move(name);
  return item;
}

struct SelectorWindow : ::testing::Test {
  static void SetUpTestSuite() { ut::initToolkit(); }
  ~SelectorWindow() override {
    if (selector) window.remove();
    selector.reset();
    window.hide();
    ut::drain();
  }

  void open(std::optional<Tsid> initial = std::nullopt) {
    DocumentDataViewSelectorOptions options;
    options.documentId = Tsid(1);
    options.initialDataViewId = initial;
    options.onSelected = [this](const DMDataView& d) { picked.push_back(d.id.toLong()); };
    options.loadItems = [this](Tsid doc) {
      asked.push_back(doc.toLong());
      pending.emplace_back();
      return pending.back().future();
    };
    selector = std::make_unique<DocumentDataViewSelector>(std::move(options));
    selector->set_size_request(360, -1);
    window.add(*selector);
    window.show_all();
    ut::drain();
  }
  void answer(std::size_t load, std::vector<DocumentDataViewSelectorItem> items) {
    pending.at(load).complete(std::move(items));
    ASSERT_TRUE(ut::iterateWithUntil([&] { return loop.runOnce(); },
                                    [&] { return selector->shown() != DocumentDataViewSelector::Shown::loading; }));
  }
  std::optional<std::int64_t> selectedId() {
    const auto& s = selector->selected();
    return s ? std::optional<std::int64_t>(s->id.toLong()) : std::nullopt;
  }

  async::Loop loop;
  async::Loop::Scope scope{loop};
  Gtk::Window window;
  std::unique_ptr<DocumentDataViewSelector> selector;
  std::vector<async::Completer<std::vector<DocumentDataViewSelectorItem>>> pending;
  std::vector<std::int64_t> picked, asked;
};

std::vector<DocumentDataViewSelectorItem> tpvThree() {
  return {tpvItem(41, "Players"), tpvItem(42, "Matches"), tpvItem(43, "Injuries")};
}

TEST_F(SelectorWindow, PreselectsWithoutReportingAndEveryPickIsReported) {
  open(Tsid(42));
  EXPECT_EQ(selector->shown(), DocumentDataViewSelector::Shown::loading);
  answer(0, tpvThree());
  ASSERT_EQ(selector->shown(), DocumentDataViewSelector::Shown::list);
  EXPECT_EQ(selectedId(), 42);
  EXPECT_TRUE(selector->radioAt(1)->get_active());
  EXPECT_TRUE(picked.empty());
  EXPECT_TRUE(ut::showsText(*selector, "Injuries"));
  ut::iterateFrames(window);
  EXPECT_TRUE(ut::snapshot(*selector, tpvShot("dataview_selector")));

  // The row, the same row again, then a radio.
  ut::click(*selector->rowAt(0));
  ut::click(*selector->rowAt(0));
  ut::click(*selector->radioAt(2));
  ut::drain();
  EXPECT_EQ(picked, (std::vector<std::int64_t>{41, 41, 43}));
  EXPECT_EQ(selectedId(), 43);
  EXPECT_TRUE(selector->radioAt(2)->get_active());
  EXPECT_FALSE(selector->radioAt(0)->get_active());
}

TEST_F(SelectorWindow, AnUnknownInitialIdSelectsNothing) {
  open(Tsid(99));
  answer(0, tpvThree());
  EXPECT_FALSE(selectedId().has_value());
  for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(selector->radioAt(i)->get_active());
  EXPECT_TRUE(picked.empty());
}

TEST_F(SelectorWindow, AnotherDocumentClearsTheSelectionAtOnceAndALateAnswerIsDropped) {
  open();
  answer(0, tpvThree());
  selector->tapItem(1);
  selector->setDocumentId(Tsid(2));
  EXPECT_FALSE(selectedId().has_value());
  EXPECT_EQ(selector->shown(), DocumentDataViewSelector::Shown::loading);
  EXPECT_EQ(asked, (std::vector<std::int64_t>{1, 2}));
  // The same document again asks for nothing.
  selector->setDocumentId(Tsid(2));
  EXPECT_EQ(asked.size(), 2u);

  answer(1, {tpvItem(50, "Training")});
  EXPECT_EQ(selector->items().size(), 1u);
  EXPECT_TRUE(ut::showsText(*selector, "Training"));
}

TEST_F(SelectorWindow, FailureAndEmptinessAreShownInPlaceOfTheList) {
  open();
  pending[0].completeException(std::runtime_error("database closed"));
  ASSERT_TRUE(ut::iterateWithUntil([&] { return loop.runOnce(); },
                                    [&] { return selector->shown() != DocumentDataViewSelector::Shown::loading; }));
  EXPECT_EQ(selector->shown(), DocumentDataViewSelector::Shown::failed);
  EXPECT_TRUE(ut::showsText(*selector, "database closed"));

  selector->setDocumentId(Tsid(3));
  answer(1, {});
  EXPECT_EQ(selector->shown(), DocumentDataViewSelector::Shown::empty);
  EXPECT_TRUE(ut::showsText(*selector, "No data views in document"));
}

struct NameChipWindow : ::testing::Test {
  static void SetUpTestSuite() { ut::initToolkit(); }
  ~NameChipWindow() override {
    if (chip) window.remove();
    chip.reset();
    window.hide();
    ut::drain();
  }
  void open(bool portuguese = false) {
    chip = std::make_unique<DataViewNameWidget>(DataViewNameOptions{
        .icon = editTypeIcon(EditTypes::dataViewName),
        .dataViewId = Tsid(77),
        .name = "Squad list",
        .onRename = [this](const std::string& n) { renamed.push_back(n); },
        .portuguese = portuguese});
    window.add(*chip);
    window.show_all();
    ut::activate(window);
    ut::drain();
  }
  Gtk::Widget* chipFrame() {
    for (auto* child : chip->get_children())
      if (child->get_name() == "dm_table_dataview_chip:77") return child;
    return nullptr;
  }

  Gtk::Window window;
  std::unique_ptr<DataViewNameWidget> chip;
  std::vector<std::string> renamed;
};

TEST_F(NameChipWindow, ATapOpensTheFieldAndOnlyAValidTrimmedNameIsSent) {
  struct Case {
    std::string typed;
    bool portuguese;
    std::string message;  // empty: accepted
  };
  const std::vector<Case> cases{
      {"  ab  ", false, "Min 3 characters"},
      {"ab", true, "Mín 3 caracteres"},
      {"", false, "Required"},
      {"    ", true, "Obrigatório"},
      {" abc ", false, ""},
      {"  Under-19 squad ", false, ""},
  };
  for (const auto& c : cases) {
    renamed.clear();
    if (chip) window.remove();
    open(c.portuguese);
    ASSERT_NE(chipFrame(), nullptr);
    ut::click(*chipFrame());
    ut::iterateFrames(window);
    ASSERT_TRUE(chip->editing()) << c.typed;
    ASSERT_NE(chip->field(), nullptr);
    EXPECT_EQ(chip->field()->entry().get_text(), "Squad list");
    chip->field()->entry().set_text(c.typed);
    ut::click(chip->field()->confirmButton());
    ut::drain();
    if (c.message.empty()) {
      auto start = c.typed.find_first_not_of(' ');
      auto trimmed = c.typed.substr(start, c.typed.find_last_not_of(' ') - start + 1);
      EXPECT_FALSE(chip->editing()) << c.typed;
      EXPECT_EQ(renamed, std::vector<std::string>{trimmed});
      EXPECT_TRUE(ut::showsText(*chip, trimmed));
    } else {
      EXPECT_TRUE(chip->editing()) << c.typed;
      EXPECT_EQ(chip->field()->errorText(), c.message);
      EXPECT_TRUE(renamed.empty());
    }
  }
}

TEST_F(NameChipWindow, CancelChangesNothingAndThe76thCharacterCannotBeTyped) {
  open();
  ut::click(*chipFrame());
  ut::iterateFrames(window);
  auto& entry = chip->field()->entry();
  entry.set_text(std::string(75, 'x'));
  entry.grab_focus();
  entry.set_position(-1);
  ut::pressKey(window, GDK_KEY_y);
  ut::drain();
  EXPECT_EQ(entry.get_text(), std::string(75, 'x'));
  EXPECT_TRUE(ut::snapshot(*chip, tpvShot("dataview_name_editing")));
  ut::click(chip->field()->cancelButton());
  ut::drain();
  EXPECT_FALSE(chip->editing());
  EXPECT_TRUE(renamed.empty());
  EXPECT_TRUE(ut::showsText(*chip, "Squad list"));
  EXPECT_TRUE(ut::snapshot(*chip, tpvShot("dataview_name_chip")));
}


// ---- the toolbar over the editor ----

class ToolbarOnAnEditor : public EditorFileTest {
 protected:
  static void SetUpTestSuite() { ut::initToolkit(); }
  void TearDown() override {
    {
      async::Loop::Scope scope(host.loop);
      if (toolbar) popups.remove();
      toolbar.reset();
      ut::drain();
    }
    window.hide();
    // A field losing its focus on the way out may still have sent its size.
    settle();
    EditorFileTest::TearDown();
  }
  ToolbarInputs inputsFor(std::int64_t id, std::vector<Tsid> ids) {
    ToolbarInputs inputs;
    inputs.editingController = controller;
    inputs.selectedElement = shown(id);
    inputs.selectedElementIds = std::move(ids);
    inputs.width = 900;
    return inputs;
  }
  void show(std::int64_t id) {
    // Selected in the editor too, as the working area keeps it: requests without an element go there.
    send([&] { editor->add<selection::ChangeSelectedElement>(Tsid(id)); });
    ASSERT_TRUE(pumpUntil([&] { return editor->state().selectedElementId() == std::optional<Tsid>(Tsid(id)); }));
    async::Loop::Scope scope(host.loop);
    fromJsonString(*controller, *shown(id)->configs.quillController);
    controller->updateSelection({0, 3});
    toolbar = std::make_unique<ToolbarWidget>(*editor, inputsFor(id, {Tsid(id)}));
    toolbar->set_size_request(900, -1);
    toolbar->set_valign(Gtk::ALIGN_START);
    if (!popups.get_parent()) window.add(popups);
    popups.add(*toolbar);
    window.show_all();
    ut::activate(window);
    ut::iterateFrames(*toolbar);
  }
  bool until(platform::async::FunctionRef<bool()> done, int limitMs = 10000) {
    return ut::iterateWithUntil([this] { return host.loop.runOnce(); }, done, limitMs);
  }
  // What an edit stores and shows: bounded as the editor tests bound it, as a loaded machine writes the file slowly.
  bool untilStored(platform::async::FunctionRef<bool()> done) {
    return until(done, static_cast<int>(std::chrono::milliseconds(kOutcomeWait).count()));
  }
  std::string storedConfig(std::int64_t id) {
    auto rows = sql("SELECT config FROM document_manager__free_doc_elements WHERE id = " + std::to_string(id)).rows;
    return rows.empty() ? "" : testing::storedValueText(rows[0].values[0]);
  }
  void inWindowLoop(std::function<void()> act) {
    async::Loop::Scope scope(host.loop);
    act();
  }

  Gtk::Widget* named(const std::string& name) { return tpvFindNamed(GTK_WIDGET(window.gobj()), name); }
  bool clickNamed(const std::string& name) {
    Gtk::Widget* w = nullptr;
    if (!until([&] { return (w = named(name)) && w->get_mapped() && w->get_allocated_width() > 1; })) {
      ADD_FAILURE() << "not on screen: " << name;
      return false;
    }
    inWindowLoop([&] { ut::click(*w); });
    return true;
  }
  bool openMenu(ToolbarMenuButton& menu) {
    inWindowLoop([&] { ut::click(menu.button()); });
    return until([&] { return menu.open() && menu.menu().get_mapped(); });
  }

  Gtk::Window window;
  platform::ui::OverlayHost popups;
  std::shared_ptr<FilteredQuillController> controller = std::make_shared<FilteredQuillController>();
  std::unique_ptr<ToolbarWidget> toolbar;
};

TEST_F(ToolbarOnAnEditor, BoldFromTheBarKeepsTheSelectionStoresItAndOneUndoRevertsIt) {
  show(101);
  const auto before = storedConfig(101);
  ASSERT_EQ(before.find("\"bold\""), std::string::npos);
  EXPECT_FALSE(toolbar->toggle("bold").currentValue());
  EXPECT_FALSE(toolbar->toggle("bold").button().get_focus_on_click());
  EXPECT_EQ(toolbar->get_allocated_height(), kToolbarHeight);
  EXPECT_TRUE(ut::snapshot(*toolbar, tpvShot("toolbar")));

  inWindowLoop([&] { ut::click(toolbar->toggle("bold").button()); });
  ASSERT_TRUE(until([&] { return storedConfig(101).find("\"bold\":true") != std::string::npos; }));
  EXPECT_EQ(controller->selection(), (rich_text::TextSelection{0, 3}));
  EXPECT_TRUE(toolbar->toggle("bold").currentValue());
  const auto* cell = shownCell(101);
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(cell->configs.textStyle.has_value());
  EXPECT_EQ(cell->configs.textStyle->bold, std::optional<bool>(true));

  undo();
  ASSERT_TRUE(until([&] { return storedConfig(101) == before; }));
}

TEST_F(ToolbarOnAnEditor, ASizeTypedAboveTheBoundIsCutAndEnterStoresIt) {
  show(101);
  auto& field = toolbar->fontSize().field();
  EXPECT_EQ(field.get_text(), "12");
  field.grab_focus();
  field.select_region(0, -1);
  for (guint key : {GDK_KEY_1, GDK_KEY_0, GDK_KEY_0}) ut::pressKey(window, key);
  ut::drain();
  EXPECT_EQ(field.get_text(), "70");
  EXPECT_EQ(field.get_position(), 2);
  EXPECT_FALSE(toolbar->fontSize().increase().get_sensitive());
  // Letters never reach the field.
  ut::pressKey(window, GDK_KEY_a);
  ut::drain();
  EXPECT_EQ(field.get_text(), "70");

  inWindowLoop([&] { ut::pressKey(window, GDK_KEY_Return); });
  ASSERT_TRUE(until([&] { return storedConfig(101).find("\"size\":\"70\"") != std::string::npos; }));
  EXPECT_EQ(shownCell(101)->configs.textStyle->size, std::optional<double>(70.0));

  // A step down from the bound.
  inWindowLoop([&] { ut::click(toolbar->fontSize().decrease()); });
  ASSERT_TRUE(until([&] { return storedConfig(101).find("\"size\":\"69\"") != std::string::npos; }));
  EXPECT_TRUE(toolbar->fontSize().increase().get_sensitive());
}

TEST_F(ToolbarOnAnEditor, WhileTheSizeFieldHasFocusNeitherARebuildNorACaretMoveOverwritesIt) {
  show(101);
  auto& field = toolbar->fontSize().field();
  ASSERT_EQ(field.get_text(), "12");
  field.grab_focus();
  field.select_region(0, -1);
  ut::pressKey(window, GDK_KEY_2);
  ut::drain();
  ASSERT_EQ(field.get_text(), "2");
  const auto before = storedConfig(101);
  // The toolbar is built again over the same element, as any state of the editor does.
  inWindowLoop([&] { toolbar->setInputs(inputsFor(101, {Tsid(101)})); });
  ut::iterateFrames(*toolbar);
  EXPECT_EQ(field.get_text(), "2");
  EXPECT_TRUE(field.has_focus());
  inWindowLoop([&] { controller->updateSelection({1, 2}); });
  ut::drain();
  EXPECT_EQ(field.get_text(), "2");
  // Typing goes on where it was, and nothing was applied meanwhile.
  ut::pressKey(window, GDK_KEY_4);
  ut::drain();
  EXPECT_EQ(field.get_text(), "24");
  settle();
  EXPECT_EQ(storedConfig(101), before);
}

TEST_F(ToolbarOnAnEditor, WithTwoElementsSelectedTheTextControlsAreInert) {
  show(101);
  // The glyph's ink as drawn: the theme's disabled ink (on-surface at 38 %) only while the control is inert.
  auto ink = [&](const char* key) {
    auto* glyph = toolbar->toggle(key).button().get_child();
    return glyph->get_style_context()->get_color(glyph->get_state_flags());
  };
  const auto onSurface = core::mainTheme().colorScheme.onSurface;
  auto isDisabledInk = [&](const Gdk::RGBA& c) {
    return std::abs(c.get_alpha() - 0.38) < 0.01 && std::lround(c.get_red() * 255) == onSurface.red() &&
           std::lround(c.get_green() * 255) == onSurface.green() && std::lround(c.get_blue() * 255) == onSurface.blue();
  };
  EXPECT_FALSE(isDisabledInk(ink("bold")));
  inWindowLoop([&] { toolbar->setInputs(inputsFor(101, {Tsid(101), Tsid(102)})); });
  ut::iterateFrames(*toolbar);
  EXPECT_TRUE(ut::snapshot(*toolbar, tpvShot("toolbar_inert")));
  EXPECT_FALSE(toolbar->fontSize().get_sensitive());
  for (const char* key : {"bold", "italic", "underline"}) {
    EXPECT_FALSE(toolbar->toggle(key).get_sensitive()) << key;
    EXPECT_TRUE(isDisabledInk(ink(key))) << key;
  }
  ASSERT_NE(toolbar->buttonNamed("dm_toolbar_bring_to_front"), nullptr);
  EXPECT_TRUE(toolbar->buttonNamed("dm_toolbar_bring_to_front")->get_sensitive());
  const auto before = storedConfig(101);
  inWindowLoop([&] { ut::click(toolbar->toggle("bold").button()); });
  settle();
  EXPECT_EQ(storedConfig(101), before);
}


TEST_F(ToolbarOnAnEditor, ATextColourIsStoredAndACancelledPickerChangesNothing) {
  show(101);
  inWindowLoop([&] { ut::click(toolbar->textColor().button()); });
  ASSERT_TRUE(clickNamed("color_swatch_FFF44336"));
  ASSERT_TRUE(clickNamed("color_picker_apply"));
  ASSERT_TRUE(until([&] { return storedConfig(101).find("\"color\":\"#fff44336\"") != std::string::npos; }));
  EXPECT_EQ(shownCell(101)->configs.textStyle->colorHex, std::optional<std::string>("#fff44336"));
  EXPECT_EQ(attributeAtSelection(*controller, "color"), nlohmann::ordered_json("#fff44336"));

  const auto stored = storedConfig(101);
  const auto text = controller->document();
  inWindowLoop([&] { ut::click(toolbar->textColor().button()); });
  ASSERT_TRUE(clickNamed("color_picker_cancel"));
  ASSERT_TRUE(until([&] { return popups.openPopups() == 0; }));
  settle();
  EXPECT_EQ(storedConfig(101), stored);
  EXPECT_EQ(controller->document(), text);
}

TEST_F(ToolbarOnAnEditor, PickingTheColourARangeBeginsInColoursTheWholeRange) {
  show(101);
  inWindowLoop([&] { ut::click(toolbar->textColor().button()); });
  ASSERT_TRUE(clickNamed("color_swatch_FFF44336"));
  ASSERT_TRUE(clickNamed("color_picker_apply"));
  ASSERT_TRUE(until([&] { return storedConfig(101).find("\"color\":\"#fff44336\"") != std::string::npos; }));

  // The whole text: red where it begins, plain after; the button shows the red it begins in.
  const auto length = controller->document().length() - 1;
  inWindowLoop([&] {
    controller->updateSelection({0, length});
    toolbar->setInputs(inputsFor(101, {Tsid(101)}));
  });
  ut::iterateFrames(*toolbar);
  ASSERT_EQ(toolbar->textColor().button().currentColor(), std::optional<Color>(Color(0xFFF44336)));
  auto allRed = [&] {
    auto runs = selectionRunStyles(*controller);
    return !runs.empty() && std::all_of(runs.begin(), runs.end(), [](const rich_text::Attributes& a) {
      auto colour = a.find("color");
      return colour != a.end() && *colour == "#fff44336";
    });
  };
  ASSERT_FALSE(allRed());

  inWindowLoop([&] { ut::click(toolbar->textColor().button()); });
  ASSERT_TRUE(clickNamed("color_swatch_FFF44336"));
  ASSERT_TRUE(clickNamed("color_picker_apply"));
  ASSERT_TRUE(until([&] { return allRed() && popups.openPopups() == 0; }));
  // And what the editor holds for the cell is red throughout: no text run is left plain.
  ASSERT_TRUE(untilStored([&] {
    const auto* cell = shownCell(101);
    if (!cell || !cell->configs.quillController) return false;
    const auto stored = rich_text::documentFromStored(*cell->configs.quillController);
    for (const auto& op : stored.ops()) {
      if (op.text.find_first_not_of('\n') == std::string::npos) continue;
      if (!op.attributes.is_object() || op.attributes.value("color", "") != "#fff44336") return false;
    }
    return true;
  }));
}

TEST_F(ToolbarOnAnEditor, BoxControlsOnTwoElementsChangeBothWithOneRequest) {
  show(101);
  inWindowLoop([&] { toolbar->setInputs(inputsFor(101, {Tsid(101), Tsid(102)})); });
  ASSERT_TRUE(openMenu(toolbar->borderWidth()));
  EXPECT_TRUE(ut::snapshot(toolbar->borderWidth().menu(), tpvShot("border_width_menu")));
  inWindowLoop([&] { ut::click(*toolbar->borderWidth().row(8)); });
  ASSERT_TRUE(until([&] { return shownCell(101)->configs.border.width == 8 && shownCell(102)->configs.border.width == 8; }));
  EXPECT_FALSE(toolbar->borderWidth().open());

  ASSERT_TRUE(openMenu(toolbar->verticalAlignment()));
  inWindowLoop([&] { ut::click(*toolbar->verticalAlignment().entry(VerticalAlignment::bottom)); });
  ASSERT_TRUE(until([&] {
    return shownCell(101)->configs.vAlignment == VerticalAlignment::bottom &&
           shownCell(102)->configs.vAlignment == VerticalAlignment::bottom;
  }));
}

TEST_F(ToolbarOnAnEditor, ABorderWidthOnThreeElementsIsOneRequestThatStoresAllThree) {
  // A third cell on the first page, stored in the file and shown by the editor beside the fixture's two.
  const auto third = editor_testing::fixtureCell(103, Rect::fromLTWH(150, 60, 100, 30), 0);
  ASSERT_TRUE(run([&] { return service->createCellElement(third, true); }).has_value());
  {
    auto top = editor->state().model().topLevelElements;
    top.put(third.id, Shared<TemplateElement>(std::make_shared<const CellElement>(third)));
    auto containers = editor->state().model().containers;
    containers.edit(Tsid(editor_testing::kFixtureRoot))->childObjects.push_back(third.id);
    auto document = editor->state().model().templateDocument;
    auto three = std::make_shared<const FormatBlocModel>(FormatBlocModel::withMigration(
        {}, containers, {}, containers.at(Tsid(editor_testing::kFixtureRoot)).childObjects,
        Tsid(editor_testing::kFixtureRoot), document, top));
    send([&] { editor->add<editor_testing::ShowFixtureModel>(three); });
    ASSERT_TRUE(pumpUntil([&] { return shownCell(103) != nullptr; }));
  }
  const std::vector<std::int64_t> ids{101, 102, 103};
  std::vector<std::string> before;
  for (auto id : ids) before.push_back(storedConfig(id));
  show(101);
  inWindowLoop([&] { toolbar->setInputs(inputsFor(101, {Tsid(101), Tsid(102), Tsid(103)})); });
  // The editor says what each request of several elements covers.
  testing::LoggedLines requests([](const platform::logging::LogRecord& r) {
    return r.loggerName == "TemplateFormatElementConfigMixin" && r.message.find("Multiple") != std::string::npos;
  });
  ASSERT_TRUE(openMenu(toolbar->borderWidth()));
  inWindowLoop([&] { ut::click(*toolbar->borderWidth().row(12)); });
  const auto allTwelve = [&] {
    for (auto id : ids)
      if (!shownCell(id) || shownCell(id)->configs.border.width != 12) return false;
    return true;
  };
  ASSERT_TRUE(untilStored(allTwelve));
  ASSERT_TRUE(untilStored([&] { return editorIdle(); }));
  settle();
  requests.stop();
  EXPECT_EQ(requests.lines(), (std::vector<std::string>{"init: UpdateMultipleFormattingConfigs",
                                                        "UpdateMultipleFormattingConfigs: Updating 3 elements"}))
      << "one request for the three";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto stored = storedConfig(ids[i]);
    EXPECT_NE(stored, before[i]) << ids[i] << " stored";
    EXPECT_EQ(shownCell(ids[i])->configs.border.width, 12) << ids[i];
  }
  EXPECT_FALSE(toolbar->borderWidth().open());
}

TEST_F(ToolbarOnAnEditor, AFamilyAndAnAlignmentChosenFromTheirMenusAreStored) {
  show(101);
  EXPECT_EQ(toolbar->fontFamily().shownName(), "Inter");
  ASSERT_TRUE(openMenu(toolbar->fontFamily()));
  ut::iterateFrames(toolbar->fontFamily().menu());
  EXPECT_TRUE(ut::snapshot(toolbar->fontFamily().menu(), tpvShot("font_family_menu")));
  inWindowLoop([&] { ut::click(*toolbar->fontFamily().entry("nunitosans")); });
  ASSERT_TRUE(until([&] { return storedConfig(101).find("\"font\":\"nunitosans\"") != std::string::npos; }));
  EXPECT_EQ(shownCell(101)->configs.textStyle->font, std::optional<std::string>("nunitosans"));
  EXPECT_EQ(toolbar->fontFamily().shownName(), "Nunito");

  ASSERT_TRUE(openMenu(toolbar->alignment()));
  inWindowLoop([&] { ut::click(*toolbar->alignment().entry("justify")); });
  ASSERT_TRUE(until([&] { return storedConfig(101).find("\"align\":\"justify\"") != std::string::npos; }));
  EXPECT_EQ(toolbar->alignment().currentAlignment(), "justify");
}


// The toolbar's menus are the document module's menus: its own fill, 16 above and below, none at the sides.
TEST_F(ToolbarOnAnEditor, EveryToolbarMenuStandsOnTheDocumentMenusFill) {
  core::installTheme(gdk_screen_get_default());
  show(101);
  const core::MenuStyle expected = core::documentMenuStyle(core::ThemeContext());
  struct Case {
    const char* name;
    ToolbarMenuButton& menu;
  };
  for (const Case& c : {Case{"font-family", toolbar->fontFamily()}, Case{"alignment", toolbar->alignment()},
                        Case{"vertical-alignment", toolbar->verticalAlignment()},
                        Case{"border-width", toolbar->borderWidth()}, Case{"grid", toolbar->grid()},
                        Case{"corner-radius", toolbar->cornerRadius()}}) {
    ASSERT_TRUE(openMenu(c.menu)) << c.name;
    core::testing::expectMenuStyle(c.menu.popover(), c.menu.menu(), expected, std::string("dm-toolbar-") + c.name);
    inWindowLoop([&] { c.menu.close(); });
    ASSERT_TRUE(until([&] { return !c.menu.open(); })) << c.name;
  }
}

// A box chosen with its caret at the start takes a family for all of its text, not for the next typed characters.
TEST_F(ToolbarOnAnEditor, AFamilyChosenForABoxWithItsCaretAtTheStartIsWrittenToAllItsText) {
  show(101);
  inWindowLoop([&] {
    controller->updateSelection({0, 0});
    toolbar->setInputs(inputsFor(101, {Tsid(101)}));
  });
  ASSERT_FALSE(isControllerEmpty(*controller));
  ASSERT_TRUE(openMenu(toolbar->fontFamily()));
  inWindowLoop([&] { ut::click(*toolbar->fontFamily().entry("ptserif")); });
  ASSERT_TRUE(untilStored([&] {
    const auto* cell = shownCell(101);
    if (!cell || !cell->configs.quillController) return false;
    const auto stored = rich_text::documentFromStored(*cell->configs.quillController);
    for (const auto& op : stored.ops()) {
      if (op.text.find_first_not_of('\n') == std::string::npos) continue;
      if (!op.attributes.is_object() || op.attributes.value("font", "") != "ptserif") return false;
    }
    return true;
  }));
  EXPECT_EQ(shownCell(101)->configs.textStyle->font, std::optional<std::string>("ptserif"));
  EXPECT_EQ(toolbar->fontFamily().shownName(), "PT Serif");
}

TEST_F(ToolbarOnAnEditor, TheGridMenuSetsTheEditorsSpacingAndGuidelines) {
  show(101);
  auto inputs = inputsFor(101, {Tsid(101)});
  inputs.gridEnabled = editor->state().gridEnabled();
  inputs.gridSpacing = editor->state().gridSpacing();
  inputs.guidelinesEnabled = editor->state().guidelinesEnabled();
  inWindowLoop([&] { toolbar->setInputs(inputs); });
  const bool guidelines = editor->state().guidelinesEnabled();
  ASSERT_TRUE(openMenu(toolbar->grid()));
  ut::iterateFrames(toolbar->grid().menu());
  EXPECT_TRUE(ut::snapshot(toolbar->grid().menu(), tpvShot("grid_menu")));
  inWindowLoop([&] { ut::click(*toolbar->grid().spacingRow(GridSpacing::large)); });
  ASSERT_TRUE(until([&] { return editor->state().gridSpacing() == 57; }));
  EXPECT_FALSE(toolbar->grid().open());
  EXPECT_EQ(toolbar->grid().field().get_text(), "57");

  ASSERT_TRUE(openMenu(toolbar->grid()));
  inWindowLoop([&] { ut::click(toolbar->grid().guidelinesSwitch()); });
  ASSERT_TRUE(until([&] { return editor->state().guidelinesEnabled() != guidelines; }));
  EXPECT_FALSE(toolbar->grid().open());
  EXPECT_EQ(editor->state().gridSpacing(), 57);
}


TEST_F(ToolbarOnAnEditor, OrientationChangesOnlyOnApplyAndCancelKeepsThePages) {
  show(101);
  auto* orientation = toolbar->orientation();
  ASSERT_NE(orientation, nullptr);
  const auto pages = editor->state().model().templateDocument.pagesPortrait;
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_TRUE(pages[0]);

  ASSERT_TRUE(openMenu(*orientation));
  ut::iterateFrames(orientation->menu());
  EXPECT_TRUE(ut::snapshot(orientation->menu(), tpvShot("orientation_menu")));
  EXPECT_EQ(orientation->applyTo().get_active_text(), "Entire document");
  EXPECT_TRUE(orientation->portrait().get_active());
  inWindowLoop([&] { ut::click(orientation->landscape()); });
  inWindowLoop([&] { ut::click(orientation->cancelButton()); });
  settle();
  EXPECT_EQ(editor->state().model().templateDocument.pagesPortrait, pages);
  EXPECT_FALSE(orientation->open());

  ASSERT_TRUE(openMenu(*orientation));
  EXPECT_TRUE(orientation->portrait().get_active());
  inWindowLoop([&] { ut::click(orientation->landscape()); });
  inWindowLoop([&] { ut::click(orientation->applyButton()); });
  ASSERT_TRUE(until([&] {
    const auto& now = editor->state().model().templateDocument.pagesPortrait;
    return now.size() == 2 && !now[0] && !now[1];
  }));
}


TEST_F(ToolbarOnAnEditor, ACornerRadiusTypedForAllCornersIsStoredAndCappedAt30) {
  show(101);
  auto& corners = toolbar->cornerRadius();
  ASSERT_TRUE(openMenu(corners));
  // A box with square corners starts on the all-corners tab.
  EXPECT_EQ(corners.shownTab(), 0);
  auto& field = corners.field(std::nullopt);
  ut::iterateFrames(corners.menu());
  EXPECT_TRUE(ut::snapshot(corners.menu(), tpvShot("corner_menu")));
  field.grab_focus();
  field.select_region(0, -1);
  for (guint key : {GDK_KEY_4, GDK_KEY_5}) ut::pressKey(window, key);
  ut::drain();
  EXPECT_EQ(field.get_text(), "30");
  inWindowLoop([&] { ut::pressKey(window, GDK_KEY_Return); });
  ASSERT_TRUE(until([&] { return shownCell(101)->configs.borderRadius == BorderRadius::all(30); }));
}

// Which corner a field sets is told by its glyph: the same corner glyph turned towards that corner, on its side.
TEST(CornerRadiusPanel, EachFieldCarriesItsCornersGlyphOnItsCornersSide) {
  ut::initToolkit();
  CornerRadiusWidget corners([](std::shared_ptr<const TemplateFormatEvent>) {});
  struct Case {
    std::optional<Corner> corner;
    std::uint32_t glyph;
    bool before;
    int clockwiseQuarterTurns;
  };
  const std::vector<Case> cases{{std::nullopt, 0xE5D0, true, 0},
                                {Corner::topLeft, 0xF757, true, 3},
                                {Corner::topRight, 0xF757, false, 0},
                                {Corner::bottomLeft, 0xF757, true, 2},
                                {Corner::bottomRight, 0xF757, false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.corner ? static_cast<int>(*c.corner) : -1);
    auto& glyph = corners.glyph(c.corner);
    auto& field = corners.field(c.corner);
    EXPECT_EQ(glyph.icon().codePoint, c.glyph);
    ASSERT_NE(glyph.get_parent(), nullptr);
    ASSERT_EQ(glyph.get_parent(), field.get_parent());
    auto siblings = dynamic_cast<Gtk::Container*>(glyph.get_parent())->get_children();
    const auto at = [&](Gtk::Widget& w) { return std::find(siblings.begin(), siblings.end(), &w) - siblings.begin(); };
    EXPECT_EQ(at(glyph) < at(field), c.before);
    // A label turns counter-clockwise.
    EXPECT_DOUBLE_EQ(std::fmod(glyph.get_angle() + 90.0 * c.clockwiseQuarterTurns, 360.0), 0.0);
  }
  // A box with one rounded corner opens on the per-corner tab.
  Gtk::Window window;
  window.add(corners);
  auto radius = BorderRadius::zero();
  radius.topLeft = Radius::circular(4);
  corners.update(radius, std::nullopt, false);
  window.show_all();
  ut::click(corners.button());
  ASSERT_TRUE(ut::iterateUntil([&] { return corners.menu().get_mapped(); }));
  EXPECT_EQ(corners.shownTab(), 1);
  ut::iterateFrames(corners.menu());
  EXPECT_TRUE(ut::snapshot(corners.menu(), tpvShot("corner_menu_per_corner")));
  corners.close();
  window.remove();
  window.hide();
  ut::drain();
}

TEST(CompactIconButton, ASquareOfItsSizeWithNoInnerSpaceTheClickCursorAndOneCallPerTap) {
  ut::initToolkit();
  for (const int size : {16, 24}) {
    SCOPED_TRACE(size);
    int taps = 0;
    Gtk::Window window;
    Gtk::Box row(Gtk::ORIENTATION_HORIZONTAL, 0);
    CompactIconButton button([&taps] { ++taps; }, core::outlinedIcon(core::icons::close), core::Color(0xFF000000),
                             size);
    button.set_halign(Gtk::ALIGN_START);
    button.set_valign(Gtk::ALIGN_START);
    row.pack_start(button, false, false);
    window.add(row);
    window.show_all();
    ut::drain();
    ASSERT_TRUE(ut::iterateUntil([&] { return button.get_allocated_width() > 1; }));
    EXPECT_EQ(button.get_allocated_width(), size);
    EXPECT_EQ(button.get_allocated_height(), size);
    // The icon fills the square: no padding or border around it.
    EXPECT_EQ(button.iconLabel().get_allocated_width(), size);
    EXPECT_EQ(button.iconLabel().get_allocated_height(), size);
    GdkWindow* input = gtk_button_get_event_window(button.gobj());
    ASSERT_NE(input, nullptr);
    GdkCursor* cursor = gdk_window_get_cursor(input);
    ASSERT_NE(cursor, nullptr);
    auto pointer = Gdk::Cursor::create(button.get_display(), "pointer");
    EXPECT_EQ(gdk_cursor_get_cursor_type(cursor), gdk_cursor_get_cursor_type(pointer->gobj()));
    ut::click(button);
    ut::drain();
    EXPECT_EQ(taps, 1);
    window.hide();
  }
}

}  // namespace
}  // namespace veltra::document_manager
