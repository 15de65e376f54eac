#pragma once
// A plain table for the tests: columns 900 + c of the given widths, `rows` rows of cells 100 + r * 10 + c, each row
// `rowHeight` high, in container 1.

#include <string>
#include <utility>
#include <vector>

#include "veltra/document_manager/free_document/models/table_creation.h"
#include "veltra/document_manager/free_document/models/table_element.h"

namespace veltra::document_manager::test_tables {

inline TableElement grid(std::vector<double> widths, std::int64_t rows, double rowHeight = 30) {
  TableElement t;
  t.id = Tsid(70);
  t.containerId = Tsid(1);
  t.configs = GeneralConfigs::table(false);
  double width = 0;
  for (std::size_t c = 0; c < widths.size(); ++c) {
    t.columns.push_back(Tsid(900 + static_cast<std::int64_t>(c)));
    t.headersWidths.emplace_back(t.columns.back(), widths[c]);
    width += widths[c];
  }
  for (std::int64_t r = 0; r < rows; ++r) {
    TableElementRow row;
    for (std::size_t c = 0; c < widths.size(); ++c) {
      Tsid id(100 + r * 10 + static_cast<std::int64_t>(c));
      row.cells.push_back({id, t.columns[c], std::nullopt, std::nullopt});
      t.cellMap.put(id, Shared<CellElement>(CellElement::init(
                            {.containerId = Tsid(1), .id = id, .configs = GeneralConfigs::tableCells(false)})));
    }
    t.rows.push_back(std::move(row));
  }
  t.listing = TableListing::manual;
  t.rect = Rect::fromLTWH(0, 0, width, rowHeight * static_cast<double>(rows));
  return t;
}

// A query's answer of `rows` rows over columns "k0".."kN", each value its row times ten plus its column.
inline std::vector<QueryResult> queryResults(std::size_t rows, std::size_t columns) {
  std::vector<QueryResult> out;
  for (std::size_t r = 0; r < rows; ++r) {
    QueryResult row;
    for (std::size_t c = 0; c < columns; ++c)
      row.emplace_back("k" + std::to_string(c), DynamicValue(static_cast<std::int64_t>(r * 10 + c)));
    out.push_back(std::move(row));
  }
  return out;
}

// The titles of those columns: `prefix` and the column's number.
inline std::vector<std::pair<std::string, std::string>> queryTitles(std::size_t columns, const std::string& prefix) {
  std::vector<std::pair<std::string, std::string>> out;
  for (std::size_t c = 0; c < columns; ++c) out.emplace_back("k" + std::to_string(c), prefix + std::to_string(c));
  return out;
}

}  // namespace veltra::document_manager::test_tables
