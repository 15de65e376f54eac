#pragma once
// The state container of one open free document, template or instance. Its edits are recorded on the window's
// change stack under the container's own key, so it replays only what it recorded.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/core/shared/models/artifact_models.h"
#include "veltra/document_manager/document_service/document_service.h"
#include "veltra/document_manager/free_document/bloc/template_format_arrangement_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_cell_groups_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_clipboard_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_config_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_data_rows_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_data_sources_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_data_views_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_geometry_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_insert_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_multivalues_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_page_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_removal_check.h"
#include "veltra/document_manager/free_document/bloc/template_format_removal_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_selection_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_state.h"
#include "veltra/document_manager/free_document/bloc/template_format_tables_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_table_settings_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_input_tables_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_table_rows_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_data_view_refresh_events.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_evaluator.h"
#include "veltra/persistence/models/permissions/permission_types.h"
#include "veltra/platform/async/lock.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/bloc/bloc.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::document_manager {

class FreeDocumentServicePrivate;
struct FreeDocumentTemplate;
struct DocManagerSynchronizationUpdateEvent;
struct TemplateFormatInitialize;
struct Instantiate;

using TemplateFormatEmitter = platform::bloc::Emitter<TemplateFormatState>;
// What one side of a recorded page-orientation change or of a move of several elements applies.
struct PageOrientationSide;
struct ElementsMovedSide;
struct MultivalueChange;
// List edits of multi-value cells held back until the writes around them are in.
struct MultivalueListWrites;
struct CellReferenceSide;
struct DataViewRowCells;

// What a single-element edit shows besides the element. Replays pass no selection, so the selection shown when
// they run stays.
// A document's page lists as one side of an edit saw them.
struct PageLists {
  std::vector<bool> portrait;
  std::vector<persistence::StructureValue> structure;
};

// A table with its body cells, then its header cells.
struct TableAndCells {
  TableElementPtr table;
  NestedElements cells;
};

// What a data-view cell holds, as an undo or redo writes it back: the chosen option entries of a select cell, or the
// value of any other cell; neither when there is nothing to write.
struct DataViewCellContent {
  std::optional<persistence::DynamicValue> value{};
  std::optional<std::vector<persistence::data_sources::MultipleOptionEntry>> options{};
  bool empty() const { return !value && !options; }
  friend bool operator==(const DataViewCellContent&, const DataViewCellContent&) = default;
};

struct ElementChange {
  TemplateElementPtr newTemplateElement{};  // none: a replay or a plain re-save
  std::optional<std::vector<Tsid>> selectedElementIds{};
  std::optional<Wrapped<Tsid>> selectedCellElementId{};
  std::optional<Wrapped<Tsid>> doubleTappedElementId{};
  std::optional<Wrapped<Tsid>> formatElementId{};
  bool replay = false;
  // In a replay: the pages its side had, so that a page dropped meanwhile under the element comes back.
  std::optional<PageLists> pages{};
  // A bound cell whose view wrote its data-view cell: what that cell held before (the undo writes it back) and
  // right after (the redo writes it again). Empty: the entry has no value to write.
  DataViewCellContent contentBefore{}, contentAfter{};
};

// The model without its empty trailing pages; the first page always stays, and nested cells keep no page alive.
FormatBlocModel clearLastEmptyPages(FormatBlocModel model);

// What a container is built over: the window's document service and, shared by the window's containers, the
// module-wide lock.
struct TemplateFormatContext {
  std::shared_ptr<DocumentService> documentService{};
  std::shared_ptr<FreeDocumentServicePrivate> service{};
  std::shared_ptr<platform::async::FifoLock> moduleLock{};
  std::shared_ptr<flows::FormulaService> formulaService{};
  std::optional<core::Locale> locale{};
  // Where the places that take new instances and the window's route history are found.
  platform::locator::Locator* locator{};
  // Whether the signed-in user holds a permission on the document. Asked once as the document opens: without the
  // view permission nothing is loaded, without the edit permission the editor only shows it. None: a container
  // built without access rights (headless tests) edits freely.
  std::function<platform::async::Future<bool>(Tsid documentId, persistence::ArtifactPermissionType needed)> permitted{};
  // Calls the given function each time the club's rights change (a permission given or taken, a member's roles
  // changed), so that an open document follows at once; answers what stops it. None: they are not followed.
  std::function<std::function<void()>(std::function<void()> changed)> watchRights{};
  // Keeps the given work to run before the window closes or its session ends (the typing still open stored);
  // answers what lets it go. None: nothing is stored on the way out.
  std::function<std::function<void()>(std::function<platform::async::Future<void>()> keep)> keepOnClose{};
};

class TemplateFormatBloc : public platform::bloc::Bloc<TemplateFormatEvent, TemplateFormatState> {
 public:
  using ConfirmContentTypeClear = std::function<platform::async::Future<bool>(CellType)>;
  using ConfirmDependentFormulas = std::function<platform::async::Future<bool>(const std::vector<DependentFormula>&, const FormatBlocModel&)>;

  TemplateFormatBloc(ConfirmContentTypeClear confirmContentTypeClear,
                     ConfirmDependentFormulas confirmDependentFormulas, Tsid pid, TemplateFormatContext context);
  ~TemplateFormatBloc() override;

  // Drops a layout change while the shown instance's layout is locked, and every change of the document while it
  // is only shown to a user who may not edit it.
  void add(EventPtr event);
  template <class E, class... Args>
  void add(Args&&... args) {
    add(std::static_pointer_cast<const TemplateFormatEvent>(std::make_shared<const E>(std::forward<Args>(args)...)));
  }

  // Releases the subscriptions and the container's history entries, each whatever became of the others.
  platform::async::Future<void> close() override;

  Tsid pid() const { return pid_; }
  // The user may read the document but not change it: known before its first editing state is shown.
  bool readOnly() const { return readOnly_; }
  EditorKey editorKey() const { return key_; }
  ChangeStack& changeStack() { return context_.documentService->changeStack(); }
  ConditionalFormattingEvaluator& conditionalFormattingEvaluator() { return *evaluator_; }
  platform::async::FifoLock& lock() { return *lock_; }
  // Stores the typing still open in a box of the view before a change that rebuilds what it types into (a row or
  // column added or removed, a copy, a removal), so that the two reach the document and its history in the order
  // they were made. The view that shows the editor sets it; `owner` clears only its own.
  void setTypingCommitter(const void* owner, std::function<void()> commit);
  void clearTypingCommitter(const void* owner);
  // The window is closing: the typing still open in a box is stored, and the edits queued before it are waited for.
  platform::async::Future<void> storeOpenTyping();
  // Where the pointer hovers over the pages (canvas coordinates), as the working area follows it; none until then.
  void setPointerPosition(std::optional<Point> position) { pointerPosition_ = position; }
  // What the window's clipboard still points at, so that the formulas a later paste needs count as reachable.
  FormulaArtifactClaims clipboardClaims() const;
  const std::optional<core::Locale>& locale() const { return context_.locale; }
  // The word a new table's own text reads, in the user's language.
  std::string seedTableText() const;
  // The delete key: the selection, when it may be deleted, checked against the formulas that read it, then
  // removed. A press while the previous one still asks is dropped; nothing happens while the layout is locked.
  platform::async::Future<void> deleteSelection();
  // The removal check for the delete actions of the menus and panels: the scope the user confirmed against the
  // formulas that would break, or none when the removal must not run.
  platform::async::Future<std::optional<RemovalScope>> confirmRemoval(RemovalCheck::ScopeOf scopeOf,
                                                                      RemovalCheck::Wanted wanted = {}) {
    return checkRemoval(std::move(scopeOf), std::move(wanted));
  }
  // The window's free-document service, for the views that read what the editor does not hold.
  const std::shared_ptr<FreeDocumentServicePrivate>& freeDocumentService() const { return context_.service; }
  const std::shared_ptr<flows::FormulaService>& formulaService() const { return context_.formulaService; }
  // The window's service locator; none in a container built without one.
  platform::locator::Locator* locator() const { return context_.locator; }

 protected:
  // Reports a failed save or replay: a snack-bar message, or the error screen for a document the editor cannot
  // show.
  void emitSaveError(std::exception_ptr error, const TemplateFormatEmitter& emit);
  void reportAdditionFailure(const std::string& event, std::exception_ptr failure, const TemplateFormatEmitter& emit,
                             bool warnOnDocumentFailure);
  void emitBasedOnDocManagerException(std::exception_ptr error, const TemplateFormatEmitter& emit);

  // Saves `templateElement` (or the change's new element), shows it in the model current when the save ends, and
  // for a forward edit records an entry whose replays save and show the element of their side by id. Answers
  // false when a save failed and the failure was shown; a failed save in a replay raises ReplayNotSaved.
  platform::async::Future<bool> changeTemplateElement(TemplateFormatEmitter emit, TemplateElementPtr templateElement,
                                                      bool skipElementSave, ElementChange change = {});
  FreeDocumentServicePrivate& service();
  // The same service held by what may outlive the editor: a transaction body that runs after the editor went.
  std::shared_ptr<FreeDocumentServicePrivate> heldService() const;

  // Removal check: the scope the user confirmed for a removal over the state current in each pass, or none when
  // it must not run (declined, closed, no model, or `wanted` said no).
  platform::async::Future<std::optional<RemovalScope>> checkRemoval(RemovalCheck::ScopeOf scopeOf,
                                                                    RemovalCheck::Wanted wanted = {});
  // The formulas that read what `scope` takes, over the formula and references services.
  virtual platform::async::Future<std::vector<DependentFormula>> removalDependents(
      RemovalScope scope, std::shared_ptr<const FormatBlocModel> model);

  // Tables: the one way tables enter and leave a template. Storage runs in one transaction before the model
  // changes; the undo entry is recorded once stored. In a replay a failed write raises ReplayNotSaved.
  struct TableAddition {
    bool recordUndo = false;
    bool replay = false;
    // The page lists to bring back up to the pages the tables lie on (an undone removal that dropped pages).
    std::optional<PageLists> pages{};
    // The tables selected afterwards, in this order; by default the added ones in the order given.
    std::optional<std::vector<Tsid>> selection{};
  };
  platform::async::Future<void> addTables(TemplateFormatEmitter emit, std::vector<TableAndCells> tables,
                                          TableAddition how);
  struct TableRemoval {
    bool recordUndo = false;
    bool replay = false;
    // What the user confirmed; a removal taking more fails with std::logic_error and changes nothing.
    std::optional<RemovalScope> checkedScope{};
  };
  platform::async::Future<void> removeTables(TemplateFormatEmitter emit, std::vector<Tsid> tableIds, TableRemoval how);

  // Cell groups: stored whole or not at all (one transaction), shown on the model current when stored; an added
  // group's undo removes it, its redo adds it again. In a replay a failed write raises ReplayNotSaved.
  platform::async::Future<void> addCellGroup(TemplateFormatEmitter emit, std::vector<CellElementPtr> topLevel,
                                             std::vector<CellElementPtr> nested, bool recordUndo, bool replay = false);
  // The writes of tables' removal and of the page list they leave (when given), on the service alone.
  static platform::async::Future<bool> writeTablesRemoval(std::shared_ptr<FreeDocumentServicePrivate> held,
                                                          std::vector<TableAndCells> removed,
                                                          std::optional<FreeDocument> shrunk);
  // The writes of a cell group's removal, on the service alone (they need no editor).
  static platform::async::Future<bool> writeCellGroupRemoval(std::shared_ptr<FreeDocumentServicePrivate> held,
                                                             std::vector<CellElementPtr> topLevel,
                                                             std::vector<CellElementPtr> nested,
                                                             std::function<std::string(const CellElement&)> failedText);
  // `failedText`: what a refused cell delete says (logged and thrown); none throws a `GenericError`.
  platform::async::Future<void> removeCellGroup(TemplateFormatEmitter emit, std::vector<CellElementPtr> topLevel,
                                                std::vector<CellElementPtr> nested, bool replay = false,
                                                std::function<std::string(const CellElement&)> failedText = {});

  // Multi-value cells, the removal other removals call (under the container's lock): removes these value cells
  // and their labels, takes their values out of the column's list and numbers the column's other value cells
  // again; the undo brings cells and values back. Ids of other cells are passed over.
  platform::async::Future<void> removeMultivalueCells(TemplateFormatEmitter emit, std::vector<Tsid> cellIds,
                                                      bool recordUndo = true);
  // The value cells among `cellIds` (top-level, showing one value of a list) with their labels.
  std::vector<MultivalueCell> multivalueRemovals(const FormatBlocModel& model, const std::vector<Tsid>& cellIds) const;
  // The same removal as a change and its inverse, for a caller that records one entry of its own: apply the change
  // now (record false), the inverse in its undo and the change again in its redo (replay true). None when no id
  // names a value cell.
  std::optional<MultivalueRemoval> planMultivalueRemoval(const FormatBlocModel& model,
                                                         const std::vector<Tsid>& cellIds) const;
  // Stores a change in one transaction, writes its list edits and shows it by id on the model current then; with
  // `record` its entry replays the change and its inverse. In a replay a failed write raises ReplayNotSaved. Given
  // `heldLists`, the list edits are added there instead, for the caller to write once its other writes are in.
  platform::async::Future<void> applyMultivalueChange(TemplateFormatEmitter emit, std::shared_ptr<MultivalueChange> change,
                                                      std::shared_ptr<MultivalueChange> inverse, bool record,
                                                      bool replay,
                                                      std::shared_ptr<MultivalueListWrites> heldLists = nullptr);
  // The cells' rows of a change planned on `model`, on the service alone (inside the caller's transaction); its list
  // edits are checked and added to `lists`, not written.
  static platform::async::Future<bool> writeMultivalueChange(std::shared_ptr<FreeDocumentServicePrivate> held,
                                                             std::shared_ptr<const FormatBlocModel> model,
                                                             std::shared_ptr<MultivalueChange> change,
                                                             std::shared_ptr<MultivalueListWrites> lists);
  // Writes the list edits held, in order.
  static platform::async::Future<void> writeMultivalueLists(std::shared_ptr<MultivalueListWrites> lists);
  static std::shared_ptr<MultivalueListWrites> newMultivalueListWrites();
  // The model as a change leaves it, its pages laid out again.
  static FormatBlocModel modelAfterMultivalueChange(const FormatBlocModel& model, const MultivalueChange& change);
  // Data rows: where a cell's removal hands its column drop on (to the data-view update).
  virtual void sendColumnDrop(std::shared_ptr<const UpdateDMDataView> update);

  platform::logging::Logger logger_{"Template Format Bloc"};
  platform::logging::Logger persistenceLogger_{"TemplateFormatGeneralPersistenceMixin"};
  platform::logging::Logger selectionLogger_{"TemplateFormatSelectionMixin"};

  // Layout: pages, element geometry and arrangement (stacking order, grid, guidelines, the document lock).
  // The model with a page at `pageIndex`; pages added are saved with the template, nothing is recorded.
  platform::async::Future<std::shared_ptr<const FormatBlocModel>> ensurePageExistsOnModel(
      std::shared_ptr<const FormatBlocModel> model, int pageIndex);
  // The template (when given) and the elements, all saved or none: throws what stopped them.
  platform::async::Future<void> saveTogether(std::optional<FreeDocument> document,
                                             std::vector<TemplateElementPtr> elements);
  void registerLayoutHandlers();
  void registerPageHandlers();
  void registerGeometryHandlers();
  void registerArrangementHandlers();
  void reportLayoutFailure(const platform::logging::Logger& log, const std::string& event, std::exception_ptr error,
                           const TemplateFormatEmitter& emit);
  // Shows `model` in the current editing state, the selection and settings kept.
  void emitLayoutModel(std::shared_ptr<const FormatBlocModel> model, const TemplateFormatEmitter& emit);
  platform::async::Future<void> onChangePageOrientation(OrientationValue orientation, bool applyToAllPages,
                                                        std::optional<int> page, TemplateFormatEmitter emit);
  platform::async::Future<void> onChangePageStructure(StructureValue structure, std::optional<int> page,
                                                      TemplateFormatEmitter emit);
  platform::async::Future<bool> applyOrientationSide(std::shared_ptr<const PageOrientationSide> side,
                                                     TemplateFormatEmitter emit, bool replay);
  platform::async::Future<bool> applyStructureSide(std::vector<persistence::StructureValue> structure,
                                                   TemplateFormatEmitter emit, bool replay);
  platform::logging::Logger pageLogger_{"TemplateFormatPageMixin"};
  platform::async::Future<void> onUpdateRect(Tsid id, Rect rect, std::optional<std::string> text,
                                             std::optional<Tsid> selected, TemplateFormatEmitter emit);
  platform::async::Future<void> onUpdateMultipleRects(RectsById rects, TemplateFormatEmitter emit);
  platform::async::Future<bool> applyMovedSide(std::shared_ptr<const ElementsMovedSide> side, TemplateFormatEmitter emit,
                                               bool replay);
  platform::async::Future<void> onUpdateCellChartInfo(geometry::UpdateCellChartInfo event, TemplateFormatEmitter emit);
  platform::logging::Logger geometryLogger_{"TemplateFormatElementConfigMixin"};
  platform::async::Future<void> onChangeOrder(bool toFront, bool allTheWay, std::optional<Tsid> selected,
                                              TemplateFormatEmitter emit);
  platform::async::Future<bool> applyObjectsOrder(std::vector<Tsid> order, TemplateFormatEmitter emit, bool replay);
  platform::async::Future<void> onToggleDocumentLock(TemplateFormatEmitter emit);
  platform::async::Future<bool> applyDocumentLock(bool locked, TemplateFormatEmitter emit, bool replay);
  platform::logging::Logger arrangementLogger_{"TemplateFormatToolbarActionsMixin"};

 private:
  // Selection: editor state only, never stored nor recorded.
  void registerSelectionHandlers();
  // False, after its warning, in the initial state; false, silently, in the other states without a model.
  bool selectionApplies(const TemplateFormatEvent& event, const char* initialWarning);
  void reportSelectionFailure(const char* event, std::exception_ptr error, const TemplateFormatEmitter& emit);
  void onChangeSelectedElement(Tsid elementId, TemplateFormatEmitter& emit);
  platform::async::Future<void> onChangeSelectedCellElement(selection::ChangeSelectedCellElement event,
                                                            TemplateFormatEmitter emit);
  platform::async::Future<void> changeSelectedCell(selection::ChangeSelectedCellElement event,
                                                   TemplateFormatEmitter emit);
  void onChangeDoubleTappedElement(Tsid elementId, TemplateFormatEmitter& emit);
  platform::async::Future<void> onChangeFormatElementId(selection::ChangeFormatElementId event,
                                                        TemplateFormatEmitter emit);

  // Inserting elements: each new cell is saved, selected and recorded; its undo deletes it again.
  enum class InsertKind { textBox, formula, chart, dynamicArtifact };
  void registerInsertHandlers();
  platform::async::Future<void> onAddElement(InsertKind kind, std::optional<Point> position,
                                             TemplateFormatEmitter emit);
  platform::async::Future<void> onAddDynamicArtifacts(std::vector<Tsid> coordinateIds, std::optional<Point> position,
                                                      TemplateFormatEmitter emit);
  // The page and page rectangle for `global`, the document grown (at most one page) and saved when needed; none
  // when the grown document could not be saved (the failure shown).
  platform::async::Future<std::optional<std::pair<std::int64_t, Rect>>> placeInsertion(Rect global,
                                                                                       TemplateFormatEmitter emit);
  // The document grown to `pageIndex` and saved; false (shown, or ReplayNotSaved in a replay) when it failed.
  platform::async::Future<bool> ensureInsertPage(std::int64_t pageIndex, bool replay, TemplateFormatEmitter emit);
  // A replay (`record` false) writes the cell's new reference back into `recorded`.
  platform::async::Future<bool> addInsertedCell(InsertKind kind, bool record, TemplateFormatEmitter emit,
                                                CellElement cell, std::shared_ptr<CellElement> recorded = nullptr);
  platform::async::Future<void> removeInsertedCell(InsertKind kind, TemplateFormatEmitter emit, CellElement cell);
  platform::async::Future<void> restoreInsertPages(FreeDocument before);
  void reportInsertFailure(const char* event, std::exception_ptr error, const TemplateFormatEmitter& emit);
  platform::logging::Logger insertLogger_{"TemplateFormatToolbarActionsMixin"};
  // Removal check: a redo that removes is asked about again outside the lock, then runs within it.
  platform::async::Future<void> redoCheckedRemoval(std::shared_ptr<CheckedRemoval> entry, TemplateFormatEmitter emit);
  platform::async::Future<void> redoConfirmedLocked(std::shared_ptr<CheckedRemoval> entry, RemovalScope confirmed,
                                                    TemplateFormatEmitter emit);

  // Data sources: the confirmation outside the lock, the change under it, stored in one transaction.
  void registerDataSourceHandlers();
  platform::async::Future<void> onCreateOrUpdateDMDataSource(std::shared_ptr<const CreateOrUpdateDMDataSource> event,
                                                             TemplateFormatEmitter emit);
  platform::async::Future<void> applyDMDataSource(std::shared_ptr<const CreateOrUpdateDMDataSource> event,
                                                  std::optional<RemovalScope> confirmed, TemplateFormatEmitter emit);
  platform::async::Future<void> onDeleteDMDataSource(std::shared_ptr<const DeleteDMDataSource> event,
                                                     TemplateFormatEmitter emit);
  platform::async::Future<void> deleteDMDataSourceLocked(std::shared_ptr<const DeleteDMDataSource> event,
                                                         TemplateFormatEmitter emit);
  platform::logging::Logger dataViewsLogger_{"TemplateFormatDataViewsMixin"};

  // Data views: created over a data source and shown as cells or tables, renamed.
  void registerDataViewHandlers();
  platform::async::Future<void> onCreateDMDataView(std::shared_ptr<const CreateDMDataView> event,
                                                   TemplateFormatEmitter emit);
  platform::async::Future<void> onUpdateDataViewName(std::shared_ptr<const UpdateDataViewName> event,
                                                     TemplateFormatEmitter emit);
  void reportDataViewFailure(const char* event, std::exception_ptr error, const TemplateFormatEmitter& emit);
  // Data-view updates: applied once under both locks, replayed by element id on the model current then.
  platform::async::Future<void> onUpdateDMDataView(std::shared_ptr<const UpdateDMDataView> event,
                                                   TemplateFormatEmitter emit);
  platform::async::Future<void> updateDMDataViewLocked(std::shared_ptr<const UpdateDMDataView> event,
                                                       TemplateFormatEmitter emit);
  platform::async::Future<void> processDMDataViewUpdate(
      TemplateFormatEmitter emit, bool redo, std::shared_ptr<const DMDataViewUndoData> data,
      std::optional<OrderedMap<std::vector<Tsid>>> selectedColumnsToRestore = std::nullopt);
  platform::async::Future<void> replayDataViewCells(std::shared_ptr<const DMDataViewUndoData> data, bool redo,
                                                    TemplateFormatEmitter emit);
  platform::async::Future<void> replayDataViewTables(std::shared_ptr<const DMDataViewUndoData> data, DMDataView written,
                                                     bool redo, TemplateFormatEmitter emit);
  platform::async::Future<void> replayDataViewTablesOnce(std::shared_ptr<const DMDataViewUndoData> data,
                                                         DMDataView written, bool redo, TemplateFormatEmitter emit);
  // The cells of the columns a replay brings back, stored together.
  platform::async::Future<void> recreateDataViewCells(platform::tsid::Tsid id, std::set<platform::tsid::Tsid> toRecreate,
                                                      TemplateFormatEmitter emit);
  // The table rebuilt in place of the one with the same id, stored in one transaction, shown on the current model.
  platform::async::Future<void> replaceDataViewTable(TableElementPtr old, TableElement rebuilt, bool replay,
                                                     TemplateFormatEmitter emit);

  // Cell groups.
  void registerCellGroupHandlers();
  platform::async::Future<void> onToggleColumnLabel(Tsid headerId, bool visible, TemplateFormatEmitter emit);
  platform::async::Future<void> setColumnLabelVisible(Tsid headerId, bool visible, bool record, bool replay,
                                                      TemplateFormatEmitter emit);
  platform::logging::Logger dataRowLogger_{"TemplateFormatDataRowMixin"};

  // Formatting: one element's text and look, several elements' look, a cell's whole configs; text boxes, cells of
  // tables and hidden headers saved with entries of their own. A declaration of content type asks outside the lock.
  void registerConfigHandlers();
  platform::async::Future<void> onUpdateFormattingConfigs(FormattingChange change, std::optional<Tsid> elementId,
                                                          std::optional<Tsid> tableId,
                                                          std::optional<std::string> declaredContent,
                                                          TemplateFormatEmitter emit,
                                                          std::optional<std::optional<Tsid>> sentRow = std::nullopt);
  platform::async::Future<void> onUpdateMultipleFormattingConfigs(MultipleFormattingChange change,
                                                                  TemplateFormatEmitter emit);
  platform::async::Future<void> onUpdateConfigs(GeneralConfigs configs, Tsid elementId, std::optional<Tsid> tableId,
                                                TemplateFormatEmitter emit);
  // `cell` is the edited cell, or in a replay the one to restore; `before` (forward only) is what the undo restores;
  // `side` (replays) the table as that side of the edit left it.
  platform::async::Future<bool> changeTextBox(CellElementPtr cell, CellElementPtr before, bool skipCellSave,
                                              std::optional<Tsid> tableId, bool replay, TemplateFormatEmitter emit,
                                              std::optional<TableElement> side = std::nullopt);
  platform::async::Future<bool> changeHiddenHeader(CellElementPtr header, CellElementPtr before, bool replay,
                                                   TemplateFormatEmitter emit);
  platform::async::Future<void> onPersistDataBoundCellPointer(Tsid elementId, TemplateFormatEmitter emit);
  void reportConfigFailure(const char* event, std::exception_ptr error, const TemplateFormatEmitter& emit);
  // The static text box with that id, top-level or nested, in a state with a document.
  std::optional<CellElement> declarableBox(std::optional<Tsid> elementId);
  platform::async::Future<void> onDeclareContentType(FormattingChange change, std::optional<Tsid> elementId,
                                                     std::optional<Tsid> tableId, TemplateFormatEmitter emit);
  platform::async::Future<std::optional<CellElement>> declareLocked(FormattingChange change,
                                                                    std::optional<Tsid> elementId,
                                                                    std::optional<Tsid> tableId,
                                                                    TemplateFormatEmitter emit);
  platform::async::Future<void> declareConfirmed(FormattingChange change, std::optional<Tsid> elementId,
                                                 std::optional<Tsid> tableId, CellElement pending,
                                                 TemplateFormatEmitter emit);
  bool declarationAsking_ = false;
  // The rows the open instance's page cells are bound to.
  std::vector<std::shared_ptr<persistence::data_sources::DataViewRow>> pageRows_;
  platform::logging::Logger configLogger_{"TemplateFormatElementConfigMixin"};
  // Tables.
  void registerTableHandlers();
  platform::async::Future<void> onAddLLMQueryTable(std::shared_ptr<const AddLLMQueryTable> event,
                                                   TemplateFormatEmitter emit);
  platform::async::Future<void> onRemoveTable(std::shared_ptr<const RemoveTable> event, TemplateFormatEmitter emit);
  platform::async::Future<void> removeTableLocked(std::shared_ptr<const RemoveTable> event, TemplateFormatEmitter emit);
  void reportTableFailure(const char* event, std::exception_ptr error, const TemplateFormatEmitter& emit,
                          std::optional<std::string> message = std::nullopt);
  // The model with the DM data view side of a removal applied and stored.
  platform::async::Future<FormatBlocModel> applyDataViewRemoval(FormatBlocModel model, RemovalScope scope,
                                                                OrderedMap<DMDataView> priorViews,
                                                                OrderedMap<DMDataSource> priorSources, Tsid documentId);
  platform::async::Future<void> deleteDMDataViewRows(RemovalScope scope, std::shared_ptr<const FormatBlocModel> model);
  // Brings the DM data views back as `priorViews` held them, stored, into the model current now.
  platform::async::Future<void> restoreDMDataViews(std::vector<Tsid> ids, OrderedMap<DMDataView> priorViews,
                                                   TemplateFormatEmitter emit);
  platform::async::Future<void> writeDMDataView(DMDataView view, Tsid dmDataSourceId, Tsid documentId, bool replay);
  platform::logging::Logger tableLogger_{"TemplateFormatTableMixin"};

  // Removal of a selection: tables, free cells, data cells with their labels and single values, one entry.
  struct SelectionRemoval;
  void registerRemovalHandlers();
  platform::async::Future<void> onRemoveSelectedElements(std::shared_ptr<const RemoveSelectedElements> event,
                                                         TemplateFormatEmitter emit);
  // `record` on the first run; a redo passes the scope it re-confirmed.
  platform::async::Future<void> removeSelectedElements(bool record, std::optional<RemovalScope> checkedScope,
                                                       std::vector<Tsid> elementIds, TemplateFormatEmitter emit);
  platform::async::Future<void> restoreSelectedElements(std::shared_ptr<const SelectionRemoval> removal,
                                                        TemplateFormatEmitter emit);
  bool deleting_ = false;
  bool readOnly_ = false;
  const void* typingOwner_ = nullptr;
  std::function<void()> commitTyping_;
  bool committingTyping_ = false;

  // Table settings: the selected row (shown only), column widths and order (stored, recorded), metadata (stored).
  void registerTableSettingsHandlers();
  platform::async::Future<void> onUpdateSelectedRowIndex(std::shared_ptr<const UpdateSelectedRowIndex> event,
                                                         TemplateFormatEmitter emit);
  platform::async::Future<void> onResizeColumns(std::shared_ptr<const ResizeColumns> event, TemplateFormatEmitter emit);
  platform::async::Future<void> onReorderColumn(std::shared_ptr<const ReorderColumn> event, std::optional<Tsid> target,
                                                TemplateFormatEmitter emit);
  platform::async::Future<void> onUpdateTableMetadata(std::shared_ptr<const UpdateTableMetadata> event,
                                                      TemplateFormatEmitter emit);
  // The rule set of a box or a table: one recorded edit, whose replays write the stored "cf" they hold (none: the
  // key goes) onto the element's metadata as the editor holds it then, found by id; the rest of it stays.
  platform::async::Future<void> changeElementRules(Tsid elementId, ConditionalFormattingRuleSet rules,
                                                   TemplateFormatEmitter emit);
  platform::async::Future<bool> writeElementRules(Tsid elementId, std::optional<nlohmann::ordered_json> rules,
                                                  bool replay, TemplateFormatEmitter emit);
  // Input tables: the selection pinned by ids on arrival and found again under the lock; a column or row change
  // stored in one transaction, then recorded; its replays store and show the table of their side.
  void registerInputTableHandlers();
  InputTableSelection inputTableSelection() const;
  platform::async::Future<void> onAddInputTable(std::shared_ptr<const AddInputTable> event, TemplateFormatEmitter emit);
  platform::async::Future<void> onAddColumnToRightOrLeft(bool toRight, InputTableSelection selection,
                                                         TemplateFormatEmitter emit);
  platform::async::Future<void> onAddRowOnBottomOrTop(bool onBottom, InputTableSelection selection,
                                                      TemplateFormatEmitter emit);
  platform::async::Future<void> onDeleteSelectedColumn(InputTableSelection selection, TemplateFormatEmitter emit);
  platform::async::Future<void> addInputColumnOrRow(NestedElements cells, TemplateFormatEmitter emit,
                                                    TableElementPtr newTable, TableElementPtr table, bool replay);
  platform::async::Future<void> removeInputColumnOrRow(NestedElements cells, TemplateFormatEmitter emit,
                                                       TableElementPtr newTable, TableElementPtr table, bool replay);
  platform::logging::Logger inputTableLogger_{"TemplateFormatInputTableMixin"};
  // Table rows: a data-view row goes with its record (its undo makes the record again, back at its index), an
  // input-table row with its cells; the listing of a data-view table rebuilds and stores it, both ways.
  struct DataViewRowRemoval;
  void registerTableRowHandlers();
  platform::async::Future<void> onRemoveRowFromTable(std::shared_ptr<const table_rows::RemoveRowFromTable> event,
                                                     TemplateFormatEmitter emit);
  platform::async::Future<void> removeRowFromDataTable(bool recordUndo, TemplateFormatEmitter emit,
                                                       std::int64_t rowIndex, Tsid tableId);
  platform::async::Future<void> removeDataViewRow(std::shared_ptr<const DataViewRowRemoval> removal, bool recordUndo,
                                                  bool deleteRow, bool replay, TemplateFormatEmitter emit);
  // Without `built` cells of a record the view holds, the record is made again under the removal's row id.
  platform::async::Future<void> addRowToTableRelatedToDataView(TemplateFormatEmitter emit,
                                                               std::shared_ptr<const DataViewRowRemoval> removal,
                                                               std::shared_ptr<const DataViewRowCells> built,
                                                               bool replay);
  platform::async::Future<void> addRowToTableBloc(std::shared_ptr<persistence::data_sources::DataViewRow> dataViewRow,
                                                  TemplateFormatEmitter emit, Tsid tableId);
  platform::async::Future<std::pair<FormatBlocModel, TableElementPtr>> addEmptyRowIfNeeded(TableElementPtr table,
                                                                                        FormatBlocModel model);
  platform::async::Future<void> changeTableListing(std::optional<Tsid> target, std::optional<TableListing> listing,
                                                   std::optional<std::int64_t> maxVisible, const char* event,
                                                   TemplateFormatEmitter emit);
  // `rect`: the height to give the table (an undo or redo); none keeps its rows' height.
  platform::async::Future<void> applyTableListing(Tsid tableId, std::optional<TableListing> listing,
                                                  std::optional<std::int64_t> maxVisible, bool replay,
                                                  TemplateFormatEmitter emit, std::optional<Rect> rect = std::nullopt);
  std::uint64_t listingGeneration_ = 0, maxVisibleEntriesGeneration_ = 0;
  // Data-view refresh: under the module-wide lock, one event at a time; tables first, else the data row.
  void registerDataViewRefreshHandlers();
  void reportRefreshFailure(std::exception_ptr failure, const TemplateFormatEmitter& emit);
  platform::async::Future<void> refreshFromDataView(std::shared_ptr<const UpdateElementsFromDataViewEvent> event,
                                                    TemplateFormatEmitter emit);
  platform::async::Future<void> refreshTable(std::shared_ptr<const UpdateElementsFromDataViewEvent> event, Tsid tableId,
                                             TemplateFormatEmitter emit);
  platform::async::Future<void> rebuildTableFromView(persistence::data_sources::DataViewPtr view, Tsid tableId,
                                                     TemplateFormatEmitter emit);
  platform::async::Future<void> showRecordValuesInTable(std::string rowId, Tsid tableId, TemplateFormatEmitter emit);
  platform::async::Future<void> refreshDataRow(std::shared_ptr<const UpdateElementsFromDataViewEvent> event,
                                               TemplateFormatEmitter emit);
  platform::async::Future<void> showRecordValuesInDataRow(std::string rowId, Tsid dmView, TemplateFormatEmitter emit);
  platform::async::Future<void> rebindDataRowCells(Tsid dmView, persistence::data_sources::DataViewPtr view,
                                                   std::string rowId, TemplateFormatEmitter emit);
  platform::logging::Logger refreshLogger_{"TemplateFormatDataViewUpdateMixin"};
  // A removal started inside a handler: checked against dependent formulas outside the lock, then handed over.
  platform::async::Future<void> confirmAndRemoveElements(std::vector<Tsid> ids);

  // Multi-value cells: each change stored in one transaction, its replays applied by id to the model current then.
  void registerMultivaluesHandlers();
  platform::async::Future<void> onAddIndividualMultivalueCell(Tsid cellId, TemplateFormatEmitter emit);
  platform::async::Future<void> onAddOneMultivalueForEachColumn(DMDataView dmDataView, std::int64_t multivalueIndex,
                                                                TemplateFormatEmitter emit);
  platform::async::Future<void> onGroupMultivalues(Tsid cellId, TemplateFormatEmitter emit);
  platform::async::Future<void> onUngroupMultivalues(Tsid cellId, TemplateFormatEmitter emit);
  void onSelectAllMultivaluesByIndex(TemplateFormatEmitter& emit);
  // Stores the value cells and labels, selects them and records the entry whose undo removes them again.
  platform::async::Future<void> addMultivalueCells(TemplateFormatEmitter emit, std::vector<MultivalueCell> cells);
  platform::logging::Logger multivaluesLogger_{"TemplateFormatMultivaluesMixin"};

  // Data rows: selection of a whole row; a cell's reference (recorded, replayed by cell id), reference name and
  // metadata.
  void registerDataRowHandlers();
  void onSelectAllDataRow(TemplateFormatEmitter& emit);
  // The record is checked before any cell is bound; the cells are stored together; a failure puts the filter back.
  platform::async::Future<void> onUpdateDataRowWithRecord(std::shared_ptr<const UpdateDataRowWithRecord> event,
                                                          TemplateFormatEmitter emit);
  bool isOneOfSeveralValues(Tsid cellId) const;
  platform::async::Future<void> onRemoveIndividualCellEntry(std::shared_ptr<const RemoveIndividualCell> event,
                                                            TemplateFormatEmitter emit);
  platform::async::Future<void> removeValueLocked(std::shared_ptr<const RemoveIndividualCell> event,
                                                  TemplateFormatEmitter emit, std::shared_ptr<bool> done);
  platform::async::Future<void> onRemoveIndividualCell(std::shared_ptr<const RemoveIndividualCell> event,
                                                       TemplateFormatEmitter emit);
  // The data view's new column selection without the cell's column, checked against dependent formulas.
  platform::async::Future<void> dropCellColumn(std::shared_ptr<const RemoveIndividualCell> event,
                                               TemplateFormatEmitter emit);
  platform::async::Future<void> onDuplicateDMDataRow(std::shared_ptr<const DuplicateDMDataRow> event,
                                                     std::vector<CellElementPtr> row, TemplateFormatEmitter emit);
  platform::async::Future<void> onUpdateCellReference(std::shared_ptr<const UpdateCellReference> event,
                                                      TemplateFormatEmitter emit);
  // Writes and shows one side of a reference change; false when the cell is gone (nothing done).
  platform::async::Future<bool> applyCellReference(CellReferenceSide side, bool replay, TemplateFormatEmitter emit);
  platform::async::Future<void> replayCellReference(CellReferenceSide side, TemplateFormatEmitter emit);
  platform::async::Future<std::set<std::string>> usedReferenceNames(Tsid cellId);
  platform::async::Future<void> onUpdateCellReferenceName(std::shared_ptr<const UpdateCellReferenceName> event,
                                                          TemplateFormatEmitter emit);
  platform::async::Future<void> onUpdateCellMetadata(std::shared_ptr<const UpdateCellMetadata> event,
                                                     TemplateFormatEmitter emit);

  platform::async::Future<void> onUndo(TemplateFormatEmitter emit);
  platform::async::Future<void> onRightsChanged(TemplateFormatEmitter emit);
  platform::async::Future<void> onRedo(TemplateFormatEmitter emit);
  platform::async::Future<void> undoLocked(TemplateFormatEmitter emit);
  // With `asking`, a removal found next is handed back there to be asked about outside the lock instead of run.
  platform::async::Future<void> redoLocked(TemplateFormatEmitter emit,
                                           std::shared_ptr<std::shared_ptr<CheckedRemoval>> asking = nullptr);
  // Runs one write: true when it answered true; otherwise the failure (none for a plain false) is kept.
  platform::async::Future<bool> guardedWrite(platform::async::Future<bool> write, std::exception_ptr& error);
  bool saveFailed(std::exception_ptr error, bool replay, const TemplateFormatEmitter& emit);
  // What a save that ended after its editor went answers: false, nothing shown; a failed replay still raises
  // ReplayNotSaved. Touches nothing of the editor.
  static bool endedAfterClose(std::exception_ptr error, bool replay);
  void reportReplayFailure(const char* event, std::exception_ptr error, const TemplateFormatEmitter& emit);

  // Copy, paste and duplicate, and the clearing of the history that counts what nothing reaches any more.
  void registerClipboardHandlers();
  void onCopySelectedElements();
  platform::async::Future<void> onPasteElements(TemplateFormatEmitter emit);
  bool delegateDuplicateToDataRow();
  platform::async::Future<void> onDuplicateTextBox(std::vector<Tsid> selected, TemplateFormatEmitter emit);
  // Copies of the free cells among `elements`, shifted together (centred on `targetPos` when given, else by 20 px)
  // plus `extraDrift`, saved and selected as one group with one entry.
  platform::async::Future<void> duplicateAndInsertElements(std::vector<TemplateElementPtr> elements,
                                                           TemplateFormatEmitter emit, Point extraDrift,
                                                           std::optional<Point> targetPos);
  platform::async::Future<CellElement> withOwnCfFormulaArtifacts(CellElement cell,
                                                                 std::optional<Tsid> documentCoordinateId);
  // The cell's artifact reference as this document holds it now (the one it had may have gone with another cell).
  platform::async::Future<CellElement> withLiveReference(CellElement cell, bool replay);
  platform::async::Future<void> redoPastedGroup(std::shared_ptr<std::vector<CellElementPtr>> copies,
                                                TemplateFormatEmitter emit);
  platform::async::Future<void> undoPastedGroup(std::shared_ptr<std::vector<CellElementPtr>> copies,
                                                std::size_t pagesBefore, TemplateFormatEmitter emit);
  // How far a replay of a paste got that the file refused half way.
  struct PasteReplayProgress;
  // A pasted group with its tables: the cells and the tables inserted again, or taken away again.
  platform::async::Future<void> redoPastedWhole(std::shared_ptr<std::vector<CellElementPtr>> copies,
                                                std::vector<TableAndCells> tables,
                                                std::shared_ptr<PasteReplayProgress> progress,
                                                TemplateFormatEmitter emit);
  platform::async::Future<void> undoPastedWhole(std::shared_ptr<std::vector<CellElementPtr>> copies,
                                                std::vector<Tsid> tableIds, std::size_t pagesBefore,
                                                std::shared_ptr<PasteReplayProgress> progress,
                                                TemplateFormatEmitter emit);
  void reportClipboardFailure(const char* event, std::exception_ptr error, const TemplateFormatEmitter& emit);
  // Drops this editor's history (the whole window's with `wholeWindow`), then counts in the background the formula
  // artifacts nothing reaches any more.
  void clearHistoryAndCountUnreachableFormulaArtifacts(bool wholeWindow = false);
  std::optional<Point> pointerPosition_;
  platform::logging::Logger clipboardLogger_{"TemplateFormatToolbarActionsMixin"};
  // A cell of a data-view table edited: its look is kept in the table, its value in the data view (written by the
  // sender already). One entry takes both back; a change of value alone saves no table. `previous` is what the
  // sender said the cell held before it wrote (a select cell's option entries, any other cell's value).
  platform::async::Future<bool> changeDataViewTableCell(CellElementPtr newCell, CellElementPtr oldCell,
                                                        TableElementPtr oldTable, DataViewCellContent previous,
                                                        bool valueWritten, TemplateFormatEmitter emit);
  platform::async::Future<void> applyDataViewTableCellSide(CellElementPtr cell, TableElementPtr table, bool saveTable,
                                                           DataViewCellContent content, TemplateFormatEmitter emit);
  // The model current now with the cell and its table, and a new entry row where the table takes one.
  platform::async::Future<FormatBlocModel> showDataViewTableCell(CellElementPtr cell, TableElementPtr table);
  // Writes `content` into the data-view cell bound to `cell` unless it holds it already: option entries through
  // the cell's own update (a single-select cell takes the first), a value through the service.
  platform::async::Future<void> changeCellValue(CellElementPtr cell, DataViewCellContent content);
  // The two sides a sender's write into a bound cell's data-view cell gives an entry: what it said the cell held
  // before, and what the cell holds now; both empty when either is unknown or they are the same.
  static std::pair<DataViewCellContent, DataViewCellContent> writtenSides(const CellElement& cell,
                                                                          DataViewCellContent previous);
  // A replay of a top-level cell's entry whose data-view cell takes `content` back first, through the cell as the
  // model holds it now.
  platform::async::Future<void> replayElementWithContent(TemplateFormatEmitter emit, TemplateElementPtr element,
                                                         bool skipElementSave, PageLists pages,
                                                         DataViewCellContent content);

  // Loading and live synchronisation.
  void registerLoadingHandlers();
  platform::async::Future<void> onTemplateFormatInitialize(TemplateFormatInitialize event, TemplateFormatEmitter emit);
  // The model of a loaded document, with the document's coordinate.
  platform::async::Future<FormatBlocModel> modelWithCoordinate(FreeDocumentTemplate bundle);
  // Closes the live views of the shown model; logs `noModelText` when no model is shown.
  void closeShownDataViews(const char* noModelText);
  platform::async::Future<void> followDocument(TemplateFormatEmitter emit, DocManagerFeatures feature,
                                               std::shared_ptr<const FormatBlocModel> model, const char* missingText);
  // Ends the subscriptions and releases the service's listeners: of one feature, or of all.
  void stopFollowing(std::optional<DocManagerFeatures> only = std::nullopt);
  TemplateFormatState handleTemplateMetadataSync(const DocManagerSynchronizationUpdateEvent& update,
                                                 const TemplateFormatState& state);
  void onContainerSync(const DocManagerSynchronizationUpdateEvent& update, TemplateFormatEmitter& emit);
  void onElementSync(const DocManagerSynchronizationUpdateEvent& update, TemplateFormatEmitter& emit);
  void onDataSourceSync(const DocManagerSynchronizationUpdateEvent& update, TemplateFormatEmitter& emit);
  std::map<DocManagerFeatures, platform::async::StreamSubscription> followed_;

  // Templates and instances.
  void registerInstancesHandlers();
  platform::async::Future<void> onToggleMode(TemplateFormatEmitter emit);
  platform::async::Future<void> onChangeInstance(Tsid instanceId, TemplateFormatEmitter emit);
  platform::async::Future<void> onUpdateInstanceName(std::string name, TemplateFormatEmitter emit);
  platform::async::Future<void> onInstantiate(Instantiate event, TemplateFormatEmitter emit);
  platform::async::Future<void> onCloneTemplate(TemplateFormatEmitter emit);
  // The document `id` loaded to be shown; null, after a message, when it cannot be.
  platform::async::Future<std::shared_ptr<const FormatBlocModel>> loadToShow(TemplateFormatEmitter emit, Tsid id,
                                                                             const char* notFound);
  // Closes the shown model's live views, drops the editor's history and deletes the data views it marked.
  platform::async::Future<void> letGoOfShown(TemplateFormatEmitter emit, std::shared_ptr<const FormatBlocModel> shown);
  // Tells the window of the document now shown and follows its changes.
  void showDocument(const std::shared_ptr<const FormatBlocModel>& model);
  platform::async::Future<void> placeInstance(Tsid trigger, Tsid created, std::optional<core::MetadataMap> metadata);
  // The exception mapping, with the generic message for the module's errors that map to nothing.
  void showDocumentFailure(std::exception_ptr failure, const TemplateFormatEmitter& emit);
  platform::logging::Logger instancesLogger_{"TemplateFormatInstancesMixin"};

  ConfirmContentTypeClear confirmContentTypeClear_;
  ConfirmDependentFormulas confirmDependentFormulas_;
  Tsid pid_;
  TemplateFormatContext context_;
  EditorKey key_ = nextEditorKey();
  // Work queued on a lock runs only while the editor lives: an editor closed with edits queued behind one in flight
  // drops them instead of running them on an editor that is gone.
  template <class LockPtr, class F>
  platform::async::Future<void> whileOpen(const LockPtr& lock, F body) {
    return lock->synchronized([alive = std::weak_ptr<const bool>(alive_), body = std::move(body)]() mutable {
      if (alive.expired()) return platform::async::Future<void>::value();
      return platform::async::Future<void>(body());
    });
  }
  std::shared_ptr<platform::async::FifoLock> lock_ = std::make_shared<platform::async::FifoLock>();
  std::unique_ptr<ConditionalFormattingEvaluator> evaluator_;
  bool redoAsking_ = false;
  std::vector<platform::async::StreamSubscription> subscriptions_;
  std::function<void()> stopWatchingRights_;
  std::function<void()> stopKeepingOnClose_;
  int rightsRevision_ = 0;
  std::shared_ptr<bool> watchingRights_ = std::make_shared<bool>(true);
  // Expires with the editor: a replay still waiting on the file when the editor goes stops at its next step.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace veltra::document_manager
