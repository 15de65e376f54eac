#pragma once
// A graph row that can name its root table's own row.

#include "veltra/persistence/data_sources/data_view.h"

namespace veltra::persistence::data_sources {

class RootTableRowHolder {
 public:
  virtual ~RootTableRowHolder() = default;
  virtual DataViewTableRowPtr rootDataViewTableRow() const = 0;
};

}  // namespace veltra::persistence::data_sources
