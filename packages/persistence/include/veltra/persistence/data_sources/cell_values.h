#pragma once
// The changes of one data-view cell's value, for the kinds of cell that hear of their row's changes. Kept apart
// from the view interface, which most of the tree includes.

#include <optional>

#include "veltra/persistence/data_sources/data_view.h"

namespace veltra::persistence::data_sources {

class WatchedDataViewCell {
 public:
  virtual ~WatchedDataViewCell() = default;
  // The cell's value after each change its row hears of, until the row is closed.
  virtual Stream<CellValue> watchValue() const = 0;
};

// None for a cell whose kind does not tell its changes.
inline std::optional<Stream<CellValue>> watchDataViewCellValue(const DataViewCellPtr& cell) {
  const auto* watched = dynamic_cast<const WatchedDataViewCell*>(cell.get());
  if (!watched) return std::nullopt;
  return watched->watchValue();
}

}  // namespace veltra::persistence::data_sources
