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

#include "veltra/core/shared/utils/ordered_map.h"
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
using core::OrderedMap;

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
  EditorContent copyWith(std::optional<OrderedMap<ScreenContainer>> screenContainers = std::nullopt,
                         std::optional<OrderedMap<std::vector<Tsid>>> screenContainersByScreen = std::nullopt,
                         std::optional<OrderedMap<CellElement>> elementByScreenContainer = std::nullopt) const;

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
  // The first screen flagged main; with none flagged, the first screen; none without screens. Stored screens can
  // come without a main flag (another device cleared it, an old row), and the editor must still open on one.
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
