#pragma once
// The database designer's screen: the tables as a graph, the selected table's rows (its columns, its relations and
// the draft) as its details. Every edit becomes an event of the designer's state container.

#include <gtkmm/sizegroup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/grid.h>
#include <gtkmm/revealer.h>
#include <gtkmm/stack.h>
#include <gtkmm/gesture.h>

#include "veltra/dynamic_database_manager/designer/dynamic_database_manager_bloc.h"
#include <veltra/platform/ui/force_graph_view.h>

#include "veltra/dynamic_database_manager/designer/designer_fields.h"
#include "veltra/dynamic_database_manager/designer/table_graph.h"

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::dynamic_database_manager {

class OptionSetsPanel;

// The tables as a force-directed graph. A click on a card selects it; a card is dragged, the background dragged
// or scrolled with a touchpad pans, and the wheel zooms about the pointer. Every press and release parks the
// layout, so the graph stands still once the user has touched it. Positions are handed out when a drag ends and
// when the page goes, the scale whenever it changes.
class TableGraphArea : public platform::ui::ForceGraphView {
 public:
  explicit TableGraphArea(std::shared_ptr<DynamicDatabaseManagerBloc> bloc);
  void showModel(const DDMBlocModel& model);
  // The graph viewer's state: saved positions and scale are applied once each, the first time they are loaded.
  void showPositions(const GraphViewerState& state);
  // The cards' boxes on screen now.
  const GraphLayout& layout() const { return layout_; }
  double scale() const { return controller()->scale(); }
  NodePositions positions() const { return nodePositionsOf(*controller(), tables_); }
  std::optional<Tsid> selected() const { return selected_; }

  // Every node's position after a drag moved one.
  std::function<void(NodePositions)> onPositionsChanged;
  std::function<void(double)> onScaleChanged;
  // A card's open-details glyph clicked; without it the click selects the table in the designer. A click elsewhere
  // on the card only selects it on the graph (for Delete).
  std::function<void(Tsid)> onTablePicked;
  // A card's open-form glyph clicked; without it the glyph is not drawn.
  std::function<void(Tsid)> onOpenForm;
  // Whether a tap on the table's card at `offsetX` from its centre (in the graph's units, unzoomed) lies on its
  // open-form glyph.
  bool tapOpensForm(Tsid tableId, double offsetX) const;
  // Whether it lies on its open-details glyph.
  bool tapOpensDetails(Tsid tableId, double offsetX) const;
  std::optional<double> cardWidthOf(Tsid tableId) const;
  // Delete or Backspace with a table selected on the graph.
  std::function<void(Tsid)> onDeleteRequested;
  // Ctrl+N on the graph.
  std::function<void()> onCreateRequested;
  void clearSelection();

 protected:
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_scroll_event(GdkEventScroll* event) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void applySaved();
  void relayout();
  double cardWidth(const DynamicTable& table);
  Glib::RefPtr<Pango::Layout> nameLayout(const std::string& name);

  std::shared_ptr<DynamicDatabaseManagerBloc> bloc_;
  TableGraphNodes tables_;
  GraphLayout layout_;
  bool modelShown_ = false;
  std::optional<Tsid> selected_;
  std::optional<GraphViewerState> saved_;
  bool positionsApplied_ = false;
  bool scaleApplied_ = false;
  Glib::RefPtr<Pango::Layout> icons_;
  Glib::RefPtr<Pango::Layout> formIcons_;  // the open-form glyph before the open-details one
  Glib::RefPtr<Pango::Layout> formGlyph_;
  // Each card's name laid out once.
  std::map<GraphNodeKey, Glib::RefPtr<Pango::Layout>> names_;
};

// The user columns test: the state is loaded, a table is selected, its columns are known and one of them is not a
// system column.
bool selectedTableHasUserColumns(const DynamicDatabaseManagerState& state);
// Whether the selected table's body shows the empty-table view: no user columns and no relations.
bool showsEmptyTable(const DynamicDatabaseManagerState& state);

// Which parts of the designer a page shows. Routed, the designer's page shows the graph and a picked table's
// details are a page of their own; a page that is not routed shows both side by side.
enum class DesignerLayout { graphAndDetails, graph, details };

struct DesignerPageOptions {
  DesignerLayout layout = DesignerLayout::graphAndDetails;
  // From the graph: the details of the table picked, or of a new table once the container has made and selected it.
  std::function<void()> openDetails;
  // From the details: back to the designer, also when the table went.
  std::function<void()> closeDetails;
  // From a card: a form over the table, opened over `context`; none draws no open-form glyph.
  std::function<void(Tsid tableId, Gtk::Widget& context, std::function<bool()> shown)> openForm;
  // The details of a table being made: they wait for it rather than close for want of a table.
  bool awaitNewTable = false;
  // The pages of a window share one container: a page holding this leaves it open when it goes, and the last
  // holder closes it.
  std::shared_ptr<void> containerUse;
};

// Closes its state containers when it goes (the designer's only when no other page shares it).
class DynamicDatabaseManagerView : public Gtk::Box {
 public:
  DynamicDatabaseManagerView(std::shared_ptr<DynamicDatabaseManagerBloc> bloc,
                             std::shared_ptr<GraphViewerStateCubit> graph, DesignerPageOptions options = {});
  ~DynamicDatabaseManagerView() override;

  const std::shared_ptr<DynamicDatabaseManagerBloc>& bloc() const { return bloc_; }
  TableGraphArea& graph() { return graph_; }
  DesignerLayout layout() const { return options_.layout; }

 private:
  void buildHome();
  void buildDetails();
  void listen();
  void render(const DynamicDatabaseManagerState& state);
  // The routed pages move on when the state asks for it: the graph's to a table picked, the details' back.
  void follow(const DynamicDatabaseManagerState& state);
  // Runs once the state's handlers have returned: moving on discards this page.
  void moveOn(const std::function<void()>& go);
  bool showsDetails() const { return options_.layout != DesignerLayout::graph; }
  bool showsGraph() const { return options_.layout != DesignerLayout::details; }
  // "Add", its Ctrl+N and the empty state's button: a new table, once the designer has loaded.
  void createTable();
  void showMessage(const std::string& message);
  // The table's name in the top bar: shown, or edited in place.
  void showTitle(const DDMBlocModel& model, bool force);
  void editTitle();
  void rebuildRows(const DDMBlocModel& model);
  // Whether the rows are in a user's hands (a press on a row, a type list open): a rebuild then waits.
  bool rowsBusy();
  void rebuildWhenFree(DDMBlocModel model);
  void showSelection(const DDMBlocModel& model);
  // The selected row's settings beside the rows, while the state asks for them.
  void rebuildSettings(const DDMBlocModel& model);
  Gtk::Widget* header();
  Gtk::Widget* columnRow(const DDMBlocModel& model, const DynamicColumnProperty& column);
  Gtk::Widget* relationRow(const DDMBlocModel& model, const DynamicRelationProperty& relation);
  Gtk::Widget* draftRow(const DDMBlocModel& model, const FakeEntity& draft);
  // A row's frame: the mark of a relation whose other table is gone, the cells, the selection's colour; a press
  // anywhere on it selects its entity.
  Gtk::Widget* frameRow(Tsid id, EntityType type, bool missingTable, const std::vector<Gtk::Widget*>& cells,
                        bool selected);
  // Asks which registered kind of artifact the row's reference column points to, and links the row to it; a
  // dialog left without a choice puts the row's picker back.
  void chooseReferenceType(SelectedEntity row);
  // Asks for the relation that the draft or a saved column becomes; refused while there is no other table.
  void chooseRelation(SelectedEntity row);
  // Opens the option sets of the row's option column.
  void chooseOptionSet(SelectedEntity row);
  // Asks before the table is deleted; none: the open table.
  void confirmDeleteTable(std::optional<Tsid> tableId);
  // Delete or Backspace in the rows: asks before the selected column or relation is deleted.
  void confirmDeleteSelected();
  const DynamicDatabaseManagerTexts& t() const { return bloc_->texts()->texts(); }

  std::shared_ptr<DynamicDatabaseManagerBloc> bloc_;
  std::shared_ptr<GraphViewerStateCubit> graphState_;
  TableGraphArea graph_;
  // The home: its header's "Add", the graph or the empty state.
  Gtk::Button createTable_;
  Gtk::Stack homeBody_;
  Gtk::Button emptyCreate_;
  // A table's details.
  Gtk::Box details_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box titleBox_{Gtk::ORIENTATION_HORIZONTAL};
  bool editingTitle_ = false;
  std::optional<std::string> titleShown_;
  Gtk::Label message_;
  Gtk::Button addColumn_;
  Gtk::Stack detailsBody_;
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button settingsButton_;
  Gtk::Button deleteTable_;
  Gtk::Revealer settings_;
  Gtk::Box settingsBody_{Gtk::ORIENTATION_VERTICAL};
  // The selected option column's sets in the settings, kept while that column stays selected.
  std::unique_ptr<OptionSetsPanel> optionSets_;
  std::optional<DynamicDatabaseManagerState> shown_;
  platform::async::StreamSubscription states_;
  platform::async::StreamSubscription graphStates_;
  DesignerPageOptions options_;
  Gtk::Button back_;
  Gtk::Box emptyTable_{Gtk::ORIENTATION_VERTICAL};
  // This window's live name fields by row, so the new row's name is checked again when its kind is chosen.
  std::map<Tsid, NameField*> nameFields_;
  // The new row's name when one of its flags was changed: the name shows its check until it changes.
  std::optional<std::string> draftCheckedName_;
  std::vector<Glib::RefPtr<Gtk::Gesture>> rowPresses_;
  // Each row's frame, so a new selection only recolours them: a row rebuilt under the pointer would lose the
  // press that selected it.
  std::map<Tsid, Gtk::Widget*> rowFrames_;
  // One per column of the rows and their headings: every row's cell of a column asks what the widest needs.
  std::vector<Glib::RefPtr<Gtk::SizeGroup>> columnGroups_;
  // While a row is pressed its controls stay: the model that arrives meanwhile is shown on release.
  bool pressing_ = false;
  std::optional<DDMBlocModel> pendingRows_;
  bool waitingFree_ = false;
  Gtk::Widget* homeEmpty_ = nullptr;
  // The table clicked on the graph, until the state has selected it.
  std::optional<Tsid> opening_;
  // The tables there were when a new table was asked for: the details wait for the one that is not among them.
  std::optional<std::set<Tsid>> tablesBefore_;
  bool movedOn_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};


}  // namespace veltra::dynamic_database_manager
