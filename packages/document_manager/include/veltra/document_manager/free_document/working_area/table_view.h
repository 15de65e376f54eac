#pragma once
// A table element on the canvas: its data grid (a header row for data-view tables, a body of fixed-height rows
// with cell widgets only for the rows on screen), the row-select and delete columns while it is selected, the
// empty-table line and the relation bar under it. It reads the editor's state and changes the document only by
// sending the editor's events, or, for a bound cell's value, by writing through its data-view cell first.

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/overlay.h>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/working_area/table_view_model.h"
#include "veltra/platform/ui/data_grid.h"
#include "veltra/platform/ui/frame_clock.h"
#include "veltra/platform/ui/rich_text_controller.h"

namespace veltra::document_manager {
class ExportPdfService;
}

namespace veltra::document_manager::working_area {

class TextBoxView;
class IdleTextPainter;

class TableView : public Gtk::Box {
 public:
  struct Options {
    // Where the resize wait runs; none: the widget's own clock.
    std::shared_ptr<platform::ui::FrameClock> clock{};
    // The shared rich-text controller; without one no cell takes typing.
    std::shared_ptr<platform::ui::rich_text::RichTextController> textController{};
  };
  TableView(TemplateFormatBloc& editor, Tsid tableId, Options options);
  ~TableView() override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  TableView(const TableView&) = delete;
  TableView& operator=(const TableView&) = delete;

  Tsid table() const { return tableId_; }
  // Shows the table as the state holds it; the canvas calls it on every state it shows.
  void showState(const TemplateFormatState& state);
  // The table left the document: its editor closes without writing, widths left waiting are dropped, the grid lets
  // go of its cells and the view takes no more input.
  void closeForRemoval();
  // The whole view's size: the grid box, the bar and the margin around.
  PageExtent extent() const { return extent_; }
  // Draws nothing lower than `height` below the table's top (its grid's), none: all of it. The rows below stay in
  // the table and its grid; only what its page holds is drawn.
  void drawOnlyAbove(std::optional<int> height);
  std::optional<int> drawnHeight() const { return drawnHeight_; }

  platform::ui::DataGrid& grid() { return *grid_; }
  const GridPlan& plan() const { return plan_; }
  bool relationBarVisible() const { return barShown_; }
  bool emptyLineVisible() const;
  // The badge saying some of the table's rules could not be read; none while all were.
  Gtk::Widget* readWarning() const;
  // The editor over the cell or header being typed into; none while none is.
  TextBoxView* editedCell() const { return typing_; }
  // Stores what the open editor holds now, leaving it open for more typing.
  void commitTyping();
  // The picker over the selected bound date, select or reference cell of a presented table; none while no such cell
  // is selected.
  Gtk::Widget* pickedCell() const { return picked_; }
  // Widths waiting for the resize wait to end.
  const std::optional<WidthMap>& pendingWidths() const { return pendingWidths_; }

  // What the pointer is over and which row is picked, for the cells' looks.
  std::optional<Tsid> hoveredCell;
  std::optional<Tsid> hoveredColumn;
  std::optional<std::size_t> hoveredRow;
  std::optional<std::size_t> selectedRow;

  // ---- for the cell views ----
  const TableElement* element() const { return table_.get(); }
  const CellElement* cellElement(Tsid id) const;
  bool isTemplate() const { return !instance_; }
  std::optional<Tsid> selectedCellId() const { return selectedCell_; }
  bool selected() const { return selected_; }
  std::optional<ConditionalFormattingEvaluation> evaluate(const CellElement& cell, std::size_t row) const;
  void tapCell(Tsid cell, std::size_t row, std::size_t column);
  void tapRowSelect(std::size_t row);
  void tapDelete(std::size_t row);
  void tapHeader(Tsid column);
  void tapEmpty();
  // Whether the editor speaks Portuguese to its user.
  bool portuguese() const;
  void repaint();
  // A PDF of the window is being made: warnings stay off the page.
  bool exporting() const;
  // The name in the database of the data-view column a header is bound to, read through the document service.
  platform::async::Future<std::string> databaseColumnName(const DataViewDetails& details);

 private:
  Gtk::Widget* buildCell(std::size_t row, std::size_t gridColumn, Gtk::Widget* recycled);
  // An idle data cell, painted on the grid's place of it.
  void paintIdle(const Cairo::RefPtr<Cairo::Context>& cr, std::size_t row, std::size_t gridColumn, double w, double h,
                 Gtk::Widget& place);
  Gtk::Widget* buildHeader(std::size_t gridColumn);
  void initialise();
  void onResized(const std::vector<double>& widths);
  void sendPendingWidths();
  void onActiveCell(platform::ui::DataGrid::Cell cell);
  void store(Tsid cell, std::string text);
  // What the selected bound cell of a presented data-view table is picked with.
  enum class Pick { none, date, select, reference };
  Pick pickOf(const CellElement& cell) const;
  Gtk::Widget* buildPicker(const CellElement& cell, Pick pick, std::size_t column);
  void updatePicker(const CellElement& cell, Pick pick, std::size_t column);
  void storePicked(Tsid cell, persistence::DynamicValue value, std::string text);
  void storeOptions(Tsid cell, std::vector<persistence::data_sources::MultipleOptionEntry> chosen);
  void storeReference(Tsid cell, Tsid chosen, std::optional<nlohmann::json> metadata);
  void storeReferenceMetadata(Tsid cell, nlohmann::json metadata);
  // A pick the data view refused: the picker is built again from what the cell holds, without opening.
  void reshowPicker();
  void writeBound(const CellElement& cell, persistence::DynamicValue value, FormattingChange change,
                  std::optional<std::vector<persistence::data_sources::MultipleOptionEntry>> oldOptions = std::nullopt);
  void retireTyping();
  bool editsHeader(const CellElement& header) const;
  bool holdsTable(const TemplateFormatState& state) const;
  bool edits(const CellElement& cell, std::size_t row, std::size_t column) const;
  // Whether the cell takes typing once it is the table's selected cell.
  bool typable(const CellElement& cell) const;
  // A key that types, pressed on the grid after a tap asked for a cell's editor and before it came.
  bool typeAhead(GdkEventKey* event);
  void askTyping(Tsid cell, bool typable);
  // What was typed ahead for the cell whose editor is being built; nothing for another.
  std::string typedAheadFor(Tsid cell);
  std::optional<std::size_t> columnOf(std::size_t gridColumn) const;
  // The data cell a grid cell shows; none for the action columns and rows past the table's.
  const CellElement* cellAtGrid(std::size_t row, std::size_t gridColumn) const;

  TemplateFormatBloc& editor_;
  Tsid tableId_;
  Options options_;
  std::shared_ptr<platform::ui::FrameClock> clock_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::shared_ptr<const TableElement> table_;
  std::shared_ptr<const FormatBlocModel> model_;
  bool instance_ = false;
  bool selected_ = false;
  bool layoutLocked_ = false;
  std::optional<Tsid> selectedCell_;
  GridPlan plan_;
  std::vector<std::string> fields_;
  std::optional<ConditionalFormattingRuleSet> rules_;
  bool barShown_ = false;
  PageExtent extent_;
  std::optional<int> drawnHeight_;
  std::int64_t evaluatorListener_ = -1;
  // Warnings never reach a PDF: while the window exports, the read warning and the cells' markers are not shown.
  std::shared_ptr<ExportPdfService> export_;
  std::uint64_t exportListener_ = 0;
  void showReadWarning(bool wanted);
  bool readWarningWanted_ = false;

  Gtk::Box gridBox_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Overlay gridOverlay_;
  std::unique_ptr<platform::ui::DataGrid> grid_;
  std::unique_ptr<Gtk::Widget> readWarning_;
  std::unique_ptr<Gtk::Widget> emptyLine_;
  std::unique_ptr<Gtk::Widget> bar_;
  TextBoxView* typing_ = nullptr;
  // The grid's widget of the picked cell, and the picker in it.
  Gtk::Widget* picking_ = nullptr;
  Gtk::Widget* picked_ = nullptr;
  std::optional<Tsid> pickingCell_;
  Pick pickingKind_ = Pick::none;
  bool quietPicker_ = false;
  std::optional<Tsid> editorCell_;
  // The cell (or header) a tap asked to type into, and what was typed before its editor came.
  std::optional<Tsid> typingAsked_;
  std::string typedAhead_;
  bool selectingRow_ = false;

  // Each idle cell's text, laid out once and kept while it is unchanged.
  std::map<Tsid, std::unique_ptr<IdleTextPainter>> idleText_;
  std::optional<WidthMap> pendingWidths_;
  std::optional<platform::ui::TimeoutId> resizeTimer_;
};

}  // namespace veltra::document_manager::working_area
