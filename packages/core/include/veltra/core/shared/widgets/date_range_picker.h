#pragma once
// An inline calendar in which the user picks a range of whole days: one month at a time as a grid of days
// (weeks starting on the locale's first weekday), paged between a first and a last date, or the years between
// them. Every tap on a day changes the range and reports it at once.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/models/color.h"
#include "veltra/core/shared/models/date.h"
#include "veltra/core/shared/models/date_range.h"

namespace veltra::platform::ui {
class AnimationController;
}

namespace veltra::core {

// --- calendar rules -------------------------------------------------------------------------------------------

// Local midnight of the date, and the local date of an instant.
DateTime localMidnight(const Date& date);
Date localDateOf(DateTime instant);

// The range as days.
struct DayRange {
  std::optional<Date> start;
  std::optional<Date> end;
  friend bool operator==(const DayRange&, const DayRange&) = default;
};
DayRange toDayRange(const DateRange& range);
DateRange toDateRange(const DayRange& range);

// A tap on a day: with no start or a whole range, a new range starts there; with a start alone, the day closes it
// (before the start, the two swap).
DayRange applyDayTap(const DayRange& range, const Date& day);

int monthDelta(const Date& start, const Date& end);
// The first day of the month `months` after the month of `monthDate` (negative: before).
Date addMonthsToMonthDate(const Date& monthDate, int months);
Date firstOfMonth(const Date& date);
int daysInMonth(std::int64_t year, std::int64_t month);
// 0 for Sunday to 6 for Saturday.
int weekdayOf(const Date& date);
// "2024-03-05".
std::string dayKey(const Date& date);
// The month page's key: its first day at local midnight in ISO 8601 ("2024-03-01T00:00:00.000").
std::string monthPageKey(const Date& monthDate);

struct DayCellState {
  Date day;
  bool isDisabled = false;
  bool isToday = false;
  bool isRangeStart = false;
  bool isRangeEnd = false;
  bool isInRange = false;
  bool isSelected() const { return isRangeStart || isRangeEnd; }
  // The band behind the day: its left half and its right half.
  bool bandLeft() const { return (isRangeStart || isRangeEnd || isInRange) && !isRangeStart; }
  bool bandRight() const { return (isRangeStart || isRangeEnd || isInRange) && !isRangeEnd; }
};

struct MonthGrid {
  int leadingBlanks = 0;  // empty cells before the first of the month
  std::vector<DayCellState> days;
};
// `firstWeekday`: 0 for Sunday to 6 for Saturday.
MonthGrid monthGrid(const Date& displayedMonth, int firstWeekday, const Date& firstDate, const Date& lastDate,
                    const Date& currentDate, const DayRange& range);

// --- locale ---------------------------------------------------------------------------------------------------

// ICU locale names ("en_GB", "pt_PT", "en_US").
int firstDayOfWeek(const std::string& locale);
// The seven narrow weekday names, starting with the locale's first day of the week.
std::vector<std::string> narrowWeekdayNames(const std::string& locale);
// "June 2020", "junho de 2020".
std::string monthYearTitle(const Date& month, const std::string& locale);
// The full date as the locale writes it, for the accessible label of a day.
std::string fullDateText(const Date& day, const std::string& locale);

// --- the picker -----------------------------------------------------------------------------------------------

enum class DatePickerMode { day, year };

struct CalendarRangeDatePickerOptions {
  DateTime firstDate;
  DateTime lastDate;
  DateTime currentDate;
  std::optional<DateRange> initialRange;
  std::function<void(const DateRange&)> onChanged;
  Color rangeColor{0xFFD8E2FF};
  std::string locale = "en_GB";
  int width = 360;
};

class RangeDayCell;

class CalendarRangeDatePicker : public Gtk::Box {
 public:
  static constexpr int kHeight = 346;
  static constexpr int kHeaderHeight = 52;

  explicit CalendarRangeDatePicker(CalendarRangeDatePickerOptions options);
  ~CalendarRangeDatePicker() override;

  DatePickerMode mode() const { return mode_; }
  const Date& displayedMonth() const { return displayed_; }
  const DayRange& selectedRange() const { return range_; }
  std::string title() const { return title_.get_text(); }

  void handleDayChanged(const Date& day);
  void handleMonthChanged(const Date& month);
  void handleYearChanged(const Date& date);
  void handleModeChanged(DatePickerMode mode);
  // The arrows: one month back or forward, when there is one.
  void showPreviousMonth();
  void showNextMonth();
  bool isDisplayingFirstMonth() const;
  bool isDisplayingLastMonth() const;

  Gtk::Button& titleButton() { return titleButton_; }
  Gtk::Button& previousButton() { return previous_; }
  Gtk::Button& nextButton() { return next_; }
  // The cells of the month on screen, in day order.
  const std::vector<RangeDayCell*>& dayCells() const { return cells_; }
  // The weekday names over the grid, in column order.
  std::vector<std::string> weekdayHeader() const;
  int leadingBlanks() const { return blanks_; }

 private:
  void showMonth(const Date& month, int direction);
  void refreshCells();
  void refreshHeader();
  Gtk::Widget* buildMonthPage(const Date& month);
  Gtk::Widget* buildYearGrid();

  CalendarRangeDatePickerOptions options_;
  Date first_, last_, today_;
  DatePickerMode mode_ = DatePickerMode::day;
  Date displayed_;
  DayRange range_;
  int firstWeekday_;
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button titleButton_;
  Gtk::Box titleRow_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Label title_;
  Gtk::DrawingArea arrow_;
  Gtk::Button previous_, next_;
  Gtk::Stack modes_;
  Gtk::Stack pages_;
  Gtk::Widget* currentPage_ = nullptr;
  Gtk::Widget* yearGrid_ = nullptr;
  Gtk::Box* weekdays_ = nullptr;
  std::vector<RangeDayCell*> cells_;
  int blanks_ = 0;
  std::shared_ptr<platform::ui::AnimationController> arrowTurn_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// One day of the grid: the band of the range behind it, its number over a round shape.
class RangeDayCell : public Gtk::DrawingArea {
 public:
  RangeDayCell(DayCellState state, Color rangeColor, std::string accessibleName, std::function<void(const Date&)> onTap);
  const DayCellState& state() const { return state_; }
  void setState(const DayCellState& state);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_press_event(GdkEventButton* event) override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;

 private:
  DayCellState state_;
  Color rangeColor_;
  std::function<void(const Date&)> onTap_;
};

}  // namespace veltra::core
