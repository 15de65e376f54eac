#pragma once
// A row's columns for a write, converted once and checked against its table. Converting digests the JSON columns,
// the costly part of many writes; the row's text form, which converts them again, is made only for a refusal's
// message.

#include <string>

#include "veltra/platform/sql/table.h"

namespace veltra::platform::sql {

// Checks columns already converted from `row`; its text form is made only when the check refuses them.
template <class Row>
void checkColumns(const TableInfo& table, const ColumnValues& columns, bool isInserting, const Row& row) {
  try {
    validateIntegrity(table, columns, isInserting, std::string());
  } catch (const InvalidDataError&) {
    validateIntegrity(table, columns, isInserting, row.toString());
    throw;
  }
}

template <class Row>
ColumnValues checkedColumns(const TableInfo& table, const Row& row, bool isInserting) {
  auto columns = row.toColumns();
  checkColumns(table, columns, isInserting, row);
  return columns;
}

}  // namespace veltra::platform::sql
