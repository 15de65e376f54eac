// The working-area frame in a real window over an editor on a real encrypted file: an A4 template holding a text
// box, a number box and a named box, and one data source. A click on a box floats its menu just above it; a name
// typed into the text box's menu and decimal places chosen in the number box's menu are stored; a name another box
// holds is refused. The data-source panel lists the data source, hides when collapsed and deletes the data source
// through its menu once the question is answered.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../template_format_editor_fixture.h"
#include "veltra/document_manager/free_document/bloc/template_format_arrangement_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_input_tables_events.h"
#include "veltra/document_manager/free_document/models/declared_content_type.h"
#include "veltra/document_manager/free_document/working_area/cell_name_view.h"
#include "veltra/document_manager/free_document/working_area/float_menu_bar.h"
#include "veltra/document_manager/free_document/working_area/side_panels.h"
#include "veltra/document_manager/free_document/working_area/working_area.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager::working_area {
namespace {

namespace ut = platform::ui::testing;
using namespace editor_testing;
using persistence::testing::DaoTest;

const Tsid kMenuTextBox(101), kMenuNumberBox(102), kMenuNamedBox(103), kMenuSourceId(20);

struct ShowPresented final : TemplateFormatEvent {
  explicit ShowPresented(std::shared_ptr<const FormatBlocModel> m) : model(std::move(m)) {}
  std::shared_ptr<const FormatBlocModel> model;
  std::string name() const override { return "ShowPresented"; }
};

// The fixture's editor, which can also show its model as the presented instance among two.
class MenusEditor : public FixtureEditor {
 public:
  MenusEditor(std::shared_ptr<DocumentService> window, std::shared_ptr<FreeDocumentServicePrivate> service)
      : FixtureEditor(std::move(window), std::move(service)) {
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
    model = std::make_shared<const FormatBlocModel>(
        shown->replaceTemplate(shown->templateDocument.addOrUpdateDMDataSource(source)));
  }

  void SetUp() override {
    DaoTest::SetUp();
    editor = std::make_unique<MenusEditor>(documents, service);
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
  void settle() { ut::iterateWithUntil([this] { return host.loop.runOnce(); }, [] { return false; }, 400); }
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
  // 20 above the surface top, so 52 above the box as drawn; the bar starts at the box's left edge.
  const Rect box = *area().contentRectOf(kMenuTextBox);
  const Point at = layoutPosition(*bar);
  EXPECT_NEAR(at.x, box.left, 1);
  EXPECT_NEAR(at.y, box.top - 52, 1);
  shot("text-box-menu");

  auto* name = dynamic_cast<StaticCellNameView*>(bar->item(EditTypes::staticReferenceName));
  ASSERT_NE(name, nullptr);
  const std::string before = storedMetadata(kMenuTextBox);
  // Another box's name, blanks around it, is refused on screen and nothing is stored.
  name->startEditing();
  ASSERT_NE(name->nameField(), nullptr);
  name->nameField()->entry().set_text("  Total ");
  name->nameField()->confirm();
  settle();
  EXPECT_EQ(name->nameField() ? name->nameField()->errorText() : std::string(), "An element with this name already exists.");
  EXPECT_EQ(storedMetadata(kMenuTextBox), before);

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
  EXPECT_EQ(frame->get_children().front()->get_allocated_width() <= 20, true);
  frame->panelState().toggleCollapsed();
  settle();
  ASSERT_TRUE(panel->contentShown());

  // Declining the question deletes nothing; confirming deletes the stored data source and its entry.
  answer = false;
  panel->menuButton(0)->clicked();
  ASSERT_TRUE(until([&] { return panel->menuButton(0)->menuOpen(); }));
  shot("data-source-menu");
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

}  // namespace
}  // namespace veltra::document_manager::working_area
