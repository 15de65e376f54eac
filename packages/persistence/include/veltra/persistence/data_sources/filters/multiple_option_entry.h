#pragma once
// One option of an option column: its id and its label.

#include <functional>
#include <string>

#include "veltra/platform/tsid/tsid.h"

namespace veltra::persistence::data_sources {

struct MultipleOptionEntry {
  platform::tsid::Tsid id;
  std::string value;
  friend bool operator==(const MultipleOptionEntry&, const MultipleOptionEntry&) = default;
};

}  // namespace veltra::persistence::data_sources
