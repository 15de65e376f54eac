#pragma once
// One option of an option column: its id and its label, compared by value. The filter model keeps the same record
// in its own header; when that header is there, it is the one definition.

#if __has_include("veltra/persistence/data_sources/filters/multiple_option_entry.h")
#include "veltra/persistence/data_sources/filters/multiple_option_entry.h"
#else
#include <string>

#include "veltra/platform/tsid/tsid.h"

namespace veltra::persistence::data_sources {

struct MultipleOptionEntry {
  platform::tsid::Tsid id;
  std::string value;
  friend bool operator==(const MultipleOptionEntry&, const MultipleOptionEntry&) = default;
};

}  // namespace veltra::persistence::data_sources
#endif
