// The date-time picker in a real window: picks made on its calendar and time fields, the range it keeps to.

#include <gtest/gtest.h>
#include <gtkmm/scale.h>
#include <gtkmm/window.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/date_time_picker.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::core {
namespace date_time_picker_tests {

namespace ut = platform::ui::testing;

Gtk::Widget* pickerPart(Gtk::Widget& root, const std::string& name) {
  if (root.get_name() == name) return &root;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) {
      if (auto* found = pickerPart(*child, name)) return found;
    }
  }
  return nullptr;
}

DateTime at(Date day, int hour = 0, int minute = 0) { return toLocalDateTime({day, hour, minute}); }

struct DateTimePickerTest : ::testing::Test {
  static void SetUpTestSuite() {
    ut::initToolkit();
    installTheme(gdk_screen_get_default());
  }
  ~DateTimePickerTest() override { window.hide(); }

  DateTimePicker& open(DateTime initial, bool withTime) {
    DateTimePickerOptions o;
    o.initial = initial;
    o.withTime = withTime;
    o.width = withTime ? 480 : 320;
    o.onChanged = [this](DateTime d) { reported.push_back(d); };
    picker = std::make_unique<DateTimePicker>(std::move(o));
    window.add(*picker);
    window.show_all();
    ut::iterateFrames(window);
    return *picker;
  }
  // A day clicked on the calendar, after paging to its month.
  void clickDay(const Date& day) {
    auto& cal = picker->calendar();
    cal.select_day(0);
    cal.select_month(static_cast<guint>(day.month - 1), static_cast<guint>(day.year));
    cal.select_day(static_cast<guint>(day.day));
    ut::drain();
  }

  Gtk::Window window;
  std::unique_ptr<DateTimePicker> picker;
  std::vector<DateTime> reported;
};

TEST_F(DateTimePickerTest, ADayIsPickedWithTheSelectedTimeAndDaysOutsideTheRangeAreRefused) {
  auto& p = open(at(Date(1850, 3, 3), 10, 30) + std::chrono::seconds(42), true);
  EXPECT_TRUE(p.showsTime());
  EXPECT_EQ(p.displayedMonth(), Date(1900, 1, 1)) << "a selection before the range opens on its first month";
  EXPECT_TRUE(reported.empty()) << "opening reports nothing";

  struct Case {
    Date day;
    std::optional<DateTime> reported;  // none: refused
  };
  const Case cases[] = {
      {Date(1900, 2, 4), at(Date(1900, 2, 4), 10, 30)},
      {Date(1899, 12, 31), std::nullopt},
      {Date(2100, 1, 1), at(Date(2100, 1, 1), 10, 30)},
      {Date(2100, 1, 2), std::nullopt},
      {Date(2150, 6, 1), std::nullopt},
      {Date(2024, 3, 5), at(Date(2024, 3, 5), 10, 30)},
  };
  for (const auto& c : cases) {
    const auto before = reported.size();
    const auto selectedBefore = p.selected();
    clickDay(c.day);
    if (c.reported) {
      ASSERT_EQ(reported.size(), before + 1) << c.day;
      EXPECT_EQ(reported.back(), *c.reported) << c.day;
      EXPECT_EQ(p.selected().date, c.day);
    } else {
      EXPECT_EQ(reported.size(), before) << c.day << " was taken";
      EXPECT_EQ(p.selected(), selectedBefore) << c.day;
      EXPECT_EQ(p.displayedMonth(), Date(selectedBefore.date.year, selectedBefore.date.month, 1))
          << "the calendar goes back to the selection after " << c.day;
    }
  }

  // The time fields keep the day; a new initial value equal to the selection changes nothing.
  auto* hour = dynamic_cast<Gtk::Scale*>(pickerPart(*picker, "simple_time_picker_hour"));
  ASSERT_NE(hour, nullptr);
  hour->set_value(18);
  ut::drain();
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back(), at(Date(2024, 3, 5), 18, 30));
  const auto count = reported.size();
  p.setInitial(at(Date(2024, 3, 5), 18, 30));
  p.setInitial(at(Date(1990, 7, 9), 8, 0));
  EXPECT_EQ(p.displayedMonth(), Date(1990, 7, 1));
  EXPECT_EQ(p.selected(), (PickedDateTime{Date(1990, 7, 9), 8, 0}));
  EXPECT_EQ(reported.size(), count) << "a new initial value is not a pick";

  auto path = (std::filesystem::path(::testing::TempDir()) / "date_time_picker.png").string();
  ASSERT_TRUE(ut::snapshot(window, path));
  std::cout << "snapshot: " << path << "\n";
}

TEST_F(DateTimePickerTest, ADateOnlyPickerHasNoTimeFieldsAndKeepsTheSelectedTime) {
  auto& p = open(at(Date(2024, 3, 5), 16, 45), false);
  EXPECT_FALSE(p.showsTime());
  EXPECT_EQ(pickerPart(*picker, "simple_time_picker_hour"), nullptr);
  clickDay(Date(2024, 3, 20));
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported.back(), at(Date(2024, 3, 20), 16, 45)) << "the selected time stays, to the minute";
  // The owner passing its unchanged value again keeps the pick; another value replaces it.
  p.setInitial(at(Date(2024, 3, 5), 16, 45));
  EXPECT_EQ(p.selected(), (PickedDateTime{Date(2024, 3, 20), 16, 45}));
  p.setInitial(at(Date(2024, 4, 1), 9, 0));
  EXPECT_EQ(p.selected(), (PickedDateTime{Date(2024, 4, 1), 9, 0}));
  EXPECT_EQ(reported.size(), 1u) << "a new initial value is not a pick";
}

// A white card edged in the low surface-container colour, labels in the large label text, and the calendar's own
// light scheme whatever the theme.
TEST_F(DateTimePickerTest, ThePickerKeepsItsCardLabelsAndTheCalendarsFixedScheme) {
  open(at(Date(2024, 3, 5), 9, 0), true);
  auto hex = [](const Gdk::RGBA& c) {
    char b[16];
    std::snprintf(b, sizeof b, "%02X%02X%02X", unsigned(std::lround(c.get_red() * 255)),
                  unsigned(std::lround(c.get_green() * 255)), unsigned(std::lround(c.get_blue() * 255)));
    return std::string(b);
  };
  auto* surface = pickerPart(*picker, "date_time_picker_surface");
  ASSERT_NE(surface, nullptr);
  auto card = surface->get_style_context();
  EXPECT_EQ(hex(card->get_background_color()), "FFFFFF");
  const Color edge = mainTheme().colorScheme.surfaceContainerLowOrSurface();
  char want[16];
  std::snprintf(want, sizeof want, "%02X%02X%02X", unsigned{edge.red()}, unsigned{edge.green()}, unsigned{edge.blue()});
  EXPECT_EQ(hex(card->get_border_color()), want);
  EXPECT_EQ(card->get_border().get_top(), 1);
  for (const char* label : {"date_time_picker_date_label", "date_time_picker_time_label"}) {
    auto* part = pickerPart(*picker, label);
    ASSERT_NE(part, nullptr) << label;
    EXPECT_TRUE(part->get_style_context()->has_class("label-large")) << label;
  }
  auto calendar = picker->calendar().get_style_context();
  EXPECT_EQ(hex(calendar->get_color(Gtk::STATE_FLAG_NORMAL)), "000000");
  EXPECT_EQ(hex(calendar->get_background_color(Gtk::STATE_FLAG_SELECTED)), "2364AA");
  EXPECT_EQ(hex(calendar->get_color(Gtk::STATE_FLAG_SELECTED)), "FF0000");
  auto path = (std::filesystem::path(::testing::TempDir()) / "date_time_picker_look.png").string();
  ASSERT_TRUE(ut::snapshot(window, path));
  std::cout << "snapshot: " << path << "\n";
}

TEST(SimpleTimePickerTest, EverySliderMovementReportsBothValuesAndAnOwnersTimeReplacesTheSelection) {
  ut::initToolkit();
  std::vector<TimeOfDay> reported;
  SimpleTimePicker chooser({9, 30}, [&](TimeOfDay t) { reported.push_back(t); });
  Gtk::Window window;
  window.add(chooser);
  window.show_all();
  ut::iterateFrames(window);
  EXPECT_EQ(chooser.shownText(), "09:30");

  // Slider positions as dragging leaves them, fractions included.
  struct Case {
    bool hour;
    double value;
    TimeOfDay reported;
    const char* shown;
  };
  for (const auto& c : {Case{false, 7, {9, 7}, "09:07"}, Case{false, 7.6, {9, 8}, "09:08"},
                        Case{true, 0.4, {0, 8}, "00:08"}, Case{true, 23, {23, 8}, "23:08"},
                        Case{false, 59, {23, 59}, "23:59"}}) {
    const auto before = reported.size();
    (c.hour ? chooser.hourSlider() : chooser.minuteSlider()).set_value(c.value);
    ASSERT_EQ(reported.size(), before + 1) << c.value << ": one report per movement";
    EXPECT_EQ(reported.back(), c.reported) << c.value;
    EXPECT_EQ(chooser.shownText(), c.shown) << c.value;
  }

  // The owner's time: taken when it differs from the one passed before, and reported to nobody.
  const auto count = reported.size();
  chooser.setTime({9, 30});
  EXPECT_EQ(chooser.selected(), (TimeOfDay{23, 59})) << "the owner's time did not change";
  chooser.setTime({14, 5});
  EXPECT_EQ(chooser.selected(), (TimeOfDay{14, 5}));
  EXPECT_EQ(chooser.shownText(), "14:05");
  EXPECT_EQ(chooser.minuteSlider().get_value(), 5);
  EXPECT_EQ(reported.size(), count);
  window.remove();
}

TEST(DateTimePickerRange, TheEndsAreInsideAndImpossibleDaysOutside) {
  struct Case {
    Date date;
    bool pickable;
    Date clamped;
  };
  for (const auto& c : {Case{Date(1900, 1, 1), true, Date(1900, 1, 1)}, Case{Date(1899, 12, 31), false, Date(1900, 1, 1)},
                        Case{Date(2100, 1, 1), true, Date(2100, 1, 1)}, Case{Date(2100, 1, 2), false, Date(2100, 1, 1)},
                        Case{Date(2023, 2, 29), false, Date(2023, 2, 29)}, Case{Date(2024, 2, 29), true, Date(2024, 2, 29)},
                        Case{Date(2024, 13, 1), false, Date(2024, 13, 1)}}) {
    EXPECT_EQ(isPickableDate(c.date), c.pickable) << c.date;
    EXPECT_EQ(clampToPickableRange(c.date), c.clamped) << c.date;
  }
}

}  // namespace date_time_picker_tests
}  // namespace veltra::core
