// The insert menu: text boxes, formulas, charts and dynamic artifacts. A new cell goes on the page under the
// given point, in front of every other element, and becomes the only selection. Its entry is recorded once the
// cell is stored, so a failed save leaves nothing to undo; the redo brings back the page the cell lies on.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "veltra/document_manager/free_document/utils/rect_placement.h"
#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/bloc/template_format_utilities.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/free_document/utils/page_coordinate_utils.h"
#include "veltra/document_manager/free_document/utils/page_state_utils.h"
#include "veltra/document_manager/free_document/utils/rect_placement.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {
namespace {

namespace async = platform::async;
using InsertJson = nlohmann::ordered_json;

struct InsertDefaults {
  Rect rect;
  CellType type;
  std::optional<JsonObject> metadata;
  const char* operation;  // the name its log lines begin with
};

InsertDefaults insertDefaultsOf(int kind) {
  switch (kind) {
    case 1:
      return {Rect{300, 200, 500, 250}, CellType::artifactReference,
              JsonObject(InsertJson{{"isFormula", true}, {"moduleName", "flows"}, {"artifactType", "formula"}}),
              "_addFormula"};
    case 2:
      return {Rect{200, 300, 550, 650}, CellType::chart, JsonObject(InsertJson{{"chart_type", nullptr}}), "_addChart"};
    case 3:
      return {Rect{300, 200, 600, 500}, CellType::artifactReference, std::nullopt, "_addTextBox"};
    default:
      return {Rect{300, 200, 500, 250}, CellType::text, std::nullopt, "_addTextBox"};
  }
}

PageExtents insertPageExtents(const FreeDocument& d) {
  return pageExtentsOf(PageExtent{d.logicalPixelsSize.width, d.logicalPixelsSize.height}, d.pagesPortrait);
}

bool insertRectIsFinite(const Rect& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

// The page that holds more than half of the rectangle's height; for one lying mostly between or below the pages,
// the page its top falls on, which may be one yet to be made; the first page for one above the stack.
std::int64_t insertTargetPage(const Rect& global, double gridSpacing, const FreeDocument& d) {
  const PageExtents pages = insertPageExtents(d);
  const double h = global.height();
  int best = -1;
  double bestShare = 0;
  for (int i = 0; i < static_cast<int>(pages.size()); ++i) {
    const Rect local = globalToPageCoordinatesWithPages(global, gridSpacing, i, pages, kPageGap);
    const double overlap = std::min(local.bottom, pages[static_cast<std::size_t>(i)].height) - std::max(local.top, 0.0);
    const double share = h > 0 ? std::max(0.0, overlap) / h : 0;
    if (share > bestShare) {
      bestShare = share;
      best = i;
    }
  }
  if (best >= 0 && bestShare > 0.5) return best;
  if (global.top < 0) return 0;
  return PageStateUtils::calculatePageIndexForMixedOrientations(
      gridSpacing, PageExtent{d.logicalPixelsSize.width, d.logicalPixelsSize.height}, d.pagesPortrait, global.top,
      kPageGap);
}

std::string insertReferenceText(const CellElement& cell) {
  return cell.reference ? cell.reference->id.toDecimal() : std::string("null");
}

}  // namespace

void TemplateFormatBloc::registerInsertHandlers() {
  on<AddTextBox>([this](const AddTextBox& e, TemplateFormatEmitter& emit) {
    return whileOpen(lock_, [this, p = e.position, emit] { return onAddElement(InsertKind::textBox, p, emit); });
  });
  on<AddFormula>([this](const AddFormula& e, TemplateFormatEmitter& emit) {
    return whileOpen(lock_, [this, p = e.position, emit] { return onAddElement(InsertKind::formula, p, emit); });
  });
  on<AddDynamicArtifacts>([this](const AddDynamicArtifacts& e, TemplateFormatEmitter& emit) {
    return whileOpen(lock_, [this, ids = e.artifactCoordinateIds, p = e.position, emit] {
      return onAddDynamicArtifacts(ids, p, emit);
    });
  });
  on<AddChart>([this](const AddChart& e, TemplateFormatEmitter& emit) {
    return whileOpen(lock_, [this, p = e.position, emit] { return onAddElement(InsertKind::chart, p, emit); });
  });
}

void TemplateFormatBloc::reportInsertFailure(const char* event, std::exception_ptr error,
                                             const TemplateFormatEmitter& emit) {
  bool own = false;
  try {
    std::rethrow_exception(error);
  } catch (const DocumentManagerException&) {
    own = true;
  } catch (...) {
  }
  const bool chart = std::string_view(event) == "AddChart";
  insertLogger_.severe(chart && !own ? std::string("Error adding chart") : std::string("Error in ") + event,
                       platform::logging::errorText(error));
  if (!emit.isDone()) emitSaveError(error, emit);
}

async::Future<bool> TemplateFormatBloc::ensureInsertPage(std::int64_t pageIndex, bool replay,
                                                        TemplateFormatEmitter emit) {
  const FreeDocument& current = state().model().templateDocument;
  if (pageIndex < static_cast<std::int64_t>(current.pagesPortrait.size())) co_return true;
  FreeDocument grown = current.ensurePageExists(static_cast<std::size_t>(pageIndex));
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr error;
  if (!co_await guardedWrite(service().updateTemplate(grown), error))
    co_return alive.expired() ? endedAfterClose(error, replay) : saveFailed(error, replay, emit);
  co_return true;
}

async::Future<std::optional<std::pair<std::int64_t, Rect>>> TemplateFormatBloc::placeInsertion(
    Rect global, TemplateFormatEmitter emit) {
  using Placed = std::optional<std::pair<std::int64_t, Rect>>;
  if (!insertRectIsFinite(global)) {
    insertLogger_.warning("Insertion refused: the position is not a number");
    co_return Placed{};
  }
  const FreeDocument& d = state().model().templateDocument;
  // Far below the last page still adds only the one page after it.
  const auto count = static_cast<std::int64_t>(d.pagesPortrait.size());
  const std::int64_t page = std::clamp<std::int64_t>(insertTargetPage(global, state().gridSpacing(), d), 0, count);
  // An editor closed meanwhile places nothing: the page written stays, empty.
  if (!co_await ensureInsertPage(page, false, emit) || emit.isDone()) co_return Placed{};
  const FreeDocument grown = state().model().templateDocument.ensurePageExists(static_cast<std::size_t>(page));
  const PageExtents pages = insertPageExtents(grown);
  const std::optional<double> grid = state().gridEnabled() ? std::optional<double>(state().gridSpacing()) : std::nullopt;
  Rect rect = globalToPageCoordinatesWithPages(global, grid, static_cast<int>(page), pages, kPageGap);
  const PageExtent& extent = pages[static_cast<std::size_t>(page)];
  rect = PageCoordinateUtils::adjustRectForPageVisibility(rect, extent.height);
  // A new element does not cover one already there: it goes beside or under it where the page has room.
  std::vector<Rect> taken;
  for (const auto& e : state().model().topLevelElements.values())
    if (e.ptr && e.ptr->pageIndex == page) taken.push_back(e.ptr->rect);
  rect = freePlaceNear(rect, taken, extent.width, extent.height);
  co_return std::make_pair(page, rect);
}

std::string TemplateFormatBloc::seedTableText() const {
  return locale() && core::canonicalLanguageCode(locale()->languageCode) == "pt" ? "Tabela" : "Table";
}

async::Future<void> TemplateFormatBloc::onAddElement(InsertKind kind, std::optional<Point> position,
                                                    TemplateFormatEmitter emit) {
  const char* event = kind == InsertKind::formula ? "AddFormula" : kind == InsertKind::chart ? "AddChart" : "AddTextBox";
  insertLogger_.info(kind == InsertKind::formula ? "init: Add formula"
                     : kind == InsertKind::chart ? "init: AddChart"
                                                 : "init: Add textbox");
  if (state().kind() == TemplateFormatKind::initial) {
    insertLogger_.warning(kind == InsertKind::formula ? "Add formula called in initial state"
                          : kind == InsertKind::chart ? "Add chart called in initial state"
                                                      : "Add text box called in initial state");
    co_return;
  }
  if (!state().isEditing()) co_return;
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  const FreeDocument before = state().model().templateDocument;
  bool grew = false;
  try {
    const InsertDefaults defaults = insertDefaultsOf(static_cast<int>(kind));
    auto placed = co_await placeInsertion(calculateCenteredRect(defaults.rect, position), emit);
    if (placed && !emit.isDone() && state().isEditing()) {
      grew = placed->first >= static_cast<std::int64_t>(before.pagesPortrait.size());
      const Tsid id = co_await service().getPersistenceId();
      if (emit.isDone()) co_return;
      // A new text box reads its first word in the user's language.
      std::optional<GeneralConfigs> configs;
      if (kind == InsertKind::textBox) {
        const bool portuguese = locale() && core::canonicalLanguageCode(locale()->languageCode) == "pt";
        configs = GeneralConfigs::init().replaceAllTextInController(portuguese ? "Texto" : "Text");
      }
      CellElement cell = CellElement::init({.containerId = state().model().templateDocument.rootContainerId,
                                            .id = id,
                                            .rect = placed->second,
                                            .type = defaults.type,
                                            .configs = std::move(configs),
                                            .metadata = defaults.metadata,
                                            .pageIndex = placed->first});
      if (co_await addInsertedCell(kind, true, emit, std::move(cell))) grew = false;
    }
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  // Nothing of an editor closed meanwhile is touched.
  if (alive.expired()) co_return;
  if (failure) reportInsertFailure(event, failure, emit);
  if (grew) co_await restoreInsertPages(before);
}

async::Future<void> TemplateFormatBloc::restoreInsertPages(FreeDocument before) {
  // The page was added for a cell that could not be stored.
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr error;
  if (!co_await guardedWrite(service().updateTemplate(before), error) && !alive.expired())
    insertLogger_.warning("Could not take back the page added for the insertion");
}

async::Future<void> TemplateFormatBloc::onAddDynamicArtifacts(std::vector<Tsid> coordinateIds,
                                                             std::optional<Point> position,
                                                             TemplateFormatEmitter emit) {
  insertLogger_.info("init: AddDynamicArtifacts with " + std::to_string(coordinateIds.size()) + " artifacts");
  if (state().kind() == TemplateFormatKind::initial) {
    insertLogger_.warning("AddDynamicArtifact called in initial state");
    co_return;
  }
  if (!state().isEditing()) co_return;
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  std::optional<FreeDocument> before;
  bool grew = false;
  try {
    insertLogger_.info("AddDynamicArtifact: Adding dynamic artifact");
    const FreeDocument d = state().model().templateDocument;
    const bool instance = d.artifactType == FreeDocumentArtifactType::instance;
    auto documentCoordinate = co_await service().getCoordinateIdByArtifactId(d.id, instance ? "free_instance" : "free_template");
    if (emit.isDone()) co_return;
    if (!documentCoordinate) {
      insertLogger_.severe("No coordinate Id found for this template.");
      co_return;
    }
    insertLogger_.info("AddDynamicArtifacts: templateCoordinateId=" + documentCoordinate->toDecimal());
    const Rect global = calculateCenteredRect(insertDefaultsOf(3).rect, position);
    before = state().model().templateDocument;
    // Placed once, before any reference is made: all lie at the same place, a page added for the first serves
    // the others, and a position that cannot be placed leaves no reference behind.
    auto placed = co_await placeInsertion(global, emit);
    for (const Tsid& artifact : coordinateIds) {
      if (!placed || emit.isDone() || !state().isEditing()) break;
      insertLogger_.info("AddDynamicArtifacts: Creating reference for artifactCoordinateId=" + artifact.toDecimal());
      auto reference = co_await service().createReference(artifact, *documentCoordinate);
      if (emit.isDone()) break;
      insertLogger_.info("AddDynamicArtifacts: Reference created: " +
                         (reference ? reference->id.toDecimal() : std::string("null")));
      const Tsid id = co_await service().getPersistenceId();
      if (emit.isDone()) break;
      insertLogger_.info("AddDynamicArtifacts: Creating CellElement with id=" + id.toDecimal() +
                         ", referenceId=" + (reference ? reference->id.toDecimal() : std::string("null")));
      CellElement cell = CellElement::init({.containerId = state().model().templateDocument.rootContainerId,
                                            .id = id,
                                            .rect = placed->second,
                                            .type = CellType::artifactReference,
                                            .pageIndex = placed->first,
                                            .reference = reference});
      if (!co_await addInsertedCell(InsertKind::dynamicArtifact, true, emit, std::move(cell))) {
        if (alive.expired()) break;
        grew = placed->first >= static_cast<std::int64_t>(before->pagesPortrait.size()) &&
               static_cast<std::int64_t>(state().model().templateDocument.pagesPortrait.size()) <= placed->first;
        break;
      }
      insertLogger_.info("AddDynamicArtifacts: CellElement added successfully");
    }
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (alive.expired()) co_return;
  if (failure) reportInsertFailure("AddDynamicArtifacts", failure, emit);
  if (grew && before) co_await restoreInsertPages(*before);
}

async::Future<bool> TemplateFormatBloc::addInsertedCell(InsertKind kind, bool record, TemplateFormatEmitter emit,
                                                       CellElement cell, std::shared_ptr<CellElement> recorded) {
  const std::string op = insertDefaultsOf(static_cast<int>(kind)).operation;
  insertLogger_.info(op + ": id=" + cell.id.toDecimal() + ", type=" + std::string(cellTypeName(cell.type)) +
                     (op == "_addTextBox" ? ", referenceId=" + insertReferenceText(cell) : std::string()));
  const bool replay = !record;
  // The writes go on through the service held here when the editor is closed between them: what was asked lands.
  const std::weak_ptr<const bool> alive = alive_;
  auto store = heldService();
  if (replay) {
    // The undo may have dropped the page the cell lies on.
    co_await ensureInsertPage(cell.pageIndex, true, emit);
    // and deleted its reference with it: the same two ends give it back.
    if (cell.reference) {
      // The document holds the artifact: it is the reference's source.
      auto again = co_await store->createReference(cell.reference->destinationArtifactCoordinateId,
                                                   cell.reference->sourceArtifactCoordinateId);
      if (!again) throw ReplayNotSaved(nullptr);
      cell.reference = *again;
      if (recorded) *recorded = cell;
    }
  }
  std::exception_ptr error;
  std::optional<Tsid> created;
  try {
    created = co_await store->createCellElement(cell, true);
  } catch (const std::exception& e) {
    if (!alive.expired()) insertLogger_.severe("Save failed", e.what());
    error = std::current_exception();
  }
  if (alive.expired()) co_return created ? false : endedAfterClose(error, replay);
  if (!created) co_return saveFailed(error, replay, emit);
  insertLogger_.info(op + ": createCellElement called");
  if (emit.isDone() || !state().isEditing()) co_return true;

  // Shown on the model current now, grown to the cell's page as it is stored.
  FormatBlocModel model = *state().sharedModel();
  if (cell.pageIndex >= static_cast<std::int64_t>(model.templateDocument.pagesPortrait.size()))
    model = model.replaceTemplate(model.templateDocument.ensurePageExists(static_cast<std::size_t>(cell.pageIndex)));
  auto added = std::make_shared<const CellElement>(cell);
  model = model.addTemplateElement(added).rebuildPages();
  insertLogger_.info(op + ": model updated, emitting state");

  if (record) {
    // The redo may give the cell a new reference; the undo after it deletes that one.
    auto recordedCell = std::make_shared<CellElement>(cell);
    changeStack().add(std::make_shared<FunctionChange<CellElement>>(
        key_, cell,
        [this, kind, recordedCell](const TemplateFormatEmitter& em) {
          return addInsertedCell(kind, false, em, *recordedCell, recordedCell).then([](bool) {});
        },
        [this, kind, recordedCell](const CellElement&, const TemplateFormatEmitter& em) {
          return removeInsertedCell(kind, em, *recordedCell);
        }));
  }
  auto shared = std::make_shared<const FormatBlocModel>(std::move(model));
  const std::vector<Tsid> selected{cell.id};
  if (state().isFormatting()) {
    emit(createFormattingState(shared, state(),
                               {.selectedElementIds = selected,
                                .doubleTappedId = Wrapped<Tsid>(),
                                .selectedCellElementId = Wrapped<Tsid>(),
                                .formatElementId = Wrapped<Tsid>()}));
  } else {
    emit(state().copyWith({.model = shared,
                           .selectedElementIds = selected,
                           .selectedCellElementId = Wrapped<Tsid>(),
                           .doubleTappedElementId = Wrapped<Tsid>(),
                           .formatElementId = Wrapped<Tsid>()}));
  }
  insertLogger_.info(op + ": state emitted successfully");
  co_return true;
}

async::Future<void> TemplateFormatBloc::removeInsertedCell(InsertKind kind, TemplateFormatEmitter emit,
                                                          CellElement cell) {
  std::exception_ptr error;
  if (!co_await guardedWrite(service().deleteCellElement(cell, true), error)) throw ReplayNotSaved(error);
  if (emit.isDone() || !state().isEditing()) co_return;
  const auto old = state().sharedModel();
  FormatBlocModel model = clearLastEmptyPages(old->deleteTemplateElement(cell.id, cell.containerId));
  const auto before = old->templateDocument.pagesPortrait.size();
  const auto after = model.templateDocument.pagesPortrait.size();
  if (before != after) {
    insertLogger_.info(std::string(kind == InsertKind::formula ? "RemoveFormula" : "RemoveTextBox") +
                       ": Pages removed (" + std::to_string(before) + " -> " + std::to_string(after) +
                       "), persisting template");
    if (!co_await guardedWrite(service().updateTemplate(model.templateDocument), error)) throw ReplayNotSaved(error);
    if (emit.isDone() || !state().isEditing()) co_return;
  }
  auto shared = std::make_shared<const FormatBlocModel>(std::move(model));
  std::vector<Tsid> selected = state().selectedElementIds();
  std::erase(selected, cell.id);
  if (state().isFormatting()) emit(createFormattingState(shared, state(), {.selectedElementIds = selected}));
  else emit(state().copyWith({.model = shared, .selectedElementIds = selected}));
}

}  // namespace veltra::document_manager
