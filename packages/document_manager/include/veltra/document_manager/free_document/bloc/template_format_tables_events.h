#pragma once
// Tables entering and leaving a template.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_events.h"
#include "veltra/document_manager/free_document/models/removal_scope.h"
#include "veltra/document_manager/free_document/models/table_creation.h"
#include "veltra/document_manager/free_document/models/table_element.h"
#include "veltra/document_manager/utils/page_geometry.h"

namespace veltra::document_manager {

// A fixed table of the results of a natural-language query, centred on `position` when given.
struct AddLLMQueryTable final : TemplateFormatEvent, LayoutChange {
  AddLLMQueryTable(std::optional<Point> position, std::vector<std::pair<std::string, std::string>> columnNames,
                   std::vector<QueryResult> rows)
      : position(position), columnNames(std::move(columnNames)), rows(std::move(rows)) {}
  std::optional<Point> position;
  std::vector<std::pair<std::string, std::string>> columnNames;  // column key -> title
  std::vector<QueryResult> rows;
  std::string name() const override { return "AddLLMQueryTable"; }
};

// A data-view table, with the tables it leaves orphaned that the user chose to remove too; `checkedScope` is what
// the user confirmed against dependent formulas.
struct RemoveTable final : TemplateFormatEvent, LayoutChange {
  RemoveTable(Tsid tableId, std::vector<Tsid> otherTableIds, RemovalScope checkedScope)
      : tableId(tableId), otherTableIds(std::move(otherTableIds)), checkedScope(std::move(checkedScope)) {}
  Tsid tableId;
  std::vector<Tsid> otherTableIds;
  RemovalScope checkedScope;
  std::string name() const override { return "RemoveTable"; }
};

// The most a query table takes; past either, nothing is placed.
inline constexpr std::size_t kQueryTableMaxRows = kMaxTableRows;
inline constexpr std::size_t kQueryTableMaxColumns = kMaxTableColumns;

}  // namespace veltra::document_manager
