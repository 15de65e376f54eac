#include "veltra/match_analysis/project_management/cuts_library_manager.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace veltra::match_analysis {

namespace {

std::optional<Tsid> destinationOf(const std::optional<ArtifactReferenceDto>& reference) {
  if (!reference) return std::nullopt;
  return reference->destinationArtifactCoordinateId;
}

// A block's cuts, as positions in the model's list.
struct Group {
  Tsid key;
  std::vector<std::uint32_t> cuts;
};

// Groups in the order their keys first came up. Projects have a few teams and some tens of players: the groups
// are scanned until there are many, then looked up by key.
class Grouping {
 public:
  void add(Tsid key, std::uint32_t cut) {
    if (last_ < groups_.size() && groups_[last_].key == key) {
      groups_[last_].cuts.push_back(cut);
      return;
    }
    std::size_t at = groups_.size();
    if (index_.empty()) {
      for (std::size_t i = 0; i < groups_.size(); ++i) {
        if (groups_[i].key == key) {
          at = i;
          break;
        }
      }
    } else if (auto it = index_.find(key); it != index_.end()) {
      at = it->second;
    }
    if (at == groups_.size()) {
      groups_.push_back({key, {}});
      if (!index_.empty()) {
        index_.emplace(key, at);
      } else if (groups_.size() > kScanned) {
        for (std::size_t i = 0; i < groups_.size(); ++i) index_.emplace(groups_[i].key, i);
      }
    }
    groups_[at].cuts.push_back(cut);
    last_ = at;
  }
  const std::vector<Group>& groups() const { return groups_; }

 private:
  static constexpr std::size_t kScanned = 16;
  std::vector<Group> groups_;
  std::unordered_map<Tsid, std::size_t> index_;
  std::size_t last_ = 0;
};

// Children first: a node is marked when any child has cuts of its own or marked children.
void mark(const CutsLibraryNodePtr& node) {
  bool any = false;
  for (const auto& child : node->children) {
    mark(child);
    any = any || child->data.data.hasVideoCuts();
  }
  node->data.data.childrenHasVideoCuts = any;
}

void preOrder(const CutsLibraryNodePtr& node, const std::function<void(const CutsLibraryNodePtr&)>& visit) {
  visit(node);
  for (const auto& child : node->children) preOrder(child, visit);
}

const std::vector<PlayableVideoCutPtr>* findGroup(const CutsLibraryNodePtr& node, Tsid cutId) {
  for (const auto& cut : node->data.data.videoCuts) {
    if (cut->videoCut.id == cutId) return &node->data.data.videoCuts;
  }
  for (const auto& child : node->children) {
    if (auto* found = findGroup(child, cutId)) return found;
  }
  return nullptr;
}

void countTagSlots(const persistence::TreeNodePtr<VideoCutTagDto>& node, std::unordered_map<Tsid, int>& slots,
                   std::vector<int>& uses) {
  auto [it, added] = slots.emplace(node->data.id, static_cast<int>(uses.size()));
  if (added) uses.push_back(0);
  ++uses[static_cast<std::size_t>(it->second)];
  for (const auto& child : node->children) countTagSlots(child, slots, uses);
}

}  // namespace

// Where each of the model's cuts goes in a block's trees: the slot of its tag (one per tag id the trees hold),
// kUntagged for a cut without tag, kNowhere for a tag no tree holds.
struct CutsLibraryManager::Placement {
  static constexpr int kUntagged = -1;
  static constexpr int kNowhere = -2;
  const std::vector<std::pair<Tsid, PlayableVideoCutPtr>>& cuts;
  std::unordered_map<Tsid, int> slotOfTag;
  std::vector<int> usesOfSlot;  // how many nodes of the trees hold the tag
  std::vector<int> slotOfCut;
  std::vector<bool> placed;  // some node of some block holds the cut
};

CutsLibraryManager::CutsLibraryManager(const std::optional<MATagsHierarchyDto>& hierarchy,
                                       const std::map<Tsid, tags::TagDto>& tagsByCoordinate,
                                       const OrderedMap<Tsid, PlayableVideoCutPtr>& videoCuts) {
  if (hierarchy) {
    for (const auto& h : hierarchy->videoCutTagHierarchies) {
      try {
        tagTrees_.push_back(h.tree());
      } catch (const std::exception&) {
        // A tree whose nodes lack tags (a sync in progress) shows no cuts until it is whole.
      }
    }
  }

  const auto& cuts = videoCuts.entries();
  cutCount_ = cuts.size();
  Placement placement{cuts, {}, {}, {}, std::vector<bool>(cuts.size(), false)};
  for (const auto& tree : tagTrees_) countTagSlots(tree.root(), placement.slotOfTag, placement.usesOfSlot);
  placement.slotOfCut.reserve(cuts.size());

  // One pass over the cuts: each is read once, for its tag's slot and its blocks.
  Grouping teams, players;
  std::vector<std::uint32_t> neither;
  for (std::uint32_t i = 0; i < cuts.size(); ++i) {
    const auto& cut = cuts[i].second->videoCut;
    int slot = Placement::kUntagged;
    if (cut.videoCutTagId) {
      auto it = placement.slotOfTag.find(*cut.videoCutTagId);
      slot = it == placement.slotOfTag.end() ? Placement::kNowhere : it->second;
    }
    placement.slotOfCut.push_back(slot);
    auto team = destinationOf(cut.teamTagReference);
    auto player = destinationOf(cut.playerTagReference);
    if (team) teams.add(*team, i);
    if (player) players.add(*player, i);
    if (!team && !player) neither.push_back(i);
  }

  for (const auto& g : teams.groups()) {
    auto tag = tagsByCoordinate.find(g.key);
    if (tag == tagsByCoordinate.end()) continue;
    TeamSection section{tag->second, buildHierarchies(g.cuts, placement), {}};
    for (auto i : g.cuts) {
      const auto& cut = cuts[i].second->videoCut;
      if (auto p = destinationOf(cut.playerTagReference)) {
        auto playerTag = tagsByCoordinate.find(*p);
        if (playerTag != tagsByCoordinate.end()) {
          section.playerNameByVideoCutId.emplace_hint(section.playerNameByVideoCutId.end(), cut.id,
                                                      playerTag->second.displayName);
        }
      }
    }
    teamSections_.push_back(std::move(section));
  }

  // Player sections filed under the team of each player's first cut, in the order those teams first came up.
  std::vector<std::optional<Tsid>> filingKeys;
  std::vector<std::vector<PlayerSection>> filed;
  for (const auto& g : players.groups()) {
    auto tag = tagsByCoordinate.find(g.key);
    if (tag == tagsByCoordinate.end()) continue;
    auto key = destinationOf(cuts[g.cuts.front()].second->videoCut.teamTagReference);
    std::size_t at = 0;
    while (at < filingKeys.size() && filingKeys[at] != key) ++at;
    if (at == filingKeys.size()) {
      filingKeys.push_back(key);
      filed.emplace_back();
    }
    filed[at].push_back({tag->second, buildHierarchies(g.cuts, placement)});
  }
  for (std::size_t i = 0; i < filingKeys.size(); ++i) {
    std::optional<tags::TagDto> team;
    if (filingKeys[i]) {
      auto tag = tagsByCoordinate.find(*filingKeys[i]);
      if (tag != tagsByCoordinate.end()) team = tag->second;
    }
    playerSections_.push_back({std::move(team), std::move(filed[i])});
  }

  untaggedSection_ = neither.empty() ? CutsLibraryHierarchies{} : buildHierarchies(neither, placement);

  for (std::size_t i = 0; i < cuts.size(); ++i) {
    if (!placement.placed[i]) unplacedCuts_.push_back(cuts[i].second);
  }
}

CutsLibraryHierarchies CutsLibraryManager::buildHierarchies(const std::vector<std::uint32_t>& cuts,
                                                            Placement& placement) const {
  // Each node's list is made at its final size: counted first, then filled in the block's order.
  const std::size_t slots = placement.usesOfSlot.size();
  std::vector<std::uint32_t> counts(slots, 0);
  std::size_t untaggedCount = 0;
  for (auto i : cuts) {
    int slot = placement.slotOfCut[i];
    if (slot >= 0) {
      ++counts[static_cast<std::size_t>(slot)];
    } else if (slot == Placement::kUntagged) {
      ++untaggedCount;
    }
  }
  std::vector<std::vector<PlayableVideoCutPtr>> bySlot(slots);
  for (std::size_t s = 0; s < slots; ++s) bySlot[s].reserve(counts[s]);
  std::vector<PlayableVideoCutPtr> untagged;
  untagged.reserve(untaggedCount);
  for (auto i : cuts) {
    int slot = placement.slotOfCut[i];
    if (slot == Placement::kNowhere) continue;
    placement.placed[i] = true;
    if (slot >= 0) {
      bySlot[static_cast<std::size_t>(slot)].push_back(placement.cuts[i].second);
    } else {
      untagged.push_back(placement.cuts[i].second);
    }
  }
  CutsLibraryHierarchies out;
  std::function<CutsLibraryNodePtr(const persistence::TreeNodePtr<VideoCutTagDto>&)> convert =
      [&](const persistence::TreeNodePtr<VideoCutTagDto>& node) {
        CutsLibraryNodeRecord record;
        auto s = static_cast<std::size_t>(placement.slotOfTag.at(node->data.id));
        // A tag held by one node gives that node its list; a tag held by several gives each a copy.
        if (placement.usesOfSlot[s] == 1) {
          record.data.videoCuts = std::move(bySlot[s]);
        } else {
          record.data.videoCuts = bySlot[s];
        }
        record.videoCutTag = GenericVideoCutTag{node->data};
        std::vector<CutsLibraryNodePtr> children;
        children.reserve(node->children.size());
        for (const auto& c : node->children) children.push_back(convert(c));
        return std::make_shared<CutsLibraryNode>(std::move(record), std::move(children));
      };
  for (const auto& tree : tagTrees_) {
    auto root = convert(tree.root());
    mark(root);
    out.push_back(std::move(root));
  }
  if (!untagged.empty()) {
    CutsLibraryNodeRecord record;
    record.data.videoCuts = std::move(untagged);
    record.data.childrenHasVideoCuts = true;
    out.push_back(std::make_shared<CutsLibraryNode>(std::move(record), std::vector<CutsLibraryNodePtr>{}));
  }
  return out;
}

std::vector<PlayableVideoCutPtr> CutsLibraryManager::orderedVideoCuts() const {
  std::vector<PlayableVideoCutPtr> out;
  out.reserve(cutCount_);
  std::unordered_set<Tsid> seen;
  auto visitTrees = [&](const CutsLibraryHierarchies& trees) {
    for (const auto& root : trees) {
      preOrder(root, [&](const CutsLibraryNodePtr& node) {
        for (const auto& cut : node->data.data.videoCuts) {
          if (seen.insert(cut->videoCut.id).second) out.push_back(cut);
        }
      });
    }
  };
  for (const auto& s : teamSections_) visitTrees(s.hierarchies);
  for (const auto& g : playerSections_) {
    for (const auto& p : g.players) visitTrees(p.hierarchies);
  }
  visitTrees(untaggedSection_);
  for (const auto& cut : unplacedCuts_) {
    if (seen.insert(cut->videoCut.id).second) out.push_back(cut);
  }
  return out;
}

std::vector<PlayableVideoCutPtr> CutsLibraryManager::videoCutsForSection(CutsLibrarySection section, Tsid cutId) const {
  auto search = [&](const CutsLibraryHierarchies& trees) -> const std::vector<PlayableVideoCutPtr>* {
    for (const auto& root : trees) {
      if (auto* found = findGroup(root, cutId)) return found;
    }
    return nullptr;
  };
  const std::vector<PlayableVideoCutPtr>* found = nullptr;
  switch (section) {
    case CutsLibrarySection::team:
      for (const auto& s : teamSections_) {
        if ((found = search(s.hierarchies))) break;
      }
      break;
    case CutsLibrarySection::player:
      for (const auto& g : playerSections_) {
        for (const auto& p : g.players) {
          if ((found = search(p.hierarchies))) break;
        }
        if (found) break;
      }
      break;
    case CutsLibrarySection::withoutTeamOrPlayer:
      found = search(untaggedSection_);
      break;
  }
  return found ? *found : std::vector<PlayableVideoCutPtr>{};
}

}  // namespace veltra::match_analysis
