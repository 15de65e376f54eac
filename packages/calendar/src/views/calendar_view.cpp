#include "veltra/calendar/calendar_view.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/markup.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/button.h>
#include <gtkmm/popover.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>

#include "../widgets/view_weekly/weekly_widgets.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::calendar {

using platform::ui::connectHandler;

namespace {
constexpr std::uint32_t kChevronLeft = 0xE5CB;
constexpr std::uint32_t kChevronRight = 0xE5CC;
constexpr int kSlideMs = 350;
}  // namespace

struct CalendarView::Impl {
  CalendarView* view = nullptr;
  std::shared_ptr<CalendarBloc> bloc;
  detail::ViewContext context;
  platform::async::StreamSubscription subscription;
  std::shared_ptr<int> openCards = std::make_shared<int>(0);
  Gtk::Popover* card = nullptr;
  bool rebuildPending = false;

  Gtk::Box header{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label title;
  Gtk::Box modes{Gtk::ORIENTATION_HORIZONTAL, 0};
  core::SlidingSegmentedButton<CalendarViewType>* modeSwitch = nullptr;
  Gtk::Box monthRow{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Label monthTitle;
  Gtk::Box weekRow{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Stack stack;
  Gtk::Label placeholder;
  Gtk::Box body{Gtk::ORIENTATION_VERTICAL, 0};
  // The week scrolls where the window is smaller than its days need, rather than being cut.
  Gtk::ScrolledWindow bodyScroller;
  Gtk::Spinner loading;

  std::optional<CalendarState> shown;
  std::optional<DateTime> shownDate;
  std::vector<CalendarEventDto> shownEvents;
  std::optional<DateTime> lastErrorTime;
  int pageSerial = 0;

  void build(const core::Locale& locale) {
    view->set_name("calendar_view");
    view->set_can_focus(true);
    view->set_margin_top(24);
    view->set_margin_bottom(24);
    view->set_margin_start(24);
    view->set_margin_end(24);
    title.set_text(context.texts->calendar());
    title.get_style_context()->add_class("calendar-title");
    title.set_xalign(0);
    header.pack_start(title, true, true);
    modes.set_name("calendar_view_modes");
    const auto types = orderedCalendarViewTypes();
    auto texts = context.texts;
    modeSwitch = Gtk::make_managed<core::SlidingSegmentedButton<CalendarViewType>>(
        types, CalendarViewType::weekly,
        [this](CalendarViewType) {
          // The event names no view: the container answers it with the weekly one.
          if (!bloc->isClosed()) bloc->add<ChangeCalendarView>();
        },
        [texts](const CalendarViewType& type) {
          return type == CalendarViewType::weekly    ? texts->weekly()
                 : type == CalendarViewType::monthly ? texts->monthly()
                                                     : texts->yearly();
        },
        [](const CalendarViewType& type) { return std::string("calendar_view_") + nameOf(type); });
    // Only the weekly view is built: the others cannot be chosen, and say so.
    for (std::size_t i = 0; i < types.size(); ++i) {
      if (types[i] == CalendarViewType::weekly) continue;
      modeSwitch->segment(static_cast<int>(i))->set_sensitive(false);
      modeSwitch->segment(static_cast<int>(i))->set_tooltip_text(context.texts->viewNotAvailable());
    }
    modes.pack_start(*modeSwitch, false, false);
    modes.set_no_show_all(true);
    header.pack_end(modes, false, false);
    view->pack_start(header, false, false);

    const auto& scheme = core::mainTheme().colorScheme;
    auto arrow = [](const char* key, std::uint32_t symbol, core::Color colour, std::function<void()> press) {
      auto* b = Gtk::make_managed<Gtk::Button>();
      b->set_name(key);
      b->set_relief(Gtk::RELIEF_NONE);
      b->add(*Gtk::make_managed<core::IconLabel>(symbol, 24, colour));
      b->signal_clicked().connect(std::move(press));
      return b;
    };
    monthRow.set_halign(Gtk::ALIGN_CENTER);
    monthRow.set_margin_top(40);
    monthRow.pack_start(*arrow("calendar_period_prev", kChevronLeft, scheme.outline, [this] { send<PreviousMonth>(); }), false, false);
    monthTitle.set_name("calendar_month_title");
    monthTitle.set_margin_start(12);
    monthTitle.set_margin_end(12);
    monthRow.pack_start(monthTitle, false, false);
    monthRow.pack_start(*arrow("calendar_period_next", kChevronRight, scheme.outline, [this] { send<NextMonth>(); }), false, false);
    body.pack_start(monthRow, false, false);
    weekRow.set_margin_start(12);
    weekRow.set_margin_end(12);
    weekRow.pack_start(*arrow("calendar_week_prev", kChevronLeft, scheme.primary, [this] { send<PreviousWeek>(); }), false, false);
    weekRow.pack_end(*arrow("calendar_week_next", kChevronRight, scheme.primary, [this] { send<NextWeek>(); }), false, false);
    body.pack_start(weekRow, false, false);
    stack.set_name("calendar_week_slide");
    stack.set_margin_top(12);
    stack.set_vexpand(true);
    stack.set_transition_duration(kSlideMs);
    stack.set_interpolate_size(false);
    // A page that has slid out goes.
    connectHandler(stack.property_transition_running().signal_changed(), [this] {
      if (stack.get_transition_running()) return;
      for (auto* child : stack.get_children()) {
        if (child != stack.get_visible_child()) {
          stack.remove(*child);
          delete child;
        }
      }
    });
    body.pack_start(stack, true, true);
    placeholder.set_name("calendar_placeholder");
    placeholder.set_no_show_all(true);
    // Until the first loaded state, only a progress indicator below the header.
    body.set_no_show_all(true);
    loading.set_name("calendar_loading");
    loading.set_size_request(48, 48);
    loading.set_halign(Gtk::ALIGN_CENTER);
    loading.set_valign(Gtk::ALIGN_CENTER);
    loading.start();
    view->pack_start(loading, true, true);
    bodyScroller.set_name("calendar_body_scroller");
    bodyScroller.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    bodyScroller.set_shadow_type(Gtk::SHADOW_NONE);
    bodyScroller.add(body);
    bodyScroller.set_no_show_all(true);
    view->pack_start(bodyScroller, true, true);
    view->pack_start(placeholder, true, true);
    (void)locale;

    connectHandler(view->signal_key_press_event(),
        [this](GdkEventKey* e) {
          if (e->keyval == GDK_KEY_Page_Down) {
            send<NextWeek>();
            return true;
          }
          if (e->keyval == GDK_KEY_Page_Up) {
            send<PreviousWeek>();
            return true;
          }
          return false;
        },
        false);
  }

  template <class E>
  void send() {
    if (!bloc->isClosed() && bloc->state().isLoaded()) bloc->add<E>();
  }

  void applyModes() {
    if (!shown || !shown->isLoaded() || !modeSwitch) return;
    modeSwitch->setSelectedValue(shown->model.selectedView);
  }

  void render(const CalendarState& state) {
    std::optional<CalendarState> previous = shown;
    shown = state;
    if (state.errorMessage && (!lastErrorTime || *lastErrorTime != state.errorMessage->time)) {
      lastErrorTime = state.errorMessage->time;
      detail::showError(*view, state.errorMessage->message);
    }
    loading.set_visible(!state.isLoaded());
    if (!state.isLoaded()) {
      body.set_visible(false);
      bodyScroller.set_visible(false);
      return;
    }
    if (!modes.get_visible()) {
      modes.set_no_show_all(false);
      modes.show_all();
    }
    applyModes();
    const auto& model = state.model;
    bool weekly = model.selectedView == CalendarViewType::weekly;
    if (weekly && body.get_no_show_all()) {
      body.set_no_show_all(false);
      body.show_all();
      bodyScroller.set_no_show_all(false);
      bodyScroller.show_all();
    }
    body.set_visible(weekly);
    bodyScroller.set_visible(weekly);
    placeholder.set_visible(!weekly);
    placeholder.set_text("");
    auto f = localFieldsOf(model.currentDateTime);
    std::string month = localizedFullMonthName(f.month, context.locale);
    std::string upperMonth = detail::upper(month, context.locale);
    monthTitle.set_markup("<span weight=\"bold\">" + Glib::Markup::escape_text(upperMonth) +
                          "</span> <span weight=\"600\" foreground=\"#767680\">" + std::to_string(f.year) + "</span>");
    auto events = model.events();
    bool dateChanged = !shownDate || *shownDate != model.currentDateTime;
    bool eventsChanged = events != shownEvents;
    if (!dateChanged && !eventsChanged) return;
    if (*openCards > 0 && !dateChanged) {
      // Not under an open card: what the user typed stays; the week follows once the card closes.
      rebuildPending = true;
      return;
    }
    rebuildPending = false;
    auto direction = dateChanged && shownDate ? model.navigationDirection : NavigationDirection::none;
    shownDate = model.currentDateTime;
    shownEvents = events;
    auto* page = detail::buildWeek(context, model.currentDateTime, events);
    page->show_all();
    std::string name = "week-" + std::to_string(++pageSerial);
    // Pages other than the one leaving go at once; a second move during a slide drops the first leaving page.
    for (auto* child : stack.get_children()) {
      if (child != stack.get_visible_child()) {
        stack.remove(*child);
        delete child;
      }
    }
    stack.add(*Gtk::manage(page), name);
    Gtk::StackTransitionType transition = Gtk::STACK_TRANSITION_TYPE_NONE;
    if (direction == NavigationDirection::forward) transition = Gtk::STACK_TRANSITION_TYPE_SLIDE_LEFT;
    if (direction == NavigationDirection::backward) transition = Gtk::STACK_TRANSITION_TYPE_SLIDE_RIGHT;
    stack.set_visible_child(name, transition);
    if (transition == Gtk::STACK_TRANSITION_TYPE_NONE) {
      for (auto* child : stack.get_children()) {
        if (child != page) {
          stack.remove(*child);
          delete child;
        }
      }
    }
    (void)previous;
  }

  void cardsChanged(bool open) {
    *openCards += open ? 1 : -1;
    if (*openCards < 0) *openCards = 0;
    if (*openCards == 0 && rebuildPending && shown) {
      Glib::signal_idle().connect_once(sigc::mem_fun(*view, &CalendarView::rerender));
    }
  }
};

CalendarView::CalendarView(std::shared_ptr<CalendarServicePrivate> service,
                           std::shared_ptr<platform::bloc::HydratedStorage> storage, const core::Locale& locale)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), impl_(std::make_unique<Impl>()) {
  detail::installCalendarStyles();
  impl_->view = this;
  impl_->bloc = CalendarBloc::provide(std::move(service), std::move(storage));
  impl_->context.bloc = impl_->bloc;
  impl_->context.texts = lookupCalendarLocalizations(locale);
  impl_->context.locale = locale;
  Impl* impl = impl_.get();
  auto alive = std::make_shared<bool>(true);
  impl_->context.cardOpen = [impl, alive](Gtk::Popover* card, bool open) {
    if (!*alive) return;
    if (card) impl->card = open ? card : (impl->card == card ? nullptr : impl->card);
    impl->cardsChanged(open);
  };
  aliveFlag_ = alive;
  impl_->build(locale);
  impl_->subscription = impl_->bloc->stream().listen([impl](CalendarState s) { impl->render(s); });
  connectHandler(signal_map(), [this] { grab_focus(); });
}

CalendarView::~CalendarView() {
  *aliveFlag_ = false;
  impl_->subscription.cancel().ignore();
  impl_->bloc->close().ignore();
}

void CalendarView::rerender() {
  if (impl_->shown && impl_->rebuildPending) {
    impl_->shownEvents.clear();
    impl_->render(*impl_->shown);
  }
}

const std::shared_ptr<CalendarBloc>& CalendarView::bloc() const { return impl_->bloc; }
Gtk::Widget* CalendarView::openCard() const { return impl_->card; }
int CalendarView::weekPages() const { return static_cast<int>(impl_->stack.get_children().size()); }

Gtk::Widget* buildCalendarView(std::shared_ptr<CalendarServicePrivate> service,
                               std::shared_ptr<platform::bloc::HydratedStorage> storage, const core::Locale& locale) {
  return new CalendarView(std::move(service), std::move(storage), locale);
}

}  // namespace veltra::calendar
