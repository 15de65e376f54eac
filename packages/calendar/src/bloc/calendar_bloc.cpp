#include "veltra/calendar/calendar_bloc.h"

#include <algorithm>

#include "veltra/persistence/database/helpers/date_range.h"
#include "veltra/persistence/models/calendar/event_metadata.h"

namespace veltra::calendar {

using platform::async::Future;
using Emit = platform::bloc::Emitter<CalendarState>;

NavigationDirection navigationDirectionFromDates(DateTime previous, DateTime next) {
  if (previous < next) return NavigationDirection::forward;
  if (previous > next) return NavigationDirection::backward;
  return NavigationDirection::none;
}

// ---- model -----------------------------------------------------------------------------------------------------

std::vector<CalendarEventDto> CalendarBlocModel::events() const {
  std::vector<CalendarEventDto> out;
  for (const auto& [id, e] : currentViewEvents) out.push_back(e);
  return out;
}

const CalendarEventDto* CalendarBlocModel::event(Tsid id) const {
  for (const auto& [key, e] : currentViewEvents) {
    if (key == id) return &e;
  }
  return nullptr;
}

CalendarBlocModel CalendarBlocModel::updateEvents(const std::vector<CalendarEventDto>& list) const {
  CalendarBlocModel copy = *this;
  copy.currentViewEvents.clear();
  for (const auto& e : list) {
    bool replaced = false;
    for (auto& [key, value] : copy.currentViewEvents) {
      if (key == e.id) {
        value = e;
        replaced = true;
      }
    }
    if (!replaced) copy.currentViewEvents.emplace_back(e.id, e);
  }
  return copy;
}

bool CalendarBlocModel::touchesShownRange(const CalendarEventDto& value) const {
  auto range = getDateRange(selectedView, currentDateTime);
  return persistence::DateRangeHelper::isEventInDateRange(value.startTime, value.endTime, range.start, range.end);
}

CalendarBlocModel CalendarBlocModel::addEvent(const CalendarEventDto& value) const {
  if (!touchesShownRange(value)) return *this;
  return updateEvent(value);
}

CalendarBlocModel CalendarBlocModel::updateEvent(const CalendarEventDto& value) const {
  if (!touchesShownRange(value)) return removeEvent(value.id);
  CalendarBlocModel copy = *this;
  for (auto& [key, e] : copy.currentViewEvents) {
    if (key == value.id) {
      e = value;
      return copy;
    }
  }
  copy.currentViewEvents.emplace_back(value.id, value);
  return copy;
}

CalendarBlocModel CalendarBlocModel::removeEvent(Tsid id) const {
  CalendarBlocModel copy = *this;
  std::erase_if(copy.currentViewEvents, [id](const auto& entry) { return entry.first == id; });
  return copy;
}

CalendarBlocModel CalendarBlocModel::changeCurrentDateTime(DateTime date) const {
  CalendarBlocModel copy = *this;
  copy.navigationDirection = navigationDirectionFromDates(currentDateTime, date);
  copy.currentDateTime = date;
  return copy;
}

CalendarBlocModel CalendarBlocModel::changeSelectedView() const {
  CalendarBlocModel copy = *this;
  copy.selectedView = CalendarViewType::weekly;
  return copy;
}

// ---- container -------------------------------------------------------------------------------------------------

struct CalendarBloc::Shared {
  CalendarBloc* bloc = nullptr;
  std::shared_ptr<CalendarServicePrivate> service;
  platform::logging::Logger logger{"CalendarBloc"};
  platform::bloc::UpdatesUntilClosed updates;
  // Each load of the view's events takes the next number; only the latest one's answers are shown.
  std::uint64_t loadSerial = 0;
  std::uint64_t loadsFinished = 0;

  // A write that lands while a load is under way may be missing from that load's answer: load again.
  void reloadIfLoading() {
    if (loadsFinished < loadSerial && bloc && !bloc->isClosed()) bloc->add<RefreshEvents>();
  }

  std::optional<CalendarState> loadedState() {
    return platform::bloc::loadedStateOf<CalendarState>(bloc, [this](const std::string& m) { logger.warning(m); });
  }
  core::ErrorMessage genericError() const { return core::ErrorMessage(service->texts()->genericError()); }
  void showError(Emit& emit) {
    if (auto state = loadedState()) emit(state->copyWith(std::nullopt, std::optional<core::ErrorMessage>(genericError())));
  }
};

namespace {

using SharedPtr = std::shared_ptr<CalendarBloc::Shared>;

std::string describe(const std::exception& e) { return e.what(); }

Future<void> loadEventsForView(SharedPtr s, Emit emit, DateTime date, CalendarViewType view) {
  std::uint64_t serial = ++s->loadSerial;
  std::weak_ptr<CalendarBloc::Shared> weak = s;
  EventsCallback deliver = [weak, emit, serial, date, view](std::vector<CalendarEventDto> list) {
    auto shared = weak.lock();
    if (!shared || shared->loadSerial != serial) return Future<void>::value();
    auto state = shared->loadedState();
    // An answer for a date or view no longer shown is dropped.
    if (!state || state->model.currentDateTime != date || state->model.selectedView != view) {
      return Future<void>::value();
    }
    emit(state->copyWith(state->model.updateEvents(list)));
    return Future<void>::value();
  };
  try {
    co_await s->service->getEventsForView(date, deliver, deliver, view);
  } catch (const std::exception& e) {
    s->logger.severe("Error loading events for view: " + describe(e));
    if (s->loadSerial == serial) s->showError(emit);
  }
  s->loadsFinished = std::max(s->loadsFinished, serial);
}

Future<void> loadSystemCalendarActions(SharedPtr s, Emit emit) {
  try {
    auto coordinate = co_await s->service->getSystemCalendarCoordinateId();
    auto actions = co_await s->service->getSystemCalendarActions();
    auto state = s->loadedState();
    if (!state) co_return;
    auto model = state->model;
    model.calendarActions = std::move(actions);
    model.hasSystemCalendar = coordinate.has_value();
    emit(state->copyWith(model));
  } catch (const std::exception& e) {
    s->logger.severe("Error loading system calendar actions: " + describe(e));
    s->showError(emit);
  }
}

Future<void> onInitializer(SharedPtr s, Emit emit) {
  if (!s->bloc) co_return;
  CalendarState current = s->bloc->state();
  if (!current.isLoaded()) {
    current = CalendarState::loaded(CalendarBlocModel{});
    emit(current);
  }
  co_await loadSystemCalendarActions(s, emit);
  auto state = s->loadedState();
  if (!state) co_return;
  co_await loadEventsForView(s, emit, state->model.currentDateTime, state->model.selectedView);
}

Future<void> move(SharedPtr s, Emit emit, DateTime (*step)(DateTime)) {
  auto state = s->loadedState();
  if (!state) co_return;
  DateTime next = step(state->model.currentDateTime);
  if (!withinStoredYears(next)) {
    s->logger.warning("The calendar stays within the years 1 to 9999");
    co_return;
  }
  emit(state->copyWith(state->model.changeCurrentDateTime(next)));
  auto latest = s->loadedState();
  if (!latest) co_return;
  co_await loadEventsForView(s, emit, latest->model.currentDateTime, latest->model.selectedView);
}

DateTime weekAhead(DateTime d) { return addWeeks(d); }
DateTime weekBack(DateTime d) { return subtractWeeks(d); }
DateTime monthAhead(DateTime d) { return addMonths(d, 1); }
DateTime monthBack(DateTime d) { return subtractMonths(d, 1); }

Future<void> onCreate(SharedPtr s, CreateCalendarEvent event, Emit emit) {
  if (!s->loadedState()) co_return;
  try {
    DateTime start = updateTime(event.date, event.time);
    DateTime end = start + std::chrono::hours(1);
    auto row = co_await s->service->createEvent(event.color, event.description, end, event.name, start);
    auto coordinate = co_await s->service->getEventCoordinateId(row.id);
    if (!coordinate) {
      s->logger.warning("No artifact coordinate found for newly created event " + row.id.toDecimal());
      throw std::runtime_error("No artifact coordinate found for newly created event");
    }
    auto state = s->loadedState();
    if (!state) co_return;
    emit(state->copyWith(state->model.addEvent(CalendarEventDto::fromCalendarEvent(*coordinate, row))));
    s->reloadIfLoading();
    if (event.onDone) event.onDone(true);
  } catch (const std::exception& e) {
    s->logger.severe("Error creating calendar event: " + describe(e));
    s->showError(emit);
    if (event.onDone) event.onDone(false);
  }
}

Future<void> onUpdate(SharedPtr s, UpdateCalendarEvent event, Emit emit) {
  if (!s->loadedState()) co_return;
  try {
    DateTime start = updateTime(event.date, event.time);
    DateTime end = start + std::chrono::hours(1);
    persistence::CalendarEvent row;
    bool otherChangeKept = false;
    if (event.base) {
      EventFields mine{event.name, event.color, start, end, event.description ? event.description : event.base->description};
      auto update = co_await s->service->updateEventFrom(*event.base, event.id, std::move(mine));
      row = std::move(update.row);
      otherChangeKept = update.otherChangeKept;
    } else {
      row = co_await s->service->updateEvent(event.color, event.description, end, event.id, event.name, start);
    }
    auto coordinate = co_await s->service->getEventCoordinateId(row.id);
    if (!coordinate) {
      s->logger.warning("No artifact coordinate found for updated event " + row.id.toDecimal());
      throw std::runtime_error("No artifact coordinate found for updated event");
    }
    auto state = s->loadedState();
    if (!state) co_return;
    EventAction action;
    if (const auto* shown = state->model.event(event.id)) action = shown->action;
    auto shown = state->model.updateEvent(CalendarEventDto::fromCalendarEvent(*coordinate, row, action));
    // A save that lost to another device's change says so in one line; the event shows the change kept.
    if (otherChangeKept)
      emit(state->copyWith(std::move(shown), std::optional<core::ErrorMessage>(core::ErrorMessage(s->service->texts()->otherChangeKept()))));
    else
      emit(state->copyWith(std::move(shown)));
    s->reloadIfLoading();
    if (event.onDone) event.onDone(true);
  } catch (const std::exception& e) {
    s->logger.severe("Error updating calendar event: " + describe(e));
    s->showError(emit);
    if (event.onDone) event.onDone(false);
    if (s->bloc && !s->bloc->isClosed()) s->bloc->add<RefreshEvents>();
  }
}

Future<void> onDelete(SharedPtr s, DeleteCalendarEvent event, Emit emit) {
  if (!s->loadedState()) co_return;
  try {
    co_await s->service->deleteEvent(event.id);
    auto state = s->loadedState();
    if (!state) co_return;
    emit(state->copyWith(state->model.removeEvent(event.id)));
    s->reloadIfLoading();
  } catch (const std::exception& e) {
    s->logger.severe("Error deleting calendar event: " + describe(e));
    s->showError(emit);
    if (s->bloc && !s->bloc->isClosed()) s->bloc->add<RefreshEvents>();
  }
}

Future<void> onRefresh(SharedPtr s, Emit emit) {
  auto state = s->loadedState();
  if (!state) co_return;
  co_await loadEventsForView(s, emit, state->model.currentDateTime, state->model.selectedView);
}

// Changes written elsewhere (another window, another device) reload the shown range and the actions.
Future<void> activateUpdates(const SharedPtr& s) {
  s->service->initSynchronizationEventListeners();
  std::weak_ptr<CalendarBloc::Shared> weak = s;
  return s->updates.follow(s->service->eventsChanged().listen([weak](int) {
    auto shared = weak.lock();
    if (!shared || !shared->bloc || shared->bloc->isClosed() || !shared->bloc->state().isLoaded()) return;
    shared->bloc->add<RefreshEvents>();
    shared->bloc->add<RefreshCalendarActions>();
  }));
}

}  // namespace

CalendarBloc::CalendarBloc(std::shared_ptr<CalendarServicePrivate> service,
                           std::shared_ptr<platform::bloc::HydratedStorage> storage)
    : Hydrated(storage ? std::move(storage) : std::make_shared<platform::bloc::MemoryHydratedStorage>(),
               CalendarState{}),
      shared_(std::make_shared<Shared>()) {
  shared_->bloc = this;
  shared_->service = std::move(service);
  hydrate();
  auto s = shared_;
  on<CalendarInitializer>([s](const CalendarInitializer&, Emit& e) { return onInitializer(s, e); });
  on<ActivateAutomaticUIUpdates>([s](const ActivateAutomaticUIUpdates&, Emit&) { return activateUpdates(s); });
  onSync<ChangeCalendarView>([s](const ChangeCalendarView&, Emit& e) {
    if (auto state = s->loadedState()) e(state->copyWith(state->model.changeSelectedView()));
  });
  on<PreviousMonth>([s](const PreviousMonth&, Emit& e) { return move(s, e, monthBack); });
  on<NextMonth>([s](const NextMonth&, Emit& e) { return move(s, e, monthAhead); });
  on<PreviousWeek>([s](const PreviousWeek&, Emit& e) { return move(s, e, weekBack); });
  on<NextWeek>([s](const NextWeek&, Emit& e) { return move(s, e, weekAhead); });
  on<RefreshCalendarActions>([s](const RefreshCalendarActions&, Emit& e) { return loadSystemCalendarActions(s, e); });
  on<CreateCalendarEvent>([s](const CreateCalendarEvent& ev, Emit& e) { return onCreate(s, ev, e); });
  on<UpdateCalendarEvent>([s](const UpdateCalendarEvent& ev, Emit& e) { return onUpdate(s, ev, e); });
  on<DeleteCalendarEvent>([s](const DeleteCalendarEvent& ev, Emit& e) { return onDelete(s, ev, e); });
  on<RefreshEvents>([s](const RefreshEvents&, Emit& e) { return onRefresh(s, e); });
}

CalendarBloc::~CalendarBloc() {
  shared_->bloc = nullptr;
  shared_->updates.end();
}

std::optional<CalendarState> CalendarBloc::fromJson(const nlohmann::json& json) const {
  if (!json.is_object() || !json.contains("selectedView") || !json.contains("currentDateTime")) return std::nullopt;
  if (!json["selectedView"].is_string() || !json["currentDateTime"].is_string()) return std::nullopt;
  auto view = calendarViewTypeFromName(json["selectedView"].get<std::string>());
  if (!view) return std::nullopt;
  DateTime date;
  try {
    date = persistence::parseIso8601(json["currentDateTime"].get<std::string>()).instant;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!withinStoredYears(date)) return std::nullopt;
  CalendarBlocModel model;
  model.selectedView = *view;
  model.currentDateTime = date;
  return CalendarState::loaded(model);
}

std::optional<nlohmann::json> CalendarBloc::toJson(const CalendarState& state) const {
  CalendarViewType view = state.isLoaded() ? state.model.selectedView : CalendarViewType::weekly;
  DateTime date = state.isLoaded() ? state.model.currentDateTime : core::currentDateTime();
  return nlohmann::json{{"selectedView", nameOf(view)},
                        {"currentDateTime", persistence::toIso8601({date, core::DateTimeZone::local})}};
}

Future<void> CalendarBloc::close() {
  clearStorage().ignore();
  shared_->service->closeSynchronizationEventListeners();
  shared_->updates.end();
  auto done = Hydrated::close();
  // Closing must not save the snapshot again.
  clearStorage().ignore();
  return done;
}

core::ErrorMessage CalendarBloc::genericErrorMessage() const { return shared_->genericError(); }
const std::shared_ptr<CalendarServicePrivate>& CalendarBloc::service() const { return shared_->service; }
std::uint64_t CalendarBloc::loadsFinished() const { return shared_->loadsFinished; }
bool CalendarBloc::loading() const { return shared_->loadsFinished < shared_->loadSerial; }

std::shared_ptr<CalendarBloc> CalendarBloc::provide(std::shared_ptr<CalendarServicePrivate> service,
                                                    std::shared_ptr<platform::bloc::HydratedStorage> storage) {
  auto bloc = std::make_shared<CalendarBloc>(std::move(service), std::move(storage));
  bloc->add<CalendarInitializer>();
  bloc->add<ActivateAutomaticUIUpdates>();
  return bloc;
}

}  // namespace veltra::calendar
