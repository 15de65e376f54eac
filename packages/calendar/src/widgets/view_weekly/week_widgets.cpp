#include <atkmm/object.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "veltra/core/shared/theme/app_theme.h"

#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/platform/intl/intl.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "weekly_widgets.h"

namespace veltra::calendar::detail {

using platform::ui::connectHandler;

namespace {

constexpr std::uint32_t kAddSymbol = 0xE145;
constexpr std::uint32_t kEditSettingsSymbol = 0xF097;
constexpr std::uint32_t kDeleteSymbol = 0xE92E;
constexpr std::uint32_t kMoreVertSymbol = 0xE5D4;
constexpr int kColumnGap = 8;

// An event's name in its tile: wrapped between its words, at most three lines, while every word fits the tile's
// width; a word wider than that would be broken inside it, so then the name stands on one line cut with an ellipsis.
class TileName : public Gtk::Label {
 public:
  explicit TileName(const std::string& text) : Gtk::Label(text) {
    set_xalign(0);
    set_line_wrap(true);
    set_line_wrap_mode(Pango::WRAP_WORD);
    set_ellipsize(Pango::ELLIPSIZE_END);
    set_max_width_chars(1);
    set_lines(kLines);
  }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Label::get_preferred_width_vfunc(minimum, natural);
    // As narrow as an ellipsis: the name then stands on one line.
    minimum = std::min(minimum, measured(false, "\u2026", -1));
  }
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override {
    minimum = natural = measured(wordsFit(width), get_text(), width);
  }
  void on_size_allocate(Gtk::Allocation& allocation) override {
    const int lines = wordsFit(allocation.get_width()) ? kLines : -1;
    if (get_lines() != lines) set_lines(lines);
    Gtk::Label::on_size_allocate(allocation);
  }
  void on_style_updated() override {
    longestWord_.reset();
    Gtk::Label::on_style_updated();
  }

 private:
  static constexpr int kLines = 3;

  // The height (or, for no width, the width) of the text laid out as the label lays it out.
  int measured(bool wrapped, const Glib::ustring& text, int width) const {
    auto layout = const_cast<TileName*>(this)->create_pango_layout(text);
    layout->set_ellipsize(Pango::ELLIPSIZE_END);
    if (width >= 0) {
      layout->set_width(width * PANGO_SCALE);
      layout->set_wrap(Pango::WRAP_WORD);
      layout->set_height(wrapped ? -kLines : -1);
    }
    int w = 0, h = 0;
    layout->get_pixel_size(w, h);
    return width >= 0 ? h : w;
  }
  bool wordsFit(int width) const {
    if (!longestWord_) {
      int widest = 0;
      const std::string text = get_text();
      std::size_t from = 0;
      while (from < text.size()) {
        const auto to = std::min(text.find(' ', from), text.size());
        if (to > from) widest = std::max(widest, measured(false, text.substr(from, to - from), -1));
        from = to + 1;
      }
      longestWord_ = widest;
    }
    return *longestWord_ <= width;
  }

  mutable std::optional<int> longestWord_;
};

const char* kStyles = R"css(
.calendar-day-header { background-color: #e3e3e9; border-radius: 16px 16px 0 0; padding: 12px 16px; }
.calendar-day-header.today { background-color: #3f5aa9; }
.calendar-day-header label { color: #14215c; }
.calendar-day-header.today label { color: #ffffff; }
.calendar-day-number { font-weight: 900; font-size: 16px; }
.calendar-weekday { font-size: 12px; }
.calendar-slot { background-color: #f7f7fb; border-radius: 12px; }
.calendar-slot.morning { border-radius: 0 0 16px 16px; }
.calendar-slot-name { font-size: 11px; font-weight: 500; color: #767680; }
.calendar-add { background-color: #3f5aa9; background-image: none; color: #ffffff; border-radius: 999px;
                min-width: 48px; min-height: 48px; padding: 0; border: none; }
.calendar-add.compact { min-width: 24px; min-height: 24px; padding: 0; }
.calendar-add label { color: #ffffff; }
.calendar-tile { background-color: #ededf3; border-radius: 8px; padding: 4px 4px 4px 12px; }
.calendar-tile-name { font-weight: 500; }
.calendar-tile-time { font-size: 12px; color: #767680; }
.calendar-tile-menu { padding: 0; min-width: 18px; min-height: 18px; border: none; }
.calendar-menu-option { padding: 0 12px; min-height: 56px; }
.calendar-card { background-color: #ffffff; border-radius: 24px; padding: 24px; }
.calendar-card-title { font-size: 24px; font-weight: 400; }
.calendar-description { border: 1px solid #767680; border-radius: 4px; padding: 8px; background-color: #ffffff; }
.calendar-card-label { font-size: 12px; font-weight: 500; letter-spacing: 0.5px; color: #45464f; }
.calendar-time spinbutton { font-size: 16px; background-color: #f4f3fa; border-radius: 8px; }
.calendar-time-colon { font-size: 22px; }
.calendar-note { font-size: 12px; color: #45464f; }
.calendar-error { color: #ba1a1a; }
.calendar-color { min-width: 25px; min-height: 25px; padding: 0; border-radius: 999px; background-image: none; }
.calendar-color:checked { border: 3px solid #1a1b21; }
.calendar-color-panel { background-color: #ededf3; border-radius: 12px; padding: 12px; }
.calendar-month-title { font-weight: 700; font-size: 16px; }
.calendar-year-title { font-weight: 600; font-size: 16px; color: #767680; }
.calendar-title { font-size: 22px; font-weight: 600; }
)css";


Gtk::Widget* buildEventTile(const ViewContext& context, const CalendarEventDto& event) {
  auto* tile = Gtk::make_managed<Gtk::EventBox>();
  tile->set_name("calendar_event:" + event.id.toDecimal());
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  row->get_style_context()->add_class("calendar-tile");
  styleWidget(*row, "box { border-left: 8px solid " + detail::cssColor(event.colorRgb) + "; }");
  tile->add(*row);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  column->set_hexpand(true);
  auto* titleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
  if (event.action) {
    auto* icon = Gtk::make_managed<core::IconLabel>(event.action->metadata.icon(), 16);
    icon->set_margin_top(2);
    icon->set_margin_bottom(2);
    icon->set_margin_start(2);
    icon->set_margin_end(2);
    titleRow->pack_start(*icon, false, false);
  }
  auto* name = Gtk::make_managed<TileName>(event.name);
  name->get_style_context()->add_class("calendar-tile-name");
  // The large label style (14 px), not the window's larger default text.
  name->get_style_context()->add_class("label-large");
  name->set_hexpand(true);
  titleRow->pack_start(*name, true, true);
  column->pack_start(*titleRow, false, false);
  auto* time = Gtk::make_managed<Gtk::Label>(toHourMinuteString(event.startTime));
  time->get_style_context()->add_class("calendar-tile-time");
  time->set_xalign(0);
  column->pack_start(*time, false, false);
  row->pack_start(*column, true, true);

  // The menu: the linked artifact's primary action, then the calendar's own two entries.
  auto* menuButton = Gtk::make_managed<Gtk::MenuButton>();
  menuButton->set_name("calendar_event_menu:" + event.id.toDecimal());
  menuButton->set_relief(Gtk::RELIEF_NONE);
  menuButton->set_valign(Gtk::ALIGN_START);
  // A compact icon button without inset: the name keeps the tile's width.
  menuButton->get_style_context()->add_class("calendar-tile-menu");
  menuButton->add(*Gtk::make_managed<core::IconLabel>(kMoreVertSymbol, 18, core::mainTheme().colorScheme.outline));
  auto* popover = Gtk::make_managed<Gtk::Popover>(*menuButton);
  popover->get_style_context()->add_class("menu");
  auto* options = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto option = [&](const std::string& key, std::optional<core::IconData> icon, const std::string& label) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_name(key);
    button->set_relief(Gtk::RELIEF_NONE);
    auto* face = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    face->get_style_context()->add_class("calendar-menu-option");
    if (icon) face->pack_start(*Gtk::make_managed<core::IconLabel>(*icon, 20), false, false);
    auto* text = Gtk::make_managed<Gtk::Label>(label);
    text->set_xalign(0);
    face->pack_start(*text, true, true);
    button->add(*face);
    options->pack_start(*button, false, false);
    return button;
  };
  if (event.action) {
    auto action = event.action->action;
    auto* run = option("calendar_event_option_action", action.icon, action.getName(context.locale));
    std::string eventName = event.name;
    Tsid eventCoordinate = event.artifactCoordinateId;
    auto bloc = context.bloc;
    connectHandler(run->signal_clicked(), [action, eventName, eventCoordinate, bloc, popover, menuButton] {
      popover->popdown();
      if (!action.callback) return;
      auto done = [bloc](const platform::async::Future<void>& finished) {
        if (auto error = finished.errorPtr()) {
          try {
            std::rethrow_exception(error);
          } catch (const core::ActionException& e) {
            core::FloatingSnackBar::showWithTypeGlobal(e.message);
            return;
          } catch (...) {
            throw;
          }
        }
        if (!bloc->isClosed()) bloc->add<RefreshEvents>();
      };
      action.callback(action.artifactCoordinateId.value_or(Tsid(0)), eventName, menuButton, eventCoordinate,
                      std::nullopt)
          .onComplete(done);
    });
  }
  auto* edit = option("calendar_event_option_edit", core::outlinedIcon(kEditSettingsSymbol),
                      context.texts->viewOrEditSettings());
  auto* remove = option("calendar_event_option_delete", core::outlinedIcon(kDeleteSymbol),
                        context.texts->removeFromCalendar());
  options->show_all();
  popover->add(*options);
  menuButton->set_popover(*popover);
  Tsid id = event.id;
  std::string eventName = event.name;
  connectHandler(edit->signal_clicked(), [context, id, popover, menuButton] {
    popover->popdown();
    auto state = context.bloc->state();
    if (!state.isLoaded()) return;
    const auto* shown = state.model.event(id);
    // Gone meanwhile (a refresh): nothing to edit.
    if (!shown) return;
    openEventCard(context, *menuButton, shown->startTime, timesOfTheDayFromDateTime(shown->startTime), *shown);
  });
  // The menu closes before the confirmation opens: a popover left open would keep the grab from the dialog.
  connectHandler(remove->signal_clicked(), [context, id, eventName, popover, menuButton] {
    popover->popdown();
    showDeleteEventDialog(context, *menuButton, id, eventName);
  });
  row->pack_start(*menuButton, false, false);

  // A tile with a linked artifact opens it.
  if (event.action) {
    auto action = event.action->action;
    std::string name2 = event.name;
    connectHandler(tile->signal_button_release_event(), [action, name2, tile, menuButton](GdkEventButton* e) {
      if (e->button != 1 || !action.callback) return false;
      // A release on the menu button is the menu's, not a tap on the tile.
      GtkWidget* under = gtk_get_event_widget(reinterpret_cast<GdkEvent*>(e));
      GtkWidget* menu = GTK_WIDGET(menuButton->gobj());
      if (under && (under == menu || gtk_widget_is_ancestor(under, menu))) return false;
      action.callback(action.artifactCoordinateId.value_or(Tsid(0)), name2, tile, std::nullopt, std::nullopt).ignore();
      return true;
    });
  }
  return tile;
}

Gtk::Widget* buildSlot(const ViewContext& context, DateTime day, TimesOfTheDay half,
                       const std::vector<CalendarEventDto>& events) {
  auto* slot = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  slot->set_name(std::string("calendar_slot:") + dayKey(day) + "_" + nameOf(half));
  slot->get_style_context()->add_class("calendar-slot");
  if (half == TimesOfTheDay::morning) slot->get_style_context()->add_class("morning");
  slot->set_vexpand(true);
  bool compact = !events.empty();
  auto* add = Gtk::make_managed<Gtk::Button>();
  add->set_name(std::string("calendar_slot_add:") + dayKey(day) + "_" + nameOf(half));
  add->get_style_context()->add_class("calendar-add");
  if (compact) add->get_style_context()->add_class("compact");
  add->add(*Gtk::make_managed<core::IconLabel>(kAddSymbol, compact ? 16 : 32, core::Color(0xFFFFFFFF)));
  // Named for assistive tools, with no tooltip: one would stay over the form that the button opens.
  if (auto accessible = add->get_accessible()) accessible->set_name(context.texts->createEvent());
  connectHandler(add->signal_clicked(),
                 [context, add, day, half] { showSelectEventTypeDialog(context, *add, day, half); });
  if (compact) {
    add->set_halign(Gtk::ALIGN_END);
    add->set_margin_top(8);
    add->set_margin_end(8);
    slot->pack_start(*add, false, false);
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    list->set_margin_start(8);
    list->set_margin_end(8);
    list->set_margin_bottom(8);
    for (const auto& e : events) list->pack_start(*buildEventTile(context, e), false, false);
    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroll->add(*list);
    scroll->set_vexpand(true);
    slot->pack_start(*scroll, true, true);
  } else {
    add->set_halign(Gtk::ALIGN_CENTER);
    add->set_valign(Gtk::ALIGN_CENTER);
    slot->pack_start(*add, true, false);
  }
  auto* name = Gtk::make_managed<Gtk::Label>(
      upper(half == TimesOfTheDay::morning ? context.texts->morning() : context.texts->afternoon(), context.locale));
  name->get_style_context()->add_class("calendar-slot-name");
  name->set_halign(Gtk::ALIGN_END);
  name->set_margin_end(12);
  name->set_margin_bottom(12);
  slot->pack_end(*name, false, false);
  return slot;
}

}  // namespace

std::string upper(const std::string& text, const core::Locale& locale) {
  // ICU would upper-case any script; the calendar's names are Latin, where this keeps accents.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(std::toupper(c));
    } else if (c == 0xC3 && i + 1 < text.size()) {
      unsigned char n = static_cast<unsigned char>(text[i + 1]);
      // Latin-1 small letters à..þ (except ÷) are capitals minus 0x20.
      if (n >= 0xA0 && n <= 0xBE && n != 0xB7) n = static_cast<unsigned char>(n - 0x20);
      out += static_cast<char>(c);
      out += static_cast<char>(n);
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  (void)locale;
  return out;
}

std::string dayKey(DateTime day) {
  auto f = localFieldsOf(day);
  char text[16];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(f.year), f.month, f.day);
  return text;
}

std::string cssColor(core::Color c) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red(), c.green(), c.blue());
  return text;
}

void styleWidget(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

void installCalendarStyles() {
  static GdkScreen* installedOn = nullptr;
  GdkScreen* screen = gdk_screen_get_default();
  if (!screen || installedOn == screen) return;
  installedOn = screen;
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(kStyles);
  Gtk::StyleContext::add_provider_for_screen(Glib::wrap(screen, true), provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void showError(Gtk::Widget& context, const std::string& message) {
  try {
    core::FloatingSnackBar::showWithType(context, message, core::SnackBarType::error);
  } catch (const std::logic_error&) {
    core::FloatingSnackBar::showWithTypeGlobal(message);
  }
}

Gtk::Widget* buildDayColumn(const ViewContext& context, DateTime day, const std::vector<CalendarEventDto>& events,
                            bool showWeekdayName) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->set_name("calendar_day:" + dayKey(day));
  column->set_hexpand(true);
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  header->get_style_context()->add_class("calendar-day-header");
  if (isToday(day)) header->get_style_context()->add_class("today");
  auto f = localFieldsOf(day);
  auto* number = Gtk::make_managed<Gtk::Label>(std::to_string(f.day));
  number->set_name("calendar_day_number:" + dayKey(day));
  number->get_style_context()->add_class("calendar-day-number");
  header->pack_start(*number, false, false);
  int weekday = isoWeekday(Date(f.year, f.month, f.day));
  auto* name = Gtk::make_managed<Gtk::Label>(upper(localizedSingleWordWeekDayName(weekday, context.locale), context.locale));
  name->set_name("calendar_weekday:" + dayKey(day));
  name->get_style_context()->add_class("calendar-weekday");
  name->set_no_show_all(!showWeekdayName);
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  header->pack_start(*name, false, false);
  column->pack_start(*header, false, false);
  std::vector<CalendarEventDto> morning, afternoon;
  for (const auto& e : events) {
    (timesOfTheDayFromDateTime(e.startTime) == TimesOfTheDay::morning ? morning : afternoon).push_back(e);
  }
  auto byStart = [](const CalendarEventDto& a, const CalendarEventDto& b) { return a.startTime < b.startTime; };
  std::stable_sort(morning.begin(), morning.end(), byStart);
  std::stable_sort(afternoon.begin(), afternoon.end(), byStart);
  auto* slots = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  slots->set_homogeneous(true);
  slots->pack_start(*buildSlot(context, day, TimesOfTheDay::morning, morning), true, true);
  slots->pack_start(*buildSlot(context, day, TimesOfTheDay::afternoon, afternoon), true, true);
  column->pack_start(*slots, true, true);
  return column;
}

Gtk::Widget* buildWeek(const ViewContext& context, DateTime current, const std::vector<CalendarEventDto>& events) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kColumnGap);
  row->set_name("calendar_week:" + dayKey(weekDays(current).front()));
  row->set_homogeneous(true);
  auto days = weekDays(current);
  std::vector<Gtk::Widget*> names, numbers;
  for (const auto& day : days) {
    std::vector<CalendarEventDto> ofDay;
    for (const auto& e : events) {
      if (isSameDay(e.startTime, day)) ofDay.push_back(e);
    }
    auto* column = buildDayColumn(context, day, ofDay, true);
    row->pack_start(*column, true, true);
    names.push_back(core::findByKey(*column, "calendar_weekday:" + dayKey(day)));
    numbers.push_back(core::findByKey(*column, "calendar_day_number:" + dayKey(day)));
  }
  // The names show in all headers when the widest fits a column, in none otherwise.
  connectHandler(row->signal_size_allocate(), [row, names, numbers](Gtk::Allocation& a) {
    int available = (a.get_width() - kColumnGap * 6) / 7;
    // Measured from the texts in their own styles: a hidden label asks for no width, which would show the names
    // again on every pass.
    auto textWidth = [](Gtk::Widget* w) {
      auto* label = dynamic_cast<Gtk::Label*>(w);
      int width = 0, height = 0;
      if (label) label->create_pango_layout(label->get_text())->get_pixel_size(width, height);
      return width;
    };
    int needed = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (!names[i]) continue;
      needed = std::max(needed, textWidth(numbers[i]) + 8 + textWidth(names[i]) + 24 + 2 * 16);
    }
    bool show = needed <= available;
    for (auto* n : names) {
      if (!n || n->get_visible() == show) continue;
      Glib::signal_idle().connect_once(sigc::bind(sigc::mem_fun(*n, &Gtk::Widget::set_visible), show));
    }
    (void)row;
  });
  return row;
}

}  // namespace veltra::calendar::detail
