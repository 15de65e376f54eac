// Moving between a template and its instances, making, placing and naming instances, and duplicating the
// template. Each move loads the document it goes to before it lets go of the one shown, so a failed load leaves
// the shown document as it was.

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "veltra/core/shared/interfaces/current_route_entry.h"
#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/bloc/template_format_instances_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_loading_events.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {
namespace {

namespace async = platform::async;

bool instancesPortuguese(const std::optional<core::Locale>& locale) {
  return locale && lookupDocumentManagerLocalizations(*locale)->localeName == "pt";
}

OrderedMap<ElementContainer> instancesContainersOf(const std::map<Tsid, ElementContainer>& containers) {
  OrderedMap<ElementContainer> out;
  for (const auto& [id, container] : containers) out.put(id, container);
  return out;
}

TemplateFormatState::EditingArgs viewSettingsOf(const TemplateFormatState& state) {
  TemplateFormatState::EditingArgs args;
  args.gridEnabled = state.gridEnabled();
  args.gridSpacing = state.gridSpacing();
  args.guidelinesEnabled = state.guidelinesEnabled();
  return args;
}

// Why a place refused the new instance, shown as given.
class PlacementRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace

void TemplateFormatBloc::showDocumentFailure(std::exception_ptr failure, const TemplateFormatEmitter& emit) {
  try {
    std::rethrow_exception(failure);
  } catch (const DMSnackBarException&) {
  } catch (const DMErrorScreenException&) {
  } catch (...) {
    // The module's other errors (a refused permission) carry no screen or message of their own.
    if (!emit.isDone()) emit(stateWithSnackbarMessage(state(), std::nullopt, locale()));
    return;
  }
  emitBasedOnDocManagerException(failure, emit);
}

void TemplateFormatBloc::registerInstancesHandlers() {
  // A second click while a move or a new instance is under way would make a second instance: it is dropped.
  on<ToggleMode>([this](const ToggleMode&, TemplateFormatEmitter& emit) { return onToggleMode(emit); },
                 platform::bloc::Transformer::droppable);
  on<ChangeInstance>([this](const ChangeInstance& e, TemplateFormatEmitter& emit) {
    return onChangeInstance(e.instanceId, emit);
  });
  on<UpdateInstanceName>([this](const UpdateInstanceName& e, TemplateFormatEmitter& emit) {
    return onUpdateInstanceName(e.newName, emit);
  });
  on<Instantiate>([this](const Instantiate& e, TemplateFormatEmitter& emit) { return onInstantiate(e, emit); },
                  platform::bloc::Transformer::droppable);
  on<CloneTemplate>([this](const CloneTemplate&, TemplateFormatEmitter& emit) { return onCloneTemplate(emit); });
  // A name typed in the header of the instance this editor shows is that instance's new name.
  subscriptions_.push_back(context_.documentService->documentNameUpdates().listen([this](DocumentNameRequest r) {
    if (isClosed() || !state().isEditing() || state().model().templateDocument.id != r.documentId) return;
    add<UpdateInstanceName>(std::move(r.name));
  }));
}

async::Future<void> TemplateFormatBloc::letGoOfShown(TemplateFormatEmitter emit, std::shared_ptr<const FormatBlocModel> shown) {
  for (const auto& view : shown->dataViewsByDMDataViewId.values()) {
    try {
      if (view) view->close();
    } catch (const std::exception& e) {
      instancesLogger_.warning("Could not close a data view", e.what());
    }
  }
  clearHistoryAndCountUnreachableFormulaArtifacts();
  // The marked DM data views were kept only for an undo; with the history gone nothing can bring them back, and the
  // next document's model no longer lists them, so they go on every move, not only on a toggle.
  std::map<Tsid, persistence::data_sources::DataViewPtr> views;
  for (Tsid id : shown->dataViewsByDMDataViewId.keys()) views[id] = *shown->dataViewsByDMDataViewId.find(id);
  std::map<Tsid, DMDataSource> sources;
  for (Tsid id : shown->templateDocument.dmDataSources.keys()) sources[id] = *shown->templateDocument.dmDataSources.find(id);
  std::optional<FreeDocumentServicePrivate::DataSourcesByDMDataSourceId> cache;
  for (const auto& dataView : shown->dmDataViewsToDelete.values()) {
    cache = co_await service().deleteDMDataViewAndSoftDeleteDataView(views, sources, dataView, cache);
    if (emit.isDone()) co_return;
  }
}

void TemplateFormatBloc::showDocument(const std::shared_ptr<const FormatBlocModel>& model) {
  context_.documentService->requestDocumentUpdate(key_, model->templateDocument);
  stopFollowing();
  add<ActivateTemplateMetadataAutomaticUIUpdates>();
  add<ActivateContainersAutomaticUIUpdates>(model);
  add<ActivateElementsAutomaticUIUpdates>(model);
  if (model->templateDocument.artifactType != FreeDocumentArtifactType::instance)
    add<ActivateDataSourcesAutomaticUIUpdates>(model);
}

async::Future<std::shared_ptr<const FormatBlocModel>> TemplateFormatBloc::loadToShow(TemplateFormatEmitter emit, Tsid id,
                                                                                     const char* notFound) {
  std::exception_ptr failure;
  try {
    FreeDocumentTemplate bundle = co_await service().getTemplateById(id);
    if (emit.isDone()) {
      closeDataViewsOf(bundle.dataViewsByDMDataViewId);
      co_return nullptr;
    }
    co_return std::make_shared<const FormatBlocModel>(co_await modelWithCoordinate(std::move(bundle)));
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (emit.isDone()) co_return nullptr;
  instancesLogger_.severe(notFound, platform::logging::errorText(failure));
  emit(stateWithSnackbarMessage(state(), std::nullopt, locale()));
  co_return nullptr;
}

async::Future<void> TemplateFormatBloc::onToggleMode(TemplateFormatEmitter emit) {
  instancesLogger_.info("init: ToggleMode");
  if (state().kind() == TemplateFormatKind::initial) {
    instancesLogger_.warning("Toggle Mode called in initial state");
    co_return;
  }
  if (!state().isEditing()) co_return;
  const TemplateFormatState shown = state();
  const FreeDocument& document = shown.model().templateDocument;
  bool creatingFirst = false;
  std::exception_ptr failure;
  try {
    std::shared_ptr<const FormatBlocModel> model;
    if (shown.isFormatting()) {
      InstanceNames instances;
      for (const auto& i : co_await service().getInstancesMetadata(document)) instances.emplace(i.id, i.name);
      if (emit.isDone()) co_return;
      if (instances.empty()) {
        creatingFirst = true;
        const ElementContainer* root = shown.model().getContainerById(document.rootContainerId);
        if (!root) throw std::logic_error("ToggleMode: the template has no root container");
        FreeDocumentTemplate made = co_await service().instantiateTemplate(shown.model().containers, *root, document);
        if (emit.isDone()) {
          closeDataViewsOf(made.dataViewsByDMDataViewId);
          co_return;
        }
        instances.emplace(made.templateDocument.id, made.templateDocument.name.value_or(""));
        model = std::make_shared<const FormatBlocModel>(co_await modelWithCoordinate(std::move(made)));
      } else {
        model = co_await loadToShow(emit, instances.begin()->first, "No instance found");
      }
      if (!model || emit.isDone()) co_return;
      co_await letGoOfShown(emit, shown.sharedModel());
      if (emit.isDone()) co_return;
      emit(TemplateFormatState::presentation(model, std::move(instances), document.id, viewSettingsOf(shown)));
    } else {
      if (!shown.sourceTemplateId()) {
        instancesLogger_.warning("Toggle mode: sourceTemplateId is null");
        co_return;
      }
      model = co_await loadToShow(emit, *shown.sourceTemplateId(), "No template found");
      if (!model || emit.isDone()) co_return;
      co_await letGoOfShown(emit, shown.sharedModel());
      if (emit.isDone()) co_return;
      emit(TemplateFormatState::formatting(model, viewSettingsOf(shown)));
    }
    showDocument(model);
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (!failure || emit.isDone()) co_return;
  try {
    std::rethrow_exception(failure);
  } catch (const DocumentManagerException&) {
    instancesLogger_.severe("Error in ToggleMode ", platform::logging::errorText(failure));
    showDocumentFailure(failure, emit);
  } catch (...) {
    instancesLogger_.severe("Error in ToggleMode", platform::logging::errorText(failure));
    if (creatingFirst) emit(TemplateFormatState::error(std::make_shared<const ErrorCreatingInstance>()));
    else emit(stateWithSnackbarMessage(state(), std::nullopt, locale()));
  }
}

async::Future<void> TemplateFormatBloc::onChangeInstance(Tsid instanceId, TemplateFormatEmitter emit) {
  instancesLogger_.info("init: ChangeInstance");
  if (!state().isPresentation()) {
    instancesLogger_.warning("ChangeInstance in different mode from Template Presentation");
    co_return;
  }
  if (state().model().templateDocument.id == instanceId) {
    instancesLogger_.warning("Already in the desired instance");
    co_return;
  }
  const TemplateFormatState shown = state();
  std::exception_ptr failure;
  try {
    auto model = co_await loadToShow(emit, instanceId, "No instance found");
    if (!model || emit.isDone()) co_return;
    co_await letGoOfShown(emit, shown.sharedModel());
    if (emit.isDone()) co_return;
    // Whatever another handler showed meanwhile, the loaded instance replaces it.
    emit((state().isPresentation() ? state() : shown).copyWith({.model = model}));
    showDocument(model);
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (!failure || emit.isDone()) co_return;
  try {
    std::rethrow_exception(failure);
  } catch (const DocumentManagerException&) {
    instancesLogger_.warning("Error in ChangeInstance", platform::logging::errorText(failure));
    showDocumentFailure(failure, emit);
  } catch (...) {
    instancesLogger_.severe("Error in ChangeInstance: " + platform::logging::errorText(failure));
    emit(stateWithSnackbarMessage(state(), std::nullopt, locale()));
  }
}

async::Future<void> TemplateFormatBloc::onUpdateInstanceName(std::string name, TemplateFormatEmitter emit) {
  if (!state().isPresentation()) {
    instancesLogger_.warning("UpdateInstanceName called in different mode from Template Presentation");
    co_return;
  }
  const Tsid documentId = state().model().templateDocument.id;
  std::exception_ptr failure;
  try {
    const bool saved = co_await service().updateTemplateInfo(documentId, name);
    if (emit.isDone()) co_return;
    if (!saved) {
      instancesLogger_.severe("Failed to update instance name");
      emit(stateWithSnackbarMessage(state(), std::nullopt, locale()));
      co_return;
    }
    // Shown on the state current now, if it still shows that instance.
    if (!state().isPresentation() || state().model().templateDocument.id != documentId) co_return;
    auto model = state().model().copyWith({.templateDocument = state().model().templateDocument.updateName(name)});
    auto instances = std::make_shared<InstanceNames>(state().instances());
    (*instances)[documentId] = name;
    emit(state().copyWith({.model = std::make_shared<const FormatBlocModel>(std::move(model)), .instances = instances}));
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (!failure || emit.isDone()) co_return;
  instancesLogger_.severe("Error in UpdateInstanceName", platform::logging::errorText(failure));
  try {
    std::rethrow_exception(failure);
  } catch (const DocumentManagerException&) {
    showDocumentFailure(failure, emit);
  } catch (...) {
    emit(stateWithSnackbarMessage(state(), std::nullopt, locale()));
  }
}

async::Future<void> TemplateFormatBloc::placeInstance(Tsid trigger, Tsid created,
                                                      std::optional<core::MetadataMap> metadata) {
  auto place = co_await service().getCoordinateByArtifactCoordinateId(trigger);
  if (!place)
    throw std::runtime_error("Could not find instantiation source trigger coordinate id (" + trigger.toDecimal() + ")");
  // Only where the user may change the place.
  std::vector<Tsid> asked{trigger};
  const auto held = co_await service().dependencies().permissions(std::move(asked));
  const auto found = held.find(trigger);
  if (found == held.end() || !found->second.contains(persistence::ArtifactPermissionType::edit))
    throw std::runtime_error("No edit permission on the place " + trigger.toDecimal());
  if (!context_.locator) throw std::logic_error("No service locator to find the place in");
  const std::string name =
      core::LocationThatSupportsActionsForRelatedArtifacts::getLocatorInstanceName(place->module, place->moduleArtifactType);
  if (!context_.locator->isRegistered<core::LocationThatSupportsActionsForRelatedArtifacts>(name))
    throw std::runtime_error("No place handler " + name);
  auto location = context_.locator->get<core::LocationThatSupportsActionsForRelatedArtifacts>(name);
  std::string action = "open";
  co_await location->onCreateRelatedArtifact(std::move(metadata), std::move(action), created, place->id);
}

async::Future<void> TemplateFormatBloc::onInstantiate(Instantiate event, TemplateFormatEmitter emit) {
  instancesLogger_.info("init: Instantiate");
  if (!state().isPresentation()) {
    instancesLogger_.warning("Instantiate called in different mode from Template Presentation");
    co_return;
  }
  const TemplateFormatState shown = state();
  emit(TemplateFormatState::loading());
  // A stop after the loading screen goes back to what was shown, with a message.
  auto backToShown = [this, shown, emit](std::optional<std::string> text) {
    if (!emit.isDone()) emit(stateWithSnackbarMessage(shown, text, locale()));
  };
  if (!shown.sourceTemplateId()) {
    instancesLogger_.warning("Instantiate: sourceTemplateId is null");
    backToShown(std::nullopt);
    co_return;
  }
  std::exception_ptr failure;
  try {
    std::optional<FreeDocumentTemplate> source;
    try {
      source = co_await service().getTemplateById(*shown.sourceTemplateId());
    } catch (const std::exception&) {
      if (emit.isDone()) co_return;
      instancesLogger_.warning("No template found", platform::logging::errorText(std::current_exception()));
    }
    if (emit.isDone()) co_return;
    if (!source) {
      backToShown(std::nullopt);
      co_return;
    }
    closeDataViewsOf(source->dataViewsByDMDataViewId);
    FreeDocumentTemplate made = co_await service().instantiateTemplate(
        instancesContainersOf(source->containers), source->rootContainer, source->templateDocument);
    closeDataViewsOf(made.dataViewsByDMDataViewId);
    if (emit.isDone()) co_return;
    const Tsid createdId = made.templateDocument.id;
    const std::string createdName = made.templateDocument.name.value_or("");
    auto coordinate = co_await service().getCoordinateIdByArtifactId(createdId, kFreeInstanceArtifactType);
    if (emit.isDone()) co_return;
    if (!coordinate) {
      instancesLogger_.severe("No coordinate Id found for the created instance.");
      backToShown(std::nullopt);
      co_return;
    }
    // The route reads the coordinate in its 13-character text, as the form's instances name it.
    if (context_.locator && context_.locator->isRegistered<core::CurrentRouteEntryOverride>())
      context_.locator->get<core::CurrentRouteEntryOverride>()->overrideCurrentEntry("/setup/view-instance/" +
                                                                                    coordinate->toString());

    std::optional<SnackbarMessage> placement;
    if (event.sourceTriggerCoordinateId) {
      const Tsid trigger = *event.sourceTriggerCoordinateId;
      std::exception_ptr refused;
      try {
        co_await placeInstance(trigger, *coordinate, event.metadata);
      } catch (const std::exception&) {
        refused = std::current_exception();
      }
      if (emit.isDone()) co_return;
      bool named = false;
      if (refused) {
        try {
          std::rethrow_exception(refused);
        } catch (const core::ActionException& e) {
          instancesLogger_.severe(std::string("Could not add instance to location: ") + e.what());
          placement = SnackbarMessage::now(e.what());
        } catch (...) {
          instancesLogger_.severe("Could not add instance to location (" + platform::logging::errorText(refused) + ")");
          named = true;
        }
      }
      if (named) {
        std::string text = instancesPortuguese(locale())
                               ? "Ocorreu um erro a adicionar o documento à localização pretendida."
                               : "An error occurred adding the document to the intended location.";
        try {
          std::vector<Tsid> ids{trigger};
          auto names = co_await service().getArtifactMetadataByArtifactCoordinateIds(std::move(ids));
          if (auto n = names.find(trigger); n != names.end() && !n->second.name().empty())
            text += " (" + n->second.name() + ")";
        } catch (const std::exception& e) {
          instancesLogger_.warning("Could not read the place's name", e.what());
        }
        placement = SnackbarMessage::now(text);
      }
    }
    if (emit.isDone()) co_return;

    std::shared_ptr<const FormatBlocModel> model;
    try {
      FreeDocumentTemplate reloaded = co_await service().getTemplateById(createdId);
      if (emit.isDone()) {
        closeDataViewsOf(reloaded.dataViewsByDMDataViewId);
        co_return;
      }
      model = std::make_shared<const FormatBlocModel>(co_await modelWithCoordinate(std::move(reloaded)));
    } catch (const std::exception&) {
      if (emit.isDone()) co_return;
      instancesLogger_.severe("Could not reload instance data after instantiation",
                              platform::logging::errorText(std::current_exception()));
    }
    if (emit.isDone()) co_return;
    if (!model) {
      backToShown("Could not reload instance data after instantiation");
      co_return;
    }
    // The entries of the instance shown so far would act on its rows, not on the new one's.
    co_await letGoOfShown(emit, shown.sharedModel());
    if (emit.isDone()) co_return;
    auto instances = std::make_shared<InstanceNames>(shown.instances());
    (*instances)[createdId] = createdName;
    TemplateFormatState next = shown.copyWith({.model = model, .instances = instances});
    if (placement) next = next.copyWith({.snackbarMessage = placement});
    emit(next);
    showDocument(model);
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (!failure || emit.isDone()) co_return;
  instancesLogger_.severe("Error in Instantiate", platform::logging::errorText(failure));
  try {
    std::rethrow_exception(failure);
  } catch (const DocumentManagerException&) {
    showDocumentFailure(failure, emit);
    // A message the loading screen cannot carry goes with the document shown before.
    if (!emit.isDone() && state().kind() == TemplateFormatKind::loading) backToShown(std::nullopt);
  } catch (...) {
    emit(TemplateFormatState::error(std::make_shared<const ErrorCreatingInstance>()));
  }
}

async::Future<void> TemplateFormatBloc::onCloneTemplate(TemplateFormatEmitter emit) {
  instancesLogger_.info("init: CloneTemplate");
  if (!state().isFormatting()) {
    instancesLogger_.warning("CloneTemplate called outside TemplateFormatting state");
    co_return;
  }
  const FormatBlocModel model = state().model();
  std::exception_ptr failure;
  try {
    const ElementContainer* root = nullptr;
    for (const auto& c : model.containers.values()) {
      if (c.id == model.templateDocument.rootContainerId) {
        root = &c;
        break;
      }
    }
    if (!root) throw std::logic_error("CloneTemplate: the template has no root container");
    co_await service().cloneTemplate(model.containers, *root, model.templateDocument);
    if (emit.isDone()) co_return;
    emit(state().copyWith({.snackbarMessage = SnackbarMessage::now(instancesPortuguese(locale())
                                                                       ? "Modelo duplicado com sucesso"
                                                                       : "Template duplicated successfully",
                                                                   core::SnackBarType::success)}));
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  if (!failure || emit.isDone()) co_return;
  instancesLogger_.severe("Error in CloneTemplate", platform::logging::errorText(failure));
  try {
    std::rethrow_exception(failure);
  } catch (const DocumentManagerException&) {
    showDocumentFailure(failure, emit);
  } catch (...) {
    emit(stateWithSnackbarMessage(state(), std::nullopt, locale()));
  }
}

}  // namespace veltra::document_manager
