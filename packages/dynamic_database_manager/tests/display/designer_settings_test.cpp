// The table settings and the rows beside them, driven as a user would in a real window over a real encrypted file:
// the option sets of the selected column typed, reordered by dragging and saved in the settings, a set changed or
// deleted elsewhere while it is open, a set fed by another table's column; the keyboard through a row's cells, Escape
// and Enter in a name; refused changes that leave the row as stored; the type cell of a named row without a kind.

#include <gdk/gdkkeysyms.h>
#include <stdexcept>
#include <gdkmm/pixbuf.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/notebook.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/window.h>

#include <filesystem>

#include "designer_window_fixture.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/module_pieces.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/dynamic_database_manager/designer/dynamic_database_manager_view.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/platform/ui/wrap_box.h"

namespace veltra::dynamic_database_manager {
namespace {

using namespace test_support;
namespace ut = platform::ui::testing;

class TableSettings : public DesignerWindowTest {
 protected:
  void open(core::Locale locale = core::Locale("en", "GB")) {
    auto deps = designerDependencies(90000);
    deps.currentUserId = [] { return std::optional<Tsid>(Tsid(77)); };
    deps.locale = [locale] { return locale; };
    showDesigner(deps);
    bloc->add<DDMInit>();
    ASSERT_TRUE(until([&] { return bloc->state().isLoaded(); }));
  }
  template <class W>
  W* keyed(const std::string& k) {
    return dynamic_cast<W*>(core::findByKey(window, k));
  }
  // The control once it is on screen, looked up afresh: the settings are rebuilt as the state changes.
  template <class W>
  W* onScreen(const std::string& k) {
    W* found = nullptr;
    // Longer than the fixture's wait: on a loaded machine the settings may take a while to slide in.
    platform::ui::testing::iterateWithUntil([this] { return host.loop.runOnce(); }, [&] {
      found = keyed<W>(k);
      return found && found->get_mapped() && found->get_allocated_width() > 1;
    }, 30000);
    // A control that never showed fails the test here rather than being used through a null pointer.
    if (!found || !found->get_mapped()) throw std::runtime_error("not on screen: " + k);
    return found;
  }
  // A click once the control has stopped moving (the settings slide in beside the rows).
  void press(Gtk::Widget& control) {
    ut::waitUntilStill(control, window, [&] { return host.loop.runOnce(); });
    ut::click(control);
  }
  void typeInto(Gtk::Entry& entry, const std::string& text) {
    entry.grab_focus();
    ut::drain();
    entry.set_text(text);
    ut::pressKey(window, GDK_KEY_Tab);
    ut::drain();
  }
  // Selects the column by pressing its name, and opens the table settings beside the rows.
  void selectInSettings(Tsid column) {
    press(*onScreen<Gtk::Entry>(key("name", column)));
    ASSERT_TRUE(until([&] { return model().selectedEntityId() && model().selectedEntityId()->id == column; }));
    if (!bloc->state().showSideSheet) press(*onScreen<Gtk::Button>("ddm_table_settings"));
    ASSERT_TRUE(until([&] { return bloc->state().showSideSheet; }));
  }
  // The texts of the open editor's option rows, top to bottom.
  std::vector<std::string> optionTexts() {
    std::vector<std::string> texts;
    for (int i = 0;; ++i) {
      auto* entry = keyed<Gtk::Entry>("ddm_option:" + std::to_string(i));
      if (!entry) return texts;
      texts.push_back(entry->get_text());
    }
  }
  std::optional<DynamicMultipleOption> storedSet(const std::string& name) {
    for (const auto& s : run([&] { return service->getMultipleOptions(); }))
      if (s.name == name) return s;
    return std::nullopt;
  }
  std::string shot(Gtk::Widget& w, const std::string& name) {
    ut::iterateUntil([] { return false; }, 150);
    const auto path = (std::filesystem::temp_directory_path() / ("veltra-ddm-" + name + ".png")).string();
    EXPECT_TRUE(ut::snapshot(w, path));
    return path;
  }
};

using Texts = std::vector<std::string>;
using persistence::ManualListingOption;

// A set typed by hand in the settings: Save waits for a name and an option, the tabs stand still while it is
// edited, a row dragged to the top moves its option there, and the saved set keeps that order.
TEST_F(TableSettings, AnOptionSetIsTypedAndReorderedByDraggingInTheSettings) {
  const Tsid clubs = table();
  const Tsid kit = textColumn(clubs, "Kit", DynamicColumnType::singleSelect);
  open();
  pick(clubs);
  selectInSettings(kit);
  auto* add = onScreen<Gtk::Button>("ddm_option_set_add");
  ASSERT_NE(add, nullptr) << "the settings of an option column list its option sets";
  EXPECT_TRUE(ut::showsText(*view, "There are no lists in the system yet. To create one, click the \"Add new options list\" button."));
  press(*add);
  auto* save = onScreen<Gtk::Button>("ddm_option_set_save");
  ASSERT_NE(save, nullptr);
  EXPECT_FALSE(save->get_sensitive());
  EXPECT_FALSE(add->get_visible()) << "no new set while one is edited";

  // The other tab cannot be chosen while a set is edited.
  auto* tabs = keyed<Gtk::Notebook>("ddm_option_set_tabs");
  ASSERT_NE(tabs, nullptr);
  press(*tabs->get_tab_label(*tabs->get_nth_page(1)));
  ASSERT_TRUE(until([&] { return tabs->get_current_page() == 0 && keyed<Gtk::Entry>("ddm_option_set_name"); }));

  typeInto(*onScreen<Gtk::Entry>("ddm_option_set_name"), "Colours");
  EXPECT_FALSE(onScreen<Gtk::Button>("ddm_option_set_save")->get_sensitive()) << "a name without options";
  for (const char* text : {"Red", "Green", "Blue"}) {
    ASSERT_TRUE(until([&] {
      const auto texts = optionTexts();
      return !texts.empty() && texts.back().empty();
    })) << "a free row for " << text;
    typeInto(*onScreen<Gtk::Entry>("ddm_option:" + std::to_string(optionTexts().size() - 1)), text);
  }
  ASSERT_TRUE(until([&] { return optionTexts() == Texts{"Red", "Green", "Blue", ""}; }));
  EXPECT_TRUE(onScreen<Gtk::Button>("ddm_option_set_save")->get_sensitive());
  auto* freeRemove = keyed<Gtk::Button>("ddm_option_remove:3");
  ASSERT_NE(freeRemove, nullptr);
  EXPECT_FALSE(freeRemove->get_visible()) << "the free row cannot be removed";
  EXPECT_TRUE(keyed<Gtk::Button>("ddm_option_remove:0")->get_visible());

  // Blue's card dragged above Red's.
  auto* blue = onScreen<Gtk::Widget>("ddm_option_row:2");
  auto* red = onScreen<Gtk::Widget>("ddm_option_row:0");
  ASSERT_TRUE(blue && red);
  ut::waitUntilStill(*blue, window, [&] { return host.loop.runOnce(); });
  ut::drag(*blue, 20, blue->get_allocated_height() / 2.0, *red, 20, 4);
  ASSERT_TRUE(until([&] { return optionTexts() == Texts{"Blue", "Red", "Green", ""}; }));
  shot(window, "settings-option-set-editor");
  press(*onScreen<Gtk::Button>("ddm_option_set_save"));

  std::optional<DynamicMultipleOption> stored;
  ASSERT_TRUE(until([&] { return (stored = storedSet("Colours")).has_value(); })) << bloc->state().message;
  ASSERT_TRUE(stored->listingOptions);
  std::vector<std::pair<std::string, std::int64_t>> options;
  for (const auto& o : *stored->listingOptions) options.emplace_back(o.option, o.position);
  std::sort(options.begin(), options.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  EXPECT_EQ(options, (std::vector<std::pair<std::string, std::int64_t>>{{"Blue", 0}, {"Red", 1}, {"Green", 2}}));
  auto* choice = onScreen<Gtk::RadioButton>("ddm_option_set:" + stored->id.toDecimal());
  ASSERT_NE(choice, nullptr) << "the lists return with the saved set";
  EXPECT_TRUE(onScreen<Gtk::Button>("ddm_option_set_add")->get_visible());
  press(*choice);
  ASSERT_TRUE(until([&] {
    const auto links = run([&] { return service->getMultipleOptionsMappingByTableIds({clubs}); });
    return links.count(clubs) && links.at(clubs).count(kit) && links.at(clubs).at(kit) == stored->id;
  })) << "chosen in the settings means linked: " << bloc->state().message;
  shot(window, "settings-option-sets");
}

// A set open in the settings follows what is stored meanwhile: an option added elsewhere takes its stored place
// before the rows typed here, the typed name stays; a set deleted elsewhere closes the editor with the message.
TEST_F(TableSettings, AnOpenSetFollowsChangesMadeElsewhere) {
  const Tsid clubs = table();
  const Tsid kit = textColumn(clubs, "Kit", DynamicColumnType::singleSelect);
  const auto sizes = save(DynamicMultipleOption(Tsid(9900001), "Sizes", Tsid(77),
                                                std::vector<ManualListingOption>{{Tsid(9900002), 0, "S"}, {Tsid(9900003), 1, "L"}}));
  open();
  pick(clubs);
  selectInSettings(kit);
  chooseInSetMenu(*onScreen<Gtk::Button>("ddm_option_set_more:" + sizes.id.toDecimal()),
                  "ddm_option_set_edit:" + sizes.id.toDecimal());
  ASSERT_TRUE(until([&] { return optionTexts() == Texts{"S", "L", ""}; }));
  typeInto(*onScreen<Gtk::Entry>("ddm_option_set_name"), "Shirt sizes");
  typeInto(*onScreen<Gtk::Entry>("ddm_option:2"), "XL");
  ASSERT_TRUE(until([&] { return optionTexts() == Texts{"S", "L", "XL", ""}; }));

  // Saved elsewhere: M between S and L.
  bloc->add<CreateMultiOptions>(sizes.copyWith(std::nullopt, core::Wrapped<std::vector<ManualListingOption>>(std::vector<ManualListingOption>{
                                                                  {Tsid(9900002), 0, "S"}, {Tsid(9900004), 1, "M"}, {Tsid(9900003), 2, "L"}})));
  ASSERT_TRUE(until([&] { return optionTexts() == Texts{"S", "M", "L", "XL", ""}; })) << "rows: " << optionTexts().size();
  EXPECT_EQ(onScreen<Gtk::Entry>("ddm_option_set_name")->get_text(), "Shirt sizes");
  press(*onScreen<Gtk::Button>("ddm_option_set_save"));
  std::optional<DynamicMultipleOption> stored;
  ASSERT_TRUE(until([&] { return (stored = storedSet("Shirt sizes")).has_value(); })) << bloc->state().message;
  ASSERT_TRUE(stored->listingOptions);
  Texts saved;
  for (const auto& o : *stored->listingOptions) saved.push_back(o.option);
  EXPECT_EQ(saved, (Texts{"S", "M", "L", "XL"}));

  // Deleted elsewhere while it is open.
  chooseInSetMenu(*onScreen<Gtk::Button>("ddm_option_set_more:" + sizes.id.toDecimal()),
                  "ddm_option_set_edit:" + sizes.id.toDecimal());
  ASSERT_TRUE(until([&] { return keyed<Gtk::Entry>("ddm_option_set_name") != nullptr; }));
  bloc->add<DeleteMultiOptions>(sizes.id);
  ASSERT_TRUE(until([&] { return ut::showsText(*view, "The options list you were editing was deleted by another user."); }));
  ASSERT_TRUE(until([&] { return keyed<Gtk::Entry>("ddm_option_set_name") == nullptr; })) << "the lists return";
  EXPECT_NE(onScreen<Gtk::Button>("ddm_option_set_add"), nullptr);
}

// A set fed by another table's column opens with that table and column chosen; the table is found by typing its
// name; another table empties the column field but the set keeps its column until another one is chosen; system
// columns are not offered.
TEST_F(TableSettings, AnExternalSetOpensWithItsColumnAndTakesAnotherOne) {
  const Tsid clubs = table();
  const Tsid kit = textColumn(clubs, "Kit", DynamicColumnType::singleSelect);
  const Tsid leagues = table();
  run([&] { return service->updateTableName(leagues, "Leagues"); });
  const Tsid title = textColumn(leagues, "Title");
  const Tsid cups = table();
  run([&] { return service->updateTableName(cups, "Cups"); });
  textColumn(cups, "Trophy");
  const Tsid hostColumn = textColumn(cups, "Host");
  DynamicMultipleOption fed(Tsid(9900101), "Titles", Tsid(77));
  fed.targetColumnId = title;
  const auto titles = save(fed);
  open();
  pick(clubs);
  selectInSettings(kit);
  auto* tabs = onScreen<Gtk::Notebook>("ddm_option_set_tabs");
  ASSERT_NE(tabs, nullptr);
  press(*tabs->get_tab_label(*tabs->get_nth_page(1)));
  ASSERT_TRUE(until([&] { return tabs->get_current_page() == 1; }));
  chooseInSetMenu(*onScreen<Gtk::Button>("ddm_option_set_more:" + titles.id.toDecimal()),
                  "ddm_option_set_edit:" + titles.id.toDecimal());
  auto* tablePicker = onScreen<Gtk::ComboBoxText>("ddm_option_set_table");
  auto* columnPicker = onScreen<Gtk::ComboBoxText>("ddm_option_set_column");
  ASSERT_TRUE(tablePicker && columnPicker);
  EXPECT_EQ(tablePicker->get_active_text(), "Leagues");
  EXPECT_EQ(columnPicker->get_active_text(), "Title");
  EXPECT_FALSE(onScreen<Gtk::Button>("ddm_option_set_save")->get_sensitive()) << "nothing changed yet";

  // Typed: the table is found by its name, and its column field starts empty.
  typeInto(*tablePicker->get_entry(), "Cups");
  ASSERT_TRUE(until([&] { return columnPicker->get_model()->children().size() == 2; }));
  EXPECT_EQ(columnPicker->get_active_row_number(), -1);
  std::vector<std::string> offered;
  for (const auto& row : columnPicker->get_model()->children()) {
    Glib::ustring text;
    row.get_value(0, text);
    offered.push_back(text);
  }
  EXPECT_EQ(offered, (Texts{"Trophy", "Host"})) << "the table's system column is not offered";
  EXPECT_FALSE(onScreen<Gtk::Button>("ddm_option_set_save")->get_sensitive()) << "the set still takes Title";
  choose(*columnPicker, "Host");
  ASSERT_TRUE(until([&] { return onScreen<Gtk::Button>("ddm_option_set_save")->get_sensitive(); }));
  shot(window, "settings-option-set-external");
  press(*onScreen<Gtk::Button>("ddm_option_set_save"));
  ASSERT_TRUE(until([&] {
    auto s = storedSet("Titles");
    return s && s->targetColumnId == hostColumn;
  })) << bloc->state().message;
}

// Tab goes through a row's cells from its name on, the row and the list holding the focus for their keys
// notwithstanding; Escape puts the stored name back and stores nothing; Enter
// stores the typed one.
TEST_F(TableSettings, TheKeyboardGoesThroughARowAndEscapeOrEnterEndTheName) {
  const Tsid clubs = table();
  const Tsid founded = textColumn(clubs, "Founded");
  open();
  pick(clubs);
  auto* name = onScreen<Gtk::Entry>(key("name", founded));
  ASSERT_NE(name, nullptr);
  name->grab_focus();
  ut::drain();
  // The cell of the focused widget: the nearest keyed one of the row.
  auto cellOf = [&](Gtk::Widget* w) -> std::string {
    const std::string suffix = ":" + founded.toDecimal();
    for (; w; w = w->get_parent()) {
      const std::string n = w->get_name();
      if (n.rfind("ddm_column_", 0) == 0 && n.size() > suffix.size() &&
          n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
        return n.substr(11, n.size() - 11 - suffix.size());
    }
    return "";
  };
  Texts visited{cellOf(window.get_focus())};
  for (int i = 0; i < 12 && visited.size() < 6; ++i) {
    ut::pressKey(window, GDK_KEY_Tab);
    ut::drain();
    const auto cell = cellOf(window.get_focus());
    if (!cell.empty() && cell != visited.back()) visited.push_back(cell);
  }
  // The number of values waits until multiple values are on, so Tab passes it by.
  EXPECT_EQ(visited, (Texts{"name", "type", "unique", "mandatory", "multiple", "delete"}));

  name = onScreen<Gtk::Entry>(key("name", founded));
  name->grab_focus();
  ut::drain();
  name->set_text("Opened");
  ut::pressKey(window, GDK_KEY_Escape);
  ut::drain();
  EXPECT_EQ(name->get_text(), "Founded") << "Escape puts the stored name back";
  ut::pressKey(window, GDK_KEY_Tab);
  ut::drain();
  for (int i = 0; i < 20; ++i) host.loop.runOnce();
  EXPECT_EQ(run([&] { return service->getColumnById(founded); }).name, "Founded");
  EXPECT_EQ(model().getColumn(founded)->name, "Founded");

  name = onScreen<Gtk::Entry>(key("name", founded));
  name->grab_focus();
  ut::drain();
  name->set_text("Opened");
  ut::pressKey(window, GDK_KEY_Return);
  ASSERT_TRUE(until([&] { return model().getColumn(founded)->name == "Opened"; })) << "Enter stores it";
  EXPECT_EQ(run([&] { return service->getColumnById(founded); }).name, "Opened");
}

// Changes the container refuses for what the table holds: each shows its message, and the row shows the stored
// column again.
TEST_F(TableSettings, ARefusedChangeShowsWhyAndLeavesTheRowAsStored) {
  const Tsid clubs = table();
  const Tsid city = textColumn(clubs, "City");
  for (int i = 0; i < 2; ++i)
    run([&] {
      return service->repository()->manager()->insertRowIntoOneTable(clubs, std::nullopt,
                                                                      {{city, DynamicValue(std::string("Leeds"))}}, false);
    });
  open();
  pick(clubs);
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* message;
    std::function<bool()> rowAsStored;
  };
  const Case cases[] = {
      {"a text column with data made a number",
       [&] { choose(*onScreen<Gtk::ComboBoxText>(key("type", city)), "Number"); },
       "Cannot update column type because it contains data.",
       [&] {
         auto* type = keyed<Gtk::ComboBoxText>(key("type", city));
         return type && type->get_active_text() == "Text";
       }},
      {"a column of duplicates made unique", [&] { press(*onScreen<Gtk::CheckButton>(key("unique", city))); },
       "Cannot update column to unique because it contains duplicate values.",
       [&] {
         auto* unique = keyed<Gtk::CheckButton>(key("unique", city));
         return unique && !unique->get_active();
       }},
  };
  for (const auto& c : cases) {
    c.change();
    EXPECT_TRUE(until([&] { return ut::showsText(*view, c.message); })) << c.what;
    EXPECT_TRUE(until(c.rowAsStored)) << c.what;
    const auto stored = run([&] { return service->getColumnById(city); });
    EXPECT_EQ(stored.columnType, DynamicColumnType::text) << c.what;
    EXPECT_FALSE(stored.isUnique) << c.what;
  }
}

// The new row named but without a kind: its type cell is drawn in the error colour, a saved row's is not.
TEST_F(TableSettings, ANamedRowWithoutAKindHasARedTypeCell) {
  const Tsid clubs = table();
  const Tsid city = textColumn(clubs, "City");
  open();
  pick(clubs);
  typeInto(*onScreen<Gtk::Entry>(key("name", FakeEntity::fakeId)), "Stadium");
  ASSERT_TRUE(until([&] { return model().fakeEntity() && model().fakeEntity()->name == "Stadium"; }));
  const auto error = core::mainTheme().colorScheme.error;
  // Pixels near the error colour in the cell as drawn.
  auto reddish = [&](Gtk::Widget& cell, const std::string& name) {
    auto pixbuf = Gdk::Pixbuf::create_from_file(shot(cell, name));
    const int channels = pixbuf->get_n_channels();
    const auto* pixels = pixbuf->get_pixels();
    int count = 0;
    for (int y = 0; y < pixbuf->get_height(); ++y)
      for (int x = 0; x < pixbuf->get_width(); ++x) {
        const auto* p = pixels + y * pixbuf->get_rowstride() + x * channels;
        if (std::abs(p[0] - int(error.red())) < 40 && std::abs(p[1] - int(error.green())) < 40 &&
            std::abs(p[2] - int(error.blue())) < 40)
          ++count;
      }
    return count;
  };
  Gtk::ComboBoxText* draftType = nullptr;
  ASSERT_TRUE(until([&] {
    draftType = keyed<Gtk::ComboBoxText>(key("type", FakeEntity::fakeId));
    return draftType && draftType->get_mapped() && draftType->get_style_context()->has_class("error");
  }));
  EXPECT_GT(reddish(*draftType, "draft-type-wanted"), 20) << "its border and arrow in the error colour";
  auto* savedType = onScreen<Gtk::ComboBoxText>(key("type", city));
  ASSERT_NE(savedType, nullptr);
  EXPECT_EQ(reddish(*savedType, "saved-type"), 0);
}

class RelationSettings : public TableSettings, public ::testing::WithParamInterface<core::Locale> {};

// The relation settings say the relation from the open table, the table at the other end in its selector; choosing
// another table there points the relation at it from the open table. A relation whose other table was deleted names
// it in a disabled selector and says so in the red card.
TEST_P(RelationSettings, SayTheRelationFromTheOpenTableAndPointItElsewhere) {
  auto named = [&](const std::string& name) {
    const Tsid id = table();
    run([&] { return service->updateTableName(id, name); });
    return id;
  };
  const Tsid team = named("Team");
  const Tsid player = named("Player");
  const Tsid other = named("Other");
  const Tsid gone = named("Gone");
  const Tsid squad =
      run([&] { return service->addRelation(true, persistence::RelationType::oneToMany, "Squad", team, "Club", player); })
          .id;
  const Tsid lost =
      run([&] { return service->addRelation(true, persistence::RelationType::oneToMany, "Lost", gone, "Found", player); })
          .id;
  run([&] { return service->repository()->manager()->softDeleteTable(gone); });
  open(GetParam());
  const bool pt = GetParam().languageCode == "pt";
  pick(player);
  auto selectRelation = [&](Tsid relation) {
    press(*onScreen<Gtk::Widget>("ddm_column_mark:" + relation.toDecimal()));
    ASSERT_TRUE(until([&] { return model().selectedEntityId() == SelectedEntity{relation, EntityType::relation}; }));
    if (!bloc->state().showSideSheet) press(*onScreen<Gtk::Button>("ddm_table_settings"));
    ASSERT_TRUE(until([&] { return bloc->state().showSideSheet; }));
  };
  // The sentence's words in order, the selector's table in brackets.
  auto words = [&] {
    Texts out;
    auto* sentence = keyed<platform::ui::WrapBox>("ddm_relation_sentence");
    if (!sentence) return out;
    for (auto* word : sentence->children()) {
      if (auto* selector = dynamic_cast<core::SelectTableDropdown*>(word)) out.push_back("[" + selector->shownName() + "]");
      else if (auto* label = dynamic_cast<Gtk::Label*>(word)) out.push_back(label->get_text());
    }
    return out;
  };

  selectRelation(squad);
  EXPECT_TRUE(until([&] {
    return words() == (pt ? Texts{"Representa", "um(a)", "[Team]", "e", "um(a)", "Team", "pode ter", "vários(as)", "Player"}
                          : Texts{"Represents", "one", "[Team]", "and", "one", "Team", "may have", "many", "Player"});
  })) << ::testing::PrintToString(words());
  auto* selector = onScreen<core::SelectTableDropdown>("ddm_relation_table");
  EXPECT_TRUE(selector->get_sensitive());
  EXPECT_EQ(keyed<core::RoundedCornerCard>("ddm_relation_deleted_table"), nullptr);
  press(*selector);
  ASSERT_TRUE(until([&] { return selector->menuOpen(); }));
  EXPECT_EQ(core::findByKey(*selector->menu(), "select_table_" + player.toString()), nullptr)
      << "the open table is not offered";
  EXPECT_EQ(core::findByKey(*selector->menu(), "select_table_" + gone.toString()), nullptr) << "nor a deleted one";
  auto* choice = dynamic_cast<Gtk::Button*>(core::findByKey(*selector->menu(), "select_table_" + other.toString()));
  ASSERT_NE(choice, nullptr);
  choice->clicked();
  // Stored again between its new ends (a relation's key column moves with it), the relation keeps its kind.
  ASSERT_TRUE(until([&] {
    bool moved = false, stale = false;
    for (const auto& r : run([&] { return service->getRelations(true); })) {
      moved = moved || (r.sourceTableId == player && r.targetTableId == other &&
                        r.relationType == persistence::RelationType::oneToMany);
      stale = stale || r.id == squad;
    }
    return moved && !stale;
  })) << "the open table becomes the source, pointing at the chosen table " << bloc->state().message;
  EXPECT_TRUE(until([&] {
    return words() == (pt ? Texts{"Representa", "vários(as)", "[Other]", "e", "um(a)", "Other", "pode ter", "um(a)", "Player"}
                          : Texts{"Represents", "many", "[Other]", "and", "one", "Other", "may have", "one", "Player"});
  })) << ::testing::PrintToString(words());

  selectRelation(lost);
  EXPECT_TRUE(until([&] {
    return words() == (pt ? Texts{"Representa", "um(a)", "[Gone]", "e", "um(a)", "", "pode ter", "vários(as)", "Player"}
                          : Texts{"Represents", "one", "[Gone]", "and", "one", "", "may have", "many", "Player"});
  })) << ::testing::PrintToString(words());
  selector = onScreen<core::SelectTableDropdown>("ddm_relation_table");
  EXPECT_FALSE(selector->get_sensitive()) << "no other table can be chosen for a deleted one";
  auto* card = onScreen<core::RoundedCornerCard>("ddm_relation_deleted_table");
  EXPECT_TRUE(ut::showsText(*card, pt ? "Tabela eliminada" : "Deleted table"));
  EXPECT_TRUE(ut::showsText(*card, pt ? "A tabela existente na relação foi eliminada, neste momento não está disponível."
                                      : "The table in the relation was deleted, it is currently unavailable."));
  shot(*view, std::string("relation-settings-deleted-table-") + GetParam().languageCode);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, RelationSettings,
                         ::testing::Values(core::Locale("en", "GB"), core::Locale("pt", "PT")),
                         [](const auto& info) { return info.param.languageCode; });

}  // namespace
}  // namespace veltra::dynamic_database_manager
