// Local tracking of the cut's players: a job of the object-detection service over the cut's stretch of the local
// video, its progress and result kept in the model only. A cancelled job's late progress and result are ignored.

#include <algorithm>

#include "annotate_video_cut/bloc/annotate_video_cut_bloc.h"
#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/annotations/auto_tracking/auto_tracking_bounding_boxes.h"
#include "annotate_video_cut/game/helpers/json_converters.h"
#include "annotate_video_cut/playback_controller/pauses_handler.h"
#include "veltra/match_analysis/utils.h"

namespace veltra::match_analysis::annotate {

namespace {
using K = AnnotateVideoCutStateKind;

std::string describe(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "an error of unknown type";
  }
}
}  // namespace

std::shared_ptr<aiml::TrackingSession> AnnotateVideoCutBloc::startTrackingJob(aiml::DurationInterval interval,
                                                                            std::string path) {
  if (options_.startTracking) return options_.startTracking(interval, std::move(path));
  if (!aiml_) throw std::runtime_error("No object detection service");
  return aiml_->createTrackingSession(interval, std::move(path));
}

Future<void> AnnotateVideoCutBloc::processLocalTracking(std::shared_ptr<const ProcessLocalTracking>, Emitter emit) {
  auto self = shared_from_this();
  co_await processLocalTrackingInternal(emit);
}

Future<void> AnnotateVideoCutBloc::processLocalTrackingInternal(Emitter emit) {
  auto self = shared_from_this();
  if (model().cachedTracks()) {
    logger_.info("Tracks already cached, skipping local processing");
    co_return;
  }
  auto none = [] { return std::optional<double>(); };
  emit(AnnotateVideoCutState::loaded(model().copyWith({.isAutoTrackingLoading = true, .trackingProgress = none})));
  std::shared_ptr<aiml::TrackingSession> session;
  platform::async::StreamSubscription progress;
  const auto& location = model().playableVideoCut()->assetLocation;
  if (!location || location->path.empty()) {
    logger_.warning("Video local path is not available, cannot process locally");
  } else {
    try {
      aiml::DurationInterval interval{model().videoCut().start, model().videoCut().end};
      // The path is the user's: it stays out of the log.
      logger_.info("Starting local tracking of cut " + model().videoCutId().toString() + ", interval: " +
                   aiml::formatDuration(interval.start) + " - " + aiml::formatDuration(interval.end));
      session = startTrackingJob(interval, location->path);
      emit(AnnotateVideoCutState::loaded(model().copyWith({.trackingSession = [session] { return session; }})));
      std::weak_ptr<aiml::TrackingSession> weak = session;
      progress = session->progress().listen(
          [this, weak, emit](aiml::ProgressSnapshot snapshot) mutable {
            // A number as the platform writes it ("12.5", "40.0"), as moment keys are.
            logger_.info("Tracking progress: " + game::momentKey(snapshot.globalProgress) + "%");
            auto job = weak.lock();
            if (!job || job->isCancelled() || isClosed()) return;
            double fraction = snapshot.globalProgress / 100.0;
            emit(AnnotateVideoCutState::loaded(model().copyWith({.trackingProgress = [fraction] { return std::optional<double>(fraction); }})));
          },
          [this](std::exception_ptr e) {
            try {
              std::rethrow_exception(e);
            } catch (const std::exception& ex) {
              logger_.warning(std::string("Error in progress stream: ") + ex.what());
            } catch (...) {
              logger_.warning("Error in progress stream");
            }
          },
          [this] { logger_.info("Progress stream closed"); });
      auto result = co_await session->result();
      if (session->isCancelled()) throw std::runtime_error("cancelled");
      auto frames = std::make_shared<CachedTracks>();
      frames->reserve(result.tracks.size());
      for (const auto& frame : result.tracks) {
        std::vector<aiml::TrackDto> kept;
        for (const auto& t : frame) {
          if (t.detectionClass != aiml::DetectionClass::ball) kept.push_back(t);
        }
        frames->push_back(std::move(kept));
      }
      logger_.info("Local tracking complete: " + std::to_string(frames->size()) + " frames processed");
      std::shared_ptr<const CachedTracks> cached = frames;
      emit(AnnotateVideoCutState::loaded(model().copyWith({.isAutoTrackingLoading = false,
                                                           .cachedTracks = [cached] { return cached; },
                                                           .trackingProgress = [] { return std::optional<double>(1.0); },
                                                           .trackingSession = [] { return std::shared_ptr<aiml::TrackingSession>(); }})));
    } catch (...) {
      if (!session || !session->isCancelled()) {
        const std::string why = describe(std::current_exception());
        logger_.warning("Failed to process local tracking: " + why, why);
        emit(stateWith(K::UnableToProcessLocalTracking));
      }
    }
  }
  progress.cancel().ignore();
  emit(AnnotateVideoCutState::loaded(model().copyWith({.isAutoTrackingLoading = false,
                                                       .trackingProgress = none,
                                                       .trackingSession = [] { return std::shared_ptr<aiml::TrackingSession>(); }})));
}

Future<void> AnnotateVideoCutBloc::cancelTracking(std::shared_ptr<const CancelTracking>, Emitter) {
  auto session = model().trackingSession();
  if (!session) {
    logger_.info("No active tracking session to cancel");
  } else {
    logger_.info("Cancelling tracking session...");
    session->cancel();
  }
  return Future<void>::value();
}

}  // namespace veltra::match_analysis::annotate

namespace veltra::match_analysis::annotate {

std::shared_ptr<const TrackKeyframesByTrack> AnnotateVideoCutBloc::trackKeyframes(
    std::shared_ptr<const CachedTracks> frames, const VideoInfo& info) const {
  // The exact rate: the rounded one drifts a frame every 30 s on 29.97 fps video.
  double rate = info.exactFrameRate > 0 ? info.exactFrameRate : static_cast<double>(info.frameRate);
  return trackKeyframesProvider_.forCut(std::move(frames), model().videoCut().start, model().videoCut().end, rate);
}

std::vector<VideoTimePause> AnnotateVideoCutBloc::pausesInVideoTime() const {
  std::vector<Pause> pauses;
  for (const auto& p : model().annotationsByType(persistence::AnnotationType::pause)) pauses.push_back(AnnotationPauseAdapter(p));
  return PauseAwareTrackKeyframes::videoTimePauses(pauses);
}

Future<void> AnnotateVideoCutBloc::showAutoTrackingDetections(std::shared_ptr<const ShowAutoTrackingDetections> e,
                                                              Emitter emit) {
  auto self = shared_from_this();
  auto game = e->game;
  if (!game) co_return;
  auto existing = game->world().childrenOfType<game::AutoTrackingBoundingBoxes>();
  game::AutoTrackingBoundingBoxes* overlay = existing.empty() ? nullptr : existing.front();
  logger_.info(std::string("ShowAutoTrackingDetections: autoTrackingVisible=") +
               (model().autoTrackingVisible() ? "true" : "false") + ", hasExistingComponent=" + (overlay ? "true" : "false"));
  if (model().autoTrackingVisible()) {
    logger_.info("Hiding auto-tracking detections");
    if (overlay) overlay->setVisibleState(false);
    emit(AnnotateVideoCutState::loaded(model().copyWith({.autoTrackingVisible = false})));
    co_return;
  }
  if (overlay && overlay->trackCount() >= 1) {
    logger_.info("Showing existing auto-tracking component with " + std::to_string(overlay->trackCount()) + " tracks");
    overlay->setVisibleState(true);
    emit(AnnotateVideoCutState::loaded(
        model().copyWith({.isAutoTrackingLoading = false, .autoTrackingVisible = true, .hasShownAutoTracking = true})));
    co_return;
  }
  emit(AnnotateVideoCutState::loaded(model().copyWith({.isAutoTrackingLoading = true, .hasShownAutoTracking = true})));
  auto hidden = [&] {
    emit(AnnotateVideoCutState::loaded(model().copyWith({.isAutoTrackingLoading = false, .autoTrackingVisible = false})));
  };
  try {
    if (!model().cachedTracks() || model().cachedTracks()->empty()) {
      logger_.info("No cached tracks, triggering local processing...");
      co_await processLocalTrackingInternal(emit);
      if (!model().cachedTracks() || model().cachedTracks()->empty()) {
        logger_.warning("Local processing completed but no tracks found");
        hidden();
        emit(stateWith(K::NoTracksFound));
        co_return;
      }
    }
    if (!co_await ensureVideoInfo(emit) || !model().videoInfo()) {
      logger_.warning("Failed to get video information");
      hidden();
      co_return;
    }
    auto keyframes = trackKeyframes(model().cachedTracks(), *model().videoInfo());
    auto store = game::TrackDataStore::fromKeyframes(keyframes ? *keyframes : TrackKeyframesByTrack{},
                                                     game->cameraResolution(), pausesInVideoTime());
    if (store.trackCount() == 0) {
      logger_.info("No tracks within the selected cut range");
      hidden();
      emit(stateWith(K::NoTracksFound));
      co_return;
    }
    logger_.info("Created TrackDataStore with " + std::to_string(store.trackCount()) + " tracks");
    if (!overlay) {
      auto created = std::make_shared<game::AutoTrackingBoundingBoxes>();
      co_await game->world().add(created);
      overlay = created.get();
    }
    overlay->trackData = std::move(store);
    overlay->setVisibleState(true);
    emit(AnnotateVideoCutState::loaded(model().copyWith({.isAutoTrackingLoading = false, .autoTrackingVisible = true})));
  } catch (const std::exception& ex) {
    logger_.warning(std::string("Failed to load/show auto tracking detections: ") + ex.what(), ex.what());
    hidden();
  }
}

}  // namespace veltra::match_analysis::annotate

namespace veltra::match_analysis::annotate {

Future<void> AnnotateVideoCutBloc::rebuildTrackDataForPauses(std::shared_ptr<const RebuildTrackDataForPauses> e,
                                                             Emitter emit) {
  auto self = shared_from_this();
  if (!model().cachedTracks() || model().cachedTracks()->empty() || !e->game) co_return;
  try {
    if (!co_await ensureVideoInfo(emit) || !model().videoInfo()) {
      logger_.warning("No video info; skipping track rebuild for pauses");
      co_return;
    }
    auto keyframes = trackKeyframes(model().cachedTracks(), *model().videoInfo());
    if (!keyframes) co_return;
    const auto pauses = pausesInVideoTime();
    auto overlays = e->game->world().childrenOfType<game::AutoTrackingBoundingBoxes>();
    if (!overlays.empty()) {
      overlays.front()->trackData = game::TrackDataStore::fromKeyframes(*keyframes, e->game->cameraResolution(), pauses);
    }
    rebuildTrackLinkedAnnotations(*keyframes, *e->game, pauses);
  } catch (const std::exception& ex) {
    logger_.warning("Failed to rebuild track data for pauses", ex.what());
  }
}

}  // namespace veltra::match_analysis::annotate
