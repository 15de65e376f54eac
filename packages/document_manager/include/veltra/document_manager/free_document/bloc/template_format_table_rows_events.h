#pragma once
// Rows of tables: a row removed (with its record, in a data-view table), and how many rows a data-view table lists.

#include <cstdint>
#include <optional>
#include <string>

#include "veltra/document_manager/free_document/bloc/template_format_events.h"
#include "veltra/document_manager/free_document/models/table_element.h"

namespace veltra::document_manager {

// The form editor has an UpdateTableListing of its own.
namespace table_rows {

// A row of a table: by index, or in a data-view table by the id of the record it shows. In a data-view table the
// record is deleted with it; the last row of an input table takes the table with it.
struct RemoveRowFromTable final : TemplateFormatEvent {
  RemoveRowFromTable(Tsid tableId, std::optional<std::int64_t> rowIndex, std::optional<std::string> dataViewRowId = {})
      : tableId(tableId), rowIndex(rowIndex), dataViewRowId(std::move(dataViewRowId)) {}
  Tsid tableId;
  std::optional<std::int64_t> rowIndex;
  std::optional<std::string> dataViewRowId;
  std::string name() const override { return "RemoveRowFromTable"; }
};

// The selected data-view table lists at most this many rows; the table is rebuilt from its view.
struct UpdateMaxVisibleEntries final : TemplateFormatEvent, LayoutChange {
  explicit UpdateMaxVisibleEntries(std::int64_t maxVisibleEntries) : maxVisibleEntries(maxVisibleEntries) {}
  std::int64_t maxVisibleEntries;
  std::string name() const override { return "UpdateMaxVisibleEntries"; }
};

// The selected data-view table lists every row ("No limit") or a fixed number ("Fixed").
struct UpdateTableListing final : TemplateFormatEvent, LayoutChange {
  explicit UpdateTableListing(TableListing listing) : listing(listing) {}
  TableListing listing;
  std::string name() const override { return "UpdateTableListing"; }
};

}  // namespace table_rows

// The most rows a data-view table is set to list.
inline constexpr std::int64_t kTableMaxVisibleEntries = 1000;

}  // namespace veltra::document_manager
