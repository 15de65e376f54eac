#pragma once
// The page canvas of an open free document: its pages stacked in a scrolled layout, one fixed container per page
// holding the element views, and above them the selection frame, the handles, the band, the multiple selection's
// border and the guidelines, painted. Pointer gestures work on local copies of the elements and pages and end in
// one editor event; the editor's answer is what the canvas shows afterwards. It holds no document logic.

#include <gtkmm/fixed.h>
#include <gtkmm/layout.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/working_area/canvas_geometry.h"
#include "veltra/document_manager/utils/selection_drag_utils.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/document_manager/free_document/widgets/create_dv_dialogs/ds_dialog.h"
#include "veltra/platform/ui/frame_clock.h"

namespace Gtk {
class GestureDrag;
class GestureMultiPress;
}  // namespace Gtk

namespace veltra::platform::ui {
class AnimationController;
}

namespace Gtk {
class Popover;
class Label;
}
namespace veltra::core {
class DateTimePicker;
}
namespace veltra::document_manager {
class CellChartWidget;
class CellCheckboxWidget;
class CellReferenceWidget;
class ExportPdfWindowService;
}

namespace veltra::document_manager::working_area {

class PageView;
class ElementView;
class TextBoxView;
class TableView;
class FloatingMenuHost;
class ColumnControls;

struct ScrollableAreaOptions {
  // The time source of the throttled redraw and the scroll to a new page; none: the widget's own.
  std::shared_ptr<platform::ui::FrameClock> clock{};
  // The rich text a view is editing for an element, sent with its move; none keeps the stored text.
  std::function<std::optional<std::string>(Tsid)> editedText{};
  // The rich-text controller shared with the toolbar; without one no text box takes typing.
  std::shared_ptr<platform::ui::rich_text::RichTextController> textController{};
  // The window's PDF export, with which each page registers its elements' box; none: the pages are not exported.
  std::shared_ptr<ExportPdfWindowService> exportPdf{};
  // Opens the data-source dialog for a data source dropped on a page; none: the documents module's own dialog.
  std::function<void(Gtk::Widget& context, DsDialogInputs inputs)> openDataSourceDialog{};
};

class ScrollableArea : public Gtk::ScrolledWindow {
 public:
  using Options = ScrollableAreaOptions;
  explicit ScrollableArea(TemplateFormatBloc& editor) : ScrollableArea(editor, Options()) {}
  ScrollableArea(TemplateFormatBloc& editor, Options options);
  ~ScrollableArea() override;
  ScrollableArea(const ScrollableArea&) = delete;
  ScrollableArea& operator=(const ScrollableArea&) = delete;

  // What the canvas shows now, for the frame around it and for tests.
  Gtk::Layout& layout() { return layout_; }
  std::size_t localPageCount() const { return localPortrait_.size(); }
  std::size_t pageViewCount() const { return pageViews_.size(); }
  // The element's body in content coordinates (the layout's), as the working copy holds it.
  std::optional<Rect> contentRectOf(Tsid id) const;
  // Where the element's view is placed now (content coordinates, its frame's corner); none when it is not drawn.
  std::optional<Point> viewPositionOf(Tsid id) const;
  // A page's sheet in content coordinates.
  std::optional<Rect> sheetOf(int pageIndex) const;
  // The box of the multiple selection in content coordinates.
  std::optional<Rect> selectionBox() const;
  std::optional<double> hLine() const;
  std::optional<double> vLine() const;
  bool bandShown() const { return drag_.isSelecting && drag_.selectionStart.has_value(); }
  // The middle of the visible part of the content; none before the first allocation.
  std::optional<Point> visibleCenter() const;
  // A data source dragged over the canvas from outside: the pointer in the layout's window coordinates and the
  // dragged item's size. Scrolls near the edges and makes room below the last page.
  void handleExternalDragUpdate(Point viewportPosition, PageExtent size);
  // A data source of the document dropped from the side panel (its id as the payload) at a point of the layout's
  // window: on a page of an editable layout, the data-source dialog opens for it there; elsewhere it is refused.
  bool dropDataSource(const std::string& payload, Point viewportPosition);
  // While a data source is carried over the canvas, the page that would take it (at a point of the layout's
  // window) is tinted; none clears the tint.
  void highlightDropPage(std::optional<Point> viewportPosition);
  // The page tinted for a carried data source; none when no page is.
  std::optional<std::size_t> dropHighlightedPage() const;
  // Content x of the surface's origin: the stack is centred in a viewport wider than it.
  double inset() const { return inset_; }
  // Width a panel beside the area takes from it while it shows (the settings panel on the right): the pages keep the
  // place they had without it, instead of moving sideways under the pointer each time it opens or closes; the
  // content gets that much more room, so what the panel covers can be scrolled to.
  void setReservedWidth(double width);
  // The box being typed into; none while no text box is edited.
  TextBoxView* textBox() { return textBox_.get(); }
  // The view of a table element on the canvas; none when it is not drawn.
  TableView* tableView(Tsid id) const;
  // The note on the page of a bound table whose table the data model no longer has; null while none shows.
  const Gtk::Label* deletedTableNote(Tsid id) const;
  // The chart drawn in a chart cell on the canvas; none when it is not drawn.
  CellChartWidget* chartView(Tsid id) const;
  // The selected input table's column buttons; none while they are not shown.
  ColumnControls* columnControls() const;
  // The calendar open over a double-tapped date cell; none while it is closed.
  core::DateTimePicker* datePicker() { return picker_; }
  // The value view over a bound cell of an instance, through which its value is changed: a check box stands over
  // its cell at all times, a date or a select only while its cell is selected; none when it takes no value here.
  Gtk::Widget* valueView(Tsid id) const;
  // The menus floating above the selection.
  FloatingMenuHost& floatingMenus() { return *menus_; }
  // The look a cell element is drawn with now, its matched rule's format laid over its own; none when it is not
  // drawn as a cell.
  std::optional<GeneralConfigs> shownConfigsOf(Tsid id) const;
  // The badge at the top-right corner of a cell whose stored rules could not all be read; none when it has none.
  Gtk::Widget* readWarningOf(Tsid id) const;
  // The round icon at the right edge of a cell whose rules could not be applied, whose tooltip says why; none when
  // they all could, and while the window makes a PDF.
  Gtk::Widget* diagnosticsMarkerOf(Tsid id) const;
  // How many times the pages' views were drawn into the surfaces a gesture keeps (each view drawn counts once).
  std::size_t keptViewDrawings() const;

 private:
  enum class Press { none, element, frameHandle, multiHandle, border, band };

  void onState(const TemplateFormatState& state);
  void relayout();
  void placeElement(Tsid id);
  // Stores what the open boxes hold now, leaving them open.
  void commitTyping();
  void syncTextBox(const TemplateFormatState& state);
  void openPicker(Tsid id);
  void closePicker();
  void placeTextBox(Gtk::Container* parent, Point origin, PageExtent body, const TemplateElement& element);
  void ensurePageViews();
  void queueRedraw();
  void redrawNow();
  bool drawShadows(const Cairo::RefPtr<Cairo::Context>& cr);
  bool drawOverlays(const Cairo::RefPtr<Cairo::Context>& cr);
  std::vector<Rect> overlays(const Cairo::RefPtr<Cairo::Context>& cr) const;
  void queueOverlayDraw();

  CanvasGrid grid() const { return {gridEnabled_, gridSpacing_}; }
  PageExtents localExtents() const { return extentsOf(localPages_); }
  PageExtent pageSize() const;
  const TemplateElement* currentElement(Tsid id) const;
  std::optional<Rect> surfaceRectOf(Tsid id) const;
  ElementBoxes surfaceBoxes() const;
  ElementBoxes pageBoxes() const;
  RectsById surfaceRects(const std::vector<Tsid>& ids) const;
  bool loneShiftedTable(const TemplateElement& element) const;
  // What the selection frame adds around the element for what its view draws beyond its rect.
  FrameExtras frameExtrasOf(const TemplateElement& element) const;
  Point scroll() const;
  Point contentPoint(double x, double y) const;
  void storeSurfaceRect(Tsid id, const Rect& surface);
  void storePageRect(Tsid id, const Rect& page);
  void checkPageCreation(const Rect& surface);
  void autoScroll(Point viewport);
  void scrollToPage(int pageIndex);

  void onDragBegin(double x, double y);
  void onDragUpdate(double dx, double dy);
  void onDragEnd(double dx, double dy);
  // Tables and charts are widgets that take their own presses: a drag that starts on one moves it as a drag on a
  // text box does, once it has gone past the drag threshold; a press that goes no further stays theirs.
  void onCarryBegin(double x, double y);
  void onCarryUpdate(double dx, double dy);
  void onCarryEnd(double dx, double dy);
  // The table or chart whose own widget `target` is, when a drag from it moves it.
  std::optional<Tsid> carriedElementAt(Gtk::Widget* target);
  void onPressed(int count, double x, double y);
  void beginMove(Point content);
  void updateSingle(Point delta, Point viewport);
  void endSingle();
  void tap(Point content, GdkModifierType state);
  void send(SelectionEvent event);
  void sendRect(Tsid id, const Rect& surface);

  TemplateFormatBloc& editor_;
  Options options_;
  platform::logging::Logger logger_{"ScrollableArea"};
  std::shared_ptr<platform::ui::FrameClock> clock_;
  platform::async::StreamSubscription subscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  // What the editor shows.
  std::shared_ptr<const FormatBlocModel> model_;
  std::vector<Tsid> selected_;
  std::optional<int> selectedPage_;
  std::optional<Tsid> selectedCell_;
  bool gridEnabled_ = false;
  double gridSpacing_ = 1;
  bool guidelinesEnabled_ = false;
  bool locked_ = false;
  bool presentation_ = false;
  std::optional<Rect> highlighted_;

  // The working copies a gesture changes.
  std::vector<bool> localPortrait_;
  std::vector<DocumentPage> localPages_;
  TopLevelElements current_;
  std::vector<Tsid> order_;

  // Before the layout: its children's removal, up to its own destruction, erases them here.
  std::map<Gtk::Widget*, std::pair<int, int>> carriedAt_;
  Gtk::Fixed cover_;
  bool covering_ = false;
  Gtk::Layout layout_;
  std::vector<std::unique_ptr<PageView>> pageViews_;
  std::map<Tsid, std::unique_ptr<ElementView>> elementViews_;
  std::map<Tsid, std::unique_ptr<TableView>> tableViews_;
  void placeTableView(Tsid id, Gtk::Container* parent, int x, int y);
  // The note on a table's page saying how many of its rows the page leaves out; while it leaves none out, none.
  std::map<Tsid, std::unique_ptr<Gtk::Label>> leftOutNotes_;
  void placeLeftOutNote(Tsid id, const TemplateElement& element, Gtk::Container* parent, bool floating);
  void dropLeftOutNote(Tsid id);
  std::map<Tsid, std::unique_ptr<Gtk::Label>> deletedTableNotes_;
  void placeDeletedTableNote(Tsid id, const TemplateElement& element, Gtk::Container* parent, bool floating);
  void dropDeletedTableNote(Tsid id);
  std::map<Tsid, std::unique_ptr<CellChartWidget>> chartViews_;
  void placeChartView(const CellElement& cell, Gtk::Container* parent, int x, int y, const PageExtent& body);
  void configureChart(Tsid id);
  std::map<Tsid, std::unique_ptr<CellReferenceWidget>> referenceViews_;
  // The latest result each formula cell shows, which its rules read; none while it has shown none.
  std::map<Tsid, ConditionalFormattingValueSource> formulaResults_;
  void noteFormulaResult(Tsid id, std::optional<ConditionalFormattingValueSource> result);
  void placeReferenceView(const CellElement& cell, Gtk::Container* parent, int x, int y, const PageExtent& body);
  std::unique_ptr<ColumnControls> columnControls_;
  void placeColumnControls();
  std::unique_ptr<TextBoxView> textBox_;
  // What a bound cell on a page changes its value with, while it is selected.
  enum class PageValue { none, checkbox, date, select };
  PageValue pageValueOf(const TemplateElement& element) const;
  void placeValueView(const CellElement& cell, PageValue kind, Gtk::Container* parent, int x, int y,
                      const PageExtent& body);
  void dropValueView();
  void storePageValue(Tsid id, PageValue kind, persistence::DynamicValue value);
  void storePageOptions(Tsid id, std::vector<persistence::data_sources::MultipleOptionEntry> chosen);
  // Check boxes are ticked with one click, selected or not: each stands over its cell while the cell takes a value.
  std::map<Tsid, std::unique_ptr<CellCheckboxWidget>> checkViews_;
  void placeCheckView(const CellElement& cell, Gtk::Container* parent, int x, int y, const PageExtent& body);
  void dropCheckView(Tsid id);
  void clickCheckView(Tsid id, GdkEventButton* release);
  std::unique_ptr<Gtk::Widget> valueView_;
  std::optional<Tsid> valueFor_;
  PageValue valueKind_ = PageValue::none;
  persistence::data_sources::DataViewCellPtr valueTarget_;
  std::optional<Tsid> pickerFor_;
  core::DateTimePicker* picker_ = nullptr;
  Gtk::Popover* pickerPopover_ = nullptr;
  double inset_ = kCanvasMargin;
  double reserved_ = 0;
  // The inset for an area `width` wide, the reserved width counted.
  double insetFor(double width) const;

  // The gesture under way.
  Glib::RefPtr<Gtk::GestureDrag> dragGesture_;
  Glib::RefPtr<Gtk::GestureDrag> carryGesture_;
  std::optional<Tsid> carryCandidate_;
  Point carryStart_;
  bool carrying_ = false;
  GdkSeat* carrySeat_ = nullptr;
  Glib::RefPtr<Gtk::GestureMultiPress> pressGesture_;
  Press press_ = Press::none;
  bool moved_ = false;
  Point pressViewport_;
  Point pressContent_;
  Point lastContent_;
  std::optional<Tsid> pressedId_;
  std::optional<Position> pressedCorner_;
  Rect edges_;  // the single element's working rectangle, page coordinates
  std::optional<Tsid> draggingId_;
  std::vector<Tsid> multiDragIds_;
  SelectionDragUtils drag_;
  GuidelinesUtils guidelines_;
  SnappingUtils snapping_{guidelines_};
  // What one element's move snaps against: the other elements stay where they are while it moves, so their boxes
  // and canvas rectangles are made once for the gesture (again when the model, the pages or the grid change).
  struct SnapTargets {
    Tsid id;
    std::shared_ptr<const FormatBlocModel> model;
    PageExtents pages;
    bool gridEnabled = false;
    double gridSpacing = 0;
    ElementBoxes boxes;
    std::size_t self = 0;
    RectsById others;
  };
  std::optional<SnapTargets> snapTargets_;
  SnapTargets* snapTargets(const TemplateElement& moved, bool gridEnabled, const PageExtents& pages);
  platform::ui::rich_text::RichTextController emptyText_;

  // Where the overlays were drawn last (the layout's window), invalidated when they move.
  std::vector<Rect> paintedOverlays_;
  // While a gesture carries views above the pages, the pages' views are shown from surfaces kept for the gesture;
  // what the gesture itself invalidates (its overlays, the carried views' old and new places) leaves them as kept.
  void keepPages(bool on);
  static void layoutInvalidated(GdkWindow* window, cairo_region_t* region);
  std::vector<Rect> carriedPlaces() const;
  // The views a gesture carries on the layout are allocated where they go at each step: the layout's own record of
  // them (whose change asks the whole window for a new layout) is set when the gesture ends; until then an
  // allocation of the layout puts them back where they are carried.
  void carryTo(Gtk::Widget& widget, int x, int y);
  void allocateCarried();
  void settleCarried();
  // While a gesture runs, a widget over the whole layout, first among its children, is what GTK finds under the
  // pointer, so that its tooltip lookup stops there instead of testing every view of the page below.
  void coverPages(bool on);
  bool keepingPages_ = false;
  bool ownInvalidation_ = false;
  std::vector<Rect> carriedPlaces_;
  bool updatePending_ = false;
  std::optional<platform::ui::TimeoutId> updateTimer_;
  std::shared_ptr<platform::ui::AnimationController> pageScroll_;
  std::unique_ptr<FloatingMenuHost> menus_;
  void placeMenus();

  // Conditional formatting of cell elements: evaluated while placed, placed again when results arrive.
  struct CellRules;
  GeneralConfigs cellLook(const TemplateElement& element);
  GeneralConfigs frameLook(const TemplateElement& element);
  void showMoveCursor(bool over);
  bool moveCursorShown_ = false;
  void putAt(Gtk::Widget& widget, Gtk::Container* parent, int x, int y);
  void placeReadWarning(Tsid id, const TemplateElement& element, Gtk::Container* parent, int x, int y, int width);
  void placeDiagnosticsMarker(Tsid id, const TemplateElement& element, Gtk::Container* parent, int x, int y, int width,
                              int height);
  void recolourCells();
  bool ptShown() const;
  std::map<Tsid, std::unique_ptr<CellRules>> cellRules_;
  std::int64_t cfListener_ = -1;
};

}  // namespace veltra::document_manager::working_area
