// A laid-out form's table of related rows with four columns, in a real window over a real encrypted file: columns
// picked up by their bodies or their headers' handles with real pointer events, the order the table stores and
// draws again, the label that still edits instead of dragging, and nothing at all while previewed; in an instance,
// the next record's rows go into the same columns.

#include "form_page_fixture.h"
#include "veltra/core/shared/theme/app_theme.h"

namespace veltra::document_manager {
namespace {

class FormColumnsViewTest : public FormPageViewTest {
 protected:
  FormColumnsViewTest() {
    moreColumns = {textColumn(contracts, "fee", persistence::DynamicColumnType::number), textColumn(contracts, "agent"),
                   textColumn(contracts, "length")};
  }
  FormTableView* table() { return tableViewOf(contracts); }
  // The headers' texts from left to right, as laid out.
  std::vector<std::string> drawnOrder() {
    auto* t = table();
    std::vector<std::pair<int, std::string>> placed;
    for (int i = 0; t && i < t->columnCount(); ++i) {
      int x = 0, y = 0;
      if (!t->header(i)->translate_coordinates(*t, 0, 0, x, y)) continue;
      placed.emplace_back(x, t->header(i)->get_text());
    }
    std::sort(placed.begin(), placed.end());
    std::vector<std::string> out;
    for (auto& [x, text] : placed) out.push_back(text);
    return out;
  }
  // The column ids by name, and the stored position of each name.
  Tsid idOf(const std::string& name) {
    for (const auto& c : table()->tableBloc()->state().columns)
      if (c->name == name) return c->id;
    return Tsid(0);
  }
  std::map<std::string, std::int64_t> positions(const core::OrderedMap<std::int64_t>& indexes,
                                                const std::vector<std::string>& names) {
    std::map<std::string, std::int64_t> out;
    for (const auto& name : names)
      if (const auto* at = indexes.find(idOf(name))) out[name] = *at;
    return out;
  }
  static std::map<std::string, std::int64_t> numbered(const std::vector<std::string>& names) {
    std::map<std::string, std::int64_t> out;
    for (std::size_t i = 0; i < names.size(); ++i) out[names[i]] = static_cast<std::int64_t>(i);
    return out;
  }
  // What the last store wrote for the contracts' columns.
  std::map<std::string, std::int64_t> lastStored(const std::vector<std::string>& names) {
    if (tableStored.empty()) return {};
    const auto* map = tableStored.back().columnsIndexes.find(contracts);
    return map ? positions(*map, names) : std::map<std::string, std::int64_t>{};
  }
  bool shows(const std::vector<std::string>& order) {
    return until([&] { return table() && table()->columnCount() == 4 && drawnOrder() == order; });
  }
};

TEST_F(FormColumnsViewTest, AColumnMovesByItsBodyOrHandleToTheStoredPlaceAndNotAtAllWhilePreviewed) {
  open(FormMode::formatting);
  show();
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_TRUE(until([&] { return table() && table()->columnCount() == 4 && table()->columnsList(); }));
  const auto cards = shownOrder();
  const auto a = drawnOrder();
  ASSERT_EQ(a.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(table()->columnHandle(i), nullptr) << i;
    EXPECT_TRUE(table()->columnHandle(i)->get_mapped()) << i;
  }
  grab("form_columns_before.png");

  // The first column taken by its body to the left half of the last: it becomes the third, and while it moves the
  // list draws a picture of it under the pointer.
  {
    auto* list = table()->columnsList();
    auto& body = *table()->column(0);
    int tx = 0, ty = 0;
    ASSERT_TRUE(table()->column(3)->translate_coordinates(body, 10, 20, tx, ty));
    fpt::PointerGesture gesture(body, 20, 20);
    gesture.moveTo(tx / 2.0, 22);
    gesture.moveTo(tx, ty);
    EXPECT_EQ(list->dragging(), 0);
    ASSERT_TRUE(list->dragImage());
    EXPECT_EQ(list->dragImage()->get_width(), list->entry(0)->get_allocated_width());
    gesture.release();
    EXPECT_FALSE(list->dragImage());
  }
  const std::vector<std::string> b{a[1], a[2], a[0], a[3]};
  ASSERT_TRUE(shows(b));
  EXPECT_EQ(positions(table()->tableBloc()->state().columnsIndexes, a), numbered(b));
  ASSERT_TRUE(until([&] { return !tableStored.empty(); }));
  EXPECT_EQ(lastStored(a), numbered(b));
  EXPECT_EQ(shownOrder(), cards) << "the table's own card stays where it was";
  EXPECT_TRUE(stored.empty()) << "no card was moved";

  // The last column taken by the handle in its header to the left half of the first: it becomes the first and
  // the others move one place on.
  const std::size_t writes = tableStored.size();
  fpt::drag(*table()->columnHandle(3), 4, 4, *table()->column(0), 10, 20);
  const std::vector<std::string> c{b[3], b[0], b[1], b[2]};
  ASSERT_TRUE(shows(c)) << ::testing::PrintToString(drawnOrder()) << " stored " << tableStored.size();
  ASSERT_TRUE(until([&] { return tableStored.size() == writes + 1; }));
  EXPECT_EQ(lastStored(a), numbered(c));
  calm();
  grab("form_columns_moved.png");

  // Pulled by its label, a column stays: the press edits the label instead.
  fpt::drag(*table()->columnLabel(0), 10, 10, *table()->column(3), 10, 20);
  calm();
  EXPECT_EQ(drawnOrder(), c);
  EXPECT_EQ(tableStored.size(), writes + 1);
  EXPECT_TRUE(table()->columnLabel(0)->editing());
  fpt::pressKey(window, GDK_KEY_Escape);
  ASSERT_TRUE(until([&] { return !table()->columnLabel(0)->editing(); }));

  // Previewed: no handles, and a body pulled moves nothing and stores nothing.
  inPreview(true);
  ASSERT_TRUE(until([&] { return area->state().isPreview && table() && table()->columnCount() == 4 &&
                                 !table()->columnHandle(0); }));
  calm();
  const auto indexes = table()->tableBloc()->state().columnsIndexes;
  fpt::drag(*table()->column(0), 20, 20, *table()->column(3), table()->column(3)->get_allocated_width() - 5, 20);
  calm();
  EXPECT_EQ(drawnOrder(), c);
  EXPECT_EQ(table()->columnsList()->dragging(), -1);
  EXPECT_EQ(tableStored.size(), writes + 1);
  EXPECT_EQ(positions(table()->tableBloc()->state().columnsIndexes, a), positions(indexes, a));
  grab("form_columns_preview.png");
}


// The root table's entries, laid out one below the other: one moves by the handle at the end of its label row to
// the place the table stores, a label still edits instead of dragging, and nothing moves while previewed.
TEST_F(FormColumnsViewTest, AnEntryOfTheRootTableMovesByItsHandleAndNotWhilePreviewed) {
  open(FormMode::formatting);
  show();
  platform::async::Loop::Scope scope(host.loop);
  auto row = [&]() -> FormDataRowView* {
    auto* frame = frameOf(players);
    if (!frame) return nullptr;
    for (Gtk::Widget* child : frame->body().get_children())
      if (auto* r = dynamic_cast<FormDataRowView*>(child)) return r;
    return nullptr;
  };
  // The labels' texts from top to bottom, as laid out.
  auto drawn = [&] {
    std::vector<std::pair<int, std::string>> placed;
    auto* r = row();
    for (int i = 0; r && i < r->entryCount(); ++i) {
      int x = 0, y = 0;
      if (!r->columnLabel(i)->translate_coordinates(*r, 0, 0, x, y)) continue;
      placed.emplace_back(y, r->columnLabel(i)->text());
    }
    std::sort(placed.begin(), placed.end());
    std::vector<std::string> out;
    for (auto& [y, text] : placed) out.push_back(text);
    return out;
  };
  auto handleOf = [&](int entry) -> Gtk::Widget* {
    auto* r = row();
    if (!r || !r->entriesList() || !r->entriesList()->entry(entry)) return nullptr;
    std::vector<Gtk::Widget*> pending{r->entriesList()->entry(entry)};
    while (!pending.empty()) {
      Gtk::Widget* w = pending.back();
      pending.pop_back();
      if (w->get_name().rfind("dm_entry_drag:", 0) == 0) return w;
      if (auto* c = dynamic_cast<Gtk::Container*>(w))
        for (Gtk::Widget* child : c->get_children()) pending.push_back(child);
    }
    return nullptr;
  };
  ASSERT_TRUE(until([&] { return row() && row()->entryCount() == 2 && handleOf(1) && handleOf(1)->get_mapped(); }));
  const auto a = drawn();
  ASSERT_EQ(a.size(), 2u);
  const std::size_t writes = tableStored.size();

  // The second entry taken by its handle above the first: it becomes the first, and the order is stored.
  fpt::drag(*handleOf(1), 4, 4, *row()->entriesList()->entry(0), 10, 2);
  const std::vector<std::string> b{a[1], a[0]};
  ASSERT_TRUE(until([&] { return row() && drawn() == b; })) << ::testing::PrintToString(drawn()) << " writes "
      << tableStored.size() - writes << " cards " << stored.size() << " indexes "
      << row()->tableBloc()->state().columnsIndexes.size() << " dragging " << row()->entriesList()->dragging();
  ASSERT_TRUE(until([&] { return tableStored.size() == writes + 1; }));
  const auto* stored = tableStored.back().columnsIndexes.find(players);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->size(), 2u);
  calm();
  grab("form_entries_moved.png");

  // Pulled by its label, an entry stays: the press edits the label instead.
  fpt::drag(*row()->columnLabel(0), 10, 10, *row()->entriesList()->entry(1), 10, 30);
  calm();
  EXPECT_EQ(drawn(), b);
  EXPECT_EQ(tableStored.size(), writes + 1);
  if (row()->columnLabel(0)->editing()) {
    fpt::pressKey(window, GDK_KEY_Escape);
    ASSERT_TRUE(until([&] { return !row()->columnLabel(0)->editing(); }));
  }

  // Previewed: no handles, and nothing moves.
  inPreview(true);
  ASSERT_TRUE(until([&] { return area->state().isPreview && row() && row()->entryCount() == 2 && !handleOf(0); }));
  calm();
  fpt::drag(*row()->entriesList()->entry(1), 10, 10, *row()->entriesList()->entry(0), 10, 2);
  calm();
  EXPECT_EQ(drawn(), b);
  EXPECT_EQ(tableStored.size(), writes + 1);
}

TEST_F(FormColumnsViewTest, TheColumnBeingDraggedAndTheOneBeforeItAreClosedOnTheRightUntilTheDrop) {
  open(FormMode::formatting);
  show();
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_TRUE(until([&] { return table() && table()->columnCount() == 4 && table()->columnsList(); }));
  calm();
  const auto order = drawnOrder();
  const std::uint32_t line = core::mainTheme().colorScheme.outlineVariant.value & 0xFFFFFF;
  // A column's first cell, which the column's body paints: its box there.
  struct CellBox {
    Gtk::Widget* body;
    int x, y, w, h;
  };
  auto cell = [&](int column) {
    auto* grid = table()->column(column);
    const auto at = grid->cellOrigin(0, 0).value_or(std::pair{0.0, 0.0});
    return CellBox{&grid->body(), static_cast<int>(at.first), static_cast<int>(at.second),
                   static_cast<int>(grid->widths().at(0)), static_cast<int>(grid->style().rowHeight)};
  };
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(table()->cellLook(0, i)) << i;
  // Whether each column's first cell is drawn closed on its right edge, read from the window's pixels: a line
  // there, unlike the cell's own fill just inside it (the dragged column is drawn faded, so its line is paler).
  auto closed = [&] {
    fpt::iterateFrames(window, 2);
    fpt::PngPixels pixels(grab("form_columns_drag_borders.png"));
    std::vector<bool> out;
    for (int i = 0; i < 4; ++i) {
      int wx = 0, wy = 0, ix = 0, iy = 0;
      const CellBox box = cell(i);
      const int w = box.w, h = box.h / 2;
      box.body->translate_coordinates(window, box.x + w - 1, box.y + h, wx, wy);
      box.body->translate_coordinates(window, box.x + w - 4, box.y + h, ix, iy);
      const bool drawn = pixels.at(wx, wy) != pixels.at(ix, iy);
      EXPECT_TRUE(!drawn || pixels.at(wx, wy) == line || box.body->get_opacity() < 1.0 ||
                  table()->columnsList()->dragging() == i)
          << "column " << i << "'s right edge drawn in another colour than the outline";
      out.push_back(drawn);
    }
    return out;
  };
  auto flags = [&] {
    std::vector<bool> out;
    for (int i = 0; i < 4; ++i) out.push_back(table()->cellLook(0, i).value_or(FormTableCellLook{}).rightBorder);
    return out;
  };
  // At rest only the last column, with no delete column after it, is closed.
  const std::vector<bool> rest{false, false, false, true};
  EXPECT_EQ(flags(), rest);
  EXPECT_EQ(closed(), rest);

  // Column 2 picked up by its body and held below the table, where its picture covers no cell.
  auto& body = *table()->column(2);
  const double below = table()->columnsList()->entry(2)->get_allocated_height() + 20;
  fpt::PointerGesture gesture(body, 20, 10);
  gesture.moveTo(20, below / 2);
  gesture.moveTo(20, below);
  ASSERT_EQ(table()->columnsList()->dragging(), 2);
  const std::vector<bool> dragging{false, true, true, true};
  EXPECT_EQ(closed(), dragging);
  EXPECT_EQ(flags(), dragging);
  grab("form_columns_dragging.png");

  // Let go where it was: the order stays and so do the borders of a table at rest.
  gesture.release();
  calm();
  EXPECT_EQ(table()->columnsList()->dragging(), -1);
  EXPECT_EQ(drawnOrder(), order);
  EXPECT_EQ(flags(), rest);
  EXPECT_EQ(closed(), rest);
}


// The terms the table shows in its rows on screen, sorted.
std::vector<std::string> shownTerms(FormTableView& table) {
  std::vector<std::string> out;
  platform::ui::DataGrid* grid = nullptr;
  for (int i = 0; i < table.columnCount(); ++i)
    if (std::string(table.header(i)->get_text()) == "term") grid = table.column(i);
  for (std::size_t r = 0; grid && r < grid->rowCount(); ++r)
    if (const auto text = grid->paintedText(r, 0)) out.push_back(*text);
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(FormColumnsViewTest, TheNextRecordsRowsGoIntoTheSameColumnsOverItsOwnContainer) {
  const Tsid bea = player("Bea", club("SC"), 5);
  contract(bea, "2026a");
  contract(bea, "2026b");
  open(FormMode::presentation);
  show();
  platform::async::Loop::Scope scope(host.loop);
  auto rowsShown = [&] { return table() && table()->column(0) ? table()->column(0)->rowCount() : 0u; };
  ASSERT_TRUE(until([&] { return rowsShown() > 0; }));
  FormTableView* view = table();
  const int columns = view->columnCount();
  std::vector<platform::ui::DataGrid*> grids;
  for (int i = 0; i < columns; ++i) grids.push_back(view->column(i));
  const auto firstBloc = view->tableBloc();
  const std::size_t first = rowsShown();
  const std::size_t other = first == 1 ? 2 : 1;

  // Next record, then back: each time the same view and columns over the record's own container and rows.
  for (const auto& [step, rows, terms] :
       std::vector<std::tuple<NavigationOperation, std::size_t, std::vector<std::string>>>{
           {NavigationOperation::next, other, other == 2 ? std::vector<std::string>{"2026a", "2026b"}
                                                         : std::vector<std::string>{"2025"}},
           {NavigationOperation::previous, first, first == 2 ? std::vector<std::string>{"2026a", "2026b"}
                                                             : std::vector<std::string>{"2025"}}}) {
    const auto before = table()->tableBloc();
    form->add<NavigateToFormRecord>(step);
    ASSERT_TRUE(until([&] { return table() && table()->tableBloc() != before && rowsShown() == rows; })) << rows;
    calm();
    EXPECT_EQ(table(), view);
    ASSERT_EQ(table()->columnCount(), columns);
    for (int i = 0; i < columns; ++i) EXPECT_EQ(table()->column(i), grids[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(shownTerms(*table()), terms);
  }
  EXPECT_NE(table()->tableBloc(), firstBloc) << "every record has a container of its own";
  grab("form_columns_next_record.png");
}

}  // namespace
}  // namespace veltra::document_manager
