#include "veltra/dossier/destination_divider_selection_bloc.h"

#include <algorithm>

#include "veltra/dossier/dossier_pending.h"

namespace veltra::dossier::destination_divider {

using platform::async::Future;
using SelectionEmit = platform::bloc::Emitter<DestinationDividerSelectionState>;
using Kind = DestinationDividerSelectionStateKind;

DestinationDividerSelectionBlocModel DestinationDividerSelectionBlocModel::addDividerAction(const DividerActionDto& action) const {
  auto copy = *this;
  copy.dividerActionsByDividerId.insert_or_assign(action.dividerId, action);
  return copy;
}

DestinationDividerSelectionBlocModel DestinationDividerSelectionBlocModel::removeDividerAction(
    const DividerActionDto& action) const {
  auto copy = *this;
  copy.dividerActionsByDividerId.erase(action.dividerId);
  return copy;
}

DestinationDividerSelectionBlocModel DestinationDividerSelectionBlocModel::addPendingDividerId(Tsid id) const {
  auto copy = *this;
  if (!isPendingDividerId(id)) copy.pendingDividerIds.push_back(id);
  return copy;
}

DestinationDividerSelectionBlocModel DestinationDividerSelectionBlocModel::removePendingDividerId(Tsid id) const {
  auto copy = *this;
  std::erase(copy.pendingDividerIds, id);
  return copy;
}

bool DestinationDividerSelectionBlocModel::isPendingDividerId(Tsid id) const {
  return std::find(pendingDividerIds.begin(), pendingDividerIds.end(), id) != pendingDividerIds.end();
}

DestinationDividerSelectionBlocModel DestinationDividerSelectionBlocModel::clearPendingDividerIds() const {
  auto copy = *this;
  copy.pendingDividerIds.clear();
  return copy;
}

const char* DestinationDividerSelectionState::typeName() const {
  switch (kind) {
    case Kind::initial: return "DestinationDividerSelectionInitial";
    case Kind::loading: return "DestinationDividerSelectionLoading";
    case Kind::loaded: return "DestinationDividerSelectionLoaded";
  }
  return "DestinationDividerSelectionState";
}

struct DestinationDividerSelectionBloc::Shared {
  DestinationDividerSelectionBloc* bloc = nullptr;
  std::shared_ptr<DossierServicePrivate> service;
  core::LocationActionsManualPersistenceBroker* broker = nullptr;
  platform::logging::Logger logger{"DestinationDividerSelectionBloc"};
  bool restored = false;

  core::ErrorMessage genericError() const {
    const auto& locale = service->dependencies().configuredLocale;
    return core::ErrorMessage(DossierEditorTexts::forLocale(locale ? locale() : std::nullopt).genericError);
  }
  std::optional<DestinationDividerSelectionState> loaded() {
    if (!bloc || bloc->isClosed() || !bloc->state().isLoaded()) return std::nullopt;
    return bloc->state();
  }
};

namespace {

using SelectionShared = std::shared_ptr<DestinationDividerSelectionBloc::Shared>;

Future<void> onSelectionInitializer(SelectionShared s, DestinationDividerSelectionInitializer event, SelectionEmit emit) {
  if (!s->bloc) co_return;
  const auto current = s->bloc->state();
  std::vector<Tsid> pending;
  if (current.isLoaded() && s->restored && current.model.selectionParameters.isManual() && event.parameters.isManual()) {
    pending = current.model.pendingDividerIds;
  }
  if (!(current.kind == Kind::initial || (current.isLoaded() && s->restored))) {
    s->logger.severe(std::string("Received initializer event in ") + current.typeName() + " state");
    co_return;
  }
  s->restored = false;
  emit(DestinationDividerSelectionState{Kind::loading, {}, std::nullopt});
  std::vector<DividerActionDto> actions;
  if (!event.parameters.isManual()) {
    actions = co_await s->service->getDividerActionsByExtModuleArtifactCoordIdAndActionIdentifier(
        event.parameters.artifactCoordinateId, event.parameters.actionIdentifier);
  }
  DestinationDividerSelectionBlocModel model;
  model.selectionParameters = event.parameters;
  for (const auto& a : actions) model.dividerActionsByDividerId.insert_or_assign(a.dividerId, a);
  model.pendingDividerIds = std::move(pending);
  emit(DestinationDividerSelectionState{Kind::loaded, std::move(model), std::nullopt});
}

Future<void> onChangedDividerSelection(SelectionShared s, ChangedDividerSelection event, SelectionEmit emit) {
  auto state = s->loaded();
  if (!state) {
    if (s->bloc) s->logger.severe(std::string("Received event in ") + s->bloc->state().typeName() + " state");
    co_return;
  }
  const auto& parameters = state->model.selectionParameters;
  if (parameters.isManual()) {
    auto model = state->model.isPendingDividerId(event.dividerId) ? state->model.removePendingDividerId(event.dividerId)
                                                                   : state->model.addPendingDividerId(event.dividerId);
    emit(DestinationDividerSelectionState{Kind::loaded, std::move(model), state->errorMessage});
    co_return;
  }
  auto stored = state->model.dividerActionsByDividerId.find(event.dividerId);
  const bool inserting = stored == state->model.dividerActionsByDividerId.end();
  std::optional<DividerActionDto> result;
  try {
    if (inserting) {
      result = co_await s->service->insertDividerAction(parameters.actionIdentifier, event.dividerId,
                                                        parameters.artifactCoordinateId);
    } else {
      result = co_await s->service->deleteDividerActionById(stored->second.id);
      if (!result) throw std::runtime_error("Error deleting divider action");
    }
  } catch (const std::exception& e) {
    s->logger.severe(inserting ? "Error creating divider action" : "Error deleting divider action", std::string(e.what()));
    result.reset();
  }
  auto now = s->loaded();
  if (!now) co_return;
  if (!result) {
    emit(DestinationDividerSelectionState{Kind::loaded, now->model, s->genericError()});
    co_return;
  }
  auto model = inserting ? now->model.addDividerAction(*result) : now->model.removeDividerAction(*result);
  emit(DestinationDividerSelectionState{Kind::loaded, std::move(model), now->errorMessage});
}

Future<void> onSubmitPending(SelectionShared s, SubmitPendingDividerSelections event, SelectionEmit emit) {
  auto done = event.done;
  auto state = s->loaded();
  if (!state) {
    done.completeException(std::runtime_error("Bloc is not loaded"));
    co_return;
  }
  if (state->model.pendingDividerIds.empty()) {
    s->logger.info("No pending selections to submit");
    done.complete();
    co_return;
  }
  std::vector<DividerActionDto> stored;
  try {
    // All or none: a retry after a failure cannot attach an action twice.
    stored = co_await submitPendingDividerSelections(s->service, event.actionIdentifier, state->model.pendingDividerIds,
                                                     event.artifactCoordinateId);
  } catch (const std::exception& e) {
    s->logger.severe("Error submitting pending selections", std::string(e.what()));
    done.completeError(std::current_exception());
    co_return;
  }
  if (auto now = s->loaded()) {
    auto model = now->model;
    for (const auto& a : stored) model = model.addDividerAction(a);
    emit(DestinationDividerSelectionState{Kind::loaded, model.clearPendingDividerIds(), now->errorMessage});
  }
  done.complete();
}

}  // namespace

DestinationDividerSelectionBloc::DestinationDividerSelectionBloc(std::shared_ptr<DossierServicePrivate> service,
                                                                 std::shared_ptr<platform::bloc::HydratedStorage> storage,
                                                                 core::LocationActionsManualPersistenceBroker& broker)
    : Hydrated(std::move(storage), DestinationDividerSelectionState{}), shared_(std::make_shared<Shared>()) {
  shared_->bloc = this;
  shared_->service = std::move(service);
  shared_->broker = &broker;
  hydrate();
  shared_->restored = state().isLoaded();
  std::weak_ptr<Shared> weak = shared_;
  broker.register_(kDividerSubscriberName, [weak](const core::SubmitPendingSelectionsEvent& event,
                                                  platform::async::Completer<void> done) {
    auto s = weak.lock();
    if (!s || !s->bloc || s->bloc->isClosed()) {
      if (s) s->logger.severe("Received submit event in closed state - ignoring");
      done.completeException(std::runtime_error("Bloc is closed"));
      return;
    }
    const auto& state = s->bloc->state();
    if (state.isLoaded() && state.model.selectionParameters.isManual()) {
      s->bloc->add<SubmitPendingDividerSelections>(event.artifactCoordinateId, event.actionId, done);
    } else if (state.isLoaded()) {
      s->logger.warning("Received submit event in automatic persistence mode - ignoring");
      done.complete();
    } else {
      s->logger.warning(std::string("Received submit event in ") + state.typeName() + " state - ignoring");
      done.completeException(std::runtime_error("Bloc is not loaded"));
    }
  });
  auto s = shared_;
  on<DestinationDividerSelectionInitializer>([s](const DestinationDividerSelectionInitializer& e, SelectionEmit& emit) {
    return onSelectionInitializer(s, e, emit);
  });
  on<ChangedDividerSelection>(
      [s](const ChangedDividerSelection& e, SelectionEmit& emit) { return onChangedDividerSelection(s, e, emit); });
  on<SubmitPendingDividerSelections>(
      [s](const SubmitPendingDividerSelections& e, SelectionEmit& emit) { return onSubmitPending(s, e, emit); });
}

DestinationDividerSelectionBloc::~DestinationDividerSelectionBloc() {
  if (shared_->bloc) shared_->broker->unregister(kDividerSubscriberName);
  shared_->bloc = nullptr;
}

std::optional<nlohmann::json> DestinationDividerSelectionBloc::toJson(const DestinationDividerSelectionState& state) const {
  if (!state.isLoaded() || !state.model.selectionParameters.isManual()) return std::nullopt;
  nlohmann::json ids = nlohmann::json::array();
  for (auto id : state.model.pendingDividerIds) ids.push_back(id.toString());
  return nlohmann::json{{"pendingDividerIds", ids}};
}

std::optional<DestinationDividerSelectionState> DestinationDividerSelectionBloc::fromJson(const nlohmann::json& json) const {
  if (!json.is_object() || !json.contains("pendingDividerIds") || !json["pendingDividerIds"].is_array()) {
    return std::nullopt;
  }
  DestinationDividerSelectionBlocModel model;
  for (const auto& entry : json["pendingDividerIds"]) {
    if (!entry.is_string()) continue;
    try {
      model = model.addPendingDividerId(Tsid::fromString(entry.get<std::string>()));
    } catch (const std::exception&) {
      // An entry that does not read is skipped.
    }
  }
  return DestinationDividerSelectionState{Kind::loaded, std::move(model), std::nullopt};
}

bool DestinationDividerSelectionBloc::restored() const { return shared_->restored; }

Future<void> DestinationDividerSelectionBloc::close() {
  if (shared_->bloc) shared_->broker->unregister(kDividerSubscriberName);
  shared_->bloc = nullptr;
  clearStorage().ignore();
  return Hydrated::close();
}

}  // namespace veltra::dossier::destination_divider
