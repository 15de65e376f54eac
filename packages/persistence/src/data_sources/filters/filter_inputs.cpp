#include "veltra/persistence/data_sources/filters/filter_inputs.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <ctime>

#include "utils/local_time.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"

namespace veltra::persistence::data_sources {

namespace {

using platform::tsid::Tsid;
using Op = ConditionalFilterExpressionOperator;
using C = ColumnType;

std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\n\r\f\v");
  if (b == std::string::npos) return "";
  auto e = s.find_last_not_of(" \t\n\r\f\v");
  return s.substr(b, e - b + 1);
}

std::string numberText(const FilterRawValue& v) {
  if (v.isInteger()) return std::to_string(v.integer());
  if (v.isReal()) return formatReal(v.real());
  return v.toString();
}

bool truthy(const FilterRawValue& v) {
  if (v.isBool()) return v.boolean();
  if (v.isNumber()) return v.number() != 0;
  if (v.isText()) return lowerAscii(v.text()) == "true";
  return false;
}

std::string dateText(const FilterRawValue& v, bool withTime) {
  if (v.isDate()) return withTime ? formatFilterDate(v.date()) + " 00:00" : formatFilterDate(v.date());
  if (v.isDateTime()) {
    if (withTime) return formatFilterDateTime(v.dateTime());
    return formatFilterDate(core::Date::fromDateTime(v.dateTime(), core::DateTimeZone::local));
  }
  return v.toString();
}

// A decimal text as a real; a text that does not parse (a lone minus sign) counts as 0.
double parseNumber(const std::string& text) {
  double out = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || p != text.data() + text.size()) return 0;
  return out;
}

template <class F>
void later(const std::shared_ptr<bool>& alive, platform::async::Future<FilterRawValue> f, F apply) {
  f.onComplete([alive, apply](const platform::async::Future<FilterRawValue>& done) {
    if (!*alive || done.hasError()) {
      done.ignore();
      return;
    }
    apply(done.result());
  });
}

}  // namespace

bool isFilterableColumnType(ColumnType type) {
  switch (type) {
    case C::text:
    case C::number:
    case C::decimalNumber:
    case C::boolean:
    case C::singleSelect:
    case C::multiSelect:
    case C::date:
    case C::dateTime:
      return true;
    default:
      return false;
  }
}

std::optional<core::Date> parseFilterDate(const std::string& text) {
  if (text.size() != 10 || text[2] != '/' || text[5] != '/') return std::nullopt;
  auto num = [&](std::size_t pos, std::size_t n) -> std::optional<int> {
    int v = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  auto d = num(0, 2), m = num(3, 2), y = num(6, 4);
  if (!d || !m || !y) return std::nullopt;
  std::chrono::year_month_day ymd{std::chrono::year(*y), std::chrono::month(static_cast<unsigned>(*m)),
                                  std::chrono::day(static_cast<unsigned>(*d))};
  if (!ymd.ok()) return std::nullopt;
  return core::Date(*y, *m, *d);
}

std::string formatFilterDate(const core::Date& date) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld/%02lld/%04lld", static_cast<long long>(date.day),
                static_cast<long long>(date.month), static_cast<long long>(date.year));
  return buf;
}

std::string formatFilterDateTime(core::DateTime instant) {
  using namespace std::chrono;
  std::time_t t = static_cast<std::time_t>(floor<seconds>(instant.time_since_epoch()).count());
  std::tm local{};
  localtime_r(&t, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%d/%m/%Y %H:%M", &local);
  return buf;
}

core::DateTime localDateTime(const core::Date& day, int minutesOfDay) {
  return core::DateTime(std::chrono::seconds(persistence::detail::localWallClockToEpochSeconds(
      static_cast<int>(day.year), static_cast<int>(day.month), static_cast<int>(day.day), minutesOfDay / 60,
      minutesOfDay % 60, 0)));
}

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string chipValueText(ColumnType type, Op op, const FilterRawValue& raw, const PersistenceModuleLocalizations& texts) {
  // Operators are named in the application's language, whatever the screen's.
  const std::string opText = lowerAscii(localizedName(op));
  const std::string toText = lowerAscii(texts.to());
  auto pair = [&](auto format) {
    if (raw.isList() && raw.list().size() == 2) return format(raw.list()[0]) + " " + toText + " " + format(raw.list()[1]);
    return format(raw);
  };
  switch (type) {
    case C::text:
      return raw.toString();
    case C::number:
    case C::decimalNumber:
      if (op == Op::between) return opText + " " + pair(numberText);
      return opText + " " + numberText(raw);
    case C::boolean:
      return opText + " " + (truthy(raw) ? texts.trueText() : texts.falseText());
    case C::singleSelect:
    case C::multiSelect: {
      if (!raw.isList() || raw.list().empty()) return "";
      auto label = [](const FilterRawValue& e) { return e.isOption() ? e.option().value : e.toString(); };
      const auto& list = raw.list();
      if (list.size() == 1) return label(list[0]);
      return label(list[0]) + ", +" + std::to_string(list.size() - 1);
    }
    case C::date:
      return pair([](const FilterRawValue& v) { return dateText(v, false); });
    case C::dateTime:
      return pair([](const FilterRawValue& v) { return dateText(v, true); });
    default:
      return raw.toString();
  }
}

std::vector<AddFilterItem> searchAddFilterItems(const std::vector<AddFilterItem>& items, const std::string& search) {
  std::string needle = lowerAscii(trim(search));
  std::vector<AddFilterItem> out;
  for (const auto& item : items) {
    if (lowerAscii(item.name).find(needle) != std::string::npos) out.push_back(item);
  }
  return out;
}

// ---- boolean -------------------------------------------------------------------------------------------------------

BooleanFilterState::BooleanFilterState(Tsid columnId, ConditionalFilterExpressionPtr condition,
                                       ConditionCallback onChanged)
    : FilterInputState(columnId, std::move(onChanged)) {
  previous_ = condition;
  if (condition) fetch(condition);
}

void BooleanFilterState::fetch(ConditionalFilterExpressionPtr condition) {
  auto alive = alive_;
  later(alive, condition->value()->rawValue(), [this](const FilterRawValue& raw) {
    if (!raw.isBool()) return;
    chosen_ = raw.boolean();
    if (onStateChanged) onStateChanged();
  });
}

void BooleanFilterState::choose(bool value) {
  if (chosen_ == value) {
    chosen_.reset();
    report(nullptr);
  } else {
    chosen_ = value;
    report(makeCondition(Op::equals, LiteralFilterValue::fromObject(value)));
  }
  if (onStateChanged) onStateChanged();
}

void BooleanFilterState::setCondition(ConditionalFilterExpressionPtr condition) {
  if (condition == previous_) return;
  bool hadOne = static_cast<bool>(previous_);
  previous_ = condition;
  if (condition) {
    fetch(condition);
  } else if (hadOne) {
    chosen_.reset();
    if (onStateChanged) onStateChanged();
  }
}

// ---- dates ---------------------------------------------------------------------------------------------------------

DateFilterState::DateFilterState(Tsid columnId, ConditionalFilterExpressionPtr condition, ConditionCallback onChanged)
    : FilterInputState(columnId, std::move(onChanged)) {
  // A stored range is not shown: the input starts empty.
  previous_ = condition;
}

DateField DateFilterState::expectedField() const {
  if (!start_) return DateField::from;
  if (!end_) return DateField::to;
  return DateField::none;
}

void DateFilterState::typeFrom(const std::string& text) {
  fromText_ = text;
  auto parsed = parseFilterDate(text);
  if (parsed == start_) return;
  start_ = parsed;
  changed();
  reportRange();
}

void DateFilterState::typeTo(const std::string& text) {
  toText_ = text;
  auto parsed = parseFilterDate(text);
  if (parsed == end_) return;
  end_ = parsed;
  changed();
  reportRange();
}

void DateFilterState::pick(std::optional<core::Date> start, std::optional<core::Date> end) {
  start_ = start;
  end_ = end;
  if (start) {
    fromText_ = formatFilterDate(*start);
    toText_ = end ? formatFilterDate(*end) : "";
  } else {
    fromText_.clear();
    toText_.clear();
  }
  changed();
  reportRange();
}

void DateFilterState::reportRange() {
  if (!start_) {
    report(nullptr);
    return;
  }
  auto range = RangeFilterValue::create(LiteralFilterValue::fromObject(*start_),
                                        LiteralFilterValue::fromObject(end_.value_or(*start_)));
  report(makeCondition(Op::between, range));
}

void DateFilterState::reset() {
  start_.reset();
  end_.reset();
  fromText_.clear();
  toText_.clear();
}

void DateFilterState::setCondition(ConditionalFilterExpressionPtr condition) {
  if (condition == previous_) return;
  bool hadOne = static_cast<bool>(previous_);
  previous_ = condition;
  if (!condition && hadOne) {
    reset();
    changed();
  }
}

DateTimeFilterState::DateTimeFilterState(Tsid columnId, ConditionalFilterExpressionPtr condition,
                                         ConditionCallback onChanged)
    : DateFilterState(columnId, std::move(condition), std::move(onChanged)) {}

void DateTimeFilterState::chooseStartTime(int minutesOfDay) {
  startMinutes_ = minutesOfDay;
  changed();
  reportRange();
}

void DateTimeFilterState::chooseEndTime(int minutesOfDay) {
  endMinutes_ = minutesOfDay;
  changed();
  reportRange();
}

std::string DateTimeFilterState::timeLabel(int minutesOfDay) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutesOfDay / 60, minutesOfDay % 60);
  return buf;
}

std::vector<std::string> DateTimeFilterState::timeEntries() {
  std::vector<std::string> out;
  for (int m = 0; m < 24 * 60; m += 10) out.push_back(timeLabel(m));
  return out;
}

void DateTimeFilterState::reportRange() {
  if (!start_) {
    report(nullptr);
    return;
  }
  core::DateTime from = localDateTime(*start_, startMinutes_);
  core::Date endDay = end_.value_or(*start_);
  // The last entry of the list stands for the end of the day, so that its last ten minutes are not lost.
  core::DateTime to = endMinutes_ == kDefaultEndMinutes
                          ? localDateTime(endDay, 23 * 60 + 59) + std::chrono::microseconds(59'999'999)
                          : localDateTime(endDay, endMinutes_);
  auto range = RangeFilterValue::create(LiteralFilterValue::fromObject(from), LiteralFilterValue::fromObject(to));
  report(makeCondition(Op::between, range));
}

void DateTimeFilterState::reset() {
  DateFilterState::reset();
  startMinutes_ = kDefaultStartMinutes;
  endMinutes_ = kDefaultEndMinutes;
}

// ---- numbers -------------------------------------------------------------------------------------------------------

NumberFilterState::NumberFilterState(Tsid columnId, ColumnType columnType, ConditionalFilterExpressionPtr condition,
                                     ConditionCallback onChanged)
    : FilterInputState(columnId, std::move(onChanged)),
      columnType_(columnType),
      operators_(availableConditionalOperators(columnType)) {
  previous_ = condition;
  if (condition) {
    op_ = condition->operator_();
    fill(condition, false);
  }
}

std::string NumberFilterState::valueHint(const PersistenceModuleLocalizations& texts) const {
  return op_ == Op::between ? texts.minimum() : texts.insertValue();
}

void NumberFilterState::chooseOperator(std::optional<Op> op) {
  op_ = op;
  if (onStateChanged) onStateChanged();
  reportNumbers();
}

std::string NumberFilterState::editValue(const std::string& newText) {
  auto formatters = inputFormatters(columnType_);
  valueText_ = formatters ? applyInputFormatters(*formatters, valueText_, newText) : newText;
  reportNumbers();
  return valueText_;
}

std::string NumberFilterState::editMax(const std::string& newText) {
  auto formatters = inputFormatters(columnType_);
  maxText_ = formatters ? applyInputFormatters(*formatters, maxText_, newText) : newText;
  reportNumbers();
  return maxText_;
}

void NumberFilterState::reportNumbers() {
  if (filling_) return;
  if (!op_) {
    report(nullptr);
    return;
  }
  if (valueText_.empty() || (*op_ == Op::between && maxText_.empty())) return;
  double value = parseNumber(valueText_);
  if (*op_ == Op::between) {
    auto range = RangeFilterValue::create(LiteralFilterValue::fromObject(value),
                                          LiteralFilterValue::fromObject(parseNumber(maxText_)));
    report(makeCondition(Op::between, range));
  } else {
    report(makeCondition(*op_, LiteralFilterValue::fromObject(value)));
  }
}

void NumberFilterState::fill(ConditionalFilterExpressionPtr condition, bool keepTypedForms) {
  filling_ = true;
  auto alive = alive_;
  auto f = condition->value()->rawValue();
  f.onComplete([this, alive, condition, keepTypedForms](const platform::async::Future<FilterRawValue>& done) {
    if (!*alive) {
      done.ignore();
      return;
    }
    filling_ = false;
    if (done.hasError()) {
      done.ignore();
      return;
    }
    const FilterRawValue& raw = done.result();
    auto put = [keepTypedForms](std::string& field, const FilterRawValue& v) {
      std::string text = numberText(v);
      // A typed 5 stays 5 although the reported value reads 5.0.
      if (keepTypedForms && !field.empty() && numberText(FilterRawValue(parseNumber(field))) == text) return;
      field = text;
    };
    if (condition->operator_() == Op::between && raw.isList() && raw.list().size() == 2) {
      put(valueText_, raw.list()[0]);
      put(maxText_, raw.list()[1]);
    } else {
      put(valueText_, raw);
    }
    if (keepTypedForms) op_ = condition->operator_();
    if (onStateChanged) onStateChanged();
  });
}

void NumberFilterState::setCondition(ConditionalFilterExpressionPtr condition) {
  if (condition == previous_) return;
  auto old = previous_;
  previous_ = condition;
  if (!condition) {
    if (!old) return;
    op_.reset();
    valueText_.clear();
    maxText_.clear();
    if (onStateChanged) onStateChanged();
    return;
  }
  if (old && old->operator_() == condition->operator_() && sameValue(old->value(), condition->value())) return;
  fill(condition, true);
}

// ---- options -------------------------------------------------------------------------------------------------------

OptionsListFilterState::OptionsListFilterState(Tsid columnId, std::vector<MultipleOptionEntry> options,
                                               ConditionalFilterExpressionPtr condition, ConditionCallback onChanged)
    : FilterInputState(columnId, std::move(onChanged)), options_(std::move(options)) {
  for (const auto& o : options_) selection_.emplace_back(o, false);
  previous_ = condition;
  if (condition) fetch(condition);
}

void OptionsListFilterState::fetch(ConditionalFilterExpressionPtr condition) {
  later(alive_, condition->value()->rawValue(), [this](const FilterRawValue& raw) {
    if (!raw.isList()) return;
    for (const auto& e : raw.list()) {
      if (!e.isOption()) return;
    }
    for (const auto& e : raw.list()) {
      auto it = std::find_if(selection_.begin(), selection_.end(), [&](const auto& s) { return s.first == e.option(); });
      if (it == selection_.end()) {
        selection_.emplace_back(e.option(), true);
      } else {
        it->second = true;
      }
    }
    if (onStateChanged) onStateChanged();
  });
}

std::vector<MultipleOptionEntry> OptionsListFilterState::visibleOptions() const {
  // Case is folded in every language (clubs write Portuguese), accents are not: "á" finds "Árbitro", "a" does not.
  std::string needle = core::unicodeLower(search_);
  std::vector<MultipleOptionEntry> out;
  for (const auto& [entry, selected] : selection_) {
    if (needle.empty() || core::unicodeLower(entry.value).find(needle) != std::string::npos) out.push_back(entry);
  }
  return out;
}

OptionsListFilterState::AllState OptionsListFilterState::allState() const {
  std::size_t n = std::count_if(selection_.begin(), selection_.end(), [](const auto& s) { return s.second; });
  if (n == 0) return AllState::none;
  return n == selection_.size() ? AllState::all : AllState::some;
}

bool OptionsListFilterState::isSelected(const MultipleOptionEntry& entry) const {
  for (const auto& [e, s] : selection_) {
    if (e == entry) return s;
  }
  return false;
}

void OptionsListFilterState::setSearch(std::string text) {
  search_ = std::move(text);
  if (onStateChanged) onStateChanged();
}

void OptionsListFilterState::toggle(const MultipleOptionEntry& entry) {
  for (auto& [e, s] : selection_) {
    if (e == entry) s = !s;
  }
  if (onStateChanged) onStateChanged();
  reportSelection();
}

void OptionsListFilterState::toggleAll() {
  bool select = allState() != AllState::all;
  for (auto& [e, s] : selection_) s = select;
  if (onStateChanged) onStateChanged();
  reportSelection();
}

void OptionsListFilterState::reportSelection() {
  FilterRawValue::List chosen;
  for (const auto& [e, s] : selection_) {
    if (s) chosen.push_back(e);
  }
  report(makeCondition(Op::isIn, LiteralFilterValue::fromObject(FilterRawValue(std::move(chosen)))));
}

void OptionsListFilterState::setCondition(ConditionalFilterExpressionPtr condition) {
  if (condition == previous_) return;
  bool hadOne = static_cast<bool>(previous_);
  previous_ = condition;
  if (condition) {
    fetch(condition);
  } else if (hadOne) {
    for (auto& [e, s] : selection_) s = false;
    if (onStateChanged) onStateChanged();
  }
}

}  // namespace veltra::persistence::data_sources
