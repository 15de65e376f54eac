#include "veltra/document_manager/document/template_definitions.h"

#include <charconv>

#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/persistence/models/dynamic_database/column_types.h"

namespace veltra::document_manager {

namespace {

bool inPortuguese(const std::optional<core::Locale>& locale) {
  return documentManagerTextsFor(locale)->localeName == "pt";
}

// Sizes in mm are the px bounds divided by the pixels in a millimetre, cut to whole numbers.
int millimetres(int pixels) { return static_cast<int>(pixels / 3.7795275591); }

}  // namespace

std::string tableListingLabel(TableListing listing, const std::optional<core::Locale>& locale) {
  const bool pt = inPortuguese(locale);
  if (listing == TableListing::dynamic) return pt ? "Sem limite" : "No limit";
  return pt ? "Fixo" : "Fixed";
}

std::uint32_t tableListingIcon(TableListing listing) { return listing == TableListing::dynamic ? 0xEA16 : 0xF73F; }

std::string tableListingMaxNumberDescription(const std::optional<core::Locale>& locale) {
  return inPortuguese(locale) ? "Mostra no máximo" : "Shows at most";
}

std::string tableListingExtraBehaviour(TableListing listing, const std::optional<core::Locale>& locale) {
  if (listing == TableListing::manual) return "";
  return inPortuguese(locale) ? "As restantes podem ser acedidas por scroll." : "The rest can be accessed by scrolling.";
}

std::string actionTypeTitle(ActionType type, const std::optional<core::Locale>& locale) {
  const bool pt = inPortuguese(locale);
  if (type == ActionType::readAndWrite) return pt ? "Modo de escrita" : "Write mode";
  return pt ? "Modo de visualização" : "View mode";
}

std::string actionTypeDescription(ActionType type, const std::optional<core::Locale>& locale) {
  const bool pt = inPortuguese(locale);
  if (type == ActionType::readAndWrite)
    return pt ? "Se escolheu um modelo de escrita, os campos obrigatórios serão automaticamente selecionados"
              : "If you chose a write template, mandatory fields will be automatically selected";
  return pt ? "Selecione os campos que pretende visualizar na fonte de dados, apenas irá visualizar a informação sobre "
              "os campos"
            : "Select the fields you want to view in the data source, you will only view information about the fields";
}

std::uint32_t actionTypeIcon(ActionType type) { return type == ActionType::readAndWrite ? 0xF097 : 0xE8F4; }

std::string dataViewCountText(int count, bool countsColumns, const std::optional<core::Locale>& locale) {
  const bool pt = inPortuguese(locale);
  std::string one, many;
  if (countsColumns) {
    one = pt ? "Coluna" : "Column";
    many = pt ? "Colunas" : "Columns";
  } else {
    one = pt ? "Campo" : "Field";
    many = pt ? "Campos" : "Fields";
  }
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string dataViewTileTitle(const std::optional<DataViewFigures>& figures, const std::optional<core::Locale>& locale) {
  if (figures && figures->title) return *figures->title;
  return inPortuguese(locale) ? "Fonte de dados" : "Data source";
}

SizeBounds columnWidthBounds(persistence::Units units) {
  if (units == persistence::Units::mm) return {millimetres(30), millimetres(2000)};
  return {30, 2000};
}

bool reportColumnWidth(int accepted, const ColumnWidthEntry& entry, const std::function<void(int, int, Tsid)>& onChanged) {
  if (accepted == entry.width) return false;
  if (onChanged) onChanged(accepted, entry.width, entry.id);
  return true;
}

MaxRowsEdit maxRowsOnFocusLost(const std::string& text) {
  if (text.empty()) return {"1", 1};
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return {};
  // At least one row: the field's formatter keeps smaller numbers out.
  if (number < 1) number = 1;
  return {std::to_string(number), number};
}

ColumnProperties ColumnProperties::fromDataViewColumn(const persistence::data_sources::DataSourceColumn& column,
                                                      bool hasCustomLabel, std::function<void(std::string)> onNameChanged,
                                                      std::optional<std::string> customLabel, Extras extras,
                                                      const std::optional<core::Locale>& configured) {
  ColumnProperties out;
  out.name = column.name;
  out.mandatory = !column.isNullable;
  out.multipleValues = column.multipleValues;
  std::string type = persistence::typeName(column.type.columnType, inPortuguese(configured) ? "pt" : "en");
  if (!type.empty()) type[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
  out.typeName = type;
  if (hasCustomLabel) out.customLabel = std::move(customLabel);
  out.onNameChanged = std::move(onNameChanged);
  if (extras.onToggleShowLabel && extras.headerElementIsVisible) {
    out.onToggleShowLabel = std::move(extras.onToggleShowLabel);
    out.headerElementIsVisible = extras.headerElementIsVisible;
  }
  out.multivaluesViewMode = extras.multivaluesViewMode;
  if (extras.multivaluesViewMode) out.onViewModeChanged = std::move(extras.onViewModeChanged);
  out.nameFieldKey = "dm_table_field_name:" + column.id.toDecimal();
  return out;
}

std::string fieldCardSubtitle(const ColumnProperties& properties, const std::optional<core::Locale>& locale) {
  const bool pt = inPortuguese(locale);
  std::string out = properties.typeName;
  if (properties.mandatory) out += std::string(" · ") + (pt ? "Obrigatório" : "Mandatory");
  if (properties.multipleValues) out += std::string(" · ") + (pt ? "Multi valor" : "Multi value");
  return out;
}

std::string confirmedFieldName(const std::string& text, const std::string& columnName) {
  return text.empty() ? columnName : text;
}

std::string fieldCardTextAfterRebuild(const std::string& currentText, const ColumnProperties& previous,
                                      const ColumnProperties& next) {
  if (next.customLabel && next.customLabel != previous.customLabel && *next.customLabel != currentText)
    return *next.customLabel;
  if (next.name != previous.name || (!next.customLabel && currentText != next.name)) return next.name;
  return currentText;
}

}  // namespace veltra::document_manager
