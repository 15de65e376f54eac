#pragma once
// A table of related rows on a form's page: one list of cells per column under its header, all scrolled together,
// the delete column while rows may be written, and the footer that says why there is nothing to show. Each column
// builds only the rows in view. While the layout may change, a column is picked up by its body or the handle in its
// header and dropped elsewhere in the row of columns. While rows may be written the cells are inputs, walked with Tab along the rows; the
// insertion row makes a row only once something is typed or chosen in it.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/widgets/selectable_lists.h"
#include "veltra/document_manager/form_document/cell/form_cell_inputs.h"
#include "veltra/document_manager/form_document/table/form_column_label.h"
#include "veltra/document_manager/form_document/table/table_bloc.h"
#include "veltra/document_manager/form_document/working_area/form_page.h"
#include "veltra/document_manager/free_document/models/template_element.h"
#include "veltra/platform/ui/data_grid.h"
#include "veltra/platform/ui/direct_viewport.h"

namespace veltra::document_manager {

// Keeps the vertical scrolling of a table's lists at one offset: a list scrolled moves the others by a jump, a pass
// started by those jumps returns at once, and an offset already reached starts none.
class TableScrollSynchronizer {
 public:
  struct Scrolling {
    std::function<double()> offset;
    std::function<void(double)> jumpTo;
  };
  // Controllers up to `position` are made; answers how many there are.
  std::size_t getOrCreateScrollController(std::size_t position);
  // The list at `position` scrolls this way from now on; until then its controller is skipped.
  void attach(std::size_t position, Scrolling scrolling);
  // The list at `position` moved.
  void scrolled(std::size_t position);
  void dispose();
  std::size_t size() const { return controllers_.size(); }
  bool syncing() const { return syncing_; }
  std::optional<double> lastOffset() const { return lastOffset_; }

 private:
  std::vector<std::optional<Scrolling>> controllers_;
  bool syncing_ = false;
  std::optional<double> lastOffset_;
};

// The narrowest a table's column is.
inline constexpr int kFormColumnMinWidth = 150;
// A column's width in a transient form: an equal share of the width the table has, never under 150.
int transientColumnWidth(double available, std::size_t columns);

// The items a column lists: the rows, and one entry row while a row may still be added.
std::size_t formTableItemCount(std::size_t rows, std::int64_t maxRows, TableListing listing, bool singleRow,
                               RecordMode recordMode, TableElementMode mode);
// The text beside the parents that have no chosen row yet.
std::string notSelectedWarningText(const std::vector<std::string>& tableNames, RecordMode recordMode,
                                   bool portuguese);
// The band under a table while a parent table has no chosen row: an info glyph and the text, on a rounded box of
// the warning ground (E5EDF9).
class NotSelectedWarning : public Gtk::EventBox {
 public:
  NotSelectedWarning(const std::vector<std::string>& tableNames, RecordMode recordMode, bool portuguese);
  Gtk::Label& text() { return text_; }

 private:
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label text_;
};
inline constexpr std::uint32_t kNotSelectedWarningGround = 0xFFE5EDF9;

// The table's rows in the order its state records for them.
std::vector<ds::DataViewTableRowPtr> orderedTableRows(const TableState& state);

// How a table cell is drawn: its row lit while the row is the table's selected one (every cell of the insertion row
// while one of them is), the selected cell closed by a top and a right border, the last column by a right one; a
// cell showing an error is tinted and bordered in the error colour all round.
struct FormTableCellLook {
  bool rowHighlighted = false;
  bool selected = false;
  bool rightBorder = false;
  friend bool operator==(const FormTableCellLook&, const FormTableCellLook&) = default;
};
// The look of the cell of a row ("dummy_" and the column id for the insertion row) and column, given the table's
// selection.
FormTableCellLook formTableCellLook(const std::string& rowIdText, bool insertionRow, Tsid columnId,
                                    const std::optional<std::string>& selectedRowId,
                                    const std::optional<Tsid>& selectedColumnId, bool lastColumn);

// The value's text of a cell that only shows it, painted with the widget's font and colour, ellipsized at the end.
// Its size is the cell's, whatever the text: a new text is drawn again without laying the page out again.
class FormCellText : public Gtk::Widget {
 public:
  FormCellText();
  Glib::ustring get_text() const { return text_; }
  void set_text(const Glib::ustring& text);

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_CONSTANT_SIZE; }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_style_updated() override;

 private:
  Glib::ustring text_;
  Glib::RefPtr<Pango::Layout> layout_;
  int layoutWidth_ = -1;
};

// One cell of a related row: its input over its own cell container (which lives as long as the cell) while rows
// may be written, else the value's text. The key is the path, the column, the row ("dummy" for the insertion row)
// and the record version.
class FormTableCell : public Gtk::Box {
 public:
  FormTableCell(std::string key, std::shared_ptr<CellBloc> cell, FormValueInput* input);
  // A cell that shows its value only.
  FormTableCell();
  ~FormTableCell() override;
  const std::string& key() const { return key_; }
  // Null where the column's type has no input, and in a cell that only shows its value.
  FormValueInput* input() const { return input_; }
  // The value's text of a cell without input; null otherwise.
  FormCellText* text() const { return text_; }
  const FormTableCellLook& look() const { return look_; }
  void setLook(FormTableCellLook look);
  bool showsError() const { return input_ && input_->showsError(); }

 private:
  bool paintBelow(const Cairo::RefPtr<Cairo::Context>& cr);
  bool paintAbove(const Cairo::RefPtr<Cairo::Context>& cr);

  std::string key_;
  std::shared_ptr<CellBloc> cell_;
  FormValueInput* input_ = nullptr;
  FormCellText* text_ = nullptr;
  FormTableCellLook look_;
};

// The cells of a column that only show their values, painted by the column's grid with no widget each, as a
// FormTableCell with that text and look shows them. The text of a shown row is laid out once and kept while the
// row stays on screen.
// The counter of a cell holding several references: "[" count "/" limit "]", the limit "∞" when there is none or
// it is 0.
std::string multiValueReferenceCounter(std::size_t count, std::optional<std::int64_t> limit);

class FormCellPaint {
 public:
  // What the row shows now; false when it showed that already.
  bool bind(std::size_t row, const Glib::ustring& text, FormTableCellLook look);
  // The same for a cell of several references: the column's label in an outlined card, then the counter.
  bool bindBadge(std::size_t row, const Glib::ustring& label, const Glib::ustring& counter, FormTableCellLook look);
  // The counter of a row bound as a badge, else none.
  std::optional<std::string> counter(std::size_t row) const;
  // The row's look after a change of the table's selection; false when it had it, or the row is not bound.
  bool setLook(std::size_t row, FormTableCellLook look);
  std::optional<FormTableCellLook> look(std::size_t row) const;
  std::string text(std::size_t row) const;
  // Paints the row's cell (w x h at the origin) with the font, colour and Pango context of `widget`.
  void paint(const Cairo::RefPtr<Cairo::Context>& cr, std::size_t row, double w, double h, Gtk::Widget& widget);
  // The table's cells settings: the size (logical pixels) and alignment the values are written in.
  void setTextLook(double fontSize, TextAlign alignment);
  // The font may have changed: layouts are made again.
  void forgetLayouts();
  // Only the rows in [first, last) stay.
  void keep(std::size_t first, std::size_t last);

 private:
  struct Row {
    std::size_t row = 0;
    Glib::ustring text;
    FormTableCellLook look;
    Glib::RefPtr<Pango::Layout> layout;
    int layoutWidth = -1;
    // A badge: `text` is the label in its card, this the counter after it.
    std::optional<Glib::ustring> counter;
    Glib::RefPtr<Pango::Layout> counterLayout;
  };
  Row* find(std::size_t row);
  const Row* find(std::size_t row) const;
  std::vector<Row> rows_;
  double fontSize_ = 0;  // 0: the widget's own
  TextAlign alignment_ = TextAlign::left;
};

class AssociateButton;

class FormTableView : public Gtk::Box {
 public:
  FormTableView(FormViewContext context, std::shared_ptr<TableBloc> table);
  ~FormTableView() override;

  int columnCount() const { return static_cast<int>(grids_.size()); }
  // The label of a column's header, and the text it shows.
  FormColumnLabel* columnLabel(int column) const;
  Gtk::Label* header(int column) const;
  // The list of a column's cells; the delete column's is `deleteColumn()`.
  platform::ui::DataGrid* column(int column) const;
  platform::ui::DataGrid* deleteColumn() const { return deleteGrid_; }
  // How the shown cell at (row, column) is drawn, whether painted or a widget; none when its row is not on screen.
  std::optional<FormTableCellLook> cellLook(std::size_t row, int column) const;
  // The columns in their row, in the order shown; the delete column is not among them.
  core::ReorderableListView* columnsList() const { return columnsList_; }
  // The handle in a column's header; null while the layout is locked.
  Gtk::Widget* columnHandle(int column) const;
  Gtk::Label* footer() const { return footer_; }
  // The band the footer text stands in (bordered left, right and bottom), and the cell closing it under the delete
  // column; null while there is none.
  Gtk::Widget* footerBand() const { return footerBand_; }
  Gtk::Widget* deleteFooterCell() const { return deleteFooterCell_; }
  Gtk::Widget* deleteHeader() const { return deleteHeader_; }
  // The message under the table while a mandatory value of its rows is missing.
  FormMandatoryMessage& mandatoryMessage() { return *message_; }
  // The footer's way to choose rows to relate, when the table offers it.
  AssociateButton* associateButton() const { return associate_; }
  TableScrollSynchronizer& synchronizer() { return sync_; }
  const std::shared_ptr<TableBloc>& tableBloc() const { return table_; }
  // Shows another container of the same table (the next record's), keeping the columns; false while a cell shows
  // an error, which only a view built anew forgets.
  bool adopt(const std::shared_ptr<TableBloc>& table);
  // The delete button's action for a row key.
  void deleteRow(const std::string& rowKey);
  // Whether the cells take input now.
  bool editable() const { return editable_; }
  // The shown cell's input at (row, column); null when the row is not on screen or the cell takes none.
  FormValueInput* cellInput(std::size_t row, int column) const;
  // Moves the keyboard focus from (row, column) to the next cell along the rows (Tab), or back (Shift+Tab).
  bool focusNext(std::size_t row, int column, bool backwards);

 private:
  void rebuild();
  void followTable();
  // The looks of the cells on screen follow the table's selection.
  void restyle();
  FormTableCellLook lookOf(std::size_t row, std::size_t position) const;
  // Whether a column's header is closed on its right: the last column without a delete column, the column being
  // dragged and the one before it.
  bool headerClosed(std::size_t position) const;
  Future<void> askAndDelete(std::string rowKey);
  Gtk::Widget* buildCell(std::size_t row, std::size_t position, int width, const ds::DataSourceColumnPtr& column,
                         Gtk::Widget* recycled, FormCellPaint& paint);
  // The painted cells keep only the rows their grids show.
  void keepPainted();
  // A painted row on screen draws its cells again when its stored values change: another window's save changes
  // what a row holds, not which rows there are, so the table's own state stays the same.
  void followRow(std::size_t row, const ds::DataViewCellPtr& cell);
  void forgetFollowedOutside(std::size_t first, std::size_t last);
  bool focusCell(std::size_t row, int column);
  // The column list's drop: the column at `from` put before the one at `before` (the count: last).
  void dropColumn(int from, int before);
  // The cells follow the column the list is dragging: it and the one before it close on the right.
  void followColumnDrag();
  // What is below the columns: why nothing shows, or the way to relate rows.
  void buildFooter(bool parentsSelected);
  FormColumnLabel::Changed labelChange(const ds::DataSourceColumnPtr& column) const;
  std::function<void()> labelEditStart() const;

  FormViewContext context_;
  std::shared_ptr<TableBloc> table_;
  TableScrollSynchronizer sync_;
  std::vector<ds::DataViewTableRowPtr> rows_;
  std::vector<ds::DataSourceColumnPtr> columns_;
  std::size_t items_ = 0;
  bool editable_ = false;
  bool deleteShown_ = false;
  // The shown cells wait, blank, for the rows of the container just adopted.
  bool blank_ = false;
  // A transient form's columns share the width of the area the tables are in.
  void measure();
  double availableWidth_ = 0;
  sigc::connection areaSized_;
  Gtk::ScrolledWindow scroller_;
  // Every cell changes with another record: its columns are drawn straight into the frame, not kept in a picture.
  platform::ui::DirectViewport columnsView_;
  Gtk::Box* body_ = nullptr;
  std::vector<FormColumnLabel*> headers_;
  std::vector<platform::ui::DataGrid*> grids_;
  // Each column's painted cells, beside grids_.
  std::vector<std::shared_ptr<FormCellPaint>> paints_;
  std::vector<Gtk::Widget*> handles_;
  core::ReorderableListView* columnsList_ = nullptr;
  int draggedColumn_ = -1;
  platform::ui::DataGrid* deleteGrid_ = nullptr;
  Gtk::Label* footer_ = nullptr;
  AssociateButton* associate_ = nullptr;
  Gtk::Box footerRow_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Widget* footerBand_ = nullptr;
  Gtk::Widget* deleteFooterCell_ = nullptr;
  Gtk::Widget* deleteHeader_ = nullptr;
  std::shared_ptr<FormErrorSink> errors_ = std::make_shared<FormErrorSink>();
  FormMandatoryMessage* message_ = nullptr;
  std::string shownKey_, shownRowsKey_;
  struct FollowedRow {
    ds::DataViewTableRowPtr row;
    platform::async::StreamSubscription values;
  };
  // By row place, only the rows on screen.
  std::map<std::size_t, FollowedRow> followed_;
  platform::async::StreamSubscription tableStates_, formStates_, configStates_, areaStates_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::document_manager
