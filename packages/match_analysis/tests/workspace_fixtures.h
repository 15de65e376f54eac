#pragma once
// Small values for the workspace's model tests: files, cuts, tag lists and teams made in memory.

#include <chrono>
#include <string>

#include "veltra/match_analysis/project_management/workspace_model.h"

namespace veltra::match_analysis::testing {

using namespace std::chrono_literals;
namespace p = persistence;

inline VideoFileDto fileDto(std::int64_t id, const std::string& name = "Match", std::int64_t asset = 500,
                            Duration length = std::chrono::seconds(30)) {
  VideoFileDto f;
  f.id = Tsid(id);
  f.overridedFileName = name;
  f.assetData.coordinateId = Tsid(asset);
  f.assetData.durationMicros = length.count();
  f.assetData.name = name;
  return f;
}

inline ArtifactReferenceDto referenceTo(std::int64_t destination) {
  ArtifactReferenceDto r;
  r.id = Tsid(destination * 10);
  r.destinationArtifactCoordinateId = Tsid(destination);
  return r;
}

struct CutValues {
  std::int64_t id = 0;
  std::string name = "cut";
  std::optional<std::int64_t> tag{};
  std::optional<std::int64_t> team{};    // coordinate of the team tag
  std::optional<std::int64_t> player{};  // coordinate of the player tag
  Duration start = 1s;
  Duration end = 4s;
  VideoFileDto file = fileDto(1);
};

inline VideoCutDto cutDto(const CutValues& s) {
  VideoCutDto c;
  c.id = Tsid(s.id);
  c.name = s.name;
  c.start = s.start;
  c.end = s.end;
  c.videoFile = s.file;
  if (s.tag) c.videoCutTagId = Tsid(*s.tag);
  if (s.team) c.teamTagReference = referenceTo(*s.team);
  if (s.player) c.playerTagReference = referenceTo(*s.player);
  return c;
}

inline PlayableVideoCutPtr cut(const CutValues& s) { return PlayableVideoCut::make(cutDto(s)); }
inline PlayableVideoFilePtr file(std::int64_t id, const std::string& name = "Match", std::int64_t asset = 500) {
  return PlayableVideoFile::make(fileDto(id, name, asset));
}

inline tags::TagDto tagDto(std::int64_t coordinate, const std::string& name) {
  tags::TagDto t;
  t.id = Tsid(coordinate + 1);
  t.displayName = name;
  t.artifactCoordinateId = Tsid(coordinate);
  return t;
}

inline VideoCutTagDto cutTag(std::int64_t id, std::int64_t position, const std::string& name, Duration pre = 0s,
                             Duration post = 0s) {
  VideoCutTagDto t;
  t.id = Tsid(id);
  t.preTime = pre;
  t.postTime = post;
  t.tag = tagDto(id * 100, name);
  t.tagMetadata.positionInHierarchy = position;
  return t;
}

// One tree: a root whose children are given as (position of the parent, position of the child).
struct TreeShape {
  std::int64_t rootPosition;
  std::vector<std::pair<std::int64_t, std::int64_t>> edges;
  std::vector<VideoCutTagDto> tags;
};

inline MATagsHierarchyDto tagList(const std::vector<TreeShape>& trees) {
  MATagsHierarchyDto list;
  list.id = Tsid(9000);
  list.name = "list";
  std::int64_t n = 0;
  for (const auto& shape : trees) {
    p::Tree<std::int64_t> tree(p::TreeNode<std::int64_t>::init(shape.rootPosition));
    for (const auto& [parent, child] : shape.edges) tree.addNode(parent, child);
    VideoCutTagHierarchyDto h{Tsid(9100 + n), {}, shape.tags,
                              tags::TagHierarchy(Tsid(9200 + n), Tsid(9300 + n), tree, "tree", {}, Tsid(1))};
    list.videoCutTagHierarchies.push_back(std::move(h));
    ++n;
  }
  return list;
}

}  // namespace veltra::match_analysis::testing
