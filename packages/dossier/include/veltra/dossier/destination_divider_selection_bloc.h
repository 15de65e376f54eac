#pragma once
// The destination divider picker that another module's form embeds: the ad-hoc dividers an artifact is linked to
// through a divider action. Automatic parameters store every tick at once; manual ones keep the ticks pending until
// the form's owner publishes, after it has created the artifact.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "veltra/core/shared/models/artifact_enums.h"
#include "veltra/core/shared/models/artifact_selection_parameters.h"
#include "veltra/core/shared/models/error_message.h"
#include "veltra/core/shared/services/location_actions_manual_persistence_broker.h"
#include "veltra/dossier/dossier_service.h"
#include "veltra/dossier/editor_texts.h"
#include "veltra/platform/bloc/bloc.h"

namespace veltra::dossier::destination_divider {

inline constexpr const char* kDividerSubscriberName = "dossier-divider";

using core::ArtifactSelectionParameters;

struct DestinationDividerSelectionBlocModel {
  ArtifactSelectionParameters selectionParameters;
  std::map<Tsid, DividerActionDto> dividerActionsByDividerId;
  std::vector<Tsid> pendingDividerIds;  // in the order chosen, each once

  DestinationDividerSelectionBlocModel addDividerAction(const DividerActionDto& action) const;
  DestinationDividerSelectionBlocModel removeDividerAction(const DividerActionDto& action) const;
  DestinationDividerSelectionBlocModel addPendingDividerId(Tsid id) const;
  DestinationDividerSelectionBlocModel removePendingDividerId(Tsid id) const;
  bool isPendingDividerId(Tsid id) const;
  DestinationDividerSelectionBlocModel clearPendingDividerIds() const;
};

enum class DestinationDividerSelectionStateKind { initial, loading, loaded };

struct DestinationDividerSelectionState {
  DestinationDividerSelectionStateKind kind = DestinationDividerSelectionStateKind::initial;
  DestinationDividerSelectionBlocModel model;  // loaded only
  std::optional<core::ErrorMessage> errorMessage;

  bool isLoaded() const { return kind == DestinationDividerSelectionStateKind::loaded; }
  const char* typeName() const;
};

struct DestinationDividerSelectionEvent {
  virtual ~DestinationDividerSelectionEvent() = default;
};
struct DestinationDividerSelectionInitializer : DestinationDividerSelectionEvent {
  explicit DestinationDividerSelectionInitializer(ArtifactSelectionParameters parameters) : parameters(std::move(parameters)) {}
  ArtifactSelectionParameters parameters;
};
struct ChangedDividerSelection : DestinationDividerSelectionEvent {
  explicit ChangedDividerSelection(Tsid dividerId) : dividerId(dividerId) {}
  Tsid dividerId;
};
struct SubmitPendingDividerSelections : DestinationDividerSelectionEvent {
  SubmitPendingDividerSelections(Tsid artifactCoordinateId, std::string actionIdentifier,
                                 platform::async::Completer<void> done)
      : artifactCoordinateId(artifactCoordinateId), actionIdentifier(std::move(actionIdentifier)), done(std::move(done)) {}
  Tsid artifactCoordinateId;
  std::string actionIdentifier;
  platform::async::Completer<void> done;
};

class DestinationDividerSelectionBloc final
    : public platform::bloc::Hydrated<platform::bloc::Bloc<DestinationDividerSelectionEvent, DestinationDividerSelectionState>,
                                      DestinationDividerSelectionState> {
 public:
  // Restores a saved selection and registers with the window's broker under "dossier-divider".
  DestinationDividerSelectionBloc(std::shared_ptr<DossierServicePrivate> service,
                                  std::shared_ptr<platform::bloc::HydratedStorage> storage,
                                  core::LocationActionsManualPersistenceBroker& broker =
                                      core::LocationActionsManualPersistenceBroker::instance());
  ~DestinationDividerSelectionBloc() override;

  std::string storageToken() const override { return "DestinationDividerSelectionBloc"; }
  // {"pendingDividerIds": [13-character ids]} for a loaded manual selection; nothing for any other state.
  std::optional<nlohmann::json> toJson(const DestinationDividerSelectionState& state) const override;
  std::optional<DestinationDividerSelectionState> fromJson(const nlohmann::json& json) const override;
  // Unregisters from the broker, deletes the snapshot, then closes: pending choices are dropped.
  platform::async::Future<void> close() override;
  bool restored() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace veltra::dossier::destination_divider
