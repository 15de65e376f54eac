// Every drawn kind of the kinds table: a new one's stored text reads back to the same text, and every key it needs
// fails the reading, naming the kind's metadata class and the key, when it is missing or of the wrong type.

#include <gtest/gtest.h>

#include <set>

#include "annotate_video_cut/game/annotations/common/game_annotation.h"
#include "annotate_video_cut/game/helpers/annotation_creation_handler.h"

namespace veltra::match_analysis::game {
namespace {

persistence::Annotation rowOf(std::int64_t id, AnnotationType type, const Json& metadata) {
  persistence::Annotation r;
  r.id = Tsid(id);
  r.name = "row";
  r.startDuration = std::chrono::milliseconds(250);
  r.endDuration = std::chrono::seconds(5);
  r.type = type;
  r.metadata = persistence::JsonObject(metadata);
  return r;
}

TEST(KindsCodec, EveryDrawnKindRoundTripsAndFailsStrictlyOnEachRequiredKey) {
  struct Kind {
    AnnotationType type;
    const char* className;
    std::set<std::string> optionalKeys;
    const char* textAtRatioOne;  // a new one at ratio 1, clicked at (400, 300) when placed by a click
  } kinds[] = {
      {AnnotationType::arrow, "ArrowMetadata", {"height", "curvature", "line_width", "head_width", "head_length"},
       nullptr},
      {AnnotationType::quadrilateral, "QuadrilateralMetadata", {}, nullptr},
      {AnnotationType::triangle, "TriangleMetadata", {}, nullptr},
      {AnnotationType::circle, "CircleMetadata", {}, nullptr},
      {AnnotationType::ring, "RingMetadata", {},
       R"({"position":{"0.25":{"x":343.0,"y":283.0}},"fill_color":4284874752,"border_color":4294967295,)"
       R"("size":{"x":114.0,"y":34.0},"associatedTrackIds":[]})"},
      {AnnotationType::lightBeam, "LightBeamMetadata", {},
       R"({"position":{"0.25":{"x":343.0,"y":58.0}},"fill_color":4294967295,"base_border_color":4294967295,)"
       R"("size":{"x":114.0,"y":255.0},"associatedTrackIds":[]})"},
      {AnnotationType::id, "IDMetadata", {},
       R"({"player_number":15,"player_name":"Player","position":{"0.25":{"x":400.0,"y":300.0}},)"
       R"("fill_color":4280163870,"size":{"x":50.0,"y":100.0},"drawing_position":"top","associatedTrackIds":[]})"},
      {AnnotationType::freeHand, "FreeHandMetadata", {},
       R"({"reference_points":[],"position":{"0.25":{"x":0.0,"y":0.0}},"border_width":10.0,"border_type":"solid",)"
       R"("fill_color":1090453504,"border_color":4294901760,"close_path":false,"associatedTrackIds":[]})"},
      {AnnotationType::polygon, "PolygonMetadata", {},
       R"({"vertices":[],"position":{"0.25":{"x":0.0,"y":0.0}},"border_width":2.0,"border_type":"solid",)"
       R"("fill_color":1056899072,"border_color":4294901760,"fill_type":"filled","stripes_width":50.0,)"
       R"("associatedTrackIds":[]})"},
      {AnnotationType::boundingBoxWithId, "BoundingBoxWithIdMetadata", {},
       R"({"positions":{"0.25":{"x":0.0,"y":0.0}},"size":{"x":100.0,"y":60.0},"border_width":2.0,)"
       R"("border_type":"solid","fill_color":1056899072,"border_color":4294901760,"fill_type":"filled",)"
       R"("stripes_width":50.0,"label_text":"ID","font_size":24.0,"text_color":4294967295,"associatedTrackIds":[]})"},
      {AnnotationType::fieldOfView, "FieldOfViewMetadata", {"angle_a"},  // without it the older form is read
       R"({"position":{"0.25":{"x":0.0,"y":0.0}},"angle_a":-0.5235987755982988,"length_a":220.0,)"
       R"("angle_b":0.5235987755982988,"length_b":220.0,"border_color":4294901760,"border_width":2.0,)"
       R"("border_type":"solid","fill_color":1056899072,"wave_color":4294967295,"wave_enabled":true,)"
       R"("associatedTrackIds":[]})"},
      // Without its rings or its position a connector keeps what it has, so those two keys are not required.
      {AnnotationType::connector, "ConnectorMetadata", {"reference_points", "position"},
       R"({"reference_points":[],"position":{"x":0.0,"y":0.0},"line_fill_color":3019833344,)"
       R"("ring_fill_color":4284874752,"ring_border_color":4294967295,"line_width":6.0,"line_fill_type":"solid",)"
       R"("associatedTrackIds":[]})"},
      {AnnotationType::text, "TextMetadata", {},
       R"({"text":"","size":{"x":0.0,"y":0.0},"position":{"0.25":{"x":0.0,"y":0.0}},"text_alignment":"center",)"
       R"("font_size":24.0,"text_color":4294967295,"associatedTrackIds":[]})"},
  };
  // The table above names every kind that can be drawn, so a new kind cannot skip it.
  std::set<AnnotationType> covered;
  for (auto& k : kinds) covered.insert(k.type);
  for (int t = 0; t <= static_cast<int>(AnnotationType::fieldOfView); ++t) {
    auto type = static_cast<AnnotationType>(t);
    auto* kind = annotationKind(type);
    if (kind && kind->init) {
      EXPECT_TRUE(covered.count(type)) << "kind " << t << " is drawn but not in the table";
    }
  }

  std::int64_t id = 1;
  for (auto& k : kinds) {
    SCOPED_TRACE(k.className);
    for (double ratio : {1.0, 0.5}) {
      auto made = GameAnnotation::initFromType(Tsid(id++), k.type, std::chrono::milliseconds(250),
                                               std::chrono::seconds(5), "new", ratio);
      if (auto* click = dynamic_cast<SingleClickCreationAnnotation*>(made.get())) click->renderPosition({400, 300});
      Json stored = made->metadataToJsonMap();
      if (ratio == 1 && k.textAtRatioOne) {
        EXPECT_EQ(stored.dump(), k.textAtRatioOne);
      }
      auto back = GameAnnotation::fromAnnotation(rowOf(id++, k.type, stored), ratio);
      ASSERT_TRUE(back);
      EXPECT_EQ(back->type(), k.type);
      EXPECT_EQ(back->metadataToJsonMap().dump(), stored.dump());
    }

    auto made = GameAnnotation::initFromType(Tsid(id++), k.type, {}, std::chrono::seconds(5), "new", 1);
    Json good = made->metadataToJsonMap();
    Json own = made->metadataToJson();
    for (auto& [key, value] : own.items()) {
      if (k.optionalKeys.count(key)) continue;
      SCOPED_TRACE(key);
      Json wrongType = value.is_string() ? Json(true) : Json("text");
      for (bool drop : {true, false}) {
        Json bad = good;
        if (drop) {
          bad.erase(key);
        } else {
          bad[key] = wrongType;
        }
        try {
          made->populateMetadataFromJson(bad);
          ADD_FAILURE() << "read without " << key;
        } catch (const AnnotationMetadataError& e) {
          EXPECT_EQ(e.className(), k.className);
          EXPECT_EQ(e.key(), key);
        }
        EXPECT_EQ(made->metadataToJsonMap(), good);  // nothing half applied
        EXPECT_TRUE(annotationsFromRows({rowOf(id++, k.type, bad)}, 1).empty());
      }
    }
  }
}

}  // namespace
}  // namespace veltra::match_analysis::game
