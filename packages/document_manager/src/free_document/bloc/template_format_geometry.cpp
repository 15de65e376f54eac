// Elements moved or resized on the canvas: each lands on the page that holds it, in that page's coordinates and
// kept on it; a drop below the last page adds one page, never more. A single move is one element edit; a move of
// several is saved whole or not at all and recorded as one entry.

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/free_document/utils/rect_placement.h"

namespace veltra::document_manager {

// One side of a move of several elements: where each element lies, and the pages that side had.
struct ElementsMovedSide {
  struct Placed {
    Tsid id;
    Rect rect;
    std::int64_t pageIndex = 0;
  };
  std::vector<Placed> elements;
  PageLists pages;
};

namespace {

namespace async = platform::async;

PageExtent geometryPageSize(const FreeDocument& d) { return {d.logicalPixelsSize.width, d.logicalPixelsSize.height}; }

struct GeometryMoved {
  FormatBlocModel model;
  std::vector<TemplateElementPtr> elements;
  bool pagesChanged = false;
};

// `side` applied by element id to `model`: the pages its elements lie on come back from the side's pages, and in
// a template the empty pages left at the end go.
GeometryMoved geometryApply(const FormatBlocModel& model, const ElementsMovedSide& side, bool formatting) {
  GeometryMoved out{model, {}, false};
  FreeDocument document = model.templateDocument;
  std::int64_t deepest = -1;
  for (const auto& placed : side.elements) {
    const auto* element = out.model.topLevelElements.find(placed.id);
    if (!element) continue;
    auto next = (*element)->updateRectOf(placed.rect)->updatePageIndexOf(placed.pageIndex);
    out.model = out.model.replaceTemplateElement(next);
    out.elements.push_back(std::move(next));
    deepest = std::max(deepest, placed.pageIndex);
  }
  while (static_cast<std::int64_t>(document.pagesPortrait.size()) <= deepest &&
         document.pagesPortrait.size() < side.pages.portrait.size()) {
    const auto i = document.pagesPortrait.size();
    document.pagesPortrait.push_back(side.pages.portrait[i]);
    if (document.pagesStructure.size() == i && i < side.pages.structure.size())
      document.pagesStructure.push_back(side.pages.structure[i]);
  }
  out.model = out.model.replaceTemplate(std::move(document)).rebuildPages();
  if (formatting) out.model = clearLastEmptyPages(std::move(out.model));
  out.model = out.model.incrementRebuildCounter();
  out.pagesChanged = out.model.templateDocument.pagesPortrait.size() != model.templateDocument.pagesPortrait.size();
  return out;
}

}  // namespace

void TemplateFormatBloc::registerGeometryHandlers() {
  on<geometry::UpdateRect>([this](const geometry::UpdateRect& e, TemplateFormatEmitter& emit) {
    const auto selected = state().selectedElementId();
    return whileOpen(lock_, [this, id = e.id, rect = e.rect, text = e.quillController, selected, emit] {
      return onUpdateRect(id, rect, text, selected, emit);
    });
  });
  on<geometry::UpdateMultipleRects>([this](const geometry::UpdateMultipleRects& e, TemplateFormatEmitter& emit) {
    return whileOpen(lock_, [this, rects = e.rects, emit] { return onUpdateMultipleRects(rects, emit); });
  });
  // Without the lock: it adds its cell to the model current once the save is done.
  on<geometry::UpdateCellChartInfo>([this](const geometry::UpdateCellChartInfo& e, TemplateFormatEmitter& emit) {
    return onUpdateCellChartInfo(e, emit);
  });
}

async::Future<void> TemplateFormatBloc::onUpdateCellChartInfo(geometry::UpdateCellChartInfo event,
                                                              TemplateFormatEmitter emit) {
  geometryLogger_.info("init: UpdateCellChartInfo");
  if (state().kind() == TemplateFormatKind::initial) {
    geometryLogger_.warning("UpdateCellChartInfo called in initial state");
    co_return;
  }
  if (!state().isEditing()) co_return;
  std::exception_ptr failure;
  try {
    const auto* found = state().model().topLevelElements.find(event.cellId);
    if (!found) {
      geometryLogger_.severe("UpdateCellChartInfo - no cell element found with id " + event.cellId.toDecimal());
      co_return;
    }
    if ((*found)->kind() != ElementKind::cell)
      throw std::invalid_argument("UpdateCellChartInfo: element " + event.cellId.toDecimal() + " is not a cell");
    // The cell keeps its type: a chart cell stays one whatever the configuration holds.
    const auto& cell = static_cast<const CellElement&>(**found);
    auto next = std::make_shared<const CellElement>(
        cell.copyWith({.dataViewDetails = event.dataViewDetails, .metadata = Wrapped<JsonObject>(event.metadata)}));
    if (!co_await service().updateMetadata(next->id, next->metadataToPersistence(), event.dataViewDetails.dmDataViewId)) {
      geometryLogger_.warning("UpdateCellChartInfo failed to update metadata");
      if (!emit.isDone()) emit(stateWithSnackbarMessage(state(), std::nullopt, locale()));
      co_return;
    }
    if (emit.isDone() || !state().isEditing()) co_return;
    emitLayoutModel(std::make_shared<const FormatBlocModel>(state().model().replaceTemplateElement(next)), emit);
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (failure) reportLayoutFailure(geometryLogger_, "UpdateCellChartInfo", failure, emit);
}

async::Future<void> TemplateFormatBloc::onUpdateRect(Tsid id, Rect rect, std::optional<std::string> text,
                                                     std::optional<Tsid> selected, TemplateFormatEmitter emit) {
  geometryLogger_.info("init: UpdateRect");
  if (!state().isEditing()) {
    geometryLogger_.warning("UpdateRect called without a document");
    co_return;
  }
  std::exception_ptr failure;
  try {
    const auto model = state().sharedModel();
    if (auto refusal = rectRefusal(rect)) {
      const std::string sizes = "width=" + std::to_string(rect.width()) + ", height=" + std::to_string(rect.height());
      geometryLogger_.severe("UpdateRect received " + *refusal + ": id=" + id.toDecimal() + ", " + sizes +
                             ", rect=" + rectText(rect));
      throw std::invalid_argument("UpdateRect received " + *refusal + ": " + sizes);
    }
    const auto* found = model->topLevelElements.find(id);
    if (!found && selected) found = model->topLevelElements.find(*selected);
    if (!found) {
      geometryLogger_.warning("No text box found");
      co_return;
    }
    const TemplateElementPtr element = found->ptr;
    if (element->rect == rect) {
      geometryLogger_.info("No need to update position");
      co_return;
    }
    // A text box moved while typed into keeps what was typed.
    TemplateElementPtr working = element;
    if (element->configs.quillController && text && selected == id && element->kind() != ElementKind::table)
      working = element->updateConfigsOf({.quillController = *text});
    const FreeDocument& document = model->templateDocument;
    const PageExtent pageSize = geometryPageSize(document);
    const double spacing = state().gridSpacing();
    const int current = static_cast<int>(element->pageIndex);
    const PagesNeeded needed = pagesNeededFor(rect, current, spacing, pageSize, document.pagesPortrait);
    // The trail of a move is built only when it is written: moves come on every drag.
    const bool trail = geometryLogger_.isLoggable(platform::logging::Level::INFO);
    if (trail) {
      geometryLogger_.info("UpdateRect: elementId=" + id.toDecimal() + ", globalRect=" + rectText(rect) +
                           ", globalY=" + std::to_string(rect.bottom));
      geometryLogger_.info("UpdateRect: oldPageIndex=" + std::to_string(current) + ", calculatedPageIndex=" +
                           std::to_string(needed.calculatedPageIndex) + ", currentPages=" +
                           std::to_string(model->pages.size()));
      geometryLogger_.info("UpdateRect: STEP 1 - Preliminary determineTargetPage with " +
                           std::to_string(model->pages.size()) + " pages");
      geometryLogger_.info("UpdateRect: Preliminary result - pageIndex=" + std::to_string(needed.preliminaryPageIndex));
      geometryLogger_.info("UpdateRect: STEP 2 - maxPageIndexNeeded=" + std::to_string(needed.maxPageIndexNeeded) +
                           " (calculatedPageIndex=" + std::to_string(needed.calculatedPageIndex) +
                           ", preliminaryTargetPageIndex=" + std::to_string(needed.preliminaryPageIndex) + ")");
    }
    FreeDocument placedOn = document;
    const std::size_t count = document.pagesPortrait.size();
    const std::size_t after = pageCountAfter(needed.maxPageIndexNeeded, count);
    if (after != count) {
      geometryLogger_.info("UpdateRect: Creating pages up to index " + std::to_string(after - 1) + " (current: " +
                           std::to_string(count) + ")");
      placedOn = document.ensurePageExists(after - 1);
      geometryLogger_.info("UpdateRect: Pages created, new count: " + std::to_string(placedOn.pagesPortrait.size()));
    }
    if (trail) {
      geometryLogger_.info("UpdateRect: STEP 3 - Final determineTargetPage with " +
                           std::to_string(placedOn.pagesPortrait.size()) + " pages");
    }
    const RectPlacement placement =
        placeOnPages(rect, current, spacing, state().gridEnabled(), pageSize, placedOn.pagesPortrait);
    if (trail) {
      geometryLogger_.info("UpdateRect: Final result - targetPageIndex=" + std::to_string(placement.target.pageIndex) +
                           ", maxOverlapRatio=" + std::to_string(placement.target.maxOverlapRatio) +
                           ", isInSpacingArea=" + (placement.target.isInSpacingArea ? "true" : "false"));
    }

    auto moved = working->updateRectOf(placement.pageRect)->updatePageIndexOf(placement.target.pageIndex);
    ElementChange change{.newTemplateElement = moved,
                         .selectedElementIds = std::vector<Tsid>{id},
                         .selectedCellElementId = Wrapped<Tsid>(),
                         .doubleTappedElementId = Wrapped<Tsid>(),
                         .formatElementId = Wrapped<Tsid>()};
    if (after != count) change.pages = PageLists{placedOn.pagesPortrait, placedOn.pagesStructure};
    if (co_await changeTemplateElement(emit, element, false, std::move(change)) && trail && state().isEditing()) {
      geometryLogger_.info("UpdateRect: Element updated successfully. Element is now on page " +
                           std::to_string(placement.target.pageIndex) + ", total pages=" +
                           std::to_string(state().model().pages.size()));
    }
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (failure) reportLayoutFailure(geometryLogger_, "UpdateRect", failure, emit);
}

async::Future<void> TemplateFormatBloc::onUpdateMultipleRects(RectsById rects, TemplateFormatEmitter emit) {
  geometryLogger_.info("init: UpdateMultipleRects");
  if (state().kind() == TemplateFormatKind::initial) {
    geometryLogger_.warning("UpdateMultipleRects called in initial state");
    co_return;
  }
  if (!state().isEditing()) co_return;
  std::exception_ptr failure;
  try {
    const auto old = state().sharedModel();
    const FreeDocument& document = old->templateDocument;
    const PageExtent pageSize = geometryPageSize(document);
    const double spacing = state().gridSpacing();
    geometryLogger_.info("UpdateMultipleRects: Updating " + std::to_string(rects.size()) + " elements");

    int deepest = 0;
    for (const auto& [id, rect] : rects) {
      const auto* element = old->topLevelElements.find(id);
      if (!element) continue;
      // Refused as a single move's rectangle is: a box of negative or endless size has no place on a page.
      if (auto refusal = rectRefusal(rect)) {
        geometryLogger_.severe("UpdateMultipleRects received " + *refusal + ": id=" + id.toDecimal() + ", rect=" +
                               rectText(rect));
        throw std::invalid_argument("UpdateMultipleRects received " + *refusal);
      }
      deepest = std::max(
          deepest,
          pagesNeededFor(rect, static_cast<int>((*element)->pageIndex), spacing, pageSize, document.pagesPortrait)
              .maxPageIndexNeeded);
    }
    const std::size_t count = document.pagesPortrait.size();
    geometryLogger_.info("UpdateMultipleRects: maxPageIndexNeeded=" + std::to_string(deepest) +
                         ", currentPages=" + std::to_string(count));
    FreeDocument placedOn = document;
    const std::size_t after = pageCountAfter(deepest, count);
    if (after != count) {
      geometryLogger_.info("UpdateMultipleRects: Creating pages up to index " + std::to_string(after - 1) +
                           " (current: " + std::to_string(count) + ")");
      placedOn = document.ensurePageExists(after - 1);
    }

    auto next = std::make_shared<ElementsMovedSide>();
    auto previous = std::make_shared<ElementsMovedSide>();
    next->pages = {placedOn.pagesPortrait, placedOn.pagesStructure};
    previous->pages = {document.pagesPortrait, document.pagesStructure};
    for (const auto& [id, rect] : rects) {
      const auto* element = old->topLevelElements.find(id);
      if (!element) continue;
      const RectPlacement placement = placeOnPages(rect, static_cast<int>((*element)->pageIndex), spacing,
                                                   state().gridEnabled(), pageSize, placedOn.pagesPortrait);
      next->elements.push_back({id, placement.pageRect, placement.target.pageIndex});
      previous->elements.push_back({id, (*element)->rect, (*element)->pageIndex});
    }
    if (next->elements.empty()) co_return;
    if (!co_await applyMovedSide(next, emit, false)) co_return;
    std::shared_ptr<const ElementsMovedSide> undoSide = previous;
    changeStack().add(std::make_shared<FunctionChange<std::shared_ptr<const ElementsMovedSide>>>(
        key_, undoSide,
        [this, next](const TemplateFormatEmitter& em) { return applyMovedSide(next, em, true).then([](bool) {}); },
        [this](const std::shared_ptr<const ElementsMovedSide>& side, const TemplateFormatEmitter& em) {
          return applyMovedSide(side, em, true).then([](bool) {});
        }));
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (failure) reportLayoutFailure(geometryLogger_, "UpdateMultipleRects", failure, emit);
}

async::Future<bool> TemplateFormatBloc::applyMovedSide(std::shared_ptr<const ElementsMovedSide> side,
                                                      TemplateFormatEmitter emit, bool replay) {
  const bool formatting = state().isFormatting();
  GeometryMoved moved = geometryApply(state().model(), *side, formatting);
  std::exception_ptr failure;
  // A named value: a conditional's temporary handed to a coroutine is destroyed twice by this compiler.
  std::optional<FreeDocument> document;
  if (moved.pagesChanged) document = moved.model.templateDocument;
  const std::weak_ptr<const bool> alive = alive_;
  try {
    co_await saveTogether(std::move(document), moved.elements);
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  // Ended after the editor went: nothing of it is left to show or report to.
  if (alive.expired()) {
    if (failure && replay) throw ReplayNotSaved(failure);
    co_return false;
  }
  if (failure) {
    // None of the moves was stored: the elements stay where they were shown.
    if (replay) throw ReplayNotSaved(failure);
    geometryLogger_.severe("Failed to save multiple elements: " + platform::logging::errorText(failure));
    if (!emit.isDone()) emitSaveError(failure, emit);
    co_return false;
  }
  geometryLogger_.info("Successfully saved " + std::to_string(moved.elements.size()) + " elements to backend");
  if (emit.isDone() || !state().isEditing()) co_return true;
  // What arrived while the saves ran stays.
  GeometryMoved shown = geometryApply(state().model(), *side, state().isFormatting());
  geometryLogger_.info("UpdateMultipleRects: Updated " + std::to_string(shown.elements.size()) +
                       " elements, total pages=" + std::to_string(shown.model.pages.size()));
  emitLayoutModel(std::make_shared<const FormatBlocModel>(std::move(shown.model)), emit);
  co_return true;
}

}  // namespace veltra::document_manager
