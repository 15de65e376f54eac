// The record selection dialog over a data view of user-defined tables in a real encrypted file: the initial rows
// come first and ticked, pointer clicks and the select-all box change the ticks, a row written elsewhere shows its
// new value while the dialog is open, a condition narrows the rows, and Enter answers the choice, Escape nothing.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/listbox.h>
#include <gtkmm/popover.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>
#include <gdkmm/pixbuf.h>

#include "data_view_fixture.h"
#include "veltra/document_manager/document/record_selection_dialog.h"
#include "veltra/persistence/data_sources/filters/filter_value.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/testing/menu_style_checks.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace rst = platform::ui::testing;
namespace rsf = dynamic_database_manager::test_support;
namespace cds = persistence::data_sources;
using persistence::DynamicValue;
using platform::async::Future;
using platform::tsid::Tsid;

Future<rsd::Rows> recordRowsOf(std::shared_ptr<cds::DataView> view, cds::FilterExpressionPtr filter) {
  auto pending = view->fetchTabularRows(std::move(filter));
  auto rows = co_await pending;
  co_return rsd::Rows(rows.begin(), rows.end());
}

class RecordSelectionDialogViewTest : public rsf::DataViewTest {
 protected:
  static void SetUpTestSuite() { rst::initToolkit(); }

  void prepare() {
    const Tsid benfica = club("Benfica");
    ana = player("Ana", benfica, 3);
    rui = player("Rui", benfica, 5);
    eva = player("Eva", benfica, 7);
    v = view({playerName, goalsColumn});
    {
      platform::async::Loop::Scope scope(host.loop);
      source->watch();
    }
    rows = recordRows();
    ASSERT_EQ(rows.size(), 3u);
    columns = shownRecordColumns(v->columns());
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (columns[i]->id == playerName) nameAt = i;
      if (columns[i]->id == goalsColumn) goalsAt = i;
    }
    ASSERT_NE(nameAt, goalsAt);
    parent.set_default_size(1280, 900);
    parent.show_all();
    rst::iterateFrames(parent, 2);
  }
  void TearDown() override {
    rst::drain();
    settle();
    DataViewTest::TearDown();
  }
  rsd::Rows recordRows(cds::FilterExpressionPtr filter = nullptr) {
    return run([&] { return recordRowsOf(v, filter); });
  }
  rsd::RowPtr rowNamed(const std::string& name) {
    for (auto& r : rows)
      if (recordCellDisplay(*columns[nameAt], cellOfColumn(*r, playerName), std::nullopt).text == name) return r;
    return nullptr;
  }
  RecordSelectionDialogOptions options(bool single, rsd::Rows initial) {
    RecordSelectionDialogOptions o;
    o.title = "Choose";
    o.subtitle = v->name;
    o.columns = v->columns();
    o.singleSelection = single;
    o.initialSelection = std::move(initial);
    o.filterExpressionBuilder = v->getFilterExpressionBuilder();
    auto dataView = v;
    o.fetchRows = [dataView](cds::FilterExpressionPtr filter) { return recordRowsOf(dataView, std::move(filter)); };
    o.dataViewEvents = v->watch();
    return o;
  }
  // What the screen shows of the window (the table's header has a window of its own, which drawing the widget
  // leaves out).
  static std::string grab(Gtk::Widget& widget, const std::string& name) {
    auto win = widget.get_window();
    auto pixels = Gdk::Pixbuf::create(win, 0, 0, win->get_width(), win->get_height());
    const std::string path = ::testing::TempDir() + name;
    pixels->save(path, "png");
    return path;
  }
  bool until(rst::Condition done) { return rst::iterateWithUntil([this] { return host.loop.runOnce(); }, done); }
  bool loaded(RecordSelectionDialog& d) {
    return until([&] { return d.rowsState().kind == RecordRowsState::Kind::loaded && d.bodyMessage().empty(); });
  }
  std::vector<std::string> shownNames(RecordSelectionDialog& d) {
    std::vector<std::string> out;
    for (std::size_t r = 0; r < d.shownRows().size(); ++r) out.push_back(d.cellText(r, nameAt));
    return out;
  }
  std::size_t shownAt(RecordSelectionDialog& d, const std::string& name) {
    auto names = shownNames(d);
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  }
  // A press of the pointer in the middle of the row's name cell.
  void clickRow(RecordSelectionDialog& d, std::size_t row) {
    auto& tree = d.table();
    Gdk::Rectangle area;
    tree.get_cell_area(Gtk::TreeModel::Path(std::to_string(row)), *tree.get_column(static_cast<int>(nameAt) + 1), area);
    int x = 0, y = 0;
    tree.convert_bin_window_to_widget_coords(area.get_x() + area.get_width() / 2, area.get_y() + area.get_height() / 2, x, y);
    rst::click(tree, x, y);
    until([] { return false; }, 60);
  }
  bool until(rst::Condition done, int ms) {
    return rst::iterateWithUntil([this] { return host.loop.runOnce(); }, done, ms);
  }
  std::vector<std::string> namesOfRows(const rsd::Rows& chosen) {
    std::vector<std::string> out;
    for (const auto& r : chosen) out.push_back(recordCellDisplay(*columns[nameAt], cellOfColumn(*r, playerName), std::nullopt).text);
    std::sort(out.begin(), out.end());
    return out;
  }

  Tsid ana, rui, eva;
  dynamic_database_manager::DynamicTableDataViewPtr v;
  rsd::Rows rows;
  std::vector<cds::DataSourceColumnPtr> columns;
  std::size_t nameAt = 0, goalsAt = 0;
  Gtk::Window parent;
};

TEST_F(RecordSelectionDialogViewTest, ChoicesFiltersAndARowChangedElsewhereThenEnterAnswersTheChoice) {
  prepare();
  platform::async::Loop::Scope scope(host.loop);
  auto& dialog = RecordSelectionDialog::open(parent, options(false, {rowNamed("Rui")}));
  auto result = dialog.result();
  ASSERT_TRUE(loaded(dialog));
  rst::activate(static_cast<Gtk::Window&>(dialog.window()));
  ASSERT_TRUE(rst::iterateFrames(dialog.window(), 3));

  grab(dialog.window(), "record_selection_opened.png");
  // The initial row first and ticked, the others in the fetched order.
  EXPECT_EQ(shownNames(dialog), (std::vector<std::string>{"Rui", "Ana", "Eva"}));
  EXPECT_TRUE(dialog.rowTicked(0));
  EXPECT_FALSE(dialog.rowTicked(1));
  EXPECT_EQ(dialog.cellText(0, goalsAt), "5");
  // The header row stands as high as a row of the table.
  for (auto* column : dialog.table().get_columns()) {
    ASSERT_NE(column->get_button(), nullptr);
    EXPECT_GE(column->get_button()->get_allocated_height(), 56) << column->get_title();
  }
  ASSERT_NE(dialog.selectAllBox(), nullptr);
  // One of three rows selected: the box shows only that not all are, no undecided dash.
  EXPECT_FALSE(dialog.selectAllBox()->get_active());
  EXPECT_FALSE(dialog.selectAllBox()->get_inconsistent());
  EXPECT_FALSE(dialog.badge().has_value());
  EXPECT_FALSE(dialog.filtersPanelShown());

  // Pointer clicks tick and untick rows.
  clickRow(dialog, 1);
  EXPECT_TRUE(dialog.rowTicked(1));
  EXPECT_EQ(namesOfRows(dialog.selection().selected()), (std::vector<std::string>{"Ana", "Rui"}));
  clickRow(dialog, 0);
  EXPECT_FALSE(dialog.rowTicked(0));
  EXPECT_EQ(namesOfRows(dialog.selection().selected()), (std::vector<std::string>{"Ana"}));

  // The header box selects every loaded row, then none.
  dialog.toggleSelectAll();
  EXPECT_EQ(dialog.selection().selected().size(), 3u);
  EXPECT_TRUE(dialog.selectAllBox()->get_active());
  for (std::size_t r = 0; r < 3; ++r) EXPECT_TRUE(dialog.rowTicked(r)) << r;
  dialog.toggleSelectAll();
  EXPECT_TRUE(dialog.selection().selected().empty());
  EXPECT_FALSE(dialog.selectAllBox()->get_active());
  EXPECT_FALSE(dialog.selectAllBox()->get_inconsistent());
  clickRow(dialog, shownAt(dialog, "Eva"));

  // Another write of Eva's goals reaches the open dialog.
  persistence::DynamicTableValues t;
  t[players] = {{idColumnOf(players), DynamicValue(eva)}, {goalsColumn, DynamicValue(std::int64_t(9))}};
  persistence::JoinMetadata alone{{}, {players}};
  run([&] { return rowOperations->updateRow(persistence::DynamicTableRow(t), alone); });
  ASSERT_TRUE(until([&] { return shownAt(dialog, "Eva") < 3 && dialog.cellText(shownAt(dialog, "Eva"), goalsAt) == "9"; }));
  EXPECT_TRUE(dialog.rowTicked(shownAt(dialog, "Eva")));

  // "Filters" opens a document menu: the document menus' fill, 16 above and below its columns, none at the sides.
  core::installTheme(gdk_screen_get_default());
  rst::click(dialog.filtersButton());
  Gtk::Popover* filterMenu = dialog.filtersButton().get_popover();
  ASSERT_NE(filterMenu, nullptr);
  auto* offered = dynamic_cast<Gtk::ListBox*>(filterMenu->get_child());
  ASSERT_NE(offered, nullptr);
  ASSERT_TRUE(until([&] {
    auto* first = offered->get_row_at_index(0);
    return filterMenu->get_mapped() && first && first->get_allocated_height() > 1;
  }));
  core::testing::expectMenuStyle(*filterMenu, *offered->get_row_at_index(0), core::documentMenuStyle(core::ThemeContext()),
                                 "dm-record-selection-filters");
  filterMenu->popdown();
  ASSERT_TRUE(until([&] { return !filterMenu->get_mapped(); }));

  // A condition on goals narrows the rows; the header toggle takes it away again.
  auto builder = v->getFilterExpressionBuilder();
  auto above4 = builder->greaterThan(goalsColumn, cds::LiteralFilterValue::fromObject(cds::FilterRawValue(std::int64_t(4))));
  dialog.setConditions({above4});
  ASSERT_TRUE(until([&] { return dialog.rowsState().kind == RecordRowsState::Kind::loaded && dialog.shownRows().size() == 2; }));
  EXPECT_EQ(shownNames(dialog), (std::vector<std::string>{"Eva", "Rui"}));
  EXPECT_EQ(dialog.badge(), 1);
  EXPECT_TRUE(dialog.columnFilterActive(goalsAt));
  EXPECT_FALSE(dialog.columnFilterActive(nameAt));
  EXPECT_TRUE(dialog.filtersPanelShown());
  ASSERT_TRUE(rst::iterateFrames(dialog.window(), 3));
  const std::string shot = grab(dialog.window(), "record_selection_filtered.png");
  EXPECT_GT(rst::imageStats(shot).distinctColours, 8);

  dialog.toggleColumnFilter(goalsAt);
  ASSERT_TRUE(until([&] { return dialog.rowsState().kind == RecordRowsState::Kind::loaded && dialog.shownRows().size() == 3; }));
  EXPECT_FALSE(dialog.badge().has_value());
  EXPECT_FALSE(dialog.columnFilterActive(goalsAt));

  // Enter applies.
  rst::pressKey(static_cast<Gtk::Window&>(dialog.window()), GDK_KEY_Return);
  ASSERT_TRUE(until([&] { return result.isCompleted(); }));
  auto answer = result.result();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(namesOfRows(*answer), (std::vector<std::string>{"Eva"}));
}

TEST_F(RecordSelectionDialogViewTest, OneRowAtATimeWithRadiosEscapeOrATapOutsideAnswersNothingAndEnterTheRow) {
  prepare();
  platform::async::Loop::Scope scope(host.loop);
  for (const std::string way : {"Escape", "a tap outside", "a tap inside"}) {
    auto& dialog = RecordSelectionDialog::open(parent, options(true, {rowNamed("Ana")}));
    auto result = dialog.result();
    ASSERT_TRUE(loaded(dialog)) << way;
    rst::activate(static_cast<Gtk::Window&>(dialog.window()));
    EXPECT_EQ(dialog.selectAllBox(), nullptr);
    EXPECT_EQ(shownNames(dialog).front(), "Ana");
    clickRow(dialog, shownAt(dialog, "Eva"));
    EXPECT_EQ(namesOfRows(dialog.selection().selected()), (std::vector<std::string>{"Eva"}));
    EXPECT_FALSE(dialog.rowTicked(shownAt(dialog, "Ana")));
    if (way == "Escape") {
      rst::pressKey(static_cast<Gtk::Window&>(dialog.window()), GDK_KEY_Escape);
    } else if (way == "a tap outside") {
      rst::pressToplevel(parent);
    } else {
      // A press on the dialog's own window keeps it open with the choice made.
      rst::pressToplevel(dialog.window());
      rst::drain();
      EXPECT_FALSE(result.isCompleted()) << way;
      EXPECT_EQ(namesOfRows(dialog.selection().selected()), (std::vector<std::string>{"Eva"})) << way;
      rst::click(dialog.cancelButton());
    }
    ASSERT_TRUE(until([&] { return result.isCompleted(); })) << way;
    EXPECT_FALSE(result.result().has_value()) << way;
    rst::drain();
  }

  // The typed entry the free-document working area uses: the chosen row comes back as the caller's row type.
  std::function<Future<std::vector<cds::DataViewTabularRowPtr>>(cds::FilterExpressionPtr)> fetch =
      [dataView = v](cds::FilterExpressionPtr filter) { return dataView->fetchTabularRows(std::move(filter)); };
  auto typed = RecordSelectionDialog::show<cds::DataViewTabularRow>(
      parent, "Choose", v->name, v->columns(), {}, v->getFilterExpressionBuilder(), fetch, v->watch());
  Gtk::Window* shown = nullptr;
  ASSERT_TRUE(until([&] {
    for (auto* w : Gtk::Window::list_toplevels())
      if (w->get_visible() && w->get_style_context()->has_class("record-selection-dialog")) shown = w;
    return shown != nullptr;
  }));
  auto* tree = dynamic_cast<Gtk::TreeView*>(shown->get_focus());
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(until([&] { return tree->get_model() && tree->get_model()->children().size() == 3; }));
  rst::activate(*shown);
  rst::pressKey(*shown, GDK_KEY_Down);
  rst::pressKey(*shown, GDK_KEY_space);
  rst::pressKey(*shown, GDK_KEY_Return);
  ASSERT_TRUE(until([&] { return typed.isCompleted(); }));
  auto chosen = typed.result();
  ASSERT_TRUE(chosen.has_value());
  ASSERT_EQ(chosen->size(), 1u);
  EXPECT_FALSE(chosen->front()->rowId().empty());
}

TEST_F(RecordSelectionDialogViewTest, AFailingFetchAndNoRowsShowTheirMessagesAndCancelAnswersNothing) {
  prepare();
  platform::async::Loop::Scope scope(host.loop);
  struct Case {
    const char* what;
    std::function<Future<rsd::Rows>(cds::FilterExpressionPtr)> fetch;
    std::string message;
  };
  const std::vector<Case> cases{
      {"failing", [](cds::FilterExpressionPtr) { return Future<rsd::Rows>::failWith(std::runtime_error("disk gone")); },
       "Error: disk gone"},
      {"empty", [](cds::FilterExpressionPtr) { return Future<rsd::Rows>::value({}); }, "No data"},
  };
  for (const auto& c : cases) {
    auto o = options(false, {});
    o.fetchRows = c.fetch;
    auto& dialog = RecordSelectionDialog::open(parent, std::move(o));
    auto result = dialog.result();
    ASSERT_TRUE(until([&] { return !dialog.bodyMessage().empty(); })) << c.what;
    EXPECT_EQ(dialog.bodyMessage(), c.message) << c.what;
    rst::click(dialog.cancelButton());
    ASSERT_TRUE(until([&] { return result.isCompleted(); })) << c.what;
    EXPECT_FALSE(result.result().has_value()) << c.what;
    rst::drain();
  }
}

}  // namespace
}  // namespace veltra::document_manager
