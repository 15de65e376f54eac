#include "veltra/platform/ui/data_grid.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/tooltip.h>

#include <algorithm>
#include <cmath>

#include "veltra/platform/ui/painted_cells.h"
#include "veltra/platform/ui/widget_probe.h"

namespace veltra::platform::ui {

namespace {

void sourceArgb(const Cairo::RefPtr<Cairo::Context>& cr, std::uint32_t argb) {
  cr->set_source_rgba(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                      ((argb >> 24) & 0xFF) / 255.0);
}

constexpr auto kModifierMask = GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK);

int px(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

// A header's place, or a painted cell's when a caller asks for the cell's widget: the row's colour under the
// header's widget (or the caller's painting), the grid lines over it. Cells are painted by the body the same way.
class DataGrid::Slot : public Gtk::Box {
 public:
  // Windowless: the body's own window takes the pointer, so cells are found by where the press fell.
  explicit Slot(DataGrid& grid, bool header) : grid_(grid), header_(header) {
    signal_draw().connect(sigc::mem_fun(*this, &Slot::paintBelow), false);
    signal_draw().connect(sigc::mem_fun(*this, &Slot::paintAbove), true);
  }
  void setContent(Gtk::Widget* widget) {
    if (widget == content) return;
    if (content) remove(*content);
    content = widget;
    if (content) {
      // The tooltip a painted cell left is not the widget's.
      if (get_has_tooltip()) set_has_tooltip(false);
      pack_start(*content, Gtk::PACK_EXPAND_WIDGET);
      content->show();
    }
  }
  std::optional<std::size_t> row;
  std::size_t column = 0;
  Gtk::Widget* content = nullptr;
  // Where the body last put it: a move to the same place would still lay the whole window out again.
  std::optional<std::pair<int, int>> placed;

  // What a cell's place shows under its widget: the row's colour, and the caller's painting when it has none.
  static std::uint32_t fillOf(DataGrid& grid, std::optional<std::size_t> row) {
    const auto& style = grid.style_;
    std::uint32_t fill = style.background;
    if (row) {
      if (grid.rowColor_)
        if (auto colour = grid.rowColor_(*row)) fill = *colour;
      if (style.currentRowColor && grid.current_ && grid.current_->row == *row) fill = *style.currentRowColor;
    }
    return fill;
  }
  static void paintCell(DataGrid& grid, const Cairo::RefPtr<Cairo::Context>& cr, std::optional<std::size_t> row,
                        std::size_t column, bool painted, double w, double h, Gtk::Widget& place) {
    sourceArgb(cr, fillOf(grid, row));
    cr->paint();
    if (row && painted && grid.cellPainter_) {
      cr->save();
      grid.cellPainter_(cr, *row, column, w, h, place);
      cr->restore();
    }
  }
  // The lines over a place: its bottom, and its right unless it is the last column's (the outline's).
  static void paintLines(DataGrid& grid, const Cairo::RefPtr<Cairo::Context>& cr, std::size_t column, double w,
                         double h) {
    const auto& style = grid.style_;
    if (style.lineWidth <= 0) return;
    const double l = style.lineWidth;
    sourceArgb(cr, style.lineColor);
    cr->set_line_width(l);
    if (column + 1 < grid.columns_.size()) {
      cr->move_to(w - l / 2, 0);
      cr->line_to(w - l / 2, h);
    }
    cr->move_to(0, h - l / 2);
    cr->line_to(w, h - l / 2);
    cr->stroke();
  }

 private:
  bool paintBelow(const Cairo::RefPtr<Cairo::Context>& cr) {
    paintCell(grid_, cr, header_ ? std::nullopt : row, column, !content, get_allocated_width(), get_allocated_height(),
              *this);
    return false;
  }
  bool paintAbove(const Cairo::RefPtr<Cairo::Context>& cr) {
    paintLines(grid_, cr, column, get_allocated_width(), get_allocated_height());
    return false;
  }

  DataGrid& grid_;
  bool header_;
};

// A shown cell of a column: the row it shows and where. The caller's widget for it lies in the body at the cell's
// place, over the row's colour the body paints and under the lines; a cell with none is painted by the body.
struct DataGrid::Place {
  std::optional<std::size_t> row;
  int x = 0, y = 0, w = 1, h = 1;
  Gtk::Widget* content = nullptr;
  // Where the body last put the content and at what size: a move to the same place would still lay the whole
  // window out again.
  std::optional<std::pair<int, int>> placed;
  std::pair<int, int> placedSize{0, 0};
  // A painted cell's own place, made once a caller asks for the cell's widget.
  std::unique_ptr<Slot> slot;
  bool asked = false;
  // What the painter left on a painted cell's place.
  std::optional<Glib::ustring> tip;
  bool wantsSlot() const { return slot && asked && !content; }
  // Drawn by its own place, not by the body.
  bool inSlot() const { return !content && slot && slot->get_parent() && slot->get_visible(); }
};

struct DataGrid::ColumnSlots {
  std::vector<std::unique_ptr<Place>> slots;

  // A place's widgets out of the body.
  static void takeOut(DataGrid& g, Place& place) {
    if (place.content && place.content->get_parent() == &g.body_) g.body_.remove(*place.content);
    place.content = nullptr;
    if (place.slot && place.slot->get_parent()) g.body_.remove(*place.slot);
  }

  // The body lays its children out at the sizes they ask for: the cells' widgets take their cells'.
  static void sizeContents(DataGrid& g) {
    for (auto& column : g.slots_)
      for (auto& place : column->slots) {
        Gtk::Widget* content = place->content;
        if (!place->row || !content || content->get_parent() != &g.body_ || !content->get_visible()) continue;
        // Never under what the widget needs, as a place of the cell's size holding it would grow.
        GtkRequisition need{0, 0};
        gtk_widget_get_preferred_size(content->gobj(), &need, nullptr);
        GtkAllocation box{place->x, place->y, std::max(place->w, need.width), std::max(place->h, need.height)};
        gtk_widget_size_allocate(content->gobj(), &box);
      }
  }

  // The body's share of the cells: under the widgets, each cell's row colour (and the painting of a cell without a
  // widget); over them, the lines.
  static bool paint(DataGrid& g, const Cairo::RefPtr<Cairo::Context>& cr, bool above) {
    if (above && g.style_.lineWidth <= 0) return false;
    auto bin = g.body_.get_bin_window();
    if (!bin || !gtk_cairo_should_draw_window(cr->cobj(), bin->gobj())) return false;
    cr->save();
    gtk_cairo_transform_to_window(cr->cobj(), GTK_WIDGET(g.body_.gobj()), bin->gobj());
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cr->get_clip_extents(x1, y1, x2, y2);
    Gtk::Widget& standIn = *g.tipStandIn_;
    for (std::size_t c = 0; c < g.slots_.size() && c < g.columns_.size(); ++c) {
      for (auto& place : g.slots_[c]->slots) {
        if (!place->row || place->inSlot()) continue;
        if (place->x >= x2 || place->y >= y2 || place->x + place->w <= x1 || place->y + place->h <= y1) continue;
        if (!above && place->content) {
          // Under a widget only the row's colour: the cell's box filled, as a place of its own painted it.
          sourceArgb(cr, Slot::fillOf(g, place->row));
          cr->rectangle(place->x, place->y, place->w, place->h);
          cr->fill();
          continue;
        }
        cr->save();
        cr->rectangle(place->x, place->y, place->w, place->h);
        cr->clip();
        cr->translate(place->x, place->y);
        if (above) {
          Slot::paintLines(g, cr, c, place->w, place->h);
        } else {
          // What the painter sets on the cell's place is kept for the cell.
          if (place->tip) standIn.set_tooltip_text(*place->tip);
          else if (standIn.get_has_tooltip()) standIn.set_has_tooltip(false);
          Slot::paintCell(g, cr, place->row, c, true, place->w, place->h, standIn);
          if (standIn.get_has_tooltip()) place->tip = standIn.get_tooltip_text();
          else place->tip.reset();
        }
        cr->restore();
      }
    }
    cr->restore();
    return false;
  }
};

DataGrid::DataGrid(CellBuilder cells, HeaderBuilder headers, DataGridStyle style)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      cells_(std::move(cells)),
      headers_(std::move(headers)),
      style_(style),
      adjustment_(Gtk::Adjustment::create(0, 0, 0, style.rowHeight, style.rowHeight, 0)) {
  set_can_focus(true);
  add_events(Gdk::KEY_PRESS_MASK);
  pack_start(header_, Gtk::PACK_SHRINK);
  pack_start(bodyRow_, Gtk::PACK_EXPAND_WIDGET);
  bodyRow_.pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  header_.set_no_show_all(true);
  body_.add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::POINTER_MOTION_MASK |
                   Gdk::LEAVE_NOTIFY_MASK);
  header_.add_events(Gdk::POINTER_MOTION_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);

  adjustment_->signal_value_changed().connect([this] {
    placeBody();
    // The rows moved under a pointer that stayed.
    if (pointer_) hover(cellAt(pointer_->first, pointer_->second));
  });
  body_.signal_scroll_event().connect(
      [this](GdkEventScroll* event) {
        if (!style_.scrollable) return false;
        double dy = 0;
        if (event->direction == GDK_SCROLL_UP) dy = -1;
        else if (event->direction == GDK_SCROLL_DOWN) dy = 1;
        else if (event->direction == GDK_SCROLL_SMOOTH) dy = event->delta_y;
        if (dy == 0) return false;
        // A wheel the rows cannot follow (they all show, or they are at their end) goes on to whatever scrolls
        // around the grid.
        const double before = scrollOffset();
        setScrollOffset(before + dy * 3 * style_.rowHeight);
        return scrollOffset() != before;
      },
      false);
  // Seen before a cell's own widget takes the press, so a click inside an editor also moves the current cell.
  bodyPress_ = Gtk::GestureMultiPress::create(body_);
  bodyPress_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  bodyPress_->set_button(GDK_BUTTON_PRIMARY);
  bodyPress_->signal_pressed().connect([this](int, double x, double y) {
    if (auto cell = cellAt(x, y)) setCurrentCell(*cell, true);
  });
  // Motion over a cell's own widget (an editor) comes up here too, in that widget's window: the body's point is
  // taken from the screen's.
  body_.signal_motion_notify_event().connect(
      [this](GdkEventMotion* motion) {
        auto window = body_.get_bin_window();
        if (!window) return false;
        int ox = 0, oy = 0;
        window->get_origin(ox, oy);
        pointer_ = std::pair{motion->x_root - ox, motion->y_root - oy};
        hover(cellAt(pointer_->first, pointer_->second));
        return false;
      },
      false);
  body_.signal_leave_notify_event().connect(
      [this](GdkEventCrossing* crossing) {
        if (crossing->detail == GDK_NOTIFY_INFERIOR) return false;
        pointer_.reset();
        hover(std::nullopt);
        return false;
      },
      false);
  // What the cells leave is the grid's, not the canvas's below it.
  body_.signal_button_press_event().connect(
      [this](GdkEventButton*) {
        grab_focus();
        return true;
      },
      false);
  signal_key_press_event().connect(
      [this](GdkEventKey* key) { return handleKey(key->keyval, GdkModifierType(key->state & kModifierMask)); }, false);
  // The body's height decides how many rows get widgets; a new one lays them out again after the allocation.
  body_.signal_size_allocate().connect([this](Gtk::Allocation& allocation) {
    if (allocation.get_height() != lastViewport_ || allocation.get_width() != lastWidth_) {
      lastViewport_ = allocation.get_height();
      lastWidth_ = allocation.get_width();
      queueRelayout();
    }
  });
  signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>& cr) {
        if (style_.outlineWidth <= 0) return false;
        const double l = style_.outlineWidth;
        const double w = data_grid::totalWidth(widths()), h = get_allocated_height();
        const double r = std::min(style_.cornerRadius, std::min(w, h) / 2);
        const double x = l / 2, y = l / 2, ww = w - l, hh = h - l;
        cr->begin_new_sub_path();
        cr->arc(x + ww - r, y + r, r, -M_PI / 2, 0);
        cr->arc(x + ww - r, y + hh - r, r, 0, M_PI / 2);
        cr->arc(x + r, y + hh - r, r, M_PI / 2, M_PI);
        cr->arc(x + r, y + r, r, M_PI, 3 * M_PI / 2);
        cr->close_path();
        sourceArgb(cr, style_.lineColor);
        cr->set_line_width(l);
        cr->stroke();
        return false;
      },
      true);

  // Cells without widgets are painted by the body, under the widgets of the others; their lines over them.
  body_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) { return paintBody(cr); },
                              false);
  body_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) { return ColumnSlots::paint(*this, cr, true); },
                              true);
  // The body lays its children out at the sizes they ask for: the cells' widgets take their cells'.
  body_.signal_size_allocate().connect([this](Gtk::Allocation&) { ColumnSlots::sizeContents(*this); }, true);
  tipStandIn_ = std::make_unique<Gtk::Box>();
  body_.set_has_tooltip(true);
  body_.signal_query_tooltip().connect(
      [this](int x, int y, bool keyboard, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
        if (keyboard) return false;
        const auto cell = cellAt(x, y);
        if (!cell) return false;
        const Place* place = placeOf(cell->row, cell->column);
        if (!place || place->content || place->inSlot() || !place->tip) return false;
        tooltip->set_text(*place->tip);
        // Another cell asks again.
        tooltip->set_tip_area(Gdk::Rectangle(place->x, place->y, place->w, place->h));
        return true;
      },
      false);

  // The probe of a running program reports the painted cells as the body's children, where their widgets were.
  g_object_set_data_full(
      G_OBJECT(body_.gobj()), kPaintedCellsKey, new PaintedCells([this] {
        std::vector<PaintedCell> out;
        for (auto& cell : paintedCells())
          if (const Place* place = placeOf(cell.row, cell.column); place && !place->inSlot())
            out.push_back({cell.x, cell.y, cell.w, cell.h, std::move(cell.text), std::move(cell.tooltip), {}});
        return out;
      }),
      [](gpointer cells) { delete static_cast<PaintedCells*>(cells); });

  headerDrag_ = Gtk::GestureDrag::create(header_);
  headerDrag_->set_button(GDK_BUTTON_PRIMARY);
  headerDrag_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  headerDrag_->signal_drag_begin().connect(sigc::mem_fun(*this, &DataGrid::onHeaderDragBegin));
  headerDrag_->signal_drag_update().connect(sigc::mem_fun(*this, &DataGrid::onHeaderDragUpdate));
  headerDrag_->signal_drag_end().connect(sigc::mem_fun(*this, &DataGrid::onHeaderDragEnd));
  header_.signal_motion_notify_event().connect(
      [this](GdkEventMotion* motion) {
        auto window = header_.get_bin_window();
        if (!window) return false;
        std::optional<std::size_t> border = data_grid::borderAt(widths(), motion->x, kBorderGrab);
        const bool grab = border && columns_[*border].resizable && columns_[*border + 1].resizable;
        if (grab) window->set_cursor(Gdk::Cursor::create(get_display(), "col-resize"));
        else window->set_cursor();
        return false;
      },
      false);

  bindDefaultKeys();
  setStyle(style_);
}

DataGrid::~DataGrid() {
  alive_.reset();
  for (auto& column : slots_)
    for (auto& place : column->slots) ColumnSlots::takeOut(*this, *place);
  for (auto& slot : headerSlots_) header_.remove(*slot);
}

std::vector<double> DataGrid::widths() const {
  std::vector<double> out;
  out.reserve(columns_.size());
  for (const auto& c : columns_) out.push_back(c.width);
  return out;
}

void DataGrid::setStyle(DataGridStyle style) {
  style_ = style;
  header_.set_visible(style_.headerHeight > 0);
  header_.set_size_request(-1, std::max(0, px(style_.headerHeight)));
  if (style_.showVerticalScroll) scrollBar().show();
  else if (scrollBar_) scrollBar_->hide();
  relayout();
}

Gtk::Scrollbar& DataGrid::scrollBar() {
  if (scrollBar_) return *scrollBar_;
  scrollBar_ = std::make_unique<Gtk::Scrollbar>(adjustment_, Gtk::ORIENTATION_VERTICAL);
  // The bar keeps the width the grid reserves for it, whatever the theme's own.
  static const auto barCss = [] {
    auto css = Gtk::CssProvider::create();
    css->load_from_data(
        "scrollbar { padding: 0; border: 0; min-width: 0; }"
        "scrollbar slider { min-width: 8px; margin: 0; border-width: 2px; }");
    return css;
  }();
  scrollBar_->get_style_context()->add_provider(barCss, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  scrollBar_->set_size_request(static_cast<int>(DataGridStyle::kScrollBarWidth), -1);
  scrollBar_->set_no_show_all(true);
  bodyRow_.pack_start(*scrollBar_, Gtk::PACK_SHRINK);
  return *scrollBar_;
}

void DataGrid::setRowColor(RowColor color) {
  rowColor_ = std::move(color);
  queue_draw();
}

void DataGrid::setCellPainter(CellPainter painter) {
  cellPainter_ = std::move(painter);
  queue_draw();
}

void DataGrid::setCellText(CellText text) { cellText_ = std::move(text); }

// ---- columns and rows ----

void DataGrid::setColumns(std::vector<DataGridColumn> columns) {
  for (auto& c : columns) c.width = std::max(c.width, minimumOf(c));
  // Widgets stay with their column's place only while the column stays: new columns start with fresh widgets.
  for (auto& column : slots_)
    for (auto& place : column->slots) ColumnSlots::takeOut(*this, *place);
  for (auto& slot : headerSlots_) header_.remove(*slot);
  slots_.clear();
  headerSlots_.clear();
  columns_ = std::move(columns);
  if (current_ && current_->column >= columns_.size()) current_.reset();
  relayout();
}

void DataGrid::insertColumn(std::size_t index, DataGridColumn column) {
  index = std::min(index, columns_.size());
  column.width = std::max(column.width, minimumOf(column));
  columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(index), std::move(column));
  if (index <= slots_.size())
    slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(index), std::make_unique<ColumnSlots>());
  if (index <= headerSlots_.size()) {
    headerSlots_.insert(headerSlots_.begin() + static_cast<std::ptrdiff_t>(index), std::make_unique<Slot>(*this, true));
  }
  if (current_ && current_->column >= index) ++current_->column;
  // Every slot of the columns on the right now shows another column: they are built again.
  for (std::size_t c = index; c < slots_.size(); ++c)
    for (auto& slot : slots_[c]->slots) slot->row.reset();
  relayout();
}

void DataGrid::removeColumn(std::size_t index) {
  if (index >= columns_.size()) return;
  columns_.erase(columns_.begin() + static_cast<std::ptrdiff_t>(index));
  if (index < slots_.size()) {
    for (auto& place : slots_[index]->slots) ColumnSlots::takeOut(*this, *place);
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(index));
  }
  if (index < headerSlots_.size()) {
    header_.remove(*headerSlots_[index]);
    headerSlots_.erase(headerSlots_.begin() + static_cast<std::ptrdiff_t>(index));
  }
  if (current_) {
    if (current_->column == index) current_.reset();
    else if (current_->column > index) --current_->column;
  }
  for (std::size_t c = index; c < slots_.size(); ++c)
    for (auto& slot : slots_[c]->slots) slot->row.reset();
  relayout();
}

void DataGrid::setRowCount(std::size_t rows) {
  rows_ = rows;
  if (current_ && current_->row >= rows_) current_.reset();
  std::erase_if(selectedRows_, [rows](std::size_t r) { return r >= rows; });
  for (auto& column : slots_)
    for (auto& slot : column->slots) slot->row.reset();
  relayout();
}

void DataGrid::insertRows(std::size_t at, std::size_t count) {
  at = std::min(at, rows_);
  rows_ += count;
  if (current_ && current_->row >= at) current_->row += count;
  for (auto& r : selectedRows_)
    if (r >= at) r += count;
  for (auto& column : slots_)
    for (auto& slot : column->slots)
      if (slot->row && *slot->row >= at) slot->row.reset();
  relayout();
}

void DataGrid::removeRows(std::size_t at, std::size_t count) {
  if (at >= rows_) return;
  count = std::min(count, rows_ - at);
  rows_ -= count;
  if (current_) {
    if (current_->row >= at + count) current_->row -= count;
    else if (current_->row >= at) current_.reset();
  }
  std::erase_if(selectedRows_, [&](std::size_t r) { return r >= at && r < at + count; });
  for (auto& r : selectedRows_)
    if (r >= at + count) r -= count;
  for (auto& column : slots_)
    for (auto& slot : column->slots)
      if (slot->row && *slot->row >= at) slot->row.reset();
  relayout();
}

void DataGrid::refresh() {
  for (std::size_t c = 0; c < headerSlots_.size(); ++c)
    if (headers_) headerSlots_[c]->setContent(headers_(c));
  BindBatch batch(*this);
  for (std::size_t c = 0; c < slots_.size(); ++c)
    for (auto& place : slots_[c]->slots)
      if (place->row) {
        bindPlace(*place, *place->row, c);
        putSlot(*place);
      }
  queue_draw();
}

void DataGrid::refreshRows(std::size_t at, std::size_t count) {
  BindBatch batch(*this);
  for (std::size_t c = 0; c < slots_.size(); ++c)
    for (auto& place : slots_[c]->slots)
      if (place->row && *place->row >= at && *place->row - at < count) {
        bindPlace(*place, *place->row, c);
        putSlot(*place);
      }
}

// ---- layout ----

double DataGrid::viewportHeight() const {
  const int allocated = body_.get_allocated_height();
  if (allocated > 1) return allocated;
  // Not laid out yet: the height asked for, so that the rows in view are built before the grid is shown (and
  // realized with it, not one by one after its first allocation). The allocation corrects a wrong guess.
  int width = -1, height = -1;
  get_size_request(width, height);
  const double header = style_.headerHeight > 0 ? std::max(0, px(style_.headerHeight)) : 0;
  return height > 1 ? std::max(0.0, height - header) : 0;
}

void DataGrid::queueRelayout() {
  if (relayoutQueued_) return;
  relayoutQueued_ = true;
  Glib::signal_idle().connect_once([this, alive = std::weak_ptr<bool>(alive_)] {
    if (!alive.lock()) return;
    relayoutQueued_ = false;
    relayout();
  });
}

DataGrid::LayoutHold::LayoutHold(DataGrid& grid) : grid_(grid) { ++grid_.layoutHolds_; }

DataGrid::LayoutHold::~LayoutHold() {
  if (--grid_.layoutHolds_ > 0 || !grid_.layoutHeld_) return;
  grid_.layoutHeld_ = false;
  grid_.relayout();
}

void DataGrid::relayout() {
  if (layoutHolds_ > 0) {
    layoutHeld_ = true;
    return;
  }
  while (slots_.size() < columns_.size()) slots_.push_back(std::make_unique<ColumnSlots>());
  while (headerSlots_.size() < columns_.size()) headerSlots_.push_back(std::make_unique<Slot>(*this, true));
  updateAdjustment();
  placeHeaders();
  placeBody();
  if (hovered_ && (hovered_->row >= rows_ || hovered_->column >= columns_.size())) hover(std::nullopt);
}

void DataGrid::updateAdjustment() {
  const double viewport = viewportHeight();
  const double upper = static_cast<double>(rows_) * style_.rowHeight;
  const double value = std::clamp(adjustment_->get_value(), 0.0, data_grid::maxOffset(viewport, style_.rowHeight, rows_));
  const double top = std::max(upper, viewport), page = std::max(viewport - style_.rowHeight, style_.rowHeight);
  // Configuring tells the bar of a change even when nothing changed, and the bar lays the window out again: the
  // grid lays itself out several times before it is shown and once more after its first allocation.
  if (value == adjustment_->get_value() && adjustment_->get_lower() == 0 && top == adjustment_->get_upper() &&
      style_.rowHeight == adjustment_->get_step_increment() && page == adjustment_->get_page_increment() &&
      viewport == adjustment_->get_page_size())
    return;
  adjustment_->configure(value, 0, top, style_.rowHeight, page, viewport);
}

void DataGrid::placeHeaders() {
  if (style_.headerHeight <= 0) return;
  const auto lefts = data_grid::columnLefts(widths());
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    Slot& slot = *headerSlots_[c];
    slot.column = c;
    const std::pair<int, int> at{px(lefts[c]), 0};
    if (!slot.get_parent()) {
      header_.put(slot, at.first, at.second);
      slot.show();
      if (headers_) slot.setContent(headers_(c));
    } else if (slot.placed != at) {
      header_.move(slot, at.first, at.second);
    }
    slot.placed = at;
    slot.set_size_request(std::max(1, px(lefts[c] + columns_[c].width) - px(lefts[c])), std::max(1, px(style_.headerHeight)));
  }
  header_.set_size(static_cast<guint>(std::max(1, px(data_grid::totalWidth(widths())))),
                   static_cast<guint>(std::max(1, px(style_.headerHeight))));
}

void DataGrid::placeBody() {
  const double viewport = viewportHeight();
  const double offset = adjustment_->get_value();
  const auto before = shown_;
  shown_ = data_grid::visibleRows(offset, viewport, style_.rowHeight, rows_);
  const auto lefts = data_grid::columnLefts(widths());
  bool moved = false;
  BindBatch batch(*this);
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    auto& pool = slots_[c]->slots;
    // Places already showing a row still on screen keep it; the others are handed the rows that have none.
    std::vector<bool> covered(shown_.size(), false);
    std::vector<Place*> free;
    for (auto& place : pool) {
      if (place->row && *place->row >= shown_.first && *place->row < shown_.last &&
          !covered[*place->row - shown_.first]) {
        covered[*place->row - shown_.first] = true;
      } else {
        free.push_back(place.get());
      }
    }
    std::size_t next = 0;
    for (std::size_t r = shown_.first; r < shown_.last; ++r) {
      if (covered[r - shown_.first]) continue;
      Place* place = nullptr;
      if (next < free.size()) {
        place = free[next++];
      } else {
        pool.push_back(std::make_unique<Place>());
        place = pool.back().get();
      }
      bindPlace(*place, r, c);
    }
    for (; next < free.size(); ++next) {
      free[next]->row.reset();
      free[next]->tip.reset();
      if (free[next]->content) free[next]->content->set_child_visible(false);
      if (free[next]->slot) {
        free[next]->slot->row.reset();
        free[next]->slot->hide();
      }
    }
    for (auto& place : pool) {
      if (!place->row) continue;
      const int x = px(lefts[c]);
      const int y = px(static_cast<double>(*place->row) * style_.rowHeight - offset);
      const int w = std::max(1, px(lefts[c] + columns_[c].width) - x);
      const int h = std::max(1, px(static_cast<double>(*place->row + 1) * style_.rowHeight - offset) - y);
      if (x != place->x || y != place->y || w != place->w || h != place->h) moved = true;
      place->x = x;
      place->y = y;
      place->w = w;
      place->h = h;
      if (place->slot) place->slot->column = c;
      putSlot(*place);
    }
  }
  const auto width = static_cast<guint>(std::max(1, px(data_grid::totalWidth(widths()))));
  const auto height = static_cast<guint>(std::max(1.0, viewport));
  guint shownWidth = 0, shownHeight = 0;
  body_.get_size(shownWidth, shownHeight);
  if (width != shownWidth || height != shownHeight) body_.set_size(width, height);
  // The painted cells moved with the rows.
  if ((moved || before != shown_) && body_.get_realized()) body_.queue_draw();
}

void DataGrid::putSlot(Place& place) {
  if (place.content) {
    Gtk::Widget& content = *place.content;
    const std::pair<int, int> at{place.x, place.y};
    if (!content.get_parent()) body_.put(content, at.first, at.second);
    else if (place.placed != at) body_.move(content, at.first, at.second);
    place.placed = at;
    // The body gives it the cell's size when it lays its children out.
    if (place.placedSize != std::pair{place.w, place.h}) {
      place.placedSize = {place.w, place.h};
      content.queue_resize();
    }
    content.set_child_visible(true);
    content.show();
    return;
  }
  if (!place.wantsSlot()) return;
  Slot& slot = *place.slot;
  slot.row = place.row;
  const std::pair<int, int> at{place.x, place.y};
  if (!slot.get_parent()) body_.put(slot, at.first, at.second);
  else if (slot.placed != at) body_.move(slot, at.first, at.second);
  slot.placed = at;
  slot.set_size_request(place.w, place.h);
  // The probe reads the cell's text on its place, as on a widget that paints its own.
  if (cellText_ && place.row)
    g_object_set_data_full(G_OBJECT(slot.gobj()), kShownTextKey, g_strdup(cellText_(*place.row, slot.column).c_str()),
                           g_free);
  slot.show();
}

DataGrid::Slot& DataGrid::slotOf(Place& place, std::size_t column) {
  if (!place.slot) place.slot = std::make_unique<Slot>(*this, false);
  place.slot->column = column;
  return *place.slot;
}

void DataGrid::bindPlace(Place& place, std::size_t row, std::size_t column) {
  if (place.row != row) place.tip.reset();
  place.row = row;
  Gtk::Widget* widget = cells_ ? cells_(row, column, place.content) : nullptr;
  if (widget) place.tip.reset();
  if (widget != place.content) {
    if (place.content && place.content->get_parent() == &body_) body_.remove(*place.content);
    place.content = widget;
    place.placed.reset();
    place.placedSize = {0, 0};
  }
  if (place.slot) {
    place.slot->row = row;
    place.slot->column = column;
  }
  if (widget || !place.wantsSlot()) {
    if (place.slot && place.slot->get_parent()) body_.remove(*place.slot);
  } else {
    Slot& slot = *place.slot;
    if (place.tip && slot.get_tooltip_text() != *place.tip) slot.set_tooltip_text(*place.tip);
    if (slot.get_parent()) slot.queue_draw();
  }
  if (!body_.get_realized()) return;
  if (!batch_) {
    body_.queue_draw_area(place.x, place.y, place.w, place.h);
    return;
  }
  // One invalidation for the whole batch: each one walks the body's windows.
  const Gdk::Rectangle area(place.x, place.y, place.w, place.h);
  if (batch_->get_width() <= 0) *batch_ = area;
  else batch_->join(area);
}

DataGrid::BindBatch::BindBatch(DataGrid& grid) : grid_(grid), nested_(grid.batch_ != nullptr) {
  if (!nested_) grid_.batch_ = &area_;
}

DataGrid::BindBatch::~BindBatch() {
  if (nested_) return;
  grid_.batch_ = nullptr;
  if (area_.get_width() > 0 && grid_.body_.get_realized())
    grid_.body_.queue_draw_area(area_.get_x(), area_.get_y(), area_.get_width(), area_.get_height());
}

bool DataGrid::paintBody(const Cairo::RefPtr<Cairo::Context>& cr) {
  const bool handled = ColumnSlots::paint(*this, cr, false);
  // Into a display's own surface, what is drawn so far goes to the display now: it draws these cells while the
  // rest of the frame is drawn, rather than the whole frame once it is done.
  if (cairo_surface_get_type(cairo_get_target(cr->cobj())) == CAIRO_SURFACE_TYPE_XLIB)
    gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(gobj())));
  return handled;
}

void DataGrid::redrawRow(std::size_t row) {
  for (auto& column : slots_)
    for (auto& place : column->slots) {
      if (place->row != row) continue;
      if (place->inSlot()) place->slot->queue_draw();
      else if (body_.get_realized()) body_.queue_draw_area(place->x, place->y, place->w, place->h);
    }
}

DataGrid::Place* DataGrid::placeOf(std::size_t row, std::size_t column) const {
  if (column >= slots_.size()) return nullptr;
  for (const auto& place : slots_[column]->slots)
    if (place->row == row) return place.get();
  return nullptr;
}

// The cut is set in the class handler, around the drawing of the children: each handler of the signal draws on a
// context of its own (saved and restored around it), so a cut set in one would not reach the others.
bool DataGrid::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (drawnHeight_) {
    cr->rectangle(0, 0, get_allocated_width(), std::max(0, *drawnHeight_));
    cr->clip();
  }
  return Gtk::Box::on_draw(cr);
}

void DataGrid::drawOnlyAbove(std::optional<int> height) {
  if (height == drawnHeight_) return;
  drawnHeight_ = height;
  queue_draw();
  body_.queue_draw();
}

Gtk::Widget* DataGrid::cellWidget(std::size_t row, std::size_t column) const {
  Place* place = placeOf(row, column);
  if (!place) return nullptr;
  if (place->content) return place->content;
  if (!cellPainter_) return nullptr;
  // A painted cell asked for: from now on a place of its own shows it, with what the painter left on it.
  auto& self = const_cast<DataGrid&>(*this);
  place->asked = true;
  Slot& slot = self.slotOf(*place, column);
  if (place->tip) slot.set_tooltip_text(*place->tip);
  else if (slot.get_has_tooltip()) slot.set_has_tooltip(false);
  self.putSlot(*place);
  return &slot;
}

Gtk::Widget* DataGrid::cellContent(std::size_t row, std::size_t column) const {
  const Place* place = placeOf(row, column);
  return place ? place->content : nullptr;
}

std::optional<std::string> DataGrid::paintedText(std::size_t row, std::size_t column) const {
  const Place* place = placeOf(row, column);
  if (!place || place->content || !cellText_) return std::nullopt;
  return cellText_(row, column);
}

std::vector<DataGridPaintedCell> DataGrid::paintedCells() const {
  std::vector<DataGridPaintedCell> out;
  for (std::size_t c = 0; c < slots_.size() && c < columns_.size(); ++c)
    for (const auto& place : slots_[c]->slots) {
      if (!place->row || place->content) continue;
      out.push_back({*place->row, c, place->x, place->y, place->w, place->h,
                     cellText_ ? cellText_(*place->row, c) : std::string(), place->tip.value_or("")});
    }
  return out;
}

Gtk::Widget* DataGrid::headerWidget(std::size_t column) const {
  return column < headerSlots_.size() ? headerSlots_[column]->content : nullptr;
}

std::optional<std::pair<double, double>> DataGrid::cellOrigin(std::size_t row, std::size_t column) const {
  if (row >= rows_ || column >= columns_.size()) return std::nullopt;
  const auto lefts = data_grid::columnLefts(widths());
  return std::pair{lefts[column], static_cast<double>(row) * style_.rowHeight - adjustment_->get_value()};
}

std::optional<DataGrid::Cell> DataGrid::cellAt(double x, double y) const {
  const auto column = data_grid::columnAt(widths(), x);
  const double inRows = y + scrollOffset();
  if (!column || inRows < 0 || !(style_.rowHeight > 0)) return std::nullopt;
  const auto row = static_cast<std::size_t>(std::floor(inRows / style_.rowHeight));
  if (row >= rows_) return std::nullopt;
  return Cell{row, *column};
}

void DataGrid::hover(std::optional<Cell> cell) {
  if (cell == hovered_) return;
  hovered_ = cell;
  if (onHoveredCellChanged) onHoveredCellChanged(hovered_);
}

// ---- current cell ----

void DataGrid::setCurrentCell(std::optional<Cell> cell, bool notify) {
  if (cell && (cell->row >= rows_ || cell->column >= columns_.size())) return;
  const auto before = current_;
  current_ = cell;
  if (before) redrawRow(before->row);
  if (cell) {
    redrawRow(cell->row);
    scrollToRow(cell->row);
    if (notify && onActiveCellChanged) onActiveCellChanged(*cell);
  }
}

void DataGrid::setEditing(bool editing) {
  if (editing_ == editing) return;
  editing_ = editing;
  if (onEditingChanged) onEditingChanged(editing_);
}

bool DataGrid::rowSelected(std::size_t row) const {
  return std::find(selectedRows_.begin(), selectedRows_.end(), row) != selectedRows_.end();
}

void DataGrid::toggleRowSelection(std::size_t row) {
  if (row >= rows_) return;
  if (rowSelected(row)) std::erase(selectedRows_, row);
  else selectedRows_.push_back(row);
  redrawRow(row);
}

void DataGrid::clearRowSelection() {
  auto rows = std::move(selectedRows_);
  selectedRows_.clear();
  for (auto r : rows) redrawRow(r);
}

// ---- scrolling ----

double DataGrid::scrollOffset() const { return adjustment_->get_value(); }

void DataGrid::setScrollOffset(double offset) {
  adjustment_->set_value(std::clamp(offset, 0.0, data_grid::maxOffset(viewportHeight(), style_.rowHeight, rows_)));
}

void DataGrid::scrollToRow(std::size_t row) {
  if (row >= rows_) return;
  setScrollOffset(data_grid::offsetShowing(scrollOffset(), viewportHeight(), style_.rowHeight, row));
}

// ---- keys ----

void DataGrid::bindKey(guint keyval, GdkModifierType modifiers, KeyAction action) {
  unbindKey(keyval, modifiers);
  keys_.push_back({keyval, GdkModifierType(modifiers & kModifierMask), std::move(action)});
}

void DataGrid::unbindKey(guint keyval, GdkModifierType modifiers) {
  std::erase_if(keys_, [&](const Binding& b) {
    return b.keyval == keyval && b.modifiers == GdkModifierType(modifiers & kModifierMask);
  });
}

bool DataGrid::handleKey(guint keyval, GdkModifierType modifiers) {
  // Shift+Tab arrives as its own key symbol.
  if (keyval == GDK_KEY_ISO_Left_Tab) keyval = GDK_KEY_Tab;
  modifiers = GdkModifierType(modifiers & kModifierMask);
  for (const auto& b : keys_) {
    if (b.keyval == keyval && b.modifiers == modifiers) {
      // A copy: the action may bind keys.
      auto action = b.action;
      return action && action(*this);
    }
  }
  return false;
}

bool DataGrid::move(data_grid::Move direction) {
  auto target = data_grid::moved(current_, direction, rows_, columns_.size());
  if (!target) return false;
  setCurrentCell(target, true);
  return true;
}

bool DataGrid::tab(bool backwards) {
  if (rows_ == 0 || columns_.empty()) return false;
  if (!current_) {
    setCurrentCell(Cell{0, 0}, true);
    return true;
  }
  Cell c = *current_;
  if (!backwards) {
    if (c.column + 1 < columns_.size()) ++c.column;
    else if (c.row + 1 < rows_) c = {c.row + 1, 0};
    else return true;
  } else {
    if (c.column > 0) --c.column;
    else if (c.row > 0) c = {c.row - 1, columns_.size() - 1};
    else return true;
  }
  setCurrentCell(c, true);
  return true;
}

void DataGrid::bindDefaultKeys() {
  using data_grid::Move;
  const auto none = GdkModifierType(0);
  auto moving = [](Move m) { return [m](DataGrid& g) { return g.editing() ? false : g.move(m); }; };
  bindKey(GDK_KEY_Left, none, moving(Move::left));
  bindKey(GDK_KEY_Right, none, moving(Move::right));
  bindKey(GDK_KEY_Up, none, moving(Move::up));
  bindKey(GDK_KEY_Down, none, moving(Move::down));
  bindKey(GDK_KEY_Home, none, moving(Move::rowStart));
  bindKey(GDK_KEY_End, none, moving(Move::rowEnd));
  bindKey(GDK_KEY_Home, GDK_CONTROL_MASK, moving(Move::first));
  bindKey(GDK_KEY_End, GDK_CONTROL_MASK, moving(Move::last));
  bindKey(GDK_KEY_Tab, none, [](DataGrid& g) { return g.tab(false); });
  bindKey(GDK_KEY_Tab, GDK_SHIFT_MASK, [](DataGrid& g) { return g.tab(true); });
  // Enter edits the current cell; Enter while editing ends it and moves down.
  bindKey(GDK_KEY_Return, none, [](DataGrid& g) {
    if (!g.currentCell()) return false;
    if (!g.editing()) {
      g.setEditing(true);
      return true;
    }
    g.setEditing(false);
    g.move(Move::down);
    return true;
  });
  bindKey(GDK_KEY_Escape, none, [](DataGrid& g) {
    if (!g.editing()) return false;
    g.setEditing(false);
    return true;
  });
  bindKey(GDK_KEY_Page_Down, none, [](DataGrid& g) {
    if (!g.style().scrollable) return false;
    g.setScrollOffset(g.scrollOffset() + g.viewportHeight());
    return true;
  });
  bindKey(GDK_KEY_Page_Up, none, [](DataGrid& g) {
    if (!g.style().scrollable) return false;
    g.setScrollOffset(g.scrollOffset() - g.viewportHeight());
    return true;
  });
}

// ---- header drags: a border shares width, a movable column goes elsewhere ----

void DataGrid::onHeaderDragBegin(double x, double) {
  headerPress_ = HeaderPress::none;
  pressX_ = x;
  pressWidths_ = widths();
  if (auto border = data_grid::borderAt(pressWidths_, x, kBorderGrab);
      border && columns_[*border].resizable && columns_[*border + 1].resizable) {
    headerPress_ = HeaderPress::resize;
    pressedColumn_ = *border;
    headerDrag_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
    return;
  }
  if (auto column = data_grid::columnAt(pressWidths_, x); column && columns_[*column].movable) {
    headerPress_ = HeaderPress::pendingMove;
    pressedColumn_ = *column;
  }
}

void DataGrid::onHeaderDragUpdate(double dx, double) {
  if (headerPress_ == HeaderPress::resize) {
    // Only the resizable run right of the border shares; a fixed column (an action column) keeps its width.
    std::size_t end = pressedColumn_ + 1;
    while (end < columns_.size() && columns_[end].resizable) ++end;
    std::vector<double> run(pressWidths_.begin(), pressWidths_.begin() + static_cast<std::ptrdiff_t>(end));
    double minimum = style_.minColumnWidth;
    for (std::size_t i = pressedColumn_; i < end; ++i) minimum = std::max(minimum, minimumOf(columns_[i]));
    const auto next = data_grid::resizeByNeighbours(run, pressedColumn_, dx, minimum);
    for (std::size_t i = 0; i < next.size(); ++i) columns_[i].width = next[i];
    placeHeaders();
    placeBody();
    queue_draw();
    if (onColumnsResized) onColumnsResized(widths());
  } else if (headerPress_ == HeaderPress::pendingMove && std::abs(dx) > kDragSlop) {
    headerPress_ = HeaderPress::move;
    headerDrag_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
  }
}

void DataGrid::onHeaderDragEnd(double dx, double) {
  const auto press = headerPress_;
  headerPress_ = HeaderPress::none;
  if (press != HeaderPress::move) return;
  const std::size_t from = pressedColumn_;
  const std::size_t to = data_grid::dropIndex(pressWidths_, from, pressX_ + dx);
  if (to == from || from >= columns_.size()) return;
  auto column = columns_[from];
  columns_.erase(columns_.begin() + static_cast<std::ptrdiff_t>(from));
  columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(std::min(to, columns_.size())), column);
  // The moved column's widgets follow it.
  auto slots = std::move(slots_[from]);
  slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(from));
  slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(std::min(to, slots_.size())), std::move(slots));
  auto header = std::move(headerSlots_[from]);
  headerSlots_.erase(headerSlots_.begin() + static_cast<std::ptrdiff_t>(from));
  headerSlots_.insert(headerSlots_.begin() + static_cast<std::ptrdiff_t>(std::min(to, headerSlots_.size())),
                      std::move(header));
  if (current_) {
    auto& c = current_->column;
    if (c == from) c = to;
    else if (from < to && c > from && c <= to) --c;
    else if (to < from && c >= to && c < from) ++c;
  }
  // Every shown cell is built again for its column's new place.
  for (auto& pool : slots_)
    for (auto& slot : pool->slots) slot->row.reset();
  relayout();
  if (onColumnMoved) onColumnMoved(from, to);
}

}  // namespace veltra::platform::ui
