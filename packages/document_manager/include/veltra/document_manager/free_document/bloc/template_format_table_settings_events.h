#pragma once
// How a table is shown: its selected row, column widths and order, and its metadata.

#include <cstdint>
#include <optional>
#include <string>

#include "veltra/document_manager/free_document/bloc/template_format_events.h"
#include "veltra/document_manager/free_document/models/conditional_formatting.h"
#include "veltra/document_manager/free_document/models/table_element.h"

namespace veltra::document_manager {

// The selected row of a table; none clears it.
struct UpdateSelectedRowIndex final : TemplateFormatEvent {
  UpdateSelectedRowIndex(std::optional<std::int64_t> rowIndex, Tsid tableId) : rowIndex(rowIndex), tableId(tableId) {}
  std::optional<std::int64_t> rowIndex;
  Tsid tableId;
  std::string name() const override { return "UpdateSelectedRowIndex"; }
};

// New widths, in logical pixels, for columns of a table; columns not named keep theirs.
struct ResizeColumns final : TemplateFormatEvent {
  ResizeColumns(Tsid tableId, WidthMap widths) : tableId(tableId), widths(std::move(widths)) {}
  Tsid tableId;
  WidthMap widths;
  std::string name() const override { return "ResizeColumns"; }
};

// The selected table's column `columnId` swaps places with the column at `newIndex`.
struct ReorderColumn final : TemplateFormatEvent, LayoutChange {
  ReorderColumn(Tsid columnId, std::int64_t newIndex) : columnId(columnId), newIndex(newIndex) {}
  Tsid columnId;
  std::int64_t newIndex;
  std::string name() const override { return "ReorderColumn"; }
};

// The table's whole metadata map, replaced; not undoable. With a rule set instead, only the set is written, onto
// the metadata the table holds then, as one edit the editor's undo takes back.
struct UpdateTableMetadata final : TemplateFormatEvent, LayoutChange {
  UpdateTableMetadata(Tsid tableId, std::optional<JsonObject> metadata) : tableId(tableId), metadata(std::move(metadata)) {}
  UpdateTableMetadata(Tsid tableId, ConditionalFormattingRuleSet rules)
      : tableId(tableId), conditionalFormatting(std::move(rules)) {}
  Tsid tableId;
  std::optional<JsonObject> metadata;
  std::optional<ConditionalFormattingRuleSet> conditionalFormatting;
  std::string name() const override { return "UpdateTableMetadata"; }
};

}  // namespace veltra::document_manager
