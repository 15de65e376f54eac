// The calendar screen in a real window over a real encrypted file, driven by clicks and key presses: a slot's
// dialog, creating an event in the card, editing its time and colour, moving a week forward and back, deleting it
// after the confirmation, and the week as drawn.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <thread>

#include "veltra/core/testing/menu_style_checks.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/calendar/calendar_view.h"
#include "veltra/calendar/destination_calendar_selection.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/calendar/testing/calendar_test_window.h"
#include "veltra/persistence/database/daos/authentication_controller/permissions_dao.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/tags/testing/screen_test_window.h"

namespace veltra::calendar {
namespace {

namespace ut = platform::ui::testing;
using tags::testing::keyed;

class CalendarScreen : public tags::testing::ScreenTestWindow<testing::CalendarTestWindow> {
 protected:
  ~CalendarScreen() override {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (w != &window && w->get_visible()) w->hide();
    }
  }
  void open(DateTime date, core::Locale locale = core::Locale("en", "GB"), int width = 1600, int height = 900) {
    storage->write("CalendarBloc",
                   nlohmann::json{{"selectedView", "weekly"},
                                  {"currentDateTime", persistence::toIso8601({date, core::DateTimeZone::local})}});
    window.set_default_size(width, height);
    show(buildCalendarView(calendar, storage, locale));
    view = dynamic_cast<CalendarView*>(page);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(until([&] { return bloc().state().isLoaded() && bloc().state().model.hasSystemCalendar.has_value(); }));
  }
  CalendarBloc& bloc() { return *view->bloc(); }
  // The toolkit and the window's loop turned until `done` holds, with room for a machine under load.
  bool until(platform::async::FunctionRef<bool()> done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (!done()) {
      ut::drain();
      bool ran = host.loop.runOnce();
      if (!ran && std::chrono::steady_clock::now() > deadline) return false;
      if (!ran) std::this_thread::yield();
    }
    ut::drain();
    return true;
  }
  // A widget by key in the window, its open dialogs or the open card.
  Gtk::Widget* find(const std::string& key) {
    if (auto* w = keyed(window, key)) return w;
    if (view && view->openCard()) {
      if (auto* w = keyed(*view->openCard(), key)) return w;
    }
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (w == &window || !w->get_visible()) continue;
      if (auto* found = keyed(*w, key)) return found;
    }
    return nullptr;
  }
  Gtk::Widget& waitFor(const std::string& key) {
    bool found = until([&] { return find(key) && find(key)->get_mapped(); });
    if (!found) ut::snapshot(window, (std::filesystem::temp_directory_path() / "veltra-calendar-fail.png").string());
    EXPECT_TRUE(found) << key;
    if (!found) throw std::runtime_error("not shown: " + key);
    // Until it stops moving (headers and slots settle their sizes), so that a click lands on it.
    settled(*find(key));
    return *find(key);
  }
  // A click once the widget has stopped moving, so that it lands where it is aimed under any load.
  void press(Gtk::Widget& widget, double x = -1, double y = -1) {
    settled(widget);
    ut::click(widget, x, y);
  }
  // The same for a widget of the week by its key, looked up again at every turn: a reload of the week (a change
  // announced late under load) builds its tiles anew while the click waits.
  void pressKeyed(const std::string& key, double x = -1, double y = -1) {
    int lastX = -1, lastY = -1, still = 0;
    for (int i = 0; i < 500 && still < 5; ++i) {
      platform::ui::testing::drain();
      host.loop.runOnce();
      Gtk::Widget* w = keyed(window, key);
      int wx = 0, wy = 0;
      if (!w || !w->get_mapped() || !w->translate_coordinates(window, 0, 0, wx, wy)) {
        still = 0;
      } else {
        still = (wx == lastX && wy == lastY) ? still + 1 : 0;
        lastX = wx;
        lastY = wy;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Gtk::Widget* w = keyed(window, key);
    ASSERT_NE(w, nullptr) << key;
    ut::click(*w, x, y);
  }
  std::vector<CalendarEventDto> events() { return bloc().state().model.events(); }
  static DateTime at(std::int64_t y, int mo, int d, int h = 0, int mi = 0) { return localDateTime(y, mo, d, h, mi); }

  std::shared_ptr<platform::bloc::MemoryHydratedStorage> storage = std::make_shared<platform::bloc::MemoryHydratedStorage>();
  CalendarView* view = nullptr;
};

// The month's name in capitals keeps its accents.
TEST_F(CalendarScreen, ThePortugueseMonthTitleKeepsItsAccent) {
  open(at(2025, 3, 26, 12), core::Locale("pt", "PT"));
  auto* month = dynamic_cast<Gtk::Label*>(keyed(window, "calendar_month_title"));
  ASSERT_NE(month, nullptr);
  EXPECT_EQ(month->get_text(), "MARÇO 2025");
}

TEST_F(CalendarScreen, AnEventIsCreatedEditedCarriedAcrossWeeksAndDeleted) {
  open(at(2025, 3, 26, 12));
  EXPECT_TRUE(ut::showsText(*view, "Calendar"));
  auto* month = dynamic_cast<Gtk::Label*>(keyed(window, "calendar_month_title"));
  ASSERT_NE(month, nullptr);
  EXPECT_EQ(month->get_text(), "MARCH 2025");
  EXPECT_FALSE(keyed(window, "calendar_view_monthly")->get_sensitive());
  EXPECT_EQ(keyed(window, "calendar_view_monthly")->get_tooltip_text(), "Only the weekly view is available for now");
  {
    // The view modes are the segmented switch, its pill on the weekly view; choosing it keeps the weekly view.
    core::SegmentedButtonView* modes = nullptr;
    ut::eachMapped(*keyed(window, "calendar_view_modes"), [&](Gtk::Widget& w) {
      if (!modes) modes = dynamic_cast<core::SegmentedButtonView*>(&w);
    });
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(modes->selected(), 0);
    EXPECT_EQ(modes->segment(0), keyed(window, "calendar_view_weekly"));
    EXPECT_EQ(modes->segment(2), keyed(window, "calendar_view_yearly"));
    // The segments keep the switch's own look: no frame of their own, 16 beside and 8 above their label.
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      auto style = modes->segment(i)->get_style_context();
      const Gtk::Border border = style->get_border(style->get_state());
      const Gtk::Border padding = style->get_padding(style->get_state());
      EXPECT_EQ(border.get_left() + border.get_top() + border.get_right() + border.get_bottom(), 0);
      EXPECT_EQ(padding.get_left(), 16);
      EXPECT_EQ(padding.get_top(), 8);
    }
    press(waitFor("calendar_view_weekly"));
    for (int i = 0; i < 5; ++i) ut::drain();
    EXPECT_EQ(bloc().state().model.selectedView, CalendarViewType::weekly);
    EXPECT_EQ(modes->selected(), 0);
  }

  // With no other module's action the slot's dialog offers only "Create event", which opens the card at the slot.
  press(waitFor("calendar_slot_add:2025-03-26_morning"));
  {
    Gtk::Widget& create = waitFor("calendar_create_event");
    Gtk::Widget& dialog = *create.get_toplevel();
    // Every text the dialog shows is the button's: no header, no sentence about what is not set up.
    EXPECT_TRUE(ut::showsText(create, "Create event"));
    EXPECT_EQ(ut::labelsUnder(dialog), ut::labelsUnder(create));
  }
  press(waitFor("calendar_create_event"));
  auto* title = dynamic_cast<Gtk::Entry*>(&waitFor("calendar_card_title"));
  ASSERT_NE(title, nullptr);
  EXPECT_FALSE(find("calendar_card_save")->get_sensitive()) << "no title, no colour";
  auto* hour = dynamic_cast<Gtk::SpinButton*>(find("calendar_card_hour"));
  ASSERT_NE(hour, nullptr);
  EXPECT_EQ(hour->get_text(), "10") << "a morning event starts at 10:00";
  title->set_text(std::string(10000, 'p'));
  EXPECT_EQ(title->get_text().size(), 100u) << "a pasted title is cut to 100 characters";
  title->set_text("Recovery session");
  press(*find("calendar_card_color:00c853"));
  ASSERT_TRUE(until([&] { return find("calendar_card_save")->get_sensitive(); }));
  press(*find("calendar_card_save"));
  ASSERT_TRUE(until([&] { return events().size() == 1 && !view->openCard(); })) << events().size();
  CalendarEventDto created = events().front();
  EXPECT_EQ(created.colorRgb, core::Color(0xFF00C853));
  EXPECT_EQ(localFieldsOf(created.startTime).hour, 10);
  std::string tile = "calendar_event:" + created.id.toDecimal();
  ASSERT_TRUE(until([&] { return keyed(window, tile) && keyed(window, tile)->get_mapped(); }));
  EXPECT_NE(keyed(*keyed(window, "calendar_slot:2025-03-26_morning"), tile), nullptr);

  // Its menu's settings: 15:00 (wrapping back from 14 past 23 is no use here) in another colour, saved with Enter.
  auto* menu = dynamic_cast<Gtk::MenuButton*>(keyed(window, "calendar_event_menu:" + created.id.toDecimal()));
  ASSERT_NE(menu, nullptr);
  press(*menu);
  ASSERT_TRUE(until([&] { return menu->get_popover() && menu->get_popover()->get_mapped(); }));
  auto* edit = keyed(*menu->get_popover(), "calendar_event_option_edit");
  ASSERT_NE(edit, nullptr);
  {
    // The menu takes the theme's menu style: its fill, 16 above and below its entries, none at the sides.
    Gtk::Widget& first = *dynamic_cast<Gtk::Container&>(*edit->get_parent()).get_children().front();
    core::testing::expectMenuStyle(*menu->get_popover(), first, core::menuStyle(core::ThemeContext()),
                                   "calendar-event");
  }
  press(*edit);
  title = dynamic_cast<Gtk::Entry*>(&waitFor("calendar_card_title"));
  EXPECT_EQ(title->get_text(), "Recovery session");
  hour = dynamic_cast<Gtk::SpinButton*>(find("calendar_card_hour"));
  hour->set_value(15);
  auto* minutes = dynamic_cast<Gtk::SpinButton*>(find("calendar_card_minute"));
  minutes->set_value(0);
  minutes->spin(Gtk::SPIN_STEP_BACKWARD, 1);
  EXPECT_EQ(minutes->get_value_as_int(), 59) << "the minutes wrap around";
  minutes->spin(Gtk::SPIN_STEP_FORWARD, 1);
  EXPECT_EQ(minutes->get_text(), "00");
  press(*find("calendar_card_color:e91e63"));
  title->grab_focus();
  ut::pressKey(window, GDK_KEY_Return);
  if (!until([&] { return localFieldsOf(events().front().startTime).hour == 15; })) {
    // The card's own window takes the key when it holds the focus.
    if (auto* w = dynamic_cast<Gtk::Window*>(title->get_toplevel())) ut::pressKey(*w, GDK_KEY_Return);
  }
  ASSERT_TRUE(until([&] { return !events().empty() && localFieldsOf(events().front().startTime).hour == 15 && !view->openCard(); }));
  EXPECT_EQ(events().front().colorRgb, core::Color(0xFFE91E63));
  ASSERT_TRUE(until([&] {
    auto* afternoon = keyed(window, "calendar_slot:2025-03-26_afternoon");
    return afternoon && keyed(*afternoon, tile) && keyed(*afternoon, tile)->get_mapped();
  })) << "moved into the afternoon slot";

  // A week forward and back.
  press(*keyed(window, "calendar_week_next"));
  ASSERT_TRUE(until([&] { return keyed(window, "calendar_day:2025-04-02") != nullptr && events().empty(); }));
  EXPECT_EQ(localFieldsOf(bloc().state().model.currentDateTime).day, 2);
  press(*keyed(window, "calendar_week_prev"));
  ASSERT_TRUE(until([&] { return events().size() == 1 && keyed(window, tile) && keyed(window, tile)->get_mapped(); }));
  ASSERT_TRUE(until([&] { return view->weekPages() == 1; })) << "the page that slid out is gone";

  // Deleted after the confirmation.
  menu = dynamic_cast<Gtk::MenuButton*>(keyed(window, "calendar_event_menu:" + created.id.toDecimal()));
  press(*menu);
  ASSERT_TRUE(until([&] { return menu->get_popover() && menu->get_popover()->get_mapped(); }));
  press(*keyed(*menu->get_popover(), "calendar_event_option_delete"));
  auto& confirm = waitFor("calendar_delete_confirm");
  EXPECT_TRUE(ut::showsText(*confirm.get_toplevel(), "Are you sure you want to delete the event \"Recovery session\"?"));
  press(confirm);
  ASSERT_TRUE(until([&] { return events().empty() && keyed(window, tile) == nullptr; }));
  EXPECT_EQ(count("calendar__calendar_events", "status = 'DELETED'"), 1);
}

// The card is headed in the small headline size; its hour and colour labels are medium labels in the
// on-surface-variant colour; its description's field is outlined.
TEST_F(CalendarScreen, TheEventCardsHeadingAndLabelsTakeTheirTextStyles) {
  open(at(2025, 3, 26, 12));
  press(waitFor("calendar_slot_add:2025-03-26_morning"));
  press(waitFor("calendar_create_event"));
  waitFor("calendar_card_title");
  auto fontSize = [](Gtk::Widget& w) {
    GtkStyleContext* context = gtk_widget_get_style_context(GTK_WIDGET(w.gobj()));
    GValue value = G_VALUE_INIT;
    gtk_style_context_get_property(context, "font-size", gtk_style_context_get_state(context), &value);
    const double px = g_value_get_double(&value);
    g_value_unset(&value);
    return px;
  };
  auto colour = [](Gtk::Widget& w) {
    GdkRGBA c;
    gtk_style_context_get_color(gtk_widget_get_style_context(GTK_WIDGET(w.gobj())), GTK_STATE_FLAG_NORMAL, &c);
    return static_cast<std::uint32_t>(c.red * 255 + 0.5) << 16 | static_cast<std::uint32_t>(c.green * 255 + 0.5) << 8 |
           static_cast<std::uint32_t>(c.blue * 255 + 0.5);
  };
  struct Case {
    const char* key;
    double size;
    std::optional<std::uint32_t> rgb;
  } cases[] = {{"calendar_card_heading", 24, std::nullopt},
               {"calendar_card_time_label", 12, 0x45464F},
               {"calendar_card_color_label", 12, 0x45464F}};
  for (const auto& c : cases) {
    Gtk::Widget* w = find(c.key);
    ASSERT_NE(w, nullptr) << c.key;
    EXPECT_NEAR(fontSize(*w), c.size, 0.5) << c.key;
    if (c.rgb) EXPECT_EQ(colour(*w), *c.rgb) << c.key << std::hex << " " << colour(*w);
  }
  // The description's field is outlined as the title's is.
  Gtk::Widget* outline = find("calendar_card_description_outline");
  ASSERT_NE(outline, nullptr);
  GtkBorder border{};
  GtkStyleContext* context = gtk_widget_get_style_context(GTK_WIDGET(outline->gobj()));
  gtk_style_context_get_border(context, gtk_style_context_get_state(context), &border);
  EXPECT_EQ(border.top, 1);
  EXPECT_EQ(border.bottom, 1);
}

TEST_F(CalendarScreen, TheWeekIsDrawnWithItsTilesAndPageKeysMoveIt) {
  newEvent("Team talk", at(2025, 3, 24, 9, 5), at(2025, 3, 24, 10, 5), std::nullopt, core::Color(0xFFFF6B00));
  newEvent("Match day", at(2025, 3, 29, 16, 0), at(2025, 3, 29, 18, 0), std::nullopt, core::Color(0xFF7C4DFF));
  newEvent("Video review", at(2025, 3, 29, 20, 0), at(2025, 3, 29, 21, 0), std::nullopt, core::Color(0xFF00BCD4));
  open(at(2025, 3, 26, 12));
  ASSERT_TRUE(until([&] { return ut::showsText(*view, "Match day") && ut::showsText(*view, "09:05"); }));
  EXPECT_TRUE(ut::showsText(*view, "MORNING"));
  EXPECT_TRUE(ut::showsText(*view, "AFTERNOON"));
  ASSERT_TRUE(until([&] { return ut::showsText(*view, "MONDAY"); })) << "the names fit a wide window";
  auto png = (std::filesystem::temp_directory_path() / "veltra-calendar-week.png").string();
  for (int i = 0; i < 10; ++i) ut::drain();
  ASSERT_TRUE(ut::snapshot(window, png));
  // The add buttons are round, the large one of an empty slot and the small one beside a slot's tiles alike.
  for (const char* key : {"calendar_slot_add:2025-03-25_morning", "calendar_slot_add:2025-03-24_morning"}) {
    Gtk::Widget* add = find(key);
    ASSERT_NE(add, nullptr) << key;
    EXPECT_EQ(add->get_allocated_width(), add->get_allocated_height()) << key;
  }
  auto stats = ut::imageStats(png);
  EXPECT_EQ(stats.width, window.get_allocated_width());
  EXPECT_GT(stats.distinctColours, 20);
  // The month's arrows and the tiles' menu buttons are drawn in the outline colour, the week's arrows in the primary
  // one.
  ut::PngPixels pixels(png);
  const auto& scheme = core::mainTheme().colorScheme;
  auto shows = [&](const char* key, core::Color colour) {
    Gtk::Widget* arrow = keyed(window, key);
    int left = 0, top = 0;
    arrow->translate_coordinates(window, 0, 0, left, top);
    for (int y = top; y < top + arrow->get_allocated_height(); ++y)
      for (int x = left; x < left + arrow->get_allocated_width(); ++x)
        if (pixels.at(x, y) == (colour.value & 0xFFFFFFu)) return true;
    return false;
  };
  for (const char* key : {"calendar_period_prev", "calendar_period_next"})
    EXPECT_TRUE(shows(key, scheme.outline)) << key;
  for (const char* key : {"calendar_week_prev", "calendar_week_next"})
    EXPECT_TRUE(shows(key, scheme.primary)) << key;
  for (const auto& e : events()) {
    const std::string menu = "calendar_event_menu:" + e.id.toDecimal();
    EXPECT_TRUE(shows(menu.c_str(), scheme.outline)) << menu;
  }

  view->grab_focus();
  ut::pressKey(window, GDK_KEY_Page_Down);
  ASSERT_TRUE(until([&] { return localFieldsOf(bloc().state().model.currentDateTime).day == 2; }));
  ut::pressKey(window, GDK_KEY_Page_Up);
  ASSERT_TRUE(until([&] { return localFieldsOf(bloc().state().model.currentDateTime).day == 26 && events().size() == 3; }));
}

// In a week too narrow for the names they stay hidden: hiding them must not make them seem to fit, which showed and
// hid them again on every layout pass.
TEST_F(CalendarScreen, WeekdayNamesTooWideForTheNarrowWeekStayHidden) {
  open(at(2025, 3, 26, 12), core::Locale("en", "GB"), 950, 650);
  const std::string key = "calendar_weekday:2025-03-26";
  ASSERT_TRUE(until([&] { return keyed(window, key) != nullptr; }));
  int flips = 0;
  Gtk::Widget* watched = nullptr;
  sigc::connection watch;
  bool lastShown = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < deadline) {
    ut::drain();
    host.loop.runOnce();
    Gtk::Widget* name = keyed(window, key);
    if (name != watched) {
      // A reload builds the week anew: its label is followed from its first state.
      watch.disconnect();
      watched = name;
      lastShown = name && name->get_visible();
      if (name) watch = name->property_visible().signal_changed().connect([&flips] { ++flips; });
    }
    if (watched) lastShown = watched->get_visible();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  watch.disconnect();
  EXPECT_FALSE(lastShown) << "WEDNESDAY does not fit a column of a 950 wide window";
  EXPECT_LE(flips, 1) << "the names were shown and hidden again and again";
}

// The names show as soon as the widest day's number and name fit a column, each measured in its own style (the
// number's heavy weight included): a pixel narrower and every header shows only its number.
TEST_F(CalendarScreen, WeekdayNamesShowExactlyWhenTheWidestDayFits) {
  open(at(2025, 3, 26, 12), core::Locale("en", "GB"), 1600, 900);
  auto* row = keyed(window, "calendar_week:2025-03-24");
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(until([&] { return row->get_allocated_width() > 1; }));
  std::vector<std::string> keys;
  for (int d = 24; d <= 30; ++d) keys.push_back("2025-03-" + std::to_string(d));
  auto textWidth = [&](const std::string& key) {
    auto* label = dynamic_cast<Gtk::Label*>(keyed(window, key));
    int width = 0, height = 0;
    if (label) label->create_pango_layout(label->get_text())->get_pixel_size(width, height);
    return width;
  };
  int needed = 0;
  for (const auto& k : keys) {
    const int number = textWidth("calendar_day_number:" + k);
    ASSERT_GT(number, 0) << k;
    needed = std::max(needed, number + 8 + textWidth("calendar_weekday:" + k) + 24 + 2 * 16);
  }
  auto shown = [&] {
    int count = 0;
    for (const auto& k : keys) count += keyed(window, "calendar_weekday:" + k)->get_visible() ? 1 : 0;
    return count;
  };
  // The row follows the window's width one for one; each row width is reached and held until the names settle.
  const struct {
    int rowWidth;
    int namesShown;
  } cases[] = {{7 * needed + 48, 7}, {7 * needed + 47, 0}, {7 * needed + 48, 7}};
  for (const auto& c : cases) {
    const int windowWidth = window.get_allocated_width() - (row->get_allocated_width() - c.rowWidth);
    window.resize(windowWidth, window.get_allocated_height());
    EXPECT_TRUE(until([&] { return row->get_allocated_width() == c.rowWidth && shown() == c.namesShown; }))
        << "row " << row->get_allocated_width() << " wide for " << c.rowWidth << ", " << shown()
        << " names shown, needed " << needed;
  }
}

// A small window (900 by 600 less the rail and the title) cuts nothing of the week: the page keeps the window's size
// and the week scrolls within it, its last hours and its last day within reach of the scroll bars.
TEST_F(CalendarScreen, TheWeekScrollsInASmallWindow) {
  open(at(2025, 3, 26, 12), core::Locale("en", "GB"), 570, 480);
  auto& week = waitFor("calendar_week_slide");
  ut::drain();
  EXPECT_LE(window.get_allocated_width(), 570) << "the week widened the window";
  EXPECT_LE(window.get_allocated_height(), 480) << "the week heightened the window";
  auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(keyed(window, "calendar_body_scroller"));
  ASSERT_NE(scroller, nullptr);
  ASSERT_TRUE(week.is_ancestor(*scroller));
  auto v = scroller->get_vadjustment();
  auto h = scroller->get_hadjustment();
  int minimumHeight = 0, naturalHeight = 0;
  scroller->get_child()->get_preferred_height(minimumHeight, naturalHeight);
  EXPECT_GE(v->get_upper(), minimumHeight) << "the week's whole height lies within the scroll range";
  EXPECT_TRUE(v->get_upper() > v->get_page_size() || h->get_upper() > h->get_page_size())
      << "the week fits a window this small: no scrolling shown";
}

// The page as wide as the default window leaves it beside the rail, and as a 900 by 600 window leaves it: a day's
// column is narrow, and an event's name of ordinary words wraps between them, never inside one ("revie-w",
// "sessi-on" in the window's larger text, "Trai / nin / g PC" in the small window); a word wider than the tile puts
// the name on one line cut with an ellipsis. Whatever is shown lies inside the tile's name.
class CalendarTileNames : public CalendarScreen {
 protected:
  void expectNamesWrappedBetweenWords(int width, int height) {
    const std::vector<std::string> names{"Video review", "Team session", "Match day", "Training PC",
                                         "Goalkeeping drills"};
    for (std::size_t i = 0; i < names.size(); ++i) {
      newEvent(names[i], at(2025, 3, 24 + static_cast<int>(i), 9), at(2025, 3, 24 + static_cast<int>(i), 10),
               std::nullopt, core::Color(0xFF00BCD4));
    }
    open(at(2025, 3, 26, 12), core::Locale("en", "GB"), width, height);
    ASSERT_TRUE(until([&] { return ut::showsText(*view, "Training PC"); }));
    for (int i = 0; i < 10; ++i) ut::drain();
    std::function<Gtk::Label*(Gtk::Widget&, const std::string&)> labelOf =
        [&](Gtk::Widget& w, const std::string& text) -> Gtk::Label* {
      auto* label = dynamic_cast<Gtk::Label*>(&w);
      if (label && label->get_mapped() && label->get_text() == text) return label;
      if (auto* box = dynamic_cast<Gtk::Container*>(&w))
        for (auto* child : box->get_children())
          if (auto* found = labelOf(*child, text)) return found;
      return nullptr;
    };
    for (const auto& name : names) {
      SCOPED_TRACE(name);
      Gtk::Label* label = nullptr;
      // Once the week has laid its tiles out.
      ASSERT_TRUE(until([&] { return (label = labelOf(window, name)) && label->get_allocated_width() > 1; }));
      const auto layout = label->get_layout();
      std::vector<std::string> lines;
      for (const auto& line : layout->get_lines()) {
        lines.push_back(name.substr(static_cast<std::size_t>(line->get_start_index()),
                                    static_cast<std::size_t>(line->get_length())));
        Pango::Rectangle ink, logical;
        line->get_pixel_extents(ink, logical);
        EXPECT_LE(logical.get_width(), label->get_allocated_width()) << "\"" << lines.back() << "\" is cut";
      }
      int laidWidth = 0, laidHeight = 0;
      layout->get_pixel_size(laidWidth, laidHeight);
      EXPECT_LE(laidHeight, label->get_allocated_height()) << "the name's last line is cut";
      if (layout->is_ellipsized()) {
        EXPECT_EQ(lines.size(), 1u) << "a name cut with an ellipsis stands on one line";
      }
      std::string joined;
      for (std::size_t k = 0; k < lines.size(); ++k) {
        // A line ends at a blank, or the name does.
        if (k + 1 < lines.size()) {
          EXPECT_EQ(lines[k].back(), ' ') << "\"" << lines[k] << "\" breaks a word";
        }
        joined += lines[k];
      }
      EXPECT_EQ(joined, name);
    }
    ut::snapshot(window, (std::filesystem::temp_directory_path() /
                          ("veltra-calendar-narrow-week-" + std::to_string(width) + ".png"))
                             .string());
  }
};

TEST_F(CalendarTileNames, AnEventsNameWrapsBetweenItsWordsInTheNarrowWeekOfTheDefaultWindow) {
  expectNamesWrappedBetweenWords(950, 650);
}

TEST_F(CalendarTileNames, AnEventsNameWrapsBetweenItsWordsOrIsCutWholeInA900By600Window) {
  expectNamesWrappedBetweenWords(570, 480);
}

// The page closed while an event's card is open (the user leaves the module): the card goes with it without a
// critical warning from the toolkit, which came of the card's wrapper unreffing an object already released.
TEST_F(CalendarScreen, ThePageClosedUnderAnOpenCardLogsNoCritical) {
  auto event = newEvent("Team session", at(2025, 3, 25, 9), at(2025, 3, 25, 10), std::nullopt, core::Color(0xFF00BCD4));
  open(at(2025, 3, 26, 12));
  ASSERT_TRUE(until([&] { return events().size() == 1; }));
  auto* menu = dynamic_cast<Gtk::MenuButton*>(&waitFor("calendar_event_menu:" + event.id.toDecimal()));
  ASSERT_NE(menu, nullptr);
  press(*menu);
  ASSERT_TRUE(until([&] { return menu->get_popover() && menu->get_popover()->get_mapped(); }));
  press(*keyed(*menu->get_popover(), "calendar_event_option_edit"));
  waitFor("calendar_card_title");

  int criticals = 0;
  std::vector<std::pair<const char*, guint>> handlers;
  for (const char* domain : {"GLib-GObject", "GLib", "Gtk", "Gdk", "gtkmm", "glibmm"}) {
    handlers.emplace_back(domain, g_log_set_handler(
                                      domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                                      [](const gchar* d, GLogLevelFlags, const gchar* message, gpointer count) {
                                        ++*static_cast<int*>(count);
                                        ADD_FAILURE() << d << ": " << message;
                                      },
                                      &criticals));
  }
  overlay.closePopups();
  overlay.remove();
  page = nullptr;
  view = nullptr;
  for (int i = 0; i < 20; ++i) {
    ut::drain();
    host.loop.runOnce();
  }
  for (auto [domain, id] : handlers) g_log_remove_handler(domain, id);
  EXPECT_EQ(criticals, 0);
}

// At the window's size a user meets (1280 x 720), what opens over an event in the week's last day and last half
// (the tile's menu, then the card that edits the event, and the card of that slot's add button) opens inside the
// window: flipped or shifted, never cut at the window's right or bottom edge.
TEST_F(CalendarScreen, WhatOpensOverTheWeeksLastSlotStaysInsideTheWindow) {
  auto event = newEvent("Late recovery", at(2025, 3, 30, 16), at(2025, 3, 30, 17), std::nullopt, core::Color(0xFF00BCD4));
  open(at(2025, 3, 26, 12), core::Locale("en", "GB"), 1280, 720);
  ASSERT_TRUE(until([&] { return events().size() == 1; }));
  auto& slot = waitFor("calendar_slot:2025-03-30_afternoon");
  const int width = window.get_allocated_width(), height = window.get_allocated_height();
  int slotX = 0, slotY = 0;
  ASSERT_TRUE(slot.translate_coordinates(window, 0, 0, slotX, slotY));
  EXPECT_GT(slotX + slot.get_allocated_width(), width * 3 / 4) << "not the week's last column";
  EXPECT_GT(slotY + slot.get_allocated_height(), height / 2) << "not the week's last row";
  auto inside = [&](Gtk::Widget& shown, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(until([&] { return shown.get_mapped(); }));
    for (int i = 0; i < 10; ++i) ut::drain();
    Gtk::Allocation box = shown.get_allocation();
    int x = 0, y = 0;
    ASSERT_TRUE(shown.translate_coordinates(window, 0, 0, x, y));
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + box.get_width(), width) << "cut at the window's right edge";
    EXPECT_LE(y + box.get_height(), height) << "cut at the window's bottom edge";
  };
  auto* menu = dynamic_cast<Gtk::MenuButton*>(&waitFor("calendar_event_menu:" + event.id.toDecimal()));
  ASSERT_NE(menu, nullptr);
  press(*menu);
  ASSERT_TRUE(until([&] { return menu->get_popover() && menu->get_popover()->get_mapped(); }));
  inside(*menu->get_popover(), "the tile's menu");
  press(*keyed(*menu->get_popover(), "calendar_event_option_edit"));
  waitFor("calendar_card_title");
  ASSERT_NE(view->openCard(), nullptr);
  inside(*view->openCard(), "the card editing the event");
  ut::snapshot(window, (std::filesystem::temp_directory_path() / "veltra-calendar-last-slot-card.png").string());
  if (auto* card = dynamic_cast<Gtk::Popover*>(view->openCard())) card->popdown();
  ASSERT_TRUE(until([&] { return view->openCard() == nullptr; }));
  press(waitFor("calendar_slot_add:2025-03-30_afternoon"));
  press(waitFor("calendar_create_event"));
  waitFor("calendar_card_title");
  ASSERT_NE(view->openCard(), nullptr);
  inside(*view->openCard(), "the card of a new event");
}

TEST_F(CalendarScreen, ARefusedSaveKeepsTheCardWithWhatWasTypedAndSaysSo) {
  // Another user's event, shared with this user for viewing only.
  Tsid theirs = othersEvent(903, Tsid(777001), at(2025, 3, 25, 9), "Their briefing");
  auto coordinate = run([&] { return calendar->getEventCoordinateId(theirs); });
  ASSERT_TRUE(coordinate.has_value());
  persistence::ArtifactPermission p;
  p.id = Tsid(8100);
  p.artifactCoordinateId = *coordinate;
  p.targetType = persistence::PermissionTargetType::user;
  p.targetId = user;
  p.permissions = {persistence::ArtifactPermissionType::view};
  transaction<persistence::PermissionsDao>([p](auto dao) { return dao->createOwnerPermission(p); });
  open(at(2025, 3, 26, 12));
  ASSERT_TRUE(until([&] { return events().size() == 1; }));
  auto* menu = dynamic_cast<Gtk::MenuButton*>(&waitFor("calendar_event_menu:" + theirs.toDecimal()));
  ASSERT_NE(menu, nullptr);
  press(*menu);
  ASSERT_TRUE(until([&] { return menu->get_popover() && menu->get_popover()->get_mapped(); }));
  press(*keyed(*menu->get_popover(), "calendar_event_option_edit"));
  auto* title = dynamic_cast<Gtk::Entry*>(&waitFor("calendar_card_title"));
  ASSERT_NE(title, nullptr);
  title->set_text("My briefing now");
  press(*find("calendar_card_save"));
  ASSERT_TRUE(until([&] {
    auto* error = dynamic_cast<Gtk::Label*>(find("calendar_card_error"));
    return error && error->get_mapped() && error->get_text() == "Unable to complete operation";
  }));
  EXPECT_NE(view->openCard(), nullptr) << "the card stays open";
  EXPECT_EQ(dynamic_cast<Gtk::Entry*>(find("calendar_card_title"))->get_text(), "My briefing now");
  EXPECT_EQ(count("calendar__calendar_events", "id = 903 AND name = 'Their briefing'"), 1);
}

TEST_F(CalendarScreen, AnotherModulesActionRunFromASlotLeavesALinkedEventInIt) {
  systemCalendar();
  Tsid templateCoordinate = documentTemplate(300, "Match report");
  auto linked = run([&] { return calendar->createSystemCalendarToAction("open", core::Color(0xFF7C4DFF), templateCoordinate); });
  ASSERT_TRUE(linked.has_value());
  open(at(2025, 3, 26, 12));
  press(waitFor("calendar_slot_add:2025-03-27_afternoon"));
  auto& action = waitFor("calendar_action:" + linked->id.toDecimal());
  EXPECT_TRUE(ut::showsText(*action.get_toplevel(), "Select"));
  EXPECT_TRUE(ut::showsText(*action.get_toplevel(), "Open Match report"));
  EXPECT_EQ(find("calendar_no_system_calendar"), nullptr);
  press(action);
  ASSERT_TRUE(until([&] { return events().size() == 1 && events().front().action.has_value(); })) << events().size();
  const CalendarEventDto event = events().front();
  EXPECT_EQ(localFieldsOf(event.startTime), (LocalDateTime{2025, 3, 27, 20, 0, 0, 0}));
  EXPECT_EQ(event.colorRgb, core::Color(0xFF7C4DFF));
  ASSERT_EQ(documents->runs.size(), 1u);
  EXPECT_EQ(documents->runs[0].at("time_of_day"), "afternoon");
  std::string tile = "calendar_event:" + event.id.toDecimal();
  ASSERT_TRUE(until([&] {
    auto* slot = keyed(window, "calendar_slot:2025-03-27_afternoon");
    return slot && keyed(*slot, tile) && keyed(*slot, tile)->get_mapped();
  }));
  auto* menu = dynamic_cast<Gtk::MenuButton*>(keyed(window, "calendar_event_menu:" + event.id.toDecimal()));
  ASSERT_NE(menu, nullptr);
  press(*menu);
  ASSERT_TRUE(until([&] { return menu->get_popover() && menu->get_popover()->get_mapped(); }));
  auto* open = keyed(*menu->get_popover(), "calendar_event_option_action");
  ASSERT_NE(open, nullptr) << "the linked document's action comes first in the menu";
  EXPECT_EQ(documents->opened.size(), 1u) << "opening the tile's menu runs nothing";
  press(*open);
  ASSERT_TRUE(until([&] { return documents->opened.size() == 2; })) << documents->opened.size();
  EXPECT_EQ(documents->opened.back(), event.action->metadata.artifactCoordinateId());
  settle(std::chrono::milliseconds(100));
  EXPECT_EQ(documents->opened.size(), 2u);

  // A tap on the tile itself opens the linked document too.
  ASSERT_TRUE(until([&] { return keyed(window, tile) && keyed(window, tile)->get_mapped(); }));
  pressKeyed(tile, 20, 10);
  ASSERT_TRUE(until([&] { return documents->opened.size() == 3; })) << documents->opened.size();
}

TEST_F(CalendarScreen, ManyActionsScrollInsideTheEventsDialog) {
  systemCalendar();
  std::optional<SystemCalendarToActionDto> last;
  for (int i = 0; i < 30; ++i) {
    Tsid coordinate = documentTemplate(400 + i, "Report " + std::to_string(i));
    last = run([&] { return calendar->createSystemCalendarToAction("open", core::Color(0xFF7C4DFF), coordinate); });
    ASSERT_TRUE(last.has_value());
  }
  open(at(2025, 3, 26, 12), core::Locale("en", "GB"), 1280, 720);
  press(waitFor("calendar_slot_add:2025-03-27_afternoon"));
  auto& action = waitFor("calendar_action:" + last->id.toDecimal());
  settle(std::chrono::milliseconds(100));
  Gtk::Widget* dialog = action.get_toplevel();
  EXPECT_LE(dialog->get_allocated_height(), 720) << "the dialog stays inside the window";
  EXPECT_TRUE(ut::showsText(*dialog, "Select"));
  EXPECT_TRUE(ut::showsText(*dialog, "Create event"));
  EXPECT_TRUE(ut::snapshot(*dialog, (std::filesystem::temp_directory_path() / "veltra-calendar-actions.png").string()));
}

// The destination chooser a template's setup shows for the calendar: once loaded its colours are on the screen, the
// chosen one pressed, whether the template is being made (a pending colour) or already linked to the calendar.
TEST_F(CalendarScreen, TheDestinationChooserShowsItsColoursOnceLoaded) {
  systemCalendar();
  const Tsid templateCoordinate = documentTemplate(300, "Match report");
  for (const auto& parameters : {core::ArtifactSelectionParameters::manual(),
                                 core::ArtifactSelectionParameters::automatic(templateCoordinate, "open")}) {
    SCOPED_TRACE(parameters.isManual() ? "manual" : "automatic");
    if (page) overlay.remove();
    auto* chooser = Gtk::manage(buildDestinationCalendarSelectionWidget(calendar, parameters, storage));
    show(chooser);
    // The colour buttons on the screen, and how many of them are pressed.
    std::size_t mapped = 0;
    int pressed = 0;
    std::function<void(Gtk::Widget&)> count = [&](Gtk::Widget& w) {
      if (auto* circle = dynamic_cast<Gtk::ToggleButton*>(&w)) {
        if (circle->get_name().rfind("calendar_destination_color:", 0) == 0 && circle->get_mapped()) {
          ++mapped;
          pressed += circle->get_active() ? 1 : 0;
        }
      }
      if (auto* container = dynamic_cast<Gtk::Container*>(&w)) {
        for (auto* child : container->get_children()) count(*child);
      }
    };
    const bool shown = until([&] {
      mapped = 0;
      pressed = 0;
      count(*chooser);
      return mapped == calendarPalette().size();
    });
    EXPECT_TRUE(shown) << "every colour of the palette is on the screen";
    EXPECT_EQ(pressed, 1);
  }
}

// The chooser of a template's calendar colour, as the template's setup shows it: a template not yet placed is placed
// with the default colour, whose circle shows chosen among the palette's; another circle pressed moves it there.
TEST_F(CalendarScreen, TheDestinationChooserShowsThePaletteAndStoresTheColourPressed) {
  systemCalendar();
  const Tsid templateCoordinate = documentTemplate(300, "Match report");
  show(buildDestinationCalendarSelectionWidget(
      calendar, ArtifactSelectionParameters::automatic(templateCoordinate, "open"), storage));
  auto hex = [](core::Color c) {
    char text[7];
    std::snprintf(text, sizeof text, "%06x", static_cast<unsigned>(c.value & 0xFFFFFFu));
    return std::string(text);
  };
  const auto& palette = calendarPalette();
  ASSERT_GE(palette.size(), 2u);
  for (core::Color c : palette) waitFor("calendar_destination_color:" + hex(c));
  auto* chosen = dynamic_cast<Gtk::ToggleButton*>(find("calendar_destination_color:" + hex(core::Color(kDefaultCalendarColor))));
  ASSERT_NE(chosen, nullptr);
  EXPECT_TRUE(chosen->get_active());
  // Only the chosen colour shows its check.
  auto checked = [&](core::Color c) {
    auto* circle = dynamic_cast<Gtk::Bin*>(find("calendar_destination_color:" + hex(c)));
    return circle && circle->get_child() && circle->get_child()->get_visible();
  };
  for (core::Color c : palette) EXPECT_EQ(checked(c), c.value == kDefaultCalendarColor) << hex(c);
  // Round: each as wide as it is high.
  ASSERT_TRUE(until([&] { return chosen->get_allocated_height() > 1; }));
  for (core::Color c : palette) {
    auto* circle = find("calendar_destination_color:" + hex(c));
    EXPECT_EQ(circle->get_allocated_width(), circle->get_allocated_height()) << hex(c);
  }
  auto stored = [&] {
    auto actions = run([&] { return calendar->getCalendarActionsByArtifactAndIdentifier(templateCoordinate, "open"); });
    return actions.size() == 1 ? std::optional<core::Color>(actions.front().color) : std::nullopt;
  };
  EXPECT_EQ(stored(), std::optional<core::Color>(core::Color(kDefaultCalendarColor)));
  const core::Color other = palette.front().value == kDefaultCalendarColor ? palette.back() : palette.front();
  press(waitFor("calendar_destination_color:" + hex(other)));
  ASSERT_TRUE(until([&] { return stored() == std::optional<core::Color>(other); }));
  ASSERT_TRUE(until([&] { return checked(other) && !checked(core::Color(kDefaultCalendarColor)); }));
  const auto path = (std::filesystem::temp_directory_path() / "veltra-calendar-destination-chooser.png").string();
  EXPECT_TRUE(ut::snapshot(window, path));
  // The circles sit on a rounded panel: its colour shows in the padding beside the first circle, not past its
  // rounded corner.
  auto* panel = find("calendar_destination_colors");
  ASSERT_NE(panel, nullptr);
  const auto panelPath = (std::filesystem::temp_directory_path() / "veltra-calendar-destination-panel.png").string();
  ASSERT_TRUE(ut::snapshot(*panel, panelPath));
  ut::PngPixels pixels(panelPath);
  ASSERT_TRUE(pixels.ok());
  const int middle = panel->get_allocated_height() / 2;
  EXPECT_EQ(pixels.at(4, middle), 0xededf3u);
  EXPECT_NE(pixels.at(0, 0), 0xededf3u) << "a rounded corner";
}

}  // namespace
}  // namespace veltra::calendar
