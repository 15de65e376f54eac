// The working area's canvas and the data grid its tables stand on, each beside a reference measured in the same
// run. ratio = reference time / our time (1: as fast). Run under a display (xvfb-run).
// (1) A 1,000-row, five-column grid built in a window and drawn to its first frame, and the same grid scrolled page
//     by page and drawn again, beside the toolkit's own tree view over a list store holding the same texts.
// (2) An A4 page of 200 elements (190 boxes, every fifth a coloured shape without text and the others text boxes,
//     and 10 tables of 3 x 4 cells) on the page canvas, its capture frame drawn off screen at scale 1 and 3, beside
//     a bare Cairo and Pango loop drawing the same fills, borders, frames and texts at the same places on a surface
//     of the same size and scale, laying out every text each time (ratio) and keeping each text's layout between
//     drawings as the canvas's views keep theirs (kept_ratio).
// (3) 500 drag moves of one text box through the canvas's own gesture (the editor's defaults: grid and guidelines
//     on), each move's throttled redraw run and the frame it asks for painted on the window (dirty_px: how much of
//     it), beside a bare loop drawing the box's old and new place, with the boxes and texts there, into a buffer of
//     that region's size. DragMovesFloor: the same bare drawing through the toolkit, a plain drawing area of a
//     window painting each move's region as the window paints the canvas's frames, beside the same bare loop: the
//     toolkit's own share of a move, which no canvas can shed.
// (4) A 1,000-row table bound to a data view of an encrypted file, from the view's opening through the table built
//     from its rows, the instance's editor showing it and the canvas built in a window, to its first frame painted
//     in that window, beside the floor, the like-for-like reference this row is judged by: the same view opened and
//     its rows read, then a bare window of the same size whose one drawing area paints what the table shows in its
//     first frame, to that window's first frame (floor_ratio = floor / ours). The fetch alone (ratio) and
//     fetch_floor_ratio (fetch / floor) only tell how much of either side is the fetch: no goal, as no table can be
//     shown without a window.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gtk/gtk.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/main.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treeview.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/fixed.h>
#include <gtkmm/layout.h>
#include <gtkmm/window.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ddm_view_bench_support.h"
#include "veltra/artifacts_references/references.h"
#include "veltra/document_manager/free_document/repository/free_document_repository.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/free_document/utils/reconstruct_table.h"
#include "veltra/document_manager/free_document/working_area/table_view.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"
#include "veltra/platform/locator/locator.h"
#include "toolkit_bench_support.h"
#include "veltra/document_manager/document_service/document_service.h"
#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/free_document/working_area/scrollable_area.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/ui/frame_clock.h"
#include "veltra/platform/ui/data_grid.h"

namespace {

namespace ui = veltra::platform::ui;

constexpr int kRows = 1000;
constexpr int kColumns = 5;
constexpr int kWidth = 600, kHeight = 400;

void toolkit() { veltra::bench::toolkit::start(); }

using veltra::bench::toolkit::settle;

// What a frame shows, drawn off screen once the layout is done.
void drawWindow(Gtk::Widget& widget, int width, int height) {
  // The layout, then the grid's own placing of rows after it learns its height, then the layout of what it placed.
  for (int pass = 0; pass < 2; ++pass) {
    settle();
    gtk_container_check_resize(GTK_CONTAINER(widget.gobj()));
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(GTK_WIDGET(widget.gobj()), cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

void drawFrame(Gtk::Widget& widget) { drawWindow(widget, kWidth, kHeight); }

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

// ---- The page canvas ----

namespace dm = veltra::document_manager;
namespace wa = veltra::document_manager::working_area;
namespace async = veltra::platform::async;
using dm::Point;
using veltra::platform::tsid::Tsid;
using dm::Rect;
using veltra::core::Color;

constexpr std::int64_t kPageDoc = 4300, kPageRoot = 4301;
constexpr int kBoxes = 190, kTables = 10, kTableRows = 4, kTableColumns = 3;
constexpr double kColumnWidth = 80, kTableRowHeight = 24;
constexpr int kDragMoves = 500;

// What the page holds, as the bare loop draws it: boxes with a fill, a border and a text; tables as a frame of cells.
struct PlannedBox {
  Rect rect;
  Color fill;
  Color border;
  double borderWidth = 1;
  std::string text;
};
struct PlannedTable {
  Rect rect;
  std::vector<std::string> texts;  // row by row
};
struct PagePlan {
  std::vector<PlannedBox> boxes;
  std::vector<PlannedTable> tables;
};

const PagePlan& pagePlan() {
  static const PagePlan plan = [] {
    PagePlan p;
    // Three tables a row at the top, then the small boxes ten a row.
    for (int t = 0; t < kTables; ++t) {
      PlannedTable table;
      table.rect = Rect::fromLTWH(30 + (t % 3) * 250.0, 30 + (t / 3) * 120.0, kColumnWidth * kTableColumns,
                                  kTableRowHeight * kTableRows);
      for (int r = 0; r < kTableRows; ++r)
        for (int c = 0; c < kTableColumns; ++c)
          table.texts.push_back("T" + std::to_string(t + 1) + " r" + std::to_string(r + 1) + " c" + std::to_string(c + 1));
      p.tables.push_back(std::move(table));
    }
    for (int k = 0; k < kBoxes; ++k) {
      PlannedBox box;
      box.rect = Rect::fromLTWH(22 + (k % 10) * 76.0, 520 + (k / 10) * 31.0, 70, 26);
      if (k % 5 == 4) {
        box.fill = Color(0xFF000000u | (0x204080u + static_cast<std::uint32_t>(k) * 0x030507u));
        box.border = Color(0xFF1E64B4);
        box.borderWidth = 2;
      } else {
        box.fill = Color(0xFFFFFFFF);
        box.border = Color(0xFF000000);
        box.text = "Drill " + std::to_string(k + 1);
      }
      p.boxes.push_back(std::move(box));
    }
    return p;
  }();
  return plan;
}

struct EditorShow final : dm::TemplateFormatEvent {
  explicit EditorShow(dm::TemplateFormatState s) : state(std::move(s)) {}
  dm::TemplateFormatState state;
  std::string name() const override { return "EditorShow"; }
};

// An editor that shows the state it is given: the canvas reads nothing else of it, and a drag's one UpdateRect
// arrives at the end of a gesture, which these benchmarks never end.
class ShownEditor : public dm::TemplateFormatBloc {
 public:
  ShownEditor()
      : TemplateFormatBloc({}, {}, Tsid(kPageDoc), {.documentService = std::make_shared<dm::DocumentService>()}) {
    onSync<EditorShow>([](const EditorShow& e, dm::TemplateFormatEmitter& emit) { emit(e.state); });
  }
};

Tsid boxId(std::size_t k) { return Tsid(static_cast<std::int64_t>(10000 + k)); }
Tsid tableId(std::size_t t) { return Tsid(static_cast<std::int64_t>(20000 + t)); }

// The plan as the editor's model: an A4 template of one page.
std::shared_ptr<const dm::FormatBlocModel> pageModel() {
  const PagePlan& plan = pagePlan();
  dm::FreeDocument d;
  d.id = Tsid(kPageDoc);
  d.ownerId = Tsid(3);
  d.name = "Session plan";
  d.format = veltra::persistence::FormatType::a4;
  d.width = 210;
  d.height = 297;
  d.units = veltra::persistence::Units::mm;
  d.rootContainerId = Tsid(kPageRoot);
  d.pagesPortrait = {true};
  d.pagesStructure = {veltra::persistence::StructureValue::fixed};
  d = d.updateLogicalPixelsSize();
  dm::TopLevelElements top;
  dm::NestedElements nested;
  std::vector<Tsid> order;
  for (std::size_t t = 0; t < plan.tables.size(); ++t) {
    dm::TableElement table;
    table.id = tableId(t);
    table.containerId = Tsid(kPageRoot);
    table.configs = dm::GeneralConfigs::table(false);
    for (int c = 0; c < kTableColumns; ++c) {
      table.columns.push_back(Tsid(static_cast<std::int64_t>(30000 + t * 10 + c)));
      table.headersWidths.emplace_back(table.columns.back(), kColumnWidth);
    }
    for (int r = 0; r < kTableRows; ++r) {
      dm::TableElementRow row;
      for (int c = 0; c < kTableColumns; ++c) {
        const Tsid id(static_cast<std::int64_t>(40000 + t * 100 + r * 10 + c));
        row.cells.push_back({id, table.columns[static_cast<std::size_t>(c)], std::nullopt, std::nullopt});
        dm::Shared<dm::CellElement> cell(dm::CellElement::init(
            {.containerId = Tsid(kPageRoot),
             .id = id,
             .configs = dm::GeneralConfigs::tableCells(false, plan.tables[t].texts[static_cast<std::size_t>(r * kTableColumns + c)])}));
        table.cellMap.put(id, cell);
        nested.put(id, cell);
      }
      table.rows.push_back(std::move(row));
    }
    table.listing = dm::TableListing::manual;
    table.rect = plan.tables[t].rect;
    top.put(table.id, dm::Shared<dm::TemplateElement>(std::make_shared<const dm::TableElement>(std::move(table))));
    order.push_back(tableId(t));
  }
  for (std::size_t k = 0; k < plan.boxes.size(); ++k) {
    const PlannedBox& box = plan.boxes[k];
    auto configs = dm::GeneralConfigs::make(dm::quillInitialConfigs(box.text), dm::BorderSide::solid(box.border, box.borderWidth),
                                            dm::BorderRadius::zero(), box.fill, dm::VerticalAlignment::center, false);
    auto cell = dm::CellElement::init(
        {.containerId = Tsid(kPageRoot), .id = boxId(k), .rect = box.rect, .configs = configs, .pageIndex = 0});
    top.put(cell.id, dm::Shared<dm::TemplateElement>(std::make_shared<const dm::CellElement>(std::move(cell))));
    order.push_back(boxId(k));
  }
  dm::ElementContainer root;
  root.id = Tsid(kPageRoot);
  dm::OrderedMap<dm::ElementContainer> containers;
  containers.put(root.id, root);
  return std::make_shared<const dm::FormatBlocModel>(
      dm::FormatBlocModel::withMigration(std::move(nested), containers, {}, order, root.id, d, std::move(top)));
}

// The canvas in a window over an editor showing the page; its redraws wait on a clock the benchmark moves.
struct ToolkitStarted {
  ToolkitStarted() { toolkit(); }
};

struct PageCanvas {
  ToolkitStarted started;
  async::Loop loop;
  std::shared_ptr<veltra::platform::ui::FakeFrameClock> clock = std::make_shared<veltra::platform::ui::FakeFrameClock>();
  std::unique_ptr<ShownEditor> editor;
  std::unique_ptr<wa::ScrollableArea> area;
  Gtk::Window window;

  PageCanvas() {
    loop.attach();
    async::Loop::Scope scope(loop);
    editor = std::make_unique<ShownEditor>();
    editor->add<EditorShow>(dm::TemplateFormatState::formatting(pageModel()));
    loop.runUntil([&] { return editor->state().isFormatting(); }, std::chrono::seconds(10));
    area = std::make_unique<wa::ScrollableArea>(*editor, wa::ScrollableArea::Options{.clock = clock});
    window.set_default_size(1000, 1200);
    window.add(*area);
    window.show_all();
    veltra::bench::toolkit::iterateUntil([&] { return area->pageViewCount() == 1 && area->tableView(tableId(0)); });
    layOut();
  }
  ~PageCanvas() {
    async::Loop::Scope scope(loop);
    window.remove();
    area.reset();
    settle();
    editor.reset();
  }
  void layOut() {
    for (int pass = 0; pass < 3; ++pass) {
      settle();
      gtk_container_check_resize(GTK_CONTAINER(window.gobj()));
    }
  }
  // The page's capture frame: the fixed box of exactly the page's size holding its element views.
  Gtk::Widget& captureFrame() {
    for (auto* child : area->layout().get_children())
      if (auto* page = dynamic_cast<Gtk::Fixed*>(child))
        for (auto* inner : page->get_children())
          if (auto* frame = dynamic_cast<Gtk::Fixed*>(inner)) return *frame;
    throw std::logic_error("no page on the canvas");
  }
};

cairo_surface_t* pageSurface(int width, int height, double scale) {
  return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::lround(width * scale)),
                                    static_cast<int>(std::lround(height * scale)));
}

void bareSource(cairo_t* cr, Color c) {
  cairo_set_source_rgba(cr, c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.alpha() / 255.0);
}

// The bare drawing of the page's texts: one layout per text in the elements' default font, centred vertically.
struct BareText {
  PangoFontDescription* font = nullptr;
  Color colour;
  // Kept: each text laid out once and shown after, as a painter that keeps its layouts draws a page again.
  bool keep = false;
  mutable std::map<std::pair<std::string, double>, PangoLayout*> kept;
  explicit BareText(bool keepLayouts = false) : keep(keepLayouts) {
    const auto style = dm::ElementTextStyle::defaultStyle().toTextStyle();
    font = pango_font_description_new();
    pango_font_description_set_family(font, style.fontFamily.c_str());
    pango_font_description_set_absolute_size(font, style.size * PANGO_SCALE);
    colour = style.color;
  }
  ~BareText() {
    for (auto& [key, layout] : kept) g_object_unref(layout);
    pango_font_description_free(font);
  }
  PangoLayout* layOut(cairo_t* cr, const std::string& text, double w) const {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, static_cast<int>(w * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    return layout;
  }
  void draw(cairo_t* cr, const std::string& text, double x, double y, double w, double h) const {
    if (text.empty()) return;
    PangoLayout* layout = nullptr;
    if (keep) {
      auto& slot = kept[{text, w}];
      if (!slot) slot = layOut(cr, text, w);
      layout = slot;
    } else {
      layout = layOut(cr, text, w);
    }
    int tw = 0, th = 0;
    pango_layout_get_pixel_size(layout, &tw, &th);
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    bareSource(cr, colour);
    cairo_move_to(cr, x, y + std::max(0.0, (h - th) / 2));
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    if (!keep) g_object_unref(layout);
  }
};

bool meets(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The boxes and tables of the plan that meet `region` (all of them without one), box `moved` drawn at `movedRect`.
void drawBarePage(cairo_t* cr, const BareText& text, const std::optional<Rect>& region = std::nullopt,
                  std::optional<std::size_t> moved = std::nullopt, Rect movedRect = {}) {
  const PagePlan& plan = pagePlan();
  for (const auto& table : plan.tables) {
    if (region && !meets(*region, table.rect)) continue;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, table.rect.left, table.rect.top, table.rect.width(), table.rect.height());
    cairo_fill(cr);
    bareSource(cr, Color(0xFFC6C6D0));
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, table.rect.left + 0.5, table.rect.top + 0.5, table.rect.width() - 1, table.rect.height() - 1);
    cairo_stroke(cr);
    for (int r = 0; r < kTableRows; ++r)
      for (int c = 0; c < kTableColumns; ++c)
        text.draw(cr, table.texts[static_cast<std::size_t>(r * kTableColumns + c)], table.rect.left + c * kColumnWidth + 4,
                  table.rect.top + r * kTableRowHeight + 1, kColumnWidth - 8, kTableRowHeight - 2);
  }
  for (std::size_t k = 0; k < plan.boxes.size(); ++k) {
    const PlannedBox& box = plan.boxes[k];
    const Rect r = moved == k ? movedRect : box.rect;
    if (region && !meets(*region, r)) continue;
    bareSource(cr, box.fill);
    cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
    cairo_fill(cr);
    bareSource(cr, box.border);
    cairo_set_line_width(cr, box.borderWidth);
    cairo_rectangle(cr, r.left + box.borderWidth / 2, r.top + box.borderWidth / 2, r.width() - box.borderWidth,
                    r.height() - box.borderWidth);
    cairo_stroke(cr);
    text.draw(cr, box.text, r.left + box.borderWidth, r.top + box.borderWidth, r.width() - 2 * box.borderWidth,
              r.height() - 2 * box.borderWidth);
  }
}

void BM_PageDrawnOffScreen(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0));
  PageCanvas canvas;
  async::Loop::Scope scope(canvas.loop);
  Gtk::Widget& frame = canvas.captureFrame();
  const int width = frame.get_allocated_width(), height = frame.get_allocated_height();
  BareText text, keptText(true);
  double keptSeconds = 0, oursSeconds = 0;
  veltra::bench::SideBySide timing;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    timing.engine(state, [&] {
      cairo_surface_t* surface = pageSurface(width, height, scale);
      cairo_t* cr = cairo_create(surface);
      cairo_scale(cr, scale, scale);
      gtk_widget_draw(frame.gobj(), cr);
      cairo_destroy(cr);
      cairo_surface_flush(surface);
      cairo_surface_destroy(surface);
    });
    oursSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    auto bare = [&](const BareText& how) {
      cairo_surface_t* surface = pageSurface(width, height, scale);
      cairo_t* cr = cairo_create(surface);
      cairo_scale(cr, scale, scale);
      drawBarePage(cr, how);
      cairo_destroy(cr);
      cairo_surface_flush(surface);
      cairo_surface_destroy(surface);
    };
    timing.bare([&] { bare(text); });
    // The canvas keeps each box's laid-out text between drawings; so does this second reference.
    const auto t0 = std::chrono::steady_clock::now();
    bare(keptText);
    keptSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  // VELTRA_BENCH_PICTURES=<folder>: both drawings written once as PNG files, to be looked at.
  if (const char* folder = std::getenv("VELTRA_BENCH_PICTURES")) {
    for (bool bare : {false, true}) {
      cairo_surface_t* surface = pageSurface(width, height, scale);
      cairo_t* cr = cairo_create(surface);
      cairo_scale(cr, scale, scale);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
      if (bare) drawBarePage(cr, text);
      else gtk_widget_draw(frame.gobj(), cr);
      cairo_destroy(cr);
      const std::string path = std::string(folder) + "/page-" + (bare ? "bare" : "canvas") + "-x" +
                               std::to_string(static_cast<int>(scale)) + ".png";
      cairo_surface_write_to_png(surface, path.c_str());
      cairo_surface_destroy(surface);
    }
  }
  state.counters["kept_bare_us"] = keptSeconds / static_cast<double>(state.iterations()) * 1e6;
  state.counters["kept_ratio"] = oursSeconds > 0 ? keptSeconds / oursSeconds : 0;
  state.counters["page_w"] = width;
  state.counters["page_h"] = height;
  if (width < 700 || height < 1000) state.SkipWithError("the page is not drawn at A4's size");
  timing.report(state, 1, "pages/s");
}

// The region a move of box `dragged` from `shown` to `page` leaves dirty, in page pixels.
Rect moveRegion(const Rect& shown, const Rect& page) {
  const Rect dirty = dm::unionOf(shown, page);
  return Rect::fromLTWH(std::floor(dirty.left) - 1, std::floor(dirty.top) - 1, std::ceil(dirty.width()) + 3,
                        std::ceil(dirty.height()) + 3);
}

// The bare loop's move: the region drawn in a buffer of its own size, as a double-buffered window paints it.
void bareMove(const BareText& text, Rect& shown, const Rect& page, std::size_t dragged) {
  const Rect region = moveRegion(shown, page);
  shown = page;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(region.width()),
                                                        static_cast<int>(region.height()));
  cairo_t* cr = cairo_create(surface);
  cairo_translate(cr, -region.left, -region.top);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  drawBarePage(cr, text, region, dragged, page);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// A press, moves and no release, sent to the canvas's own window as the windowing system sends them.
struct CanvasPointer {
  GdkWindow* window;
  GdkDevice* device;
  explicit CanvasPointer(Gtk::Layout& layout) : CanvasPointer(layout.get_bin_window()->gobj()) {}
  explicit CanvasPointer(GdkWindow* target)
      : window(target), device(gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()))) {}
  void send(GdkEventType type, double x, double y) const {
    GdkEvent* event = gdk_event_new(type);
    if (type == GDK_MOTION_NOTIFY) {
      event->motion.window = GDK_WINDOW(g_object_ref(window));
      event->motion.time = GDK_CURRENT_TIME;
      event->motion.x = x;
      event->motion.y = y;
      event->motion.state = GDK_BUTTON1_MASK;
    } else {
      event->button.window = GDK_WINDOW(g_object_ref(window));
      event->button.time = GDK_CURRENT_TIME;
      event->button.x = x;
      event->button.y = y;
      event->button.button = 1;
      event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    }
    gdk_event_set_device(event, device);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
};

// The pointer's place at move i of a drag from `grab`: right and down, then back, a pixel and a half a move.
Point dragStep(Point grab, int i) {
  const int along = i % 200 < 100 ? i % 100 : 100 - i % 100;
  return {grab.x + along * 1.5 + 1.5, grab.y + along * 0.75};
}

void BM_DragMoves(benchmark::State& state) {
  PageCanvas canvas;
  async::Loop::Scope scope(canvas.loop);
  // A text box in the middle of the boxes: its moves pass over its neighbours.
  const std::size_t dragged = 44;
  const Tsid id = boxId(dragged);
  const PlannedBox& box = pagePlan().boxes[dragged];
  const Rect home = *canvas.area->contentRectOf(id);
  const double step = canvas.editor->state().gridSpacing();
  // The page's place in the canvas, for the bare loop's page coordinates.
  const Point pageOrigin{home.left - box.rect.left, home.top - box.rect.top};
  BareText text;
  CanvasPointer pointer(canvas.area->layout());
  double farthest = 0, dirtyPixels = 0, handling = 0, painting = 0;
  bool followed = true;
  // How much of the window each frame paints.
  auto counting = canvas.window.signal_draw().connect(
      [&dirtyPixels](const Cairo::RefPtr<Cairo::Context>& cr) {
        GdkRectangle clip;
        if (gdk_cairo_get_clip_rectangle(cr->cobj(), &clip)) dirtyPixels += static_cast<double>(clip.width) * clip.height;
        return false;
      },
      false);
  veltra::bench::SideBySide timing;
  const std::size_t keptBefore = canvas.area->keptViewDrawings();
  for (auto _ : state) {
    const Point grab{home.left + home.width() / 2, home.top + home.height() / 2};
    pointer.send(GDK_BUTTON_PRESS, grab.x, grab.y);
    settle();
    Rect bareShown = box.rect;
    for (int i = 1; i <= kDragMoves; ++i) {
      const Point at = dragStep(grab, i);
      timing.engine(state, [&] {
        const auto t0 = std::chrono::steady_clock::now();
        pointer.send(GDK_MOTION_NOTIFY, at.x, at.y);
        canvas.clock->pump();
        gtk_container_check_resize(GTK_CONTAINER(canvas.window.gobj()));
        const auto t1 = std::chrono::steady_clock::now();
        // The frame the move asks for, painted now on the window as the frame clock would paint it.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gdk_window_process_updates(gtk_widget_get_window(GTK_WIDGET(canvas.window.gobj())), TRUE);
        G_GNUC_END_IGNORE_DEPRECATIONS
        handling += std::chrono::duration<double>(t1 - t0).count();
        painting += std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
      });
      const Rect now = *canvas.area->contentRectOf(id);
      // The editor's defaults hold, the grid and the guidelines on: the box snaps to the grid or to a neighbour's
      // edge, keeping within two grid steps of the pointer.
      farthest = std::max(farthest, now.left - home.left);
      followed = followed && std::abs(now.left - (home.left + (at.x - grab.x))) <= 2 * step + 1;
      timing.bare([&] {
        bareMove(text, bareShown,
                 Rect::fromLTWH(now.left - pageOrigin.x, now.top - pageOrigin.y, box.rect.width(), box.rect.height()),
                 dragged);
      });
    }
    // Back home before the release, so that the gesture ends where it began and each round starts alike.
    pointer.send(GDK_MOTION_NOTIFY, grab.x, grab.y);
    canvas.clock->pump();
    settle();
    pointer.send(GDK_BUTTON_RELEASE, grab.x, grab.y);
    settle();
  }
  counting.disconnect();
  state.counters["farthest_px"] = farthest;
  // The mean extent of what a move paints, in window pixels: the whole view when the canvas redraws it all.
  const double allMoves = static_cast<double>(state.iterations()) * kDragMoves;
  state.counters["dirty_px"] = dirtyPixels / allMoves;
  // Where a move's time goes: the event, the throttled redraw and the layout; then the frame's painting.
  state.counters["handling_us"] = handling / allMoves * 1e6;
  state.counters["painting_us"] = painting / allMoves * 1e6;
  // The page's views drawn again under the moves (the canvas keeps them drawn while a gesture carries a box).
  state.counters["views_redrawn"] = static_cast<double>(canvas.area->keptViewDrawings() - keptBefore) / allMoves;
  if (!followed || farthest < 140) state.SkipWithError("the dragged box did not follow the pointer");
  timing.report(state, static_cast<double>(kDragMoves), "moves/s");
}

// What the toolkit itself costs a move: the bare loop's drawing of the same page, in a plain drawing area of a
// window of the canvas's size, each move a motion event dispatched to it and its dirty region painted through the
// window's double buffer, as the canvas's frames are; beside the bare loop's buffer of the region's size. Its ratio
// is the most the canvas's row could reach were all of the canvas's own work free.
void BM_DragMovesFloor(benchmark::State& state) {
  ToolkitStarted started;
  const std::size_t dragged = 44;
  const PlannedBox& box = pagePlan().boxes[dragged];
  BareText text;
  Gtk::Window window;
  window.set_default_size(1000, 1200);
  Gtk::DrawingArea area;
  area.set_size_request(800, 1140);
  area.set_halign(Gtk::ALIGN_START);
  area.set_valign(Gtk::ALIGN_START);
  area.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
  Rect shown = box.rect, drawn = box.rect;
  double grabX = 0, grabY = 0;
  std::size_t painted = 0;
  area.signal_button_press_event().connect([&](GdkEventButton* e) {
    grabX = e->x;
    grabY = e->y;
    return true;
  });
  area.signal_motion_notify_event().connect([&](GdkEventMotion* e) {
    const Rect page = Rect::fromLTWH(box.rect.left + (e->x - grabX), box.rect.top + (e->y - grabY), box.rect.width(),
                                     box.rect.height());
    const Rect region = moveRegion(shown, page);
    shown = page;
    area.queue_draw_area(static_cast<int>(region.left), static_cast<int>(region.top), static_cast<int>(region.width()),
                         static_cast<int>(region.height()));
    return true;
  });
  area.signal_draw().connect([&](const Cairo::RefPtr<Cairo::Context>& cr) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cr->get_clip_extents(x1, y1, x2, y2);
    cr->set_source_rgb(1, 1, 1);
    cr->paint();
    drawn = shown;
    drawBarePage(cr->cobj(), text, Rect::fromLTWH(x1, y1, x2 - x1, y2 - y1), dragged, shown);
    ++painted;
    return true;
  });
  window.add(area);
  window.show_all();
  settle();
  CanvasPointer pointer(area.get_window()->gobj());
  GdkWindow* top = gtk_widget_get_window(GTK_WIDGET(window.gobj()));
  veltra::bench::SideBySide timing;
  bool followed = true;
  for (auto _ : state) {
    const Point grab{box.rect.left + box.rect.width() / 2, box.rect.top + box.rect.height() / 2};
    pointer.send(GDK_BUTTON_PRESS, grab.x, grab.y);
    settle();
    Rect bareShown = box.rect;
    for (int i = 1; i <= kDragMoves; ++i) {
      const Point at = dragStep(grab, i);
      timing.engine(state, [&] {
        pointer.send(GDK_MOTION_NOTIFY, at.x, at.y);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gdk_window_process_updates(top, TRUE);
        G_GNUC_END_IGNORE_DEPRECATIONS
      });
      followed = followed && drawn.left == shown.left && drawn.top == shown.top;
      timing.bare([&] { bareMove(text, bareShown, shown, dragged); });
    }
    pointer.send(GDK_MOTION_NOTIFY, grab.x, grab.y);
    pointer.send(GDK_BUTTON_RELEASE, grab.x, grab.y);
    settle();
  }
  window.remove();
  if (!followed || painted < static_cast<std::size_t>(kDragMoves)) state.SkipWithError("a move was not painted");
  timing.report(state, static_cast<double>(kDragMoves), "moves/s");
}

// ---- A bound table to its first frame ----

namespace ddm = veltra::dynamic_database_manager;
namespace refs = veltra::artifacts_references;
namespace vbd = veltra::bench::ddm;

constexpr std::int64_t kBoundRows = 1000;
const Tsid kBoundDoc(5100), kBoundRoot(5101), kBoundSource(5120), kBoundView(5130), kBoundTable(5190);

struct Present final : dm::TemplateFormatEvent {
  explicit Present(std::shared_ptr<const dm::FormatBlocModel> m) : model(std::move(m)) {}
  std::shared_ptr<const dm::FormatBlocModel> model;
  std::string name() const override { return "Present"; }
};

// An instance's editor showing the model it is given, as the document's load ends.
class Presenter : public dm::TemplateFormatBloc {
 public:
  Presenter(std::shared_ptr<dm::DocumentService> window, std::shared_ptr<dm::FreeDocumentServicePrivate> service)
      : TemplateFormatBloc({}, {}, kBoundDoc, {.documentService = std::move(window), .service = std::move(service)}) {
    onSync<Present>([](const Present& e, dm::TemplateFormatEmitter& emit) {
      emit(dm::TemplateFormatState::presentation(e.model, {}, std::nullopt));
    });
  }
};

// 1,000 players in an encrypted file, a data source over them and the documents' service; an instance of one page
// whose table lists the players' nicks and goals, twenty rows in view.
struct BoundTableFile {
  ToolkitStarted started;
  veltra::bench::BenchDatabase db{veltra::bench::Medium::tmpfs, "working-area-table"};
  vbd::Squad squad;
  std::shared_ptr<ddm::DynamicTablesDataSource> source;
  veltra::platform::locator::Locator locator;
  std::shared_ptr<std::int64_t> ids = std::make_shared<std::int64_t>(80000000);
  std::shared_ptr<dm::FreeDocumentServicePrivate> service;
  std::shared_ptr<dm::DocumentService> window = std::make_shared<dm::DocumentService>();
  dm::DMDataView dmView;
  dm::FreeDocument document;
  std::int64_t nextView = 700;

  BoundTableFile() {
    db.loop.attach();
    async::Loop::Scope scope(db.loop);
    squad = vbd::makeSquad(db, kBoundRows, 50);
    source = std::make_shared<ddm::DynamicTablesDataSource>(vbd::squadSourceServices(squad, db.broker));
    auto next = ids;
    auto references = std::make_shared<refs::ReferencesServiceImplementation>(
        std::make_shared<refs::ReferencesRepository>(
            db.executor, db.broker,
            [next](veltra::persistence::IdentityValues, bool) { return async::Future<Tsid>::value(Tsid((*next)++)); }),
        &locator);
    dm::FreeDocumentServicePrivate::Dependencies deps;
    deps.repository = std::make_shared<dm::FreeDocumentRepository>(
        dm::FreeDocumentRepository::Dependencies{db.executor, &locator, references, nullptr, db.broker, std::nullopt});
    deps.references = references;
    deps.broker = db.broker;
    deps.newId = [next] { return async::Future<Tsid>::value(Tsid((*next)++)); };
    deps.permissions = [](std::vector<Tsid>) { return async::Future<dm::PermissionsByCoordinate>::value({}); };
    deps.actions = std::make_shared<dm::FreeDocumentActionsDependencies>();
    service = std::make_shared<dm::FreeDocumentServicePrivate>(std::move(deps));

    dm::DMDataSource dmSource;
    dmSource.id = kBoundSource;
    dmSource.name = "Squad";
    dmSource.mainTable = vbd::kPlayersTable;
    dmSource.tables = {vbd::kPlayersTable};
    dmView.id = kBoundView;
    dmView.dmDataSourceId = kBoundSource;
    dmView.selectedColumns.put(vbd::kPlayersTable, {squad.columns.nick, squad.columns.goals});
    document.id = kBoundDoc;
    document.ownerId = Tsid(3);
    document.name = "Squad sheet";
    document.artifactType = dm::FreeDocumentArtifactType::instance;
    document.format = veltra::persistence::FormatType::a4;
    document.width = 210;
    document.height = 297;
    document.units = veltra::persistence::Units::mm;
    document.rootContainerId = kBoundRoot;
    document.pagesPortrait = {true};
    document.pagesStructure = {veltra::persistence::StructureValue::fixed};
    document.dmDataSources.put(dmSource.id, dmSource);
    document.dmDataViews.put(dmView.id, dmView);
    document.logicalPixelsSize = document.computedLogicalPixelsSize();
  }

  // The players' view as the document opens it: the nicks and goals, watched.
  ddm::DynamicTableDataViewPtr openView() {
    ddm::DynamicDataViewDefinition d;
    d.id = Tsid(nextView++);
    d.columnIds = {squad.columns.nick, squad.columns.goals};
    d.transient = true;
    return veltra::bench::wait(db.loop, ddm::DynamicTableDataView::build(source, d, true));
  }

  // The instance's model: the table built from the view's rows, as the document's load builds it.
  std::shared_ptr<const dm::FormatBlocModel> model(const ddm::DynamicTableDataViewPtr& view) {
    dm::TableElement empty;
    empty.id = kBoundTable;
    empty.containerId = kBoundRoot;
    empty.configs = dm::GeneralConfigs::table(false);
    empty.dmDataViewIdField = kBoundView;
    empty.maxNumberOfVisibleRows = 20;
    empty.rect = Rect::fromLTWH(40, 40, 400, 30);
    auto next = ids;
    dm::NewTsid newId = [next] { return async::Future<Tsid>::value(Tsid((*next)++)); };
    auto table = std::make_shared<const dm::TableElement>(veltra::bench::wait(
        db.loop, dm::reconstructTable(view, dmView, vbd::kPlayersTable, empty, newId, newId,
                                      dm::FreeDocumentArtifactType::instance)));
    dm::NestedElements cells;
    // Under the ids the table keeps them by, as the document's load shares them: a cell is made when first read.
    for (std::size_t i = 0; i < table->cellMap.size(); ++i) cells.put(table->cellMap.keys()[i], table->cellMap.values()[i]);
    for (const auto& c : table->headersMap.values()) cells.put(c->id, c);
    dm::ElementContainer root;
    root.id = kBoundRoot;
    dm::OrderedMap<dm::ElementContainer> containers;
    containers.put(root.id, root);
    return std::make_shared<const dm::FormatBlocModel>(
        dm::FormatBlocModel::withMigration({}, containers, {}, {}, kBoundRoot, document, {})
            .addDataViewsByDMDataViewIdEntry(view, kBoundView)
            .addTable(table, cells));
  }
};

// Widgets under `root` (internal children too), and those with windows of their own.
struct WidgetCount {
  std::size_t widgets = 0, windows = 0;
};
void countWidgets(GtkWidget* widget, WidgetCount& count) {
  ++count.widgets;
  if (gtk_widget_get_has_window(widget)) ++count.windows;
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(
        GTK_CONTAINER(widget), [](GtkWidget* child, gpointer data) { countWidgets(child, *static_cast<WidgetCount*>(data)); },
        &count);
}

// The floor: what any table shown in a GTK window pays past the fetch. A bare window of the same size holding one
// drawing area that paints, with Cairo and Pango, what ours shows in its first frame: the page's sheet where ours
// shows it (its soft shadow, the paper and its outline, the grid paper's lines when the editor shows the grid) and
// the table on it (the grid's box filled and framed, the header's titles and the texts of the rows in view, in the
// same fonts and cell boxes), its texts read from the fetched rows; timed to the window's first frame as ours is.
struct FloorBox {
  double x = 0, y = 0, w = 0, h = 0;  // window coordinates
};
struct FloorCell {
  FloorBox box;
  std::size_t row = 0;
  Tsid column;        // the view's column
  std::string shown;  // what ours shows there: the floor's texts are checked against it
};
struct FloorPlan {
  std::optional<FloorBox> sheet;  // the page ours shows the table on
  double gridStep = 0;            // the grid paper's spacing; 0 when ours shows no grid
  FloorBox grid, body;  // the rows are clipped to the body's box
  std::vector<std::pair<FloorBox, std::string>> headers;
  std::vector<FloorCell> cells;
  dm::DisplayTextStyle font;
  PangoAlignment align = PANGO_ALIGN_LEFT;
  double lineWidth = 1;
  Color lineColour;
};

// The boxes ours painted in its first frame, read from the table in the window.
FloorPlan floorPlanOf(wa::ScrollableArea& area, const dm::TemplateFormatBloc& editor, wa::TableView& table,
                      Gtk::Window& window) {
  FloorPlan plan;
  auto& grid = table.grid();
  auto boxOf = [&](Gtk::Widget& widget, int x, int y, int w, int h) {
    int wx = 0, wy = 0;
    widget.translate_coordinates(window, x, y, wx, wy);
    return FloorBox{static_cast<double>(wx), static_cast<double>(wy), static_cast<double>(w), static_cast<double>(h)};
  };
  if (const auto sheet = area.sheetOf(0)) {
    // Content coordinates are the layout's window's; nothing is scrolled before the first frame.
    int wx = 0, wy = 0;
    area.layout().translate_coordinates(window, 0, 0, wx, wy);
    plan.sheet = FloorBox{sheet->left + wx, sheet->top + wy, sheet->width(), sheet->height()};
  }
  const auto& shown = editor.state();
  if (shown.gridEnabled() && !shown.layoutLocked() && !editor.readOnly())
    plan.gridStep = shown.gridSpacing() > 0 ? shown.gridSpacing() : 1.0;
  plan.grid = boxOf(grid, 0, 0, grid.get_allocated_width(), grid.get_allocated_height());
  plan.body = boxOf(grid.body(), 0, 0, grid.body().get_allocated_width(), grid.body().get_allocated_height());
  plan.lineWidth = grid.style().lineWidth;
  plan.lineColour = Color(grid.style().lineColor);
  const std::size_t offset = table.plan().rowSelect ? 1 : 0;
  for (std::size_t c = 0; c < grid.columns().size(); ++c)
    if (auto* header = grid.headerWidget(c); header && c >= offset && c - offset < table.plan().columns.size())
      plan.headers.emplace_back(boxOf(*header, 0, 0, header->get_allocated_width(), header->get_allocated_height()),
                                table.plan().columns[c - offset].title);
  std::optional<dm::ElementTextStyle> style;
  for (const auto& painted : grid.paintedCells()) {
    if (painted.y >= plan.body.h || painted.y + painted.h <= 0) continue;
    const dm::TableElement* element = table.element();
    if (!element || painted.column < offset || painted.column - offset >= table.plan().columns.size() ||
        painted.row >= element->rows.size())
      continue;
    const Tsid columnId = table.plan().columns[painted.column - offset].columnId;
    const dm::CellElement* cell = nullptr;
    for (const auto& c : element->rows[painted.row].cells)
      if (c.columnId == columnId)
        if (const auto* held = element->cellMap.find(c.id); held && held->get()) cell = held->get().get();
    if (!cell || !cell->dataViewDetails) continue;
    plan.cells.push_back({boxOf(grid.body(), painted.x, painted.y, painted.w, painted.h), painted.row,
                          cell->dataViewDetails->dataViewColumnId,
                          dm::extractStoredDeltaPlainText(cell->configs.quillController, "floor").value_or("")});
    if (!style) style = cell->configs.textStyle.value_or(dm::ElementTextStyle::defaultStyle());
  }
  if (!style || !style->font) style = dm::ElementTextStyle::defaultStyle();
  plan.font = style->toTextStyle();
  const std::string align = style->align.value_or("left");
  plan.align = align == "center" ? PANGO_ALIGN_CENTER : align == "right" ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT;
  return plan;
}

// A value as one line of text, as a table shows a text or a whole number.
std::string floorTextOf(const veltra::persistence::data_sources::CellValue& value) {
  const auto* plain = std::get_if<veltra::persistence::DynamicValue>(&value);
  if (!plain) return {};
  if (plain->is<std::string>()) return plain->get<std::string>();
  if (plain->is<std::int64_t>()) return std::to_string(plain->get<std::int64_t>());
  return {};
}

// One text laid out in `font`, `w` wide, centred vertically in its box and clipped to it.
void floorText(cairo_t* cr, const PangoFontDescription* font, const std::string& text, double x, double y, double w,
               double h, PangoAlignment align, bool ellipsize) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_width(layout, static_cast<int>(std::max(0.0, w) * PANGO_SCALE));
  if (ellipsize) pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  else pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_alignment(layout, align);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  cairo_move_to(cr, x, y + std::max(0.0, (h - th) / 2));
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

void floorRoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// The page under the table, in the window's `width` x `height`: a shadow of five widening translucent outlines
// (the sheet's inside left out, as a bare program would best draw them), the white paper with its outline, and the grid paper's lines on whole steps from
// the sheet's corner, every fourth one stronger.
void paintFloorSheet(cairo_t* cr, const FloorPlan& plan, double width, double height) {
  if (!plan.sheet) return;
  const FloorBox& s = *plan.sheet;
  // The rings are filled through the four strips of whole pixels around the sheet's inside, which they alone
  // reach, so nothing rasterises the covered middle.
  const double outerLeft = std::floor(s.x - 5) - 1, outerTop = std::floor(s.y - 3) - 1;
  const double outerRight = std::ceil(s.x + s.w + 5) + 1, outerBottom = std::ceil(s.y + s.h + 7) + 1;
  const double holeLeft = std::ceil(s.x + 9), holeTop = std::ceil(s.y + 9);
  const double holeRight = std::floor(s.x + s.w - 9), holeBottom = std::floor(s.y + s.h - 9);
  const double strips[4][4] = {{outerLeft, outerTop, outerRight, holeTop},
                               {outerLeft, holeBottom, outerRight, outerBottom},
                               {outerLeft, holeTop, holeLeft, holeBottom},
                               {holeRight, holeTop, outerRight, holeBottom}};
  for (const auto& strip : strips) {
    cairo_save(cr);
    cairo_rectangle(cr, strip[0], strip[1], strip[2] - strip[0], strip[3] - strip[1]);
    cairo_clip(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.016);
    for (int i = 1; i <= 5; ++i) {
      floorRoundedRect(cr, s.x - i, s.y - i + 2, s.w + 2 * i, s.h + 2 * i, 8 + i);
      cairo_rectangle(cr, s.x + 9, s.y + 9, s.w - 18, s.h - 18);
      cairo_fill(cr);
    }
    cairo_restore(cr);
  }
  floorRoundedRect(cr, s.x + 0.5, s.y + 0.5, s.w - 1, s.h - 1, 8);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgb(cr, 0xC4 / 255.0, 0xC6 / 255.0, 0xCF / 255.0);
  cairo_stroke(cr);
  if (plan.gridStep <= 0) return;
  const double top = std::max(0.0, s.y), bottom = std::min(height, s.y + s.h);
  const double left = std::max(0.0, s.x), right = std::min(width, s.x + s.w);
  if (top >= bottom || left >= right) return;
  cairo_set_source_rgba(cr, 0x44 / 255.0, 0x47 / 255.0, 0x4E / 255.0, 0x1A / 255.0);
  for (const bool major : {false, true}) {
    cairo_set_line_width(cr, major ? 1.0 : 0.5);
    for (long k = 0; k * plan.gridStep <= s.w; ++k) {
      const double x = s.x + static_cast<double>(k) * plan.gridStep;
      if ((k % 4 == 0) != major || x < left - 1 || x > right + 1) continue;
      cairo_move_to(cr, x, top);
      cairo_line_to(cr, x, bottom);
      cairo_stroke(cr);
    }
    for (long k = 0; k * plan.gridStep <= s.h; ++k) {
      const double y = s.y + static_cast<double>(k) * plan.gridStep;
      if ((k % 4 == 0) != major || y < top - 1 || y > bottom + 1) continue;
      cairo_move_to(cr, left, y);
      cairo_line_to(cr, right, y);
      cairo_stroke(cr);
    }
  }
}

// The floor's frame: the page's sheet, then the grid's box, the header's band and the cells' lines, the header's titles (black, 14 px, weight 600, one line) and the rows' texts
// in the cells' font, inset in their cells as ours insets them.
void paintFloor(cairo_t* cr, const FloorPlan& plan, const std::vector<std::string>& texts, double width, double height) {
  paintFloorSheet(cr, plan, width, height);
  const FloorBox& g = plan.grid;
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, g.x, g.y, g.w, g.h);
  cairo_fill(cr);
  if (plan.lineWidth > 0) {
    bareSource(cr, plan.lineColour);
    cairo_set_line_width(cr, plan.lineWidth);
    cairo_rectangle(cr, g.x + plan.lineWidth / 2, g.y + plan.lineWidth / 2, g.w - plan.lineWidth, g.h - plan.lineWidth);
    cairo_stroke(cr);
  }
  // The header's band and the cells' lines, one path each.
  cairo_set_source_rgb(cr, 0.93, 0.93, 0.94);
  for (const auto& [box, title] : plan.headers) cairo_rectangle(cr, box.x, box.y, box.w, box.h);
  cairo_fill(cr);
  if (plan.lineWidth > 0) {
    bareSource(cr, plan.lineColour);
    cairo_set_line_width(cr, plan.lineWidth);
    for (const auto& [box, title] : plan.headers) {
      cairo_move_to(cr, box.x + box.w - plan.lineWidth / 2, g.y);
      cairo_line_to(cr, box.x + box.w - plan.lineWidth / 2, g.y + g.h);
    }
    for (const auto& cell : plan.cells) {
      if (cell.box.y + cell.box.h > plan.body.y + plan.body.h) continue;
      cairo_move_to(cr, cell.box.x, cell.box.y + cell.box.h - plan.lineWidth / 2);
      cairo_line_to(cr, cell.box.x + cell.box.w, cell.box.y + cell.box.h - plan.lineWidth / 2);
    }
    cairo_stroke(cr);
  }
  PangoFontDescription* header = pango_font_description_from_string("Inter 600");
  pango_font_description_set_absolute_size(header, 14 * PANGO_SCALE);
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (const auto& [box, title] : plan.headers)
    floorText(cr, header, title, box.x + 8, box.y, box.w - 16, box.h, PANGO_ALIGN_LEFT, true);
  pango_font_description_free(header);
  PangoFontDescription* body = pango_font_description_new();
  pango_font_description_set_family(body, plan.font.fontFamily.c_str());
  pango_font_description_set_absolute_size(body, plan.font.size * PANGO_SCALE);
  pango_font_description_set_weight(body, plan.font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(body, plan.font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  cairo_save(cr);
  cairo_rectangle(cr, plan.body.x, plan.body.y, plan.body.w, plan.body.h);
  cairo_clip(cr);
  bareSource(cr, plan.font.color);
  for (std::size_t i = 0; i < plan.cells.size() && i < texts.size(); ++i) {
    const FloorBox& c = plan.cells[i].box;
    floorText(cr, body, texts[i], c.x + 4, c.y + 1, std::max(0.0, c.w - 8), std::max(0.0, c.h - 2), plan.align, false);
  }
  cairo_restore(cr);
  pango_font_description_free(body);
}

// Times the floor apart from the two sides; counted under VELTRA_BENCH_COUNT=floor.
template <class F>
double floorSeconds(F&& f) {
  static const char* const wanted = std::getenv("VELTRA_BENCH_COUNT");
  const bool count = wanted && std::string(wanted) == "floor";
  const auto t0 = std::chrono::steady_clock::now();
  if (count) VELTRA_BENCH_TOGGLE_COLLECT();
  f();
  if (count) VELTRA_BENCH_TOGGLE_COLLECT();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_BoundTableToFirstFrame(benchmark::State& state) {
  BoundTableFile file;
  async::Loop::Scope scope(file.db.loop);
  veltra::bench::SideBySide timing;
  std::size_t shownRows = 0, tableRows = 0, fetched = 0;
  WidgetCount canvas, inTable;
  double building = 0, showing = 0, drawing = 0;
  std::size_t tableFrames = 0, frames = 0;
  std::optional<FloorPlan> floorPlan;
  double floorTime = 0;
  bool floorShowsOurs = true;
  for (auto _ : state) {
    std::unique_ptr<Presenter> editor;
    std::unique_ptr<wa::ScrollableArea> area;
    Gtk::Window window;
    ddm::DynamicTableDataViewPtr view;
    sigc::connection tableDrawn;
    auto windowDrawn = window.signal_draw().connect(
        [&frames](const Cairo::RefPtr<Cairo::Context>&) {
          ++frames;
          return false;
        },
        false);
    timing.engine(state, [&] {
      using Clock = std::chrono::steady_clock;
      auto mark = [](double& phase, Clock::time_point& since) {
        const auto now = Clock::now();
        phase += std::chrono::duration<double>(now - since).count();
        since = now;
      };
      auto since = Clock::now();
      view = file.openView();
      auto model = file.model(view);
      mark(building, since);
      editor = std::make_unique<Presenter>(file.window, file.service);
      editor->add<Present>(model);
      veltra::bench::toolkit::iterateUntil([&] { return editor->state().isPresentation(); });
      mark(showing, since);
      area = std::make_unique<wa::ScrollableArea>(*editor);
      window.set_default_size(1000, 900);
      window.add(*area);
      window.show_all();
      veltra::bench::toolkit::iterateUntil([&] { return area->tableView(kBoundTable) != nullptr; });
      const std::size_t framesBefore = tableFrames;
      tableDrawn = area->tableView(kBoundTable)->signal_draw().connect(
          [&tableFrames](const Cairo::RefPtr<Cairo::Context>&) {
            ++tableFrames;
            return false;
          },
          false);
      // The window's first frame, painted on it by its frame clock: the table drawn there once is what the user
      // waits for (a drawing of the window elsewhere would lay out and draw every text a second time).
      veltra::bench::toolkit::iterateUntil([&] { return tableFrames > framesBefore; });
      mark(drawing, since);
    });
    tableDrawn.disconnect();
    if (auto* table = area->tableView(kBoundTable)) {
      shownRows = table->grid().shownRows().size();
      tableRows = table->element() ? table->element()->rows.size() : 0;
      countWidgets(GTK_WIDGET(area->gobj()), canvas);
      countWidgets(GTK_WIDGET(table->gobj()), inTable);
      if (!floorPlan) floorPlan = floorPlanOf(*area, *editor, *table, window);
    }
    windowDrawn.disconnect();
    window.remove();
    area.reset();
    settle();
    editor.reset();
    view->close();
    settle();
    timing.bare([&] {
      auto alone = file.openView();
      auto rows = veltra::bench::wait(file.db.loop, alone->getTabularRows());
      fetched = rows.size();
      benchmark::DoNotOptimize(rows);
      alone->close();
    });
    if (!floorPlan) continue;
    // The floor, in a window like ours: made before the clock starts, its view closed after it stops.
    Gtk::Window floorWindow;
    floorWindow.set_default_size(1000, 900);
    ddm::DynamicTableDataViewPtr floorView;
    std::vector<std::string> floorTexts;
    std::unique_ptr<Gtk::DrawingArea> floorArea;
    std::size_t floorFrames = 0;
    floorTime += floorSeconds([&] {
      floorView = file.openView();
      auto rows = veltra::bench::wait(file.db.loop, floorView->getTabularRows());
      // The rows in view read for their texts, as any table reads what it shows.
      floorTexts.clear();
      for (const auto& cell : floorPlan->cells) {
        std::string text;
        if (cell.row < rows.size())
          for (const auto& value : rows[cell.row]->cells())
            if (value->columnId() == cell.column) text = floorTextOf(value->value());
        floorTexts.push_back(std::move(text));
      }
      floorArea = std::make_unique<Gtk::DrawingArea>();
      floorArea->signal_draw().connect([&](const Cairo::RefPtr<Cairo::Context>& cr) {
        paintFloor(cr->cobj(), *floorPlan, floorTexts, floorArea->get_allocated_width(), floorArea->get_allocated_height());
        ++floorFrames;
        return true;
      });
      floorWindow.add(*floorArea);
      floorWindow.show_all();
      veltra::bench::toolkit::iterateUntil([&] { return floorFrames > 0; });
    });
    for (std::size_t i = 0; i < floorPlan->cells.size(); ++i)
      floorShowsOurs = floorShowsOurs && i < floorTexts.size() && floorTexts[i] == floorPlan->cells[i].shown;
    floorWindow.remove();
    floorArea.reset();
    floorView->close();
    settle();
  }
  state.counters["shown_rows"] = static_cast<double>(shownRows);
  // What the first frame is made of: the canvas's widgets and windows, and the table's.
  state.counters["widgets"] = static_cast<double>(canvas.widgets) / static_cast<double>(state.iterations());
  state.counters["windows"] = static_cast<double>(canvas.windows) / static_cast<double>(state.iterations());
  state.counters["table_widgets"] = static_cast<double>(inTable.widgets) / static_cast<double>(state.iterations());
  state.counters["table_windows"] = static_cast<double>(inTable.windows) / static_cast<double>(state.iterations());
  // Where the time goes: the view opened and the table built from its rows; the editor showing it; the canvas
  // built, laid out and drawn.
  const double n = static_cast<double>(state.iterations());
  state.counters["build_ms"] = building / n * 1e3;
  state.counters["show_ms"] = showing / n * 1e3;
  state.counters["canvas_ms"] = drawing / n * 1e3;
  // How often the window and the table in it were painted before the figure was taken.
  state.counters["frames"] = static_cast<double>(frames) / n;
  state.counters["table_frames"] = static_cast<double>(tableFrames) / n;
  if (tableFrames < static_cast<std::size_t>(state.iterations())) {
    state.SkipWithError("the table was not painted in the window");
    return;
  }
  if (tableRows < static_cast<std::size_t>(kBoundRows) || fetched != static_cast<std::size_t>(kBoundRows) ||
      shownRows == 0 || shownRows > 40)
    state.SkipWithError("the table does not hold every row, or builds more than the rows in view");
  if (!floorPlan || floorPlan->cells.empty() || !floorPlan->sheet || !floorShowsOurs) {
    state.SkipWithError("the floor does not show the page and the texts the table shows");
    return;
  }
  timing.report(state, static_cast<double>(kBoundRows), "rows/s");
  // The floor beside the two sides: floor_ratio = floor time / ours, the figure that counts (how near ours is to the
  // best a table shown in a GTK window reaches); fetch_floor_ratio = fetch time / floor time (that best, against
  // the fetch alone), which shows the fetch's share only.
  const double ours = state.counters["bare_us"] / state.counters["ratio"];
  state.counters["floor_us"] = floorTime / n * 1e6;
  state.counters["floor_ratio"] = ours > 0 ? floorTime / n * 1e6 / ours : 0;
  state.counters["fetch_floor_ratio"] = floorTime > 0 ? state.counters["bare_us"] / (floorTime / n * 1e6) : 0;
  state.counters["floor_texts"] = static_cast<double>(floorPlan->cells.size() + floorPlan->headers.size());
  state.counters["floor_sheet"] = floorPlan->sheet ? 1 : 0;
  state.counters["floor_grid_step"] = floorPlan->gridStep;
}
BENCHMARK(BM_BoundTableToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK(BM_PageDrawnOffScreen)->Arg(1)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragMoves)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_DragMovesFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

BENCHMARK(BM_GridToFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeViewToFirstFrame_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridScrollPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeViewScrollPage_Reference)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
