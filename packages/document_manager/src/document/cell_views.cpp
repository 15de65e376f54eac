#include "veltra/document_manager/document/cell_views.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/document_manager/free_document/models/declared_content_type.h"
#include "veltra/document_manager/free_document/utils/update_object_list_by_cell_type.h"
#include "veltra/document_manager/utils/cell_values.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"
#include "veltra/persistence/data_sources/cell_values.h"
#include "veltra/persistence/data_sources/exceptions.h"
#include "veltra/persistence/models/dynamic_database/column_types.h"
#include "veltra/platform/ui/rich_text_delta.h"

namespace veltra::document_manager {

namespace cds = persistence::data_sources;
using platform::async::Future;

namespace {

// One of the stored column's formatters on a cell's text; the caret stays where it was, within the text.
class ColumnTextFormatter final : public TextInputFormatter {
 public:
  explicit ColumnTextFormatter(persistence::TextInputFormatter formatter) : formatter_(formatter) {}
  TextEditingValue formatEditUpdate(const TextEditingValue& oldValue, const TextEditingValue& newValue) const override {
    std::string text = formatter_.format(oldValue.text, newValue.text);
    if (text == newValue.text) return newValue;
    if (text == oldValue.text) return oldValue;
    const std::size_t length = platform::ui::rich_text::codePointCount(text);
    return {std::move(text), std::min(newValue.selectionBase, length), std::min(newValue.selectionExtent, length)};
  }

 private:
  persistence::TextInputFormatter formatter_;
};

std::string trimmed(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

TextInputFormatters cellInputFormatters(CellType type) {
  TextInputFormatters out;
  if (type != CellType::number && type != CellType::decimalNumber) return out;
  if (auto formatters = persistence::inputFormatters(cellPersistence(type)))
    for (const auto& f : *formatters) out.push_back(std::make_shared<ColumnTextFormatter>(f));
  return out;
}

persistence::ColumnType cellPersistence(CellType type) {
  using C = persistence::ColumnType;
  switch (type) {
    case CellType::text: return C::text;
    case CellType::number: return C::number;
    case CellType::decimalNumber: return C::decimalNumber;
    case CellType::boolean: return C::boolean;
    case CellType::date: return C::date;
    case CellType::dateTime: return C::dateTime;
    case CellType::artifactReference: return C::artifactCoordinateId;
    case CellType::singleSelect: return C::singleSelect;
    case CellType::multiSelect: return C::multiSelect;
    case CellType::chart: break;
  }
  throw std::logic_error("UnimplementedError: a chart cell has no column type");
}

std::string cellTypeText(CellType type) {
  static const char* names[] = {"text", "number", "decimalNumber", "boolean", "date", "dateTime",
                                "artifactReference", "singleSelect", "multiSelect", "chart"};
  return std::string("CellType.") + names[static_cast<int>(type)];
}

const CellViewTexts& cellViewTextsFor(const std::optional<core::Locale>& locale) {
  static const CellViewTexts en{"Select", "Search", "The content does not match the chosen type.",
                                "The number is too large to be stored.", "The text is not a number.",
                                "Select the Date"};
  static const CellViewTexts pt{"Selecione", "Pesquisar", "O conteúdo não corresponde ao tipo escolhido.",
                                "O número é demasiado grande para ser guardado.", "O texto não é um número.",
                                "Selecione a Data"};
  return documentManagerTextsFor(locale)->localeName == "pt" ? pt : en;
}

CellTextValue cellValueFromText(CellType type, const std::string& text, const std::optional<core::Locale>& locale) {
  const auto& texts = cellViewTextsFor(locale);
  CellTextValue out;
  switch (type) {
    case CellType::text:
      out.kind = CellTextValue::Kind::value;
      out.value = DynamicValue(text);
      return out;
    case CellType::artifactReference:
      out.kind = CellTextValue::Kind::none;
      return out;
    case CellType::number: {
      const std::string t = trimmed(text);
      if (t.empty() || t == "-") return out;
      std::int64_t number = 0;
      const char* begin = t.data();
      const char* end = begin + t.size();
      if (*begin == '+') ++begin;
      const auto [stop, error] = std::from_chars(begin, end, number);
      if (error == std::errc::result_out_of_range && stop == end) {
        out.kind = CellTextValue::Kind::refused;
        out.message = texts.numberOutOfRange;
        return out;
      }
      if (error != std::errc() || stop != end) {
        out.kind = CellTextValue::Kind::refused;
        out.message = texts.notANumber;
        return out;
      }
      out.kind = CellTextValue::Kind::value;
      out.value = DynamicValue(number);
      return out;
    }
    case CellType::decimalNumber: {
      std::string t = trimmed(text);
      std::replace(t.begin(), t.end(), ',', '.');
      if (t.empty() || t == "-" || t == "." || t == "-.") return out;
      double number = 0;
      const auto [stop, error] = std::from_chars(t.data(), t.data() + t.size(), number);
      const bool whole = stop == t.data() + t.size();
      if (error == std::errc::result_out_of_range || (whole && !std::isfinite(number))) {
        out.kind = CellTextValue::Kind::refused;
        out.message = texts.numberOutOfRange;
        return out;
      }
      if (error != std::errc() || !whole) {
        out.kind = CellTextValue::Kind::refused;
        out.message = texts.notANumber;
        return out;
      }
      out.kind = CellTextValue::Kind::value;
      out.value = DynamicValue(number);
      return out;
    }
    default:
      out.kind = CellTextValue::Kind::notWritten;
      return out;
  }
}

std::string storedPlainText(const std::optional<std::string>& stored) {
  if (!stored) return "";
  try {
    std::string text = platform::ui::rich_text::documentFromStored(*stored).plainText();
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  } catch (const std::exception&) {
    return "";
  }
}

// ---- text cell -----------------------------------------------------------------------------------------------------

namespace {

bool isNoValue(const cds::CellValue& value, std::optional<std::int64_t> index) {
  SingleValue single;
  if (index) {
    auto item = itemOf(value, static_cast<std::size_t>(std::max<std::int64_t>(0, *index)));
    if (!item) return true;
    single = *item;
  } else {
    single = singleValueOf(value);
  }
  if (std::holds_alternative<std::monostate>(single)) return true;
  if (auto* plain = std::get_if<DynamicValue>(&single)) return plain->isNull();
  return false;
}

// The text a value shows; empty for none.
std::string textFormOf(const cds::CellValue& value) {
  try {
    return fromValueToString("", std::nullopt, value);
  } catch (const std::exception&) {
    return "";
  }
}

}  // namespace

CellTextBinding::CellTextBinding(CellTextInputs inputs, TextCellHost host, std::optional<core::Locale> locale)
    : inputs_(std::move(inputs)), host_(std::move(host)), locale_(std::move(locale)) {}

std::shared_ptr<CellTextBinding> CellTextBinding::create(CellTextInputs inputs, TextCellHost host,
                                                         std::optional<core::Locale> locale) {
  std::shared_ptr<CellTextBinding> binding(new CellTextBinding(std::move(inputs), std::move(host), std::move(locale)));
  binding->refresh();
  binding->subscribe();
  return binding;
}

CellTextBinding::~CellTextBinding() {
  if (subscription_) platform::async::unawaited(subscription_.cancel());
}

void CellTextBinding::close() {
  closed_ = true;
  if (subscription_) platform::async::unawaited(subscription_.cancel());
  subscription_ = {};
}

void CellTextBinding::refresh() {
  configs_ = inputs_.cellElement.configs;
  lastText_ = storedPlainText(configs_.quillController);
  if (inputs_.isInTable && inputs_.editController) {
    if (host_.changeFormatElement) host_.changeFormatElement(inputs_.cellElement.id, inputs_.columnIndex);
  } else if (enabled()) {
    activeController_ = inputs_.editController;
    editStartText_ = storedPlainText(inputs_.cellElement.configs.quillController);
  }
}

void CellTextBinding::subscribe() {
  const auto& details = inputs_.cellElement.dataViewDetails;
  DataViewCellPtr cell = details ? details->dataViewCell : nullptr;
  if (subscription_) platform::async::unawaited(subscription_.cancel());
  subscription_ = {};
  subscribedCell_ = cell;
  if (!cell || closed_) return;
  auto stream = cds::watchDataViewCellValue(cell);
  if (!stream) return;
  std::weak_ptr<CellTextBinding> weak = weak_from_this();
  subscription_ = stream->listen(
      [weak](cds::CellValue value) {
        auto self = weak.lock();
        if (!self || self->closed_) return;
        self->followValue(value);
      },
      [](std::exception_ptr error) {
        // The stream's error is the cell's: raised again where nobody catches it, so it is reported.
        std::rethrow_exception(error);
      });
}

void CellTextBinding::update(CellTextInputs next) {
  CellTextInputs previous = std::move(inputs_);
  inputs_ = std::move(next);
  const auto& before = previous.cellElement.dataViewDetails;
  const auto& after = inputs_.cellElement.dataViewDetails;
  const DataViewCellPtr beforeCell = before ? before->dataViewCell : nullptr;
  const DataViewCellPtr afterCell = after ? after->dataViewCell : nullptr;
  const bool keyChanged = before && after && before->keyPersisted() != after->keyPersisted();
  if (beforeCell != afterCell || (afterCell && keyChanged)) subscribe();

  if (previous.isEditing != inputs_.isEditing || previous.readOnly != inputs_.readOnly) {
    if (inputs_.readOnly || !inputs_.isEditing) {
      activeController_.reset();
      editStartText_.reset();
    } else {
      editStartText_ = storedPlainText(inputs_.cellElement.configs.quillController);
    }
  }
  const bool newController = inputs_.editController && inputs_.editController != activeController_ &&
                             inputs_.editController != previous.editController;
  const bool newConfigs = previous.cellElement.id == inputs_.cellElement.id &&
                          !(previous.cellElement.configs == inputs_.cellElement.configs);
  if (newController || newConfigs) refresh();
  if (inputs_.isFormatElement && !previous.isFormatElement) {
    activeController_ = inputs_.editController;
    if (enabled()) editStartText_ = storedPlainText(inputs_.cellElement.configs.quillController);
  }
}

void CellTextBinding::endEdit() {
  if (host_.clearSelection) host_.clearSelection();
  activeController_.reset();
  editStartText_.reset();
}

std::string CellTextBinding::shownText() const {
  if (activeController_) {
    std::string text = activeController_->plainText();
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  return storedPlainText(configs_.quillController);
}

void CellTextBinding::followValue(const cds::CellValue& value) {
  if (!activeController_ && !configs_.quillController)
    throw std::logic_error("Controller and configs.quillController are null");
  const auto& details = inputs_.cellElement.dataViewDetails;
  const auto index = details ? details->multiValueIndex : std::nullopt;
  std::string text;
  if (isNoValue(value, index)) {
    endEdit();
  } else {
    std::string columnName;
    if (details && details->columnMetadata) columnName = details->columnMetadata->name;
    text = fromValueToString(columnName, index, value);
    if (text == shownText()) return;
    endEdit();
  }
  configs_ = configs_.replaceAllTextInController(text);
  if (host_.updateConfigs) host_.updateConfigs(inputs_.cellElement.id, configs_, inputs_.tableId);
}

void CellTextBinding::restoreText() {
  if (!editStartText_) return;
  if (activeController_) {
    const std::size_t length = activeController_->length();
    activeController_->replaceText(0, length > 0 ? length - 1 : 0, platform::ui::rich_text::InsertData(*editStartText_));
  }
  configs_ = configs_.replaceAllTextInController(*editStartText_);
  lastText_ = *editStartText_;
}

namespace {

// False when the store refused the value and `onFailure` took the refusal.
Future<bool> writeCellText(std::function<Future<void>()> write,
                           std::function<void(std::exception_ptr)> onFailure) {
  std::exception_ptr failure;
  try {
    auto pending = write();
    co_await pending;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return true;
  onFailure(failure);
  co_return false;
}

}  // namespace

Future<void> CellTextBinding::unfocused(std::string plainText, std::string richText) {
  auto self = shared_from_this();
  if (closed_) co_return;
  const CellElement cell = inputs_.cellElement;
  const auto details = cell.dataViewDetails;
  const DataViewCellPtr dataCell = details ? details->dataViewCell : nullptr;
  std::optional<cds::CellValue> oldValue;
  if (dataCell) oldValue = dataCell->value();

  if (dataCell) {
    lastText_ = plainText;
    const std::string startText =
        editStartText_ ? *editStartText_ : storedPlainText(cell.configs.quillController);
    if (!activeController_ || lastText_ == startText) co_return;
    configs_ = configs_.replaceAllTextInController(lastText_);
    const CellTextValue typed = cellValueFromText(cell.type, lastText_, locale_);
    if (typed.kind == CellTextValue::Kind::notWritten) co_return;
    if (typed.kind == CellTextValue::Kind::refused) {
      // A number the column cannot hold is neither written as none nor a reason to drop the row.
      restoreText();
      if (host_.showError) host_.showError(typed.message);
      co_return;
    }
    const DynamicValue value = typed.kind == CellTextValue::Kind::value ? typed.value : DynamicValue();
    const auto index = details->multiValueIndex;
    bool removed = false;
    std::function<Future<void>()> write;
    if (!index) {
      const bool empty = value.isNull() || textFormOf(cds::CellValue(value)).empty();
      bool othersEmpty = false;
      auto row = dataCell->row();
      if (empty && inputs_.tableId && row) {
        othersEmpty = true;
        for (const auto& other : row->cells()) {
          if (!other || other->columnId() == dataCell->columnId()) continue;
          if (!isNoValue(other->value(), std::nullopt) && !textFormOf(other->value()).empty()) othersEmpty = false;
        }
      }
      if (othersEmpty) {
        if (host_.removeRowFromTable) host_.removeRowFromTable(*inputs_.tableId, row->rowId());
        removed = true;
      } else {
        write = [dataCell, value] { return dataCell->updateValue(value); };
      }
    } else {
      std::vector<DynamicValue> values;
      if (host_.otherRelatedCellValues) {
        auto others = host_.otherRelatedCellValues();
        std::sort(others.begin(), others.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [at, v] : others) {
          if (at == *index) continue;
          const auto place = static_cast<std::size_t>(std::max<std::int64_t>(0, at));
          if (values.size() <= place) values.resize(place + 1);
          values[place] = v.value_or(DynamicValue());
        }
      }
      const auto place = static_cast<std::size_t>(std::max<std::int64_t>(0, *index));
      if (values.size() <= place) values.resize(place + 1);
      values[place] = value;
      const CellType type = cell.type;
      write = [type, dataCell, values] { return updateObjectListByCellType(type, dataCell, values); };
    }
    if (removed) co_return;
    std::weak_ptr<CellTextBinding> weak = self;
    auto onFailure = [weak](std::exception_ptr error) {
      auto binding = weak.lock();
      if (!binding) std::rethrow_exception(error);
      try {
        std::rethrow_exception(error);
      } catch (const cds::UniqueConstraintViolationException& violation) {
        binding->restoreText();
        if (binding->host_.showError) binding->host_.showError(DuplicateValueException(violation).snackBarMessage(binding->locale_));
      } catch (const cds::InvalidUpdateCellException&) {
        binding->restoreText();
      }
    };
    auto writing = writeCellText(std::move(write), std::move(onFailure));
    // A refused value leaves the stored one and its text as they were: nothing to mirror into the cell.
    if (!co_await writing) co_return;
    wroteToDataView_ = true;
  }

  // A declared content type that the text does not fit is told, and the text stays.
  if (auto declared = declaredContentTypeFrom(cell.metadata)) {
    const std::string startText = editStartText_ ? *editStartText_ : storedPlainText(cell.configs.quillController);
    if (plainText != startText && !plainText.empty() && !isValidDeclaredContent(plainText, *declared) &&
        host_.showError)
      host_.showError(cellViewTextsFor(locale_).contentMismatch);
  }
  const bool mirrorsData = dataCell && !(details && details->isHeader);
  if (host_.updateFormattingConfigs)
    host_.updateFormattingConfigs(cell.id, std::move(richText), mirrorsData,
                                  wroteToDataView_ ? inputs_.tableId : std::nullopt,
                                  dataCell ? oldValue : std::optional<cds::CellValue>());
}

// ---- select cell ---------------------------------------------------------------------------------------------------

namespace {

std::string lowerText(std::string text) {
  // ASCII letters only; the common accented capitals are rare in option labels and compare by byte.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::vector<MultipleOptionEntry> filteredOptions(const std::vector<MultipleOptionEntry>& options,
                                                 const std::string& search) {
  if (search.empty()) return options;
  const std::string needle = lowerText(search);
  std::vector<MultipleOptionEntry> out;
  for (const auto& o : options)
    if (lowerText(o.value).find(needle) != std::string::npos) out.push_back(o);
  return out;
}

int selectMenuHeight(std::size_t filteredCount) {
  return std::min(400, 24 + 60 * (static_cast<int>(filteredCount) + 1));
}

std::vector<MultipleOptionEntry> selectedEntries(const std::vector<MultipleOptionEntry>& options,
                                                 const std::vector<Tsid>& selectedIds) {
  std::vector<MultipleOptionEntry> out;
  for (const auto& o : options)
    if (std::find(selectedIds.begin(), selectedIds.end(), o.id) != selectedIds.end()) out.push_back(o);
  return out;
}

std::vector<Tsid> selectedIdsFromValue(const cds::CellValue& value, const std::vector<MultipleOptionEntry>& options) {
  auto byId = [&](Tsid id, std::vector<Tsid>& out) {
    for (const auto& o : options)
      if (o.id == id) {
        out.push_back(id);
        return;
      }
  };
  std::vector<Tsid> out;
  cds::CellValue v = value;
  if (auto* formula = std::get_if<std::shared_ptr<const cds::VirtualColumnResult>>(&v)) {
    if (!*formula || (*formula)->isError()) return out;
    v = std::get<cds::VirtualColumnValue>((*formula)->result).value;
  }
  if (auto* entries = std::get_if<std::vector<MultipleOptionEntry>>(&v)) {
    for (const auto& e : *entries) out.push_back(e.id);
    return out;
  }
  const auto& plain = std::get<DynamicValue>(v);
  if (plain.isNull()) return out;
  auto idOf = [](const DynamicValue& item) -> std::optional<Tsid> {
    if (item.is<Tsid>()) return item.get<Tsid>();
    if (item.is<std::int64_t>()) return Tsid(item.get<std::int64_t>());
    if (item.is<std::string>()) {
      try {
        return Tsid::fromDecimal(item.get<std::string>());
      } catch (const std::exception&) {
        return std::nullopt;
      }
    }
    return std::nullopt;
  };
  if (plain.is<persistence::DynamicList>()) {
    for (const auto& item : plain.get<persistence::DynamicList>())
      if (auto id = idOf(item)) byId(*id, out);
    return out;
  }
  if (auto id = idOf(plain)) byId(*id, out);
  return out;
}

std::vector<Tsid> tappedOption(const std::vector<Tsid>& selected, Tsid option, bool isMultiSelect) {
  if (!isMultiSelect) return {option};
  std::vector<Tsid> out = selected;
  auto it = std::find(out.begin(), out.end(), option);
  if (it != out.end())
    out.erase(it);
  else
    out.push_back(option);
  return out;
}

std::size_t visibleChipCount(const std::vector<double>& labelWidths, double badgeTextWidth, double maxWidth,
                             bool removable) {
  constexpr double gap = 4, padding = 8;
  if (labelWidths.empty()) return 0;
  if (std::isinf(maxWidth)) return labelWidths.size();
  const double badge = badgeTextWidth + 2 * padding + gap;
  const double close = removable ? gap + 16 : 0;
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < labelWidths.size(); ++i) {
    sum += labelWidths[i] + 2 * padding + close + (i > 0 ? gap : 0);
    const double test = sum + (i + 1 < labelWidths.size() ? badge : 0);
    if (test > maxWidth) break;
    count = i + 1;
  }
  return count;
}

}  // namespace veltra::document_manager

#include "veltra/core/shared/widgets/date_time_picker.h"

namespace veltra::document_manager {

namespace {

// The plain value behind a cell value, with the formula's value unwrapped; none for a formula error.
std::optional<DynamicValue> plainCellValue(const cds::CellValue& value) {
  if (auto* formula = std::get_if<std::shared_ptr<const cds::VirtualColumnResult>>(&value)) {
    if (!*formula || (*formula)->isError()) return std::nullopt;
    return std::get<cds::VirtualColumnValue>((*formula)->result).value;
  }
  if (auto* plain = std::get_if<DynamicValue>(&value)) return *plain;
  return std::nullopt;
}

std::optional<DynamicValue> itemAt(const DynamicValue& value, std::optional<std::int64_t> index) {
  if (!value.is<persistence::DynamicList>()) return value;
  const auto& list = value.get<persistence::DynamicList>();
  if (!index || *index < 0 || static_cast<std::size_t>(*index) >= list.size()) return std::nullopt;
  return list[static_cast<std::size_t>(*index)];
}

}  // namespace

std::optional<bool> checkboxValueOf(const cds::CellValue& value, std::optional<std::int64_t> multiValueIndex) {
  auto plain = plainCellValue(value);
  if (!plain) return std::nullopt;
  auto item = itemAt(*plain, multiValueIndex);
  if (!item || !item->is<bool>()) return std::nullopt;
  return item->get<bool>();
}

bool tappedCheckbox(std::optional<bool> shown) { return shown ? !*shown : true; }

std::optional<core::DateTime> dateTimeValueOf(const cds::CellValue& value, std::optional<std::int64_t> multiValueIndex) {
  auto plain = plainCellValue(value);
  if (!plain) return std::nullopt;
  auto item = itemAt(*plain, multiValueIndex);
  if (!item) return std::nullopt;
  if (item->is<core::DateTime>()) return item->get<core::DateTime>();
  if (item->is<core::Date>()) return core::toLocalDateTime(core::PickedDateTime{item->get<core::Date>(), 0, 0});
  return std::nullopt;
}

std::string dateTimeCellText(core::DateTime value, bool isDateTime) {
  const auto picked = core::pickedDateTimeOf(value);
  char text[40];
  std::snprintf(text, sizeof text, "%02d/%02d/%lld", static_cast<int>(picked.date.day), static_cast<int>(picked.date.month),
                static_cast<long long>(picked.date.year));
  std::string out = text;
  if (isDateTime) out += " " + core::timeOfDayText({picked.hour, picked.minute});
  return out;
}

}  // namespace veltra::document_manager
