#pragma once
// The evaluator's bounded caches: an insertion-ordered map of fixed capacity whose reads refresh an entry, while a
// peek looks without refreshing; the oldest entry leaves when a put goes past the capacity.

#include <cstddef>
#include <functional>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>

namespace veltra::document_manager {

template <class K, class V, class Hash = std::hash<K>>
class CfLruCache {
 public:
  explicit CfLruCache(std::size_t capacity) : capacity_(capacity) {}

  std::optional<V> get(const K& key) {
    if (const V* hit = touch(key)) return *hit;
    return std::nullopt;
  }
  // A read that refreshes the entry like get, without copying the value; valid until the next change.
  const V* touch(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.end(), order_, it->second);
    return &it->second->second;
  }
  const V* peek(const K& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second->second;
  }
  void put(const K& key, V value) {
    if (auto it = index_.find(key); it != index_.end()) {
      it->second->second = std::move(value);
      order_.splice(order_.end(), order_, it->second);
    } else {
      order_.emplace_back(key, std::move(value));
      index_.emplace(std::cref(order_.back().first), std::prev(order_.end()));
    }
    if (index_.size() > capacity_) {
      index_.erase(order_.front().first);
      order_.pop_front();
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
    auto it = index_.find(key);
    if (it == index_.end()) return;
    auto entry = it->second;
    index_.erase(it);
    order_.erase(entry);
  }
  void clear() {
    index_.clear();
    order_.clear();
  }
  std::size_t size() const { return index_.size(); }
  // Oldest first.
  const std::list<std::pair<K, V>>& entries() const { return order_; }

 private:
  std::size_t capacity_;
  // The map refers to the keys held by the list, so each key is stored once.
  struct RefHash {
    std::size_t operator()(const std::reference_wrapper<const K>& k) const { return Hash{}(k.get()); }
  };
  struct RefEqual {
    bool operator()(const std::reference_wrapper<const K>& a, const std::reference_wrapper<const K>& b) const {
      return a.get() == b.get();
    }
  };
  std::list<std::pair<K, V>> order_;
  std::unordered_map<std::reference_wrapper<const K>, typename std::list<std::pair<K, V>>::iterator, RefHash, RefEqual>
      index_;
};

}  // namespace veltra::document_manager
