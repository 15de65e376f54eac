// The database designer's screen in a real window over a real encrypted file, driven by clicks and typing: a
// table picked on the graph, a column added and renamed, a refused change shown, a draft made into a column, a
// table dragged on the graph and found where it was left on the next opening, and the screen as drawn. Then the
// module's routes as the application's shell shows them: the designer, a table's details and a new table's, the
// empty-table view, and the rows beside the table settings at the application's default width.

#include <gdk/gdkkeysyms.h>
#include <gdkmm/cursor.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>
#include <glibmm/main.h>

#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "designer_window_fixture.h"
#include "veltra/core/shared/widgets/module_pieces.h"
#include "veltra/core/shared/widgets/small_views.h"
#include <veltra/core/shared/widgets/associated_items.h>
#include <veltra/persistence/sync_controller/table_update_event.h>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/dynamic_database_manager/designer/designer_pages.h"
#include "veltra/dynamic_database_manager/designer/dynamic_database_manager_view.h"
#include "veltra/dynamic_database_manager/dynamic_database_manager_registration.h"
#include "veltra/platform/prefs/preferences_store.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::dynamic_database_manager {
namespace {

using namespace test_support;
namespace ut = platform::ui::testing;

class DesignerScreen : public DesignerWindowTest {
 protected:
  DesignerScreen() { showDesigner(designerDependencies(80000)); }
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
    if (found) scrollIntoView(*found);
    return found;
  }
  // The rows are wider than the details beside the graph: a control right of the visible part is scrolled to,
  // as a user would before clicking it.
  void scrollIntoView(Gtk::Widget& w) {
    for (Gtk::Widget* up = w.get_parent(); up; up = up->get_parent()) {
      auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(up);
      if (!scroll || !scroll->get_child()) continue;
      int x = 0, y = 0;
      // Where the control is within the part now shown.
      if (!w.translate_coordinates(*scroll, 0, 0, x, y)) return;
      auto h = scroll->get_hadjustment();
      const double page = h->get_page_size();
      if (x < 0) h->set_value(std::max(0.0, h->get_value() + x - 8));
      else if (x + w.get_allocated_width() > page) h->set_value(h->get_value() + x + w.get_allocated_width() - page + 8);
      ut::drain();
      return;
    }
  }
  // The control once it has stopped moving (a sheet slides in), looked up afresh at every turn: what the sheet
  // shows may be rebuilt meanwhile, and a control found before that is gone.
  template <class W>
  W* still(const std::string& key) {
    W* found = nullptr;
    int lastX = -1, lastY = -1, quiet = 0;
    for (int i = 0; i < 300 && quiet < 5; ++i) {
      ut::drain();
      host.loop.runOnce();
      W* now = keyed<W>(key);
      int x = -1, y = -1;
      if (now && now->get_mapped() && now->get_allocated_width() > 1) now->translate_coordinates(window, 0, 0, x, y);
      quiet = (now && now == found && x == lastX && y == lastY && x >= 0) ? quiet + 1 : 0;
      found = now;
      lastX = x;
      lastY = y;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (quiet < 5) ADD_FAILURE() << key << " did not come to rest on screen";
    return quiet < 5 ? nullptr : found;
  }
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
};

TEST_F(DesignerScreen, ATableIsPickedOnTheGraphAndItsColumnsAreEditedInPlace) {
  const Tsid clubs = table();
  bloc->add<DDMInit>();
  ASSERT_TRUE(until([&] { return bloc->state().isLoaded() && view->graph().layout().nodes.size() == 2; }));
  pick(clubs);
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

  // The wheel over a column's Type list scrolls the rows and leaves the column's type as it is.
  auto* picker = placed<Gtk::ComboBoxText>(key("type", column));
  ASSERT_NE(picker, nullptr);
  const int picked = picker->get_active_row_number();
  ut::wheel(*picker, GDK_SCROLL_DOWN);
  ut::wheel(*picker, GDK_SCROLL_DOWN);
  for (int i = 0; i < 20; ++i) host.loop.runOnce();
  ut::drain();
  EXPECT_EQ(keyed<Gtk::ComboBoxText>(key("type", column))->get_active_row_number(), picked);
  EXPECT_EQ(model().getColumn(column)->columnType, DynamicColumnType::text);
  EXPECT_EQ(run([&] { return service->getColumnById(column); }).columnType, DynamicColumnType::text);

  // Mandatory on a column with an empty cell: refused, the message shows and the box shows the stored value.
  run([&] { return service->repository()->manager()->insertRowIntoOneTable(clubs, std::nullopt, {}, false); });
  auto* mandatory = placed<Gtk::CheckButton>(key("mandatory", column));
  ASSERT_NE(mandatory, nullptr);
  // Only the boxes themselves take a press: the rest of their columns is the row's empty ground.
  for (const char* name : {"mandatory", "unique"}) {
    auto* box = placed<Gtk::CheckButton>(key(name, column));
    ASSERT_NE(box, nullptr) << name;
    int least = 0, natural = 0;
    box->get_preferred_width(least, natural);
    EXPECT_LE(box->get_allocated_width(), natural) << name;
  }
  ut::click(*mandatory);
  ASSERT_TRUE(until([&] {
    return ut::showsText(*view, "Cannot update column to not mandatory because it contains undefined values.");
  }));
  ASSERT_TRUE(until([&] {
    auto* box = keyed<Gtk::CheckButton>(key("mandatory", column));
    return box && !box->get_active();
  }));

  // The draft row: a flag changed without a name checks the name again, and the message stays as the row is
  // rebuilt with the new flag; every flag does so.
  ASSERT_TRUE(until([&] { return keyed<Gtk::Entry>(key("name", FakeEntity::fakeId)) != nullptr; }));
  auto draftMessage = [&] {
    auto* entry = keyed<Gtk::Entry>(key("name", FakeEntity::fakeId));
    auto* field = entry ? dynamic_cast<NameField*>(entry->get_parent()) : nullptr;
    return field ? field->message() : std::string("(no field)");
  };
  EXPECT_EQ(draftMessage(), "") << "nothing changed yet";
  struct Flag {
    const char* name;
    bool FakeEntity::*field;
  };
  const std::vector<Flag> flags = {
      {"unique", &FakeEntity::isUnique}, {"mandatory", &FakeEntity::isNullable}, {"multiple", &FakeEntity::multiValue}};
  for (const auto& f : flags) {
    SCOPED_TRACE(f.name);
    auto* box = placed<Gtk::CheckButton>(key(f.name, FakeEntity::fakeId));
    ASSERT_NE(box, nullptr);
    const bool before = (*model().fakeEntity()).*f.field;
    ut::click(*box);
    ASSERT_TRUE(until([&] { return (*model().fakeEntity()).*f.field != before; }));
    ut::drain();
    EXPECT_EQ(draftMessage(), "Name must have at least 1 character.");
    ut::click(*placed<Gtk::CheckButton>(key(f.name, FakeEntity::fakeId)));
    ASSERT_TRUE(until([&] { return (*model().fakeEntity()).*f.field == before; }));
  }
  shot("draft-flag-checks-name");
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

// Keys typed into a new column's name while the change before it is still being stored: the rows rebuilt by that
// change's answer keep the text, the caret and the keys, and nothing half typed is handed on.
TEST_F(DesignerScreen, ANameTypedWhileTheRowsAreRebuiltKeepsItsTextAndTheKeys) {
  const Tsid clubs = table();
  bloc->add<DDMInit>();
  ASSERT_TRUE(until([&] { return bloc->state().isLoaded() && view->graph().layout().nodes.size() == 2; }));
  pick(clubs);
  auto* addColumn = placed<Gtk::Button>("ddm_add_column");
  ASSERT_NE(addColumn, nullptr);
  ut::click(*addColumn);
  ASSERT_TRUE(until([&] { return model().selectedEntityId() && model().selectedEntityId()->type == EntityType::column; }));
  const Tsid column = model().selectedEntityId()->id;
  ASSERT_TRUE(until([&] { return keyed<Gtk::Entry>(key("name", FakeEntity::fakeId)) != nullptr; }));

  auto* draft = still<Gtk::Entry>(key("name", FakeEntity::fakeId));
  ASSERT_NE(draft, nullptr);
  draft->grab_focus();
  ASSERT_TRUE(until([&] { return window.get_focus() == draft; }));
  for (char c : std::string("Cap")) ut::pressKey(window, gdk_unicode_to_keyval(static_cast<guint32>(c)));
  ASSERT_TRUE(until([&] { return draft->get_text() == "Cap"; }));
  // Another change's answer lands while the name is typed: the rows are built again.
  auto* before = draft;
  UpdateColumn rename;
  rename.columnId = column;
  rename.newName = "Founded";
  bloc->add(std::move(rename));
  ASSERT_TRUE(until([&] { return model().getColumn(column)->name == "Founded"; }));
  ASSERT_TRUE(until([&] {
    auto* now = keyed<Gtk::Entry>(key("name", column));
    return now && now->get_text() == "Founded";
  })) << "the rows were rebuilt";
  auto* fresh = keyed<Gtk::Entry>(key("name", FakeEntity::fakeId));
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, before) << "a new row's field";
  EXPECT_EQ(std::string(fresh->get_text()), "Cap");
  EXPECT_EQ(window.get_focus(), fresh) << "the keys stay in the name";
  EXPECT_TRUE(model().fakeEntity()->name.empty()) << "nothing half typed is handed on";
  for (char c : std::string("acity")) ut::pressKey(window, gdk_unicode_to_keyval(static_cast<guint32>(c)));
  ut::pressKey(window, GDK_KEY_Tab);
  ASSERT_TRUE(until([&] { return model().fakeEntity() && model().fakeEntity()->name == "Capacity"; }))
      << (model().fakeEntity() ? model().fakeEntity()->name : std::string("no draft"));
}

// Twelve tables in a chain of relations are drawn as cards joined by connectors once the layout rests. A picked
// table is deleted with Delete or Backspace only after its confirmation; a refused one stays, and without a
// selection the key asks nothing.
TEST_F(DesignerScreen, TwelveTablesAreDrawnAndDeletingOneFromTheGraphAsksFirst) {
  std::vector<Tsid> ids;
  for (int i = 0; i < 11; ++i) ids.push_back(table());
  for (std::size_t i = 0; i + 1 < ids.size(); ++i) {
    const auto n = std::to_string(i);
    run([&] {
      return service->addRelation(true, persistence::RelationType::oneToMany, "Next" + n, ids[i], "Prev" + n, ids[i + 1]);
    });
  }
  bloc->add<DDMInit>();
  auto& graph = view->graph();
  ASSERT_TRUE(until([&] { return bloc->state().isLoaded() && graph.layout().nodes.size() == 12; }));
  ASSERT_TRUE(until([&] { return layoutRests(graph); })) << "the layout comes to rest";
  EXPECT_EQ(graph.controller()->edges().size(), ids.size() - 1);
  const auto stats = ut::imageStats(shot("graph-twelve"));
  EXPECT_GT(stats.distinctColours, 20) << "cards, names and connectors are drawn";

  auto dialogWith = [&](const std::string& key) -> Gtk::Button* {
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (w != &window && w->get_visible())
        if (auto* b = dynamic_cast<Gtk::Button*>(core::findByKey(*w, key)); b && b->get_mapped()) return b;
    return nullptr;
  };
  // A table in the middle of the chain whose card is on screen: the graph may reach past the view's edges.
  Tsid doomed;
  for (std::size_t i = 1; i + 1 < ids.size() && doomed == Tsid(); ++i) {
    const auto* n = graph.layout().node(ids[i]);
    if (n->x > 0 && n->y > 0 && n->x + n->width < graph.get_allocated_width() &&
        n->y + n->height < graph.get_allocated_height())
      doomed = ids[i];
  }
  ASSERT_NE(doomed, Tsid()) << "some card lies inside the view";
  const std::string name = model().tables().at(doomed).name;
  auto storedTables = [&] { return run([&] { return service->getNonSystemTables(true); }).size(); };
  const auto* node = graph.layout().node(doomed);
  ASSERT_NE(node, nullptr);
  ut::click(graph, node->x + node->width / 2, node->y + node->height / 2);
  ASSERT_EQ(graph.selected(), doomed);
  ut::pressKey(window, GDK_KEY_Delete);
  Gtk::Button* cancel = nullptr;
  ASSERT_TRUE(until([&] { return (cancel = dialogWith("ddm_delete_table_cancel")) != nullptr; }));
  EXPECT_TRUE(ut::showsText(*cancel->get_toplevel(), "Are you sure you want to delete the table \"" + name + "\"?"));
  ut::click(*cancel);
  ASSERT_TRUE(until([&] { return dialogWith("ddm_delete_table_cancel") == nullptr; }));
  for (int i = 0; i < 10; ++i) host.loop.runOnce();
  EXPECT_EQ(storedTables(), 12u) << "a refused confirmation deletes nothing";

  node = graph.layout().node(doomed);
  ut::click(graph, node->x + node->width / 2, node->y + node->height / 2);
  ut::pressKey(window, GDK_KEY_BackSpace);
  Gtk::Button* confirm = nullptr;
  ASSERT_TRUE(until([&] { return (confirm = dialogWith("ddm_delete_table_confirm")) != nullptr; }));
  ut::click(*confirm);
  ASSERT_TRUE(until([&] { return storedTables() == 11u && graph.layout().nodes.size() == 11; }));
  EXPECT_EQ(graph.layout().node(doomed), nullptr);
  EXPECT_EQ(graph.controller()->edges().size(), ids.size() - 3) << "its two connectors went with it";
  EXPECT_FALSE(graph.selected());

  ut::pressKey(window, GDK_KEY_Delete);
  for (int i = 0; i < 20; ++i) host.loop.runOnce();
  EXPECT_EQ(dialogWith("ddm_delete_table_confirm"), nullptr) << "nothing selected, nothing asked";

  // Ctrl+N on the graph makes a table, as the button does.
  ut::pressKey(window, GDK_KEY_n, GDK_CONTROL_MASK);
  ASSERT_TRUE(until([&] { return storedTables() == 12u && graph.layout().nodes.size() == 12; }));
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
  // The layout runs from the seeded start until it rests; the real pointer takes a while to get there.
  ASSERT_TRUE(until([&] { return layoutRests(page->graph()); }));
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
  // Stored in graph coordinates: from the graph's centre, y upwards.
  const auto dropped = platform::ui::screenToGraph({180, 150}, area.get_allocated_width(), area.get_allocated_height(),
                                                   area.scale());
  EXPECT_NEAR(left.x, dropped.x, 1) << *stored;
  EXPECT_NEAR(left.y, dropped.y, 1) << *stored;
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
    return n && std::abs(n->x + n->width / 2 - 180) <= 1 && std::abs(n->y + n->height / 2 - 150) <= 1;
  })) << "the next opening shows the table where it was left";
  EXPECT_NEAR(page->graph().layout().node(other.tableId)->x, other.x, 1e-6) << "and the other table where it was";
  for (const auto& n : page->graph().controller()->nodes()) EXPECT_TRUE(n.isStatic) << "saved tables stand still";

  // Pressed and released in place: the card is selected on the graph, nothing moves, and its details stay shut
  // (they open from the card's glyph).
  ut::pointerDrag(page->graph(), 180, 150, page->graph(), 180, 150);
  ASSERT_TRUE(until([&] { return page->graph().selected() == clubs; }));
  const auto* pressed = page->graph().layout().node(clubs);
  EXPECT_NEAR(pressed->x + pressed->width / 2, 180, 1);
  EXPECT_FALSE(page->bloc()->state().model->selectedTableId());
}

// The table's name is edited in place in the top bar: refused names keep the editor open with their message and
// change nothing; a name longer than 64 characters cannot be typed; an accepted one loses its surrounding blanks.
// The settings sheet closes and opens again, and the table is deleted from the top bar only after confirming.
TEST_F(DesignerScreen, TheTableIsRenamedInPlaceAndDeletedFromItsTopBarAfterConfirming) {
  const Tsid clubs = table();
  bloc->add<DDMInit>();
  ASSERT_TRUE(until([&] { return bloc->state().isLoaded() && view->graph().layout().nodes.size() == 2; }));
  const std::string other = model().tables().at(kTable).name;
  pick(clubs);
  ASSERT_TRUE(until([&] { return ut::showsText(*view, "Table 1"); }));
  auto storedName = [&] {
    for (const auto& t : run([&] { return service->getNonSystemTables(true); }))
      if (t.id == clubs) return t.name;
    return std::string("(gone)");
  };
  auto editor = [&]() -> core::EditableNameWidget* {
    auto* rename = placed<Gtk::Button>("ddm_table_rename");
    if (!rename) return nullptr;
    ut::click(*rename);
    return placed<core::EditableNameWidget>("ddm_table_name");
  };
  struct Refusal {
    std::string typed;
    std::string message;
  };
  const std::vector<Refusal> refusals = {
      {"", "Name must have at least 1 character"},
      {"   ", "Name must have at least 1 character"},
      {other, "Name already exists"},
      {"  " + other + " ", "Name already exists"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE("\"" + r.typed + "\"");
    auto* e = editor();
    ASSERT_NE(e, nullptr);
    e->entry().set_text(r.typed);
    ut::pressKey(window, GDK_KEY_Return);
    ASSERT_TRUE(until([&] { return e->errorText() == r.message; }));
    EXPECT_EQ(placed<core::EditableNameWidget>("ddm_table_name"), e) << "the editor stays open";
    if (&r == &refusals.front()) shot("table-name-refused");
    ut::click(e->cancelButton());
    ASSERT_TRUE(until([&] { return keyed<Gtk::Widget>("ddm_table_name") == nullptr; }));
    EXPECT_EQ(storedName(), "Table 1");
  }
  // 65 characters: the field keeps 64.
  auto* e = editor();
  ASSERT_NE(e, nullptr);
  e->entry().set_text(std::string(65, 'x'));
  EXPECT_EQ(e->entry().get_text().size(), 64u);
  e->entry().set_text("  Clubs ");
  ut::pressKey(window, GDK_KEY_Return);
  ASSERT_TRUE(until([&] { return storedName() == "Clubs"; }));
  ASSERT_TRUE(until([&] {
    auto* shown = keyed<Gtk::Label>("ddm_table_name_shown");
    return shown && shown->get_text() == "Clubs";
  }));
  // Its own name again is accepted.
  e = editor();
  ASSERT_NE(e, nullptr);
  ut::pressKey(window, GDK_KEY_Return);
  ASSERT_TRUE(until([&] { return keyed<Gtk::Widget>("ddm_table_name") == nullptr; }));
  EXPECT_EQ(storedName(), "Clubs");
  shot("table-renamed");

  // The settings sheet: closed, then opened again.
  // With a column of its own selected, the sheet shows beside the rows.
  ut::click(*placed<Gtk::Button>("ddm_add_column"));
  ASSERT_TRUE(until([&] { return selectedTableHasUserColumns(bloc->state()); }));
  ut::click(*placed<Gtk::Button>("ddm_table_settings"));
  ASSERT_TRUE(until([&] { return bloc->state().showSideSheet && ut::showsText(*view, "Table settings"); }));
  // The sheet slides in beside the rows: its close button is clicked once it rests, where it is drawn.
  auto* closeSheet = placed<Gtk::Button>("ddm_table_settings_close");
  ASSERT_NE(closeSheet, nullptr);
  ut::waitUntilStill(*closeSheet, window, [&] { return host.loop.runOnce(); });
  ut::click(*closeSheet);
  ASSERT_TRUE(until([&] { return !bloc->state().showSideSheet; }));
  ut::click(*placed<Gtk::Button>("ddm_table_settings"));
  ASSERT_TRUE(until([&] { return bloc->state().showSideSheet; }));

  auto dialogWith = [&](const std::string& key) -> Gtk::Button* {
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (w != &window && w->get_visible())
        if (auto* b = dynamic_cast<Gtk::Button*>(core::findByKey(*w, key)); b && b->get_mapped()) return b;
    return nullptr;
  };
  ut::click(*still<Gtk::Button>("ddm_table_delete"));
  Gtk::Button* cancel = nullptr;
  ASSERT_TRUE(until([&] { return (cancel = dialogWith("ddm_delete_table_cancel")) != nullptr; }));
  EXPECT_TRUE(ut::showsText(*cancel->get_toplevel(), "Are you sure you want to delete the table \"Clubs\"?"));
  ut::click(*cancel);
  ASSERT_TRUE(until([&] { return dialogWith("ddm_delete_table_cancel") == nullptr; }));
  for (int i = 0; i < 10; ++i) host.loop.runOnce();
  EXPECT_EQ(storedName(), "Clubs") << "a refused confirmation deletes nothing";
  ut::click(*still<Gtk::Button>("ddm_table_delete"));
  Gtk::Button* confirm = nullptr;
  ASSERT_TRUE(until([&] { return (confirm = dialogWith("ddm_delete_table_confirm")) != nullptr; }));
  ut::click(*confirm);
  ASSERT_TRUE(until([&] { return !model().selectedTableId() && view->graph().layout().nodes.size() == 1; }));
  EXPECT_EQ(storedName(), "(gone)") << "the table is deleted in the store";
}

// The home without a user table: the empty state with "Create Table"; its "Add" and the header's wait until the
// designer has loaded; Ctrl+N makes the first table, and the graph replaces the empty state.
TEST_F(DesignerScreen, TheHomeWithoutTablesOffersTheFirstOneOnceLoaded) {
  run([&] { return service->repository()->manager()->softDeleteTable(kTable); });
  auto* header = keyed<Gtk::Button>("ddm_create_table_button");
  auto* add = keyed<Gtk::Button>("ddm_create_table_empty_state");
  ASSERT_NE(header, nullptr);
  ASSERT_NE(add, nullptr);
  EXPECT_FALSE(header->get_sensitive()) << "nothing can be made before the designer has loaded";
  EXPECT_FALSE(add->get_sensitive());
  EXPECT_TRUE(ut::showsText(*view, "Data"));
  {
    // The panel below the header: its own background, and a rule along its top.
    auto* body = keyed<Gtk::Widget>("ddm_home_body");
    ASSERT_NE(body, nullptr);
    GtkStyleContext* context = gtk_widget_get_style_context(GTK_WIDGET(body->gobj()));
    const GtkStateFlags state = gtk_style_context_get_state(context);
    GdkRGBA* background = nullptr;
    GdkRGBA* rule = nullptr;
    gtk_style_context_get(context, state, "background-color", &background, "border-top-color", &rule, nullptr);
    GtkBorder border{};
    gtk_style_context_get_border(context, state, &border);
    auto argb = [](const GdkRGBA* c) {
      auto channel = [](double v) { return static_cast<std::uint32_t>(v * 255.0 + 0.5); };
      return channel(c->alpha) << 24 | channel(c->red) << 16 | channel(c->green) << 8 | channel(c->blue);
    };
    const auto& scheme = core::mainTheme().colorScheme;
    EXPECT_EQ(argb(background), scheme.surfaceContainerLowOrSurface().value);
    EXPECT_EQ(argb(rule), scheme.outlineVariant.value);
    EXPECT_EQ(border.top, 1);
    EXPECT_EQ(border.bottom, 0);
    gdk_rgba_free(background);
    gdk_rgba_free(rule);
  }
  bloc->add<DDMInit>();
  ASSERT_TRUE(until([&] { return bloc->state().isLoaded() && add->get_sensitive() && header->get_sensitive(); }));
  ASSERT_TRUE(until([&] { return add->get_mapped(); }));
  EXPECT_TRUE(ut::showsText(*view, "Create Table"));
  EXPECT_TRUE(ut::showsText(*view, "You haven't created any tables yet, to continue, you must create a table"));
  {
    // The text takes at most 922 of the page's width: on a wide page it fits on one line, on a narrow one it
    // wraps.
    auto* text = keyed<Gtk::Label>("ddm_home_empty_text");
    ASSERT_NE(text, nullptr);
    window.resize(2200, 700);
    ASSERT_TRUE(until([&] { return window.get_allocated_width() >= 2000; }));
    ut::iterateFrames(window, 3);
    EXPECT_LE(text->get_allocated_width(), 922);
    EXPECT_EQ(text->get_layout()->get_line_count(), 1) << "wrapped in " << text->get_allocated_width();
    window.resize(1400, 700);
    ASSERT_TRUE(until([&] { return window.get_allocated_width() <= 1400; }));
    ut::iterateFrames(window, 3);
  }
  EXPECT_FALSE(view->graph().get_mapped());
  shot("home-empty");

  auto storedTables = [&] { return run([&] { return service->getNonSystemTables(true); }).size(); };
  ASSERT_TRUE(until([&] { return keyed<Gtk::Widget>("ddm_home_empty")->is_focus(); }))
      << "the empty state takes the focus, not " << (window.get_focus() ? window.get_focus()->get_name() : "nothing");
  ut::pressKey(window, GDK_KEY_n, GDK_CONTROL_MASK);
  ASSERT_TRUE(until([&] { return storedTables() == 1u && model().tables().size() == 1u; }));
  ASSERT_TRUE(until([&] { return view->graph().get_mapped() && !add->get_mapped(); })) << "the graph replaces it";
  ut::click(*header);
  ASSERT_TRUE(until([&] { return storedTables() == 2u && view->graph().layout().nodes.size() == 2; }));
}

// Delete or Backspace in the rows asks before the selected column or relation is deleted; a refused question keeps
// it. The row's delete button deletes at once.
// The relation settings name the table at the other end on a tonal button whose menu offers the other tables;
// a relation whose other table was deleted shows the name in red on a disabled button and the warning card.
TEST_F(DesignerScreen, TheRelationSettingsChooseTheOtherTableFromTheirMenu) {
  const Tsid clubs = table();
  const Tsid cups = table();
  const Tsid gone = table();
  const Tsid squad =
      run([&] { return service->addRelation(true, persistence::RelationType::oneToMany, "Squad", clubs, "Club", kTable); })
          .id;
  const Tsid trophy =
      run([&] { return service->addRelation(true, persistence::RelationType::oneToMany, "Trophy", clubs, "Club", gone); })
          .id;
  run([&] { return service->repository()->manager()->softDeleteTable(gone); });
  bloc->add<DDMInit>();
  ASSERT_TRUE(until([&] { return bloc->state().isLoaded(); }));
  pick(clubs);
  auto select = [&](Tsid relation) {
    auto* mark = placed<Gtk::Widget>("ddm_column_mark:" + relation.toDecimal());
    ASSERT_NE(mark, nullptr);
    ut::click(*mark);
    ASSERT_TRUE(until([&] { return model().selectedEntityId() == SelectedEntity{relation, EntityType::relation}; }));
    if (!bloc->state().showSideSheet) ut::click(*placed<Gtk::Button>("ddm_table_settings"));
    ASSERT_TRUE(until([&] { return bloc->state().showSideSheet; }));
  };
  const auto& scheme = core::mainTheme().colorScheme;
  auto nameColour = [](core::SelectTableDropdown& picker) {
    Gtk::Label* name = nullptr;
    ut::eachMapped(picker, [&](Gtk::Widget& w) {
      if (auto* l = dynamic_cast<Gtk::Label*>(&w); l && !l->get_text().empty() && l->get_text() == picker.shownName())
        name = l;
    });
    EXPECT_NE(name, nullptr);
    if (!name) return std::uint32_t{0};
    const Gdk::RGBA c = name->get_style_context()->get_color(name->get_style_context()->get_state());
    auto channel = [](double v) { return static_cast<std::uint32_t>(v * 255.0 + 0.5); };
    return channel(c.get_red()) << 16 | channel(c.get_green()) << 8 | channel(c.get_blue());
  };

  {
    SCOPED_TRACE("the other table deleted");
    ASSERT_NO_FATAL_FAILURE(select(trophy));
    auto* picker = still<core::SelectTableDropdown>("ddm_relation_table");
    ASSERT_NE(picker, nullptr);
    // Its name is still known among all the tables.
    ASSERT_EQ(model().tables().count(gone), 0u);
    EXPECT_EQ(picker->shownName(), model().allTables().at(gone).name);
    EXPECT_FALSE(picker->get_sensitive());
    EXPECT_NEAR(picker->get_opacity(), 0.38, 0.005);
    EXPECT_EQ(nameColour(*picker), 0xDC2626u);
    auto* card = placed<core::RoundedCornerCard>("ddm_relation_deleted_table");
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(ut::showsText(*card, "Deleted table"));
    EXPECT_TRUE(ut::showsText(*card, "The table in the relation was deleted, it is currently unavailable."));
    shot("relation-deleted-table");
  }
  {
    SCOPED_TRACE("the other table kept");
    ASSERT_NO_FATAL_FAILURE(select(squad));
    auto* picker = still<core::SelectTableDropdown>("ddm_relation_table");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->shownName(), model().tables().at(kTable).name);
    EXPECT_TRUE(picker->get_sensitive());
    EXPECT_EQ(nameColour(*picker), scheme.primary.value & 0xFFFFFFu);
    EXPECT_EQ(keyed<Gtk::Widget>("ddm_relation_deleted_table"), nullptr);
    ut::click(*picker);
    ASSERT_TRUE(until([&] { return picker->menuOpen(); }));
    shot("relation-table-menu");
    // The menu offers the other live tables, not the open one nor the deleted one.
    EXPECT_EQ(core::findByKey(*picker->menu(), "select_table_" + clubs.toString()), nullptr);
    EXPECT_EQ(core::findByKey(*picker->menu(), "select_table_" + gone.toString()), nullptr);
    ASSERT_NE(core::findByKey(*picker->menu(), "select_table_" + kTable.toString()), nullptr);
    auto* cupsEntry = dynamic_cast<Gtk::Button*>(core::findByKey(*picker->menu(), "select_table_" + cups.toString()));
    ASSERT_NE(cupsEntry, nullptr);
    ASSERT_TRUE(until([&] { return cupsEntry->get_mapped(); }));
    ut::click(*cupsEntry);
    // The open table stays the relation's source; the chosen one becomes its target.
    ASSERT_TRUE(until([&] {
      for (const auto& r : run([&] { return service->getRelations(true); }))
        if (r.sourceTableId == clubs && r.targetTableId == cups) return true;
      return false;
    }));
  }
}

TEST_F(DesignerScreen, DeletingTheSelectedColumnOrRelationWithTheKeyboardAsksFirst) {
  const Tsid clubs = table();
  const Tsid venue = textColumn(clubs, "Venue");
  const Tsid founded = textColumn(clubs, "Founded");
  const Tsid squad =
      run([&] { return service->addRelation(true, persistence::RelationType::oneToMany, "Squad", clubs, "Club", kTable); })
          .id;
  bloc->add<DDMInit>();
  ASSERT_TRUE(until([&] { return bloc->state().isLoaded(); }));
  pick(clubs);
  auto dialogWith = [&](const std::string& key) -> Gtk::Button* {
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (w != &window && w->get_visible())
        if (auto* b = dynamic_cast<Gtk::Button*>(core::findByKey(*w, key)); b && b->get_mapped()) return b;
    return nullptr;
  };
  auto columnStored = [&](Tsid id) {
    for (const auto& c : run([&] { return service->getColumnsByTableIds({clubs}, persistence::ColumnStatus::active); }))
      if (c.id == id) return true;
    return false;
  };
  auto relationStored = [&] {
    for (const auto& r : run([&] { return service->getRelations(true); }))
      if (r.id == squad) return true;
    return false;
  };
  struct Case {
    Tsid row;
    EntityType type;
    std::string question;
  };
  const std::vector<Case> cases = {
      {venue, EntityType::column, "Are you sure you want to delete the column \"Venue\"?"},
      {squad, EntityType::relation, "Are you sure you want to delete the relation \"Squad\"?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.question);
    auto* mark = placed<Gtk::Widget>("ddm_column_mark:" + c.row.toDecimal());
    ASSERT_NE(mark, nullptr);
    ut::click(*mark);
    ASSERT_TRUE(until([&] { return model().selectedEntityId() == SelectedEntity{c.row, c.type}; }));
    ut::pressKey(window, GDK_KEY_Delete);
    Gtk::Button* cancel = nullptr;
    ASSERT_TRUE(until([&] { return (cancel = dialogWith("ddm_delete_entity_cancel")) != nullptr; }));
    EXPECT_TRUE(ut::showsText(*cancel->get_toplevel(), c.question));
    ut::click(*cancel);
    ASSERT_TRUE(until([&] { return dialogWith("ddm_delete_entity_cancel") == nullptr; }));
    for (int i = 0; i < 10; ++i) host.loop.runOnce();
    EXPECT_TRUE(c.type == EntityType::column ? columnStored(c.row) : relationStored()) << "kept when refused";

    ut::click(*placed<Gtk::Widget>("ddm_column_mark:" + c.row.toDecimal()));
    ut::pressKey(window, GDK_KEY_BackSpace);
    Gtk::Button* confirm = nullptr;
    ASSERT_TRUE(until([&] { return (confirm = dialogWith("ddm_delete_entity_confirm")) != nullptr; }));
    ut::click(*confirm);
    ASSERT_TRUE(until([&] { return !(c.type == EntityType::column ? columnStored(c.row) : relationStored()); }));
    ASSERT_TRUE(until([&] { return keyed<Gtk::Widget>("columns_list_item_" + c.row.toDecimal()) == nullptr; }));
  }
  // The row's own button does not ask.
  ut::click(*placed<Gtk::Button>(key("delete", founded)));
  ASSERT_TRUE(until([&] { return !columnStored(founded); }));
}

// A column's multiple values: its number selector shows "∞" for no limit; a typed number is stored, and typing 0
// or "∞" stores no limit again. A heading's help button opens its panel.
TEST_F(DesignerScreen, TheNumberSelectorStoresTypedLimitsAndInfinity) {
  const Tsid clubs = table();
  const Tsid venue = textColumn(clubs, "Venue");
  bloc->add<DDMInit>();
  ASSERT_TRUE(until([&] { return bloc->state().isLoaded(); }));
  pick(clubs);
  auto stored = [&] { return run([&] { return service->getColumnById(venue); }).multipleValues; };
  ut::click(*placed<Gtk::CheckButton>(key("multiple", venue)));
  ASSERT_TRUE(until([&] { return stored() == std::optional<std::int64_t>(0); }));
  auto value = [&] { return keyed<Gtk::Entry>(key("count", venue) + "_value"); };
  ASSERT_TRUE(until([&] { return value() && value()->get_sensitive(); }));
  EXPECT_EQ(value()->get_text(), "\xe2\x88\x9e");
  struct Step {
    std::string typed;
    std::int64_t stored;
    std::string shown;
  };
  const std::vector<Step> steps = {{"5", 5, "5"}, {"0", 0, "\xe2\x88\x9e"}, {"12", 12, "12"},
                                   {"\xe2\x88\x9e", 0, "\xe2\x88\x9e"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.typed);
    typeInto(*placed<Gtk::Entry>(key("count", venue) + "_value"), step.typed);
    ASSERT_TRUE(until([&] { return stored() == std::optional<std::int64_t>(step.stored); }));
    ASSERT_TRUE(until([&] { return value() && value()->get_text() == step.shown; }));
  }
  // A tap on the field selects all of its text, also a second tap once the field has the focus, after the number or
  // before it.
  for (double at : {0.62, 0.38}) {
    SCOPED_TRACE(at);
    typeInto(*placed<Gtk::Entry>(key("count", venue) + "_value"), "123");
    ASSERT_TRUE(until([&] { return stored() == std::optional<std::int64_t>(123); }));
    // The row is built again from the stored limit: the field to tap is the one that then stays.
    Gtk::Entry* field = still<Gtk::Entry>(key("count", venue) + "_value");
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->get_text(), "123");
    for (int tap = 0; tap < 2; ++tap) {
      field->select_region(0, 0);
      ut::click(*field, at * field->get_allocated_width(), field->get_allocated_height() / 2.0);
      int start = -1, end = -1;
      ASSERT_TRUE(until([&] { return field->get_selection_bounds(start, end); })) << "tap " << tap;
      EXPECT_EQ(start, 0);
      EXPECT_EQ(end, 3);
    }
  }
  // Plus from no limit gives one; minus stops at no limit.
  typeInto(*placed<Gtk::Entry>(key("count", venue) + "_value"), "\xe2\x88\x9e");
  ASSERT_TRUE(until([&] { return stored() == std::optional<std::int64_t>(0); }));
  ut::click(*placed<Gtk::Button>(key("count", venue) + "_plus"));
  ASSERT_TRUE(until([&] { return stored() == std::optional<std::int64_t>(1); }));
  // The row shows the stored number before its minus is pressed.
  ASSERT_TRUE(until([&] { return value() && value()->get_text() == "1"; }));
  ut::click(*placed<Gtk::Button>(key("count", venue) + "_minus"));
  ASSERT_TRUE(until([&] { return stored() == std::optional<std::int64_t>(0); }));

  auto* help = dynamic_cast<ColumnsTooltipButton*>(placed<Gtk::Button>("ddm_help_unique"));
  ASSERT_NE(help, nullptr);
  // The pointing hand says the help button takes a tap.
  GdkWindow* input = gtk_button_get_event_window(help->gobj());
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(gdk_window_get_cursor(input), Gdk::Cursor::create(help->get_display(), "pointer")->gobj());
  ut::click(*help);
  ASSERT_TRUE(until([&] { return help->panel() && help->panel()->get_mapped(); }));
  EXPECT_TRUE(ut::showsText(*help->panel(), "A unique field requires all records to be different."));
  shot("help-panel");
}

// A help message taller than the room the window leaves beside the button scrolls inside its panel, which stays in
// the window; a short one shows whole.
TEST_F(DesignerScreen, AHelpPanelTallerThanTheWindowScrolls) {
  std::string longMessage;
  for (int i = 0; i < 40; ++i) longMessage += "A unique field requires all records to be different. ";
  const struct {
    std::string message;
    bool scrolls;
  } cases[] = {{longMessage, true}, {"A unique field requires all records to be different.", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scrolls);
    Gtk::Window small;
    small.set_default_size(420, 260);
    Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 0);
    ColumnsTooltipButton help("Unique", c.message, "ddm_help_long");
    column.pack_end(help, false, false);
    small.add(column);
    small.show_all();
    ASSERT_TRUE(until([&] { return help.get_mapped() && help.get_allocated_height() > 1; }));
    ut::click(help);
    ASSERT_TRUE(until([&] { return help.panel() && help.panel()->get_mapped(); }));
    Gtk::ScrolledWindow* scroll = nullptr;
    for (Gtk::Widget* w = help.panel(); w && !scroll; w = w->get_parent()) scroll = dynamic_cast<Gtk::ScrolledWindow*>(w);
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(until([&] { return scroll->get_allocated_height() > 1; }));
    EXPECT_LE(scroll->get_allocated_height(), 260);
    auto adjustment = scroll->get_vadjustment();
    EXPECT_EQ(adjustment->get_upper() > adjustment->get_page_size() + 1, c.scrolls)
        << adjustment->get_upper() << " over " << adjustment->get_page_size();
    small.hide();
    ut::drain();
  }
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
  // The kinds the dialog's menu offers, in order, once its button has opened it; the kind of that locator name is
  // chosen there (none when empty).
  std::vector<std::string> chooseKind(const std::string& kind) {
    std::vector<std::string> offered;
    auto* button = inDialog<Gtk::Button>("ddm_reference_choice");
    if (!button) return offered;
    ut::click(*button);
    Gtk::Menu* entries = nullptr;
    until([&] {
      GList* menus = gtk_menu_get_for_attach_widget(GTK_WIDGET(button->gobj()));
      entries = menus ? Glib::wrap(GTK_MENU(g_list_last(menus)->data)) : nullptr;
      return entries && entries->get_mapped();
    });
    if (!entries || !entries->get_mapped()) return offered;
    Gtk::MenuItem* chosen = nullptr;
    for (Gtk::Widget* child : entries->get_children())
      if (auto* item = dynamic_cast<Gtk::MenuItem*>(child)) {
        std::function<void(Gtk::Widget&)> read = [&](Gtk::Widget& w) {
          if (auto* l = dynamic_cast<Gtk::Label*>(&w)) offered.push_back(l->get_text());
          if (auto* c = dynamic_cast<Gtk::Container*>(&w))
            for (auto* inner : c->get_children()) read(*inner);
        };
        read(*item);
        if (!kind.empty() && item->get_name() == "ddm_reference_type:" + kind) chosen = item;
      }
    if (chosen) chosen->activate();
    entries->popdown();
    ut::drain();
    return offered;
  }
  // The kind the dialog's menu button names.
  std::string shownKind() {
    auto* shown = inDialog<Gtk::Label>("ddm_reference_choice_label");
    return shown ? std::string(shown->get_text()) : "<none>";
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
  // The plain types, then the relation kind, then "Reference", in a saved column's row and in the new row alike.
  const std::vector<std::string> offered{"Text",        "Number",       "Decimal number", "Boolean",
                                         "Single select", "Exclusive select", "Multi select", "Date",
                                         "Date and time", "Relation",     "Reference"};
  EXPECT_EQ(entries(*picker(venue)), offered);
  EXPECT_EQ(entries(*picker(FakeEntity::fakeId)), offered);
  choose(*picker(venue), "Reference");
  // A drop-down naming no kind yet; its menu offers the kinds in their order.
  EXPECT_EQ(shownKind(), "Select");
  EXPECT_EQ(chooseKind(""), (std::vector<std::string>{"Documents", "Images"}));
  EXPECT_EQ(shownKind(), "Select") << "opening and closing the menu chooses nothing";
  auto* add = inDialog<Gtk::Button>("ddm_reference_confirm");
  ASSERT_NE(add, nullptr);
  EXPECT_FALSE(add->get_sensitive()) << "nothing chosen yet";
  EXPECT_EQ(add->get_label(), "Add");
  for (Gtk::Window* w : Gtk::Window::list_toplevels())
    if (w != &window && w->get_visible() && core::findByKey(*w, "ddm_reference_types")) {
      const auto path = (std::filesystem::temp_directory_path() / "veltra-ddm-reference-dialog.png").string();
      EXPECT_TRUE(ut::snapshot(*w, path));
      // The choices lie on the primary colour at 3 % over the dialog's ground.
      auto* types = core::findByKey(*w, "ddm_reference_types");
      int tx = 0, ty = 0, gx = 0, gy = 0;
      ASSERT_TRUE(types->translate_coordinates(*w, types->get_allocated_width() / 2, 4, tx, ty));
      ASSERT_TRUE(types->translate_coordinates(*w, types->get_allocated_width() / 2, -4, gx, gy));
      const ut::PngPixels shown(path);
      const std::uint32_t tint = shown.at(tx, ty), ground = shown.at(gx, gy);
      const auto primary = core::mainTheme().colorScheme.primary;
      const int primaryChannels[3] = {primary.red(), primary.green(), primary.blue()};
      EXPECT_NE(tint, ground);
      for (int c = 0; c < 3; ++c) {
        const int groundChannel = static_cast<int>((ground >> (16 - 8 * c)) & 0xFFu);
        const double wanted = groundChannel + (primaryChannels[c] - groundChannel) * 0.03;
        EXPECT_NEAR(static_cast<int>((tint >> (16 - 8 * c)) & 0xFFu), wanted, 1.5) << "channel " << c;
      }
      EXPECT_TRUE(ut::showsText(*w, "Reference")) << "the dialog is titled with the type's name";
      EXPECT_TRUE(ut::showsText(*w, "Select artifact type"));
    }
  chooseKind("assets_manager__image_image");
  EXPECT_EQ(shownKind(), "Images");
  EXPECT_TRUE(add->get_sensitive()) << "a kind is chosen";
  ut::click(*add);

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
  EXPECT_EQ(shownKind(), "Images") << "the dialog opens on the column's kind";
  EXPECT_TRUE(inDialog<Gtk::Button>("ddm_reference_confirm")->get_sensitive());
  chooseKind("document_manager__document_document");
  ut::click(*inDialog<Gtk::Button>("ddm_reference_confirm"));
  ASSERT_TRUE(until([&] {
    auto found = run([&] { return service->getColumnReferenceByColumnId(venue); });
    return found && found->moduleName == "document_manager";
  }));

  // The column's settings: a button naming its kind opens the menu of the kinds; another one chosen there is stored.
  bloc->add<SelectEntity>(venue, EntityType::column);
  bloc->add<ChangeSideSheetVisibility>(true);
  auto* kinds = still<Gtk::Button>("ddm_reference_menu");
  ASSERT_NE(kinds, nullptr);
  auto* shownKind = keyed<Gtk::Label>("ddm_reference_menu_label");
  ASSERT_NE(shownKind, nullptr);
  EXPECT_EQ(shownKind->get_text(), "Documents");
  ut::click(*kinds);
  Gtk::Menu* entries = nullptr;
  ASSERT_TRUE(until([&] {
    GList* menus = gtk_menu_get_for_attach_widget(GTK_WIDGET(kinds->gobj()));
    entries = menus ? Glib::wrap(GTK_MENU(g_list_last(menus)->data)) : nullptr;
    return entries && entries->get_mapped();
  }));
  std::vector<Gtk::MenuItem*> items;
  for (Gtk::Widget* child : entries->get_children())
    if (auto* item = dynamic_cast<Gtk::MenuItem*>(child)) items.push_back(item);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(ut::showsText(*items[0], "Documents"));
  EXPECT_TRUE(ut::showsText(*items[1], "Images"));
  shot("reference-settings");
  EXPECT_TRUE(ut::snapshot(*entries, (std::filesystem::temp_directory_path() / "veltra-ddm-reference-menu.png").string()));
  items[1]->activate();
  entries->popdown();
  ASSERT_TRUE(until([&] {
    auto found = run([&] { return service->getColumnReferenceByColumnId(venue); });
    return found && found->moduleName == "assets_manager";
  }));
  bloc->add<ChangeSideSheetVisibility>(false);

  // A text column that holds a value cannot become a reference.
  run([&] {
    return service->repository()->manager()->insertRowIntoOneTable(
        clubs, std::nullopt, {{founded, DynamicValue(std::string("1902"))}}, false);
  });
  ASSERT_TRUE(until([&] { return keyed<Gtk::Button>(key("reference", venue)) && !dialogOpen(); }));
  choose(*picker(founded), "Reference");
  chooseKind("document_manager__document_document");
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
  // A column of its own, so the table shows its rows and the draft rather than the empty-table view.
  textColumn(clubs, "Name");
  open();
  pick(clubs);
  choose(*picker(FakeEntity::fakeId), "Reference");
  ut::click(*inDialog<Gtk::Button>("ddm_reference_cancel"));
  ASSERT_TRUE(until([&] { return !dialogOpen() && picker(FakeEntity::fakeId)->get_active_row_number() < 0; }));
  EXPECT_EQ(model().fakeEntity(), FakeEntity::empty());
  EXPECT_FALSE(model().dynamicColumnReferences().count(FakeEntity::fakeId));

  choose(*picker(FakeEntity::fakeId), "Reference");
  auto* add = inDialog<Gtk::Button>("ddm_reference_confirm");
  ASSERT_NE(add, nullptr);
  EXPECT_FALSE(add->get_sensitive()) << "a draft has no kind to offer yet";
  chooseKind("document_manager__document_document");
  ut::click(*add);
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
  // The graph replaces the empty state once the tables are known: clicked once it is placed and at rest.
  ASSERT_TRUE(until([&] {
    return page->graph().get_mapped() && page->graph().get_allocated_width() > 1 &&
           layoutRests(page->graph());
  }));
  ut::drain();
  const auto* node = page->graph().layout().node(clubs);
  ASSERT_NE(node, nullptr);
  auto* idle = keyed<Gtk::Button>("ddm_add_column");
  EXPECT_FALSE(idle && idle->get_mapped()) << "no column is added while no table is picked";
  const auto details = glyphX(page->graph(), clubs, true);
  ASSERT_TRUE(details);
  ut::click(page->graph(), *details, node->y + node->height / 2);
  ASSERT_TRUE(until([&] { return ut::showsText(*page, "Table 1"); }));
  auto* addColumn = placed<Gtk::Button>("ddm_add_column");
  ASSERT_NE(addColumn, nullptr);
  EXPECT_TRUE(addColumn->get_sensitive());
  EXPECT_TRUE(page->bloc()->state().referenceColumnTypes.empty()) << "none is registered";

  // The reference column types the application registers reach the designer.
  locator.registerSingleton<core::DynamicArtifactForReferenceColumnType>(
      std::make_shared<core::DynamicArtifactForReferenceColumnType>("document_manager", "document", "document"),
      "document_manager__document_document");
  // The page goes (as the shell discards it), and with it the container it held.
  window.remove();
  delete page;
  page = dynamic_cast<DynamicDatabaseManagerView*>(buildDynamicDatabaseManagerPage(locator));
  window.add(*page);
  window.show_all();
  ASSERT_TRUE(until([&] { return page->bloc()->state().isLoaded(); }));
  EXPECT_EQ(page->bloc()->state().referenceColumnTypes.count("document_manager__document_document"), 1u);
  EXPECT_EQ(page->bloc()->state().model->availableReferenceColumnTypes().size(), 1u);
}

// ---- the module's routes ----

DynamicTable caseTable(std::int64_t id) {
  DynamicTable t;
  t.id = Tsid(id);
  t.name = "T" + std::to_string(id);
  t.status = std::string("ACTIVE");
  return t;
}
DynamicColumnProperty caseColumn(std::int64_t id, std::int64_t tableId, bool system) {
  return DynamicColumnProperty(persistence::ColumnStatus::active, DynamicColumnType::text, core::DateTime{}, Tsid(id),
                               true, false, system ? "id" : "c" + std::to_string(id), system, Tsid(tableId),
                               Tsid(id + 500));
}
DynamicRelationProperty caseRelation(std::int64_t id, std::int64_t source, std::int64_t target) {
  persistence::DynamicRelation row;
  row.id = Tsid(id);
  row.sourcePropertyId = Tsid(id + 1);
  row.targetPropertyId = Tsid(id + 2);
  row.relationType = persistence::RelationType::oneToMany;
  return DynamicRelationProperty(row, "s", Tsid(source), "t", Tsid(target), true, persistence::ColumnStatus::active);
}

// The user columns test and the empty-table view over the designer's states: table 1 has only its system column,
// table 2 also a user column, table 3 only its system column and a relation to table 1; table 4 has no columns known.
TEST(DesignerEmptyTable, ShownForATableWithNeitherUserColumnsNorRelations) {
  const auto model = DDMBlocModel::init(
      {caseTable(1), caseTable(2), caseTable(3), caseTable(4)}, {}, {caseTable(1), caseTable(2), caseTable(3), caseTable(4)},
      {caseColumn(10, 1, true), caseColumn(20, 2, true), caseColumn(21, 2, false), caseColumn(30, 3, true)}, {}, {}, {},
      {caseRelation(100, 3, 2)}, {});
  auto loaded = [&](std::optional<std::int64_t> table) {
    DynamicDatabaseManagerState state;
    state.kind = DDMStateKind::loaded;
    state.model = model.selectTable(table ? std::optional<Tsid>(Tsid(*table)) : std::nullopt);
    return state;
  };
  DynamicDatabaseManagerState loading;
  loading.kind = DDMStateKind::loading;
  DynamicDatabaseManagerState error = loaded(1);
  error.kind = DDMStateKind::error;
  const struct {
    const char* what;
    DynamicDatabaseManagerState state;
    bool userColumns;
    bool empty;
  } cases[] = {
      {"still loading", loading, false, false},
      {"no table selected", loaded(std::nullopt), false, false},
      {"only the system column", loaded(1), false, true},
      {"an error state keeps the model", error, false, true},
      {"a user column", loaded(2), true, false},
      {"a relation, no user column", loaded(3), false, false},
      {"no columns known", loaded(4), false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(selectedTableHasUserColumns(c.state), c.userColumns) << c.what;
    EXPECT_EQ(showsEmptyTable(c.state), c.empty) << c.what;
  }
}

// The module's routes in a window as the application's shell shows them: the current route's page, the page before
// it discarded once the next one is made. The window has the application's default content size (its default width
// less the expanded rail).
class DesignerRoutes : public DesignerScreen {
 protected:
  DesignerRoutes() {
    window.remove();
    window.resize(950, 660);
    locator.registerSingleton<DynamicTablesPrivateService>(ddm);
    router = platform::router::Router::create(dynamicDatabaseManagerRoutes(locator));
    locator.registerSingleton<platform::router::Router>(router);
    router->addListener([this] {
      const auto& now = router->current();
      show(now && now->matched() ? now->buildPage() : nullptr);
    });
  }
  ~DesignerRoutes() override {
    show(nullptr);
    ut::drain();
    for (int i = 0; i < 20; ++i) host.loop.runOnce();
    locator.unregister<platform::router::Router>();
  }
  void show(Gtk::Widget* next) {
    if (auto* old = window.get_child()) {
      GtkWidget* raw = GTK_WIDGET(g_object_ref(old->gobj()));
      window.remove();
      Glib::signal_idle().connect_once([raw] {
        delete Glib::wrap(raw, false);
        g_object_unref(raw);
      });
    }
    if (next) {
      window.add(*next);
      next->show_all();
    }
  }
  DynamicDatabaseManagerView* page() { return dynamic_cast<DynamicDatabaseManagerView*>(window.get_child()); }
  std::string location() {
    return router->current() ? router->current()->state.matchedLocation : std::string();
  }
  // The page of the route once it is loaded.
  DynamicDatabaseManagerView* at(const std::string& where, DesignerLayout layout) {
    if (!until([&] {
          return location() == where && page() && page()->layout() == layout && page()->bloc()->state().isLoaded();
        }))
      ADD_FAILURE() << "not at " << where << " but at " << location();
    return page();
  }
  // Clicked once the new page has its size, so that the node is where it is drawn.
  void pickOnGraph(Tsid tableId) {
    auto& graph = page()->graph();
    ASSERT_TRUE(until([&] { return graph.get_mapped() && graph.get_allocated_width() > 1; }));
    ut::waitUntilStill(graph, window, [&] { return host.loop.runOnce(); });
    ut::drain();
    const auto* node = page()->graph().layout().node(tableId);
    ASSERT_NE(node, nullptr);
    const auto details = glyphX(page()->graph(), tableId, true);
    ASSERT_TRUE(details);
    ut::click(page()->graph(), *details, node->y + node->height / 2);
  }
  std::set<Tsid> storedTables() {
    std::set<Tsid> ids;
    for (const auto& t : run([&] { return service->getNonSystemTables(true); })) ids.insert(t.id);
    return ids;
  }
  bool visible(const std::string& controlKey) {
    auto* w = keyed<Gtk::Widget>(controlKey);
    return w && w->get_mapped();
  }

  std::shared_ptr<platform::router::Router> router;
};

// A table picked on the designer's graph opens its details as a page of their own ("details" under the designer's
// route), sharing the designer's container; back, deleting the table, and its deletion by another device lead to
// the designer; leaving the module closes the container and takes it out of the module's locator.
TEST_F(DesignerRoutes, APickedTableOpensItsDetailsAndBackLeadsToTheDesigner) {
  const Tsid clubs = table();
  const Tsid venue = textColumn(clubs, "Venue");
  const Tsid grounds = table();
  router->go(kDynamicDatabaseManagerRoutePath).ignore();
  auto* designer = at("/dynamic-database-manager", DesignerLayout::graph);
  ASSERT_NE(designer, nullptr);
  ASSERT_TRUE(until([&] { return page()->graph().layout().nodes.size() == 3; }));
  const auto container = page()->bloc();
  EXPECT_EQ(ddmLocator(locator).get<DynamicDatabaseManagerBloc>(), container) << "kept for the module's other pages";
  EXPECT_FALSE(visible(key("name", venue))) << "the designer's page shows no table's rows";
  shot("route-designer");

  pickOnGraph(clubs);
  ASSERT_NE(at("/dynamic-database-manager/details", DesignerLayout::details), nullptr);
  EXPECT_EQ(router->current()->state.name, std::optional<std::string>(kDetailsRouteName));
  EXPECT_EQ(router->current()->chain.front().route->name, std::optional<std::string>(kDynamicDatabaseManagerRouteName))
      << "the designer's route stays the parent, so its rail entry stays selected";
  EXPECT_EQ(page()->bloc(), container) << "the details share the designer's container";
  ASSERT_TRUE(until([&] { return visible(key("name", venue)) && ut::showsText(*page(), "Table 1"); }));
  EXPECT_EQ(keyed<Gtk::Entry>(key("name", venue))->get_text(), "Venue");
  EXPECT_FALSE(visible("ddm_empty_table")) << "the table has a column of its own";
  EXPECT_FALSE(visible("ddm_graph")) << "the details are a page of their own";
  // An edit there reaches the store.
  typeInto(*keyed<Gtk::Entry>(key("name", venue)), "Ground");
  ASSERT_TRUE(until([&] { return run([&] { return service->getColumnById(venue); }).name == "Ground"; }));
  shot("route-details");

  ut::click(*placed<Gtk::Button>("ddm_table_back"));
  ASSERT_NE(at("/dynamic-database-manager", DesignerLayout::graph), nullptr);
  EXPECT_EQ(page()->bloc(), container);
  EXPECT_FALSE(container->isClosed());

  // The open table deleted from its top bar, once confirmed: the details close.
  ASSERT_TRUE(until([&] { return page()->graph().layout().node(clubs) != nullptr; }));
  pickOnGraph(clubs);
  ASSERT_NE(at("/dynamic-database-manager/details", DesignerLayout::details), nullptr);
  auto* remove = still<Gtk::Button>("ddm_table_delete");
  ASSERT_NE(remove, nullptr);
  ut::click(*remove);
  Gtk::Button* confirm = nullptr;
  ASSERT_TRUE(until([&] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (w != &window && w->get_visible())
        if (auto* b = dynamic_cast<Gtk::Button*>(core::findByKey(*w, "ddm_delete_table_confirm")); b && b->get_mapped())
          confirm = b;
    return confirm != nullptr;
  }));
  ut::click(*confirm);
  ASSERT_NE(at("/dynamic-database-manager", DesignerLayout::graph), nullptr);
  ASSERT_TRUE(until([&] { return page()->graph().layout().nodes.size() == 2; }));
  EXPECT_FALSE(storedTables().count(clubs));

  // The open table deleted on another device: its change arrives by sync, the details close and say why.
  pickOnGraph(grounds);
  ASSERT_NE(at("/dynamic-database-manager/details", DesignerLayout::details), nullptr);
  ASSERT_TRUE(until([&] { return ut::showsText(*page(), "Table 2"); }));
  run([&] { return service->repository()->manager()->softDeleteTable(grounds); });
  host.broker->publish<persistence::TableUpdateEvent>(persistence::TableUpdateEventData::forTable(
      "dynamic_database__dynamic_tables", persistence::TableUpdateAction::update, {{"id", grounds}}));
  ASSERT_NE(at("/dynamic-database-manager", DesignerLayout::graph), nullptr);
  ASSERT_TRUE(until([&] {
    return ut::showsText(*page(), "The table you were viewing was deleted by another user.") &&
           page()->graph().layout().nodes.size() == 1;
  }));
  shot("route-deleted-elsewhere");

  // Leaving the module.
  show(nullptr);
  ASSERT_TRUE(until([&] { return container->isClosed(); }));
  EXPECT_FALSE(ddmLocator(locator).isRegistered<DynamicDatabaseManagerBloc>());
}

// "/create-table" shows a new table's details when it is opened first (a new container makes the table as it
// loads). The designer's own "Add" has the container in use make the table and then shows its details on the
// designer's details page. A new table shows the empty-table view until its first user column.
TEST_F(DesignerRoutes, ANewTableOpensInItsDetailsWithTheEmptyTableViewUntilItsFirstColumn) {
  const auto before = storedTables();
  router->go(kCreateTableRoutePath).ignore();
  ASSERT_NE(at("/create-table", DesignerLayout::details), nullptr);
  ASSERT_TRUE(until([&] {
    const auto selected = page()->bloc()->state().model->selectedTableId();
    return selected && !before.count(*selected) && visible("ddm_empty_table");
  }));
  const Tsid first = *page()->bloc()->state().model->selectedTableId();
  EXPECT_EQ(storedTables().size(), before.size() + 1);
  EXPECT_TRUE(ut::showsText(*page(), "Empty table"));
  EXPECT_FALSE(visible(key("name", FakeEntity::fakeId))) << "the empty table shows no rows";
  shot("create-table-empty");
  {
    // "Add columns" is a filled button: its ground, beside the text, is drawn in the primary colour.
    auto* add = placed<Gtk::Button>("ddm_add_column");
    ASSERT_NE(add, nullptr);
    int x = 0, y = 0;
    ASSERT_TRUE(add->translate_coordinates(window, 6, add->get_allocated_height() / 2, x, y));
    auto pixel = Gdk::Pixbuf::create(window.get_window(), x, y, 1, 1);
    const guint8* p = pixel->get_pixels();
    const auto primary = core::mainTheme().colorScheme.primary;
    EXPECT_NEAR(p[0], primary.red(), 3);
    EXPECT_NEAR(p[1], primary.green(), 3);
    EXPECT_NEAR(p[2], primary.blue(), 3);
  }

  ut::click(*placed<Gtk::Button>("ddm_table_back"));
  ASSERT_NE(at("/dynamic-database-manager", DesignerLayout::graph), nullptr);
  ASSERT_TRUE(until([&] { return page()->graph().layout().node(first) != nullptr; }));
  const auto container = page()->bloc();

  auto* create = placed<Gtk::Button>("ddm_create_table_button");
  ASSERT_NE(create, nullptr);
  ut::click(*create);
  ASSERT_NE(at("/dynamic-database-manager/details", DesignerLayout::details), nullptr);
  EXPECT_EQ(page()->bloc(), container);
  ASSERT_TRUE(until([&] {
    const auto selected = page()->bloc()->state().model->selectedTableId();
    return selected && *selected != first && !before.count(*selected) && visible("ddm_empty_table");
  }));
  const Tsid second = *page()->bloc()->state().model->selectedTableId();
  EXPECT_EQ(storedTables().size(), before.size() + 2);

  ut::click(*placed<Gtk::Button>("ddm_add_column"));
  ASSERT_TRUE(until([&] { return selectedTableHasUserColumns(page()->bloc()->state()); }));
  ASSERT_TRUE(until([&] { return !visible("ddm_empty_table"); })) << "gone with the first user column";
  const auto columns = run([&] { return service->getColumnsByTableIds({second}); });
  bool userColumn = false;
  for (const auto& c : columns) userColumn = userColumn || (!c.system && visible(key("name", c.id)));
  EXPECT_TRUE(userColumn) << "its row is shown";
  EXPECT_EQ(location(), "/dynamic-database-manager/details") << "the page stays on its table";
  shot("create-table-first-column");
}

// The designer's "Add" on a home where no table is picked: the container in use makes the table and selects it,
// and only then do its details open, on the designer's details page; they stay there (details opened before the
// table is selected would go back at once for want of one).
TEST_F(DesignerRoutes, TheDesignersAddOpensTheNewTablesDetailsOnceTheTableIsMade) {
  const auto before = storedTables();
  router->go(kDynamicDatabaseManagerRoutePath).ignore();
  ASSERT_NE(at("/dynamic-database-manager", DesignerLayout::graph), nullptr);
  const auto container = page()->bloc();
  ASSERT_FALSE(container->state().model->selectedTableId()) << "no table is picked on a fresh home";
  auto* create = placed<Gtk::Button>("ddm_create_table_button");
  ASSERT_NE(create, nullptr);
  ASSERT_TRUE(until([&] { return create->get_sensitive(); }));
  ut::click(*create);
  ASSERT_NE(at("/dynamic-database-manager/details", DesignerLayout::details), nullptr);
  EXPECT_EQ(page()->bloc(), container);
  ASSERT_TRUE(until([&] {
    const auto selected = page()->bloc()->state().model->selectedTableId();
    return selected && !before.count(*selected) && visible("ddm_empty_table");
  }));
  for (int i = 0; i < 20; ++i) host.loop.runOnce();
  EXPECT_EQ(location(), "/dynamic-database-manager/details") << "the details stay on the new table";
  EXPECT_EQ(storedTables().size(), before.size() + 1);
}

// At the application's default size, with the table settings open beside them, a table's rows narrow towards the
// room left: every heading keeps its whole word in order, and every row's last cell is reached, by scrolling if need be.
// While a row's Type list is open the sheet going away leaves the rows' cells where they are, so the list does not
// move away from the pointer; once it is closed, the rows take the room.
TEST_F(DesignerRoutes, TheRowsNarrowBesideTheTableSettingsAndHoldStillUnderAnOpenTypeList) {
  const Tsid clubs = table();
  const Tsid venue = textColumn(clubs, "Venue");
  const Tsid founded = textColumn(clubs, "Founded", DynamicColumnType::decimalNumber);
  Tsid players;
  for (const auto id : storedTables())
    if (id != clubs) players = id;
  const Tsid squad =
      run([&] { return service->addRelation(true, persistence::RelationType::oneToMany, "Squad", clubs, "Club", players); })
          .id;
  router->go(kDynamicDatabaseManagerRoutePath).ignore();
  ASSERT_NE(at("/dynamic-database-manager", DesignerLayout::graph), nullptr);
  ASSERT_TRUE(until([&] { return page()->graph().layout().node(clubs) != nullptr; }));
  pickOnGraph(clubs);
  ASSERT_NE(at("/dynamic-database-manager/details", DesignerLayout::details), nullptr);
  auto* sheet = placed<Gtk::Widget>("ddm_table_settings_sheet");
  ASSERT_NE(sheet, nullptr);
  ut::waitUntilStill(*sheet, window, [&] { return host.loop.runOnce(); });
  ASSERT_EQ(window.get_allocated_width(), 950);
  int sheetX = 0, sheetY = 0;
  ASSERT_TRUE(sheet->translate_coordinates(window, 0, 0, sheetX, sheetY));

  auto* scroll = keyed<Gtk::ScrolledWindow>("ddm_rows_scroll");
  ASSERT_NE(scroll, nullptr);
  const auto h = scroll->get_hadjustment();
  h->set_value(0);
  ut::drain();
  auto* header = placed<Gtk::Container>("ddm_columns_header");
  ASSERT_NE(header, nullptr);
  std::vector<Gtk::Label*> headings;
  std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& w) {
    static const std::set<std::string> titles = {"Column", "Type", "Unique", "Mandatory", "Multi value"};
    if (auto* label = dynamic_cast<Gtk::Label*>(&w); label && titles.count(label->get_text())) headings.push_back(label);
    if (auto* box = dynamic_cast<Gtk::Container*>(&w))
      for (auto* child : box->get_children()) collect(*child);
  };
  collect(*header);
  ASSERT_EQ(headings.size(), 5u);
  // Each heading given its whole word, after the one before it.
  auto* rows = placed<Gtk::Widget>("ddm_rows");
  ASSERT_NE(rows, nullptr);
  int right = 0;
  for (auto* heading : headings) {
    int x = 0, y = 0, least = 0, natural = 0;
    ASSERT_TRUE(heading->translate_coordinates(*rows, 0, 0, x, y));
    heading->get_preferred_width(least, natural);
    EXPECT_GE(heading->get_allocated_width(), natural) << heading->get_text() << " has its whole word";
    EXPECT_GE(x, right) << heading->get_text() << " after the heading before it";
    right = x + heading->get_allocated_width();
  }
  EXPECT_LE(right, rows->get_allocated_width()) << "the last heading inside the rows";

  h->set_value(h->get_upper() - h->get_page_size());
  ut::drain();
  for (const Tsid row : {venue, founded, squad}) {
    auto* cell = placed<Gtk::Widget>(key("delete", row));
    ASSERT_NE(cell, nullptr) << row.toDecimal();
    int x = 0, y = 0;
    ASSERT_TRUE(cell->translate_coordinates(window, 0, 0, x, y));
    EXPECT_LE(x + cell->get_allocated_width(), sheetX) << "scrolled, the row of " << row.toDecimal() << " ends left of the sheet";
  }
  shot("details-with-settings");
  h->set_value(0);
  ut::drain();

  auto* picker = placed<Gtk::ComboBoxText>(key("type", venue));
  ASSERT_NE(picker, nullptr);
  const int widthBefore = picker->get_allocated_width();
  picker->popup();
  ASSERT_TRUE(until([&] { return picker->property_popup_shown().get_value(); }));
  page()->bloc()->add<ChangeSideSheetVisibility>(false);
  ASSERT_TRUE(until([&] { return !sheet->get_mapped(); }));
  for (int i = 0; i < 20; ++i) host.loop.runOnce();
  ut::drain();
  EXPECT_EQ(picker->get_allocated_width(), widthBefore) << "the open list's control keeps its place";
  picker->popdown();
  EXPECT_TRUE(until([&] {
    auto* now = keyed<Gtk::ComboBoxText>(key("type", venue));
    return now && now->get_allocated_width() > widthBefore;
  })) << "closed, the rows take the room the sheet left";
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
