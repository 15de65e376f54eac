#include "annotate_video_cut/game/annotations/auto_tracking/auto_tracking_bounding_boxes.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/helpers/annotation_creation_handler.h"
#include "annotate_video_cut/game/helpers/association_provider.h"
#include "veltra/platform/scene/paint.h"
#include "veltra/platform/scene/path.h"

namespace veltra::match_analysis::game {

namespace sc = platform::scene;

AutoTrackingBoundingBoxes::AutoTrackingBoundingBoxes() { setPriority(AnalysisGame::kOverlayPriority); }

void AutoTrackingBoundingBoxes::setVisibleState(bool visible) {
  active_ = visible;
  setVisible(visible);
  if (!visible) {
    hovered_.reset();
    emphasis_.clear();
  }
}

double AutoTrackingBoundingBoxes::emphasisOf(const std::string& trackId) const {
  auto it = emphasis_.find(trackId);
  return it == emphasis_.end() ? 0 : it->second;
}

std::optional<std::string> AutoTrackingBoundingBoxes::trackIdAt(Vec2 point) const {
  if (!isAssociationActive()) return std::nullopt;
  return TrackAssociationZone::resolve(boxes_, point);
}

std::optional<Vec2> AutoTrackingBoundingBoxes::trackAnchorAt(const std::string& trackId) const {
  if (!active_ || trackCount() < 1) return std::nullopt;
  for (auto& b : boxes_) {
    if (b.trackId == trackId) return Vec2{(b.left + b.right) / 2, b.bottom};
  }
  return std::nullopt;
}

void AutoTrackingBoundingBoxes::update(double dt) {
  if (!active_ || !trackData) {
    boxes_.clear();
    return;
  }
  auto* g = dynamic_cast<AnalysisGame*>(game());
  double t = g ? roundToMillisecond(g->animationPosition()) : 0;
  boxes_ = trackData->getVisibleBoxes(t);
  refreshHighlightedTracks();
  advanceEmphasis(dt);
}

void AutoTrackingBoundingBoxes::refreshHighlightedTracks() {
  highlighted_.clear();
  auto* g = dynamic_cast<AnalysisGame*>(game());
  if (!g) return;
  // What the selection follows now: the element kinds by their rings or vertices, the kinds that follow a track as
  // a whole by their links; a kind that cannot follow a track lights nothing, whatever ids its stored row carries.
  for (auto* a : g->getSelectedAnnotations()) {
    auto* parts = dynamic_cast<ElementTrackDropTarget*>(a);
    auto* elements = dynamic_cast<ElementAssociationProvider*>(a);
    if (parts && elements) {
      for (int i = 0; i < parts->droppableElementCount(); ++i) {
        auto id = elements->trackOfElement(i);
        if (!id.empty()) highlighted_.insert(std::move(id));
      }
    } else if (dynamic_cast<AssociationProvider*>(a)) {
      for (auto& id : a->associatedTrackIds()) highlighted_.insert(id);
    }
  }
}

void AutoTrackingBoundingBoxes::advanceEmphasis(double dt) {
  double step = dt / 0.05;
  auto emphasised = [&](const std::string& id) { return (hovered_ && *hovered_ == id) || highlighted_.count(id); };
  for (auto it = emphasis_.begin(); it != emphasis_.end();) {
    it->second = emphasised(it->first) ? std::min(it->second + step, 1.0) : it->second - step;
    it = it->second <= 0 ? emphasis_.erase(it) : std::next(it);
  }
  double start = std::min(step, 1.0);
  if (hovered_ && !emphasis_.count(*hovered_)) emphasis_[*hovered_] = start;
  for (auto& id : highlighted_) {
    if (!emphasis_.count(id)) emphasis_[id] = start;
  }
}

namespace {

sc::Argb mix(sc::Argb a, sc::Argb b, double t) {
  sc::Argb out = 0;
  for (int s : {0, 8, 16, 24}) {
    double x = (a >> s) & 0xff, y = (b >> s) & 0xff;
    out |= static_cast<sc::Argb>(std::lround(x + (y - x) * t)) << s;
  }
  return out;
}

}  // namespace

void AutoTrackingBoundingBoxes::render(cairo_t* cr) {
  if (!active_) return;
  for (auto& b : boxes_) {
    double e = emphasisOf(b.trackId);
    sc::Path p;
    p.addRoundedRect({b.left, b.top, b.right - b.left, b.bottom - b.top}, 6);
    cairo_new_path(cr);
    p.appendTo(cr);
    sc::setSourceArgb(cr, mix(0x14FFFFFF, 0x2EFFFFFF, e));
    cairo_fill_preserve(cr);
    sc::setSourceArgb(cr, mix(0x99FFFFFF, 0xFFFFFFFF, e));
    cairo_set_line_width(cr, 2 + e);
    cairo_stroke(cr);
  }
}

void AutoTrackingBoundingBoxes::onPointerMove(sc::PointerMoveEvent& event) {
  event.continuePropagation = true;
  auto id = trackIdAt(event.localPosition);
  if (!id) return;
  if (auto* g = dynamic_cast<AnalysisGame*>(game())) {
    g->setCursor(sc::Cursor::click);
    g->requestRepaint();
  }
  hovered_ = id;
}

void AutoTrackingBoundingBoxes::onHoverExit() {
  if (auto* g = dynamic_cast<AnalysisGame*>(game())) {
    g->setCursor(sc::Cursor::basic);
    g->requestRepaint();
  }
  hovered_.reset();
}

}  // namespace veltra::match_analysis::game
