#pragma once
// An insertion-ordered map from identifiers to values whose copies share their entries until one is written.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "veltra/platform/tsid/tsid.h"

namespace veltra::core {

using platform::tsid::Tsid;

// A map that remembers insertion order; replacing an entry keeps its place. Equal when the entries are equal,
// whatever their order. Editors keep a saved and an edited copy side by side, mostly the same: copies share their
// entries until one of them is written, so a copy is one shared pointer and a write copies once.
template <class V>
class OrderedMap {
 public:
  bool contains(Tsid key) const { return position(key) != kNone; }
  const V* find(Tsid key) const {
    std::size_t at = position(key);
    return at == kNone ? nullptr : &data_->values[at];
  }
  // Throws std::out_of_range for a key not in the map.
  const V& at(Tsid key) const {
    if (const V* v = find(key)) return *v;
    throw std::out_of_range("OrderedMap::at");
  }
  // A writable entry, none for a key not in the map; shared entries are copied first.
  V* edit(Tsid key) {
    std::size_t at = position(key);
    return at == kNone ? nullptr : &own().values[at];
  }
  void put(Tsid key, V value) {
    std::size_t at = position(key);
    auto& d = own();
    if (at != kNone) {
      d.values[at] = std::move(value);
      return;
    }
    d.order.push_back(key);
    d.values.push_back(std::move(value));
    d.indexLast();
  }
  void erase(Tsid key) {
    std::size_t at = position(key);
    if (at == kNone) return;
    auto& d = own();
    d.order.erase(d.order.begin() + static_cast<std::ptrdiff_t>(at));
    d.values.erase(d.values.begin() + static_cast<std::ptrdiff_t>(at));
    d.reindex();  // every later entry moved down by one
  }
  const std::vector<Tsid>& keys() const {
    static const std::vector<Tsid> none;
    return data_ ? data_->order : none;
  }
  // The values in the order of keys().
  const std::vector<V>& values() const {
    static const std::vector<V> none;
    return data_ ? data_->values : none;
  }
  // The key's place in keys(); none for a key not in the map.
  std::optional<std::size_t> indexOf(Tsid key) const {
    std::size_t at = position(key);
    return at == kNone ? std::nullopt : std::optional<std::size_t>(at);
  }
  void reserve(std::size_t n) {
    auto& d = own();
    d.order.reserve(n);
    d.values.reserve(n);
  }
  std::size_t size() const { return data_ ? data_->order.size() : 0; }
  bool empty() const { return size() == 0; }
  friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
    if (a.data_ == b.data_) return true;
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const V* other = b.find(a.data_->order[i]);
      if (!other || !(*other == a.data_->values[i])) return false;
    }
    return true;
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  static constexpr std::size_t kScanned = 8;

  struct Data {
    std::vector<Tsid> order;
    std::vector<V> values;  // beside their keys
    // Position + 1 of the key in that slot, 0 for an empty slot (open addressing, linear probing); none while the
    // keys are few enough to scan.
    std::vector<std::uint32_t> slots;

    std::size_t home(Tsid key) const {
      std::uint64_t h = static_cast<std::uint64_t>(key.toLong()) * 0x9E3779B97F4A7C15ULL;
      return static_cast<std::size_t>(h >> 32) & (slots.size() - 1);
    }
    std::size_t position(Tsid key) const {
      if (slots.empty()) {
        for (std::size_t i = 0; i < order.size(); ++i) {
          if (order[i] == key) return i;
        }
        return kNone;
      }
      const std::size_t mask = slots.size() - 1;
      for (std::size_t s = home(key);; s = (s + 1) & mask) {
        std::uint32_t slot = slots[s];
        if (slot == 0) return kNone;
        if (order[slot - 1] == key) return slot - 1;
      }
    }
    void place(std::size_t at) {
      const std::size_t mask = slots.size() - 1;
      std::size_t s = home(order[at]);
      while (slots[s] != 0) s = (s + 1) & mask;
      slots[s] = static_cast<std::uint32_t>(at + 1);
    }
    // The table is at least twice the keys, so probes stay short.
    void reindex() {
      slots.clear();
      if (order.size() <= kScanned) return;
      std::size_t n = 32;
      while (n < order.size() * 2) n *= 2;
      slots.assign(n, 0);
      for (std::size_t i = 0; i < order.size(); ++i) place(i);
    }
    void indexLast() {
      if (order.size() * 2 > slots.size()) {
        if (order.size() > kScanned) reindex();
      } else {
        place(order.size() - 1);
      }
    }
  };

  std::size_t position(Tsid key) const { return data_ ? data_->position(key) : kNone; }
  Data& own() {
    if (!data_) {
      data_ = std::make_shared<Data>();
    } else if (data_.use_count() > 1) {
      data_ = std::make_shared<Data>(*data_);
    }
    return *data_;
  }

  std::shared_ptr<Data> data_;  // none while empty; shared between copies until written
};

}  // namespace veltra::core
