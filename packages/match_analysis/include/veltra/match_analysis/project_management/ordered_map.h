#pragma once
// A map that keeps the order in which keys first came in; the workspace's cuts and files are listed that way.
// Models copy it on every change, so its index is one flat table of positions (open addressing, linear probing):
// a copy is two plain vector copies, with no node per key.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace veltra::match_analysis {

template <class K, class V>
class OrderedMap {
 public:
  using Entry = std::pair<K, V>;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  bool contains(const K& key) const { return position(key) != kNone; }
  const V* find(const K& key) const {
    std::size_t at = position(key);
    return at == kNone ? nullptr : &entries_[at].second;
  }
  // An existing key keeps its place.
  void put(const K& key, V value) {
    std::size_t at = position(key);
    if (at != kNone) {
      entries_[at].second = std::move(value);
      return;
    }
    entries_.emplace_back(key, std::move(value));
    if (entries_.size() * 2 > slots_.size()) {
      reindex();
    } else {
      place(entries_.size() - 1);
    }
  }
  bool erase(const K& key) {
    std::size_t at = position(key);
    if (at == kNone) return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    // Every later entry moved down by one: the positions are laid out again.
    reindex();
    return true;
  }
  void clear() {
    entries_.clear();
    slots_.clear();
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
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // The first slot to look at: the key's hash spread over the table (keys that differ only in their high bits
  // still spread).
  std::size_t home(const K& key) const {
    std::uint64_t h = static_cast<std::uint64_t>(std::hash<K>{}(key)) * 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(h >> 32) & (slots_.size() - 1);
  }
  std::size_t position(const K& key) const {
    if (slots_.empty()) return kNone;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = home(key);; s = (s + 1) & mask) {
      std::uint32_t slot = slots_[s];
      if (slot == 0) return kNone;
      if (entries_[slot - 1].first == key) return slot - 1;
    }
  }
  void place(std::size_t at) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = home(entries_[at].first);
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = static_cast<std::uint32_t>(at + 1);
  }
  // A table at least twice the entries, so probes stay short.
  void reindex() {
    std::size_t n = 16;
    while (n < entries_.size() * 2) n *= 2;
    slots_.assign(n, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i) place(i);
  }

  std::vector<Entry> entries_;
  // Position + 1 of the entry whose key sits in that slot; 0 for an empty slot.
  std::vector<std::uint32_t> slots_;
};

}  // namespace veltra::match_analysis
