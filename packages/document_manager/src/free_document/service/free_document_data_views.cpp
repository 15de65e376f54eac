// The document's data views as the editor and the data-view selector reach them: finding the live view behind a
// document data view, deleting document data views with their live views, removing rows, naming views.

#include "veltra/document_manager/free_document/service/free_document_service.h"

#include "ordered_access.h"
#include "veltra/document_manager/free_document/utils/update_object_list_by_cell_type.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"
#include "veltra/persistence/database/repository/base_repository.h"

namespace veltra::document_manager {

namespace ds = persistence::data_sources;
using DVSelf = std::shared_ptr<FreeDocumentServicePrivate>;

struct DataViewSteps {
  static Future<void> softDelete(DVSelf self, ds::DataSourcePtr source, Tsid dataViewId) {
    std::optional<std::string> kept;
    try {
      co_await source->softDeleteDataView(dataViewId);
    } catch (const persistence::ArtifactHasReferencesException& e) {
      kept = e.what();
    }
    if (kept) self->logger_.warning("Data view " + dataViewId.toDecimal() + " kept: still referenced", *kept);
  }

  static Future<std::optional<FreeDocumentServicePrivate::DataSourcesByDMDataSourceId>> deleteAndSoftDelete(
      DVSelf self, std::map<Tsid, ds::DataViewPtr> views, std::map<Tsid, DMDataSource> dmDataSources,
      DMDataView dmDataView, std::optional<FreeDocumentServicePrivate::DataSourcesByDMDataSourceId> cache,
      ds::DataSourcePtr input) {
    co_await self->deleteDMDataView(dmDataView.id, dmDataView.artifactReferenceId);
    auto live = views.find(dmDataView.id);
    if (live == views.end() || !live->second) co_return std::nullopt;
    if (input) {
      co_await softDelete(self, input, live->second->id);
      co_return std::nullopt;
    }
    auto sources = cache.value_or(FreeDocumentServicePrivate::DataSourcesByDMDataSourceId{});
    ds::DataSourcePtr source;
    if (auto cached = sources.find(dmDataView.dmDataSourceId); cached != sources.end()) {
      source = cached->second;
    } else {
      auto dm = dmDataSources.find(dmDataView.dmDataSourceId);
      if (dm == dmDataSources.end()) {
        self->logger_.warning("No data source " + dmDataView.dmDataSourceId.toDecimal() + " for data view " +
                              dmDataView.id.toDecimal() + "; its live view is kept");
        co_return sources;
      }
      source = self->deps_.repository->getDataSourceFromDataSourceName(dm->second.sourceName);
      sources[dmDataView.dmDataSourceId] = source;
    }
    co_await softDelete(self, source, live->second->id);
    co_return sources;
  }

  static Future<void> softDeleteMany(DVSelf self, std::map<Tsid, ds::DataViewPtr> views,
                                     std::map<Tsid, DMDataSource> dmDataSources, std::vector<Tsid> ids,
                                     std::map<Tsid, DMDataView> dmDataViews) {
    for (Tsid id : ids) {
      auto live = views.find(id);
      auto view = dmDataViews.find(id);
      if (live == views.end() || !live->second || view == dmDataViews.end()) continue;
      auto dm = dmDataSources.find(view->second.dmDataSourceId);
      if (dm == dmDataSources.end()) continue;
      auto source = self->deps_.dataSources->getDataSource(dm->second.sourceName);
      co_await softDelete(self, source, live->second->id);
    }
  }

  static Future<ds::DataViewPtr> dataViewOf(DVSelf self, Tsid dmDataViewId) {
    auto row = co_await self->deps_.repository->getFreeDocDataViewById(dmDataViewId);
    if (!row) co_return nullptr;
    Tsid coordinate = co_await self->deps_.repository->getDestinationCoordinateIdFromArtifactReferenceId(
        row->artifactReferenceId);
    auto source = co_await self->deps_.repository->getFreeDocDataSourceById(row->dmDataSourceId);
    if (!source) co_return nullptr;
    auto opened = co_await self->deps_.repository->getDataView(coordinate, *source);
    if (!opened) co_return nullptr;
    co_return opened->dataView;
  }

  static Future<std::string> nameOf(DVSelf self, DMDataView view, std::optional<OrderedMap<DMDataSource>> sources) {
    const DMDataSource* dm = sources ? sources->find(view.dmDataSourceId) : nullptr;
    if (!dm) co_return view.id.toDecimal();
    std::optional<std::string> failure;
    try {
      Tsid coordinate =
          co_await self->deps_.repository->getDestinationCoordinateIdFromArtifactReferenceId(view.artifactReferenceId);
      auto source = self->deps_.dataSources ? self->deps_.dataSources->getDataSource(dm->sourceName) : nullptr;
      // A source this device does not hold names the view by its DM data source.
      if (!source) co_return dm->name;
      auto live = co_await source->getDataViewByCoordinateId(coordinate, false);
      if (!live) co_return dm->name;
      std::string name = live->name;
      live->close();
      co_return name;
    } catch (const std::exception& e) {
      failure = e.what();
    }
    self->logger_.warning("Error getting DataView name: " + *failure);
    co_return dm->name;
  }

  static Future<std::vector<DocumentDataViewSelectorItem>> selectorItems(DVSelf self, Tsid documentId) {
    auto viewsReading = self->deps_.repository->getDMDataViewsByDocumentId(documentId);
    auto sourcesReading = self->deps_.repository->getDMDataSourceByDocumentId(documentId);
    auto views = co_await viewsReading;
    auto sources = co_await sourcesReading;
    std::vector<DocumentDataViewSelectorItem> out;
    if (!views || views->empty()) co_return out;
    for (const auto& view : views->values()) {
      auto name = co_await nameOf(self, view, sources);
      out.push_back(DocumentDataViewSelectorItem{view, std::move(name)});
    }
    co_return out;
  }

  static Future<void> writeValue(DVSelf self, CellElement cell, std::shared_ptr<const FormatBlocModel> model,
                                 persistence::DynamicValue value) {
    std::optional<std::string> failure;
    try {
      if (!cell.dataViewDetails || !cell.dataViewDetails->dataViewCell) {
        throw std::logic_error("Cell " + cell.id.toDecimal() + " is not bound to a live data-view cell");
      }
      auto live = cell.dataViewDetails->dataViewCell;
      const auto index = cell.dataViewDetails->multiValueIndex;
      if (!index) {
        co_await live->updateValue(std::move(value));
      } else {
        std::vector<persistence::DynamicValue> values;
        auto others = model ? model->otherRelatedCellValues(cell.id) : std::nullopt;
        if (others) {
          for (auto& [position, other] : *others) values.push_back(other.value_or(persistence::DynamicValue()));
        }
        const auto at = std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(*index, 0)), values.size());
        values.insert(values.begin() + static_cast<std::ptrdiff_t>(at), std::move(value));
        co_await updateObjectListByCellType(cell.type, live, std::move(values));
      }
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!failure) co_return;
    self->logger_.severe(*failure);
    throw ErrorUpdatingValue();
  }

  static Future<void> removeRow(DVSelf self, std::shared_ptr<ds::DataViewRow> row) {
    if (!row || row->transient()) co_return;
    std::optional<std::string> failure;
    try {
      co_await row->remove();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!failure) co_return;
    self->logger_.severe("Could not remove the data-view row: " + *failure);
    throw ErrorRemovingRowFromTable();
  }
};

Future<std::optional<FreeDocumentServicePrivate::DataSourcesByDMDataSourceId>>
FreeDocumentServicePrivate::deleteDMDataViewAndSoftDeleteDataView(
    std::map<Tsid, ds::DataViewPtr> dataViewsByDMDataViewId, std::map<Tsid, DMDataSource> dmDataSources,
    DMDataView dmDataView, std::optional<DataSourcesByDMDataSourceId> dataSourcesByDMDataSourceId,
    ds::DataSourcePtr inputDataSource) {
  AccessTargets targets;
  targets.dmDataViews.push_back(dmDataView.id);
  return ordered(std::move(targets), persistence::ArtifactPermissionType::edit, [self = shared_from_this(), views = std::move(dataViewsByDMDataViewId), sources = std::move(dmDataSources),
             dmDataView = std::move(dmDataView), cache = std::move(dataSourcesByDMDataSourceId),
             input = std::move(inputDataSource)] {
        return DataViewSteps::deleteAndSoftDelete(self, views, sources, dmDataView, cache, input);
      });
}

Future<void> FreeDocumentServicePrivate::softDeleteDataViewsForDMDataViewIds(
    std::map<Tsid, ds::DataViewPtr> dataViewsByDMDataViewId, std::map<Tsid, DMDataSource> dmDataSources,
    std::vector<Tsid> dmDataViewIds, std::map<Tsid, DMDataView> dmDataViews) {
  AccessTargets targets;
  targets.dmDataViews = dmDataViewIds;
  return ordered(std::move(targets), persistence::ArtifactPermissionType::edit, [self = shared_from_this(), views = std::move(dataViewsByDMDataViewId), sources = std::move(dmDataSources),
             ids = std::move(dmDataViewIds), dmDataViews = std::move(dmDataViews)] {
        return DataViewSteps::softDeleteMany(self, views, sources, ids, dmDataViews);
      });
}

Future<void> FreeDocumentServicePrivate::softDeleteDataView(ds::DataSourcePtr dataSource, Tsid dataViewId) {
  return DataViewSteps::softDelete(shared_from_this(), std::move(dataSource), dataViewId);
}

Future<ds::DataViewPtr> FreeDocumentServicePrivate::getDataViewByDMDataViewId(Tsid dmDataViewId) {
  AccessTargets targets;
  targets.dmDataViews.push_back(dmDataViewId);
  return ordered(std::move(targets), persistence::ArtifactPermissionType::view, [self = shared_from_this(), dmDataViewId] { return DataViewSteps::dataViewOf(self, dmDataViewId); });
}

Future<std::vector<DocumentDataViewSelectorItem>> FreeDocumentServicePrivate::loadDataViewSelectorItems(
    Tsid documentId) {
  AccessTargets targets;
  targets.documents.push_back(documentId);
  return ordered(std::move(targets), persistence::ArtifactPermissionType::view, [self = shared_from_this(), documentId] { return DataViewSteps::selectorItems(self, documentId); });
}

Future<void> FreeDocumentServicePrivate::updateValueInDataView(CellElement cell,
                                                               std::shared_ptr<const FormatBlocModel> model,
                                                               persistence::DynamicValue value) {
  AccessTargets targets;
  targets.elements.push_back(cell.id);
  targets.containers.push_back(cell.containerId);
  return ordered(std::move(targets), persistence::ArtifactPermissionType::edit, [self = shared_from_this(), cell = std::move(cell), model = std::move(model), value = std::move(value)] {
        return DataViewSteps::writeValue(self, cell, model, value);
      });
}

Future<void> FreeDocumentServicePrivate::removeRowFromTableRelatedToDataView(std::shared_ptr<ds::DataViewRow> row) {
  return DataViewSteps::removeRow(shared_from_this(), std::move(row));
}

}  // namespace veltra::document_manager
