// The database designer's screen in a real window over a real encrypted file, driven by clicks and typing: a
// table picked on the graph, a column added and renamed, a refused change shown, a draft made into a column, a
// table dragged on the graph and found where it was left on the next opening, and the screen as drawn.

#include <gdk/gdkkeysyms.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/window.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "../service_fixture.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/dynamic_database_manager/designer/dynamic_database_manager_view.h"
#include "veltra/platform/prefs/preferences_store.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::dynamic_database_manager {
namespace {

using namespace test_support;
namespace ut = platform::ui::testing;

class DesignerScreen : public OptionSetsServiceTest {
 protected:
  static void SetUpTestSuite() {
    ut::initToolkit();
    core::installTheme(gdk_screen_get_default());
  }
  DesignerScreen() {
    DynamicDatabaseManagerBloc::Dependencies deps;
    deps.service = ddm;
    auto next = std::make_shared<std::int64_t>(80000);
    deps.newId = [next] { return Future<Tsid>::value(Tsid((*next)++)); };
    deps.locale = [] { return core::Locale("en", "GB"); };
    bloc = std::make_shared<DynamicDatabaseManagerBloc>(deps);
    window.set_default_size(1400, 700);
    view = Gtk::manage(new DynamicDatabaseManagerView(bloc, nullptr));
    window.add(*view);
    window.show_all();
    ut::activate(window);
  }
  ~DesignerScreen() override {
    window.remove();
    ut::drain();
    if (!bloc->isClosed()) bloc->close().ignore();
    for (int i = 0; i < 20; ++i) host.loop.runOnce();
    window.hide();
  }
  bool until(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      ut::drain();
      bool ran = host.loop.runOnce();
      if (!ran && std::chrono::steady_clock::now() > deadline) return false;
      if (!ran) std::this_thread::yield();
    }
    ut::drain();
    return true;
  }
  template <class W>
  W* keyed(const std::string& key) {
    return dynamic_cast<W*>(core::findByKey(window, key));
  }
  // The control once it is on screen with its size: a click needs where it is.
  template <class W>
  W* placed(const std::string& key) {
    W* found = nullptr;
    if (!until([&] {
          found = keyed<W>(key);
          return found && found->get_mapped() && found->get_allocated_width() > 1;
        }))
      ADD_FAILURE() << key << " is not on screen";
    return found;
  }
  std::string key(const char* control, Tsid id) { return std::string("ddm_column_") + control + ":" + id.toDecimal(); }
  const DDMBlocModel& model() { return *bloc->state().model; }
  // Types into the field and leaves it, as a user would.
  void typeInto(Gtk::Entry& entry, const std::string& text) {
    entry.grab_focus();
    ut::drain();
    entry.set_text(text);
    ut::pressKey(window, GDK_KEY_Tab);
    ut::drain();
  }
  std::string shot(const std::string& name) {
    const auto path = (std::filesystem::temp_directory_path() / ("veltra-ddm-" + name + ".png")).string();
    EXPECT_TRUE(ut::snapshot(window, path));
    return path;
  }

  platform::async::Loop::Scope scope{host.loop};
  std::shared_ptr<DynamicTablesPrivateService> ddm =
      std::make_shared<DynamicTablesPrivateService>(service->repository(), host.broker, std::function<bool()>{}, references);
  std::shared_ptr<DynamicDatabaseManagerBloc> bloc;
  Gtk::Window window;
  DynamicDatabaseManagerView* view = nullptr;
};

TEST_F(DesignerScreen, ATableIsPickedOnTheGraphAndItsColumnsAreEditedInPlace) {
  const Tsid clubs = table();
  bloc->add<DDMInit>();
  ASSERT_TRUE(until([&] { return bloc->state().isLoaded() && view->graph().layout().nodes.size() == 2; }));
  const auto* node = view->graph().layout().node(clubs);
  ASSERT_NE(node, nullptr);
  ut::click(view->graph(), node->x + node->width / 2, node->y + node->height / 2);
  ASSERT_TRUE(until([&] { return model().selectedTableId() == clubs; }));
  ASSERT_TRUE(until([&] { return ut::showsText(*view, "Table 1"); })) << "the details name the picked table";

  auto* addColumn = placed<Gtk::Button>("ddm_add_column");
  ASSERT_NE(addColumn, nullptr);
  ut::click(*addColumn);
  ASSERT_TRUE(until([&] { return model().selectedEntityId() && model().selectedEntityId()->type == EntityType::column; }));
  const Tsid column = model().selectedEntityId()->id;
  ASSERT_TRUE(until([&] { return keyed<Gtk::Entry>(key("name", column)) != nullptr; }));
  EXPECT_EQ(keyed<Gtk::Entry>(key("name", column))->get_text(), "Column 1");

  // A name that starts with a digit is not kept; a valid one is stored.
  auto* name = keyed<Gtk::Entry>(key("name", column));
  name->grab_focus();
  name->set_text("1abc");
  EXPECT_EQ(name->get_text(), "");
  typeInto(*name, "Founded");
  ASSERT_TRUE(until([&] { return model().getColumn(column)->name == "Founded"; }));
  EXPECT_EQ(run([&] { return service->getColumnById(column); }).name, "Founded");

  // Mandatory on a column with an empty cell: refused, the message shows and the box shows the stored value.
  run([&] { return service->repository()->manager()->insertRowIntoOneTable(clubs, std::nullopt, {}, false); });
  auto* mandatory = placed<Gtk::CheckButton>(key("mandatory", column));
  ASSERT_NE(mandatory, nullptr);
  ut::click(*mandatory);
  ASSERT_TRUE(until([&] {
    return ut::showsText(*view, "Cannot update column to not mandatory because it contains undefined values.");
  }));
  ASSERT_TRUE(until([&] {
    auto* box = keyed<Gtk::CheckButton>(key("mandatory", column));
    return box && !box->get_active();
  }));

  // The draft row: a name and a type make a column, and a fresh draft row follows.
  ASSERT_TRUE(until([&] { return keyed<Gtk::Entry>(key("name", FakeEntity::fakeId)) != nullptr; }));
  typeInto(*keyed<Gtk::Entry>(key("name", FakeEntity::fakeId)), "Stadium");
  ASSERT_TRUE(until([&] { return model().fakeEntity()->name == "Stadium"; }));
  ASSERT_TRUE(until([&] { return keyed<Gtk::ComboBoxText>(key("type", FakeEntity::fakeId)) != nullptr; }));
  keyed<Gtk::ComboBoxText>(key("type", FakeEntity::fakeId))->set_active(0);
  ASSERT_TRUE(until([&] { return model().fakeEntity()->name.empty() && model().columnsFromLoadedTable()->size() >= 2; }));
  bool stored = false;
  for (const auto& c : run([&] { return service->getColumnsByTableIds({clubs}); })) stored = stored || c.name == "Stadium";
  EXPECT_TRUE(stored);
  ASSERT_TRUE(until([&] {
    auto* fresh = keyed<Gtk::Entry>(key("name", FakeEntity::fakeId));
    return fresh && fresh->get_text().empty() && ut::showsText(*view, "Table 1");
  }));

  const auto path = shot("designer");
  const auto stats = ut::imageStats(path);
  EXPECT_EQ(stats.width, window.get_allocated_width());
  EXPECT_GT(stats.distinctColours, 20) << "nodes, text and rows are drawn";
}

// A table dragged with the real pointer stays where it was dropped, is stored for the user, and the next opening
// of the designer (a new page over the same preferences) shows it there; a click without a move still selects.
TEST_F(DesignerScreen, ADraggedTableIsStoredAndFoundWhereItWasLeft) {
  const Tsid clubs = table();
  TempDir prefsDir;
  auto preferences =
      std::make_shared<core::UserPreferences>(platform::prefs::PreferencesStore::forFile(prefsDir.path() / "prefs.json"));
  const core::PreferenceOwner owner{Tsid(5), Tsid(77)};
  auto graphState = [&] {
    auto repository = std::make_shared<GraphNodePositionsRepository>(preferences, [owner] { return owner; });
    auto cubit = std::make_shared<GraphViewerStateCubit>(std::make_shared<GraphNodePositionsService>(repository));
    cubit->loadViewerState().ignore();
    return cubit;
  };
  auto open = [&] {
    window.remove();
    DynamicDatabaseManagerBloc::Dependencies deps;
    deps.service = ddm;
    deps.locale = [] { return core::Locale("en", "GB"); };
    auto designer = std::make_shared<DynamicDatabaseManagerBloc>(deps);
    auto* page = Gtk::manage(new DynamicDatabaseManagerView(designer, graphState()));
    window.add(*page);
    window.show_all();
    designer->add<DDMInit>();
    EXPECT_TRUE(until([&] { return designer->state().isLoaded() && page->graph().layout().nodes.size() == 2; }));
    return page;
  };

  auto* page = open();
  const GraphNode before = *page->graph().layout().node(clubs);
  auto& area = page->graph();
  // Grabbed 10 px right of its centre and dropped there at (180, 150) in the graph.
  ut::pointerDrag(area, static_cast<int>(before.x + before.width / 2 + 10), static_cast<int>(before.y + before.height / 2),
                  area, 190, 150);
  ASSERT_TRUE(until([&] {
    const auto* n = page->graph().layout().node(clubs);
    return n && std::abs(n->x + n->width / 2 - 180) <= 1 && std::abs(n->y + n->height / 2 - 150) <= 1;
  })) << "the node follows the pointer";
  EXPECT_FALSE(page->bloc()->state().model->selectedTableId()) << "a drag is not a click";
  std::optional<std::string> stored;
  ASSERT_TRUE(until([&] {
    preferences->getString("dynamic_database", "graph_node_positions", owner).onComplete([&](const Future<std::optional<std::string>>& f) {
      if (!f.errorPtr()) stored = f.result();
    });
    for (int i = 0; i < 5; ++i) host.loop.runOnce();
    return stored.has_value();
  }));
  const auto json = nlohmann::json::parse(*stored);
  ASSERT_TRUE(json.contains(clubs.toDecimal())) << *stored;
  const Offset left{json[clubs.toDecimal()]["x"].get<double>(), json[clubs.toDecimal()]["y"].get<double>()};
  EXPECT_NEAR(left.x, 180, 1) << *stored;
  EXPECT_NEAR(left.y, 150, 1) << *stored;
  EXPECT_EQ(json.size(), 2u) << "the other table's place is kept too";
  shot("designer-dragged");
  const GraphNode other = [&] {
    for (const auto& n : page->graph().layout().nodes)
      if (n.tableId != clubs) return n;
    return GraphNode{};
  }();

  page = open();
  ASSERT_TRUE(until([&] {
    const auto* n = page->graph().layout().node(clubs);
    return n && n->x + n->width / 2 == left.x && n->y + n->height / 2 == left.y;
  })) << "the next opening shows the table where it was left";
  EXPECT_EQ(page->graph().layout().node(other.tableId)->x, other.x) << "and the other table where it was";

  // Pressed and released in place: the table is selected, nothing moves.
  ut::pointerDrag(page->graph(), 180, 150, page->graph(), 180, 150);
  ASSERT_TRUE(until([&] { return page->bloc()->state().model->selectedTableId() == clubs; }));
  EXPECT_EQ(page->graph().layout().node(clubs)->x, left.x - kGraphNodeWidth / 2);
}

// The table settings beside the rows: open from the start, closed and opened again; the table renamed and deleted
// from there.
TEST_F(DesignerScreen, TheTableSettingsRenameAndDeleteTheTable) {
  const Tsid clubs = table();
  bloc->add<DDMInit>();
  ASSERT_TRUE(until([&] { return bloc->state().isLoaded() && view->graph().layout().nodes.size() == 2; }));
  const auto* node = view->graph().layout().node(clubs);
  ut::click(view->graph(), node->x + node->width / 2, node->y + node->height / 2);
  auto* name = placed<Gtk::Entry>("ddm_table_settings_name");
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(ut::showsText(*view, "Table settings"));
  EXPECT_EQ(name->get_text(), "Table 1");
  shot("table-settings");

  typeInto(*name, "  Clubs ");
  ASSERT_TRUE(until([&] { return model().loadedTable() && model().loadedTable()->name == "Clubs"; }));
  EXPECT_TRUE(until([&] { return ut::showsText(*view, "Clubs"); })) << "the title and the graph follow";
  typeInto(*placed<Gtk::Entry>("ddm_table_settings_name"), "   ");
  ASSERT_TRUE(until([&] { return placed<Gtk::Entry>("ddm_table_settings_name")->get_text() == "Clubs"; }))
      << "an empty name is not kept";

  ut::click(*placed<Gtk::Button>("ddm_table_settings_close"));
  ASSERT_TRUE(until([&] { return !bloc->state().showSideSheet; }));
  auto* reopen = placed<Gtk::Button>("ddm_table_settings");
  ASSERT_NE(reopen, nullptr);
  EXPECT_FALSE(ut::showsText(*view, "Table settings"));
  ut::click(*reopen);
  ASSERT_TRUE(until([&] { return bloc->state().showSideSheet && ut::showsText(*view, "Table settings"); }));

  auto* remove = placed<Gtk::Button>("ddm_table_delete");
  ASSERT_NE(remove, nullptr);
  ut::waitUntilStill(*remove, window, [&] { return host.loop.runOnce(); });
  ut::click(*remove);
  ASSERT_TRUE(until([&] { return !model().selectedTableId() && view->graph().layout().nodes.size() == 1; }));
  bool active = false;
  for (const auto& t : run([&] { return service->getNonSystemTables(true); })) active = active || t.id == clubs;
  EXPECT_FALSE(active) << "the table is deleted in the store";
  EXPECT_FALSE(ut::showsText(*view, "Table settings")) << "no table, no settings";
}

// A kind of artifact that reference columns may point to, with its shown name.
struct NamedReferenceType final : core::DynamicArtifactForReferenceColumnType {
  NamedReferenceType(std::string module, std::string type, std::string shown)
      : DynamicArtifactForReferenceColumnType(std::move(module), type, type), shown(std::move(shown)) {}
  std::string artifactDisplayName() const override { return shown; }
  std::string shown;
};

class ReferenceDialog : public DesignerScreen {
 protected:
  // A page whose designer knows two reference column types.
  DynamicDatabaseManagerView* open() {
    window.remove();
    DynamicDatabaseManagerBloc::Dependencies deps;
    deps.service = ddm;
    auto next = std::make_shared<std::int64_t>(90000);
    deps.newId = [next] { return Future<Tsid>::value(Tsid((*next)++)); };
    deps.locale = [] { return core::Locale("en", "GB"); };
    deps.referenceColumnTypes = [this] { return std::vector<ReferenceColumnType>{documents, images}; };
    bloc = std::make_shared<DynamicDatabaseManagerBloc>(deps);
    view = Gtk::manage(new DynamicDatabaseManagerView(bloc, nullptr));
    window.add(*view);
    window.show_all();
    bloc->add<DDMInit>();
    EXPECT_TRUE(until([&] { return bloc->state().isLoaded(); }));
    return view;
  }
  void pick(Tsid clubs) {
    const auto* node = view->graph().layout().node(clubs);
    ASSERT_NE(node, nullptr);
    ut::click(view->graph(), node->x + node->width / 2, node->y + node->height / 2);
    ASSERT_TRUE(until([&] { return model().selectedTableId() == clubs; }));
  }
  // The picker's entry named so.
  void choose(Gtk::ComboBoxText& box, const std::string& name) {
    auto store = box.get_model();
    int index = 0;
    for (auto it = store->children().begin(); it != store->children().end(); ++it, ++index) {
      Glib::ustring text;
      it->get_value(0, text);
      if (text == name) return box.set_active(index);
    }
    ADD_FAILURE() << "no entry " << name;
  }
  // A control of the open dialog.
  template <class W>
  W* inDialog(const std::string& controlKey) {
    W* found = nullptr;
    until([&] {
      for (Gtk::Window* w : Gtk::Window::list_toplevels())
        if (w != &window && w->get_visible())
          if (auto* hit = dynamic_cast<W*>(core::findByKey(*w, controlKey)); hit && hit->get_mapped()) found = hit;
      return found != nullptr;
    });
    return found;
  }
  bool dialogOpen() {
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (w != &window && w->get_visible() && core::findByKey(*w, "ddm_reference_types")) return true;
    return false;
  }
  Gtk::ComboBoxText* picker(Tsid id) {
    Gtk::ComboBoxText* box = nullptr;
    until([&] { return (box = keyed<Gtk::ComboBoxText>(key("type", id))) != nullptr; });
    return box;
  }

  ReferenceColumnType documents = std::make_shared<NamedReferenceType>("document_manager", "document", "Documents");
  ReferenceColumnType images = std::make_shared<NamedReferenceType>("assets_manager", "image", "Images");
};

// "Reference" in a saved column's picker asks which kind of artifact it points to; the choice is stored for the
// column and shown in its row. A refused change (the table holds data) shows its message and the old type again.
TEST_F(ReferenceDialog, ASavedColumnBecomesAReferenceToTheChosenKind) {
  const Tsid clubs = table();
  const Tsid venue = textColumn(clubs, "Venue");
  const Tsid founded = textColumn(clubs, "Founded");
  open();
  pick(clubs);
  EXPECT_EQ(picker(venue)->get_active_text(), "Text");
  choose(*picker(venue), "Reference");
  auto* imagesChoice = inDialog<Gtk::RadioButton>("ddm_reference_type:assets_manager__image_image");
  ASSERT_NE(imagesChoice, nullptr);
  auto* documentsChoice = inDialog<Gtk::RadioButton>("ddm_reference_type:document_manager__document_document");
  ASSERT_NE(documentsChoice, nullptr);
  EXPECT_TRUE(documentsChoice->get_active()) << "the first kind is offered first";
  EXPECT_EQ(imagesChoice->get_label(), "Images");
  for (Gtk::Window* w : Gtk::Window::list_toplevels())
    if (w != &window && w->get_visible() && core::findByKey(*w, "ddm_reference_types")) {
      const auto path = (std::filesystem::temp_directory_path() / "veltra-ddm-reference-dialog.png").string();
      EXPECT_TRUE(ut::snapshot(*w, path));
      EXPECT_TRUE(ut::showsText(*w, "Reference")) << "the dialog is titled with the type's name";
    }
  ut::click(*imagesChoice);
  ut::click(*inDialog<Gtk::Button>("ddm_reference_confirm"));

  ASSERT_TRUE(until([&] {
    auto found = model().dynamicColumnReferences().find(venue);
    return found != model().dynamicColumnReferences().end() && found->second == images;
  }));
  EXPECT_EQ(run([&] { return service->getColumnById(venue); }).columnType, DynamicColumnType::artifactReferenceId);
  const auto stored = run([&] { return service->getColumnReferenceByColumnId(venue); });
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->moduleName, "assets_manager");
  EXPECT_EQ(stored->artifactType, "image");
  ASSERT_TRUE(until([&] {
    auto* shown = keyed<Gtk::Button>(key("reference", venue));
    return shown && shown->get_label() == "Images" && picker(venue)->get_active_text() == "Reference";
  }));
  shot("reference-column");

  // Its kind changed through the row's button: the mapping is replaced, the column stays a reference.
  ut::click(*placed<Gtk::Button>(key("reference", venue)));
  auto* again = inDialog<Gtk::RadioButton>("ddm_reference_type:assets_manager__image_image");
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->get_active()) << "the dialog opens on the column's kind";
  ut::click(*inDialog<Gtk::RadioButton>("ddm_reference_type:document_manager__document_document"));
  ut::click(*inDialog<Gtk::Button>("ddm_reference_confirm"));
  ASSERT_TRUE(until([&] {
    auto found = run([&] { return service->getColumnReferenceByColumnId(venue); });
    return found && found->moduleName == "document_manager";
  }));

  // A text column that holds a value cannot become a reference.
  run([&] {
    return service->repository()->manager()->insertRowIntoOneTable(
        clubs, std::nullopt, {{founded, DynamicValue(std::string("1902"))}}, false);
  });
  ASSERT_TRUE(until([&] { return keyed<Gtk::Button>(key("reference", venue)) && !dialogOpen(); }));
  choose(*picker(founded), "Reference");
  ut::click(*inDialog<Gtk::Button>("ddm_reference_confirm"));
  ASSERT_TRUE(until([&] { return ut::showsText(*view, "Cannot update column to reference because it contains data."); }))
      << bloc->state().message;
  EXPECT_EQ(run([&] { return service->getColumnById(founded); }).columnType, DynamicColumnType::text);
  ASSERT_TRUE(until([&] { return picker(founded)->get_active_text() == "Text"; })) << "the picker shows the stored type";
}

// The draft: a dialog left with Cancel changes nothing; a chosen kind makes it a reference draft, and the column
// made from it when it is named is stored with that kind.
TEST_F(ReferenceDialog, TheDraftTakesTheKindAndHandsItToItsColumn) {
  const Tsid clubs = table();
  open();
  pick(clubs);
  choose(*picker(FakeEntity::fakeId), "Reference");
  ut::click(*inDialog<Gtk::Button>("ddm_reference_cancel"));
  ASSERT_TRUE(until([&] { return !dialogOpen() && picker(FakeEntity::fakeId)->get_active_row_number() < 0; }));
  EXPECT_EQ(model().fakeEntity(), FakeEntity::empty());
  EXPECT_FALSE(model().dynamicColumnReferences().count(FakeEntity::fakeId));

  choose(*picker(FakeEntity::fakeId), "Reference");
  ut::click(*inDialog<Gtk::Button>("ddm_reference_confirm"));
  ASSERT_TRUE(until([&] {
    const auto draft = model().fakeEntity();
    return draft && draft->data.columnType() && *draft->data.columnType() == DynamicColumnType::artifactReferenceId;
  }));
  EXPECT_EQ(model().dynamicColumnReferences().at(FakeEntity::fakeId), documents);
  ASSERT_TRUE(until([&] {
    auto* shown = keyed<Gtk::Button>(key("reference", FakeEntity::fakeId));
    return shown && shown->get_label() == "Documents";
  }));

  typeInto(*keyed<Gtk::Entry>(key("name", FakeEntity::fakeId)), "Contract");
  ASSERT_TRUE(until([&] { return model().fakeEntity()->name.empty() && !model().dynamicColumnReferences().count(FakeEntity::fakeId); }));
  std::optional<DynamicColumnProperty> contract;
  for (const auto& c : run([&] { return service->getColumnsByTableIds({clubs}); }))
    if (c.name == "Contract") contract = c;
  ASSERT_TRUE(contract);
  EXPECT_EQ(contract->columnType, DynamicColumnType::artifactReferenceId);
  const auto stored = run([&] { return service->getColumnReferenceByColumnId(contract->id); });
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->moduleName, "document_manager");
  EXPECT_EQ(model().dynamicColumnReferences().at(contract->id), documents);
}

// The routed page over the window's service: it loads the stored tables by itself.
TEST_F(DesignerScreen, TheRoutedPageShowsTheStoredTables) {
  const Tsid clubs = table();
  window.remove();
  locator.registerSingleton<DynamicTablesPrivateService>(ddm);
  auto* page = dynamic_cast<DynamicDatabaseManagerView*>(buildDynamicDatabaseManagerPage(locator));
  ASSERT_NE(page, nullptr);
  window.add(*page);
  window.show_all();
  ASSERT_TRUE(until([&] { return page->bloc()->state().isLoaded() && page->graph().layout().nodes.size() == 2; }));
  const auto* node = page->graph().layout().node(clubs);
  ASSERT_NE(node, nullptr);
  auto* idle = keyed<Gtk::Button>("ddm_add_column");
  EXPECT_FALSE(idle && idle->get_mapped()) << "no column is added while no table is picked";
  ut::click(page->graph(), node->x + node->width / 2, node->y + node->height / 2);
  ASSERT_TRUE(until([&] { return ut::showsText(*page, "Table 1"); }));
  auto* addColumn = placed<Gtk::Button>("ddm_add_column");
  ASSERT_NE(addColumn, nullptr);
  EXPECT_TRUE(addColumn->get_sensitive());
  EXPECT_TRUE(page->bloc()->state().referenceColumnTypes.empty()) << "none is registered";

  // The reference column types the application registers reach the designer.
  locator.registerSingleton<core::DynamicArtifactForReferenceColumnType>(
      std::make_shared<core::DynamicArtifactForReferenceColumnType>("document_manager", "document", "document"),
      "document_manager__document_document");
  window.remove();
  page = dynamic_cast<DynamicDatabaseManagerView*>(buildDynamicDatabaseManagerPage(locator));
  window.add(*page);
  window.show_all();
  ASSERT_TRUE(until([&] { return page->bloc()->state().isLoaded(); }));
  EXPECT_EQ(page->bloc()->state().referenceColumnTypes.count("document_manager__document_document"), 1u);
  EXPECT_EQ(page->bloc()->state().model->availableReferenceColumnTypes().size(), 1u);
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
