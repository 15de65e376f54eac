#pragma once
// A map that keeps the order in which keys first came in; the workspace's cuts and files are listed that way.
// Models copy it on every change, so its index is one flat table of positions (open addressing, linear probing):
// a copy is two plain vector copies, with no node per key.

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <span>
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

namespace veltra::match_analysis {

// An ordered map like OrderedMap whose copies share one store of entries. A copy that grows at the end of what the
// store holds writes into the store's spare room, which no other copy reads (each reads only its own first size()
// entries); any other change gives the copy a store of its own. The workspace copies its list of cuts on every
// change and a tag fire only adds one: a copy then takes no count on each cut, and dropping it gives none back.
template <class K, class V>
class SharedOrderedMap {
 public:
  using Entry = std::pair<K, V>;

  SharedOrderedMap() = default;
  SharedOrderedMap(const SharedOrderedMap&) = default;
  SharedOrderedMap& operator=(const SharedOrderedMap&) = default;
  SharedOrderedMap(SharedOrderedMap&& other) noexcept : store_(std::move(other.store_)), size_(std::exchange(other.size_, 0)) {}
  SharedOrderedMap& operator=(SharedOrderedMap&& other) noexcept {
    store_ = std::move(other.store_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool contains(const K& key) const { return position(key) != kNone; }
  const V* find(const K& key) const {
    std::size_t at = position(key);
    return at == kNone ? nullptr : &store_->entries[at].second;
  }
  // An existing key keeps its place.
  void put(const K& key, V value) {
    std::size_t at = position(key);
    if (at != kNone) {
      if (!own()) remake(size_ + 1);
      store_->entries[at].second = std::move(value);
      return;
    }
    if (store_ && size_ < store_->capacity) {
      // The store's next place is ours only if no other copy has written it.
      std::size_t expected = size_;
      if (store_->used.compare_exchange_strong(expected, size_ + 1, std::memory_order_acq_rel)) {
        store_->entries[size_] = Entry(key, std::move(value));
        store_->place(size_);
        ++size_;
        return;
      }
    }
    remake(size_ + 1);
    store_->entries[size_] = Entry(key, std::move(value));
    store_->used.store(size_ + 1, std::memory_order_relaxed);
    store_->place(size_);
    ++size_;
  }
  bool erase(const K& key) {
    std::size_t at = position(key);
    if (at == kNone) return false;
    if (!own()) remake(size_);
    Store& s = *store_;
    for (std::size_t i = at; i + 1 < size_; ++i) s.entries[i] = std::move(s.entries[i + 1]);
    s.entries[--size_] = Entry();
    s.used.store(size_, std::memory_order_relaxed);
    // Every later entry moved down by one: the positions are laid out again.
    s.reindex(size_);
    return true;
  }
  void clear() {
    store_.reset();
    size_ = 0;
  }
  std::span<const Entry> entries() const {
    return store_ ? std::span<const Entry>(store_->entries.get(), size_) : std::span<const Entry>();
  }
  std::vector<V> values() const {
    std::vector<V> out;
    out.reserve(size_);
    for (const auto& e : entries()) out.push_back(e.second);
    return out;
  }
  // The two maps read one store: the shorter one's entries begin the longer one's.
  bool sharesEntriesWith(const SharedOrderedMap& other) const { return store_ && store_ == other.store_; }
  const Entry* begin() const { return store_ ? store_->entries.get() : nullptr; }
  const Entry* end() const { return store_ ? store_->entries.get() + size_ : nullptr; }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  struct Store {
    explicit Store(std::size_t room) : capacity(room), entries(new Entry[room]) {
      std::size_t n = 16;
      while (n < room * 2) n *= 2;
      slotCount = n;
      slots.reset(new std::atomic<std::uint32_t>[n]);
      for (std::size_t i = 0; i < n; ++i) slots[i].store(0, std::memory_order_relaxed);
    }
    std::size_t home(const K& key) const {
      std::uint64_t h = static_cast<std::uint64_t>(std::hash<K>{}(key)) * 0x9E3779B97F4A7C15ULL;
      return static_cast<std::size_t>(h >> 32) & (slotCount - 1);
    }
    void place(std::size_t at) {
      const std::size_t mask = slotCount - 1;
      std::size_t s = home(entries[at].first);
      while (slots[s].load(std::memory_order_relaxed) != 0) s = (s + 1) & mask;
      slots[s].store(static_cast<std::uint32_t>(at + 1), std::memory_order_release);
    }
    void reindex(std::size_t count) {
      for (std::size_t i = 0; i < slotCount; ++i) slots[i].store(0, std::memory_order_relaxed);
      for (std::size_t i = 0; i < count; ++i) place(i);
    }

    std::size_t capacity;
    std::unique_ptr<Entry[]> entries;
    // Entries written; a place below it is never written again while the store is shared.
    std::atomic<std::size_t> used{0};
    std::size_t slotCount = 0;
    // Position + 1 of the entry whose key sits in that slot, 0 for an empty one. Slots of places past a copy's
    // size belong to other copies: a lookup steps over them. The table is at least twice the capacity, so it never
    // fills and probes stay short.
    std::unique_ptr<std::atomic<std::uint32_t>[]> slots;
  };

  // No other copy reads the store, and it holds nothing past this copy's entries.
  bool own() const { return store_ && store_.use_count() == 1 && store_->used.load(std::memory_order_relaxed) == size_; }
  // A store of this copy's own with room for at least `need` entries, holding its entries; half as many again, so
  // the appends that follow write in place.
  void remake(std::size_t need) {
    auto next = std::make_shared<Store>(std::max<std::size_t>(need + need / 2, 16));
    for (std::size_t i = 0; i < size_; ++i) next->entries[i] = store_->entries[i];
    next->used.store(size_, std::memory_order_relaxed);
    next->reindex(size_);
    store_ = std::move(next);
  }
  std::size_t position(const K& key) const {
    if (!store_) return kNone;
    const Store& s = *store_;
    const std::size_t mask = s.slotCount - 1;
    for (std::size_t at = s.home(key);; at = (at + 1) & mask) {
      std::uint32_t slot = s.slots[at].load(std::memory_order_acquire);
      if (slot == 0) return kNone;
      if (slot <= size_ && s.entries[slot - 1].first == key) return slot - 1;
    }
  }

  std::shared_ptr<Store> store_;
  std::size_t size_ = 0;
};

}  // namespace veltra::match_analysis
