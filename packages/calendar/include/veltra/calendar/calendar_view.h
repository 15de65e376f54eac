#pragma once
// The calendar's screen: the top bar with the view switch, the month and week arrows, and the week that slides
// between weeks.

#include <gtkmm/box.h>

#include <memory>

#include "veltra/calendar/calendar_bloc.h"

namespace veltra::calendar {

class CalendarView : public Gtk::Box {
 public:
  // Owns a new container on the service, started as the screen starts it.
  CalendarView(std::shared_ptr<CalendarServicePrivate> service, std::shared_ptr<platform::bloc::HydratedStorage> storage,
               const core::Locale& locale);
  ~CalendarView() override;
  const std::shared_ptr<CalendarBloc>& bloc() const;
  // The create or edit card open now, or none.
  Gtk::Widget* openCard() const;
  // How many week pages the slide holds now (two while a slide runs).
  int weekPages() const;

  struct Impl;

 private:
  void rerender();
  std::unique_ptr<Impl> impl_;
  std::shared_ptr<bool> aliveFlag_;
};

// A new page; the caller adds it to a container or deletes it.
Gtk::Widget* buildCalendarView(std::shared_ptr<CalendarServicePrivate> service,
                               std::shared_ptr<platform::bloc::HydratedStorage> storage, const core::Locale& locale);

}  // namespace veltra::calendar
