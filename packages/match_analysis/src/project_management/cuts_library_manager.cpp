#include "veltra/match_analysis/project_management/cuts_library_manager.h"

#include <functional>
#include <unordered_set>

namespace veltra::match_analysis {

namespace {

std::optional<Tsid> destinationOf(const std::optional<ArtifactReferenceDto>& reference) {
  if (!reference) return std::nullopt;
  return reference->destinationArtifactCoordinateId;
}

struct Group {
  Tsid key;
  std::vector<const PlayableVideoCutPtr*> cuts;
};

void appendTo(std::vector<Group>& groups, std::unordered_map<Tsid, std::size_t>& index, Tsid key,
              const PlayableVideoCutPtr* cut) {
  auto it = index.find(key);
  if (it == index.end()) {
    index.emplace(key, groups.size());
    groups.push_back({key, {cut}});
  } else {
    groups[it->second].cuts.push_back(cut);
  }
}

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

}  // namespace

CutsLibraryManager::CutsLibraryManager(const std::optional<MATagsHierarchyDto>& hierarchy,
                                       const std::map<Tsid, tags::TagDto>& tagsByCoordinate,
                                       const OrderedMap<Tsid, PlayableVideoCutPtr>& videoCuts) {
  videoCuts_ = videoCuts.values();
  if (hierarchy) {
    for (const auto& h : hierarchy->videoCutTagHierarchies) {
      try {
        tagTrees_.push_back(h.tree());
      } catch (const std::exception&) {
        // A tree whose nodes lack tags (a sync in progress) shows no cuts until it is whole.
      }
    }
  }

  std::vector<Group> teams, players;
  std::unordered_map<Tsid, std::size_t> teamIndex, playerIndex;
  std::vector<const PlayableVideoCutPtr*> neither;
  for (const auto& cut : videoCuts_) {
    auto team = destinationOf(cut->videoCut.teamTagReference);
    auto player = destinationOf(cut->videoCut.playerTagReference);
    if (team) appendTo(teams, teamIndex, *team, &cut);
    if (player) appendTo(players, playerIndex, *player, &cut);
    if (!team && !player) neither.push_back(&cut);
  }

  for (const auto& g : teams) {
    auto tag = tagsByCoordinate.find(g.key);
    if (tag == tagsByCoordinate.end()) continue;
    TeamSection section{tag->second, buildHierarchies(g.cuts), {}};
    for (const auto* cut : g.cuts) {
      if (auto p = destinationOf((*cut)->videoCut.playerTagReference)) {
        auto playerTag = tagsByCoordinate.find(*p);
        if (playerTag != tagsByCoordinate.end()) {
          section.playerNameByVideoCutId.emplace_hint(section.playerNameByVideoCutId.end(), (*cut)->videoCut.id,
                                                      playerTag->second.displayName);
        }
      }
    }
    teamSections_.push_back(std::move(section));
  }

  // Player sections filed under the team of each player's first cut, in the order those teams first came up.
  std::vector<std::optional<Tsid>> filingKeys;
  std::vector<std::vector<PlayerSection>> filed;
  for (const auto& g : players) {
    auto tag = tagsByCoordinate.find(g.key);
    if (tag == tagsByCoordinate.end()) continue;
    auto key = destinationOf((*g.cuts.front())->videoCut.teamTagReference);
    std::size_t at = 0;
    while (at < filingKeys.size() && filingKeys[at] != key) ++at;
    if (at == filingKeys.size()) {
      filingKeys.push_back(key);
      filed.emplace_back();
    }
    filed[at].push_back({tag->second, buildHierarchies(g.cuts)});
  }
  for (std::size_t i = 0; i < filingKeys.size(); ++i) {
    std::optional<tags::TagDto> team;
    if (filingKeys[i]) {
      auto tag = tagsByCoordinate.find(*filingKeys[i]);
      if (tag != tagsByCoordinate.end()) team = tag->second;
    }
    playerSections_.push_back({std::move(team), std::move(filed[i])});
  }

  untaggedSection_ = neither.empty() ? CutsLibraryHierarchies{} : buildHierarchies(neither);
}

CutsLibraryHierarchies CutsLibraryManager::buildHierarchies(const std::vector<const PlayableVideoCutPtr*>& cuts) const {
  std::unordered_map<Tsid, std::vector<const PlayableVideoCutPtr*>> buckets;
  std::vector<PlayableVideoCutPtr> untagged;
  for (const auto* cut : cuts) {
    if ((*cut)->videoCut.videoCutTagId) {
      buckets[*(*cut)->videoCut.videoCutTagId].push_back(cut);
    } else {
      untagged.push_back(*cut);
    }
  }
  CutsLibraryHierarchies out;
  std::function<CutsLibraryNodePtr(const persistence::TreeNodePtr<VideoCutTagDto>&)> convert =
      [&](const persistence::TreeNodePtr<VideoCutTagDto>& node) {
        CutsLibraryNodeRecord record;
        auto bucket = buckets.find(node->data.id);
        if (bucket != buckets.end()) {
          record.data.videoCuts.reserve(bucket->second.size());
          for (const auto* cut : bucket->second) record.data.videoCuts.push_back(*cut);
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
  out.reserve(videoCuts_.size());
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
  for (const auto& cut : videoCuts_) {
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
