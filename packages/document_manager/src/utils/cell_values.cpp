#include "veltra/document_manager/utils/cell_values.h"

#include "known_value_cells.h"

#include <charconv>
#include <cstdio>
#include <cmath>
#include <ctime>
#include <stdexcept>
#include <string_view>

#include "veltra/core/shared/models/date.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/models/document.h"
#include "veltra/document_manager/utils/json_reading.h"
#include "../free_document/models/all_configs.h"

namespace veltra::document_manager {

namespace {

using core::Date;
using core::DateTime;

std::string twoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::tm localFields(DateTime t) {
  auto micros = t.time_since_epoch().count();
  auto seconds = micros / 1'000'000 - (micros % 1'000'000 < 0 ? 1 : 0);
  std::time_t tt = static_cast<std::time_t>(seconds);
  std::tm out{};
  localtime_r(&tt, &out);
  return out;
}

std::string dayText(DateTime t) {
  std::tm f = localFields(t);
  return twoDigits(f.tm_mday) + "/" + twoDigits(f.tm_mon + 1) + "/" + std::to_string(f.tm_year + 1900);
}

std::string dayTimeText(DateTime t) {
  std::tm f = localFields(t);
  return dayText(t) + " " + twoDigits(f.tm_hour) + ":" + twoDigits(f.tm_min);
}

std::string dynamicText(const DynamicValue& v);

std::string listText(const persistence::DynamicList& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + dynamicText(list[i]);
  return out + "]";
}

std::string dynamicText(const DynamicValue& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          return x ? "true" : "false";
        } else if constexpr (std::is_same_v<T, Tsid>) {
          return x.toDecimal();
        } else if constexpr (std::is_same_v<T, std::string>) {
          return x;
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          return std::to_string(x);
        } else if constexpr (std::is_same_v<T, Date>) {
          return x.format();
        } else if constexpr (std::is_same_v<T, DateTime>) {
          return toIso8601(x);
        } else if constexpr (std::is_same_v<T, double>) {
          return realText(x);
        } else if constexpr (std::is_same_v<T, nlohmann::ordered_json>) {
          return x.dump();
        } else {
          return listText(x);
        }
      },
      v.value);
}

std::string optionsText(const std::vector<MultipleOptionEntry>& options) {
  std::string out;
  for (std::size_t i = 0; i < options.size(); ++i) out += (i ? ", " : "") + options[i].value;
  return out;
}

bool isNullValue(const SingleValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return true;
  if (const auto* d = std::get_if<DynamicValue>(&v)) return d->isNull();
  return false;
}

// The value's own text form, without the cell-type rules.
std::string textForm(const SingleValue& v) {
  if (const auto* d = std::get_if<DynamicValue>(&v)) return dynamicText(*d);
  if (const auto* o = std::get_if<MultipleOptionEntry>(&v)) return o->value;
  if (const auto* os = std::get_if<std::vector<MultipleOptionEntry>>(&v)) return optionsText(*os);
  if (const auto* vv = std::get_if<VirtualColumnValue>(&v)) return dynamicText(vv->value);
  if (const auto* e = std::get_if<VirtualColumnError>(&v)) return e->message;
  return "null";
}

CellType inferCellType(const SingleValue& v) {
  if (const auto* os = std::get_if<std::vector<MultipleOptionEntry>>(&v); os && !os->empty()) {
    return CellType::multiSelect;
  }
  if (std::holds_alternative<MultipleOptionEntry>(v)) return CellType::singleSelect;
  if (const auto* d = std::get_if<DynamicValue>(&v)) {
    if (d->is<std::int64_t>()) return CellType::number;
    if (d->is<double>()) return CellType::decimalNumber;
    if (d->is<bool>()) return CellType::boolean;
    if (d->is<Tsid>()) return CellType::artifactReference;
    if (d->is<Date>()) return CellType::date;
    if (d->is<DateTime>()) return CellType::dateTime;
  }
  std::string typeName = "Null";
  if (const auto* d = std::get_if<DynamicValue>(&v)) {
    if (d->is<std::string>()) typeName = "String";
    if (d->is<persistence::DynamicList>()) typeName = "List";
    if (d->is<nlohmann::ordered_json>()) typeName = "Json";
  } else if (std::holds_alternative<std::vector<MultipleOptionEntry>>(v)) {
    typeName = "List";
  }
  throw std::logic_error("Unsupported value type " + typeName + " for dynamic column");
}

CellType byColumnType(ColumnType columnType) {
  switch (columnType) {
    case ColumnType::text: return CellType::text;
    case ColumnType::number: return CellType::number;
    case ColumnType::decimalNumber: return CellType::decimalNumber;
    case ColumnType::boolean: return CellType::boolean;
    case ColumnType::date: return CellType::date;
    case ColumnType::dateTime: return CellType::dateTime;
    case ColumnType::singleSelect: return CellType::singleSelect;
    case ColumnType::multiSelect: return CellType::multiSelect;
    case ColumnType::artifactCoordinateId: return CellType::artifactReference;
    default: break;
  }
  throw std::logic_error("Column type not implemented for cells");
}

std::optional<DateTime> readDayTime(const std::string& text, bool withTime) {
  // dd/MM/yyyy, then " HH:mm" for a date-time; fields out of range do not read.
  auto digits = [&](std::size_t at, std::size_t n) { return fixedDigits(text, at, n); };
  std::size_t expected = withTime ? 16 : 10;
  if (text.size() != expected || text[2] != '/' || text[5] != '/') return std::nullopt;
  auto d = digits(0, 2), m = digits(3, 2), y = digits(6, 4);
  if (!d || !m || !y) return std::nullopt;
  int hour = 0, minute = 0;
  if (withTime) {
    auto h = digits(11, 2), mi = digits(14, 2);
    if (text[10] != ' ' || text[13] != ':' || !h || !mi || *h > 23 || *mi > 59) return std::nullopt;
    hour = *h;
    minute = *mi;
  }
  char iso[64];
  std::snprintf(iso, sizeof iso, "%04d-%02d-%02dT%02d:%02d:00", *y, *m, *d, hour, minute);
  return parseIso8601(iso);
}

}  // namespace

std::string realText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string s(buf, end);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

SingleValue singleValueOf(const CellValue& value) {
  if (const auto* d = std::get_if<DynamicValue>(&value)) {
    if (d->isNull()) return std::monostate{};
    return *d;
  }
  if (const auto* os = std::get_if<std::vector<MultipleOptionEntry>>(&value)) return *os;
  const auto& result = std::get<std::shared_ptr<const persistence::data_sources::VirtualColumnResult>>(value);
  if (!result) return std::monostate{};
  if (const auto* v = std::get_if<VirtualColumnValue>(&result->result)) return *v;
  return std::get<VirtualColumnError>(result->result);
}

bool isListOrNull(const CellValue& value) {
  if (const auto* d = std::get_if<DynamicValue>(&value)) return d->isNull() || d->is<persistence::DynamicList>();
  if (std::holds_alternative<std::vector<MultipleOptionEntry>>(value)) return true;
  return !std::get<std::shared_ptr<const persistence::data_sources::VirtualColumnResult>>(value);
}

std::optional<SingleValue> itemOf(const CellValue& value, std::size_t index) {
  if (const auto* d = std::get_if<DynamicValue>(&value); d && d->is<persistence::DynamicList>()) {
    const auto& list = d->get<persistence::DynamicList>();
    if (index < list.size()) return list[index].isNull() ? SingleValue(std::monostate{}) : SingleValue(list[index]);
  }
  if (const auto* os = std::get_if<std::vector<MultipleOptionEntry>>(&value); os && index < os->size()) {
    return (*os)[index];
  }
  return std::nullopt;
}

CellType convertColumnTypeFromPersistence(ColumnType columnType, const CellValue& value) {
  if (columnType != ColumnType::dynamic) return byColumnType(columnType);
  SingleValue v = singleValueOf(value);
  if (std::holds_alternative<VirtualColumnError>(v) || std::holds_alternative<std::monostate>(v)) {
    return CellType::text;
  }
  if (const auto* vv = std::get_if<VirtualColumnValue>(&v)) {
    if (vv->columnType != ColumnType::dynamic) return byColumnType(vv->columnType);
    return inferCellType(vv->value.isNull() ? SingleValue(std::monostate{}) : SingleValue(vv->value));
  }
  return inferCellType(v);
}

std::string stringFromSingleValue(CellType cellType, const SingleValue& value) {
  if (const auto* vv = std::get_if<VirtualColumnValue>(&value)) {
    return stringFromSingleValue(cellType,
                                 vv->value.isNull() ? SingleValue(std::monostate{}) : SingleValue(vv->value));
  }
  if (const auto* e = std::get_if<VirtualColumnError>(&value)) return e->message;
  if (cellType == CellType::artifactReference || cellType == CellType::chart) return " ";
  if (isNullValue(value)) return " ";
  if (const auto* d = std::get_if<DynamicValue>(&value)) {
    if (cellType == CellType::date && d->is<DateTime>()) return dayText(d->get<DateTime>());
    if (cellType == CellType::dateTime && d->is<DateTime>()) return dayTimeText(d->get<DateTime>());
  }
  return textForm(value);
}

platform::async::Future<std::string> createStringFromSingleValue(CellType cellType, SingleValue value) {
  return platform::async::Future<std::string>::value(stringFromSingleValue(cellType, value));
}

std::optional<DynamicValue> createValueFromString(const std::string& text, CellType cellType) {
  switch (cellType) {
    case CellType::text:
    case CellType::singleSelect:
    case CellType::multiSelect: return DynamicValue(text);
    case CellType::number: {
      std::int64_t v = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
      return DynamicValue(v);
    }
    case CellType::decimalNumber: {
      std::string trimmed = text;
      while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) trimmed.pop_back();
      auto start = trimmed.find_first_not_of(" \t\n\r");
      if (start != std::string::npos) trimmed.erase(0, start);
      double v = 0;
      auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), v);
      if (trimmed.empty() || ec != std::errc() || end != trimmed.data() + trimmed.size()) {
        throw std::invalid_argument("Invalid decimal number: " + text);
      }
      return DynamicValue(v);
    }
    case CellType::boolean: {
      std::string t;
      for (char c : text) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      auto b = t.find_first_not_of(" \t\n\r");
      auto e = t.find_last_not_of(" \t\n\r");
      t = b == std::string::npos ? "" : t.substr(b, e - b + 1);
      if (t == "true") return DynamicValue(true);
      if (t == "false") return DynamicValue(false);
      return std::nullopt;
    }
    case CellType::date: {
      auto day = readDayTime(text, false);
      if (!day) throw std::invalid_argument("Invalid date (dd/MM/yyyy): " + text);
      return DynamicValue(Date::fromDateTime(*day));
    }
    case CellType::dateTime: {
      auto moment = readDayTime(text, true);
      if (!moment) throw std::invalid_argument("Invalid date and time (dd/MM/yyyy HH:mm): " + text);
      return DynamicValue(*moment);
    }
    case CellType::artifactReference:
    case CellType::chart: return std::nullopt;
  }
  return std::nullopt;
}

std::string fromValueToString(const std::string& columnName, std::optional<std::int64_t> multiValueIndex,
                              const CellValue& value) {
  try {
    SingleValue v = singleValueOf(value);
    if (const auto* e = std::get_if<VirtualColumnError>(&v)) return e->message;
    if (const auto* vv = std::get_if<VirtualColumnValue>(&v)) {
      return fromValueToString(columnName, multiValueIndex, CellValue(vv->value));
    }
    if (!multiValueIndex) {
      if (const auto* o = std::get_if<MultipleOptionEntry>(&v)) return o->value;
      if (const auto* os = std::get_if<std::vector<MultipleOptionEntry>>(&v)) return optionsText(*os);
      if (std::holds_alternative<std::monostate>(v)) return "";
      const auto& d = std::get<DynamicValue>(v);
      if (d.is<persistence::DynamicList>()) {
        return "";  // a list of plain values holds no option labels
      }
      return dynamicText(d);
    }
    if (*multiValueIndex < 0) return "";
    auto item = itemOf(value, static_cast<std::size_t>(*multiValueIndex));
    if (!item) return "";
    if (const auto* o = std::get_if<MultipleOptionEntry>(&*item)) return o->value;
    if (std::holds_alternative<std::monostate>(*item)) return "";
    return textForm(*item);
  } catch (const std::exception& e) {
    throw std::runtime_error("No value found for cell with column name " + columnName + ". Exception: " + e.what());
  }
}

namespace {

// What a bound cell shows of its data-view cell's value: the cell type, and the text (none when an indexed value is
// neither a list nor null).
struct ShownValue {
  CellType type = CellType::text;
  std::optional<std::string> text;
};

ShownValue shownValue(const CellValue& value, const DataSourceColumnPtr& column, const std::optional<std::int64_t>& index,
                      const std::optional<std::string>& alternativeName) {
  ShownValue shown;
  shown.type = convertColumnTypeFromPersistence(column ? column->type.columnType : ColumnType::dynamic, value);
  if (!index) {
    SingleValue v = singleValueOf(value);
    if (!std::holds_alternative<std::monostate>(v)) {
      shown.text = stringFromSingleValue(shown.type, v);
    } else {
      shown.text = alternativeName.value_or("");
    }
  } else if (isListOrNull(value)) {
    auto item = *index >= 0 ? itemOf(value, static_cast<std::size_t>(*index)) : std::nullopt;
    shown.text = item ? stringFromSingleValue(shown.type, *item)
                      : stringFromSingleValue(shown.type, alternativeName ? SingleValue(DynamicValue(*alternativeName))
                                                                          : SingleValue(std::monostate{}));
  }
  return shown;
}

CellElement withShownValue(const CellElement& cell, GeneralConfigs configs, CellType type, std::string key,
                           DataViewCellPtr used) {
  return cell.copyWith({.configs = std::move(configs),
                        .dataViewDetails = cell.dataViewDetails->copyWith(Wrapped<std::string>(std::move(key)),
                                                                          std::nullopt, std::nullopt, std::move(used)),
                        .type = type});
}

// The cell showing its value already read, its column and key known, made on the cell itself: it is neither copied on
// its way nor its value read again. A failure is logged and leaves the cell as it was.
void showKnownValue(CellElement& cell, const CellValue& value, const DataViewCellPtr& used, const DataSourceColumnPtr& column,
                    std::string key, const platform::logging::Logger* logger) {
  try {
    const ShownValue shown = shownValue(value, column, cell.dataViewDetails->multiValueIndex, std::nullopt);
    std::optional<GeneralConfigs> configs;
    if (shown.text) configs = cell.configs.replaceAllTextInController(*shown.text);
    // Nothing below throws.
    if (configs) cell.configs = std::move(*configs);
    cell.dataViewDetails->cellKey = std::move(key);
    cell.dataViewDetails->dataViewCell = used;
    cell.type = shown.type;
  } catch (const std::exception& e) {
    if (logger) logger->severe(std::string("Exception: ") + e.what());
  }
}

// The look without its delta, for the many cells that share it: their deltas are made apart, so the look's own
// is not copied into each only to be replaced.
class LookWithoutText {
 public:
  const GeneralConfigs& of(const GeneralConfigs& look) {
    if (!ready_ || !(look == look_)) {
      look_ = look;
      bare_ = look;
      bare_.quillController.reset();
      ready_ = true;
    }
    return bare_;
  }

 private:
  bool ready_ = false;
  GeneralConfigs look_, bare_;
};

// A new table cell's configs by read-only state, the same for every cell: its delta and text style made once.
const GeneralConfigs& newTableCellConfigs(bool readOnly) {
  static const GeneralConfigs writable = GeneralConfigs::tableCells(false);
  static const GeneralConfigs locked = GeneralConfigs::tableCells(true);
  return readOnly ? locked : writable;
}

// The same without its delta, for cells whose delta is written apart.
const GeneralConfigs& newTableCellConfigsWithoutDelta(bool readOnly) {
  static const GeneralConfigs writable = [] {
    GeneralConfigs c = newTableCellConfigs(false);
    c.quillController.reset();
    return c;
  }();
  static const GeneralConfigs locked = [] {
    GeneralConfigs c = newTableCellConfigs(true);
    c.quillController.reset();
    return c;
  }();
  return readOnly ? locked : writable;
}

}  // namespace

platform::async::Future<CellElement> replaceValueByCell(CellElement cell, std::optional<std::string> alternativeName,
                                                        DataViewCellPtr dataViewCell,
                                                        const platform::logging::Logger* logger) {
  if (!cell.dataViewDetails) {
    if (logger) logger->severe("data view details is null ");
    throw std::invalid_argument("A cell without data-view details shows no data-view value");
  }
  DataViewCellPtr used = cell.dataViewDetails->dataViewCell ? cell.dataViewDetails->dataViewCell : dataViewCell;
  if (!used) throw std::invalid_argument("No data-view cell to read the value from");
  try {
    auto column = co_await used->columnMetadata();
    ShownValue shown = shownValue(used->value(), column, cell.dataViewDetails->multiValueIndex, alternativeName);
    GeneralConfigs configs = shown.text ? cell.configs.replaceAllTextInController(*shown.text) : cell.configs;
    std::string key = co_await used->key();
    co_return withShownValue(cell, std::move(configs), shown.type, std::move(key), used);
  } catch (const std::exception& e) {
    if (logger) logger->severe(std::string("Exception: ") + e.what());
    co_return cell;
  }
}

platform::async::Future<CellElement> createCellElementFromValue(CellFromValueArgs a) {
  auto column = co_await a.dataViewCell->columnMetadata();
  std::string key = co_await a.dataViewCell->key();
  CellElement cell;
  fillCellElementFromKnownValue(a, std::move(column), std::move(key), cell);
  co_return cell;
}

namespace {

// Why a new bound cell is read-only, if it is.
struct KnownCellLock {
  bool readOnly = true;
  std::optional<ReadOnlyReason> reason;
};

KnownCellLock knownCellLock(const CellFromValueArgs& a, const DataSourceColumnPtr& column) {
  KnownCellLock lock;
  if (a.activeTable && !*a.activeTable) {
    lock.reason = ReadOnlyReason::missingTable;
  } else if (column && !column->isActive) {
    lock.reason = ReadOnlyReason::missingColumn;
  } else if (a.unreachable.value_or(false)) {
    lock.reason = ReadOnlyReason::missingRelation;
  } else if (a.readOnly) {
    lock.reason = ReadOnlyReason::definedByUser;
  } else {
    lock.readOnly = false;
  }
  return lock;
}

// What CellElement::init makes of a new bound cell's own parts, written in place: the cell is never copied on its
// way. The configs are left to the caller.
void initKnownCell(const CellFromValueArgs& a, const DataSourceColumnPtr& column, std::string key, CellType type,
                   const KnownCellLock& lock, CellElement& cell) {
  cell.id = a.id;
  cell.rect = Rect::fromLTWH(300, 200, 200, 50);
  cell.containerId = a.containerId;
  cell.pageIndex = 0;
  cell.readOnlyReason = lock.reason;
  cell.reference.reset();
  cell.type = type;
  cell.parentCellId = a.parentCellId;
  cell.groupedCellsIds = a.groupedIds;
  cell.metadata = a.metadata;
  cell.dataViewDetails = DataViewDetails{.dmDataViewId = a.dmDataViewId,
                                         .dataViewColumnId = a.dataViewColumnId,
                                         .cellKey = std::move(key),
                                         .dataViewCell = a.dataViewCell,
                                         .columnMetadata = column,
                                         .multiValueIndex = a.multiValueIndex,
                                         .cellKeyPersisted = a.metadata.has_value(),
                                         .maxNumberOfValues = a.maxNumberOfValues};
}

std::string_view withoutTrailingNewlines(std::string_view s) {
  while (!s.empty() && s.back() == '\n') s.remove_suffix(1);
  return s;
}

}  // namespace

namespace {

void fillKnownCell(const CellFromValueArgs& a, DataSourceColumnPtr column, std::string key, const CellValue& value,
                   CellElement& cell) {
  const KnownCellLock lock = knownCellLock(a, column);
  const bool readOnly = lock.readOnly;
  const CellType type = convertColumnTypeFromPersistence(a.columnType, value);
  const GeneralConfigs& plain = newTableCellConfigs(readOnly);
  const bool lookTakesText = !a.groupedIds && a.configsToOverride && a.configsToOverride->quillController;
  initKnownCell(a, column, lookTakesText ? std::move(key) : key, type, lock, cell);
  if (lookTakesText) {
    // The look's delta takes the value's text in one rewrite: the same configs as laying the look over the new
    // cell's (keeping its empty text) and then putting the value's text in, without the two rewrites between.
    // Throws as before when the look does not read; the rewrites reuse the look's split frame.
    const std::string& lookDelta = *a.configsToOverride->quillController;
    std::optional<ShownValue> shown;
    try {
      shown = shownValue(value, column, a.multiValueIndex, std::nullopt);
    } catch (const std::exception& e) {
      if (a.logger) a.logger->severe(std::string("Exception: ") + e.what());
    }
    thread_local LookWithoutText bareLook;
    cell.configs = bareLook.of(*a.configsToOverride);
    cell.configs.readOnly = readOnly;
    if (!cell.configs.textStyle) cell.configs.textStyle = plain.textStyle;
    if (shown) {
      try {
        cell.configs.quillController = updateTextInController(lookDelta, shown->text.value_or(""));
      } catch (const std::exception& e) {
        // A text the delta cannot hold leaves the cell as it was before its value was put in. The empty text is
        // written only then, not for every cell: it throws as the text did when the look does not read.
        std::string emptyText = updateTextInController(lookDelta, "");
        if (a.logger) a.logger->severe(std::string("Exception: ") + e.what());
        shown.reset();
        cell.configs.quillController = std::move(emptyText);
      }
    } else {
      cell.configs.quillController = updateTextInController(lookDelta, "");
    }
    // The cell already holds the key and the data-view cell the value came from.
    if (shown) cell.type = shown->type;
    return;
  }
  cell.configs = plain;
  std::optional<GeneralConfigs> look = a.configsToOverride;
  if (look) look->readOnly = readOnly;
  if (look) cell = cell.updateAllConfigs(look, true);
  if (!a.groupedIds) {
    showKnownValue(cell, value, a.dataViewCell, column, std::move(key), a.logger);
    return;
  }
  cell.configs = cell.configs.replaceAllTextInController(column ? column->name : "");
  cell.type = CellType::text;
}

void fillKnownCellInLook(const CellFromValueArgs& a, DataSourceColumnPtr column, std::string key,
                         const GeneralConfigs& look, const CellValue& value, CellElement& cell) {
  // The plain cell showing its value: the new cell's delta would be written with the value's text only to be read
  // back and written into the look's; the look's takes the text at once.
  std::optional<std::string> delta;
  CellType shownType = CellType::text;
  if (!a.groupedIds && !a.configsToOverride && look.quillController) {
    try {
      const ShownValue shown = shownValue(value, column, a.multiValueIndex, std::nullopt);
      if (shown.text) {
        delta = updateTextInController(*look.quillController, withoutTrailingNewlines(*shown.text));
        shownType = shown.type;
      }
    } catch (const std::exception&) {
      // Made the long way below, which logs what failed and leaves what it leaves.
      delta.reset();
    }
  }
  if (!delta) {
    fillKnownCell(a, std::move(column), std::move(key), value, cell);
    takeAllConfigs(cell.configs, look, true);
    return;
  }
  const KnownCellLock lock = knownCellLock(a, column);
  initKnownCell(a, column, std::move(key), shownType, lock, cell);
  GeneralConfigs& configs = cell.configs;
  configs = newTableCellConfigsWithoutDelta(lock.readOnly);
  configs.quillController = std::move(delta);
  takeLookSettings(configs, look);
}

// What the cell is made of, its value as read when the table was made: a value the view takes later reaches the
// table as it reaches a made cell, through the view's refresh.
class KnownCellInLookMaking final : public CellMaking {
 public:
  KnownCellInLookMaking(CellFromValueArgs args, DataSourceColumnPtr column, std::string key,
                        std::shared_ptr<const GeneralConfigs> look, CellValue value)
      : args_(std::move(args)), column_(std::move(column)), key_(std::move(key)), look_(std::move(look)),
        value_(std::move(value)) {}

 protected:
  CellElementPtr make() const override {
    auto cell = std::make_shared<CellElement>();
    fillKnownCellInLook(args_, column_, key_, *look_, value_, *cell);
    return cell;
  }

 private:
  CellFromValueArgs args_;
  DataSourceColumnPtr column_;
  std::string key_;
  std::shared_ptr<const GeneralConfigs> look_;
  CellValue value_;
};

}  // namespace

void fillCellElementFromKnownValue(const CellFromValueArgs& a, DataSourceColumnPtr column, std::string key,
                                   CellElement& cell) {
  // Read once: a row's value is looked up, and copied, at each read.
  const CellValue value = a.dataViewCell->value();
  fillKnownCell(a, std::move(column), std::move(key), value, cell);
}

Shared<CellElement> cellFromKnownValueInLookLater(CellFromValueArgs args, DataSourceColumnPtr column, std::string key,
                                                  std::shared_ptr<const GeneralConfigs> look) {
  CellValue value = args.dataViewCell->value();
  return Shared<CellElement>::later(std::make_shared<const KnownCellInLookMaking>(
      std::move(args), std::move(column), std::move(key), std::move(look), std::move(value)));
}

CellValue effectiveValue(const DataViewDetails& details) {
  if (!details.dataViewCell) return CellValue(DynamicValue());
  CellValue value = details.dataViewCell->value();
  if (!details.multiValueIndex) return value;
  if (*details.multiValueIndex < 0) return CellValue(DynamicValue());
  auto index = static_cast<std::size_t>(*details.multiValueIndex);
  if (const auto* d = std::get_if<DynamicValue>(&value); d && d->is<persistence::DynamicList>()) {
    const auto& list = d->get<persistence::DynamicList>();
    return index < list.size() ? CellValue(list[index]) : CellValue(DynamicValue());
  }
  if (const auto* options = std::get_if<std::vector<MultipleOptionEntry>>(&value); options && index < options->size()) {
    return CellValue(std::vector<MultipleOptionEntry>{(*options)[index]});
  }
  return CellValue(DynamicValue());
}

platform::async::Future<std::vector<DataViewRowPtr>> getDataViewRows(std::shared_ptr<DataView> dataView,
                                                                     std::optional<Tsid> sourceTableId,
                                                                     bool withNewRow) {
  std::vector<DataViewRowPtr> out;
  try {
    if (!sourceTableId) {
      auto rows = co_await dataView->getTabularRows();
      out.assign(rows.begin(), rows.end());
      if (withNewRow) out.push_back(co_await dataView->createTabularRow());
    } else {
      auto rows = co_await dataView->getTableData(*sourceTableId);
      out.assign(rows.begin(), rows.end());
    }
  } catch (...) {
    static const platform::logging::Logger logger("data_view_row_helper");
    logger.severe("Error getting DataView rows:", platform::logging::errorText(std::current_exception()));
    out.clear();
  }
  co_return out;
}

platform::async::Future<DataViewRowPtr> createDataViewRow(std::shared_ptr<DataView> dataView,
                                                          std::optional<Tsid> sourceTableId) {
  if (sourceTableId) co_return co_await dataView->createTableDataRow(*sourceTableId);
  co_return co_await dataView->createTabularRow();
}

platform::async::Future<DataViewRowPtr> createDataViewRowSimple(bool autoSave, std::shared_ptr<DataView> dataView,
                                                                std::optional<std::string> rowId) {
  co_return co_await dataView->createTabularRow(std::move(rowId), autoSave);
}

}  // namespace veltra::document_manager
