#pragma once
// Input tables: tables without DM data view whose cells the user types, placed and grown or shrunk by a column or
// a row.

#include <cstdint>
#include <optional>
#include <string>

#include "veltra/document_manager/free_document/bloc/template_format_events.h"
#include "veltra/document_manager/utils/page_geometry.h"

namespace veltra::document_manager {

// A new input table of `columns` × `rows` empty cells, centred on `position`.
struct AddInputTable final : TemplateFormatEvent, LayoutChange {
  AddInputTable(Point position, std::int64_t columns, std::int64_t rows)
      : position(position), columns(columns), rows(rows) {}
  Point position;
  std::int64_t columns;
  std::int64_t rows;
  std::string name() const override { return "AddInputTable"; }
};

// A column right (or left) of the selected one.
struct AddColumnToRightOrLeft final : TemplateFormatEvent, LayoutChange {
  explicit AddColumnToRightOrLeft(bool toRight) : toRight(toRight) {}
  bool toRight;
  std::string name() const override { return "AddColumnToRightOrLeft"; }
};

// A row below (or above) the selected one.
struct AddRowOnBottomOrTop final : TemplateFormatEvent, LayoutChange {
  explicit AddRowOnBottomOrTop(bool onBottom) : onBottom(onBottom) {}
  bool onBottom;
  std::string name() const override { return "AddRowOnBottomOrTop"; }
};

// The selected column goes; the last one takes the table with it.
struct DeleteSelectedColumn final : TemplateFormatEvent, LayoutChange {
  std::string name() const override { return "DeleteSelectedColumn"; }
};

// What an input-table event was sent for, pinned by ids when it arrives.
struct InputTableSelection {
  std::optional<Tsid> columnId;
  std::optional<Tsid> selectedRowCellId;
  std::optional<Tsid> selectedElementId;
};

// The most cells an input table is placed with.
inline constexpr std::int64_t kInputTableMaxCells = 10000;

}  // namespace veltra::document_manager
