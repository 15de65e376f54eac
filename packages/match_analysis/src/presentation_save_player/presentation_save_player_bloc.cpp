#include "presentation_save_player/presentation_save_player_bloc.h"

#include <algorithm>

#include "presentation/bloc/presentation_bloc.h"
#include "presentation_save_player/playable_presentation_save_video_cut.h"
#include "veltra/assets_manager/models.h"
#include "veltra/platform/async/timer.h"

namespace veltra::match_analysis::presentation {

namespace {

std::vector<PlayableAnnotatedPtr> inTimelineOrder(std::vector<PlayableAnnotatedPtr> cuts) {
  std::stable_sort(cuts.begin(), cuts.end(), [](const PlayableAnnotatedPtr& a, const PlayableAnnotatedPtr& b) {
    return a->timelineOrder() < b->timelineOrder();
  });
  return cuts;
}

}  // namespace

PresentationSavePlayerBlocModel::PresentationSavePlayerBlocModel(Tsid presentationSaveId,
                                                                 PresentationSaveDto presentationSave,
                                                                 std::vector<PlayableAnnotatedPtr> cuts,
                                                                 std::optional<PresentationDynamicColumnMetadata> metadata,
                                                                 std::optional<std::vector<std::uint8_t>> thumbnail)
    : presentationSaveId_(presentationSaveId),
      presentationSave_(std::move(presentationSave)),
      cuts_(inTimelineOrder(std::move(cuts))),
      metadata_(std::move(metadata)),
      thumbnail_(std::move(thumbnail)) {}

PresentationSavePlayerBlocModel PresentationSavePlayerBlocModel::copyWith(
    std::optional<PresentationDynamicColumnMetadata> metadata) const {
  auto copy = *this;
  copy.metadata_ = std::move(metadata);
  return copy;
}

PresentationSavePlayerBlocModel PresentationSavePlayerBlocModel::toggleDescriptionVisibility() const {
  return copyWith(metadata_ ? metadata_->toggleDescriptionVisibility() : PresentationDynamicColumnMetadata{true});
}

bool operator==(const PresentationSavePlayerBlocModel& a, const PresentationSavePlayerBlocModel& b) {
  if (a.presentationSaveId_ != b.presentationSaveId_ || !(a.presentationSave_ == b.presentationSave_) ||
      a.metadata_ != b.metadata_ || a.thumbnail_ != b.thumbnail_ || a.cuts_.size() != b.cuts_.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.cuts_.size(); ++i) {
    if (!samePlayableAnnotated(a.cuts_[i], b.cuts_[i])) return false;
  }
  return true;
}

std::shared_ptr<PresentationSavePlayerBloc> PresentationSavePlayerBloc::create(
    std::shared_ptr<MatchAnalysisServicePrivate> service, LocateAsset locate) {
  return std::shared_ptr<PresentationSavePlayerBloc>(new PresentationSavePlayerBloc(std::move(service), std::move(locate)));
}

PresentationSavePlayerBloc::PresentationSavePlayerBloc(std::shared_ptr<MatchAnalysisServicePrivate> service,
                                                       LocateAsset locate)
    : Bloc(PresentationSavePlayerState{}), service_(std::move(service)), locate_(std::move(locate)) {
  if (!locate_) locate_ = PresentationBloc::serviceLocator(service_);
  on<LoadPresentationSave>([this](const LoadPresentationSave& e, Emitter& emit) { return load(e, emit); });
  onSync<ToggleDescriptionVisibility>([this](const ToggleDescriptionVisibility&, Emitter& emit) {
    if (!state().isLoaded() || !state().model) {
      logger_.warning("Unable to toggle description visibility");
      return;
    }
    PresentationSavePlayerState next;
    next.stage = PresentationSavePlayerStage::dynamicColumnMetadataChanged;
    next.model = state().model->toggleDescriptionVisibility();
    emit(next);
  });
}

Future<void> PresentationSavePlayerBloc::load(LoadPresentationSave event, Emitter emit) {
  auto self = shared_from_this();
  PresentationSavePlayerState loading;
  loading.stage = PresentationSavePlayerStage::loading;
  emit(loading);
  std::optional<PresentationSavePlayerBlocModel> model;
  try {
    model = co_await read(event);
  } catch (const std::exception& e) {
    // Whatever went wrong, the host is told rather than left with a spinner.
    logger_.severe("Unable to load presentation save " + event.presentationSaveCoordinateId.toString(),
                   std::string(e.what()));
  }
  PresentationSavePlayerState next;
  next.stage = model ? PresentationSavePlayerStage::loaded : PresentationSavePlayerStage::unableToLoad;
  next.model = std::move(model);
  emit(next);
}

Future<bool> PresentationSavePlayerBloc::mayRead(Tsid coordinateId, PresentationSaveDto save) {
  auto self = shared_from_this();
  if (save.ownerId == service_->getCurrentUserId()) co_return true;
  const auto& mayView = service_->dependencies().mayView;
  if (!mayView) co_return false;
  co_return co_await mayView(coordinateId);
}

Future<std::optional<PresentationSavePlayerBlocModel>> PresentationSavePlayerBloc::read(LoadPresentationSave event) {
  auto self = shared_from_this();
  // A save deleted since a document embedded it still plays there; a save the user may not read does not.
  auto save = co_await service_->getPresentationSaveByCoordinateId(event.presentationSaveCoordinateId, false);
  if (!save) {
    logger_.severe("Unable to load presentation save");
    co_return std::nullopt;
  }
  if (!co_await mayRead(event.presentationSaveCoordinateId, *save)) {
    logger_.warning("Presentation save " + save->id.toString() + " is not readable by the current user");
    co_return std::nullopt;
  }
  auto saved = co_await service_->getPresentationSaveVideoCuts(save->id);
  std::vector<Future<PlayableAnnotatedPtr>> making;
  for (const auto& cut : saved) {
    // A cut whose video cannot be named has nothing to play.
    if (!cut.asset || !cut.asset->coordinateId) continue;
    making.push_back(playableCut(cut));
  }
  // Every location at once; all are awaited before a failure ends the load.
  std::vector<PlayableAnnotatedPtr> cuts;
  std::exception_ptr failure;
  for (auto& m : making) {
    try {
      cuts.push_back(co_await m);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  auto thumbnail = co_await service_->getPresentationSaveThumbnail(save->id);
  co_return PresentationSavePlayerBlocModel(save->id, *save, std::move(cuts), event.metadata, std::move(thumbnail));
}

Future<PlayableAnnotatedPtr> PresentationSavePlayerBloc::playableCut(PresentationSaveVideoCutDto cut) {
  auto self = shared_from_this();
  auto location = co_await loadAssetLocation(*cut.asset->coordinateId);
  co_return PlayablePresentationSaveVideoCut::make(std::move(cut), std::move(location));
}

Future<std::optional<AssetLocation>> PresentationSavePlayerBloc::loadAssetLocation(Tsid coordinateId) {
  auto self = shared_from_this();
  std::optional<AssetLocation> location;
  try {
    location = co_await platform::async::withTimeout(locate_(coordinateId), kAssetLocationWait);
  } catch (const platform::async::TimeoutError&) {
    logger_.warning("Timeout when loading asset location. Could be because the asset is downloading.");
    co_return std::nullopt;
  } catch (const assets_manager::AssetsManagerException& e) {
    logger_.warning(e.message + " when loading asset location");
    co_return std::nullopt;
  }
  if (!location) {
    logger_.severe("Unable to load asset location");
    co_return std::nullopt;
  }
  if (!location->availableLocally) {
    logger_.severe("Asset is not locally available");
    co_return std::nullopt;
  }
  co_return location;
}

}  // namespace veltra::match_analysis::presentation
