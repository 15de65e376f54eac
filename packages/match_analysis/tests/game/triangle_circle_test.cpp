// The triangle placed by a click and the ellipse drawn by a drag: their stored form, geometry, pixels and edits.

#include <gtest/gtest.h>

#include "annotate_video_cut/game/annotations/circle/circle.h"
#include "annotate_video_cut/game/annotations/triangle/triangle.h"
#include "annotate_video_cut/game/helpers/annotations_configurations.h"
#include "game_fixture.h"
#include "veltra/core/shared/l10n/localization.h"

namespace veltra::match_analysis::game {
namespace {

using testing::GameFixture;
using testing::Surface;

struct TriangleCircleTest : GameFixture {
  std::shared_ptr<Circle> circle(std::uint64_t id, scene::Rect r, double start = 0, double end = 10) {
    auto c = Circle::init("circle", Tsid(static_cast<std::int64_t>(id)), start, end, game->annotationsRatio());
    Json m = c->metadataToJson();
    m["size"] = Vector2JsonConverter::toJson({r.width, r.height});
    m["position"] = KeyframesMapConverter::toJson({{start, r.topLeft()}});
    c->populateMetadataFromJson(m);
    return c;
  }
  std::shared_ptr<Triangle> triangle(std::uint64_t id, Vec2 at, double start = 0, double end = 10) {
    auto t = Triangle::init("triangle", Tsid(static_cast<std::int64_t>(id)), start, end, game->annotationsRatio());
    t->renderPosition(at);
    return t;
  }
  persistence::Annotation row(std::int64_t id, AnnotationType type, const Json& metadata) {
    persistence::Annotation r;
    r.id = Tsid(id);
    r.name = "row";
    r.startDuration = std::chrono::milliseconds(500);
    r.endDuration = std::chrono::seconds(5);
    r.type = type;
    r.metadata = persistence::JsonObject(metadata);
    return r;
  }
};

TEST_F(TriangleCircleTest, StoredFormsOfNewShapesReadBackToTheSameTextAndStrictFailuresNameClassAndKey) {
  // A triangle made through the kinds table at ratio 0.5 and placed by a click.
  auto made = GameAnnotation::initFromType(Tsid(1), AnnotationType::triangle, std::chrono::milliseconds(500),
                                           std::chrono::seconds(5), "t", 0.5);
  auto* t = dynamic_cast<Triangle*>(made.get());
  ASSERT_TRUE(t);
  t->renderPosition({640, 360});
  // A circle drawn from the bottom right to the top left.
  auto c = Circle::init("c", Tsid(2), 0.5, 5, 1);
  Surface s(8, 8);
  c->temporaryRender(s.cr(), {300, 260}, {100, 200}, 0);
  c->setPosition(c->creationAnchor({300, 260}, {100, 200}));

  struct Case {
    AnnotationType type;
    std::shared_ptr<GameAnnotation> drawn;
    const char* text;
    const char* className;
    const char* firstKey;
  } cases[] = {
      {AnnotationType::triangle, made,
       R"({"p1":{"x":0.0,"y":-37.5},"p2":{"x":-37.5,"y":37.5},"p3":{"x":37.5,"y":37.5},)"
       R"("position":{"0.5":{"x":640.0,"y":360.0}},"border_width":1.0,"border_type":"solid",)"
       R"("fill_color":1056899072,"border_color":4294901760,"fill_type":"filled","stripes_width":50.0,)"
       R"("associatedTrackIds":[]})",
       "TriangleMetadata", "p1"},
      {AnnotationType::circle, c,
       R"({"size":{"x":200.0,"y":60.0},"position":{"0.5":{"x":100.0,"y":200.0}},"border_width":2.0,)"
       R"("border_type":"solid","fill_color":1056899072,"border_color":4294901760,"fill_type":"filled",)"
       R"("stripes_width":50.0,"associatedTrackIds":[]})",
       "CircleMetadata", "size"},
  };
  std::int64_t id = 10;
  for (auto& k : cases) {
    SCOPED_TRACE(k.className);
    Json stored = k.drawn->metadataToJsonMap();
    ASSERT_EQ(stored.dump(), k.text);
    auto back = GameAnnotation::fromAnnotation(row(id++, k.type, stored), 1);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->type(), k.type);
    EXPECT_EQ(back->metadataToJsonMap().dump(), k.text);  // loading never rescales

    struct Spoil {
      const char* key;
      Json value;  // null: the key is left out
    } spoils[] = {
        {k.firstKey, nullptr},
        {"position", Json::object()},
        {"border_type", "dotted"},
        {"fill_type", "stripes"},
        {"fill_color", "red"},
        {"stripes_width", nullptr},
    };
    for (auto& sp : spoils) {
      Json bad = stored;
      if (sp.value.is_null()) {
        bad.erase(sp.key);
      } else {
        bad[sp.key] = sp.value;
      }
      auto before = back->metadataToJsonMap();
      try {
        back->populateMetadataFromJson(bad);
        ADD_FAILURE() << sp.key;
      } catch (const AnnotationMetadataError& e) {
        EXPECT_EQ(e.className(), k.className);
        EXPECT_EQ(e.key(), sp.key);
      }
      EXPECT_EQ(back->metadataToJsonMap(), before) << sp.key;  // nothing was half applied
      EXPECT_TRUE(annotationsFromRows({row(id++, k.type, bad)}, 1).empty()) << sp.key;
    }
  }
}

TEST_F(TriangleCircleTest, AClickPlacesTheTriangleCentredOnItAndItsCornersAndBodyMovesAreKeyedAndReported) {
  auto t = Triangle::init("t", Tsid(1), 0, 10, game->annotationsRatio());
  game->startAnnotationCreation(t);
  game->stepOnce(0);
  double ms = 0;
  tap({500, 400}, ms);
  ASSERT_EQ(reports.added.size(), 1u);
  EXPECT_EQ(t->position(), Vec2(500, 400));
  EXPECT_EQ(t->corners(), (std::array<Vec2, 3>{Vec2{0, -75}, Vec2{-75, 75}, Vec2{75, 75}}));
  auto box = t->annotationBoundingBox();
  EXPECT_EQ(box.topLeft, Vec2(425, 325));
  EXPECT_EQ(box.size, Vec2(150, 150));
  EXPECT_EQ(t->editMenuPosition(), Vec2(500, 487));
  addAndMount(t);
  EXPECT_TRUE(t->containsLocalPoint({0, 25}));
  EXPECT_FALSE(t->containsLocalPoint({-60, -60}));  // inside the box, outside the triangle

  t->startEditingMode();
  game->stepOnce(0);
  position = std::chrono::milliseconds(2500);
  drag({575, 475}, {600, 500}, ms);  // the third corner
  EXPECT_EQ(t->corners()[2], Vec2(100, 100));
  EXPECT_EQ(t->position(), Vec2(500, 400));
  EXPECT_TRUE(t->keyframedPosition().getKeyframe(2.5));
  EXPECT_TRUE(t->outlinePath().contains({80, 90}));
  loop.advance(std::chrono::milliseconds(500));
  ASSERT_FALSE(reports.metadata.empty());
  EXPECT_EQ(reports.metadata.back().second["p3"]["x"], 100.0);

  position = std::chrono::milliseconds(4000);
  drag({500, 425}, {560, 445}, ms);  // the body
  EXPECT_EQ(t->position(), Vec2(560, 420));
  loop.advance(std::chrono::milliseconds(500));
  EXPECT_EQ(reports.metadata.back().second["position"]["4.0"], Vector2JsonConverter::toJson({560, 420}));
}

TEST_F(TriangleCircleTest, ACircleFillsTheDraggedBoxWhicheverWayItIsDrawnAndOnlyItsEllipseIsHit) {
  Json drawn[2];
  std::pair<Vec2, Vec2> drags[] = {{{100, 200}, {300, 300}}, {{300, 300}, {100, 200}}};
  for (int i = 0; i < 2; ++i) {
    auto c = Circle::init("c", Tsid(i + 1), 0, 10, 1);
    game->startAnnotationCreation(c);
    game->stepOnce(0);
    double ms = 0;
    game->pointerDown(drags[i].first, ms);
    game->pointerMove(lerp(drags[i].first, drags[i].second, 0.5), ms += 16);
    game->pointerMove(drags[i].second, ms += 16);
    if (i == 0) {  // the second is released before a frame draws its last motion
      Surface frame(8, 8);
      game->render(frame.cr());
    }
    game->pointerUp(drags[i].second, ms += 16);
    EXPECT_EQ(c->position(), Vec2(100, 200));
    EXPECT_EQ(c->size(), Vec2(200, 100));
    drawn[i] = c->metadataToJson();
  }
  EXPECT_EQ(drawn[0], drawn[1]);

  // A 200 x 100 box: the ellipse touches the middle of each side and leaves the corners empty.
  auto c = circle(5, {10, 10, 200, 100});
  c->style().fillColor = 0xFF0000FF;
  c->style().borderWidth = 0;
  Surface s(220, 120);
  cairo_translate(s.cr(), 10, 10);
  c->render(s.cr());
  for (auto [x, y] : {std::pair{110, 11}, {110, 108}, {11, 60}, {208, 60}, {110, 60}}) {
    EXPECT_GT(s.alpha(x, y), 128u) << x << "," << y;
  }
  for (auto [x, y] : {std::pair{14, 14}, {205, 14}, {14, 105}, {205, 105}}) {
    EXPECT_EQ(s.alpha(x, y), 0u) << x << "," << y;
  }

  // A tap in the box's corner, beside the ellipse, selects nothing; one inside it selects the circle.
  auto hit = circle(6, {600, 600, 200, 100});
  addAndMount(hit);
  double ms = 0;
  tap({605, 605}, ms);
  EXPECT_FALSE(hit->inEditMode());
  tap({700, 650}, ms);
  EXPECT_TRUE(hit->inEditMode());
}

TEST_F(TriangleCircleTest, TheDashedEllipseFollowsTheBorderTypeAndTheBoxAndEveryMoveIsKeyed) {
  auto c = circle(1, {100, 100, 200, 100});
  EXPECT_FALSE(c->dashedOutlinePath());
  c->setBorderType(LineFillType::dashed);
  ASSERT_TRUE(c->dashedOutlinePath());
  EXPECT_GT(c->dashedOutlinePath()->subPathCount(), 10u);
  EXPECT_NEAR(c->dashedOutlinePath()->bounds().width, 200, 2);
  c->setBorderType(LineFillType::solid);
  EXPECT_FALSE(c->dashedOutlinePath());
  c->setBorderType(LineFillType::dashed);

  addAndMount(c);
  c->startEditingMode();
  game->stepOnce(0);
  position = std::chrono::milliseconds(1500);
  double ms = 0;
  drag({300, 200}, {340, 220}, ms);  // the bottom-right grip
  EXPECT_EQ(c->size(), Vec2(240, 120));
  EXPECT_EQ(c->position(), Vec2(100, 100));
  EXPECT_TRUE(c->keyframedPosition().getKeyframe(1.5));
  EXPECT_NEAR(c->dashedOutlinePath()->bounds().width, 240, 2);
  loop.advance(std::chrono::milliseconds(500));
  ASSERT_FALSE(reports.metadata.empty());
  EXPECT_EQ(reports.metadata.back().second["size"], Vector2JsonConverter::toJson({240, 120}));

  // A move of the body ends keyed at the current moment and reported, so a rebuild keeps it where it was put.
  c->exitEditMode();
  game->stepOnce(0);
  position = std::chrono::milliseconds(3000);
  drag({220, 160}, {320, 200}, ms);
  EXPECT_EQ(c->position(), Vec2(200, 140));
  EXPECT_TRUE(c->keyframedPosition().getKeyframe(3.0));
  loop.advance(std::chrono::milliseconds(500));
  EXPECT_EQ(reports.metadata.back().second["position"]["3.0"], Vector2JsonConverter::toJson({200, 140}));
  seek(3);
  EXPECT_EQ(c->position(), Vec2(200, 140));

  // An update from another device reloads size, style and dash without rescaling.
  Json other = c->metadataToJsonMap();
  other["size"] = Vector2JsonConverter::toJson({50, 40});
  other["border_type"] = "solid";
  auto r = c->toAnnotation(Tsid(9), 0);
  r.metadata = persistence::JsonObject(other);
  ASSERT_TRUE(c->inEditMode());  // the body drag selected it
  c->updateAnnotation(r);
  EXPECT_EQ(c->size(), Vec2(50, 40));
  EXPECT_FALSE(c->dashedOutlinePath());
  game->stepOnce(0);
  auto grips = c->childrenOfType<RectangleControls>();
  ASSERT_EQ(grips.size(), 1u);  // rebuilt on the new box
  EXPECT_EQ(grips[0]->size(), Vec2(50, 40));
}

TEST_F(TriangleCircleTest, BothShapesOfferTheEightStyleControlsAndEveryWriteIsStored) {
  auto en = lookupMatchAnalysisLocalizations(core::Locale("en", "GB"));
  auto t = triangle(1, {400, 400});
  auto c = circle(2, {100, 100, 80, 60});
  struct Case {
    std::shared_ptr<GameAnnotation> shape;
    ShapeStyle* style;
    std::uint32_t glyph;
    std::function<bool()> dashed;
  } cases[] = {
      {t, &t->style(), 0xE86B, [t] { return t->dashedOutlinePath().subPathCount() > 1; }},
      {c, &c->style(), 0xEF4A, [c] { return c->dashedOutlinePath().has_value(); }},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.glyph);
    addAndMount(k.shape);
    auto groups = configurationsOf(*k.shape);
    ASSERT_EQ(groups.size(), 1u);  // no chroma key on the cut
    EXPECT_EQ(groups[0]->iconGlyph(), k.glyph);
    auto list = groups[0]->concreteConfigurations(*en);
    ASSERT_EQ(list.size(), 8u);
    auto control = [&](const std::string& name) -> ConcreteConfiguration& {
      for (auto& x : list) {
        if (x->className == name) return *x;
      }
      throw std::runtime_error("no " + name);
    };
    dynamic_cast<OptionsConfiguration&>(control("BorderTypeConfiguration")).setValue(1);
    EXPECT_EQ(k.style->borderType, LineFillType::dashed);
    EXPECT_TRUE(k.dashed());  // rebuilt at once
    dynamic_cast<SliderConfiguration&>(control("BorderWidthConfiguration")).setProgress(0.5);
    EXPECT_EQ(k.style->borderWidth, 10);
    reports.metadata.clear();
    loop.advance(std::chrono::milliseconds(500));
    ASSERT_EQ(reports.metadata.size(), 1u);
    EXPECT_EQ(reports.metadata[0].first, k.shape->id());
    EXPECT_EQ(reports.metadata[0].second["border_type"], "dashed");
    EXPECT_EQ(reports.metadata[0].second["border_width"], 10.0);
  }
}

TEST_F(TriangleCircleTest, StoredValuesOutOfTheUsualRangeDrawWithinTheCapsAndAreKeptAsStored) {
  struct Case {
    const char* name;
    AnnotationType type;
    std::function<void(Json&)> spoil;
  } cases[] = {
      {"huge dashed triangle", AnnotationType::triangle,
       [](Json& j) {
         j["p3"] = Vector2JsonConverter::toJson({1e12, 1e12});
         j["border_type"] = "dashed";
       }},
      {"degenerate triangle", AnnotationType::triangle,
       [](Json& j) { j["p1"] = j["p2"] = j["p3"] = Vector2JsonConverter::toJson({5, 5}); }},
      {"huge dashed circle", AnnotationType::circle,
       [](Json& j) {
         j["size"] = Vector2JsonConverter::toJson({1e12, 1e12});
         j["border_type"] = "dashed";
         j["fill_type"] = "diagonalStripes";
       }},
      {"negative circle", AnnotationType::circle, [](Json& j) { j["size"] = Vector2JsonConverter::toJson({-50, -20}); }},
      {"empty dashed circle", AnnotationType::circle,
       [](Json& j) {
         j["size"] = Vector2JsonConverter::toJson({0, 0});
         j["border_type"] = "dashed";
       }},
      {"bad widths", AnnotationType::circle,
       [](Json& j) {
         j["border_width"] = -3;
         j["stripes_width"] = -20;
         j["fill_type"] = "diagonalStripes";
       }},
  };
  std::int64_t id = 1;
  for (auto& k : cases) {
    SCOPED_TRACE(k.name);
    Json m = k.type == AnnotationType::triangle ? triangle(99, {10, 10})->metadataToJsonMap()
                                                : circle(99, {10, 10, 40, 30})->metadataToJsonMap();
    k.spoil(m);
    auto drawn = annotationsFromRows({row(id++, k.type, m)}, 1);
    ASSERT_EQ(drawn.size(), 1u);
    Surface s(64, 36);
    drawn[0]->render(s.cr());
    EXPECT_EQ(cairo_status(s.cr()), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(drawn[0]->metadataToJsonMap(), m);  // nothing is rewritten in storage
    if (auto* c = dynamic_cast<Circle*>(drawn[0].get()); c && c->dashedOutlinePath()) {
      EXPECT_LE(c->dashedOutlinePath()->subPathCount(), kMaxDashes);
    }
    if (auto* t = dynamic_cast<Triangle*>(drawn[0].get())) {
      EXPECT_LE(t->dashedOutlinePath().subPathCount(), kMaxDashes);
    }
  }
}

}  // namespace
}  // namespace veltra::match_analysis::game
