#pragma once
// What the rules of one cell or table element may test: the scopes offered, the table's columns with their labels
// and types, how the tested cell reads, and the rule a manager offers when one is added.

#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/conditional_formatting/cf_values.h"
#include "veltra/document_manager/free_document/models/conditional_formatting.h"
#include "veltra/document_manager/free_document/models/template_element.h"

namespace veltra::document_manager {

struct ConditionalFormattingColumnOption {
  std::string id;  // canonical text of the column's Tsid
  std::string label;
  CellType cellType = CellType::text;
  std::optional<ConditionalFormattingValueType> valueType;
  friend bool operator==(const ConditionalFormattingColumnOption&, const ConditionalFormattingColumnOption&) = default;
};

// The value probes use where a cell's real value is not at hand: 1.0 for numbers, now for dates and moments, else
// the presentation text or "test".
flows::FormulaValue cfSentinelForCellType(CellType type, const std::optional<std::string>& presentationText = {});

struct ConditionalFormattingElementConfig {
  std::vector<ConditionalFormattingScope> scopes;
  std::vector<ConditionalFormattingColumnOption> columns;
  CellType cellType = CellType::text;
  std::optional<ConditionalFormattingValueType> valueType;
  std::optional<ConditionalFormattingValueSource> valueSource;
  bool contentUnreadable = false;
  bool declaresTextContent = false;

  static ConditionalFormattingElementConfig fromElement(const TemplateElement& element);

  std::optional<std::string> columnLabelById(const std::string& id) const;
  bool hasColumn(const std::string& id) const { return columnLabelById(id).has_value(); }
  CellType columnTypeById(const std::string& id) const;
  std::optional<std::string> columnIdByUniqueLabel(const std::string& label) const;
  std::optional<std::string> firstColumnId() const;
  std::optional<ConditionalFormattingValueType> testedKind(ConditionalFormattingScope scope,
                                                           const std::optional<std::string>& columnId) const;
  bool lostTestedColumn(ConditionalFormattingScope scope, const std::optional<std::string>& columnId) const;
  ConditionalFormattingRule newRule() const;
};

}  // namespace veltra::document_manager
