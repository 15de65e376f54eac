#pragma once
// The calendar's texts in English and Portuguese.

#include <memory>
#include <string>

#include "veltra/core/shared/l10n/localization.h"

namespace veltra::calendar {

class CalendarLocalizations {
 public:
  virtual ~CalendarLocalizations() = default;
  virtual std::string localeName() const = 0;
  virtual std::string calendar() const = 0;
  virtual std::string description() const = 0;
  virtual std::string genericError() const = 0;
  // A form's save that lost to a change made elsewhere since the form opened.
  virtual std::string otherChangeKept() const = 0;
  virtual std::string errorCreatingCalendarEvent() const = 0;
  virtual std::string weekly() const = 0;
  virtual std::string monthly() const = 0;
  virtual std::string yearly() const = 0;
  virtual std::string morning() const = 0;
  virtual std::string afternoon() const = 0;
  virtual std::string events() const = 0;
  virtual std::string select() const = 0;
  virtual std::string createEvent() const = 0;
  virtual std::string event() const = 0;
  virtual std::string title() const = 0;
  virtual std::string descriptionLabel() const = 0;
  virtual std::string color() const = 0;
  virtual std::string hourAndMinutes() const = 0;
  virtual std::string mandatoryField() const = 0;
  virtual std::string mandatoryFields() const = 0;
  virtual std::string save() const = 0;
  virtual std::string viewOrEditSettings() const = 0;
  virtual std::string removeFromCalendar() const = 0;
  virtual std::string deleteEvent() const = 0;
  // The question with the name between double quotation marks.
  virtual std::string deleteEventConfirmation(const std::string& name) const = 0;
  virtual std::string cancel() const = 0;
  virtual std::string confirm() const = 0;
  // Shown on the monthly and yearly segments, which cannot be chosen yet.
  virtual std::string viewNotAvailable() const = 0;

  static std::shared_ptr<const CalendarLocalizations> of(const core::LoadedLocalizations& context) {
    return context.get<CalendarLocalizations>();
  }
};

// "pt" gives Portuguese; every other language English.
std::shared_ptr<const CalendarLocalizations> lookupCalendarLocalizations(const core::Locale& locale);

class CalendarLocalizationsDelegate final : public core::LocalizationsDelegate<CalendarLocalizations> {
 public:
  bool isSupported(const core::Locale& locale) const override;
  platform::async::Future<std::shared_ptr<const CalendarLocalizations>> load(const core::Locale& locale) const override;
};

inline constexpr const char* kCalendarLocalizationsName = "CalendarLocalizations";

}  // namespace veltra::calendar
