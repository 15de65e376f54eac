#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotate_video_cut/utils/track_keyframes.h"

namespace veltra::match_analysis::annotate {
namespace {

using namespace std::chrono_literals;

struct Box {
  double x, y, width, height;
};
struct Tracked {
  std::int64_t id;
  Box boundingBox;
};
using Frame = std::vector<Tracked>;

std::vector<double> times(const std::vector<TrackKeyframe>& keyframes) {
  std::vector<double> out;
  for (const auto& k : keyframes) out.push_back(k.moment);
  return out;
}

TEST(TrackKeyframesTest, FramesBecomeKeyframesAtTheExactFrameRateWithinTheCut) {
  std::vector<Frame> frames{{{7, {0.1, 0.2, 0.3, 0.4}}}, {}, {{3, {0.5, 0.5, 0.1, 0.1}}, {7, {0.2, 0.2, 0.3, 0.4}}}};
  double ntsc = 30000.0 / 1001.0;
  auto tracks = TrackConverter::toKeyframes(ntsc, frames, 10.0, 20.0);
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[0].first, "7");  // in the order the tracks first appear
  EXPECT_EQ(tracks[1].first, "3");
  ASSERT_EQ(tracks[0].second.size(), 2u);
  EXPECT_DOUBLE_EQ(tracks[0].second[1].moment, 10.0 + 2 * 1001.0 / 30000.0);
  EXPECT_DOUBLE_EQ(tracks[0].second[1].left, 0.2);
  EXPECT_DOUBLE_EQ(tracks[0].second[0].height, 0.4);

  // Far into a cut the exact rate matters: frame 9000 is 300.3 s in, not 300 s.
  std::vector<Frame> many(9001);
  many[9000] = {{1, {0, 0, 1, 1}}};
  auto late = TrackConverter::toKeyframes(ntsc, many, 0.0, 400.0);
  ASSERT_EQ(late.size(), 1u);
  EXPECT_NEAR(late[0].second[0].moment, 300.3, 1e-9);

  // Frames beyond the cut, no frames and a rate below 1 give nothing.
  auto shortCut = TrackConverter::toKeyframes(25.0, std::vector<Frame>(3, Frame{{1, {0, 0, 1, 1}}}), 0.0, 0.05);
  EXPECT_EQ(times(shortCut[0].second), (std::vector<double>{0.0, 0.04}));
  EXPECT_TRUE(TrackConverter::toKeyframes(25.0, std::vector<Frame>{}, 0.0, 1.0).empty());
  EXPECT_TRUE(TrackConverter::toKeyframes(0.5, frames, 0.0, 1.0).empty());
}

TEST(TrackKeyframesTest, PausesShiftLaterKeyframesAndHoldTheBoxForTheirLength) {
  EXPECT_EQ(PauseAwareTrackKeyframes::videoTimePauses({{5s, 7s}, {2s, 3s}, {6s, 8s}}),
            (std::vector<VideoTimePause>{{2, 1}, {4, 3}}));

  std::vector<TrackKeyframe> track{{4, 0.4, 0, 0.1, 0.1}, {0, 0, 0, 0.1, 0.1}};
  struct Case {
    const char* name;
    std::vector<VideoTimePause> pauses;
    std::vector<double> times, lefts;
  };
  for (const auto& c : std::vector<Case>{
           {"none", {}, {0, 4}, {0, 0.4}},
           {"inside the span", {{2, 1}}, {0, 2, 3, 5}, {0, 0.2, 0.2, 0.4}},
           {"at the first keyframe", {{0, 2}}, {0, 2, 6}, {0, 0, 0.4}},
           {"after the span", {{10, 1}}, {0, 4}, {0, 0.4}},
           {"two pauses", {{1, 1}, {3, 2}}, {0, 1, 2, 4, 6, 7}, {0, 0.1, 0.1, 0.3, 0.3, 0.4}},
       }) {
    auto result = PauseAwareTrackKeyframes::applyToTrack(track, c.pauses);
    EXPECT_EQ(times(result), c.times) << c.name;
    std::vector<double> lefts;
    for (const auto& k : result) lefts.push_back(k.left);
    ASSERT_EQ(lefts.size(), c.lefts.size()) << c.name;
    for (std::size_t i = 0; i < lefts.size(); ++i) EXPECT_NEAR(lefts[i], c.lefts[i], 1e-12) << c.name << " " << i;
  }
  EXPECT_TRUE(PauseAwareTrackKeyframes::applyToTrack({}, {{1, 1}}).empty());
  auto all = PauseAwareTrackKeyframes::applyToTracks({{"9", track}, {"2", {}}}, {{2, 1}});
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].first, "9");
  EXPECT_EQ(all[0].second.size(), 4u);
  EXPECT_EQ(all[1].first, "2");
}

// The conversion of one tracking result runs once: the same frame list and cut times give the same keyframes
// back; a new list or other cut times convert again.
TEST(TrackKeyframesTest, AProviderConvertsOneFrameListOncePerCut) {
  auto frames = std::make_shared<const std::vector<Frame>>(std::vector<Frame>{{{7, {0.1, 0.2, 0.3, 0.4}}}});
  TrackKeyframesProvider<Frame> provider;
  EXPECT_FALSE(provider.forCut(nullptr, 10s, 20s, 25));
  auto first = provider.forCut(frames, 10s, 20s, 25);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 1u);
  EXPECT_DOUBLE_EQ(first->at(0).second.at(0).moment, 10.0);
  EXPECT_EQ(provider.forCut(frames, 10s, 20s, 25).get(), first.get()) << "converted once";
  auto moved = provider.forCut(frames, 11s, 20s, 25);
  EXPECT_NE(moved.get(), first.get());
  EXPECT_DOUBLE_EQ(moved->at(0).second.at(0).moment, 11.0);
  auto copy = std::make_shared<const std::vector<Frame>>(*frames);
  EXPECT_NE(provider.forCut(copy, 11s, 20s, 25).get(), moved.get()) << "another tracking result";
}

// The overlay's store and a linked annotation's pixel keyframes, both from keyframes in video time.
TEST(TrackKeyframesTest, TheStoreAndThePixelKeyframesComeFromTheSameKeyframes) {
  std::vector<TrackKeyframe> track{{0, 0, 0, 0.1, 0.2}, {4, 0.4, 0.5, 0.1, 0.2}};
  auto store = game::TrackDataStore::fromKeyframes({{"9", track}}, {1000, 500}, {{2, 1}});
  ASSERT_EQ(store.trackCount(), 1u);
  EXPECT_EQ(store.tracks[0].second, PauseAwareTrackKeyframes::applyToTrack(track, {{2, 1}}));
  EXPECT_EQ(store.videoSize, (game::Vec2{1000, 500}));

  track.push_back({4, 0.5, 0.5, 0.2, 0.2});  // a later keyframe at an equal time replaces the earlier one
  auto pixels = TrackConverter::toBoundingBoxKeyframes({1000, 500}, track);
  EXPECT_EQ(pixels.positions, (game::Keyframes{{0.0, {0, 0}}, {4.0, {500, 250}}}));
  EXPECT_EQ(pixels.sizes, (game::Keyframes{{0.0, {100, 100}}, {4.0, {200, 100}}}));
  EXPECT_EQ(track[1].copyWith(7), (TrackKeyframe{7, 0.4, 0.5, 0.1, 0.2}));
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
