#pragma once
// The cuts library's structure: the project's cuts by team, by player and neither, each block arranged along the
// project's tag list. Built from a model's list, tags and cuts; never changed afterwards.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "veltra/match_analysis/project_management/ordered_map.h"
#include "veltra/match_analysis/project_management/playables.h"

namespace veltra::match_analysis {

enum class CutsLibrarySection { team, player, withoutTeamOrPlayer };

struct VideoCutsByVideoCutTagData {
  std::vector<PlayableVideoCutPtr> videoCuts;
  bool childrenHasVideoCuts = false;
  bool hasVideoCuts() const { return !videoCuts.empty() || childrenHasVideoCuts; }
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

struct TeamSection {
  tags::TagDto team;
  CutsLibraryHierarchies hierarchies;
  std::map<Tsid, std::string> playerNameByVideoCutId;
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
  CutsLibraryManager(const std::optional<MATagsHierarchyDto>& hierarchy,
                     const std::map<Tsid, tags::TagDto>& teamAndPlayerTagsByCoordinateId,
                     const OrderedMap<Tsid, PlayableVideoCutPtr>& videoCuts);

  const std::vector<TeamSection>& teamSections() const { return teamSections_; }
  const std::vector<PlayersByTeamGroup>& playerSections() const { return playerSections_; }
  const CutsLibraryHierarchies& untaggedSection() const { return untaggedSection_; }

  // Every cut once, in library order.
  std::vector<PlayableVideoCutPtr> orderedVideoCuts() const;
  // The own cuts of the node of that block that holds the cut; empty when none does.
  std::vector<PlayableVideoCutPtr> videoCutsForSection(CutsLibrarySection section, Tsid videoCutId) const;

 private:
  struct Placement;
  // A block's cuts are positions in the model's list: grouping copies no shared pointers until a node takes its own.
  CutsLibraryHierarchies buildHierarchies(const std::vector<std::uint32_t>& cuts, Placement& placement) const;

  std::vector<persistence::Tree<VideoCutTagDto>> tagTrees_;
  std::vector<TeamSection> teamSections_;
  std::vector<PlayersByTeamGroup> playerSections_;
  CutsLibraryHierarchies untaggedSection_;
  // The cuts no node of any block holds, in the model's order: the end of the library order.
  std::vector<PlayableVideoCutPtr> unplacedCuts_;
  std::size_t cutCount_ = 0;
};

}  // namespace veltra::match_analysis
