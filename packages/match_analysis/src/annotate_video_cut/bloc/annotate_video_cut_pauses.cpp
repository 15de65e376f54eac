// Pauses, trim and removal: the operations that cut time away. Deleting or shrinking a pause and shifting what
// follows it are written in one transaction, so the cut is never left with a shift half done.

#include <algorithm>
#include <cmath>

#include "annotate_video_cut/bloc/annotate_video_cut_bloc.h"
#include "annotate_video_cut/bloc/editor_rules.h"
#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/annotations/auto_tracking/auto_tracking_bounding_boxes.h"
#include "annotate_video_cut/models/cut_timeline.h"
#include "annotate_video_cut/models/pause_edit.h"
#include "annotate_video_cut/playback_controller/analysis_playback_controller.h"
#include "veltra/match_analysis/utils.h"

namespace veltra::match_analysis::annotate {

namespace {
using K = AnnotateVideoCutStateKind;
using T = persistence::AnnotationType;
using namespace std::chrono_literals;

double seconds(Duration d) { return inSecondsWithMillisecondsPrecision(d); }
Duration fromSeconds(double s) { return durationBySecondsWithMillisecondsPrecision(s); }

bool contains(const std::vector<Tsid>& ids, Tsid id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }
}  // namespace

// ---- remapping ----

Annotation AnnotateVideoCutBloc::remapAnnotation(const Annotation& a, const Remap& remap, game::AnalysisGame* game) {
  Annotation out = a;
  auto* drawn = (a.type == T::pause || !game) ? nullptr : game->getAnnotationById(a.id);
  if (!drawn) {
    out.startDuration = fromSeconds(remap(seconds(a.startDuration), false));
    out.endDuration = fromSeconds(remap(seconds(a.endDuration), true));
    return out;
  }
  drawn->remapTimes(remap);
  auto row = drawn->toAnnotation(a.videoCutId, a.timelineOrder);
  out.startDuration = row.startDuration;
  out.endDuration = row.endDuration;
  out.metadata = row.metadata;
  return out;
}

void AnnotateVideoCutBloc::restoreDrawn(const std::vector<Annotation>& rows, game::AnalysisGame* game) {
  if (!game) return;
  for (const auto& row : rows) {
    if (row.type == T::pause || row.type == T::boundingBoxWithId) continue;
    if (game->containsAnnotationWithId(row.id)) game->removeAnnotationById(row.id);
    try {
      (void)game->addAnnotation(game::GameAnnotation::fromAnnotation(row, game->annotationsRatio()));
    } catch (const std::exception& ex) {
      logger_.warning("Unable to draw annotation " + row.id.toString() + " again", ex.what());
    }
  }
}

Future<bool> AnnotateVideoCutBloc::saveRemappedAnnotations(std::vector<Annotation> given, Emitter emit,
                                                           AnalysisGamePtr game, Remap remap,
                                                           std::vector<Annotation> edited,
                                                           std::vector<Tsid> removeIds) {
  auto self = shared_from_this();
  std::vector<Annotation> toWrite = edited;
  for (const auto& a : given) {
    auto remapped = remapAnnotation(a, remap, game.get());
    if (!(remapped == a)) toWrite.push_back(std::move(remapped));
  }
  if (toWrite.empty() && removeIds.empty()) co_return true;
  try {
    RemovedAndRetimedAnnotations saved;
    if (removeIds.empty()) {
      saved.updatedAnnotations = co_await service_->updateAnnotationsTimes(toWrite);
    } else {
      saved = co_await service_->removeAndRetimeAnnotations(removeIds, toWrite);
    }
    if (game && !removeIds.empty()) game->removeAnnotationsByIds(removeIds);
    emit(AnnotateVideoCutState::loaded(
        model().unlinkAnnotations(removeIds).removeAnnotations(removeIds).updateAnnotations(saved.updatedAnnotations)));
    co_return true;
  } catch (const std::exception& ex) {
    logger_.severe("Error while moving annotations", ex.what());
    restoreDrawn(given, game.get());
    emit(stateWith(removeIds.empty() ? K::UnableToUpdateAnnotation : K::UnableToRemoveAnnotation));
    co_return false;
  }
}

// ---- pauses ----

Future<void> AnnotateVideoCutBloc::addPauseAnnotation(std::shared_ptr<const AddPauseAnnotation> e, Emitter emit) {
  auto self = shared_from_this();
  const Duration t = e->playbackController ? e->playbackController->anchorPosition() : Duration(0);
  Duration end = t + 5s;
  bool inside = false;
  for (const auto& p : model().annotationsByType(T::pause)) {
    if (p.startDuration <= t && t < p.endDuration) inside = true;
    if (p.startDuration > t) end = std::min(end, p.startDuration);
  }
  if (inside || end - t <= 100ms) {
    emit(stateWith(K::PauseAlreadyHere));
    co_return;
  }
  try {
    Annotation pause;
    pause.id = co_await newId();
    pause.name = annotationAutomaticName(T::pause);
    pause.startDuration = t;
    pause.endDuration = end;
    pause.type = T::pause;
    pause.timelineOrder = newTopRowOrder();
    pause.videoCutId = model().videoCutId();
    auto saved = co_await service_->addAnnotation(pause);
    emit(AnnotateVideoCutState::plain(K::PauseAnnotationAdded, model().addAnnotation(saved)));
  } catch (const std::exception& ex) {
    logger_.warning("Unable to add pause annotation", ex.what());
    emit(stateWith(K::UnableToAddPauseAnnotation));
  }
}

Future<void> AnnotateVideoCutBloc::updatePauseTimes(std::shared_ptr<const UpdateAnnotation> e, Annotation pause,
                                                    Emitter emit) {
  auto self = shared_from_this();
  std::vector<TimelinePause> others;
  for (const auto& p : model().annotationsByType(T::pause)) {
    if (p.id == pause.id) continue;
    double start = seconds(p.startDuration);
    others.emplace_back(std::nullopt, start, seconds(p.endDuration) - start);
  }
  auto edit = PauseEdit::update(pause.startDuration, pause.endDuration, e->start.value_or(pause.startDuration),
                                e->end.value_or(pause.endDuration), others);
  if (!edit.changesTimes()) co_return;
  Annotation edited = pause;
  edited.startDuration = edit.newStartTime().value_or(pause.startDuration);
  edited.endDuration = edit.newEndTime().value_or(pause.endDuration);
  std::vector<Tsid> swallowed;
  for (const auto& [id, a] : model().annotations()) {
    if (a.type != T::pause && edit.removesSpan(a.startDuration, a.endDuration)) swallowed.push_back(id);
  }
  if (!swallowed.empty() && !e->pauseShrinkConfirmed) {
    auto confirmed = std::make_shared<UpdateAnnotation>(*e);
    confirmed->pauseShrinkConfirmed = true;
    emit(AnnotateVideoCutState::confirmation(K::ConfirmShrinkingPause, model(), static_cast<int>(swallowed.size()),
                                             std::move(confirmed)));
    co_return;
  }
  std::vector<Annotation> given;
  for (const auto& [id, a] : model().annotations()) {
    if (id != pause.id && !contains(swallowed, id)) given.push_back(a);
  }
  Remap remap = [edit](double t, bool isEnd) { return edit.remap(t, isEnd); };
  std::vector<Annotation> editedRows(1, edited);
  co_await saveRemappedAnnotations(std::move(given), emit, e->game, remap, std::move(editedRows), swallowed);
}

// ---- trim and removal ----

Future<void> AnnotateVideoCutBloc::trimVideoCut(std::shared_ptr<const TrimVideoCut> e, Emitter emit) {
  auto self = shared_from_this();
  Tsid cutId = model().videoCutId();
  try {
    co_await service_->updateVideoCutTime(e->end, e->start, cutId);
    auto cut = co_await service_->getVideoCut(cutId);
    if (!cut) throw std::runtime_error("Video cut " + cutId.toString() + " not found after the trim");
    applyVideoCutTime(*cut, e->game.get(), emit);
  } catch (const std::exception& ex) {
    logger_.severe("Error while trimming the video cut", ex.what());
    emit(stateWith(K::UnableToUpdateAnnotation));
  }
}

std::vector<Tsid> AnnotateVideoCutBloc::annotationIdsOutsideCut() const {
  std::vector<Pause> pauses;
  for (const auto& p : model().annotationsByType(T::pause)) pauses.push_back(AnnotationPauseAdapter(p));
  auto timeline = CutTimeline::ofCut(model().videoCut().start, model().videoCut().end, pauses);
  std::vector<Tsid> out;
  for (const auto& [id, a] : model().annotations()) {
    double s = seconds(a.startDuration), end = seconds(a.endDuration);
    bool outside = a.type == T::pause ? !timeline.isPauseInside(TimelinePause(std::nullopt, s, end - s))
                                      : timeline.classify(s, end) == TimelineSpan::outside;
    if (outside) out.push_back(id);
  }
  return out;
}

Future<void> AnnotateVideoCutBloc::removeAnnotationsOutsideCut(std::shared_ptr<const RemoveAnnotationsOutsideCut> e,
                                                               Emitter emit) {
  auto self = shared_from_this();
  auto ids = annotationIdsOutsideCut();
  if (ids.empty()) co_return;
  if (!e->confirmed) {
    emit(AnnotateVideoCutState::confirmation(K::ConfirmRemovingOutsideAnnotations, model(), static_cast<int>(ids.size())));
    co_return;
  }
  TimelineSelection selection;
  for (auto id : ids) selection = selection.with({id, TimelineItemType::annotation});
  emit(AnnotateVideoCutState::loaded(model().copyWith({.selectedItems = selection})));
  auto removal = std::make_shared<RemoveSelectedTimelineItems>();
  removal->game = e->game;
  removal->pauseRemovalConfirmed = true;
  co_await removeSelectedTimelineItems(removal, emit);
}

Future<void> AnnotateVideoCutBloc::removeSelectedTimelineItems(std::shared_ptr<const RemoveSelectedTimelineItems> e,
                                                               Emitter emit) {
  auto self = shared_from_this();
  if (model().selectedItems().empty()) {
    logger_.warning("No annotations selected to be removed");
    emit(stateWith(K::NoTimelineItemsSelected));
    co_return;
  }
  std::vector<Tsid> annotationIds, groupIds;
  for (const auto& item : model().selectedItems().items()) {
    (item.type == TimelineItemType::annotation ? annotationIds : groupIds).push_back(item.id);
  }
  std::vector<PauseEdit> deletions;
  for (auto id : annotationIds) {
    if (const auto* a = model().annotation(id); a && a->type == T::pause) {
      deletions.push_back(PauseEdit::deleter(seconds(a->startDuration), seconds(a->endDuration)));
    }
  }
  std::sort(deletions.begin(), deletions.end(), [](const PauseEdit& a, const PauseEdit& b) { return a.start() > b.start(); });
  std::vector<Tsid> inside;
  if (!deletions.empty()) {
    for (const auto& [id, a] : model().annotations()) {
      if (a.type == T::pause || contains(annotationIds, id)) continue;
      if (std::any_of(deletions.begin(), deletions.end(),
                      [&](const PauseEdit& d) { return d.removesSpan(a.startDuration, a.endDuration); })) {
        inside.push_back(id);
      }
    }
  }
  if (!inside.empty() && !e->pauseRemovalConfirmed) {
    emit(AnnotateVideoCutState::confirmation(K::ConfirmRemovingPauseAnnotations, model(), static_cast<int>(inside.size())));
    co_return;
  }
  annotationIds.insert(annotationIds.end(), inside.begin(), inside.end());
  std::vector<Annotation> removedRows;
  for (auto id : annotationIds) {
    if (const auto* a = model().annotation(id)) removedRows.push_back(*a);
  }
  auto* game = e->game.get();
  try {
    if (!groupIds.empty()) {
      auto groups = co_await service_->removeAnnotationGroupByIds(groupIds);
      std::vector<Tsid> deleted;
      for (const auto& g : groups.annotationGroups) deleted.push_back(g.id);
      std::vector<Annotation> kept;
      for (const auto& a : groups.updatedAnnotations) {
        if (!contains(annotationIds, a.id)) kept.push_back(a);
      }
      auto m = model().removeAnnotationGroups(deleted).updateAnnotations(kept);
      if (annotationIds.empty()) {
        emit(AnnotateVideoCutState::loaded(std::move(m)));
        co_return;
      }
      // Applied at once: the groups stay deleted whatever happens to the annotations.
      emit(AnnotateVideoCutState::loaded(std::move(m)));
    }
    if (!deletions.empty()) {
      std::vector<Annotation> given;
      for (const auto& [id, a] : model().annotations()) {
        if (!contains(annotationIds, id)) given.push_back(a);
      }
      Remap remap = [deletions](double t, bool isEnd) {
        for (const auto& d : deletions) t = d.remap(t, isEnd);
        return t;
      };
      std::vector<Annotation> noEdits;
      if (!co_await saveRemappedAnnotations(std::move(given), emit, e->game, remap, std::move(noEdits), annotationIds)) {
        restoreMissing(removedRows, game);
      }
      co_return;
    }
    auto deleted = co_await service_->removeAnnotationsByIds(annotationIds);
    if (deleted.size() != annotationIds.size()) {
      throw std::runtime_error("Unable to delete all the selected annotations. To be removed: " +
                               std::to_string(annotationIds.size()) + ", Removed: " + std::to_string(deleted.size()));
    }
    if (game) game->removeAnnotationsByIds(annotationIds);
    emit(AnnotateVideoCutState::loaded(model().unlinkAnnotations(annotationIds).removeAnnotations(annotationIds)));
  } catch (const std::exception& ex) {
    logger_.warning(std::string("Error while removing selected annotations. ") + ex.what());
    restoreMissing(removedRows, game);
    emit(stateWith(K::UnableToRemoveAnnotation));
  }
}

void AnnotateVideoCutBloc::restoreMissing(const std::vector<Annotation>& rows, game::AnalysisGame* game) {
  if (!game) return;
  std::vector<Annotation> missing;
  for (const auto& r : rows) {
    if (!game->containsAnnotationWithId(r.id)) missing.push_back(r);
  }
  restoreDrawn(missing, game);
}

}  // namespace veltra::match_analysis::annotate
