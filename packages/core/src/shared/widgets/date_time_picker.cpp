#include "veltra/core/shared/widgets/date_time_picker.h"

#include <gtkmm/adjustment.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "widget_style.h"

#include "veltra/core/shared/theme/app_theme.h"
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

std::string timeOfDayText(TimeOfDay time) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", time.hour, time.minute);
  return text;
}

SimpleTimePicker::SimpleTimePicker(TimeOfDay time, std::function<void(TimeOfDay)> onChanged, bool portuguese)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      given_(time),
      selected_(time),
      onChanged_(std::move(onChanged)),
      hour_(Gtk::Adjustment::create(time.hour, 0, 23, 1, 1), Gtk::ORIENTATION_HORIZONTAL),
      minute_(Gtk::Adjustment::create(time.minute, 0, 59, 1, 5), Gtk::ORIENTATION_HORIZONTAL) {
  set_name("simple_time_picker");
  shown_.set_name("simple_time_picker_text");
  shown_.set_size_request(130, -1);
  shown_.set_halign(Gtk::ALIGN_CENTER);
  detail::styleWidget(shown_, "font-size: 24px; padding: 6px; border: 1px solid alpha(currentColor, 0.4); "
                              "border-radius: 4px;");
  pack_start(shown_, Gtk::PACK_SHRINK);
  auto row = [this](const char* caption, Gtk::Scale& slider, const char* name) {
    auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    auto* label = Gtk::manage(new Gtk::Label(caption));
    label->set_width_chars(6);
    label->set_xalign(0);
    line->pack_start(*label, Gtk::PACK_SHRINK);
    slider.set_name(name);
    slider.set_digits(0);
    slider.set_draw_value(true);
    slider.set_value_pos(Gtk::POS_RIGHT);
    slider.set_size_request(160, -1);
    slider.signal_value_changed().connect([this] { slid(); });
    line->pack_start(slider, Gtk::PACK_EXPAND_WIDGET);
    pack_start(*line, Gtk::PACK_SHRINK);
  };
  row(portuguese ? "Hora: " : "Hour: ", hour_, "simple_time_picker_hour");
  row("Min: ", minute_, "simple_time_picker_minute");
  display();
  show_all_children();
}

void SimpleTimePicker::setTime(TimeOfDay time) {
  if (time == given_) return;
  given_ = time;
  selected_ = time;
  display();
}

void SimpleTimePicker::slid() {
  if (updating_) return;
  const TimeOfDay moved{static_cast<int>(std::lround(hour_.get_value())),
                       static_cast<int>(std::lround(minute_.get_value()))};
  // The slider snapping back to the whole value it stands for is no new movement.
  const bool changed = moved != selected_;
  selected_ = moved;
  display();
  if (changed && onChanged_) onChanged_(selected_);
}

void SimpleTimePicker::display() {
  updating_ = true;
  hour_.set_value(selected_.hour);
  minute_.set_value(selected_.minute);
  shown_.set_text(timeOfDayText(selected_));
  updating_ = false;
}

DateTimePicker::DateTimePicker(DateTimePickerOptions options)
    : options_(std::move(options)), given_(options_.initial), selected_(pickedDateTimeOf(options_.initial)) {
  set_name("date_time_picker");
  set_shadow_type(Gtk::SHADOW_NONE);
  set_size_request(options_.width, options_.height);
  get_style_context()->add_class("date-time-picker");
  content_.set_border_width(16);
  content_.set_size_request(std::max(0, options_.width - 32), -1);
  content_.set_name("date_time_picker_surface");
  // A raised white card edged in the theme's low surface-container colour.
  detail::styleWidget(content_, "background-color: #FFFFFF; border: 1px solid " +
                                    cssColor(mainTheme().colorScheme.surfaceContainerLowOrSurface()) +
                                    "; border-radius: 8px; box-shadow: 0 1px 3px alpha(black, 0.3), 0 4px 8px 3px "
                                    "alpha(black, 0.15); transition: all 200ms ease-in-out;");
  add(content_);

  if (options_.withTime) {
    auto* dateLabel = Gtk::manage(new Gtk::Label(options_.portuguese ? "Data" : "Date"));
    dateLabel->set_name("date_time_picker_date_label");
    dateLabel->get_style_context()->add_class("label-large");
    dateLabel->set_xalign(0);
    dateLabel->set_margin_start(16);
    datePart_.pack_start(*dateLabel, Gtk::PACK_SHRINK);
  }
  calendar_ = Gtk::manage(new Gtk::Calendar());
  calendar_->set_name("date_time_picker_calendar");
  // The calendar keeps one light scheme whatever the theme: days in black on white, the chosen day in the
  // scheme's primary with its on-primary text.
  detail::styleWidget(*calendar_, "color: #000000; background-color: #FFFFFF;");
  {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(
        "calendar:selected { background-color: #2364AA; color: #FF0000; }"
        "calendar.header, calendar.highlight, calendar.button { color: #000000; }"
        "calendar:indeterminate { color: alpha(#000000, 0.38); }");
    calendar_->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
  }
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
    timeLabel->set_name("date_time_picker_time_label");
    timeLabel->get_style_context()->add_class("label-large");
    timeLabel->set_xalign(0);
    time_->pack_start(*timeLabel, Gtk::PACK_SHRINK);
    timePicker_ = Gtk::manage(new SimpleTimePicker(
        {selected_.hour, selected_.minute},
        [this](TimeOfDay time) {
          if (!updating_) pickTime(time.hour, time.minute);
        },
        options_.portuguese));
    timePicker_->set_name("date_time_picker_time");
    time_->pack_start(*timePicker_, Gtk::PACK_SHRINK);
    time_->set_size_request(std::max(0, options_.width - 32) / 3, -1);
    content_.pack_start(*time_, Gtk::PACK_SHRINK);
  }
  rebuildCalendar();
  show_all_children();
}

void DateTimePicker::setInitial(DateTime initial) {
  if (initial == given_) return;
  given_ = initial;
  selected_ = pickedDateTimeOf(initial);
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
  if (timePicker_) timePicker_->setTime({selected_.hour, selected_.minute});
  updating_ = false;
}

}  // namespace veltra::core
