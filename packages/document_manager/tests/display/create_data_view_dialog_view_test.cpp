// The fields dialog of a form over a real encrypted file (Contracts -> Players2 -> Clubs): columns chosen by pointer,
// Escape giving nothing and Enter applying, a formula column written in the dialog, and a stored formula column
// read back, renamed and handed back with its stored formula.

#include <gtest/gtest.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <functional>

#include "../cf_scripted_formula_service.h"
#include "formula_view_fixture.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/document_manager/document_setup/columns_body.h"
#include "veltra/document_manager/document_setup/create_data_view_dialog.h"
#include "veltra/flows/formulas/flows_localizations.h"
#include "veltra/flows/formulas/formula_resolution.h"
#include "veltra/flows/formulas/formula_text_field.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace cdv_fixture = dynamic_database_manager::test_support;
namespace cdv = persistence::data_sources;
namespace ut = platform::ui::testing;
namespace async = platform::async;

class CdvSources : public cdv::DataSourceService {
 public:
  explicit CdvSources(cdv::DataSourcePtr source) : source_(std::move(source)) {}
  cdv::DataSourcePtr getDataSource(const std::string& name) override {
    if (name != source_->dataSourceName()) throw cdv::DataSourceStateError("no data source " + name);
    return source_;
  }
  std::vector<std::pair<std::string, std::vector<cdv::DataSourcePtr>>> getAllDataSources() override {
    return {{"dynamic_database", {source_}}};
  }
  std::vector<cdv::DataSourcePtr> getDataSourcesByModule(const std::string&) override { return {source_}; }

 private:
  cdv::DataSourcePtr source_;
};

std::string cdvShot(const std::string& name) {
  std::filesystem::path dir = std::filesystem::path(VELTRA_SOURCE_DIR) / "build" / "test" / "document-setup";
  std::filesystem::create_directories(dir);
  return (dir / ("fields_" + name + ".png")).string();
}

class FieldsDialogTest : public cdv_fixture::FormulaViewTest {
 protected:
  static void SetUpTestSuite() {
    ut::initToolkit();
    core::installTheme(gdk_screen_get_default());
  }
  FieldsDialogTest() {
    sources = std::make_shared<CdvSources>(source);
    dm.name = "Squad";
    dm.sourceName = source->dataSourceName();
    dm.mainTable = players;
    dm.tables = {players, clubs, contracts};
    dm.numberOfTables = 3;
    orchestrator = flows::FormulaResolutionOrchestrator::create(
        [](Tsid scope) {
          return flows::makeDataReferenceResolver(
              scope, [](Tsid) { return std::vector<std::shared_ptr<flows::DataReferencePathResolver>>{}; }, {},
              [] () -> const flows::FlowsLocalizations& { return flows::flowsLocalizationsEn(); });
        },
        [] () -> const flows::FlowsLocalizations& { return flows::flowsLocalizationsEn(); });
    parent.set_default_size(400, 300);
    parent.add(anchor);
    parent.show_all();
  }
  ~FieldsDialogTest() override {
    for (auto* w : Gtk::Window::list_toplevels())
      if (dialogOf(*w)) w->hide();
    turn([] { return false; }, 200);
    async::Loop::Scope scope(host.loop);
    parent.hide();
    host.loop.runUntilIdle();
  }

  static bool dialogOf(Gtk::Window& w) { return core::findByKey(w, "dm_dataview_dialog") != nullptr; }
  Gtk::Window* dialog() {
    for (auto* w : Gtk::Window::list_toplevels())
      if (w->get_visible() && dialogOf(*w)) return w;
    return nullptr;
  }
  template <class W = Gtk::Widget>
  W* key(const std::string& name) {
    auto* d = dialog();
    return d ? dynamic_cast<W*>(core::findByKey(*d, name)) : nullptr;
  }
  ColumnsBody* body() { return key<ColumnsBody>("dm_dataview_columns_body"); }
  bool turn(async::FunctionRef<bool()> done, int timeoutMs = 10000) {
    return ut::iterateWithUntil([this] { return host.loop.runOnce(); }, done, timeoutMs);
  }
  void open(cdv::DataViewPtr view = nullptr) {
    async::Loop::Scope scope(host.loop);
    CreateDataViewDialogServices services;
    services.dataSources = sources;
    services.references = references;
    services.formulas = formulaTexts;
    services.formulaFields = flows::FormulaBloc::Services{
        formulaTexts, orchestrator, nullptr, core::currentDateTime,
        [] () -> const flows::FlowsLocalizations& { return flows::flowsLocalizationsEn(); }};
    result.reset();
    answered = false;
    auto shown = showCreateDataViewDialog(anchor, {}, dm, services, view);
    async::unawaited(awaitAnswer(this, shown));
    ASSERT_TRUE(turn([&] { return body() && body()->initialized() && body()->drawn() > 0; }));
    ut::activate(*dialog());
  }
  static Future<void> awaitAnswer(FieldsDialogTest* test, Future<std::optional<DataViewFields>> shown) {
    test->result = co_await shown;
    test->answered = true;
  }
  // Found again after the view settles: a drawing replaces the rows.
  void clickKey(const std::string& name) {
    turn([] { return false; }, 150);
    ASSERT_TRUE(turn([&] {
      auto* w = key(name);
      return w && w->get_allocated_width() > 1 && w->get_mapped();
    })) << name;
    async::Loop::Scope scope(host.loop);
    ut::click(*key(name));
  }
  void look(const std::string& name) {
    auto* d = dialog();
    ASSERT_NE(d, nullptr);
    turn([] { return false; }, 300);
    ASSERT_TRUE(ut::iterateFrames(*d, 3));
    ASSERT_TRUE(ut::snapshot(*d, cdvShot(name)));
  }
  bool ticked(Tsid column) {
    auto* box = key<Gtk::CheckButton>("dm_dataview_column:" + column.toString());
    return box && box->get_active();
  }
  void typeInto(const std::string& name, const std::string& text) {
    auto* entry = key<Gtk::Entry>(name);
    ASSERT_NE(entry, nullptr) << name;
    async::Loop::Scope scope(host.loop);
    entry->set_text(text);
  }
  void writeFormula(const std::string& text) {
    auto* field = key<flows::FormulaTextField>("dm_dataview_virtual_formula");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(turn([&] { return field->editor() != nullptr; }));
    async::Loop::Scope scope(host.loop);
    field->editor()->setText(text);
  }
  void press(guint keyval) {
    auto* d = dialog();
    ASSERT_NE(d, nullptr);
    async::Loop::Scope scope(host.loop);
    ut::pressKey(*d, keyval);
  }

  std::shared_ptr<CdvSources> sources;
  std::shared_ptr<cf_testing::ScriptedFormulaService> formulaTexts = std::make_shared<cf_testing::ScriptedFormulaService>();
  std::shared_ptr<flows::FormulaResolutionOrchestrator> orchestrator;
  DMDataSource dm;
  Gtk::Window parent;
  Gtk::Box anchor;
  std::optional<DataViewFields> result;
  bool answered = false;
};

// Over a window of the default size the dialog is no taller than the window, its buttons inside it: its designed
// height is taller than that window, which put Apply below the screen's edge.
TEST_F(FieldsDialogTest, OverTheDefaultWindowTheDialogFitsWithItsButtonsInside) {
  parent.resize(1280, 720);
  ASSERT_TRUE(turn([&] { return parent.get_height() == 720; }));
  open();
  auto* d = dialog();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(ut::iterateFrames(*d, 3));
  EXPECT_LE(d->get_height(), 720);
  for (const char* button : {"dm_dataview_save", "dm_dataview_cancel"}) {
    auto* shown = key(button);
    ASSERT_NE(shown, nullptr) << button;
    int x = 0, y = 0;
    ASSERT_TRUE(shown->translate_coordinates(*d, 0, 0, x, y)) << button;
    EXPECT_LE(y + shown->get_allocated_height(), d->get_height()) << button;
  }
  look("fields-over-the-default-window");
}

TEST_F(FieldsDialogTest, ColumnsAndAFormulaColumnChosenByPointerComeBackOnEnterAndEscapeGivesNothing) {
  open();
  EXPECT_EQ(body()->visibleTables().size(), 3u);
  ASSERT_NE(body()->focusedTable(), nullptr);
  EXPECT_EQ(body()->focusedTable()->id(), players) << "the main table is focused first";
  look("1_opened");
  press(GDK_KEY_Escape);
  ASSERT_TRUE(turn([&] { return answered; }));
  EXPECT_FALSE(result) << "Escape gives nothing";

  open();
  EXPECT_TRUE(ticked(playerName) && ticked(goalsColumn)) << "a new view starts from the main table's columns";
  clickKey("dm_dataview_column:" + goalsColumn.toString());
  ASSERT_TRUE(turn([&] { return !ticked(goalsColumn) && body()->handledActions() == 1; }));
  EXPECT_TRUE(ticked(playerName));
  clickKey("dm_dataview_table:" + clubs.toString());
  ASSERT_TRUE(turn([&] { return body()->focusedTable() && body()->focusedTable()->id() == clubs; }));
  clickKey("dm_dataview_column:" + clubName.toString());
  ASSERT_TRUE(turn([&] { return ticked(clubName); }));

  clickKey("dm_dataview_virtual_add");
  ASSERT_TRUE(turn([&] { return key("dm_dataview_virtual_editor") != nullptr; }));
  auto* save = key<Gtk::Button>("dm_dataview_virtual_save");
  ASSERT_NE(save, nullptr);
  EXPECT_FALSE(save->get_sensitive()) << "nothing reported yet";
  // The editor's title stands beside its glyph on a small square badge.
  auto* badge = key("dm_dataview_virtual_badge");
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->get_allocated_width(), badge->get_allocated_height());
  EXPECT_GT(badge->get_allocated_width(), 18);
  typeInto("dm_dataview_virtual_name", "   ");
  writeFormula("=20+22");
  turn([] { return false; }, 600);
  EXPECT_FALSE(key<Gtk::Button>("dm_dataview_virtual_save")->get_sensitive()) << "a blank name is refused";
  typeInto("dm_dataview_virtual_name", "  Bonus ");
  ASSERT_TRUE(turn([&] {
    auto* b = key<Gtk::Button>("dm_dataview_virtual_save");
    return b && b->get_sensitive();
  }));
  look("2_editor");
  clickKey("dm_dataview_virtual_save");
  ASSERT_TRUE(turn([&] { return key("dm_dataview_virtual_editor") == nullptr && key("dm_dataview_virtual_columns"); }));
  EXPECT_TRUE(ut::showsText(*dialog(), "Bonus"));
  look("3_virtual_column");

  dialog()->unset_focus();
  press(GDK_KEY_Return);
  ASSERT_TRUE(turn([&] { return answered; }));
  ASSERT_TRUE(result) << "Enter applies";
  std::map<Tsid, std::set<Tsid>> chosen;
  for (const auto& [table, columns] : result->selectedColumns)
    for (const auto& c : columns) chosen[table->id()].insert(c->id);
  EXPECT_EQ(chosen[players], (std::set<Tsid>{playerName}));
  EXPECT_EQ(chosen[clubs], (std::set<Tsid>{clubName}));
  ASSERT_EQ(result->virtualColumns.size(), 1u);
  EXPECT_EQ(result->virtualColumns[0].first->id(), clubs);
  ASSERT_EQ(result->virtualColumns[0].second.size(), 1u);
  const auto& bonus = result->virtualColumns[0].second[0];
  EXPECT_EQ(bonus.name, "Bonus") << "saved trimmed";
  EXPECT_FALSE(bonus.id);
  EXPECT_NE(bonus.formula.find("20"), std::string::npos) << bonus.formula;
  EXPECT_NE(bonus.formula.find("22"), std::string::npos) << bonus.formula;
}

TEST_F(FieldsDialogTest, AStoredFormulaColumnIsShownRenamedAndHandedBackWithItsStoredFormula) {
  auto view = storedView({playerName, goalsColumn});
  subject = view;
  const Tsid formula = goalsTimes(2);
  const Tsid doubled = addColumn(view, "double", formula)->id;
  const Tsid tripled = goalsTimes(3);
  addColumn(view, "triple", tripled);
  formulaTexts->stored[formula] = "=20+22";
  formulaTexts->stored[tripled] = "=30+3";
  formulaTexts->readable["=30+3"] = "=Thirty + 3";
  formulaTexts->readable["=20+22"] = "=Twenty + 22";

  open(view);
  EXPECT_EQ(body()->focusedTable()->id(), clubs) << "an edited view starts on its first table";
  clickKey("dm_dataview_table:" + players.toString());
  ASSERT_TRUE(turn([&] { return body()->focusedTable()->id() == players && ticked(playerName); }));
  EXPECT_TRUE(ticked(playerName));
  EXPECT_TRUE(ticked(goalsColumn));
  ASSERT_NE(key("dm_dataview_virtual_columns"), nullptr) << "the stored formula column is listed";
  EXPECT_TRUE(ut::showsText(*dialog(), "double"));
  EXPECT_TRUE(ut::showsText(*dialog(), "triple"));
  EXPECT_TRUE(ut::showsText(*dialog(), "Apply"));
  // The two listed columns stand apart by one thin line.
  std::function<int(Gtk::Widget&)> dividers = [&](Gtk::Widget& w) {
    int n = w.get_name() == "dm_dataview_virtual_divider" && w.get_mapped() ? 1 : 0;
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
      for (auto* child : c->get_children()) n += dividers(*child);
    return n;
  };
  EXPECT_EQ(dividers(*dialog()), 1);
  look("4_restored");

  clickKey("dm_dataview_virtual_column:" + doubled.toString());
  ASSERT_TRUE(turn([&] { return key("dm_dataview_virtual_editor") != nullptr; }));
  auto* name = key<Gtk::Entry>("dm_dataview_virtual_name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->get_text(), "double");
  typeInto("dm_dataview_virtual_name", "twice");
  ASSERT_TRUE(turn([&] {
    auto* b = key<Gtk::Button>("dm_dataview_virtual_save");
    return b && b->get_sensitive();
  }));
  look("5_editing");
  clickKey("dm_dataview_virtual_save");
  ASSERT_TRUE(turn([&] { return key("dm_dataview_virtual_editor") == nullptr; }));
  clickKey("dm_dataview_save");
  ASSERT_TRUE(turn([&] { return answered; }));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->virtualColumns.size(), 1u);
  ASSERT_EQ(result->virtualColumns[0].second.size(), 2u);
  const auto& twice = result->virtualColumns[0].second[0];
  EXPECT_EQ(result->virtualColumns[0].second[1].name, "triple");
  EXPECT_EQ(twice.name, "twice");
  EXPECT_EQ(twice.id, doubled);
  EXPECT_EQ(twice.formulaCoordinateId, formula);
  EXPECT_EQ(twice.formula, "=20+22") << "the stored form goes back, never the readable one";
}

}  // namespace
}  // namespace veltra::document_manager
