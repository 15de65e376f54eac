// Creating, changing, copying and deleting single annotations. Log lines name ids and kinds only: metadata and
// names are the user's content.

#include "annotate_video_cut/bloc/annotate_video_cut_bloc.h"
#include "annotate_video_cut/bloc/editor_rules.h"
#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/playback_controller/analysis_playback_controller.h"
#include "annotate_video_cut/utils/order_spacing.h"
#include "veltra/match_analysis/localizations.h"

namespace veltra::match_analysis::annotate {

namespace {
using K = AnnotateVideoCutStateKind;
using T = persistence::AnnotationType;
using namespace std::chrono_literals;

// The model with a row the service already stored, when a later step of its add failed.
AnnotateVideoCutBlocModel keepStored(const AnnotateVideoCutBlocModel& model, const std::optional<Annotation>& saved) {
  if (!saved || model.annotation(saved->id)) return model;
  return model.addAnnotation(*saved);
}
}  // namespace

Future<Tsid> AnnotateVideoCutBloc::newId() { return service_->repository().ids()->getTsid(std::nullopt, false); }

std::int64_t AnnotateVideoCutBloc::newTopRowOrder() const {
  std::vector<std::int64_t> orders;
  for (const auto& row : model().topLevelTimelineRows()) orders.push_back(row.order());
  return TimelineOrderSpacing::aboveTop(orders);
}

Future<void> AnnotateVideoCutBloc::startAnnotationCreation(std::shared_ptr<const StartAnnotationCreation> e, Emitter) {
  auto self = shared_from_this();
  if (!e->game || e->type == T::pause) co_return;
  try {
    Tsid id = co_await newId();
    Duration start = e->playbackController ? e->playbackController->anchorPosition() : Duration(0);
    auto texts = service_->texts();
    auto drawn = game::GameAnnotation::initFromType(id, e->type, start, start + 5s, annotationAutomaticName(e->type),
                                                    e->game->annotationsRatio(), texts.get());
    e->game->startAnnotationCreation(drawn);
  } catch (const std::exception& ex) {
    logger_.warning("Unable to start creating an annotation of kind " + kindText(e->type), ex.what());
  }
}

Future<void> AnnotateVideoCutBloc::cancelAnnotationCreation(std::shared_ptr<const CancelAnnotationCreation> e, Emitter) {
  if (e->game) e->game->exitAnnotationCreation();
  return Future<void>::value();
}

Future<void> AnnotateVideoCutBloc::addAnnotation(std::shared_ptr<const AddAnnotation> e, Emitter emit) {
  auto self = shared_from_this();
  auto drawn = e->annotation;
  auto* game = e->game.get();
  if (!drawn || !game) co_return;
  const Tsid id = drawn->id();
  const std::string kind = kindText(drawn->type());
  if (drawn->type() == T::boundingBoxWithId) {
    logger_.info("Annotation id: " + id.toString() + " type: " + kind + " is being added in-memory only");
    co_await game->addAnnotation(drawn);
    if (e->playbackController) co_await e->playbackController->seekToCurrentPosition();
    emit(AnnotateVideoCutState::loaded(model()));
    co_return;
  }
  logger_.info("Annotation id: " + id.toString() + " type: " + kind + " is being added");
  std::optional<Annotation> saved;
  OwnInsert own(ownInserts_, id);
  try {
    drawn->setName(annotationAutomaticName(drawn->type()));
    auto row = drawn->toAnnotation(model().videoCutId(), newTopRowOrder());
    saved = co_await service_->addAnnotation(row);
    if (saved->type != T::pause) co_await game->addAnnotation(drawn);
    if (e->playbackController) co_await e->playbackController->seekToCurrentPosition();
    emit(AnnotateVideoCutState::loaded(model().addAnnotation(*saved)));
    co_await linkNewAnnotationToTracks(e, emit);
  } catch (const std::exception& ex) {
    logger_.warning("Unable to add annotation " + id.toString() + " (" + kind + ")", ex.what());
    // Once stored, the row stays in the model and the drawn annotation in the scene, so all three agree (its own
    // change comes back while it is being added and is not applied by the synchronisation).
    if (!saved && game->containsAnnotationWithId(id)) game->removeAnnotationById(id);
    emit(messageOf(K::UnableToAddAnnotation, keepStored(model(), saved)));
  }
}


Future<void> AnnotateVideoCutBloc::updateAnnotation(std::shared_ptr<const UpdateAnnotation> e, Emitter emit) {
  auto self = shared_from_this();
  logger_.info("Annotation " + e->id.toString() + " is being updated" + (e->start ? " (start)" : "") +
               (e->end ? " (end)" : "") + (e->metadata ? " (metadata)" : ""));
  const Annotation* current = model().annotation(e->id);
  if (!current) {
    logger_.warning("Attemp to edit an annotation that does not exist in this");
    co_return;
  }
  Annotation row = *current;
  Annotation changed = row;
  if (e->start) changed.startDuration = *e->start;
  if (e->end) changed.endDuration = *e->end;
  if (e->metadata) changed.metadata = *e->metadata;
  if (changed == row) co_return;
  if (row.type == T::pause && (e->start || e->end)) {
    co_await updatePauseTimes(e, row, emit);
    co_return;
  }
  try {
    AnnotationChanges changes;
    changes.start = e->start;
    changes.end = e->end;
    changes.metadata = e->metadata;
    auto saved = co_await service_->updateAnnotation(e->id, changes);
    auto m = model().addAnnotation(saved);
    if (state().is(K::EditingTimelineItemName) && state().editingItem) {
      emit(AnnotateVideoCutState::editingName(std::move(m), *state().editingItem));
    } else {
      emit(AnnotateVideoCutState::loaded(std::move(m)));
    }
  } catch (const std::exception& ex) {
    logger_.severe("Error while updating annotation id: " + e->id.toString(), ex.what());
    emit(stateWith(K::UnableToUpdateAnnotation));
  }
}

Future<void> AnnotateVideoCutBloc::duplicateAnnotation(std::shared_ptr<const DuplicateAnnotation> e, Emitter emit) {
  auto self = shared_from_this();
  std::optional<Annotation> saved;
  try {
    const Annotation* source = model().annotation(e->id);
    if (!source) throw std::runtime_error("Annotation to duplicate not found on annotations list.");
    Annotation copy = *source;
    copy.id = co_await newId();
    copy.name = annotationAutomaticName(copy.type);
    copy.annotationGroupId.reset();
    copy.playerId.reset();
    OwnInsert own(ownInserts_, copy.id);
    saved = co_await service_->addAnnotation(copy);
    if (e->game && saved->type != T::pause) {
      co_await e->game->addAnnotation(game::GameAnnotation::fromAnnotation(*saved, e->game->annotationsRatio()));
    }
    if (e->playbackController) co_await e->playbackController->seekToCurrentPosition();
    emit(AnnotateVideoCutState::loaded(model().addAnnotation(*saved)));
  } catch (const std::exception& ex) {
    logger_.severe("Error while duplicating annotation id: " + e->id.toString(), ex.what());
    // A stored copy stays in the model: otherwise it would be drawn and stored but have no row in the timeline.
    emit(messageOf(K::UnableToDuplicateAnnotation, keepStored(model(), saved)));
  }
}

Future<void> AnnotateVideoCutBloc::removeAnnotation(std::shared_ptr<const RemoveAnnotation> e, Emitter emit) {
  auto self = shared_from_this();
  const Annotation* current = model().annotation(e->id);
  if (!current) {
    logger_.warning("Unable to found the annotation that should be removded");
    co_return;
  }
  Annotation row = *current;
  logger_.info("Annotation id: " + e->id.toString() + " is being removed");
  auto* game = e->game.get();
  try {
    auto deleted = co_await service_->removeAnnotation(e->id);
    if (!deleted) {
      throw std::runtime_error("Unable to found annotation to be removed in the database. Annotation id: " +
                               e->id.toString());
    }
    if (game) game->removeAnnotationById(e->id);
    emit(AnnotateVideoCutState::loaded(model().removeAnnotation(e->id).unlinkAnnotation(e->id)));
  } catch (const std::exception& ex) {
    logger_.severe("Error while removing annotation id: " + e->id.toString(), ex.what());
    // Drawn again only while the editor still holds it: a second removal of a row another one already took
    // fails too, and must not bring the drawing back.
    if (game && model().annotation(e->id) && row.type != T::pause && row.type != T::boundingBoxWithId &&
        !game->containsAnnotationWithId(e->id)) {
      try {
        (void)game->addAnnotation(game::GameAnnotation::fromAnnotation(row, game->annotationsRatio()));
      } catch (const std::exception& rebuild) {
        logger_.warning("Unable to draw annotation " + e->id.toString() + " again", rebuild.what());
      }
    }
    emit(stateWith(K::UnableToRemoveAnnotation));
  }
}

Future<bool> AnnotateVideoCutBloc::removeAnnotations(std::vector<Tsid> ids, AnalysisGamePtr game, Emitter emit) {
  auto self = shared_from_this();
  try {
    auto deleted = co_await service_->removeAnnotationsByIds(ids);
    if (deleted.size() < ids.size()) {
      // Ids only: the deleted rows carry the user's names and metadata.
      auto idList = [](const auto& items, auto idOf) {
        std::string out = "[";
        for (const auto& item : items) out += (out.size() > 1 ? ", " : "") + idOf(item).toString();
        return out + "]";
      };
      throw std::runtime_error("Unable to delete the annotations " + idList(ids, [](const Tsid& id) { return id; }) +
                               ", deleted: " + idList(deleted, [](const Annotation& a) { return a.id; }));
    }
    if (game) game->removeAnnotationsByIds(ids);
    emit(AnnotateVideoCutState::loaded(model().unlinkAnnotations(ids).removeAnnotations(ids)));
    co_return true;
  } catch (const std::exception& ex) {
    logger_.severe("Error while removing annotations", ex.what());
    emit(stateWith(K::UnableToRemoveAnnotation));
    co_return false;
  }
}

Future<void> AnnotateVideoCutBloc::updateAnnotationTimeToPreview(std::shared_ptr<const UpdateAnnotationTimeToPreview> e,
                                                                 Emitter) {
  auto self = shared_from_this();
  const Annotation* row = model().annotation(e->id);
  if (!row) {
    logger_.warning("Unable to found annotation [id: " + e->id.toString() + "]");
    co_return;
  }
  if (row->type == T::pause) co_return;
  auto* drawn = e->game ? e->game->getAnnotationById(e->id) : nullptr;
  if (!drawn) {
    logger_.warning("Annotation with id " + e->id.toString() +
                    " not found in game while trying to edit start and end references");
    co_return;
  }
  drawn->setAnnotationTime(e->start, e->end);
  if (e->playbackController) co_await e->playbackController->seekToCurrentPosition();
}

Future<void> AnnotateVideoCutBloc::assignPlayerToAnnotation(std::shared_ptr<const AssignPlayerToAnnotation> e,
                                                            Emitter emit) {
  auto self = shared_from_this();
  if (!model().annotation(e->id)) {
    logger_.warning("Annotation with id " + e->id.toString() + " not found while trying to assign a player");
    co_return;
  }
  try {
    auto saved = co_await service_->updateAnnotationPlayer(e->id, e->playerId, e->metadata);
    if (!saved) throw std::runtime_error("Failed to assign player to annotation");
    emit(AnnotateVideoCutState::loaded(model().addAnnotation(*saved)));
  } catch (const std::exception& ex) {
    logger_.severe("Error assigning player to annotation " + e->id.toString(), ex.what());
    emit(stateWith(K::UnableToAssignPlayerToAnnotation));
  }
}


}  // namespace veltra::match_analysis::annotate
