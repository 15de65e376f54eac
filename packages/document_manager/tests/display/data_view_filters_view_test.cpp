// The filter configuration dialog in a real window over an editor on a real encrypted file (Contracts -> Players
// -> Clubs): its sections, labels, banner and badge; an edit through a table's panel that shrinks the document's
// view once confirmed; a stored filter naming an option that is gone, said so on screen and kept on confirm; loading
// failures; and the AI filter menu and the question dialog through the stand-in's plain-language endpoints, whose
// answers reach the document as values only.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>
#include <httplib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../template_format_live_view_fixture.h"
#include "veltra/core/shared/http_client/http_clients.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/dimensions.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/dev_backend/dev_backend_process.h"
#include "veltra/dev_backend/device_session.h"
#include "veltra/document_manager/free_document/bloc/template_format_selection_events.h"
#include "veltra/document_manager/free_document/models/table_element.h"
#include "veltra/document_manager/free_document/working_area/float_menu_bar.h"
#include "veltra/document_manager/free_document/working_area/scrollable_area.h"
#include "veltra/document_manager/free_document/working_area/working_area.h"
#include "veltra/document_manager/free_document/widgets/ai_dialogs/ai_dialogs.h"
#include "veltra/document_manager/free_document/widgets/filter_configuration/data_view_filters_configuration_view.h"
#include "veltra/dynamic_database_manager/data_source/text_query_guard.h"
#include "veltra/persistence/data_sources/filters/filter_value.h"
#include "veltra/persistence/data_sources/widgets/filters_panel/filters_panel_view.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/platform/ui/widget_image.h"

namespace veltra::document_manager {
namespace {

namespace dvft_ut = platform::ui::testing;
namespace dvft_ds = persistence::data_sources;
namespace dvft_async = platform::async;
using DvftOp = persistence::ConditionalFilterExpressionOperator;

Gtk::Widget* dvftFind(Gtk::Widget& root, const std::string& name) {
  if (root.get_name() == name) return &root;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root))
    for (auto* child : c->get_children())
      if (auto* found = dvftFind(*child, name)) return found;
  return nullptr;
}

// The shown toplevel holding a widget of that name.
Gtk::Widget* dvftShown(const std::string& name) {
  for (auto* w : Gtk::Window::list_toplevels())
    if (w->get_visible())
      if (auto* found = dvftFind(*w, name)) return found;
  return nullptr;
}

// The registry of the window: the user-defined tables' source under its name.
class DvftSources final : public dvft_ds::DataSourceService {
 public:
  explicit DvftSources(dvft_ds::DataSourcePtr s) : source_(std::move(s)) {}
  dvft_ds::DataSourcePtr getDataSource(const std::string& name) override {
    return name == source_->dataSourceName() ? source_ : nullptr;
  }
  std::vector<std::pair<std::string, std::vector<dvft_ds::DataSourcePtr>>> getAllDataSources() override {
    return {{"dynamic_database", {source_}}};
  }
  std::vector<dvft_ds::DataSourcePtr> getDataSourcesByModule(const std::string&) override { return {source_}; }

 private:
  dvft_ds::DataSourcePtr source_;
};

class FiltersDialogTest : public live_testing::LiveViewEditorTest {
 protected:
  static void SetUpTestSuite() { dvft_ut::initToolkit(); }
  FiltersDialogTest() {
    const Tsid fc = club("FC");
    player("Caio", fc, 8);
    live = showStoredView(kDm, players, {playerName, goalsColumn});
    coordinate = *run([&] { return live->getArtifactCoordinateId(); });
    dmView = *model().templateDocument.dmDataViews.find(kDm);
    shell.add(overlay);
    shell.set_default_size(1400, 900);
    shell.show_all();
    dvft_ut::activate(shell);
    dvft_ut::drain();
  }
  ~FiltersDialogTest() override {
    while (auto* left = dvftShown("dm_filters_dialog")) left->get_toplevel()->hide();
    while (auto* left = dvftShown("dm_ai_dialog")) left->get_toplevel()->hide();
    shell.hide();
    dvft_ut::drain();
    settle();
    if (backend) backend->stop();
  }

  bool until(platform::async::FunctionRef<bool()> done) {
    return dvft_ut::iterateWithUntil([this] { return host.loop.runOnce(); }, done);
  }
  void pause(int ms) { dvft_ut::iterateWithUntil([this] { return host.loop.runOnce(); }, [] { return false; }, ms); }
  DataViewFiltersConfigurationView& view() {
    auto* v = dynamic_cast<DataViewFiltersConfigurationView*>(dvftShown("dm_filters_dialog"));
    if (!v) throw std::runtime_error("the filter dialog is not shown");
    return *v;
  }
  Gtk::Window& dialogWindow() { return *static_cast<Gtk::Window*>(view().get_toplevel()); }
  // A press as the toolkit hands it on while a modal dialog holds the input: on the window beneath it.
  void pressOnWindowBeneath() {
    dvft_async::Loop::Scope scope(host.loop);
    dvft_ut::pressToplevel(overlay);
  }
  // Through the table menu's opener, as the floating menu calls it.
  dvft_async::Future<bool> openFromMenu() {
    dvft_async::Loop::Scope scope(host.loop);
    auto closed = showTableFiltersDialog(overlay, *editor, nullptr, dataSource, dmView, live);
    until([] { return dvftShown("dm_filters_dialog") != nullptr; });
    return closed;
  }
  dvft_async::Future<bool> open(DataViewFiltersInputs inputs) {
    dvft_async::Loop::Scope scope(host.loop);
    auto closed = showDataViewFiltersDialog(overlay, std::move(inputs));
    until([] { return dvftShown("dm_filters_dialog") != nullptr; });
    return closed;
  }
  DataViewFiltersInputs inputs(std::optional<Tsid> viewCoordinate = std::nullopt, std::optional<core::Locale> locale = std::nullopt) {
    DataViewFiltersInputs in;
    in.dataViewCoordinateId = viewCoordinate.value_or(coordinate);
    in.documentArtifactCoordinateId = documentCoordinate;
    in.initialExpandedTableId = players;
    in.tablesInUse = {players};
    in.locale = std::move(locale);
    auto registry = std::make_shared<DvftSources>(asking ? asking : source);
    in.service = std::make_shared<DocumentManagerServiceDataViewFiltersServiceAdapter>(
        dvft_async::Future<dvft_ds::DataSourcePtr>::value(source), dataSource, registry);
    in.connectivity = [this] { return dvft_async::Future<bool>::value(online); };
    return in;
  }
  bool loaded() {
    return until([&] { return !view().sections().empty() && !view().loadingShown(); });
  }
  void click(Gtk::Widget& w) {
    dvft_async::Loop::Scope scope(host.loop);
    dvft_ut::click(w);
    dvft_ut::drain();
  }
  std::vector<std::string> namesShownBy(Tsid viewCoordinate) {
    auto fresh = run([&] { return source->getDataViewByCoordinateId(viewCoordinate); });
    auto rows = run([&] { return fresh->fetchFilteredTabularRows(); });
    fresh->close();
    auto names = column(rows, players, playerName);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::size_t shownTableCount() {
    std::size_t n = 0;
    for (const auto& e : model().topLevelElements.values())
      if (e.ptr && e->kind() == ElementKind::table) ++n;
    return n;
  }
  static dvft_ds::FilterValuePtr lit(dvft_ds::FilterRawValue v) { return dvft_ds::LiteralFilterValue::fromObject(std::move(v)); }

  // The stand-in and a source of the same tables whose questions go to it.
  void startBackend() {
    backend = std::make_unique<dev_backend::testing::DevBackendProcess>(data, std::vector<std::string>{"--quiet"});
    backend->start();
    auto session = dev_backend::testing::openDeviceSession(*backend, "device-filters");
    dvft_async::Loop::Scope scope(host.loop);
    platform::http::ClientOptions options;
    options.baseUrl = backend->baseUrl();
    for (const auto& [header, value] : session.headers()) options.headers.set(header, value);
    client = platform::http::HttpClient::create(options);
    auto c = client;
    auto asked = services;
    asked.postToBackend = dynamic_database_manager::backendPostThrough([c] { return c; });
    asking = std::make_shared<dynamic_database_manager::DynamicTablesDataSource>(asked);
  }
  void answer(const char* path, int status, nlohmann::ordered_json body) {
    nlohmann::ordered_json setting;
    setting[path] = {{"status", status}, {"body", std::move(body)}};
    httplib::Client control(backend->baseUrl());
    auto set = control.Put("/control/text-answers", setting.dump(), "application/json");
    ASSERT_TRUE(set);
    ASSERT_EQ(set->status, 204);
  }
  nlohmann::json lastRequest(const char* path) {
    httplib::Client control(backend->baseUrl());
    auto last = control.Get("/control/text-answers");
    return last ? nlohmann::json::parse(last->body)[path] : nlohmann::json();
  }
  // The error shown in the dialog's own message host, closed as the user closes it.
  void dismissError(Gtk::Widget& dialog, const std::string& text) {
    auto* d = dynamic_cast<core::DialogWithScaffoldMessager*>(&dialog);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(until([&] { return d->messageHost().currentSnackBar() != nullptr; })) << text;
    EXPECT_TRUE(dvft_ut::showsText(*d->messageHost().currentSnackBar(), text));
    dvft_async::Loop::Scope scope(host.loop);
    d->messageHost().clearSnackBars();
    dvft_ut::drain();
  }
  void type(AiInputPane& pane, const std::string& text) {
    dvft_async::Loop::Scope scope(host.loop);
    pane.description().get_buffer()->set_text(text);
    dvft_ut::drain();
  }

  static inline const Tsid kDm{31};
  Gtk::Window shell;
  platform::ui::OverlayHost overlay;
  dvft_ds::DataViewPtr live;
  DMDataView dmView;
  Tsid coordinate;
  bool online = true;
  std::string data = dev_backend::testing::freshDataDir("filters-dialog");
  std::unique_ptr<dev_backend::testing::DevBackendProcess> backend;
  std::shared_ptr<platform::http::HttpClient> client;
  std::shared_ptr<dynamic_database_manager::DynamicTablesDataSource> asking;
};

TEST_F(FiltersDialogTest, AnEditThroughATablesPanelShrinksTheDocumentsViewOnConfirm) {
  run([&] { return live->setFilter(dvft_ds::BaseFilterExpressionBuilder().greaterThan(goalsColumn, lit(std::int64_t(3)))); });
  ASSERT_EQ(namesShownBy(coordinate), (std::vector<std::string>{"Bia", "Caio"}));
  auto closed = openFromMenu();
  ASSERT_TRUE(loaded());
  auto& v = view();
  // The document shows players; clubs and contracts are reached through relations.
  EXPECT_EQ(v.groupLabels(), (std::vector<std::string>{"IN USE IN DOCUMENT (1)", "OTHER RELATED TABLES (2)"}));
  ASSERT_NE(v.section(players), nullptr);
  ASSERT_NE(v.section(clubs), nullptr);
  EXPECT_EQ(v.sections().front()->tableId(), players);
  EXPECT_TRUE(v.section(players)->isExpanded());
  EXPECT_FALSE(v.section(clubs)->isExpanded());
  // A folded section builds its panel, and reads its table's columns, only when it first unfolds.
  auto clubsColumnsRead = [&] { return view().bloc()->state().m().getTableById(clubs)->columns.isRead(); };
  EXPECT_TRUE(v.section(players)->panelBuilt());
  EXPECT_FALSE(v.section(clubs)->panelBuilt());
  EXPECT_FALSE(clubsColumnsRead());
  click(v.section(clubs)->header());
  ASSERT_TRUE(v.section(clubs)->panelBuilt());
  EXPECT_TRUE(clubsColumnsRead());
  std::vector<std::string> clubColumns;
  for (const auto& c : v.section(clubs)->panel().state().params().columns) clubColumns.push_back(c.name);
  EXPECT_NE(std::find(clubColumns.begin(), clubColumns.end(), "club"), clubColumns.end()) << ::testing::PrintToString(clubColumns);
  click(v.section(clubs)->header());
  EXPECT_EQ(v.explanation().get_text(), "Define the filters that will be applied to the data displayed in the Players2 table");
  EXPECT_TRUE(v.banner().get_visible()) << "the document's view counts only its own data";
  EXPECT_FALSE(v.confirmButton().get_sensitive()) << "nothing changed yet";
  auto& panel = v.section(players)->panel();
  EXPECT_EQ(panel.chipTexts().size(), 1u);
  EXPECT_EQ(panel.addButton().get_name(), "dm_filters_add:" + players.toDecimal());

  // Folded, the section counts its active filter; unfolded, the panel shows instead.
  click(v.section(players)->header());
  EXPECT_FALSE(v.section(players)->isExpanded());
  EXPECT_TRUE(v.section(players)->badgeShown());
  EXPECT_EQ(v.section(players)->badge().get_text(), "1");
  click(v.section(players)->header());
  EXPECT_FALSE(v.section(players)->badgeShown());

  // A second condition from the panel, as its editor confirms one.
  {
    dvft_async::Loop::Scope scope(host.loop);
    panel.state().columnSelected(playerName);
    panel.state().confirmNew(dvft_ds::ConditionalFilterExpression::create(playerName, DvftOp::like, lit("ai")));
  }
  ASSERT_TRUE(until([&] { return v.confirmButton().get_sensitive(); }));
  ASSERT_TRUE(until([&] { return v.section(players)->panel().chipTexts().size() == 2; }));
  EXPECT_TRUE(v.section(players)->isExpanded()) << "the section kept its folding through the edit";
  pause(100);
  EXPECT_TRUE(dvft_ut::snapshot(dialogWindow(), "/tmp/h79a-shots/filters_dialog.png"));
  click(v.confirmButton());
  ASSERT_TRUE(until([&] { return closed.isCompleted(); }));
  EXPECT_TRUE(closed.result());
  EXPECT_EQ(namesShownBy(coordinate), (std::vector<std::string>{"Caio"}));
  EXPECT_EQ(dvftShown("dm_filters_dialog"), nullptr);
}

// The table's floating menu offers the entry for a table over a document data view; the entry opens the dialog at
// the table's source, and what is confirmed there reaches the document's own live view.
TEST_F(FiltersDialogTest, TheTableMenusFiltersEntryOpensTheDialogAndTheDocumentsViewFollows) {
  TableElement empty;
  empty.id = Tsid(61);
  empty.containerId = live_testing::kLvRoot;
  empty.configs = GeneralConfigs::table(false);
  empty.dmDataViewIdField = kDm;
  empty.maxNumberOfVisibleRows = 5;
  empty.rect = Rect::fromLTWH(20, 30, 400, 30);
  addRecordsTable(live, kDm, players, empty, FreeDocumentArtifactType::template_);
  std::unique_ptr<working_area::FreeDocumentWorkingArea> frame;
  {
    dvft_async::Loop::Scope scope(host.loop);
    frame = std::make_unique<working_area::FreeDocumentWorkingArea>(*editor, working_area::WorkingAreaPanels{});
    overlay.add(*frame);
    shell.show_all();
    editor->add<selection::ChangeSelectedElement>(empty.id);
  }
  auto& menus = frame->workingArea().scrollableArea().floatingMenus();
  ASSERT_TRUE(until([&] { return menus.bar(working_area::FloatingMenuKind::table) != nullptr; }));
  auto* bar = menus.bar(working_area::FloatingMenuKind::table);
  ASSERT_NE(bar->item(EditTypes::filters), nullptr);
  EXPECT_EQ(bar->item(EditTypes::filters)->get_name(), "dm_table_filter");
  {
    dvft_async::Loop::Scope scope(host.loop);
    bar->press(EditTypes::filters);
  }
  ASSERT_TRUE(until([] { return dvftShown("dm_filters_dialog") != nullptr; }));
  ASSERT_TRUE(loaded());
  EXPECT_TRUE(view().section(players)->isExpanded());
  EXPECT_EQ(view().groupLabels().front(), "IN USE IN DOCUMENT (1)");
  {
    dvft_async::Loop::Scope scope(host.loop);
    auto& panel = view().section(players)->panel();
    panel.state().columnSelected(playerName);
    panel.state().confirmNew(dvft_ds::ConditionalFilterExpression::create(playerName, DvftOp::like, lit("ai")));
  }
  ASSERT_TRUE(until([&] { return view().confirmButton().get_sensitive(); }));
  click(view().confirmButton());
  ASSERT_TRUE(until([] { return dvftShown("dm_filters_dialog") == nullptr; }));
  // The document's own live view follows: one player left.
  auto liveNames = [&] {
    auto rows = run([&] { return live->fetchFilteredTabularRows(); });
    return column(rows, players, playerName);
  };
  EXPECT_TRUE(pumpUntilOutcome([&] { return liveNames() == std::vector<std::string>{"Caio"}; }));
  {
    dvft_async::Loop::Scope scope(host.loop);
    overlay.remove();
    frame.reset();
  }
  dvft_ut::drain();
}

TEST_F(FiltersDialogTest, ClosingWithoutConfirmStoresNothing) {
  run([&] { return live->setFilter(dvft_ds::BaseFilterExpressionBuilder().greaterThan(goalsColumn, lit(std::int64_t(3)))); });
  for (const std::string way : {"dm_filters_cancel", "dm_filters_close", "Escape", "a tap outside"}) {
    auto closed = open(inputs());
    ASSERT_TRUE(loaded()) << way;
    auto& panel = view().section(players)->panel();
    {
      dvft_async::Loop::Scope scope(host.loop);
      panel.state().clean();
    }
    ASSERT_TRUE(until([&] { return view().confirmButton().get_sensitive(); })) << way;
    if (way == "Escape") {
      dvft_async::Loop::Scope scope(host.loop);
      dvft_ut::pressKey(dialogWindow(), GDK_KEY_Escape);
    } else if (way == "a tap outside") {
      pressOnWindowBeneath();
    } else {
      click(*dvftFind(view(), way));
    }
    ASSERT_TRUE(until([&] { return closed.isCompleted(); })) << way;
    EXPECT_FALSE(closed.result()) << way;
    pause(50);
    EXPECT_EQ(namesShownBy(coordinate), (std::vector<std::string>{"Bia", "Caio"})) << way;
  }
}

// A stored filter naming an option taken out of its set since: the dialog opens on the options that remain, says
// on screen what is missing, and a confirm that leaves that filter alone stores it again exactly as it was.
TEST_F(FiltersDialogTest, AStoredFilterNamingAGoneOptionSaysSoOnScreenAndIsKeptOnConfirm) {
  using persistence::DynamicMultipleOption;
  using persistence::ManualListingOption;
  // Option sets are linked to a column through its table's coordinate.
  execute("INSERT INTO references_manager__artifact_coordinates (id, creation_date, path, module, "
          "module_artifact_type, type, artifact_id) VALUES (990001, 0, '', 'dynamic_database', 'dynamic_table', "
          "'module', " + players.toDecimal() + ")");
  const Tsid position = textColumn(players, "position", persistence::DynamicColumnType::singleSelect);
  const std::vector<ManualListingOption> all{{Tsid(801), 0, "keeper"}, {Tsid(802), 1, "back"}, {Tsid(803), 2, "forward"}};
  save(DynamicMultipleOption(Tsid(800), "Positions", Tsid(77), all));
  link(position, Tsid(800));
  const auto positions = dvft_ds::ConditionalFilterExpression::create(
      position, DvftOp::isIn, lit(dvft_ds::FilterRawValue::List{Tsid(801), Tsid(803)}));
  run([&] { return live->setFilter(positions); });
  // "forward" leaves the set afterwards, as another device or the designer would take it out.
  save(DynamicMultipleOption(Tsid(800), "Positions", Tsid(77), std::vector<ManualListingOption>{all[0], all[1]}));
  const auto storedConditions = [&] {
    std::map<Tsid, std::string> out;
    for (const auto& d : run([&] { return source->getDisplayableFiltersForDataView(live->id); }))
      out[d->filter->columnId()] = d->filter->toJson().dump();
    return out;
  };
  const auto before = storedConditions();
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(before.at(position), positions->toJson().dump());

  auto closed = open(inputs());
  ASSERT_TRUE(loaded());
  auto& v = view();
  const std::string notice =
      "The filter on \u201Cposition\u201D names 1 option that no longer exists; it stays stored as it is until you "
      "change this filter.";
  ASSERT_TRUE(until([&] { return dvft_ut::showsText(dialogWindow(), notice); }))
      << ::testing::PrintToString(dvft_ut::labelsUnder(dialogWindow()));
  auto* shown = dvftFind(v, "dm_filters_missing");
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->get_mapped());
  EXPECT_GT(shown->get_allocated_height(), 0);
  EXPECT_FALSE(v.confirmButton().get_sensitive()) << "opening on what remains is no change";
  // The players' section shows the filter with the option that remains.
  ASSERT_NE(v.section(players), nullptr);
  ASSERT_TRUE(v.section(players)->isExpanded());
  const auto chips = v.section(players)->panel().chipTexts();
  ASSERT_EQ(chips.size(), 1u);
  EXPECT_NE(chips.front().find("keeper"), std::string::npos) << chips.front();
  pause(100);
  EXPECT_TRUE(dvft_ut::snapshot(dialogWindow(), "/tmp/h79a-shots/filters_missing_option.png"));

  // Another condition added from the panel and confirmed; the one naming the gone option is left as it is.
  {
    dvft_async::Loop::Scope scope(host.loop);
    auto& panel = v.section(players)->panel();
    panel.state().columnSelected(goalsColumn);
    panel.state().confirmNew(dvft_ds::ConditionalFilterExpression::create(goalsColumn, DvftOp::greaterThan,
                                                                         lit(std::int64_t(3))));
  }
  ASSERT_TRUE(until([&] { return v.confirmButton().get_sensitive(); }));
  click(v.confirmButton());
  ASSERT_TRUE(until([&] { return closed.isCompleted(); }));
  EXPECT_TRUE(closed.result());
  const auto after = storedConditions();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after.at(position), before.at(position)) << "stored again byte for byte, the gone option with it";
  EXPECT_EQ(after.at(goalsColumn), dvft_ds::ConditionalFilterExpression::create(goalsColumn, DvftOp::greaterThan,
                                                                                lit(std::int64_t(3)))->toJson().dump());
}

TEST_F(FiltersDialogTest, AViewThatCannotBeLoadedLeavesAnEmptyBodyAndAClearMessage) {
  struct Case {
    std::optional<core::Locale> locale;
    std::string message;
  };
  for (const auto& c : std::vector<Case>{{std::nullopt, "Unable to load the data source."},
                                         {core::Locale("pt", "PT"), "Não foi possível carregar a fonte de dados."}}) {
    auto closed = open(inputs(Tsid(987654), c.locale));
    ASSERT_TRUE(until([&] { return !view().lastMessage().empty(); }));
    EXPECT_EQ(view().lastMessage(), c.message);
    EXPECT_TRUE(view().sections().empty());
    EXPECT_FALSE(view().loadingShown());
    EXPECT_FALSE(view().confirmButton().get_sensitive());
    EXPECT_FALSE(view().aiButton().get_visible()) << "no view, no AI";
    click(view().backButton());
    ASSERT_TRUE(until([&] { return closed.isCompleted(); }));
    EXPECT_FALSE(closed.result());
  }
}

TEST_F(FiltersDialogTest, TheAiMenuTurnsTheStandInsAnswerIntoTheDialogsFilters) {
  startBackend();
  online = false;
  {
    auto closed = open(inputs());
    ASSERT_TRUE(loaded());
    pause(50);
    EXPECT_FALSE(view().aiButton().get_visible()) << "offline: no AI button";
    click(view().closeButton());
    ASSERT_TRUE(until([&] { return closed.isCompleted(); }));
  }
  online = true;
  auto closed = open(inputs());
  ASSERT_TRUE(loaded());
  ASSERT_TRUE(until([&] { return view().aiButton().get_visible(); }));
  click(view().aiButton());
  ASSERT_TRUE(until([&] { return view().aiMenu().get_visible(); }));
  pause(100);
  EXPECT_TRUE(dvft_ut::snapshot(dialogWindow(), "/tmp/h79a-shots/filters_ai_menu.png"));
  auto* menu = view().aiContent();
  ASSERT_NE(menu, nullptr);
  auto& pane = menu->pane();
  type(pane, "  Bia ");
  EXPECT_FALSE(pane.executeButton().get_sensitive()) << "four characters once trimmed";

  // Answers that give no filter keep the description and say so; nothing changes in the dialog.
  const auto bare = dvft_ds::ConditionalFilterExpression::create(playerName, DvftOp::like, lit("Bia"));
  struct Bad {
    int status;
    nlohmann::ordered_json body;
  };
  for (const auto& bad : std::vector<Bad>{{200, {{"type", "and"}, {"expressions", nlohmann::ordered_json::array()}}},
                                          {500, {{"error", "down"}}},
                                          {200, {{"type", "nonsense"}}},
                                          // A condition on a column no offered table has.
                                          {200, dvft_ds::ConditionalFilterExpression::create(Tsid(424242), DvftOp::equals,
                                                                                             lit("x"))->toJson()}}) {
    answer("filters", bad.status, bad.body);
    type(pane, "  only the player Bia  ");
    ASSERT_TRUE(pane.executeButton().get_sensitive());
    click(pane.executeButton());
    ASSERT_TRUE(pane.loading()) << bad.body.dump();
    ASSERT_TRUE(until([&] { return !pane.loading(); })) << bad.body.dump();
    dismissError(dialogWindow(), "Could not create filters from the defined description");
    EXPECT_EQ(pane.text(), "  only the player Bia  ") << bad.body.dump();
    EXPECT_TRUE(view().aiMenu().get_visible());
    EXPECT_EQ(view().bloc()->state().m().getTableById(players)->filters.size(), 0u) << bad.body.dump();
  }
  const auto asked = lastRequest("filters");
  EXPECT_EQ(asked["queryText"], "only the player Bia") << "sent trimmed";
  bool describedClubs = false;
  for (const auto& t : asked["tables"]) describedClubs = describedClubs || t["id"] == clubs.toLong();
  EXPECT_TRUE(describedClubs) << "related tables are described too";

  answer("filters", 200, bare->toJson());
  click(pane.executeButton());
  ASSERT_TRUE(until([&] { return !view().aiMenu().get_visible(); }));
  ASSERT_TRUE(until([&] { return view().section(players)->panel().chipTexts().size() == 1; }));
  const auto* made = view().bloc()->state().m().getTableById(players)->filters.find(playerName);
  ASSERT_NE(made, nullptr);
  auto value = std::dynamic_pointer_cast<const dvft_ds::LiteralFilterValue>(made->value);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->value().text(), "Bia");
  click(view().confirmButton());
  ASSERT_TRUE(until([&] { return closed.isCompleted(); }));
  EXPECT_EQ(namesShownBy(coordinate), (std::vector<std::string>{"Bia"}));
}

TEST_F(FiltersDialogTest, TheQuestionDialogPlacesTheStandInsRowsAsATable) {
  startBackend();
  const std::string table = "dynamic_database__dynamic_" + players.toDecimal();
  const std::string name = "column_" + playerName.toDecimal();
  const auto tablesBefore = shownTableCount();
  std::shared_ptr<AIInputDialog<LLMQueryTable>> dialog;
  {
    dvft_async::Loop::Scope scope(host.loop);
    dialog = showLLMQueryTableDialog(overlay, *editor, asking, [] { return std::optional<Point>(); }, false);
  }
  ASSERT_TRUE(until([] { return dvftShown("dm_ai_dialog") != nullptr; }));
  auto& pane = dialog->pane();
  type(pane, "abcd");
  EXPECT_FALSE(pane.executeButton().get_sensitive());

  // Refused or empty answers keep the dialog and its text; the rows stay as they were.
  for (const std::string& sql : {std::string("DELETE FROM ") + table, "SELECT " + name + " FROM " + table + " WHERE 0",
                                 std::string("not sql at all")}) {
    answer("queries", 200, {{"sqlQuery", sql}, {"resultColumns", nlohmann::ordered_json::array()}});
    type(pane, "every player");
    click(pane.executeButton());
    ASSERT_TRUE(pane.loading()) << sql;
    ASSERT_TRUE(until([&] { return !pane.loading(); })) << sql;
    EXPECT_EQ(pane.text(), "every player");
    dismissError(dialog->dialog(), "Could not create the query from the defined description");
    EXPECT_FALSE(dialog->closed().isCompleted()) << sql;
  }
  EXPECT_EQ(count("SELECT * FROM " + table), 3);
  EXPECT_EQ(shownTableCount(), tablesBefore);

  // More rows than a query table takes: said so in the dialog, the question kept, nothing placed.
  fillPlayers(1001, club("Big"));
  answer("queries", 200, {{"sqlQuery", "SELECT " + name + " FROM " + table}, {"resultColumns", nlohmann::ordered_json::array()}});
  click(pane.executeButton());
  ASSERT_TRUE(until([&] { return !pane.loading(); }));
  EXPECT_FALSE(dialog->closed().isCompleted());
  EXPECT_EQ(pane.text(), "every player");
  dismissError(dialog->dialog(), "The query result has more than 1,000 rows or 100 columns; no table was created.");
  EXPECT_EQ(shownTableCount(), tablesBefore);
  execute("DELETE FROM dynamic_database__dynamic_" + contracts.toDecimal() + " WHERE column_" +
          idColumnOf(contracts).toDecimal() + " >= 200000");
  execute("DELETE FROM " + table + " WHERE column_" + idColumnOf(players).toDecimal() + " >= 100000");

  answer("queries", 200,
         {{"sqlQuery", "SELECT " + name + " FROM " + table},
          {"resultColumns", {{{"displayName", "Who <b>"}, {"columnId", playerName.toLong()}}}}});
  {
    auto direct = run([&] { return asking->queryDataFromText("every player"); });
    ASSERT_TRUE(direct.has_value()) << "the source itself";
  }
  ASSERT_TRUE(pane.executeButton().get_sensitive());
  click(pane.executeButton());
  ASSERT_TRUE(until([&] { return dialog->closed().isCompleted(); }));
  ASSERT_TRUE(pumpUntilOutcome([&] { return shownTableCount() == tablesBefore + 1; }));
  EXPECT_EQ(lastRequest("queries")["queryText"], "every player");
}

// A description of a megabyte is never sent cut down: both the question dialog and the filter menu refuse it with
// a clear message, keep it whole in the field and ask the stand-in nothing.
TEST_F(FiltersDialogTest, AMegabyteDescriptionIsRefusedWholeAndKept) {
  startBackend();
  std::string huge;
  huge.reserve(1 << 20);
  while (huge.size() < (1u << 20)) huge += "every player who scored in the second half of an away match, ";
  const auto tablesBefore = shownTableCount();
  std::shared_ptr<AIInputDialog<LLMQueryTable>> question;
  {
    dvft_async::Loop::Scope scope(host.loop);
    question = showLLMQueryTableDialog(overlay, *editor, asking, [] { return std::optional<Point>(); }, false);
  }
  ASSERT_TRUE(until([] { return dvftShown("dm_ai_dialog") != nullptr; }));
  type(question->pane(), huge);
  ASSERT_TRUE(question->pane().executeButton().get_sensitive());
  click(question->pane().executeButton());
  EXPECT_FALSE(question->pane().loading());
  dismissError(question->dialog(), "The description has more than 10,000 characters; shorten it and try again.");
  EXPECT_EQ(question->pane().text(), huge) << "kept whole";
  EXPECT_FALSE(question->closed().isCompleted());
  click(question->pane().cancelButton());
  ASSERT_TRUE(until([&] { return question->closed().isCompleted(); }));

  auto closed = open(inputs());
  ASSERT_TRUE(loaded());
  ASSERT_TRUE(until([&] { return view().aiButton().get_visible(); }));
  click(view().aiButton());
  ASSERT_TRUE(until([&] { return view().aiMenu().get_visible(); }));
  auto& pane = view().aiContent()->pane();
  type(pane, huge);
  click(pane.executeButton());
  EXPECT_FALSE(pane.loading());
  dismissError(dialogWindow(), "The description has more than 10,000 characters; shorten it and try again.");
  EXPECT_EQ(pane.text(), huge);
  EXPECT_TRUE(view().aiMenu().get_visible());
  EXPECT_EQ(view().bloc()->state().m().getTableById(players)->filters.size(), 0u);
  pause(50);
  for (const char* path : {"queries", "filters"}) {
    const auto asked = lastRequest(path);
    EXPECT_TRUE(asked.is_null() || asked.empty()) << path << ": " << asked.dump().substr(0, 200);
  }
  EXPECT_EQ(shownTableCount(), tablesBefore);
  {
    dvft_async::Loop::Scope scope(host.loop);
    view().aiMenu().popdown();
  }
  click(view().closeButton());
  ASSERT_TRUE(until([&] { return closed.isCompleted(); }));
}

TEST_F(FiltersDialogTest, CancelOrATapOutsideClosesTheQuestionDialogWithoutAsking) {
  startBackend();
  const auto tablesBefore = shownTableCount();
  for (const std::string way : {"cancel", "a tap outside"}) {
    std::shared_ptr<AIInputDialog<LLMQueryTable>> dialog;
    {
      dvft_async::Loop::Scope scope(host.loop);
      dialog = showLLMQueryTableDialog(overlay, *editor, asking, [] { return std::optional<Point>(); }, true);
    }
    ASSERT_TRUE(until([&] { return dialog->dialog().get_mapped(); })) << way;
    EXPECT_TRUE(dvft_ut::showsText(dialog->dialog(), "Consultar com inteligência artificial"));
    type(dialog->pane(), "todos os jogadores");
    if (way == "cancel") {
      EXPECT_TRUE(dvft_ut::snapshot(dialog->dialog(), "/tmp/h79a-shots/query_dialog.png"));
      click(dialog->pane().cancelButton());
    } else {
      pressOnWindowBeneath();
    }
    ASSERT_TRUE(until([&] { return dialog->closed().isCompleted(); })) << way;
    pause(50);
    const auto asked = lastRequest("queries");
    EXPECT_TRUE(asked.is_null() || asked.empty()) << way << ": " << asked.dump();
    EXPECT_EQ(shownTableCount(), tablesBefore) << way;
  }
}

// The framed box of the AI menu and of the question dialog as drawn: corners of the theme's fifth radius step, the
// hint inside the empty field, and the field's frames with and without the focus (the menu's field filled with the
// surface inside the outline colour, the dialog's white inside a black outline).
TEST(AiPaneLook, CornersHintAndFieldFramesOfTheMenuAndTheDialog) {
  dvft_ut::initToolkit();
  struct Argb {
    int a, r, g, b;
  };
  const auto at = [](const platform::ui::WidgetPixels& px, int x, int y) {
    const auto* p = &px.data[static_cast<std::size_t>(y * px.stride + x * 4)];
    return Argb{p[3], p[2], p[1], p[0]};
  };
  const auto near = [](Argb p, core::Color c) {
    return p.a == 255 && std::abs(p.r - c.red()) <= 6 && std::abs(p.g - c.green()) <= 6 && std::abs(p.b - c.blue()) <= 6;
  };
  const auto& scheme = core::mainTheme().colorScheme;
  for (const bool inDialog : {false, true}) {
    SCOPED_TRACE(inDialog ? "the dialog" : "the menu");
    Gtk::Window window;
    Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 0);
    Gtk::Entry other;
    AiInputPane pane(aiFilterTexts(false), kAiMinimumDescription, inDialog, inDialog ? 32 : 24);
    column.pack_start(other, Gtk::PACK_SHRINK);
    column.pack_start(pane, Gtk::PACK_SHRINK);
    window.add(column);
    window.show_all();
    dvft_ut::activate(window);
    other.grab_focus();
    dvft_ut::drain();

    const auto whole = platform::ui::drawWidgetPixels(pane, 1);
    ASSERT_TRUE(whole.has_value());
    const int corner = static_cast<int>(core::radius.l);
    // Just inside a 16 px corner but outside a 24 px one; the gradient frame further along the diagonal.
    EXPECT_EQ(at(*whole, 6, 6).a, 0);
    EXPECT_EQ(at(*whole, whole->width - 7, whole->height - 7).a, 0);
    EXPECT_EQ(at(*whole, corner / 2, corner / 2).a, 255);
    EXPECT_TRUE(near(at(*whole, 10, whole->height / 2), scheme.surface));

    // The hint lies inside the field, at its top left.
    int hx = -1, hy = -1;
    ASSERT_TRUE(pane.hint().translate_coordinates(pane.field(), 0, 0, hx, hy));
    EXPECT_GE(hx, 0);
    EXPECT_GE(hy, 0);
    EXPECT_LT(hx, 24);
    EXPECT_LT(hy, 24);
    EXPECT_TRUE(pane.hint().get_mapped());

    const auto framed = [&] {
      const auto px = platform::ui::drawWidgetPixels(pane.field(), 1);
      EXPECT_TRUE(px.has_value());
      return px.value_or(platform::ui::WidgetPixels{});
    };
    auto field = framed();
    ASSERT_GT(field.width, 8);
    const int mid = field.height / 2;
    if (inDialog) {
      EXPECT_EQ(at(field, 0, mid).a, 0) << "no frame without the focus";
      EXPECT_TRUE(near(at(field, 2, mid), core::Color(0xFF000000))) << "the field's black outline";
      EXPECT_TRUE(near(at(field, 6, mid), core::Color(0xFFFFFFFF)));
    } else {
      EXPECT_TRUE(near(at(field, 0, mid), scheme.outline)) << "the outline colour without the focus";
      EXPECT_TRUE(near(at(field, 6, mid), scheme.surface));
    }

    pane.description().grab_focus();
    dvft_ut::drain();
    ASSERT_TRUE(pane.description().has_focus());
    field = framed();
    // The gradient starts at #BB57FD on the left.
    for (const int x : {0, 1}) EXPECT_TRUE(near(at(field, x, mid), core::Color(0xFFBB57FD))) << x;

    // Typed text hides the hint.
    pane.description().get_buffer()->set_text("every player");
    dvft_ut::drain();
    EXPECT_FALSE(pane.hint().get_visible());
    window.hide();
    dvft_ut::drain();
  }
}

}  // namespace
}  // namespace veltra::document_manager
