// The workspace's values: playables and the playlist, the cuts library's blocks and trees, team zones and the
// workspace model's derivations.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

#include "workspace_fixtures.h"

namespace veltra::match_analysis {
namespace {

using namespace testing;

std::vector<std::int64_t> ids(const std::vector<PlayableVideoCutPtr>& cuts) {
  std::vector<std::int64_t> out;
  for (const auto& c : cuts) out.push_back(c->videoCut.id.toLong());
  return out;
}
std::vector<std::int64_t> ids(const std::vector<const PlayableVideoCut*>& cuts) {
  std::vector<std::int64_t> out;
  for (const auto* c : cuts) out.push_back(c->videoCut.id.toLong());
  return out;
}
std::vector<std::int64_t> ids(const std::vector<PlayablePtr>& list) {
  std::vector<std::int64_t> out;
  for (const auto& p : list) out.push_back(asCut(p) ? asCut(p)->videoCut.id.toLong() : p->videoFileId().toLong());
  return out;
}
std::int64_t idOf(const PlayablePtr& p) {
  if (!p) return 0;
  return asCut(p) ? asCut(p)->videoCut.id.toLong() : p->videoFileId().toLong();
}

// ---- the ordered map under the models ----

template <class Map>
std::vector<std::pair<Tsid, int>> listOf(const Map& map) {
  return {map.entries().begin(), map.entries().end()};
}

template <class Map>
class WorkspaceOrderedMap : public ::testing::Test {};
using OrderedMaps = ::testing::Types<OrderedMap<Tsid, int>, SharedOrderedMap<Tsid, int>>;
TYPED_TEST_SUITE(WorkspaceOrderedMap, OrderedMaps);

// Every step is checked against a plain list of entries: order, lookups of present and absent keys, and copies
// that change on their own. The keys include ones that differ only in their high bits, so they share a start slot.
// Each copy taken before a step also grows on its own afterwards (a second branch from the same entries), which a
// map whose copies share their entries must keep apart from the first.
TYPED_TEST(WorkspaceOrderedMap, KeepsFirstArrivalOrderThroughGrowthOverwritesAndErasures) {
  using Map = TypeParam;
  enum class Op { put, erase, clear };
  struct Step {
    Op op;
    std::int64_t key;
    int value;
  };
  std::vector<Step> steps;
  for (std::int64_t k = 1; k <= 40; ++k) steps.push_back({Op::put, k, static_cast<int>(k)});
  for (std::int64_t i = 1; i <= 20; ++i) steps.push_back({Op::put, (i << 40) | 7, static_cast<int>(100 + i)});
  steps.insert(steps.end(), {{Op::put, 5, 500},
                             {Op::erase, 1, 0},
                             {Op::erase, 40, 0},
                             {Op::erase, (10LL << 40) | 7, 0},
                             {Op::erase, 999, 0},
                             {Op::put, 1, 11},
                             {Op::put, (10LL << 40) | 7, 110},
                             {Op::erase, (20LL << 40) | 7, 0},
                             {Op::clear, 0, 0},
                             {Op::put, (3LL << 40) | 7, 3},
                             {Op::put, 3, 4}});
  std::vector<std::int64_t> probes{0, 999, 41, (21LL << 40) | 7, 7LL << 40};
  for (const auto& s : steps) probes.push_back(s.key);

  auto check = [&](const Map& map, const std::vector<std::pair<Tsid, int>>& expected, const std::string& where) {
    ASSERT_EQ(listOf(map), expected) << where;
    ASSERT_EQ(map.size(), expected.size()) << where;
    for (auto key : probes) {
      auto e = std::find_if(expected.begin(), expected.end(), [&](const auto& x) { return x.first == Tsid(key); });
      const int* found = map.find(Tsid(key));
      ASSERT_EQ(map.contains(Tsid(key)), e != expected.end()) << where << ", key " << key;
      ASSERT_EQ(found != nullptr, e != expected.end()) << where << ", key " << key;
      if (found) {
        ASSERT_EQ(*found, e->second) << where << ", key " << key;
      }
    }
  };

  Map map;
  std::vector<std::pair<Tsid, int>> expected;
  std::vector<std::pair<Map, std::vector<std::pair<Tsid, int>>>> branches;
  for (std::size_t n = 0; n < steps.size(); ++n) {
    const Step& s = steps[n];
    auto it = std::find_if(expected.begin(), expected.end(), [&](const auto& e) { return e.first == Tsid(s.key); });
    Map before = map;
    auto beforeEntries = expected;
    switch (s.op) {
      case Op::put:
        map.put(Tsid(s.key), s.value);
        if (it == expected.end()) {
          expected.emplace_back(Tsid(s.key), s.value);
        } else {
          it->second = s.value;
        }
        break;
      case Op::erase:
        EXPECT_EQ(map.erase(Tsid(s.key)), it != expected.end()) << "step " << n;
        if (it != expected.end()) expected.erase(it);
        break;
      case Op::clear:
        map.clear();
        expected.clear();
        break;
    }
    check(map, expected, "step " + std::to_string(n));
    // The copy taken before the step did not change with it.
    ASSERT_EQ(listOf(before), beforeEntries) << "step " << n;
    for (const auto& [key, value] : beforeEntries) ASSERT_TRUE(before.find(key) && *before.find(key) == value);
    // Grown on its own, it does not reach the map taken after the step, nor the other way round.
    before.put(Tsid(s.key), -1);
    auto at = std::find_if(beforeEntries.begin(), beforeEntries.end(), [&](const auto& e) { return e.first == Tsid(s.key); });
    if (at == beforeEntries.end()) {
      beforeEntries.emplace_back(Tsid(s.key), -1);
    } else {
      at->second = -1;
    }
    before.put(Tsid(9000 + static_cast<std::int64_t>(n)), static_cast<int>(n));
    beforeEntries.emplace_back(Tsid(9000 + static_cast<std::int64_t>(n)), static_cast<int>(n));
    probes.push_back(9000 + static_cast<std::int64_t>(n));
    check(before, beforeEntries, "branch before step " + std::to_string(n));
    check(map, expected, "step " + std::to_string(n) + " beside its branch");
    branches.emplace_back(before, beforeEntries);
  }
  // Every branch still holds what it held when it was made.
  for (std::size_t n = 0; n < branches.size(); ++n) check(branches[n].first, branches[n].second, "branch " + std::to_string(n));
}

// ---- playlist ----

TEST(WorkspacePlaylist, MovesAndRemovalsFollowTheCurrentEntry) {
  auto a = cut({.id = 1}), b = cut({.id = 2}), c = cut({.id = 3});
  Playlist empty = Playlist::init({});
  EXPECT_FALSE(empty.currentVideo());
  EXPECT_FALSE(empty.hasNext());
  EXPECT_FALSE(empty.hasPrevious());

  Playlist list = Playlist::init({a, b, c}, PlaylistMode::autoplay);
  EXPECT_EQ(idOf(list.currentVideo()), 1);
  EXPECT_TRUE(list.hasNext());
  EXPECT_FALSE(list.hasPrevious());
  EXPECT_EQ(idOf(list.nextVideo().nextVideo().currentVideo()), 3);
  EXPECT_FALSE(list.nextVideo().nextVideo().hasNext());
  EXPECT_EQ(list.nextVideo().mode(), PlaylistMode::autoplay);

  // A current entry that is not in the list has no neighbours.
  Playlist stray(std::vector<PlayablePtr>{a, b}, c, PlaylistMode::manual);
  EXPECT_FALSE(stray.hasNext());
  EXPECT_FALSE(stray.hasPrevious());

  struct Case {
    const char* what;
    Playlist list;
    PlayableVideoCutPtr removed;
    std::vector<std::int64_t> left;
    std::int64_t current;
  };
  Playlist atB = list.nextVideo();
  Playlist atC = atB.nextVideo();
  std::vector<Case> cases = {
      {"current goes: the next one plays", atB, b, {1, 3}, 3},
      {"the last one while current: nothing plays", atC, c, {1, 2}, 0},
      {"another one: the current stays", atB, a, {2, 3}, 2},
      // The entry is found by id even though the cut was renamed and ticked since it was queued.
      {"a renamed and selected copy", atB, b->copyWith(cutDto({.id = 2, .name = "renamed"}), true), {1, 3}, 3},
  };
  for (const auto& k : cases) {
    Playlist after = k.list.remove(*k.removed);
    EXPECT_EQ(ids(after.videos()), k.left) << k.what;
    EXPECT_EQ(idOf(after.currentVideo()), k.current) << k.what;
  }
  Playlist same = list.remove(*cut({.id = 99}));
  EXPECT_EQ(same, list);
}

TEST(WorkspacePlaylist, CompletionAndComparisons) {
  auto c = cut({.id = 1, .start = 2s, .end = 5s});
  auto f = file(7);
  struct Case {
    const char* what;
    VideoValue value;
    bool cutDone;
    bool fileDone;
  };
  auto value = [](Duration pos, bool completed, Duration length = 30s) {
    VideoValue v;
    v.isInitialized = true;
    v.isCompleted = completed;
    v.position = pos;
    v.duration = length;
    return v;
  };
  std::vector<Case> cases = {
      {"inside the cut", value(3s, false), false, false},
      {"exactly at the cut's end", value(5s, false), true, false},
      {"at the file's length, not flagged", value(30s, false), true, true},
      {"flagged but short of the end", value(10s, true), true, false},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(c->isCompleted(k.value), k.cutDone) << k.what;
    EXPECT_EQ(f->isCompleted(k.value), k.fileDone) << k.what;
  }

  // The player's end of playback: a cut past its out point while it plays, a file that played to its end, and any
  // completed playable while recording; a file scrubbed to its end while paused has not ended.
  auto playing = [&](VideoValue v) {
    v.isPlaying = true;
    return v;
  };
  struct EndCase {
    const char* what;
    const Playable& playable;
    VideoValue value;
    bool recording, wasPlaying, ends;
  };
  const std::vector<EndCase> ends = {
      {"a cut playing inside its range", *c, playing(value(3s, false)), false, true, false},
      {"a cut playing past its out point", *c, playing(value(6s, false)), false, true, true},
      {"a cut paused at its out point", *c, value(5s, false), false, false, false},
      {"a cut recorded up to its out point", *c, value(5s, false), true, false, true},
      {"a file that played to its end", *f, value(30s, true), false, true, true},
      {"a file scrubbed to its end while paused", *f, value(30s, true), false, false, false},
      {"a file at its length, not flagged, paused", *f, value(30s, false), false, true, false},
      {"a file recorded to its end", *f, value(30s, false), true, false, true},
      {"a file playing short of its end", *f, playing(value(10s, false)), false, true, false},
  };
  for (const auto& k : ends) {
    EXPECT_EQ(playbackEndToReport(k.playable, k.value, k.recording, k.wasPlaying), k.ends) << k.what;
  }

  auto favourite = c->copyWith(c->videoCut.copyWith(std::string("notes"), std::nullopt, true), true,
                               AssetLocation{true, "/x.mp4"});
  EXPECT_TRUE(c->sharesMetadata(*c->copyWith(c->videoCut.copyWith(std::nullopt, std::nullopt, true))));
  EXPECT_FALSE(c->sharesMetadata(*f));
  EXPECT_EQ(PlayableVideoCutCustomComparator{*c}, PlayableVideoCutCustomComparator{*favourite});
  EXPECT_FALSE(PlayableVideoCutCustomComparator{*c} ==
               PlayableVideoCutCustomComparator{*cut({.id = 1, .start = 2s, .end = 6s})});
  EXPECT_TRUE(c->sharesResource(*f));
  EXPECT_FALSE(c->sharesPlayback(*f)) << "a different range needs a new player";

  VideoFilePositionCache cache;
  cache.remember(Tsid(1), 10s);
  EXPECT_EQ(cache.remember(Tsid(1), 150s), Duration(150s));
  EXPECT_EQ(cache.positionOf(Tsid(1)), std::optional<Duration>(150s));
  cache.forget(Tsid(1));
  EXPECT_FALSE(cache.positionOf(Tsid(1)));
}

// ---- cuts library ----

// Attack (position 1) with children Counter (2) and Set piece (3), Counter with a child Fast (4); Defence alone.
MATagsHierarchyDto twoTrees() {
  return tagList({{1, {{1, 2}, {1, 3}, {2, 4}},
                   {cutTag(11, 1, "Attack"), cutTag(12, 2, "Counter"), cutTag(13, 3, "Set piece"), cutTag(14, 4, "Fast")}},
                  {1, {}, {cutTag(21, 1, "Defence")}}});
}

TEST(WorkspaceCutsLibrary, BlocksTreesAndTheOrderOfPlay) {
  const std::int64_t home = 700, away = 701, ana = 800, bea = 801, stranger = 999;
  TagsByCoordinate tags{{Tsid(home), tagDto(home, "Home FC")},
                        {Tsid(away), tagDto(away, "Away FC")},
                        {Tsid(ana), tagDto(ana, "Ana")},
                        {Tsid(bea), tagDto(bea, "Bea")}};
  VideoCutsMap cuts;
  for (auto c : {cut({.id = 1, .tag = 14, .team = home}),               // deep in Attack, home
                 cut({.id = 2, .tag = 21, .team = home, .player = ana}),  // both blocks
                 cut({.id = 3}),                                          // neither, untagged
                 cut({.id = 4, .tag = 11}),                               // neither, Attack
                 cut({.id = 5, .tag = 12, .player = bea}),                // player without team first
                 cut({.id = 6, .tag = 12, .team = away, .player = bea}),
                 cut({.id = 7, .team = stranger}),                        // an unknown team: listed last only
                 cut({.id = 8, .tag = 55})}) {                            // a tag outside the list
    cuts.put(c->videoCut.id, c);
  }
  CutsLibraryManager library(twoTrees(), tags, cuts);

  ASSERT_EQ(library.teamSections().size(), 2u);
  EXPECT_EQ(library.teamSections()[0].team.displayName, "Home FC");
  EXPECT_EQ(library.teamSections()[0].playerNameByVideoCutId.at(Tsid(2)), "Ana");
  auto attack = library.teamSections()[0].hierarchies[0];
  EXPECT_TRUE(attack->data.data.videoCuts.empty());
  EXPECT_TRUE(attack->data.data.childrenHasVideoCuts) << "a cut two levels down";
  EXPECT_TRUE(attack->children[0]->data.data.childrenHasVideoCuts);
  EXPECT_FALSE(attack->children[1]->data.data.hasVideoCuts()) << "Set piece has none";

  // Bea's first cut has no team: she is filed under the group without team, even though a later cut has one.
  ASSERT_EQ(library.playerSections().size(), 2u);
  EXPECT_EQ(library.playerSections()[0].team->displayName, "Home FC");
  EXPECT_EQ(library.playerSections()[0].players[0].player.displayName, "Ana");
  EXPECT_FALSE(library.playerSections()[1].team);
  EXPECT_EQ(library.playerSections()[1].players[0].player.displayName, "Bea");

  // Neither block: the two trees, then the node of untagged cuts last.
  ASSERT_EQ(library.untaggedSection().size(), 3u);
  EXPECT_FALSE(library.untaggedSection()[2]->data.videoCutTag);
  EXPECT_EQ(ids(library.untaggedSection()[2]->data.data.videoCuts), (std::vector<std::int64_t>{3}));

  EXPECT_EQ(ids(library.orderedVideoCuts()), (std::vector<std::int64_t>{1, 2, 6, 5, 4, 3, 7, 8}));
  EXPECT_EQ(ids(library.videoCutsForSection(CutsLibrarySection::player, Tsid(6))), (std::vector<std::int64_t>{5, 6}));
  EXPECT_EQ(ids(library.videoCutsForSection(CutsLibrarySection::team, Tsid(1))), (std::vector<std::int64_t>{1}))
      << "the child's own cuts, not its parent's";
  EXPECT_TRUE(library.videoCutsForSection(CutsLibrarySection::team, Tsid(4)).empty());

  CutsLibraryManager noList(std::nullopt, tags, cuts);
  ASSERT_EQ(noList.untaggedSection().size(), 1u);
  EXPECT_EQ(ids(noList.untaggedSection()[0]->data.data.videoCuts), (std::vector<std::int64_t>{3}));
}

// The team blocks' player names, for cuts that came in out of the order of their ids: a known player's name for
// each of the block's cuts, none for a cut of the other team, without player, of an unknown player or outside the
// project.
TEST(WorkspaceCutsLibrary, EachTeamBlockNamesThePlayerOfEveryCutWhateverOrderTheCutsCameIn) {
  const std::int64_t home = 700, away = 701, unknown = 899;
  TagsByCoordinate tags{{Tsid(home), tagDto(home, "Home FC")}, {Tsid(away), tagDto(away, "Away FC")}};
  for (std::int64_t p = 0; p < 10; ++p) {
    tags.emplace(Tsid(800 + p), tagDto(800 + p, "Player with a name longer than the short form " + std::to_string(p)));
  }
  struct Expected {
    std::optional<std::int64_t> team;
    std::optional<std::string> name;
  };
  std::map<std::int64_t, Expected> expected;
  VideoCutsMap cuts;
  for (std::int64_t k = 0; k < 41; ++k) {
    std::int64_t id = (k * 17) % 41 + 1;  // every id from 1 to 41 once, not in order
    CutValues v{.id = id, .tag = 11};
    if (id % 5 != 0) v.team = id % 2 ? home : away;
    if (id % 11 != 0) v.player = id % 7 == 0 ? unknown : 800 + id % 10;
    cuts.put(Tsid(id), cut(v));
    Expected e{v.team, std::nullopt};
    if (v.team && v.player && *v.player != unknown) e.name = tags.at(Tsid(*v.player)).displayName;
    expected[id] = e;
  }
  CutsLibraryManager library(twoTrees(), tags, cuts);

  ASSERT_EQ(library.teamSections().size(), 2u);
  for (const auto& section : library.teamSections()) {
    std::int64_t team = section.team.artifactCoordinateId.toLong();
    const auto& names = section.playerNameByVideoCutId;
    std::size_t named = 0;
    for (std::int64_t id = 0; id <= 43; ++id) {
      std::optional<std::string> want;
      if (auto e = expected.find(id); e != expected.end() && e->second.team == team) want = e->second.name;
      const std::string* got = names.find(Tsid(id));
      ASSERT_EQ(got != nullptr, want.has_value()) << "team " << team << ", cut " << id;
      if (!want) {
        EXPECT_THROW((void)names.at(Tsid(id)), std::out_of_range) << "cut " << id;
        continue;
      }
      ++named;
      EXPECT_EQ(*got, *want) << "cut " << id;
      EXPECT_EQ(names.at(Tsid(id)), *want) << "cut " << id;
    }
    EXPECT_EQ(names.size(), named);
    EXPECT_GT(named, 10u);
  }
}

// A library's nodes point into the list of cuts it was built from: a node keeps that list when the map it came from
// and the library itself are gone, and hands out the list's own pointers.
TEST(WorkspaceCutsLibrary, ANodeKeepsTheCutsItPointsAtAfterItsMapAndItsLibraryAreGone) {
  TagsByCoordinate tags{{Tsid(700), tagDto(700, "Home FC")}};
  CutsLibraryNodePtr attack;
  PlayableVideoCutPtr held;
  {
    VideoCutsMap alone;
    alone.put(Tsid(90), cut({.id = 90, .tag = 11}));
    alone.put(Tsid(91), cut({.id = 91, .tag = 11, .team = 700}));
    held = *alone.find(Tsid(90));
    std::optional<CutsLibraryManager> library;
    library.emplace(twoTrees(), tags, alone);
    attack = library->untaggedSection().at(0);
    EXPECT_EQ(library->videoCutsForSection(CutsLibrarySection::team, Tsid(91)).at(0), *alone.find(Tsid(91)));
  }
  ASSERT_EQ(ids(attack->data.data.videoCuts), (std::vector<std::int64_t>{90}));
  auto shared = attack->data.data.videoCut(0);
  EXPECT_EQ(shared, held) << "the list's own pointer";
  EXPECT_FALSE(shared.owner_before(held) || held.owner_before(shared)) << "owned like the list's own pointer";
  EXPECT_EQ(shared->videoCut.id, Tsid(90));
}

// ---- teams ----

// Many players (more than a short scan covers), interleaved, and a tag that two trees hold: every node lists its
// block's cuts of its tag in the model's order, each tree's node of the shared tag the same ones, and the cuts no
// block holds end the order of play.
TEST(WorkspaceCutsLibrary, ManyPlayersAndATagInTwoTreesKeepEveryCutInItsPlace) {
  const std::int64_t home = 700, stranger = 999, players = 20, many = 60;
  TagsByCoordinate tags{{Tsid(home), tagDto(home, "Home FC")}};
  for (std::int64_t p = 0; p < players; ++p) tags.emplace(Tsid(800 + p), tagDto(800 + p, "P" + std::to_string(p)));
  auto list = tagList({{1, {{1, 2}}, {cutTag(11, 1, "Attack"), cutTag(12, 2, "Counter")}},
                       {1, {{1, 2}}, {cutTag(21, 1, "Defence"), cutTag(12, 2, "Counter")}}});
  VideoCutsMap cuts;
  auto playerOf = [&](std::int64_t i) { return 800 + (i * 7) % players; };
  auto tagOf = [](std::int64_t i) -> std::optional<std::int64_t> {
    if (i % 3 == 0) return 12;
    if (i % 3 == 1) return 11;
    return std::nullopt;
  };
  for (std::int64_t i = 1; i <= many; ++i) {
    CutValues v{.id = i, .tag = tagOf(i), .player = playerOf(i)};
    if (i % 2 == 0) v.team = home;
    cuts.put(Tsid(i), cut(v));
  }
  cuts.put(Tsid(61), cut({.id = 61, .tag = 55}));
  cuts.put(Tsid(62), cut({.id = 62, .tag = 11, .team = stranger}));
  CutsLibraryManager library(list, tags, cuts);

  // What each player's block holds, and the teams of the players' first cuts in the order they came up.
  std::vector<std::int64_t> firstSeen;
  std::map<std::int64_t, std::vector<std::int64_t>> byPlayer;
  for (std::int64_t i = 1; i <= many; ++i) {
    if (!byPlayer.count(playerOf(i))) firstSeen.push_back(playerOf(i));
    byPlayer[playerOf(i)].push_back(i);
  }
  auto withTag = [&](const std::vector<std::int64_t>& of, std::optional<std::int64_t> tag) {
    std::vector<std::int64_t> out;
    for (auto i : of) {
      if (tagOf(i) == tag) out.push_back(i);
    }
    return out;
  };
  // Filed under the team of the player's first cut (the even cuts have one), the groups in the order their team
  // first came up: cut 1 is odd, so the group without team comes first.
  std::vector<bool> groupHasTeam;
  std::vector<std::vector<std::int64_t>> filed;
  for (auto p : firstSeen) {
    bool withTeam = byPlayer[p].front() % 2 == 0;
    auto at = std::find(groupHasTeam.begin(), groupHasTeam.end(), withTeam) - groupHasTeam.begin();
    if (at == static_cast<std::ptrdiff_t>(groupHasTeam.size())) {
      groupHasTeam.push_back(withTeam);
      filed.emplace_back();
    }
    filed[static_cast<std::size_t>(at)].push_back(p);
  }
  ASSERT_EQ(filed.size(), 2u);
  EXPECT_FALSE(groupHasTeam[0]);
  ASSERT_EQ(library.playerSections().size(), 2u);
  for (std::size_t g = 0; g < 2; ++g) {
    const auto& group = library.playerSections()[g];
    EXPECT_EQ(group.team.has_value(), groupHasTeam[g]);
    ASSERT_EQ(group.players.size(), filed[g].size());
    for (std::size_t k = 0; k < filed[g].size(); ++k) {
      const auto& section = group.players[k];
      const auto& mine = byPlayer[filed[g][k]];
      EXPECT_EQ(section.player.artifactCoordinateId, Tsid(filed[g][k]));
      ASSERT_EQ(section.hierarchies.size(), 3u) << "two trees and the node of untagged cuts";
      EXPECT_EQ(ids(section.hierarchies[0]->data.data.videoCuts), withTag(mine, 11));
      EXPECT_EQ(ids(section.hierarchies[0]->children[0]->data.data.videoCuts), withTag(mine, 12));
      EXPECT_TRUE(section.hierarchies[1]->data.data.videoCuts.empty());
      EXPECT_EQ(ids(section.hierarchies[1]->children[0]->data.data.videoCuts), withTag(mine, 12));
      EXPECT_EQ(ids(section.hierarchies[2]->data.data.videoCuts), withTag(mine, std::nullopt));
    }
  }
  ASSERT_EQ(library.teamSections().size(), 1u) << "the unknown team has no block";
  std::vector<std::int64_t> even;
  for (std::int64_t i = 2; i <= many; i += 2) even.push_back(i);
  EXPECT_EQ(ids(library.teamSections()[0].hierarchies[1]->children[0]->data.data.videoCuts), withTag(even, 12));
  EXPECT_EQ(library.teamSections()[0].playerNameByVideoCutId.size(), even.size());

  auto order = ids(library.orderedVideoCuts());
  ASSERT_EQ(order.size(), 62u);
  EXPECT_EQ(std::set<std::int64_t>(order.begin(), order.end()).size(), 62u);
  EXPECT_EQ(std::vector<std::int64_t>(order.end() - 2, order.end()), (std::vector<std::int64_t>{61, 62}));
}

TEST(WorkspaceTeams, ZonesFollowTheVerticalMarkingsAndThePlacement) {
  auto player = [](std::int64_t id, double x, double y) {
    MAPlayerDto p;
    p.id = Tsid(id);
    p.jerseyNumber = id;
    FieldPlayerDto f;
    f.id = Tsid(id + 100);
    f.playerId = p.id;
    f.position = {x, y};
    return std::pair{p, f};
  };
  auto marking = [](std::int64_t id, double at, p::MarkingType type) {
    MarkingDto m;
    m.id = Tsid(id);
    m.position = at;
    m.createdFrom = at;
    m.type = type;
    return m;
  };
  std::vector<MAPlayerDto> squad;
  std::vector<FieldPlayerDto> field;
  for (auto [p, f] : {player(1, 0.1, 0.8), player(2, 0.1, 0.2), player(3, 0.3, 0.5), player(4, 0.9, 0.6)}) {
    squad.push_back(p);
    field.push_back(f);
  }
  auto jerseys = [](const std::vector<ZonePlayers>& zones) {
    std::vector<std::vector<std::int64_t>> out;
    for (const auto& z : zones) {
      out.emplace_back();
      for (const auto& p : z.players) out.back().push_back(p.player.jerseyNumber);
    }
    return out;
  };
  using Zones = std::vector<std::vector<std::int64_t>>;
  struct Case {
    const char* what;
    std::vector<MarkingDto> markings;
    p::TeamsPlacement placement;
    Zones zones;
  };
  std::vector<Case> cases = {
      {"no vertical marking: one zone, top to bottom", {marking(1, 0.5, p::MarkingType::horizontal)},
       p::TeamsPlacement::homeAway, {{2, 3, 4, 1}}},
      {"a player on the line belongs to the right", {marking(1, 0.3, p::MarkingType::vertical)},
       p::TeamsPlacement::homeAway, {{2, 1}, {3, 4}}},
      {"two lines at one place give no empty zone",
       {marking(1, 0.5, p::MarkingType::vertical), marking(2, 0.5, p::MarkingType::vertical)},
       p::TeamsPlacement::homeAway, {{2, 3, 1}, {4}}},
      // Mirrored: the line is shown at 0.7, player 3 stands on it at (0.7, 0.5), player 4 at (0.1, 0.4).
      {"away-home mirrors players and lines", {marking(1, 0.3, p::MarkingType::vertical)},
       p::TeamsPlacement::awayHome, {{4}, {1, 3, 2}}},
  };
  for (const auto& k : cases) {
    auto team = ProjectManagementTeamData::fromLists(MATeamDto{}, squad, field, k.markings, k.placement);
    EXPECT_EQ(jerseys(team.fieldPlayersBySectors()), k.zones) << k.what;
  }
  auto empty = ProjectManagementTeamData::fromLists(MATeamDto{}, squad, {}, {marking(1, 0.3, p::MarkingType::vertical)},
                                                    p::TeamsPlacement::homeAway);
  EXPECT_TRUE(empty.fieldPlayersBySectors().empty());

  TeamsPlacementPositionConverter mirror{p::TeamsPlacement::awayHome};
  EXPECT_DOUBLE_EQ(mirror.toDisplaySinglePosition(0.3), 0.7);
  auto shown = mirror.toDisplayPosition({0.2, 0.1});
  EXPECT_DOUBLE_EQ(shown.dx, 0.8);
  EXPECT_DOUBLE_EQ(shown.dy, 0.9);
  auto back = mirror.toDisplayPosition(shown);
  EXPECT_DOUBLE_EQ(back.dx, 0.2);
  EXPECT_DOUBLE_EQ(back.dy, 0.1);
}

// ---- model ----

ProjectManagementBlocModel baseModel() {
  MAProjectDto project;
  project.id = Tsid(1);
  project.name = "Derby";
  return ProjectManagementBlocModel(project, Tsid(2));
}

TEST(WorkspaceModel, OneShotNoticesLiveForOneDerivation) {
  auto model = baseModel().addVideoCut(cut({.id = 1}));
  auto withMessage = model.setMessage("saved", core::SnackBarType::success);
  EXPECT_TRUE(withMessage.message());
  EXPECT_FALSE(model.setMessage("saved", core::SnackBarType::success) ==
               model.setMessage("saved", core::SnackBarType::success))
      << "a repeated message is a new notice";
  auto both = withMessage.setCreatedCut(cutDto({.id = 1}));
  EXPECT_TRUE(both.message());
  EXPECT_TRUE(both.createdCut());
  auto later = both.startNewPlaybackRequest();
  EXPECT_FALSE(later.message());
  EXPECT_FALSE(later.createdCut());
  EXPECT_EQ(later.playbackRequestId(), 1);

  // The position cache is shared and takes no part in equality.
  later.positionCache().remember(Tsid(5), 30s);
  EXPECT_EQ(model.positionCache().positionOf(Tsid(5)), std::optional<Duration>(30s));
  EXPECT_EQ(model, model.copyWith({}));
}

TEST(WorkspaceModel, CutsAreUpdatedAndRemovedByIdEverywhere) {
  auto a = cut({.id = 1, .name = "a"}), b = cut({.id = 2, .name = "b"}), c = cut({.id = 3, .name = "c"});
  auto located = b->copyWith(std::nullopt, std::nullopt, AssetLocation{true, "/m.mp4"});
  auto model = baseModel()
                   .addVideoCuts({a, b, c})
                   .copyWith({.playlist = Playlist(std::vector<PlayablePtr>{a, b, c}, b, PlaylistMode::manual)})
                   .setCurrentVideo(located)
                   .addVideoCutToPresentationDraft(b);

  // Renamed (from this device or another one): the library, the stage and the playlist all show the new name.
  auto renamed = model.updateVideoCut(cutDto({.id = 2, .name = "renamed"}));
  EXPECT_EQ(renamed.videoCuts().find(Tsid(2))->get()->name(), "renamed");
  EXPECT_EQ(renamed.currentVideo()->name(), "renamed");
  EXPECT_EQ(renamed.currentVideo()->assetLocation, located->assetLocation);
  EXPECT_EQ(renamed.playlist().videos()[1]->name(), "renamed");
  EXPECT_EQ(renamed.playlist().currentVideo()->name(), "renamed");

  // Then deleted with the data of the library row: it goes from the playlist and the stage moves on.
  auto removed = renamed.removeVideoCut(**renamed.videoCuts().find(Tsid(2)));
  EXPECT_EQ(ids(removed.videoCutsList()), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(ids(removed.playlist().videos()), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(idOf(removed.currentVideo()), 3);
  EXPECT_TRUE(removed.selectedToPresentationDraft().empty());

  auto appended = model.updateVideoCut(cutDto({.id = 9}));
  EXPECT_EQ(ids(appended.videoCutsList()), (std::vector<std::int64_t>{1, 2, 3, 9}));
  EXPECT_FALSE(appended.videoCuts().find(Tsid(9))->get()->selected);

  auto atEnd = model.copyWith({.playlist = Playlist(std::vector<PlayablePtr>{a, b, c}, c, PlaylistMode::manual)});
  EXPECT_EQ(atEnd.nextVideo(), atEnd);
}

TEST(WorkspaceModel, RemovingAFileTakesItsCutsAndMovesTheStageOnlyWhenItWasShown) {
  auto first = file(1, "first", 500), second = file(2, "second", 501);
  auto onFirst = cut({.id = 10, .file = first->videoFile}), onSecond = cut({.id = 20, .file = second->videoFile});
  auto model = baseModel()
                   .addVideosFiles({first, second})
                   .addVideoCuts({onFirst, onSecond})
                   .addVideoCutToPresentationDraft(onFirst)
                   .copyWith({.playlist = Playlist(std::vector<PlayablePtr>{onFirst, onSecond}, onFirst,
                                                   PlaylistMode::autoplay)})
                   .setCurrentVideo(onFirst);
  auto removed = model.removeVideoFile(*first);
  EXPECT_EQ(ids(removed.videoCutsList()), (std::vector<std::int64_t>{20}));
  EXPECT_TRUE(removed.selectedToPresentationDraft().empty());
  EXPECT_EQ(idOf(removed.currentVideo()), 20) << "its cut was on the stage";

  auto other = model.removeVideoFile(*second);
  EXPECT_EQ(idOf(other.currentVideo()), 10) << "the shown cut was not deleted";
  EXPECT_EQ(other.videoFilesList().size(), 1u);

  // A file update keeps the stage's location but not the map entry's.
  auto playing = model.setCurrentVideo(first->copyWith(std::nullopt, AssetLocation{true, "/first.mp4"}));
  auto renamedFile = playing.updateVideoFile(first->videoFile.copyWith("kick-off"));
  EXPECT_EQ(renamedFile.currentVideo()->name(), "kick-off");
  EXPECT_TRUE(renamedFile.currentVideo()->assetLocation);
  EXPECT_FALSE(renamedFile.videosFiles().find(Tsid(1))->get()->assetLocation);
}

TEST(WorkspaceModel, OppositeTeamsAndPlacement) {
  auto team = [](std::int64_t id) {
    MATeamDto t;
    t.id = Tsid(id);
    return ProjectManagementTeamData::fromLists(t, {}, {}, {}, p::TeamsPlacement::homeAway);
  };
  auto both = baseModel().copyWith({.homeTeam = OptionalTeam(team(1)), .awayTeam = OptionalTeam(team(2))});
  EXPECT_EQ(both.getOppositeTeamByTeamId(Tsid(1)), std::optional<Tsid>(Tsid(2)));
  EXPECT_EQ(both.getOppositeTeamByTeamId(Tsid(2)), std::optional<Tsid>(Tsid(1)));
  EXPECT_FALSE(both.getOppositeTeamByTeamId(Tsid(3)));
  auto homeOnly = baseModel().copyWith({.homeTeam = OptionalTeam(team(1))});
  EXPECT_FALSE(homeOnly.getOppositeTeamByTeamId(Tsid(1)));
  auto swapped = both.updateTeamsPlacement(p::TeamsPlacement::awayHome);
  EXPECT_EQ(swapped.project().teamsPlacement, p::TeamsPlacement::awayHome);
  EXPECT_EQ(swapped.homeTeam()->teamsPlacement, p::TeamsPlacement::awayHome);
  EXPECT_EQ(swapped.awayTeam()->teamsPlacement, p::TeamsPlacement::awayHome);
  auto cleared = both.copyWith({.homeTeam = OptionalTeam()});
  EXPECT_FALSE(cleared.homeTeam());
  EXPECT_TRUE(cleared.awayTeam());
}

}  // namespace
}  // namespace veltra::match_analysis

namespace veltra::match_analysis {
namespace {

using namespace testing;

TEST(WorkspaceModel, AnAutomaticNameTakesTheFirstNumberNoCutOrCutBeingMadeHolds) {
  auto named = [](std::vector<std::string> names) {
    VideoCutsMap map;
    std::int64_t id = 1;
    for (auto& n : names) {
      auto c = cut({.id = id++, .name = n});
      map.put(c->videoCut.id, c);
    }
    return map;
  };
  struct Case {
    std::vector<std::string> cuts;
    std::set<std::string> pending;
    std::string expected;
  } cases[] = {
      {{}, {}, "Match_Goal_03"},
      {{"Match_Goal_03"}, {}, "Match_Goal_03_1"},
      {{"Match_Goal_03", "Match_Goal_03_1"}, {}, "Match_Goal_03_2"},
      {{"Match_Goal_03_1", "Match_Goal_03_2"}, {}, "Match_Goal_03"},   // the first free one, not the next
      {{"Match_Goal_03", "Match_Goal_03_2"}, {}, "Match_Goal_03_1"},
      {{}, {"Match_Goal_03"}, "Match_Goal_03_1"},                      // a cut being made holds its name
      {{"Match_Goal_03_x", "Match_Goal_0", "Other"}, {}, "Match_Goal_03"},  // near names hold nothing
      // Only the sequence's own spelling holds a number.
      {{"Match_Goal_03", "Match_Goal_03_01", "Match_Goal_03_0", "Match_Goal_03_", "Match_Goal_03_-1", "Match_Goal_03_1_2",
        "Match_Goal_03 1"},
       {},
       "Match_Goal_03_1"},
      {{"Match_Goal_03", "Match_Goal_03_2", "Match_Goal_03_99999999999999999999999"}, {"Match_Goal_03_1"}, "Match_Goal_03_3"},
      {{"Match_Goal_03_3", "Match_Goal_03_1", "Match_Goal_03", "Match_Goal_03_2"}, {}, "Match_Goal_03_4"},  // any order
  };
  for (const auto& c : cases) {
    EXPECT_EQ(firstFreeCutName("Match_Goal_03", named(c.cuts), c.pending), c.expected);
    // The model finds it from the names it keeps, the same whether they were kept before or after the cuts came.
    auto model = baseModel().setMultipleValues(std::nullopt, {}, named(c.cuts).values());
    EXPECT_EQ(model.firstFreeCutName("Match_Goal_03", c.pending), c.expected);
    auto grown = baseModel().setMultipleValues(std::nullopt, {}, {});
    (void)grown.firstFreeCutName("Match_Goal_03", {});
    for (const auto& [id, cut] : named(c.cuts)) {
      grown = grown.addVideoCut(cut);
      (void)grown.firstFreeCutName("Match_Goal_03", {});
    }
    EXPECT_EQ(grown.firstFreeCutName("Match_Goal_03", c.pending), c.expected);
  }
}

// Everything a library shows, as text: blocks in order, each tree node with its tag, own cuts and mark, the team
// blocks' player names, and the order of play.
std::string libraryText(const CutsLibraryManager& library) {
  std::string out;
  std::function<void(const CutsLibraryNodePtr&, int)> node = [&](const CutsLibraryNodePtr& n, int depth) {
    out += std::string(static_cast<std::size_t>(depth) * 2, ' ');
    out += n->data.videoCutTag ? std::to_string(n->data.videoCutTag->id().toLong()) : std::string("untagged");
    out += n->data.data.childrenHasVideoCuts ? " marked:" : ":";
    for (auto id : ids(n->data.data.videoCuts)) out += " " + std::to_string(id);
    out += "\n";
    for (const auto& c : n->children) node(c, depth + 1);
  };
  auto trees = [&](const CutsLibraryHierarchies& roots) {
    for (const auto& r : roots) node(r, 1);
  };
  for (const auto& s : library.teamSections()) {
    out += "team " + s.team.displayName + " names " + std::to_string(s.playerNameByVideoCutId.size()) + ":";
    for (std::int64_t id = 0; id < 200; ++id) {
      if (const auto* name = s.playerNameByVideoCutId.find(Tsid(id))) out += " " + std::to_string(id) + "=" + *name;
    }
    out += "\n";
    trees(s.hierarchies);
  }
  for (const auto& g : library.playerSections()) {
    out += "group " + (g.team ? g.team->displayName : std::string("-")) + "\n";
    for (const auto& p : g.players) {
      out += " player " + p.player.displayName + "\n";
      trees(p.hierarchies);
    }
  }
  out += "neither\n";
  trees(library.untaggedSection());
  out += "order:";
  for (auto id : ids(library.orderedVideoCuts())) out += " " + std::to_string(id);
  return out;
}

// A tag fire adds one cut to a built library: the model's library follows each addition and always equals the
// library built afresh from the same list and tags, whatever block the cut opens or joins; the library of the
// model before is left as it was.
TEST(WorkspaceModel, TheLibraryFollowsAddedCutsAsAFullBuildWouldLayThemOut) {
  const std::int64_t home = 700, away = 701, stranger = 999, unnamed = 898;
  TagsByCoordinate tags{{Tsid(home), tagDto(home, "Home FC")}, {Tsid(away), tagDto(away, "Away FC")}};
  for (std::int64_t p = 0; p < 6; ++p) tags.emplace(Tsid(800 + p), tagDto(800 + p, p == 5 ? "P0" : "P" + std::to_string(p)));
  // Counter (12) sits in both trees.
  auto list = tagList({{1, {{1, 2}, {2, 3}}, {cutTag(11, 1, "Attack"), cutTag(12, 2, "Counter"), cutTag(13, 3, "Fast")}},
                       {1, {{1, 2}}, {cutTag(21, 1, "Defence"), cutTag(12, 2, "Counter")}}});
  std::vector<CutValues> added = {
      {.id = 50, .tag = 13, .team = home, .player = 800},  // opens a team, a player and its group
      {.id = 20, .tag = 12, .team = home, .player = 801},  // a lower id: the names stay sorted
      {.id = 51, .tag = 55, .team = home},                 // a tag outside the list: listed last only
      {.id = 52, .player = 802},                           // untagged, player without team: a group without team
      {.id = 53, .tag = 11},                               // the first cut with neither opens that block
      {.id = 54},                                          // and its untagged node
      {.id = 10, .tag = 21, .team = away, .player = 805},  // another team; a player named like another
      {.id = 55, .tag = 12, .team = stranger, .player = 803},  // a team without tag files its own group
      {.id = 56, .tag = 12, .team = unnamed},              // a team without tag and no player: nowhere
      {.id = 57, .tag = 12, .player = unnamed},            // a player without tag and no team: nowhere
      {.id = 58, .tag = 13, .team = home, .player = 800},
      {.id = 59, .team = home, .player = 804},
      {.id = 60, .tag = 12, .team = away, .player = 800},  // an old player under another team keeps its group
      {.id = 61, .tag = 21},
  };
  for (std::int64_t i = 0; i < 30; ++i) {
    CutValues v{.id = 100 + i, .tag = i % 3 == 0 ? std::optional<std::int64_t>() : std::optional<std::int64_t>(i % 2 ? 12 : 13)};
    if (i % 2) v.team = home;
    if (i % 5) v.player = 800 + i % 6;
    added.push_back(v);
  }
  // Starting empty and starting from a few cuts, so first blocks are opened by additions and by the build.
  for (std::size_t start : {std::size_t{0}, std::size_t{3}}) {
    std::vector<PlayableVideoCutPtr> first;
    for (std::size_t i = 0; i < start; ++i) first.push_back(cut(added[i]));
    auto model = baseModel().setMultipleValues(list, tags, first);
    (void)model.cutsLibraryManager();
    for (std::size_t i = start; i < added.size(); ++i) {
      auto before = libraryText(model.cutsLibraryManager());
      auto next = model.addVideoCut(cut(added[i]));
      CutsLibraryManager built(list, tags, next.videoCuts());
      ASSERT_EQ(libraryText(next.cutsLibraryManager()), libraryText(built)) << "after cut " << added[i].id;
      EXPECT_EQ(libraryText(model.cutsLibraryManager()), before) << "the earlier model's library, cut " << added[i].id;
      model = next;
    }
    // A block the last cut did not reach is the same node as before: the library followed rather than rebuilt.
    auto model2 = model.addVideoCut(cut({.id = 190, .tag = 21, .team = away}));
    EXPECT_EQ(model2.cutsLibraryManager().teamSections()[0].hierarchies[0],
              model.cutsLibraryManager().teamSections()[0].hierarchies[0]);
    EXPECT_NE(model2.cutsLibraryManager().teamSections()[1].hierarchies[1],
              model.cutsLibraryManager().teamSections()[1].hierarchies[1]);
  }

  // A cut given again, or new tags, builds the library afresh.
  auto model = baseModel().setMultipleValues(list, tags, {cut(added[0]), cut(added[1])});
  (void)model.cutsLibraryManager();
  auto again = model.addVideoCuts({cut({.id = 20, .tag = 13, .team = away}), cut(added[2])});
  EXPECT_EQ(libraryText(again.cutsLibraryManager()), libraryText(CutsLibraryManager(list, tags, again.videoCuts())));
  TagsByCoordinate more{{Tsid(unnamed), tagDto(unnamed, "Late FC")}};
  auto tagged = model.addVideoCut(cut({.id = 70, .tag = 12, .team = unnamed}), more);
  auto allTags = tags;
  allTags.insert(more.begin(), more.end());
  EXPECT_EQ(libraryText(tagged.cutsLibraryManager()), libraryText(CutsLibraryManager(list, allTags, tagged.videoCuts())));
  EXPECT_EQ(tagged.cutsLibraryManager().teamSections().back().team.displayName, "Late FC");
}

// Tag fires through a project's life, each from the model it starts from: the first cut of a tag, a cut without
// player, fires at one minute, fires after a cut was deleted or renamed, numbers already taken, and fires from an
// earlier model beside later ones. Each model's cuts, automatic name and library equal those a model made afresh
// from the same plain list gives, and every earlier model keeps what it had.
TEST(WorkspaceModel, TagFiresFromAnyModelListNameAndGroupAsAFreshModelWould) {
  const std::int64_t home = 700, player = 800;
  TagsByCoordinate tags{{Tsid(home), tagDto(home, "Home FC")}, {Tsid(player), tagDto(player, "P0")}};
  auto list = tagList({{1, {{1, 2}}, {cutTag(11, 1, "Attack"), cutTag(12, 2, "Counter")}}});
  enum class Op { fire, remove, rename };
  struct Step {
    const char* what;
    std::size_t from;  // the model the step starts from, by its place in `models`
    Op op;
    std::string text;  // fire: the name's base; rename: the new name
    CutValues cut;     // fire: the new cut, named by the step; remove, rename: the cut's id
  };
  const std::vector<Step> steps = {
      {"the first cut of a tag", 0, Op::fire, "Match_Counter_01", {.id = 20, .tag = 12, .team = home, .player = player}},
      {"a cut without player", 1, Op::fire, "Match_Attack_03", {.id = 21, .tag = 11, .team = home}},
      {"a second fire at that minute", 2, Op::fire, "Match_Attack_03", {.id = 22, .tag = 11, .team = home}},
      {"a third steps over a number taken", 3, Op::fire, "Match_Attack_03", {.id = 23, .tag = 11, .player = player}},
      {"a cut deleted", 4, Op::remove, "", {.id = 21}},
      {"a fire after the deletion", 5, Op::fire, "Match_Attack_03", {.id = 24, .tag = 11}},
      {"a cut renamed into the sequence", 6, Op::rename, "Match_Attack_03_4", {.id = 20}},
      {"a fire after the rename", 7, Op::fire, "Match_Attack_03", {.id = 25, .tag = 11, .team = home, .player = player}},
      {"a fire from an earlier model", 3, Op::fire, "Match_Attack_03", {.id = 26, .tag = 12, .team = home}},
      {"a fire from that one's sibling", 4, Op::fire, "Match_Attack_03", {.id = 27, .tag = 12}},
      {"again from the first branch", 9, Op::fire, "Match_Attack_03", {.id = 28, .tag = 11, .team = home}},
      {"an untagged cut", 10, Op::fire, "Match_03", {.id = 29}},
      {"a fire from the model before the deletion", 4, Op::fire, "Match_Attack_03", {.id = 30, .tag = 11}},
  };

  using Plain = std::vector<CutValues>;
  auto freshCuts = [](const Plain& plain) {
    VideoCutsMap map;
    for (const auto& v : plain) map.put(Tsid(v.id), cut(v));
    return map;
  };
  auto listed = [](const VideoCutsMap& cuts) {
    std::vector<std::pair<std::int64_t, std::string>> out;
    for (const auto& [id, c] : cuts) out.emplace_back(id.toLong(), c->videoCut.name);
    return out;
  };
  auto plainListed = [](const Plain& plain) {
    std::vector<std::pair<std::int64_t, std::string>> out;
    for (const auto& v : plain) out.emplace_back(v.id, v.name);
    return out;
  };
  // The first of base, base_1, base_2... that no name in the list is.
  auto firstFree = [](const std::string& base, const Plain& plain) {
    for (std::size_t n = 0;; ++n) {
      std::string name = n == 0 ? base : base + "_" + std::to_string(n);
      if (std::none_of(plain.begin(), plain.end(), [&](const CutValues& v) { return v.name == name; })) return name;
    }
  };

  Plain start = {{.id = 1, .name = "Match_Attack_03_2", .tag = 11, .team = home},
                 {.id = 2, .name = "Match_Attack_03_x", .tag = 11},
                 {.id = 3, .name = "Match_Counter_01_1", .tag = 12, .player = player}};
  std::vector<ProjectManagementBlocModel> models{baseModel().setMultipleValues(list, tags, freshCuts(start).values())};
  std::vector<Plain> plains{start};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_LT(step.from, models.size());
    const auto& from = models[step.from];
    (void)from.cutsLibraryManager();  // shown, so the next model's library follows it
    Plain plain = plains[step.from];
    auto at = std::find_if(plain.begin(), plain.end(), [&](const CutValues& v) { return v.id == step.cut.id; });
    std::optional<ProjectManagementBlocModel> next;
    switch (step.op) {
      case Op::fire: {
        CutValues v = step.cut;
        v.name = from.firstFreeCutName(step.text, {});
        EXPECT_EQ(v.name, firstFree(step.text, plain));
        EXPECT_EQ(firstFreeCutName(step.text, from.videoCuts(), {}), v.name);
        next = from.addVideoCut(cut(v)).setCreatedCut(cutDto(v));
        ASSERT_TRUE(next->createdCut());
        EXPECT_EQ(next->createdCut()->videoCut.name, v.name);
        plain.push_back(v);
        break;
      }
      case Op::remove:
        ASSERT_NE(at, plain.end());
        next = from.removeVideoCut(**from.videoCuts().find(Tsid(step.cut.id)));
        plain.erase(at);
        break;
      case Op::rename: {
        ASSERT_NE(at, plain.end());
        at->name = step.text;
        next = from.updateVideoCut(cutDto(*at));
        break;
      }
    }
    EXPECT_EQ(listed(next->videoCuts()), plainListed(plain));
    EXPECT_EQ(libraryText(next->cutsLibraryManager()), libraryText(CutsLibraryManager(list, tags, freshCuts(plain))));
    models.push_back(*next);
    plains.push_back(plain);
  }
  for (std::size_t i = 0; i < models.size(); ++i) {
    EXPECT_EQ(listed(models[i].videoCuts()), plainListed(plains[i])) << "model " << i;
    for (const auto& v : plains[i]) {
      const auto* found = models[i].videoCuts().find(Tsid(v.id));
      ASSERT_TRUE(found) << "model " << i << ", cut " << v.id;
      EXPECT_EQ((*found)->videoCut.name, v.name) << "model " << i;
    }
    EXPECT_EQ(libraryText(models[i].cutsLibraryManager()), libraryText(CutsLibraryManager(list, tags, freshCuts(plains[i]))))
        << "model " << i;
  }
}

}  // namespace
}  // namespace veltra::match_analysis
