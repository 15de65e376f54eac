#pragma once
// The standard containers and callables over identifiers that many packages use, declared here and compiled once
// in the identifier library (src/instances.cpp) instead of again in every user. The compiler still inlines what it
// sees; the rest is called there. Only whole public classes and public member templates are named: what a class's
// members call inside the standard library is not part of its interface, and which of those internals an object
// file ends up calling changes with the optimisation level, so naming them links on one preset and not on another.
// Included at the end of tsid.h, after Tsid and its hash are complete. src/instances.cpp makes them without the
// extern declaration, in a unit of its own: GCC 12 leaves out of an explicit instance the members that its unit used
// after the declaration.

#include <algorithm>
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "veltra/platform/tsid/tsid.h"

namespace veltra::platform::tsid::instances {

// Names for the types below: a macro argument cannot hold a comma.
using Ids = std::vector<Tsid>;
using IdSet = std::set<Tsid>;
using OptionalId = std::optional<Tsid>;
using IdToId = std::map<Tsid, Tsid>;
using LongAndId = std::pair<std::int64_t, Tsid>;
using IdAndId = std::pair<Tsid, Tsid>;
using IdAndString = std::pair<Tsid, std::string>;
using IdAndDouble = std::pair<Tsid, double>;
using IdAndLong = std::pair<Tsid, std::int64_t>;

}  // namespace veltra::platform::tsid::instances

#define VELTRA_TSID_INSTANCES(kind)                                                                                   \
  kind class std::vector<veltra::platform::tsid::Tsid>;                                                               \
  kind veltra::platform::tsid::Tsid& std::vector<veltra::platform::tsid::Tsid>::emplace_back<                         \
      veltra::platform::tsid::Tsid>(veltra::platform::tsid::Tsid&&);                                                  \
  kind bool std::operator==(const veltra::platform::tsid::instances::Ids&,                                            \
                            const veltra::platform::tsid::instances::Ids&);                                           \
  kind class std::vector<veltra::platform::tsid::instances::Ids>;                                                     \
  kind class std::vector<veltra::platform::tsid::instances::OptionalId>;                                              \
  kind class std::vector<veltra::platform::tsid::instances::LongAndId>;                                               \
  kind class std::vector<veltra::platform::tsid::instances::IdAndId>;                                                 \
  kind class std::vector<veltra::platform::tsid::instances::IdAndString>;                                             \
  kind class std::vector<veltra::platform::tsid::instances::IdAndDouble>;                                             \
  kind class std::vector<veltra::platform::tsid::instances::IdAndLong>;                                               \
  kind class std::set<veltra::platform::tsid::Tsid>;                                                                  \
  kind class std::map<std::string, veltra::platform::tsid::Tsid>;                                                     \
  kind class std::map<veltra::platform::tsid::Tsid, veltra::platform::tsid::Tsid>;                                    \
  kind class std::map<veltra::platform::tsid::Tsid, std::string>;                                                     \
  kind class std::map<veltra::platform::tsid::Tsid, veltra::platform::tsid::instances::Ids>;                          \
  kind class std::map<veltra::platform::tsid::Tsid, veltra::platform::tsid::instances::IdToId>;                       \
  kind class std::map<veltra::platform::tsid::Tsid, int>;                                                             \
  kind class std::map<veltra::platform::tsid::Tsid, long>;                                                            \
  kind class std::map<veltra::platform::tsid::Tsid, unsigned long>;                                                   \
  kind class std::map<veltra::platform::tsid::Tsid, bool>;                                                            \
  kind class std::map<veltra::platform::tsid::Tsid, double>;                                                          \
  kind class std::map<long, veltra::platform::tsid::instances::Ids>;                                                  \
  kind class std::map<veltra::platform::tsid::instances::OptionalId, unsigned long>;                                  \
  kind class std::optional<veltra::platform::tsid::instances::Ids>;                                                   \
  kind class std::optional<veltra::platform::tsid::instances::IdSet>;                                                 \
  kind class std::unordered_set<veltra::platform::tsid::Tsid>;                                                        \
  kind class std::function<veltra::platform::tsid::Tsid()>;                                                           \
  kind class std::function<veltra::platform::tsid::instances::OptionalId()>;                                          \
  kind class std::function<void(veltra::platform::tsid::Tsid)>;

#ifndef VELTRA_TSID_INSTANCES_HERE
VELTRA_TSID_INSTANCES(extern template)
#endif
