// Triangles and circles stored in a real encrypted file and read back keep their compact text and digest.

#include <gtest/gtest.h>

#include "annotate_video_cut/game/annotations/circle/circle.h"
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

TEST_F(ShapeRows, ATriangleAndACircleReadBackFromTheFileEncodeToTheSameTextAndDigest) {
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

  for (std::shared_ptr<GameAnnotation> drawn :
       {std::shared_ptr<GameAnnotation>(triangle), std::shared_ptr<GameAnnotation>(circle)}) {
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
    EXPECT_TRUE(stored["fill_color"].is_number_integer());
    EXPECT_TRUE(stored["border_width"].is_number_float());
  }
}

}  // namespace
}  // namespace veltra::match_analysis::game
