// Copy, paste and duplicate. Copies are new free cells with new ids, names of their own and their own clones of
// their rules' formulas; a dynamic artifact's copy holds the document's reference to its artifact, which stays as
// long as one cell holds it. A paste or duplicate is stored, selected and taken back as one group, and the pages it
// needed go with it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "veltra/core/shared/configs/app_flavor.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/widgets/shortcut_activators.h"
#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/bloc/template_format_shortcuts.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_formula_artifacts.h"
#include "veltra/document_manager/free_document/models/table_creation.h"
#include "veltra/document_manager/free_document/repository/formula_artifact_claims.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/free_document/utils/internal_template_clipboard.h"
#include "veltra/document_manager/free_document/utils/page_coordinate_utils.h"
#include "veltra/document_manager/free_document/utils/rect_placement.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

// A replay that the file refused half way goes on from there the next time: what came back (or went) is not
// written again, which the file would refuse, so that the rest never followed.
struct TemplateFormatBloc::PasteReplayProgress {
  bool redoCells = false, undoTables = false;
};

namespace {

namespace async = platform::async;

constexpr double kDuplicateOffset = 20;

const platform::logging::Logger& utilitiesLogger() {
  static const platform::logging::Logger logger("TemplateFormatUtilitiesMixin");
  return logger;
}

PageExtents clipboardPageExtents(const FreeDocument& d) {
  return pageExtentsOf(PageExtent{d.logicalPixelsSize.width, d.logicalPixelsSize.height}, d.pagesPortrait);
}

bool clipboardRectIsFinite(const Rect& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

// The document with its page lists cut to `count` pages.
FreeDocument withPageCount(FreeDocument d, std::size_t count) {
  if (d.pagesPortrait.size() > count) d.pagesPortrait.resize(count);
  if (d.pagesStructure.size() > count) d.pagesStructure.resize(count);
  return d;
}

// Reference names in use in the document, on the pages and inside tables or hidden.
std::set<std::string> takenReferenceNames(const FormatBlocModel& model) {
  std::set<std::string> taken;
  for (const auto& element : model.topLevelElements.values()) {
    if (element->kind() != ElementKind::cell) continue;
    const auto& cell = static_cast<const CellElement&>(*element);
    if (cell.referenceName && !cell.referenceName->empty()) taken.insert(*cell.referenceName);
  }
  for (const auto& cell : model.nestedOrHiddenElements.values())
    if (cell->referenceName && !cell->referenceName->empty()) taken.insert(*cell->referenceName);
  return taken;
}

async::Future<void> countUnreachableInBackground(FormulaArtifactCount deps, std::function<bool()> historyIsEmpty,
                                                 FormulaArtifactClaims clipboard) {
  std::exception_ptr failure;
  try {
    std::function<FormulaArtifactClaims()> claims = [clipboard] { return clipboard; };
    auto counted = countUnreachableFormulaArtifacts(deps, std::move(historyIsEmpty), std::move(claims));
    co_await counted;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) utilitiesLogger().warning("Formula-artifact count failed", platform::logging::errorText(failure));
}

NestedElements clipboardNested(const CellMap& cells) {
  NestedElements out;
  for (std::size_t i = 0; i < cells.size(); ++i) out.put(cells.keys()[i], cells.values()[i]);
  return out;
}

// What a paste or duplicate left out because it is bound to data, said in one line; none when nothing was.
std::optional<std::string> leftOutMessage(bool portuguese, std::size_t tables, std::size_t cells) {
  if (tables + cells == 0) return std::nullopt;
  const bool one = tables + cells == 1;
  auto count = [portuguese](std::size_t n, const char* en, const char* ens, const char* pt, const char* pts) {
    return std::to_string(n) + " " + (portuguese ? (n == 1 ? pt : pts) : (n == 1 ? en : ens));
  };
  std::string what;
  if (tables) what = count(tables, "table", "tables", "tabela", "tabelas");
  if (tables && cells) what += portuguese ? " e " : " and ";
  if (cells) what += count(cells, "cell", "cells", "célula", "células");
  if (portuguese) {
    return what + (one ? " ligada a dados não foi copiada." : " ligadas a dados não foram copiadas.");
  }
  return what + " bound to data " + (one ? "was" : "were") + " not copied.";
}

}  // namespace

void TemplateFormatBloc::registerClipboardHandlers() {
  onSync<CopySelectedElements>([this](const CopySelectedElements&, TemplateFormatEmitter&) { onCopySelectedElements(); });
  on<PasteElements>([this](const PasteElements&, TemplateFormatEmitter& emit) {
    return whileOpen(lock_, [this, emit] { return onPasteElements(emit); });
  });
  on<DuplicateTextBox>([this](const DuplicateTextBox&, TemplateFormatEmitter& emit) {
    if (delegateDuplicateToDataRow()) return async::Future<void>::value();
    std::vector<Tsid> selected = state().selectedElementIds();
    return whileOpen(lock_, [this, selected, emit] { return onDuplicateTextBox(selected, emit); });
  });
}

FormulaArtifactClaims TemplateFormatBloc::clipboardClaims() const { return context_.documentService->clipboard().claims(); }

void TemplateFormatBloc::clearHistoryAndCountUnreachableFormulaArtifacts(bool wholeWindow) {
  if (wholeWindow) changeStack().clear();
  else changeStack().dropEntriesOf(key_);
  auto svc = context_.service;
  if (!svc) return;
  FormulaArtifactCount deps{svc->dependencies().references, svc->dependencies().repository,
                            core::app_flavor::from() == core::AppFlavor::dev, &utilitiesLogger()};
  if (!deps.references || !deps.repository) return;
  // Another editor's entries may make a candidate undoable again: only a history empty for the whole window counts.
  std::weak_ptr<DocumentService> window = context_.documentService;
  std::function<bool()> historyIsEmpty = [window] {
    auto w = window.lock();
    return w && !w->canUndo() && !w->canRedo();
  };
  countUnreachableInBackground(std::move(deps), std::move(historyIsEmpty), clipboardClaims()).ignore();
}

void TemplateFormatBloc::reportClipboardFailure(const char* event, std::exception_ptr error,
                                                const TemplateFormatEmitter& emit) {
  clipboardLogger_.severe(std::string("Error in ") + event, platform::logging::errorText(error));
  if (!emit.isDone()) emitSaveError(error, emit);
}

void TemplateFormatBloc::onCopySelectedElements() {
  clipboardLogger_.info("init: CopySelectedElements");
  if (state().kind() == TemplateFormatKind::initial) {
    clipboardLogger_.warning("Copy called in initial state");
    return;
  }
  if (!state().isEditing() || state().selectedElementIds().empty()) return;
  std::vector<TemplateElementPtr> found;
  for (Tsid id : state().selectedElementIds())
    if (const auto* element = state().model().topLevelElements.find(id); element && element->ptr)
      found.push_back(element->ptr);
  context_.documentService->clipboard().copy(std::move(found));
}

async::Future<void> TemplateFormatBloc::onPasteElements(TemplateFormatEmitter emit) {
  clipboardLogger_.info("init: PasteElements");
  if (state().kind() == TemplateFormatKind::initial) {
    clipboardLogger_.warning("Paste called in initial state");
    co_return;
  }
  if (!state().isEditing()) co_return;
  InternalTemplateClipboard& board = context_.documentService->clipboard();
  if (board.copiedElements.empty()) co_return;
  const std::optional<Point> pointer = pointerPosition_;
  const Point drift = board.nextPasteDrift(pointer);
  std::vector<TemplateElementPtr> elements = board.copiedElements;
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  try {
    auto inserted = duplicateAndInsertElements(std::move(elements), emit, drift, pointer);
    co_await inserted;
  } catch (...) {
    failure = std::current_exception();
  }
  // Nothing of an editor closed meanwhile is touched.
  if (alive.expired()) co_return;
  if (failure) reportClipboardFailure("PasteElements", failure, emit);
}

bool TemplateFormatBloc::delegateDuplicateToDataRow() {
  const auto row = state().dataRowSelected();
  if (row.empty()) return false;
  // A whole data row is copied as a data row, over a data view of its own.
  const FreeDocument& document = state().model().templateDocument;
  const DMDataView* view = document.dmDataViews.find(row.front()->dataViewDetails->dmDataViewId);
  if (!view) return false;
  const DMDataSource* source = document.dmDataSources.find(view->dmDataSourceId);
  if (!source) return false;
  add<DuplicateDMDataRow>(*source, *view);
  return true;
}

async::Future<void> TemplateFormatBloc::onDuplicateTextBox(std::vector<Tsid> selected, TemplateFormatEmitter emit) {
  clipboardLogger_.info("init: Duplicate TextBox");
  if (state().kind() == TemplateFormatKind::initial) {
    clipboardLogger_.warning("Duplicate text box called in initial state");
    co_return;
  }
  if (!state().isEditing()) co_return;
  if (selected.empty()) {
    clipboardLogger_.warning("No element selected");
    co_return;
  }
  std::vector<TemplateElementPtr> elements;
  for (Tsid id : selected)
    if (const auto* element = state().model().topLevelElements.find(id); element && element->ptr)
      elements.push_back(element->ptr);
  if (elements.empty()) {
    clipboardLogger_.severe("Elements not found - cannot duplicate");
    co_return;
  }
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  try {
    const Point none{0, 0};
    const std::optional<Point> noTarget;
    auto inserted = duplicateAndInsertElements(std::move(elements), emit, none, noTarget);
    co_await inserted;
  } catch (...) {
    failure = std::current_exception();
  }
  if (alive.expired()) co_return;
  if (failure) reportClipboardFailure("Duplicate Textbox", failure, emit);
}

async::Future<CellElement> TemplateFormatBloc::withOwnCfFormulaArtifacts(CellElement cell,
                                                                        std::optional<Tsid> documentCoordinateId) {
  if (!cell.metadata) co_return cell;
  if (!context_.formulaService) {
    clipboardLogger_.warning("No formula service: the copy " + cell.id.toDecimal() + " keeps its rules as they are");
    co_return cell;
  }
  CfFormulaArtifactOperations operations(documentCoordinateId, context_.formulaService,
                                         service().dependencies().references);
  const std::string owner = cell.id.toDecimal();
  const std::map<std::string, std::string> noColumns;
  const std::map<Tsid, Tsid> noIds;
  auto cloning = operations.remapAndCloneMetadata(cell.metadata, noColumns, noIds, owner, true);
  auto cloned = co_await cloning;
  cell.metadata = std::move(cloned);
  co_return cell;
}

async::Future<CellElement> TemplateFormatBloc::withLiveReference(CellElement cell, bool replay) {
  if (!cell.reference) co_return cell;
  // The service is held here: the editor may close while the coordinate is read.
  auto store = heldService();
  const FormatBlocModel& model = state().model();
  std::optional<Tsid> document = model.documentArtifactCoordinateId;
  if (!document) {
    const FreeDocument& d = model.templateDocument;
    const bool instance = d.artifactType == FreeDocumentArtifactType::instance;
    const std::string type = instance ? "free_instance" : "free_template";
    auto asking = store->getCoordinateIdByArtifactId(d.id, type);
    document = co_await asking;
  }
  // The document holds the artifact: it is the reference's source.
  const Tsid source = document ? *document : cell.reference->sourceArtifactCoordinateId;
  auto reference = co_await store->createReference(cell.reference->destinationArtifactCoordinateId, source);
  if (!reference) {
    if (replay) throw ReplayNotSaved(nullptr);
    throw GenericError();
  }
  cell.reference = *reference;
  co_return cell;
}

async::Future<void> TemplateFormatBloc::duplicateAndInsertElements(std::vector<TemplateElementPtr> elements,
                                                                  TemplateFormatEmitter emit, Point extraDrift,
                                                                  std::optional<Point> targetPos) {
  std::erase(elements, nullptr);
  if (elements.empty()) co_return;
  auto model = state().sharedModel();
  const FreeDocument before = model->templateDocument;
  const bool grid = state().gridEnabled();
  const std::optional<double> spacing = grid ? std::optional<double>(state().gridSpacing()) : std::nullopt;
  // The canvas as the working area stacks it, so that a copy that stays on its page moves by exactly the drift.
  auto toCanvas = [grid, spacing](const TemplateElement& e, const PageExtents& pages) {
    const int page = static_cast<int>(e.pageIndex);
    return grid ? pageToGlobalCoordinatesWithGridAlignment(page, e.rect, pages, *spacing, kPageGap)
                : pageToGlobalCoordinatesWithCentering(page, e.rect, pages, kPageGap);
  };
  const PageExtents pagesNow = clipboardPageExtents(before);
  std::vector<Rect> onCanvas;
  std::optional<Rect> bounds;
  for (const auto& element : elements) {
    if (!clipboardRectIsFinite(element->rect)) {
      clipboardLogger_.warning("Copy refused: element " + element->id.toDecimal() + " has no finite place");
      co_return;
    }
    onCanvas.push_back(toCanvas(*element, pagesNow));
    bounds = bounds ? unionOf(*bounds, onCanvas.back()) : onCanvas.back();
  }
  const Point centre{(bounds->left + bounds->right) / 2, (bounds->top + bounds->bottom) / 2};
  const Point offset = targetPos ? *targetPos - centre : Point{kDuplicateOffset, kDuplicateOffset};
  Point drift = offset + extraDrift;
  // A group put past its pages' right edge comes back inside them whole, as far as it fits, keeping its layout:
  // measured where each copy would land on its page.
  if (std::isfinite(drift.x) && std::isfinite(drift.y) && !pagesNow.empty()) {
    const PageExtent size{before.logicalPixelsSize.width, before.logicalPixelsSize.height};
    double overflow = 0, room = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const Rect rect = translated(onCanvas[i], drift);
      const int last = static_cast<int>(pagesNow.size()) - 1;
      const int page = std::clamp(PageCoordinateUtils::determineTargetPage(static_cast<int>(elements[i]->pageIndex),
                                                                           rect, spacing, size, pagesNow)
                                      .pageIndex,
                                  0, last);
      const Rect local = globalToPageCoordinatesWithPages(rect, spacing, page, pagesNow, kPageGap);
      overflow = std::max(overflow, local.right - pagesNow[static_cast<std::size_t>(page)].width);
      room = std::min(room, std::max(0.0, local.left));
    }
    if (overflow > 0) drift.x -= std::min(overflow, room);
  }
  if (!std::isfinite(drift.x) || !std::isfinite(drift.y)) {
    clipboardLogger_.warning("Paste refused: the pointer position is not a number");
    co_return;
  }
  std::set<std::string> taken = takenReferenceNames(*model);
  const PageExtent pageSize{before.logicalPixelsSize.width, before.logicalPixelsSize.height};
  std::vector<CellElementPtr> copies;
  // Tables bound to no data view are copied whole, with cells of their own; bound ones belong to their data.
  std::vector<TableAndCells> tableCopies;
  // What is bound to data stays with its data; the user is told what was left out.
  std::size_t boundTables = 0, boundCells = 0;
  // Each step may end after the editor went: the copy stops there, and what was written stays.
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  // The copies once stored: a failure after them (a table refused) leaves them stored and shown, and recorded.
  bool cellsStored = false;
  const std::size_t pagesBefore = before.pagesPortrait.size();
  auto recordPaste = [this, &copies, pagesBefore](std::vector<TableAndCells> tables) {
    auto recorded = std::make_shared<std::vector<CellElementPtr>>(copies);
    std::vector<Tsid> tableIds;
    for (const auto& table : tables) tableIds.push_back(table.table->id);
    auto progress = std::make_shared<PasteReplayProgress>();
    changeStack().add(std::make_shared<FunctionChange<std::shared_ptr<std::vector<CellElementPtr>>>>(
        key_, recorded,
        [this, recorded, tables, progress](const TemplateFormatEmitter& em) {
          return redoPastedWhole(recorded, tables, progress, em);
        },
        [this, pagesBefore, tableIds, progress](const std::shared_ptr<std::vector<CellElementPtr>>& copied,
                                                const TemplateFormatEmitter& em) {
          return undoPastedWhole(copied, tableIds, pagesBefore, progress, em);
        }));
  };
  try {
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const TemplateElement& element = *elements[i];
      const Tsid id = co_await service().getPersistenceId();
      if (alive.expired()) co_return;
      const Rect rect = translated(onCanvas[i], drift);
      PageExtents pages = clipboardPageExtents(model->templateDocument);
      const int count = static_cast<int>(pages.size());
      // Far below the last page still adds only the one page after it.
      const int page = std::clamp(
          PageCoordinateUtils::determineTargetPage(static_cast<int>(element.pageIndex), rect, spacing, pageSize, pages)
              .pageIndex,
          0, count);
      model = co_await ensurePageExistsOnModel(model, page);
      if (alive.expired()) co_return;
      pages = clipboardPageExtents(model->templateDocument);
      const double height = pages[static_cast<std::size_t>(page)].height;
      Rect local = globalToPageCoordinatesWithPages(rect, spacing, page, pages, kPageGap);
      if (local.left < 0 || local.top < 0 || local.top >= height) local = PageCoordinateUtils::clampRectToPage(local, height);
      // A copy that fits the page's width stays inside it: one past its right edge would stretch the page.
      const double width = pages[static_cast<std::size_t>(page)].width;
      if (local.right > width && local.left > 0)
        local = translated(local, {std::max(0.0, width - local.width()) - local.left, 0});
      if (element.kind() == ElementKind::table) {
        const auto& table = static_cast<const TableElement&>(element);
        if (table.dmDataViewId()) {
          ++boundTables;
          continue;
        }
        NewTsid ids = [held = heldService()] { return held->getPersistenceId(); };
        std::map<Tsid, Tsid> columns, cells;
        auto copying = copyInputTable(table, model->rootContainerId, page, local, ids, &columns, &cells);
        TableElement copy = co_await copying;
        if (alive.expired()) co_return;
        if (copy.metadata && context_.formulaService) {
          CfFormulaArtifactOperations operations(model->documentArtifactCoordinateId, context_.formulaService,
                                                 service().dependencies().references);
          std::map<std::string, std::string> columnNames;
          for (const auto& [from, to] : columns) columnNames.emplace(from.toString(), to.toString());
          auto cloning = operations.remapAndCloneMetadata(copy.metadata, columnNames, cells, copy.id.toDecimal(), true);
          copy.metadata = co_await cloning;
          if (alive.expired()) co_return;
        }
        auto ptr = std::make_shared<const TableElement>(std::move(copy));
        tableCopies.push_back({ptr, clipboardNested(ptr->cellMap)});
        continue;
      }
      // Bound cells belong to their data; free cells are copied.
      if (element.kind() != ElementKind::cell) continue;
      const auto& original = static_cast<const CellElement&>(element);
      if (original.dataViewDetails) {
        ++boundCells;
        continue;
      }
      CellElement copy = original.copyWith({.id = id, .pageIndex = page, .rect = local});
      copy.containerId = model->rootContainerId;
      auto cloning = withOwnCfFormulaArtifacts(std::move(copy), model->documentArtifactCoordinateId);
      copy = co_await cloning;
      if (alive.expired()) co_return;
      auto referencing = withLiveReference(std::move(copy), false);
      copy = co_await referencing;
      if (alive.expired()) co_return;
      if (original.referenceName && !original.referenceName->empty()) {
        copy.referenceName = uniqueDuplicateReferenceName(*original.referenceName, taken);
        taken.insert(*copy.referenceName);
      }
      copies.push_back(std::make_shared<const CellElement>(std::move(copy)));
    }
    const auto leftOut = leftOutMessage(locale() && core::canonicalLanguageCode(locale()->languageCode) == "pt",
                                        boundTables, boundCells);
    auto tellLeftOut = [&] {
      if (leftOut && !emit.isDone() && state().isEditing())
        emit(state().copyWith({.snackbarMessage = SnackbarMessage::now(*leftOut, core::SnackBarType::info)}));
    };
    if (copies.empty() && tableCopies.empty()) tellLeftOut();
    if ((!copies.empty() || !tableCopies.empty()) && !emit.isDone() && state().isEditing()) {
      if (model->templateDocument.pagesPortrait.size() != state().model().templateDocument.pagesPortrait.size()) {
        auto grown = std::make_shared<const FormatBlocModel>(
            state().model().replaceTemplate(model->templateDocument).rebuildPages());
        emitLayoutModel(std::move(grown), emit);
      }
      if (!copies.empty()) {
        const std::vector<CellElementPtr> noHidden;
        auto stored = addCellGroup(emit, copies, noHidden, false);
        co_await stored;
        if (alive.expired()) co_return;
        cellsStored = true;
      }
      if (!tableCopies.empty()) {
        auto stored = addTables(emit, tableCopies, {});
        co_await stored;
        if (alive.expired()) co_return;
      }
      // The whole group stays selected, cells and tables, as it was copied.
      std::vector<Tsid> pasted;
      for (const auto& cell : copies) pasted.push_back(cell->id);
      for (const auto& table : tableCopies) pasted.push_back(table.table->id);
      if (!emit.isDone() && state().isEditing() && state().selectedElementIds() != pasted)
        emit(state().copyWith({.selectedElementIds = pasted}));
      tellLeftOut();
      recordPaste(tableCopies);
      co_return;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (alive.expired()) co_return;
  if (cellsStored) {
    // The copies lie stored on the pages made for them: those stay, and one undo takes the copies and pages back.
    recordPaste({});
  } else if (model->templateDocument.pagesPortrait.size() > before.pagesPortrait.size()) {
    // Nothing was inserted: the pages added for it go again.
    co_await restoreInsertPages(before);
    if (alive.expired()) co_return;
    if (!emit.isDone() && state().isEditing() &&
        state().model().templateDocument.pagesPortrait.size() > before.pagesPortrait.size()) {
      auto shrunk = std::make_shared<const FormatBlocModel>(
          state().model().replaceTemplate(withPageCount(state().model().templateDocument, before.pagesPortrait.size()))
              .rebuildPages());
      emitLayoutModel(std::move(shrunk), emit);
    }
  }
  if (failure) std::rethrow_exception(failure);
}

async::Future<void> TemplateFormatBloc::redoPastedGroup(std::shared_ptr<std::vector<CellElementPtr>> copies,
                                                       TemplateFormatEmitter emit) {
  if (!state().isEditing()) throw ReplayNotSaved(nullptr);
  std::int64_t lastPage = 0;
  for (const auto& cell : *copies) lastPage = std::max(lastPage, cell->pageIndex);
  // Each step may end after the editor went: the redo stops there.
  const std::weak_ptr<const bool> alive = alive_;
  // The undo may have dropped the pages the copies lie on.
  co_await ensureInsertPage(lastPage, true, emit);
  if (alive.expired()) co_return;
  if (!emit.isDone() && state().isEditing() &&
      lastPage >= static_cast<std::int64_t>(state().model().templateDocument.pagesPortrait.size())) {
    const FormatBlocModel& current = state().model();
    auto grown = std::make_shared<const FormatBlocModel>(
        current.replaceTemplate(current.templateDocument.ensurePageExists(static_cast<std::size_t>(lastPage)))
            .rebuildPages());
    emitLayoutModel(std::move(grown), emit);
  }
  // The undo deleted a reference no other cell held: the same two ends give it back.
  for (auto& cell : *copies) {
    if (!cell->reference) continue;
    const CellElement held = *cell;
    auto referencing = withLiveReference(held, true);
    auto live = co_await referencing;
    if (alive.expired()) co_return;
    cell = std::make_shared<const CellElement>(std::move(live));
  }
  const std::vector<CellElementPtr> noHidden;
  auto stored = addCellGroup(emit, *copies, noHidden, false, true);
  co_await stored;
}

async::Future<void> TemplateFormatBloc::redoPastedWhole(std::shared_ptr<std::vector<CellElementPtr>> copies,
                                                        std::vector<TableAndCells> tables,
                                                        std::shared_ptr<PasteReplayProgress> progress,
                                                        TemplateFormatEmitter emit) {
  const std::weak_ptr<const bool> alive = alive_;
  if (!copies->empty() && !progress->redoCells) {
    auto cells = redoPastedGroup(copies, emit);
    co_await cells;
    if (alive.expired()) co_return;
    progress->redoCells = true;
  }
  if (!tables.empty()) {
    auto added = addTables(emit, tables, {.replay = true});
    co_await added;
    if (alive.expired()) co_return;
  }
  *progress = {};
}

async::Future<void> TemplateFormatBloc::undoPastedWhole(std::shared_ptr<std::vector<CellElementPtr>> copies,
                                                        std::vector<Tsid> tableIds, std::size_t pagesBefore,
                                                        std::shared_ptr<PasteReplayProgress> progress,
                                                        TemplateFormatEmitter emit) {
  const std::weak_ptr<const bool> alive = alive_;
  if (!tableIds.empty() && !progress->undoTables) {
    auto removed = removeTables(emit, tableIds, {.replay = true});
    co_await removed;
    if (alive.expired()) co_return;
    progress->undoTables = true;
  }
  auto cells = undoPastedGroup(copies, pagesBefore, emit);
  co_await cells;
  if (alive.expired()) co_return;
  *progress = {};
}

async::Future<void> TemplateFormatBloc::undoPastedGroup(std::shared_ptr<std::vector<CellElementPtr>> copies,
                                                       std::size_t pagesBefore, TemplateFormatEmitter emit) {
  if (!state().isEditing()) throw ReplayNotSaved(nullptr);
  const FreeDocument stored = state().model().templateDocument;
  const std::vector<CellElementPtr> noHidden;
  auto removed = removeCellGroup(emit, *copies, noHidden, true);
  co_await removed;
  if (emit.isDone() || !state().isEditing()) co_return;
  // The pages the document had before the paste stay; those the paste added go when nothing lies on them now.
  const std::size_t shown = state().model().templateDocument.pagesPortrait.size();
  const std::size_t keep = std::min(stored.pagesPortrait.size(), std::max(shown, pagesBefore));
  if (keep < stored.pagesPortrait.size()) {
    std::exception_ptr error;
    const FreeDocument trimmed = withPageCount(stored, keep);
    if (!co_await guardedWrite(service().updateTemplate(trimmed), error)) throw ReplayNotSaved(error);
  }
  if (emit.isDone() || !state().isEditing()) co_return;
  if (state().model().templateDocument.pagesPortrait.size() != keep) {
    auto kept = std::make_shared<const FormatBlocModel>(
        state().model().replaceTemplate(withPageCount(stored, keep)).rebuildPages());
    emitLayoutModel(std::move(kept), emit);
  }
}

}  // namespace veltra::document_manager

namespace veltra::document_manager {

TemplateFormatShortcuts templateFormatShortcuts(TemplateFormatBloc& editor) {
  using namespace core;
  TemplateFormatShortcuts out;
  out.shortcuts = {
      {activator<UniversalCopyActivator>(), intent<CopyIntent>()},
      {activator<UniversalPasteActivator>(), intent<PasteIntent>()},
      {activator<UniversalDuplicateActivator>(), intent<DuplicateIntent>()},
      {activator<UniversalUndoActivator>(), intent<UndoIntent>()},
      {std::make_shared<const PlatformModifierActivator>('z', true), intent<RedoIntent>()},
      {activator<UniversalRedoActivator>(), intent<RedoIntent>()},
      {activator<UniversalDeleteActivator>(), intent<DeleteSelectionIntent>()},
  };
  TemplateFormatBloc* target = &editor;
  out.actions = {
      {typeid(CopyIntent), [target] { target->add<CopySelectedElements>(); }},
      {typeid(PasteIntent), [target] { target->add<PasteElements>(); }},
      {typeid(DuplicateIntent), [target] { target->add<DuplicateTextBox>(); }},
      {typeid(UndoIntent), [target] { target->add<Undo>(); }},
      {typeid(RedoIntent), [target] { target->add<Redo>(); }},
      {typeid(DeleteSelectionIntent), [target] { auto deleting = target->deleteSelection(); }},
  };
  return out;
}

}  // namespace veltra::document_manager
