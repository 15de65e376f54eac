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
// The record's own fields under `top`: its first data row.
FormDataRowView* transientDataRow(Gtk::Widget& top) {
  if (auto* row = dynamic_cast<FormDataRowView*>(&top)) return row;
  if (auto* container = dynamic_cast<Gtk::Container*>(&top)) {
    for (Gtk::Widget* child : container->get_children())
      if (auto* row = transientDataRow(*child)) return row;
  }
  return nullptr;
}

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
  void openTransient(int width = 1400, int height = 1000) {
    formView = view({playerName, goalsColumn, termColumn, clubName});
    platform::async::Loop::Scope scope(host.loop);
    FormTransientDeps deps;
    deps.back = [this] { ++backs; };
    deps.confirm = [this](Gtk::Widget&, core::ConfirmDialogOptions o) {
      leaveQuestions.push_back(o.title);
      return Future<std::optional<bool>>::value(leaveAnswer);
    };
    transient = std::make_unique<FormTransient>(formView, players, deps);
    window.set_default_size(width, height);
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
  std::vector<std::string> leaveQuestions;
  std::optional<bool> leaveAnswer;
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

// The way out while a record is written asks first: staying keeps the record being written, leaving goes.
TEST_F(FormTransientViewTest, TheWayOutWithARecordHalfWrittenAsksFirst) {
  openTransient();
  platform::async::Loop::Scope scope(host.loop);
  transient->form()->add<StartEditRecord>();
  ASSERT_TRUE(until([&] { return transient->form()->state().recordMode == RecordMode::edit; }));
  // Nothing typed yet: nothing to lose, nothing asked. Each click is waited on by what it ends in: the way out
  // runs through the form's container, which a loaded machine makes slower than a fixed pause.
  fpt::click(*transient->page()->header().backButton());
  ASSERT_TRUE(until([&] { return backs == 1; }));
  calm();
  EXPECT_TRUE(leaveQuestions.empty());
  EXPECT_EQ(backs, 1);
  FormDataRowView* row = nullptr;
  ASSERT_TRUE(until([&] {
    row = transientDataRow(*transient);
    return row && row->textField(0) && row->textField(0)->entry().get_editable();
  }));
  row->textField(0)->entry().set_text("Eva");
  row->textField(0)->entry().activate();
  ASSERT_TRUE(until([&] { return transient->form()->state().saveButtonEnabled; }));
  struct Case {
    const char* what;
    std::optional<bool> answer;
    int backs;
  };
  const std::vector<Case> cases{{"the user stays", false, 0}, {"the question dismissed", std::nullopt, 0},
                                {"the user leaves", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    leaveAnswer = c.answer;
    leaveQuestions.clear();
    backs = 0;
    ASSERT_NE(transient->page()->header().backButton(), nullptr);
    fpt::click(*transient->page()->header().backButton());
    ASSERT_TRUE(until([&] { return !leaveQuestions.empty() && backs == c.backs; }));
    calm();
    EXPECT_EQ(leaveQuestions, std::vector<std::string>{"Are you sure you want to leave?"});
    EXPECT_EQ(backs, c.backs);
    EXPECT_EQ(transient->form()->state().recordMode, RecordMode::edit);
    EXPECT_EQ(std::string(transientDataRow(*transient)->textField(0)->entry().get_text()), "Eva");
  }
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

// Where a widget lies in the window now.
Gdk::Rectangle transientBoxIn(Gtk::Widget& widget, Gtk::Widget& window) {
  int x = 0, y = 0;
  widget.translate_coordinates(window, 0, 0, x, y);
  return Gdk::Rectangle(x, y, widget.get_allocated_width(), widget.get_allocated_height());
}

TEST_F(FormTransientViewTest, TheRecordsActionsStayInViewWhileTheEntriesScrollToTheRelatedTables) {
  openTransient(1280, 720);
  platform::async::Loop::Scope scope(host.loop);
  FormPage* page = transient->page();
  transient->form()->add<StartEditRecord>();
  ASSERT_TRUE(until([&] { return page->header().saveButton() && page->header().cancelButton(); }));
  calm();
  const int windowHeight = window.get_allocated_height();
  ASSERT_LE(windowHeight, 720);
  // The page ends inside the window: nothing of it is reached by scrolling the whole screen.
  const auto sheet = transientBoxIn(page->sheet(), window);
  EXPECT_LE(sheet.get_y() + sheet.get_height(), windowHeight);

  // Down to the last related table, through the entries' own list.
  std::vector<FormTableView*> tables;
  std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
    if (auto* t = dynamic_cast<FormTableView*>(&w)) tables.push_back(t);
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
      for (Gtk::Widget* child : c->get_children()) find(*child);
  };
  find(page->dataViews());
  ASSERT_FALSE(tables.empty());
  auto adjustment = page->dataViews().scroller().get_vadjustment();
  ASSERT_TRUE(until([&] { return adjustment->get_upper() > adjustment->get_page_size(); }))
      << "the entries are taller than their room in a window this high";
  adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
  calm();
  const auto area = transientBoxIn(page->dataViews(), window);
  const auto last = transientBoxIn(*tables.back(), window);
  EXPECT_LT(last.get_y(), area.get_y() + area.get_height()) << "the last table scrolled into view";
  EXPECT_GT(last.get_y() + last.get_height(), area.get_y());
  grab("form_transient_scrolled.png");
  for (Gtk::Button* action : {page->header().saveButton(), page->header().cancelButton()}) {
    ASSERT_TRUE(action->get_mapped()) << action->get_label();
    const auto box = transientBoxIn(*action, window);
    EXPECT_GE(box.get_y(), 0) << action->get_name();
    EXPECT_LE(box.get_y() + box.get_height(), area.get_y()) << action->get_name() << ": above the scrolled entries";
  }
  transient->form()->add<CancelRecordWrite>();
  ASSERT_TRUE(until([&] { return transient->form()->state().recordMode == RecordMode::view; }));
}

TEST_F(FormTransientViewTest, TheFilterBarIsAsHighAsItsChipsWithNoEmptyBandAboveTheRows) {
  openTransient();
  platform::async::Loop::Scope scope(host.loop);
  auto* body = transient->page()->transientBody();
  auto& panel = body->filters();
  struct Case {
    std::vector<std::string> names;  // conditions on the player's name
  };
  const std::vector<Case> cases = {
      {{}},
      {{"Ana"}},
      {{"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"}},
  };
  for (const auto& c : cases) {
    panel.state().clean();
    for (const auto& name : c.names) filterNames(FilterOp::notEquals, name);
    ASSERT_TRUE(until([&] { return panel.chipButtons().size() == c.names.size(); })) << c.names.size();
    calm();
    fpt::iterateFrames(window, 2);
    calm();
    // The lowest of the controls and chips, and the top of the rows' own title, in the body.
    std::vector<Gtk::Widget*> controls{&panel.addButton()};
    if (panel.cleanButton().get_visible()) controls.push_back(&panel.cleanButton());
    for (auto* chip : panel.chipButtons()) controls.push_back(chip);
    int lowest = 0;
    for (auto* w : controls) {
      ASSERT_TRUE(w->get_mapped()) << c.names.size();
      const auto box = transientBoxIn(*w, *body);
      lowest = std::max(lowest, box.get_y() + box.get_height());
    }
    const auto panelBox = transientBoxIn(panel, *body);
    const auto rowsBox = transientBoxIn(*body->rootRows(), *body);
    if (!c.names.empty()) grab("form_transient_filter_bar_" + std::to_string(c.names.size()) + ".png");
    // Every chip shown whole while they fit under the panel's limit; below them only the body's own spacing.
    if (lowest - panelBox.get_y() <= ds::FiltersPanelView::kMaxHeight) {
      EXPECT_LE(lowest, panelBox.get_y() + panelBox.get_height()) << c.names.size() << " chips cut off";
      // The chips' own row spacing and the panel's frame, no more.
      EXPECT_LE(panelBox.get_y() + panelBox.get_height() - lowest, 12) << c.names.size() << " chips: empty band";
    } else {
      EXPECT_EQ(panel.get_allocated_height(), ds::FiltersPanelView::kMaxHeight) << c.names.size();
    }
    EXPECT_LE(rowsBox.get_y() - (panelBox.get_y() + panelBox.get_height()), 2 * 8 + 4) << c.names.size();
  }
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
