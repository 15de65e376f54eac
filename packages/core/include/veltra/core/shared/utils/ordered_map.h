#pragma once
// An insertion-ordered map from identifiers to values whose copies share their entries until one is written.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "veltra/platform/tsid/tsid.h"

namespace veltra::core {

using platform::tsid::Tsid;

// A map that remembers insertion order; replacing an entry keeps its place. Equal when the entries are equal,
// whatever their order. Editors keep a saved and an edited copy side by side, mostly the same, and derive a new
// copy on every edit: copies share their entries until one of them is written, and then share what was not
// written. The values sit in runs of kRun, so writing one entry copies its run and the list of runs, and a new key
// copies the keys (replacing leaves them shared). A run's block stays under 1 KiB: larger blocks make glibc's malloc
// consolidate its free lists on every run made.
template <class V>
class OrderedMap {
  struct Data;

 public:
  static constexpr std::size_t kRun = std::clamp<std::size_t>(960 / sizeof(V), 4, 32);

  // The values in the order of keys(): a view of the map, valid while the map is not written.
  class Values {
   public:
    class const_iterator {
     public:
      using iterator_category = std::random_access_iterator_tag;
      using value_type = V;
      using difference_type = std::ptrdiff_t;
      using pointer = const V*;
      using reference = const V&;
      const_iterator() = default;
      const_iterator(const Data* d, std::size_t i) : d_(d), i_(i) {}
      const V& operator*() const { return d_->at(i_); }
      const V* operator->() const { return &d_->at(i_); }
      const V& operator[](difference_type n) const { return d_->at(i_ + static_cast<std::size_t>(n)); }
      const_iterator& operator++() { ++i_; return *this; }
      const_iterator operator++(int) { auto t = *this; ++i_; return t; }
      const_iterator& operator--() { --i_; return *this; }
      const_iterator operator--(int) { auto t = *this; --i_; return t; }
      const_iterator& operator+=(difference_type n) { i_ += static_cast<std::size_t>(n); return *this; }
      const_iterator& operator-=(difference_type n) { i_ -= static_cast<std::size_t>(n); return *this; }
      friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
      friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
      friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
      friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
        return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
      }
      friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.i_ == b.i_; }
      friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.i_ <=> b.i_; }

     private:
      const Data* d_ = nullptr;
      std::size_t i_ = 0;
    };
    using iterator = const_iterator;
    using value_type = V;
    using size_type = std::size_t;

    explicit Values(const Data* d) : d_(d) {}
    std::size_t size() const { return d_ ? d_->size() : 0; }
    bool empty() const { return size() == 0; }
    const V& operator[](std::size_t i) const { return d_->at(i); }
    const V& front() const { return d_->at(0); }
    const V& back() const { return d_->at(size() - 1); }
    const_iterator begin() const { return {d_, 0}; }
    const_iterator end() const { return {d_, size()}; }
    operator std::vector<V>() const { return std::vector<V>(begin(), end()); }
    friend bool operator==(const Values& a, const std::vector<V>& b) {
      return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

   private:
    const Data* d_;
  };

  // Makes a map from entries given in their order, with room for `n` taken at once: one pass, without the copy
  // checks, regrowth and rehashing of a put per entry. A key given twice keeps its first place and its last value,
  // as with put; more than `n` entries only cost regrowth.
  class Builder {
   public:
    explicit Builder(std::size_t n) : data_(std::make_shared<Data>()), room_(n) {
      auto& keys = *(data_->keys = std::make_shared<Keys>());
      keys.order.reserve(n);
      if (n > kScanned) keys.slots.assign(Keys::tableSize(n), 0);
      data_->runs.reserve((n + kRun - 1) / kRun);
    }
    // The value is made where the map keeps it.
    template <class... A>
    void emplace(Tsid key, A&&... args) {
      std::size_t at = data_->keys->findOrAdd(key);
      if (at != kNone) {
        data_->writable(at) = V(std::forward<A>(args)...);
        return;
      }
      const std::size_t n = data_->size();
      data_->appendIn(n > room_ ? kRun : room_ - (n - 1), std::forward<A>(args)...);
    }
    OrderedMap done() && {
      OrderedMap map;
      if (data_->size() > 0) map.data_ = std::move(data_);
      return map;
    }

   private:
    std::shared_ptr<Data> data_;
    std::size_t room_;
  };

  bool contains(Tsid key) const { return position(key) != kNone; }
  const V* find(Tsid key) const {
    std::size_t at = position(key);
    return at == kNone ? nullptr : &data_->at(at);
  }
  // Throws std::out_of_range for a key not in the map.
  const V& at(Tsid key) const {
    if (const V* v = find(key)) return *v;
    throw std::out_of_range("OrderedMap::at");
  }
  // A writable entry, none for a key not in the map; shared entries are copied first.
  V* edit(Tsid key) {
    std::size_t at = position(key);
    return at == kNone ? nullptr : &own().writable(at);
  }
  void put(Tsid key, V value) {
    std::size_t at = position(key);
    auto& d = own();
    if (at != kNone) {
      d.writable(at) = std::move(value);
      return;
    }
    d.ownKeys().add(key);
    d.append(std::move(value));
  }
  void erase(Tsid key) {
    std::size_t at = position(key);
    if (at == kNone) return;
    auto& d = own();
    d.ownKeys().remove(at);
    d.removeValue(at);
  }
  const std::vector<Tsid>& keys() const {
    static const std::vector<Tsid> none;
    return data_ && data_->keys ? data_->keys->order : none;
  }
  Values values() const { return Values(data_.get()); }
  // The key's place in keys(); none for a key not in the map.
  std::optional<std::size_t> indexOf(Tsid key) const {
    std::size_t at = position(key);
    return at == kNone ? std::nullopt : std::optional<std::size_t>(at);
  }
  void reserve(std::size_t n) {
    auto& d = own();
    d.ownKeys().order.reserve(n);
    d.runs.reserve(n / kRun + 1);
  }
  std::size_t size() const { return data_ ? data_->size() : 0; }
  bool empty() const { return size() == 0; }
  // True when both maps hold the same keys in the same order (cheap when one was copied from the other and
  // neither gained or lost a key since).
  bool sameKeys(const OrderedMap& other) const {
    const auto* a = data_ ? data_->keys.get() : nullptr;
    const auto* b = other.data_ ? other.data_->keys.get() : nullptr;
    return a == b || keys() == other.keys();
  }
  // Calls f(position) for every position whose value may differ from other's at the same position: those the two
  // maps do not share. Meant for maps with sameKeys().
  template <class F>
  void forEachUnsharedPosition(const OrderedMap& other, F&& f) const {
    const std::size_t n = size();
    for (std::size_t r = 0; r * kRun < n; ++r) {
      if (other.data_ && r < other.data_->runs.size() && other.data_->runs[r] == data_->runs[r]) continue;
      for (std::size_t i = r * kRun; i < n && i < (r + 1) * kRun; ++i) f(i);
    }
  }
  friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
    if (a.data_ == b.data_) return true;
    if (a.size() != b.size()) return false;
    const auto& keys = a.keys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const V* other = b.find(keys[i]);
      if (!other || !(*other == a.data_->at(i))) return false;
    }
    return true;
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  static constexpr std::size_t kScanned = 8;

  struct Keys {
    std::vector<Tsid> order;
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
    static std::size_t tableSize(std::size_t keys) {
      std::size_t n = 32;
      while (n < keys * 2) n *= 2;
      return n;
    }
    void reindex() {
      slots.clear();
      if (order.size() <= kScanned) return;
      slots.assign(tableSize(order.size()), 0);
      for (std::size_t i = 0; i < order.size(); ++i) place(i);
    }
    // The key's position, or none once it is added at the end: one probe while the table has room.
    std::size_t findOrAdd(Tsid key) {
      if ((order.size() + 1) * 2 > slots.size()) {
        std::size_t at = position(key);
        if (at == kNone) add(key);
        return at;
      }
      const std::size_t mask = slots.size() - 1;
      for (std::size_t s = home(key);; s = (s + 1) & mask) {
        std::uint32_t slot = slots[s];
        if (slot == 0) {
          order.push_back(key);
          slots[s] = static_cast<std::uint32_t>(order.size());
          return kNone;
        }
        if (order[slot - 1] == key) return slot - 1;
      }
    }
    void add(Tsid key) {
      order.push_back(key);
      if (order.size() * 2 > slots.size()) {
        if (order.size() > kScanned) reindex();
      } else {
        place(order.size() - 1);
      }
    }
    void remove(std::size_t at) {
      order.erase(order.begin() + static_cast<std::ptrdiff_t>(at));
      reindex();  // every later entry moved down by one
    }
  };

  using Run = std::vector<V>;

  // The object behind `p`, made when missing and copied first while another map or run shares it.
  template <class T>
  static T& unshared(std::shared_ptr<T>& p) {
    if (!p) {
      p = std::make_shared<T>();
    } else if (p.use_count() > 1) {
      p = std::make_shared<T>(*p);
    }
    return *p;
  }

  struct Data {
    std::shared_ptr<Keys> keys;
    std::vector<std::shared_ptr<Run>> runs;  // every run full but the last, which is never empty

    std::size_t size() const { return keys ? keys->order.size() : 0; }
    const V& at(std::size_t i) const { return (*runs[i / kRun])[i % kRun]; }
    Keys& ownKeys() { return unshared(keys); }
    Run& ownRun(std::size_t r) { return unshared(runs[r]); }
    V& writable(std::size_t i) { return ownRun(i / kRun)[i % kRun]; }
    void append(V value) { appendIn(kRun, std::move(value)); }
    // A new run gets room for `wanted` values, at most a run's.
    template <class... A>
    void appendIn(std::size_t wanted, A&&... args) {
      if (runs.empty() || runs.back()->size() == kRun) {
        runs.push_back(std::make_shared<Run>());
        runs.back()->reserve(std::min(wanted, kRun));
      }
      ownRun(runs.size() - 1).emplace_back(std::forward<A>(args)...);
    }
    // The values after `gone` move down by one: the runs from the one holding it are made again.
    void removeValue(std::size_t gone) {
      std::vector<V> later;
      const std::size_t n = keys->order.size() + 1;  // the key is already gone
      later.reserve(n - gone - 1);
      for (std::size_t i = gone + 1; i < n; ++i) later.push_back(at(i));
      const std::size_t r = gone / kRun;
      Run& run = ownRun(r);
      run.erase(run.begin() + static_cast<std::ptrdiff_t>(gone % kRun), run.end());
      runs.resize(r + 1);
      if (runs.back()->empty()) runs.pop_back();
      for (auto& v : later) append(std::move(v));
    }
  };

  std::size_t position(Tsid key) const { return data_ && data_->keys ? data_->keys->position(key) : kNone; }
  Data& own() { return unshared(data_); }

  std::shared_ptr<Data> data_;  // none while empty; shared between copies until written
};

}  // namespace veltra::core
