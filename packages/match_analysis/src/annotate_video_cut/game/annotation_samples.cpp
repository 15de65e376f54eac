#include "veltra/match_analysis/annotate_video_cut/annotation_samples.h"

#include <cairo.h>

#include <cmath>
#include <numbers>

#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/annotations/connector/connector.h"
#include "annotate_video_cut/game/helpers/annotation_creation_handler.h"

namespace veltra::match_analysis {

namespace {

using persistence::AnnotationType;
using game::Json;
using game::KeyframesMapConverter;
using game::Vec2;
using game::Vector2JsonConverter;

// Each sample is a full-HD scene of which the middle third is shown, so the kinds have their full-HD sizes; the
// shapes below are placed in that third's own coordinates.
constexpr Vec2 kSampleScene{1920, 1080};
constexpr Vec2 kShown{640, 360};

Json keyedAt(Vec2 topLeft) { return KeyframesMapConverter::toJson({{0.0, topLeft + kShown}}); }

// The kind's own new annotation, given a shape that shows it well in the sample's scene.
void shapeSample(AnnotationType type, Json& m) {
  switch (type) {
    case AnnotationType::arrow:
      m["position"] = keyedAt({150, 250});
      m["p1"] = Vector2JsonConverter::toJson({0, 0});
      m["p2"] = Vector2JsonConverter::toJson({340, -130});
      break;
    case AnnotationType::quadrilateral:
      m["position"] = keyedAt({170, 90});
      m["p1"] = Vector2JsonConverter::toJson({0, 0});
      m["p2"] = Vector2JsonConverter::toJson({300, 20});
      m["p3"] = Vector2JsonConverter::toJson({-20, 180});
      m["p4"] = Vector2JsonConverter::toJson({290, 170});
      break;
    case AnnotationType::circle:
      m["position"] = keyedAt({170, 90});
      m["size"] = Vector2JsonConverter::toJson({300, 180});
      break;
    case AnnotationType::polygon: {
      Json vertices = Json::array();
      for (Vec2 v : {Vec2{0, 0}, Vec2{220, 20}, Vec2{260, 160}, Vec2{110, 230}, Vec2{-30, 130}}) {
        vertices.push_back({{"offset", Vector2JsonConverter::toJson(v)}});
      }
      m["vertices"] = vertices;
      m["position"] = keyedAt({200, 60});
      m["fill_type"] = "diagonalStripes";
      break;
    }
    case AnnotationType::freeHand: {
      Json points = Json::array();
      for (int i = 0; i <= 40; ++i) {
        double x = 110 + i * 10.5;
        points.push_back(Vector2JsonConverter::toJson({x, 180 + 70 * std::sin(i * std::numbers::pi / 10)}));
      }
      m["reference_points"] = points;
      m["position"] = keyedAt({0, 0});
      break;
    }
    case AnnotationType::boundingBoxWithId:
      m["positions"] = keyedAt({230, 110});
      m["size"] = Vector2JsonConverter::toJson({180, 170});
      m["label_text"] = "GK";
      break;
    case AnnotationType::text:
      m["text"] = "Press high";
      m["size"] = Vector2JsonConverter::toJson({280, 40});
      m["position"] = keyedAt({180, 150});
      break;
    case AnnotationType::fieldOfView:
      m["position"] = keyedAt({180, 200});
      break;
    case AnnotationType::connector: {
      Json rings = Json::array();
      for (Vec2 centre : {Vec2{130, 260}, Vec2{320, 110}, Vec2{510, 250}}) {
        rings.push_back({{"position", keyedAt(centre - Vec2{57, 17})}, {"size", Vector2JsonConverter::toJson({114, 34})}});
      }
      m["reference_points"] = rings;
      m["position"] = Vector2JsonConverter::toJson({0, 0});
      break;
    }
    default:
      break;
  }
}

}  // namespace

std::vector<AnnotationSampleKind> annotationSampleKinds() {
  return {{AnnotationType::arrow, "Arrow"},
          {AnnotationType::lightBeam, "Light beam"},
          {AnnotationType::ring, "Ring"},
          {AnnotationType::quadrilateral, "Quadrilateral"},
          {AnnotationType::circle, "Circle"},
          {AnnotationType::polygon, "Polygon"},
          {AnnotationType::triangle, "Triangle"},
          {AnnotationType::connector, "Connector"},
          {AnnotationType::id, "Player identifier"},
          {AnnotationType::text, "Text"},
          {AnnotationType::freeHand, "Free hand"},
          {AnnotationType::boundingBoxWithId, "Bounding box with label"},
          {AnnotationType::fieldOfView, "Field of view"}};
}

bool drawAnnotationSample(cairo_t* cr, AnnotationType type, double width, double height, bool editing) {
  const auto* kind = game::annotationKind(type);
  if (!kind || !kind->init || width < 1 || height < 1) return false;
  game::AnalysisGameCallbacks callbacks;
  callbacks.getPosition = [] { return game::Duration(0); };
  game::AnalysisGame scene(kSampleScene, callbacks);
  scene.load();
  scene.setCanvasSize({width * kSampleScene.x / kShown.x, height * kSampleScene.y / kShown.y});
  auto sample = kind->init("sample", game::Tsid(1), 0, 10, scene.annotationsRatio(), nullptr);
  if (auto* click = dynamic_cast<game::SingleClickCreationAnnotation*>(sample.get())) {
    // The light beam rises from where it is placed: a little lower, so that it shows whole.
    click->renderPosition(kSampleScene * 0.5 + Vec2{0, type == AnnotationType::lightBeam ? 110.0 : 0.0});
  }
  Json m = sample->metadataToJson();
  shapeSample(type, m);
  sample->populateMetadataFromJson(m);
  scene.addAnnotations({sample});
  scene.stepOnce(0);
  // Moving parts (the ring's segments, the field of view's reveal) settle as they would a second in.
  for (int i = 0; i < 10; ++i) scene.stepOnce(0.1);
  game::GamePlayback(scene).seekTo(std::chrono::seconds(1));
  if (editing) {
    sample->startEditingMode();
    // A connector in edit mode shows the handles of the ring picked in it.
    if (auto* connector = dynamic_cast<game::Connector*>(sample.get())) connector->selectRing(1);
    scene.stepOnce(0);
  }
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_clip(cr);
  cairo_translate(cr, -width, -height);
  scene.render(cr);
  cairo_restore(cr);
  return true;
}

}  // namespace veltra::match_analysis
