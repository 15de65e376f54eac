#include "veltra/core/shared/widgets/date_range_picker.h"

#include <atkmm/object.h>
#include <gdkmm/cursor.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/grid.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stylecontext.h>
#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <numbers>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/eyedropper_frame.h"
#include "veltra/platform/ui/animation.h"
#include "veltra/platform/ui/frame_clock.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "widget_style.h"

namespace veltra::core {

using platform::ui::connectHandler;

// --- calendar rules -------------------------------------------------------------------------------------------

DateTime localMidnight(const Date& date) {
  std::tm tm{};
  tm.tm_year = static_cast<int>(date.year - 1900);
  tm.tm_mon = static_cast<int>(date.month - 1);
  tm.tm_mday = static_cast<int>(date.day);
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  return DateTime(std::chrono::seconds(t));
}

Date localDateOf(DateTime instant) { return Date::fromDateTime(instant, DateTimeZone::local); }

DayRange toDayRange(const DateRange& range) {
  DayRange out;
  if (range.start) out.start = localDateOf(*range.start);
  if (range.end) out.end = localDateOf(*range.end);
  return out;
}

DateRange toDateRange(const DayRange& range) {
  DateRange out;
  if (range.start) out.start = localMidnight(*range.start);
  if (range.end) out.end = localMidnight(*range.end);
  return out;
}

DayRange applyDayTap(const DayRange& range, const Date& day) {
  if (!range.start || range.end) return {day, std::nullopt};
  if (day < *range.start) return {day, range.start};
  return {range.start, day};
}

int monthDelta(const Date& start, const Date& end) {
  return static_cast<int>((end.year - start.year) * 12 + end.month - start.month);
}

Date addMonthsToMonthDate(const Date& monthDate, int months) {
  std::int64_t index = monthDate.year * 12 + (monthDate.month - 1) + months;
  std::int64_t year = index >= 0 ? index / 12 : -((-index + 11) / 12);
  return Date(year, index - year * 12 + 1, 1);
}

Date firstOfMonth(const Date& date) { return Date(date.year, date.month, 1); }

int daysInMonth(std::int64_t year, std::int64_t month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  return kDays[month - 1];
}

int weekdayOf(const Date& date) {
  std::int64_t days = date.toMicrosecondsSinceEpoch() / 86'400'000'000;
  // 1970-01-01 was a Thursday.
  return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

std::string dayKey(const Date& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(date.year),
                static_cast<long long>(date.month), static_cast<long long>(date.day));
  return text;
}

std::string monthPageKey(const Date& monthDate) {
  return dayKey(Date(monthDate.year, monthDate.month, 1)) + "T00:00:00.000";
}

MonthGrid monthGrid(const Date& displayedMonth, int firstWeekday, const Date& firstDate, const Date& lastDate,
                    const Date& currentDate, const DayRange& range) {
  MonthGrid grid;
  Date first = firstOfMonth(displayedMonth);
  grid.leadingBlanks = (weekdayOf(first) - firstWeekday + 7) % 7;
  int length = daysInMonth(first.year, first.month);
  bool whole = range.start && range.end;
  for (int d = 1; d <= length; ++d) {
    DayCellState cell{Date(first.year, first.month, d)};
    cell.isDisabled = cell.day > lastDate || cell.day < firstDate;
    cell.isToday = cell.day == currentDate;
    cell.isRangeStart = range.start && *range.start == cell.day;
    cell.isRangeEnd = range.end && *range.end == cell.day;
    cell.isInRange = whole && cell.day > *range.start && cell.day < *range.end;
    grid.days.push_back(cell);
  }
  return grid;
}

// --- locale ---------------------------------------------------------------------------------------------------

namespace {

std::string utf8Of(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

UDate middayUtc(const Date& day) {
  return static_cast<UDate>(Date(day.year, day.month, day.day).toMicrosecondsSinceEpoch() / 1000 + 12 * 3600 * 1000);
}

std::string formatWith(icu::DateFormat& format, const Date& day) {
  format.setTimeZone(*icu::TimeZone::getGMT());
  icu::UnicodeString out;
  format.format(middayUtc(day), out);
  return utf8Of(out);
}

}  // namespace

int firstDayOfWeek(const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::Locale(locale.c_str()), status));
  if (U_FAILURE(status) || !calendar) return 1;  // Monday
  int first = calendar->getFirstDayOfWeek(status);
  return U_FAILURE(status) ? 1 : first - UCAL_SUNDAY;
}

std::vector<std::string> narrowWeekdayNames(const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(icu::Locale(locale.c_str()), status);
  std::int32_t count = 0;
  const icu::UnicodeString* names =
      symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::NARROW);
  std::vector<std::string> out;
  int first = firstDayOfWeek(locale);
  for (int i = 0; i < 7; ++i) {
    int weekday = (first + i) % 7;  // 0 = Sunday; ICU's list starts at index 1
    out.push_back(U_SUCCESS(status) && count > weekday + 1 ? utf8Of(names[weekday + 1]) : std::string("?"));
  }
  return out;
}

std::string monthYearTitle(const Date& month, const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale loc(locale.c_str());
  std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(loc, status));
  if (U_FAILURE(status)) return dayKey(month).substr(0, 7);
  icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("yMMMM"), status);
  icu::SimpleDateFormat format(pattern, loc, status);
  if (U_FAILURE(status)) return dayKey(month).substr(0, 7);
  return formatWith(format, month);
}

std::string fullDateText(const Date& day, const std::string& locale) {
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateInstance(icu::DateFormat::kFull, icu::Locale(locale.c_str())));
  if (!format) return dayKey(day);
  return formatWith(*format, day);
}

namespace {

struct PickerTexts {
  const char* previousMonth;
  const char* nextMonth;
  const char* selectYear;
};

PickerTexts pickerTexts(const std::string& locale) {
  if (locale.rfind("pt", 0) == 0) return {"Mês anterior", "Mês seguinte", "Selecionar ano"};
  return {"Previous month", "Next month", "Select year"};
}

constexpr double kDayShape = 36;

}  // namespace

// --- one day --------------------------------------------------------------------------------------------------

RangeDayCell::RangeDayCell(DayCellState state, Color rangeColor, std::string accessibleName,
                           std::function<void(const Date&)> onTap)
    : state_(state), rangeColor_(rangeColor), onTap_(std::move(onTap)) {
  set_name("date_picker_day:" + dayKey(state.day));
  add_events(Gdk::BUTTON_PRESS_MASK);
  set_hexpand(true);
  set_size_request(static_cast<int>(kDayShape), static_cast<int>(kDayShape));
  if (auto accessible = get_accessible()) {
    accessible->set_name(accessibleName);
    accessible->set_role(Atk::ROLE_PUSH_BUTTON);
  }
  setState(state);
}

void RangeDayCell::setState(const DayCellState& state) {
  state_ = state;
  set_sensitive(!state.isDisabled);
  queue_draw();
}

Gtk::SizeRequestMode RangeDayCell::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void RangeDayCell::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  minimum = natural = std::max(width, static_cast<int>(kDayShape));
}

bool RangeDayCell::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cairo_t* c = cr->cobj();
  const ColorScheme& scheme = mainTheme().colorScheme;
  double w = get_allocated_width(), h = get_allocated_height();
  double cx = w / 2, cy = h / 2;
  setSourceColor(c, rangeColor_);
  if (state_.bandLeft()) {
    cairo_rectangle(c, 0, cy - kDayShape / 2, cx, kDayShape);
    cairo_fill(c);
  }
  if (state_.bandRight()) {
    cairo_rectangle(c, cx, cy - kDayShape / 2, w - cx, kDayShape);
    cairo_fill(c);
  }
  Color text = scheme.onSurface;
  if (state_.isSelected()) {
    cairo_arc(c, cx, cy, kDayShape / 2, 0, 2 * std::numbers::pi);
    setSourceColor(c, scheme.primary);
    cairo_fill(c);
    text = scheme.onPrimary;
  } else if (state_.isToday) {
    text = scheme.primary;
    cairo_arc(c, cx, cy, kDayShape / 2 - 0.5, 0, 2 * std::numbers::pi);
    setSourceColor(c, text);
    cairo_set_line_width(c, 1);
    cairo_stroke(c);
  }
  if (state_.isDisabled) text = withOpacityExt(scheme.onSurface, 0.38);
  auto layout = create_pango_layout(std::to_string(state_.day.day));
  Pango::FontDescription font("Montserrat 10");
  font.set_absolute_size(14 * PANGO_SCALE);
  layout->set_font_description(font);
  int tw = 0, th = 0;
  layout->get_pixel_size(tw, th);
  setSourceColor(c, text);
  cr->move_to(cx - tw / 2.0, cy - th / 2.0);
  layout->show_in_cairo_context(cr);
  return true;
}

bool RangeDayCell::on_button_press_event(GdkEventButton* event) {
  if (event->type == GDK_BUTTON_PRESS && event->button == 1 && !state_.isDisabled && onTap_) onTap_(state_.day);
  return true;
}

// --- picker ---------------------------------------------------------------------------------------------------

CalendarRangeDatePicker::CalendarRangeDatePicker(CalendarRangeDatePickerOptions options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      options_(std::move(options)),
      first_(localDateOf(options_.firstDate)),
      last_(localDateOf(options_.lastDate)),
      today_(localDateOf(options_.currentDate)),
      displayed_(1970, 1, 1),
      range_(toDayRange(options_.initialRange.value_or(DateRange{}))),
      firstWeekday_(firstDayOfWeek(options_.locale)) {
  displayed_ = firstOfMonth(range_.start.value_or(today_));
  get_style_context()->add_class("calendar-range-date-picker");
  set_size_request(options_.width, kHeight);
  PickerTexts texts = pickerTexts(options_.locale);

  // Header: the month and year with the mode arrow, then the month arrows at the right end.
  header_.set_size_request(-1, kHeaderHeight);
  titleButton_.set_name("date_picker_month_selector");
  titleButton_.set_relief(Gtk::RELIEF_NONE);
  titleButton_.set_valign(Gtk::ALIGN_CENTER);
  titleButton_.set_tooltip_text(texts.selectYear);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  detail::styleWidget(title_, "font-size: 14px; font-weight: 500;");
  arrow_.set_size_request(18, 18);
  arrowTurn_ = platform::ui::AnimationController::create(platform::ui::widgetFrameClock(GTK_WIDGET(arrow_.gobj())), 200);
  std::weak_ptr<bool> alive = alive_;
  arrowTurn_->addListener([this, alive](double) {
    if (!alive.expired()) arrow_.queue_draw();
  });
  connectHandler(arrow_.signal_draw(), [this](const Cairo::RefPtr<Cairo::Context>& cr) {
    double angle = arrowTurn_->value() * std::numbers::pi;
    cr->translate(9, 9);
    cr->rotate(angle);
    setSourceColor(cr->cobj(), mainTheme().colorScheme.onSurfaceVariantOrOnSurface());
    cr->move_to(-5, -2.5);
    cr->line_to(5, -2.5);
    cr->line_to(0, 2.5);
    cr->close_path();
    cr->fill();
    return true;
  });
  titleRow_.pack_start(title_, false, false);
  titleRow_.pack_start(arrow_, false, false);
  titleButton_.add(titleRow_);
  connectHandler(titleButton_.signal_clicked(),
      [this] { handleModeChanged(mode_ == DatePickerMode::day ? DatePickerMode::year : DatePickerMode::day); });
  header_.pack_start(titleButton_, false, false);
  auto arrowButton = [](Gtk::Button& b, const char* name, const char* glyph) {
    b.set_name(name);
    b.set_label(glyph);
    b.set_relief(Gtk::RELIEF_NONE);
    b.set_valign(Gtk::ALIGN_CENTER);
    b.set_size_request(48, 48);
  };
  arrowButton(previous_, "date_picker_prev_month", "‹");
  arrowButton(next_, "date_picker_next_month", "›");
  connectHandler(previous_.signal_clicked(), [this] { showPreviousMonth(); });
  connectHandler(next_.signal_clicked(), [this] { showNextMonth(); });
  header_.pack_end(next_, false, false);
  header_.pack_end(previous_, false, false);
  pack_start(header_, false, false);

  pages_.set_transition_duration(200);
  pages_.set_hhomogeneous(true);
  pages_.set_vhomogeneous(false);
  modes_.add(pages_, "day");
  modes_.set_vexpand(true);
  pack_start(modes_, true, true);
  showMonth(displayed_, 0);
  show_all();
  refreshHeader();
}

CalendarRangeDatePicker::~CalendarRangeDatePicker() { alive_.reset(); }

bool CalendarRangeDatePicker::isDisplayingFirstMonth() const { return !(displayed_ > firstOfMonth(first_)); }

bool CalendarRangeDatePicker::isDisplayingLastMonth() const { return !(displayed_ < firstOfMonth(last_)); }

void CalendarRangeDatePicker::refreshHeader() {
  title_.set_text(monthYearTitle(displayed_, options_.locale));
  PickerTexts texts = pickerTexts(options_.locale);
  bool day = mode_ == DatePickerMode::day;
  previous_.set_visible(day);
  next_.set_visible(day);
  previous_.set_sensitive(!isDisplayingFirstMonth());
  next_.set_sensitive(!isDisplayingLastMonth());
  previous_.set_has_tooltip(!isDisplayingFirstMonth());
  next_.set_has_tooltip(!isDisplayingLastMonth());
  if (!isDisplayingFirstMonth()) previous_.set_tooltip_text(texts.previousMonth);
  if (!isDisplayingLastMonth()) next_.set_tooltip_text(texts.nextMonth);
}

std::vector<std::string> CalendarRangeDatePicker::weekdayHeader() const {
  std::vector<std::string> out;
  if (!weekdays_) return out;
  for (Gtk::Widget* child : weekdays_->get_children()) {
    if (auto* label = dynamic_cast<Gtk::Label*>(child)) out.push_back(label->get_text());
  }
  return out;
}

Gtk::Widget* CalendarRangeDatePicker::buildMonthPage(const Date& month) {
  auto* page = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  weekdays_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
  weekdays_->set_homogeneous(true);
  for (const std::string& name : narrowWeekdayNames(options_.locale)) {
    auto* label = Gtk::manage(new Gtk::Label(name));
    detail::styleWidget(*label, "font-size: 12px; color: " +
                                    cssColor(mainTheme().colorScheme.onSurfaceVariantOrOnSurface()) + ";");
    label->set_size_request(-1, 36);
    weekdays_->pack_start(*label, true, true);
  }
  page->pack_start(*weekdays_, false, false);
  auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  auto* grid = Gtk::manage(new Gtk::Grid());
  grid->set_column_homogeneous(true);
  MonthGrid cells = monthGrid(month, firstWeekday_, first_, last_, today_, range_);
  blanks_ = cells.leadingBlanks;
  cells_.clear();
  int slot = cells.leadingBlanks;
  for (const DayCellState& state : cells.days) {
    std::string label = std::to_string(state.day.day) + ", " + fullDateText(state.day, options_.locale);
    auto* cell = Gtk::manage(new RangeDayCell(state, options_.rangeColor, label, [this](const Date& d) {
      handleDayChanged(d);
    }));
    grid->attach(*cell, slot % 7, slot / 7);
    cells_.push_back(cell);
    ++slot;
  }
  for (int column = 0; column < 7; ++column) {
    if (!grid->get_child_at(column, 0)) {
      auto* blank = Gtk::manage(new Gtk::Box());
      blank->set_hexpand(true);
      grid->attach(*blank, column, 0);
    }
  }
  scroller->add(*grid);
  page->pack_start(*scroller, true, true);
  page->show_all();
  return page;
}

void CalendarRangeDatePicker::showMonth(const Date& month, int direction) {
  displayed_ = firstOfMonth(month);
  Gtk::Widget* old = currentPage_;
  if (old && direction == 0) {
    delete old;  // no slide: the page goes at once (a new page of the same month takes its name)
    old = nullptr;
  }
  currentPage_ = buildMonthPage(displayed_);
  pages_.add(*currentPage_, monthPageKey(displayed_));
  pages_.set_transition_type(direction > 0   ? Gtk::STACK_TRANSITION_TYPE_SLIDE_LEFT
                             : direction < 0 ? Gtk::STACK_TRANSITION_TYPE_SLIDE_RIGHT
                                             : Gtk::STACK_TRANSITION_TYPE_NONE);
  pages_.set_visible_child(*currentPage_);
  if (old) {
    std::weak_ptr<bool> alive = alive_;
    auto remove = [this, alive, old] {
      if (!alive.expired() && old != currentPage_) delete old;
    };
    if (pages_.get_transition_running()) {
      platform::ui::widgetFrameClock(GTK_WIDGET(pages_.gobj()))->addTimeout(250, remove);
    } else {
      remove();
    }
  }
  refreshHeader();
}

void CalendarRangeDatePicker::refreshCells() {
  MonthGrid cells = monthGrid(displayed_, firstWeekday_, first_, last_, today_, range_);
  for (std::size_t i = 0; i < cells_.size() && i < cells.days.size(); ++i) cells_[i]->setState(cells.days[i]);
}

void CalendarRangeDatePicker::handleDayChanged(const Date& day) {
  range_ = applyDayTap(range_, day);
  refreshCells();
  if (options_.onChanged) options_.onChanged(toDateRange(range_));
}

void CalendarRangeDatePicker::handleMonthChanged(const Date& month) {
  if (month.year == displayed_.year && month.month == displayed_.month) return;
  displayed_ = firstOfMonth(month);
  if (mode_ == DatePickerMode::day) {
    showMonth(displayed_, 0);
  } else {
    refreshHeader();
  }
}

void CalendarRangeDatePicker::showPreviousMonth() {
  if (!isDisplayingFirstMonth()) showMonth(addMonthsToMonthDate(displayed_, -1), -1);
}

void CalendarRangeDatePicker::showNextMonth() {
  if (!isDisplayingLastMonth()) showMonth(addMonthsToMonthDate(displayed_, 1), 1);
}

Gtk::Widget* CalendarRangeDatePicker::buildYearGrid() {
  auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* years = Gtk::manage(new Gtk::FlowBox());
  years->set_selection_mode(Gtk::SELECTION_NONE);
  years->set_min_children_per_line(3);
  years->set_max_children_per_line(3);
  years->set_homogeneous(true);
  const ColorScheme& scheme = mainTheme().colorScheme;
  for (std::int64_t y = first_.year; y <= last_.year; ++y) {
    auto* button = Gtk::manage(new Gtk::Button(std::to_string(y)));
    button->set_name("date_picker_year:" + std::to_string(y));
    button->set_relief(Gtk::RELIEF_NONE);
    if (y == displayed_.year) {
      detail::styleWidget(*button, "background-image: none; border-radius: 18px; background-color: " +
                                       cssColor(scheme.primary) + "; color: " + cssColor(scheme.onPrimary) + ";");
    } else if (y == today_.year) {
      detail::styleWidget(*button, "border-radius: 18px; border: 1px solid " + cssColor(scheme.primary) +
                                       "; color: " + cssColor(scheme.primary) + ";");
    }
    connectHandler(button->signal_clicked(), [this, y] { handleYearChanged(Date(y, displayed_.month, 1)); });
    years->add(*button);
  }
  scroller->add(*years);
  scroller->show_all();
  return scroller;
}

void CalendarRangeDatePicker::handleYearChanged(const Date& date) {
  // A month outside the pickable months has no page: the nearest pickable month is shown instead.
  Date month = firstOfMonth(date);
  if (month < firstOfMonth(first_)) month = firstOfMonth(first_);
  if (month > firstOfMonth(last_)) month = firstOfMonth(last_);
  mode_ = DatePickerMode::day;
  arrowTurn_->reverse();
  displayed_ = month;
  modes_.set_visible_child(pages_);
  showMonth(month, 0);
  if (yearGrid_) {
    delete yearGrid_;
    yearGrid_ = nullptr;
  }
}

void CalendarRangeDatePicker::handleModeChanged(DatePickerMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  if (mode == DatePickerMode::year) {
    arrowTurn_->forward();
    yearGrid_ = buildYearGrid();
    modes_.add(*yearGrid_, "year");
    modes_.set_visible_child(*yearGrid_);
  } else {
    arrowTurn_->reverse();
    modes_.set_visible_child(pages_);
    showMonth(displayed_, 0);
    if (yearGrid_) {
      delete yearGrid_;
      yearGrid_ = nullptr;
    }
  }
  refreshHeader();
}

}  // namespace veltra::core
