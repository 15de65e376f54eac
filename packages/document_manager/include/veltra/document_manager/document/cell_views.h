#pragma once
// The rules of the cells that free and form documents share, kept apart from their widgets: what a cell type lets be
// typed and which column type stores it, typed text into the value a cell writes, the data-bound text cell's
// following of its value and its write-back when the user leaves it, the select cell's options and chips, and
// the form field that reports a missing mandatory value.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/document_manager/free_document/models/template_element.h"
#include "veltra/document_manager/utils/filtered_quill_controller.h"
#include "veltra/document_manager/utils/text_input_formatters.h"
#include "veltra/persistence/data_sources/data_view.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/async/stream.h"

namespace veltra::document_manager {

// ---- cell types ----------------------------------------------------------------------------------------------------

// Numbers: an optional minus and digits, at most 19 characters and never past a signed 64-bit number; decimals: an
// optional minus, digits and one point, at most 17 characters. The stored column's own formatters decide, so a
// cell never takes a number its column cannot hold. Other types: none (a fresh empty list).
TextInputFormatters cellInputFormatters(CellType type);
// The column type that stores the cell type; std::logic_error for chart cells, which store no value.
persistence::ColumnType cellPersistence(CellType type);
// "CellType.number".
std::string cellTypeText(CellType type);

struct CellViewTexts {
  std::string select;
  std::string search;
  std::string contentMismatch;
  std::string numberOutOfRange;
  std::string notANumber;
  std::string selectTheDate;
};
const CellViewTexts& cellViewTextsFor(const std::optional<core::Locale>& locale);

// What typed text writes into a bound cell.
struct CellTextValue {
  enum class Kind {
    value,       // write `value`
    none,        // write none (an empty text, a lone minus sign)
    refused,     // nothing is written and no row goes; `message` tells why
    notWritten,  // a type whose text is not its value: nothing happens
  };
  Kind kind = Kind::none;
  persistence::DynamicValue value;
  std::string message;
};
// text: the text; number: a whole number within 64 bits; decimal: "," or "." as the point; reference: none.
CellTextValue cellValueFromText(CellType type, const std::string& text,
                                const std::optional<core::Locale>& locale = std::nullopt);

// ---- form field ----------------------------------------------------------------------------------------------------

// A field that tells its form whether a mandatory value is missing. The form keeps the key; the cell gives it its
// current value and validates it after every change.
template <class T>
class FormFieldKey {
 public:
  void didChange(T value) { value_ = std::move(value); }
  // Invalid without a message when the field is mandatory and empty.
  bool validate() {
    invalid_ = required_ && isEmpty_ && isEmpty_(value_);
    return !invalid_;
  }
  bool isInvalid() const { return invalid_; }
  const T& value() const { return value_; }

 private:
  template <class U>
  friend class ValidatableFormField;
  T value_{};
  bool required_ = false;
  std::function<bool(const T&)> isEmpty_;
  bool invalid_ = false;
};

template <class T>
class ValidatableFormField {
 public:
  struct Options {
    std::shared_ptr<FormFieldKey<T>> fieldKey;
    T value{};
    bool isRequired = false;
    std::function<bool(const T&)> isEmpty;
    std::function<void()> onValidationStart;
    std::function<void(bool)> onValidationResult;
  };
  explicit ValidatableFormField(Options options) : options_(std::move(options)) { attach(); }
  void update(Options options) {
    options_ = std::move(options);
    attach();
  }
  // The validator: an empty error (invalid, no message) when required and empty, none otherwise. The callbacks
  // are told afterwards through `later` (after the current frame).
  std::optional<std::string> validator(const T& value, const std::function<void(std::function<void()>)>& later) {
    if (!options_.isRequired) return std::nullopt;
    const bool empty = options_.isEmpty && options_.isEmpty(value);
    auto start = options_.onValidationStart;
    auto result = options_.onValidationResult;
    if (later)
      later([start, result, empty] {
        if (start) start();
        if (result) result(empty);
      });
    if (empty) return std::string();
    return std::nullopt;
  }
  // Gives the key the value, validates it, then tells the callbacks when the value is mandatory.
  void validateWith(const T& value) {
    if (options_.fieldKey) {
      options_.fieldKey->didChange(value);
      options_.fieldKey->validate();
    }
    if (!options_.isRequired) return;
    if (options_.onValidationStart) options_.onValidationStart();
    if (options_.onValidationResult) options_.onValidationResult(options_.isEmpty && options_.isEmpty(value));
  }
  const Options& options() const { return options_; }

 private:
  void attach() {
    if (!options_.fieldKey) return;
    options_.fieldKey->required_ = options_.isRequired;
    options_.fieldKey->isEmpty_ = options_.isEmpty;
    options_.fieldKey->value_ = options_.value;
  }
  Options options_;
};

// ---- data-bound text cell ------------------------------------------------------------------------------------------

// What the text cell asks of its host (the free-document editor); each is optional.
struct TextCellHost {
  std::function<void(Tsid element, std::int64_t columnIndex)> changeFormatElement;
  std::function<void()> clearSelection;
  std::function<void(Tsid element, GeneralConfigs configs, std::optional<Tsid> tableId)> updateConfigs;
  // element, rich text in its stored form, whether the cell mirrors data, table (once written), old value.
  std::function<void(Tsid element, std::string richText, bool mirrorsData, std::optional<Tsid> tableId,
                     std::optional<persistence::data_sources::CellValue> oldValue)>
      updateFormattingConfigs;
  std::function<void(Tsid tableId, std::string rowId)> removeRowFromTable;
  std::function<void(std::string message)> showError;
  // The values of the other cells bound to the same row and column, by multi-value index.
  std::function<std::vector<std::pair<std::int64_t, std::optional<persistence::DynamicValue>>>()> otherRelatedCellValues;
};

struct CellTextInputs {
  CellElement cellElement;
  std::shared_ptr<FilteredQuillController> editController;
  bool isEditing = false;
  bool readOnly = false;
  std::optional<Tsid> tableId;
  bool isInTable = false;
  bool isFormatElement = false;
  std::int64_t columnIndex = 0;
};

// The text, number and decimal cell's state: the edit in progress, the working configs, and the bound value.
class CellTextBinding : public std::enable_shared_from_this<CellTextBinding> {
 public:
  static std::shared_ptr<CellTextBinding> create(CellTextInputs inputs, TextCellHost host,
                                                 std::optional<core::Locale> locale = std::nullopt);
  ~CellTextBinding();

  // The host's next inputs.
  void update(CellTextInputs inputs);
  // A value of the bound data-view cell arrived. Throws std::logic_error "Controller and configs.quillController
  // are null" when there is nothing to put it in.
  void followValue(const persistence::data_sources::CellValue& value);
  // The user left the cell; `richText` is the controller's document in its stored form.
  platform::async::Future<void> unfocused(std::string plainText, std::string richText);
  // Stops following the bound cell.
  void close();

  bool enabled() const { return !inputs_.readOnly && inputs_.isEditing; }
  const GeneralConfigs& configs() const { return configs_; }
  const std::shared_ptr<FilteredQuillController>& activeController() const { return activeController_; }
  const std::optional<std::string>& editStartText() const { return editStartText_; }
  const std::string& lastText() const { return lastText_; }
  bool wroteToDataView() const { return wroteToDataView_; }
  bool following() const { return static_cast<bool>(subscription_); }

 private:
  CellTextBinding(CellTextInputs inputs, TextCellHost host, std::optional<core::Locale> locale);
  void refresh();
  void subscribe();
  void endEdit();
  void restoreText();
  std::string shownText() const;

  CellTextInputs inputs_;
  TextCellHost host_;
  std::optional<core::Locale> locale_;
  std::shared_ptr<FilteredQuillController> activeController_;
  GeneralConfigs configs_;
  std::string lastText_;
  std::optional<std::string> editStartText_;
  platform::async::StreamSubscription subscription_;
  DataViewCellPtr subscribedCell_;
  bool wroteToDataView_ = false;
  bool closed_ = false;
};

// The plain text of stored rich text, without the closing line break; empty for none or unreadable text.
std::string storedPlainText(const std::optional<std::string>& stored);

// ---- select cell ---------------------------------------------------------------------------------------------------

using persistence::data_sources::MultipleOptionEntry;

// Every option while the search is empty, else those whose label contains it, both in lower case.
std::vector<MultipleOptionEntry> filteredOptions(const std::vector<MultipleOptionEntry>& options,
                                                 const std::string& search);
// 24 + 60 per option and one more, at most 400.
int selectMenuHeight(std::size_t filteredCount);
// The selected options in the options' order; ids without an option are dropped.
std::vector<MultipleOptionEntry> selectedEntries(const std::vector<MultipleOptionEntry>& options,
                                                 const std::vector<Tsid>& selectedIds);
// The ids a bound value selects: a formula error none, a formula value its inner value; an option itself; a list its
// options, or the options whose ids it holds; another value the option with that id.
std::vector<Tsid> selectedIdsFromValue(const persistence::data_sources::CellValue& value,
                                       const std::vector<MultipleOptionEntry>& options);
// The ids after a tap on an option: multi-select toggles it, single-select makes it the only one.
std::vector<Tsid> tappedOption(const std::vector<Tsid>& selected, Tsid option, bool isMultiSelect);

// How many chips fit in `maxWidth`: each chip is its label's width plus 2 x 8, plus the close icon (4 + 16) when
// chips can be removed, plus the gap 4 before every chip but the first; every chip but the last must leave room
// for the "+N" badge. An infinite width shows every chip.
std::size_t visibleChipCount(const std::vector<double>& labelWidths, double badgeTextWidth, double maxWidth,
                             bool removable);

}  // namespace veltra::document_manager

namespace veltra::document_manager {

// ---- check-box and date-time cells ---------------------------------------------------------------------------------

// The box a bound value shows: a formula error none and its value the inner value; a true/false value itself; a list
// its item at the multi-value index when that lies within the list and is true/false; anything else none.
std::optional<bool> checkboxValueOf(const persistence::data_sources::CellValue& value,
                                    std::optional<std::int64_t> multiValueIndex);
// A tap: true from none, else the opposite.
bool tappedCheckbox(std::optional<bool> shown);
// The moment a bound value shows: a date-time itself, a date its local midnight, a list its item at the index;
// a formula as its inner value, its error none.
std::optional<core::DateTime> dateTimeValueOf(const persistence::data_sources::CellValue& value,
                                              std::optional<std::int64_t> multiValueIndex);
// "05/03/2024", or "05/03/2024 14:07" with the time, on the local clock.
std::string dateTimeCellText(core::DateTime value, bool isDateTime);

}  // namespace veltra::document_manager
