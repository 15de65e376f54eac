// Formatting an element: its text and look from the toolbar and the cell views, the look of several elements at
// once, and a cell's whole configs rebuilt by its rich-text editor. Text boxes, cells of tables without a data view
// and hidden data-row headers are saved here with entries of their own; replays work on the element of the model
// current when they run, by id.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/models/declared_content_type.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {
namespace {

namespace async = platform::async;

const CellElement* configCellOf(const TemplateElementPtr& element) {
  if (!element || element->kind() != ElementKind::cell) return nullptr;
  return static_cast<const CellElement*>(element.get());
}

const TableElement* configTableOf(const TemplateElementPtr& element) {
  if (!element || element->kind() != ElementKind::table) return nullptr;
  return static_cast<const TableElement*>(element.get());
}

bool configIsLabel(const CellElement& cell) { return cell.dataViewDetails && cell.dataViewDetails->isHeader; }

TemplateElementPtr configTopLevel(const FormatBlocModel& model, Tsid id) {
  const auto* found = model.topLevelElements.find(id);
  return found ? found->ptr : nullptr;
}

CellElementPtr configNested(const FormatBlocModel& model, Tsid id) {
  const auto* found = model.nestedOrHiddenElements.find(id);
  return found ? found->get() : nullptr;
}

std::string configPlainText(const std::optional<std::string>& delta) {
  return extractStoredDeltaPlainText(delta, "TemplateFormatElementConfigMixin").value_or("");
}

bool configCanDeclare(const CellElement& cell) { return cell.canDeclareContentType(); }

// What the sender said the bound cell held before it wrote: its option entries, or its value.
DataViewCellContent previousContent(const FormattingChange& change) {
  DataViewCellContent previous;
  if (change.oldValue) previous.value = change.oldValue->value.value_or(persistence::DynamicValue());
  previous.options = change.oldSelectValues;
  return previous;
}

// A false answer fails the write, so that its transaction rolls back.
void configRequire(bool stored, const std::string& what) {
  if (!stored) throw std::runtime_error(what + " was not stored");
}

// `current` with the cell `cellId` as `side` holds it: its entry in the rows and in the cells or headers.
TableElement configCellAsIn(const TableElement& current, const TableElement& side, Tsid cellId) {
  TableElement t = current;
  for (auto& row : t.rows)
    for (auto& cell : row.cells)
      if (cell.id == cellId)
        for (const auto& sideRow : side.rows)
          for (const auto& sideCell : sideRow.cells)
            if (sideCell.id == cellId) cell.configs = sideCell.configs;
  if (const auto* c = side.cellMap.find(cellId)) t.cellMap.put(cellId, *c);
  if (const auto* h = side.headersMap.find(cellId)) t.headersMap.put(cellId, *h);
  return t;
}

std::vector<std::pair<Tsid, CellElement>> configOneBox(const CellElement& cell) {
  std::vector<std::pair<Tsid, CellElement>> boxes;
  boxes.emplace_back(cell.id, cell);
  return boxes;
}

const std::string kConfigTextBox = "The text box", kConfigTable = "The table", kConfigLabel = "The label",
                  kConfigHeader = "The header", kConfigElement = "An element";

// Coroutines of their own, not capturing lambdas: a transaction may let go of its body before the body's work
// ends.
using ConfigStore = std::shared_ptr<FreeDocumentServicePrivate>;

async::Future<bool> configSaveElements(ConfigStore store, std::vector<TemplateElementPtr> elements) {
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const bool stored = co_await store->updateTemplateElement(elements[i]);
    configRequire(stored, kConfigElement);
  }
  co_return true;
}

async::Future<bool> configSaveBoxAndTable(ConfigStore store, std::optional<CellElement> box, TemplateElementPtr table) {
  if (box) {
    auto boxes = configOneBox(*box);
    const bool stored = co_await store->updateTextBoxes(std::move(boxes));
    configRequire(stored, kConfigTextBox);
  }
  if (table) {
    const bool stored = co_await store->updateTemplateElement(table);
    configRequire(stored, kConfigTable);
  }
  co_return true;
}

async::Future<bool> configSaveHeaderAndLabel(ConfigStore store, CellElement header, TemplateElementPtr label) {
  if (label) {
    const bool stored = co_await store->updateTemplateElement(label);
    configRequire(stored, kConfigLabel);
  }
  auto boxes = configOneBox(header);
  const bool stored = co_await store->updateTextBoxes(std::move(boxes));
  configRequire(stored, kConfigHeader);
  co_return true;
}

}  // namespace

std::optional<CellElement> TemplateFormatBloc::declarableBox(std::optional<Tsid> elementId) {
  if (!elementId || !state().isEditing()) return std::nullopt;
  const auto& model = state().model();
  TemplateElementPtr element = configTopLevel(model, *elementId);
  if (!element) element = configNested(model, *elementId);
  const CellElement* cell = configCellOf(element);
  if (!cell || !configCanDeclare(*cell)) return std::nullopt;
  return *cell;
}

void TemplateFormatBloc::registerConfigHandlers() {
  on<UpdateFormattingConfigs>([this](const UpdateFormattingConfigs& e, TemplateFormatEmitter& emit) {
    // Read on arrival: a selection made while the event waits does not redirect it.
    std::optional<Tsid> elementId = e.elementId;
    std::optional<Tsid> tableId = e.tableId;
    if (state().isEditing()) {
      if (!elementId) elementId = state().formatElementId();
      if (!elementId) elementId = state().selectedElementId();
      if (!tableId) tableId = state().selectedElementId();
    }
    FormattingChange change = e;
    if (change.declaredContentType) return onDeclareContentType(std::move(change), elementId, tableId, emit);
    // A table formats its selected row: the one selected now, by its first cell, even if the selection moves
    // while the event waits.
    std::optional<std::optional<Tsid>> sentRow;
    if (state().isEditing() && elementId) {
      if (const TableElement* table = configTableOf(configTopLevel(state().model(), *elementId))) {
        std::optional<Tsid> first;
        if (const auto i = table->selectedRowIndex;
            i && *i >= 0 && static_cast<std::size_t>(*i) < table->rows.size() &&
            !table->rows[static_cast<std::size_t>(*i)].cells.empty())
          first = table->rows[static_cast<std::size_t>(*i)].cells.front().id;
        sentRow = first;
      }
    }
    return whileOpen(lock_, [this, change = std::move(change), elementId, tableId, sentRow, emit] {
      return onUpdateFormattingConfigs(change, elementId, tableId, std::nullopt, emit, sentRow);
    });
  });
  on<UpdateConfigs>(
      [this](const UpdateConfigs& e, TemplateFormatEmitter& emit) {
        return whileOpen(lock_, [this, configs = e.configs, id = e.elementId, table = e.tableId, emit] {
          return onUpdateConfigs(configs, id, table, emit);
        });
      },
      platform::bloc::Transformer::sequential);
  // Behind the edit sent before it (a select's text): run beside it, that edit's save would show the cell it read
  // before the pointer was stored, and the pointer would be lost from the model.
  on<PersistDataBoundCellPointer>([this](const PersistDataBoundCellPointer& e, TemplateFormatEmitter& emit) {
    return whileOpen(lock_, [this, id = e.elementId, emit] { return onPersistDataBoundCellPointer(id, emit); });
  });
  // Serialised with the other edits: a change emitted meanwhile is not lost from the model it shows.
  on<UpdateMultipleFormattingConfigs>([this](const UpdateMultipleFormattingConfigs& e, TemplateFormatEmitter& emit) {
    return whileOpen(lock_, [this, change = MultipleFormattingChange(e), emit] {
      return onUpdateMultipleFormattingConfigs(change, emit);
    });
  });
}

void TemplateFormatBloc::reportConfigFailure(const char* event, std::exception_ptr error,
                                             const TemplateFormatEmitter& emit) {
  configLogger_.severe(std::string("Error in ") + event, platform::logging::errorText(error));
  if (!emit.isDone()) emitSaveError(error, emit);
}

async::Future<void> TemplateFormatBloc::onUpdateFormattingConfigs(FormattingChange change,
                                                                 std::optional<Tsid> elementId,
                                                                 std::optional<Tsid> tableId,
                                                                 std::optional<std::string> declaredContent,
                                                                 TemplateFormatEmitter emit,
                                                                 std::optional<std::optional<Tsid>> sentRow) {
  configLogger_.info("init: UpdateFormattingConfigs");
  const std::weak_ptr<const bool> alive = alive_;
  if (state().kind() == TemplateFormatKind::initial) {
    configLogger_.warning("Update formatting configs called in initial state");
    co_return;
  }
  if (!elementId || !state().isEditing()) co_return;
  bool notify = false;
  std::exception_ptr failure;
  try {
    const auto model = state().sharedModel();
    TemplateElementPtr element = configTopLevel(*model, *elementId);
    const bool nested = !element;
    if (nested) element = configNested(*model, *elementId);
    if (!element) throw std::invalid_argument("UpdateFormattingConfigs: no element " + elementId->toDecimal());
    if (const TableElement* table = configTableOf(element); table && sentRow) {
      std::optional<std::int64_t> index;
      if (*sentRow) {
        for (std::size_t i = 0; i < table->rows.size() && !index; ++i)
          if (!table->rows[i].cells.empty() && table->rows[i].cells.front().id == **sentRow)
            index = static_cast<std::int64_t>(i);
        if (!index) {
          configLogger_.info("UpdateFormattingConfigs: the row it was sent for is gone");
          co_return;
        }
      }
      element = std::make_shared<const TableElement>(table->changeSelectedRowIndex(index));
    }
    const CellElement* cell = configCellOf(element);
    const GeneralConfigs& now = element->configs;
    // A select cell's view writes its options into the cell's data-view cell: without one, nothing it says it wrote
    // can be there, nor be taken back. A change of look alone reads no value.
    if (cell && change.valueWrittenToDataView.value_or(false) &&
        (cell->type == CellType::singleSelect || cell->type == CellType::multiSelect) &&
        !(cell->dataViewDetails && cell->dataViewDetails->dataViewCell))
      throw std::invalid_argument("UpdateFormattingConfigs: a select cell without a data-view cell");

    std::optional<std::string> text = change.quillController;
    if (!text && declaredContent) text = now.replaceAllTextInController(*declaredContent).quillController;

    bool overriddenNow = false;
    if (cell && configIsLabel(*cell) && !cell->overridden && text && text != now.quillController &&
        !change.valueWrittenToDataView.value_or(false))
      overriddenNow = configPlainText(now.quillController) != configPlainText(text);

    // Dropped only when nothing it gives would change; a declaration counts only on a box that may declare.
    {
      bool changes = overriddenNow;
      changes |= change.declaredContentType && cell && configCanDeclare(*cell) &&
                 change.declaredContentType->value != cell->declaredContentType();
      changes |= text && text != now.quillController;
      changes |= change.vAlignment && *change.vAlignment != now.vAlignment;
      changes |= change.backgroundColor && now.backgroundColor != change.backgroundColor;
      changes |= change.borderWidth && *change.borderWidth != now.border.width;
      changes |= change.borderColor && !(*change.borderColor == now.border.color);
      changes |= change.borderRadius && !(*change.borderRadius == now.borderRadius);
      changes |= change.textStyle && now.textStyle != change.textStyle;
      changes |= cell && change.overridden && *change.overridden != cell->overridden;
      if (!changes) co_return;
    }

    ConfigChanges look;
    if (change.backgroundColor) look.backgroundColor = Wrapped<Color>(*change.backgroundColor);
    look.borderColor = change.borderColor;
    look.borderRadius = change.borderRadius;
    look.borderWidth = change.borderWidth;
    look.quillController = text;
    if (change.textStyle) look.textStyle = Wrapped<ElementTextStyle>(*change.textStyle);
    look.vAlignment = change.vAlignment;
    TemplateElementPtr updated = element->updateConfigsOf(look);

    bool redeclared = false;
    if (cell) {
      CellElement edited = static_cast<const CellElement&>(*updated);
      if (overriddenNow) edited.overridden = true;
      if (change.overridden) edited.overridden = *change.overridden;
      if (change.declaredContentType) {
        if (configCanDeclare(*cell)) {
          const std::optional<CellType> type = change.declaredContentType->value;
          redeclared = type != cell->declaredContentType();
          edited.metadata = metadataWithDeclaredContentType(cell->metadata, type);
          edited.type = type.value_or(CellType::text);
        } else {
          configLogger_.info("UpdateFormattingConfigs: this box declares no content type");
        }
      }
      updated = std::make_shared<const CellElement>(std::move(edited));
    }
    notify = redeclared;
    if (change.valueWrittenToDataView.value_or(false)) notify = false;
    else if (text) notify = true;

    const bool valueWritten = change.valueWrittenToDataView.value_or(false);
    if (nested) {
      const auto newCell = std::static_pointer_cast<const CellElement>(updated);
      const auto oldCell = std::static_pointer_cast<const CellElement>(element);
      const TableElement* table = tableId ? configTableOf(configTopLevel(*model, *tableId)) : nullptr;
      if (!table && !configIsLabel(*oldCell)) {
        configLogger_.severe(
            "Trying to update a nested or hidden cell element othat does not belongs to a table nor is a label from a "
            "data row cell");
        throw std::invalid_argument("UpdateFormattingConfigs: a nested cell outside a table");
      }
      if (!table) {
        if (!co_await changeHiddenHeader(newCell, oldCell, false, emit)) notify = false;
      } else if (table->dmDataViewId() && !configIsLabel(*oldCell)) {
        // A data-view table keeps its cells' look in its own metadata and their values in the data view.
        auto shownTable = std::static_pointer_cast<const TableElement>(model->topLevelElements.find(table->id)->ptr);
        auto changed = changeDataViewTableCell(newCell, oldCell, shownTable, previousContent(change), valueWritten, emit);
        if (!co_await changed) notify = false;
      } else {
        if (!co_await changeTextBox(newCell, oldCell, configIsLabel(*oldCell) && valueWritten, table->id, false, emit))
          notify = false;
      }
    } else {
      const bool skip = cell && configIsLabel(*cell) && valueWritten;
      ElementChange elementChange{.newTemplateElement = updated};
      if (cell && valueWritten && !configIsLabel(*cell)) {
        // The cell's view wrote its data-view cell: the entry takes that value back too.
        std::tie(elementChange.contentBefore, elementChange.contentAfter) =
            writtenSides(static_cast<const CellElement&>(*updated), previousContent(change));
      }
      if (!co_await changeTemplateElement(emit, element, skip, elementChange)) notify = false;
    }
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  // An editor that went while the save ran has no one left to tell.
  if (alive.expired()) co_return;
  if (failure) reportConfigFailure("UpdateFormattingConfigs", failure, emit);
  if (notify) evaluator_->onExternalDataChanged();
}

async::Future<void> TemplateFormatBloc::onUpdateMultipleFormattingConfigs(MultipleFormattingChange change,
                                                                         TemplateFormatEmitter emit) {
  configLogger_.info("init: UpdateMultipleFormattingConfigs");
  if (state().kind() == TemplateFormatKind::initial) {
    configLogger_.warning("UpdateMultipleFormattingConfigs called in initial state");
    co_return;
  }
  if (!state().isEditing()) co_return;
  configLogger_.info("UpdateMultipleFormattingConfigs: Updating " + std::to_string(change.elementIds.size()) +
                     " elements");
  std::exception_ptr failure;
  try {
    ConfigChanges look;
    if (change.backgroundColor) look.backgroundColor = Wrapped<Color>(*change.backgroundColor);
    look.borderColor = change.borderColor;
    look.borderRadius = change.borderRadius;
    look.borderWidth = change.borderWidth;
    look.vAlignment = change.vAlignment;
    const auto model = state().sharedModel();
    std::vector<TemplateElementPtr> updated;
    for (const Tsid& id : change.elementIds) {
      TemplateElementPtr element = configTopLevel(*model, id);
      if (!element) element = configNested(*model, id);
      if (!element) {
        configLogger_.warning("UpdateMultipleFormattingConfigs - element " + id.toDecimal() + " not found");
        continue;
      }
      updated.push_back(element->updateConfigsOf(look));
    }
    if (!updated.empty()) {
      // All or none: a refused save takes back the others, and the editor keeps showing what is stored.
      std::exception_ptr saveError;
      try {
        auto store = context_.service;
        if (!store) throw std::logic_error("TemplateFormatBloc: no free-document service");
        std::function<async::Future<bool>()> body = [store, updated] { return configSaveElements(store, updated); };
        co_await store->transaction<bool>(std::move(body));
      } catch (const std::exception& e) {
        configLogger_.severe(std::string("Failed to save multiple elements: ") + e.what());
        saveError = std::current_exception();
      }
      if (saveError) {
        if (!emit.isDone()) emitSaveError(saveError, emit);
        co_return;
      }
      configLogger_.info("Successfully saved " + std::to_string(updated.size()) + " elements to backend");
    }
    if (emit.isDone() || !state().isEditing()) co_return;
    FormatBlocModel shown = *state().sharedModel();
    for (const auto& element : updated) {
      if (shown.topLevelElements.find(element->id)) {
        shown = shown.replaceTemplateElement(element);
      } else {
        NestedElements one;
        one.put(element->id, Shared<CellElement>(std::static_pointer_cast<const CellElement>(element)));
        shown = shown.addOrReplaceExistingCellElements(one);
      }
    }
    emit(state().copyWith({.model = std::make_shared<const FormatBlocModel>(std::move(shown))}));
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (failure) reportConfigFailure("UpdateMultipleFormattingConfigs", failure, emit);
}

async::Future<void> TemplateFormatBloc::onUpdateConfigs(GeneralConfigs configs, Tsid elementId,
                                                       std::optional<Tsid> tableId, TemplateFormatEmitter emit) {
  configLogger_.info("init: UpdateConfigs"); 
  if (!state().isEditing()) {
    configLogger_.warning("Update Configs called in state different from presentation");
    co_return;
  }
  std::exception_ptr failure;
  try {
    const auto model = state().sharedModel();
    const std::optional<Tsid> selected = state().selectedElementId();
    CellElementPtr cell;
    const TableElement* table = nullptr;
    if (!tableId) {
      auto top = configTopLevel(*model, elementId);
      if (configCellOf(top)) cell = std::static_pointer_cast<const CellElement>(top);
      if (!cell && selected && (table = configTableOf(configTopLevel(*model, *selected)))) cell = configNested(*model, elementId);
    } else {
      table = configTableOf(configTopLevel(*model, *tableId));
      if (table) cell = configNested(*model, elementId);
    }
    if (!cell) {
      configLogger_.severe("Update Configs - no cell found");
      co_return;
    }
    if (cell->configs == configs) {
      configLogger_.info("No update needed");
      // A value typed into a presented table's new-entry row made a record of it: the table takes a new entry row.
      if (table && state().isPresentation() && !table->readOnlyReason) {
        auto shownTable = std::static_pointer_cast<const TableElement>(configTopLevel(*model, table->id));
        auto adding = addEmptyRowIfNeeded(shownTable, *model);
        auto [withRow, grown] = co_await adding;
        if (grown != shownTable && !emit.isDone() && state().isPresentation())
          emit(state().copyWith(
              {.model = std::make_shared<const FormatBlocModel>(state().model().replaceTemplateElement(grown))}));
      }
      co_return;
    }
    CellElement edited = *cell;
    edited.configs = configs;
    auto newCell = std::make_shared<const CellElement>(std::move(edited));
    if (!table) {
      if (!cell->dataViewDetails) {
        if (co_await changeTextBox(newCell, cell, false, std::nullopt, false, emit))
          evaluator_->onExternalDataChanged();
        co_return;
      }
      // A bound cell's value lives in its data view; its look is shown only.
      if (emit.isDone() || !state().isEditing()) co_return;
      emit(state().copyWith(
          {.model = std::make_shared<const FormatBlocModel>(state().model().replaceTemplateElement(newCell))}));
      co_return;
    }
    if (!table->dmDataViewId()) {
      co_await changeTextBox(newCell, cell, true, table->id, false, emit);
      co_return;
    }
    const TableElement newTable = table->saveOrUpdateCellElementsConfigs(*newCell);
    if (cell->configs.textStyle != configs.textStyle) {
      std::exception_ptr error;
      if (!co_await guardedWrite(service().updateTemplateElement(std::make_shared<const TableElement>(newTable)), error)) {
        saveFailed(error, false, emit);
        co_return;
      }
    }
    if (emit.isDone() || !state().isEditing()) co_return;
    NestedElements one;
    one.put(newCell->id, Shared<CellElement>(newCell));
    FormatBlocModel shown = state().model().replaceTemplateElement(std::make_shared<const TableElement>(newTable));
    emit(state().copyWith({.model = std::make_shared<const FormatBlocModel>(shown.addOrReplaceExistingCellElements(one))}));
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (failure) reportConfigFailure("UpdateConfigs", failure, emit);
}

async::Future<bool> TemplateFormatBloc::changeTextBox(CellElementPtr cell, CellElementPtr before, bool skipCellSave,
                                                     std::optional<Tsid> tableId, bool replay,
                                                     TemplateFormatEmitter emit, std::optional<TableElement> side) {
  if (!cell) throw std::invalid_argument("changeTextBox: no cell");
  // The table as it stands now: a replay puts back only this cell as its side left it, so that what changed in
  // the table since stays.
  std::optional<TableElement> table, tableBefore;
  bool saveTable = false;
  if (tableId) {
    const TableElement* current = configTableOf(configTopLevel(state().model(), *tableId));
    if (!current) {
      if (replay) throw ReplayNotSaved(nullptr);
      throw std::invalid_argument("changeTextBox: no table " + tableId->toDecimal());
    }
    tableBefore = *current;
    table = *current;
    const auto* inTable = table->cellMap.find(cell->id);
    if (!inTable) inTable = table->headersMap.find(cell->id);
    if (side) {
      table = configCellAsIn(*current, *side, cell->id);
      saveTable = true;
    } else if (inTable && inTable->get() && inTable->get()->configs == cell->configs) {
      if (!configIsLabel(*cell)) table->cellMap.put(cell->id, Shared<CellElement>(cell));
    } else {
      table = configIsLabel(*cell) ? table->updateOneHeader(*cell) : table->saveOrUpdateCellElementsConfigs(*cell);
      saveTable = true;
    }
  }
  if (!skipCellSave || saveTable) {
    std::exception_ptr error;
    bool gone = false;
    const auto tableToSave = saveTable ? std::make_shared<const TableElement>(*table) : nullptr;
    // The save may end after the editor closed and went: nothing of it is touched then, neither to log, record
    // nor show, and callers are told nothing was shown so that they stop too.
    const std::weak_ptr<const bool> alive = alive_;
    try {
      auto store = context_.service;
      if (!store) throw std::logic_error("TemplateFormatBloc: no free-document service");
      std::optional<CellElement> box;
      if (!skipCellSave) box = *cell;
      // A named body: a lambda made inside the awaited call is destroyed twice by this compiler.
      std::function<async::Future<bool>()> body = [store, box, tableToSave] {
        return configSaveBoxAndTable(store, box, tableToSave);
      };
      co_await store->transaction<bool>(std::move(body));
      gone = alive.expired();
    } catch (const std::exception& e) {
      gone = alive.expired();
      if (!gone) configLogger_.severe("Save failed", e.what());
      error = std::current_exception();
    }
    if (gone) co_return endedAfterClose(error, replay);
    if (error) co_return saveFailed(error, replay, emit);
  }
  // A closed editor's entries are already dropped: one recorded now would outlive it.
  if (!replay && before && !isClosed()) {
    const bool skip = skipCellSave;
    const std::optional<TableElement> tableAfter = table;
    changeStack().add(std::make_shared<FunctionChange<CellElementPtr>>(
        key_, before,
        [this, cell, skip, tableId, tableAfter](const TemplateFormatEmitter& em) {
          return changeTextBox(cell, nullptr, skip, tableId, true, em, tableAfter).then([](bool) {});
        },
        [this, skip, tableId, tableBefore](const CellElementPtr& old, const TemplateFormatEmitter& em) {
          return changeTextBox(old, nullptr, skip, tableId, true, em, tableBefore).then([](bool) {});
        }));
  }
  if (emit.isDone() || !state().isEditing()) co_return true;
  FormatBlocModel shown = state().model();
  if (table) {
    const TableElement* current = configTableOf(configTopLevel(shown, table->id));
    TableElement latest = current ? *current : *table;
    if (side) latest = configCellAsIn(latest, *side, cell->id);
    else latest = configIsLabel(*cell) ? latest.updateOneHeader(*cell) : latest.saveOrUpdateCellElementsConfigs(*cell);
    NestedElements one;
    one.put(cell->id, Shared<CellElement>(cell));
    shown = shown.addOrReplaceExistingCellElements(one).replaceTemplateElement(
        std::make_shared<const TableElement>(std::move(latest)));
  } else {
    shown = shown.replaceTemplateElement(cell);
  }
  auto shared = std::make_shared<const FormatBlocModel>(std::move(shown));
  if (state().isFormatting()) emit(createFormattingState(shared, state()));
  else emit(state().copyWith({.model = shared}));
  co_return true;
}

async::Future<bool> TemplateFormatBloc::changeHiddenHeader(CellElementPtr header, CellElementPtr before, bool replay,
                                                          TemplateFormatEmitter emit) {
  if (!header) throw std::invalid_argument("changeHiddenHeader: no header");
  // The visible label that shows this hidden header takes its text, keeping its own look.
  CellElementPtr label;
  for (const auto& e : state().model().topLevelElements.values()) {
    const CellElement* c = configCellOf(e.ptr);
    if (c && c->headerId == header->id) {
      CellElement relabelled = *c;
      if (c->configs.quillController)
        relabelled.configs.quillController =
            updateTextInController(*c->configs.quillController, configPlainText(header->configs.quillController));
      label = std::make_shared<const CellElement>(std::move(relabelled));
      break;
    }
  }
  std::exception_ptr error;
  bool gone = false;
  // The header and its label in one transaction: a label renamed without its header (or the other way round)
  // would show a name the document does not hold. As for text boxes, a save that ends after the editor went
  // touches nothing of it.
  const std::weak_ptr<const bool> alive = alive_;
  try {
    auto store = context_.service;
    if (!store) throw std::logic_error("TemplateFormatBloc: no free-document service");
    std::function<async::Future<bool>()> body = [store, header, label] {
      return configSaveHeaderAndLabel(store, *header, label);
    };
    co_await store->transaction<bool>(std::move(body));
    gone = alive.expired();
  } catch (const std::exception& e) {
    gone = alive.expired();
    if (!gone) configLogger_.severe("Save failed", e.what());
    error = std::current_exception();
  }
  if (gone) co_return endedAfterClose(error, replay);
  if (error) co_return saveFailed(error, replay, emit);
  if (!replay && before && !isClosed()) {
    changeStack().add(std::make_shared<FunctionChange<CellElementPtr>>(
        key_, before,
        [this, header](const TemplateFormatEmitter& em) {
          return changeHiddenHeader(header, nullptr, true, em).then([](bool) {});
        },
        [this](const CellElementPtr& old, const TemplateFormatEmitter& em) {
          return changeHiddenHeader(old, nullptr, true, em).then([](bool) {});
        }));
  }
  if (emit.isDone() || !state().isEditing()) co_return true;
  NestedElements one;
  one.put(header->id, Shared<CellElement>(header));
  FormatBlocModel shown = state().model().addOrReplaceExistingCellElements(one);
  if (label) shown = shown.replaceTemplateElement(label);
  emit(state().copyWith({.model = std::make_shared<const FormatBlocModel>(clearLastEmptyPages(shown))}));
  co_return true;
}

}  // namespace veltra::document_manager
