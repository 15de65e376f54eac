#pragma once
// A map that keeps the order in which keys first came in; the workspace's cuts and files are listed that way.

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace veltra::match_analysis {

template <class K, class V>
class OrderedMap {
 public:
  using Entry = std::pair<K, V>;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  bool contains(const K& key) const { return index_.count(key) != 0; }
  const V* find(const K& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  // An existing key keeps its place.
  void put(const K& key, V value) {
    auto it = index_.find(key);
    if (it != index_.end()) {
      entries_[it->second].second = std::move(value);
      return;
    }
    index_.emplace(key, entries_.size());
    entries_.emplace_back(key, std::move(value));
  }
  bool erase(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    std::size_t at = it->second;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    index_.erase(it);
    for (auto& [k, i] : index_) {
      if (i > at) --i;
    }
    return true;
  }
  void clear() {
    entries_.clear();
    index_.clear();
  }
  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<V> values() const {
    std::vector<V> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.second);
    return out;
  }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
  std::unordered_map<K, std::size_t> index_;
};

}  // namespace veltra::match_analysis
