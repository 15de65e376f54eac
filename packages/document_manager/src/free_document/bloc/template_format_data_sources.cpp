// A template's data sources created, edited and deleted, with the elements they feed removed after confirmation.

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/repository/free_document_repository.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"

namespace veltra::document_manager {
namespace {

namespace async = platform::async;
namespace lds = persistence::data_sources;

template <class V>
std::map<Tsid, V> dsPlainMap(const OrderedMap<V>& map) {
  std::map<Tsid, V> out;
  for (std::size_t i = 0; i < map.size(); ++i) out.emplace(map.keys()[i], map.values()[i]);
  return out;
}

FormatBlocModel dsWithoutOpenViews(FormatBlocModel model, const std::vector<Tsid>& ids) {
  auto open = model.dataViewsByDMDataViewId;
  for (Tsid id : ids) open.erase(id);
  return model.copyWith({.dataViewsByDMDataViewId = std::move(open)});
}

}  // namespace

void TemplateFormatBloc::registerDataSourceHandlers() {
  on<CreateOrUpdateDMDataSource>([this](const CreateOrUpdateDMDataSource& e, TemplateFormatEmitter& emit) {
    return onCreateOrUpdateDMDataSource(std::make_shared<const CreateOrUpdateDMDataSource>(e), emit);
  });
  on<DeleteDMDataSource>([this](const DeleteDMDataSource& e, TemplateFormatEmitter& emit) {
    return onDeleteDMDataSource(std::make_shared<const DeleteDMDataSource>(e), emit);
  });
}

async::Future<void> TemplateFormatBloc::onCreateOrUpdateDMDataSource(
    std::shared_ptr<const CreateOrUpdateDMDataSource> event, TemplateFormatEmitter emit) {
  dataViewsLogger_.info("init: CreateOrUpdateDMDataSource");
  if (!state().isFormatting()) {
    dataViewsLogger_.warning("Data sources can only be added to templates, not documents");
    co_return;
  }
  if (!event->rootTableId) {
    dataViewsLogger_.warning("CreateOrUpdateDMDataSource: rootTableId is null");
    co_return;
  }
  std::optional<RemovalScope> confirmed = event->checkedScope;
  std::exception_ptr failure;
  if (event->dsId && !confirmed) {
    try {
      const Tsid id = *event->dsId;
      const auto tables = event->tableList;
      RemovalCheck::ScopeOf scopeOf = [id, tables](const TemplateFormatState& s) {
        return removalScopeForDMDataSourceUpdate(s.model(), id, tables);
      };
      auto check = checkRemoval(std::move(scopeOf));
      confirmed = co_await check;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      reportTableFailure("CreateOrUpdateDMDataSource", failure, emit);
      co_return;
    }
    if (!confirmed) co_return;
  }
  if (emit.isDone()) co_return;
  auto locked = whileOpen(lock_, [this, event, confirmed, emit] { return applyDMDataSource(event, confirmed, emit); });
  co_await locked;
}

async::Future<void> TemplateFormatBloc::applyDMDataSource(std::shared_ptr<const CreateOrUpdateDMDataSource> event,
                                                          std::optional<RemovalScope> confirmed,
                                                          TemplateFormatEmitter emit) {
  if (emit.isDone() || !state().isFormatting()) co_return;
  std::exception_ptr failure;
  try {
    const auto current = state().sharedModel();
    if (event->dsId) {
      if (!current->templateDocument.dmDataSources.contains(*event->dsId)) {
        dataViewsLogger_.warning("CreateOrUpdateDMDataSource: no data source " + event->dsId->toString());
        co_return;
      }
      const auto scope = removalScopeForDMDataSourceUpdate(*current, *event->dsId, event->tableList);
      if (!confirmed || !confirmed->covers(scope))
        throw std::logic_error("CreateOrUpdateDMDataSource: the formula warning did not check all the edit takes");
    }
    DMDataSource record;
    if (event->dsId) {
      record.id = *event->dsId;
    } else {
      auto id = service().getPersistenceId();
      record.id = co_await id;
    }
    record.name = event->dsName;
    record.numberOfTables = static_cast<std::int64_t>(event->tableList.size());
    record.tables = event->tableList;
    record.sourceName = event->moduleDSName;
    record.mainTable = *event->rootTableId;
    const FreeDocument document = current->templateDocument.addOrUpdateDMDataSource(record);
    const bool edit = event->dsId.has_value();
    std::function<async::Future<std::optional<RemovedDataViews>>()> store =
        [this, record, document, edit]() -> async::Future<std::optional<RemovedDataViews>> {
      if (!edit) {
        auto created = service().createDMDataSource(record, document.id);
        if (!co_await created) throw GenericError();
        co_return std::nullopt;
      }
      auto updated = service().updateDMDataSource(record, document.id);
      if (!co_await updated) throw GenericError();
      auto removed = service().removeDMDataViewByDMDataSourceIdIfTablesMismatch(document.rootContainerId, record);
      auto gone = co_await removed;
      co_return gone;
    };
    auto stored = service().transaction<std::optional<RemovedDataViews>>(std::move(store));
    const auto removed = co_await stored;

    // Shown on the model current now.
    if (emit.isDone() || !state().isFormatting()) co_return;
    FormatBlocModel model = state().model();
    FreeDocument shown = model.templateDocument.addOrUpdateDMDataSource(record);
    if (removed) {
      std::vector<std::pair<Tsid, std::vector<Tsid>>> byContainer;
      for (const auto& [container, ids] : removed->deletedElementIds)
        if (model.containers.contains(container)) byContainer.emplace_back(container, ids);
      if (!byContainer.empty()) model = model.deleteTemplateElementsGivingContainerIds(byContainer);
      if (!removed->deletedDMDataViewIds.empty()) {
        auto soft = service().softDeleteDataViewsForDMDataViewIds(
            dsPlainMap(model.dataViewsByDMDataViewId), dsPlainMap(shown.dmDataSources), removed->deletedDMDataViewIds,
            dsPlainMap(shown.dmDataViews));
        co_await soft;
        shown = shown.removeDMDataViews(removed->deletedDMDataViewIds);
        model = dsWithoutOpenViews(std::move(model), removed->deletedDMDataViewIds);
        evaluator_->onExternalDataChanged();
        clearHistoryAndCountUnreachableFormulaArtifacts(true);
      }
    }
    model = model.replaceTemplate(std::move(shown));
    if (emit.isDone() || !state().isFormatting()) co_return;
    emit(createFormattingState(std::make_shared<const FormatBlocModel>(clearLastEmptyPages(model.rebuildPages())),
                               state()));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) reportTableFailure("CreateOrUpdateDMDataSource", failure, emit);
}

async::Future<void> TemplateFormatBloc::onDeleteDMDataSource(std::shared_ptr<const DeleteDMDataSource> event,
                                                             TemplateFormatEmitter emit) {
  dataViewsLogger_.info("init: DeleteDMDataSource");
  if (!state().isFormatting()) {
    dataViewsLogger_.warning("Data sources can only be deleted from templates, not documents");
    co_return;
  }
  if (!state().model().templateDocument.dmDataSources.contains(event->dsId)) {
    dataViewsLogger_.severe("Data Source not found in Template TemplateFormatting");
    co_return;
  }
  if (emit.isDone()) co_return;
  auto locked = whileOpen(lock_, [this, event, emit] { return deleteDMDataSourceLocked(event, emit); });
  co_await locked;
}

async::Future<void> TemplateFormatBloc::deleteDMDataSourceLocked(std::shared_ptr<const DeleteDMDataSource> event,
                                                                 TemplateFormatEmitter emit) {
  if (emit.isDone() || !state().isFormatting()) co_return;
  std::exception_ptr failure;
  try {
    const auto current = state().sharedModel();
    const DMDataSource* record = current->templateDocument.dmDataSources.find(event->dsId);
    if (!record) {
      dataViewsLogger_.warning("DeleteDMDataSource: no data source " + event->dsId.toString());
      co_return;
    }
    const RemovalScope scope = removalScopeForDMDataSourceDelete(*current, event->dsId);
    if (!event->checkedScope.covers(scope))
      throw std::logic_error("DeleteDMDataSource: the formula warning did not check all the delete takes");
    auto registry = service().dependencies().dataSources;
    lds::DataSourcePtr live = registry ? registry->getDataSource(record->sourceName) : nullptr;

    std::vector<Tsid> handled;
    std::vector<TemplateElementPtr> elements;
    for (Tsid id : scope.elementIds) {
      const auto* found = current->topLevelElements.find(id);
      if (!found || !found->ptr) continue;
      if (found->ptr->kind() != ElementKind::cell && found->ptr->kind() != ElementKind::table) continue;
      handled.push_back(id);
      elements.push_back(found->ptr);
    }
    std::vector<DMDataView> views;
    for (Tsid id : scope.dmDataViewIdsToDelete)
      if (const auto* view = current->templateDocument.dmDataViews.find(id)) views.push_back(*view);
    const Tsid dsId = event->dsId;
    const Tsid root = current->templateDocument.rootContainerId;
    const auto open = dsPlainMap(current->dataViewsByDMDataViewId);
    const auto sources = dsPlainMap(current->templateDocument.dmDataSources);
    std::function<async::Future<bool>()> store = [this, dsId, root, elements, views, open, sources,
                                                  live]() -> async::Future<bool> {
      auto deleted = service().deleteDMDataSource(dsId, root);
      if (!co_await deleted) throw GenericError();
      for (const auto& element : elements) {
        if (element->kind() == ElementKind::cell) {
          auto gone = service().deleteCellElement(static_cast<const CellElement&>(*element), true);
          co_await gone;
          continue;
        }
        const auto& table = static_cast<const TableElement&>(*element);
        for (const auto& header : table.headersMap.values()) {
          auto gone = service().deleteCellElement(*header, false);
          co_await gone;
        }
        auto gone = service().deleteTable(table);
        co_await gone;
      }
      for (const auto& view : views) {
        auto gone = service().deleteDMDataViewAndSoftDeleteDataView(open, sources, view, std::nullopt, live);
        co_await gone;
      }
      co_return true;
    };
    auto stored = service().transaction<bool>(std::move(store));
    co_await stored;

    clearHistoryAndCountUnreachableFormulaArtifacts(true);
    if (!views.empty()) evaluator_->onExternalDataChanged();
    if (emit.isDone() || !state().isFormatting()) co_return;
    FormatBlocModel model = state().model();
    std::vector<Tsid> present;
    for (Tsid id : handled)
      if (model.topLevelElements.contains(id)) present.push_back(id);
    model = model.deleteTemplateElementsFromRootContainer(present);
    std::vector<Tsid> viewIds;
    for (const auto& view : views) viewIds.push_back(view.id);
    FreeDocument document = model.templateDocument.removeDMDataSource(dsId).removeDMDataViews(viewIds);
    model = dsWithoutOpenViews(model.replaceTemplate(std::move(document)), viewIds);
    auto toDelete = model.dmDataViewsToDelete;
    for (Tsid id : viewIds) toDelete.erase(id);
    model = model.replaceAllDMDataViewsToDelete(std::move(toDelete));
    emit(state().copyWith({.model = std::make_shared<const FormatBlocModel>(clearLastEmptyPages(model.rebuildPages())),
                           .selectedElementIds = std::vector<Tsid>{}}));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) reportTableFailure("DeleteDMDataSource", failure, emit);
}

}  // namespace veltra::document_manager
