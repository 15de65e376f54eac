// The container's operations: imports, transfers, the automatic upload switch, the online status, renaming and
// removal from this device. The work runs in the service; its progress comes back on the service's streams.

#include <algorithm>

#include "veltra/assets_manager/assets_manager_bloc.h"
#include "veltra/assets_manager/file_helpers.h"
#include "veltra/core/shared/l10n/localization.h"

namespace veltra::assets_manager {

using Kind = AssetsManagerStateKind;
using platform::async::Future;

namespace {

bool kindIn(Kind kind, std::initializer_list<Kind> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

std::string offlineText(bool pt) {
  return pt ? "A aplicação encontra-se em modo offline." : "The application is in offline mode.";
}
std::string failedText(bool pt) { return pt ? "Ocorreu um erro" : "An error occurred"; }

// The asset type of a picked name, from the text after its last full stop, in lower case.
std::optional<AssetType> typeOfName(const std::string& name) {
  auto dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? name : name.substr(dot + 1);
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* v : {"mp4", "mov"}) {
    if (ext == v) return AssetType::video;
  }
  for (const char* i : {"jpe", "jpg", "jpeg", "png", "gif", "webp", "svg"}) {
    if (ext == i) return AssetType::image;
  }
  return std::nullopt;
}

std::vector<Asset> inStateAmong(const std::vector<Asset>& list, const std::vector<Tsid>& ids, AssetState wanted) {
  std::vector<Asset> out;
  for (const auto& a : list) {
    if (a.state == wanted && std::find(ids.begin(), ids.end(), a.id) != ids.end()) out.push_back(a);
  }
  return out;
}

}  // namespace

bool AssetsManagerBloc::portuguese(const core::Locale& locale) const {
  return core::canonicalLanguageCode(locale.languageCode) == "pt";
}

std::shared_ptr<const AssetsManagerLocalizations> AssetsManagerBloc::texts() const {
  return lookupAssetsManagerLocalizations(options_.locale);
}

Message AssetsManagerBloc::message(std::string text) const { return Message{std::move(text), core::currentDateTime()}; }

AssetsManagerState AssetsManagerBloc::notice(std::optional<Message> m, bool keepImports) const {
  const auto& s = state();
  // The user's search text and view mode survive every notice.
  auto out = AssetsManagerState::gallery(s.assetsInfoModel, s.assetsList, s.chosenAssets, s.filterOfState(),
                                         s.searchText, s.viewMode);
  out.message = std::move(m);
  if (keepImports) out.assetsImport = s.assetsImport;
  return out;
}

AssetsManagerState AssetsManagerBloc::loadingStart(Tsid first) const {
  const auto& s = state();
  // The user's search text and view mode survive every notice.
  auto out = AssetsManagerState::gallery(s.assetsInfoModel, s.assetsList, s.chosenAssets, s.filterOfState(),
                                         s.searchText, s.viewMode);
  out.kind = Kind::loading;
  out.loadingAssetId = first;
  out.progress = 0.0;
  return out;
}

void AssetsManagerBloc::emitStateWithUpdate(Emitter& emit, std::optional<std::vector<Asset>> list,
                                            std::optional<Message> m) {
  if (!kindIn(state().kind, {Kind::gallery, Kind::importing, Kind::loading})) return;
  AssetsManagerState::Changes c;
  c.assetsList = std::move(list);
  c.message = std::move(m);
  emit(state().copy(c));
}

template <class T>
Future<void> AssetsManagerBloc::follow(std::shared_ptr<platform::bloc::UpdatesUntilClosed> slot,
                                       platform::async::Stream<T> stream, std::function<void(T)> onValue) {
  std::weak_ptr<bool> alive = alive_;
  auto sub = stream.listen([this, alive, onValue](T value) {
    if (alive.expired() || isClosed()) return;
    onValue(std::move(value));
  });
  return slot->follow(std::move(sub));
}

namespace {

// A coroutine body that gives up once its container is gone.
struct AliveGuard {
  std::weak_ptr<bool> alive;
  bool gone() const { return alive.expired(); }
};

}  // namespace

void AssetsManagerBloc::registerOperations() {
  // Import of picked or dropped files.
  on<ImportFiles>([this](const ImportFiles& e, Emitter& emitRef) -> Future<void> {
    if (!warnUnless({Kind::choosing, Kind::gallery, Kind::importing, Kind::error},
                    "Received event in wrong state - Import Files")) {
      return Future<void>::value();
    }
    auto run = [](AssetsManagerBloc* self, AliveGuard guard, std::optional<std::vector<PickedFile>> files,
                  Emitter emit) -> Future<void> {
      try {
        if (!files) {
          std::vector<std::string> offered;
          const auto& info = self->state().assetsInfoModel;
          for (auto i : info.imageExtensions.value_or(std::vector<ImageExtensions>{})) offered.push_back(nameOf(i));
          for (auto v : info.videoExtensions.value_or(std::vector<VideoExtensions>{})) {
            offered.push_back(v == VideoExtensions::mp4 ? "mp4" : "mov");
          }
          if (offered.empty()) offered = {"jpe", "jpg", "jpeg", "png", "gif", "webp", "svg", "mp4", "mov"};
          if (self->options_.pickFiles) files = co_await self->options_.pickFiles(offered);
          if (guard.gone()) co_return;
        }
        if (!files || files->empty()) co_return;
        // A copy: the state is replaced by the emit below.
        const AssetsManagerState s = self->state();
        std::vector<AssetsImport> entries = s.assetsImport.value_or(std::vector<AssetsImport>{});
        std::map<PickedFile, AssetsImport> byFile;
        for (const auto& f : *files) {
          auto entry = AssetsImport::forFile(f.name);
          entry.type = typeOfName(f.name);
          entries.push_back(entry);
          byFile[f] = entry;
        }
        auto importing = AssetsManagerState::gallery(s.assetsInfoModel, s.assetsList, s.chosenAssets, std::nullopt,
                                                     s.searchText, s.viewMode);
        importing.kind = Kind::importing;
        importing.assetsImport = entries;
        emit(importing);
        self->service_->importFiles(entries, s.assetsList, *files, byFile, s.assetsInfoModel.owners).ignore();
        co_return;
      } catch (const std::exception& ex) {
        if (guard.gone()) co_return;
        self->logger_.severe("Error during import files", std::string(ex.what()));
      }
      auto m = self->message(failedText(self->portuguese(self->options_.locale)));
      if (self->state().kind == Kind::choosing) {
        const auto& s = self->state();
        auto out = AssetsManagerState::choosing(s.assetsInfoModel, s.assetsList, s.chosenAssets);
        out.message = m;
        emit(out);
      } else {
        emit(self->notice(m));
      }
    };
    return run(this, AliveGuard{alive_}, e.files, emitRef);
  });

  on<ImportProgress>([this](const ImportProgress&, Emitter& emitRef) {
    Emitter emit = emitRef;
    return follow<AssetImportUpdate>(importUpdates_, service_->importingAssets(), [this, emit](AssetImportUpdate u) {
      try {
        const auto& s = state();
        auto list = s.assetsList;
        auto info = s.assetsInfoModel;
        auto chosen = s.chosenAssets;
        // What a user imports while choosing is what he came to choose: it comes ticked, alone in a single choice.
        if (u.newAsset && info.choosing && std::find(chosen.begin(), chosen.end(), u.newAsset->id) == chosen.end()) {
          if (info.selectionMode == AssetSelectionMode::single) chosen.clear();
          chosen.push_back(u.newAsset->id);
        }
        if (u.newAsset) {
          auto same = std::find_if(list.begin(), list.end(),
                                   [&](const Asset& a) { return a.contentHash == u.newAsset->contentHash; });
          if (same != list.end()) {
            *same = *u.newAsset;
          } else {
            list.push_back(*u.newAsset);
            info = info.addOwner(u.newAsset->owner);
          }
        }
        if (u.updatedList.empty()) return;
        bool running = std::any_of(u.updatedList.begin(), u.updatedList.end(),
                                   [](const AssetsImport& i) { return i.inProgress; });
        // The user's search text and view mode survive the import's progress as they survive every notice.
        auto out = AssetsManagerState::gallery(info, list, chosen, s.filterOfState(), s.searchText, s.viewMode);
        out.kind = running ? Kind::importing : Kind::gallery;
        out.assetsImport = u.updatedList;
        if (u.errorMessage) out.message = message(*u.errorMessage);
        emit(out);
      } catch (const std::exception& ex) {
        logger_.severe("Error processing import progress event", std::string(ex.what()));
      }
    });
  });

  onSync<CloseImport>([this](const CloseImport&, Emitter& emit) {
    const auto& s = state();
    if (!warnUnless({Kind::choosing, Kind::gallery, Kind::importing}, "Received event in wrong state - Close Import")) {
      return;
    }
    if (s.kind != Kind::importing) {
      AssetsManagerState::Changes c;
      c.assetsImport = core::Wrapped<std::vector<AssetsImport>>();
      c.message = s.message;
      emit(s.copy(c));
      return;
    }
    const auto& entries = s.assetsImport.value_or(std::vector<AssetsImport>{});
    if (std::any_of(entries.begin(), entries.end(), [](const AssetsImport& i) { return i.inProgress; })) return;
    if (s.assetsInfoModel.choosing) {
      emit(AssetsManagerState::choosing(s.assetsInfoModel, s.assetsList, s.chosenAssets));
    } else {
      emit(AssetsManagerState::gallery(s.assetsInfoModel, s.assetsList, s.chosenAssets, std::nullopt, s.searchText,
                                       s.viewMode));
    }
  });

  onSync<UploadAssets>([this](const UploadAssets& e, Emitter& emit) {
    if (!warnUnless({Kind::choosing, Kind::gallery, Kind::importing, Kind::error},
                    "Received event in wrong state - Upload Assets")) {
      return;
    }
    bool pt = portuguese(options_.locale);
    try {
      if (!service_->appIsOnline()) return emit(notice(message(offlineText(pt))));
      std::vector<Tsid> wanted;
      for (const auto& a : e.assets) wanted.push_back(a.id);
      auto assets = inStateAmong(state().assetsList, wanted, AssetState::local);
      if (assets.empty()) return;
      emit(loadingStart(assets.front().id));
      service_->uploadListOfAssets(assets).ignore();
    } catch (const std::exception& ex) {
      logger_.severe("Error during upload assets", std::string(ex.what()));
      emit(notice(message(pt ? "Erro no upload." : "Upload error.")));
    }
  });

  on<DownloadAssets>([this](const DownloadAssets& e, Emitter& emitRef) -> Future<void> {
    if (!warnUnless({Kind::choosing, Kind::gallery, Kind::importing, Kind::error},
                    "Received event in wrong state - Download Assets")) {
      return Future<void>::value();
    }
    auto run = [](AssetsManagerBloc* self, AliveGuard guard, DownloadAssets event, Emitter emit) -> Future<void> {
      bool pt = self->portuguese(self->options_.locale);
      try {
        if (!self->service_->appIsOnline()) {
          emit(self->notice(self->message(offlineText(pt))));
          co_return;
        }
        std::vector<Tsid> ids;
        if (event.assetIds) {
          ids = *event.assetIds;
        } else if (event.coordinateIds) {
          auto found = co_await self->service_->getArtifactsIdsByCoordinatesIds(*event.coordinateIds);
          if (guard.gone()) co_return;
          ids.assign(found.begin(), found.end());
        } else {
          throw std::invalid_argument("neither asset nor coordinate identifiers");
        }
        auto assets = inStateAmong(self->state().assetsList, ids, AssetState::remote);
        if (assets.empty()) {
          // Never uploaded: the storage has no copy, only the device that imported it has the file.
          if (!inStateAmong(self->state().assetsList, ids, AssetState::otherDevice).empty()) {
            emit(self->notice(self->message(pt ? "Este ficheiro não está disponível. Por favor, verifique noutro dispositivo."
                                               : "This file is not available. Please check another device.")));
          }
          co_return;
        }
        emit(self->loadingStart(assets.front().id));
        self->service_->downloadListOfAssets(assets).ignore();
        co_return;
      } catch (const std::exception& ex) {
        if (guard.gone()) co_return;
        self->logger_.severe("Error during download assets", std::string(ex.what()));
      }
      emit(self->notice(self->message(pt ? "Erro no download." : "Download error.")));
    };
    return run(this, AliveGuard{alive_}, e, emitRef);
  });

  onSync<SyncAssets>([this](const SyncAssets&, Emitter& emit) {
    if (!warnUnless({Kind::choosing, Kind::gallery, Kind::importing, Kind::error},
                    "Received event in wrong state - Sync Assets")) {
      return;
    }
    bool pt = portuguese(options_.locale);
    try {
      if (!state().assetsInfoModel.online) return emit(notice(message(offlineText(pt))));
      std::vector<Asset> pending;
      for (const auto& a : state().assetsList) {
        if (a.state != AssetState::both) pending.push_back(a);
      }
      service_->syncAssets(pending).ignore();
    } catch (const std::exception& ex) {
      logger_.severe("Error during sync assets", std::string(ex.what()));
      emit(notice(message(pt ? "Erro na sincronização." : "Sync error.")));
    }
  });

  on<ChangeSyncMode>([this](const ChangeSyncMode& e, Emitter& emitRef) -> Future<void> {
    if (!warnUnless({Kind::loading, Kind::choosing, Kind::gallery, Kind::importing},
                    "Received event in wrong state - Change Sync Type")) {
      return Future<void>::value();
    }
    auto run = [](AssetsManagerBloc* self, AliveGuard guard, bool on, Emitter emit) -> Future<void> {
      try {
        co_await self->service_->changeSyncMode(on);
        if (guard.gone()) co_return;
        AssetsManagerState::Changes c;
        c.assetsInfoModel = self->state().assetsInfoModel.copyWith(on, std::nullopt, std::nullopt);
        if (kindIn(self->state().kind, {Kind::loading, Kind::choosing, Kind::gallery, Kind::importing})) {
          if (self->state().kind == Kind::loading) c.message = self->state().message;
          emit(self->state().copy(c));
        }
        auto local = self->state().localAssets();
        if (on && self->service_->appIsOnline() && !local.empty()) {
          emit(self->loadingStart(local.front().id));
          self->service_->uploadListOfAssets(local).ignore();
        }
        co_return;
      } catch (const std::exception& ex) {
        if (guard.gone()) co_return;
        self->logger_.severe("Error changing sync mode", std::string(ex.what()));
      }
      self->emitStateWithUpdate(emit, std::nullopt, self->message(failedText(self->portuguese(self->options_.locale))));
    };
    return run(this, AliveGuard{alive_}, e.autoSync, emitRef);
  });

  on<ChangeOnlineStatus>([this](const ChangeOnlineStatus&, Emitter& emitRef) {
    Emitter emit = emitRef;
    return follow<bool>(onlineUpdates_, service_->onlineStream(), [this, emit](bool online) {
      try {
        const auto& s = state();
        if (online == s.assetsInfoModel.online) return;
        auto info = s.assetsInfoModel.copyWith(std::nullopt, online, std::nullopt);
        if (online && info.autoSync) service_->uploadListOfAssets(s.localAssets()).ignore();
        AssetsManagerState::Changes c;
        c.assetsInfoModel = info;
        if (s.kind == Kind::loading) {
          c.message = online ? s.message : std::optional<Message>(message(offlineText(portuguese(options_.locale))));
        } else if (!kindIn(s.kind, {Kind::choosing, Kind::gallery, Kind::importing})) {
          return;
        }
        emit(s.copy(c));
      } catch (const std::exception& ex) {
        logger_.severe("Error processing online status change", std::string(ex.what()));
      }
    });
  });

  on<LoadingProgress>([this](const LoadingProgress&, Emitter& emitRef) {
    Emitter emit = emitRef;
    return follow<TransferProgress>(loadingUpdates_, service_->loadStream(), [this, emit](TransferProgress p) {
      try {
        const auto& s = state();
        if (s.kind == Kind::initial) return;
        auto listed = std::find_if(s.assetsList.begin(), s.assetsList.end(), [&](const Asset& a) { return a.id == p.id; });
        if (listed == s.assetsList.end()) return;
        if (p.error) {
          emit(notice(message(texts()->userMessage(*p.error, listed->nameWithExtension()))));
          return;
        }
        std::optional<double> progress;
        if (p.progress != 1.0) progress = p.progress;
        if (s.kind == Kind::loading) {
          AssetsManagerState::Changes c;
          c.progress = progress;
          c.loadingAssetId = p.id;
          c.message = s.message;
          emit(s.copy(c));
        } else {
          auto out = loadingStart(p.id);
          out.progress = progress;
          emit(out);
        }
      } catch (const std::exception& ex) {
        logger_.severe("Error processing loading progress event", std::string(ex.what()));
        emit(notice(message(failedText(portuguese(options_.locale)))));
      }
    });
  });

  on<ShowProgress>([this](const ShowProgress&, Emitter& emitRef) {
    Emitter emit = emitRef;
    return follow<StopLoadingNotice>(stopUpdates_, service_->stopLoading(), [this, emit](StopLoadingNotice n) {
      try {
        const auto& s = state();
        auto list = s.assetsList;
        if (n.id && !n.errorMessage) {
          for (auto& a : list) {
            if (a.id == *n.id) a = a.copyWith(std::nullopt, std::nullopt, std::nullopt, n.state);
          }
        }
        std::optional<Message> m;
        if (n.errorMessage && (!s.message || s.message->message != *n.errorMessage)) m = message(*n.errorMessage);
        // A transfer's end keeps the user's search text and view mode, as every notice does.
        auto out = AssetsManagerState::gallery(s.assetsInfoModel, list, s.chosenAssets, s.filterOfState(), s.searchText,
                                               s.viewMode);
        out.assetsImport = s.assetsImport;
        out.message = m;
        emit(out);
      } catch (const std::exception& ex) {
        logger_.severe("Error processing show progress event", std::string(ex.what()));
        emit(notice(message(failedText(portuguese(options_.locale))), true));
      }
    });
  });

  on<ChangeAssetName>([this](const ChangeAssetName& e, Emitter& emitRef) -> Future<void> {
    if (!warnUnless({Kind::loading, Kind::gallery, Kind::importing}, "Received event in wrong state - Change Asset Name")) {
      return Future<void>::value();
    }
    auto run = [](AssetsManagerBloc* self, AliveGuard guard, Tsid id, std::string name, Emitter emit) -> Future<void> {
      try {
        auto list = self->state().assetsList;
        auto at = std::find_if(list.begin(), list.end(), [&](const Asset& a) { return a.id == id; });
        if (at == list.end()) {
          self->logger_.severe("Asset with id " + id.toDecimal() + " not found");
          co_return;
        }
        std::vector<std::string> others;
        for (const auto& a : list) {
          if (a.id != id) others.push_back(a.name);
        }
        std::string unique = renameFile(others, at->extension, name);
        Asset renamed = co_await self->service_->renameAsset(*at, unique);
        if (guard.gone()) co_return;
        for (auto& a : list) {
          if (a.id == id) a = a.copyWith(std::nullopt, renamed.name);
        }
        self->emitStateWithUpdate(emit, list, std::nullopt);
        co_return;
      } catch (const std::exception& ex) {
        if (guard.gone()) co_return;
        self->logger_.severe("Error changing asset name", std::string(ex.what()));
      }
      self->emitStateWithUpdate(emit, std::nullopt, self->message(failedText(self->portuguese(self->options_.locale))));
    };
    return run(this, AliveGuard{alive_}, e.assetId, e.name, emitRef);
  });

  on<RemoveAssetFromDevice>([this](const RemoveAssetFromDevice& e, Emitter& emitRef) -> Future<void> {
    if (!warnUnless({Kind::loading, Kind::gallery, Kind::importing},
                    "Received event in wrong state - Remove Asset From Device")) {
      return Future<void>::value();
    }
    auto run = [](AssetsManagerBloc* self, AliveGuard guard, Asset asset, core::Locale locale, Emitter emit) -> Future<void> {
      bool pt = self->portuguese(locale);
      try {
        auto list = self->state().assetsList;
        auto at = std::find_if(list.begin(), list.end(), [&](const Asset& a) { return a.id == asset.id; });
        if (at == list.end()) {
          self->logger_.severe("Asset with id " + asset.id.toDecimal() + " not found");
          co_return;
        }
        auto outcome = co_await self->service_->deleteAsset(*at, false);
        if (guard.gone()) co_return;
        std::string text;
        if (!outcome.error) {
          if (outcome.removeFromList) {
            list.erase(std::find_if(list.begin(), list.end(), [&](const Asset& a) { return a.id == asset.id; }));
          } else {
            for (auto& a : list) {
              if (a.id == asset.id) a = a.copyWith(std::nullopt, std::nullopt, std::nullopt, AssetState::remote);
            }
          }
          text = pt ? "Ficheiro removido com sucesso." : "File removed successfully.";
        } else {
          text = lookupAssetsManagerLocalizations(locale)->userMessage(*outcome.error, std::nullopt, std::nullopt,
                                                                       std::nullopt, 1);
        }
        self->emitStateWithUpdate(emit, list, self->message(text));
        co_return;
      } catch (const std::exception& ex) {
        if (guard.gone()) co_return;
        self->logger_.severe("Error removing asset from device", std::string(ex.what()));
      }
      self->emitStateWithUpdate(emit, std::nullopt, self->message(failedText(pt)));
    };
    return run(this, AliveGuard{alive_}, e.asset, e.locale, emitRef);
  });

  on<DeleteAssets>([this](const DeleteAssets& e, Emitter& emitRef) -> Future<void> {
    if (!warnUnless({Kind::gallery, Kind::importing}, "Received event in wrong state - Delete Assets")) {
      return Future<void>::value();
    }
    auto run = [](AssetsManagerBloc* self, AliveGuard guard, std::vector<Asset> requested, core::Locale locale,
                  Emitter emit) -> Future<void> {
      try {
        auto list = self->state().assetsList;
        auto chosen = self->state().chosenAssets;
        std::vector<Asset> toDelete;
        for (const auto& a : list) {
          if (std::any_of(requested.begin(), requested.end(), [&](const Asset& r) { return r.id == a.id; })) {
            toDelete.push_back(a);
          }
        }
        std::map<AssetsManagerErrorType, std::vector<std::string>> failed;
        std::int64_t failures = 0;
        for (const auto& asset : toDelete) {
          auto outcome = co_await self->service_->deleteAsset(asset, true);
          if (guard.gone()) co_return;
          if (!outcome.error) {
            auto at = std::find_if(list.begin(), list.end(), [&](const Asset& a) { return a.id == asset.id; });
            if (at == list.end()) {
              self->logger_.severe("Asset with id " + asset.id.toDecimal() + " not found");
            } else {
              list.erase(at);
            }
            chosen.erase(std::remove(chosen.begin(), chosen.end(), asset.id), chosen.end());
          } else {
            failed[*outcome.error].push_back(asset.name);
            ++failures;
          }
        }
        auto text = co_await self->deleteMessages(requested, failed, failures, locale);
        if (guard.gone()) co_return;
        const auto& s = self->state();
        auto out = AssetsManagerState::gallery(s.assetsInfoModel, list, chosen, s.filterOfState(), s.searchText,
                                               s.viewMode);
        out.assetsImport = s.assetsImport;
        out.message = text;
        emit(std::move(out));
        co_return;
      } catch (const std::exception& ex) {
        if (guard.gone()) co_return;
        self->logger_.severe("Error during delete assets", std::string(ex.what()));
      }
      emit(self->notice(self->message(failedText(self->portuguese(self->options_.locale))), true));
    };
    return run(this, AliveGuard{alive_}, e.assets, e.locale, emitRef);
  });
}

Future<Message> AssetsManagerBloc::deleteMessages(std::vector<Asset> requested,
                                                  std::map<AssetsManagerErrorType, std::vector<std::string>> failed,
                                                  std::int64_t failures, core::Locale locale) {
  auto texts = lookupAssetsManagerLocalizations(locale);
  auto total = static_cast<std::int64_t>(requested.size());
  std::string detail;
  if (total == 1 && failures == 1) {
    if (failed.empty() || failed.begin()->second.empty()) {
      logger_.warning("Error message properties are different from expected");
    } else {
      auto kind = failed.begin()->first;
      const auto& name = failed.begin()->second.front();
      if (kind == AssetsManagerErrorType::assetHasConnection) co_return co_await inUseMessage(requested.front());
      if (kind != AssetsManagerErrorType::assetNotDeleted) {
        detail = " [" + name + "]:  " + texts->userMessage(kind, name, std::nullopt, name);
      }
    }
  }
  std::string text;
  if (failures > 0 && failures >= total) {
    text = texts->errorTryingToDelete(failures) + detail;
  } else if (failures > 0) {
    text = texts->notAllFilesDeleted(total - failures, total);
  } else {
    text = texts->filesDeleted(total);
  }
  co_return message(std::move(text));
}

Future<Message> AssetsManagerBloc::inUseMessage(Asset asset) {
  auto localized = texts();
  auto references = service_->references();
  std::optional<Tsid> coordinate = asset.coordinateId;
  if (!coordinate) {
    auto found = co_await service_->getArtifactCoordinate(asset.id);
    if (found) coordinate = found->id;
  }
  if (!coordinate || !references) {
    logger_.warning("No coordinate found for asset " + asset.id.toDecimal());
    co_return message(localized->inUse());
  }
  auto refs = co_await references->getReferencesByArtifactCoordinateId(*coordinate);
  if (refs.empty()) {
    logger_.warning("No references found for asset " + asset.id.toDecimal());
    co_return message(localized->inUse());
  }
  std::vector<Tsid> sources;
  for (const auto& r : refs) sources.push_back(r.sourceArtifactCoordinateId);
  auto metadata = co_await references->getArtifactMetadataByArtifactCoordinateIds(sources);
  std::string names;
  for (const auto& id : sources) {
    auto it = metadata.find(id);
    if (it == metadata.end()) continue;
    names += (names.empty() ? "" : ", ") + it->second.name();
  }
  if (names.empty()) co_return message(localized->inUse());
  co_return message(localized->inUseBy(names));
}

}  // namespace veltra::assets_manager
