#pragma once
// An ordered map kept as one sorted vector: the interface of std::map that the rows of user-defined tables use,
// with one allocation per map instead of one per entry (a read of many rows makes millions of entries).
// Unlike std::map, an insertion or erasure moves the entries after it: references into the map do not survive one.

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

namespace veltra::persistence {

template <class K, class V, class Allocator = std::allocator<std::pair<K, V>>>
class FlatMap {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;
  using container_type = std::vector<value_type, Allocator>;
  using iterator = typename container_type::iterator;
  using const_iterator = typename container_type::const_iterator;
  using reverse_iterator = typename container_type::reverse_iterator;
  using const_reverse_iterator = typename container_type::const_reverse_iterator;
  using size_type = std::size_t;

  FlatMap() = default;
  // Like std::map: of equal keys the first one given stays.
  FlatMap(std::initializer_list<value_type> entries) { insert(entries.begin(), entries.end()); }
  template <class It>
  FlatMap(It first, It last) {
    insert(first, last);
  }

  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  const_iterator cbegin() const { return items_.cbegin(); }
  const_iterator cend() const { return items_.cend(); }
  reverse_iterator rbegin() { return items_.rbegin(); }
  reverse_iterator rend() { return items_.rend(); }
  const_reverse_iterator rbegin() const { return items_.rbegin(); }
  const_reverse_iterator rend() const { return items_.rend(); }

  bool empty() const { return items_.empty(); }
  size_type size() const { return items_.size(); }
  void clear() { items_.clear(); }
  void reserve(size_type n) { items_.reserve(n); }

  iterator lower_bound(const K& key) {
    return std::lower_bound(items_.begin(), items_.end(), key, [](const value_type& e, const K& k) { return e.first < k; });
  }
  const_iterator lower_bound(const K& key) const {
    return std::lower_bound(items_.begin(), items_.end(), key, [](const value_type& e, const K& k) { return e.first < k; });
  }
  iterator upper_bound(const K& key) {
    return std::upper_bound(items_.begin(), items_.end(), key, [](const K& k, const value_type& e) { return k < e.first; });
  }
  const_iterator upper_bound(const K& key) const {
    return std::upper_bound(items_.begin(), items_.end(), key, [](const K& k, const value_type& e) { return k < e.first; });
  }
  iterator find(const K& key) {
    auto it = lower_bound(key);
    return it != items_.end() && !(key < it->first) ? it : items_.end();
  }
  const_iterator find(const K& key) const {
    auto it = lower_bound(key);
    return it != items_.end() && !(key < it->first) ? it : items_.end();
  }
  size_type count(const K& key) const { return find(key) == end() ? 0 : 1; }
  bool contains(const K& key) const { return find(key) != end(); }

  V& at(const K& key) {
    auto it = find(key);
    if (it == end()) throw std::out_of_range("FlatMap::at: no such key");
    return it->second;
  }
  const V& at(const K& key) const {
    auto it = find(key);
    if (it == end()) throw std::out_of_range("FlatMap::at: no such key");
    return it->second;
  }
  V& operator[](const K& key) { return try_emplace(key).first->second; }

  template <class... A>
  std::pair<iterator, bool> try_emplace(const K& key, A&&... args) {
    auto it = lower_bound(key);
    if (it != end() && !(key < it->first)) return {it, false};
    it = items_.emplace(it, std::piecewise_construct, std::forward_as_tuple(key),
                        std::forward_as_tuple(std::forward<A>(args)...));
    return {it, true};
  }
  // As std::map's: constant time, and the value made where the map keeps it, when the key belongs right before
  // `hint` (filling in key order: hint end()).
  template <class... A>
  iterator try_emplace(const_iterator hint, const K& key, A&&... args) {
    if ((hint == cend() || key < hint->first) && (hint == cbegin() || std::prev(hint)->first < key))
      return items_.emplace(hint, std::piecewise_construct, std::forward_as_tuple(key),
                            std::forward_as_tuple(std::forward<A>(args)...));
    return try_emplace(key, std::forward<A>(args)...).first;
  }
  std::pair<iterator, bool> insert(value_type entry) {
    auto it = lower_bound(entry.first);
    if (it != end() && !(entry.first < it->first)) return {it, false};
    return {items_.insert(it, std::move(entry)), true};
  }
  template <class It>
  void insert(It first, It last) {
    for (; first != last; ++first) insert(value_type(*first));
  }
  template <class... A>
  std::pair<iterator, bool> emplace(A&&... args) {
    return insert(value_type(std::forward<A>(args)...));
  }
  // Constant time when the entry belongs right before `hint` (filling in key order: hint end()).
  template <class... A>
  iterator emplace_hint(const_iterator hint, A&&... args) {
    value_type entry(std::forward<A>(args)...);
    if ((hint == cend() || entry.first < hint->first) && (hint == cbegin() || std::prev(hint)->first < entry.first)) {
      return items_.insert(hint, std::move(entry));
    }
    return insert(std::move(entry)).first;
  }
  template <class M>
  std::pair<iterator, bool> insert_or_assign(const K& key, M&& value) {
    auto [it, inserted] = try_emplace(key, std::forward<M>(value));
    if (!inserted) it->second = std::forward<M>(value);
    return {it, inserted};
  }

  size_type erase(const K& key) {
    auto it = find(key);
    if (it == end()) return 0;
    items_.erase(it);
    return 1;
  }
  iterator erase(const_iterator position) { return items_.erase(position); }
  iterator erase(iterator position) { return items_.erase(position); }
  iterator erase(const_iterator first, const_iterator last) { return items_.erase(first, last); }

  void swap(FlatMap& other) noexcept { items_.swap(other.items_); }

  friend bool operator==(const FlatMap& a, const FlatMap& b) { return a.items_ == b.items_; }
  friend bool operator<(const FlatMap& a, const FlatMap& b) { return a.items_ < b.items_; }

 private:
  container_type items_;
};

}  // namespace veltra::persistence
