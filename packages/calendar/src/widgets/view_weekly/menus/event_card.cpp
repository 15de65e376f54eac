#include <gdk/gdkkeysyms.h>
#include <gtkmm/adjustment.h>

#include <cstdio>

#include "../weekly_widgets.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::calendar::detail {

using platform::ui::connectHandler;

namespace {

constexpr std::uint32_t kCardCloseSymbol = 0xE5CD;

// Shows the value with two digits and takes only whole numbers in range; anything else keeps the last value.
void twoDigits(Gtk::SpinButton& spin) {
  spin.set_numeric(true);
  spin.set_wrap(true);
  spin.set_digits(0);
  spin.set_width_chars(2);
  spin.set_update_policy(Gtk::UPDATE_IF_VALID);
  spin.signal_output().connect(
      [&spin] {
        char text[8];
        std::snprintf(text, sizeof text, "%02d", spin.get_value_as_int());
        spin.set_text(text);
        return true;
      },
      false);
}

}  // namespace

TimePicker::TimePicker(TimeOfDay initial) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0) {
  hour_.set_adjustment(Gtk::Adjustment::create(initial.hour, 0, 23, 1, 1, 0));
  minute_.set_adjustment(Gtk::Adjustment::create(initial.minute, 0, 59, 1, 5, 0));
  hour_.set_name("calendar_card_hour");
  minute_.set_name("calendar_card_minute");
  twoDigits(hour_);
  twoDigits(minute_);
  get_style_context()->add_class("calendar-time");
  colon_.get_style_context()->add_class("calendar-time-colon");
  colon_.set_size_request(8, -1);
  pack_start(hour_, false, false);
  pack_start(colon_, false, false, 4);
  pack_start(minute_, false, false);
}

TimeOfDay TimePicker::value() const { return TimeOfDay{hour_.get_value_as_int(), minute_.get_value_as_int()}; }

void TimePicker::setValue(TimeOfDay time) {
  hour_.set_value(time.hour);
  minute_.set_value(time.minute);
}

EventCard::EventCard(ViewContext context, DateTime day, TimesOfTheDay half, std::optional<CalendarEventDto> event,
                     std::function<void()> close)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      context_(std::move(context)),
      day_(day),
      event_(std::move(event)),
      close_(std::move(close)),
      time_(event_ ? TimeOfDay{localFieldsOf(event_->startTime).hour, localFieldsOf(event_->startTime).minute}
                   : defaultStartOf(half)) {
  set_name("calendar_event_card");
  get_style_context()->add_class("calendar-card");
  set_size_request(450, 450);
  const auto& texts = *context_.texts;

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  auto* heading = Gtk::make_managed<Gtk::Label>(texts.event());
  heading->set_name("calendar_card_heading");
  heading->get_style_context()->add_class("calendar-card-title");
  heading->set_xalign(0);
  header->pack_start(*heading, true, true);
  auto* closeButton = Gtk::make_managed<Gtk::Button>();
  closeButton->set_name("calendar_card_close");
  closeButton->set_relief(Gtk::RELIEF_NONE);
  closeButton->add(*Gtk::make_managed<core::IconLabel>(kCardCloseSymbol, 20));
  connectHandler(closeButton->signal_clicked(), [this] { close_(); });
  header->pack_end(*closeButton, false, false);
  pack_start(*header, false, false);

  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  body->set_margin_top(24);
  body->set_margin_bottom(24);
  auto* titleLabel = Gtk::make_managed<Gtk::Label>(texts.title() + "*");
  titleLabel->set_xalign(0);
  body->pack_start(*titleLabel, false, false, 2);
  title_.set_name("calendar_card_title");
  title_.set_max_length(static_cast<int>(kMaxTitleLength));
  title_.set_activates_default(false);
  if (event_) title_.set_text(event_->name);
  connectHandler(title_.signal_changed(), [this] { refresh(); });
  connectHandler(title_.signal_activate(), [this] { save(); });
  body->pack_start(title_, false, false);

  auto* descriptionLabel = Gtk::make_managed<Gtk::Label>(texts.descriptionLabel());
  descriptionLabel->set_xalign(0);
  descriptionLabel->set_margin_top(16);
  body->pack_start(*descriptionLabel, false, false, 2);
  description_.set_name("calendar_card_description");
  description_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  description_.set_size_request(-1, 60);
  description_.set_accepts_tab(false);
  if (event_ && event_->description) description_.get_buffer()->set_text(*event_->description);
  // Outlined like the title's field, so that it reads as a place to type.
  auto* outline = Gtk::make_managed<Gtk::Box>();
  outline->set_name("calendar_card_description_outline");
  outline->get_style_context()->add_class("calendar-description");
  outline->pack_start(description_, true, true);
  body->pack_start(*outline, false, false);

  auto* timeLabel = Gtk::make_managed<Gtk::Label>(texts.hourAndMinutes());
  timeLabel->set_name("calendar_card_time_label");
  timeLabel->get_style_context()->add_class("calendar-card-label");
  timeLabel->set_xalign(0);
  timeLabel->set_margin_top(16);
  body->pack_start(*timeLabel, false, false);
  time_.set_margin_top(8);
  connectHandler(time_.hour().signal_activate(), [this] { save(); });
  connectHandler(time_.minute().signal_activate(), [this] { save(); });
  body->pack_start(time_, false, false);

  auto* colorLabel = Gtk::make_managed<Gtk::Label>(texts.color() + "*");
  colorLabel->set_name("calendar_card_color_label");
  colorLabel->get_style_context()->add_class("calendar-card-label");
  colorLabel->set_xalign(0);
  colorLabel->set_margin_top(16);
  body->pack_start(*colorLabel, false, false);
  auto* circles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  circles->set_margin_top(8);
  if (event_) color_ = event_->colorRgb;
  for (core::Color c : calendarPalette()) {
    auto* circle = Gtk::make_managed<Gtk::ToggleButton>();
    circle->set_name("calendar_card_color:" + detail::cssColor(c).substr(1));
    circle->get_style_context()->add_class("calendar-color");
    styleWidget(*circle, "button { background-color: " + detail::cssColor(c) + "; }");
    connectHandler(circle->signal_toggled(), [this, c, circle] {
      if (updatingCircles_) return;
      if (circle->get_active()) color_ = c;
      refresh();
    });
    circles->pack_start(*circle, false, false);
    circles_.emplace_back(c, circle);
  }
  body->pack_start(*circles, false, false);
  auto* note = Gtk::make_managed<Gtk::Label>("* " + texts.mandatoryFields());
  note->get_style_context()->add_class("calendar-note");
  note->set_xalign(0);
  note->set_margin_top(4);
  body->pack_start(*note, false, false);
  error_.set_name("calendar_card_error");
  error_.get_style_context()->add_class("calendar-error");
  error_.set_xalign(0);
  error_.set_line_wrap(true);
  error_.set_no_show_all(true);
  body->pack_start(error_, false, false, 4);
  pack_start(*body, false, false);

  auto* save = Gtk::make_managed<Gtk::Button>(texts.save());
  save->set_name("calendar_card_save");
  save->get_style_context()->add_class("suggested-action");
  save->set_halign(Gtk::ALIGN_END);
  connectHandler(save->signal_clicked(), [this] { this->save(); });
  saveButton_ = save;
  pack_end(*save, false, false);

  // Escape closes the card, Enter in a field saves it.
  connectHandler(signal_key_press_event(),
      [this](GdkEventKey* e) {
        if (e->keyval == GDK_KEY_Escape) {
          close_();
          return true;
        }
        return false;
      },
      false);
  refresh();
}

EventCard::~EventCard() { *alive_ = false; }

bool EventCard::saveEnabled() const { return !trimmed(title_.get_text()).empty() && color_.has_value(); }

void EventCard::refresh() {
  updatingCircles_ = true;
  for (auto& [c, circle] : circles_) circle->set_active(color_ && *color_ == c);
  updatingCircles_ = false;
  if (saveButton_) saveButton_->set_sensitive(saveEnabled());
}

void EventCard::save() {
  if (!saveEnabled()) {
    if (trimmed(title_.get_text()).empty()) {
      error_.set_text(context_.texts->mandatoryField());
      error_.show();
    }
    return;
  }
  std::string title = trimmed(title_.get_text());
  std::string description = trimmed(description_.get_buffer()->get_text());
  set_sensitive(false);
  error_.hide();
  std::weak_ptr<bool> alive = alive_;
  auto onDone = [this, alive](bool stored) {
    auto living = alive.lock();
    if (!living || !*living) return;
    if (stored) {
      close_();
      return;
    }
    // What was typed stays for another try.
    set_sensitive(true);
    error_.set_text(context_.texts->genericError());
    error_.show();
  };
  if (event_) {
    // An emptied description is stored as empty, so that it is really cleared.
    std::optional<std::string> kept = description;
    // The event as the card showed it: a change made elsewhere since then is not written over unseen.
    context_.bloc->add<UpdateCalendarEvent>(event_->id, title, *color_, event_->startTime, time_.value(), kept, onDone,
                                            EventFields::of(*event_));
  } else {
    std::optional<std::string> given;
    if (!description.empty()) given = description;
    context_.bloc->add<CreateCalendarEvent>(title, *color_, day_, time_.value(), given, onDone);
  }
}

namespace {
// Goes when closed, or with its anchor when that goes first (the idle call is then dropped with it).
class CardPopover : public Gtk::Popover {
 public:
  explicit CardPopover(Gtk::Widget& anchor) : Gtk::Popover(anchor) {}
  // Through the toolkit, which ends the managed wrapper with it: a C++ delete unreffed an object the toolkit had
  // already released when the page went with the card open.
  void dispose() { gtk_widget_destroy(GTK_WIDGET(gobj())); }
};
}  // namespace

Gtk::Popover* openEventCard(ViewContext context, Gtk::Widget& anchor, DateTime day, TimesOfTheDay half,
                            std::optional<CalendarEventDto> event) {
  auto* popover = Gtk::make_managed<CardPopover>(anchor);
  popover->set_name("calendar_card_popover");
  popover->set_position(Gtk::POS_BOTTOM);
  popover->set_modal(true);
  auto cardOpen = context.cardOpen;
  auto* card = Gtk::make_managed<EventCard>(context, day, half, std::move(event), [popover] { popover->popdown(); });
  popover->add(*card);
  connectHandler(popover->signal_closed(), [popover, cardOpen] {
    if (cardOpen) cardOpen(popover, false);
    Glib::signal_idle().connect_once(sigc::mem_fun(*popover, &CardPopover::dispose));
  });
  if (cardOpen) cardOpen(popover, true);
  card->show_all();
  popover->popup();
  card->title().grab_focus();
  return popover;
}

}  // namespace veltra::calendar::detail
