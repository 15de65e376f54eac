#pragma once
// What the filter panel, the condition editor and the typed inputs do, without their widgets: the texts of chips,
// the columns the add menu offers, and the conditions each input reports as the user types, picks and ticks. The
// views only show these states and pass the user's actions on.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/models/date.h"
#include "veltra/core/shared/models/date_time.h"
#include "veltra/persistence/data_sources/filters/filter_builder.h"
#include "veltra/persistence/data_sources/filters/persistence_module_localizations.h"

namespace veltra::persistence::data_sources {

// The column as the filter screens need it.
struct FilterColumn {
  platform::tsid::Tsid id;
  std::string name;
  ColumnType type = ColumnType::text;
  std::vector<MultipleOptionEntry> options;
};

// The column types the condition editor has a literal input for; the add menu offers only these.
bool isFilterableColumnType(ColumnType type);

// ---- dates ---------------------------------------------------------------------------------------------------------

// "dd/MM/yyyy": two-digit day and month, four-digit year; absent for any other text or an impossible date.
std::optional<core::Date> parseFilterDate(const std::string& text);
std::string formatFilterDate(const core::Date& date);
// "dd/MM/yyyy HH:mm" of the instant on the local clock.
std::string formatFilterDateTime(core::DateTime instant);
// The local date-time of a day at minutes after midnight.
core::DateTime localDateTime(const core::Date& day, int minutesOfDay);

inline const core::Date kFirstFilterDate{1900, 1, 1};
inline const core::Date kLastFilterDate{2100, 12, 31};

// ---- chips ---------------------------------------------------------------------------------------------------------

// The value part of a chip ("between 1.0 to 5.0", "Red, +2", "01/02/2024 to 05/02/2024").
std::string chipValueText(ColumnType type, ConditionalFilterExpressionOperator op, const FilterRawValue& raw,
                          const PersistenceModuleLocalizations& texts);
// Lower case of the ASCII letters; the texts' other letters are already lower case.
std::string lowerAscii(std::string text);

struct AddFilterItem {
  platform::tsid::Tsid id;
  std::string name;
  friend bool operator==(const AddFilterItem&, const AddFilterItem&) = default;
};
// The items whose lower-case name contains the trimmed, lower-case search text.
std::vector<AddFilterItem> searchAddFilterItems(const std::vector<AddFilterItem>& items, const std::string& search);

// ---- typed inputs --------------------------------------------------------------------------------------------------

using ConditionCallback = std::function<void(ConditionalFilterExpressionPtr)>;

// Common part: the column, the condition the editor last passed, and the report.
class FilterInputState {
 public:
  virtual ~FilterInputState() = default;
  platform::tsid::Tsid columnId() const { return columnId_; }
  // The editor passes the condition it holds after every report and rebuild.
  virtual void setCondition(ConditionalFilterExpressionPtr condition) = 0;

 protected:
  FilterInputState(platform::tsid::Tsid columnId, ConditionCallback onChanged)
      : columnId_(columnId), onChanged_(std::move(onChanged)) {}
  void report(ConditionalFilterExpressionPtr condition) {
    if (onChanged_) onChanged_(std::move(condition));
  }
  ConditionalFilterExpressionPtr makeCondition(ConditionalFilterExpressionOperator op, FilterValuePtr value) const {
    return ConditionalFilterExpression::create(columnId_, op, std::move(value));
  }
  // Results of fetches that arrive after the input is gone are dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 private:
  platform::tsid::Tsid columnId_;
  ConditionCallback onChanged_;

 public:
  FilterInputState(const FilterInputState&) = delete;
  FilterInputState& operator=(const FilterInputState&) = delete;

 protected:
  ConditionalFilterExpressionPtr previous_;
};

class BooleanFilterState final : public FilterInputState {
 public:
  BooleanFilterState(platform::tsid::Tsid columnId, ConditionalFilterExpressionPtr condition, ConditionCallback onChanged);
  ~BooleanFilterState() override { *alive_ = false; }
  std::optional<bool> chosen() const { return chosen_; }
  // Choosing the chosen option again unselects it.
  void choose(bool value);
  void setCondition(ConditionalFilterExpressionPtr condition) override;
  std::function<void()> onStateChanged;

 private:
  void fetch(ConditionalFilterExpressionPtr condition);
  std::optional<bool> chosen_;
};

enum class DateField { none, from, to };

class DateFilterState : public FilterInputState {
 public:
  DateFilterState(platform::tsid::Tsid columnId, ConditionalFilterExpressionPtr condition, ConditionCallback onChanged);
  const std::optional<core::Date>& start() const { return start_; }
  const std::optional<core::Date>& end() const { return end_; }
  const std::string& fromText() const { return fromText_; }
  const std::string& toText() const { return toText_; }
  // The field the user is expected to fill next.
  DateField expectedField() const;
  void typeFrom(const std::string& text);
  void typeTo(const std::string& text);
  // A pick in the calendar sets the range and both texts.
  void pick(std::optional<core::Date> start, std::optional<core::Date> end);
  void setCondition(ConditionalFilterExpressionPtr condition) override;
  std::function<void()> onStateChanged;

 protected:
  virtual void reportRange();
  virtual void reset();
  void changed() {
    if (onStateChanged) onStateChanged();
  }
  std::optional<core::Date> start_, end_;
  std::string fromText_, toText_;
};

class DateTimeFilterState final : public DateFilterState {
 public:
  static constexpr int kDefaultStartMinutes = 0;
  static constexpr int kDefaultEndMinutes = 23 * 60 + 50;

  DateTimeFilterState(platform::tsid::Tsid columnId, ConditionalFilterExpressionPtr condition,
                      ConditionCallback onChanged);
  int startMinutes() const { return startMinutes_; }
  int endMinutes() const { return endMinutes_; }
  void chooseStartTime(int minutesOfDay);
  void chooseEndTime(int minutesOfDay);
  // Every tenth minute of the day, "HH:mm" (144 entries).
  static std::vector<std::string> timeEntries();
  static std::string timeLabel(int minutesOfDay);

 protected:
  void reportRange() override;
  void reset() override;

 private:
  int startMinutes_ = kDefaultStartMinutes;
  int endMinutes_ = kDefaultEndMinutes;
};

class NumberFilterState final : public FilterInputState {
 public:
  NumberFilterState(platform::tsid::Tsid columnId, ColumnType columnType, ConditionalFilterExpressionPtr condition,
                    ConditionCallback onChanged);
  ~NumberFilterState() override { *alive_ = false; }
  std::optional<ConditionalFilterExpressionOperator> op() const { return op_; }
  const std::vector<ConditionalFilterExpressionOperator>& operators() const { return operators_; }
  const std::string& valueText() const { return valueText_; }
  const std::string& maxText() const { return maxText_; }
  bool isFilling() const { return filling_; }
  // "Insert value", or "Minimum" for between.
  std::string valueHint(const PersistenceModuleLocalizations& texts) const;

  void chooseOperator(std::optional<ConditionalFilterExpressionOperator> op);
  // The field's text after the edit, as the type's formatters leave it.
  std::string editValue(const std::string& newText);
  std::string editMax(const std::string& newText);
  void setCondition(ConditionalFilterExpressionPtr condition) override;
  // Fills the fields from a fetched raw value (the view calls it after the next frame).
  std::function<void()> onStateChanged;

 private:
  void reportNumbers();
  void fill(ConditionalFilterExpressionPtr condition, bool keepTypedForms);
  ColumnType columnType_;
  std::vector<ConditionalFilterExpressionOperator> operators_;
  std::optional<ConditionalFilterExpressionOperator> op_;
  std::string valueText_, maxText_;
  bool filling_ = false;
};

class OptionsListFilterState final : public FilterInputState {
 public:
  OptionsListFilterState(platform::tsid::Tsid columnId, std::vector<MultipleOptionEntry> options,
                         ConditionalFilterExpressionPtr condition, ConditionCallback onChanged);
  ~OptionsListFilterState() override { *alive_ = false; }
  enum class AllState { none, some, all };

  const std::vector<std::pair<MultipleOptionEntry, bool>>& selection() const { return selection_; }
  std::vector<MultipleOptionEntry> visibleOptions() const;
  const std::string& searchText() const { return search_; }
  AllState allState() const;
  bool isSelected(const MultipleOptionEntry& entry) const;

  void setSearch(std::string text);
  void toggle(const MultipleOptionEntry& entry);
  void toggleAll();
  void setCondition(ConditionalFilterExpressionPtr condition) override;
  std::function<void()> onStateChanged;

 private:
  void fetch(ConditionalFilterExpressionPtr condition);
  void reportSelection();
  std::vector<MultipleOptionEntry> options_;
  std::vector<std::pair<MultipleOptionEntry, bool>> selection_;
  std::string search_;
};

}  // namespace veltra::persistence::data_sources
