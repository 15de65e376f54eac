#pragma once
// The standard containers, algorithms and callables over identifiers that many packages use, declared here and
// compiled once in the identifier library (src/instances.cpp) instead of again in every user. The compiler still
// inlines what it sees; the rest is called there. Member templates are named one by one: a class's instantiation
// does not cover them. Included at the end of tsid.h, after Tsid and its hash are complete.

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
using Iterator = Ids::iterator;
using ConstIterator = Ids::const_iterator;
using EqualsId = __gnu_cxx::__ops::_Iter_equals_val<const Tsid>;
using Less = __gnu_cxx::__ops::_Iter_less_iter;

}  // namespace veltra::platform::tsid::instances

#define VELTRA_TSID_VECTOR(kind, T)                                                                                   \
  kind class std::vector<T>;                                                                                          \
  kind struct std::_Vector_base<T, std::allocator<T>>;

#define VELTRA_TSID_TREE(kind, K, V)                                                                                  \
  kind class std::_Rb_tree<K, std::pair<const K, V>, std::_Select1st<std::pair<const K, V>>, std::less<K>,            \
                           std::allocator<std::pair<const K, V>>>;

#define VELTRA_TSID_MAP(kind, K, V)                                                                                   \
  kind class std::map<K, V>;                                                                                          \
  VELTRA_TSID_TREE(kind, K, V)

#define VELTRA_TSID_OPTIONAL(kind, T)                                                                                 \
  kind struct std::_Optional_payload_base<T>;                                                                         \
  kind struct std::_Optional_base<T, false, false>;

#define VELTRA_TSID_INSTANCES(kind)                                                                                   \
  VELTRA_TSID_VECTOR(kind, veltra::platform::tsid::Tsid)                                                              \
  kind void std::vector<veltra::platform::tsid::Tsid>::_M_realloc_insert<const veltra::platform::tsid::Tsid&>(        \
      veltra::platform::tsid::instances::Iterator, const veltra::platform::tsid::Tsid&);                              \
  kind void std::vector<veltra::platform::tsid::Tsid>::_M_realloc_insert<veltra::platform::tsid::Tsid>(               \
      veltra::platform::tsid::instances::Iterator, veltra::platform::tsid::Tsid&&);                                   \
  kind void std::vector<veltra::platform::tsid::Tsid>::_M_range_initialize<const veltra::platform::tsid::Tsid*>(      \
      const veltra::platform::tsid::Tsid*, const veltra::platform::tsid::Tsid*, std::forward_iterator_tag);           \
  kind veltra::platform::tsid::Tsid& std::vector<veltra::platform::tsid::Tsid>::emplace_back<                         \
      veltra::platform::tsid::Tsid>(veltra::platform::tsid::Tsid&&);                                                  \
  kind bool std::operator==(const veltra::platform::tsid::instances::Ids&,                                            \
                            const veltra::platform::tsid::instances::Ids&);                                           \
  VELTRA_TSID_VECTOR(kind, veltra::platform::tsid::instances::Ids)                                                    \
  VELTRA_TSID_VECTOR(kind, veltra::platform::tsid::instances::OptionalId)                                             \
  VELTRA_TSID_VECTOR(kind, veltra::platform::tsid::instances::LongAndId)                                              \
  VELTRA_TSID_VECTOR(kind, veltra::platform::tsid::instances::IdAndId)                                                \
  VELTRA_TSID_VECTOR(kind, veltra::platform::tsid::instances::IdAndString)                                            \
  VELTRA_TSID_VECTOR(kind, veltra::platform::tsid::instances::IdAndDouble)                                            \
  VELTRA_TSID_VECTOR(kind, veltra::platform::tsid::instances::IdAndLong)                                              \
  kind veltra::platform::tsid::instances::Iterator                                                                    \
  std::__find_if<veltra::platform::tsid::instances::Iterator, veltra::platform::tsid::instances::EqualsId>(           \
      veltra::platform::tsid::instances::Iterator, veltra::platform::tsid::instances::Iterator,                       \
      veltra::platform::tsid::instances::EqualsId, std::random_access_iterator_tag);                                  \
  kind veltra::platform::tsid::instances::ConstIterator                                                               \
  std::__find_if<veltra::platform::tsid::instances::ConstIterator, veltra::platform::tsid::instances::EqualsId>(      \
      veltra::platform::tsid::instances::ConstIterator, veltra::platform::tsid::instances::ConstIterator,             \
      veltra::platform::tsid::instances::EqualsId, std::random_access_iterator_tag);                                  \
  kind void std::__introsort_loop<veltra::platform::tsid::instances::Iterator, long,                                  \
                                  veltra::platform::tsid::instances::Less>(                                           \
      veltra::platform::tsid::instances::Iterator, veltra::platform::tsid::instances::Iterator, long,                 \
      veltra::platform::tsid::instances::Less);                                                                       \
  kind void std::__final_insertion_sort<veltra::platform::tsid::instances::Iterator,                                  \
                                        veltra::platform::tsid::instances::Less>(                                     \
      veltra::platform::tsid::instances::Iterator, veltra::platform::tsid::instances::Iterator,                       \
      veltra::platform::tsid::instances::Less);                                                                       \
  kind class std::set<veltra::platform::tsid::Tsid>;                                                                  \
  kind class std::_Rb_tree<veltra::platform::tsid::Tsid, veltra::platform::tsid::Tsid,                                \
                           std::_Identity<veltra::platform::tsid::Tsid>, std::less<veltra::platform::tsid::Tsid>,     \
                           std::allocator<veltra::platform::tsid::Tsid>>;                                             \
  kind struct std::less<veltra::platform::tsid::Tsid>;                                                                \
  VELTRA_TSID_MAP(kind, std::string, veltra::platform::tsid::Tsid)                                                    \
  VELTRA_TSID_MAP(kind, veltra::platform::tsid::Tsid, veltra::platform::tsid::Tsid)                                   \
  VELTRA_TSID_MAP(kind, veltra::platform::tsid::Tsid, std::string)                                                    \
  VELTRA_TSID_MAP(kind, veltra::platform::tsid::Tsid, veltra::platform::tsid::instances::Ids)                         \
  VELTRA_TSID_MAP(kind, veltra::platform::tsid::Tsid, veltra::platform::tsid::instances::IdToId)                      \
  VELTRA_TSID_MAP(kind, veltra::platform::tsid::Tsid, int)                                                            \
  VELTRA_TSID_MAP(kind, veltra::platform::tsid::Tsid, long)                                                           \
  VELTRA_TSID_MAP(kind, veltra::platform::tsid::Tsid, unsigned long)                                                  \
  VELTRA_TSID_MAP(kind, veltra::platform::tsid::Tsid, bool)                                                           \
  VELTRA_TSID_MAP(kind, veltra::platform::tsid::Tsid, double)                                                         \
  VELTRA_TSID_MAP(kind, long, veltra::platform::tsid::instances::Ids)                                                 \
  VELTRA_TSID_MAP(kind, veltra::platform::tsid::instances::OptionalId, unsigned long)                                 \
  VELTRA_TSID_OPTIONAL(kind, veltra::platform::tsid::instances::Ids)                                                  \
  VELTRA_TSID_OPTIONAL(kind, veltra::platform::tsid::instances::IdSet)                                                \
  kind class std::unordered_set<veltra::platform::tsid::Tsid>;                                                        \
  kind class std::_Hashtable<veltra::platform::tsid::Tsid, veltra::platform::tsid::Tsid,                              \
                             std::allocator<veltra::platform::tsid::Tsid>, std::__detail::_Identity,                  \
                             std::equal_to<veltra::platform::tsid::Tsid>,                                             \
                             std::hash<veltra::platform::tsid::Tsid>, std::__detail::_Mod_range_hashing,              \
                             std::__detail::_Default_ranged_hash, std::__detail::_Prime_rehash_policy,                \
                             std::__detail::_Hashtable_traits<false, true, true>>;                                    \
  kind class std::function<veltra::platform::tsid::Tsid()>;                                                           \
  kind class std::function<veltra::platform::tsid::instances::OptionalId()>;                                          \
  kind class std::function<void(veltra::platform::tsid::Tsid)>;                                                       \
  kind class std::_Sp_counted_ptr_inplace<veltra::platform::tsid::Tsid, std::allocator<void>,                         \
                                          __gnu_cxx::_S_atomic>;                                                      \
  kind struct std::any::_Manager_internal<veltra::platform::tsid::Tsid>;

VELTRA_TSID_INSTANCES(extern template)
