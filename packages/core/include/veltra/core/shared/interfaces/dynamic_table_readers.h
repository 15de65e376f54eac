#pragma once
// What reads a user-defined table, asked by the designer before it deletes one.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/platform/async/future.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::core {

// Served by a module whose artifacts read the user-defined tables (the documents bound to them): which of them read
// a table, for the warning the designer shows before the table is deleted. Artifacts the signed-in user may not
// read are only counted.
class DynamicTableReaders {
 public:
  virtual ~DynamicTableReaders() = default;

  static std::string getInstanceName(std::string_view module) { return "dynamic_table_readers-" + std::string(module); }

  struct Readers {
    std::vector<std::string> names;  // the readable ones, by name, in name order
    std::size_t hidden = 0;
  };
  virtual platform::async::Future<Readers> readersOfTable(platform::tsid::Tsid tableId) = 0;
};

}  // namespace veltra::core
