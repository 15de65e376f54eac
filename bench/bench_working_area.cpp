// The tables of the working area stand on the data grid: a 1,000-row, five-column grid built in a window and drawn
// to its first frame, and the same grid scrolled page by page and drawn again, each beside the toolkit's own tree
// view over a list store holding the same texts, built, drawn and scrolled in the same run. Run under a display
// (xvfb-run).

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gtk/gtk.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/main.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit_bench_support.h"
#include "veltra/platform/ui/data_grid.h"

namespace {

namespace ui = veltra::platform::ui;

constexpr int kRows = 1000;
constexpr int kColumns = 5;
constexpr int kWidth = 600, kHeight = 400;

void toolkit() { veltra::bench::toolkit::start(); }

using veltra::bench::toolkit::settle;

// What a frame shows, drawn off screen once the layout is done.
void drawFrame(Gtk::Widget& widget) {
  // The layout, then the grid's own placing of rows after it learns its height, then the layout of what it placed.
  for (int pass = 0; pass < 2; ++pass) {
    settle();
    gtk_container_check_resize(GTK_CONTAINER(widget.gobj()));
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(GTK_WIDGET(widget.gobj()), cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

const std::vector<std::string>& texts() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> out;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) out.push_back("row " + std::to_string(r) + " col " + std::to_string(c));
    return out;
  }();
  return all;
}

std::unique_ptr<ui::DataGrid> makeGrid() {
  ui::DataGridStyle style;
  style.rowHeight = 28;
  style.headerHeight = 30;
  style.showVerticalScroll = true;
  auto grid = std::make_unique<ui::DataGrid>(
      [](std::size_t row, std::size_t column, Gtk::Widget* recycled) -> Gtk::Widget* {
        auto* label = dynamic_cast<Gtk::Label*>(recycled);
        if (!label) label = Gtk::make_managed<Gtk::Label>();
        label->set_text(texts()[row * kColumns + column]);
        return label;
      },
      [](std::size_t column) { return Gtk::make_managed<Gtk::Label>("Column " + std::to_string(column + 1)); }, style);
  std::vector<ui::DataGridColumn> columns;
  for (int c = 0; c < kColumns; ++c) columns.push_back({"c" + std::to_string(c), 110});
  grid->setColumns(columns);
  grid->setRowCount(kRows);
  return grid;
}

struct Columns : Gtk::TreeModelColumnRecord {
  Gtk::TreeModelColumn<Glib::ustring> text[kColumns];
  Columns() {
    for (auto& c : text) add(c);
  }
};

struct TreeTable {
  Columns columns;
  Glib::RefPtr<Gtk::ListStore> store = Gtk::ListStore::create(columns);
  Gtk::ScrolledWindow scrolled;
  Gtk::TreeView view;
  TreeTable() {
    for (int r = 0; r < kRows; ++r) {
      auto row = *store->append();
      for (int c = 0; c < kColumns; ++c) row[columns.text[c]] = texts()[static_cast<std::size_t>(r * kColumns + c)];
    }
    view.set_model(store);
    view.set_fixed_height_mode(false);
    for (int c = 0; c < kColumns; ++c) view.append_column("Column " + std::to_string(c + 1), columns.text[c]);
    scrolled.add(view);
  }
};

void BM_GridToFirstFrame(benchmark::State& state) {
  toolkit();
  for (auto _ : state) {
    Gtk::Window window;
    window.set_default_size(kWidth, kHeight);
    auto grid = makeGrid();
    window.add(*grid);
    window.show_all();
    drawFrame(window);
    benchmark::DoNotOptimize(grid->shownRows().size());
    window.remove();
    grid.reset();
    settle();
  }
}

void BM_TreeViewToFirstFrame_Reference(benchmark::State& state) {
  toolkit();
  for (auto _ : state) {
    Gtk::Window window;
    window.set_default_size(kWidth, kHeight);
    auto table = std::make_unique<TreeTable>();
    window.add(table->scrolled);
    window.show_all();
    drawFrame(window);
    window.remove();
    table.reset();
    settle();
  }
}

void BM_GridScrollPage(benchmark::State& state) {
  toolkit();
  Gtk::Window window;
  window.set_default_size(kWidth, kHeight);
  auto grid = makeGrid();
  window.add(*grid);
  window.show_all();
  drawFrame(window);
  const double page = kHeight - 30;
  double offset = 0;
  for (auto _ : state) {
    offset += page;
    if (offset > kRows * 28.0) offset = 0;
    grid->setScrollOffset(offset);
    drawFrame(window);
  }
  window.remove();
}

void BM_TreeViewScrollPage_Reference(benchmark::State& state) {
  toolkit();
  Gtk::Window window;
  window.set_default_size(kWidth, kHeight);
  TreeTable table;
  window.add(table.scrolled);
  window.show_all();
  drawFrame(window);
  auto adjustment = table.scrolled.get_vadjustment();
  double offset = 0;
  for (auto _ : state) {
    offset += adjustment->get_page_size();
    if (offset > adjustment->get_upper() - adjustment->get_page_size()) offset = 0;
    adjustment->set_value(offset);
    drawFrame(window);
  }
  window.remove();
}

BENCHMARK(BM_GridToFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeViewToFirstFrame_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridScrollPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeViewScrollPage_Reference)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
