#include "annotate_video_cut/bloc/annotate_video_cut_bloc.h"

#include <glib.h>

#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/playback_controller/analysis_playback_controller.h"
#include "veltra/match_analysis/utils.h"

namespace veltra::match_analysis::annotate {

namespace {
using K = AnnotateVideoCutStateKind;
using T = persistence::AnnotationType;
using platform::bloc::Transformer;
}  // namespace

std::string AnnotateVideoCutTexts::automaticNameBase(persistence::AnnotationType type) const {
  switch (type) {
    case T::arrow: return pick("Arrow", "Seta");
    case T::lightBeam: return pick("Light beam", "Feixe de luz");
    case T::ring: return pick("Ring", "Anel");
    case T::quadrilateral: return pick("Quadrilateral", "Quadrilátero");
    case T::circle: return pick("Circle", "Círculo");
    case T::polygon: return pick("Polygon", "Polígono");
    case T::triangle: return pick("Triangle", "Triângulo");
    case T::pause: return pick("Pause", "Pausa");
    case T::connector: return pick("Connector", "Conector");
    case T::id: return "id";
    case T::text: return pick("Text", "Texto");
    case T::freeHand: return pick("Free hand", "Desenho livre");
    case T::boundingBoxWithId: return "id";
    case T::fieldOfView: return pick("Field of view", "Campo de visão");
  }
  return "";
}

std::string AnnotateVideoCutTexts::message(AnnotateVideoCutStateKind kind, const std::string& name) const {
  const std::string operation = pick("Unable to complete operation on annotation. Please try again.",
                                     "Não foi possível concluir a operação sobre a anotação. Por favor tente novamente.");
  const std::string groupDeleted =
      pick("The annotation group was deleted because all annotations were disassociated.",
           "O grupo de anotações foi eliminado porque todas as anotações foram desassociadas.");
  switch (kind) {
    case K::UnableToProcessLocalTracking:
      return pick("Unable to process local tracking", "Não foi possível processar o rastreio local");
    case K::UnableToAssignPlayerToAnnotation:
      return pick("Unable to assign player to annotation", "Não foi possível associar o jogador à anotação");
    case K::UnableToAddPauseAnnotation:
      return pick("Unable to add pause annotation", "Não foi possível adicionar a anotação de pausa");
    case K::UnableToDisassociatedAnnotationsFromTheGroup:
      return pick("Unable to disassociate annotations from group.", "Não foi possível desassociar as anotações do grupo.");
    case K::UnableToAssociatedAnnotationsToGroup:
      return pick("Unable to associate annotations to group.", "Não foi possível associar as anotações ao grupo.");
    case K::UnableToGroupAnnotations:
      return pick("Unable to group annotations", "Não foi possível agrupar as anotações");
    case K::UnableToRenameElement:
      return pick("Unable to rename element", "Não foi possível renomear o elemento");
    case K::UnableToDuplicateAnnotation:
    case K::UnableToRemoveAnnotation:
    case K::UnableToUpdateAnnotation:
    case K::UnableToAddAnnotation:
      return operation;
    case K::PauseAlreadyHere:
      return pick("There's already a pause at this moment", "Já existe uma pausa neste momento");
    case K::UnableToSaveVideoCutChanges:
      return pick("Unable to save the changes to the cut. Please try again.",
                  "Não foi possível guardar as alterações do corte. Por favor tente novamente.");
    case K::InvalidVideoCutDescription:
      return pick("The description was not saved: it is not valid UTF-8 text.",
                  "A descrição não foi guardada: não é texto UTF-8 válido.");
    case K::UnableToLoadVideoCut:
      return pick("Unable to open the video cut. Please try again.",
                  "Não foi possível abrir o corte de vídeo. Por favor tente novamente.");
    case K::ExistOverllapedPauseAnnotations:
      return pick("The cut contains overlapping pause annotations.", "O corte contém anotações de pausa sobrepostas.");
    case K::AnnotationGroupDeletedDueToDisassociationWhileInside:
    case K::AnnotationGroupDeletedDueToDisassociation:
      return groupDeleted;
    case K::SelectedAnnotationGroupWasDeletedDuringSynchronization:
      return pick("The annotation group \"", "O grupo de anotações \"") + name +
             pick("\" was removed from the cut.", "\" foi removido do corte.");
    case K::SelectedAnnotationWasDeletedDuringSynchronization:
      return pick("The annotation \"", "A anotação \"") + name +
             pick("\" was removed from the cut.", "\" foi removida do corte.");
    case K::NoTimelineItemsSelected:
      return pick("No timeline items selected.", "Não foram selecionados itens na timeline.");
    case K::NoAnnotationsToAssociateToGroup:
      return pick("No annotations selected to associate to the group.",
                  "Não foram selecionadas anotações para associar ao grupo.");
    case K::AnnotationsDisassociatedFromTheGroup:
      return pick("Annotations disassociated from group ", "Anotações desassociadas do grupo ") + name;
    case K::AnnotationsAssociatedToTheGroup:
      return pick("Annotations were associated with group ", "As anotações foram associadas ao grupo ") + name;
    case K::AnnotationsGrouped:
      return pick("Annotations grouped successfully", "Anotações agrupadas com sucesso");
    case K::ElementRenamed:
      return pick("Element renamed successfully", "Elemento renomeado com sucesso");
    case K::NoTracksFound:
      return pick("Auto tracking found no one to follow in this cut.",
                  "O seguimento automático não encontrou ninguém para seguir neste corte.");
    default:
      return "";
  }
}

std::shared_ptr<AnnotateVideoCutBloc> AnnotateVideoCutBloc::create(std::shared_ptr<aiml::AIMLService> aiml,
                                                                   PlayableVideoCutPtr playableVideoCut,
                                                                   std::shared_ptr<MatchAnalysisServicePrivate> service,
                                                                   Options options) {
  std::shared_ptr<AnnotateVideoCutBloc> bloc(
      new AnnotateVideoCutBloc(std::move(aiml), std::move(playableVideoCut), std::move(service), std::move(options)));
  bloc->registerHandlers();
  return bloc;
}

AnnotateVideoCutBloc::AnnotateVideoCutBloc(std::shared_ptr<aiml::AIMLService> aiml, PlayableVideoCutPtr playableVideoCut,
                                           std::shared_ptr<MatchAnalysisServicePrivate> service, Options options)
    : Bloc(AnnotateVideoCutState::plain(K::AnnotateVideoCutInitial, AnnotateVideoCutBlocModel(std::move(playableVideoCut)))),
      aiml_(std::move(aiml)),
      service_(std::move(service)),
      options_(std::move(options)) {}

AnnotateVideoCutTexts AnnotateVideoCutBloc::texts() const { return AnnotateVideoCutTexts{service_->inPortuguese()}; }

AnnotateVideoCutBloc::~AnnotateVideoCutBloc() = default;

template <class E>
void AnnotateVideoCutBloc::handle(Future<void> (AnnotateVideoCutBloc::*method)(std::shared_ptr<const E>, Emitter),
                                  Transformer transformer) {
  // The event is copied: the handler may outlive the container's own reference to it.
  on<E>([this, method](const E& e, Emitter& emit) {
    return tracked((this->*method)(typedEventPointer<AnnotateVideoCutEvent>(e), emit));
  }, transformer);
}

Future<void> AnnotateVideoCutBloc::tracked(Future<void> work) {
  auto self = shared_from_this();
  ++running_;
  std::exception_ptr failure;
  try {
    co_await work;
  } catch (...) {
    failure = std::current_exception();
  }
  --running_;
  if (failure) std::rethrow_exception(failure);
}

void AnnotateVideoCutBloc::registerHandlers() {
  handle<LoadVideoCutAnnotations>(&AnnotateVideoCutBloc::loadVideoCutAnnotation);
  handle<StartAnnotationCreation>(&AnnotateVideoCutBloc::startAnnotationCreation);
  handle<AddAnnotation>(&AnnotateVideoCutBloc::addAnnotation, Transformer::sequential);
  handle<RemoveAnnotation>(&AnnotateVideoCutBloc::removeAnnotation);
  handle<UpdateAnnotation>(&AnnotateVideoCutBloc::updateAnnotation);
  handle<DuplicateAnnotation>(&AnnotateVideoCutBloc::duplicateAnnotation, Transformer::sequential);
  handle<CancelAnnotationCreation>(&AnnotateVideoCutBloc::cancelAnnotationCreation);
  handle<UpdateAnnotationTimeToPreview>(&AnnotateVideoCutBloc::updateAnnotationTimeToPreview);
  handle<RemoveSelectedTimelineItems>(&AnnotateVideoCutBloc::removeSelectedTimelineItems);
  handle<UpdateTimelineConfigurations>(&AnnotateVideoCutBloc::updateTimelineConfigurations);
  handle<TrimVideoCut>(&AnnotateVideoCutBloc::trimVideoCut);
  handle<RemoveAnnotationsOutsideCut>(&AnnotateVideoCutBloc::removeAnnotationsOutsideCut);
  handle<LoadVideoInfo>(&AnnotateVideoCutBloc::loadVideoInfo);
  handle<UpdateVideoCutDescription>(&AnnotateVideoCutBloc::updateVideoCutDescription);
  handle<UpdateTimelineItemOrderEvent>(&AnnotateVideoCutBloc::updateTimelineItemOrder);
  handle<AddAnnotationGroup>(&AnnotateVideoCutBloc::addAnnotationGroup);
  handle<ToggleTimelineItemSelection>(&AnnotateVideoCutBloc::toggleTimelineItemSelection);
  handle<DeselectAllTimelineItems>(&AnnotateVideoCutBloc::deselectAllTimelineItems);
  handle<EnterAnnotationGroup>(&AnnotateVideoCutBloc::enterAnnotationGroup);
  handle<ExitAnnotationGroup>(&AnnotateVideoCutBloc::exitAnnotationGroup);
  handle<StartEditingTimelineItemName>(&AnnotateVideoCutBloc::startEditingTimelineItemName);
  handle<EditTimelineItemName>(&AnnotateVideoCutBloc::editTimelineItemName);
  handle<StopEditingTimelineName>(&AnnotateVideoCutBloc::stopEditingTimelineItemName);
  handle<AssociateAnnotationsToAnnotationGroup>(&AnnotateVideoCutBloc::associateAnnotationsToAnnotationGroup);
  handle<DisassociateAnnotationsFromAnnotationGroup>(&AnnotateVideoCutBloc::disassociateAnnotationsFromAnnotationGroup);
  handle<ProcessLocalTracking>(&AnnotateVideoCutBloc::processLocalTracking, Transformer::droppable);
  handle<CancelTracking>(&AnnotateVideoCutBloc::cancelTracking);
  // Sequential: two quick presses would otherwise both find the moment free and store overlapping pauses.
  handle<AddPauseAnnotation>(&AnnotateVideoCutBloc::addPauseAnnotation, Transformer::sequential);
  handle<ShowAutoTrackingDetections>(&AnnotateVideoCutBloc::showAutoTrackingDetections, Transformer::droppable);
  handle<UnlinkManualAnnotationFromTrack>(&AnnotateVideoCutBloc::unlinkManualAnnotationFromTrack, Transformer::sequential);
  handle<AssociateManualAnnotationToTrackIds>(&AnnotateVideoCutBloc::associateManualAnnotationToTrackIds,
                                              Transformer::sequential);
  handle<RebuildTrackDataForPauses>(&AnnotateVideoCutBloc::rebuildTrackDataForPauses, Transformer::sequential);
  handle<AnnotateVideoCutSyncEvent>(&AnnotateVideoCutBloc::annotateVideoCutSyncEvent);
  handle<UpdateChromaKeyConfig>(&AnnotateVideoCutBloc::updateChromaKeyConfig);
  on<PersistChromaKeyConfig>(
      [this](const PersistChromaKeyConfig& e, Emitter& emit) {
        return tracked(persistChromaKeyConfig(typedEventPointer<AnnotateVideoCutEvent>(e), emit));
      },
      platform::bloc::Debounce{kChromaKeyStoreDelay});
  handle<AssignPlayerToAnnotation>(&AnnotateVideoCutBloc::assignPlayerToAnnotation);
}

AnnotateVideoCutState AnnotateVideoCutBloc::messageOf(AnnotateVideoCutStateKind kind, AnnotateVideoCutBlocModel model,
                                                      const std::string& name) const {
  return AnnotateVideoCutState::withMessage(kind, std::move(model), texts().message(kind, name));
}

AnnotateVideoCutState AnnotateVideoCutBloc::stateWith(AnnotateVideoCutStateKind kind, const std::string& name) const {
  return messageOf(kind, model(), name);
}

std::string AnnotateVideoCutBloc::annotationAutomaticName(persistence::AnnotationType type) const {
  const std::string base = texts().automaticNameBase(type);
  std::int64_t count = 0;
  for (const auto& [id, a] : model().annotations()) {
    if (a.name.starts_with(base)) ++count;
  }
  return sequentialName(base, count);
}

platform::async::Future<void> AnnotateVideoCutBloc::close() {
  if (isClosed()) co_return;
  auto self = shared_from_this();
  if (auto session = model().trackingSession()) session->cancel();
  std::optional<ChromaKeyConfig> unsaved = std::move(chromaKeyToStore_);
  chromaKeyToStore_.reset();
  Tsid cutId = model().videoCutId();
  auto closing = Bloc::close();
  // A key changed just before closing is stored now rather than lost with its pending delay.
  if (unsaved) {
    try {
      co_await service_->updateVideoCutChromaKeyConfig(*unsaved, cutId);
    } catch (const std::exception& e) {
      logger_.severe("Unable to store the chroma key of cut " + cutId.toString() + " while closing", e.what());
    }
  }
  co_await closing;
}

// ---- timeline items ----

Future<void> AnnotateVideoCutBloc::toggleTimelineItemSelection(std::shared_ptr<const ToggleTimelineItemSelection> e,
                                                               Emitter emit) {
  auto m = model();
  if (m.isItemSelected(e->id, e->type)) {
    if (m.selectionMode() == TimelineSelectionMode::single && e->selectionMode == TimelineSelectionMode::multiple) {
      m = m.copyWith({.selectionMode = TimelineSelectionMode::multiple});
    } else {
      m = m.deselectTimelineItem(e->id, e->type);
    }
  } else {
    if (m.selectionMode() != TimelineSelectionMode::multiple) m = m.deselectAllTimelineItems();
    m = m.selectTimelineItem(e->id, e->selectionMode, e->type);
  }
  emit(AnnotateVideoCutState::loaded(std::move(m)));
  return Future<void>::value();
}

Future<void> AnnotateVideoCutBloc::deselectAllTimelineItems(std::shared_ptr<const DeselectAllTimelineItems>, Emitter emit) {
  emit(AnnotateVideoCutState::loaded(model().deselectAllTimelineItems()));
  return Future<void>::value();
}

Future<void> AnnotateVideoCutBloc::enterAnnotationGroup(std::shared_ptr<const EnterAnnotationGroup> e, Emitter emit) {
  emit(AnnotateVideoCutState::loaded(model().enterAnnotationGroup(e->groupId)));
  return Future<void>::value();
}

Future<void> AnnotateVideoCutBloc::exitAnnotationGroup(std::shared_ptr<const ExitAnnotationGroup>, Emitter emit) {
  emit(AnnotateVideoCutState::loaded(model().exitAnnotationGroup()));
  return Future<void>::value();
}

Future<void> AnnotateVideoCutBloc::updateTimelineConfigurations(std::shared_ptr<const UpdateTimelineConfigurations> e,
                                                                Emitter emit) {
  emit(AnnotateVideoCutState::loaded(
      model().updateTimelineConfigurations(e->showDescription, e->viewMode, e->visibleRows, e->zoom)));
  return Future<void>::value();
}

// ---- chroma key and description ----

Future<void> AnnotateVideoCutBloc::updateChromaKeyConfig(std::shared_ptr<const UpdateChromaKeyConfig> e, Emitter emit) {
  const std::optional<ChromaKeyConfig> current = model().chromaKeyConfig();
  bool changesKey = e->targetColor || e->threshold || e->smoothness;
  // The preview switch alone never makes a configuration.
  if (!current && !changesKey) return Future<void>::value();
  ChromaKeyConfig next =
      current.value_or(chromaKeyStartingConfig()).copyWith(e->showPreview, e->smoothness, e->targetColor, e->threshold);
  emit(AnnotateVideoCutState::loaded(model().copyWith({.chromaKeyConfig = next})));
  if (!current || !(current->toData() == next.toData())) {
    chromaKeyToStore_ = next;
    PersistChromaKeyConfig store;
    store.config = next;
    send(std::move(store));
  }
  return Future<void>::value();
}

Future<void> AnnotateVideoCutBloc::persistChromaKeyConfig(std::shared_ptr<const PersistChromaKeyConfig> e, Emitter emit) {
  auto self = shared_from_this();
  if (chromaKeyToStore_ && chromaKeyToStore_->toData() == e->config.toData()) chromaKeyToStore_.reset();
  Tsid cutId = model().videoCutId();
  try {
    co_await service_->updateVideoCutChromaKeyConfig(e->config, cutId);
  } catch (const std::exception& ex) {
    logger_.severe("Unable to store the chroma key of cut " + cutId.toString(), ex.what());
    emit(stateWith(K::UnableToSaveVideoCutChanges));
  }
}

Future<void> AnnotateVideoCutBloc::updateVideoCutDescription(std::shared_ptr<const UpdateVideoCutDescription> e,
                                                             Emitter emit) {
  auto self = shared_from_this();
  if (e->description == model().videoCut().description) co_return;
  // Refused before the write: the stored description stays as it was.
  if (!g_utf8_validate(e->description.data(), static_cast<gssize>(e->description.size()), nullptr)) {
    emit(stateWith(K::InvalidVideoCutDescription));
    co_return;
  }
  Tsid cutId = model().videoCutId();
  try {
    auto stored = co_await service_->updateVideoCutDescription(e->description, cutId);
    emit(AnnotateVideoCutState::loaded(model().updateVideoCutDescription(stored.description)));
  } catch (const std::exception& ex) {
    logger_.severe("Unable to store the description of cut " + cutId.toString(), ex.what());
    emit(stateWith(K::UnableToSaveVideoCutChanges));
  }
}

}  // namespace veltra::match_analysis::annotate
