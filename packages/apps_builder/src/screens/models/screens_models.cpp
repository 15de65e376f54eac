#include "veltra/apps_builder/screens/screens_models.h"

#include <functional>
#include <queue>
#include <unordered_map>
#include <unordered_set>

#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::apps_builder {

namespace {

ScreenLayoutContainer node(ScreenContainerType type, std::vector<ScreenLayoutContainer> children = {}) {
  ScreenLayoutContainer out;
  out.type = type;
  out.children = std::move(children);
  return out;
}

constexpr auto kRow = ScreenContainerType::row;
constexpr auto kColumn = ScreenContainerType::column;

}  // namespace

Tsid newTsid() {
  static platform::tsid::TsidGenerator generator;
  return generator.next();
}

ScreenLayoutContainer ScreenLayoutContainer::addChild(ScreenLayoutContainer child) const {
  auto copy = *this;
  copy.children.push_back(std::move(child));
  return copy;
}

const std::vector<ScreenLayout>& predefinedLayouts() {
  static const std::vector<ScreenLayout> layouts{
      {node(kRow), 0},
      {node(kRow, {node(kColumn), node(kColumn)}), 1},
      {node(kColumn, {node(kRow), node(kRow)}), 2},
      {node(kColumn, {node(kRow), node(kRow, {node(kColumn), node(kColumn)})}), 3},
  };
  return layouts;
}

std::optional<ScreenLayout> predefinedLayout(std::int64_t id) {
  const auto& all = predefinedLayouts();
  if (id < 0 || id >= static_cast<std::int64_t>(all.size())) return std::nullopt;
  return all[static_cast<std::size_t>(id)];
}

std::vector<ScreenContainer> buildLayoutContainers(const ScreenLayout& layout, Tsid screenId) {
  std::vector<ScreenContainer> out;
  const auto& root = layout.rootContainer;
  ScreenContainer first;
  first.id = newTsid();
  first.meta = ScreenMetadata{std::nullopt, layout.id, 0.0, 0.0};
  first.type = root.type;
  first.rect = root.screenContainer ? root.screenContainer->rect : ScreenContainerRect{};
  first.screenId = screenId;
  out.push_back(first);
  std::function<void(const ScreenLayoutContainer&, Tsid)> visit = [&](const ScreenLayoutContainer& parent, Tsid parentId) {
    for (const auto& child : parent.children) {
      ScreenContainer row;
      row.id = newTsid();
      row.meta = child.screenContainer ? child.screenContainer->meta : ScreenMetadata{std::nullopt, std::nullopt, 0.0, 0.0};
      row.type = child.type;
      row.rect = child.screenContainer ? child.screenContainer->rect : ScreenContainerRect{};
      row.associatedParentContainer = parentId;
      row.screenId = screenId;
      out.push_back(row);
      visit(child, row.id);
    }
  };
  visit(root, first.id);
  return out;
}

std::optional<ScreenContainer> rootScreenContainerOf(Tsid screenId, const std::vector<ScreenContainer>& containers) {
  for (const auto& c : containers) {
    if (c.screenId == screenId && !c.associatedParentContainer) return c;
  }
  return std::nullopt;
}

// ---- EditorContent --------------------------------------------------------------------------------------------

EditorContent EditorContent::build(OrderedMap<Element> elementsByContainer, OrderedMap<ScreenContainer> containers,
                                   const OrderedMap<Screen>& screens) {
  EditorContent out;
  // The rows are taken over when the maps were handed over, copied when they are still shared.
  out.elementByScreenContainer.reserve(elementsByContainer.size());
  for (Tsid key : elementsByContainer.keys()) {
    out.elementByScreenContainer.put(key, CellElement{std::move(*elementsByContainer.edit(key)), {}});
  }
  // Children by parent as map positions, each parent's in map order; each screen's root is its first container
  // without parent. The earliest container whose parent is listed comes next, found through a heap instead of
  // rescanning every container after each step.
  const auto& keys = containers.keys();
  const auto& rows = containers.values();
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> parentOf(keys.size(), kNone);
  std::vector<std::size_t> firstChild(keys.size() + 1, 0);
  std::vector<std::size_t> rootOf(screens.size(), kNone);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto& c = rows[i];
    if (c.associatedParentContainer) {
      if (auto parent = containers.indexOf(*c.associatedParentContainer)) {
        parentOf[i] = *parent;
        ++firstChild[*parent + 1];
      }
    } else if (auto screen = screens.indexOf(c.screenId); screen && rootOf[*screen] == kNone) {
      rootOf[*screen] = i;
    }
  }
  for (std::size_t i = 0; i < keys.size(); ++i) firstChild[i + 1] += firstChild[i];
  std::vector<std::size_t> children(firstChild.back());
  {
    std::vector<std::size_t> next(firstChild.begin(), firstChild.end() - 1);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (parentOf[i] != kNone) children[next[parentOf[i]]++] = i;
    }
  }
  // A container is reached from one root at most (it has one parent), so one mark per container serves every
  // screen; a loop of parents is never reached from a root.
  std::vector<char> listed(keys.size(), 0);
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> next;
  auto offer = [&](std::size_t parent) {
    for (std::size_t k = firstChild[parent]; k < firstChild[parent + 1]; ++k) next.push(children[k]);
  };
  const auto& screenIds = screens.keys();
  out.screenContainersByScreen.reserve(screenIds.size());
  for (std::size_t s = 0; s < screenIds.size(); ++s) {
    std::size_t root = rootOf[s];
    if (root == kNone) continue;
    std::vector<Tsid> list{keys[root]};
    listed[root] = 1;
    offer(root);
    while (!next.empty()) {
      std::size_t at = next.top();
      next.pop();
      if (listed[at]) continue;
      listed[at] = 1;
      list.push_back(keys[at]);
      offer(at);
    }
    out.screenContainersByScreen.put(screenIds[s], std::move(list));
  }
  out.screenContainers = std::move(containers);
  return out;
}

std::vector<ScreenContainer> EditorContent::containersOf(Tsid screenId) const {
  std::vector<ScreenContainer> out;
  if (const auto* ids = screenContainersByScreen.find(screenId)) {
    for (Tsid id : *ids) {
      if (const auto* c = screenContainers.find(id)) out.push_back(*c);
    }
  }
  return out;
}

EditorContent EditorContent::copyWith(std::optional<OrderedMap<ScreenContainer>> containers,
                                     std::optional<OrderedMap<std::vector<Tsid>>> byScreen,
                                     std::optional<OrderedMap<CellElement>> elements) const {
  EditorContent out = *this;
  if (containers) out.screenContainers = std::move(*containers);
  if (byScreen) out.screenContainersByScreen = std::move(*byScreen);
  if (elements) out.elementByScreenContainer = std::move(*elements);
  return out;
}

ScreenContent EditorContent::contentOf(Tsid screenId) const {
  ScreenContent out;
  out.containers = containersOf(screenId);
  for (const auto& c : out.containers) {
    if (const auto* cell = elementByScreenContainer.find(c.id)) out.elements.push_back(*cell);
  }
  return out;
}

EditorContent EditorContent::removeScreen(Tsid screenId) const {
  const auto* ids = screenContainersByScreen.find(screenId);
  if (!ids || ids->empty()) return *this;
  EditorContent out = *this;
  for (Tsid id : *ids) {
    out.screenContainers.erase(id);
    out.elementByScreenContainer.erase(id);
  }
  out.screenContainersByScreen.erase(screenId);
  return out;
}

EditorContent EditorContent::addContainers(Tsid screenId, const std::vector<ScreenContainer>& containers) const {
  if (containers.empty()) return *this;
  EditorContent out = *this;
  std::vector<Tsid> list;
  if (const auto* old = out.screenContainersByScreen.find(screenId)) list = *old;
  for (const auto& c : containers) {
    out.screenContainers.put(c.id, c);
    list.push_back(c.id);
  }
  out.screenContainersByScreen.put(screenId, std::move(list));
  return out;
}

EditorContent EditorContent::replaceScreen(Tsid screenId, const ScreenContent& content) const {
  EditorContent out = removeScreen(screenId).addContainers(screenId, content.containers);
  for (const auto& cell : content.elements) out.elementByScreenContainer.put(cell.element.screenContainerId, cell);
  return out;
}

EditorContent EditorContent::updateContainers(const std::vector<ScreenContainer>& containers) const {
  EditorContent out = *this;
  for (const auto& c : containers) out.screenContainers.put(c.id, c);
  return out;
}

EditorContent EditorContent::setElement(Tsid containerId, CellElement cell) const {
  EditorContent out = *this;
  out.elementByScreenContainer.put(containerId, std::move(cell));
  return out;
}

EditorContent EditorContent::removeElement(Tsid containerId) const {
  EditorContent out = *this;
  out.elementByScreenContainer.erase(containerId);
  return out;
}

// ---- ScreensBlocModel -----------------------------------------------------------------------------------------

ScreensBlocModel ScreensBlocModel::copyWith(std::optional<OrderedMap<Screen>> screens, std::optional<EditorContent> saved,
                                            std::optional<EditorContent> draft, std::optional<Tsid> selectedScreenId,
                                            std::optional<bool> verticalScreen, std::optional<bool> isSaving) const {
  ScreensBlocModel out = *this;
  if (screens) out.screens = std::move(*screens);
  if (saved) out.saved = std::move(*saved);
  if (draft) out.draft = std::move(*draft);
  if (selectedScreenId) out.selectedScreenId = selectedScreenId;
  if (verticalScreen) out.verticalScreen = *verticalScreen;
  if (isSaving) out.isSaving = *isSaving;
  return out;
}

std::optional<Screen> ScreensBlocModel::selectedScreen() const {
  if (!selectedScreenId) return std::nullopt;
  if (const auto* s = screens.find(*selectedScreenId)) return *s;
  return std::nullopt;
}

std::optional<Screen> ScreensBlocModel::mainScreen() const {
  for (Tsid id : screens.keys()) {
    if (screens.at(id).isMain) return screens.at(id);
  }
  if (!screens.empty()) return screens.at(screens.keys().front());
  return std::nullopt;
}

std::vector<std::string> ScreensBlocModel::screenNames() const {
  std::vector<std::string> out;
  for (Tsid id : screens.keys()) out.push_back(screens.at(id).name);
  return out;
}

ScreensBlocModel ScreensBlocModel::discardChanges() const { return copyWith(std::nullopt, std::nullopt, saved); }

ScreensBlocModel ScreensBlocModel::markSaved(Tsid screenId, const ScreenContent& content) const {
  std::map<Tsid, CellElement> stored;
  for (const auto& cell : content.elements) stored.insert_or_assign(cell.element.id, cell);
  auto newSaved = saved.replaceScreen(screenId, content);
  auto current = draft.contentOf(screenId);
  for (auto& cell : current.elements) {
    auto it = stored.find(cell.element.id);
    if (it != stored.end()) cell = it->second;
  }
  auto newDraft = draft.replaceScreen(screenId, current);
  return copyWith(std::nullopt, newSaved, newDraft);
}

ScreensBlocModel ScreensBlocModel::addScreen(const Screen& screen) const {
  auto list = screens;
  list.put(screen.id, screen);
  return copyWith(list, std::nullopt, std::nullopt, screen.id);
}

ScreensBlocModel ScreensBlocModel::addScreenContainers(const Screen& screen,
                                                       const std::vector<ScreenContainer>& containers) const {
  return copyWith(std::nullopt, saved.addContainers(screen.id, containers), draft.addContainers(screen.id, containers));
}

ScreensBlocModel ScreensBlocModel::addElements(const std::vector<Element>& elements) const {
  auto s = saved;
  auto d = draft;
  for (const auto& row : elements) {
    s = s.setElement(row.screenContainerId, CellElement{row, {}});
    d = d.setElement(row.screenContainerId, CellElement{row, {}});
  }
  return copyWith(std::nullopt, s, d);
}

ScreensBlocModel ScreensBlocModel::deleteScreen(const Screen& screen) const {
  auto main = mainScreen();
  auto list = screens;
  list.erase(screen.id);
  auto out = copyWith(list, saved.removeScreen(screen.id), draft.removeScreen(screen.id));
  // The main screen of before; when that is the one deleted, the main screen of what is left, never a screen
  // that is gone.
  if (main && main->id != screen.id) out.selectedScreenId = main->id;
  else out.selectedScreenId = out.mainScreen() ? std::optional<Tsid>(out.mainScreen()->id) : std::nullopt;
  return out;
}

ScreensBlocModel ScreensBlocModel::updateSelectedScreen(const Screen& screen) const {
  return copyWith(std::nullopt, std::nullopt, std::nullopt, screen.id);
}

ScreensBlocModel ScreensBlocModel::renameScreen(const Screen& screen) const {
  auto list = screens;
  list.put(screen.id, screen);
  return copyWith(list);
}

ScreensBlocModel ScreensBlocModel::setMainScreen(Tsid screenId) const {
  auto list = screens;
  for (Tsid id : list.keys()) {
    auto s = list.at(id);
    if (s.isMain && id != screenId) {
      s.isMain = false;
      list.put(id, s);
    }
  }
  if (const auto* s = list.find(screenId)) {
    auto copy = *s;
    copy.isMain = true;
    list.put(screenId, copy);
  }
  return copyWith(list);
}

ScreensBlocModel ScreensBlocModel::updateScreenContainers(const std::vector<ScreenContainer>& containers) const {
  return copyWith(std::nullopt, std::nullopt, draft.updateContainers(containers));
}

ScreensBlocModel ScreensBlocModel::addElementToScreenContainer(const CellElement& cell,
                                                               const ScreenContainer& container) const {
  return copyWith(std::nullopt, std::nullopt, draft.setElement(container.id, cell));
}

ScreensBlocModel ScreensBlocModel::removeElementFromScreenContainer(const ScreenContainer& container) const {
  return copyWith(std::nullopt, std::nullopt, draft.removeElement(container.id));
}

ScreensBlocModel ScreensBlocModel::replaceLayout(Tsid screenId, const std::vector<ScreenContainer>& containers) const {
  return copyWith(std::nullopt, std::nullopt, draft.replaceScreen(screenId, ScreenContent{containers, {}}));
}

ScreensBlocModel ScreensBlocModel::restoreSavedLayout(Tsid screenId) const {
  return copyWith(std::nullopt, std::nullopt, draft.replaceScreen(screenId, saved.contentOf(screenId)));
}

std::optional<ScreenContainer> ScreensBlocModel::rootContainerOf(const Screen& screen) const {
  return rootScreenContainerOf(screen.id, draft.containersOf(screen.id));
}

std::optional<std::int64_t> ScreensBlocModel::predefinedLayoutIdOf(const Screen& screen) const {
  auto root = rootContainerOf(screen);
  if (!root) return std::nullopt;
  return root->meta.selectedPredefinedLayout;
}

std::optional<std::int64_t> ScreensBlocModel::savedPredefinedLayoutIdOf(const Screen& screen) const {
  auto root = rootScreenContainerOf(screen.id, saved.containersOf(screen.id));
  if (!root) return std::nullopt;
  return root->meta.selectedPredefinedLayout;
}

std::optional<ScreenLayout> ScreensBlocModel::getScreenPredefinedLayout(const Screen& screen) const {
  auto containers = draft.containersOf(screen.id);
  auto root = rootScreenContainerOf(screen.id, containers);
  if (!root) return std::nullopt;
  std::int64_t id = -1;
  if (root->meta.selectedPredefinedLayout && predefinedLayout(*root->meta.selectedPredefinedLayout)) {
    id = *root->meta.selectedPredefinedLayout;
  }
  ScreenLayoutContainer tree{*root, root->type, {}};
  std::function<bool(ScreenLayoutContainer&, const ScreenContainer&)> attach = [&](ScreenLayoutContainer& at,
                                                                                  const ScreenContainer& c) {
    if (at.screenContainer && at.screenContainer->id == *c.associatedParentContainer) {
      at.children.push_back(ScreenLayoutContainer{c, c.type, {}});
      return true;
    }
    for (auto& child : at.children) {
      if (attach(child, c)) return true;
    }
    return false;
  };
  for (const auto& c : containers) {
    if (!c.associatedParentContainer) continue;
    attach(tree, c);
  }
  return ScreenLayout{tree, id};
}

}  // namespace veltra::apps_builder
