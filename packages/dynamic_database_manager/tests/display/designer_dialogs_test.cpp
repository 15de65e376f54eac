// The designer's relation and option-set dialogs in a real window over a real encrypted file, driven as a user
// would: a draft made into a relation through the sentence dialog, from either end, a saved relation changed there,
// and a refused one; an option set typed by hand, chosen for a column and refused deletion while the column uses it;
// a set fed by another table's column handed from the draft to its column.

#include <gdk/gdkkeysyms.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/notebook.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/window.h>

#include <filesystem>

#include "designer_window_fixture.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/dynamic_database_manager/data_source/option_enrichment.h"
#include "veltra/dynamic_database_manager/designer/dynamic_database_manager_view.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::dynamic_database_manager {
namespace {

using namespace test_support;
namespace ut = platform::ui::testing;
using persistence::RelationType;

class DesignerDialogs : public DesignerWindowTest {
 protected:
  ~DesignerDialogs() override {
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (w != &window && w->get_visible()) w->close();
  }
  void open() {
    auto deps = designerDependencies(70000);
    deps.currentUserId = [] { return std::optional<Tsid>(Tsid(77)); };
    showDesigner(deps);
    bloc->add<DDMInit>();
    ASSERT_TRUE(until([&] { return bloc->state().isLoaded(); }));
  }

  template <class W>
  W* onScreen(const std::string& k) {
    W* found = nullptr;
    until([&] {
      found = dynamic_cast<W*>(core::findByKey(window, k));
      return found && found->get_mapped();
    });
    return found;
  }
  // The open dialog holding a control of that key.
  Gtk::Window* dialogWith(const std::string& k) {
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (w != &window && w->get_visible() && core::findByKey(*w, k)) return w;
    return nullptr;
  }
  template <class W>
  W* inDialog(const std::string& k) {
    W* found = nullptr;
    until([&] {
      if (auto* w = dialogWith(k)) found = dynamic_cast<W*>(core::findByKey(*w, k));
      return found && found->get_mapped();
    });
    return found;
  }
  // A click once the control has stopped moving (the table's settings slide in beside the rows).
  void press(Gtk::Widget& control) {
    auto* top = dynamic_cast<Gtk::Window*>(control.get_toplevel());
    ut::waitUntilStill(control, top ? static_cast<Gtk::Widget&>(*top) : static_cast<Gtk::Widget&>(window),
                       [&] { return host.loop.runOnce(); });
    ut::click(control);
  }
  void typeInto(Gtk::Entry& entry, const std::string& text, Gtk::Window& in) {
    entry.grab_focus();
    ut::drain();
    entry.set_text(text);
    ut::pressKey(in, GDK_KEY_Tab);
    ut::drain();
  }
  // The window as drawn, once its layout has settled; a blank picture fails.
  void shotOf(Gtk::Window& w, const std::string& name) {
    ut::iterateUntil([] { return false; }, 150);
    const auto path = (std::filesystem::temp_directory_path() / ("veltra-ddm-" + name + ".png")).string();
    ASSERT_TRUE(ut::snapshot(w, path));
    EXPECT_GT(ut::imageStats(path).distinctColours, 8) << path;
  }
  std::optional<DynamicRelationProperty> storedRelationNamed(const std::string& sourceName) {
    for (const auto& r : run([&] { return service->getRelations(true); }))
      if (r.sourceName == sourceName) return r;
    return std::nullopt;
  }

};

// The draft's picker offers "Relation"; the sentence names the other table and the name it knows the relation by;
// the draft's own name is the relation's name on the open table's side, from either end of the relation. A relation
// that would close a cycle is refused with its message.
TEST_F(DesignerDialogs, ADraftBecomesARelationDescribedInTheDialog) {
  const Tsid clubs = table();
  run([&] { return service->updateTableName(clubs, "Clubs"); });
  const Tsid leagues = table();
  run([&] { return service->updateTableName(leagues, "Leagues"); });
  textColumn(kTable, "Surname");
  open();

  struct Case {
    const char* ownership;
    const char* destination;
    const char* destinationType;
    const char* sourceType;
    const char* destinationName;
    const char* draftName;
    RelationType kind;
    bool openTableIsSource;
  };
  // "One Clubs, contains many Players, one Players can have one Clubs, known by club";
  // "One Clubs, belongs a one Leagues, one Leagues can have many Clubs, known by clubs".
  const Case cases[] = {
      {"contains", "Players", "many", "one", "club", "players", RelationType::oneToMany, true},
      {"belongs", "Leagues", "one", "many", "clubs", "league", RelationType::oneToMany, false},
  };
  pick(clubs);
  // A table with nothing of its own shows the empty-table view; its first column brings the rows and the draft.
  ut::click(*onScreen<Gtk::Button>("ddm_add_column"));
  ASSERT_TRUE(until([&] { return selectedTableHasUserColumns(bloc->state()); }));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ownership);
    choose(*onScreen<Gtk::ComboBoxText>(key("type", FakeEntity::fakeId)), "Relation");
    auto* confirm = inDialog<Gtk::Button>("ddm_relation_confirm");
    ASSERT_NE(confirm, nullptr);
    Gtk::Window& dialog = *dialogWith("ddm_relation_confirm");
    EXPECT_FALSE(confirm->get_sensitive()) << "no other table chosen yet";
    auto* destinations = inDialog<Gtk::ComboBoxText>("relationTargetSelect");
    ASSERT_NE(destinations, nullptr);
    std::vector<std::string> offered;
    for (const auto& row : destinations->get_model()->children()) {
      Glib::ustring text;
      row.get_value(0, text);
      offered.push_back(text);
    }
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "Clubs"), 0) << "the open table is not offered";
    EXPECT_EQ(destinations->get_active_text(), "Select") << "the menu says what to do before a table is chosen";
    choose(*inDialog<Gtk::ComboBoxText>("ddm_relation_ownership"), c.ownership);
    choose(*destinations, c.destination);
    EXPECT_EQ(destinations->get_active_text(), c.destination);
    EXPECT_EQ(destinations->get_model()->children().size(), offered.size() - 1) << "\"Select\" is no table";
    choose(*inDialog<Gtk::ComboBoxText>("ddm_relation_destination_type"), c.destinationType);
    choose(*inDialog<Gtk::ComboBoxText>("ddm_relation_source_type"), c.sourceType);
    auto* name = inDialog<Gtk::Entry>("ddm_relation_name");
    ASSERT_NE(name, nullptr);
    if (std::string(c.destination) == "Players") {
      // Players already has a column of that name.
      typeInto(*name, "Surname", dialog);
      EXPECT_TRUE(until([&] { return ut::showsText(dialog, "Name already exists"); }));
      EXPECT_FALSE(confirm->get_sensitive());
    }
    typeInto(*name, c.destinationName, dialog);
    ASSERT_TRUE(until([&] { return confirm->get_sensitive(); }));
    if (std::string(c.ownership) == "belongs") {
      EXPECT_TRUE(ut::showsText(dialog, "a")) << "\"a\" follows \"belongs\"";
      shotOf(dialog, "relation-dialog");
      // The sentence lies on the primary colour at 3 % over the dialog's ground.
      auto* body = core::findByKey(dialog, "ddm_relation_sentence");
      ASSERT_NE(body, nullptr);
      int tx = 0, ty = 0, gx = 0, gy = 0;
      ASSERT_TRUE(body->translate_coordinates(dialog, body->get_allocated_width() / 2, 3, tx, ty));
      ASSERT_TRUE(body->translate_coordinates(dialog, body->get_allocated_width() / 2, -4, gx, gy));
      const ut::PngPixels shown((std::filesystem::temp_directory_path() / "veltra-ddm-relation-dialog.png").string());
      const std::uint32_t tint = shown.at(tx, ty), ground = shown.at(gx, gy);
      const auto primary = core::mainTheme().colorScheme.primary;
      const int primaryChannels[3] = {primary.red(), primary.green(), primary.blue()};
      EXPECT_NE(tint, ground);
      for (int ch = 0; ch < 3; ++ch) {
        const int groundChannel = static_cast<int>((ground >> (16 - 8 * ch)) & 0xFFu);
        const double wanted = groundChannel + (primaryChannels[ch] - groundChannel) * 0.03;
        EXPECT_NEAR(static_cast<int>((tint >> (16 - 8 * ch)) & 0xFFu), wanted, 1.5) << "channel " << ch;
      }
      EXPECT_EQ(body->get_allocated_width(), 572) << "the sentence wraps within its width";
      // The tables' names are in the primary colour.
      auto* tableName = inDialog<Gtk::Label>("ddm_relation_table_name");
      ASSERT_NE(tableName, nullptr);
      const Gdk::RGBA nameColour = tableName->get_style_context()->get_color(tableName->get_style_context()->get_state());
      EXPECT_EQ(static_cast<int>(nameColour.get_red() * 255 + 0.5), primary.red());
      EXPECT_EQ(static_cast<int>(nameColour.get_green() * 255 + 0.5), primary.green());
      EXPECT_EQ(static_cast<int>(nameColour.get_blue() * 255 + 0.5), primary.blue());
      // The menus are tonal buttons.
      auto* ownership = inDialog<Gtk::ComboBoxText>("ddm_relation_ownership");
      int mx = 0, my = 0;
      ASSERT_TRUE(ownership->translate_coordinates(dialog, 8, ownership->get_allocated_height() / 2, mx, my));
      const std::uint32_t menuGround = shown.at(mx, my);
      const auto tonal = core::mainTheme().colorScheme.secondaryContainer;
      const int tonalChannels[3] = {tonal.red(), tonal.green(), tonal.blue()};
      for (int ch = 0; ch < 3; ++ch) {
        EXPECT_NEAR(static_cast<int>((menuGround >> (16 - 8 * ch)) & 0xFFu), tonalChannels[ch], 2) << "menu channel " << ch;
      }
    }
    press(*confirm);

    ASSERT_TRUE(until([&] {
      auto draft = model().fakeEntity();
      return draft && draft->data.type == EntityType::relation && !dialogWith("ddm_relation_confirm");
    }));
    ASSERT_TRUE(until([&] {
      auto* picker = onScreen<Gtk::ComboBoxText>(key("type", FakeEntity::fakeId));
      return picker && picker->get_active_text() == "Relation";
    })) << "the draft shows its kind";
    typeInto(*onScreen<Gtk::Entry>(key("name", FakeEntity::fakeId)), c.draftName, window);

    std::optional<DynamicRelationProperty> made;
    ASSERT_TRUE(until([&] {
      for (const auto& r : run([&] { return service->getRelations(true); }))
        if (r.sourceName == c.draftName || r.targetName == c.draftName) made = r;
      return made.has_value();
    })) << bloc->state().message;
    EXPECT_EQ(made->relationType, c.kind);
    const Tsid other = c.openTableIsSource ? kTable : leagues;
    EXPECT_EQ(made->sourceTableId, c.openTableIsSource ? clubs : other);
    EXPECT_EQ(made->targetTableId, c.openTableIsSource ? other : clubs);
    EXPECT_EQ(c.openTableIsSource ? made->sourceName : made->targetName, c.draftName)
        << "the row's name is on the open table's side";
    EXPECT_EQ(c.openTableIsSource ? made->targetName : made->sourceName, c.destinationName);
    ASSERT_TRUE(until([&] {
      auto* row = onScreen<Gtk::Entry>(key("name", made->id));
      auto* draft = onScreen<Gtk::Entry>(key("name", FakeEntity::fakeId));
      return row && row->get_text() == c.draftName && draft && draft->get_text().empty();
    })) << "the relation has its row and a fresh draft follows";
  }
  shotOf(window, "relation-rows");

  // A saved relation's picker opens the dialog on its sentence; updated, it is another kind with the same names.
  auto league = storedRelationNamed("clubs");
  ASSERT_TRUE(league);
  auto* reopen = onScreen<Gtk::Button>(key("relation", league->id));
  ASSERT_NE(reopen, nullptr);
  EXPECT_EQ(reopen->get_label(), "Leagues (1:n)") << "the row names the table at the other end";
  press(*reopen);
  auto* update = inDialog<Gtk::Button>("ddm_relation_confirm");
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(update->get_label(), "Update");
  EXPECT_EQ(inDialog<Gtk::ComboBoxText>("ddm_relation_ownership")->get_active_text(), "belongs");
  EXPECT_EQ(inDialog<Gtk::ComboBoxText>("relationTargetSelect")->get_active_text(), "Leagues");
  EXPECT_EQ(inDialog<Gtk::ComboBoxText>("ddm_relation_source_type")->get_active_text(), "many");
  EXPECT_EQ(inDialog<Gtk::Entry>("ddm_relation_name")->get_text(), "clubs");
  EXPECT_TRUE(update->get_sensitive()) << "its own name is not taken";
  choose(*inDialog<Gtk::ComboBoxText>("ddm_relation_destination_type"), "many");
  press(*update);
  ASSERT_TRUE(until([&] {
    auto now = storedRelationNamed("clubs");
    return now && now->relationType == RelationType::manyToMany;
  })) << bloc->state().message;
  league = storedRelationNamed("clubs");
  EXPECT_EQ(league->targetName, "league");
  EXPECT_EQ(league->sourceTableId, leagues);
  ASSERT_TRUE(until([&] { return model().relationsFromLoadedTable()->count(league->id) == 1; }));

  // Players holds the key to Clubs: a key in Clubs pointing at Players would close a cycle.
  pick(kTable);
  choose(*onScreen<Gtk::ComboBoxText>(key("type", FakeEntity::fakeId)), "Relation");
  Gtk::Window& dialog = *dialogWith("ddm_relation_confirm");
  choose(*inDialog<Gtk::ComboBoxText>("relationTargetSelect"), "Clubs");
  choose(*inDialog<Gtk::ComboBoxText>("ddm_relation_destination_type"), "many");
  auto* scout = inDialog<Gtk::Entry>("ddm_relation_name");
  scout->grab_focus();
  scout->set_text("scout");
  ut::pressKey(dialog, GDK_KEY_Return);
  ASSERT_TRUE(until([&] { return !dialogWith("ddm_relation_confirm"); })) << "Enter creates";
  typeInto(*onScreen<Gtk::Entry>(key("name", FakeEntity::fakeId)), "scouted", window);
  ASSERT_TRUE(until([&] {
    return ut::showsText(*view, "Cannot create this relation because it would create a circular dependency between tables.");
  }));
  EXPECT_FALSE(storedRelationNamed("scouted")) << "nothing stored";
  EXPECT_EQ(run([&] { return service->getRelations(true); }).size(), 2u);
}

// With a single table there is nothing to relate to: no dialog, the message, and the draft keeps no kind. Escape
// leaves the dialog without changing the draft.
TEST_F(DesignerDialogs, ARelationNeedsASecondTableAndEscapeLeavesTheDialog) {
  open();
  pick(kTable);
  // The draft's picker is there but not on screen yet for this table: a wait for it to show ran out in full every
  // time, after which the same picker was used.
  Gtk::ComboBoxText* draftType = nullptr;
  ASSERT_TRUE(until([&] {
    draftType = dynamic_cast<Gtk::ComboBoxText*>(core::findByKey(window, key("type", FakeEntity::fakeId)));
    return draftType != nullptr;
  }));
  choose(*draftType, "Relation");
  ASSERT_TRUE(until([&] { return ut::showsText(*view, "You need two tables to create a relation."); }));
  EXPECT_EQ(dialogWith("ddm_relation_confirm"), nullptr);
  // Looked up on each turn without a wait of its own: a nested wait for the picker to show ran out in full on
  // every turn it was not on screen.
  ASSERT_TRUE(until([&] {
    auto* picker = dynamic_cast<Gtk::ComboBoxText*>(core::findByKey(window, key("type", FakeEntity::fakeId)));
    return picker && picker->get_active_row_number() < 0;
  }));
  EXPECT_EQ(model().fakeEntity(), FakeEntity::empty());

  press(*onScreen<Gtk::Button>("ddm_create_table_button"));
  ASSERT_TRUE(until([&] { return model().tables().size() == 2 && model().selectedTableId() != kTable; }));
  // The new table's first column brings its rows and the draft.
  press(*onScreen<Gtk::Button>("ddm_add_column"));
  ASSERT_TRUE(until([&] { return selectedTableHasUserColumns(bloc->state()); }));
  choose(*onScreen<Gtk::ComboBoxText>(key("type", FakeEntity::fakeId)), "Relation");
  ASSERT_NE(inDialog<Gtk::Button>("ddm_relation_confirm"), nullptr);
  ut::pressKey(*dialogWith("ddm_relation_confirm"), GDK_KEY_Escape);
  ASSERT_TRUE(until([&] { return !dialogWith("ddm_relation_confirm"); }));
  EXPECT_EQ(model().fakeEntity(), FakeEntity::empty());
  EXPECT_TRUE(run([&] { return service->getRelations(true); }).empty());
}

// An option column's button opens its option sets: a set typed by hand is saved, chosen for the column (stored at
// once) and its entries are the column's options; deleting it while the column uses it is refused with the message.
TEST_F(DesignerDialogs, AnOptionSetTypedByHandBecomesTheColumnsOptions) {
  const Tsid clubs = table();
  const Tsid kit = textColumn(clubs, "Kit", DynamicColumnType::singleSelect);
  open();
  pick(clubs);
  auto* button = onScreen<Gtk::Button>("ddm_column_options:" + kit.toDecimal());
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->get_label(), "Options list");
  press(*button);
  auto* add = inDialog<Gtk::Button>("ddm_option_set_add");
  ASSERT_NE(add, nullptr);
  Gtk::Window& dialog = *dialogWith("ddm_option_set_add");
  EXPECT_TRUE(ut::showsText(dialog, "There are no lists in the system yet. To create one, click the \"Add new options list\" button."));
  press(*add);

  auto* save = inDialog<Gtk::Button>("ddm_option_set_save");
  ASSERT_NE(save, nullptr);
  EXPECT_FALSE(save->get_sensitive());
  typeInto(*inDialog<Gtk::Entry>("ddm_option_set_name"), "Colours", dialog);
  EXPECT_FALSE(save->get_sensitive()) << "a name without options";
  typeInto(*inDialog<Gtk::Entry>("ddm_option:0"), "Red", dialog);
  auto* second = inDialog<Gtk::Entry>("ddm_option:1");
  ASSERT_NE(second, nullptr) << "a free line follows the last option";
  typeInto(*second, "Blue", dialog);
  ASSERT_NE(inDialog<Gtk::Entry>("ddm_option:2"), nullptr);
  EXPECT_TRUE(save->get_sensitive());
  shotOf(dialog, "option-set-editor");
  press(*save);

  std::optional<DynamicMultipleOption> stored;
  ASSERT_TRUE(until([&] {
    for (const auto& s : run([&] { return service->getMultipleOptions(); }))
      if (s.name == "Colours") stored = s;
    return stored.has_value();
  }));
  ASSERT_TRUE(stored->listingOptions);
  ASSERT_EQ(stored->listingOptions->size(), 2u);
  EXPECT_EQ((*stored->listingOptions)[0].option, "Red");
  EXPECT_EQ((*stored->listingOptions)[0].position, 0);
  EXPECT_EQ((*stored->listingOptions)[1].option, "Blue");
  EXPECT_EQ(stored->ownerId, Tsid(77));
  EXPECT_FALSE(stored->targetColumnId);

  auto* choice = inDialog<Gtk::RadioButton>("ddm_option_set:" + stored->id.toDecimal());
  ASSERT_NE(choice, nullptr) << "the saved set is listed";
  EXPECT_FALSE(choice->get_active()) << "saving does not choose it";
  press(*choice);
  ASSERT_TRUE(until([&] {
    const auto links = run([&] { return service->getMultipleOptionsMappingByTableIds({clubs}); });
    return links.count(clubs) && links.at(clubs).count(kit) && links.at(clubs).at(kit) == stored->id;
  })) << "chosen means linked, in the store: " << bloc->state().message;
  // The container's state follows the store's answer a turn later.
  until([&] { return model().selectedColumnOptions() == stored->id; });
  EXPECT_EQ(model().selectedColumnOptions(), stored->id);
  MultipleOptionsQueryService query(service->repository());
  const auto entries = run([&] { return query.listOptionsForColumn(kit); });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].value, "Red");
  EXPECT_EQ(entries[1].value, "Blue");
  shotOf(dialog, "option-set-lists");

  // In use: the deletion, chosen in the row's menu (its edit above it), is refused, the dialog says why and the set
  // stays.
  const std::string row = stored->id.toDecimal();
  auto* more = inDialog<Gtk::Button>("ddm_option_set_more:" + row);
  ASSERT_NE(more, nullptr) << "one more-options button on the row";
  EXPECT_EQ(dialogWith("ddm_option_set_edit:" + row), nullptr) << "no edit button beside it";
  EXPECT_EQ(chooseInSetMenu(*more, "ddm_option_set_delete:" + row), (std::vector<std::string>{"Edit", "Delete"}));
  ASSERT_TRUE(until([&] { return ut::showsText(dialog, "Cannot delete an options list while it is being used."); }));
  EXPECT_EQ(run([&] { return service->getMultipleOptions(); }).size(), 1u);
  press(*inDialog<Gtk::Button>("ddm_option_set_close"));
  ASSERT_TRUE(until([&] { return !dialogWith("ddm_option_set_add"); }));
  ASSERT_TRUE(until([&] {
    auto* shown = onScreen<Gtk::Button>("ddm_column_options:" + kit.toDecimal());
    return shown && shown->get_label() == "Colours";
  })) << "the row names the column's set";
  shotOf(window, "option-column");
}

// The draft of an option column takes a set fed by another table's column: made in the "External" tab, chosen for
// the draft (noted only), and handed to the column the draft becomes, whose options are then that column's values.
TEST_F(DesignerDialogs, ADraftTakesASetFedByAnotherTablesColumn) {
  const Tsid clubs = table();
  // A column of its own, so the table shows its rows and the draft rather than the empty-table view.
  textColumn(clubs, "Name");
  const Tsid leagues = table();
  run([&] { return service->updateTableName(leagues, "Leagues"); });
  const Tsid surname = textColumn(leagues, "Title");
  run([&] {
    return service->repository()->manager()->insertRowIntoOneTable(
        leagues, std::nullopt, {{surname, DynamicValue(std::string("Premier"))}}, false);
  });
  open();
  pick(clubs);
  choose(*onScreen<Gtk::ComboBoxText>(key("type", FakeEntity::fakeId)), "Single select");
  auto* button = onScreen<Gtk::Button>("ddm_column_options:" + FakeEntity::fakeId.toDecimal());
  ASSERT_NE(button, nullptr) << "an option draft has its options button";
  press(*button);
  auto* tabs = inDialog<Gtk::Notebook>("ddm_option_set_tabs");
  ASSERT_NE(tabs, nullptr);
  Gtk::Window& dialog = *dialogWith("ddm_option_set_tabs");
  auto* tab = tabs->get_tab_label(*tabs->get_nth_page(1));
  ASSERT_EQ(tab->get_name(), "extern_tab");
  press(*tab);
  ASSERT_TRUE(until([&] { return tabs->get_current_page() == 1; }));
  ASSERT_TRUE(until([&] { return inDialog<Gtk::Label>("ddm_option_sets_empty_external") != nullptr; }));
  press(*inDialog<Gtk::Button>("ddm_option_set_add"));
  auto* columns = inDialog<Gtk::ComboBoxText>("ddm_option_set_column");
  ASSERT_NE(columns, nullptr) << "the external editor";
  EXPECT_FALSE(columns->get_sensitive()) << "no table chosen yet";
  EXPECT_EQ(dialogWith("ddm_option:0"), nullptr) << "no typed options for a set fed by a column";
  typeInto(*inDialog<Gtk::Entry>("ddm_option_set_name"), "Surnames", dialog);
  choose(*inDialog<Gtk::ComboBoxText>("ddm_option_set_table"), "Leagues");
  ASSERT_TRUE(columns->get_sensitive());
  auto* save = inDialog<Gtk::Button>("ddm_option_set_save");
  EXPECT_FALSE(save->get_sensitive()) << "a table alone is no source";
  choose(*columns, "Title");
  ASSERT_TRUE(save->get_sensitive());
  shotOf(dialog, "option-set-external");
  press(*save);

  std::optional<DynamicMultipleOption> stored;
  ASSERT_TRUE(until([&] {
    for (const auto& s : run([&] { return service->getMultipleOptions(); }))
      if (s.name == "Surnames") stored = s;
    return stored.has_value();
  })) << bloc->state().message;
  EXPECT_EQ(stored->targetColumnId, surname);
  EXPECT_FALSE(stored->listingOptions);
  EXPECT_TRUE(stored->targetTableReferenceId) << "the set refers to the table that feeds it";
  auto* choice = inDialog<Gtk::RadioButton>("ddm_option_set:" + stored->id.toDecimal());
  ASSERT_NE(choice, nullptr) << "listed in the tab of sets fed by a column";
  press(*choice);
  ASSERT_TRUE(until([&] { return model().selectedColumnOptions() == stored->id; })) << "noted for the draft";
  EXPECT_TRUE(run([&] { return service->getMultipleOptionsMappingByTableIds({clubs}); }).empty()) << "nothing stored yet";
  press(*inDialog<Gtk::Button>("ddm_option_set_close"));
  ASSERT_TRUE(until([&] { return !dialogWith("ddm_option_set_tabs"); }));

  typeInto(*onScreen<Gtk::Entry>(key("name", FakeEntity::fakeId)), "Captain", window);
  std::optional<DynamicColumnProperty> captain;
  ASSERT_TRUE(until([&] {
    for (const auto& c : run([&] { return service->getColumnsByTableIds({clubs}); }))
      if (c.name == "Captain") captain = c;
    return captain.has_value();
  })) << bloc->state().message;
  EXPECT_EQ(captain->columnType, DynamicColumnType::singleSelect);
  std::map<Tsid, std::map<Tsid, Tsid>> links;
  ASSERT_TRUE(until([&] {
    links = run([&] { return service->getMultipleOptionsMappingByTableIds({clubs}); });
    return links.count(clubs) && links.at(clubs).count(captain->id);
  })) << "the column made from the draft is linked: " << bloc->state().message;
  EXPECT_EQ(links.at(clubs).at(captain->id), stored->id);
  MultipleOptionsQueryService query(service->repository());
  const auto entries = run([&] { return query.listOptionsForColumn(captain->id); });
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].value, "Premier");
  ASSERT_TRUE(until([&] {
    auto* shown = onScreen<Gtk::Button>("ddm_column_options:" + captain->id.toDecimal());
    return shown && shown->get_label() == "Surnames";
  }));
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
