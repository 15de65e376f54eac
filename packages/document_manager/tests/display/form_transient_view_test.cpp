// A form over the Players table without a stored template, as the designer opens it: the root rows beside the
// record, the list's mark following the record the form moves to and a picked row moving the record, and the filter
// panel narrowing both; a filter's text is a value, never part of the statement.

#include "form_page_fixture.h"
#include "veltra/document_manager/document/record_selection_dialog.h"
#include "veltra/document_manager/form_document/widgets/form_transient.h"
#include "veltra/document_manager/free_document/service/document_routes.h"

namespace veltra::document_manager {
namespace {

using FilterOp = persistence::ConditionalFilterExpressionOperator;

// Ten players: Ana, and P1 to P9 of SC.
class FormTransientViewTest : public FormPageViewTest {
 protected:
  FormTransientViewTest() { fillPlayers(9, club("SC")); }
  void TearDown() override {
    {
      platform::async::Loop::Scope scope(host.loop);
      if (window.get_child()) window.remove();
      transient.reset();
    }
    FormPageViewTest::TearDown();
  }
  void openTransient() {
    formView = view({playerName, goalsColumn, termColumn, clubName});
    platform::async::Loop::Scope scope(host.loop);
    FormTransientDeps deps;
    deps.back = [this] { ++backs; };
    transient = std::make_unique<FormTransient>(formView, players, deps);
    window.set_default_size(1400, 1000);
    window.add(*transient);
    window.show_all();
    ASSERT_TRUE(until([&] { return transient->page() && transient->form() && transient->form()->state().currentRecord &&
                                   rows() && rows()->shownRows().size() == 10; }));
    calm();
  }
  FormRootRowsView* rows() {
    auto* page = transient->page();
    return page && page->transientBody() ? page->transientBody()->rootRows() : nullptr;
  }
  std::string nameAt(std::size_t row) {
    auto cell = cellOfColumn(*rows()->shownRows().at(row), playerName);
    const ds::CellValue value = cell ? cell->value() : ds::CellValue{};
    const auto* shown = std::get_if<DynamicValue>(&value);
    return shown && shown->is<std::string>() ? shown->get<std::string>() : std::string();
  }
  std::string markedName() {
    auto at = rows()->markedRow();
    return at ? nameAt(*at) : std::string();
  }
  std::string recordName() {
    auto record = transient->form()->state().currentRecord;
    if (!record) return {};
    auto cell = cellOfColumn(*record->rootTableRow(), playerName);
    const ds::CellValue value = cell ? cell->value() : ds::CellValue{};
    const auto* shown = std::get_if<DynamicValue>(&value);
    return shown && shown->is<std::string>() ? shown->get<std::string>() : std::string();
  }
  // A new condition on the player's name, through the panel's own steps.
  void filterNames(FilterOp op, const std::string& text) {
    auto& panel = transient->page()->transientBody()->filters();
    panel.state().columnSelected(playerName);
    panel.state().confirmNew(ds::ConditionalFilterExpression::create(playerName, op, literal(text)));
  }

  std::unique_ptr<FormTransient> transient;
  int backs = 0;
};

TEST_F(FormTransientViewTest, TheRootRowsFollowTheRecordAndAPickedRowMovesIt) {
  openTransient();
  platform::async::Loop::Scope scope(host.loop);
  FormPage* page = transient->page();
  EXPECT_EQ(page->caption(), nullptr) << "no page format";
  ASSERT_NE(page->transientBody(), nullptr);
  EXPECT_DOUBLE_EQ(page->transientBody()->split().ratio(), 0.5);
  EXPECT_EQ(std::string(page->transientBody()->filters().addButton().get_name()), "ddm_add_filters");
  EXPECT_EQ(std::string(page->transientBody()->filters().cleanButton().get_name()), "ddm_clear_filters");
  // The header leads out, not through the records: the list does that.
  EXPECT_EQ(page->header().position(), nullptr);
  ASSERT_TRUE(until([&] { return rows()->markedRow().has_value(); }));
  EXPECT_EQ(markedName(), recordName());
  grab("form_transient.png");

  // The form moved by its container (the record actions do so): the mark follows.
  transient->form()->add<NavigateToFormRecord>(NavigationOperation::next);
  ASSERT_TRUE(until([&] { return transient->form()->state().currentFormRecordIndex == 1; }));
  ASSERT_TRUE(until([&] { return markedName() == recordName(); }));
  EXPECT_EQ(rows()->markedRow(), std::optional<std::size_t>(1));
  transient->form()->add<NavigateToFormRecord>(NavigationOperation::last);
  ASSERT_TRUE(until([&] { return transient->form()->state().currentFormRecordIndex == 9 && markedName() == recordName(); }));

  // A row picked in the list: its record shows.
  const std::string wanted = nameAt(3);
  rows()->pick(3);
  ASSERT_TRUE(until([&] { return recordName() == wanted; }));
  ASSERT_TRUE(until([&] { return markedName() == wanted; }));
  EXPECT_EQ(rows()->markedRow(), std::optional<std::size_t>(3));

  // While the record is written the list does not move it.
  transient->form()->add<StartEditRecord>();
  ASSERT_TRUE(until([&] { return transient->form()->state().recordMode == RecordMode::edit; }));
  rows()->pick(0);
  calm();
  EXPECT_EQ(recordName(), wanted);
  transient->form()->add<CancelRecordWrite>();
  ASSERT_TRUE(until([&] { return transient->form()->state().recordMode == RecordMode::view; }));

  // The way out.
  auto& header = page->header();
  ASSERT_NE(header.backButton(), nullptr);
  fpt::click(*header.backButton());
  ASSERT_TRUE(until([&] { return backs == 1; }));
}

TEST_F(FormTransientViewTest, TheFilterPanelNarrowsTheRowsAndItsTextsAreOnlyValues) {
  openTransient();
  platform::async::Loop::Scope scope(host.loop);
  const std::string allPlayers = "SELECT COUNT(*) FROM " + persistence::dynamicTableName(players);
  struct Case {
    FilterOp op;
    std::string text;
    std::size_t rows;
  };
  const std::vector<Case> cases = {
      {FilterOp::equals, "Ana", 1},
      {FilterOp::equals, "x' OR '1'='1", 0},
      {FilterOp::equals, "Ana'; DELETE FROM " + persistence::dynamicTableName(players) + "; --", 0},
      {FilterOp::notEquals, "Ana", 9},
  };
  for (const auto& c : cases) {
    filterNames(c.op, c.text);
    ASSERT_TRUE(until([&] { return rows()->shownRows().size() == c.rows; })) << c.text;
    calm();
    EXPECT_EQ(rows()->shownRows().size(), c.rows) << c.text;
    EXPECT_EQ(transient->form()->state().totalRecords, static_cast<std::int64_t>(c.rows)) << c.text;
    if (c.rows == 1) {
      grab("form_transient_filtered.png");
      EXPECT_EQ(nameAt(0), "Ana");
    }
    EXPECT_EQ(count(allPlayers), 10) << "nothing written by " << c.text;
    // Cleared: every player again, the filter gone.
    transient->page()->transientBody()->filters().state().clean();
    ASSERT_TRUE(until([&] { return rows()->shownRows().size() == 10; })) << c.text;
    EXPECT_EQ(transient->form()->state().dataView->filter, nullptr);
  }
  EXPECT_EQ(transientFormFilter({}), nullptr);
}

TEST_F(FormTransientViewTest, TheRouteShowsTheFormOverTheDataViewItIsGivenForTheTableInItsPath) {
  formView = view({playerName, goalsColumn, termColumn, clubName});
  platform::async::Loop::Scope scope(host.loop);
  DocumentRouteViews views;
  std::vector<Tsid> roots;
  views.formTransient = [&](ds::DataViewPtr dataView, Tsid root) -> Gtk::Widget* {
    roots.push_back(root);
    return Gtk::make_managed<FormTransient>(std::move(dataView), root, FormTransientDeps{});
  };
  auto builders = std::make_shared<DocumentRouteBuilders>(nullptr, views);
  platform::router::RouteState state;
  state.pathParameters = {{"rootTableId", players.toDecimal()}};
  state.extra = ds::DataViewPtr(formView);
  Gtk::Widget* shown = builders->buildFormTransient(state);
  auto* form = dynamic_cast<FormTransient*>(shown);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(roots, std::vector<Tsid>{players});
  window.set_default_size(1400, 1000);
  window.add(*form);
  window.show_all();
  ASSERT_TRUE(until([&] {
    return form->page() && form->page()->transientBody() && form->page()->transientBody()->rootRows() &&
           form->page()->transientBody()->rootRows()->shownRows().size() == 10;
  }));
  EXPECT_FALSE(form->form()->state().formId) << "nothing stored";
  EXPECT_EQ(form->form()->state().name, kTransientFormName);
  calm();
  delete form;
  calm();
}

TEST(FormTransientColumns, TheListAndTheFilterPanelTakeTheColumnsTheyCanShow) {
  using ds::DataSourceColumn;
  auto column = [](std::int64_t id, persistence::ColumnType type, bool active, bool system,
                   std::optional<std::int64_t> multiple = std::nullopt, bool coordinate = false) {
    ds::DataSourceColumnType t;
    t.columnType = type;
    if (coordinate) t.coordinate = ds::DataSourceColumnCoordinate{};
    return std::make_shared<const DataSourceColumn>(Tsid(id), Tsid(1), t, "c" + std::to_string(id), true, multiple,
                                                    system, active);
  };
  ds::PlainDataSourceTable table(
      Tsid(1), "T",
      {column(1, persistence::ColumnType::text, true, false), column(2, persistence::ColumnType::text, false, false),
       column(3, persistence::ColumnType::number, true, true),
       column(4, persistence::ColumnType::text, true, false, std::int64_t(3)),
       column(5, persistence::ColumnType::text, true, false, std::nullopt, true),
       column(6, persistence::ColumnType::number, true, false)});
  std::vector<std::int64_t> listed, offered;
  for (const auto& c : transientRootColumns(table)) listed.push_back(c->id.toLong());
  for (const auto& c : transientFilterColumns(table)) offered.push_back(c.id.toLong());
  EXPECT_EQ(listed, (std::vector<std::int64_t>{1, 4, 5, 6}));
  EXPECT_EQ(offered, (std::vector<std::int64_t>{1, 6}));
}

TEST(FormTransientWidths, ColumnsShareTheWidthButNoneIsNarrowerThan150) {
  struct Case {
    double available;
    std::size_t columns;
    int width;
  };
  const std::vector<Case> cases{
      {900, 3, 300}, {900, 4, 225}, {900, 7, 150}, {100, 1, 150}, {0, 2, 150}, {-40, 2, 150}, {500, 0, 150},
      {601, 2, 300},
  };
  for (const auto& c : cases)
    EXPECT_EQ(transientColumnWidth(c.available, c.columns), c.width) << c.available << "/" << c.columns;
}

TEST_F(FormTransientViewTest, ColumnsOfTheRootRowsAndOfRelatedTablesShareTheirWidth) {
  openTransient();
  platform::async::Loop::Scope scope(host.loop);
  std::vector<FormTableView*> tables;
  std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
    if (auto* t = dynamic_cast<FormTableView*>(&w)) tables.push_back(t);
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
      for (Gtk::Widget* child : c->get_children()) find(*child);
  };
  auto shares = [&] {
    tables.clear();
    find(*transient->page());
    if (tables.empty()) return false;
    for (auto* t : tables) {
      // The room: the area the tables are in, less the frames' margin on both sides.
      Gtk::Widget* area = t;
      while (area && !dynamic_cast<DataViewsArea*>(area)) area = area->get_parent();
      if (!area) return false;
      int x = 0, y = 0;
      t->translate_coordinates(*area, 0, 0, x, y);
      const int expected = transientColumnWidth(area->get_allocated_width() - 2 * x,
                                                static_cast<std::size_t>(t->columnCount()));
      for (int i = 0; i < t->columnCount(); ++i)
        if (t->columnLabel(i)->get_allocated_width() != expected) return false;
    }
    auto& grid = rows()->grid();
    const int expected = transientColumnWidth(grid.get_allocated_width() - platform::ui::DataGridStyle::kScrollBarWidth,
                                              grid.columns().size());
    for (const auto& c : grid.columns())
      if (static_cast<int>(c.width) != expected) return false;
    return true;
  };
  ASSERT_TRUE(until(shares));
  ASSERT_EQ(tables.size(), 2u) << "clubs and contracts";
  const int before = tables.front()->columnLabel(0)->get_allocated_width();
  EXPECT_GT(before, 150) << "one column takes the table's width";
  const double rootBefore = rows()->grid().columns().front().width;
  EXPECT_GT(rootBefore, 150.0);
  fpt::iterateFrames(window, 2);
  grab("form_transient_widths.png");

  // The splitter dragged to the left gives the entries' tables more room and the root rows less.
  auto& split = transient->page()->transientBody()->split();
  auto& handle = split.splitter();
  const double h = handle.get_allocated_height() / 2.0;
  fpt::drag(handle, 5, h, split, split.get_allocated_width() * 0.3, h);
  ASSERT_TRUE(until([&] { return split.ratio() < 0.45; }));
  ASSERT_TRUE(until([&] { return shares() && tables.front()->columnLabel(0)->get_allocated_width() > before; }));
  EXPECT_LT(rows()->grid().columns().front().width, rootBefore);
}

}  // namespace
}  // namespace veltra::document_manager
