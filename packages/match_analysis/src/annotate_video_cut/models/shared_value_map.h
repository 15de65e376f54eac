#pragma once
// An insertion-ordered map whose copies share their values: the editor's model copies its annotations on every
// change, and each annotation carries its drawing's JSON, so a copy holds one shared pointer per row instead of a
// deep copy. Values are never changed in place; `put` replaces the pointer. Equal pointers are equal values, so
// comparing two models that differ in one row compares that row only.

#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "veltra/match_analysis/project_management/ordered_map.h"

namespace veltra::match_analysis::annotate {

template <class K, class V>
class SharedValueMap {
  using Inner = OrderedMap<K, std::shared_ptr<const V>>;
  using InnerIterator = typename std::vector<typename Inner::Entry>::const_iterator;

 public:
  // Iteration yields (key, value) as references into the map: `for (const auto& [id, row] : map)`.
  using Entry = std::pair<const K&, const V&>;
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Entry;

    const_iterator() = default;
    explicit const_iterator(InnerIterator at) : at_(at) {}
    Entry operator*() const { return Entry(at_->first, *at_->second); }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      auto before = *this;
      ++at_;
      return before;
    }
    friend bool operator==(const const_iterator&, const const_iterator&) = default;

   private:
    InnerIterator at_{};
  };

  std::size_t size() const { return inner_.size(); }
  bool empty() const { return inner_.empty(); }
  bool contains(const K& key) const { return inner_.contains(key); }
  const V* find(const K& key) const {
    const auto* shared = inner_.find(key);
    return shared ? shared->get() : nullptr;
  }
  // An existing key keeps its place.
  void put(const K& key, V value) { inner_.put(key, std::make_shared<const V>(std::move(value))); }
  bool erase(const K& key) { return inner_.erase(key); }
  void clear() { inner_.clear(); }
  std::vector<V> values() const {
    std::vector<V> out;
    out.reserve(inner_.size());
    for (const auto& e : inner_.entries()) out.push_back(*e.second);
    return out;
  }
  const_iterator begin() const { return const_iterator(inner_.entries().begin()); }
  const_iterator end() const { return const_iterator(inner_.entries().end()); }

  // Same keys in the same order with equal values.
  friend bool operator==(const SharedValueMap& a, const SharedValueMap& b) {
    const auto& x = a.inner_.entries();
    const auto& y = b.inner_.entries();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (!(x[i].first == y[i].first)) return false;
      if (x[i].second != y[i].second && !(*x[i].second == *y[i].second)) return false;
    }
    return true;
  }

 private:
  Inner inner_;
};

}  // namespace veltra::match_analysis::annotate
