#include "veltra/document_manager/free_document/conditional_formatting/cf_element_config.h"

#include "veltra/document_manager/free_document/models/declared_content_type.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/free_document/models/table_element.h"
#include "veltra/document_manager/utils/cell_values.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::document_manager {

namespace {

bool cfcIsFormulaCell(const CellElement& cell) {
  if (!cell.metadata) return false;
  auto it = cell.metadata->value.find("artifactType");
  return it != cell.metadata->value.end() && it->is_string() && it->get<std::string>() == "formula";
}

bool cfcIsStatic(const CellElement& cell) { return !cell.dataViewDetails && !cfcIsFormulaCell(cell); }

struct CfcTested {
  std::optional<ConditionalFormattingValueType> valueType;
  CellType cellType = CellType::text;
};

CfcTested cfcTestedCell(const CellElement& cell) {
  CfcTested tested{std::nullopt, cell.type};
  bool dynamic = false;
  if (cell.dataViewDetails && cell.dataViewDetails->columnMetadata) {
    auto columnType = cell.dataViewDetails->columnMetadata->type.columnType;
    dynamic = columnType == persistence::ColumnType::dynamic;
    persistence::data_sources::CellValue value;
    if (cell.dataViewDetails->dataViewCell) value = cell.dataViewDetails->dataViewCell->value();
    tested.cellType = convertColumnTypeFromPersistence(columnType, value);
  }
  if (!dynamic && !cfcIsFormulaCell(cell)) tested.valueType = cfValueTypeOf(tested.cellType);
  return tested;
}

std::string cfcTrim(const std::string& text) {
  auto start = text.find_first_not_of(" \t\n\r\f\v");
  if (start == std::string::npos) return "";
  auto end = text.find_last_not_of(" \t\n\r\f\v");
  return text.substr(start, end - start + 1);
}

flows::FormulaValue cfcSentinel(CellType type, const std::optional<std::string>& presentationText) {
  switch (type) {
    case CellType::number:
    case CellType::decimalNumber: return flows::FormulaValue(1.0);
    case CellType::date:
    case CellType::dateTime: return flows::FormulaValue(core::currentDateTime());
    default: return flows::FormulaValue(presentationText.value_or("test"));
  }
}

}  // namespace

flows::FormulaValue cfSentinelForCellType(CellType type, const std::optional<std::string>& presentationText) {
  return cfcSentinel(type, presentationText);
}

ConditionalFormattingElementConfig ConditionalFormattingElementConfig::fromElement(const TemplateElement& element) {
  ConditionalFormattingElementConfig config;
  if (element.kind() == ElementKind::table) {
    const auto& table = static_cast<const TableElement&>(element);
    config.scopes = {ConditionalFormattingScope::column, ConditionalFormattingScope::row};
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      Tsid columnId = table.columns[i];
      const auto* header = table.headersMap.find(columnId);
      std::string label;
      if (header && header->get()) {
        auto plain = extractStoredDeltaPlainText((*header)->configs.quillController, "CellElement.plainText");
        if (plain) label = cfcTrim(*plain);
      }
      if (label.empty()) label = "Column " + std::to_string(i + 1);
      std::optional<CfcTested> tested;
      // A template's rows are placeholders: bound to the data-view column but holding none of its values, they are
      // plain text cells that know nothing of the column's type.
      bool placeholder = false;
      for (const auto& row : table.rows) {
        for (const auto& cell : row.cells) {
          if (cell.columnId != columnId) continue;
          if (const auto* found = table.cellMap.find(cell.id); found && found->get()) {
            tested = cfcTestedCell(**found);
            const auto& details = (*found)->dataViewDetails;
            placeholder = details && !details->columnMetadata;
            break;
          }
        }
        if (tested) break;
      }
      // The header bound to the column knows its type: a rule written in the template then compares the instance's
      // values as what they are (a number column's goals as numbers, not as text that never equals a number).
      if ((!tested || placeholder) && header && header->get() && (*header)->dataViewDetails &&
          (*header)->dataViewDetails->columnMetadata) {
        tested = cfcTestedCell(**header);
      }
      if (!tested) tested = CfcTested{ConditionalFormattingValueType::text, CellType::text};
      config.columns.push_back({columnId.toString(), label, tested->cellType, tested->valueType});
    }
    config.cellType = CellType::text;
    config.valueType = ConditionalFormattingValueType::text;
    return config;
  }
  const auto& cell = static_cast<const CellElement&>(element);
  auto tested = cfcTestedCell(cell);
  config.scopes = {ConditionalFormattingScope::self};
  config.cellType = tested.cellType;
  config.valueType = tested.valueType;
  auto plain = extractStoredDeltaPlainText(cell.configs.quillController, "CellElement.plainText");
  if (cfcIsStatic(cell)) {
    config.valueSource = ConditionalFormattingValueSource::ofCell(cell);
    config.contentUnreadable = !plain.has_value();
    config.declaresTextContent = declaredContentTypeFrom(cell.metadata) == CellType::text;
  } else {
    config.valueSource = ConditionalFormattingValueSource::dataBound(cfcSentinel(tested.cellType, plain));
  }
  return config;
}

std::optional<std::string> ConditionalFormattingElementConfig::columnLabelById(const std::string& id) const {
  for (const auto& c : columns) {
    if (c.id == id) return c.label;
  }
  return std::nullopt;
}

CellType ConditionalFormattingElementConfig::columnTypeById(const std::string& id) const {
  for (const auto& c : columns) {
    if (c.id == id) return c.cellType;
  }
  return CellType::text;
}

std::optional<std::string> ConditionalFormattingElementConfig::columnIdByUniqueLabel(const std::string& label) const {
  std::optional<std::string> found;
  for (const auto& c : columns) {
    if (c.label != label) continue;
    if (found) return std::nullopt;
    found = c.id;
  }
  return found;
}

std::optional<std::string> ConditionalFormattingElementConfig::firstColumnId() const {
  if (columns.empty()) return std::nullopt;
  return columns.front().id;
}

std::optional<ConditionalFormattingValueType> ConditionalFormattingElementConfig::testedKind(
    ConditionalFormattingScope scope, const std::optional<std::string>& columnId) const {
  if (scope == ConditionalFormattingScope::self) return valueType;
  for (const auto& c : columns) {
    if (columnId && c.id == *columnId) return c.valueType;
  }
  return std::nullopt;
}

bool ConditionalFormattingElementConfig::lostTestedColumn(ConditionalFormattingScope scope,
                                                          const std::optional<std::string>& columnId) const {
  if (scope == ConditionalFormattingScope::self) return false;
  return !columnId || !hasColumn(*columnId);
}

ConditionalFormattingRule ConditionalFormattingElementConfig::newRule() const {
  static platform::tsid::TsidGenerator generator;
  ConditionalFormattingRule rule;
  rule.scope = scopes.empty() ? ConditionalFormattingScope::self : scopes.front();
  rule.id = generator.next().toString();
  if (rule.scope == ConditionalFormattingScope::column) rule.columnId = firstColumnId();
  if (rule.scope == ConditionalFormattingScope::row) rule.conditionColumnId = firstColumnId();
  rule.type = ConditionalFormattingRuleType::cellValue;
  rule.enabled = true;
  rule.condition.op = ConditionalFormattingOperator::equals;
  rule.condition.values = {Json("")};
  rule.condition.valueType = testedKind(rule.scope, firstColumnId());
  return rule;
}

}  // namespace veltra::document_manager
