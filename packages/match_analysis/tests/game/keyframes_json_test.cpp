#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "annotate_video_cut/game/helpers/json_converters.h"
#include "annotate_video_cut/game/helpers/keyframed_properties.h"

namespace veltra::match_analysis::game {
namespace {

TEST(MomentKeyTest, MomentsAreWrittenShortestWithAFractionAndReadBackExactly) {
  struct Case {
    double moment;
    const char* text;
  };
  for (auto c : {Case{2, "2.0"}, Case{2.5, "2.5"}, Case{0, "0.0"}, Case{0.1, "0.1"}, Case{1.234, "1.234"},
                 Case{60, "60.0"}, Case{1e21, "1e+21"}}) {
    EXPECT_EQ(momentKey(c.moment), c.text);
    EXPECT_EQ(parseMomentKey(momentKey(c.moment)), c.moment);
  }
  // Any real text is read; anything else is refused.
  EXPECT_EQ(parseMomentKey("2"), 2.0);
  EXPECT_EQ(parseMomentKey("3.25e0"), 3.25);
  for (const char* bad : {"abc", "NaN", "nan", "inf", "1e999", "", "2.0x", " 2"}) {
    EXPECT_FALSE(parseMomentKey(bad)) << bad;
  }
}

TEST(ConvertersTest, VectorsColoursAndKeyframeMapsAreStrict) {
  EXPECT_EQ(Vector2JsonConverter::toJson({10, 0}).dump(), R"({"x":10.0,"y":0.0})");
  EXPECT_EQ(Vector2JsonConverter::fromJson(Json::parse(R"({"x":3,"y":-1.5})"), "C", "k"), Vec2(3, -1.5));
  EXPECT_EQ(ColorJsonConverter::toJson(0x3EFF0000).dump(), "1056899072");
  EXPECT_EQ(ColorJsonConverter::fromJson(Json::parse("4294901760.7"), "C", "k"), 0xFFFF0000u);

  struct Bad {
    const char* json;
    const char* what;
  };
  for (auto b : {Bad{R"({"x":1})", "has no numeric \"y\""}, Bad{R"({"x":"1","y":2})", "has no numeric \"x\""},
                 Bad{R"([1,2])", "is not a vector"}, Bad{R"(null)", "is not a vector"}}) {
    try {
      Vector2JsonConverter::fromJson(Json::parse(b.json), "ArrowMetadata", "p1");
      ADD_FAILURE() << b.json;
    } catch (const AnnotationMetadataError& e) {
      EXPECT_EQ(e.className(), "ArrowMetadata");
      EXPECT_EQ(e.key(), "p1");
      EXPECT_NE(std::string(e.what()).find(b.what), std::string::npos) << e.what();
    }
  }
  for (const char* bad : {R"({})", R"({"abc":{"x":0,"y":0}})", R"({"NaN":{"x":0,"y":0}})",
                          R"({"1e999":{"x":0,"y":0}})", R"({"1.0":{"x":0}})", R"([])"}) {
    EXPECT_THROW(KeyframesMapConverter::fromJson(Json::parse(bad), "C", "position"), AnnotationMetadataError) << bad;
  }
  auto map = KeyframesMapConverter::fromJson(Json::parse(R"({"3.0":{"x":10,"y":0},"1":{"x":0,"y":0}})"), "C", "k");
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.begin()->first, 1.0);
  EXPECT_EQ(KeyframesMapConverter::toJson(map).dump(), R"({"1.0":{"x":0.0,"y":0.0},"3.0":{"x":10.0,"y":0.0}})");
}

TEST(MetadataReaderTest, MissingNullAndMistypedValuesFailNamingClassAndKey) {
  auto j = Json::parse(R"({"n":1,"s":"x","b":true,"z":null,"e":"dashed"})");
  MetadataReader r(j, "K");
  EXPECT_EQ(r.number("n"), 1);
  EXPECT_EQ(r.numberOr("missing", 0.5), 0.5);
  EXPECT_EQ(r.numberOr("z", 0.5), 0.5);
  EXPECT_FALSE(r.nullableNumber("z"));
  EXPECT_EQ(r.enumIndex("e", {"filled", "dashed"}), 1u);
  struct Case {
    std::function<void()> read;
    const char* key;
  };
  for (auto& c : std::vector<Case>{{[&] { r.number("s"); }, "s"},
                                   {[&] { r.number("missing"); }, "missing"},
                                   {[&] { r.text("n"); }, "n"},
                                   {[&] { r.boolean("z"); }, "z"},
                                   {[&] { r.numberOr("s", 0); }, "s"},
                                   {[&] { r.enumIndex("s", {"filled", "dashed"}); }, "s"},
                                   {[&] { r.colour("b"); }, "b"}}) {
    try {
      c.read();
      ADD_FAILURE() << c.key;
    } catch (const AnnotationMetadataError& e) {
      EXPECT_EQ(e.key(), c.key);
      EXPECT_EQ(e.className(), "K");
    }
  }
  EXPECT_THROW(MetadataReader(Json::parse("[1]"), "K"), AnnotationMetadataError);
}

TEST(KeyframedPropertyTest, TheEarliestKeyframeIsTheInitialStateAndMomentsRemap) {
  Vec2 seen;
  AnnotationKeyframedProperty p(AnnotationKeyframedProperty::Kind::position, {1, 1}, [&](Vec2 v) { seen = v; }, 2.0);
  p.addOrUpdateKeyframe({5, 5}, 2.0);  // the same moment: replaces value and initial state
  EXPECT_EQ(p.keyframes().size(), 1u);
  EXPECT_EQ(p.initialValue(), Vec2(5, 5));
  p.addOrUpdateKeyframe({0, 0}, 1.0);  // earlier: the new initial state, the old one stays later
  EXPECT_EQ(p.initialMoment(), 1.0);
  EXPECT_EQ(p.getKeyframe(2.0), Vec2(5, 5));
  p.restoreInitialState();
  EXPECT_EQ(seen, Vec2(0, 0));

  p.remapMoments([](double t) { return t + 2; });
  EXPECT_EQ(p.sortedMoments(), (std::vector<double>{3.0, 4.0}));
  p.remapMoments([](double) { return 7.0; });  // both land on one moment: the later value wins
  ASSERT_EQ(p.keyframes().size(), 1u);
  EXPECT_EQ(p.initialValue(), Vec2(5, 5));

  EXPECT_TRUE(p.buildEffects().empty());  // a single keyframe animates nothing
  EXPECT_THROW(AnnotationKeyframedProperty::fromKeyframes(AnnotationKeyframedProperty::Kind::position, {}, nullptr),
               std::invalid_argument);
}

// A seek keeps an annotation's effects while no version was issued since its keyframes were last found the same:
// every change, and every property made from another, must issue one and leave both with versions of their own.
TEST(KeyframedPropertyTest, EveryChangeCopyAndMoveIssuesAVersionOfItsOwn) {
  using P = AnnotationKeyframedProperty;
  auto made = [] { return P(P::Kind::position, {1, 1}, [](Vec2) {}, 0.5); };
  struct Case {
    const char* what;
    std::function<void(P& a, P& b)> change;
  };
  const std::vector<Case> cases{
      {"a keyframe added", [](P& a, P&) { a.addOrUpdateKeyframe({2, 2}, 1.0); }},
      {"a keyframe replaced", [](P& a, P&) { a.addOrUpdateKeyframe({3, 3}, 0.5); }},
      {"moments remapped", [](P& a, P&) { a.remapMoments([](double t) { return t; }); }},
      {"reset", [](P& a, P&) { a.resetTo(0.5); }},
      {"copied from another", [](P& a, P& b) { a = b; }},
      {"moved from another", [](P& a, P& b) { a = std::move(b); }},
      {"made anew", [&](P& a, P&) { a = made(); }},
  };
  for (const auto& c : cases) {
    P a = made(), b = made();
    std::uint64_t before = P::versionsIssued(), mine = a.version();
    c.change(a, b);
    EXPECT_GT(P::versionsIssued(), before) << c.what;
    EXPECT_NE(a.version(), mine) << c.what;
    EXPECT_NE(a.version(), b.version()) << c.what;
  }
  for (bool move : {false, true}) {
    P a = made();
    std::uint64_t before = P::versionsIssued(), original = a.version();
    P taken = move ? P(std::move(a)) : P(a);
    EXPECT_GT(P::versionsIssued(), before) << move;
    EXPECT_NE(taken.version(), original) << move;
    EXPECT_NE(taken.version(), a.version()) << move;
  }
}

TEST(DurationTest, DurationsBecomeWholeMillisecondsAndSecondsRoundToTheNearest) {
  EXPECT_EQ(toSeconds(std::chrono::microseconds(1234999)), 1.234);
  EXPECT_EQ(toDuration(1.2346), std::chrono::milliseconds(1235));
  EXPECT_EQ(toDuration(2.0), std::chrono::milliseconds(2000));
  EXPECT_EQ(toDuration(-0.0005), std::chrono::milliseconds(-1));  // halves away from zero
}

}  // namespace
}  // namespace veltra::match_analysis::game
