#pragma once
// Reading a result row's columns in the order a table declares them.

#include <cstddef>
#include <string_view>

#include "veltra/platform/sql/value.h"

namespace veltra::platform::sql {

// Each lookup tries the next position first: while every column so far was the one expected there, that position
// holds the first column of its name, so the value found is the one `Row::at` finds; after the first miss every
// lookup goes by name.
class OrderedRowReader {
 public:
  // `prefix` goes before every name (a joined table's "alias."), empty for none.
  OrderedRowReader(const Row& row, std::string_view prefix) : row_(row), prefix_(prefix) {}
  const SqlValue& next(std::string_view name);

 private:
  const Row& row_;
  std::string_view prefix_;
  std::size_t position_ = 0;
  bool ordered_ = true;
};

}  // namespace veltra::platform::sql
