// The text: typed at a click, wrapped at its box's width, edited by a double click, riding above a tracked player;
// words from other devices drawn as plain text.

#include <gtest/gtest.h>

#include "annotate_video_cut/game/annotations/text/text.h"
#include "game_fixture.h"

namespace veltra::match_analysis::game {
namespace {

using testing::GameFixture;
using testing::Surface;

struct TextTest : GameFixture {
  std::shared_ptr<Text> stored(std::int64_t id, const std::string& words, scene::Rect box) {
    auto t = Text::init("text", Tsid(id), 0, 10, 1);
    Json m = t->metadataToJson();
    m["text"] = words;
    m["size"] = Vector2JsonConverter::toJson({box.width, box.height});
    m["position"] = KeyframesMapConverter::toJson({{0.0, box.topLeft()}});
    t->populateMetadataFromJson(m);
    return t;
  }
  static int inkedRows(const Surface& s, int fromY, int toY) {
    int rows = 0;
    for (int y = fromY; y < toY; ++y) {
      bool ink = false;
      for (int x = 0; x < cairo_image_surface_get_width(s.surface()) && !ink; ++x) ink = s.alpha(x, y) > 0;
      rows += ink;
    }
    return rows;
  }
};

TEST_F(TextTest, TypedWordsMakeABoxOfExactlyTheirSizeAtTheClick) {
  auto t = Text::init("t", Tsid(1), 0, 10, game->annotationsRatio());
  game->startAnnotationCreation(t);
  game->stepOnce(0);
  double ms = 0;
  tap({500, 400}, ms);
  ASSERT_TRUE(game->textFieldPlacement());
  game->textChanged("  Goal ");
  Surface frame(8, 8);
  game->render(frame.cr());
  game->textSubmitted("  Goal ");
  ASSERT_EQ(reports.added.size(), 1u);
  EXPECT_FALSE(game->textFieldPlacement());
  EXPECT_EQ(t->text(), "Goal");
  EXPECT_EQ(t->position(), Vec2(500, 400));
  EXPECT_EQ(t->keyframedPosition().getKeyframe(0), Vec2(500, 400));
  EXPECT_EQ(t->size(), scene::measureText(Text::getTextPainter("Goal", TextAlignment::center, 0xFFFFFFFF, 24)));
  EXPECT_GT(t->size().x, 24);
  auto m = t->metadataToJson();
  EXPECT_EQ(m["text_alignment"], "center");
  EXPECT_EQ(m["font_size"], 24.0);
  EXPECT_EQ(m["text_color"], 4294967295u);

  // Blank words finish nothing.
  auto blank = Text::init("b", Tsid(2), 0, 10, 1);
  game->startAnnotationCreation(blank);
  game->stepOnce(0);
  tap({200, 200}, ms);
  game->textChanged("   ");
  game->textSubmitted("   ");
  EXPECT_EQ(reports.added.size(), 1u);
}

TEST_F(TextTest, TypedWordsKeepToOneLineWhenTheSceneIsDrawnScaled) {
  // The box is as wide as the words measured once; the view draws the video scaled, and the words must not wrap
  // there (a scaled font's hinted widths differ from the measured ones).
  struct Case {
    const char* words;
    double scale;
  } cases[] = {{"Press", 0.651}, {"Press", 0.5}, {"Overlap on the left wing", 0.651},
               {"Overlap on the left wing", 0.3333}, {"GOAL", 1.37}, {"Press", 1}};
  for (auto& k : cases) {
    SCOPED_TRACE(std::string(k.words) + " at " + std::to_string(k.scale));
    auto t = Text::init("t", Tsid(1), 0, 10, 1);
    Surface measured(8, 8);
    t->renderTemporary(measured.cr(), k.words, {0, 0});
    double lineHeight = t->size().y;
    ASSERT_GT(lineHeight, 10);
    Surface s(1400, 200);
    cairo_translate(s.cr(), 10, 10);
    cairo_scale(s.cr(), k.scale, k.scale);
    t->render(s.cr());
    // Ink only within the one line's height on screen.
    EXPECT_GT(inkedRows(s, 0, 200), 3);
    EXPECT_EQ(inkedRows(s, 10 + static_cast<int>(std::ceil(lineHeight * k.scale)) + 1, 200), 0);
  }
}

TEST_F(TextTest, NarrowingTheBoxRewrapsTheWordsBelowItAndTheBoxKeepsItsHeight) {
  auto t = stored(1, "one two three four five", {200, 200, 600, 40});
  double oneLine = t->laidOutHeight();
  addAndMount(t);
  t->startEditingMode();
  game->stepOnce(0);
  position = std::chrono::milliseconds(1500);
  double ms = 0;
  drag({800, 220}, {400, 220}, ms);  // the right edge
  EXPECT_EQ(t->size(), Vec2(200, 40));
  EXPECT_GT(t->laidOutHeight(), 2 * oneLine);
  EXPECT_TRUE(t->keyframedPosition().getKeyframe(1.5));
  loop.advance(std::chrono::milliseconds(500));
  ASSERT_FALSE(reports.metadata.empty());
  EXPECT_EQ(reports.metadata.back().second["size"], Vector2JsonConverter::toJson({200, 40}));

  // The words are drawn past the box's bottom, not clipped; the box alone takes taps.
  Surface s(220, 200);
  t->render(s.cr());
  EXPECT_GT(inkedRows(s, 45, 200), 10);
  EXPECT_TRUE(t->containsLocalPoint({199, 39}));
  EXPECT_FALSE(t->containsLocalPoint({100, 41}));

  // Every alignment that can be stored is drawn: left and right put the ink on different sides.
  auto inkSpan = [](TextAlignment a) {
    Surface s(400, 60);
    auto one = Text::init("a", Tsid(9), 0, 1, 1);
    Json m = one->metadataToJson();
    m["text"] = "ab";
    m["size"] = Vector2JsonConverter::toJson({400, 40});
    m["text_alignment"] = std::array{"left", "right", "center", "justify", "start", "end"}[static_cast<int>(a)];
    one->populateMetadataFromJson(m);
    one->render(s.cr());
    int lo = 400, hi = -1;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 400; ++x)
        if (s.alpha(x, y)) lo = std::min(lo, x), hi = std::max(hi, x);
    return std::pair(lo, hi);
  };
  EXPECT_LT(inkSpan(TextAlignment::left).second, 100);
  EXPECT_GT(inkSpan(TextAlignment::right).first, 300);
  EXPECT_GT(inkSpan(TextAlignment::center).first, 150);
  EXPECT_LT(inkSpan(TextAlignment::center).second, 250);
  EXPECT_EQ(inkSpan(TextAlignment::start), inkSpan(TextAlignment::left));
  EXPECT_EQ(inkSpan(TextAlignment::end), inkSpan(TextAlignment::right));
}

TEST_F(TextTest, ADoubleClickOpensTheFieldOverTheWordsEachKeystrokeRedrawsAndTheSubmitStores) {
  auto t = stored(1, "Press", {300, 300, 200, 40});
  addAndMount(t);
  double ms = 0;
  tap({400, 320}, ms);
  ms -= 1000;  // the second click comes quickly
  game->pointerDown({400, 320}, ms += 100);
  game->pointerUp({400, 320}, ms += 30);
  ASSERT_TRUE(t->isEditingText());
  ASSERT_TRUE(game->textFieldSettings());
  EXPECT_EQ(game->textFieldSettings()->text, "Press");
  EXPECT_EQ(game->textFieldSettings()->size, Vec2(200, 40));
  // The field types in the drawn words' font, so its caret stands where the words are.
  EXPECT_EQ(game->textFieldSettings()->fontFamily, t->textPainter().style.family);
  EXPECT_EQ(game->textFieldPlacement()->position, game->videoToView({300, 300}));

  game->textChanged("Press high");
  EXPECT_EQ(t->text(), "Press high");
  EXPECT_TRUE(reports.metadata.empty());
  game->textSubmitted("");
  EXPECT_FALSE(t->isEditingText());
  EXPECT_EQ(t->text(), "");
  EXPECT_FALSE(game->textFieldPlacement());
  loop.advance(std::chrono::milliseconds(500));
  ASSERT_EQ(reports.metadata.size(), 1u);
  EXPECT_EQ(reports.metadata[0].second["text"], "");
}

TEST_F(TextTest, AResizedCanvasOpensTheFieldAgainOverTheWordsWithWhatWasTyped) {
  auto t = stored(1, "Press", {300, 300, 200, 40});
  addAndMount(t);
  game->measureOverlay = [](const std::string&) { return std::optional<Vec2>(Vec2{200, 40}); };
  double ms = 0;
  tap({400, 320}, ms);
  ms -= 1000;
  game->pointerDown({400, 320}, ms += 100);
  game->pointerUp({400, 320}, ms += 30);
  ASSERT_TRUE(t->isEditingText());
  game->textChanged("Press high");
  struct Case {
    Vec2 canvas;
    Vec2 fieldAt;  // the box's top-left in view pixels
    double scale;
  } cases[] = {{{960, 540}, {150, 150}, 0.5}, {{1280, 720}, {200, 200}, 2.0 / 3}, {{1920, 1080}, {300, 300}, 1}};
  for (auto& k : cases) {
    SCOPED_TRACE(k.canvas.x);
    game->setCanvasSize(k.canvas);
    game->stepOnce(0);  // the field is measured after the frame
    ASSERT_TRUE(game->textFieldPlacement());
    EXPECT_NEAR(game->textFieldPlacement()->position.x, k.fieldAt.x, 1e-9);
    EXPECT_NEAR(game->textFieldPlacement()->position.y, k.fieldAt.y, 1e-9);
    ASSERT_TRUE(game->textFieldSettings());
    EXPECT_EQ(game->textFieldSettings()->text, "Press high");
    EXPECT_NEAR(game->textFieldSettings()->scale.x, k.scale, 1e-9);
    EXPECT_NEAR(game->textFieldSettings()->scale.y, k.scale, 1e-9);
    // The edit menu follows the box: 12 view pixels below its bottom edge.
    ASSERT_TRUE(game->menuPlacement());
    EXPECT_NEAR(game->menuPlacement()->position.y, 340 * k.scale + 12, 1e-9);
  }
  game->textSubmitted("Press high");
  EXPECT_EQ(t->text(), "Press high");
  // Once submitted, a resize opens nothing.
  game->setCanvasSize({960, 540});
  game->stepOnce(0);
  EXPECT_FALSE(game->textFieldPlacement());
  EXPECT_FALSE(t->isEditingText());
}

TEST_F(TextTest, ALinkRestsTheBoxOnTheTopOfTheTrackedBoxAndABodyDragIsKeyed) {
  auto t = stored(1, "Nine", {100, 100, 120, 30});
  TrackBoundingBoxKeyframes k;
  k.positions = {{0.0, {500, 400}}, {3.0, {700, 420}}};
  k.sizes = {{0.0, {40, 100}}, {3.0, {60, 100}}};
  t->linkToTrackData(k);
  EXPECT_EQ(t->keyframedPosition().getKeyframe(0.0), Vec2(460, 370));
  EXPECT_EQ(t->keyframedPosition().getKeyframe(3.0), Vec2(670, 390));
  EXPECT_EQ(t->size(), Vec2(120, 30));

  addAndMount(t);
  seek(3);
  position = std::chrono::seconds(3);
  double ms = 0;
  drag({700, 400}, {750, 450}, ms);
  EXPECT_EQ(t->keyframedPosition().getKeyframe(3.0), Vec2(720, 440));
  seek(3);
  EXPECT_EQ(t->position(), Vec2(720, 440));
}

TEST_F(TextTest, WordsFromOtherDevicesAreDrawnLiterallyAndHugeOnesWithinTheCap) {
  // Markup is shown as typed: the tags take room, nothing turns bold.
  auto width = [](const std::string& words) {
    return scene::measureText(Text::getTextPainter(words, TextAlignment::left, 0xFFFFFFFF, 24)).x;
  };
  EXPECT_GT(width("<b>bold</b>"), width("bold") * 1.5);
  EXPECT_GT(width("<span foreground=\"red\">x</span>"), width("x") * 5);

  // A megabyte of words: stored whole, laid out up to the cap, drawn.
  std::string huge;
  while (huge.size() < 1'000'000) huge += "pass \xC3\xA9 ";
  auto t = stored(1, huge, {0, 0, 1900, 1000});
  EXPECT_EQ(t->metadataToJson()["text"].get<std::string>().size(), huge.size());
  auto painter = t->textPainter();
  EXPECT_LE(painter.text.size(), Text::kMaxDrawnBytes);
  EXPECT_GT(painter.text.size(), Text::kMaxDrawnBytes - 4);
  EXPECT_EQ(huge.compare(0, painter.text.size(), painter.text), 0);
  Surface s(200, 100);
  t->render(s.cr());
  EXPECT_GT(inkedRows(s, 0, 100), 10);
}

}  // namespace
}  // namespace veltra::match_analysis::game
