#include "presentation/controller/multiple_playable_annotated_controller.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <set>

#include "veltra/core/shared/models/enum_members.h"
#include "veltra/platform/async/loop.h"

namespace veltra::match_analysis::presentation {

namespace {

using Controller = MultiplePlayableAnnotatedController;

std::string errorText(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown error";
  }
}

// Steps started without being awaited report their failure in the log instead of to the caller.
void logFailure(const Future<void>& future, platform::logging::Logger logger, std::string what) {
  future.onComplete([logger, what](const Future<void>& f) {
    if (f.hasError()) logger.warning(what + ": " + errorText(f.errorPtr()));
  });
}

bool isLocal(const PlayableAnnotated& playable) {
  auto location = playable.assetLocation();
  return location && location->availableLocally && !location->path.empty();
}

Microseconds clampTo(Microseconds value, Microseconds low, Microseconds high) {
  return std::max(low, std::min(value, std::max(low, high)));
}

}  // namespace

std::string formatLogPosition(Microseconds position) {
  auto us = position.count();
  const char* sign = us < 0 ? "-" : "";
  if (us < 0) us = -us;
  auto hours = us / 3'600'000'000LL;
  auto minutes = us / 60'000'000LL % 60;
  auto seconds = us / 1'000'000LL % 60;
  auto micros = us % 1'000'000LL;
  char text[48];
  std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld.%06lld", sign, static_cast<long long>(hours),
                static_cast<long long>(minutes), static_cast<long long>(seconds), static_cast<long long>(micros));
  return text;
}

std::shared_ptr<Controller> Controller::create(std::vector<PlayableAnnotatedPtr> playables, PlayerFactory factory) {
  return std::shared_ptr<Controller>(new Controller(std::move(playables), std::move(factory)));
}

Controller::MultiplePlayableAnnotatedController(std::vector<PlayableAnnotatedPtr> playables, PlayerFactory factory)
    : factory_(std::move(factory)), playables_(std::move(playables)) {
  if (!factory_) {
    factory_ = [](const PlayableAnnotatedPtr& playable) { return playable->controller(); };
  }
}

Controller::~MultiplePlayableAnnotatedController() {
  positionTimer_.cancel();
  scrubTimer_.cancel();
}

// ---- timeline arithmetic -----------------------------------------------------------------------------------

int Controller::indexOf(const PlayableAnnotatedPtr& playable) const {
  if (!playable) return -1;
  for (std::size_t i = 0; i < playables_.size(); ++i) {
    if (samePlayableAnnotated(playables_[i], playable)) return static_cast<int>(i);
  }
  return -1;
}

int Controller::indexOfId(Tsid id) const {
  for (std::size_t i = 0; i < playables_.size(); ++i) {
    if (playables_[i]->id() == id) return static_cast<int>(i);
  }
  return -1;
}

Microseconds Controller::sumBefore(int index) const {
  Microseconds sum{0};
  for (int i = 0; i < index && i < static_cast<int>(playables_.size()); ++i) sum += playables_[i]->duration();
  return sum;
}

Microseconds Controller::duration() {
  if (!cachedDuration_) cachedDuration_ = sumBefore(static_cast<int>(playables_.size()));
  return *cachedDuration_;
}

Microseconds Controller::startOf(const PlayableAnnotatedPtr& playable) {
  int i = indexOf(playable);
  return i < 0 ? duration() : sumBefore(i);
}

PlayableAnnotatedPtr Controller::playableAtPosition(Microseconds position) {
  Microseconds start{0};
  for (const auto& p : playables_) {
    auto d = p->duration();
    if (start <= position && position < start + d) return p;
    start += d;
  }
  if (!playables_.empty() && position == duration()) return playables_.back();
  return nullptr;
}

Microseconds Controller::localPositionIn(Microseconds position, const PlayableAnnotatedPtr& playable) {
  int i = indexOf(playable);
  if (i < 0) return Microseconds(0);
  return position - sumBefore(i);
}

Microseconds Controller::clampPosition(Microseconds position) {
  if (position < Microseconds(0)) return Microseconds(0);
  auto total = duration();
  return position > total ? total : position;
}

// ---- players and cut controllers -----------------------------------------------------------------------------

PresentationVideoPlayerPtr Controller::videoPlayerFor(Tsid resourceIdentifier) const {
  auto it = videoPlayers_.find(resourceIdentifier);
  return it == videoPlayers_.end() ? nullptr : it->second;
}

std::shared_ptr<annotate::AnalysisPlaybackController> Controller::playbackControllerOf(
    const PlayableAnnotatedPtr& playable) {
  if (!playable) return nullptr;
  if (auto it = analysisControllers_.find(playable->id()); it != analysisControllers_.end()) return it->second;
  auto player = videoPlayerFor(playable->resourceIdentifier());
  if (!player || !layer_) return nullptr;
  auto controller = annotate::AnalysisPlaybackController::create(
      player, layer_->playback(), annotate::CutBounds{playable->startPosition(), playable->endPosition()},
      playable->pausesHandler());
  analysisControllers_.emplace(playable->id(), controller);
  controllerOrder_.push_back(playable->id());
  return controller;
}

Future<void> Controller::initializeVideoControllers(std::vector<PlayableAnnotatedPtr> playables,
                                                    bool tolerateFailures) {
  auto self = shared_from_this();
  std::vector<PlayableAnnotatedPtr> firsts;
  std::set<Tsid> seen;
  for (const auto& p : playables) {
    if (seen.insert(p->resourceIdentifier()).second) firsts.push_back(p);
  }
  for (const auto& p : firsts) {
    auto resource = p->resourceIdentifier();
    // Only missing players are made: a file's player stays while any of its cuts does.
    if (videoPlayers_.count(resource)) continue;
    PresentationVideoPlayerPtr player;
    std::exception_ptr failure;
    try {
      player = co_await factory_(p);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      if (!tolerateFailures) std::rethrow_exception(failure);
      logger_.warning("Failed to create video controller for resource identifier " + resource.toString() + ": " +
                      errorText(failure) + ". Skipping this playable.");
      continue;
    }
    if (!player) continue;
    // Disposed meanwhile, or another update opened the same file first.
    if (disposed_ || videoPlayers_.count(resource)) {
      player->dispose();
      continue;
    }
    videoPlayers_.emplace(resource, player);
  }
}

PlayableAnnotatedPtr Controller::findNextValidPlayable(const PlayableAnnotatedPtr& playable) const {
  int i = indexOf(playable);
  for (std::size_t j = static_cast<std::size_t>(i + 1); j < playables_.size(); ++j) {
    const auto& next = playables_[j];
    if (isLocal(*next) && (!isInitialized_ || videoPlayers_.count(next->resourceIdentifier()))) return next;
  }
  return nullptr;
}

// ---- initialise, play, pause ---------------------------------------------------------------------------------

Future<void> Controller::initialize(std::optional<Microseconds> firstPosition) {
  auto self = shared_from_this();
  logger_.info("Initializing controller");
  if (isInitialized_) co_return;
  // A second call while the first is opening players waits for it instead of opening them again.
  if (initializing_ && !initializing_->isCompleted()) {
    auto running = *initializing_;
    co_await running;
    co_return;
  }
  auto running = runInitialize(firstPosition);
  initializing_ = running;
  co_await running;
}

Future<void> Controller::runInitialize(std::optional<Microseconds> firstPosition) {
  auto self = shared_from_this();
  co_await initializeVideoControllers(playables_, true);
  if (disposed_) co_return;
  isInitialized_ = true;
  setValue(value_.copyWith(std::nullopt, Microseconds(0), duration(),
                           playables_.empty() ? nullptr : playables_.front()));
  if (playables_.empty() || !playables_.front()->assetLocation()) co_return;
  if (layer_) co_await layer_->loaded();
  replaceGameAnnotations(true);
  if (!firstPosition || *firstPosition > duration() || *firstPosition < Microseconds(0)) {
    co_await seekToCurrentPosition();
    co_return;
  }
  if (layer_) co_await layer_->ready();
  co_await seekTo(*firstPosition);
}

Future<void> Controller::play() {
  auto self = shared_from_this();
  if (!isInitialized_) co_await initialize();
  if (currentPosition_ >= duration()) co_await seekTo(Microseconds(0));
  auto current = playableAtPosition(currentPosition_);
  if (!current) co_return;
  if (auto controller = playbackControllerOf(current)) {
    co_await controller->play();
    startPositionUpdates();
    setValue(value_.copyWith(true, std::nullopt, std::nullopt, current));
    co_return;
  }
  // A cut that cannot play here (file not on the device, or it would not open) hands over to the next one.
  bool unplayable = !isLocal(*current) || !videoPlayers_.count(current->resourceIdentifier());
  if (!unplayable) co_return;
  auto next = findNextValidPlayable(current);
  if (!next) co_return;
  // Only a cut with a clock to read is followed by the position updates.
  if (co_await moveToNextLocal(next)) startPositionUpdates();
}

Future<bool> Controller::moveToNextLocal(PlayableAnnotatedPtr next) {
  auto self = shared_from_this();
  currentPosition_ = startOf(next);
  setValue(value_.copyWith(true, currentPosition_, std::nullopt, next));
  replaceGameAnnotations(true);
  auto controller = playbackControllerOf(next);
  if (!controller) co_return false;
  co_await controller->seekTo(Microseconds(0));
  co_await controller->play();
  co_return true;
}

Future<void> Controller::pause() {
  auto self = shared_from_this();
  auto controllers = analysisControllers_;
  for (auto& [id, controller] : controllers) {
    if (controller->value().isPlaying) co_await controller->pause();
  }
  stopPositionUpdates();
  setValue(value_.copyWith(false));
}

// ---- position updates and cut switches -----------------------------------------------------------------------

void Controller::startPositionUpdates() {
  positionTimer_.cancel();
  std::weak_ptr<Controller> weak = weak_from_this();
  positionTimer_ = platform::async::Timer::periodic(kPositionTick, [weak](platform::async::Timer& timer) {
    auto self = weak.lock();
    if (!self || self->disposed_) {
      timer.cancel();
      return;
    }
    logFailure(self->updatePosition(), self->logger_, "Position update failed");
  });
}

void Controller::stopPositionUpdates() {
  positionTimer_.cancel();
  positionTimer_ = {};
}

bool Controller::cutIsOver(const PlayableAnnotatedPtr& playable,
                           annotate::AnalysisPlaybackController& controller) const {
  auto player = videoPlayerFor(playable->resourceIdentifier());
  if (!player) return false;
  auto video = player->videoValue();
  // The clock decides, so that a pause on the out point is held for its length; a file that ends before the
  // cut's out point ends the cut too.
  return controller.position() >= playable->duration() || reachedEndOfVideo(video);
}

Future<void> Controller::updatePosition() {
  auto self = shared_from_this();
  auto current = value_.currentPlayable;
  // Not playing (after a seek or during a scrub): the cut's stopped clock must not pull the value back.
  if (!current || !value_.isPlaying) co_return;
  if (auto controller = playbackControllerOf(current)) {
    int i = indexOf(current);
    if (i < 0) co_return;
    currentPosition_ = sumBefore(i) + clampTo(controller->position(), Microseconds(0), current->duration());
    if (cutIsOver(current, *controller)) {
      logFailure(handlePlayableCompletion(), logger_, "Switching to the next cut failed");
      co_return;
    }
    setValue(value_.copyWith(std::nullopt, currentPosition_));
    co_return;
  }
  bool unplayable = !isLocal(*current) || !videoPlayers_.count(current->resourceIdentifier());
  if (!unplayable) co_return;
  auto next = findNextValidPlayable(current);
  if (!next) {
    stopPositionUpdates();
    setValue(value_.copyWith(false));
    co_return;
  }
  co_await moveToNextLocal(next);
}

Future<void> Controller::handlePlayableCompletion() {
  auto self = shared_from_this();
  if (completionInProgress_) co_return;
  completionInProgress_ = true;
  std::exception_ptr failure;
  try {
    co_await switchToNextPlayable();
  } catch (...) {
    failure = std::current_exception();
  }
  completionInProgress_ = false;
  if (failure) std::rethrow_exception(failure);
}

Future<void> Controller::switchToNextPlayable() {
  auto self = shared_from_this();
  auto current = value_.currentPlayable;
  if (!current) co_return;
  int i = indexOf(current);
  std::shared_ptr<annotate::AnalysisPlaybackController> currentController;
  if (auto it = analysisControllers_.find(current->id()); it != analysisControllers_.end()) {
    currentController = it->second;
  }
  if (i < static_cast<int>(playables_.size()) - 1) {
    auto next = playables_[static_cast<std::size_t>(i + 1)];
    auto nextController = playbackControllerOf(next);
    if (currentController) co_await currentController->pause();
    int at = indexOf(next);
    if (at < 0) co_return;  // the list changed meanwhile; the next tick goes on from the new list
    currentPosition_ = sumBefore(at);
    setValue(value_.copyWith(std::nullopt, currentPosition_, std::nullopt, next));
    replaceGameAnnotations(true);
    if (!nextController) {
      bool unplayable = !isLocal(*next) || !videoPlayers_.count(next->resourceIdentifier());
      // Awaited, so the completion guard stays up until the skip has landed on a cut that plays.
      if (unplayable) co_await switchToNextPlayable();
      co_return;
    }
    co_await nextController->seekTo(Microseconds(0));
    co_await nextController->play();
    co_return;
  }
  if (currentController) co_await currentController->pause();
  stopPositionUpdates();
  currentPosition_ = duration();
  setValue(value_.copyWith(false, currentPosition_));
}

// ---- seek and scrub ------------------------------------------------------------------------------------------

Future<void> Controller::seekTo(Microseconds position, bool notifyValue) {
  auto self = shared_from_this();
  logger_.info("Seeking to " + formatLogPosition(position));
  if (!isInitialized_ && !playables_.empty()) co_await initialize();
  auto target = clampPosition(position);
  currentPosition_ = target;
  auto previous = value_.currentPlayable;
  auto cut = playableAtPosition(target);
  if (notifyValue) setValue(value_.copyWith(false, target, std::nullopt, cut));
  if (!cut) co_return;
  auto controller = playbackControllerOf(cut);
  if (!controller) co_return;
  replaceGameAnnotations(false, previous);
  co_await controller->seekTo(localPositionIn(target, cut));
}

void Controller::scrub(Microseconds position) {
  logger_.info("Scrubbing to " + formatLogPosition(position));
  for (auto& [id, controller] : analysisControllers_) {
    if (controller->value().isPlaying) logFailure(controller->pause(), logger_, "Pausing a cut failed");
  }
  auto target = clampPosition(position);
  currentPosition_ = target;
  auto previous = value_.currentPlayable;
  auto cut = playableAtPosition(target);
  setValue(value_.copyWith(false, target, std::nullopt, cut));
  replaceGameAnnotations(false, previous);

  auto now = platform::async::Loop::current().now();
  platform::async::Duration delay = kScrubWindow;
  if (scrubTimer_.isActive() && scrubWindowStart_) {
    scrubTimer_.cancel();
    delay = std::max<platform::async::Duration>(platform::async::Duration(0),
                                                kScrubWindow - (now - *scrubWindowStart_));
  } else {
    scrubWindowStart_ = now;
  }
  scrubTarget_ = target;
  std::weak_ptr<Controller> weak = weak_from_this();
  scrubTimer_ = platform::async::Timer::run(delay, [weak] {
    auto self = weak.lock();
    if (!self || self->disposed_) return;
    logFailure(self->seekTo(self->scrubTarget_, false), self->logger_, "Seeking after a scrub failed");
  });
}

// ---- the drawing layer ---------------------------------------------------------------------------------------

void Controller::replaceGameAnnotations(bool forceReplace, PlayableAnnotatedPtr previous) {
  if (!layer_) {
    logger_.warning("Game is null while replacing game annotations");
    return;
  }
  auto current = value_.currentPlayable;
  if (!current) {
    logger_.warning("Current playable is null while replacing game annotations");
    return;
  }
  if (!forceReplace && samePlayableAnnotated(current, previous)) {
    logger_.info("Game annotations replacement skipped");
    return;
  }
  updateCameraResolution();
  for (const auto& failure : layer_->replaceAnnotations(current->gameAnnotations())) {
    logger_.warning("Failed to load annotation " + failure.annotation.id.toString() + " (" +
                    core::enumText(failure.annotation.type) + "): " + failure.error);
  }
}

void Controller::updateCameraResolution() {
  if (!layer_ || !value_.currentPlayable) return;
  auto player = videoPlayerFor(value_.currentPlayable->resourceIdentifier());
  if (!player) return;
  auto video = player->videoValue();
  if (video.width <= 0 || video.height <= 0) return;
  PresentationLayer::Resolution size{double(video.width), double(video.height)};
  if (layer_->cameraResolution() == size) return;
  layer_->changeCameraResolution(size);
}

void Controller::setAnalysisGame(std::shared_ptr<PresentationLayer> layer) {
  logger_.info("Setting analysis game");
  layer_ = std::move(layer);
  if (!layer_) return;
  layer_->viewOnly();
  if (!value_.currentPlayable) return;
  auto replaceOnceLoaded = [](std::shared_ptr<Controller> self,
                              std::shared_ptr<PresentationLayer> layer) -> Future<void> {
    co_await layer->loaded();
    if (self->layer_ == layer && !self->disposed_) self->replaceGameAnnotations(true);
  };
  logFailure(replaceOnceLoaded(shared_from_this(), layer_), logger_, "Showing the cut's annotations failed");
}

Microseconds Controller::animationPosition() const {
  if (!value_.currentPlayable) return currentPosition_;
  auto it = analysisControllers_.find(value_.currentPlayable->id());
  return it == analysisControllers_.end() ? currentPosition_ : it->second->anchorPosition();
}

PresentationVideoPlayerPtr Controller::currentVideoController() {
  if (!value_.currentPlayable) {
    logger_.info("currentVideoController: No current playable");
    return nullptr;
  }
  return videoPlayerFor(value_.currentPlayable->resourceIdentifier());
}

void Controller::dispose() {
  if (disposed_) return;
  disposed_ = true;
  stopPositionUpdates();
  scrubTimer_.cancel();
  for (auto& [id, controller] : analysisControllers_) controller->dispose();
  analysisControllers_.clear();
  controllerOrder_.clear();
  for (auto& [id, player] : videoPlayers_) player->dispose();
  videoPlayers_.clear();
  removeAllListeners();
}

// ---- list updates --------------------------------------------------------------------------------------------

Future<void> Controller::addPlayables(std::vector<PlayableAnnotatedPtr> playables) {
  auto self = shared_from_this();
  if (playables.empty()) co_return;
  playables_.insert(playables_.end(), playables.begin(), playables.end());
  invalidateDurationCache();
  std::exception_ptr failure;
  try {
    co_await initializeVideoControllers(playables, false);
  } catch (...) {
    failure = std::current_exception();
  }
  // The cuts are in the list either way: the published total says so.
  setValue(value_.copyWith(std::nullopt, std::nullopt, duration()));
  if (failure) std::rethrow_exception(failure);
}

Future<void> Controller::removePlayable(PlayableAnnotatedPtr playable) {
  auto self = shared_from_this();
  int i = indexOf(playable);
  if (i >= 0) co_await removePlayableAt(i);
}

Future<void> Controller::removePlayableAt(int index) {
  auto self = shared_from_this();
  if (index < 0 || index >= static_cast<int>(playables_.size())) co_return;
  auto current = value_.currentPlayable;
  auto removed = playables_[static_cast<std::size_t>(index)];
  bool removingCurrent = samePlayableAnnotated(current, removed);
  bool wasPlaying = removingCurrent && value_.isPlaying;
  if (wasPlaying) co_await pause();
  // The list may have changed while pausing.
  index = indexOf(removed);
  if (index < 0) co_return;
  int currentIndex = indexOf(current);
  playables_.erase(playables_.begin() + index);
  invalidateDurationCache();
  if (removingCurrent) {
    co_await handleCurrentPlayableRemoval(index);
  } else if (index < currentIndex) {
    currentPosition_ = clampTo(currentPosition_ - removed->duration(), Microseconds(0), duration());
    setValue(value_.copyWith(std::nullopt, currentPosition_, duration()));
  } else {
    setValue(value_.copyWith(std::nullopt, std::nullopt, duration()));
  }
  cleanupUnusedControllers();
  if (wasPlaying && !playables_.empty()) co_await play();
}

Future<void> Controller::handleCurrentPlayableRemoval(int index) {
  auto self = shared_from_this();
  if (playables_.empty()) {
    currentPosition_ = Microseconds(0);
    setValue(Value{false, Microseconds(0), Microseconds(0), nullptr});
    co_return;
  }
  auto next = index < static_cast<int>(playables_.size()) ? playables_[static_cast<std::size_t>(index)]
                                                          : playables_.back();
  currentPosition_ = startOf(next);
  co_await seekTo(currentPosition_);
  setValue(value_.copyWith(std::nullopt, std::nullopt, duration()));
}

void Controller::cleanupUnusedControllers() {
  std::set<Tsid> ids;
  std::set<Tsid> resources;
  for (const auto& p : playables_) {
    ids.insert(p->id());
    resources.insert(p->resourceIdentifier());
  }
  for (auto it = analysisControllers_.begin(); it != analysisControllers_.end();) {
    if (ids.count(it->first)) {
      ++it;
      continue;
    }
    it->second->dispose();
    std::erase(controllerOrder_, it->first);
    it = analysisControllers_.erase(it);
  }
  for (auto it = videoPlayers_.begin(); it != videoPlayers_.end();) {
    if (resources.count(it->first)) {
      ++it;
      continue;
    }
    it->second->dispose();
    it = videoPlayers_.erase(it);
  }
}

bool Controller::hasRequiredControllers() const {
  if (!isInitialized_) return false;
  for (const auto& p : playables_) {
    if (!videoPlayers_.count(p->resourceIdentifier())) return false;
  }
  return true;
}

Future<void> Controller::setPlayablesPreservingPosition(std::vector<PlayableAnnotatedPtr> playables) {
  auto self = shared_from_this();
  auto current = value_.currentPlayable;
  auto position = value_.position;
  bool wasPlaying = value_.isPlaying;
  Microseconds offset{0};
  if (current) {
    int j = indexOfId(current->id());
    auto start = j < 0 ? sumBefore(static_cast<int>(playables_.size())) : sumBefore(j);
    auto inCutMs = std::chrono::duration_cast<std::chrono::milliseconds>(position - start);
    auto lengthMs = std::chrono::duration_cast<std::chrono::milliseconds>(current->duration());
    offset = clampTo(Microseconds(inCutMs), Microseconds(0), Microseconds(lengthMs));
  }
  co_await pause();

  // Keep the players and cut controllers of cuts that stay, unless the cut's stretch or pauses changed.
  std::map<Tsid, PlayableAnnotatedPtr> byId;
  std::set<Tsid> resources;
  for (const auto& p : playables) {
    byId.emplace(p->id(), p);
    resources.insert(p->resourceIdentifier());
  }
  for (auto it = analysisControllers_.begin(); it != analysisControllers_.end();) {
    auto found = byId.find(it->first);
    bool keep = false;
    if (found != byId.end()) {
      int old = indexOfId(it->first);
      const auto& now = found->second;
      keep = old >= 0 && playables_[static_cast<std::size_t>(old)]->startPosition() == now->startPosition() &&
             playables_[static_cast<std::size_t>(old)]->endPosition() == now->endPosition() &&
             playables_[static_cast<std::size_t>(old)]->resourceIdentifier() == now->resourceIdentifier() &&
             playables_[static_cast<std::size_t>(old)]->pausesHandler()->pauses() == now->pausesHandler()->pauses();
    }
    if (keep) {
      ++it;
      continue;
    }
    it->second->dispose();
    std::erase(controllerOrder_, it->first);
    it = analysisControllers_.erase(it);
  }
  for (auto it = videoPlayers_.begin(); it != videoPlayers_.end();) {
    if (resources.count(it->first)) {
      ++it;
      continue;
    }
    it->second->dispose();
    it = videoPlayers_.erase(it);
  }

  playables_ = std::move(playables);
  std::stable_sort(playables_.begin(), playables_.end(), PresentationCutOrder{});
  invalidateDurationCache();
  Microseconds target{0};
  if (current) {
    int j = indexOfId(current->id());
    if (j >= 0) target = sumBefore(j) + offset;
  }
  currentPosition_ = target;
  if (!hasRequiredControllers()) isInitialized_ = false;
  if (playables_.empty()) {
    setValue(Value{false, Microseconds(0), Microseconds(0), nullptr});
    co_return;
  }
  if (!isInitialized_) {
    co_await initialize();
  } else {
    co_await initializeVideoControllers(playables_, false);
    setValue(value_.copyWith(std::nullopt, target, duration(), playableAtPosition(target)));
  }
  if (target > Microseconds(0)) co_await seekTo(target);
  if (wasPlaying) co_await play();
}

void Controller::updateAllPlayablesAnnotations(const std::map<Tsid, std::vector<Annotation>>& annotationsByVideoCut) {
  std::map<Tsid, std::vector<annotate::Pause>> changedPauses;
  for (auto& p : playables_) {
    auto it = annotationsByVideoCut.find(p->videoCutId());
    auto updated = p->copyWithAnnotations(it == annotationsByVideoCut.end() ? std::vector<Annotation>{} : it->second);
    if (updated->pausesHandler()->pauses() != p->pausesHandler()->pauses()) {
      changedPauses[p->id()] = updated->pausesHandler()->pauses();
    }
    p = updated;
  }
  invalidateDurationCache();
  auto current = value_.currentPlayable;
  // A cut's clock runs through its pauses: other cuts' controllers are made again with the new ones when next
  // needed (they share the file's player, so they must not seek it now).
  for (const auto& [id, pauses] : changedPauses) {
    if (current && current->id() == id) continue;
    if (auto it = analysisControllers_.find(id); it != analysisControllers_.end()) {
      it->second->dispose();
      std::erase(controllerOrder_, id);
      analysisControllers_.erase(it);
    }
  }
  if (!current) return;
  int j = indexOfId(current->id());
  auto updated = j < 0 ? current : playables_[static_cast<std::size_t>(j)];
  setValue(value_.copyWith(std::nullopt, std::nullopt, duration(), updated));
  replaceGameAnnotations(true);
  if (auto changed = changedPauses.find(current->id()); changed != changedPauses.end()) {
    if (auto it = analysisControllers_.find(current->id()); it != analysisControllers_.end()) {
      logFailure(takeNewPauses(it->second, changed->second, value_.isPlaying), logger_,
                 "Taking the cut's new pauses failed");
      return;
    }
  }
  syncGameTimelineToCurrentPosition();
}

Future<void> Controller::takeNewPauses(std::shared_ptr<annotate::AnalysisPlaybackController> controller,
                                       std::vector<annotate::Pause> pauses, bool wasPlaying) {
  auto self = shared_from_this();
  // The clock keeps its reading; the cut plays on from there when it was playing.
  co_await controller->setPauses(std::move(pauses));
  if (disposed_ || !wasPlaying || !value_.isPlaying || !value_.currentPlayable) co_return;
  auto it = analysisControllers_.find(value_.currentPlayable->id());
  if (it == analysisControllers_.end() || it->second != controller) co_return;
  co_await controller->play();
}

void Controller::syncGameTimelineToCurrentPosition() {
  auto current = value_.currentPlayable;
  if (!current) return;
  for (auto id : controllerOrder_) {
    auto it = analysisControllers_.find(id);
    if (it == analysisControllers_.end()) continue;
    // Ids, not the cuts' names: names are the users' words.
    logger_.info("Analysis controller " + id.toString() + " position: " + formatLogPosition(it->second->position()));
  }
  auto controller = playbackControllerOf(current);
  if (!controller) return;
  logger_.info("Syncing game timeline to controller position: " + formatLogPosition(controller->position()));
  controller->seekGameOnly(!value_.isPlaying);
  logger_.info("Synced game timeline to controller position: " + formatLogPosition(controller->position()));
}

}  // namespace veltra::match_analysis::presentation
