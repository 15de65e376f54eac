#include "veltra/dossier/module_divider_bloc.h"

#include <algorithm>
#include <map>

namespace veltra::dossier::module_divider {

using platform::async::Future;
using ModuleEmit = platform::bloc::Emitter<ModuleDividerState>;
using Kind = ModuleDividerStateKind;

Future<std::vector<DividerArtifactDto>> getArtifactsForModule(std::shared_ptr<DossierServicePrivate> service,
                                                              std::string moduleName,
                                                              std::vector<std::string> artifactTypes) {
  // A module that offers nothing gives an empty map, logged by the service.
  auto offered = co_await service->getAllAvailableArtifactsForExternalModule(moduleName);
  if (offered.empty()) co_return std::vector<DividerArtifactDto>{};
  std::vector<Tsid> ids;
  for (const auto& [id, metadata] : offered) ids.push_back(id);
  auto coordinates = co_await service->dependencies().references->getArtifactsCoordinatesByIds(ids);
  std::vector<Tsid> kept;
  std::map<Tsid, core::DateTime> created;
  for (const auto& c : coordinates) {
    if (std::find(artifactTypes.begin(), artifactTypes.end(), c.moduleArtifactType) == artifactTypes.end()) continue;
    kept.push_back(c.id);
    created.emplace(c.id, c.creationDate);
  }
  auto dtos = co_await service->getDividerArtifactDtosByArtifactCoordinateIds(kept, created);
  std::vector<DividerArtifactDto> out;
  for (auto& [id, dto] : dtos) out.push_back(std::move(dto));
  co_return out;
}

const char* ModuleDividerState::typeName() const {
  switch (kind) {
    case Kind::initial: return "ModuleDividerInitial";
    case Kind::loading: return "ModuleDividerLoading";
    case Kind::artifactListLoaded: return "ArtifactListLoaded";
    case Kind::error: return "ModuleDividerError";
  }
  return "ModuleDividerState";
}

struct ModuleDividerBloc::Shared {
  ModuleDividerBloc* bloc = nullptr;
  std::shared_ptr<DossierServicePrivate> service;
  platform::logging::Logger logger{"ModuleDividerBloc"};

  const DossierEditorTexts& texts() const {
    const auto& locale = service->dependencies().configuredLocale;
    return DossierEditorTexts::forLocale(locale ? locale() : std::nullopt);
  }
};

namespace {

using ModuleShared = std::shared_ptr<ModuleDividerBloc::Shared>;

Future<void> onModuleDividerInitializer(ModuleShared s, ModuleDividerInitializer event, ModuleEmit emit) {
  if (!s->bloc) co_return;
  if (s->bloc->state().kind != Kind::initial) {
    s->logger.severe(std::string("Received initializer event in ") + s->bloc->state().typeName() + " state");
    co_return;
  }
  emit(ModuleDividerState{Kind::loading, event.moduleName, event.artifactTypes, {}, std::nullopt});
  std::optional<std::vector<DividerArtifactDto>> artifacts;
  try {
    artifacts = co_await getArtifactsForModule(s->service, event.moduleName, event.artifactTypes);
  } catch (const std::exception& e) {
    s->logger.severe("Error initializing module divider", std::string(e.what()));
  }
  if (!s->bloc) co_return;
  if (!artifacts) {
    emit(ModuleDividerState{Kind::error, event.moduleName, event.artifactTypes, {},
                            core::ErrorMessage(s->texts().unableToLoadArtifacts)});
    co_return;
  }
  emit(ModuleDividerState{Kind::artifactListLoaded, event.moduleName, event.artifactTypes, std::move(*artifacts),
                          std::nullopt});
}

Future<void> onRefreshModuleDivider(ModuleShared s, ModuleEmit emit) {
  if (!s->bloc) co_return;
  if (!s->bloc->state().isLoaded()) {
    s->logger.info(std::string("Received refresh event in ") + s->bloc->state().typeName() + " state - ignoring");
    co_return;
  }
  auto current = s->bloc->state();
  std::optional<std::vector<DividerArtifactDto>> artifacts;
  try {
    artifacts = co_await getArtifactsForModule(s->service, current.moduleName, current.artifactTypes);
  } catch (const std::exception& e) {
    s->logger.severe("Error refreshing module divider artifacts", std::string(e.what()));
  }
  if (!s->bloc || !s->bloc->state().isLoaded()) co_return;
  auto now = s->bloc->state();
  if (!artifacts) {
    // The list stays; only the message is new.
    now.errorMessage = core::ErrorMessage(s->texts().unableToLoadArtifacts);
    emit(std::move(now));
    co_return;
  }
  emit(ModuleDividerState{Kind::artifactListLoaded, now.moduleName, now.artifactTypes, std::move(*artifacts),
                          std::nullopt});
}

}  // namespace

ModuleDividerBloc::ModuleDividerBloc(std::shared_ptr<DossierServicePrivate> service)
    : Bloc(ModuleDividerState{}), shared_(std::make_shared<Shared>()) {
  shared_->bloc = this;
  shared_->service = std::move(service);
  auto s = shared_;
  on<ModuleDividerInitializer>(
      [s](const ModuleDividerInitializer& e, ModuleEmit& emit) { return onModuleDividerInitializer(s, e, emit); });
  // Refreshes come on every state of the module's container: the newest one's list is the one to show, so an older
  // read that ends later must not put its list back.
  on<RefreshModuleDividerArtifacts>(
      [s](const RefreshModuleDividerArtifacts&, ModuleEmit& emit) { return onRefreshModuleDivider(s, emit); },
      platform::bloc::Transformer::restartable);
}

ModuleDividerBloc::~ModuleDividerBloc() { shared_->bloc = nullptr; }

Future<void> ModuleDividerBloc::close() {
  shared_->bloc = nullptr;
  return Bloc::close();
}

const DossierEditorTexts& ModuleDividerBloc::texts() const { return shared_->texts(); }

}  // namespace veltra::dossier::module_divider
