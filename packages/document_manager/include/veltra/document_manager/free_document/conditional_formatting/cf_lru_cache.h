#pragma once
// The evaluator's bounded caches: an insertion-ordered map of fixed capacity whose reads refresh an entry, while a
// peek looks without refreshing; the oldest entry leaves when a put goes past the capacity.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace veltra::document_manager {

template <class K, class V, class Hash = std::hash<K>>
class CfLruCache {
 public:
  explicit CfLruCache(std::size_t capacity) : capacity_(capacity) {
    // The first thousand entries arrive together when a document is first drawn.
    entries_.reserve(std::min<std::size_t>(capacity, 1024));
  }
  CfLruCache(const CfLruCache&) = delete;
  CfLruCache& operator=(const CfLruCache&) = delete;

  std::optional<V> get(const K& key) {
    if (const V* hit = touch(key)) return *hit;
    return std::nullopt;
  }
  // A read that refreshes the entry like get, without copying the value; valid until the next change.
  const V* touch(const K& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    makeNewest(&*it);
    return &it->second.value;
  }
  const V* peek(const K& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second.value;
  }
  void put(const K& key, V value) {
    if (auto it = entries_.find(key); it != entries_.end()) {
      it->second.value = std::move(value);
      makeNewest(&*it);
      return;
    }
    auto* entry = &*entries_.emplace(key, Slot{std::move(value)}).first;
    link(entry);
    if (entries_.size() > capacity_) {
      auto* oldest = oldest_;
      unlink(oldest);
      entries_.erase(oldest->first);
    }
  }
  template <class F>
  V getOrPut(const K& key, F compute) {
    if (auto hit = get(key)) return *hit;
    V value = compute();
    put(key, value);
    return value;
  }
  void remove(const K& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return;
    unlink(&*it);
    entries_.erase(it);
  }
  void clear() {
    entries_.clear();
    oldest_ = newest_ = nullptr;
  }
  std::size_t size() const { return entries_.size(); }
  std::vector<K> keysOldestFirst() const {
    std::vector<K> keys;
    for (const Entry* e = oldest_; e; e = e->second.newer) keys.push_back(e->first);
    return keys;
  }

 private:
  // Each entry holds its links to its neighbours in age, so a read finds key, value and links in one place.
  struct Slot;
  using Entry = std::pair<const K, Slot>;
  struct Slot {
    V value;
    Entry* older = nullptr;
    Entry* newer = nullptr;
  };

  void link(Entry* e) {
    e->second.older = newest_;
    e->second.newer = nullptr;
    if (newest_) newest_->second.newer = e;
    newest_ = e;
    if (!oldest_) oldest_ = e;
  }
  void unlink(Entry* e) {
    auto& s = e->second;
    (s.older ? s.older->second.newer : oldest_) = s.newer;
    (s.newer ? s.newer->second.older : newest_) = s.older;
    s.older = s.newer = nullptr;
  }
  void makeNewest(Entry* e) {
    if (e == newest_) return;
    unlink(e);
    link(e);
  }

  std::size_t capacity_;
  // Elements of an unordered map keep their addresses however it grows, so the links stay valid.
  std::unordered_map<K, Slot, Hash> entries_;
  Entry* oldest_ = nullptr;
  Entry* newest_ = nullptr;
};

}  // namespace veltra::document_manager
