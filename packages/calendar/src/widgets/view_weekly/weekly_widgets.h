#pragma once
// The pieces of the weekly view, shared between its files.

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/textview.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/calendar/calendar_bloc.h"

namespace veltra::calendar::detail {

struct ViewContext {
  std::shared_ptr<CalendarBloc> bloc;
  std::shared_ptr<const CalendarLocalizations> texts;
  core::Locale locale;
  // A card (or the slot's dialog, without popover) was opened or closed: the week is not rebuilt under it.
  std::function<void(Gtk::Popover* card, bool open)> cardOpen;
};

// "2025-03-14".
std::string dayKey(DateTime day);
// A per-widget style rule, for colours that come from data.
void styleWidget(Gtk::Widget& widget, const std::string& css);
std::string cssColor(core::Color c);
// The styles of the calendar's widgets, once per screen.
void installCalendarStyles();
// A label drawing one glyph of the outlined symbols font.
Gtk::Label* symbol(std::uint32_t codePoint, int size);
// Shows an error snack bar above the widget; nothing when the window has no message host.
void showError(Gtk::Widget& context, const std::string& message);

// Hour and minute in 24-hour form: two spin buttons that wrap around, typed digits checked.
class TimePicker : public Gtk::Box {
 public:
  explicit TimePicker(TimeOfDay initial);
  TimeOfDay value() const;
  void setValue(TimeOfDay time);
  Gtk::SpinButton& hour() { return hour_; }
  Gtk::SpinButton& minute() { return minute_; }

 private:
  Gtk::SpinButton hour_;
  Gtk::SpinButton minute_;
  Gtk::Label colon_{":"};
};

// The create and edit form. `close` ends the card; a failed save keeps it open with a message.
class EventCard : public Gtk::Box {
 public:
  EventCard(ViewContext context, DateTime day, TimesOfTheDay half, std::optional<CalendarEventDto> event,
            std::function<void()> close);
  ~EventCard() override;
  bool saveEnabled() const;
  void save();
  Gtk::Entry& title() { return title_; }

 private:
  void refresh();

  ViewContext context_;
  DateTime day_;
  std::optional<CalendarEventDto> event_;
  std::function<void()> close_;
  std::optional<core::Color> color_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Gtk::Entry title_;
  Gtk::TextView description_;
  TimePicker time_;
  Gtk::Label error_;
  Gtk::Button* saveButton_ = nullptr;
  std::vector<std::pair<core::Color, Gtk::ToggleButton*>> circles_;
  bool updatingCircles_ = false;
};

// A popover at the anchor holding a card; it deletes itself when closed.
Gtk::Popover* openEventCard(ViewContext context, Gtk::Widget& anchor, DateTime day, TimesOfTheDay half,
                            std::optional<CalendarEventDto> event);

// The "Events" dialog of a slot: a plain event, or one of the other modules' actions.
void showSelectEventTypeDialog(ViewContext context, Gtk::Widget& addButton, DateTime day, TimesOfTheDay half);
// Asks before the event is deleted.
void showDeleteEventDialog(ViewContext context, Gtk::Widget& anchor, Tsid eventId, std::string name);

// A name of the calendar's in capitals, accents kept ("MARÇO").
std::string upper(const std::string& text, const core::Locale& locale);

// One day's column: header, morning and afternoon slots.
Gtk::Widget* buildDayColumn(const ViewContext& context, DateTime day, const std::vector<CalendarEventDto>& events,
                            bool showWeekdayName);
// Seven columns of the week of `current`.
Gtk::Widget* buildWeek(const ViewContext& context, DateTime current, const std::vector<CalendarEventDto>& events);

}  // namespace veltra::calendar::detail
