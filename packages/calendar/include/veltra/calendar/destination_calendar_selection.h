#pragma once
// The colour under which a template's system-calendar action shows in the calendar, chosen where the document
// setup lists the destinations of a template. Automatic parameters store each choice at once; manual ones keep the
// colour pending until the setup has stored the template and publishes through the manual-persistence broker.

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "veltra/calendar/calendar_service.h"
#include "veltra/core/shared/models/artifact_enums.h"
#include "veltra/core/shared/models/artifact_selection_parameters.h"
#include "veltra/core/shared/models/error_message.h"
#include "veltra/core/shared/services/location_actions_manual_persistence_broker.h"
#include "veltra/platform/bloc/bloc.h"

namespace Gtk {
class Widget;
}

namespace veltra::calendar {

inline constexpr const char* kCalendarSubscriberName = "calendar-system_calendar";

using core::ArtifactSelectionParameters;

struct DestinationCalendarSelectionBlocModel {
  ArtifactSelectionParameters parameters;
  std::optional<SystemCalendarToActionDto> calendarAction;
  std::optional<core::Color> pendingColor;

  // The pending colour, else the action's, else none.
  std::optional<core::Color> color() const {
    if (pendingColor) return pendingColor;
    if (calendarAction) return calendarAction->color;
    return std::nullopt;
  }
  DestinationCalendarSelectionBlocModel updatePendingColor(core::Color colour) const {
    auto copy = *this;
    copy.pendingColor = colour;
    return copy;
  }
  DestinationCalendarSelectionBlocModel clearPendingColor() const {
    auto copy = *this;
    copy.pendingColor.reset();
    return copy;
  }
  friend bool operator==(const DestinationCalendarSelectionBlocModel&, const DestinationCalendarSelectionBlocModel&) = default;
};

enum class DestinationCalendarSelectionStateKind { initial, loading, loaded };

struct DestinationCalendarSelectionState {
  DestinationCalendarSelectionStateKind kind = DestinationCalendarSelectionStateKind::initial;
  DestinationCalendarSelectionBlocModel model;  // loaded only
  std::optional<core::ErrorMessage> errorMessage;

  bool isLoaded() const { return kind == DestinationCalendarSelectionStateKind::loaded; }
  const char* typeName() const;
  friend bool operator==(const DestinationCalendarSelectionState&, const DestinationCalendarSelectionState&) = default;
};

struct DestinationCalendarSelectionEvent {
  virtual ~DestinationCalendarSelectionEvent() = default;
};
struct DestinationCalendarSelectionInitializer : DestinationCalendarSelectionEvent {
  explicit DestinationCalendarSelectionInitializer(ArtifactSelectionParameters parameters)
      : parameters(std::move(parameters)) {}
  ArtifactSelectionParameters parameters;
};
struct ChangedColorSelection : DestinationCalendarSelectionEvent {
  explicit ChangedColorSelection(core::Color color) : color(color) {}
  core::Color color;
};
struct SubmitPendingCalendarSelections : DestinationCalendarSelectionEvent {
  SubmitPendingCalendarSelections(Tsid artifactCoordinateId, std::string actionIdentifier,
                                  platform::async::Completer<void> done)
      : artifactCoordinateId(artifactCoordinateId), actionIdentifier(std::move(actionIdentifier)), done(std::move(done)) {}
  Tsid artifactCoordinateId;
  std::string actionIdentifier;
  platform::async::Completer<void> done;
};

class DestinationCalendarSelectionBloc final
    : public platform::bloc::Hydrated<
          platform::bloc::Bloc<DestinationCalendarSelectionEvent, DestinationCalendarSelectionState>,
          DestinationCalendarSelectionState> {
 public:
  // Restores a saved pending colour and registers with the broker under "calendar-system_calendar".
  DestinationCalendarSelectionBloc(std::shared_ptr<CalendarServicePrivate> service,
                                   std::shared_ptr<platform::bloc::HydratedStorage> storage,
                                   core::LocationActionsManualPersistenceBroker& broker =
                                       core::LocationActionsManualPersistenceBroker::instance());
  ~DestinationCalendarSelectionBloc() override;

  std::string storageToken() const override { return "DestinationCalendarSelectionBloc"; }
  // {"pendingColor": ARGB} for a loaded manual chooser with a pending colour, {} for one without; nothing otherwise.
  std::optional<nlohmann::json> toJson(const DestinationCalendarSelectionState& state) const override;
  std::optional<DestinationCalendarSelectionState> fromJson(const nlohmann::json& json) const override;
  // Unregisters from the broker, then closes.
  platform::async::Future<void> close() override;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

// The ink of a check drawn on the colour: black on a colour whose relative luminance is above 0.5, white otherwise.
core::Color checkInkOn(core::Color colour);

// The embeddable chooser: ten colour circles; it owns its container and closes it when it goes.
Gtk::Widget* buildDestinationCalendarSelectionWidget(std::shared_ptr<CalendarServicePrivate> service,
                                                     ArtifactSelectionParameters parameters,
                                                     std::shared_ptr<platform::bloc::HydratedStorage> storage = nullptr);

}  // namespace veltra::calendar
