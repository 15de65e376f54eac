// The team import wizard in a real window over a real encrypted file, driven with clicks: a document, its data views
// (a third one refused), the columns mapped with each column serving one field, and the chosen team stored on the side.

#include <gtest/gtest.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <tuple>

#include "display/screen_window.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/testing/menu_style_checks.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/match_analysis/dashboard_settings/asset_image_widget.h"
#include "veltra/match_analysis/dashboard_settings/teams/import_wizard.h"
#include "veltra/match_analysis/dashboard_settings/teams/teams_tab.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"

namespace veltra::match_analysis {
namespace {

namespace ut = platform::ui::testing;
namespace fs = std::filesystem;
using nlohmann::json;
using tags::testing::keyed;
using IV = InstantiationImportView;
using F = TeamMappingField;
using persistence::ColumnType;

DataViewColumnData typedColumn(std::uint64_t id, std::uint64_t view, const std::string& name, ColumnType type) {
  DataViewColumnData c;
  persistence::data_sources::DataSourceColumnType kind;
  kind.columnType = type;
  c.column.column = std::make_shared<const ds::DataSourceColumn>(Tsid(id), Tsid(view), kind, name);
  c.dataViewId = Tsid(view);
  return c;
}

TEST(ImportWizardParts, AtMostTwoViewsAreTickedInTheListsOrder) {
  const std::vector<Tsid> items{Tsid(1), Tsid(2), Tsid(3)};
  struct Case {
    std::vector<Tsid> chosen;
    Tsid key;
    bool ticked;
    std::vector<Tsid> after;
  };
  const Case cases[] = {
      {{}, Tsid(2), true, {Tsid(2)}},
      {{Tsid(3)}, Tsid(1), true, {Tsid(1), Tsid(3)}},
      {{Tsid(1), Tsid(3)}, Tsid(2), true, {Tsid(1), Tsid(3)}},  // a third is refused
      {{Tsid(1), Tsid(3)}, Tsid(1), false, {Tsid(3)}},
      {{Tsid(3)}, Tsid(2), false, {Tsid(3)}},
  };
  for (const auto& c : cases) EXPECT_EQ(tickWithLimit(items, c.chosen, c.key, c.ticked, 2), c.after);
  EXPECT_EQ(playersCountText(0, false), "0 players");
  EXPECT_EQ(playersCountText(1, false), "1 player");
  EXPECT_EQ(playersCountText(12, false), "12 players");
  EXPECT_EQ(playersCountText(1, true), "1 jogador");
  EXPECT_EQ(playersCountText(2, true), "2 jogadores");
}

TEST(ImportWizardParts, EachFieldOffersColumnsOfItsTypesAndAColumnServesOneField) {
  const std::vector<DataViewColumnData> columns{
      typedColumn(1, 9, "Club", ColumnType::text),          typedColumn(2, 9, "Crest", ColumnType::artifactCoordinateId),
      typedColumn(3, 9, "Number", ColumnType::number),      typedColumn(4, 9, "Rating", ColumnType::decimalNumber),
      typedColumn(5, 9, "Role", ColumnType::singleSelect),  typedColumn(6, 9, "Roles", ColumnType::multiSelect)};
  auto names = [&](F field) {
    std::vector<std::string> out;
    for (const auto& c : columnsForField(columns, field)) out.push_back(c.column.column->name);
    return out;
  };
  EXPECT_EQ(names(F::teamName), (std::vector<std::string>{"Club"}));
  EXPECT_EQ(names(F::playerJerseyNumber), (std::vector<std::string>{"Number"})) << "whole numbers only";
  EXPECT_EQ(names(F::playerFieldPosition), (std::vector<std::string>{"Club", "Role", "Roles"}));
  EXPECT_EQ(names(F::playerPhoto), (std::vector<std::string>{"Crest"}));
  auto mapping = withMappedColumn({}, F::teamName, columns[0].mapped());
  EXPECT_TRUE(isColumnTaken(mapping, Tsid(1)));
  EXPECT_FALSE(isColumnTaken(mapping, Tsid(3)));
  mapping = withMappedColumn(mapping, F::teamName, std::nullopt);
  EXPECT_FALSE(isColumnTaken(mapping, Tsid(1))) << "cleared, the column is free again";
  EXPECT_FALSE(mapping.teamNameColumn.has_value());
}

TEST(ImportWizardParts, AColumnIsToldApartByItsPathFromTheRootTable) {
  using ds::FlatColumnPathElement;
  using ds::PathElementType;
  struct Case {
    const char* what;
    std::vector<FlatColumnPathElement> path;
    std::string shown;
  };
  const Case cases[] = {
      {"no path: the column's own name", {}, "Name"},
      {"a column of the root table",
       {{Tsid(9), PathElementType::table, "Players"}, {Tsid(1), PathElementType::column, "Name"}},
       "Players\\Name"},
      {"a column reached through a relation",
       {{Tsid(9), PathElementType::table, "Players"},
        {Tsid(5), PathElementType::relation, "club"},
        {Tsid(8), PathElementType::table, "Clubs"},
        {Tsid(1), PathElementType::column, "Name"}},
       "Players\\club\\Clubs\\Name"},
  };
  for (const auto& c : cases) {
    auto column = typedColumn(1, 9, "Name", ColumnType::text);
    column.column.path.elements = c.path;
    EXPECT_EQ(flatColumnPathText(column), c.shown) << c.what;
  }
}

// Rows by column: row id -> value; a team name keeps that team's rows.
struct WizardRows final : TeamColumnsReader {
  std::map<Tsid, ColumnValues> columns;
  Future<SharedColumnValues> read(MappedColumn column, std::optional<std::string> team) override {
    auto values = columns[column.id];
    if (team) {
      const auto& teams = columns[Tsid(1)];
      for (auto it = values.begin(); it != values.end();) {
        auto t = teams.find(it->first);
        it = (t == teams.end() || t->second != *team) ? values.erase(it) : std::next(it);
      }
    }
    return Future<SharedColumnValues>::value(std::make_shared<const ColumnValues>(std::move(values)));
  }
};

struct WizardDocuments final : TeamImportSource {
  std::vector<Instantiation> instantiations;
  std::map<Tsid, std::vector<DataViewColumnData>> columns;
  std::shared_ptr<WizardRows> rows = std::make_shared<WizardRows>();
  Future<std::vector<Instantiation>> getInstantiations() override {
    return Future<std::vector<Instantiation>>::value(instantiations);
  }
  Future<std::vector<DataViewColumnData>> getColumnsByDataViewId(Tsid id) override {
    return Future<std::vector<DataViewColumnData>>::value(columns[id]);
  }
  Future<std::shared_ptr<TeamColumnsReader>> readerFor(TeamMappingColumns) override {
    return Future<std::shared_ptr<TeamColumnsReader>>::value(rows);
  }
};

// Whether a label showing `text` under `root` is drawn in the theme's outline colour.
bool inOutlineColour(Gtk::Widget& root, const std::string& text) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_text() == text) {
    auto shown = label->get_style_context()->get_color(label->get_state_flags());
    const auto outline = core::mainTheme().colorScheme.outline;
    auto same = [](double channel, int byte) { return std::abs(channel * 255 - byte) < 1; };
    return same(shown.get_red(), outline.red()) && same(shown.get_green(), outline.green()) &&
           same(shown.get_blue(), outline.blue());
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) {
      if (inOutlineColour(*child, text)) return true;
    }
  }
  return false;
}

class ImportWizardScreen : public testing::ScreenWindow {
 protected:
  ~ImportWizardScreen() override {
    if (bloc) {
      bloc->close().ignore();
      for (int i = 0; i < 50 && bloc.use_count() > 1; ++i) {
        ut::drain();
        host.loop.runOnce();
      }
    }
  }
  IV* wizard() {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (!w->get_visible()) continue;
      if (auto* view = dynamic_cast<IV*>(core::findByKey(*w, IV::kViewKey))) return view;
    }
    return nullptr;
  }
  Gtk::Widget* inWizard(const std::string& key) {
    auto* w = wizard();
    auto* found = w ? core::findByKey(*w, key) : nullptr;
    return found && found->get_mapped() ? found : nullptr;
  }
  void press(Gtk::Widget& w) {
    ASSERT_TRUE(until([&] { return w.get_mapped() && w.get_allocated_width() > 1; }));
    settled(w);
    ut::click(w);
  }
  void pressIn(const std::string& key) {
    Gtk::Widget* found = nullptr;
    // Until the step stopped changing, so the control pressed is the one shown.
    ASSERT_TRUE(until([&] {
      auto* first = inWizard(key);
      if (!first) return false;
      ut::drain();
      host.loop.runOnce();
      ut::drain();
      found = inWizard(key);
      return found == first;
    })) << key;
    // Looked up again at each turn: a step rebuilt meanwhile would leave a pointer to a gone control.
    ASSERT_TRUE(until([&] {
      found = inWizard(key);
      return found && found->get_mapped() && found->get_allocated_width() > 1;
    })) << key;
    // A control in a step still sliding in would be missed by the pointer; it is looked up at each turn here too.
    int lastX = -1, lastY = -1, still = 0;
    for (int i = 0; i < 200 && still < 5; ++i) {
      ut::drain();
      host.loop.runOnce();
      int x = 0, y = 0;
      if (Gtk::Widget* now = inWizard(key)) now->translate_coordinates(window, 0, 0, x, y);
      still = (x == lastX && y == lastY) ? still + 1 : 0;
      lastX = x;
      lastY = y;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    found = inWizard(key);
    ASSERT_TRUE(found && found->get_mapped()) << key;
    ut::click(*found);
  }
  bool nextEnabled() { return inWizard(IV::kNextKey) && inWizard(IV::kNextKey)->get_sensitive(); }
  std::string label(const char* key) { return dynamic_cast<Gtk::Button*>(inWizard(key))->get_label(); }
  // A column chosen for a field from its list.
  void map(F field, Tsid column) {
    pressIn(IV::fieldKey(field));
    Gtk::Widget* option = nullptr;
    ASSERT_TRUE(until([&] {
      auto* menu = wizard() ? wizard()->fieldMenu(field) : nullptr;
      option = menu ? core::findByKey(*menu, IV::optionKey(field, column)) : nullptr;
      return option && option->get_mapped();
    }));
    press(*option);
    ASSERT_TRUE(until([&] {
      const auto& m = wizard()->bloc().state().model.teamMappingColumns;
      return m && mappedColumn(*m, field) && mappedColumn(*m, field)->id == column;
    }));
  }

  std::shared_ptr<TeamsManagementBloc> bloc;
};

TEST_F(ImportWizardScreen, ATeamIsImportedFromADocumentsDataViewStepByStep) {
  auto documents = std::make_shared<WizardDocuments>();
  const Tsid squads(100), staff(101), extra(102);
  documents->instantiations = {{"Season", {{squads, "Squads"}, {staff, "Staff"}, {extra, "Extra"}}}, {"Empty", {}}};
  documents->columns[squads] = {typedColumn(1, 100, "Club", ColumnType::text),
                                typedColumn(2, 100, "Crest", ColumnType::artifactCoordinateId),
                                typedColumn(3, 100, "Player", ColumnType::text),
                                typedColumn(4, 100, "Number", ColumnType::number)};
  // Only the Lions have a crest.
  const auto crest = importedFile("png", "crest.png");
  auto& rows = documents->rows->columns;
  rows[Tsid(1)] = {{"10", "Lions"}, {"11", "Lions"}, {"12", "Eagles"}};
  rows[Tsid(2)] = {{"10", crest.coordinate.toLong()}};
  rows[Tsid(3)] = {{"10", "Ana"}, {"11", "Rui"}, {"12", "Zé"}};
  rows[Tsid(4)] = {{"10", 1}, {"11", 2}, {"12", 3}};

  auto project = newProject();
  bloc = std::make_shared<TeamsManagementBloc>(project.id, ma);
  auto* tab = Gtk::make_managed<TeamsTab>(bloc, false);
  tab->importSource = [documents] { return documents; };
  tab->assets = assets;
  window.set_default_size(1300, 900);
  show(tab);
  bloc->send(LoadTeams{});
  ASSERT_TRUE(until([&] { return bloc->state().kind == TeamsStateKind::loaded; }));
  press(*keyed(window, TeamsTab::kConfigureTeamKey));
  // "Import" opens its sub-menu: "Table", not offered yet, and "Document".
  auto inMenu = [&](const char* key) -> Gtk::Widget* {
    auto* found = tab->configureMenu() ? core::findByKey(*tab->configureMenu(), key) : nullptr;
    return found && found->get_mapped() ? found : nullptr;
  };
  Gtk::Widget* importEntry = nullptr;
  ASSERT_TRUE(until([&] { return (importEntry = inMenu(TeamsTab::kImportKey)) != nullptr; }));
  EXPECT_EQ(inMenu(TeamsTab::kImportDocumentKey), nullptr) << "inside the sub-menu";
  press(*importEntry);
  Gtk::Widget* document = nullptr;
  ASSERT_TRUE(until([&] { return (document = inMenu(TeamsTab::kImportDocumentKey)) != nullptr; }));
  ASSERT_NE(inMenu(TeamsTab::kImportTableKey), nullptr);
  EXPECT_FALSE(inMenu(TeamsTab::kImportTableKey)->get_sensitive());
  settled(*document);
  auto menuPng = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-import-menu.png")).string();
  ASSERT_TRUE(ut::snapshot(window, menuPng));
  press(*document);

  // The document.
  ASSERT_TRUE(until([&] { return inWizard(IV::instantiationKey("Season")) != nullptr; }));
  EXPECT_EQ(label(IV::kBackKey), "Cancel");
  EXPECT_FALSE(nextEnabled()) << "no document chosen";
  EXPECT_TRUE(inOutlineColour(*wizard(), "Select a document from which you want to get the data"));
  pressIn(IV::instantiationKey("Season"));
  ASSERT_TRUE(until([&] { return nextEnabled(); }));
  // The next step fades in, drawn over the one it replaces until the fade ends.
  gboolean animations = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-enable-animations", &animations, nullptr);
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", TRUE, nullptr);
  auto& pages = wizard()->stepPages();
  Gtk::Widget* documentsPage = pages.get_visible_child();
  pressIn(IV::kNextKey);
  ASSERT_TRUE(until([&] { return pages.get_visible_child() != documentsPage; }));
  EXPECT_TRUE(pages.get_transition_running());
  EXPECT_EQ(pages.get_children().size(), 2u);
  ASSERT_TRUE(until([&] { return !pages.get_transition_running() && pages.get_children().size() == 1; }));
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", animations, nullptr);

  // Its views: a third one cannot be ticked while two are.
  ASSERT_TRUE(until([&] { return inWizard(IV::dataviewKey(extra)) != nullptr; }));
  EXPECT_EQ(label(IV::kBackKey), "Back");
  auto chosenViews = [&] {
    const auto& chosen = wizard()->bloc().state().model.selectedDataview;
    return chosen ? chosen->size() : 0u;
  };
  pressIn(IV::dataviewKey(squads));
  ASSERT_TRUE(until([&] { return chosenViews() == 1; }));
  pressIn(IV::dataviewKey(staff));
  ASSERT_TRUE(until([&] { return chosenViews() == 2; }));
  pressIn(IV::dataviewKey(extra));
  ut::drain();
  ASSERT_TRUE(until([&] { return inWizard(IV::dataviewKey(extra)) != nullptr; }));
  EXPECT_FALSE(dynamic_cast<Gtk::CheckButton*>(inWizard(IV::dataviewKey(extra)))->get_active());
  EXPECT_EQ(chosenViews(), 2u);
  pressIn(IV::dataviewKey(staff));
  ASSERT_TRUE(until([&] { return chosenViews() == 1; }));
  ASSERT_TRUE(until([&] { return nextEnabled(); }));
  pressIn(IV::kNextKey);

  // The columns: one field each; the three required ones let the wizard go on.
  ASSERT_TRUE(until([&] { return inWizard(IV::fieldKey(F::teamName)) != nullptr; }));
  EXPECT_FALSE(nextEnabled());
  map(F::teamName, Tsid(1));
  map(F::playerName, Tsid(3));
  pressIn(IV::fieldKey(F::playerFieldPosition));
  Gtk::Widget* club = nullptr;
  ASSERT_TRUE(until([&] {
    auto* menu = wizard()->fieldMenu(F::playerFieldPosition);
    club = menu ? core::findByKey(*menu, IV::optionKey(F::playerFieldPosition, Tsid(1))) : nullptr;
    return club && club->get_mapped();
  }));
  EXPECT_FALSE(club->get_sensitive()) << "the team's column serves no other field";
  wizard()->fieldMenu(F::playerFieldPosition)->popdown();
  {
    // In its own field the chosen column shows undimmed, and choosing it again keeps the mapping.
    pressIn(IV::fieldKey(F::teamName));
    Gtk::Widget* own = nullptr;
    ASSERT_TRUE(until([&] {
      auto* menu = wizard()->fieldMenu(F::teamName);
      own = menu ? core::findByKey(*menu, IV::optionKey(F::teamName, Tsid(1))) : nullptr;
      return own && own->get_mapped();
    }));
    EXPECT_TRUE(own->get_sensitive());
    // A field's column list is a menu in the theme's menu style.
    core::testing::expectMenuStyle(*wizard()->fieldMenu(F::teamName), *own, core::menuStyle(core::ThemeContext()),
                                   "ma-import-wizard-columns");
    press(*own);
    ASSERT_TRUE(until([&] { return !wizard()->fieldMenu(F::teamName)->get_visible(); }));
    const auto& m = wizard()->bloc().state().model.teamMappingColumns;
    ASSERT_TRUE(m && mappedColumn(*m, F::teamName));
    EXPECT_EQ(mappedColumn(*m, F::teamName)->id, Tsid(1));
  }
  EXPECT_FALSE(nextEnabled()) << "no jersey number yet";
  map(F::playerJerseyNumber, Tsid(4));
  map(F::teamLogo, Tsid(2));
  ASSERT_TRUE(until([&] { return nextEnabled(); }));
  {
    // A field with a column and one without keep their lists in one place, and rows of one height.
    pressIn(IV::clearKey(F::teamLogo));
    ASSERT_TRUE(until([&] { return !mappedColumn(*wizard()->bloc().state().model.teamMappingColumns, F::teamLogo); }));
    ASSERT_TRUE(until([&] { return inWizard(IV::fieldKey(F::teamLogo)) && !inWizard(IV::clearKey(F::teamLogo)); }));
    auto boxOf = [&](const std::string& key) {
      auto* w = inWizard(key);
      int x = 0, y = 0;
      w->translate_coordinates(*wizard(), 0, 0, x, y);
      return std::make_tuple(x, w->get_allocated_width(), w->get_allocated_height());
    };
    settled(*inWizard(IV::fieldKey(F::teamLogo)));
    EXPECT_EQ(boxOf(IV::fieldKey(F::teamLogo)), boxOf(IV::fieldKey(F::teamName)));
    EXPECT_EQ(boxOf(IV::fieldKey(F::playerPhoto)), boxOf(IV::fieldKey(F::playerName)));
    map(F::teamLogo, Tsid(2));
    auto* option = core::findByKey(*wizard()->fieldMenu(F::playerPhoto), IV::optionKey(F::playerPhoto, Tsid(2)));
    ASSERT_NE(option, nullptr);
    int width = 0, height = 0;
    option->get_size_request(width, height);
    EXPECT_EQ(height, 48) << "each option 48 high";
  }
  auto png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-import-mapping.png")).string();
  ASSERT_TRUE(ut::snapshot(*wizard()->get_toplevel(), png));
  pressIn(IV::kNextKey);

  // The teams found; the chosen one is stored on the side and the dialog closes.
  ASSERT_TRUE(until([&] { return wizard() && wizard()->bloc().state().model.teams.size() == 2; }));
  Tsid lions, eagles;
  for (const auto& t : wizard()->bloc().state().model.teams) {
    (t.name == "Lions" ? lions : eagles) = t.id;
  }
  ASSERT_TRUE(until([&] { return inWizard(IV::teamKey(lions)) != nullptr; }));
  // Each row leads with a 56 x 56 box: the crest's picture for the Lions, the placeholder for the Eagles.
  ASSERT_TRUE(until([&] {
    auto* box = inWizard(IV::teamLogoKey(lions));
    auto* image = box ? dynamic_cast<AssetImageWidget*>(core::findByKey(*box, "asset_image")) : nullptr;
    auto* picture = image ? core::findByKey(*image, "assets_individual_picture") : nullptr;
    return picture && picture->get_mapped() && picture->get_allocated_width() > 1 &&
           image->picture().individual().shown() && image->picture().individual().shown()->id == crest.asset.id;
  }));
  auto* eaglesLogo = inWizard(IV::teamLogoKey(eagles));
  ASSERT_NE(eaglesLogo, nullptr);
  EXPECT_NE(core::findByKey(*eaglesLogo, IV::kTeamLogoPlaceholderKey), nullptr) << "no logo, the placeholder";
  EXPECT_EQ(core::findByKey(*eaglesLogo, "asset_image"), nullptr);
  EXPECT_EQ(core::findByKey(*inWizard(IV::teamLogoKey(lions)), IV::kTeamLogoPlaceholderKey), nullptr);
  // The rows lie on the list's rounded surface, each on its own, lighter one.
  {
    ut::drain();
    auto shot = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-import-surfaces.png")).string();
    auto* top = wizard()->get_toplevel();
    ASSERT_TRUE(ut::snapshot(*top, shot));
    ut::PngPixels pixels(shot);
    auto pixelIn = [&](Gtk::Widget& w, int dx, int dy) {
      int x = 0, y = 0;
      w.translate_coordinates(*top, 0, 0, x, y);
      return pixels.at(x + dx, y + dy);
    };
    const auto& scheme = core::mainTheme().colorScheme;
    auto* surface = inWizard(IV::kListKey);
    auto* row = inWizard(IV::teamKey(eagles));
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(pixelIn(*row, row->get_allocated_width() - 4, row->get_allocated_height() / 2),
              scheme.surfaceContainerHighest.value & 0xFFFFFF);
    EXPECT_EQ(pixelIn(*surface, surface->get_allocated_width() / 2, 2), scheme.surfaceContainerHigh.value & 0xFFFFFF);
    // The radio ends the row, after the logo and the texts.
    int rightmost = -1;
    for (int dx = 0; dx < row->get_allocated_width(); ++dx) {
      if (pixelIn(*row, dx, row->get_allocated_height() / 2) != (scheme.surfaceContainerHighest.value & 0xFFFFFF)) {
        rightmost = dx;
      }
    }
    EXPECT_GT(rightmost, row->get_allocated_width() - 40);
  }
  for (Tsid team : {lions, eagles}) {
    auto* box = inWizard(IV::teamLogoKey(team));
    ASSERT_TRUE(until([&] { return box->get_allocated_width() > 1; }));
    EXPECT_EQ(box->get_allocated_width(), 56);
    EXPECT_EQ(box->get_allocated_height(), 56);
  }
  EXPECT_TRUE(ut::showsText(*wizard(), "2 players"));
  EXPECT_TRUE(ut::showsText(*wizard(), "1 player"));
  EXPECT_TRUE(inOutlineColour(*wizard(), "2 players"));
  EXPECT_TRUE(inOutlineColour(*wizard(), "Choose the team you want to analyze"));
  EXPECT_EQ(label(IV::kNextKey), "Confirm");
  auto* crestShown = core::findByKey(*inWizard(IV::teamLogoKey(lions)), "asset_image");
  pressIn(IV::teamKey(lions));
  ASSERT_TRUE(until([&] { return nextEnabled(); }));
  // Choosing a team rebuilds the rows, but the logo already shown stays, not loaded again.
  ASSERT_TRUE(until([&] { return inWizard(IV::teamLogoKey(lions)) != nullptr; }));
  EXPECT_EQ(core::findByKey(*inWizard(IV::teamLogoKey(lions)), "asset_image"), crestShown);
  png = (fs::temp_directory_path() / ("ma-" + std::to_string(::getpid()) + "-import-teams.png")).string();
  ASSERT_TRUE(ut::snapshot(*wizard()->get_toplevel(), png));
  pressIn(IV::kNextKey);
  ASSERT_TRUE(until([&] { return wizard() == nullptr; })) << "closes once imported";
  ASSERT_TRUE(until([&] {
    const auto& team = bloc->state().model.selectedTeamData();
    return team && team->name == "Lions" && bloc->state().model.selectedTeamPlayers().size() == 2;
  }));
}

}  // namespace
}  // namespace veltra::match_analysis
