#include "veltra/core/shared/widgets/date_time_picker.h"

#include <gtkmm/adjustment.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "veltra/core/shared/widgets/date_range_picker.h"

namespace veltra::core {

bool isPickableDate(const Date& date) {
  if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > daysInMonth(date.year, date.month)) return false;
  return date >= kPickerFirstDate && date <= kPickerLastDate;
}

Date clampToPickableRange(const Date& date) {
  if (date < kPickerFirstDate) return kPickerFirstDate;
  if (date > kPickerLastDate) return kPickerLastDate;
  return date;
}

PickedDateTime pickedDateTimeOf(DateTime instant) {
  auto seconds = std::chrono::floor<std::chrono::seconds>(instant);
  std::time_t t = static_cast<std::time_t>(seconds.time_since_epoch().count());
  std::tm tm{};
  localtime_r(&t, &tm);
  return {Date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), tm.tm_hour, tm.tm_min};
}

DateTime toLocalDateTime(const PickedDateTime& picked) {
  std::tm tm{};
  tm.tm_year = static_cast<int>(picked.date.year - 1900);
  tm.tm_mon = static_cast<int>(picked.date.month - 1);
  tm.tm_mday = static_cast<int>(picked.date.day);
  tm.tm_hour = picked.hour;
  tm.tm_min = picked.minute;
  tm.tm_isdst = -1;
  return DateTime(std::chrono::seconds(std::mktime(&tm)));
}

DateTimePicker::DateTimePicker(DateTimePickerOptions options)
    : options_(std::move(options)), selected_(pickedDateTimeOf(options_.initial)) {
  set_name("date_time_picker");
  set_shadow_type(Gtk::SHADOW_NONE);
  set_size_request(options_.width, options_.height);
  get_style_context()->add_class("date-time-picker");
  content_.set_border_width(16);
  content_.set_size_request(std::max(0, options_.width - 32), -1);
  add(content_);

  if (options_.withTime) {
    auto* dateLabel = Gtk::manage(new Gtk::Label(options_.portuguese ? "Data" : "Date"));
    dateLabel->set_xalign(0);
    dateLabel->set_margin_start(16);
    datePart_.pack_start(*dateLabel, Gtk::PACK_SHRINK);
  }
  calendar_ = Gtk::manage(new Gtk::Calendar());
  calendar_->set_name("date_time_picker_calendar");
  // Paging re-selects the day in the new month; that is no pick.
  auto paged = [this] { paging_ = true; };
  calendar_->signal_next_month().connect(paged);
  calendar_->signal_prev_month().connect(paged);
  calendar_->signal_next_year().connect(paged);
  calendar_->signal_prev_year().connect(paged);
  calendar_->signal_day_selected().connect([this] {
    if (updating_) return;
    if (paging_) {
      paging_ = false;
      return;
    }
    guint year = 0, month = 0, day = 0;
    calendar_->get_date(year, month, day);
    if (day == 0) return;  // cleared, not picked
    pickDay(Date(year, month + 1, day));
  });
  datePart_.pack_start(*calendar_, Gtk::PACK_SHRINK);
  content_.pack_start(datePart_, Gtk::PACK_EXPAND_WIDGET);

  if (options_.withTime) {
    time_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16));
    auto* timeLabel = Gtk::manage(new Gtk::Label(options_.portuguese ? "Hora" : "Time"));
    timeLabel->set_xalign(0);
    time_->pack_start(*timeLabel, Gtk::PACK_SHRINK);
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    hour_ = Gtk::manage(new Gtk::SpinButton(Gtk::Adjustment::create(0, 0, 23, 1, 1)));
    minute_ = Gtk::manage(new Gtk::SpinButton(Gtk::Adjustment::create(0, 0, 59, 1, 5)));
    hour_->set_name("date_time_picker_hour");
    minute_->set_name("date_time_picker_minute");
    for (auto* spin : {hour_, minute_}) {
      spin->set_numeric(true);
      spin->set_wrap(true);
      spin->set_width_chars(2);
      spin->signal_output().connect([spin] {
        const int value = spin->get_value_as_int();
        spin->set_text(std::string(value < 10 ? "0" : "") + std::to_string(value));
        return true;
      });
      spin->signal_value_changed().connect([this] {
        if (!updating_) pickTime(hour_->get_value_as_int(), minute_->get_value_as_int());
      });
    }
    row->pack_start(*hour_, Gtk::PACK_SHRINK);
    row->pack_start(*Gtk::manage(new Gtk::Label(":")), Gtk::PACK_SHRINK);
    row->pack_start(*minute_, Gtk::PACK_SHRINK);
    time_->pack_start(*row, Gtk::PACK_SHRINK);
    time_->set_size_request(std::max(0, options_.width - 32) / 3, -1);
    content_.pack_start(*time_, Gtk::PACK_SHRINK);
  }
  rebuildCalendar();
  show_all_children();
}

void DateTimePicker::setInitial(DateTime initial) {
  auto picked = pickedDateTimeOf(initial);
  if (picked == selected_) return;
  selected_ = picked;
  rebuildCalendar();
}

Date DateTimePicker::displayedMonth() const {
  guint year = 0, month = 0, day = 0;
  calendar_->get_date(year, month, day);
  return Date(year, month + 1, 1);
}

void DateTimePicker::pickDay(const Date& day) {
  if (!isPickableDate(day)) {
    rebuildCalendar();
    return;
  }
  commit({day, selected_.hour, selected_.minute});
}

void DateTimePicker::pickTime(int hour, int minute) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
    rebuildCalendar();
    return;
  }
  commit({selected_.date, hour, minute});
}

void DateTimePicker::commit(const PickedDateTime& picked) {
  selected_ = picked;
  rebuildCalendar();
  if (options_.onChanged) options_.onChanged(toLocalDateTime(selected_));
}

void DateTimePicker::rebuildCalendar() {
  updating_ = true;
  const Date shown = clampToPickableRange(selected_.date);
  // Cleared first, so the calendar never holds a day its new month lacks.
  calendar_->select_day(0);
  calendar_->select_month(static_cast<guint>(shown.month - 1), static_cast<guint>(shown.year));
  calendar_->select_day(static_cast<guint>(shown.day));
  if (hour_) hour_->set_value(selected_.hour);
  if (minute_) minute_->set_value(selected_.minute);
  updating_ = false;
}

}  // namespace veltra::core
