// Annotations drawn in the scene, stored in a real encrypted file and read back: the metadata's compact text and
// digest do not change, so a row read and written again is no change for the other devices.

#include <gtest/gtest.h>

#include "annotate_video_cut/game/annotations/arrow/arrow.h"
#include "annotate_video_cut/game/annotations/quadrilateral/quadrilateral.h"
#include "veltra/match_analysis/testing/match_analysis_test_window.h"
#include "veltra/persistence/database/converters/digested_jsonb.h"

namespace veltra::match_analysis::game {
namespace {

using namespace std::chrono_literals;
namespace p = persistence;

class StoredRows : public match_analysis::testing::MatchAnalysisTestWindow {
 protected:
  StoredRows() {
    auto project = newProject();
    auto file = newVideo(project.id, importedAsset());
    cut = newCut(project.id, file.id, 0s, 20s).id;
  }
  Tsid cut;
};

TEST_F(StoredRows, DecodingAStoredRowAndEncodingItAgainKeepsItsTextAndDigest) {
  auto arrow = Arrow::init("arrow", idSource.next(), 1.5, 4, 1);
  arrow->keyframedProperties()[0]->addOrUpdateKeyframe({640.25, 360}, 1.5);
  arrow->keyframedProperties()[0]->addOrUpdateKeyframe({700, 380.5}, 2.0);
  arrow->setP2({120, -40});
  arrow->setHeight(0.4);
  arrow->setFillColor(0x80FF8800);
  arrow->updateAssociatedTrackIds({"12"});
  auto quad = Quadrilateral::init("quad", idSource.next(), 0, 3, 1);
  Json qm = quad->metadataToJson();
  qm["p4"] = Vector2JsonConverter::toJson({30, 40});
  qm["position"] = KeyframesMapConverter::toJson({{0.0, {10, 10}}});
  quad->populateMetadataFromJson(qm);
  quad->setOccludedByMask(false);

  for (std::shared_ptr<GameAnnotation> drawn : {std::shared_ptr<GameAnnotation>(arrow), std::shared_ptr<GameAnnotation>(quad)}) {
    auto written = run([&] { return ma->addAnnotation(drawn->toAnnotation(cut, 1)); });
    auto rows = run([&] { return ma->getVideoCutAnnotations(cut); });
    auto it = std::find_if(rows.begin(), rows.end(), [&](auto& r) { return r.id == drawn->id(); });
    ASSERT_NE(it, rows.end());
    const Json& stored = it->metadata.value;
    auto again = GameAnnotation::fromAnnotation(*it, 1)->metadataToJsonMap();
    EXPECT_EQ(p::compactJsonText(p::JsonKeyAlphabeticalSorter::sort(again)), p::compactJsonText(stored));
    EXPECT_EQ(p::DigestedValue::fromValue(again).digest, p::DigestedValue::fromValue(stored).digest);
    EXPECT_EQ(p::DigestedValue::fromValue(again).digest,
              p::DigestedValue::fromValue(drawn->metadataToJsonMap()).digest);
    // Integers stay integers and reals reals.
    EXPECT_TRUE(stored["fill_color"].is_number_integer());
    EXPECT_TRUE(stored["p2"]["x"].is_number_float());
    EXPECT_EQ(it->startDuration, drawn->toAnnotation(cut, 1).startDuration);
  }
}

}  // namespace
}  // namespace veltra::match_analysis::game
