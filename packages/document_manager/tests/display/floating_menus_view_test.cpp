// The working-area frame in a real window over an editor on a real encrypted file: an A4 template holding a text
// box, a number box and a named box, and one data source. A click on a box floats its menu just above it; a name
// typed into the text box's menu and decimal places chosen in the number box's menu are stored; a name another box
// holds is refused. The data-source panel lists the data source, hides when collapsed and deletes the data source
// through its menu once the question is answered.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/popover.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/label.h>
#include <gtkmm/entry.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "../cf_scripted_formula_service.h"
#include "../chart_test_support.h"
#include "../template_format_editor_fixture.h"
#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/free_document/bloc/template_format_arrangement_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_input_tables_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_insert_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_removal_events.h"
#include "veltra/document_manager/document/cell_widgets.h"
#include "veltra/document_manager/free_document/widgets/charts/configure_chart_widget/configure_chart_widget.h"
#include "veltra/document_manager/free_document/models/declared_content_type.h"
#include "veltra/document_manager/document_manager_registration.h"
#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_service.h"
#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_manage_button.h"
#include "veltra/document_manager/free_document/working_area/table_view.h"
#include "veltra/document_manager/free_document/working_area/cell_name_view.h"
#include "veltra/document_manager/free_document/working_area/float_menu_bar.h"
#include "veltra/document_manager/free_document/working_area/side_panels.h"
#include "veltra/document_manager/free_document/working_area/working_area.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/testing/menu_style_checks.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/platform/ui/widget_image.h"

namespace veltra::document_manager::working_area {
namespace {

namespace ut = platform::ui::testing;
using namespace editor_testing;
using persistence::testing::DaoTest;

const Tsid kMenuTextBox(101), kMenuNumberBox(102), kMenuNamedBox(103), kMenuSourceId(20), kMenuViewId(30),
    kMenuRowA(201), kMenuRowB(202);

struct ShowPresented final : TemplateFormatEvent {
  explicit ShowPresented(std::shared_ptr<const FormatBlocModel> m) : model(std::move(m)) {}
  std::shared_ptr<const FormatBlocModel> model;
  std::string name() const override { return "ShowPresented"; }
};

// The fixture's editor with a formula service (no formula reads the document, so removals go ahead), which can
// also show its model as the presented instance among two.
class MenusEditor : public TemplateFormatBloc {
 public:
  MenusEditor(std::shared_ptr<DocumentService> window, std::shared_ptr<FreeDocumentServicePrivate> service,
              std::shared_ptr<flows::FormulaService> formulas, platform::locator::Locator* locator)
      : TemplateFormatBloc({}, [](const std::vector<DependentFormula>&, const FormatBlocModel&) {
          return Future<bool>::value(true);
        }, Tsid(kFixtureDoc), {.documentService = std::move(window), .service = std::move(service),
                               .formulaService = std::move(formulas), .locator = locator}) {
    onSync<ShowFixtureModel>([](const ShowFixtureModel& e, TemplateFormatEmitter& emit) {
      emit(TemplateFormatState::formatting(e.model));
    });
    onSync<ShowPresented>([](const ShowPresented& e, TemplateFormatEmitter& emit) {
      emit(TemplateFormatState::presentation(e.model, {{Tsid(kFixtureDoc), "First <i>"}, {Tsid(4040), "Second"}},
                                             std::nullopt));
    });
  }
};

class MenusWindow : public DaoTest {
 protected:
  static void SetUpTestSuite() { ut::initToolkit(); }
  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }

  MenusWindow() {
    references = testing::localReferences(host, locator, kFixtureUser);
    service = testing::testFreeDocumentService(host, locator, references,
                                               [this] { return Future<Tsid>::value(Tsid(++lastId)); });
    auto number = CellElement::init({.containerId = Tsid(kFixtureRoot), .id = kMenuNumberBox,
                                     .rect = Rect::fromLTWH(300, 100, 120, 40), .type = CellType::number});
    auto named = fixtureCell(103, Rect::fromLTWH(100, 300, 120, 40), 0).copyWith({.referenceName = Wrapped<std::string>("Total")});
    auto shown = storeFixtureTemplate([this](auto f) { return run(f); }, service, {true},
                                      {fixtureCell(101, Rect::fromLTWH(100, 100, 120, 40), 0), number, named});
    DMDataSource source;
    source.id = kMenuSourceId;
    source.name = "Squad <b>&";
    source.mainTable = Tsid(40);
    source.tables = {Tsid(40)};
    source.numberOfTables = 1;
    EXPECT_TRUE(run([&] { return service->createDMDataSource(source, Tsid(kFixtureDoc)); }));
    // A data row of two cells over a view of that data source, stored as a document's views are.
    auto target = run([&] { return references->createArtifactCoordinate(Tsid(41), "dynamic_database", "data_view", "", false); });
    auto documentCoordinate =
        run([&] { return service->getCoordinateIdByArtifactId(Tsid(kFixtureDoc), kFreeTemplateArtifactType); });
    EXPECT_TRUE(documentCoordinate.has_value());
    auto reference = run([&] {
      return references->createReference(target.id, documentCoordinate.value_or(Tsid(0)), std::nullopt, false);
    });
    DMDataView view;
    view.id = kMenuViewId;
    view.dmDataSourceId = source.id;
    view.artifactReferenceId = reference.id;
    view.selectedColumns.put(Tsid(40), {Tsid(110), Tsid(111)});
    EXPECT_TRUE(run([&] { return service->createOrUpdateDV(view, source.id, Tsid(kFixtureDoc)); }));
    auto withData = shown->replaceTemplate(shown->templateDocument.addOrUpdateDMDataSource(source).addOrUpdateDMDataView(view));
    for (const auto& [id, column, left] : std::vector<std::tuple<Tsid, Tsid, double>>{
             {kMenuRowA, Tsid(110), 100}, {kMenuRowB, Tsid(111), 300}}) {
      auto cell = CellElement::init({.containerId = Tsid(kFixtureRoot), .id = id, .rect = Rect::fromLTWH(left, 500, 120, 40)});
      DataViewDetails details;
      details.dmDataViewId = view.id;
      details.dataViewColumnId = column;
      cell = cell.copyWith({.dataViewDetails = details});
      EXPECT_TRUE(run([&] { return service->createCellElement(cell, true); }).has_value());
      withData = withData.addTemplateElement(std::make_shared<const CellElement>(cell));
    }
    model = std::make_shared<const FormatBlocModel>(withData.rebuildPages());
  }

  void SetUp() override {
    DaoTest::SetUp();
    editor = std::make_unique<MenusEditor>(documents, service, formulas, &locator);
    editor->add<ShowFixtureModel>(model);
    ASSERT_TRUE(until([&] { return editor->state().isFormatting(); }));
    editor->add<UpdateGrid>(true);
    ASSERT_TRUE(until([&] { return !editor->state().gridEnabled(); }));
    WorkingAreaPanels panels;
    panels.sidePanel.deletions.confirm = [this](Gtk::Widget&, core::ConfirmDialogOptions options) {
      asked.push_back(options.title);
      return Future<bool>::value(answer);
    };
    frame = std::make_unique<FreeDocumentWorkingArea>(*editor, std::move(panels));
    window.set_default_size(1200, 800);
    window.add(*frame);
    window.show_all();
    ASSERT_TRUE(until([&] { return area().get_allocated_width() > 700 && area().contentRectOf(kMenuTextBox).has_value(); }));
    ut::iterateFrames(window, 3);
  }
  void TearDown() override {
    window.remove();
    frame.reset();
    ut::drain();
    if (editor) inWindow(host, all(), [&] { return editor->close(); });
    editor.reset();
    DaoTest::TearDown();
  }

  ScrollableArea& area() { return frame->workingArea().scrollableArea(); }
  FloatingMenuHost& menus() { return area().floatingMenus(); }
  bool until(ut::Condition done) { return ut::iterateWithUntil([this] { return host.loop.runOnce(); }, done); }
  void settle() { ut::iterateUntilQuiet(host.loop, 400); }
  void clickOn(Tsid id) {
    const Rect r = *area().contentRectOf(id);
    ut::click(area().layout(), r.left + 20 - area().get_hadjustment()->get_value(),
              r.top + 20 - area().get_vadjustment()->get_value());
    settle();
  }
  Point layoutPosition(Gtk::Widget& child) {
    gint x = 0, y = 0;
    gtk_container_child_get(GTK_CONTAINER(area().layout().gobj()), child.gobj(), "x", &x, "y", &y, nullptr);
    return {static_cast<double>(x), static_cast<double>(y)};
  }
  std::string storedMetadata(Tsid id) {
    return testing::storedValueText(
        sql("SELECT metadata FROM document_manager__free_doc_elements WHERE id = " + id.toDecimal()).rows.at(0).values.at(0));
  }
  std::size_t storedSources() { return sql("SELECT id FROM document_manager__free_doc_data_sources").rows.size(); }
  std::string shot(const std::string& name) {
    const std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/working-area";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + name + ".png";
    ut::iterateFrames(window, 3);
    EXPECT_TRUE(ut::snapshot(window, path)) << path;
    return path;
  }

  platform::async::Loop::Scope scope{host.loop};
  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<FreeDocumentServicePrivate> service;
  std::shared_ptr<DocumentService> documents = std::make_shared<DocumentService>();
  std::shared_ptr<const FormatBlocModel> model;
  std::shared_ptr<cf_testing::ScriptedFormulaService> formulas = std::make_shared<cf_testing::ScriptedFormulaService>();
  std::unique_ptr<MenusEditor> editor;
  std::unique_ptr<FreeDocumentWorkingArea> frame;
  Gtk::Window window;
  std::vector<std::string> asked;
  bool answer = true;
  std::int64_t lastId = 5000;
};

TEST_F(MenusWindow, ABoxsMenuFloatsAboveItAndWhatItChangesIsStored) {
  EXPECT_TRUE(menus().bars().empty());
  clickOn(kMenuTextBox);
  ASSERT_TRUE(until([&] { return menus().bar(FloatingMenuKind::formulaCell) != nullptr; }));
  auto* bar = menus().bar(FloatingMenuKind::formulaCell);
  ASSERT_EQ(menus().bars().size(), 1u) << "a text box gets the name menu alone";
  EXPECT_FALSE(frame->settingsShown()) << "a plain text box has no settings panel";
  // 20 above the surface top, so 52 above the box as drawn; the bar starts at the box's left edge.
  const Rect box = *area().contentRectOf(kMenuTextBox);
  const Point at = layoutPosition(*bar);
  EXPECT_NEAR(at.x, box.left, 1);
  EXPECT_NEAR(at.y, box.top - 52, 1);
  shot("text-box-menu");

  auto* name = dynamic_cast<StaticCellNameWidget*>(bar->item(EditTypes::staticReferenceName));
  ASSERT_NE(name, nullptr);
  // The chip shows the bar's own glyph for the kind, at its own size, not stretched to the bar's height.
  EXPECT_EQ(name->chipIcon(), editTypeIcon(EditTypes::staticReferenceName));
  EXPECT_LT(name->get_children().front()->get_allocated_height(), bar->get_allocated_height());
  const std::string before = storedMetadata(kMenuTextBox);
  // Another box's name, blanks around it, is refused on screen and nothing is stored.
  name->startEditing();
  ASSERT_NE(name->nameField(), nullptr);
  name->nameField()->entry().set_text("  Total ");
  name->nameField()->confirm();
  settle();
  EXPECT_EQ(name->nameField() ? name->nameField()->errorText() : std::string(), "An element with this name already exists.");
  EXPECT_EQ(storedMetadata(kMenuTextBox), before);
  shot("text-box-name-refused");

  name->nameField()->entry().set_text("  Goals <b>  ");
  name->nameField()->confirm();
  ASSERT_TRUE(until([&] { return storedMetadata(kMenuTextBox).find("Goals <b>") != std::string::npos; }));
  EXPECT_EQ(storedMetadata(kMenuTextBox).find("  Goals"), std::string::npos) << "the name is stored trimmed";
  ASSERT_TRUE(until([&] {
    const auto* cell = static_cast<const CellElement*>(editor->state().model().topLevelElements.find(kMenuTextBox)->ptr.get());
    return cell->referenceName == std::optional<std::string>("Goals <b>");
  }));
  shot("text-box-renamed");

  // The number box gets the value-box menu; its decimal places, chosen there, are stored.
  std::vector<Tsid> chosenFor;
  menus().hooks().contentType = [&](Gtk::Widget&, CellElementPtr cell) {
    chosenFor.push_back(cell->id);
    return Future<std::optional<ContentTypeChoice>>::value(ContentTypeChoice{false, std::nullopt, 2});
  };
  clickOn(kMenuNumberBox);
  ASSERT_TRUE(until([&] { return menus().bar(FloatingMenuKind::valueBox) != nullptr; }));
  EXPECT_EQ(menus().bar(FloatingMenuKind::formulaCell), nullptr);
  auto* values = menus().bar(FloatingMenuKind::valueBox);
  EXPECT_EQ(values->plan().entries, (std::vector<EditTypes>{EditTypes::contentType, EditTypes::conditionalFormatting}));
  const Rect numberBox = *area().contentRectOf(kMenuNumberBox);
  EXPECT_NEAR(layoutPosition(*values).y, numberBox.top - 44, 1) << "12 above the surface top";
  shot("number-box-menu");
  values->press(EditTypes::contentType);
  ASSERT_TRUE(until([&] { return storedMetadata(kMenuNumberBox).find("decimal_places") != std::string::npos; }));
  const auto* number =
      static_cast<const CellElement*>(editor->state().model().topLevelElements.find(kMenuNumberBox)->ptr.get());
  EXPECT_EQ(declaredDecimalPlacesFrom(number->metadata), std::optional<std::int64_t>(2));
  EXPECT_EQ(chosenFor, std::vector<Tsid>{kMenuNumberBox});

  // A table without a data view: its menu holds the rules only.
  editor->add<AddInputTable>(Point{200, 700}, 2, 2);
  ASSERT_TRUE(until([&] { return menus().bar(FloatingMenuKind::table) != nullptr; }));
  EXPECT_EQ(menus().bar(FloatingMenuKind::table)->plan().entries, std::vector<EditTypes>{EditTypes::conditionalFormatting});
  shot("table-menu");

  // Two boxes selected: no single-element menu; an empty spot: none at all.
  clickOn(kMenuNumberBox);
  ASSERT_TRUE(until([&] { return menus().bar(FloatingMenuKind::valueBox) != nullptr; }));
  const Rect named = *area().contentRectOf(kMenuNamedBox);
  ut::click(area().layout(), named.left + 10 - area().get_hadjustment()->get_value(),
            named.top + 10 - area().get_vadjustment()->get_value(), GDK_SHIFT_MASK);
  ASSERT_TRUE(until([&] { return editor->state().selectedElementIds().size() == 2; }));
  settle();
  EXPECT_TRUE(menus().bars().empty());
}

TEST_F(MenusWindow, TheDataSourcePanelListsCollapsesAndDeletes) {
  auto* panel = frame->dataSourcePanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->contentShown());
  EXPECT_TRUE(frame->leftPanelShown());
  EXPECT_TRUE(panel->hintShown());
  ASSERT_EQ(panel->entryCount(), 1u);
  EXPECT_EQ(panel->entryName(0), "Squad <b>&") << "shown as text, never as markup";
  EXPECT_TRUE(panel->closingDivider());
  shot("data-source-panel");

  frame->panelState().toggleCollapsed();
  settle();
  EXPECT_FALSE(panel->contentShown()) << "14 wide shows nothing";
  EXPECT_EQ(frame->leftPanel().get_allocated_width() <= 20, true);
  frame->panelState().toggleCollapsed();
  settle();
  ASSERT_TRUE(panel->contentShown());

  // Declining the question deletes nothing; confirming deletes the stored data source and its entry.
  answer = false;
  panel->menuButton(0)->clicked();
  ASSERT_TRUE(until([&] { return panel->menuButton(0)->menuOpen(); }));
  shot("data-source-menu");
  {
    // With the application's style sheet the menu takes the shared menu style, as the panels' menus do elsewhere.
    core::installTheme(gdk_screen_get_default());
    Gtk::Widget* edit = panel->menuButton(0)->option(DMDataSourcesActions::edit);
    ASSERT_NE(edit, nullptr);
    auto* menu = dynamic_cast<Gtk::Popover*>(edit->get_ancestor(GTK_TYPE_POPOVER));
    ASSERT_NE(menu, nullptr);
    core::testing::expectMenuStyle(*menu, *edit, core::menuStyle(core::ThemeContext()), "dm-data-source");
  }
  panel->menuButton(0)->choose(DMDataSourcesActions::delete_);
  ASSERT_TRUE(until([&] { return asked.size() == 1; }));
  settle();
  EXPECT_EQ(asked.front(), "Delete data source");
  EXPECT_EQ(storedSources(), 1u);
  EXPECT_EQ(panel->entryCount(), 1u);

  answer = true;
  panel->menuButton(0)->choose(DMDataSourcesActions::delete_);
  ASSERT_TRUE(until([&] { return storedSources() == 0 && panel->entryCount() == 0; }));
  EXPECT_FALSE(panel->closingDivider());
  EXPECT_TRUE(editor->state().model().templateDocument.dmDataSources.values().empty());
}

TEST_F(MenusWindow, TheAddDataViewHintFollowsTheStoredChoice) {
  // Hidden until the stored choice answers; a stored "hidden" keeps it so, and a close is kept.
  for (const bool stored : {true, false}) {
    auto answer = std::make_shared<platform::async::Completer<bool>>();
    int closes = 0;
    SidePanelHooks hooks;
    hooks.hintVisible = [answer] { return answer->future(); };
    hooks.hideHint = [&closes] { ++closes; };
    DsSidePanel panel(*editor, hooks);
    settle();
    EXPECT_FALSE(panel.hintShown()) << stored;
    answer->complete(stored);
    settle();
    ASSERT_EQ(panel.hintShown(), stored);
    if (!stored) continue;
    ASSERT_NE(panel.hint(), nullptr);
    panel.hint()->hideButton().clicked();
    settle();
    EXPECT_FALSE(panel.hintShown());
    EXPECT_EQ(closes, 1);
  }
}

TEST_F(MenusWindow, ADataRowsMenuRemovesTheWholeRowInOneStoredStep) {
  clickOn(kMenuRowA);
  const Rect b = *area().contentRectOf(kMenuRowB);
  ut::click(area().layout(), b.left + 10 - area().get_hadjustment()->get_value(),
            b.top + 10 - area().get_vadjustment()->get_value(), GDK_SHIFT_MASK);
  ASSERT_TRUE(until([&] { return menus().bar(FloatingMenuKind::dataRowCells) != nullptr; }));
  auto* bar = menus().bar(FloatingMenuKind::dataRowCells);
  // A data row selected while editing opens the settings panel on the right.
  ASSERT_TRUE(until([&] { return frame->settingsShown(); }));
  // No live view is open in this file: no name editor.
  EXPECT_EQ(bar->plan().entries,
            (std::vector<EditTypes>{EditTypes::edit, EditTypes::duplicateDataRow, EditTypes::remove}));
  // Its bottom touches the top of the row's box.
  const Rect a = *area().contentRectOf(kMenuRowA);
  EXPECT_NEAR(layoutPosition(*bar).y, a.top - kFloatMenuHeight, 1);
  EXPECT_NEAR(layoutPosition(*bar).x, a.left, 1);
  shot("data-row-menu");
  auto storedCells = [&] {
    return sql("SELECT id FROM document_manager__free_doc_elements WHERE id IN (201, 202)").rows.size();
  };
  ASSERT_EQ(storedCells(), 2u);
  bar->press(EditTypes::remove);
  ASSERT_TRUE(until([&] { return storedCells() == 0; }));
  ASSERT_TRUE(until([&] { return menus().bars().empty(); }));
  EXPECT_EQ(editor->state().model().topLevelElements.find(kMenuRowA), nullptr);
  // One step brings the whole row back.
  ASSERT_TRUE(until([&] { return documents->changeStack().undoQueue().size() == 1; }));
  documents->requestUndo();
  ASSERT_TRUE(until([&] { return documents->changeStack().undoQueue().empty(); }));
  // The entry moves before its replay writes anything: the row is back once the replay ends, however slow the file.
  ASSERT_TRUE(until([&] { return testing::editorIdle(editor); }));
  settle();
  EXPECT_NE(editor->state().model().topLevelElements.find(kMenuRowA), nullptr);
  EXPECT_EQ(storedCells(), 2u) << (editor->state().snackbarMessage() ? editor->state().snackbarMessage()->text : "");
}

TEST_F(MenusWindow, TheInstancesPanelListsTheDocumentsAndOpensTheOneTapped) {
  // The shown instance is the fixture's document; the other one is not stored.
  InstancesSidePanel panel(*editor);
  EXPECT_TRUE(panel.contentShown());
  EXPECT_EQ(panel.instanceCount(), 0u) << "outside presentation only the header";
  editor->add<ShowPresented>(model);
  ASSERT_TRUE(until([&] { return panel.instanceCount() == 2; }));
  EXPECT_EQ(panel.instanceName(0), "First <i>");
  EXPECT_FALSE(frame->leftPanelShown()) << "an instance shown has no data-source panel";

  for (const auto& [width, shown] : std::vector<std::pair<double, bool>>{{99, false}, {100, true}, {14, false}, {300, true}}) {
    panel.setWidth(width);
    EXPECT_EQ(panel.contentShown(), shown) << width;
  }
  // The document already shown stays; another one is looked for, and this one is not there. Without the frame,
  // whose area would show and clear it, the editor's message stays to be read.
  window.remove();
  frame.reset();
  settle();
  panel.tapInstance(0);
  settle();
  EXPECT_FALSE(editor->state().snackbarMessage().has_value());
  panel.tapInstance(1);
  ASSERT_TRUE(until([&] { return editor->state().snackbarMessage().has_value(); }));
}

Gtk::Window* fmvShownToplevel(const std::string& name) {
  for (auto* window : Gtk::Window::list_toplevels())
    if (window->get_name() == name && window->get_visible()) return window;
  return nullptr;
}

template <class W>
W* fmvNamed(Gtk::Widget& root, const std::string& name) {
  if (root.get_name() == name)
    if (auto* w = dynamic_cast<W*>(&root)) return w;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (auto* child : container->get_children())
      if (auto* found = fmvNamed<W>(*child, name)) return found;
  return nullptr;
}

// The box's menu opens the editor's own rule manager; a rule written there is stored through the editor into the
// file, and the box is drawn in the rule's look while its value passes the rule, plain again once it does not.
TEST_F(MenusWindow, ARuleWrittenInTheBoxsManagerIsStoredAndTheBoxTakesItsLookWhileItsValuePasses) {
  auto typeInto = [&](const std::string& text) {
    const auto* cell = editor->state().model().topLevelElements.find(kMenuNumberBox)->ptr.get();
    FormattingChange change;
    change.elementId = kMenuNumberBox;
    change.quillController = cell->configs.replaceAllTextInController(text).quillController;
    const auto wanted = change.quillController;
    editor->add<UpdateFormattingConfigs>(std::move(change));
    return until([&] {
      const auto* now = editor->state().model().topLevelElements.find(kMenuNumberBox)->ptr.get();
      return now->configs.quillController == wanted;
    });
  };
  auto bold = [&] {
    const auto shown = area().shownConfigsOf(kMenuNumberBox);
    return shown && shown->textStyle && shown->textStyle->bold == std::optional<bool>(true);
  };
  ASSERT_TRUE(typeInto("12"));
  const auto twelve = editor->state().model().topLevelElements.find(kMenuNumberBox)->ptr->configs.quillController;
  clickOn(kMenuNumberBox);
  ASSERT_TRUE(until([&] { return menus().bar(FloatingMenuKind::valueBox) != nullptr; }));
  auto* button = dynamic_cast<ConditionalFormattingManageButton*>(
      menus().bar(FloatingMenuKind::valueBox)->item(EditTypes::conditionalFormatting));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->get_name(), "cf_manage_rules_button");
  EXPECT_EQ(button->get_tooltip_text(), "Conditional formatting");
  EXPECT_FALSE(bold());

  button->clicked();
  Gtk::Window* manager = nullptr;
  ASSERT_TRUE(until([&] { return (manager = fmvShownToplevel("cf_manager_dialog")) != nullptr; }));
  EXPECT_TRUE(manager->get_modal());
  EXPECT_EQ(manager->get_transient_for(), &window);
  ASSERT_NE(fmvNamed<Gtk::Widget>(*manager, "cf_no_rules_text"), nullptr);
  fmvNamed<Gtk::Button>(*manager, "cf_add_rule_button")->clicked();
  Gtk::Window* rule = nullptr;
  ASSERT_TRUE(until([&] { return (rule = fmvShownToplevel("cf_rule_editor_dialog")) != nullptr; }));
  auto* op = fmvNamed<Gtk::ComboBoxText>(*rule, "cf_operator_dropdown");
  auto* value = fmvNamed<Gtk::Entry>(*rule, "cf_value_input_1");
  auto* boldToggle = fmvNamed<Gtk::ToggleButton>(*rule, "cf_bold_toggle");
  auto* save = fmvNamed<Gtk::Button>(*rule, "cf_save_rule_button");
  ASSERT_TRUE(op && value && boldToggle && save);
  op->set_active_id("greaterThan");
  value->set_text("10");
  boldToggle->set_active(true);
  settle();
  ASSERT_TRUE(save->get_sensitive());
  save->clicked();

  ASSERT_TRUE(until([&] { return storedMetadata(kMenuNumberBox).find("greaterThan") != std::string::npos; }));
  const auto* ruled = static_cast<const CellElement*>(editor->state().model().topLevelElements.find(kMenuNumberBox)->ptr.get());
  ASSERT_TRUE(ruled->metadata.has_value());
  const Json stored = ruled->metadata->value;
  ASSERT_EQ(stored.at("cf").at("rules").size(), 1u);
  EXPECT_EQ(stored.at("cf").at("rules")[0].at("condition").at("values"), Json::array({"10"}));
  EXPECT_EQ(stored.at("cf").at("rules")[0].at("format").value("bold", false), true);
  ASSERT_TRUE(until(bold)) << "12 passes: the box is drawn bold";
  EXPECT_EQ(area().readWarningOf(kMenuNumberBox), nullptr);
  settle();
  {
    const std::string path = std::string(VELTRA_SOURCE_DIR) + "/build/test/working-area/box-rule-manager.png";
    // A loaded machine may not have drawn the dialog's window yet: look again until it has.
    EXPECT_TRUE(until([&] {
      ut::iterateFrames(*manager, 1);
      return ut::snapshot(*manager, path);
    })) << path;
  }
  fmvNamed<Gtk::Button>(*manager, "cf_close_button")->clicked();
  ASSERT_TRUE(until([&] { return fmvShownToplevel("cf_manager_dialog") == nullptr; }));
  shot("box-rule-applied");

  ASSERT_TRUE(typeInto("5"));
  EXPECT_TRUE(until([&] { return !bold(); })) << "5 does not pass";
  ASSERT_TRUE(typeInto("40"));
  EXPECT_TRUE(until(bold)) << "40 passes again";

  // The rule's arrival was one edit of the box: undone after the two typings, the box holds 12 without rules.
  auto rulesStored = [&] { return storedMetadata(kMenuNumberBox).find("greaterThan") != std::string::npos; };
  for (int i = 0; i < 3; ++i) {
    const auto before = documents->changeStack().undoQueue().size();
    documents->requestUndo();
    ASSERT_TRUE(until([&] { return documents->changeStack().undoQueue().size() < before; })) << i;
    ASSERT_TRUE(until([&] { return testing::editorIdle(editor); })) << i;
    settle();
  }
  EXPECT_TRUE(until([&] { return !rulesStored(); })) << "the undo stores the box without its rule";
  const auto* undone = static_cast<const CellElement*>(editor->state().model().topLevelElements.find(kMenuNumberBox)->ptr.get());
  EXPECT_FALSE(ConditionalFormattingRuleSet::fromMetadata(undone->metadata, kMenuNumberBox.toString()).has_value());
  EXPECT_EQ(undone->configs.quillController, twelve) << "the third undo takes back the rule, not the first typing";
  EXPECT_FALSE(bold()) << "12 is drawn plain without the rule";
  documents->requestRedo();
  EXPECT_TRUE(until(rulesStored));
  EXPECT_TRUE(until(bold)) << "the redo brings the rule back";
}

// The round button on the left panel's edge collapses the panel to 14 and back to 300 over 300 ms, riding on the
// edge all the way; the pages take the width the panel gives up.
TEST_F(MenusWindow, TheCollapseButtonSlidesTheLeftPanelAndRidesOnItsEdge) {
  auto& button = frame->collapseButton();
  auto edgeOf = [&] {
    int x = 0, y = 0;
    button.translate_coordinates(*frame, 0, 0, x, y);
    return std::pair{x, y};
  };
  ASSERT_TRUE(button.get_visible());
  EXPECT_EQ(frame->leftPanel().get_allocated_width(), 300);
  EXPECT_EQ(edgeOf(), (std::pair{300 - 12, 44}));
  // The chevron is drawn in the theme's outline colour: its darkest pixel is that colour, not the text's.
  {
    const auto pixels = platform::ui::drawWidgetPixels(button, 1);
    ASSERT_TRUE(pixels.has_value());
    int darkest = 3 * 256, red = 0, green = 0, blue = 0;
    for (int y = 0; y < pixels->height; ++y) {
      for (int x = 0; x < pixels->width; ++x) {
        const auto* p = &pixels->data[static_cast<std::size_t>(y * pixels->stride + x * 4)];
        if (p[3] != 255) continue;  // only opaque pixels: premultiplied values are the colour itself
        const int sum = p[0] + p[1] + p[2];
        if (sum >= darkest) continue;
        darkest = sum;
        blue = p[0];
        green = p[1];
        red = p[2];
      }
    }
    const auto outline = core::mainTheme().colorScheme.outline;
    EXPECT_NEAR(red, outline.red(), 12);
    EXPECT_NEAR(green, outline.green(), 12);
    EXPECT_NEAR(blue, outline.blue(), 12);
  }
  const int pagesBefore = frame->workingArea().get_allocated_width();
  for (const bool collapsing : {true, false}) {
    SCOPED_TRACE(collapsing ? "collapsing" : "expanding");
    const double target = collapsing ? 14 : 300;
    ut::click(button);
    EXPECT_EQ(frame->panelState().isCollapsed(), collapsing);
    // Part of the way there the panel is between its two widths.
    ASSERT_TRUE(until([&] { return frame->shownLeftPanelWidth() > 14 && frame->shownLeftPanelWidth() < 300; }));
    ASSERT_TRUE(until([&] { return frame->shownLeftPanelWidth() == target; }));
    settle();
    EXPECT_EQ(frame->leftPanel().get_allocated_width(), static_cast<int>(target));
    EXPECT_EQ(edgeOf(), (std::pair{static_cast<int>(target) - 12, 44}));
    if (collapsing) {
      EXPECT_FALSE(frame->dataSourcePanel()->contentShown());
      EXPECT_EQ(frame->workingArea().get_allocated_width(), pagesBefore + 300 - 14);
      shot("left-panel-collapsed");
    } else {
      EXPECT_TRUE(frame->dataSourcePanel()->contentShown());
      EXPECT_EQ(frame->workingArea().get_allocated_width(), pagesBefore);
    }
  }
}

// A box whose stored rules could not all be read carries the warning at its top-right corner, and only then.
TEST_F(MenusWindow, ABoxWithUnreadableStoredRulesCarriesTheReadWarningAtItsCorner) {
  const std::string good = R"({"id":"G1","scope":"self","condition":{"operator":"isBlank","values":[]},"format":{"bold":true}})";
  struct Case {
    std::string rules;
    bool warned;
  };
  const Case cases[] = {
      {"[" + good + R"(,{"scope":"diagonal"}])", true},
      {"[" + good + "]", false},
      {R"([{"id":"X","scope":"self","condition":"strike"}])", true},
      {"[]", false},
  };
  for (const auto& c : cases) {
    auto event = std::make_shared<UpdateCellMetadata>();
    event->cellId = kMenuNumberBox;
    event->metadata = JsonObject(Json::parse(R"({"cf":{"schemaVersion":1,"rules":)" + c.rules + "}}"));
    editor->add(std::static_pointer_cast<const TemplateFormatEvent>(std::shared_ptr<const UpdateCellMetadata>(event)));
    ASSERT_TRUE(until([&] { return (area().readWarningOf(kMenuNumberBox) != nullptr) == c.warned; })) << c.rules;
    settle();
    EXPECT_EQ(area().readWarningOf(kMenuNumberBox) != nullptr, c.warned) << c.rules;
    if (!c.warned) continue;
    auto* badge = area().readWarningOf(kMenuNumberBox);
    ASSERT_NE(fmvNamed<Gtk::Widget>(*badge, "cf_parse_warning_" + kMenuNumberBox.toString()), nullptr);
    // Its right edge 4 inside the box's, its top 4 below the box's.
    auto* view = fmvNamed<Gtk::Widget>(area().layout(), "dm_element:" + kMenuNumberBox.toDecimal());
    ASSERT_NE(view, nullptr);
    ut::iterateFrames(window, 2);
    int x = 0, y = 0;
    ASSERT_TRUE(gtk_widget_translate_coordinates(badge->gobj(), view->gobj(), 0, 0, &x, &y)) << c.rules;
    EXPECT_NEAR(x + 18 + 4, view->get_allocated_width(), 1) << c.rules;
    EXPECT_NEAR(y, 4, 1) << c.rules;
    shot("box-read-warning");
  }
}

// A formula box says as its tooltip why its rule did not apply, after the frame that evaluated it; nothing once the
// rule applies.
TEST_F(MenusWindow, AFormulaBoxsTooltipSaysWhyItsRuleDidNotApply) {
  formulas->stored[Tsid(78)] = "((";
  formulas->stored[Tsid(79)] = "$value";
  formulas->stored[Tsid(80)] = "2 > 1";
  // The text box shown as a formula box whose one rule's formula is the artifact given.
  auto showWith = [&](int artifact) {
    const auto& shown = editor->state().model();
    const auto* cell = static_cast<const CellElement*>(shown.topLevelElements.find(kMenuTextBox)->ptr.get());
    artifacts_references::ArtifactReferenceDto reference{Tsid(61), Tsid(62), Tsid(60)};
    auto metadata = JsonObject(Json::parse(R"({"artifactType":"formula","cf":{"schemaVersion":1,"rules":[{"id":"F)" +
                                           std::to_string(artifact) + R"(","scope":"self","type":"formula",)" +
                                           R"("formula":"x","formulaArtifactCoordinateId":")" +
                                           std::to_string(artifact) + R"(","format":{"bold":true}}]}})"));
    auto formulaBox = std::make_shared<const CellElement>(cell->copyWith(
        {.metadata = Wrapped<JsonObject>(metadata), .reference = Wrapped<artifacts_references::ArtifactReferenceDto>(reference)}));
    editor->add<ShowFixtureModel>(std::make_shared<const FormatBlocModel>(shown.replaceTemplateElement(formulaBox)));
  };
  showWith(77);
  ASSERT_TRUE(until([&] {
    const auto* cell = static_cast<const CellElement*>(editor->state().model().topLevelElements.find(kMenuTextBox)->ptr.get());
    return isFormulaCell(*cell);
  }));
  auto* view = fmvNamed<Gtk::Widget>(area().layout(), "dm_element:" + kMenuTextBox.toDecimal());
  ASSERT_NE(view, nullptr);
  auto tooltip = [&] { return view->get_has_tooltip() ? std::string(view->get_tooltip_text()) : std::string(); };
  struct Case {
    int artifact;
    std::string shown;
  };
  const Case cases[] = {
      {77, "Rule 1 is not applied: its formula cannot be found."},
      {78, "Rule 1 is not applied: its formula has a syntax error."},
      {80, ""},
      {79, "Rule 1 is not applied: its formula does not result in true/false."},
  };
  for (const auto& c : cases) {
    showWith(c.artifact);
    EXPECT_TRUE(until([&] { return tooltip() == c.shown; })) << c.artifact << ": " << tooltip();
    settle();
    EXPECT_EQ(tooltip(), c.shown) << c.artifact;
    const auto shown = area().shownConfigsOf(kMenuTextBox);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->textStyle && shown->textStyle->bold == std::optional<bool>(true), c.shown.empty()) << c.artifact;
  }
}

// A formula box whose rule could not be applied carries the round icon at its right edge, vertically centred, its
// tooltip saying why; a rule that applies takes it away; while the window makes a PDF it is not there.
TEST_F(MenusWindow, AFormulaBoxsDiagnosticsIconSitsAtItsRightEdgeAndStaysOffThePdf) {
  std::shared_ptr<platform::async::Completer<std::optional<Bytes>>> held;
  ExportPdfService::Dependencies deps;
  deps.capture = [&held](std::string) {
    held = std::make_shared<platform::async::Completer<std::optional<Bytes>>>();
    return held->future();
  };
  deps.nextFrame = [] { return Future<void>::value(); };
  deps.currentProfile = [] { return Future<std::optional<authentication_controller::UserProfile>>::value(std::nullopt); };
  deps.worker = std::make_shared<platform::async::Worker>("menus_marker_pdf");
  auto pdf = std::make_shared<ExportPdfService>(std::move(deps));
  dmLocator(locator).registerSingleton<ExportPdfService>(pdf);

  formulas->stored[Tsid(80)] = "2 > 1";
  auto showWith = [&](int artifact) {
    const auto& shown = editor->state().model();
    const auto* cell = static_cast<const CellElement*>(shown.topLevelElements.find(kMenuTextBox)->ptr.get());
    artifacts_references::ArtifactReferenceDto reference{Tsid(61), Tsid(62), Tsid(60)};
    auto metadata = JsonObject(Json::parse(R"({"artifactType":"formula","cf":{"schemaVersion":1,"rules":[{"id":"F)" +
                                           std::to_string(artifact) + R"(","scope":"self","type":"formula",)" +
                                           R"("formula":"x","formulaArtifactCoordinateId":")" +
                                           std::to_string(artifact) + R"(","format":{"bold":true}}]}})"));
    auto formulaBox = std::make_shared<const CellElement>(cell->copyWith(
        {.metadata = Wrapped<JsonObject>(metadata), .reference = Wrapped<artifacts_references::ArtifactReferenceDto>(reference)}));
    editor->add<ShowFixtureModel>(std::make_shared<const FormatBlocModel>(shown.replaceTemplateElement(formulaBox)));
  };
  const std::string why = "Rule 1 is not applied: its formula cannot be found.";
  showWith(77);
  ASSERT_TRUE(until([&] { return area().diagnosticsMarkerOf(kMenuTextBox) != nullptr; }));
  auto* marker = area().diagnosticsMarkerOf(kMenuTextBox);
  EXPECT_EQ(std::string(marker->get_tooltip_text()), why);
  settle();
  // At the box's right edge, 4 inside it, as high up as down.
  auto* box = fmvNamed<Gtk::Widget>(area().layout(), "dm_element:" + kMenuTextBox.toDecimal());
  ASSERT_NE(box, nullptr);
  int bx = 0, by = 0;
  ASSERT_TRUE(marker->translate_coordinates(*box, 0, 0, bx, by));
  EXPECT_EQ(bx + marker->get_allocated_width() + 4, box->get_allocated_width());
  EXPECT_NEAR(by + marker->get_allocated_height() / 2.0, box->get_allocated_height() / 2.0, 1);
  shot("formula-box-diagnostics");

  auto exported = pdf->buildPdfBytes({{300, 420, true}}, PdfBuildStrategy::export_, FreeDocument{});
  ASSERT_TRUE(until([&] { return held != nullptr; }));
  settle();
  EXPECT_EQ(area().diagnosticsMarkerOf(kMenuTextBox), nullptr) << "the icon must not reach the PDF";
  held->complete(std::nullopt);
  ASSERT_TRUE(until([&] { return exported.isCompleted(); }));
  EXPECT_TRUE(until([&] { return area().diagnosticsMarkerOf(kMenuTextBox) != nullptr; }));

  // A rule that applies leaves nothing to explain.
  showWith(80);
  EXPECT_TRUE(until([&] { return area().diagnosticsMarkerOf(kMenuTextBox) == nullptr; }));
}

// A formula box's menu renames its formula in place: a name another box holds is refused there, a valid one goes to
// the formula service trimmed, and nothing is sent to the editor.
TEST_F(MenusWindow, AFormulaBoxsMenuRenamesItsFormulaThroughTheFormulaService) {
  const auto& shown = editor->state().model();
  const auto* cell = static_cast<const CellElement*>(shown.topLevelElements.find(kMenuTextBox)->ptr.get());
  artifacts_references::ArtifactReferenceDto reference{Tsid(61), Tsid(62), Tsid(60)};
  auto metadata = JsonObject(Json::parse(R"({"artifactType":"formula"})"));
  auto formulaBox = std::make_shared<const CellElement>(cell->copyWith(
      {.metadata = Wrapped<JsonObject>(metadata), .reference = Wrapped<artifacts_references::ArtifactReferenceDto>(reference)}));
  const Tsid formula = formulaBox->reference->destinationArtifactCoordinateId;
  formulas->names[formula] = "Shots";
  editor->add<ShowFixtureModel>(std::make_shared<const FormatBlocModel>(shown.replaceTemplateElement(formulaBox)));
  ASSERT_TRUE(until([&] {
    const auto* now = static_cast<const CellElement*>(editor->state().model().topLevelElements.find(kMenuTextBox)->ptr.get());
    return isFormulaCell(*now);
  }));
  clickOn(kMenuTextBox);
  ASSERT_TRUE(until([&] { return menus().bar(FloatingMenuKind::formulaCell) != nullptr; }));
  auto* bar = menus().bar(FloatingMenuKind::formulaCell);
  EXPECT_EQ(bar->plan().entries.front(), EditTypes::formulaCell);
  auto* name = dynamic_cast<FormulaCellNameWidget*>(bar->item(EditTypes::formulaCell));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->chipIcon(), editTypeIcon(EditTypes::formulaCell));
  // The formula's own name, not the box's reference name.
  ASSERT_TRUE(until([&] { return name->shownName() == "Shots"; })) << name->shownName();
  const std::string before = storedMetadata(kMenuTextBox);
  const auto steps = documents->changeStack().undoQueue().size();

  struct Case {
    std::string typed;
    std::string error;  // empty: taken
  };
  const Case cases[] = {
      {"  Total ", "An element with this name already exists."},
      {"Shot's", "A name cannot contain ' or \\."},
      {"   ", "Required"},
      {"  Shots on target  ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    if (!name->editing()) name->startEditing();
    ASSERT_NE(name->nameField(), nullptr);
    name->nameField()->entry().set_text(c.typed);
    name->nameField()->confirm();
    settle();
    if (!c.error.empty()) {
      EXPECT_EQ(name->nameField() ? name->nameField()->errorText() : std::string(), c.error);
      EXPECT_TRUE(formulas->renamed.empty());
    }
  }
  ASSERT_TRUE(until([&] { return !formulas->renamed.empty(); }));
  EXPECT_EQ(formulas->renamed, (std::vector<std::pair<Tsid, std::string>>{{formula, "Shots on target"}}));
  settle();
  EXPECT_EQ(name->shownName(), "Shots on target") << "loaded again after the rename";
  EXPECT_EQ(storedMetadata(kMenuTextBox), before);
  EXPECT_EQ(documents->changeStack().undoQueue().size(), steps);
}

// A table's rules written in its manager join the table's metadata as the editor holds it when they arrive: what
// changed there while the manager was open stays.
TEST_F(MenusWindow, ATablesRulesJoinItsMetadataAsTheEditorHoldsItWhenTheyArrive) {
  editor->add<AddInputTable>(Point{200, 700}, 2, 2);
  ASSERT_TRUE(until([&] { return menus().bar(FloatingMenuKind::table) != nullptr; }));
  const Tsid table = menus().bar(FloatingMenuKind::table)->plan().elementId;
  auto tableMetadata = [&]() -> Json {
    const auto* found = editor->state().model().topLevelElements.find(table);
    const auto& metadata = static_cast<const TableElement&>(*found->ptr).metadata;
    return metadata && metadata->value.is_object() ? metadata->value : Json::object();
  };
  editor->add<UpdateTableMetadata>(table, JsonObject(Json::parse(R"({"note":"kept"})")));
  ASSERT_TRUE(until([&] { return tableMetadata().value("note", "") == "kept"; }));
  auto* button = dynamic_cast<ConditionalFormattingManageButton*>(
      menus().bar(FloatingMenuKind::table)->item(EditTypes::conditionalFormatting));
  ASSERT_NE(button, nullptr);
  button->clicked();
  Gtk::Window* manager = nullptr;
  ASSERT_TRUE(until([&] { return (manager = fmvShownToplevel("cf_manager_dialog")) != nullptr; }));
  // Changed elsewhere while the manager is open.
  editor->add<UpdateTableMetadata>(table, JsonObject(Json::parse(R"({"note":"later"})")));
  ASSERT_TRUE(until([&] { return tableMetadata().value("note", "") == "later"; }));

  fmvNamed<Gtk::Button>(*manager, "cf_add_rule_button")->clicked();
  Gtk::Window* rule = nullptr;
  ASSERT_TRUE(until([&] { return (rule = fmvShownToplevel("cf_rule_editor_dialog")) != nullptr; }));
  ASSERT_NE(fmvNamed<Gtk::ComboBoxText>(*rule, "cf_scope_selector"), nullptr) << "a table offers its scopes";
  fmvNamed<Gtk::ComboBoxText>(*rule, "cf_operator_dropdown")->set_active_id("isBlank");
  fmvNamed<Gtk::ToggleButton>(*rule, "cf_italic_toggle")->set_active(true);
  settle();
  fmvNamed<Gtk::Button>(*rule, "cf_save_rule_button")->clicked();
  ASSERT_TRUE(until([&] { return tableMetadata().contains("cf"); }));
  const Json written = tableMetadata();
  EXPECT_EQ(written.value("note", ""), "later") << "the manager's copy of the metadata never overwrites the table's";
  ASSERT_EQ(written.at("cf").at("rules").size(), 1u);
  EXPECT_EQ(written.at("cf").at("rules")[0].at("condition").at("operator"), "isBlank");
  EXPECT_EQ(written.at("cf").at("rules")[0].at("scope"), "column");
  EXPECT_TRUE(until([&] {
    const auto stored = storedMetadata(table);
    return stored.find("isBlank") != std::string::npos && stored.find("later") != std::string::npos;
  }));
  ASSERT_NE(fmvNamed<Gtk::Widget>(*manager, "cf_rule_scope_chip_0"), nullptr);
  fmvNamed<Gtk::Button>(*manager, "cf_close_button")->clicked();
  ASSERT_TRUE(until([&] { return fmvShownToplevel("cf_manager_dialog") == nullptr; }));
}

// The read warnings of a box and of a table stay off the page while the window makes a PDF, and come back after.
TEST_F(MenusWindow, ReadWarningsHideWhileAPdfIsMadeAndComeBackAfter) {
  std::shared_ptr<platform::async::Completer<std::optional<Bytes>>> held;
  ExportPdfService::Dependencies deps;
  deps.capture = [&held](std::string) {
    held = std::make_shared<platform::async::Completer<std::optional<Bytes>>>();
    return held->future();
  };
  deps.nextFrame = [] { return Future<void>::value(); };
  deps.currentProfile = [] { return Future<std::optional<authentication_controller::UserProfile>>::value(std::nullopt); };
  deps.worker = std::make_shared<platform::async::Worker>("menus_pdf");
  auto pdf = std::make_shared<ExportPdfService>(std::move(deps));
  dmLocator(locator).registerSingleton<ExportPdfService>(pdf);

  const auto unreadable = JsonObject(Json::parse(R"({"cf":{"schemaVersion":1,"rules":[{"scope":"diagonal"}]}})"));
  auto event = std::make_shared<UpdateCellMetadata>();
  event->cellId = kMenuNumberBox;
  event->metadata = unreadable;
  editor->add(std::static_pointer_cast<const TemplateFormatEvent>(std::shared_ptr<const UpdateCellMetadata>(event)));
  editor->add<AddInputTable>(Point{200, 700}, 2, 2);
  std::optional<Tsid> tableId;
  ASSERT_TRUE(until([&] {
    for (const auto& e : editor->state().model().topLevelElements.values())
      if (e.ptr && e.ptr->kind() == ElementKind::table) tableId = e.ptr->id;
    return tableId.has_value() && area().tableView(*tableId) != nullptr;
  }));
  editor->add<UpdateTableMetadata>(*tableId, unreadable);
  auto boxWarned = [&] {
    auto* holder = area().readWarningOf(kMenuNumberBox);
    return holder && fmvNamed<Gtk::Widget>(*holder, "cf_parse_warning_" + kMenuNumberBox.toString()) != nullptr;
  };
  auto tableWarned = [&] { return area().tableView(*tableId)->readWarning() != nullptr; };
  ASSERT_TRUE(until([&] { return boxWarned() && tableWarned(); }));

  auto exported = pdf->buildPdfBytes({{300, 420, true}}, PdfBuildStrategy::export_, FreeDocument{});
  ASSERT_TRUE(until([&] { return held != nullptr; }));
  ASSERT_TRUE(pdf->isExporting());
  settle();
  EXPECT_FALSE(boxWarned()) << "a warning must not reach the PDF";
  EXPECT_FALSE(tableWarned()) << "a warning must not reach the PDF";

  held->complete(std::nullopt);
  ASSERT_TRUE(until([&] { return exported.isCompleted(); }));
  EXPECT_TRUE(until([&] { return boxWarned() && tableWarned(); }));
}

// A chart cell's bar opens the chart configuration over the editor: the view's columns, a formula column among
// them, are offered; the label column is picked by keys and the value columns by pointer, and Apply stores the
// chart on the cell. The column read closes the view it opened.
TEST_F(MenusWindow, AChartCellsBarOpensItsConfigurationAndApplyStoresTheChart) {
  using namespace chart_testing;
  auto columns = std::make_shared<FakeChartDataView>();
  const auto name = chartColumn(1, "Name", persistence::ColumnType::text);
  const auto goals = chartColumn(2, "Goals", persistence::ColumnType::number);
  const auto rating = chartColumn(3, "Rating", persistence::ColumnType::artifactCoordinateId);
  const auto when = chartColumn(4, "When", persistence::ColumnType::date);
  columns->allColumns = {name, goals, rating, when};
  for (const auto& column : columns->allColumns) columns->flatColumns.push_back({column, chartColumnData(column).columnPath});
  int opened = 0;
  menus().hooks().chartDataViews = [&](Tsid) {
    ++opened;
    return Future<persistence::data_sources::DataViewPtr>::value(columns);
  };
  const Tsid chart(lastId + 1);
  editor->add<AddChart>(Point{400, 600});
  ASSERT_TRUE(until([&] { return area().contentRectOf(chart).has_value(); }));
  settle();
  clickOn(chart);
  ASSERT_TRUE(until([&] { return menus().bar(FloatingMenuKind::chartCell) != nullptr; }));
  auto* bar = menus().bar(FloatingMenuKind::chartCell);
  EXPECT_EQ(bar->plan().entries, std::vector<EditTypes>{EditTypes::configureChart});
  EXPECT_EQ(menus().bars().size(), 1u) << "a chart cell gets its own bar alone";
  ASSERT_NE(bar->item(EditTypes::configureChart), nullptr);
  EXPECT_EQ(bar->item(EditTypes::configureChart)->get_tooltip_text(), "Configure chart");
  shot("chart-cell-menu");

  ut::click(*bar->item(EditTypes::configureChart));
  ASSERT_TRUE(until([&] { return menus().chartDialog() != nullptr && menus().chartDialog()->get_visible(); }));
  auto* dialog = dynamic_cast<ConfigureChartDialog*>(menus().chartDialog());
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->get_modal());
  EXPECT_EQ(dialog->get_transient_for(), &window);
  ut::activate(*dialog);
  auto& c = dialog->content();
  ASSERT_TRUE(until([&] { return c.dataViewSelector().shown() == DocumentDataViewSelector::Shown::list; }));
  ut::click(*c.dataViewSelector().rowAt(0));
  ASSERT_TRUE(until([&] { return c.primaryButton().get_sensitive(); }));
  ut::click(c.primaryButton());
  ASSERT_TRUE(until([&] { return c.steps().get_visible_child_name() == "chooseChartType"; }));
  ut::click(c.typeCard(ChartType::bar));
  ASSERT_TRUE(until([&] { return c.primaryButton().get_sensitive(); }));
  ut::click(c.primaryButton());
  ASSERT_TRUE(until([&] { return c.panel() != nullptr && c.steps().get_visible_child_name() == "configureChart"; }));
  ASSERT_TRUE(until([&] { return !c.steps().get_transition_running(); }));
  ut::iterateFrames(*dialog, 3);
  EXPECT_GE(opened, 1);
  EXPECT_EQ(columns->closes, opened) << "every view opened for its columns is closed";

  // The label column by keys: the dropdown takes focus and Down moves it to the first column it offers.
  auto* label = dynamic_cast<Gtk::ComboBoxText*>(c.panel()->control("Label Column (X-axis)"));
  ASSERT_NE(label, nullptr);
  label->grab_focus();
  ut::pressKey(*dialog, GDK_KEY_Down);
  ASSERT_TRUE(until([&] {
    auto record = std::dynamic_pointer_cast<const BarChartMetadata>(c.bloc().state().m().cellChartMetadata);
    return record && !record->labelsColumns.empty();
  }));
  // The value cards: numbers and formulas, never dates; ticked by pointer.
  std::vector<std::string> offered;
  std::function<void(Gtk::Widget&, std::vector<Gtk::CheckButton*>&)> collect = [&](Gtk::Widget& w,
                                                                                   std::vector<Gtk::CheckButton*>& out) {
    if (auto* check = dynamic_cast<Gtk::CheckButton*>(&w); check && check->get_mapped()) out.push_back(check);
    if (auto* box = dynamic_cast<Gtk::Container*>(&w))
      for (auto* child : box->get_children()) collect(*child, out);
  };
  auto cards = [&] {
    std::vector<Gtk::CheckButton*> out;
    collect(*c.panel(), out);
    return out;
  };
  ASSERT_EQ(cards().size(), 2u) << "Goals and the formula Rating";
  for (std::size_t i = 0; i < 2; ++i) {
    // The cards are built again from the record a turn after it changed.
    settle();
    ut::iterateFrames(*dialog, 2);
    auto shown = cards();
    ASSERT_EQ(shown.size(), 2u);
    ut::click(*shown[i]);
    ASSERT_TRUE(until([&] {
      auto record = std::dynamic_pointer_cast<const BarChartMetadata>(c.bloc().state().m().cellChartMetadata);
      return record && record->valuesColumns.size() == i + 1;
    })) << "card " << i;
  }
  const auto held = std::dynamic_pointer_cast<const BarChartMetadata>(c.bloc().state().m().cellChartMetadata);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->labelsColumns.at(0).columnPath.targetColumn().name, "Name");
  EXPECT_EQ(held->valuesColumns.at(0).columnPath.targetColumn().name, "Goals");
  EXPECT_EQ(held->valuesColumns.at(1).columnPath.targetColumn().name, "Rating");
  settle();
  shot("chart-configuration-from-menu");
  ASSERT_TRUE(ut::snapshot(*dialog, std::string(VELTRA_SOURCE_DIR) + "/build/test/working-area/chart-configuration-dialog.png"));

  ASSERT_TRUE(until([&] { return c.primaryButton().get_sensitive(); }));
  const int openedByDialog = opened;
  ut::click(c.primaryButton());
  ASSERT_TRUE(until([&] { return menus().chartDialog() == nullptr; })) << "the dialog goes once applied";
  // The chart map as the store gives it back.
  auto storedChart = [&] {
    auto stored = run([&] { return service->getMetadataByElementId(chart); });
    return stored && stored->metadata ? Json(stored->metadata->toJson()) : Json();
  };
  ASSERT_TRUE(until([&] { return storedChart().value("chart_type", Json()) == Json("bar"); }))
      << (editor->state().snackbarMessage() ? editor->state().snackbarMessage()->text : "");
  const auto* cell = static_cast<const CellElement*>(editor->state().model().topLevelElements.find(chart)->ptr.get());
  ASSERT_TRUE(cell->metadata && cell->dataViewDetails);
  EXPECT_EQ(cell->dataViewDetails->dmDataViewId, kMenuViewId);
  const auto readBack = CellChartMetadata::fromJson(storedChart());
  ASSERT_EQ(readBack->kind(), CellChartMetadata::Kind::bar);
  EXPECT_EQ(Json(readBack->toJson()).dump(), Json(held->toJson()).dump());
  // The dialog closed every view it opened; the chart now drawn in the cell holds its own open while shown.
  ASSERT_TRUE(until([&] { return area().chartView(chart) && area().chartView(chart)->shownState() == "chart"; }));
  EXPECT_EQ(columns->closes, openedByDialog);
  EXPECT_EQ(opened, openedByDialog + 1);
}

// A chart cell on the canvas is drawn by its chart: one with settings shows the chart of its view's rows, one
// without asks to be configured, never the default text. A press still reaches the canvas, which selects the
// cell; a double tap opens the configuration the bar opens.
TEST_F(MenusWindow, ChartCellsShowTheirChartOrTheConfigurePromptOnTheCanvas) {
  using namespace chart_testing;
  auto rows = std::make_shared<FakeChartDataView>();
  const auto name = chartColumn(1, "Name", persistence::ColumnType::text);
  const auto goals = chartColumn(2, "Goals", persistence::ColumnType::number);
  rows->allColumns = {name, goals};
  for (const auto& [who, scored] : std::vector<std::pair<std::string, double>>{{"Ana", 3}, {"Rui", 7}}) {
    auto row = std::make_shared<FakeChartRow>();
    row->cellList = {std::make_shared<FakeChartCell>(name, persistence::DynamicValue(who)),
                     std::make_shared<FakeChartCell>(goals, persistence::DynamicValue(scored))};
    rows->rows.push_back(row);
  }
  std::vector<Tsid> asked;
  menus().hooks().chartDataViews = [&](Tsid id) {
    asked.push_back(id);
    return Future<persistence::data_sources::DataViewPtr>::value(rows);
  };
  const Tsid charted(lastId + 1);
  editor->add<AddChart>(Point{150, 620});
  ASSERT_TRUE(until([&] { return area().contentRectOf(charted).has_value(); }));
  const Tsid bare(lastId + 1);
  ASSERT_NE(bare, charted);
  editor->add<AddChart>(Point{600, 620});
  ASSERT_TRUE(until([&] { return area().contentRectOf(bare).has_value(); }));
  const auto settings = std::make_shared<const BarChartMetadata>(
      ChartType::bar, "Goals", std::vector{chartColumnData(name)}, std::vector{chartColumnData(goals)},
      BarsAppearance{}, true, true);
  DataViewDetails details;
  details.dmDataViewId = kMenuViewId;
  editor->add<geometry::UpdateCellChartInfo>(charted, persistence::JsonObject(settings->toJson()), details);

  ASSERT_TRUE(until([&] {
    auto* shown = area().chartView(charted);
    return shown && shown->shownState() == "chart";
  })) << (area().chartView(charted) ? area().chartView(charted)->shownState() : "no chart view");
  ASSERT_TRUE(until([&] { return area().chartView(bare) && area().chartView(bare)->shownState() == "configure"; }));
  EXPECT_TRUE(std::find(asked.begin(), asked.end(), kMenuViewId) != asked.end()) << "the chart reads its own view";
  EXPECT_TRUE(ut::showsText(*area().chartView(bare), "Configure chart"));
  EXPECT_FALSE(ut::showsText(*area().chartView(charted), "Configure chart"));
  // The chart covers the cell's body, where the canvas placed it.
  const Rect body = *area().contentRectOf(charted);
  auto* chart = area().chartView(charted);
  EXPECT_EQ(chart->get_allocated_width(), static_cast<int>(std::lround(body.width())));
  EXPECT_EQ(chart->get_allocated_height(), static_cast<int>(std::lround(body.height())));
  settle();
  shot("chart-cells-on-canvas");

  clickOn(bare);
  ASSERT_TRUE(until([&] { return menus().bar(FloatingMenuKind::chartCell) != nullptr; })) << "the press selected it";
  EXPECT_EQ(menus().chartDialog(), nullptr) << "one press selects, it does not configure";
  const Rect bareBody = *area().contentRectOf(bare);
  for (int press = 0; press < 2; ++press)
    ut::click(area().layout(), bareBody.left + 20 - area().get_hadjustment()->get_value(),
              bareBody.top + 20 - area().get_vadjustment()->get_value());
  ASSERT_TRUE(until([&] { return menus().chartDialog() != nullptr && menus().chartDialog()->get_visible(); }));
  EXPECT_NE(dynamic_cast<ConfigureChartDialog*>(menus().chartDialog()), nullptr);
  menus().chartDialog()->response(Gtk::RESPONSE_CANCEL);
  ASSERT_TRUE(until([&] { return menus().chartDialog() == nullptr; }));

  // A removed chart cell takes its chart off the canvas.
  editor->add<RemoveSelectedElements>(std::vector<Tsid>{charted});
  ASSERT_TRUE(until([&] { return !area().contentRectOf(charted).has_value(); }));
  EXPECT_EQ(area().chartView(charted), nullptr);
  EXPECT_NE(area().chartView(bare), nullptr);
}

}  // namespace
}  // namespace veltra::document_manager::working_area

namespace veltra::document_manager::working_area {
namespace {

// A live data-view cell holding one value: what is written becomes what it holds, unless it refuses.
struct MenuHeldCell final : persistence::data_sources::DataViewCell {
  std::shared_ptr<persistence::data_sources::DataViewRow> row() const override { return nullptr; }
  Tsid columnId() const override { return Tsid(112); }
  persistence::data_sources::CellValue value() const override { return held; }
  Future<std::string> key() const override { return Future<std::string>::value("k"); }
  Future<persistence::data_sources::DataSourceColumnPtr> columnMetadata() const override {
    return Future<persistence::data_sources::DataSourceColumnPtr>::value(nullptr);
  }
  Future<void> updateValue(persistence::DynamicValue v) override {
    held = std::move(v);
    ++writes;
    return Future<void>::value();
  }
  persistence::DynamicValue held;
  int writes = 0;
};

// The drills a module registers for reference cells, listed without groups.
class MenuDrillType final : public core::DynamicArtifactForReferenceColumnType {
 public:
  MenuDrillType() : DynamicArtifactForReferenceColumnType("exercises_editor", "container", "container") {}
  std::string artifactDisplayName() const override { return "Exercise"; }
  Gtk::Widget* selectableItemBuilder(const core::ArtifactMetadata& item, core::ArtifactItemSelected, bool) override {
    return new Gtk::Label(item.name());
  }
  Future<std::vector<core::ArtifactMetadata>> artifactsCategoryItems() override {
    return Future<std::vector<core::ArtifactMetadata>>::value(items);
  }
  std::vector<core::ArtifactMetadata> items;
};

class MenuDrillSubtypes final : public core::ArtifactSubtypeResolver {
 public:
  Future<std::optional<std::string>> getArtifactSubtypeByArtifactCoordinateId(Tsid) override {
    return Future<std::optional<std::string>>::value(known ? std::optional<std::string>("container") : std::nullopt);
  }
  bool known = true;
};

Gtk::Window* menuReferenceDialog() {
  GList* all = gtk_window_list_toplevels();
  Gtk::Window* found = nullptr;
  for (GList* w = all; w && !found; w = w->next)
    if (gtk_widget_get_visible(GTK_WIDGET(w->data)) &&
        gtk_widget_get_name(GTK_WIDGET(w->data)) == std::string("dm_cell_reference_dialog"))
      found = static_cast<Gtk::Window*>(Glib::wrap(GTK_WIDGET(w->data)));
  g_list_free(all);
  return found;
}

Gtk::Button* menuDialogButton(const std::string& name, const std::string& tooltip = {}) {
  Gtk::Button* found = nullptr;
  std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
    if (!found && w.get_name() == name && (tooltip.empty() || w.get_tooltip_text() == tooltip) && w.is_visible())
      found = dynamic_cast<Gtk::Button*>(&w);
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
      for (auto* child : c->get_children()) walk(*child);
  };
  if (auto* dialog = menuReferenceDialog()) walk(*dialog);
  return found;
}

// A data row's reference cell, bound to a column of drills: its menu's edit entry opens the module's selection
// dialog on the drill it points at; another drill goes into the data view and the cell as one step undo takes back;
// the same drill again, or a module that gives the drill no subtype, changes nothing.
class ReferenceMenuWindow : public MenusWindow {
 protected:
  const Tsid kDrillCell{204};
  ReferenceMenuWindow() {
    first = run([&] { return references->createArtifactCoordinate(Tsid(61), "exercises_editor", "container", "", false); }).id;
    second = run([&] { return references->createArtifactCoordinate(Tsid(62), "exercises_editor", "container", "", false); }).id;
    drills->items = {core::ArtifactMetadata(first, "Rondo", "exercises_editor", core::outlinedIcon(0xE52F)),
                     core::ArtifactMetadata(second, "Pressing", "exercises_editor", core::outlinedIcon(0xE52F))};
    locator.registerSingleton<core::DynamicArtifactForReferenceColumnType>(drills, drills->getLocatorInstanceName());
    locator.registerSingleton<core::ArtifactSubtypeResolver>(subtypes,
                                                             core::ArtifactSubtypeResolver::getInstanceName("exercises_editor"));
    auto documentCoordinate =
        run([&] { return service->getCoordinateIdByArtifactId(Tsid(kFixtureDoc), kFreeTemplateArtifactType); });
    auto pointing = run([&] { return references->createReference(first, documentCoordinate.value_or(Tsid(0)), std::nullopt, false); });
    held->held = persistence::DynamicValue(first);
    DataViewDetails details;
    details.dmDataViewId = kMenuViewId;
    details.dataViewColumnId = Tsid(112);
    details.dataViewCell = held;
    details.cellKey = "k";
    details.cellKeyPersisted = true;
    auto cell = CellElement::init({.containerId = Tsid(kFixtureRoot), .id = kDrillCell,
                                   .rect = Rect::fromLTWH(500, 500, 160, 40), .type = CellType::artifactReference,
                                   .dataViewDetails = details, .reference = pointing});
    EXPECT_TRUE(run([&] { return service->createCellElement(cell, true); }).has_value());
    model = std::make_shared<const FormatBlocModel>(model->addTemplateElement(std::make_shared<const CellElement>(cell)).rebuildPages());
  }
  void TearDown() override {
    if (auto* left = menuReferenceDialog()) left->hide();
    MenusWindow::TearDown();
  }
  FloatMenuOptions* openMenu() {
    clickOn(kDrillCell);
    EXPECT_TRUE(until([&] { return menus().bar(FloatingMenuKind::dataRowColumn) != nullptr; }));
    return menus().bar(FloatingMenuKind::dataRowColumn);
  }
  // Presses the edit entry and adds the drill of that name in the dialog it opens.
  void pick(const std::string& name) {
    auto* bar = menus().bar(FloatingMenuKind::dataRowColumn);
    ASSERT_NE(bar, nullptr);
    bar->press(EditTypes::editReference);
    ASSERT_TRUE(until([&] { return menuDialogButton("dm_cell_reference_tile", name) != nullptr; }));
    ut::click(*menuDialogButton("dm_cell_reference_tile", name));
    ut::click(*menuDialogButton("dm_cell_reference_add"));
    ASSERT_TRUE(until([&] { return menuReferenceDialog() == nullptr; }));
    settle();
  }
  std::shared_ptr<MenuDrillType> drills = std::make_shared<MenuDrillType>();
  std::shared_ptr<MenuDrillSubtypes> subtypes = std::make_shared<MenuDrillSubtypes>();
  std::shared_ptr<MenuHeldCell> held = std::make_shared<MenuHeldCell>();
  Tsid first, second;
};

TEST_F(ReferenceMenuWindow, TheEditEntryRepointsABoundReferenceInOneStep) {
  auto* bar = openMenu();
  ASSERT_NE(bar, nullptr);
  const auto& entries = bar->plan().entries;
  ASSERT_NE(std::find(entries.begin(), entries.end(), EditTypes::editReference), entries.end());

  // The dialog opens on the drill the cell shows.
  bar->press(EditTypes::editReference);
  ASSERT_TRUE(until([&] { return menuDialogButton("dm_cell_reference_tile", "Rondo") != nullptr; }));
  EXPECT_TRUE(menuDialogButton("dm_cell_reference_tile", "Rondo")->get_style_context()->has_class("selected"));
  {
    const std::string path = std::string(VELTRA_SOURCE_DIR) + "/build/test/working-area/edit-reference-dialog.png";
    ut::iterateFrames(*menuReferenceDialog(), 3);
    EXPECT_TRUE(ut::snapshot(*menuReferenceDialog(), path)) << path;
  }
  ut::click(*menuDialogButton("dm_cell_reference_cancel"));
  ASSERT_TRUE(until([&] { return menuReferenceDialog() == nullptr; }));
  settle();
  EXPECT_EQ(held->writes, 0);

  const auto steps = documents->changeStack().undoQueue().size();
  pick("Pressing");
  ASSERT_TRUE(until([&] { return held->held == persistence::DynamicValue(second); }));
  ASSERT_TRUE(until([&] { return documents->changeStack().undoQueue().size() == steps + 1; }));

  // The same drill again with the same metadata: nothing is written or recorded.
  const int writes = held->writes;
  pick("Pressing");
  EXPECT_EQ(held->writes, writes);
  EXPECT_EQ(documents->changeStack().undoQueue().size(), steps + 1);

  documents->requestUndo();
  ASSERT_TRUE(until([&] { return held->held == persistence::DynamicValue(first); }));
}

TEST_F(ReferenceMenuWindow, AModuleThatGivesTheDrillNoSubtypeOpensNoDialog) {
  subtypes->known = false;
  auto* bar = openMenu();
  ASSERT_NE(bar, nullptr);
  bar->press(EditTypes::editReference);
  settle();
  EXPECT_EQ(menuReferenceDialog(), nullptr);
  EXPECT_EQ(held->writes, 0);
  EXPECT_TRUE(documents->changeStack().undoQueue().empty());
}

}  // namespace
}  // namespace veltra::document_manager::working_area
