// A template's DM data views: created over one of its data sources and shown as entry cells or list tables,
// and renamed. A creation that stops part way leaves nothing behind: what it made is taken back and the user told.

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/repository/free_document_repository.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/free_document/utils/objects_based_on_data_views.h"
#include "veltra/document_manager/free_document/utils/page_coordinate_utils.h"
#include "veltra/document_manager/free_document/utils/rect_placement.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"
#include "veltra/flows/formulas/formula_errors.h"
#include "veltra/flows/formulas/formula_service.h"

namespace veltra::document_manager {
namespace {

namespace async = platform::async;
namespace lds = persistence::data_sources;

std::string dvText(bool pt, const char* en, const char* ptText) { return pt ? ptText : en; }

// The view's columns in its order, virtual ones included.
std::vector<DataSourceColumnPtr> dvColumnsOf(const lds::DataView& view) {
  if (const auto* base = dynamic_cast<const lds::BaseDataView*>(&view)) return base->columns();
  std::vector<DataSourceColumnPtr> out;
  for (const auto& c : view.allColumns)
    if (c && (std::find(view.columnIds.begin(), view.columnIds.end(), c->id) != view.columnIds.end())) out.push_back(c);
  return out;
}

// Table id to the ids of its columns, tables in the order of their first column.
OrderedMap<std::vector<Tsid>> dvSelectionOf(const std::vector<DataSourceColumnPtr>& columns) {
  OrderedMap<std::vector<Tsid>> out;
  for (const auto& c : columns) {
    std::vector<Tsid> ids = out.contains(c->tableId) ? *out.find(c->tableId) : std::vector<Tsid>{};
    ids.push_back(c->id);
    out.put(c->tableId, std::move(ids));
  }
  return out;
}

TableAndCells dvWithCells(TableElement table) {
  auto ptr = std::make_shared<const TableElement>(std::move(table));
  NestedElements cells;
  for (std::size_t i = 0; i < ptr->cellMap.size(); ++i) cells.put(ptr->cellMap.keys()[i], ptr->cellMap.values()[i]);
  for (const auto& cell : ptr->headersMap.values()) cells.put(cell->id, cell);
  return {std::move(ptr), std::move(cells)};
}

PageExtents dvPageExtents(const FreeDocument& d) {
  return pageExtentsOf(PageExtent{d.logicalPixelsSize.width, d.logicalPixelsSize.height}, d.pagesPortrait);
}

// The page a global rectangle lands on, at most `lastPage`.
int dvTargetPage(const Rect& global, double gridSpacing, const FreeDocument& d, int lastPage) {
  const auto target = PageCoordinateUtils::determineTargetPage(
      0, global, gridSpacing, PageExtent{d.logicalPixelsSize.width, d.logicalPixelsSize.height}, dvPageExtents(d));
  return std::clamp(target.pageIndex, 0, lastPage);
}

// The model without the DM data view and its live view.
FormatBlocModel dvWithoutView(const FormatBlocModel& model, Tsid id) {
  auto open = model.dataViewsByDMDataViewId;
  open.erase(id);
  return model.replaceTemplate(model.templateDocument.removeDMDataViews({id}))
      .copyWith({.dataViewsByDMDataViewId = std::move(open)});
}

}  // namespace

void TemplateFormatBloc::registerDataViewHandlers() {
  on<CreateDMDataView>([this](const CreateDMDataView& e, TemplateFormatEmitter& emit) {
    auto event = std::make_shared<const CreateDMDataView>(e);
    return whileOpen(lock_, [this, event, emit] { return onCreateDMDataView(event, emit); });
  });
  on<UpdateDMDataView>([this](const UpdateDMDataView& e, TemplateFormatEmitter& emit) {
    auto event = std::make_shared<const UpdateDMDataView>(e);
    auto module = context_.moduleLock;
    return whileOpen(lock_, [this, event, emit, module] {
      if (emit.isDone()) return async::Future<void>::value();
      return whileOpen(module, [this, event, emit] { return onUpdateDMDataView(event, emit); });
    });
  });
  on<UpdateDataViewName>([this](const UpdateDataViewName& e, TemplateFormatEmitter& emit) {
    return onUpdateDataViewName(std::make_shared<const UpdateDataViewName>(e), emit);
  });
}

void TemplateFormatBloc::reportDataViewFailure(const char* event, std::exception_ptr error,
                                               const TemplateFormatEmitter& emit) {
  dataViewsLogger_.severe(std::string("Error in ") + event, platform::logging::errorText(error));
  if (emit.isDone()) return;
  try {
    std::rethrow_exception(error);
  } catch (const DataViewRefusal& stopped) {
    emit(stateWithSnackbarMessage(state(), std::string(stopped.what()), locale()));
  } catch (const DocumentManagerException&) {
    emitBasedOnDocManagerException(error, emit);
  } catch (...) {
    emit(stateWithSnackbarMessage(state(), std::nullopt, locale()));
  }
}

async::Future<void> TemplateFormatBloc::onCreateDMDataView(std::shared_ptr<const CreateDMDataView> event,
                                                           TemplateFormatEmitter emit) {
  dataViewsLogger_.info("init: CreateDMDataView");
  if (!state().isFormatting()) {
    dataViewsLogger_.severe("Create DM Data View called in state different from TemplateFormatting");
    co_return;
  }
  const bool pt = locale() && locale()->languageCode == "pt";
  // What the creation made so far, taken back when it cannot finish.
  struct Made {
    lds::DataViewPtr view;
    std::optional<Tsid> viewCoordinate;
    std::vector<Tsid> virtualColumnIds;
    std::optional<DMDataView> dmView;
    bool committed = false;
  };
  auto made = std::make_shared<Made>();
  // The editor may be closed, and gone, while the creation waits on the file: the writes run on the service held
  // here, and nothing of the editor is touched once it went.
  const std::weak_ptr<const bool> alive = alive_;
  const auto held = heldService();
  const auto heldFormulas = context_.formulaService;
  std::exception_ptr failure;
  lds::DataSourcePtr source;
  try {
    auto registry = service().dependencies().dataSources;
    source = registry ? registry->getDataSource(event->dataSource.sourceName) : nullptr;
    if (!source) {
      dataViewsLogger_.severe("No data source " + event->dataSource.sourceName + " registered");
      throw DataViewRefusal(pt ? "A fonte de dados \"" + event->dataSource.sourceName + "\" não está disponível."
                                 : "The data source \"" + event->dataSource.sourceName + "\" is not available.");
    }
    const bool instance = state().model().templateDocument.artifactType == FreeDocumentArtifactType::instance;
    auto lookup = service().getCoordinateIdByArtifactId(pid_, instance ? kFreeInstanceArtifactType
                                                                       : kFreeTemplateArtifactType);
    const std::optional<Tsid> documentCoordinate = co_await lookup;
    if (alive.expired()) co_return;
    if (!documentCoordinate) {
      dataViewsLogger_.severe("No coordinate Id found for this template.");
      throw DataViewRefusal(dvText(pt, "The document has no coordinate; no data view was created.",
                                     "O documento não tem coordenada; nenhuma vista de dados foi criada."));
    }

    std::vector<Tsid> tableIds, columnIds;
    for (const auto& [table, columns] : event->selectedColumns) {
      if (table) tableIds.push_back(table->id());
      for (const auto& c : columns)
        if (c) columnIds.push_back(c->id);
    }
    const DMDataSource dataSource = event->dataSource;
    const bool single = event->sourceType == DataViewSourceType::single;
    const bool readOnly = event->actionType == DataViewActionType::readOnly;
    auto formulas = context_.formulaService;
    const Tsid document = pid_;
    std::function<async::Future<bool>()> body = [held, document, made, source, tableIds, columnIds,
                                                 documentCoordinate, dataSource, single, readOnly, event, formulas,
                                                 pt]() -> async::Future<bool> {
      auto creation = source->createDataView(tableIds, columnIds, *documentCoordinate, dataSource.name, single);
      made->view = co_await creation;
      auto coordinate = made->view->getArtifactCoordinateId();
      made->viewCoordinate = co_await coordinate;
      if (!made->viewCoordinate) {
        throw DataViewRefusal(dvText(pt, "The new data view has no coordinate; it was not created.",
                                       "A nova vista de dados não tem coordenada; não foi criada."));
      }
      // One after the other: each column is made in a transaction nested in this one, and nested transactions
      // that interleave release each other's savepoints.
      for (const auto& [table, columns] : event->virtualColumns) {
        if (!table) continue;
        for (const auto& column : columns) {
          if (!formulas) throw std::logic_error("CreateDMDataView: no formula service for virtual columns");
          auto virtualColumn = formulas->createVirtualColumn(column.name, dataSource.sourceName,
                                                             *made->viewCoordinate, column.formula, table->id());
          std::optional<flows::VirtualColumnWithFormula> created;
          try {
            auto got = co_await virtualColumn;
            created.emplace(std::move(got));
          } catch (const flows::FormulaArgumentError&) {
            // The user's text, refused by the formula module: said as such, and the creation taken back.
            throw DataViewRefusal(
                pt ? "A fórmula da coluna “" + column.name + "” não é válida; a vista de dados não foi criada."
                   : "The formula of the column “" + column.name + "” does not parse; no data view was created.");
          }
          if (created->column) made->virtualColumnIds.push_back(created->column->id);
        }
      }
      auto linking = held->createReference(*made->viewCoordinate, *documentCoordinate);
      auto reference = co_await linking;
      if (!reference) {
        throw DataViewRefusal(dvText(pt, "The data view could not be linked to the document; it was not created.",
                                       "Não foi possível ligar a vista de dados ao documento; não foi criada."));
      }
      auto newId = held->getPersistenceId();
      DMDataView dmView;
      dmView.id = co_await newId;
      dmView.selectedColumns = dvSelectionOf(dvColumnsOf(*made->view));
      dmView.artifactReferenceId = reference->id;
      dmView.dmDataSourceId = dataSource.id;
      dmView.dataViewMetadata.allData = !single;
      dmView.dataViewMetadata.readOnly = readOnly;
      auto write = held->createOrUpdateDV(dmView, dataSource.id, document);
      if (!co_await write) throw GenericError();
      made->dmView = dmView;
      co_return true;
    };
    auto stored = held->transaction<bool>(std::move(body));
    co_await stored;
    made->committed = true;
    // After each wait: an editor closed or left meanwhile shows nothing, and what was made is taken back.
    auto stillShowing = [&alive, &emit] {
      if (alive.expired() || emit.isDone()) throw std::runtime_error("CreateDMDataView: the editor went");
    };

    // Shown from here on: the model holds the new view as live, and the elements are built from it.
    stillShowing();
    if (!state().isFormatting()) throw std::runtime_error("CreateDMDataView: the editor left the template");
    const DMDataView dmView = *made->dmView;
    auto model = std::make_shared<const FormatBlocModel>(
        state()
            .model()
            .replaceTemplate(state().model().templateDocument.addOrUpdateDMDataView(dmView))
            .addDataViewsByDMDataViewIdEntry(made->view, dmView.id));
    const Tsid root = model->rootContainerId;
    NewTsid ids = [held] { return held->getPersistenceId(); };
    const double spacing = state().gridSpacing();
    const std::optional<double> pageSpacing = state().gridEnabled() ? std::optional<double>(spacing) : std::nullopt;
    // Below the last page, one page more at most.
    const int lastPage = static_cast<int>(model->templateDocument.pagesPortrait.size());

    if (event->displayType == DataViewDisplayType::entry) {
      auto building = createCellElementsInTemplateFromDataView(dvColumnsOf(*made->view), root, dmView.id,
                                                               CellOffset{event->position.x, event->position.y}, ids, 0);
      std::vector<CellElement> cells = co_await building;
      stillShowing();
      std::vector<CellElementPtr> placed;
      for (auto& cell : cells) {
        const Rect global = PageCoordinateUtils::pageToGlobalCoordinatesWithPages(
            0, cell.rect, dvPageExtents(model->templateDocument));
        const int page = dvTargetPage(global, spacing, model->templateDocument, lastPage);
        auto grown = ensurePageExistsOnModel(model, page);
        model = co_await grown;
        stillShowing();
        const PageExtents pages = dvPageExtents(model->templateDocument);
        Rect local = globalToPageCoordinatesWithPages(global, pageSpacing, page, pages, kPageGap);
        const double height = pages[static_cast<std::size_t>(page)].height;
        if (local.left < 0 || local.top < 0 || local.top >= height) local = PageCoordinateUtils::clampRectToPage(local, height);
        cell = cell.copyWith({.pageIndex = page, .rect = local});
        placed.push_back(std::make_shared<const CellElement>(cell));
      }
      emit(state().copyWith({.model = model}));
      auto adding = addCellGroup(emit, placed, {}, true);
      co_await adding;
    } else {
      const Rect global = Rect::fromLTWH(event->position.x, event->position.y, 400, 200);
      const int page = dvTargetPage(global, spacing, model->templateDocument, lastPage);
      auto grown = ensurePageExistsOnModel(model, page);
      model = co_await grown;
      stillShowing();
      const PageExtents pages = dvPageExtents(model->templateDocument);
      const Rect rect = PageCoordinateUtils::adjustRectForPageVisibility(
          globalToPageCoordinatesWithPages(global, pageSpacing, page, pages, kPageGap),
          pages[static_cast<std::size_t>(page)].height);
      auto reaching = source->getTablesIdsReachableFrom(dataSource.mainTable);
      const auto reachableList = co_await reaching;
      stillShowing();
      const std::set<Tsid> reachable(reachableList.begin(), reachableList.end());
      std::vector<TableAndCells> tables;
      if (dmView.selectedColumns.size() > 1) {
        std::set<Tsid> groups;
        for (const auto& e : model->topLevelElements.values())
          if (e.ptr && e->kind() == ElementKind::table)
            if (auto group = static_cast<const TableElement&>(*e.ptr).relationGroupId) groups.insert(*group);
        auto building = createTablesInTemplateFromDataView(root, made->view, dmView, page, reachable, readOnly, rect,
                                                           static_cast<std::int64_t>(groups.size() % 10), ids, ids);
        auto built = co_await building;
        stillShowing();
        for (auto& t : built) tables.push_back(dvWithCells(std::move(t)));
      } else {
        std::optional<Tsid> sourceTable;
        if (!event->selectedColumns.empty() && event->selectedColumns.front().first) {
          const Tsid first = event->selectedColumns.front().first->id();
          auto relating = source->schemaRelations();
          const auto relations = co_await relating;
          stillShowing();
          for (const auto& r : relations)
            if (r.sourceTableId == first || r.targetTableId == first) sourceTable = first;
        }
        TableFromDataViewOptions options;
        options.readOnly = readOnly;
        options.tableListing = TableListing::dynamic;
        auto building = createTableInTemplateFromDataView(root, made->view, dmView, page, reachable, rect, ids, ids,
                                                          sourceTable, options);
        TableElement built = co_await building;
        stillShowing();
        built.configs = built.configs.replaceAllTextInController(seedTableText());
        tables.push_back(dvWithCells(std::move(built)));
      }
      emit(state().copyWith({.model = model}));
      auto adding = addTables(emit, std::move(tables), {.recordUndo = true});
      co_await adding;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;

  // Take back what was made: the stored DM data view and its reference, the virtual columns and the view.
  const auto undone = made;
  const auto formulas = heldFormulas;
  const std::string module = event->dataSource.sourceName;
  if (undone->view) {
    std::exception_ptr cleanup;
    try {
      std::function<async::Future<bool>()> takeBack = [held, undone, formulas, module,
                                                       source]() -> async::Future<bool> {
        if (undone->dmView) {
          auto gone = held->deleteDMDataView(undone->dmView->id, undone->dmView->artifactReferenceId);
          co_await gone;
        }
        if (undone->committed && formulas && undone->viewCoordinate)
          for (Tsid id : undone->virtualColumnIds) {
            auto gone = formulas->deleteVirtualColumn(*undone->viewCoordinate, id, module);
            co_await gone;
          }
        if (source) {
          auto gone = source->softDeleteDataView(undone->view->id);
          co_await gone;
        }
        co_return true;
      };
      auto taken = held->transaction<bool>(std::move(takeBack));
      co_await taken;
    } catch (...) {
      cleanup = std::current_exception();
    }
    if (cleanup && !alive.expired())
      dataViewsLogger_.warning("CreateDMDataView: could not take back the data view " + undone->view->id.toString(),
                               platform::logging::errorText(cleanup));
    if (undone->dmView && !alive.expired() && !emit.isDone() && state().isEditing() &&
        state().model().templateDocument.dmDataViews.contains(undone->dmView->id))
      emit(state().copyWith(
          {.model = std::make_shared<const FormatBlocModel>(dvWithoutView(state().model(), undone->dmView->id))}));
    undone->view->close();
  }
  if (alive.expired()) co_return;
  reportDataViewFailure("CreateDMDataView", failure, emit);
}

async::Future<void> TemplateFormatBloc::onUpdateDataViewName(std::shared_ptr<const UpdateDataViewName> event,
                                                             TemplateFormatEmitter emit) {
  dataViewsLogger_.info("init: UpdateDataViewName");
  std::exception_ptr failure;
  try {
    auto view = state().isEditing() ? state().model().getDataViewByDMDataViewId(event->dmDataViewId) : nullptr;
    if (!view) {
      dataViewsLogger_.warning("DataView not found: " + event->dmDataViewId.toString());
      co_return;
    }
    auto renaming = view->setName(event->newName);
    co_await renaming;
    if (!emit.isDone()) emit(state().copyWith({.model = state().sharedModel()}));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) reportDataViewFailure("UpdateDataViewName", failure, emit);
}

}  // namespace veltra::document_manager
