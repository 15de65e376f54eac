#pragma once
// The calendar (and, when asked, hour and minute) picker that date and date-time values open. Days from
// 1 January 1900 to 1 January 2100 can be picked; every pick is reported at once, with no confirm button.

#include <gtkmm/box.h>
#include <gtkmm/calendar.h>
#include <gtkmm/frame.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>
#include <gtkmm/spinbutton.h>

#include <functional>
#include <string>

#include "veltra/core/shared/models/date.h"
#include "veltra/core/shared/models/date_time.h"

namespace veltra::core {

inline constexpr Date kPickerFirstDate{1900, 1, 1};
inline constexpr Date kPickerLastDate{2100, 1, 1};

// Whether the day exists and lies in the pickable range.
bool isPickableDate(const Date& date);
// The nearest pickable day: the first or the last one for a day outside the range.
Date clampToPickableRange(const Date& date);

// A local wall-clock moment to the minute.
struct PickedDateTime {
  Date date{kPickerFirstDate};
  int hour = 0;
  int minute = 0;
  friend bool operator==(const PickedDateTime&, const PickedDateTime&) = default;
};
PickedDateTime pickedDateTimeOf(DateTime instant);
// Seconds and smaller parts are 0.
DateTime toLocalDateTime(const PickedDateTime& picked);

struct TimeOfDay {
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};
// "09:07": both parts padded to two digits.
std::string timeOfDayText(TimeOfDay time);

// The hour and minute chooser: the time as text over an hour slider and a minute slider. Every movement of a
// slider is reported at once, with both values.
class SimpleTimePicker : public Gtk::Box {
 public:
  SimpleTimePicker(TimeOfDay time, std::function<void(TimeOfDay)> onChanged, bool portuguese = false);

  // The owner's time; the selection takes it when it differs from what the owner passed before.
  void setTime(TimeOfDay time);
  TimeOfDay selected() const { return selected_; }
  std::string shownText() const { return shown_.get_text(); }
  Gtk::Scale& hourSlider() { return hour_; }
  Gtk::Scale& minuteSlider() { return minute_; }

 private:
  void slid();
  void display();

  TimeOfDay given_;
  TimeOfDay selected_;
  std::function<void(TimeOfDay)> onChanged_;
  Gtk::Label shown_;
  Gtk::Scale hour_;
  Gtk::Scale minute_;
  bool updating_ = false;
};

struct DateTimePickerOptions {
  int width = 320;
  int height = -1;  // as tall as the content
  DateTime initial = currentDateTime();
  std::function<void(DateTime)> onChanged;
  bool withTime = false;
  bool portuguese = false;
};

class DateTimePicker : public Gtk::Frame {
 public:
  explicit DateTimePicker(DateTimePickerOptions options);

  const PickedDateTime& selected() const { return selected_; }
  DateTime selectedDateTime() const { return toLocalDateTime(selected_); }
  // A new initial value replaces the selection when it differs from the one given before (the same value given
  // again keeps what the user picked); nothing is reported.
  void setInitial(DateTime initial);
  // The month on screen, as its first day.
  Date displayedMonth() const;
  // A pick of a day or of a time, as the calendar and the time fields make it. A day outside the range is
  // refused: the calendar goes back to the selection and nothing is reported.
  void pickDay(const Date& day);
  void pickTime(int hour, int minute);

  Gtk::Calendar& calendar() { return *calendar_; }
  bool showsTime() const { return time_ != nullptr; }
  // The hour and minute chooser; none without the time.
  SimpleTimePicker* timePicker() { return timePicker_; }

 private:
  void rebuildCalendar();
  void commit(const PickedDateTime& picked);

  DateTimePickerOptions options_;
  DateTime given_;
  PickedDateTime selected_;
  Gtk::Box content_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Box datePart_{Gtk::ORIENTATION_VERTICAL, 16};
  Gtk::Calendar* calendar_ = nullptr;
  Gtk::Box* time_ = nullptr;
  SimpleTimePicker* timePicker_ = nullptr;
  bool updating_ = false;
  bool paging_ = false;
};

}  // namespace veltra::core
