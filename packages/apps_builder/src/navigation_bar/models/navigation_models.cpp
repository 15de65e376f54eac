#include "veltra/apps_builder/navigation_bar/navigation_models.h"

#include <functional>
#include <unordered_set>

#include "veltra/apps_builder/apps_builder_localizations.h"
#include "veltra/apps_builder/screens/screens_models.h"
#include "veltra/platform/router/router.h"

namespace veltra::apps_builder {

namespace {

NavigationEntry normalisedEntry(NavigationEntry entry) {
  if (entry.type == NavigationEntryType::submenu && !entry.confs) {
    entry.confs = NavigationEntryConfigurations{NavigationDisplayBehavior::expanded};
  }
  return entry;
}

}  // namespace

NavigationContent::NavigationContent(NavigationBar bar, const std::vector<NavigationEntry>& entries) : bar_(std::move(bar)) {
  if (!bar_.confs.navigationBarText) bar_.confs.navigationBarText = std::string();
  std::map<Tsid, std::size_t> at;
  for (const auto& e : entries) {
    auto found = at.find(e.id);
    if (found != at.end()) {
      entries_[found->second] = normalisedEntry(e);
    } else {
      at.emplace(e.id, entries_.size());
      entries_.push_back(normalisedEntry(e));
    }
  }
}

const NavigationEntry* NavigationContent::entry(Tsid id) const {
  for (const auto& e : entries_) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

const NavigationContent::Tree& NavigationContent::tree() const {
  if (!tree_) {
    auto made = std::make_shared<Tree>();
    for (const auto& e : entries_) (*made)[e.associatedParentEntryId.value_or(bar_.id)].push_back(e);
    tree_ = made;
  }
  return *tree_;
}

std::vector<NavigationEntry> NavigationContent::entriesTopDown() const {
  std::vector<NavigationEntry> out;
  std::unordered_set<Tsid> seen;
  const auto& t = tree();
  std::function<void(Tsid)> walk = [&](Tsid parent) {
    auto kids = t.find(parent);
    if (kids == t.end()) return;
    for (const auto& child : kids->second) {
      if (!seen.insert(child.id).second) continue;
      out.push_back(child);
      walk(child.id);
    }
  };
  walk(bar_.id);
  for (const auto& e : entries_) {
    if (seen.insert(e.id).second) out.push_back(e);
  }
  return out;
}

std::vector<NavigationEntry> NavigationContent::subtreeOf(Tsid id) const {
  std::vector<NavigationEntry> out;
  const auto* start = entry(id);
  if (!start) return out;
  std::unordered_set<Tsid> seen{id};
  out.push_back(*start);
  const auto& t = tree();
  std::function<void(Tsid)> walk = [&](Tsid parent) {
    auto kids = t.find(parent);
    if (kids == t.end()) return;
    for (const auto& child : kids->second) {
      if (!seen.insert(child.id).second) continue;
      out.push_back(child);
      walk(child.id);
    }
  };
  walk(id);
  return out;
}

NavigationContent NavigationContent::withEntry(const NavigationEntry& e) const {
  auto list = entries_;
  bool replaced = false;
  for (auto& x : list) {
    if (x.id == e.id) {
      x = e;
      replaced = true;
    }
  }
  if (!replaced) list.push_back(e);
  return NavigationContent(bar_, list);
}

NavigationContent NavigationContent::withoutEntry(Tsid id) const {
  std::unordered_set<Tsid> gone;
  for (const auto& e : subtreeOf(id)) gone.insert(e.id);
  std::vector<NavigationEntry> list;
  for (const auto& e : entries_) {
    if (!gone.count(e.id)) list.push_back(e);
  }
  return NavigationContent(bar_, list);
}

NavigationContent NavigationContent::withBar(const NavigationBar& bar) const { return NavigationContent(bar, entries_); }

std::string helperStageMessage(HelperStage stage, const AppsBuilderLocalizations& texts) {
  switch (stage) {
    case HelperStage::zero:
      return texts.helperZero;
    case HelperStage::one:
      return texts.helperOne;
    case HelperStage::two:
      return texts.helperTwo;
  }
  return texts.helperTwo;
}

NavigationBarBlocModel NavigationBarBlocModel::init(std::optional<NavigationContent> content) {
  NavigationBarBlocModel m;
  m.saved = content;
  m.draft = content;
  return m;
}

NavigationBarBlocModel NavigationBarBlocModel::copyWith(std::optional<NavigationContent> saved,
                                                        std::optional<NavigationContent> draft,
                                                        std::optional<bool> isSaving,
                                                        std::optional<bool> previewIsVertical,
                                                        std::optional<IconMap> icons) const {
  NavigationBarBlocModel m = *this;
  if (saved) m.saved = std::move(saved);
  if (draft) m.draft = std::move(draft);
  if (isSaving) m.isSaving = *isSaving;
  if (previewIsVertical) m.previewIsVertical = *previewIsVertical;
  if (icons) m.icons = std::move(*icons);
  return m;
}

HelperStage NavigationBarBlocModel::helperStage() const {
  if (!draft) return HelperStage::zero;
  return draft->entries().empty() ? HelperStage::one : HelperStage::two;
}

NavigationContent::Tree NavigationBarBlocModel::draftTree() const { return draft ? draft->tree() : NavigationContent::Tree{}; }

NavigationBarBlocModel NavigationBarBlocModel::discardChanges() const { return copyWith(std::nullopt, saved); }

NavigationBar newNavigationBar(NavigationBarConfigurations configurations, std::optional<Tsid> icon) {
  NavigationBar bar;
  bar.id = newTsid();
  bar.icon = icon;
  bar.confs = std::move(configurations);
  return bar;
}

// ---- EntryForm ------------------------------------------------------------------------------------------------

EntryForm EntryForm::fromEntry(const NavigationEntry& entry) {
  EntryForm f;
  f.name = entry.title;
  f.icon = entry.icon;
  if (entry.type == NavigationEntryType::submenu) {
    if (entry.confs) f.navigationDisplayBehavior = entry.confs->submenuBehavior;
  } else {
    if (entry.action) f.type = entry.action->type;
    f.action = ActionWithCoordinate{entry.action};
  }
  return f;
}

NavigationEntry EntryForm::applyTo(const NavigationEntry& entry) const {
  NavigationEntry out = entry;
  out.title = name.value_or(entry.title);
  out.icon = icon;
  if (!type) {
    out.type = NavigationEntryType::submenu;
    out.confs = NavigationEntryConfigurations{navigationDisplayBehavior.value_or(NavigationDisplayBehavior::expanded)};
    out.action.reset();
  } else {
    out.type = NavigationEntryType::entry;
    out.confs.reset();
    out.action = action ? action->action : std::nullopt;
  }
  return out;
}

std::size_t utf16Length(const std::string& text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    units += len == 4 ? 2 : 1;
    i += len;
  }
  return units;
}

bool EntryForm::isValid() const {
  if (!name) return false;
  auto n = utf16Length(*name);
  return n >= 1 && n <= kEntryTitleMaxLength;
}

// ---- drawing values --------------------------------------------------------------------------------------------

NavigationBarDto NavigationBarDto::copyWith(std::optional<Color> background, std::optional<Color> text,
                                            std::optional<Color> hoverBackground, std::optional<Color> hoverText) const {
  auto out = *this;
  out.backgroundColor = background;
  out.textColor = text;
  out.hoverBackgroundColor = hoverBackground;
  out.hoverTextColor = hoverText;
  return out;
}

const EntryRoutes& noEntryRoutes() {
  static const EntryRoutes none;
  return none;
}

const ActiveEntryPath& ActiveEntryPath::empty() {
  static const ActiveEntryPath none;
  return none;
}

std::optional<core::VeltraRoute> routeOfEntry(const EntryRoutes& entryRoutes, Tsid entryId) {
  for (const auto& [id, route] : entryRoutes) {
    if (id == entryId) return route;
  }
  return std::nullopt;
}

bool goToEntryRoute(platform::router::Router* router, const EntryRoutes& entryRoutes, Tsid entryId) {
  auto route = router ? routeOfEntry(entryRoutes, entryId) : std::nullopt;
  if (!route) return false;
  router->goNamed(route->name()).ignore();
  return true;
}

std::vector<std::string> ActiveEntryPath::routeNamesOf(const platform::router::Router* router) {
  std::vector<std::string> names;
  if (!router || !router->current()) return names;
  const auto& chain = router->current()->chain;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    // A grouping node has no path of its own.
    if (!it->route || it->route->path.empty() || !it->route->name) continue;
    names.push_back(*it->route->name);
  }
  return names;
}

ActiveEntryPath ActiveEntryPath::of(const platform::router::Router* router, const EntryRoutes& entryRoutes,
                                    const std::map<Tsid, std::vector<NavigationEntryDto>>& entries) {
  if (entryRoutes.empty()) return empty();
  return fromRouteNames(routeNamesOf(router), entryRoutes, entries);
}

ActiveEntryPath ActiveEntryPath::fromRouteNames(const std::vector<std::string>& routeNames, const EntryRoutes& entryRoutes,
                                                const std::map<Tsid, std::vector<NavigationEntryDto>>& entries) {
  std::optional<Tsid> active;
  for (const auto& name : routeNames) {
    for (const auto& [id, route] : entryRoutes) {
      if (route.name() == name) {
        active = id;
        break;
      }
    }
    if (active) break;
  }
  if (!active) return empty();
  std::map<Tsid, const NavigationEntryDto*> index;
  for (const auto& list : entries) {
    for (const auto& e : list.second) index[e.id] = &e;
  }
  ActiveEntryPath path;
  path.activeEntryId_ = active;
  auto found = index.find(*active);
  std::optional<Tsid> current = found == index.end() ? std::nullopt : found->second->associatedParentEntryId;
  while (current) {
    auto parent = index.find(*current);
    // Parent links should form a tree; a cycle would otherwise walk for ever.
    if (parent == index.end() || *current == *active || !path.ancestorIds_.insert(*current).second) break;
    current = parent->second->associatedParentEntryId;
  }
  return path;
}

const std::vector<NavigationEntryDto>& NavigationBarDto::childrenOf(Tsid parent) const {
  static const std::vector<NavigationEntryDto> none;
  auto it = entries.find(parent);
  return it == entries.end() ? none : it->second;
}

namespace {
std::optional<EntryIconDto> iconDto(const std::optional<Tsid>& id, const IconMap& icons) {
  if (!id) return std::nullopt;
  auto it = icons.find(*id);
  if (it == icons.end()) return std::nullopt;
  return EntryIconDto{it->second.asset.extension, it->second.bytes};
}
}  // namespace

NavigationBarDto NavigationBarConverter::convertToDto(const NavigationContent::Tree& tree, const IconMap& icons,
                                                      const NavigationBar& bar) {
  NavigationBarDto out;
  out.id = bar.id;
  out.icon = iconDto(bar.icon, icons);
  out.type = bar.confs.type;
  out.behavior = bar.confs.behavior;
  out.backgroundColor = bar.confs.backgroundColor;
  out.textColor = bar.confs.textColor;
  out.hoverBackgroundColor = bar.confs.hoverBackgroundColor;
  out.hoverTextColor = bar.confs.hoverTextColor;
  out.navigationBarText = bar.confs.navigationBarText.value_or("");
  for (const auto& [parent, children] : tree) {
    auto& list = out.entries[parent];
    for (const auto& e : children) {
      NavigationEntryDto dto;
      dto.id = e.id;
      dto.title = e.title;
      dto.icon = iconDto(e.icon, icons);
      dto.associatedParentEntryId = e.associatedParentEntryId;
      // An action without type or target is drawn without action.
      if (e.action && e.action->type && e.action->artifactId) {
        dto.action = ActionDto{*e.action->type, *e.action->artifactId, e.action->metadata};
      }
      dto.type = e.type;
      list.push_back(dto);
    }
  }
  return out;
}

}  // namespace veltra::apps_builder
