// Loading the cut and keeping model and scene in step with the database. Own writes are already in the model when
// their table change is compared, so they find nothing to apply.

#include <algorithm>
#include <unordered_map>

#include "annotate_video_cut/bloc/annotate_video_cut_bloc.h"
#include "annotate_video_cut/bloc/editor_rules.h"
#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/annotations/auto_tracking/auto_tracking_bounding_boxes.h"
#include "annotate_video_cut/playback_controller/analysis_playback_controller.h"

namespace veltra::match_analysis::annotate {

namespace {
using K = AnnotateVideoCutStateKind;
using T = persistence::AnnotationType;
using persistence::SchemaEntity;
using persistence::TableUpdateAction;

// How often a synchronisation reads again because the model changed while it read.
constexpr int kSyncRereads = 4;

// Reads until no local change landed while the read ran (a read that another handler's emit overtook may predate
// that handler's write), at most kSyncRereads times again. `self` keeps the counter alive across the reads.
template <class Value, class Read>
Future<Value> readSettled([[maybe_unused]] std::shared_ptr<AnnotateVideoCutBloc> self, const std::uint64_t* changes,
                          Read read) {
  for (int attempt = 0;; ++attempt) {
    auto before = *changes;
    Value value = co_await read();
    if (*changes == before || attempt >= kSyncRereads) co_return value;
  }
}

bool notInScene(T type) { return type == T::pause || type == T::boundingBoxWithId; }

void renderAtAnchor(const AnnotateVideoCutSyncEvent& e) {
  if (e.gamePlayback && e.playbackController) e.gamePlayback->seekTo(e.playbackController->anchorPosition());
}

// The row that changed, found by comparing the database with the model.
template <class Row, class Map>
std::optional<Row> modifiedRow(TableUpdateAction action, const std::vector<Row>& database, const Map& model) {
  std::unordered_map<Tsid, const Row*> byId;
  for (const auto& r : database) byId[r.id] = &r;
  switch (action) {
    case TableUpdateAction::insert:
      for (const auto& r : database) {
        if (!model.contains(r.id)) return r;
      }
      return std::nullopt;
    case TableUpdateAction::update:
      for (const auto& [id, row] : model) {
        auto it = byId.find(id);
        if (it == byId.end()) continue;
        if (!(*it->second == row)) return *it->second;
      }
      return std::nullopt;
    case TableUpdateAction::delete_:
      for (const auto& [id, row] : model) {
        if (!byId.count(id)) return row;
      }
      return std::nullopt;
  }
  return std::nullopt;
}

// The row a change names by its identifier, when it names exactly one.
std::optional<Tsid> namedRow(const persistence::TableUpdateEventData& change) {
  if (change.primaryKey.size() != 1) return std::nullopt;
  auto it = change.primaryKey.find("id");
  if (it == change.primaryKey.end()) return std::nullopt;
  return it->second;
}

// What comparing the cut's whole list finds when the named row is the one that differs, from that row alone; a
// row of another cut counts as absent from the list.
template <class Row, class Map>
std::optional<Row> modifiedNamedRow(TableUpdateAction action, Tsid id, const std::optional<Row>& stored, Tsid cutId,
                                    const Map& model) {
  const Row* database = stored && stored->videoCutId == cutId ? &*stored : nullptr;
  const Row* inModel = model.find(id);
  switch (action) {
    case TableUpdateAction::insert:
      if (database && !inModel) return *database;
      return std::nullopt;
    case TableUpdateAction::update:
      if (database && inModel && !(*database == *inModel)) return *database;
      return std::nullopt;
    case TableUpdateAction::delete_:
      if (inModel && !database) return *inModel;
      return std::nullopt;
  }
  return std::nullopt;
}
}  // namespace

void AnnotateVideoCutBloc::onChange(const AnnotateVideoCutState&, const AnnotateVideoCutState&) {
  if (!syncEmitting_) ++localChanges_;
}

void AnnotateVideoCutBloc::syncEmit(Emitter& emit, AnnotateVideoCutState state) {
  syncEmitting_ = true;
  try {
    emit(std::move(state));
  } catch (...) {
    syncEmitting_ = false;
    throw;
  }
  syncEmitting_ = false;
}

AnnotateVideoCutState AnnotateVideoCutBloc::onOverlappedPausesState(AnnotateVideoCutBlocModel m) const {
  return messageOf(K::ExistOverllapedPauseAnnotations, std::move(m));
}

AnnotateVideoCutState AnnotateVideoCutBloc::loadedOrOverlapped(AnnotateVideoCutBlocModel m) const {
  if (hasOverlappedPauseAnnotations(m.annotationsByType(T::pause))) return onOverlappedPausesState(std::move(m));
  return AnnotateVideoCutState::loaded(std::move(m));
}

Future<void> AnnotateVideoCutBloc::loadVideoCutAnnotation(std::shared_ptr<const LoadVideoCutAnnotations>, Emitter emit) {
  auto self = shared_from_this();
  Tsid cutId = model().videoCutId();
  try {
    auto cut = co_await service_->getVideoCut(cutId);
    if (!cut) {
      logger_.warning("Unable to load the video cut [id: " + cutId.toString() + "]");
      emit(stateWith(K::UnableToLoadVideoCut));
      co_return;
    }
    auto annotations = co_await service_->getVideoCutAnnotations(cutId);
    auto groups = co_await service_->getAnnotationGroupsByVideoCutId(cutId);
    auto m = model().updateVideoCut(*cut).setAnnotationsFromList(annotations).setAnnotationGroupsFromList(groups);
    if (cut->chromaKeyConfig) m = m.copyWith({.chromaKeyConfig = *cut->chromaKeyConfig});
    logger_.info("Loaded cut " + cutId.toString() + ": " + std::to_string(annotations.size()) + " annotations, " +
                 std::to_string(groups.size()) + " groups");
    emit(loadedOrOverlapped(std::move(m)));
  } catch (const std::exception& e) {
    // The page keeps its loading stage and says why.
    logger_.severe("Unable to load the video cut [id: " + cutId.toString() + "]", e.what());
    emit(stateWith(K::UnableToLoadVideoCut));
  }
}

Future<void> AnnotateVideoCutBloc::loadVideoInfo(std::shared_ptr<const LoadVideoInfo>, Emitter emit) {
  auto self = shared_from_this();
  co_await ensureVideoInfo(emit);
}

Future<bool> AnnotateVideoCutBloc::ensureVideoInfo(Emitter emit) {
  auto self = shared_from_this();
  if (model().videoInfo()) co_return true;
  const auto& location = model().playableVideoCut()->assetLocation;
  if (!options_.videoInfo || !location || location->path.empty()) co_return false;
  auto info = co_await options_.videoInfo->getVideoInfo(location->path);
  if (!info) co_return false;
  emit(AnnotateVideoCutState::loaded(model().withVideoInfo(*info)));
  co_return true;
}

Future<void> AnnotateVideoCutBloc::annotateVideoCutSyncEvent(std::shared_ptr<const AnnotateVideoCutSyncEvent> e,
                                                             Emitter emit) {
  auto self = shared_from_this();
  try {
    if (!e->tableUpdateEventData) {
      co_await onForceUpdate(e, emit);
      co_return;
    }
    switch (e->tableUpdateEventData->schemaEntity) {
      case SchemaEntity::maVideoCuts:
        co_await onVideoCutUpdate(e, emit);
        break;
      case SchemaEntity::maAnnotationsGroups:
        co_await onAnnotationGroupUpdate(e, emit);
        break;
      case SchemaEntity::maAnnotations:
        co_await onAnnotationUpdate(e, emit);
        break;
      default:
        logger_.warning("Schema entity " + persistence::toString(e->tableUpdateEventData->schemaEntity) +
                        " should not reach this event");
    }
  } catch (const std::exception& ex) {
    // Model and scene keep what was applied; the next change compares anew.
    logger_.severe("Error while synchronising cut " + model().videoCutId().toString(), ex.what());
  }
}

Future<void> AnnotateVideoCutBloc::onAnnotationUpdate(std::shared_ptr<const AnnotateVideoCutSyncEvent> e, Emitter emit) {
  auto self = shared_from_this();
  auto action = e->tableUpdateEventData->action;
  // A read that another handler's emit overtook may predate that handler's write: read again. A change that names
  // its row reads that row only; one that names none compares the cut's whole list.
  std::optional<Annotation> row;
  if (auto id = namedRow(*e->tableUpdateEventData)) {
    // Named before the await: g++ 12 destroys a lambda made inside a co_await expression twice.
    auto read = [this, id = *id] { return service_->getAnnotation(id); };
    auto stored = co_await readSettled<std::optional<Annotation>>(self, &localChanges_, read);
    row = modifiedNamedRow<Annotation>(action, *id, stored, model().videoCutId(), model().annotations());
  } else {
    auto read = [this] { return service_->getVideoCutAnnotations(model().videoCutId()); };
    auto database = co_await readSettled<std::vector<Annotation>>(self, &localChanges_, read);
    row = modifiedRow<Annotation>(action, database, model().annotations());
  }
  if (!row) {
    logger_.warning("No annotations were found to be updated. Action: " + persistence::toString(action));
    logger_.info(
        "Unable to find the changed annotation. This usually means that the modified annotation was on another video "
        "cut in the same project.");
    co_return;
  }
  auto* game = e->game.get();
  switch (action) {
    case TableUpdateAction::delete_: {
      auto m = model().removeAnnotation(row->id);
      bool wasEditing = false;
      if (!notInScene(row->type) && game) {
        if (auto* drawn = game->getAnnotationById(row->id)) wasEditing = drawn->state() == game::AnnotationState::editing;
        game->removeAnnotationById(row->id);
      }
      if (wasEditing) {
        syncEmit(emit, messageOf(K::SelectedAnnotationWasDeletedDuringSynchronization, std::move(m), row->name));
      } else {
        syncEmit(emit, AnnotateVideoCutState::loaded(std::move(m)));
      }
      break;
    }
    case TableUpdateAction::update: {
      if (!notInScene(row->type)) {
        auto* drawn = game ? game->getAnnotationById(row->id) : nullptr;
        if (!drawn) {
          logger_.warning("Unable to find the annotation [id: " + row->id.toString() + "] in the game. Annotation: " +
                          row->toJson().dump(-1, ' ', false, persistence::Json::error_handler_t::replace));
          co_return;
        }
        drawn->updateAnnotation(*row);
      }
      renderAtAnchor(*e);
      syncEmit(emit, AnnotateVideoCutState::loaded(model().addAnnotation(*row)));
      break;
    }
    case TableUpdateAction::insert: {
      if (row->type == T::boundingBoxWithId || ownInserts_.count(row->id)) co_return;
      if (row->type == T::pause) {
        auto m = model().addAnnotation(*row);
        if (hasOverlappedPauseAnnotations(m.annotationsByType(T::pause))) {
          syncEmit(emit, onOverlappedPausesState(std::move(m)));
        } else {
          syncEmit(emit, AnnotateVideoCutState::plain(K::PauseAnnotationAdded, std::move(m)));
        }
        co_return;
      }
      if (game) {
        auto drawn = game::GameAnnotation::fromAnnotation(*row, game->annotationsRatio());
        co_await game->addAnnotation(drawn);
        renderAtAnchor(*e);
      }
      syncEmit(emit, AnnotateVideoCutState::loaded(model().addAnnotation(*row)));
      break;
    }
  }
}

Future<void> AnnotateVideoCutBloc::onAnnotationGroupUpdate(std::shared_ptr<const AnnotateVideoCutSyncEvent> e,
                                                           Emitter emit) {
  auto self = shared_from_this();
  auto action = e->tableUpdateEventData->action;
  std::optional<AnnotationGroup> row;
  if (auto id = namedRow(*e->tableUpdateEventData)) {
    auto read = [this, id = *id] { return service_->getAnnotationGroup(id); };
    auto stored = co_await readSettled<std::optional<AnnotationGroup>>(self, &localChanges_, read);
    row = modifiedNamedRow<AnnotationGroup>(action, *id, stored, model().videoCutId(), model().annotationGroups());
  } else {
    auto read = [this] { return service_->getAnnotationGroupsByVideoCutId(model().videoCutId()); };
    auto database = co_await readSettled<std::vector<AnnotationGroup>>(self, &localChanges_, read);
    row = modifiedRow<AnnotationGroup>(action, database, model().annotationGroups());
  }
  if (!row) co_return;
  if (action == TableUpdateAction::delete_) {
    bool wasEntered = model().selectedAnnotationGroup() && model().selectedAnnotationGroup()->id == row->id;
    auto m = model().removeAnnotationGroup(row->id);
    if (wasEntered) {
      syncEmit(emit, messageOf(K::SelectedAnnotationGroupWasDeletedDuringSynchronization, std::move(m), row->name));
    } else {
      syncEmit(emit, AnnotateVideoCutState::loaded(std::move(m)));
    }
    co_return;
  }
  syncEmit(emit, AnnotateVideoCutState::loaded(model().addAnnotationGroup(*row)));
}

Future<void> AnnotateVideoCutBloc::onVideoCutUpdate(std::shared_ptr<const AnnotateVideoCutSyncEvent> e, Emitter emit) {
  auto self = shared_from_this();
  if (e->tableUpdateEventData->action == TableUpdateAction::insert) co_return;
  Tsid cutId = model().videoCutId();
  auto read = [this, cutId] { return service_->getVideoCut(cutId); };
  auto cut = co_await readSettled<std::optional<VideoCutDto>>(self, &localChanges_, read);
  if (!cut) {
    logger_.warning("Unable to found the video cut [id: " + cutId.toString() + "]");
    co_return;
  }
  // Only the cut's times are taken over here.
  if (cut->start == model().videoCut().start && cut->end == model().videoCut().end) co_return;
  applyVideoCutTime(*cut, e->game.get(), emit);
}

void AnnotateVideoCutBloc::applyVideoCutTime(const VideoCutDto& cut, game::AnalysisGame* game, Emitter& emit) {
  if (game) {
    for (auto* overlay : game->world().childrenOfType<game::AutoTrackingBoundingBoxes>()) overlay->removeFromParent();
  }
  auto m = model().updateVideoCut(cut).copyWith({.autoTrackingVisible = false,
                                                 .cachedTracks = [] { return std::shared_ptr<const CachedTracks>(); }});
  emit(AnnotateVideoCutState::plain(K::VideoCutTimeUpdated, std::move(m)));
}

Future<void> AnnotateVideoCutBloc::onForceUpdate(std::shared_ptr<const AnnotateVideoCutSyncEvent> e, Emitter emit) {
  auto self = shared_from_this();
  auto* game = e->game.get();
  if (game) game->removeAllAnnotations();
  Tsid cutId = model().videoCutId();
  auto cut = co_await service_->getVideoCut(cutId);
  if (!cut) {
    logger_.warning("Unable to found the video cut [id: " + cutId.toString() + "]");
    co_return;
  }
  auto annotations = co_await service_->getVideoCutAnnotations(cutId);
  auto groups = co_await service_->getAnnotationGroupsByVideoCutId(cutId);
  auto m = model().updateVideoCut(*cut).setAnnotationsFromList(annotations).setAnnotationGroupsFromList(groups);
  if (game) {
    std::vector<std::shared_ptr<game::GameAnnotation>> drawn;
    for (const auto& row : annotations) {
      if (row.type == T::pause) continue;
      try {
        drawn.push_back(game::GameAnnotation::fromAnnotation(row, game->annotationsRatio()));
      } catch (const std::exception& ex) {
        logger_.warning("Failed to load annotation " + row.id.toString() + " (AnnotationType." + kindText(row.type) +
                        "): " + ex.what());
      }
    }
    game->applyDrawRanks(toSceneRanks(m.drawRanks()));
    game->addAnnotations(drawn);
    for (const auto& a : drawn) {
      try {
        co_await game->world().add(a);
      } catch (const std::exception& ex) {
        logger_.warning("Failed to mount annotation " + a->id().toString() + ": " + ex.what());
      }
    }
    renderAtAnchor(*e);
  }
  syncEmit(emit, loadedOrOverlapped(model()
                              .updateVideoCut(*cut)
                              .setAnnotationsFromList(annotations)
                              .setAnnotationGroupsFromList(groups)
                              .copyWith({.isAutoTrackingLoading = false})));
}

}  // namespace veltra::match_analysis::annotate
