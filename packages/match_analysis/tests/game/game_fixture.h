#pragma once
// A game over a 1920 x 1080 cut with callbacks that record what the scene reports, on a loop with a fake clock.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/annotations/arrow/arrow.h"
#include "annotate_video_cut/game/annotations/quadrilateral/quadrilateral.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::match_analysis::game::testing {

struct Reports {
  std::vector<std::shared_ptr<GameAnnotation>> added, deleted, duplicated;
  std::vector<std::pair<Tsid, Json>> metadata;
  std::vector<std::pair<Tsid, std::optional<std::string>>> trackChanges;
  std::vector<std::optional<int>> trackChangeElements;  // the element of each track change, if any
  std::vector<Tsid> selected, deselected;
};

inline AnalysisGameCallbacks recordingCallbacks(Reports& r, Duration& position) {
  AnalysisGameCallbacks c;
  c.getPosition = [&position] { return position; };
  c.onAnnotationAdded = [&r](std::shared_ptr<GameAnnotation> a) { r.added.push_back(a); };
  c.onMetadataChange = [&r](Tsid id, const Json& m) { r.metadata.emplace_back(id, m); };
  c.onTrackAssociationChanged = [&r](Tsid id, std::optional<std::string> t, std::optional<int> element) {
    r.trackChanges.emplace_back(id, t);
    r.trackChangeElements.push_back(element);
  };
  c.onDelete = [&r](std::shared_ptr<GameAnnotation> a) { r.deleted.push_back(a); };
  c.onDuplicate = [&r](std::shared_ptr<GameAnnotation> a) { r.duplicated.push_back(a); };
  c.onSelect = [&r](Tsid id) { r.selected.push_back(id); };
  c.onDeselect = [&r](Tsid id) { r.deselected.push_back(id); };
  return c;
}

// An image surface with pixels read back as un-premultiplied 0xAARRGGBB.
class Surface {
 public:
  Surface(int w, int h) : s_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr_(cairo_create(s_)) {}
  ~Surface() {
    cairo_destroy(cr_);
    cairo_surface_destroy(s_);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  cairo_t* cr() const { return cr_; }
  std::uint32_t pixel(int x, int y) const {
    cairo_surface_flush(s_);
    std::uint32_t v;
    std::memcpy(&v, cairo_image_surface_get_data(s_) + y * cairo_image_surface_get_stride(s_) + x * 4, 4);
    std::uint32_t a = v >> 24;
    if (!a) return 0;
    auto un = [&](int sh) { return (((v >> sh) & 0xff) * 255 + a / 2) / a; };
    return (a << 24) | (un(16) << 16) | (un(8) << 8) | un(0);
  }
  std::uint32_t alpha(int x, int y) const { return pixel(x, y) >> 24; }
  int countWhere(const std::function<bool(std::uint32_t)>& f) const {
    int n = 0;
    for (int y = 0; y < cairo_image_surface_get_height(s_); ++y)
      for (int x = 0; x < cairo_image_surface_get_width(s_); ++x) n += f(pixel(x, y));
    return n;
  }
  void clear() {
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr_);
    cairo_restore(cr_);
  }
  cairo_surface_t* surface() const { return s_; }

 private:
  cairo_surface_t* s_;
  cairo_t* cr_;
};

struct GameFixture : platform::async::testing::LoopFixture {
  Reports reports;
  Duration position{0};
  std::shared_ptr<AnalysisGame> game;

  explicit GameFixture(Vec2 resolution = {1920, 1080}) {
    game = std::make_shared<AnalysisGame>(resolution, recordingCallbacks(reports, position));
    game->load();
    game->setCanvasSize(resolution);
  }

  std::shared_ptr<Arrow> arrow(std::uint64_t id, Vec2 at, Vec2 p2, double start = 0, double end = 10) {
    auto a = Arrow::init("arrow " + std::to_string(id), Tsid(static_cast<std::int64_t>(id)), start, end,
                         game->annotationsRatio());
    a->keyframedProperties()[0]->addOrUpdateKeyframe(at, start);
    a->setPosition(at);
    a->setP1({0, 0});
    a->setP2(p2);
    a->setSize(p2);
    return a;
  }
  std::shared_ptr<Quadrilateral> quad(std::uint64_t id, scene::Rect r, double start = 0, double end = 10) {
    auto q = Quadrilateral::init("quad", Tsid(static_cast<std::int64_t>(id)), start, end, game->annotationsRatio());
    Json m = q->metadataToJson();
    m["p1"] = Vector2JsonConverter::toJson({0, 0});
    m["p2"] = Vector2JsonConverter::toJson({r.width, 0});
    m["p3"] = Vector2JsonConverter::toJson({0, r.height});
    m["p4"] = Vector2JsonConverter::toJson({r.width, r.height});
    m["position"] = KeyframesMapConverter::toJson({{start, r.topLeft()}});
    q->populateMetadataFromJson(m);
    return q;
  }
  void addAndMount(std::shared_ptr<GameAnnotation> a) {
    auto f = game->addAnnotation(std::move(a));
    game->stepOnce(0);
    await(f);
  }
  void seek(double seconds) { GamePlayback(*game).seekTo(toDuration(seconds)); }
  // Canvas pointer actions at video pixels (the canvas is the video's size).
  void drag(Vec2 from, Vec2 to, double& ms, int steps = 4) {
    game->pointerDown(from, ms);
    for (int i = 1; i <= steps; ++i) game->pointerMove(lerp(from, to, static_cast<double>(i) / steps), ms += 16);
    game->pointerUp(to, ms += 16);
    ms += 1000;
  }
  void tap(Vec2 at, double& ms) {
    game->pointerDown(at, ms);
    game->pointerUp(at, ms += 30);
    ms += 1000;
  }
};

}  // namespace veltra::match_analysis::game::testing
