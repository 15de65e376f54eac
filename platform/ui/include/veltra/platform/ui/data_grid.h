#pragma once
// A data grid whose cells are real widgets given by the caller: a header row and a body of fixed-height rows,
// where only the rows on screen have cell widgets, handed back to the caller for other rows as the body scrolls.
// Columns have widths (never under the minimum) that a border drag shares with the neighbours, and may be dragged
// by their header to another place. The grid keeps a current cell moved by a table of key actions, paints row
// colours and lines, and shows a vertical scroll bar that stays. It knows nothing of what the cells show.

#include <gdk/gdk.h>
#include <gdkmm/rectangle.h>
#include <gtkmm/box.h>
#include <gtkmm/layout.h>
#include <gtkmm/scrollbar.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/platform/ui/data_grid_geometry.h"

namespace Gtk {
class GestureDrag;
class GestureMultiPress;
}

namespace veltra::platform::ui {

struct DataGridColumn {
  std::string field;  // the caller's name of the column, kept as given
  double width = 100;
  bool movable = false;    // dragged by its header to another place
  bool resizable = true;   // its right border shares width with the columns on its right
  bool editable = true;
  std::optional<double> minWidth{};  // none: the grid's minimum
  friend bool operator==(const DataGridColumn&, const DataGridColumn&) = default;
};

struct DataGridStyle {
  static constexpr double kScrollBarWidth = 12;
  double rowHeight = 32;
  double headerHeight = 32;  // 0: no header row
  double minColumnWidth = 80;
  std::uint32_t background = 0xFFFFFFFF;         // 0xAARRGGBB
  std::optional<std::uint32_t> currentRowColor;  // the current cell's row, under its cells
  std::uint32_t lineColor = 0xFFC4C6CF;
  double lineWidth = 1;     // row and column lines; 0 draws none
  double outlineWidth = 1;  // around the whole grid; 0 draws none
  double cornerRadius = 0;
  bool showVerticalScroll = false;  // the bar shows (and stays) and takes kScrollBarWidth on the right
  bool scrollable = true;           // wheel and keys scroll the body
};

// A shown cell the body paints, with no widget: its box in the body's coordinates, the text its caller says it
// shows and the tooltip its painter left.
struct DataGridPaintedCell {
  std::size_t row = 0, column = 0;
  int x = 0, y = 0, w = 0, h = 0;
  std::string text, tooltip;
};

class DataGrid : public Gtk::Box {
 public:
  using Cell = data_grid::Cell;
  // The widget that shows (row, column): `recycled` is a widget the column showed for another row (or the same row
  // before a refresh), to be bound to this one and returned, or null; a different widget returned replaces it.
  // Widgets returned are managed (Gtk::make_managed): the grid owns them.
  using CellBuilder = std::function<Gtk::Widget*(std::size_t row, std::size_t column, Gtk::Widget* recycled)>;
  using HeaderBuilder = std::function<Gtk::Widget*(std::size_t column)>;
  // Paints a cell its builder gave no widget: such a cell has no widget at all, the body paints it (w x h, at its
  // origin) over the row's colour and under the lines. `place` carries the cell's tooltip: what is set on it is the
  // cell's until the cell is painted again (the body shows it under the pointer); a cell given a widget again shows
  // that widget's own.
  using CellPainter = std::function<void(const Cairo::RefPtr<Cairo::Context>& cr, std::size_t row, std::size_t column,
                                         double w, double h, Gtk::Widget& place)>;
  // A row's background; none: the grid's background.
  using RowColor = std::function<std::optional<std::uint32_t>(std::size_t row)>;
  // The text a painted cell shows, for those who read the grid rather than look at it (the widget probe).
  using CellText = std::function<std::string(std::size_t row, std::size_t column)>;
  using KeyAction = std::function<bool(DataGrid&)>;

  DataGrid(CellBuilder cells, HeaderBuilder headers, DataGridStyle style = {});
  ~DataGrid() override;
  DataGrid(const DataGrid&) = delete;
  DataGrid& operator=(const DataGrid&) = delete;

  // ---- columns and rows, changed in place ----
  const std::vector<DataGridColumn>& columns() const { return columns_; }
  std::vector<double> widths() const;
  void setColumns(std::vector<DataGridColumn> columns);
  void insertColumn(std::size_t index, DataGridColumn column);
  void removeColumn(std::size_t index);
  std::size_t rowCount() const { return rows_; }
  void setRowCount(std::size_t rows);
  void insertRows(std::size_t at, std::size_t count);
  void removeRows(std::size_t at, std::size_t count);
  // Every shown cell and header is built again from its recycled widget, as after a change of what they show.
  void refresh();
  // The shown cells of rows [at, at + count) are built again; the others stay as they are.
  void refreshRows(std::size_t at, std::size_t count);
  void setRowColor(RowColor color);
  // Nothing of the grid is drawn below `height` (the grid's coordinates), none: all of it. Rows below stay rows;
  // only their drawing is left out (a page that holds part of a table).
  void drawOnlyAbove(std::optional<int> height);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 public:
  void setCellPainter(CellPainter painter);
  void setCellText(CellText text);
  const DataGridStyle& style() const { return style_; }
  void setStyle(DataGridStyle style);

  // While a hold lives, changes of style, columns and rows only mark the grid to be laid out; the last hold going
  // lays it out once (and builds its shown cells once) for all of them.
  class LayoutHold {
   public:
    explicit LayoutHold(DataGrid& grid);
    ~LayoutHold();
    LayoutHold(const LayoutHold&) = delete;
    LayoutHold& operator=(const LayoutHold&) = delete;

   private:
    DataGrid& grid_;
  };
  [[nodiscard]] LayoutHold holdLayout() { return LayoutHold(*this); }

  // ---- current cell, editing, row selection ----
  std::optional<Cell> currentCell() const { return current_; }
  // Moves the current cell (scrolling it into view); with notify the active-cell callback hears of it.
  void setCurrentCell(std::optional<Cell> cell, bool notify = true);
  bool editing() const { return editing_; }
  void setEditing(bool editing);
  bool rowSelected(std::size_t row) const;
  void toggleRowSelection(std::size_t row);
  void clearRowSelection();

  // ---- scrolling ----
  double scrollOffset() const;
  void setScrollOffset(double offset);
  void scrollToRow(std::size_t row);
  // The rows that have cell widgets now.
  data_grid::RowSpan shownRows() const { return shown_; }
  // The widget showing the cell now; null when its row is not on screen. A painted cell gets a place of its own
  // when asked (a light widget without a window, painted like the body paints the others), for callers that point
  // at it; it stays the cell's place while the cell is on screen.
  Gtk::Widget* cellWidget(std::size_t row, std::size_t column) const;
  // The caller's own widget showing the cell now; null for a painted cell or a row not on screen.
  Gtk::Widget* cellContent(std::size_t row, std::size_t column) const;
  // The text a shown painted cell shows (its caller's CellText); none for a cell with the caller's widget, a row
  // not on screen or a grid told no texts.
  std::optional<std::string> paintedText(std::size_t row, std::size_t column) const;
  // The shown cells the body paints now, column by column.
  std::vector<DataGridPaintedCell> paintedCells() const;
  Gtk::Widget* headerWidget(std::size_t column) const;
  // The grid's own place of a cell (its top-left corner, below the header), for pointers and pop-ups.
  std::optional<std::pair<double, double>> cellOrigin(std::size_t row, std::size_t column) const;
  // The cell at a point of the body (scrolling counted); none past the rows or the columns.
  std::optional<Cell> cellAt(double x, double y) const;
  // The cell the pointer is over, so that cells may be light widgets without windows of their own.
  std::optional<Cell> hoveredCell() const { return hovered_; }
  Gtk::Layout& body() { return body_; }
  Gtk::Layout& header() { return header_; }
  // Made when it first shows or is asked for, over the grid's scrolling (scrollAdjustment()).
  Gtk::Scrollbar& scrollBar();
  // The body's scrolling, whether the bar shows or not.
  Glib::RefPtr<Gtk::Adjustment> scrollAdjustment() const { return adjustment_; }

  // ---- keys: the table of actions, looked up by key and modifiers (Shift, Control, Alt) ----
  void bindKey(guint keyval, GdkModifierType modifiers, KeyAction action);
  void unbindKey(guint keyval, GdkModifierType modifiers);
  // Runs the bound action; false when none is bound or it declined.
  bool handleKey(guint keyval, GdkModifierType modifiers);
  // The default actions, for callers that bind them under other keys.
  bool move(data_grid::Move move);
  bool tab(bool backwards);

  // ---- what the user did ----
  std::function<void(Cell)> onActiveCellChanged;
  // Widths of every column after a border drag or a change of the grid's width.
  std::function<void(const std::vector<double>& widths)> onColumnsResized;
  // A column dragged by its header from one place to another (places among the columns, before the move). The
  // grid has moved the column and built its shown cells again by their new places.
  std::function<void(std::size_t from, std::size_t to)> onColumnMoved;
  std::function<void(bool editing)> onEditingChanged;
  // The pointer went over another cell, or left the body (none).
  std::function<void(std::optional<Cell>)> onHoveredCellChanged;

  // Pointer travel (logical pixels) before a header press becomes a column drag; border grab tolerance.
  static constexpr double kDragSlop = 4;
  static constexpr double kBorderGrab = 4;

 private:
  class Slot;
  struct Place;
  struct ColumnSlots;
  // While one lives, the cells bound ask for one redraw of the box around them all when it goes.
  class BindBatch {
   public:
    explicit BindBatch(DataGrid& grid);
    ~BindBatch();
    BindBatch(const BindBatch&) = delete;
    BindBatch& operator=(const BindBatch&) = delete;

   private:
    DataGrid& grid_;
    bool nested_;
    Gdk::Rectangle area_{0, 0, 0, 0};
  };

  void bindDefaultKeys();
  void relayout();
  void queueRelayout();
  void placeHeaders();
  void placeBody();
  void updateAdjustment();
  void bindPlace(Place& place, std::size_t row, std::size_t column);
  Slot& slotOf(Place& place, std::size_t column);
  void putSlot(Place& place);
  Place* placeOf(std::size_t row, std::size_t column) const;
  bool paintBody(const Cairo::RefPtr<Cairo::Context>& cr);
  void redrawRow(std::size_t row);
  void hover(std::optional<Cell> cell);
  double viewportHeight() const;
  double minimumOf(const DataGridColumn& column) const { return column.minWidth.value_or(style_.minColumnWidth); }
  void onHeaderDragBegin(double x, double y);
  void onHeaderDragUpdate(double dx, double dy);
  void onHeaderDragEnd(double dx, double dy);

  CellBuilder cells_;
  HeaderBuilder headers_;
  RowColor rowColor_;
  CellPainter cellPainter_;
  CellText cellText_;
  DataGridStyle style_;
  std::vector<DataGridColumn> columns_;
  std::size_t rows_ = 0;
  std::optional<Cell> current_;
  std::optional<Cell> hovered_;
  std::optional<std::pair<double, double>> pointer_;  // over the body, in its coordinates
  bool editing_ = false;
  std::vector<std::size_t> selectedRows_;
  data_grid::RowSpan shown_;

  Gtk::Layout header_;
  Gtk::Box bodyRow_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Layout body_;
  std::optional<int> drawnHeight_;
  Glib::RefPtr<Gtk::Adjustment> adjustment_;
  // A bar costs its making and, over the adjustment, a reaction to every change of the rows and the viewport: a
  // grid whose bar never shows has none.
  std::unique_ptr<Gtk::Scrollbar> scrollBar_;
  std::vector<std::unique_ptr<ColumnSlots>> slots_;
  std::vector<std::unique_ptr<Slot>> headerSlots_;
  // Takes what a painter sets on a painted cell's place; never shown.
  std::unique_ptr<Gtk::Widget> tipStandIn_;

  struct Binding {
    guint keyval;
    GdkModifierType modifiers;
    KeyAction action;
  };
  std::vector<Binding> keys_;

  Glib::RefPtr<Gtk::GestureMultiPress> bodyPress_;
  Glib::RefPtr<Gtk::GestureDrag> headerDrag_;
  enum class HeaderPress { none, resize, pendingMove, move };
  HeaderPress headerPress_ = HeaderPress::none;
  std::size_t pressedColumn_ = 0;
  double pressX_ = 0;
  std::vector<double> pressWidths_;

  double lastViewport_ = -1;
  double lastWidth_ = -1;
  bool relayoutQueued_ = false;
  int layoutHolds_ = 0;
  bool layoutHeld_ = false;  // a lay-out asked for while held
  Gdk::Rectangle* batch_ = nullptr;  // the box of the cells bound in the batch under way
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::platform::ui
