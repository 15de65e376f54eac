// The open-document screen over a real encrypted file: a template's header (its name and creation line, no
// rename), undo and redo following an edit through the header's buttons, an instance renamed in its header under
// the name rules and stored, a document deleted elsewhere turning into the error page, and a window too narrow.

#include <gtest/gtest.h>
#include <cairo.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../free_document_test_service.h"
#include "../template_format_documents.h"
#include "veltra/core/events_broker/event.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/services/keyboard_shortcuts_service.h"
#include "veltra/core/shared/widgets/keyboard_shortcuts_views.h"
#include "veltra/core/shared/widgets/associated_items.h"
#include "veltra/core/shared/widgets/screens.h"
#include "veltra/document_manager/document/dm_format_view.h"
#include "veltra/document_manager/free_document/bloc/template_format_input_tables_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_selection_events.h"
#include "veltra/document_manager/free_document/models/table_element.h"
#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_service.h"
#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_window.h"
#include "veltra/document_manager/free_document/widgets/toolbar/pdf_actions_widget.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_widget.h"
#include "veltra/document_manager/free_document/widgets/toolbar/table_button.h"
#include "veltra/document_manager/free_document/working_area/scrollable_area.h"
#include "veltra/document_manager/free_document/working_area/table_view.h"
#include "veltra/document_manager/free_document/working_area/text_box_view.h"
#include "veltra/document_manager/free_document/working_area/working_area.h"
#include "veltra/platform/ui/data_grid.h"
#include "veltra/platform/ui/real_keys.h"
#include "veltra/platform/ui/rich_text_editor.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace dmv = platform::ui::testing;
using namespace testing;

class DMFormatViewTest : public TemplateFormatDocumentsTest {
 protected:
  static void SetUpTestSuite() { dmv::initToolkit(); }

  void TearDown() override {
    {
      async::Loop::Scope scope(host.loop);
      window_.remove();
      view.reset();
      provider.reset();
      dmv::drain();
      host.loop.runUntilIdle();
    }
    TemplateFormatDocumentsTest::TearDown();
  }

  DocumentBlocDependencies frame() {
    DocumentBlocDependencies d;
    d.documents = window;
    d.load = [this](DocumentLoadRequest r) {
      return service->getActiveFreeDocumentForSetupById(r.id).then([](std::optional<FreeDocument> found) {
        LoadedDocument loaded;
        if (found) loaded.document = OpenDocument(*found);
        return loaded;
      });
    };
    d.permitted = [this](Tsid, DocumentType, persistence::ArtifactPermissionType needed) {
      return Future<bool>::value(needed == persistence::ArtifactPermissionType::view || mayEdit);
    };
    d.coordinateOf = [this](Tsid id, std::string type) { return service->getCoordinateIdByArtifactId(id, std::move(type)); };
    d.followTemplates = [this] {
      service->initSynchronizationEventListenersForFeature(DocManagerFeatures::templates);
      return service->templateUIStream();
    };
    d.stopFollowingTemplates = [this] { service->closeSynchronizationEventListenersForFeature(DocManagerFeatures::templates); };
    return d;
  }

  // The screen of `id` in a window `width` wide, waited for until it shows the document or an error page.
  void show(Tsid id, int width = 1280) {
    async::Loop::Scope scope(host.loop);
    DMFormatViewDependencies deps;
    deps.documentBloc = [this] { return frame(); };
    deps.editor = [this](Tsid pid, Gtk::Widget&) -> std::shared_ptr<TemplateFormatBloc> {
      auto e = std::make_shared<DocsEditor>(pid, TemplateFormatContext{.documentService = window, .service = service, .locator = &locator});
      editor = e.get();
      return e;
    };
    deps.exit = [this] { ++exits; };
    deps.goBack = [this] { ++backs; };
    auto texts = std::make_shared<core::LoadedLocalizations>();
    texts->add<core::CoreLocalizations>(core::lookupCoreLocalizations(core::Locale("en", "GB")));
    deps.localizations = texts;
    if (exportPdf) {
      deps.toolbarServices = [this] {
        ToolbarServices s;
        s.exportPdf = exportPdf;
        return s;
      };
    }
    DocumentOpening opening;
    opening.documentId = id;
    view = std::make_unique<DMFormatView>(opening, std::move(deps));
    window_.set_default_size(width, 800);
    window_.resize(width, 800);
    if (provider) {
      provider->add(*view);
      window_.add(*provider);
    } else {
      window_.add(*view);
    }
    window_.show_all();
    ASSERT_TRUE(until([&] { return view->loaded(); }));
    settle();
  }

  bool until(dmv::Condition done) { return dmv::iterateWithUntil([this] { return host.loop.runOnce(); }, done); }
  void settle(int ms = 300) {
    dmv::iterateUntilQuiet(host.loop, ms);
  }
  void click(Gtk::Widget& w) {
    dmv::click(w);
    settle();
  }
  std::string storedName(Tsid id) {
    return storedValueText(sql("SELECT name FROM document_manager__free_documents WHERE id = " + id.toDecimal()).rows.at(0).values.at(0));
  }
  void shot(const std::string& name) {
    const std::string dir = std::string(VELTRA_SOURCE_DIR) + "/build/test/document-frame";
    std::filesystem::create_directories(dir);
    dmv::iterateFrames(window_, 3);
    EXPECT_TRUE(dmv::snapshot(window_, dir + "/" + name + ".png"));
  }
  DocumentHeader& header() { return *view->header(); }

  Gtk::Window window_;
  // Set before show() for the window's keyboard shortcuts and its PDF export.
  std::unique_ptr<core::KeyboardShortcutsProvider> provider;
  std::shared_ptr<ExportPdfWindowService> exportPdf;
  std::unique_ptr<DMFormatView> view;
  DocsEditor* editor = nullptr;
  bool mayEdit = true;
  int exits = 0, backs = 0;
};

TEST_F(DMFormatViewTest, ATemplatesHeaderFollowsItsEditorsUndoAndRedo) {
  show(Tsid(kDocsTemplate));
  ASSERT_TRUE(view->showsDocument());
  EXPECT_EQ(header().nameLabel().get_text(), "Plan");
  EXPECT_EQ(std::string(header().dateLabel().get_text()).rfind("Created at ", 0), 0u) << header().dateLabel().get_text();
  EXPECT_FALSE(header().pencil().get_visible()) << "a template is not renamed here";
  EXPECT_EQ(header().zoom().get_active_text(), "100%");
  EXPECT_FALSE(header().zoom().get_sensitive());
  EXPECT_TRUE(header().exitButton().get_visible());
  ASSERT_NE(view->workingArea(), nullptr);

  auto boxAt = [&] {
    return editor->state().model().topLevelElements.find(Tsid(kDocsFirst))->ptr->rect.left;
  };
  const double before = boxAt();
  struct Step {
    const char* name;
    std::function<void()> act;
    bool undo, redo;
    double left;
  };
  const std::vector<Step> steps{
      {"opened", [] {}, false, false, before},
      {"an edit",
       [&] {
         const auto held = editor->state().model().topLevelElements.find(Tsid(kDocsFirst))->ptr;
         const int edits = editor->edits;
         send([&] { editor->add<DocsEdit>(held, held->updateRectOf(Rect::fromLTWH(31, 41, 100, 30))); });
         ASSERT_TRUE(until([&] { return editor->edits == edits + 1; }));
       },
       true, false, 31},
      {"undo pressed", [&] { click(header().undoButton()); }, false, true, before},
      {"redo pressed", [&] { click(header().redoButton()); }, true, false, 31},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    s.act();
    ASSERT_TRUE(until([&] { return header().undoButton().get_sensitive() == s.undo && header().redoButton().get_sensitive() == s.redo; }));
    EXPECT_TRUE(until([&] { return boxAt() == s.left; })) << boxAt();
  }
  shot("template-opened");
  click(header().exitButton());
  EXPECT_EQ(exits, 1);
}

ToolbarWidget* toolbarUnder(Gtk::Widget& root) {
  if (auto* toolbar = dynamic_cast<ToolbarWidget*>(&root)) return toolbar;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children())
      if (auto* found = toolbarUnder(*child)) return found;
  }
  return nullptr;
}

// The toolbar follows the editor's selection: with nothing selected it offers the inserts and formats nothing; with
// a box selected it offers the box's delete, and each toggle formats the box's text, which stays, and is stored.
TEST_F(DMFormatViewTest, TheToolbarFollowsTheSelectionAndItsTogglesFormatTheSelectedBox) {
  show(Tsid(kDocsTemplate));
  const Tsid box(kDocsFirst);
  auto cellNow = [&] {
    return static_cast<const CellElement&>(*editor->state().model().topLevelElements.find(box)->ptr);
  };
  {
    const auto held = editor->state().model().topLevelElements.find(box)->ptr;
    auto typed = std::make_shared<CellElement>(static_cast<const CellElement&>(*held));
    typed->configs.quillController = R"([{"insert":"Kick-off\n"}])";
    const int edits = editor->edits;
    send([&] { editor->add<DocsEdit>(held, typed); });
    ASSERT_TRUE(until([&] { return editor->edits == edits + 1; }));
  }
  ToolbarWidget* toolbar = toolbarUnder(*view);
  ASSERT_NE(toolbar, nullptr);
  EXPECT_NE(toolbar->insert(), nullptr) << "nothing selected: the inserts";
  EXPECT_EQ(toolbar->buttonNamed("dm_toolbar_delete"), nullptr);

  send([&] { editor->add<selection::ChangeSelectedElement>(box); });
  ASSERT_TRUE(until([&] { return toolbar->insert() == nullptr && toolbar->buttonNamed("dm_toolbar_delete") != nullptr; }))
      << "the toolbar did not follow the selection";

  struct Toggle {
    const char* key;
    std::function<std::optional<bool>(const ElementTextStyle&)> flag;
  };
  const std::vector<Toggle> toggles{
      {"bold", [](const ElementTextStyle& s) { return s.bold; }},
      {"italic", [](const ElementTextStyle& s) { return s.italic; }},
      {"underline", [](const ElementTextStyle& s) { return s.underline; }},
  };
  auto stored = [&] {
    return storedValueText(
        sql("SELECT json(config) FROM document_manager__free_doc_elements WHERE id = " + box.toDecimal()).rows.at(0).values.at(0));
  };
  for (const auto& t : toggles) {
    SCOPED_TRACE(t.key);
    const std::string attribute = std::string("\\\"") + t.key + "\\\":true";
    EXPECT_EQ(stored().find(attribute), std::string::npos) << stored();
    click(toolbar->toggle(t.key).button());
    EXPECT_TRUE(until([&] {
      const auto& style = cellNow().configs.textStyle;
      return style && t.flag(*style).value_or(false);
    })) << "the box's style";
    const auto text = cellNow().configs.quillController.value_or("");
    EXPECT_NE(text.find("Kick-off"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("\"") + t.key + "\":true"), std::string::npos) << text;
    EXPECT_TRUE(until([&] { return stored().find(attribute) != std::string::npos; })) << stored();
    EXPECT_TRUE(toolbar->toggle(t.key).currentValue());
  }
  shot("toolbar-formats-the-selected-box");
}

// A click on a cell of a table that is not selected selects both at once: the cell's editor shares the working
// area's controller, which then holds the cell's text, never the table's own.
TEST_F(DMFormatViewTest, ACellOfATableSelectedWithItsTableHoldsItsOwnTextInTheSharedController) {
  show(Tsid(kDocsTemplate));
  auto tableNow = [&]() -> std::shared_ptr<const TableElement> {
    for (const auto& e : editor->state().model().topLevelElements.values())
      if (e.ptr && e.ptr->kind() == ElementKind::table) return std::static_pointer_cast<const TableElement>(e.ptr);
    return nullptr;
  };
  send([&] { editor->add<AddInputTable>(Point{300, 400}, 2, 2); });
  ASSERT_TRUE(until([&] { return tableNow() != nullptr; }));
  const auto table = tableNow();
  ASSERT_FALSE(table->rows.empty());
  const Tsid cellId = table->rows.at(0).cells.at(0).id;
  {
    auto cell = *table->cellMap.find(cellId)->get();
    cell.configs.quillController = R"([{"insert":"Player\n"}])";
    auto typed = std::make_shared<TableElement>(table->saveOrUpdateCellElementsConfigs(cell));
    const int edits = editor->edits;
    send([&] { editor->add<DocsEdit>(table, typed); });
    ASSERT_TRUE(until([&] { return editor->edits == edits + 1; }));
  }
  send([&] { editor->add<selection::ClearSelection>(); });
  ASSERT_TRUE(until([&] { return editor->state().selectedElementIds().empty(); }));
  settle();

  send([&] { editor->add<selection::ChangeSelectedCellElement>(cellId, 0, 0, table->id); });
  ASSERT_TRUE(until([&] { return editor->state().selectedCellElementId() == cellId; }));
  settle();
  auto& controller = view->workingArea()->workingArea().controller();
  EXPECT_EQ(controller.plainText(), "Player\n");
  shot("cell-selected-with-its-table");
}

// A table just inserted from the toolbar's menu with the X server's own pointer takes typing from its keys at the
// first click on its first cell, and then on the next cell clicked; each cell keeps what was typed into it.
TEST_F(DMFormatViewTest, ATableJustInsertedTakesTypingAtTheFirstClickOnItsCells) {
  show(Tsid(kDocsTemplate));
  ToolbarWidget* toolbar = toolbarUnder(*view);
  ASSERT_NE(toolbar, nullptr);
  auto& area = view->workingArea()->workingArea().scrollableArea();
  auto& controller = view->workingArea()->workingArea().controller();
  // A press and release of the X server's own pointer, through whatever grab the toolkit holds.
  auto pointerClick = [&](Gtk::Widget& w) {
    async::Loop::Scope scope(host.loop);
    const int x = w.get_allocated_width() / 2, y = w.get_allocated_height() / 2;
    dmv::pointerDrag(w, x, y, w, x, y);
  };
  dmv::focusForRealKeys(window_);
  ASSERT_NE(toolbar->table(), nullptr);
  pointerClick(toolbar->table()->button());
  ASSERT_TRUE(until([&] { return toolbar->table()->open() && toolbar->table()->insertButton().get_mapped(); }));
  dmv::iterateFrames(toolbar->table()->popover(), 3);
  pointerClick(toolbar->table()->insertButton());
  std::shared_ptr<const TableElement> table;
  ASSERT_TRUE(until([&] {
    for (const auto& e : editor->state().model().topLevelElements.values())
      if (e.ptr && e.ptr->kind() == ElementKind::table) table = std::static_pointer_cast<const TableElement>(e.ptr);
    return table && area.tableView(table->id) && editor->state().selectedElementId() == table->id;
  }));
  working_area::TableView& shown = *area.tableView(table->id);
  struct Case {
    const char* name;
    std::size_t row, column;
    std::string typed;
  };
  const std::vector<Case> cases{{"the first cell", 0, 0, "Keeper"}, {"the next cell clicked", 1, 1, "Wing"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Gtk::Widget* target = nullptr;
    // Clicked where the user sees it: once the grid has laid its cells out.
    ASSERT_TRUE(until([&] {
      target = shown.grid().cellWidget(c.row, c.column + (shown.plan().rowSelect ? 1 : 0));
      return target && target->get_mapped() && target->get_allocated_width() > 1;
    }));
    pointerClick(*target);
    const Tsid cellId = table->rows.at(c.row).cells.at(c.column).id;
    ASSERT_TRUE(until([&] { return shown.editedCell() && editor->state().selectedCellElementId() == cellId; }));
    {
      async::Loop::Scope scope(host.loop);
      dmv::realType(c.typed);
    }
    EXPECT_TRUE(until([&] { return controller.plainText().substr(0, controller.plainText().find('\n')) == c.typed; }))
        << controller.plainText();
    shot(std::string("inserted-table-typed-") + std::to_string(c.row) + std::to_string(c.column));
  }
  // Leaving the last cell stores it.
  pointerClick(*shown.grid().cellWidget(0, 1 + (shown.plan().rowSelect ? 1 : 0)));
  for (const auto& c : cases) {
    const Tsid cellId = table->rows.at(c.row).cells.at(c.column).id;
    EXPECT_TRUE(until([&] {
      const auto* found = editor->state().model().topLevelElements.find(table->id);
      if (!found || !found->ptr) return false;
      const auto* cell = static_cast<const TableElement&>(*found->ptr).cellMap.find(cellId);
      return cell && cell->get()->configs.quillController.value_or("").find(c.typed) != std::string::npos;
    })) << c.name;
  }
}

// As a user does it, with the desktop's animations on: the table inserted from the toolbar's menu and its first
// cell clicked the moment the table shows, where the cell is drawn, while the menu is still fading out, then typed
// into at once with the keyboard's own keys.
TEST_F(DMFormatViewTest, ATableJustInsertedTakesTypingFromAClickTheMomentItShows) {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean animations = FALSE;
  g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
  g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);
  struct Restore {
    GtkSettings* settings;
    gboolean animations;
    ~Restore() { g_object_set(settings, "gtk-enable-animations", animations, nullptr); }
  } restore{settings, animations};
  show(Tsid(kDocsTemplate));
  ToolbarWidget* toolbar = toolbarUnder(*view);
  ASSERT_NE(toolbar, nullptr);
  auto& area = view->workingArea()->workingArea().scrollableArea();
  auto& controller = view->workingArea()->workingArea().controller();
  auto pointerClick = [&](Gtk::Widget& w, int x, int y) {
    async::Loop::Scope scope(host.loop);
    dmv::pointerDrag(w, x, y, w, x, y);
  };
  dmv::focusForRealKeys(window_);
  ASSERT_NE(toolbar->table(), nullptr);
  Gtk::Widget& opener = toolbar->table()->button();
  pointerClick(opener, opener.get_allocated_width() / 2, opener.get_allocated_height() / 2);
  ASSERT_TRUE(until([&] { return toolbar->table()->open() && toolbar->table()->insertButton().get_mapped(); }));
  dmv::iterateFrames(toolbar->table()->popover(), 3);
  Gtk::Widget& insert = toolbar->table()->insertButton();
  pointerClick(insert, insert.get_allocated_width() / 2, insert.get_allocated_height() / 2);
  std::shared_ptr<const TableElement> table;
  working_area::TableView* shown = nullptr;
  // The first turn that shows the table: drawn on the page, whatever its grid has laid out by then.
  ASSERT_TRUE(until([&] {
    for (const auto& e : editor->state().model().topLevelElements.values())
      if (e.ptr && e.ptr->kind() == ElementKind::table) table = std::static_pointer_cast<const TableElement>(e.ptr);
    shown = table ? area.tableView(table->id) : nullptr;
    return shown && shown->get_mapped() && shown->get_allocated_width() > 1 && shown->get_allocated_height() > 1;
  }));
  const auto& plan = shown->plan();
  ASSERT_FALSE(plan.columns.empty());
  const int x = static_cast<int>(plan.columns.front().width / 2) + (plan.rowSelect ? 48 : 0);
  const int y = static_cast<int>(plan.headerHeight + plan.rowHeight / 2);
  pointerClick(*shown, x, y);
  {
    async::Loop::Scope scope(host.loop);
    dmv::realType("Keeper");
  }
  const Tsid cellId = table->rows.at(0).cells.at(0).id;
  EXPECT_TRUE(until([&] { return editor->state().selectedCellElementId() == cellId; })) << "the click chose no cell";
  EXPECT_TRUE(until([&] {
    return shown->editedCell() && controller.plainText().substr(0, controller.plainText().find('\n')) == "Keeper";
  })) << controller.plainText();
  shot("inserted-table-typed-at-once");
}

TEST_F(DMFormatViewTest, TheEditorsKeysSelectAndClearAndHandPrintAndExportToTheWindow) {
  auto broker = core::makeEventBroker();
  auto texts = std::make_shared<core::LoadedLocalizations>();
  texts->add<core::CoreLocalizations>(core::lookupCoreLocalizations(core::Locale("en", "GB")));
  provider = std::make_unique<core::KeyboardShortcutsProvider>(std::make_shared<core::KeyboardShortcutsService>(broker), texts);
  std::vector<std::type_index> heard;
  auto subscription = broker->subscribe("Test", "dm_keys", core::eventTypes<core::KeyboardShortcutEvent>(), false)
                          .listen([&](core::EventPtr e) {
                            // The editor's other keys may reach the window too; only these two are left to it.
                            const auto intent = *static_cast<const core::KeyboardShortcutEvent&>(*e).payload;
                            if (intent == typeid(core::PrintIntent) || intent == typeid(ExportIntent)) heard.push_back(intent);
                          });
  show(Tsid(kDocsTemplate));
  ASSERT_NE(view->workingArea(), nullptr);
  // The keys belong to the document while the focus is inside it.
  auto* inside = view->workingArea();
  inside->set_can_focus(true);
  inside->grab_focus();
  settle();
  struct Step {
    const char* name;
    guint key;
    GdkModifierType modifiers;
    bool selected;
    std::vector<std::type_index> heard;
  };
  const auto control = GDK_CONTROL_MASK;
  const auto controlShift = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  const std::vector<Step> steps{
      {"select all", GDK_KEY_a, control, true, {}},
      {"escape", GDK_KEY_Escape, GdkModifierType(0), false, {}},
      {"print", GDK_KEY_p, control, false, {typeid(core::PrintIntent)}},
      {"export", GDK_KEY_P, controlShift, false, {typeid(core::PrintIntent), typeid(ExportIntent)}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    {
      async::Loop::Scope scope(host.loop);
      dmv::pressKey(window_, step.key, step.modifiers);
    }
    EXPECT_TRUE(until([&] { return editor->state().selectedElementIds().empty() != step.selected; }));
    EXPECT_TRUE(until([&] { return heard.size() >= step.heard.size(); }));
    settle(100);
    EXPECT_EQ(heard, step.heard);
  }
  subscription.cancel().ignore();
}

TEST_F(DMFormatViewTest, EachPageIsRegisteredForExportWithItsElementsAndWithoutItsSheet) {
  ExportPdfWindowService::Options options;
  options.window = [this] { return &window_; };
  exportPdf = ExportPdfWindowService::create(std::move(options));
  show(Tsid(kDocsTemplate));
  ASSERT_NE(view->workingArea(), nullptr);
  const std::string first = buildPageExportKey(Tsid(kDocsTemplate), 0), second = buildPageExportKey(Tsid(kDocsTemplate), 1);
  ASSERT_TRUE(until([&] { return exportPdf->isRegistered(first) && exportPdf->isRegistered(second); }));
  EXPECT_FALSE(exportPdf->isRegistered(buildPageExportKey(Tsid(kDocsTemplate), 2)));

  std::optional<std::optional<Bytes>> picture;
  {
    async::Loop::Scope scope(host.loop);
    exportPdf->captureAsImage(first).onComplete([&](const Future<std::optional<Bytes>>& f) { picture = f.result(); });
  }
  ASSERT_TRUE(until([&] { return picture.has_value(); }));
  ASSERT_TRUE(picture->has_value()) << "the page on screen gives a picture";
  const Bytes& png = **picture;
  ASSERT_GT(png.size(), 24u);
  auto bigEndian = [&](std::size_t at) {
    return (int(png[at]) << 24) | (int(png[at + 1]) << 16) | (int(png[at + 2]) << 8) | int(png[at + 3]);
  };
  const int width = bigEndian(16), height = bigEndian(20);
  // The page's own size: A4 in logical pixels at the export's ratio.
  EXPECT_NEAR(width, 210 * 96 / 25.4 * kExportPixelRatio, 2 * kExportPixelRatio);
  EXPECT_NEAR(height, 297 * 96 / 25.4 * kExportPixelRatio, 2 * kExportPixelRatio);
  const std::string path = std::string(VELTRA_SOURCE_DIR) + "/build/test/document-frame/page-export.png";
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  // Alpha as well as colour: what no element covers is left clear.
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
  auto argb = [&](int x, int y) {
    const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const std::uint32_t*>(row)[x];
  };
  // The sheet's white ground and grey border stay out; the cell at (10, 20) is drawn (its left border here).
  const int r = static_cast<int>(kExportPixelRatio);
  EXPECT_EQ(argb(width / 2, height / 2) >> 24, 0u) << "the sheet's ground";
  EXPECT_EQ(argb(1, height / 2) >> 24, 0u) << "the sheet's border";
  EXPECT_GT(argb(10 * r + 1, 35 * r) >> 24, 0u) << "the cell's border";
  cairo_surface_destroy(surface);

  // Leaving the document unregisters its pages.
  {
    async::Loop::Scope scope(host.loop);
    window_.remove();
    view.reset();
    dmv::drain();
  }
  EXPECT_FALSE(exportPdf->isRegistered(first));
  EXPECT_FALSE(exportPdf->isRegistered(second));
}

TEST_F(DMFormatViewTest, AnInstanceIsRenamedInItsHeaderUnderTheNameRules) {
  const Tsid instance = makeInstance();
  show(instance);
  ASSERT_TRUE(view->showsDocument());
  ASSERT_TRUE(until([&] { return header().pencil().get_visible(); }));
  const std::string original = header().nameLabel().get_text();
  struct Case {
    const char* name;
    std::string typed;
    bool cancel;
    std::string error, shown, stored;
  };
  const std::vector<Case> cases{
      {"two letters with blanks", "  ab ", false, "Minimum 3 characters", original, original},
      {"cancelled", "Anything", true, "", original, original},
      {"three letters with blanks", "  Day ", false, "", "Day", "Day"},
      {"a longer name", "Match day one", false, "", "Match day one", "Match day one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    click(header().pencil());
    ASSERT_TRUE(header().isEditing());
    auto* names = header().nameEditor();
    ASSERT_NE(names, nullptr);
    {
      // A borderless field with rounded corners and 8 of inner spacing.
      GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(names->entry().gobj()));
      const GtkStateFlags state = gtk_style_context_get_state(style);
      GtkBorder border{}, padding{};
      gtk_style_context_get_border(style, state, &border);
      gtk_style_context_get_padding(style, state, &padding);
      int radius = -1;
      gtk_style_context_get(style, state, "border-radius", &radius, nullptr);
      EXPECT_EQ(border.top + border.bottom + border.left + border.right, 0);
      EXPECT_EQ(padding.left, 8);
      EXPECT_EQ(padding.top, 8);
      EXPECT_EQ(radius, 4);
    }
    names->entry().set_text(c.typed);
    if (c.cancel) {
      click(names->cancelButton());
    } else {
      click(names->confirmButton());
    }
    if (!c.error.empty()) {
      EXPECT_TRUE(header().isEditing()) << "the editor stays open";
      EXPECT_EQ(names->errorText(), c.error);
      shot("instance-name-refused");
      click(names->cancelButton());
    }
    ASSERT_TRUE(until([&] { return !header().isEditing(); }));
    EXPECT_TRUE(until([&] { return header().nameLabel().get_text() == c.shown; })) << header().nameLabel().get_text();
    EXPECT_TRUE(until([&] { return storedName(instance) == c.stored; })) << storedName(instance);
    EXPECT_TRUE(header().dateLabel().get_visible());
  }
  shot("instance-renamed");
}

TEST_F(DMFormatViewTest, WithoutTheEditPermissionAnInstanceOffersNoRename) {
  mayEdit = false;
  const Tsid instance = makeInstance();
  show(instance);
  ASSERT_TRUE(view->showsDocument());
  settle();
  EXPECT_FALSE(header().pencil().get_visible());
}

TEST_F(DMFormatViewTest, ARenameElsewhereReachesTheHeaderAndADeletionTheErrorPage) {
  const Tsid instance = makeInstance();
  const auto coordinate = coordinateOf(instance.toLong(), "free_instance");
  ASSERT_TRUE(coordinate.has_value());
  show(instance);
  ASSERT_TRUE(view->showsDocument());
  // What the synchronisation announces once another device's change of the document's row is written here.
  auto announced = [&] {
    async::Loop::Scope scope(host.loop);
    host.broker->notify(std::make_shared<persistence::TableUpdateEvent>(persistence::TableUpdateEventData::forTable(
        "document_manager__free_documents", persistence::TableUpdateAction::update, {{"id", instance}},
        std::vector<Tsid>{*coordinate})));
  };
  EXPECT_TRUE(run([&] { return service->updateTemplateInfo(instance, "Renamed elsewhere"); }));
  announced();
  EXPECT_TRUE(until([&] { return header().nameLabel().get_text() == "Renamed elsewhere"; })) << header().nameLabel().get_text();

  EXPECT_TRUE(run([&] { return service->deleteTemplate(instance); }));
  announced();
  ASSERT_TRUE(until([&] { return view->errorPage() != nullptr; }));
  EXPECT_EQ(view->errorPage()->message().get_text(), "This document was deleted by another user.");
  ASSERT_NE(view->errorPage()->goBack(), nullptr);
  shot("deleted-elsewhere");
  click(*view->errorPage()->goBack());
  EXPECT_EQ(backs, 1);
}

TEST_F(DMFormatViewTest, ANarrowWindowShowsTheUnsupportedScreenInsteadOfTheDocument) {
  show(Tsid(kDocsTemplate), 900);
  auto* guard = dynamic_cast<core::AdaptiveScreenSupport*>(view->get_children().at(0));
  ASSERT_NE(guard, nullptr);
  EXPECT_TRUE(until([&] { return !guard->showsChild(); }));
  window_.resize(1280, 800);
  EXPECT_TRUE(until([&] { return guard->showsChild(); }));
  EXPECT_TRUE(view->showsDocument()) << "the document kept its state";
}

}  // namespace
}  // namespace veltra::document_manager
