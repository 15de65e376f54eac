#pragma once
// The cuts library's structure: the project's cuts by team, by player and neither, each block arranged along the
// project's tag list. Built from a model's list, tags and cuts; never changed afterwards. A cut added at the end of
// the list gives a new library that shares every node the cut does not reach.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/match_analysis/project_management/ordered_map.h"
#include "veltra/match_analysis/project_management/playables.h"

namespace veltra::match_analysis {

enum class CutsLibrarySection { team, player, withoutTeamOrPlayer };

using LibraryVideoCuts = SharedOrderedMap<Tsid, PlayableVideoCutPtr>;

struct VideoCutsByVideoCutTagData {
  // The node's own cuts. They point into the list the library was built from, which `cuts` keeps: the library is
  // rebuilt on every change, and a count taken on each cut for each block was a large share of that time.
  std::vector<const PlayableVideoCut*> videoCuts;
  std::shared_ptr<const LibraryVideoCuts> cuts;
  bool childrenHasVideoCuts = false;
  bool hasVideoCuts() const { return !videoCuts.empty() || childrenHasVideoCuts; }
  // The list's own pointer to the cut at that place of videoCuts.
  PlayableVideoCutPtr videoCut(std::size_t at) const;
};

struct GenericVideoCutTag {
  VideoCutTagDto videoCutTag;
  Tsid id() const { return videoCutTag.id; }
};

struct CutsLibraryNodeRecord {
  VideoCutsByVideoCutTagData data;
  std::optional<GenericVideoCutTag> videoCutTag;  // none for the node of cuts without tag
};
using CutsLibraryNode = persistence::TreeNode<CutsLibraryNodeRecord>;
using CutsLibraryNodePtr = persistence::TreeNodePtr<CutsLibraryNodeRecord>;
using CutsLibraryHierarchies = std::vector<CutsLibraryNodePtr>;  // the roots of the trees

// The player's name of each of a team block's cuts whose player is known. Rebuilt with every new cut, so it is
// one sorted table with each name held once, not a node per cut.
class PlayerNamesByCut {
 public:
  // None for a cut without a known player here.
  const std::string* find(Tsid cutId) const;
  // Throws std::out_of_range for a cut without a known player here.
  const std::string& at(Tsid cutId) const;
  std::size_t size() const { return byCut_.size(); }
  bool empty() const { return byCut_.empty(); }

 private:
  friend class CutsLibraryManager;
  std::vector<std::string> names_;
  std::vector<std::pair<Tsid, std::uint32_t>> byCut_;  // by cut id; the name's position in names_
};

struct TeamSection {
  tags::TagDto team;
  CutsLibraryHierarchies hierarchies;
  PlayerNamesByCut playerNameByVideoCutId;
};
struct PlayerSection {
  tags::TagDto player;
  CutsLibraryHierarchies hierarchies;
};
struct PlayersByTeamGroup {
  std::optional<tags::TagDto> team;
  std::vector<PlayerSection> players;
};

class CutsLibraryManager {
 public:
  CutsLibraryManager() = default;
  // The cuts are held under their ids, as the workspace model keeps them; the library keeps the list.
  CutsLibraryManager(const std::optional<MATagsHierarchyDto>& hierarchy,
                     const std::map<Tsid, tags::TagDto>& teamAndPlayerTagsByCoordinateId,
                     std::shared_ptr<const LibraryVideoCuts> videoCuts);
  // Over a copy of the list.
  CutsLibraryManager(const std::optional<MATagsHierarchyDto>& hierarchy,
                     const std::map<Tsid, tags::TagDto>& teamAndPlayerTagsByCoordinateId,
                     const LibraryVideoCuts& videoCuts);

  const std::vector<TeamSection>& teamSections() const { return teamSections_; }
  const std::vector<PlayersByTeamGroup>& playerSections() const { return playerSections_; }
  const CutsLibraryHierarchies& untaggedSection() const { return untaggedSection_; }

  // Every cut once, in library order.
  std::vector<PlayableVideoCutPtr> orderedVideoCuts() const;
  // The own cuts of the node of that block that holds the cut; empty when none does.
  std::vector<PlayableVideoCutPtr> videoCutsForSection(CutsLibrarySection section, Tsid videoCutId) const;

  // The library of `videoCuts`, a list that begins with this library's cuts (the same pointers in the same order)
  // and goes on with new ones, over the same list and tags: the library a full build of it gives. Null when the
  // list no longer shares its entries with this library's: the nodes it shares still keep the lists they were
  // made over, and a full build lets the old entries go.
  std::shared_ptr<const CutsLibraryManager> withAppendedCuts(
      std::shared_ptr<const LibraryVideoCuts> videoCuts,
      const std::map<Tsid, tags::TagDto>& teamAndPlayerTagsByCoordinateId) const;

 private:
  struct TagSlots;
  struct BlockCuts;
  struct Keys;
  // One more cut at the end of the list into every block that holds it.
  void append(const PlayableVideoCut* cut, Tsid cutId, const std::map<Tsid, tags::TagDto>& tagsByCoordinate);
  // A block's trees over its cuts, which the nodes take over.
  CutsLibraryHierarchies buildHierarchies(const TagSlots& slots, BlockCuts& block) const;

  std::vector<persistence::Tree<VideoCutTagDto>> tagTrees_;
  std::vector<TeamSection> teamSections_;
  std::vector<PlayersByTeamGroup> playerSections_;
  CutsLibraryHierarchies untaggedSection_;
  // The cuts no node of any block holds, in the model's order: the end of the library order.
  std::vector<const PlayableVideoCut*> unplacedCuts_;
  std::shared_ptr<const LibraryVideoCuts> cuts_;
  std::size_t cutCount_ = 0;
  std::shared_ptr<const TagSlots> slots_;
  std::shared_ptr<const Keys> keys_;  // where each team's and player's cuts go
  bool neitherBuilt_ = false;         // the block of cuts with neither team nor player is laid out
};

}  // namespace veltra::match_analysis
