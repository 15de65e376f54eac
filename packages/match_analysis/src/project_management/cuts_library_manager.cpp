#include "veltra/match_analysis/project_management/cuts_library_manager.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace veltra::match_analysis {

namespace {

// Keys numbered in the order they first came up. Projects have a few teams, some tens of players and tags, and
// every cut looks up three keys: a few keys are scanned, more are found through a flat table (open addressing over
// a power of two: a multiply and a probe or two).
class KeyNumbers {
 public:
  static constexpr std::int32_t kNone = -1;

  std::int32_t find(Tsid key) const {
    if (slots_.empty()) {
      for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i] == key) return static_cast<std::int32_t>(i);
      }
      return kNone;
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = home(key);; s = (s + 1) & mask) {
      std::uint32_t slot = slots_[s];
      if (slot == 0) return kNone;
      if (keys_[slot - 1] == key) return static_cast<std::int32_t>(slot - 1);
    }
  }
  // The key's number; a new key takes the next one.
  std::int32_t add(Tsid key) {
    auto n = find(key);
    return n != kNone ? n : append(key);
  }
  const std::vector<Tsid>& keys() const { return keys_; }

 private:
  static constexpr std::size_t kScanned = 8;

  [[gnu::noinline]] std::int32_t append(Tsid key) {
    keys_.push_back(key);
    if (keys_.size() > kScanned && keys_.size() * 2 > slots_.size()) {
      std::size_t size = 32;
      while (size < keys_.size() * 2) size *= 2;
      slots_.assign(size, 0);
      for (std::size_t i = 0; i < keys_.size(); ++i) place(i);
    } else if (!slots_.empty()) {
      place(keys_.size() - 1);
    }
    return static_cast<std::int32_t>(keys_.size() - 1);
  }
  std::size_t home(Tsid key) const {
    std::uint64_t h = static_cast<std::uint64_t>(key.toLong()) * 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(h >> 32) & (slots_.size() - 1);
  }
  void place(std::size_t at) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = home(keys_[at]);
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = static_cast<std::uint32_t>(at + 1);
  }

  std::vector<Tsid> keys_;
  std::vector<std::uint32_t> slots_;  // number + 1 of the key in that slot, 0 for an empty one; none while scanned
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

const VideoCutsByVideoCutTagData* findGroup(const CutsLibraryNodePtr& node, Tsid cutId) {
  for (const auto* cut : node->data.data.videoCuts) {
    if (cut->videoCut.id == cutId) return &node->data.data;
  }
  for (const auto& child : node->children) {
    if (auto* found = findGroup(child, cutId)) return found;
  }
  return nullptr;
}

void countTagSlots(const persistence::TreeNodePtr<VideoCutTagDto>& node, KeyNumbers& slots, std::vector<int>& uses) {
  auto slot = static_cast<std::size_t>(slots.add(node->data.id));
  if (slot == uses.size()) uses.push_back(0);
  ++uses[slot];
  for (const auto& child : node->children) countTagSlots(child, slots, uses);
}

// The list's own pointer to one of its cuts (the list holds each cut under its id).
PlayableVideoCutPtr sharedCut(const std::shared_ptr<const LibraryVideoCuts>& cuts, const PlayableVideoCut* cut) {
  if (const auto* held = cuts->find(cut->videoCut.id); held && held->get() == cut) return *held;
  return PlayableVideoCutPtr(cuts, cut);
}

}  // namespace

PlayableVideoCutPtr VideoCutsByVideoCutTagData::videoCut(std::size_t at) const {
  return sharedCut(cuts, videoCuts.at(at));
}

const std::string* PlayerNamesByCut::find(Tsid cutId) const {
  auto it = std::lower_bound(byCut_.begin(), byCut_.end(), cutId, [](const auto& e, Tsid id) { return e.first < id; });
  if (it == byCut_.end() || it->first != cutId) return nullptr;
  return &names_[it->second];
}

const std::string& PlayerNamesByCut::at(Tsid cutId) const {
  if (const auto* name = find(cutId)) return *name;
  throw std::out_of_range("no player name for the cut " + cutId.toString());
}

// The slot of each tag id the trees hold (one per id) and how many of the trees' nodes hold it.
struct CutsLibraryManager::TagSlots {
  KeyNumbers slotOfTag;
  std::vector<int> usesOfSlot;
};

// A block's cuts by the slot of their tag, then those without tag; each list made at its final size.
struct CutsLibraryManager::BlockCuts {
  std::vector<std::vector<const PlayableVideoCut*>> bySlot;
  explicit BlockCuts(const std::uint32_t* counts, std::size_t columns) : bySlot(columns) {
    for (std::size_t c = 0; c < columns; ++c) bySlot[c].reserve(counts[c]);
  }
};

// Where a team's or a player's next cut goes, kept so a cut added later finds its blocks without a full build.
struct CutsLibraryManager::Keys {
  // A team's section, or none for a team without tag (it has no block).
  std::unordered_map<Tsid, std::int32_t> sectionOfTeam;
  // A player's group and place in it; group none for a player without tag.
  std::unordered_map<Tsid, std::pair<std::int32_t, std::int32_t>> sectionOfPlayer;
  // Each player group's team: the team of its players' first cuts, none for cuts without team.
  std::vector<std::optional<Tsid>> teamOfGroup;
};

namespace {

using SlotLists = std::vector<std::vector<const PlayableVideoCut*>>;

CutsLibraryNodePtr convertNode(const persistence::TreeNodePtr<VideoCutTagDto>& node, const KeyNumbers& slotOfTag,
                               const std::vector<int>& usesOfSlot, SlotLists& bySlot,
                               const std::shared_ptr<const LibraryVideoCuts>& cuts) {
  CutsLibraryNodeRecord record;
  record.data.cuts = cuts;
  auto s = static_cast<std::size_t>(slotOfTag.find(node->data.id));
  // A tag held by one node gives that node its list; a tag held by several gives each a copy.
  if (usesOfSlot[s] == 1) {
    record.data.videoCuts = std::move(bySlot[s]);
  } else {
    record.data.videoCuts = bySlot[s];
  }
  record.videoCutTag = GenericVideoCutTag{node->data};
  std::vector<CutsLibraryNodePtr> children;
  children.reserve(node->children.size());
  for (const auto& c : node->children) children.push_back(convertNode(c, slotOfTag, usesOfSlot, bySlot, cuts));
  return std::make_shared<CutsLibraryNode>(std::move(record), std::move(children));
}

// Team or player keys with their tags and each one's count of cuts per column (the tag slots, then untagged).
struct Parties {
  KeyNumbers numbers;
  std::vector<const tags::TagDto*> tags;  // none for a key without tag: it has no block
  std::vector<std::uint32_t> counts;      // number * columns + column
  bool added = false;                     // the last number was new

  std::int32_t numberOf(Tsid key, const std::map<Tsid, tags::TagDto>& tagsByCoordinate, std::size_t columns) {
    auto before = numbers.keys().size();
    auto n = numbers.add(key);
    added = numbers.keys().size() != before;
    if (added) {
      auto tag = tagsByCoordinate.find(key);
      tags.push_back(tag == tagsByCoordinate.end() ? nullptr : &tag->second);
      counts.resize(counts.size() + columns, 0);
    }
    return n;
  }
  bool known(std::int32_t n) const { return n >= 0 && tags[static_cast<std::size_t>(n)]; }
};

// The cuts sit far apart on the heap and the pass over them waits on memory: the cuts a few places ahead are
// fetched while the current one is worked on.
constexpr std::size_t kAhead = 8;

}  // namespace

CutsLibraryManager::CutsLibraryManager(const std::optional<MATagsHierarchyDto>& hierarchy,
                                       const std::map<Tsid, tags::TagDto>& tagsByCoordinate,
                                       const LibraryVideoCuts& videoCuts)
    : CutsLibraryManager(hierarchy, tagsByCoordinate, std::make_shared<const LibraryVideoCuts>(videoCuts)) {}

CutsLibraryManager::CutsLibraryManager(const std::optional<MATagsHierarchyDto>& hierarchy,
                                       const std::map<Tsid, tags::TagDto>& tagsByCoordinate,
                                       std::shared_ptr<const LibraryVideoCuts> videoCuts)
    : cuts_(std::move(videoCuts)) {
  auto tagSlots = std::make_shared<TagSlots>();
  auto keys = std::make_shared<Keys>();
  if (hierarchy) {
    for (const auto& h : hierarchy->videoCutTagHierarchies) {
      try {
        tagTrees_.push_back(h.tree());
      } catch (const std::exception&) {
        // A tree whose nodes lack tags (a sync in progress) shows no cuts until it is whole.
      }
    }
  }

  const auto& cuts = cuts_->entries();
  cutCount_ = cuts.size();
  TagSlots& slots = *tagSlots;
  for (const auto& tree : tagTrees_) countTagSlots(tree.root(), slots.slotOfTag, slots.usesOfSlot);
  // A cut's column: the slot of its tag, `untagged` for none, kNowhere for a tag no tree holds (no block holds it).
  const std::size_t untagged = slots.usesOfSlot.size();
  const std::size_t columns = untagged + 1;
  constexpr std::int32_t kNowhere = -1;

  // First pass: each cut's fields are read once, for its column, team and player; the lists are counted and the
  // team blocks' player names taken. The second pass only copies each cut's pointer into its lists, made at their
  // final sizes.
  Parties teams, players;
  std::vector<std::int32_t> firstTeamOfPlayer;  // a player's block is filed under the team of its first cut
  std::vector<std::uint32_t> neitherCounts(columns, 0);
  bool anyNeither = false;
  std::vector<PlayerNamesByCut> namesOfTeam;
  std::vector<std::vector<std::int32_t>> nameOfPlayerInTeam;
  std::vector<std::int32_t> columnOfCut(cuts.size()), teamOfCut(cuts.size()), playerOfCut(cuts.size());
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    if (i + kAhead < cuts.size()) {
      const auto& ahead = cuts[i + kAhead].second->videoCut;
      __builtin_prefetch(&ahead.videoCutTagId);
      __builtin_prefetch(&ahead.teamTagReference);
      __builtin_prefetch(&ahead.playerTagReference);
    }
    const auto& playable = cuts[i].second;
    const auto& cut = playable->videoCut;
    std::int32_t column = static_cast<std::int32_t>(untagged);
    if (cut.videoCutTagId) column = slots.slotOfTag.find(*cut.videoCutTagId);  // kNowhere when not found
    std::int32_t team = KeyNumbers::kNone, player = KeyNumbers::kNone;
    if (cut.teamTagReference) {
      team = teams.numberOf(cut.teamTagReference->destinationArtifactCoordinateId, tagsByCoordinate, columns);
      if (teams.added) {
        namesOfTeam.emplace_back();
        nameOfPlayerInTeam.emplace_back();
      }
    }
    if (cut.playerTagReference) {
      player = players.numberOf(cut.playerTagReference->destinationArtifactCoordinateId, tagsByCoordinate, columns);
      if (players.added) firstTeamOfPlayer.push_back(team);
    }
    columnOfCut[i] = column;
    teamOfCut[i] = team;
    playerOfCut[i] = player;
    if (team == KeyNumbers::kNone && player == KeyNumbers::kNone) anyNeither = true;
    // A cut no block holds comes at the end of the library order.
    bool placed = false;
    if (column != kNowhere) {
      auto c = static_cast<std::size_t>(column);
      if (teams.known(team)) {
        ++teams.counts[static_cast<std::size_t>(team) * columns + c];
        placed = true;
      }
      if (players.known(player)) {
        ++players.counts[static_cast<std::size_t>(player) * columns + c];
        placed = true;
      }
      if (team == KeyNumbers::kNone && player == KeyNumbers::kNone) {
        ++neitherCounts[c];
        placed = true;
      }
    }
    if (!placed) unplacedCuts_.push_back(playable.get());
    if (teams.known(team) && players.known(player)) {
      auto& names = namesOfTeam[static_cast<std::size_t>(team)];
      auto& nameOfPlayer = nameOfPlayerInTeam[static_cast<std::size_t>(team)];
      auto p = static_cast<std::size_t>(player);
      if (p >= nameOfPlayer.size()) nameOfPlayer.resize(p + 1, KeyNumbers::kNone);
      if (nameOfPlayer[p] == KeyNumbers::kNone) {
        nameOfPlayer[p] = static_cast<std::int32_t>(names.names_.size());
        names.names_.push_back(players.tags[p]->displayName);
      }
      // The map holds each cut under its id.
      names.byCut_.emplace_back(cuts[i].first, static_cast<std::uint32_t>(nameOfPlayer[p]));
    }
  }

  std::vector<BlockCuts> teamBlocks, playerBlocks;
  std::vector<std::int32_t> blockOfTeam(teams.tags.size(), KeyNumbers::kNone);
  std::vector<std::int32_t> blockOfPlayer(players.tags.size(), KeyNumbers::kNone);
  for (std::size_t t = 0; t < teams.tags.size(); ++t) {
    if (!teams.tags[t]) continue;
    blockOfTeam[t] = static_cast<std::int32_t>(teamBlocks.size());
    teamBlocks.emplace_back(&teams.counts[t * columns], columns);
  }
  for (std::size_t p = 0; p < players.tags.size(); ++p) {
    if (!players.tags[p]) continue;
    blockOfPlayer[p] = static_cast<std::int32_t>(playerBlocks.size());
    playerBlocks.emplace_back(&players.counts[p * columns], columns);
  }
  BlockCuts neither(neitherCounts.data(), columns);

  // Second pass, in the model's order: every cut into each block that holds it.
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    auto column = columnOfCut[i];
    if (column == kNowhere) continue;
    auto c = static_cast<std::size_t>(column);
    auto team = teamOfCut[i], player = playerOfCut[i];
    const PlayableVideoCut* cut = cuts[i].second.get();
    if (teams.known(team)) {
      teamBlocks[static_cast<std::size_t>(blockOfTeam[static_cast<std::size_t>(team)])].bySlot[c].push_back(cut);
    }
    if (players.known(player)) {
      playerBlocks[static_cast<std::size_t>(blockOfPlayer[static_cast<std::size_t>(player)])].bySlot[c].push_back(cut);
    }
    if (team == KeyNumbers::kNone && player == KeyNumbers::kNone) neither.bySlot[c].push_back(cut);
  }

  auto byId = [](const auto& a, const auto& b) { return a.first < b.first; };
  auto sameId = [](const auto& a, const auto& b) { return a.first == b.first; };
  for (std::size_t t = 0; t < teams.tags.size(); ++t) {
    keys->sectionOfTeam.emplace(teams.numbers.keys()[t], blockOfTeam[t]);
    if (blockOfTeam[t] == KeyNumbers::kNone) continue;
    TeamSection section{*teams.tags[t], buildHierarchies(slots, teamBlocks[static_cast<std::size_t>(blockOfTeam[t])]),
                        std::move(namesOfTeam[t])};
    auto& byCut = section.playerNameByVideoCutId.byCut_;
    if (!std::is_sorted(byCut.begin(), byCut.end(), byId)) std::stable_sort(byCut.begin(), byCut.end(), byId);
    byCut.erase(std::unique(byCut.begin(), byCut.end(), sameId), byCut.end());  // a cut listed twice keeps its first
    teamSections_.push_back(std::move(section));
  }

  // Player sections filed under the team of each player's first cut, in the order those teams first came up.
  std::vector<std::int32_t> filingKeys;  // a team's number, or none
  std::vector<std::vector<PlayerSection>> filed;
  for (std::size_t p = 0; p < players.tags.size(); ++p) {
    Tsid playerKey = players.numbers.keys()[p];
    if (blockOfPlayer[p] == KeyNumbers::kNone) {
      keys->sectionOfPlayer.emplace(playerKey, std::pair{KeyNumbers::kNone, KeyNumbers::kNone});
      continue;
    }
    auto key = firstTeamOfPlayer[p];
    std::size_t at = 0;
    while (at < filingKeys.size() && filingKeys[at] != key) ++at;
    if (at == filingKeys.size()) {
      filingKeys.push_back(key);
      filed.emplace_back();
    }
    auto& block = playerBlocks[static_cast<std::size_t>(blockOfPlayer[p])];
    keys->sectionOfPlayer.emplace(playerKey, std::pair{static_cast<std::int32_t>(at), static_cast<std::int32_t>(filed[at].size())});
    filed[at].push_back({*players.tags[p], buildHierarchies(slots, block)});
  }
  for (std::size_t i = 0; i < filingKeys.size(); ++i) {
    std::optional<tags::TagDto> team;
    if (teams.known(filingKeys[i])) team = *teams.tags[static_cast<std::size_t>(filingKeys[i])];
    playerSections_.push_back({std::move(team), std::move(filed[i])});
    std::optional<Tsid> teamKey;
    if (filingKeys[i] != KeyNumbers::kNone) teamKey = teams.numbers.keys()[static_cast<std::size_t>(filingKeys[i])];
    keys->teamOfGroup.push_back(teamKey);
  }

  if (anyNeither) untaggedSection_ = buildHierarchies(slots, neither);
  neitherBuilt_ = anyNeither;
  slots_ = std::move(tagSlots);
  keys_ = std::move(keys);
}

namespace {

// The node with the cut added to each node of that tag below it, the nodes on the way copied; the node itself
// when no node of that tag is below it.
CutsLibraryNodePtr withCut(const CutsLibraryNodePtr& node, Tsid tagId, const PlayableVideoCut* cut,
                           const std::shared_ptr<const LibraryVideoCuts>& cuts) {
  std::vector<CutsLibraryNodePtr> children;
  for (std::size_t i = 0; i < node->children.size(); ++i) {
    auto child = withCut(node->children[i], tagId, cut, cuts);
    if (child == node->children[i] && children.empty()) continue;
    if (children.empty()) children.assign(node->children.begin(), node->children.begin() + static_cast<std::ptrdiff_t>(i));
    children.push_back(std::move(child));
  }
  bool own = node->data.videoCutTag && node->data.videoCutTag->id() == tagId;
  if (!own && children.empty()) return node;
  if (children.empty()) children = node->children;
  CutsLibraryNodeRecord record = node->data;
  record.data.cuts = cuts;
  if (own) record.data.videoCuts.push_back(cut);
  record.data.childrenHasVideoCuts =
      std::any_of(children.begin(), children.end(), [](const auto& c) { return c->data.data.hasVideoCuts(); });
  return std::make_shared<CutsLibraryNode>(std::move(record), std::move(children));
}

}  // namespace

std::shared_ptr<const CutsLibraryManager> CutsLibraryManager::withAppendedCuts(
    std::shared_ptr<const LibraryVideoCuts> videoCuts, const std::map<Tsid, tags::TagDto>& tagsByCoordinate) const {
  // Shared nodes keep the list they were made over. While the new list reads the same store of entries that costs
  // nothing; once the list has moved to a store of its own, a full build lets the old one go.
  if (!keys_ || !videoCuts || !videoCuts->sharesEntriesWith(*cuts_) || videoCuts->size() < cuts_->size()) return nullptr;
  auto next = std::make_shared<CutsLibraryManager>(*this);
  next->cuts_ = std::move(videoCuts);
  next->cutCount_ = next->cuts_->size();
  const auto& entries = next->cuts_->entries();
  for (std::size_t i = cuts_->size(); i < entries.size(); ++i) next->append(entries[i].second.get(), entries[i].first, tagsByCoordinate);
  return next;
}

void CutsLibraryManager::append(const PlayableVideoCut* cut, Tsid cutId, const std::map<Tsid, tags::TagDto>& tagsByCoordinate) {
  const auto& c = cut->videoCut;
  const TagSlots& slots = *slots_;
  const std::size_t untagged = slots.usesOfSlot.size();
  constexpr std::int32_t kNowhere = -1;
  std::int32_t column = static_cast<std::int32_t>(untagged);
  if (c.videoCutTagId) column = slots.slotOfTag.find(*c.videoCutTagId);

  auto emptyHierarchies = [&] {
    std::vector<std::uint32_t> none(untagged + 1, 0);
    BlockCuts block(none.data(), none.size());
    return buildHierarchies(slots, block);
  };
  std::shared_ptr<Keys> keys;  // a copy, made when a key is new
  auto ownKeys = [&]() -> Keys& {
    if (!keys) {
      keys = std::make_shared<Keys>(*keys_);
    }
    return *keys;
  };

  std::int32_t team = KeyNumbers::kNone;
  std::optional<Tsid> teamKey;
  if (c.teamTagReference) {
    teamKey = c.teamTagReference->destinationArtifactCoordinateId;
    if (auto it = keys_->sectionOfTeam.find(*teamKey); it != keys_->sectionOfTeam.end()) {
      team = it->second;
    } else {
      if (auto tag = tagsByCoordinate.find(*teamKey); tag != tagsByCoordinate.end()) {
        team = static_cast<std::int32_t>(teamSections_.size());
        teamSections_.push_back({tag->second, emptyHierarchies(), {}});
      }
      ownKeys().sectionOfTeam.emplace(*teamKey, team);
    }
  }
  std::pair<std::int32_t, std::int32_t> player{KeyNumbers::kNone, KeyNumbers::kNone};
  std::optional<Tsid> playerKey;
  if (c.playerTagReference) {
    playerKey = c.playerTagReference->destinationArtifactCoordinateId;
    const Keys& known = keys ? *keys : *keys_;
    if (auto it = known.sectionOfPlayer.find(*playerKey); it != known.sectionOfPlayer.end()) {
      player = it->second;
    } else {
      if (auto tag = tagsByCoordinate.find(*playerKey); tag != tagsByCoordinate.end()) {
        // A new player is filed under the team of its first cut: this one.
        auto& k = ownKeys();
        std::size_t group = 0;
        while (group < k.teamOfGroup.size() && k.teamOfGroup[group] != teamKey) ++group;
        if (group == k.teamOfGroup.size()) {
          std::optional<tags::TagDto> teamTag;
          if (team != KeyNumbers::kNone) teamTag = teamSections_[static_cast<std::size_t>(team)].team;
          playerSections_.push_back({std::move(teamTag), {}});
          k.teamOfGroup.push_back(teamKey);
        }
        auto& players = playerSections_[group].players;
        player = {static_cast<std::int32_t>(group), static_cast<std::int32_t>(players.size())};
        players.push_back({tag->second, emptyHierarchies()});
      }
      ownKeys().sectionOfPlayer.emplace(*playerKey, player);
    }
  }
  if (keys) keys_ = std::move(keys);

  const bool neither = !teamKey && !playerKey;
  if (neither && !neitherBuilt_) {
    untaggedSection_ = emptyHierarchies();
    neitherBuilt_ = true;
  }

  auto place = [&](CutsLibraryHierarchies& trees) {
    auto col = static_cast<std::size_t>(column);
    if (col == untagged) {
      // The node of cuts without tag comes after the trees, once the block has such a cut.
      CutsLibraryNodeRecord record;
      if (trees.size() > tagTrees_.size()) record = trees.back()->data;
      record.data.videoCuts.push_back(cut);
      record.data.cuts = cuts_;
      record.data.childrenHasVideoCuts = true;
      auto node = std::make_shared<CutsLibraryNode>(std::move(record), std::vector<CutsLibraryNodePtr>{});
      if (trees.size() > tagTrees_.size()) {
        trees.back() = std::move(node);
      } else {
        trees.push_back(std::move(node));
      }
      return;
    }
    Tsid tagId = slots.slotOfTag.keys()[col];
    for (std::size_t i = 0; i < tagTrees_.size(); ++i) trees[i] = withCut(trees[i], tagId, cut, cuts_);
  };
  bool placed = false;
  if (column != kNowhere) {
    if (team != KeyNumbers::kNone) {
      place(teamSections_[static_cast<std::size_t>(team)].hierarchies);
      placed = true;
    }
    if (player.first != KeyNumbers::kNone) {
      place(playerSections_[static_cast<std::size_t>(player.first)].players[static_cast<std::size_t>(player.second)].hierarchies);
      placed = true;
    }
    if (neither) {
      place(untaggedSection_);
      placed = true;
    }
  }
  if (!placed) unplacedCuts_.push_back(cut);

  if (team != KeyNumbers::kNone && player.first != KeyNumbers::kNone) {
    auto& names = teamSections_[static_cast<std::size_t>(team)].playerNameByVideoCutId;
    const std::string& name =
        playerSections_[static_cast<std::size_t>(player.first)].players[static_cast<std::size_t>(player.second)].player.displayName;
    auto known = std::find(names.names_.begin(), names.names_.end(), name);
    auto at = static_cast<std::uint32_t>(known - names.names_.begin());
    if (known == names.names_.end()) names.names_.push_back(name);
    auto it = std::lower_bound(names.byCut_.begin(), names.byCut_.end(), cutId,
                               [](const auto& e, Tsid id) { return e.first < id; });
    if (it == names.byCut_.end() || it->first != cutId) names.byCut_.insert(it, {cutId, at});
  }
}

CutsLibraryHierarchies CutsLibraryManager::buildHierarchies(const TagSlots& slots, BlockCuts& block) const {
  CutsLibraryHierarchies out;
  out.reserve(tagTrees_.size() + 1);
  for (const auto& tree : tagTrees_) {
    auto root = convertNode(tree.root(), slots.slotOfTag, slots.usesOfSlot, block.bySlot, cuts_);
    mark(root);
    out.push_back(std::move(root));
  }
  auto& untagged = block.bySlot.back();
  if (!untagged.empty()) {
    CutsLibraryNodeRecord record;
    record.data.videoCuts = std::move(untagged);
    record.data.cuts = cuts_;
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
        for (const auto* cut : node->data.data.videoCuts) {
          if (seen.insert(cut->videoCut.id).second) out.push_back(sharedCut(cuts_, cut));
        }
      });
    }
  };
  for (const auto& s : teamSections_) visitTrees(s.hierarchies);
  for (const auto& g : playerSections_) {
    for (const auto& p : g.players) visitTrees(p.hierarchies);
  }
  visitTrees(untaggedSection_);
  for (const auto* cut : unplacedCuts_) {
    if (seen.insert(cut->videoCut.id).second) out.push_back(sharedCut(cuts_, cut));
  }
  return out;
}

std::vector<PlayableVideoCutPtr> CutsLibraryManager::videoCutsForSection(CutsLibrarySection section, Tsid cutId) const {
  auto search = [&](const CutsLibraryHierarchies& trees) -> const VideoCutsByVideoCutTagData* {
    for (const auto& root : trees) {
      if (auto* found = findGroup(root, cutId)) return found;
    }
    return nullptr;
  };
  const VideoCutsByVideoCutTagData* found = nullptr;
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
  std::vector<PlayableVideoCutPtr> out;
  if (found) {
    out.reserve(found->videoCuts.size());
    for (std::size_t i = 0; i < found->videoCuts.size(); ++i) out.push_back(found->videoCut(i));
  }
  return out;
}

}  // namespace veltra::match_analysis
