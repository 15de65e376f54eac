#pragma once
// The calendar screen's state: the view and date shown, the events of that view's range, the actions other
// modules posted to the system calendar, and the direction of the last move in time.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "veltra/calendar/calendar_service.h"
#include "veltra/core/shared/models/error_message.h"
#include "veltra/platform/bloc/bloc.h"

namespace veltra::calendar {

enum class NavigationDirection { forward, backward, none };
NavigationDirection navigationDirectionFromDates(DateTime previous, DateTime next);

struct CalendarBlocModel {
  CalendarViewType selectedView = CalendarViewType::weekly;
  DateTime currentDateTime = core::currentDateTime();
  // By event id, in insertion order.
  std::vector<std::pair<Tsid, CalendarEventDto>> currentViewEvents;
  std::vector<SystemCalendarToActionDto> calendarActions;
  NavigationDirection navigationDirection = NavigationDirection::none;
  // Whether a system calendar exists to run other modules' actions from; unknown until first asked.
  std::optional<bool> hasSystemCalendar;

  std::vector<CalendarEventDto> events() const;
  const CalendarEventDto* event(Tsid id) const;
  CalendarBlocModel updateEvents(const std::vector<CalendarEventDto>& list) const;
  // Kept only when the event touches the shown range.
  CalendarBlocModel addEvent(const CalendarEventDto& value) const;
  // Replaced when it touches the shown range, removed otherwise.
  CalendarBlocModel updateEvent(const CalendarEventDto& value) const;
  CalendarBlocModel removeEvent(Tsid id) const;
  CalendarBlocModel changeCurrentDateTime(DateTime date) const;
  // The monthly and yearly views are not built: any change of view is the weekly one.
  CalendarBlocModel changeSelectedView() const;
  bool touchesShownRange(const CalendarEventDto& value) const;

  friend bool operator==(const CalendarBlocModel&, const CalendarBlocModel&) = default;
};

enum class CalendarStateKind { initial, loaded };

struct CalendarState {
  CalendarStateKind kind = CalendarStateKind::initial;
  CalendarBlocModel model;  // loaded only
  std::optional<core::ErrorMessage> errorMessage;

  static CalendarState loaded(CalendarBlocModel model, std::optional<core::ErrorMessage> error = std::nullopt) {
    return CalendarState{CalendarStateKind::loaded, std::move(model), std::move(error)};
  }
  bool isLoaded() const { return kind == CalendarStateKind::loaded; }
  const char* typeName() const { return isLoaded() ? "CalendarLoaded" : "CalendarInitial"; }
  // An omitted error keeps the current one.
  CalendarState copyWith(std::optional<CalendarBlocModel> m = std::nullopt,
                         std::optional<std::optional<core::ErrorMessage>> error = std::nullopt) const {
    CalendarState copy = *this;
    if (m) copy.model = std::move(*m);
    if (error) copy.errorMessage = std::move(*error);
    return copy;
  }
  friend bool operator==(const CalendarState& a, const CalendarState& b) {
    if (a.kind != b.kind || a.errorMessage != b.errorMessage) return false;
    return a.kind == CalendarStateKind::initial || a.model == b.model;
  }
};

struct CalendarEvent {
  virtual ~CalendarEvent() = default;
};
struct CalendarInitializer : CalendarEvent {};
struct ActivateAutomaticUIUpdates : CalendarEvent {};
struct ChangeCalendarView : CalendarEvent {};
struct PreviousMonth : CalendarEvent {};
struct NextMonth : CalendarEvent {};
struct PreviousWeek : CalendarEvent {};
struct NextWeek : CalendarEvent {};
struct RefreshCalendarActions : CalendarEvent {};
struct RefreshEvents : CalendarEvent {};
// Told whether the change was stored, once the container has handled it (the form that sent it stays open,
// with what was typed, when it was not).
using StoredCallback = std::function<void(bool stored)>;
struct CreateCalendarEvent : CalendarEvent {
  CreateCalendarEvent(std::string name, core::Color color, DateTime date, TimeOfDay time,
                      std::optional<std::string> description, StoredCallback onDone = {})
      : name(std::move(name)), color(color), date(date), time(time), description(std::move(description)),
        onDone(std::move(onDone)) {}
  std::string name;
  core::Color color;
  DateTime date;  // only its day counts
  TimeOfDay time;
  std::optional<std::string> description;
  StoredCallback onDone;
};
// A description of none keeps the stored one; an empty one clears it. With the event as its form showed it when it
// opened (`base`), the form's changes are merged over what is stored by then (mergeEventEdit), and a change made
// elsewhere meanwhile to a field the form changed too is kept, the user told.
struct UpdateCalendarEvent : CalendarEvent {
  UpdateCalendarEvent(Tsid id, std::string name, core::Color color, DateTime date, TimeOfDay time,
                      std::optional<std::string> description, StoredCallback onDone = {},
                      std::optional<EventFields> base = std::nullopt)
      : id(id), name(std::move(name)), color(color), date(date), time(time), description(std::move(description)),
        onDone(std::move(onDone)), base(std::move(base)) {}
  Tsid id;
  std::string name;
  core::Color color;
  DateTime date;
  TimeOfDay time;
  std::optional<std::string> description;
  StoredCallback onDone;
  std::optional<EventFields> base;
};
struct DeleteCalendarEvent : CalendarEvent {
  explicit DeleteCalendarEvent(Tsid id) : id(id) {}
  Tsid id;
};

class CalendarBloc final
    : public platform::bloc::Hydrated<platform::bloc::Bloc<CalendarEvent, CalendarState>, CalendarState> {
 public:
  CalendarBloc(std::shared_ptr<CalendarServicePrivate> service, std::shared_ptr<platform::bloc::HydratedStorage> storage);
  ~CalendarBloc() override;

  std::string storageToken() const override { return "CalendarBloc"; }
  std::optional<CalendarState> fromJson(const nlohmann::json& json) const override;
  std::optional<nlohmann::json> toJson(const CalendarState& state) const override;
  // Clears the snapshot, stops following changes, then closes the container.
  platform::async::Future<void> close() override;

  core::ErrorMessage genericErrorMessage() const;
  const std::shared_ptr<CalendarServicePrivate>& service() const;
  // The newest load of the view's events that has ended, by its number; whether a newer one is under way.
  std::uint64_t loadsFinished() const;
  bool loading() const;

  // A new container that has been sent CalendarInitializer and ActivateAutomaticUIUpdates.
  static std::shared_ptr<CalendarBloc> provide(std::shared_ptr<CalendarServicePrivate> service,
                                               std::shared_ptr<platform::bloc::HydratedStorage> storage);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace veltra::calendar
