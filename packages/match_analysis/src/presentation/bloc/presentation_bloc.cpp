#include "presentation/bloc/presentation_bloc.h"

#include <algorithm>
#include <map>
#include <set>

#include "annotate_video_cut/utils/order_spacing.h"
#include "veltra/assets_manager/models.h"

namespace veltra::match_analysis::presentation {

namespace {

std::string idsText(const std::vector<PlayableVideoCutPtr>& cuts) {
  std::string text;
  for (const auto& c : cuts) text += (text.empty() ? "" : ", ") + c->videoCut.id.toString();
  return "[" + text + "]";
}

}  // namespace

// ---- model -----------------------------------------------------------------------------------------------------

PresentationBlocModel::PresentationBlocModel(Tsid projectId, std::optional<PresentationDto> presentation,
                                             std::vector<PlayableAnnotatedPtr> cuts)
    : projectId_(projectId), presentation_(std::move(presentation)), cuts_(sortByTimelineOrder(std::move(cuts))) {}

std::vector<PlayableAnnotatedPtr> PresentationBlocModel::sortByTimelineOrder(std::vector<PlayableAnnotatedPtr> cuts) {
  std::stable_sort(cuts.begin(), cuts.end(), PresentationCutOrder{});
  return cuts;
}

PresentationBlocModel PresentationBlocModel::copyWith(std::optional<std::optional<PresentationDto>> presentation,
                                                      std::optional<std::vector<PlayableAnnotatedPtr>> cuts) const {
  return PresentationBlocModel(projectId_, presentation ? *presentation : presentation_, cuts ? *cuts : cuts_);
}

PresentationBlocModel PresentationBlocModel::addPresentationVideoCuts(const std::vector<PlayableAnnotatedPtr>& cuts) const {
  auto all = cuts_;
  all.insert(all.end(), cuts.begin(), cuts.end());
  return copyWith(std::nullopt, all);
}

PresentationBlocModel PresentationBlocModel::removePresentationVideoCut(const PlayableAnnotatedPtr& cut) const {
  std::vector<PlayableAnnotatedPtr> rest;
  for (const auto& c : cuts_) {
    if (!samePlayableAnnotated(c, cut)) rest.push_back(c);
  }
  return copyWith(std::nullopt, rest);
}

bool operator==(const PresentationBlocModel& a, const PresentationBlocModel& b) {
  if (a.projectId_ != b.projectId_ || a.presentation_ != b.presentation_ || a.cuts_.size() != b.cuts_.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.cuts_.size(); ++i) {
    if (!samePlayableAnnotated(a.cuts_[i], b.cuts_[i])) return false;
  }
  return true;
}

// ---- events ----------------------------------------------------------------------------------------------------

std::string LoadPresentation::text() const {
  return "LoadPresentation(" + projectId.toString() + (videoCuts ? ", " + idsText(*videoCuts) : "") + ")";
}
std::string AddVideoCutsToPresentation::text() const { return "AddVideoCutsToPresentation(" + idsText(videoCuts) + ")"; }
std::string RemoveVideoCutToPresentation::text() const {
  return "RemoveVideoCutToPresentation(" + (presentationVideoCutId ? presentationVideoCutId->toString() : "-") + ", " +
         (videoCutId ? videoCutId->toString() : "-") + ")";
}

// ---- container -------------------------------------------------------------------------------------------------

std::shared_ptr<PresentationBloc> PresentationBloc::create(std::shared_ptr<MatchAnalysisServicePrivate> service,
                                                           std::optional<Tsid> projectId, LocateAsset locate) {
  std::shared_ptr<PresentationBloc> bloc(new PresentationBloc(std::move(service), std::move(locate)));
  if (projectId) {
    InitializePresentationWithProjectId event;
    event.projectId = *projectId;
    bloc->send(event);
  }
  return bloc;
}

PresentationBloc::LocateAsset PresentationBloc::serviceLocator(const std::shared_ptr<MatchAnalysisServicePrivate>& service) {
  std::weak_ptr<MatchAnalysisServicePrivate> weak = service;
  return [weak](Tsid coordinate) {
    auto s = weak.lock();
    if (!s) return Future<std::optional<AssetLocation>>::value(std::nullopt);
    return s->getAssetLocation(coordinate, [](double) {});
  };
}

// A change waiting its turn on the list runs only if the container still lives when its turn comes: a window
// closed with changes queued behind one in flight drops them.
template <class Step>
std::function<Future<void>()> PresentationBloc::whileAlive(Step step) {
  return [weak = weak_from_this(), step = std::move(step)]() -> Future<void> {
    auto self = weak.lock();
    if (!self) return Future<void>::value();
    return step(*self);
  };
}

PresentationBloc::PresentationBloc(std::shared_ptr<MatchAnalysisServicePrivate> service, LocateAsset locate)
    : Bloc(PresentationState{}), service_(std::move(service)), locate_(std::move(locate)) {
  if (!locate_) locate_ = serviceLocator(service_);
  on<LoadPresentation>([this](const LoadPresentation& e, Emitter& emit) { return loadPresentation(e, emit); });
  onSync<InitializePresentationWithProjectId>([this](const InitializePresentationWithProjectId& e, Emitter& emit) {
    initializePresentationWithProjectId(e, emit);
  });
  // Changes of the list take turns with each other and with the notices of changes made elsewhere (which include
  // this container's own writes), so that none builds on a list another is replacing.
  on<AddVideoCutsToPresentation>([this](const AddVideoCutsToPresentation& e, Emitter& emit) {
    return listLock_.synchronized(whileAlive([e, emit](PresentationBloc& b) { return b.addVideoCuts(e, emit); }));
  });
  on<RemoveVideoCutToPresentation>([this](const RemoveVideoCutToPresentation& e, Emitter& emit) {
    return listLock_.synchronized(whileAlive([e, emit](PresentationBloc& b) { return b.removeVideoCut(e, emit); }));
  });
  // One at a time: each reorder computes its orders from the list the one before it left.
  on<ReorderPresentationVideoCuts>(
      [this](const ReorderPresentationVideoCuts& e, Emitter& emit) {
        return listLock_.synchronized(whileAlive([e, emit](PresentationBloc& b) { return b.reorderVideoCuts(e, emit); }));
      },
      platform::bloc::Transformer::sequential);
  on<UpdatePresentationPosition>(
      [this](const UpdatePresentationPosition& e, Emitter& emit) { return updatePresentationPosition(e, emit); });
  on<PresentationSyncEvent>([this](const PresentationSyncEvent& e, Emitter& emit) {
    return listLock_.synchronized(whileAlive([e, emit](PresentationBloc& b) { return b.sync(e, emit); }));
  });
  on<SaveAggregated>([this](const SaveAggregated& e, Emitter& emit) {
    return save(SaveData{persistence::PresentationSaveType::aggregated, e.containsDescription, e.name, std::nullopt},
                false, emit);
  });
  on<SaveIndividual>([this](const SaveIndividual& e, Emitter& emit) {
    return save(SaveData{persistence::PresentationSaveType::individual, e.containsDescription, "", e.videoCutId}, false,
                emit);
  });
  on<SaveOverwriteConfirmation>(
      [this](const SaveOverwriteConfirmation& e, Emitter& emit) { return save(e.saveData, true, emit); });
}

void PresentationBloc::emitOutcome(Emitter& emit, PresentationStage stage, std::optional<SaveData> data) {
  auto next = state();
  next.stage = stage;
  next.timestamp = std::chrono::system_clock::now();
  next.outcome = ++outcomes_;
  next.saveData = std::move(data);
  emit(next);
}

Future<void> PresentationBloc::save(SaveData data, bool confirmed, Emitter emit) {
  auto self = shared_from_this();
  if (!state().model) co_return;
  auto projectId = state().model->projectId();
  bool aggregated = data.type == persistence::PresentationSaveType::aggregated;
  if (aggregated && data.name.find_first_not_of(" \t\r\n") == std::string::npos) {
    logger_.warning("A presentation save needs a file name");
    emitOutcome(emit, PresentationStage::presentationSavedError);
    co_return;
  }
  bool looking = !confirmed;
  try {
    if (!confirmed) {
      auto existing = co_await service_->getPresentationSavesByProjectId(projectId, data.type);
      if (!existing.empty()) {
        emitOutcome(emit, PresentationStage::confirmSaveOverwrite, data);
        co_return;
      }
    }
    looking = false;
    emitOutcome(emit, PresentationStage::savingPresentation);
    if (aggregated) {
      co_await service_->createAggregatedSaveByProjectId(data.containsDescription, projectId, data.name);
    } else if (data.videoCutId) {
      logger_.info("Save individual by video cut id project_id: " + projectId.toString() +
                   ", video_cut_id: " + data.videoCutId->toString() +
                   ", containsDescription: " + (data.containsDescription ? "true" : "false"));
      co_await service_->createIndividualSaveByVideoCutId(data.containsDescription, projectId, *data.videoCutId);
    } else {
      logger_.info("Save individual by project presentation video cuts project_id: " + projectId.toString() +
                   ", containsDescription: " + (data.containsDescription ? "true" : "false"));
      co_await service_->createIndividualSaveByProjectId(data.containsDescription, projectId);
    }
  } catch (const std::exception& e) {
    // A failed save is said so, never shown as saved; the stored saves are as they were (one transaction).
    std::string message = aggregated ? "Error while trying to save aggregated presentation"
                                     : "Error while trying to save individual presentation";
    if (!aggregated && !looking)
      message += std::string(" SaveData(containsDescription: ") + (data.containsDescription ? "true" : "false") +
                 ", videoCutId: " + (data.videoCutId ? data.videoCutId->toString() : "null") + ")";
    logger_.severe(message, std::string(e.what()));
    emitOutcome(emit, PresentationStage::presentationSavedError);
    co_return;
  }
  emitOutcome(emit, PresentationStage::presentationSavedSuccessfully);
}

Future<std::optional<AssetLocation>> PresentationBloc::loadAssetLocation(Tsid coordinateId) {
  auto self = shared_from_this();
  std::optional<AssetLocation> location;
  try {
    location = co_await platform::async::withTimeout(locate_(coordinateId), kAssetLocationWait);
  } catch (const platform::async::TimeoutError&) {
    logger_.warning("Timeout when loading asset location. Could be because the asset is downloading.");
    co_return std::nullopt;
  } catch (const assets_manager::AssetsManagerException& e) {
    logger_.warning("[" + e.message + "] when loading asset location.");
    co_return std::nullopt;
  }
  if (!location) {
    logger_.severe("Unable to load asset location");
    co_return std::nullopt;
  }
  if (!location->availableLocally) {
    logger_.info("Asset is not locally available");
    co_return std::nullopt;
  }
  co_return location;
}

Future<PlayableVideoCutPtr> PresentationBloc::getPlayableVideoCut(VideoCutDto videoCut) {
  auto self = shared_from_this();
  auto location = co_await loadAssetLocation(videoCut.videoFile.assetData.coordinateId.value_or(Tsid()));
  co_return PlayableVideoCut::make(std::move(videoCut), false, location);
}

Future<PlayableAnnotatedPtr> PresentationBloc::getPlayablePresentationVideoCut(PresentationVideoCutDto entry,
                                                                               VideoCutDto cut) {
  auto self = shared_from_this();
  auto reading = service_->getVideoCutAnnotationsInDrawOrder(cut.id);
  auto locating = getPlayableVideoCut(std::move(cut));
  PlayableVideoCutPtr playable;
  std::exception_ptr locationFailure;
  try {
    playable = co_await locating;
  } catch (...) {
    locationFailure = std::current_exception();
  }
  auto annotations = co_await reading;
  if (locationFailure) std::rethrow_exception(locationFailure);
  co_return PlayablePresentationVideoCut::make(entry, std::move(playable), std::move(annotations));
}

Future<std::vector<PlayableAnnotatedPtr>> PresentationBloc::getPlayablePresentationVideoCuts(
    std::vector<PresentationVideoCutDto> entries) {
  auto self = shared_from_this();
  std::vector<Tsid> ids;
  for (const auto& e : entries) ids.push_back(e.videoCutId);
  auto cuts = co_await service_->getVideoCuts(ids);
  std::map<Tsid, VideoCutDto> byId;
  for (auto& c : cuts) byId.insert_or_assign(c.id, std::move(c));
  // Every entry at once; an entry whose cut is gone is left out (and said so), so one bad entry cannot keep the
  // presentation from ever opening.
  std::vector<Future<PlayableAnnotatedPtr>> reads;
  skippedEntries_.clear();
  for (const auto& e : entries) {
    auto it = byId.find(e.videoCutId);
    if (it == byId.end()) {
      logger_.warning("Presentation video cut " + e.id.toString() + " left out: video cut " +
                      e.videoCutId.toString() + " could not be read");
      skippedEntries_.push_back(e.id);
      continue;
    }
    reads.push_back(getPlayablePresentationVideoCut(e, it->second));
  }
  std::vector<PlayableAnnotatedPtr> out;
  std::exception_ptr failure;
  for (auto& r : reads) {
    try {
      out.push_back(co_await r);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  co_return out;
}

std::vector<std::pair<Tsid, std::int64_t>> PresentationBloc::ordersBelow(const std::vector<std::int64_t>& existing,
                                                                        const std::vector<Tsid>& present,
                                                                        const std::vector<PlayableVideoCutPtr>& cuts) {
  auto base = annotate::TimelineOrderSpacing::belowBottom(existing);
  std::set<Tsid> taken(present.begin(), present.end());
  std::vector<std::pair<Tsid, std::int64_t>> rows;
  for (const auto& cut : cuts) {
    if (!taken.insert(cut->videoCut.id).second) {
      logger_.info("Video cut " + cut->videoCut.id.toString() + " is already in the presentation");
      continue;
    }
    rows.emplace_back(cut->videoCut.id,
                      base + static_cast<std::int64_t>(rows.size()) * annotate::TimelineOrderSpacing::kStep);
  }
  return rows;
}

Future<std::vector<PresentationVideoCutDto>> PresentationBloc::insertBelow(Tsid presentationId,
                                                                           std::vector<std::int64_t> existing,
                                                                           std::vector<Tsid> present,
                                                                           std::vector<PlayableVideoCutPtr> cuts) {
  auto rows = ordersBelow(existing, present, cuts);
  if (rows.empty()) return Future<std::vector<PresentationVideoCutDto>>::value({});
  return service_->addVideoCutsToPresentation(presentationId, std::move(rows));
}

void PresentationBloc::initializePresentationWithProjectId(const InitializePresentationWithProjectId& event,
                                                           Emitter& emit) {
  logger_.info("Initialize presentation with project id: " + event.text());
  emit(PresentationState::withModel(PresentationBlocModel(event.projectId)));
}

Future<PresentationState> PresentationBloc::readPresentation(LoadPresentation event) {
  auto self = shared_from_this();
  auto presentation = co_await service_->getPresentationByProjectId(event.projectId);
  std::vector<PresentationVideoCutDto> entries;
  if (!presentation) {
    bool viewOnly = false;
    try {
      presentation = co_await service_->addPresentation(event.projectId);
    } catch (const ProjectReadOnlyException&) {
      viewOnly = true;
    }
    // One who may only view the project finds nothing to play until an editor makes the presentation.
    if (viewOnly) logger_.info("No presentation stored for a project the user may only view");
  } else {
    entries = co_await service_->getPresentationVideoCutsByPresentationId(presentation->id);
  }
  if (presentation && event.videoCuts && !event.videoCuts->empty()) {
    std::vector<std::int64_t> orders;
    std::vector<Tsid> present;
    for (const auto& e : entries) {
      orders.push_back(e.timelineOrder);
      present.push_back(e.videoCutId);
    }
    auto added = co_await insertBelow(presentation->id, orders, present, *event.videoCuts);
    entries.insert(entries.end(), added.begin(), added.end());
  }
  auto cuts = co_await getPlayablePresentationVideoCuts(entries);
  co_return PresentationState::withModel(PresentationBlocModel(event.projectId, presentation, std::move(cuts)));
}

Future<void> PresentationBloc::loadPresentation(LoadPresentation event, Emitter emit) {
  auto self = shared_from_this();
  logger_.info("Load presentation: " + event.text());
  PresentationState loading;
  loading.stage = PresentationStage::loading;
  emit(loading);
  std::optional<PresentationState> next;
  try {
    next = co_await readPresentation(event);
  } catch (const std::exception& e) {
    logger_.severe("Failed to load presentation", std::string(e.what()));
  }
  if (!next) {
    next = PresentationState{};
    next->stage = PresentationStage::loadFailed;
    next->projectId = event.projectId;
  }
  emit(*next);
}

Future<void> PresentationBloc::addVideoCuts(AddVideoCutsToPresentation event, Emitter emit) {
  auto self = shared_from_this();
  logger_.info("Add video cuts: " + event.text());
  if (!state().model || !state().model->presentation() || event.videoCuts.empty()) co_return;
  auto presentationId = state().model->presentation()->id;
  std::vector<std::int64_t> orders;
  std::vector<Tsid> present;
  for (const auto& c : state().model->presentatitonVideoCuts()) {
    orders.push_back(c->timelineOrder());
    present.push_back(c->videoCutId());
  }
  auto added = co_await insertBelow(presentationId, orders, present, event.videoCuts);
  if (added.empty()) co_return;
  auto cuts = co_await getPlayablePresentationVideoCuts(added);
  // The notice of this very write may have brought the new entries in meanwhile: nothing is added twice.
  auto missingFrom = [&cuts](const std::vector<PlayableAnnotatedPtr>& held) {
    std::set<Tsid> ids;
    for (const auto& c : held) ids.insert(c->id());
    std::vector<PlayableAnnotatedPtr> out;
    for (const auto& c : cuts) {
      if (!ids.count(c->id())) out.push_back(c);
    }
    return out;
  };
  if (event.controller) co_await event.controller->addPlayables(missingFrom(event.controller->playables()));
  if (!state().model) co_return;
  emit(PresentationState::withModel(
      state().model->addPresentationVideoCuts(missingFrom(state().model->presentatitonVideoCuts()))));
}

Future<void> PresentationBloc::removeVideoCut(RemoveVideoCutToPresentation event, Emitter emit) {
  auto self = shared_from_this();
  logger_.info("Remove video cut: " + event.text());
  if (!state().model) co_return;
  // By entry: that entry. By video cut: every entry of it, so none is left pointing at a removed cut.
  std::vector<PlayableAnnotatedPtr> targets;
  for (const auto& c : state().model->presentatitonVideoCuts()) {
    if (event.presentationVideoCutId ? c->id() == *event.presentationVideoCutId
                                     : event.videoCutId && c->videoCutId() == *event.videoCutId) {
      targets.push_back(c);
    }
  }
  if (targets.empty()) {
    if (event.presentationVideoCutId) {
      logger_.warning("Presentation video cut with ID " + event.presentationVideoCutId->toString() + " not found");
    } else if (event.videoCutId) {
      logger_.warning("Video cut with ID " + event.videoCutId->toString() + " not found in presentation");
    }
    co_return;
  }
  for (const auto& cut : targets) {
    co_await service_->deletePresentationVideoCutById(cut->id());
    if (event.controller) co_await event.controller->removePlayable(cut);
    if (state().model) emit(PresentationState::withModel(state().model->removePresentationVideoCut(cut)));
  }
}

Future<void> PresentationBloc::reorderVideoCuts(ReorderPresentationVideoCuts event, Emitter emit) {
  auto self = shared_from_this();
  logger_.info("Reorder video cuts: oldIndex=" + std::to_string(event.oldIndex) +
               ", newIndex=" + std::to_string(event.newIndex));
  if (!state().model) co_return;
  auto list = state().model->presentatitonVideoCuts();
  int count = static_cast<int>(list.size());
  if (event.oldIndex < 0 || event.oldIndex >= count) {
    logger_.warning("Invalid reorder index: oldIndex=" + std::to_string(event.oldIndex) +
                    ", length=" + std::to_string(count));
    co_return;
  }
  int target = std::clamp(event.newIndex, 0, count - 1);
  auto moved = list[static_cast<std::size_t>(event.oldIndex)];
  list.erase(list.begin() + event.oldIndex);
  list.insert(list.begin() + target, moved);
  auto changes = annotate::TimelineOrderSpacing::ordersToWrite<PlayableAnnotatedPtr>(
      list, [&](const PlayableAnnotatedPtr& c) { return c->id() == moved->id(); },
      [](const PlayableAnnotatedPtr& c) { return c->timelineOrder(); });
  if (changes.empty()) co_return;
  std::vector<std::pair<Tsid, std::int64_t>> orders;
  for (const auto& [cut, order] : changes) orders.emplace_back(cut->id(), order);
  auto stored = co_await service_->updatePresentationVideoCutOrders(orders);
  std::map<Tsid, std::int64_t> byId;
  for (const auto& e : stored) byId[e.id] = e.timelineOrder;
  for (auto& c : list) {
    auto it = byId.find(c->id());
    if (it == byId.end()) continue;
    if (auto* cut = dynamic_cast<const PlayablePresentationVideoCut*>(c.get())) c = cut->copyWithTimelineOrder(it->second);
  }
  if (event.controller) co_await event.controller->setPlayablesPreservingPosition(list);
  if (!state().model) co_return;
  emit(PresentationState::withModel(state().model->copyWith(std::nullopt, list)));
}

Future<void> PresentationBloc::updatePresentationPosition(UpdatePresentationPosition event, Emitter emit) {
  auto self = shared_from_this();
  const auto& model = state().model;
  if (!model || !model->presentation() || model->presentatitonVideoCuts().empty()) co_return;
  std::optional<PresentationDto> stored;
  bool viewOnly = false;
  try {
    stored = co_await service_->updatePresentationPosition(event.position, model->presentation()->id);
  } catch (const ProjectReadOnlyException&) {
    viewOnly = true;
  }
  // The stored position is the project's: one who may only view it leaves it as it was.
  if (viewOnly) co_return;
  if (!stored) {
    logger_.severe("Unable to update presentation position");
    co_return;
  }
  if (!state().model) co_return;
  emit(PresentationState::withModel(state().model->copyWith(stored)));
}

}  // namespace veltra::match_analysis::presentation
