// Shapes stored in a real encrypted file and read back keep their compact text and digest.

#include <gtest/gtest.h>

#include "annotate_video_cut/game/annotations/circle/circle.h"
#include "annotate_video_cut/game/annotations/connector/connector.h"
#include "annotate_video_cut/game/annotations/light_beam/light_beam.h"
#include "annotate_video_cut/game/annotations/ring/ring.h"
#include "annotate_video_cut/game/annotations/text/text.h"
#include "annotate_video_cut/game/annotations/triangle/triangle.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"
#include "veltra/persistence/database/converters/digested_jsonb.h"

namespace veltra::match_analysis::game {
namespace {

using namespace std::chrono_literals;
namespace p = persistence;

class ShapeRows : public match_analysis::testing::MatchAnalysisTestWindow {
 protected:
  ShapeRows() {
    auto project = newProject();
    auto file = newVideo(project.id, importedAsset());
    cut = newCut(project.id, file.id, 0s, 20s).id;
  }
  Tsid cut;
};

TEST_F(ShapeRows, ShapesReadBackFromTheFileEncodeToTheSameTextAndDigest) {
  auto triangle = Triangle::init("triangle", idSource.next(), 1.25, 4, 0.5);
  triangle->renderPosition({640.5, 360});
  triangle->style().fillType = FillType::diagonalStripes;
  triangle->setBorderType(LineFillType::dashed);
  auto circle = Circle::init("circle", idSource.next(), 0, 3, 1);
  Json cm = circle->metadataToJson();
  cm["size"] = Vector2JsonConverter::toJson({200, 100.25});
  cm["position"] = KeyframesMapConverter::toJson({{0.0, {10, 10}}, {1.5, {30.5, 12}}});
  circle->populateMetadataFromJson(cm);
  circle->setOccludedByMask(false);

  auto ring = Ring::init("ring", idSource.next(), 0, 2, 0.75);
  ring->renderPosition({101.25, 50});
  ring->setBorderColor(0x80FFEE00);
  auto beam = LightBeam::init("beam", idSource.next(), 0.5, 2, 1);
  beam->renderPosition({1000, 700.5});
  auto text = Text::init("text", idSource.next(), 0, 4, 1);
  Json tm = text->metadataToJson();
  tm["text"] = "Pressão alta \"<b>\"";
  tm["size"] = Vector2JsonConverter::toJson({180.5, 40});
  tm["text_alignment"] = "justify";
  text->populateMetadataFromJson(tm);

  // A chain of three rings, one keyed twice and one following a tracked player, with dashed lines.
  auto chain = Connector::init("chain", idSource.next(), 0, 6, 0.75);
  Json km = chain->metadataToJson();
  km["reference_points"] = Json::array({
      {{"position", KeyframesMapConverter::toJson({{0.0, {100, 200}}, {2.5, {140.25, 210}}})},
       {"size", Vector2JsonConverter::toJson({85.5, 25.5})}},
      {{"position", KeyframesMapConverter::toJson({{0.0, {700, 400}}})},
       {"size", Vector2JsonConverter::toJson({85.5, 25.5})},
       {"associated_track_id", "7"}},
      {{"position", KeyframesMapConverter::toJson({{0.0, {1200, 300}}})},
       {"size", Vector2JsonConverter::toJson({120, 40})}},
  });
  km["position"] = Vector2JsonConverter::toJson({0, 0});
  km["line_fill_type"] = "dashed";
  km["line_width"] = 4.5;
  chain->populateMetadataFromJson(km);
  chain->updateAssociatedTrackIds({"7"});

  for (std::shared_ptr<GameAnnotation> drawn :
       {std::shared_ptr<GameAnnotation>(triangle), std::shared_ptr<GameAnnotation>(circle),
        std::shared_ptr<GameAnnotation>(ring), std::shared_ptr<GameAnnotation>(beam),
        std::shared_ptr<GameAnnotation>(text), std::shared_ptr<GameAnnotation>(chain)}) {
    SCOPED_TRACE(drawn->name());
    (void)run([&] { return ma->addAnnotation(drawn->toAnnotation(cut, 1)); });
    auto rows = run([&] { return ma->getVideoCutAnnotations(cut); });
    auto it = std::find_if(rows.begin(), rows.end(), [&](auto& r) { return r.id == drawn->id(); });
    ASSERT_NE(it, rows.end());
    const Json& stored = it->metadata.value;
    auto back = GameAnnotation::fromAnnotation(*it, 1);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->type(), drawn->type());
    auto again = back->metadataToJsonMap();
    EXPECT_EQ(p::compactJsonText(p::JsonKeyAlphabeticalSorter::sort(again)), p::compactJsonText(stored));
    EXPECT_EQ(p::DigestedValue::fromValue(again).digest, p::DigestedValue::fromValue(stored).digest);
    EXPECT_EQ(p::DigestedValue::fromValue(again).digest,
              p::DigestedValue::fromValue(drawn->metadataToJsonMap()).digest);
    for (const char* colour : {"fill_color", "border_color", "base_border_color", "text_color", "line_fill_color",
                               "ring_fill_color", "ring_border_color"}) {
      if (stored.contains(colour)) {
        EXPECT_TRUE(stored[colour].is_number_integer()) << colour;
      }
    }
    for (const char* real : {"border_width", "font_size", "line_width"}) {
      if (stored.contains(real)) {
        EXPECT_TRUE(stored[real].is_number_float()) << real;
      }
    }
    if (auto* c = dynamic_cast<Connector*>(back.get())) {
      ASSERT_EQ(c->connectorRingReferencePoints().size(), 3u);
      EXPECT_EQ(c->connectorRingReferencePoints()[0].keyframes.size(), 2u);
      EXPECT_EQ(c->connectorRingReferencePoints()[1].associatedTrackId, std::optional<std::string>("7"));
      EXPECT_FALSE(c->connectorRingReferencePoints()[2].associatedTrackId);
      EXPECT_EQ(c->lineFillType(), LineFillType::dashed);
      EXPECT_EQ(stored["reference_points"][2]["size"], Vector2JsonConverter::toJson({120, 40}));
    }
  }
}

}  // namespace
}  // namespace veltra::match_analysis::game
