// Saving, showing and recording single-element edits.

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"

namespace veltra::document_manager {
namespace {

namespace async = platform::async;

const CellElement* cellOf(const TemplateElementPtr& element) {
  if (!element || element->kind() != ElementKind::cell) return nullptr;
  return static_cast<const CellElement*>(element.get());
}

PageLists pageListsOf(const FreeDocument& d) { return {d.pagesPortrait, d.pagesStructure}; }

// Brings back, from `pages`, the pages up to the one `element` lies on.
FormatBlocModel withPagesUnder(const FormatBlocModel& model, const TemplateElement& element, const PageLists& pages) {
  FreeDocument d = model.templateDocument;
  bool grown = false;
  while (static_cast<std::int64_t>(d.pagesPortrait.size()) <= element.pageIndex &&
         d.pagesPortrait.size() < pages.portrait.size()) {
    const auto i = d.pagesPortrait.size();
    d.pagesPortrait.push_back(pages.portrait[i]);
    if (d.pagesStructure.size() == i && i < pages.structure.size()) d.pagesStructure.push_back(pages.structure[i]);
    grown = true;
  }
  return grown ? model.copyWith({.templateDocument = std::move(d)}) : model;
}

bool onPage(const TopLevelElements& elements, std::int64_t page) {
  for (const auto& e : elements.values())
    if (e.ptr && e->pageIndex == page) return true;
  return false;
}

}  // namespace

namespace {

// In a template, the document with the pages an edit of `element` leaves (pages added under it, or empty ones
// dropped at the end) when they differ from those shown; none otherwise.
std::optional<FreeDocument> pagesAfterEdit(const TemplateFormatState& state, const TemplateElementPtr& element,
                                           const std::optional<PageLists>& pages) {
  if (!state.isFormatting()) return std::nullopt;
  const FormatBlocModel& current = state.model();
  const auto count = static_cast<std::int64_t>(current.templateDocument.pagesPortrait.size());
  const auto* old = current.topLevelElements.find(element->id);
  // Moves are many: most neither reach past the last page nor leave it.
  const bool mayChange = pages || !old || element->pageIndex >= count ||
                         ((*old)->pageIndex == count - 1 && element->pageIndex != count - 1);
  if (!mayChange) return std::nullopt;
  FormatBlocModel shown = current.replaceTemplateElement(element);
  if (pages) shown = withPagesUnder(shown, *element, *pages);
  shown = clearLastEmptyPages(shown.rebuildPages());
  if (shown.templateDocument.pagesPortrait == current.templateDocument.pagesPortrait &&
      shown.templateDocument.pagesStructure == current.templateDocument.pagesStructure)
    return std::nullopt;
  return shown.templateDocument;
}

}  // namespace

FormatBlocModel clearLastEmptyPages(FormatBlocModel model) {
  bool changed = false;
  FreeDocument document = model.templateDocument;
  while (document.pagesPortrait.size() >= 2 &&
         !onPage(model.topLevelElements, static_cast<std::int64_t>(document.pagesPortrait.size()) - 1)) {
    document.pagesPortrait.pop_back();
    if (!document.pagesStructure.empty()) document.pagesStructure.pop_back();
    changed = true;
  }
  if (!changed) return model;
  auto pages = FormatBlocModel::buildPagesFromTemplate(document, model.topLevelElements);
  return model.copyWith({.templateDocument = std::move(document), .pages = std::move(pages)});
}

FreeDocumentServicePrivate& TemplateFormatBloc::service() {
  if (!context_.service) throw std::logic_error("TemplateFormatBloc: no free-document service");
  return *context_.service;
}

std::shared_ptr<FreeDocumentServicePrivate> TemplateFormatBloc::heldService() const {
  if (!context_.service) throw std::logic_error("TemplateFormatBloc: no free-document service");
  return context_.service;
}

async::Future<bool> TemplateFormatBloc::guardedWrite(async::Future<bool> write, std::exception_ptr& error) {
  // The write may end after the editor went: its failure is then kept for the caller, not logged through it.
  const std::weak_ptr<const bool> alive = alive_;
  try {
    co_return co_await std::move(write);
  } catch (const std::exception& e) {
    if (!alive.expired()) persistenceLogger_.severe("Save failed", e.what());
    error = std::current_exception();
  }
  co_return false;
}

// A bound cell whose value went straight into its data view stores its pointer to that cell once; a header, a cell
// already stored and a cell of a row not yet stored write nothing. No change is recorded.
async::Future<void> TemplateFormatBloc::onPersistDataBoundCellPointer(Tsid elementId, TemplateFormatEmitter emit) {
  if (!state().isEditing()) co_return;
  const auto model = state().sharedModel();
  std::shared_ptr<const CellElement> cell;
  bool nested = false;
  if (const auto* top = model->topLevelElements.find(elementId); top && top->ptr) {
    if (const CellElement* found = cellOf(top->ptr)) cell = std::make_shared<const CellElement>(*found);
  } else if (const auto* inner = model->nestedOrHiddenElements.find(elementId); inner && inner->get()) {
    cell = std::make_shared<const CellElement>(*inner->get());
    nested = true;
  }
  if (!cell || !cell->dataViewDetails) co_return;
  const auto& details = *cell->dataViewDetails;
  if (details.isHeader || details.keyPersisted() || !details.dataViewCell) co_return;
  if (auto row = details.dataViewCell->row(); row && row->transient()) co_return;
  CellElement persisted = *cell;
  persisted.dataViewDetails->cellKeyPersisted = true;
  auto stored = std::make_shared<const CellElement>(std::move(persisted));
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr error;
  const bool written = co_await guardedWrite(service().updateMetadata(stored->id, stored->metadataToPersistence()), error);
  if (alive.expired()) co_return;
  if (!written) {
    saveFailed(error, false, emit);
    co_return;
  }
  if (emit.isDone() || !state().isEditing()) co_return;
  const auto current = state().sharedModel();
  FormatBlocModel shown;
  if (nested) {
    NestedElements replaced;
    replaced.put(stored->id, Shared<CellElement>(*stored));
    shown = current->addOrReplaceExistingCellElements(replaced);
  } else {
    shown = current->replaceTemplateElement(stored);
  }
  emit(state().copyWith({.model = std::make_shared<const FormatBlocModel>(std::move(shown))}));
}

bool TemplateFormatBloc::endedAfterClose(std::exception_ptr error, bool replay) {
  if (error && replay) throw ReplayNotSaved(error);
  return false;
}

bool TemplateFormatBloc::saveFailed(std::exception_ptr error, bool replay, const TemplateFormatEmitter& emit) {
  if (replay) throw ReplayNotSaved(error);
  if (!emit.isDone()) {
    if (error) emitSaveError(error, emit);
    else emit(stateWithSnackbarMessage(state(), std::nullopt, locale()));
  }
  return false;
}

async::Future<bool> TemplateFormatBloc::changeTemplateElement(TemplateFormatEmitter emit,
                                                             TemplateElementPtr templateElement,
                                                             bool skipElementSave, ElementChange change) {
  if (!templateElement) throw std::invalid_argument("changeTemplateElement: no element");
  TemplateElementPtr toSave = change.newTemplateElement ? change.newTemplateElement : templateElement;
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr error;
  std::optional<FreeDocument> savedPages;

  if (skipElementSave) {
    // Only a data-bound cell's pointer to its data-view cell may be stored, once.
    const CellElement* cell = cellOf(toSave);
    if (cell && cell->dataViewDetails && !cell->dataViewDetails->keyPersisted()) {
      CellElement persisted = *cell;
      persisted.dataViewDetails->cellKeyPersisted = true;
      toSave = std::make_shared<const CellElement>(std::move(persisted));
      if (!co_await guardedWrite(service().updateMetadata(toSave->id, toSave->metadataToPersistence()), error))
        co_return alive.expired() ? endedAfterClose(error, change.replay) : saveFailed(error, change.replay, emit);
    }
  } else if (auto pages = pagesAfterEdit(state(), toSave, change.pages)) {
    // The element and the pages it changes are stored together or not at all.
    try {
      std::vector<TemplateElementPtr> saved{toSave};
      auto together = saveTogether(*pages, std::move(saved));
      co_await together;
      savedPages = std::move(pages);
    } catch (const std::exception& e) {
      if (!alive.expired()) persistenceLogger_.severe("Save failed", e.what());
      error = std::current_exception();
    }
    if (error) co_return alive.expired() ? endedAfterClose(error, change.replay) : saveFailed(error, change.replay, emit);
  } else if (!co_await guardedWrite(service().updateTemplateElement(toSave), error)) {
    co_return alive.expired() ? endedAfterClose(error, change.replay) : saveFailed(error, change.replay, emit);
  }

  // Shown on the model current now: what arrived while the save ran stays. An editor gone meanwhile shows nothing.
  if (alive.expired()) co_return false;
  if (emit.isDone() || !state().isEditing()) co_return true;
  const bool forward = static_cast<bool>(change.newTemplateElement);
  const auto current = state().sharedModel();
  FormatBlocModel shown = current->replaceTemplateElement(toSave);
  if (change.pages) shown = withPagesUnder(shown, *toSave, *change.pages);
  auto record = [&] {
    if (!forward) return;
    const bool skip = skipElementSave;
    TemplateElementPtr after = change.newTemplateElement;
    PageLists pagesBefore = pageListsOf(current->templateDocument);
    PageLists pagesAfter = pageListsOf(shown.templateDocument);
    if (!change.contentBefore.empty()) {
      // The cell's view wrote its data-view cell: each replay writes that cell's side back as well.
      changeStack().add(std::make_shared<FunctionChange<TemplateElementPtr>>(
          key_, templateElement,
          [this, after, skip, pagesAfter, content = change.contentAfter](const TemplateFormatEmitter& em) {
            return replayElementWithContent(em, after, skip, pagesAfter, content);
          },
          [this, skip, pagesBefore, content = change.contentBefore](const TemplateElementPtr& before,
                                                                     const TemplateFormatEmitter& em) {
            return replayElementWithContent(em, before, skip, pagesBefore, content);
          }));
      return;
    }
    changeStack().add(std::make_shared<FunctionChange<TemplateElementPtr>>(
        key_, templateElement,
        [this, after, skip, pagesAfter](const TemplateFormatEmitter& em) {
          return changeTemplateElement(em, after, skip, {.replay = true, .pages = pagesAfter}).then([](bool) {});
        },
        [this, skip, pagesBefore](const TemplateElementPtr& before, const TemplateFormatEmitter& em) {
          return changeTemplateElement(em, before, skip, {.replay = true, .pages = pagesBefore}).then([](bool) {});
        }));
  };

  if (state().isFormatting()) {
    shown = clearLastEmptyPages(shown.rebuildPages());
    const auto before = current->templateDocument.pagesPortrait.size();
    const auto after = shown.templateDocument.pagesPortrait.size();
    if (before != after && !(savedPages && savedPages->pagesPortrait == shown.templateDocument.pagesPortrait &&
                             savedPages->pagesStructure == shown.templateDocument.pagesStructure)) {
      persistenceLogger_.info("Template pages changed: " + std::to_string(before) + " -> " + std::to_string(after) +
                              ", persisting template");
      if (!co_await guardedWrite(service().updateTemplate(shown.templateDocument), error))
        co_return alive.expired() ? endedAfterClose(error, change.replay) : saveFailed(error, change.replay, emit);
      if (alive.expired()) co_return false;
      if (emit.isDone() || !state().isEditing()) co_return true;
    }
    record();
    emit(createFormattingState(std::make_shared<const FormatBlocModel>(std::move(shown)), state(),
                               {.selectedElementIds = change.selectedElementIds,
                                .doubleTappedId = change.doubleTappedElementId,
                                .selectedCellElementId = change.selectedCellElementId,
                                .formatElementId = change.formatElementId}));
  } else {
    record();
    emit(state().copyWith({.model = std::make_shared<const FormatBlocModel>(shown.rebuildPages()),
                           .selectedElementIds = change.selectedElementIds,
                           .selectedCellElementId = change.selectedCellElementId,
                           .doubleTappedElementId = change.doubleTappedElementId,
                           .formatElementId = change.formatElementId}));
  }
  co_return true;
}

}  // namespace veltra::document_manager
