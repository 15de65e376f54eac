#include "veltra/core/shared/utils/display_texts.h"

#include "veltra/platform/intl/intl.h"

namespace veltra::core {
namespace {

using platform::intl::DateFormat;
using platform::intl::TimeBase;

TimeBase base(DateTimeZone zone) { return zone == DateTimeZone::utc ? TimeBase::utc : TimeBase::local; }

}  // namespace

std::string formatDateShort(DateTime dateTime, DateTimeZone zone) {
  static const DateFormat format("d MMMM", "pt_PT");
  return format.format(dateTime, base(zone));
}

std::string formatDateLong(DateTime dateTime, DateTimeZone zone) {
  static const DateFormat format("d 'de' MMMM yyyy", "pt_PT");
  return format.format(dateTime, base(zone));
}

std::string canonicalNumberText(std::string_view text) {
  std::string out(text);
  auto at = out.find(kDisplayDecimalSeparator);
  if (at != std::string::npos) out.replace(at, kDisplayDecimalSeparator.size(), 1, '.');
  return out;
}

}  // namespace veltra::core
