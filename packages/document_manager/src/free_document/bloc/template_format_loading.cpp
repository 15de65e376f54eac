// Loading the open document into the editor and keeping it in step with what synchronisation writes underneath:
// each update is applied to the state current when it is handled, so an edit shown meanwhile stays.

#include <exception>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/bloc/template_format_instances_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_loading_events.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {
namespace {

namespace async = platform::async;

const CellElement* loadingCellOf(const TemplateElementPtr& element) {
  if (!element || element->kind() != ElementKind::cell) return nullptr;
  return static_cast<const CellElement*>(element.get());
}

const TableElement* loadingTableOf(const TemplateElementPtr& element) {
  if (!element || element->kind() != ElementKind::table) return nullptr;
  return static_cast<const TableElement*>(element.get());
}

const char* coordinateTypeOf(const FreeDocument& document) {
  return document.artifactType == FreeDocumentArtifactType::instance ? kFreeInstanceArtifactType
                                                                     : kFreeTemplateArtifactType;
}

DocManagerUpdatedElement updateKindOf(DocManagerFeatures feature) {
  switch (feature) {
    case DocManagerFeatures::containers: return DocManagerUpdatedElement::containers;
    case DocManagerFeatures::docElements: return DocManagerUpdatedElement::docElements;
    case DocManagerFeatures::dmDataSources: return DocManagerUpdatedElement::dmDataSources;
    case DocManagerFeatures::templates: break;
  }
  return DocManagerUpdatedElement::templates;
}

}  // namespace

FormatBlocModel modelOfLoadedDocument(const FreeDocumentTemplate& bundle) {
  OrderedMap<ElementContainer> containers;
  for (const auto& [id, container] : bundle.containers) containers.put(id, container);
  if (!containers.contains(bundle.rootContainer.id)) containers.put(bundle.rootContainer.id, bundle.rootContainer);
  OpenDataViews views;
  for (const auto& [id, view] : bundle.dataViewsByDMDataViewId) views.put(id, view);
  return FormatBlocModel::withMigration(bundle.cellElements, std::move(containers), std::move(views),
                                        bundle.rootContainer.childObjects, bundle.rootContainer.id,
                                        bundle.templateDocument, bundle.templateElements);
}

void closeDataViewsOf(const std::map<Tsid, persistence::data_sources::DataViewPtr>& views) {
  for (const auto& [id, view] : views)
    if (view) view->close();
}

void TemplateFormatBloc::closeShownDataViews(const char* noModelText) {
  if (!state().isEditing()) {
    logger_.fine(noModelText);
    return;
  }
  for (const auto& view : state().model().dataViewsByDMDataViewId.values()) {
    try {
      if (view) view->close();
    } catch (const std::exception& e) {
      logger_.warning("Could not close a data view", e.what());
    }
  }
}

async::Future<FormatBlocModel> TemplateFormatBloc::modelWithCoordinate(FreeDocumentTemplate bundle) {
  // Nothing else holds the rows of an instance's bound page cells: without them their writes find no row.
  pageRows_ = bundle.pageRows;
  FormatBlocModel model = modelOfLoadedDocument(bundle);
  model.documentArtifactCoordinateId =
      co_await service().getCoordinateIdByArtifactId(model.templateDocument.id, coordinateTypeOf(model.templateDocument));
  co_return model;
}

void TemplateFormatBloc::registerLoadingHandlers() {
  // Latest only: a second opening replaces a load still running.
  on<TemplateFormatInitialize>(
      [this](const TemplateFormatInitialize& e, TemplateFormatEmitter& emit) { return onTemplateFormatInitialize(e, emit); },
      platform::bloc::Transformer::restartable);
  // The service reads a document's record again only for the coordinates its listeners were opened for.
  on<ActivateTemplateMetadataAutomaticUIUpdates>(
      [this](const ActivateTemplateMetadataAutomaticUIUpdates&, TemplateFormatEmitter& emit) {
        return followDocument(emit, DocManagerFeatures::templates, state().isEditing() ? state().sharedModel() : nullptr,
                              "Document coordinate not found for template sync");
      });
  on<ActivateContainersAutomaticUIUpdates>([this](const ActivateContainersAutomaticUIUpdates& e, TemplateFormatEmitter& emit) {
    return followDocument(emit, DocManagerFeatures::containers, e.model, "Document coordinate not found for container sync");
  });
  on<ActivateElementsAutomaticUIUpdates>([this](const ActivateElementsAutomaticUIUpdates& e, TemplateFormatEmitter& emit) {
    return followDocument(emit, DocManagerFeatures::docElements, e.model, "Document coordinate not found for element sync");
  });
  on<ActivateDataSourcesAutomaticUIUpdates>(
      [this](const ActivateDataSourcesAutomaticUIUpdates& e, TemplateFormatEmitter& emit) {
        return followDocument(emit, DocManagerFeatures::dmDataSources, e.model,
                              "Document coordinate not found for data source sync");
      });
  onSync<TemplateMetadataSync>([this](const TemplateMetadataSync& e, TemplateFormatEmitter& emit) {
    emit(handleTemplateMetadataSync(e.event, state()));
  });
  onSync<ContainerSync>([this](const ContainerSync& e, TemplateFormatEmitter& emit) {
    try {
      onContainerSync(e.event, emit);
    } catch (const std::exception&) {
      logger_.severe("Error handling container sync: " + platform::logging::errorText(std::current_exception()));
    }
  });
  onSync<ElementSync>([this](const ElementSync& e, TemplateFormatEmitter& emit) {
    try {
      onElementSync(e.event, emit);
    } catch (const std::exception&) {
      logger_.severe("Error handling element sync: " + platform::logging::errorText(std::current_exception()));
    }
  });
  onSync<DataSourceSync>([this](const DataSourceSync& e, TemplateFormatEmitter& emit) {
    try {
      onDataSourceSync(e.event, emit);
    } catch (const std::exception&) {
      logger_.severe("Error handling data source sync: " + platform::logging::errorText(std::current_exception()));
    }
  });
}

// A right given or taken while the document is open: the editor offers what the user may now do, without
// reopening it.
async::Future<void> TemplateFormatBloc::onRightsChanged(TemplateFormatEmitter emit) {
  if (!context_.permitted || !state().isEditing()) co_return;
  const bool mayEdit = co_await context_.permitted(pid_, persistence::ArtifactPermissionType::edit);
  if (emit.isDone() || !state().isEditing() || readOnly_ == !mayEdit) co_return;
  readOnly_ = !mayEdit;
  logger_.info(std::string(mayEdit ? "The user may now edit " : "The user may no longer edit ") + pid_.toDecimal());
  emit(state().copyWith({.rightsRevision = ++rightsRevision_}));
}

async::Future<void> TemplateFormatBloc::onTemplateFormatInitialize(TemplateFormatInitialize event,
                                                                  TemplateFormatEmitter emit) {
  closeShownDataViews("No model to close DataViews for on initialization");
  emit(TemplateFormatState::loading());
  std::exception_ptr failure;
  try {
    if (context_.permitted) {
      const bool mayView = co_await context_.permitted(pid_, persistence::ArtifactPermissionType::view);
      if (emit.isDone()) co_return;
      if (!mayView) {
        logger_.warning("Opening refused without the view permission: " + pid_.toDecimal());
        emit(TemplateFormatState::error(std::make_shared<const DocumentNotViewable>()));
        co_return;
      }
      const bool mayEdit = co_await context_.permitted(pid_, persistence::ArtifactPermissionType::edit);
      if (emit.isDone()) co_return;
      readOnly_ = !mayEdit;
    }
    FreeDocumentTemplate bundle = co_await service().getTemplateById(pid_);
    if (emit.isDone()) {
      closeDataViewsOf(bundle.dataViewsByDMDataViewId);
      co_return;
    }
    clearHistoryAndCountUnreachableFormulaArtifacts();
    const FreeDocument document = bundle.templateDocument;
    const bool instance = document.artifactType == FreeDocumentArtifactType::instance;
    std::shared_ptr<const FormatBlocModel> model;
    if (instance) {
      model = std::make_shared<const FormatBlocModel>(co_await modelWithCoordinate(std::move(bundle)));
      if (emit.isDone()) co_return;
      auto source = co_await service().getSourceTemplateIdFromInstance(document.id);
      emit(TemplateFormatState::presentation(model, InstanceNames{{document.id, document.name.value_or("")}}, source));
    } else if (event.instantiate) {
      model = std::make_shared<const FormatBlocModel>(modelOfLoadedDocument(bundle));
      emit(TemplateFormatState::presentation(model, {}, document.id));
      add<Instantiate>(event.sourceTriggerCoordinateId, event.metadata);
    } else {
      model = std::make_shared<const FormatBlocModel>(co_await modelWithCoordinate(std::move(bundle)));
      emit(TemplateFormatState::formatting(model));
    }
    if (emit.isDone()) co_return;
    add<ActivateTemplateMetadataAutomaticUIUpdates>();
    add<ActivateContainersAutomaticUIUpdates>(model);
    add<ActivateElementsAutomaticUIUpdates>(model);
    if (!instance && !event.instantiate) add<ActivateDataSourcesAutomaticUIUpdates>(model);
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (!failure || emit.isDone()) co_return;
  logger_.severe("Unexpected error while initializing template", platform::logging::errorText(failure));
  emitBasedOnDocManagerException(failure, emit);
  // Nothing to show the document in: the loading screen would stay for ever.
  if (!emit.isDone() && !state().isError() && !state().isEditing())
    emit(TemplateFormatState::error(std::make_shared<const ErrorLoadingFile>()));
}

async::Future<void> TemplateFormatBloc::followDocument(TemplateFormatEmitter emit, DocManagerFeatures feature,
                                                       std::shared_ptr<const FormatBlocModel> model,
                                                       const char* missingText) {
  if (!model) co_return;
  const FreeDocument& document = model->templateDocument;
  auto coordinate = co_await service().getCoordinateIdByArtifactId(document.id, coordinateTypeOf(document));
  // The editor may be gone: nothing of it is touched once its handling ended.
  if (emit.isDone()) co_return;
  if (!coordinate) {
    logger_.severe(missingText);
    co_return;
  }
  stopFollowing(feature);
  FreeDocumentServicePrivate::ArtifactCoordinateIds ids{{updateKindOf(feature), {*coordinate}}};
  service().initSynchronizationEventListenersForFeature(feature, ids);
  followed_.emplace(feature, service().getFeatureStream(feature).listen([this, feature](DocManagerSynchronizationUpdateEvent u) {
    if (isClosed()) return;
    switch (feature) {
      case DocManagerFeatures::containers: add<ContainerSync>(std::move(u)); break;
      case DocManagerFeatures::docElements: add<ElementSync>(std::move(u)); break;
      case DocManagerFeatures::dmDataSources: add<DataSourceSync>(std::move(u)); break;
      case DocManagerFeatures::templates: add<TemplateMetadataSync>(std::move(u)); break;
    }
  }));
}

void TemplateFormatBloc::stopFollowing(std::optional<DocManagerFeatures> only) {
  for (auto it = followed_.begin(); it != followed_.end();) {
    if (only && it->first != *only) {
      ++it;
      continue;
    }
    try {
      it->second.cancel().ignore();
      if (context_.service) context_.service->closeSynchronizationEventListenersForFeature(it->first);
    } catch (const std::exception& e) {
      logger_.warning("Could not stop following a feature", e.what());
    }
    it = followed_.erase(it);
  }
}

TemplateFormatState TemplateFormatBloc::handleTemplateMetadataSync(const DocManagerSynchronizationUpdateEvent& update,
                                                                   const TemplateFormatState& state) {
  // The document shown, which after a move between template and instances is no longer the one opened.
  const Tsid shown = state.isEditing() ? state.model().templateDocument.id : pid_;
  if (update.removedTemplateIds.contains(shown)) {
    logger_.info("Current document was deleted, showing error screen");
    return TemplateFormatState::error(std::make_shared<const DocumentDeletedException>());
  }
  auto found = update.templates.find(shown);
  if (found == update.templates.end() || !state.isEditing()) return state;
  auto model = state.model().copyWith({.templateDocument = found->second}).rebuildPages();
  return state.copyWith({.model = std::make_shared<const FormatBlocModel>(std::move(model))});
}

void TemplateFormatBloc::onContainerSync(const DocManagerSynchronizationUpdateEvent& update,
                                         TemplateFormatEmitter& emit) {
  if (!update.container) {
    logger_.warning("No container was synchronized");
    return;
  }
  if (!state().isEditing() || !state().model().getContainerById(update.container->id)) {
    logger_.warning("Container not presented in this model");
    return;
  }
  auto model = state().model().replaceContainer(*update.container);
  evaluator_->onExternalDataChanged();
  emit(state().copyWith({.model = std::make_shared<const FormatBlocModel>(std::move(model))}));
}

void TemplateFormatBloc::onElementSync(const DocManagerSynchronizationUpdateEvent& update,
                                       TemplateFormatEmitter& emit) {
  if (!state().isEditing()) return;
  const FormatBlocModel& held = state().model();
  FormatBlocModel model = held;
  for (Tsid id : update.removedElementIds) {
    TemplateElementPtr element;
    if (const auto* top = held.topLevelElements.find(id)) element = top->ptr;
    else if (const auto* nested = held.nestedOrHiddenElements.find(id)) element = nested->get();
    if (!element) continue;
    model = model.deleteTemplateElementsGivingContainerIds({{element->containerId, {id}}});
    logger_.info("Deleted element " + id.toDecimal() + " from sync");
  }

  TopLevelElements topUpdates;
  NestedElements nestedUpdates;
  for (const auto& element : update.elements) {
    if (!element) continue;
    const Tsid id = element->id;
    const CellElement* cell = loadingCellOf(element);
    if (const auto* nested = held.nestedOrHiddenElements.find(id); cell && nested) {
      auto sharedCell = std::static_pointer_cast<const CellElement>(element);
      if (*nested->get() == *cell) {
        logger_.info("Skipping sync for cell " + id.toDecimal() + " - no changes");
      } else if (!cell->parentCellId) {
        const TableElement* owner = nullptr;
        for (const auto& top : held.topLevelElements.values()) {
          const TableElement* table = loadingTableOf(top.ptr);
          if (table && (table->cellMap.contains(id) || table->headersMap.contains(id))) {
            owner = table;
            break;
          }
        }
        if (!owner) {
          topUpdates.put(id, Shared<TemplateElement>(element));
        } else {
          TableElement copy = *owner;
          if (copy.cellMap.contains(id)) copy.cellMap.put(id, Shared<CellElement>(sharedCell));
          else copy.headersMap.put(id, Shared<CellElement>(sharedCell));
          topUpdates.put(owner->id, Shared<TemplateElement>(std::make_shared<const TableElement>(std::move(copy))));
          nestedUpdates.put(id, Shared<CellElement>(sharedCell));
          logger_.info("Updated cell " + id.toDecimal() + " in table " + owner->id.toDecimal() + " from sync");
        }
      } else {
        nestedUpdates.put(id, Shared<CellElement>(sharedCell));
        logger_.info("Updated grouped cell " + id.toDecimal() + " from sync");
      }
      continue;
    }
    if (const auto* top = held.topLevelElements.find(id)) {
      const TableElement* heldTable = loadingTableOf(top->ptr);
      const TableElement* newTable = loadingTableOf(element);
      if (heldTable && newTable && heldTable->isDataEqual(*newTable)) {
        logger_.info("Skipping sync for table " + id.toDecimal() + " - no data changes");
        continue;
      }
      if (*top->ptr == *element) {
        logger_.info("Skipping sync for element " + id.toDecimal() + " - no changes");
        continue;
      }
    } else if (!held.getContainerById(element->containerId)) {
      // The streams do not tell documents apart for changes that came through the backend.
      continue;
    }
    topUpdates.put(id, Shared<TemplateElement>(element));
  }
  if (!topUpdates.empty()) {
    model = model.addOrReplaceExistingTemplateElements(topUpdates);
    logger_.info("Updated " + std::to_string(topUpdates.size()) + " elements from sync");
  }
  if (!nestedUpdates.empty()) {
    model = model.addOrReplaceExistingCellElements(nestedUpdates);
    logger_.info("Updated " + std::to_string(nestedUpdates.size()) + " nested cells from sync");
  }
  if (!topUpdates.empty() || !nestedUpdates.empty()) evaluator_->onExternalDataChanged();
  emit(state().copyWith({.model = std::make_shared<const FormatBlocModel>(std::move(model))}));
}

void TemplateFormatBloc::onDataSourceSync(const DocManagerSynchronizationUpdateEvent& update,
                                          TemplateFormatEmitter& emit) {
  if (!state().isEditing()) return;
  const FormatBlocModel& held = state().model();
  auto found = update.dmDataSourcesByDocumentId.find(held.templateDocument.id);
  if (found == update.dmDataSourcesByDocumentId.end()) return;
  FreeDocument document = held.templateDocument;
  document.dmDataSources = found->second;
  logger_.info("Updated " + std::to_string(found->second.size()) + " data sources from sync");
  auto model = held.copyWith({.templateDocument = std::move(document)});
  evaluator_->onExternalDataChanged();
  emit(state().copyWith({.model = std::make_shared<const FormatBlocModel>(std::move(model))}));
}

}  // namespace veltra::document_manager
