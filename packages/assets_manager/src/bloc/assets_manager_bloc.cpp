#include "veltra/assets_manager/assets_manager_bloc.h"

#include <algorithm>

namespace veltra::assets_manager {

using Kind = AssetsManagerStateKind;

AssetsInfoModel AssetsInfoModel::copyWith(std::optional<bool> sync, std::optional<bool> isOnline,
                                          std::optional<OwnersMap> newOwners) const {
  AssetsInfoModel out = *this;
  if (sync) out.autoSync = *sync;
  if (isOnline) out.online = *isOnline;
  if (newOwners) out.owners = std::move(*newOwners);
  return out;
}

AssetsInfoModel AssetsInfoModel::addOwner(const Owner& owner) const {
  AssetsInfoModel out = *this;
  out.owners[owner.id] = owner;
  return out;
}

std::vector<Asset> AssetsManagerState::localAssets() const {
  std::vector<Asset> out;
  for (const auto& a : assetsList) {
    if (a.state == AssetState::local) out.push_back(a);
  }
  return out;
}

std::optional<Filters> AssetsManagerState::filterOfState() const {
  if (kind == Kind::choosing || kind == Kind::error) return std::nullopt;
  return filter;
}

const char* AssetsManagerState::typeName() const {
  switch (kind) {
    case Kind::initial: return "AssetsManagerInitial";
    case Kind::loading: return "AssetsManagerLoading";
    case Kind::gallery: return "AssetsManagerGallery";
    case Kind::importing: return "AssetsManagerImporting";
    case Kind::choosing: return "AssetsManagerChoosing";
    case Kind::error: return "AssetsManagerErrorState";
  }
  return "AssetsManagerState";
}

bool operator==(const AssetsManagerState& a, const AssetsManagerState& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Kind::initial:
      return a.filter == b.filter && a.searchText == b.searchText && a.viewMode == b.viewMode;
    case Kind::loading:
      return a.progress == b.progress && a.loadingAssetId == b.loadingAssetId && a.assetsList == b.assetsList &&
             a.filter == b.filter && a.assetsInfoModel == b.assetsInfoModel && a.message == b.message &&
             a.searchText == b.searchText && a.viewMode == b.viewMode;
    case Kind::gallery:
    case Kind::importing:
      return a.assetsImport == b.assetsImport && a.assetsList == b.assetsList && a.filter == b.filter &&
             a.chosenAssets == b.chosenAssets && a.message == b.message && a.assetsInfoModel == b.assetsInfoModel &&
             a.searchText == b.searchText && a.viewMode == b.viewMode;
    case Kind::choosing:
      return a.chosenAssets == b.chosenAssets && a.assetsImport == b.assetsImport && a.message == b.message &&
             a.assetsInfoModel == b.assetsInfoModel && a.assetsList == b.assetsList && a.searchText == b.searchText &&
             a.viewMode == b.viewMode;
    case Kind::error:
      return a.errorMessage == b.errorMessage && a.error == b.error && a.stackTrace == b.stackTrace;
  }
  return false;
}

AssetsManagerState AssetsManagerState::copy(const Changes& c) const {
  if (kind == Kind::initial || kind == Kind::error) return *this;
  AssetsManagerState out = *this;
  if (c.assetsInfoModel) out.assetsInfoModel = *c.assetsInfoModel;
  if (c.assetsList) out.assetsList = *c.assetsList;
  if (c.searchText) out.searchText = *c.searchText;
  if (c.viewMode) out.viewMode = *c.viewMode;
  switch (kind) {
    case Kind::gallery:
    case Kind::importing:
      if (kind == Kind::gallery && c.assetsImport) out.assetsImport = c.assetsImport->value;
      if (c.chosenAssets) out.chosenAssets = *c.chosenAssets;
      out.filter = core::applyWrapped(c.filter, filter);
      out.message = c.message;
      break;
    case Kind::choosing:
      if (c.assetsImport) out.assetsImport = c.assetsImport->value;
      if (c.chosenAssets) out.chosenAssets = *c.chosenAssets;
      out.message.reset();
      break;
    case Kind::loading:
      out.filter = core::applyWrapped(c.filter, filter);
      if (c.message) out.message = c.message;
      out.progress = c.progress;
      out.loadingAssetId = c.loadingAssetId;
      break;
    default:
      break;
  }
  return out;
}

AssetsManagerState AssetsManagerState::initial(AssetsInfoModel info, std::vector<Tsid> chosen) {
  AssetsManagerState s;
  s.kind = Kind::initial;
  s.assetsInfoModel = std::move(info);
  s.chosenAssets = std::move(chosen);
  return s;
}

AssetsManagerState AssetsManagerState::gallery(AssetsInfoModel info, std::vector<Asset> assets,
                                               std::vector<Tsid> chosen, std::optional<Filters> filter,
                                               std::string searchText, ViewMode viewMode) {
  AssetsManagerState s;
  s.kind = Kind::gallery;
  s.assetsInfoModel = std::move(info);
  s.assetsList = std::move(assets);
  s.chosenAssets = std::move(chosen);
  s.filter = std::move(filter);
  s.searchText = std::move(searchText);
  s.viewMode = viewMode;
  return s;
}

AssetsManagerState AssetsManagerState::choosing(AssetsInfoModel info, std::vector<Asset> assets,
                                                std::vector<Tsid> chosen) {
  AssetsManagerState s;
  s.kind = Kind::choosing;
  s.assetsInfoModel = std::move(info);
  s.assetsList = std::move(assets);
  s.chosenAssets = std::move(chosen);
  return s;
}

AssetsManagerState AssetsManagerState::failed(AssetsInfoModel info, std::string errorMessage, std::string error,
                                              std::string stackTrace) {
  AssetsManagerState s;
  s.kind = Kind::error;
  s.assetsInfoModel = std::move(info);
  s.errorMessage = std::move(errorMessage);
  s.error = std::move(error);
  s.stackTrace = std::move(stackTrace);
  return s;
}

namespace {

std::string failureTextOf(bool single) {
  return single ? "Error during individual asset initialization" : "Error during assets manager initialization";
}

AssetsInfoModel infoOf(const AssetsManagerBloc::Options& o) {
  AssetsInfoModel info;
  info.assetsTypes = o.assetsTypes;
  info.imageExtensions = o.imageExtensions;
  info.videoExtensions = o.videoExtensions;
  info.choosing = o.choosing;
  info.selectionMode = o.selectionMode;
  return info;
}

bool oneOf(Kind kind, std::initializer_list<Kind> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

constexpr std::initializer_list<Kind> kSelecting = {Kind::choosing, Kind::gallery, Kind::importing};
constexpr std::initializer_list<Kind> kShowing = {Kind::loading, Kind::choosing, Kind::gallery, Kind::importing};

}  // namespace

AssetsManagerBloc::AssetsManagerBloc(Options options, std::shared_ptr<AssetsManagerServicePrivate> service)
    : Bloc(AssetsManagerState::initial(infoOf(options), options.preselected.value_or(std::vector<Tsid>{}))),
      options_(std::move(options)),
      service_(std::move(service)) {
  service_->initializeEventListeners(options_.coordinateId);

  on<AssetsManagerInitializer>([this](const AssetsManagerInitializer&, Emitter& emit) {
    if (!oneOf(state().kind, {Kind::initial, Kind::error})) {
      logger_.warning("Received initializer event in state different from initial or error");
      return platform::async::Future<void>::value();
    }
    return start(false, emit);
  });
  on<AssetIndividualInitializer>([this](const AssetIndividualInitializer&, Emitter& emit) {
    if (!oneOf(state().kind, {Kind::initial, Kind::error})) {
      logger_.warning("Received initializer event in state different from initial or error");
      return platform::async::Future<void>::value();
    }
    return start(true, emit);
  });
  onSync<AddOrRemoveReferenceToChosenAssets>([this](const AddOrRemoveReferenceToChosenAssets& e, Emitter& emit) {
    if (!warnUnless(kSelecting, "Received event in wrong state - Add or Remove Reference To Chosen Assets ")) return;
    std::vector<Tsid> chosen = state().chosenAssets;
    auto at = std::find(chosen.begin(), chosen.end(), e.assetId);
    bool isChosen = at != chosen.end();
    if (state().assetsInfoModel.selectionMode == AssetSelectionMode::single) {
      if (e.isSelected != false && !isChosen) {
        chosen = {e.assetId};
      } else if (isChosen) {
        chosen.erase(at);
      }
    } else if (e.isSelected == true) {
      if (!isChosen) chosen.push_back(e.assetId);
    } else if (isChosen) {
      chosen.erase(at);
    } else {
      chosen.push_back(e.assetId);
    }
    AssetsManagerState::Changes c;
    c.chosenAssets = chosen;
    emit(state().copy(c));
  });
  onSync<EmptySelection>([this](const EmptySelection&, Emitter& emit) {
    if (!warnUnless(kSelecting, "Received event in wrong state - Empty Selection")) return;
    AssetsManagerState::Changes c;
    c.chosenAssets = std::vector<Tsid>{};
    emit(state().copy(c));
  });
  onSync<SelectAll>([this](const SelectAll& e, Emitter& emit) {
    if (!warnUnless(kSelecting, "Received event in wrong state - Select All")) return;
    AssetsManagerState::Changes c;
    c.chosenAssets = e.assetIds;
    emit(state().copy(c));
  });
  onSync<ChangeFilter>([this](const ChangeFilter& e, Emitter& emit) {
    const auto& s = state();
    if (s.kind == Kind::choosing) {
      logger_.warning("Received event in state different from gallery");
      return;
    }
    Filters current = s.filterOfState().value_or(Filters{});
    Filters next;
    next.type = core::applyWrapped(e.type, current.type);
    next.orderBy = core::applyWrapped(e.orderBy, current.orderBy);
    next.status = core::applyWrapped(e.status, current.status);
    next.authors = core::applyWrapped(e.authors, current.authors);
    std::optional<Filters> filter;
    if (next.type || next.orderBy || next.status || next.authors) filter = next;
    if (!oneOf(s.kind, {Kind::loading, Kind::gallery, Kind::importing})) return;
    AssetsManagerState::Changes c;
    c.filter = core::Wrapped<Filters>(filter);
    emit(s.copy(c));
  });
  on<UpdateUI>([this](const UpdateUI&, Emitter& emit) {
    std::weak_ptr<bool> alive = alive_;
    auto sub = service_->updateUIStream(options_.coordinateId).listen([this, alive, emit](AssetsUpdate update) {
      if (alive.expired() || isClosed()) return;
      try {
        std::vector<Asset> kept;
        const auto& types = state().assetsInfoModel.assetsTypes;
        for (auto& a : update.list.assets) {
          if (std::find(types.begin(), types.end(), a.type) != types.end()) kept.push_back(std::move(a));
        }
        if (!oneOf(state().kind, kShowing)) return;
        AssetsManagerState::Changes c;
        c.assetsList = std::move(kept);
        c.assetsInfoModel = state().assetsInfoModel.copyWith(std::nullopt, std::nullopt, update.list.updatedOwnersMap);
        emit(state().copy(c));
      } catch (const std::exception& e) {
        logger_.severe("Error processing UI update event", std::string(e.what()));
      }
    });
    return updates_->follow(std::move(sub));
  });
  on<RetryInitialization>([this](const RetryInitialization&, Emitter& emit) {
    if (state().kind != Kind::error) {
      logger_.warning("Received retry event in state different from error");
      return platform::async::Future<void>::value();
    }
    // The error state came from a start-up: the same start-up again, from the service.
    return start(singleStart_, emit);
  });
  onSync<UpdateSearchText>([this](const UpdateSearchText& e, Emitter& emit) {
    if (!warnUnless(kShowing, "Received event in wrong state - Update Search Text")) return;
    AssetsManagerState::Changes c;
    c.searchText = e.searchText;
    emit(state().copy(c));
  });
  onSync<UpdateViewMode>([this](const UpdateViewMode& e, Emitter& emit) {
    if (!warnUnless(kShowing, "Received event in wrong state - Update View Mode")) return;
    AssetsManagerState::Changes c;
    c.viewMode = e.viewMode;
    emit(state().copy(c));
  });
  registerOperations();
}

AssetsManagerBloc::~AssetsManagerBloc() {
  alive_.reset();
  for (auto* u : {&updates_, &loadingUpdates_, &stopUpdates_, &onlineUpdates_, &importUpdates_}) (*u)->end();
}

bool AssetsManagerBloc::warnUnless(std::initializer_list<AssetsManagerStateKind> kinds, const char* text) {
  if (oneOf(state().kind, kinds)) return true;
  logger_.warning(text);
  return false;
}

void AssetsManagerBloc::failStart(const char* what, std::exception_ptr error, Emitter& emit) {
  std::string text = platform::logging::errorText(error);
  logger_.severe(what, text);
  bool pt = portuguese(options_.locale);
  emit(AssetsManagerState::failed(state().assetsInfoModel, pt ? "Ocorreu um erro" : "An error occurred", text, ""));
}

platform::async::Future<void> AssetsManagerBloc::start(bool single, Emitter& emitRef) {
  Emitter emit = emitRef;
  singleStart_ = single;
  std::weak_ptr<bool> alive = alive_;
  auto service = service_;
  std::string failure = failureTextOf(single);
  std::exception_ptr error;
  try {
    bool autoSync = co_await service->autoSyncEnabled();
    if (alive.expired()) co_return;
    bool online = service->appIsOnline();
    service->oversizeWarning();
    AssetsInfoModel info = infoOf(options_);
    info.selectionMode = state().assetsInfoModel.selectionMode;
    info.autoSync = autoSync;
    info.online = online;
    if (single) {
      if (!options_.coordinateId) throw std::runtime_error("a single-asset container without a coordinate");
      std::vector<Tsid> wanted(1, *options_.coordinateId);
      auto found = co_await service->getAssetsByCoordinatesIds(wanted);
      if (alive.expired()) co_return;
      std::vector<Asset> list;
      if (found && !found->empty()) list.push_back(found->front());
      emit(AssetsManagerState::gallery(info, list, {}, std::nullopt, std::string(), ViewMode::grid));
      co_return;
    }
    auto listed = co_await service->getActiveAssetsByTypes(info.assetsTypes, OwnersMap{});
    if (alive.expired()) co_return;
    info.owners = listed.updatedOwnersMap;
    std::vector<Tsid> chosen;
    std::vector<Tsid> preselected = options_.preselected.value_or(std::vector<Tsid>{});
    if (!preselected.empty() && service->references()) {
      auto coordinates = co_await service->references()->getArtifactsCoordinatesByIds(preselected);
      if (alive.expired()) co_return;
      for (const auto& c : coordinates) chosen.push_back(c.artifactId);
    }
    const AssetsManagerState& now = state();
    if (options_.choosing) {
      emit(AssetsManagerState::choosing(info, listed.assets, chosen));
    } else {
      // A restored snapshot's filter, search and view carry over.
      std::optional<Filters> filter = now.kind == Kind::initial ? now.filter : std::nullopt;
      emit(AssetsManagerState::gallery(info, listed.assets, chosen, filter, now.searchText, now.viewMode));
    }
    bool anyLocal = std::any_of(listed.assets.begin(), listed.assets.end(),
                                [](const Asset& a) { return a.state == AssetState::local; });
    if (online && autoSync && anyLocal) {
      std::vector<Asset> local;
      for (const auto& a : listed.assets) {
        if (a.state == AssetState::local) local.push_back(a);
      }
      service->uploadListOfAssets(local).ignore();
    }
    co_return;
  } catch (...) {
    error = std::current_exception();
  }
  if (!alive.expired()) failStart(failure.c_str(), error, emit);
}

platform::async::Future<void> AssetsManagerBloc::close() {
  if (isClosed()) return platform::async::Future<void>::value();
  for (auto* u : {&updates_, &loadingUpdates_, &stopUpdates_, &onlineUpdates_, &importUpdates_}) (*u)->end();
  service_->cancelSubscriptions(options_.coordinateId);
  return Bloc::close();
}

}  // namespace veltra::assets_manager
