// The box with a label: the older stored forms, the label above the box, hits on the box only, and its controls.

#include <gtest/gtest.h>

#include "annotate_video_cut/game/annotations/bounding_box_with_label/bounding_box_with_label.h"
#include "annotate_video_cut/game/helpers/annotations_configurations.h"
#include "game_fixture.h"

namespace veltra::match_analysis::game {
namespace {

using testing::GameFixture;
using testing::Surface;

struct BoundingBoxTest : GameFixture {
  Json stored() { return BoundingBoxWithId::init("b", Tsid(1), 0, 5, 1)->metadataToJson(); }
};

TEST_F(BoundingBoxTest, OlderStoredFormsReadAsTheirNewerOnes) {
  struct Case {
    const char* what;
    std::function<void(Json&)> form;
    Vec2 position, size;
  } cases[] = {
      {"position list", [](Json& j) { j.erase("positions"); j["position"] = {{"0.0", {10, 20}}}; }, {10, 20}, {100, 60}},
      {"position object",
       [](Json& j) { j.erase("positions"); j["position"] = {{"0.0", {{"x", 7}, {"y", 8}}}, {"1.0", "dropped"}}; },
       {7, 8}, {100, 60}},
      {"both: positions wins", [](Json& j) { j["position"] = {{"0.0", {10, 20}}}; }, {0, 0}, {100, 60}},
      {"size list", [](Json& j) { j["size"] = {120, 80}; }, {0, 0}, {120, 80}},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.what);
    Json m = stored();
    k.form(m);
    auto b = BoundingBoxWithId::init("b", Tsid(2), 0, 5, 1);
    b->populateMetadataFromJson(m);
    EXPECT_EQ(b->position(), k.position);
    EXPECT_EQ(b->size(), k.size);
    EXPECT_TRUE(b->metadataToJson().contains("positions"));
    EXPECT_FALSE(b->metadataToJson().contains("position"));
  }
  for (auto spoil : std::vector<std::function<void(Json&)>>{
           [](Json& j) { j.erase("positions"); j["position"] = {{"0.0", {"a", 2}}}; },
           [](Json& j) { j.erase("positions"); j["position"] = {{"0.0", "x"}}; },  // only dropped entries: none left
           [](Json& j) { j["size"] = {1}; }}) {
    Json m = stored();
    spoil(m);
    auto b = BoundingBoxWithId::init("b", Tsid(3), 0, 5, 1);
    EXPECT_THROW(b->populateMetadataFromJson(m), AnnotationMetadataError);
  }
}

TEST_F(BoundingBoxTest, TheLabelSitsCentredAboveTheBoxOnOneLineAndOnlyTheBoxIsHit) {
  auto b = BoundingBoxWithId::init("b", Tsid(1), 0, 10, 1);
  Json m = b->metadataToJson();
  m["positions"] = KeyframesMapConverter::toJson({{0.0, {300, 300}}});
  m["label_text"] = "Goalkeeper number one";
  m["fill_color"] = 0xFF0000FFu;
  b->populateMetadataFromJson(m);
  Vec2 label = scene::measureText(b->labelPainter());
  EXPECT_GT(label.x, 100);  // wider than the box, still one line
  EXPECT_LT(label.y, 40);
  // A stored label with line breaks (another device's text) still draws its first line only, without an ellipsis.
  for (const char* broken : {"Goalkeeper number one\nreserve", "Goalkeeper number one\r\nreserve",
                             "Goalkeeper number one\u2029reserve"}) {
    SCOPED_TRACE(broken);
    Json withBreak = m;
    withBreak["label_text"] = broken;
    auto other = BoundingBoxWithId::init("b", Tsid(2), 0, 10, 1);
    other->populateMetadataFromJson(withBreak);
    EXPECT_EQ(other->labelText(), broken) << "the stored text is kept";
    EXPECT_EQ(scene::measureText(other->labelPainter()), label);
  }
  Surface s(400, 200);
  cairo_translate(s.cr(), 150, 100);
  b->render(s.cr());
  EXPECT_EQ(s.pixel(150 + 50, 100 + 30), 0xFF0000FFu);
  int left = 400, right = -1;
  for (int y = 0; y < 100 - 8; ++y)
    for (int x = 0; x < 400; ++x)
      if (s.alpha(x, y)) left = std::min(left, x), right = std::max(right, x);
  EXPECT_LT(left, 150);        // overhangs the box on both sides
  EXPECT_GT(right, 250);
  EXPECT_NEAR((left + right) / 2.0, 200, 3);  // centred on it

  // Stripes draw no fill; the border and the label stay.
  b->style().fillType = FillType::diagonalStripes;
  s.clear();
  b->render(s.cr());
  EXPECT_EQ(s.alpha(150 + 50, 100 + 30), 0u);
  EXPECT_GT(s.alpha(150, 100 + 30), 0u);

  addAndMount(b);
  double ms = 0;
  tap({350, 300 - 8 - label.y / 2}, ms);  // on the label
  EXPECT_FALSE(b->inEditMode());
  tap({350, 330}, ms);
  EXPECT_TRUE(b->inEditMode());
}

TEST_F(BoundingBoxTest, AResizeIsKeptBySeeksAndTheAlignmentControlStaysCentred) {
  auto b = BoundingBoxWithId::init("b", Tsid(1), 0, 10, 1);
  Json m = b->metadataToJson();
  m["positions"] = KeyframesMapConverter::toJson({{0.0, {300, 300}}});
  b->populateMetadataFromJson(m);
  addAndMount(b);
  b->startEditingMode();
  game->stepOnce(0);
  position = std::chrono::seconds(2);
  double ms = 0;
  drag({400, 360}, {450, 400}, ms);  // the bottom-right grip
  EXPECT_EQ(b->size(), Vec2(150, 100));
  seek(2);
  EXPECT_EQ(b->size(), Vec2(150, 100));
  seek(0);
  EXPECT_EQ(b->size(), Vec2(150, 100));
  loop.advance(std::chrono::milliseconds(500));
  ASSERT_FALSE(reports.metadata.empty());
  EXPECT_EQ(reports.metadata.back().second["size"], Vector2JsonConverter::toJson({150, 100}));

  auto texts = lookupMatchAnalysisLocalizations(core::Locale("pt"));
  auto controls = b->kindConfigurations()[0]->concreteConfigurations(*texts);
  ASSERT_EQ(controls.size(), 13u);
  EXPECT_EQ(controls[0]->className, "TextValueConfiguration");
  EXPECT_EQ(controls[0]->label, "Identificador");
  auto& align = static_cast<OptionsConfiguration&>(*controls[2]);
  align.setValue(0);
  EXPECT_EQ(align.getValue(), 1);
  static_cast<TextEntryConfiguration&>(*controls[0]).setValue("GK");
  EXPECT_EQ(b->labelText(), "GK");
  EXPECT_EQ(controls[12]->className, "BorderColorOpacity");
}

}  // namespace
}  // namespace veltra::match_analysis::game
