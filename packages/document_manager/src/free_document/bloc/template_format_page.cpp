// The document's pages in the editor: the selected page, the orientation and structure of pages, and the growing
// of the page list for elements placed below the last page. Orientation and structure changes are saved and
// recorded; their replays apply their side to the model current when they run, by element id.

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/bloc/template_format_utilities.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/utils/element_boxes.h"

namespace veltra::document_manager {

// One side of an orientation change: every page's flag, and the rectangles of the elements it corrected.
struct PageOrientationSide {
  std::vector<bool> portrait;
  RectsById rects;
};

namespace {

namespace async = platform::async;

// A turn is stored whole or not at all, its replays too: saved one by one, an element whose save is refused would be
// kept sticking out of a page that is stored turned.
async::Future<bool> pageSaveAll(std::shared_ptr<FreeDocumentServicePrivate> service,
                                std::optional<FreeDocument> document, std::vector<TemplateElementPtr> elements) {
  if (document && !co_await service->updateTemplate(*document))
    throw std::runtime_error("Failed to persist the template");
  for (const auto& element : elements) {
    if (!co_await service->updateTemplateElement(element))
      throw std::runtime_error("Failed to persist element " + element->id.toDecimal());
  }
  co_return true;
}

// The flags of `side` on the pages both have; pages added or dropped since stay as they are.
std::vector<bool> pageFlagsOver(const std::vector<bool>& current, const std::vector<bool>& side) {
  std::vector<bool> out = current;
  for (std::size_t i = 0; i < out.size() && i < side.size(); ++i) out[i] = side[i];
  return out;
}

struct PageElementsMoved {
  FormatBlocModel model;
  std::vector<TemplateElementPtr> elements;
};

// The elements of `rects` that the model still holds, each with its rectangle, put back where they are kept.
PageElementsMoved withRects(FormatBlocModel model, const RectsById& rects) {
  std::vector<TemplateElementPtr> moved;
  NestedElements nested;
  for (const auto& [id, rect] : rects) {
    if (const auto* cell = model.nestedOrHiddenElements.find(id)) {
      auto next = std::static_pointer_cast<const CellElement>((*cell)->updateRectOf(rect));
      nested.put(id, Shared<CellElement>(next));
      moved.push_back(next);
    } else if (const auto* element = model.topLevelElements.find(id)) {
      auto next = (*element)->updateRectOf(rect);
      model = model.replaceTemplateElement(next);
      moved.push_back(next);
    }
  }
  if (!nested.empty()) model = model.addOrReplaceExistingCellElements(nested);
  return {std::move(model), std::move(moved)};
}

}  // namespace

void TemplateFormatBloc::reportLayoutFailure(const platform::logging::Logger& log, const std::string& event,
                                             std::exception_ptr error, const TemplateFormatEmitter& emit) {
  log.severe("Error in " + event, platform::logging::errorText(error));
  if (!emit.isDone()) emitSaveError(error, emit);
}

void TemplateFormatBloc::emitLayoutModel(std::shared_ptr<const FormatBlocModel> model,
                                         const TemplateFormatEmitter& emit) {
  if (emit.isDone() || !state().isEditing()) return;
  if (state().isFormatting()) emit(createFormattingState(std::move(model), state()));
  else emit(state().copyWith({.model = std::move(model)}));
}

async::Future<void> TemplateFormatBloc::saveTogether(std::optional<FreeDocument> document,
                                                     std::vector<TemplateElementPtr> elements) {
  auto svc = context_.service;
  if (!svc) throw std::logic_error("TemplateFormatBloc: no free-document service");
  std::function<async::Future<bool>()> body = [svc, document, elements] {
    return pageSaveAll(svc, document, elements);
  };
  co_await svc->transaction<bool>(std::move(body));
}

async::Future<std::shared_ptr<const FormatBlocModel>> TemplateFormatBloc::ensurePageExistsOnModel(
    std::shared_ptr<const FormatBlocModel> model, int pageIndex) {
  if (pageIndex < 0 || static_cast<std::size_t>(pageIndex) < model->templateDocument.pagesPortrait.size())
    co_return model;
  FreeDocument grown = model->templateDocument.ensurePageExists(static_cast<std::size_t>(pageIndex));
  // Only the template's row changes; the element that needs the page is saved by its caller.
  co_await service().updateTemplate(grown);
  co_return std::make_shared<const FormatBlocModel>(model->replaceTemplate(std::move(grown)).rebuildPages());
}

void TemplateFormatBloc::registerLayoutHandlers() {
  registerPageHandlers();
  registerGeometryHandlers();
  registerArrangementHandlers();
}

void TemplateFormatBloc::registerPageHandlers() {
  onSync<ChangeSelectedPage>([this](const ChangeSelectedPage& e, TemplateFormatEmitter& emit) {
    pageLogger_.info("init: ChangeSelectedPage");
    try {
      auto reset = resetSelectedRowIndexOfSelectedElement(state());
      auto model = reset ? std::make_shared<const FormatBlocModel>(std::move(*reset)) : state().sharedModel();
      emit(state().copyWith({.model = std::move(model),
                             .selectedPageIndex = Wrapped<int>(e.pageIndex),
                             .selectedElementIds = std::vector<Tsid>{},
                             .selectedCellElementId = Wrapped<Tsid>(),
                             .doubleTappedElementId = Wrapped<Tsid>(),
                             .formatElementId = Wrapped<Tsid>()}));
    } catch (const FormatException&) {
      pageLogger_.severe("Error in ChangeSelectedPage", "no document is shown");
      emit(stateWithSnackbarMessage(state(), std::nullopt, locale()));
    } catch (const std::exception&) {
      reportLayoutFailure(pageLogger_, "ChangeSelectedPage", std::current_exception(), emit);
    }
  });
  onSync<EnsurePageExists>([this](const EnsurePageExists&, TemplateFormatEmitter&) {
    pageLogger_.info("init: EnsurePageExists");
    if (state().kind() == TemplateFormatKind::initial) pageLogger_.warning("Ensure page exists called in initial state");
  });
  on<ChangePageOrientation>([this](const ChangePageOrientation& e, TemplateFormatEmitter& emit) {
    const auto page = state().selectedPageIndex();
    return whileOpen(lock_, [this, orientation = e.orientation, all = e.applyToAllPages, page, emit] {
      return onChangePageOrientation(orientation, all, page, emit);
    });
  });
  on<ChangePageStructure>([this](const ChangePageStructure& e, TemplateFormatEmitter& emit) {
    const auto page = state().selectedPageIndex();
    return whileOpen(lock_, [this, structure = e.structure, page, emit] {
      return onChangePageStructure(structure, page, emit);
    });
  });
}

async::Future<void> TemplateFormatBloc::onChangePageOrientation(OrientationValue orientation, bool applyToAllPages,
                                                                std::optional<int> page, TemplateFormatEmitter emit) {
  pageLogger_.info("init: ChangePageOrientation");
  if (state().kind() == TemplateFormatKind::initial) {
    pageLogger_.warning("Change Page Orientation called in initial state");
    co_return;
  }
  if (!state().isEditing()) co_return;
  std::exception_ptr failure;
  try {
    const bool portrait = orientation == OrientationValue::portrait;
    const auto old = state().sharedModel();
    const FreeDocument& before = old->templateDocument;
    std::optional<std::size_t> target;
    if (!applyToAllPages && page) {
      if (*page < 0 || static_cast<std::size_t>(*page) >= before.pagesPortrait.size())
        throw std::out_of_range("ChangePageOrientation: page " + std::to_string(*page) + " does not exist");
      target = static_cast<std::size_t>(*page);
    }
    const FreeDocument after = before.changePageOrientation(portrait, target);
    const FormatBlocModel turned = old->replaceTemplate(after);

    // Every page that turned has its sticking-out elements brought back onto it.
    auto next = std::make_shared<PageOrientationSide>(PageOrientationSide{after.pagesPortrait, {}});
    auto previous = std::make_shared<PageOrientationSide>(PageOrientationSide{before.pagesPortrait, {}});
    for (std::size_t i = 0; i < after.pagesPortrait.size(); ++i) {
      if (i < before.pagesPortrait.size() && before.pagesPortrait[i] == after.pagesPortrait[i]) continue;
      const Rect bounds = getPageBounds(after, static_cast<int>(i));
      const Point centre{(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
      for (const auto& element : correctElementsWithCenteredPositioning(
               turned.nestedOrHiddenElements, turned.topLevelElements, after, static_cast<int>(i), centre)) {
        next->rects.emplace_back(element->id, element->rect);
        if (const auto* cell = old->nestedOrHiddenElements.find(element->id)) {
          previous->rects.emplace_back(element->id, (*cell)->rect);
        } else if (const auto* top = old->topLevelElements.find(element->id)) {
          previous->rects.emplace_back(element->id, (*top)->rect);
        }
      }
    }
    if (!next->rects.empty()) pageLogger_.info("Page orientation corrected " + std::to_string(next->rects.size()) + " elements");

    if (!co_await applyOrientationSide(next, emit, false)) co_return;
    std::shared_ptr<const PageOrientationSide> undoSide = previous;
    changeStack().add(std::make_shared<FunctionChange<std::shared_ptr<const PageOrientationSide>>>(
        key_, undoSide,
        [this, next](const TemplateFormatEmitter& em) { return applyOrientationSide(next, em, true).then([](bool) {}); },
        [this](const std::shared_ptr<const PageOrientationSide>& side, const TemplateFormatEmitter& em) {
          return applyOrientationSide(side, em, true).then([](bool) {});
        }));
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (failure) reportLayoutFailure(pageLogger_, "ChangePageOrientation", failure, emit);
}

async::Future<bool> TemplateFormatBloc::applyOrientationSide(std::shared_ptr<const PageOrientationSide> side,
                                                            TemplateFormatEmitter emit, bool replay) {
  const auto current = state().sharedModel();
  FreeDocument document =
      current->templateDocument.copyWith({}, pageFlagsOver(current->templateDocument.pagesPortrait, side->portrait));
  auto moved = withRects(current->replaceTemplate(document), side->rects);
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  try {
    co_await saveTogether(document, moved.elements);
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  // Ended after the editor went: nothing of it is left to show or report to.
  if (alive.expired()) {
    if (failure && replay) throw ReplayNotSaved(failure);
    co_return false;
  }
  if (!failure)
    for (const auto& element : moved.elements) pageLogger_.info("Persisted corrected position for element " + element->id.toDecimal());
  if (failure) {
    // Nothing of the change was stored: the shown document stays as it was.
    if (replay) throw ReplayNotSaved(failure);
    pageLogger_.severe("Failed to persist the page orientation", platform::logging::errorText(failure));
    if (!emit.isDone()) emitSaveError(failure, emit);
    co_return false;
  }
  if (emit.isDone() || !state().isEditing()) co_return true;
  // What arrived while the saves ran stays.
  const auto now = state().sharedModel();
  FreeDocument shownDocument =
      now->templateDocument.copyWith({}, pageFlagsOver(now->templateDocument.pagesPortrait, side->portrait));
  auto shown = withRects(now->replaceTemplate(std::move(shownDocument)), side->rects);
  emitLayoutModel(std::make_shared<const FormatBlocModel>(shown.model.rebuildPages()), emit);
  co_return true;
}

async::Future<void> TemplateFormatBloc::onChangePageStructure(StructureValue structure, std::optional<int> page,
                                                              TemplateFormatEmitter emit) {
  pageLogger_.info("init: ChangePageStructure");
  if (state().kind() == TemplateFormatKind::initial) {
    pageLogger_.warning("Change Page Structure called in initial state");
    co_return;
  }
  if (!state().isEditing()) co_return;
  std::exception_ptr failure;
  try {
    const auto& before = state().model().templateDocument;
    std::optional<std::size_t> target;
    if (page) {
      if (*page < 0 || static_cast<std::size_t>(*page) >= before.pagesStructure.size())
        throw std::out_of_range("ChangePageStructure: page " + std::to_string(*page) + " does not exist");
      target = static_cast<std::size_t>(*page);
    }
    auto previous = before.pagesStructure;
    auto next = before.changePageStructure(structure, target).pagesStructure;
    if (!co_await applyStructureSide(next, emit, false)) co_return;
    changeStack().add(std::make_shared<FunctionChange<std::vector<StructureValue>>>(
        key_, previous,
        [this, next](const TemplateFormatEmitter& em) { return applyStructureSide(next, em, true).then([](bool) {}); },
        [this](const std::vector<StructureValue>& side, const TemplateFormatEmitter& em) {
          return applyStructureSide(side, em, true).then([](bool) {});
        }));
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (failure) reportLayoutFailure(pageLogger_, "ChangePageStructure", failure, emit);
}

async::Future<bool> TemplateFormatBloc::applyStructureSide(std::vector<StructureValue> structure,
                                                          TemplateFormatEmitter emit, bool replay) {
  auto over = [&structure](const FreeDocument& d) {
    auto list = d.pagesStructure;
    for (std::size_t i = 0; i < list.size() && i < structure.size(); ++i) list[i] = structure[i];
    return d.copyWith({}, {}, std::move(list));
  };
  const FreeDocument document = over(state().model().templateDocument);
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  bool saved = false;
  try {
    saved = co_await service().updateTemplate(document);
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (alive.expired()) {
    if (!saved && replay) throw ReplayNotSaved(failure);
    co_return false;
  }
  if (!saved) {
    if (replay) throw ReplayNotSaved(failure);
    // Nothing recorded, and the structure on screen stays the stored one; the user is told the change did not
    // take, as every refused save of the editor is.
    pageLogger_.severe("Failed to persist data!", failure ? platform::logging::errorText(failure) : std::string());
    if (!emit.isDone()) emit(stateWithSnackbarMessage(state(), std::nullopt, locale()));
    co_return false;
  }
  if (emit.isDone() || !state().isEditing()) co_return true;
  emitLayoutModel(std::make_shared<const FormatBlocModel>(state().model().replaceTemplate(over(state().model().templateDocument))), emit);
  co_return true;
}

}  // namespace veltra::document_manager
