#pragma once
// The screens editor's values: the four predefined layouts and how they become stored containers, the content of
// every screen (containers by screen, the element placed in each container) as saved and as edited, and the
// editor's model over both copies.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "veltra/persistence/tables/screens__elements.h"
#include "veltra/persistence/tables/screens__screen_containers.h"
#include "veltra/persistence/tables/screens__screens.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::apps_builder {

using persistence::Element;
using persistence::Screen;
using persistence::ScreenContainer;
using persistence::ScreenContainerRect;
using persistence::ScreenContainerType;
using persistence::ScreenMetadata;
using platform::tsid::Tsid;

// A map that remembers insertion order; replacing an entry keeps its place. Equal when the entries are equal,
// whatever their order. The editor keeps the saved and the edited content side by side, mostly the same: copies
// share their entries until one of them is written, so a copy is one shared pointer and a write copies once.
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

// ---- layouts ------------------------------------------------------------------------------------------------

struct ScreenLayoutContainer {
  std::optional<ScreenContainer> screenContainer;
  ScreenContainerType type = ScreenContainerType::row;
  std::vector<ScreenLayoutContainer> children;

  ScreenLayoutContainer addChild(ScreenLayoutContainer child) const;
  friend bool operator==(const ScreenLayoutContainer&, const ScreenLayoutContainer&) = default;
};

struct ScreenLayout {
  ScreenLayoutContainer rootContainer;
  std::int64_t id = 0;
  friend bool operator==(const ScreenLayout&, const ScreenLayout&) = default;
};

// Position equals id: 0 one row; 1 a row of two columns; 2 a column of two rows; 3 a column of a row and a row
// of two columns.
const std::vector<ScreenLayout>& predefinedLayouts();
// None for an id outside 0 to 3.
std::optional<ScreenLayout> predefinedLayout(std::int64_t id);

// The rows of the layout for the screen, root first, then depth first, each with a new identifier.
std::vector<ScreenContainer> buildLayoutContainers(const ScreenLayout& layout, Tsid screenId);
std::optional<ScreenContainer> rootScreenContainerOf(Tsid screenId, const std::vector<ScreenContainer>& containers);

// A new identifier from this process's time-sorted sequence.
Tsid newTsid();

// ---- content ------------------------------------------------------------------------------------------------

// An element placed in a container; the coordinate is set only for an artifact placed since the last save.
struct CellElement {
  Element element;
  std::optional<Tsid> artifactCoordinateId;
  friend bool operator==(const CellElement&, const CellElement&) = default;
};

// One screen's containers (root first, tree order) and the cells placed in them, in the same order.
struct ScreenContent {
  std::vector<ScreenContainer> containers;
  std::vector<CellElement> elements;
  friend bool operator==(const ScreenContent&, const ScreenContent&) = default;
};

struct EditorContent {
  OrderedMap<ScreenContainer> screenContainers;
  OrderedMap<std::vector<Tsid>> screenContainersByScreen;
  OrderedMap<CellElement> elementByScreenContainer;

  // The content of a fresh load: each screen's containers, root first, then every container whose chain of
  // parents leads to the root, each once; a chain that loops is cut where it comes back.
  static EditorContent build(OrderedMap<Element> elementsByContainer, OrderedMap<ScreenContainer> containers,
                             const OrderedMap<Screen>& screens);

  ScreenContent contentOf(Tsid screenId) const;
  EditorContent replaceScreen(Tsid screenId, const ScreenContent& content) const;
  EditorContent removeScreen(Tsid screenId) const;
  EditorContent addContainers(Tsid screenId, const std::vector<ScreenContainer>& containers) const;
  EditorContent updateContainers(const std::vector<ScreenContainer>& containers) const;
  EditorContent setElement(Tsid containerId, CellElement cell) const;
  EditorContent removeElement(Tsid containerId) const;
  // The screen's containers in its list order.
  std::vector<ScreenContainer> containersOf(Tsid screenId) const;

  friend bool operator==(const EditorContent&, const EditorContent&) = default;
};

struct ScreensBlocModel {
  OrderedMap<Screen> screens;
  EditorContent saved;
  EditorContent draft;
  std::optional<Tsid> selectedScreenId;
  bool verticalScreen = false;
  bool isSaving = false;

  ScreensBlocModel copyWith(std::optional<OrderedMap<Screen>> screens = std::nullopt,
                            std::optional<EditorContent> saved = std::nullopt,
                            std::optional<EditorContent> draft = std::nullopt,
                            std::optional<Tsid> selectedScreenId = std::nullopt,
                            std::optional<bool> verticalScreen = std::nullopt,
                            std::optional<bool> isSaving = std::nullopt) const;

  std::optional<Screen> selectedScreen() const;
  // The first screen flagged main; with none flagged, the first screen; none without screens.
  std::optional<Screen> mainScreen() const;
  std::vector<std::string> screenNames() const;
  bool hasChanges() const { return !(draft == saved); }

  ScreensBlocModel discardChanges() const;
  ScreensBlocModel markSaved(Tsid screenId, const ScreenContent& content) const;
  ScreensBlocModel addScreen(const Screen& screen) const;
  ScreensBlocModel addScreenContainers(const Screen& screen, const std::vector<ScreenContainer>& containers) const;
  ScreensBlocModel addElements(const std::vector<Element>& elements) const;
  ScreensBlocModel deleteScreen(const Screen& screen) const;
  ScreensBlocModel updateSelectedScreen(const Screen& screen) const;
  ScreensBlocModel renameScreen(const Screen& screen) const;
  ScreensBlocModel setMainScreen(Tsid screenId) const;
  ScreensBlocModel updateScreenContainers(const std::vector<ScreenContainer>& containers) const;
  ScreensBlocModel addElementToScreenContainer(const CellElement& cell, const ScreenContainer& container) const;
  ScreensBlocModel removeElementFromScreenContainer(const ScreenContainer& container) const;
  ScreensBlocModel replaceLayout(Tsid screenId, const std::vector<ScreenContainer>& containers) const;
  ScreensBlocModel restoreSavedLayout(Tsid screenId) const;

  std::optional<ScreenContainer> rootContainerOf(const Screen& screen) const;
  std::optional<std::int64_t> predefinedLayoutIdOf(const Screen& screen) const;
  std::optional<std::int64_t> savedPredefinedLayoutIdOf(const Screen& screen) const;
  // The screen's layout tree from the draft. A root whose layout id is unknown keeps its stored tree under the
  // shape of its own containers (id -1), so nothing stored is hidden.
  std::optional<ScreenLayout> getScreenPredefinedLayout(const Screen& screen) const;

  friend bool operator==(const ScreensBlocModel&, const ScreensBlocModel&) = default;
};

}  // namespace veltra::apps_builder
