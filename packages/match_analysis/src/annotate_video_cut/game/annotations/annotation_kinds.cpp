// The one table of drawn kinds: a new kind adds its file and one entry here.

#include "annotate_video_cut/game/annotations/arrow/arrow.h"
#include "annotate_video_cut/game/annotations/common/game_annotation.h"
#include "annotate_video_cut/game/annotations/quadrilateral/quadrilateral.h"
#include "annotate_video_cut/game/annotations/triangle/triangle.h"
#include "annotate_video_cut/game/annotations/circle/circle.h"
#include "annotate_video_cut/game/annotations/ring/ring.h"
#include "annotate_video_cut/game/annotations/light_beam/light_beam.h"
#include "annotate_video_cut/game/annotations/text/text.h"
#include "annotate_video_cut/game/annotations/player_identifier/player_identifier.h"
#include "annotate_video_cut/game/annotations/free_hand/free_hand.h"
#include "annotate_video_cut/game/annotations/polygon/polygon.h"
#include "annotate_video_cut/game/annotations/field_of_view/field_of_view.h"
#include "annotate_video_cut/game/annotations/bounding_box_with_label/bounding_box_with_label.h"
#include "annotate_video_cut/game/annotations/connector/connector.h"

namespace veltra::match_analysis::game {

namespace {

// Pauses are stored rows of the timeline; they draw nothing and are never edited in the scene.
class PauseAnnotation final : public GameAnnotation {
 public:
  using GameAnnotation::GameAnnotation;
  AnnotationType type() const override { return AnnotationType::pause; }
  bool hasEditMode() const override { return false; }
  bool isMaskOccludable() const override { return false; }
  bool containsLocalPoint(Vec2) const override { return false; }
};

const std::vector<AnnotationKind>& kinds() {
  static const std::vector<AnnotationKind> table{
      {AnnotationType::arrow, [](const persistence::Annotation& row, double ratio) -> std::shared_ptr<GameAnnotation> {
         return Arrow::fromAnnotation(row, ratio);
       },
       [](std::string name, Tsid id, double start, double end, double ratio,
          const MatchAnalysisLocalizations*) -> std::shared_ptr<GameAnnotation> {
         return Arrow::init(std::move(name), id, start, end, ratio);
       }},
      {AnnotationType::quadrilateral,
       [](const persistence::Annotation& row, double) -> std::shared_ptr<GameAnnotation> {
         return Quadrilateral::fromAnnotation(row);
       },
       [](std::string name, Tsid id, double start, double end, double ratio,
          const MatchAnalysisLocalizations*) -> std::shared_ptr<GameAnnotation> {
         return Quadrilateral::init(std::move(name), id, start, end, ratio);
       }},
      {AnnotationType::triangle,
       [](const persistence::Annotation& row, double) -> std::shared_ptr<GameAnnotation> {
         return Triangle::fromAnnotation(row);
       },
       [](std::string name, Tsid id, double start, double end, double ratio,
          const MatchAnalysisLocalizations*) -> std::shared_ptr<GameAnnotation> {
         return Triangle::init(std::move(name), id, start, end, ratio);
       }},
      {AnnotationType::circle,
       [](const persistence::Annotation& row, double) -> std::shared_ptr<GameAnnotation> {
         return Circle::fromAnnotation(row);
       },
       [](std::string name, Tsid id, double start, double end, double ratio,
          const MatchAnalysisLocalizations*) -> std::shared_ptr<GameAnnotation> {
         return Circle::init(std::move(name), id, start, end, ratio);
       }},
      {AnnotationType::ring,
       [](const persistence::Annotation& row, double ratio) -> std::shared_ptr<GameAnnotation> {
         return Ring::fromAnnotation(row, ratio);
       },
       [](std::string name, Tsid id, double start, double end, double ratio,
          const MatchAnalysisLocalizations*) -> std::shared_ptr<GameAnnotation> {
         return Ring::init(std::move(name), id, start, end, ratio);
       }},
      {AnnotationType::lightBeam,
       [](const persistence::Annotation& row, double ratio) -> std::shared_ptr<GameAnnotation> {
         return LightBeam::fromAnnotation(row, ratio);
       },
       [](std::string name, Tsid id, double start, double end, double ratio,
          const MatchAnalysisLocalizations*) -> std::shared_ptr<GameAnnotation> {
         return LightBeam::init(std::move(name), id, start, end, ratio);
       }},
      {AnnotationType::text,
       [](const persistence::Annotation& row, double) -> std::shared_ptr<GameAnnotation> {
         return Text::fromAnnotation(row);
       },
       [](std::string name, Tsid id, double start, double end, double ratio,
          const MatchAnalysisLocalizations*) -> std::shared_ptr<GameAnnotation> {
         return Text::init(std::move(name), id, start, end, ratio);
       }},
      {AnnotationType::id,
       [](const persistence::Annotation& row, double ratio) -> std::shared_ptr<GameAnnotation> {
         return ID::fromAnnotation(row, ratio);
       },
       [](std::string name, Tsid id, double start, double end, double ratio,
          const MatchAnalysisLocalizations* texts) -> std::shared_ptr<GameAnnotation> {
         return ID::init(std::move(name), id, start, end, ratio, texts);
       }},
      {AnnotationType::freeHand,
       [](const persistence::Annotation& row, double) -> std::shared_ptr<GameAnnotation> {
         return FreeHand::fromAnnotation(row);
       },
       [](std::string name, Tsid id, double start, double end, double ratio,
          const MatchAnalysisLocalizations*) -> std::shared_ptr<GameAnnotation> {
         return FreeHand::init(std::move(name), id, start, end, ratio);
       }},
      {AnnotationType::polygon,
       [](const persistence::Annotation& row, double ratio) -> std::shared_ptr<GameAnnotation> {
         return Polygon::fromAnnotation(row, ratio);
       },
       [](std::string name, Tsid id, double start, double end, double ratio,
          const MatchAnalysisLocalizations*) -> std::shared_ptr<GameAnnotation> {
         return Polygon::init(std::move(name), id, start, end, ratio);
       }},
      {AnnotationType::boundingBoxWithId,
       [](const persistence::Annotation& row, double) -> std::shared_ptr<GameAnnotation> {
         return BoundingBoxWithId::fromAnnotation(row);
       },
       [](std::string name, Tsid id, double start, double end, double ratio,
          const MatchAnalysisLocalizations*) -> std::shared_ptr<GameAnnotation> {
         return BoundingBoxWithId::init(std::move(name), id, start, end, ratio);
       }},
      {AnnotationType::fieldOfView,
       [](const persistence::Annotation& row, double) -> std::shared_ptr<GameAnnotation> {
         return FieldOfView::fromAnnotation(row);
       },
       [](std::string name, Tsid id, double start, double end, double ratio,
          const MatchAnalysisLocalizations*) -> std::shared_ptr<GameAnnotation> {
         return FieldOfView::init(std::move(name), id, start, end, ratio);
       }},
      {AnnotationType::connector,
       [](const persistence::Annotation& row, double ratio) -> std::shared_ptr<GameAnnotation> {
         return Connector::fromAnnotation(row, ratio);
       },
       [](std::string name, Tsid id, double start, double end, double ratio,
          const MatchAnalysisLocalizations*) -> std::shared_ptr<GameAnnotation> {
         return Connector::init(std::move(name), id, start, end, ratio);
       }},
      {AnnotationType::pause,
       [](const persistence::Annotation& row, double) -> std::shared_ptr<GameAnnotation> {
         return std::make_shared<PauseAnnotation>(row.id, row.name, toSeconds(row.startDuration),
                                                  toSeconds(row.endDuration));
       },
       nullptr},
  };
  return table;
}

}  // namespace

const AnnotationKind* annotationKind(AnnotationType type) {
  for (auto& k : kinds()) {
    if (k.type == type) return &k;
  }
  return nullptr;
}

}  // namespace veltra::match_analysis::game
