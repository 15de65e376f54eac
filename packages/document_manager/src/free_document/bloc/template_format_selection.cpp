// What is selected in the editor: elements, a table's cell, the element edited in place, the text the toolbar
// formats and the highlighted rectangle. Nothing here is stored or recorded for undo; a table's selected row and
// column live in the in-memory model only.

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/bloc/template_format_utilities.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {
namespace {

namespace async = platform::async;

const TableElement* tableOf(const TemplateElementPtr& element) {
  if (!element || element->kind() != ElementKind::table) return nullptr;
  return static_cast<const TableElement*>(element.get());
}

constexpr const char* kChangeSelectedInInitial = "Change selected controller called in initial state";

}  // namespace

bool TemplateFormatBloc::selectionApplies(const TemplateFormatEvent& event, const char* initialWarning) {
  selectionLogger_.info("init: " + event.name());
  if (state().kind() == TemplateFormatKind::initial) {
    selectionLogger_.warning(initialWarning);
    return false;
  }
  // Loading and the error screen have no selection to change.
  return state().isEditing();
}

void TemplateFormatBloc::reportSelectionFailure(const char* event, std::exception_ptr error,
                                                const TemplateFormatEmitter& emit) {
  selectionLogger_.severe(std::string("Error in ") + event, platform::logging::errorText(error));
  if (!emit.isDone()) emitSaveError(error, emit);
}

void TemplateFormatBloc::registerSelectionHandlers() {
  onSync<selection::ChangeSelectedElement>(
      [this](const selection::ChangeSelectedElement& e, TemplateFormatEmitter& emit) {
        if (!selectionApplies(e, kChangeSelectedInInitial)) return;
        try {
          onChangeSelectedElement(e.elementId, emit);
        } catch (const std::exception&) {
          reportSelectionFailure("ChangeSelectedElement", std::current_exception(), emit);
        }
      });
  on<selection::ChangeSelectedCellElement>(
      [this](const selection::ChangeSelectedCellElement& e, TemplateFormatEmitter& emit) {
        if (!selectionApplies(e, kChangeSelectedInInitial)) return async::Future<void>::value();
        return onChangeSelectedCellElement(e, emit);
      });
  onSync<selection::ChangeDoubleTappedElement>(
      [this](const selection::ChangeDoubleTappedElement& e, TemplateFormatEmitter& emit) {
        if (!selectionApplies(e, kChangeSelectedInInitial)) return;
        try {
          onChangeDoubleTappedElement(e.elementId, emit);
        } catch (const std::exception&) {
          reportSelectionFailure("ChangeDoubleTappedElement", std::current_exception(), emit);
        }
      });
  on<selection::ChangeFormatElementId>(
      [this](const selection::ChangeFormatElementId& e, TemplateFormatEmitter& emit) {
        if (!selectionApplies(e, "Change format element id called in initial state"))
          return async::Future<void>::value();
        return onChangeFormatElementId(e, emit);
      },
      platform::bloc::Transformer::sequential);
  onSync<selection::SelectMultipleElements>(
      [this](const selection::SelectMultipleElements& e, TemplateFormatEmitter& emit) {
        if (!selectionApplies(e, "SelectMultipleElements called in initial state")) return;
        selectionLogger_.info("SelectMultipleElements:Selecting " + std::to_string(e.elementIds.size()) + " elements");
        emit(state().copyWith({.selectedElementIds = e.elementIds,
                               .selectedCellElementId = Wrapped<Tsid>(),
                               .formatElementId = Wrapped<Tsid>()}));
      });
  onSync<selection::SelectAllElements>([this](const selection::SelectAllElements& e, TemplateFormatEmitter& emit) {
    if (!selectionApplies(e, "SelectAllElements called in initial state")) return;
    // Top-level elements only: cells inside tables and hidden cells are not selectable on their own.
    emit(state().copyWith({.selectedElementIds = state().model().topLevelElements.keys(),
                           .selectedCellElementId = Wrapped<Tsid>(),
                           .doubleTappedElementId = Wrapped<Tsid>(),
                           .formatElementId = Wrapped<Tsid>()}));
  });
  onSync<selection::ClearSelection>([this](const selection::ClearSelection& e, TemplateFormatEmitter& emit) {
    if (!selectionApplies(e, "ClearSelection called in initial state")) return;
    selectionLogger_.info("ClearSelection: Clearing all selections");
    emit(state().copyWith({.selectedPageIndex = Wrapped<int>(),
                           .selectedElementIds = std::vector<Tsid>{},
                           .selectedCellElementId = Wrapped<Tsid>(),
                           .doubleTappedElementId = Wrapped<Tsid>(),
                           .formatElementId = Wrapped<Tsid>()}));
  });
  // Kept for the log only; the views deselect by sending what stays selected.
  onSync<selection::DeselectElement>([this](const selection::DeselectElement& e, TemplateFormatEmitter&) {
    selectionApplies(e, "DeselectElement called in initial state");
  });
  onSync<selection::AddToSelection>([this](const selection::AddToSelection& e, TemplateFormatEmitter& emit) {
    if (!selectionApplies(e, "AddToSelection called in initial state")) return;
    const std::string id = e.elementId.toString();
    auto ids = state().selectedElementIds();
    if (std::find(ids.begin(), ids.end(), e.elementId) != ids.end()) {
      selectionLogger_.warning("AddToSelection: Element " + id + " is already selected");
      return;
    }
    selectionLogger_.info("AddToSelection: Adding element " + id + " to selection");
    ids.push_back(e.elementId);
    emit(state().copyWith({.selectedElementIds = std::move(ids),
                           .doubleTappedElementId = Wrapped<Tsid>(),
                           .formatElementId = Wrapped<Tsid>()}));
  });
  onSync<selection::ShowHighlightedRect>([this](const selection::ShowHighlightedRect& e, TemplateFormatEmitter& emit) {
    selectionLogger_.info("init: ShowHighlightedRect");
    if (!state().isEditing()) {
      selectionLogger_.warning("Show Highlighted Rect can only be called in formatting or presentation state");
      return;
    }
    emit(state().copyWith(
        {.selectedCellElementId = Wrapped<Tsid>(), .formatElementId = Wrapped<Tsid>(), .highlightedRect = e.rect}));
  });
}

void TemplateFormatBloc::onChangeSelectedElement(Tsid elementId, TemplateFormatEmitter& emit) {
  const auto& current = state();
  if (current.selectedElementIds().size() == 1 && current.selectedElementIds().front() == elementId) {
    // A second tap on the only selected element edits it in place, where the user may edit.
    if (readOnly_) return;
    if (current.doubleTappedElementId() == elementId) {
      selectionLogger_.warning("ChangeSelectedElement - element is already selected");
      return;
    }
    emit(current.copyWith({.selectedElementIds = std::vector<Tsid>{elementId},
                           .selectedCellElementId = Wrapped<Tsid>(),
                           .doubleTappedElementId = Wrapped<Tsid>(elementId),
                           .formatElementId = Wrapped<Tsid>(elementId)}));
    return;
  }
  // A table left behind forgets its selected row and column.
  std::shared_ptr<const FormatBlocModel> model;
  if (auto reset = resetSelectedRowIndexOfSelectedElement(current))
    model = std::make_shared<const FormatBlocModel>(std::move(*reset));
  const bool keepsEditing = current.doubleTappedElementId() == elementId;
  emit(current.copyWith({.model = std::move(model),
                         .selectedElementIds = std::vector<Tsid>{elementId},
                         .selectedCellElementId = Wrapped<Tsid>(),
                         .doubleTappedElementId = keepsEditing ? Wrapped<Tsid>(elementId) : Wrapped<Tsid>(),
                         .formatElementId = Wrapped<Tsid>()}));
}

async::Future<void> TemplateFormatBloc::onChangeSelectedCellElement(selection::ChangeSelectedCellElement event,
                                                                    TemplateFormatEmitter emit) {
  std::exception_ptr failure;
  try {
    co_await changeSelectedCell(std::move(event), emit);
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (failure) reportSelectionFailure("ChangeSelectedCellElement", failure, emit);
}

async::Future<void> TemplateFormatBloc::changeSelectedCell(selection::ChangeSelectedCellElement event,
                                                           TemplateFormatEmitter emit) {
  const auto selected = state().selectedElementId();
  if (!selected && !event.tableId) {
    selectionLogger_.warning("No main element selected");
    co_return;
  }
  if (state().selectedCellElementId() == event.cellElementId) co_return;
  const Tsid ownerId = event.tableId ? *event.tableId : *selected;
  std::optional<std::vector<Tsid>> selectTable;
  if (event.tableId) selectTable = std::vector<Tsid>{*event.tableId};
  // The cell typed into before is no longer what the toolbar formats; a cell typed into next says so itself.
  std::optional<Wrapped<Tsid>> format;
  if (const auto was = state().formatElementId(); was && *was != event.cellElementId) format = Wrapped<Tsid>();

  const auto* owner = state().model().topLevelElements.find(ownerId);
  if (const TableElement* table = owner ? tableOf(owner->ptr) : nullptr) {
    TableElement changed = *table;
    bool touched = false;
    // A data-bound table's row follows its data rows, not the cell tapped.
    if (event.rowIndex && event.rowIndex != table->selectedRowIndex && !table->dmDataViewId()) {
      changed = changed.changeSelectedRowIndex(event.rowIndex);
      touched = true;
    }
    if (event.columnIndex != table->selectedColumnIndex) {
      changed = changed.changeSelectedColumnIndex(event.columnIndex);
      touched = true;
    }
    if (touched) {
      // Named, not a temporary in the co_await: the compiler frees such temporaries twice.
      ElementChange shown;
      shown.selectedElementIds = selectTable;
      shown.selectedCellElementId = Wrapped<Tsid>(event.cellElementId);
      shown.formatElementId = format;
      TemplateElementPtr element = std::make_shared<const TableElement>(std::move(changed));
      co_await changeTemplateElement(emit, std::move(element), true, std::move(shown));
      co_return;
    }
  }
  emit(state().copyWith({.selectedElementIds = selectTable,
                         .selectedCellElementId = Wrapped<Tsid>(event.cellElementId),
                         .formatElementId = format}));
}

void TemplateFormatBloc::onChangeDoubleTappedElement(Tsid elementId, TemplateFormatEmitter& emit) {
  if (state().doubleTappedElementId() == elementId) return;
  emit(state().copyWith({.selectedElementIds = std::vector<Tsid>{elementId},
                         .selectedCellElementId = Wrapped<Tsid>(),
                         .doubleTappedElementId = Wrapped<Tsid>(elementId),
                         .formatElementId = Wrapped<Tsid>(elementId)}));
}

async::Future<void> TemplateFormatBloc::onChangeFormatElementId(selection::ChangeFormatElementId event,
                                                                TemplateFormatEmitter emit) {
  if (state().formatElementId() == event.elementId) co_return;
  const Tsid id = event.elementId;
  if (const TableElement* table = tableOf(state().currentTemplateElement())) {
    TemplateElementPtr changed =
        std::make_shared<const TableElement>(table->changeSelectedColumnIndex(event.columnIndex));
    ElementChange shown;
    shown.doubleTappedElementId = Wrapped<Tsid>(id);
    shown.formatElementId = Wrapped<Tsid>(id);
    co_await changeTemplateElement(emit, std::move(changed), true, std::move(shown));
    co_return;
  }
  emit(state().copyWith({.doubleTappedElementId = Wrapped<Tsid>(id), .formatElementId = Wrapped<Tsid>(id)}));
}

}  // namespace veltra::document_manager
