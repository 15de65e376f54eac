// Annotations following tracked players: the drawing layer asks, the container checks the request against the
// model, hands the annotation the track's boxes in cut time and records the link in the model's registry. A refused
// request is logged and changes nothing. Log lines carry ids, kinds and track ids only.

#include <algorithm>
#include <sstream>

#include "annotate_video_cut/bloc/annotate_video_cut_bloc.h"
#include "annotate_video_cut/bloc/editor_rules.h"
#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/helpers/annotation_creation_handler.h"
#include "annotate_video_cut/game/helpers/association_provider.h"

namespace veltra::match_analysis::annotate {

namespace {
using K = AnnotateVideoCutStateKind;
using T = persistence::AnnotationType;
using game::TrackAssociationLog;

bool associationDisabled(T type) {
  switch (type) {
    case T::quadrilateral:
    case T::circle:
    case T::triangle:
    case T::pause:
    case T::freeHand:
    case T::fieldOfView:
      return true;
    default:
      return false;
  }
}

std::string elementText(std::optional<int> index) { return index ? std::to_string(*index) : "<whole>"; }

// Split at commas, trimmed, empty pieces and repeats dropped, first occurrences in order.
std::vector<std::string> requestedTrackIds(const std::string& text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from <= text.size()) {
    auto comma = text.find(',', from);
    auto piece = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    auto b = piece.find_first_not_of(" \t\n\r\f\v");
    if (b != std::string::npos) {
      auto e = piece.find_last_not_of(" \t\n\r\f\v");
      piece = piece.substr(b, e - b + 1);
      if (std::find(out.begin(), out.end(), piece) == out.end()) out.push_back(std::move(piece));
    }
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return out;
}

const std::vector<game::TrackKeyframe>* keyframesOf(const TrackKeyframesByTrack& tracks, const std::string& trackId) {
  auto it = std::find_if(tracks.begin(), tracks.end(), [&](const auto& entry) { return entry.first == trackId; });
  return it == tracks.end() ? nullptr : &it->second;
}

// The annotation's element kind when an element index is to be used on it.
game::ElementAssociationProvider* elementKind(game::AssociationProvider* provider, std::optional<int> index) {
  return index ? dynamic_cast<game::ElementAssociationProvider*>(provider) : nullptr;
}

// The registry forgets the tracks the annotation no longer follows: a ring or vertex moved to another player, or
// one element released while another still follows the same track.
AnnotateVideoCutBlocModel withoutTracksLeft(AnnotateVideoCutBlocModel m, Tsid id, const game::AssociationProvider& drawn) {
  const auto followed = drawn.linkedTrackIds();
  std::vector<std::string> left;
  for (const auto& [track, ids] : m.trackLinkedAnnotations().entries()) {
    if (std::find(ids.begin(), ids.end(), id) != ids.end() &&
        std::find(followed.begin(), followed.end(), track) == followed.end()) {
      left.push_back(track);
    }
  }
  for (const auto& track : left) m = m.unlinkAnnotationFromTrack(id, track);
  return m;
}

void redraw(game::AnalysisGame& game) {
  game::GamePlayback(game).seekTo(
      std::chrono::duration_cast<game::Duration>(std::chrono::duration<double>(game.animationPosition())));
}
}  // namespace

game::TrackBoundingBoxKeyframes AnnotateVideoCutBloc::pauseAwareTrackData(const game::AnalysisGame& game,
                                                                          const std::vector<game::TrackKeyframe>& keyframes,
                                                                          const std::vector<VideoTimePause>& pauses) {
  return TrackConverter::toBoundingBoxKeyframes(game.cameraResolution(),
                                                PauseAwareTrackKeyframes::applyToTrack(keyframes, pauses));
}

Future<void> AnnotateVideoCutBloc::associateManualAnnotationToTrackIds(
    std::shared_ptr<const AssociateManualAnnotationToTrackIds> e, Emitter emit) {
  auto self = shared_from_this();
  try {
    auto ids = requestedTrackIds(e->trackId);
    if (ids.empty()) {
      logger_.info("No track ids provided for association");
      co_return;
    }
    if (ids.size() > 1) {
      std::string ignored;
      for (std::size_t i = 1; i < ids.size(); ++i) ignored += (i > 1 ? ", " : "") + ids[i];
      logger_.info("Single track association supported; ignoring extra track IDs: " + ignored);
    }
    auto linked = co_await linkAnnotationToTrack(e->annotationId, emit, e->game, ids.front(), e->elementIndex);
    if (linked) emit(AnnotateVideoCutState::loaded(std::move(*linked)));
  } catch (const std::exception& ex) {
    logger_.severe(std::string("Association of manual annotation to track ids failed: ") + ex.what(), ex.what());
    emit(stateWith(K::UnableToUpdateAnnotation));
  }
}

Future<std::optional<AnnotateVideoCutBlocModel>> AnnotateVideoCutBloc::linkAnnotationToTrack(
    Tsid annotationId, Emitter emit, AnalysisGamePtr game, std::string trackId, std::optional<int> elementIndex) {
  auto self = shared_from_this();
  using Result = std::optional<AnnotateVideoCutBlocModel>;
  auto* drawn = game ? game->getAnnotationById(annotationId) : nullptr;
  auto* provider = dynamic_cast<game::AssociationProvider*>(drawn);
  {
    std::ostringstream s;
    s << "bloc received: annotation=" << annotationId << " element=" << elementText(elementIndex)
      << " requestedTrack=" << trackId << " currentTrack=\""
      << (provider ? provider->getAssociatedTrackId() : "<not associable>") << "\"";
    TrackAssociationLog::step(s.str());
  }
  const Annotation* row = model().annotation(annotationId);
  if (!row) {
    logger_.warning("Manual annotation not found: " + annotationId.toString());
    co_return Result();
  }
  const T type = row->type;
  if (type == T::boundingBoxWithId) {
    logger_.warning("Association is intended for manual annotations only");
    co_return Result();
  }
  if (associationDisabled(type)) {
    logger_.info("Association disabled for " + kindText(type));
    co_return Result();
  }
  if (!model().cachedTracks() || model().cachedTracks()->empty()) {
    logger_.warning("No cached tracks available for association");
    co_return Result();
  }
  std::shared_ptr<const TrackKeyframesByTrack> tracks;
  if (co_await ensureVideoInfo(emit) && model().videoInfo()) {
    tracks = trackKeyframes(model().cachedTracks(), *model().videoInfo());
  }
  if (!tracks) {
    logger_.warning("Failed to get video information");
    co_return Result();
  }
  const auto* keyframes = keyframesOf(*tracks, trackId);
  if (!keyframes || keyframes->empty()) {
    logger_.warning("No track keyframes found for trackId=" + trackId);
    co_return Result();
  }
  // The scene may have changed while the video was probed.
  drawn = game ? game->getAnnotationById(annotationId) : nullptr;
  provider = dynamic_cast<game::AssociationProvider*>(drawn);
  if (!provider) {
    logger_.warning("Annotation does not support association: " + annotationId.toString());
    co_return Result();
  }
  if (!provider->isAssociationEnabled()) {
    logger_.warning("Association not enabled for annotation " + annotationId.toString() + " (no element selected)");
    co_return Result();
  }
  auto data = pauseAwareTrackData(*game, *keyframes, pausesInVideoTime());
  if (auto* elements = elementKind(provider, elementIndex)) {
    // An element that is not there would be recorded as following a track while nothing does.
    auto* target = dynamic_cast<game::ElementTrackDropTarget*>(drawn);
    if (*elementIndex < 0 || !target || *elementIndex >= target->droppableElementCount()) {
      logger_.warning("No element " + std::to_string(*elementIndex) + " in annotation " + annotationId.toString());
      co_return Result();
    }
    elements->linkElementToTrack(*elementIndex, data, trackId);
  } else {
    if (!provider->linkSelectedToTrackData(data)) {
      logger_.warning("Failed to link track data for annotation " + annotationId.toString());
      co_return Result();
    }
    provider->setSelectedAssociatedTrackId(trackId);
  }
  redraw(*game);
  {
    std::ostringstream s;
    s << "bloc applied: annotation=" << annotationId << " element=" << elementText(elementIndex) << " track=" << trackId;
    TrackAssociationLog::step(s.str());
  }
  co_return Result(withoutTracksLeft(model().linkTrack(annotationId, trackId), annotationId, *provider));
}

Future<void> AnnotateVideoCutBloc::unlinkManualAnnotationFromTrack(std::shared_ptr<const UnlinkManualAnnotationFromTrack> e,
                                                                   Emitter emit) {
  auto self = shared_from_this();
  try {
    auto* drawn = e->game ? e->game->getAnnotationById(e->annotationId) : nullptr;
    auto* provider = dynamic_cast<game::AssociationProvider*>(drawn);
    if (!provider) {
      logger_.warning("Annotation does not support association: " + e->annotationId.toString());
      co_return;
    }
    auto* elements = elementKind(provider, e->elementIndex);
    std::string trackId;
    if (!e->elementIndex) {
      trackId = provider->getAssociatedTrackId();
    } else if (elements) {
      trackId = elements->trackOfElement(*e->elementIndex);
    }
    if (trackId.empty()) co_return;
    if (elements) {
      elements->unlinkElementFromTrack(*e->elementIndex);
    } else {
      provider->unlinkSelectedFromTrack(drawn->position(), e->game->animationPosition());
    }
    std::string stillLinkedTo;
    for (const auto& [track, ids] : model().trackLinkedAnnotations().entries()) {
      if (track == trackId || std::find(ids.begin(), ids.end(), e->annotationId) == ids.end()) continue;
      stillLinkedTo += (stillLinkedTo.empty() ? "" : ", ") + track;
    }
    std::ostringstream s;
    s << "bloc released: annotation=" << e->annotationId << " element=" << elementText(e->elementIndex)
      << " track=" << trackId << " stillLinkedTo=[" << stillLinkedTo << "]";
    TrackAssociationLog::step(s.str());
    redraw(*e->game);
    emit(AnnotateVideoCutState::loaded(withoutTracksLeft(model(), e->annotationId, *provider)));
  } catch (const std::exception& ex) {
    logger_.severe(std::string("Unlinking annotation from track failed: ") + ex.what(), ex.what());
    emit(stateWith(K::UnableToUpdateAnnotation));
  }
}

Future<void> AnnotateVideoCutBloc::linkNewAnnotationToTracks(std::shared_ptr<const AddAnnotation> e, Emitter emit) {
  auto self = shared_from_this();
  if (!e->annotation || !e->game) co_return;
  const Tsid id = e->annotation->id();
  co_await linkAnnotationElementsToTracks(id, e->elementTrackIds, emit, e->game);
  if (e->trackId) {
    auto linked = co_await linkAnnotationToTrack(id, emit, e->game, *e->trackId, std::nullopt);
    if (linked) emit(AnnotateVideoCutState::loaded(std::move(*linked)));
  }
}

Future<void> AnnotateVideoCutBloc::linkAnnotationElementsToTracks(Tsid annotationId,
                                                                  std::vector<std::optional<std::string>> trackIdsByElement,
                                                                  Emitter emit, AnalysisGamePtr game) {
  auto self = shared_from_this();
  if (std::none_of(trackIdsByElement.begin(), trackIdsByElement.end(), [](const auto& t) { return t.has_value(); })) {
    co_return;
  }
  if (!dynamic_cast<game::ElementAssociationProvider*>(game->getAnnotationById(annotationId))) co_return;
  if (!model().cachedTracks() || model().cachedTracks()->empty()) co_return;
  if (!co_await ensureVideoInfo(emit) || !model().videoInfo()) co_return;
  auto tracks = trackKeyframes(model().cachedTracks(), *model().videoInfo());
  if (!tracks) co_return;
  // Read again after the wait: the annotation may have left the scene meanwhile.
  auto* elements = dynamic_cast<game::ElementAssociationProvider*>(game->getAnnotationById(annotationId));
  if (!elements) co_return;
  auto m = model();
  const auto pauses = pausesInVideoTime();
  for (std::size_t i = 0; i < trackIdsByElement.size(); ++i) {
    const auto& t = trackIdsByElement[i];
    if (!t) continue;
    const auto* keyframes = keyframesOf(*tracks, *t);
    if (!keyframes || keyframes->empty()) continue;
    elements->linkElementToTrack(static_cast<int>(i), pauseAwareTrackData(*game, *keyframes, pauses), *t);
    m = withoutTracksLeft(m.linkTrack(annotationId, *t), annotationId, *elements);
    std::ostringstream s;
    s << "bloc applied on creation: annotation=" << annotationId << " element=" << i << " track=" << *t;
    TrackAssociationLog::step(s.str());
  }
  redraw(*game);
  emit(AnnotateVideoCutState::loaded(std::move(m)));
}

void AnnotateVideoCutBloc::rebuildTrackLinkedAnnotations(const TrackKeyframesByTrack& tracks, game::AnalysisGame& game,
                                                         const std::vector<VideoTimePause>& pauses) {
  const auto& registry = model().trackLinkedAnnotations();
  if (registry.isEmpty()) return;
  bool relinked = false;
  for (const auto& [trackId, ids] : registry.entries()) {
    const auto* keyframes = keyframesOf(tracks, trackId);
    if (!keyframes || keyframes->empty()) continue;
    auto data = pauseAwareTrackData(game, *keyframes, pauses);
    for (auto id : ids) {
      if (auto* provider = dynamic_cast<game::AssociationProvider*>(game.getAnnotationById(id))) {
        provider->relinkTrack(data, trackId);
        relinked = true;
      }
    }
  }
  if (relinked) redraw(game);
}

}  // namespace veltra::match_analysis::annotate
