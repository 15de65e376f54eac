#include "veltra/calendar/destination_calendar_selection.h"
#include "veltra/platform/ui/signal_handlers.h"

#include <gtkmm/box.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/spinner.h>
#include <gtkmm/togglebutton.h>

#include <cmath>

#include "../widgets/view_weekly/weekly_widgets.h"
#include "veltra/core/shared/widgets/icons.h"

namespace veltra::calendar {

using platform::ui::connectHandler;

using platform::async::Future;
using SelectionEmit = platform::bloc::Emitter<DestinationCalendarSelectionState>;
using State = DestinationCalendarSelectionState;
using Kind = DestinationCalendarSelectionStateKind;

const char* DestinationCalendarSelectionState::typeName() const {
  switch (kind) {
    case Kind::initial: return "DestinationCalendarSelectionInitial";
    case Kind::loading: return "DestinationCalendarSelectionLoading";
    case Kind::loaded: return "DestinationCalendarSelectionLoaded";
  }
  return "DestinationCalendarSelectionState";
}

struct DestinationCalendarSelectionBloc::Shared {
  DestinationCalendarSelectionBloc* bloc = nullptr;
  std::shared_ptr<CalendarServicePrivate> service;
  core::LocationActionsManualPersistenceBroker* broker = nullptr;
  platform::logging::Logger logger{"DestinationCalendarSelectionBloc"};
  bool restored = false;

  core::ErrorMessage genericError() const { return core::ErrorMessage(service->texts()->genericError()); }
  State loaded(DestinationCalendarSelectionBlocModel model, std::optional<core::ErrorMessage> error) const {
    return State{Kind::loaded, std::move(model), std::move(error)};
  }
};

namespace {

using SelectionPtr = std::shared_ptr<DestinationCalendarSelectionBloc::Shared>;

// The chooser that holds the broker's name now. The newest chooser takes it over: one left behind by an earlier
// screen (a template's creation that ended) would otherwise keep the name and swallow the next creation's
// submission, and its going would take the name from the chooser on screen.
std::weak_ptr<DestinationCalendarSelectionBloc::Shared>& registeredChooser() {
  static std::weak_ptr<DestinationCalendarSelectionBloc::Shared> chooser;
  return chooser;
}

void letGoOfTheName(const std::shared_ptr<DestinationCalendarSelectionBloc::Shared>& s,
                    core::LocationActionsManualPersistenceBroker& broker) {
  auto holder = registeredChooser().lock();
  if (holder && holder != s && holder->broker == &broker) return;
  broker.unregister(kCalendarSubscriberName);
  registeredChooser().reset();
}

std::string describeFailure(const std::exception& e) { return e.what(); }

Future<void> onInitializer(SelectionPtr s, DestinationCalendarSelectionInitializer event, SelectionEmit emit) {
  if (!s->bloc) co_return;
  State found = s->bloc->state();
  if (!(found.kind == Kind::initial || (found.isLoaded() && s->restored))) {
    s->logger.severe(std::string("Received initializer event in ") + found.typeName() + " state");
    co_return;
  }
  s->restored = false;
  emit(State{Kind::loading, {}, std::nullopt});
  if (event.parameters.isManual()) {
    core::Color pending(kDefaultCalendarColor);
    if (found.isLoaded() && found.model.parameters.isManual() && found.model.pendingColor) {
      pending = *found.model.pendingColor;
    }
    emit(s->loaded({event.parameters, std::nullopt, pending}, std::nullopt));
    co_return;
  }
  try {
    auto actions = co_await s->service->getCalendarActionsByArtifactAndIdentifier(event.parameters.artifactCoordinateId,
                                                                                  event.parameters.actionIdentifier);
    std::optional<SystemCalendarToActionDto> action;
    if (actions.empty()) {
      action = co_await s->service->createSystemCalendarToAction(event.parameters.actionIdentifier,
                                                                 core::Color(kDefaultCalendarColor),
                                                                 event.parameters.artifactCoordinateId);
    } else {
      action = actions.front();
    }
    emit(s->loaded({event.parameters, action, std::nullopt}, std::nullopt));
  } catch (const std::exception& e) {
    s->logger.severe("Error loading calendar selection: " + describeFailure(e));
    emit(s->loaded({event.parameters, std::nullopt, std::nullopt}, s->genericError()));
  }
}

Future<void> onColor(SelectionPtr s, ChangedColorSelection event, SelectionEmit emit) {
  if (!s->bloc || !s->bloc->state().isLoaded()) co_return;
  State state = s->bloc->state();
  if (state.model.parameters.isManual()) {
    emit(s->loaded(state.model.updatePendingColor(event.color), state.errorMessage));
    co_return;
  }
  if (!state.model.calendarAction) {
    s->logger.warning("Cannot update color: no calendar action exists");
    co_return;
  }
  try {
    auto updated = co_await s->service->updateSystemCalendarActionColor(state.model.calendarAction->id, event.color);
    if (!updated) throw std::runtime_error("Failed to update color selection");
    State latest = s->bloc ? s->bloc->state() : state;
    auto model = latest.model;
    model.calendarAction = updated;
    emit(s->loaded(model, latest.errorMessage));
  } catch (const std::exception& e) {
    s->logger.severe("Error updating color selection: " + describeFailure(e));
    State latest = s->bloc ? s->bloc->state() : state;
    emit(s->loaded(latest.model, s->genericError()));
  }
}

Future<void> onSubmit(SelectionPtr s, SubmitPendingCalendarSelections event, SelectionEmit emit) {
  auto done = event.done;
  try {
    if (!s->bloc) throw std::runtime_error("Bloc is closed");
    State state = s->bloc->state();
    if (!state.model.pendingColor) {
      s->logger.info("No pending selections to submit");
      done.complete();
      co_return;
    }
    auto action = co_await s->service->createSystemCalendarToAction(event.actionIdentifier, *state.model.pendingColor,
                                                                    event.artifactCoordinateId);
    if (!action) throw std::runtime_error("Failed to create calendar action");
    if (s->bloc) {
      auto model = s->bloc->state().model.clearPendingColor();
      model.calendarAction = action;
      emit(s->loaded(model, s->bloc->state().errorMessage));
    }
    done.complete();
  } catch (...) {
    s->logger.severe("Error submitting pending selections");
    done.completeError(std::current_exception());
  }
}

}  // namespace

DestinationCalendarSelectionBloc::DestinationCalendarSelectionBloc(
    std::shared_ptr<CalendarServicePrivate> service, std::shared_ptr<platform::bloc::HydratedStorage> storage,
    core::LocationActionsManualPersistenceBroker& broker)
    : Hydrated(storage ? std::move(storage) : std::make_shared<platform::bloc::MemoryHydratedStorage>(), State{}),
      shared_(std::make_shared<Shared>()) {
  shared_->bloc = this;
  shared_->service = std::move(service);
  shared_->broker = &broker;
  hydrate();
  std::weak_ptr<Shared> weak = shared_;
  if (auto holder = registeredChooser().lock(); holder && holder->broker == &broker)
    broker.unregister(kCalendarSubscriberName);
  registeredChooser() = shared_;
  broker.register_(kCalendarSubscriberName, [weak](const core::SubmitPendingSelectionsEvent& event,
                                                   platform::async::Completer<void> done) {
    auto s = weak.lock();
    if (!s || !s->bloc || s->bloc->isClosed()) {
      done.completeError(std::make_exception_ptr(std::runtime_error("Bloc is closed")));
      return;
    }
    const State& state = s->bloc->state();
    if (state.isLoaded() && state.model.parameters.isManual()) {
      s->bloc->add<SubmitPendingCalendarSelections>(event.artifactCoordinateId, event.actionId, done);
    } else if (state.isLoaded()) {
      s->logger.warning("Received submit event in automatic persistence mode - ignoring");
      done.complete();
    } else {
      s->logger.warning(std::string("Received submit event in ") + state.typeName() + " state - ignoring");
      done.completeError(std::make_exception_ptr(std::runtime_error("Bloc is not loaded")));
    }
  });
  auto s = shared_;
  on<DestinationCalendarSelectionInitializer>(
      [s](const DestinationCalendarSelectionInitializer& e, SelectionEmit& emit) { return onInitializer(s, e, emit); });
  on<ChangedColorSelection>([s](const ChangedColorSelection& e, SelectionEmit& emit) { return onColor(s, e, emit); });
  on<SubmitPendingCalendarSelections>(
      [s](const SubmitPendingCalendarSelections& e, SelectionEmit& emit) { return onSubmit(s, e, emit); });
}

DestinationCalendarSelectionBloc::~DestinationCalendarSelectionBloc() {
  if (shared_->bloc) letGoOfTheName(shared_, *shared_->broker);
  shared_->bloc = nullptr;
}

std::optional<nlohmann::json> DestinationCalendarSelectionBloc::toJson(const State& state) const {
  if (!state.isLoaded() || !state.model.parameters.isManual()) return std::nullopt;
  // A colour once submitted is no longer pending: the saved state says so, or the next template's creation would
  // start with the calendar ticked and this colour restored.
  if (!state.model.pendingColor) return nlohmann::json::object();
  return nlohmann::json{{"pendingColor", state.model.pendingColor->value}};
}

std::optional<State> DestinationCalendarSelectionBloc::fromJson(const nlohmann::json& json) const {
  if (!json.is_object() || !json.contains("pendingColor") || !json["pendingColor"].is_number_integer()) {
    return std::nullopt;
  }
  auto value = json["pendingColor"].get<std::int64_t>();
  if (value < 0 || value > 0xFFFFFFFFLL) return std::nullopt;
  shared_->restored = true;
  DestinationCalendarSelectionBlocModel model{ArtifactSelectionParameters::manual(), std::nullopt,
                                              core::Color(static_cast<std::uint32_t>(value))};
  return State{Kind::loaded, model, std::nullopt};
}

Future<void> DestinationCalendarSelectionBloc::close() {
  if (shared_->bloc) letGoOfTheName(shared_, *shared_->broker);
  shared_->bloc = nullptr;
  return Hydrated::close();
}

// ---- the chooser ---------------------------------------------------------------------------------------------

core::Color checkInkOn(core::Color colour) {
  auto linear = [](std::uint32_t channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const double luminance = 0.2126 * linear((colour.value >> 16) & 0xFF) + 0.7152 * linear((colour.value >> 8) & 0xFF) +
                           0.0722 * linear(colour.value & 0xFF);
  return core::Color(luminance > 0.5 ? 0xFF000000u : 0xFFFFFFFFu);
}

namespace {

constexpr std::uint32_t kCheckSymbol = 0xE5CA;

class DestinationCalendarSelectionWidget : public Gtk::Box {
 public:
  DestinationCalendarSelectionWidget(std::shared_ptr<CalendarServicePrivate> service, ArtifactSelectionParameters p,
                                     std::shared_ptr<platform::bloc::HydratedStorage> storage)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
    detail::installCalendarStyles();
    set_name("calendar_destination_selection");
    bloc_ = std::make_shared<DestinationCalendarSelectionBloc>(std::move(service), std::move(storage));
    spinner_.start();
    pack_start(spinner_, false, false);
    circles_.set_selection_mode(Gtk::SELECTION_NONE);
    // The circles sit on a rounded panel.
    circles_.set_name("calendar_destination_colors");
    circles_.get_style_context()->add_class("calendar-color-panel");
    // Circles side by side from the start, five a row, never stretched into pills over the width.
    circles_.set_halign(Gtk::ALIGN_START);
    circles_.set_min_children_per_line(5);
    circles_.set_max_children_per_line(10);
    circles_.set_column_spacing(8);
    circles_.set_row_spacing(8);
    circles_.set_no_show_all(true);
    pack_start(circles_, false, false);
    for (core::Color c : calendarPalette()) {
      auto* circle = Gtk::make_managed<Gtk::ToggleButton>();
      circle->set_name("calendar_destination_color:" + detail::cssColor(c).substr(1));
      circle->get_style_context()->add_class("calendar-color");
      circle->set_size_request(32, 32);
      circle->set_halign(Gtk::ALIGN_CENTER);
      circle->set_valign(Gtk::ALIGN_CENTER);
      // The chosen colour shows a check in the ink that reads on it, not a border.
      detail::styleWidget(*circle, "button { background-color: " + detail::cssColor(c) + "; } button:checked { border: none; }");
      auto* check = Gtk::make_managed<core::IconLabel>(kCheckSymbol, 18, checkInkOn(c));
      check->set_name("calendar_destination_check");
      check->set_no_show_all(true);
      circle->add(*check);
      checks_.emplace_back(circle, check);
      connectHandler(circle->signal_toggled(), [this, c, circle] {
        if (updating_) return;
        if (circle->get_active() && !bloc_->isClosed()) bloc_->add<ChangedColorSelection>(c);
        render(bloc_->state());
      });
      // Shown by hand: the list is kept out of the window's show-all until a colour is known, and so are its
      // children, which otherwise stayed hidden once the list itself was shown.
      circle->show();
      circles_.add(*circle);
      buttons_.emplace_back(c, circle);
    }
    subscription_ = bloc_->stream().listen([this](DestinationCalendarSelectionState s) { render(s); });
    bloc_->add<DestinationCalendarSelectionInitializer>(std::move(p));
  }
  ~DestinationCalendarSelectionWidget() override {
    subscription_.cancel().ignore();
    bloc_->close().ignore();
  }

 private:
  void render(const DestinationCalendarSelectionState& s) {
    spinner_.set_visible(!s.isLoaded());
    auto color = s.isLoaded() ? s.model.color() : std::nullopt;
    circles_.set_visible(color.has_value());
    // The box is kept out of its parents' show_all, which its own show_all then skips as well: its circles are shown
    // one by one.
    if (color) {
      for (auto* child : circles_.get_children()) child->show_all();
    }
    updating_ = true;
    for (auto& [c, button] : buttons_) button->set_active(color && *color == c);
    for (auto& [button, check] : checks_) check->set_visible(button->get_active());
    updating_ = false;
    if (s.errorMessage && (!lastError_ || *lastError_ != s.errorMessage->time)) {
      lastError_ = s.errorMessage->time;
      detail::showError(*this, s.errorMessage->message);
    }
  }

  std::shared_ptr<DestinationCalendarSelectionBloc> bloc_;
  platform::async::StreamSubscription subscription_;
  Gtk::Spinner spinner_;
  Gtk::FlowBox circles_;
  std::vector<std::pair<core::Color, Gtk::ToggleButton*>> buttons_;
  std::vector<std::pair<Gtk::ToggleButton*, Gtk::Widget*>> checks_;
  bool updating_ = false;
  std::optional<DateTime> lastError_;
};

}  // namespace

Gtk::Widget* buildDestinationCalendarSelectionWidget(std::shared_ptr<CalendarServicePrivate> service,
                                                     ArtifactSelectionParameters parameters,
                                                     std::shared_ptr<platform::bloc::HydratedStorage> storage) {
  return new DestinationCalendarSelectionWidget(std::move(service), std::move(parameters), std::move(storage));
}

}  // namespace veltra::calendar
