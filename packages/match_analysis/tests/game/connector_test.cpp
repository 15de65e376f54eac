// The connector: rings placed one per click and finished from the menu, lines that fade between pulled-in ends,
// hits on rings and lines only, ring selection, dragging and deletion, and rows changed on another device.

#include <gtest/gtest.h>

#include "annotate_video_cut/game/annotations/common/stored_rows_sync.h"
#include "annotate_video_cut/game/annotations/connector/connector.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/match_analysis/localizations.h"
#include "game_fixture.h"

namespace veltra::match_analysis::game {
namespace {

using testing::GameFixture;
using testing::Surface;

Json ringJson(Vec2 topLeft, Vec2 size, std::optional<std::string> track = std::nullopt) {
  Json o = {{"position", KeyframesMapConverter::toJson({{0.0, topLeft}})}, {"size", Vector2JsonConverter::toJson(size)}};
  if (track) o["associated_track_id"] = *track;
  return o;
}

struct ConnectorTest : GameFixture {
  Surface frame{1920, 1080};
  double ms = 0;
  // Rings of 114 x 34 centred on the given points, the connector at `origin`.
  std::shared_ptr<Connector> loaded(std::int64_t id, const std::vector<Vec2>& centres, Vec2 origin = {0, 0}) {
    auto c = Connector::init("c", Tsid(id), 0, 20, 1);
    Json m = c->metadataToJson();
    Json rings = Json::array();
    for (auto p : centres) rings.push_back(ringJson(p - Vec2{57, 17}, {114, 34}));
    m["reference_points"] = rings;
    m["position"] = Vector2JsonConverter::toJson(origin);
    c->populateMetadataFromJson(m);
    addAndMount(c);
    game->stepOnce(0);
    return c;
  }
  persistence::Annotation rowOf(const Connector& c, const Json& metadata) {
    persistence::Annotation r;
    r.id = c.id();
    r.name = c.name();
    r.startDuration = toDuration(c.startAt());
    r.endDuration = toDuration(c.endAt());
    r.type = AnnotationType::connector;
    r.metadata = persistence::JsonObject(metadata);
    return r;
  }
  void redraw() {
    frame.clear();
    game->render(frame.cr());
  }
};

TEST_F(ConnectorTest, ClicksPlaceRingsThatTheMenuFinishesAndTheRowReadsBack) {
  double r = game->annotationsRatio();
  auto c = Connector::init("c", Tsid(1), 0, 20, r);
  game->startAnnotationCreation(c);
  game->stepOnce(0);
  std::vector<Vec2> clicks{{300, 500}, {900, 400}, {1500, 600}};
  for (auto p : clicks) {
    tap(p, ms);
    redraw();
  }
  // Clicks never finish it: the creation menu's done does.
  EXPECT_TRUE(reports.added.empty());
  ASSERT_TRUE(game->hasMenuAction(0));
  game->pressMenuAction(0);
  game->stepOnce(0);
  game->stepOnce(0);
  ASSERT_EQ(reports.added.size(), 1u);
  addAndMount(c);  // as the editor does with a finished creation
  ASSERT_EQ(c->connectorRings().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto& ring = *c->connectorRings()[i];
    EXPECT_EQ(ring.ringIndex(), static_cast<int>(i));
    EXPECT_NEAR(ring.size().x, 114 * r, 1e-9);
    EXPECT_NEAR(ring.size().y, 34 * r, 1e-9);
    EXPECT_NEAR(ring.centre().x, clicks[i].x, 1e-9);
    EXPECT_NEAR(ring.centre().y, clicks[i].y, 1e-9);
  }
  // The connector spans its ring centres.
  EXPECT_NEAR(c->size().x, 1200, 1e-9);
  EXPECT_NEAR(c->size().y, 200, 1e-9);

  Json stored = c->metadataToJsonMap();
  EXPECT_EQ(stored["reference_points"].size(), 3u);
  EXPECT_EQ(stored["reference_points"][1]["associated_track_id"], nullptr);
  auto back = GameAnnotation::fromAnnotation(rowOf(*c, stored), r);
  EXPECT_EQ(back->metadataToJsonMap().dump(), stored.dump());
  auto* again = dynamic_cast<Connector*>(back.get());
  ASSERT_TRUE(again);
  EXPECT_NEAR(again->connectorRingReferencePoints()[2].center.x, 1500, 1e-9);
}

TEST_F(ConnectorTest, LinesEndWhereTheEarlierRingsHeightPullsThemIn) {
  struct Case {
    Vec2 a, b;
    double h;
    std::optional<std::pair<Vec2, Vec2>> ends;
  } cases[] = {
      {{0, 0}, {100, 0}, 34, std::pair{Vec2{34, 0}, Vec2{66, 0}}},
      {{0, 0}, {0, -200}, 20, std::pair{Vec2{0, -20}, Vec2{0, -180}}},
      {{0, 0}, {60, 0}, 34, std::nullopt},   // closer than twice the height
      {{5, 5}, {5, 5}, 34, std::nullopt},    // same centre
      {{0, 0}, {68, 0}, 34, std::pair{Vec2{34, 0}, Vec2{34, 0}}},
  };
  for (auto& k : cases) {
    auto got = Connector::shortenedPoints(k.a, k.b, k.h);
    ASSERT_EQ(got.has_value(), k.ends.has_value()) << k.b.x << "," << k.b.y;
    if (!got) continue;
    EXPECT_EQ(got->first, k.ends->first);
    EXPECT_EQ(got->second, k.ends->second);
  }
}

TEST_F(ConnectorTest, TheLineFadesInBetweenItsEndsAndRingsDrawOverIt) {
  // A vertical line, so the pulled-in ends lie outside the rings: from (200, 234) to (200, 866).
  auto c = loaded(1, {{200, 200}, {200, 900}});
  redraw();
  // Mid-line: the line colour at about 0.7 opacity; before the first stop of the gradient, transparent.
  auto mid = frame.pixel(200, 550);
  EXPECT_EQ(mid & 0xFFFFFF, 0xFF0000u);
  EXPECT_NEAR(static_cast<int>(mid >> 24), 179, 6);
  EXPECT_EQ(frame.alpha(200, 240), 0u);
  EXPECT_EQ(frame.alpha(200, 860), 0u);
  EXPECT_EQ(frame.alpha(210, 550), 0u);  // beside the 6 px line
  // The ring's fill at its centre, over the line.
  EXPECT_EQ(frame.pixel(200, 200), 0xFF660000u);
  EXPECT_EQ(frame.pixel(200, 900), 0xFF660000u);

  // Dashed: dashes of 20 and gaps of 5 from the first centre; the fifteenth dash covers 550 to 570.
  c->setLineFillType(LineFillType::dashed);
  redraw();
  EXPECT_GT(frame.alpha(200, 560), 150u);
  EXPECT_EQ(frame.alpha(200, 572), 0u);

  // A single ring draws no line at all.
  auto one = loaded(2, {{1500, 500}});
  one->setLineFillType(LineFillType::solid);
  redraw();
  EXPECT_EQ(frame.pixel(1500, 500), 0xFF660000u);
  EXPECT_EQ(frame.alpha(1500, 600), 0u);
  EXPECT_EQ(frame.alpha(1500, 400), 0u);
}

TEST_F(ConnectorTest, HitsRingsAndLinesOnlyAndBoxesTheRingCorners) {
  auto c = loaded(1, {{200, 200}, {600, 300}}, {100, 50});
  double r = game->annotationsRatio();
  struct Hit {
    Vec2 local;
    bool hit;
  } hits[] = {
      {{200, 200}, true},          // a ring's centre
      {{200 + 56, 200 + 16}, true},  // inside its rectangle's corner
      {{400, 250}, true},          // on the line between the centres
      {{400, 262}, false},         // beside the line's 10 px box
      {{200, 240}, false},         // below the first ring
      {{900, 300}, false},
  };
  for (auto& h : hits) EXPECT_EQ(c->containsLocalPoint(h.local), h.hit) << h.local.x << "," << h.local.y;

  auto box = c->annotationBoundingBox();
  EXPECT_NEAR(box.topLeft.x, 100 + 200 - 57 - 10 * r, 1e-9);
  EXPECT_NEAR(box.topLeft.y, 50 + 200 - 17 - 10 * r, 1e-9);
  EXPECT_NEAR(box.size.x, 400 + 114 + 20 * r, 1e-9);
  EXPECT_NEAR(box.size.y, 100 + 34 + 20 * r, 1e-9);
  // Below the centres' extent by half a base ring and 12.
  Vec2 menu = c->editMenuPosition();
  EXPECT_NEAR(menu.x, 100 + 400, 1e-9);
  EXPECT_NEAR(menu.y, 50 + 300 + 17 + 12, 1e-9);

  // View-only: nothing hits.
  game->viewOnly();
  EXPECT_FALSE(c->containsLocalPoint({200, 200}));
}

TEST_F(ConnectorTest, DeletingRemovesTheSelectedRingAndRenumbersOrTheWholeConnector) {
  auto c = loaded(1, {{200, 200}, {600, 200}, {1000, 200}});
  tap({1000, 200}, ms);  // select the last ring
  game->stepOnce(0);
  ASSERT_EQ(c->selectedRingIndex(), 2);
  EXPECT_EQ(c->connectorRings()[2]->childrenOfType<RectangleControls>().size(), 1u);
  game->pressMenuAction(2);
  game->stepOnce(0);
  ASSERT_EQ(c->connectorRings().size(), 2u);
  EXPECT_EQ(c->selectedRingIndex(), 1);
  EXPECT_TRUE(reports.deleted.empty());

  // The menu closes after its action: leave edit mode and select the first ring.
  tap({1500, 900}, ms);
  game->stepOnce(0);
  ASSERT_FALSE(c->inEditMode());
  tap({200, 200}, ms);
  game->stepOnce(0);
  ASSERT_EQ(c->selectedRingIndex(), 0);
  game->pressMenuAction(2);
  game->stepOnce(0);
  game->stepOnce(0);
  ASSERT_EQ(c->connectorRings().size(), 1u);
  EXPECT_EQ(c->connectorRings()[0]->ringIndex(), 0);
  EXPECT_NEAR(c->connectorRings()[0]->centre().x, 600, 1e-9);
  EXPECT_EQ(c->children().size() - c->childrenOfType<scene::Effect>().size(), 1u);  // the old rings left
  EXPECT_TRUE(reports.deleted.empty());
  loop.advance(std::chrono::milliseconds(500));
  ASSERT_FALSE(reports.metadata.empty());
  EXPECT_EQ(reports.metadata.back().second["reference_points"].size(), 1u);

  // The last ring: the whole connector goes.
  tap({1500, 900}, ms);
  game->stepOnce(0);
  tap({600, 200}, ms);
  game->stepOnce(0);
  game->pressMenuAction(2);
  EXPECT_EQ(reports.deleted.size(), 1u);
}

TEST_F(ConnectorTest, ADraggedRingIsKeyedAtTheCurrentMomentAndStored) {
  auto c = loaded(1, {{200, 200}, {600, 200}});
  position = std::chrono::seconds(3);
  drag({600, 200}, {700, 260}, ms);
  game->stepOnce(0);
  auto& ring = *c->connectorRings()[1];
  EXPECT_NEAR(ring.centre().x, 700, 1e-9);
  EXPECT_NEAR(ring.centre().y, 260, 1e-9);
  // The connector itself stays.
  EXPECT_EQ(c->position(), (Vec2{0, 0}));
  EXPECT_NEAR(c->connectorRingReferencePoints()[1].center.x, 700, 1e-9);
  loop.advance(std::chrono::milliseconds(500));
  ASSERT_FALSE(reports.metadata.empty());
  Json keys = reports.metadata.back().second["reference_points"][1]["position"];
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys["3.0"], Vector2JsonConverter::toJson({643, 243}));
  // Back to the state of cut time zero: every ring at its first keyframe, the dragged one included.
  c->restablishKeyframedPropertiesInitalState();
  const std::vector<Vec2> first{{200, 200}, {600, 200}};
  for (std::size_t i = 0; i < first.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(c->connectorRings()[i]->centre().x, first[i].x, 1e-9);
    EXPECT_NEAR(c->connectorRings()[i]->centre().y, first[i].y, 1e-9);
  }
}

TEST_F(ConnectorTest, ARowFromAnotherDeviceMovesTheRingsAndRebuildsThemWhenTheirCountChanges) {
  auto c = loaded(1, {{200, 200}, {600, 200}});
  Json m = c->metadataToJsonMap();
  m["reference_points"][1] = ringJson({843, 283}, {114, 34});
  m["ring_fill_color"] = 0xFF00FF00u;
  c->updateAnnotation(rowOf(*c, m));
  game->stepOnce(0);
  ASSERT_EQ(c->connectorRings().size(), 2u);
  EXPECT_NEAR(c->connectorRings()[1]->centre().x, 900, 1e-9);
  EXPECT_EQ(c->connectorRings()[1]->fillColor(), 0xFF00FF00u);

  // One ring fewer, then three more: the components follow the rows, and a later move reaches its own record.
  for (std::size_t n : {1u, 4u}) {
    SCOPED_TRACE(n);
    Json rings = Json::array();
    for (std::size_t i = 0; i < n; ++i) rings.push_back(ringJson({100.0 + 200 * i, 500}, {114, 34}));
    m["reference_points"] = rings;
    c->updateAnnotation(rowOf(*c, m));
    game->stepOnce(0);
    game->stepOnce(0);
    ASSERT_EQ(c->connectorRings().size(), n);
    ASSERT_EQ(c->connectorRingReferencePoints().size(), n);
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(c->connectorRings()[i]->ringIndex(), static_cast<int>(i));
    EXPECT_EQ(c->childrenOfType<ConnectorRing>().size(), n);
    c->connectorRings()[n - 1]->setPosition({1000, 900});
    EXPECT_NEAR(c->connectorRingReferencePoints()[n - 1].center.y, 917, 1e-9);
  }
  EXPECT_EQ(c->metadataToJson()["reference_points"].size(), 4u);
}

TEST_F(ConnectorTest, ASyncedRowWithOtherRingsIsShownAtTheMomentOnScreen) {
  // The open scene stands at 2 s; rows with more and with fewer rings replace the ring components during the seek
  // that shows them, and every ring stands where its keys put it at that moment.
  auto c = loaded(1, {{200, 200}, {600, 200}});
  position = std::chrono::seconds(2);
  seek(2);
  struct Case {
    std::vector<Keyframes> rings;  // centres by moment
    std::vector<Vec2> at2s;
  } cases[] = {
      {{{{0, {200, 200}}}, {{0, {600, 200}}, {4, {600, 600}}}, {{0, {1000, 300}}}}, {{200, 200}, {600, 400}, {1000, 300}}},
      {{{{0, {900, 900}}, {2, {1100, 700}}}}, {{1100, 700}}},
      {{{{0, {100, 100}}}, {{0, {300, 100}}}, {{1, {500, 100}}}, {{0, {700, 100}}}},
       {{100, 100}, {300, 100}, {500, 100}, {700, 100}}},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.at2s.size());
    Json m = c->metadataToJsonMap();
    Json rings = Json::array();
    for (auto& keys : k.rings) {
      Keyframes topLeft;
      for (auto& [moment, centre] : keys) topLeft[moment] = centre - Vec2{57, 17};
      rings.push_back({{"position", KeyframesMapConverter::toJson(topLeft)}, {"size", Vector2JsonConverter::toJson({114, 34})},
                     {"associated_track_id", nullptr}});
    }
    m["reference_points"] = rings;
    EXPECT_EQ(updateAnnotationsFromRows(*game, {rowOf(*c, m)}), std::vector<Tsid>{c->id()});
    ASSERT_EQ(c->connectorRings().size(), k.at2s.size());
    EXPECT_EQ(c->childrenOfType<ConnectorRing>().size(), k.at2s.size());
    for (std::size_t i = 0; i < k.at2s.size(); ++i) {
      EXPECT_NEAR(c->connectorRings()[i]->centre().x, k.at2s[i].x, 1e-6) << i;
      EXPECT_NEAR(c->connectorRings()[i]->centre().y, k.at2s[i].y, 1e-6) << i;
    }
    EXPECT_EQ(c->metadataToJsonMap()["reference_points"], rings);
  }
}

// A cut twice the reference size: new connectors scale their line width by 2.
struct LargeCutConnectorTest : GameFixture {
  LargeCutConnectorTest() : GameFixture({3840, 2160}) {}
};

TEST_F(LargeCutConnectorTest, ARowThatIsNotReadKeepsTheStoredLineWidthAndRings) {
  auto c = Connector::init("c", Tsid(1), 0, 20, game->annotationsRatio());
  ASSERT_EQ(c->lineWidth(), 12);
  Json m = c->metadataToJson();
  m["reference_points"] = Json::array({ringJson({100, 100}, {228, 68}), ringJson({900, 100}, {228, 68})});
  m["position"] = Vector2JsonConverter::toJson({0, 0});
  c->populateMetadataFromJson(m);
  addAndMount(c);
  persistence::Annotation row;
  row.id = c->id();
  row.name = c->name();
  row.startDuration = toDuration(c->startAt());
  row.endDuration = toDuration(c->endAt());
  row.type = AnnotationType::connector;
  for (const char* missing : {"position", "reference_points"}) {
    SCOPED_TRACE(missing);
    Json partial = c->metadataToJsonMap();
    partial.erase(missing);
    row.metadata = persistence::JsonObject(partial);
    c->updateAnnotation(row);
    c->updateAnnotation(row);
    EXPECT_EQ(c->lineWidth(), 12);
    EXPECT_EQ(c->connectorRings().size(), 2u);
    EXPECT_EQ(c->metadataToJson()["line_width"], 12.0);
  }
  // A whole row is read as stored: its width is already scaled.
  row.metadata = persistence::JsonObject(c->metadataToJsonMap());
  c->updateAnnotation(row);
  EXPECT_EQ(c->lineWidth(), 12);
}

TEST_F(ConnectorTest, RingAndLineControlsRestyleEveryRingAndTheLinesAndAreStored) {
  auto c = loaded(1, {{200, 200}, {600, 200}});
  struct Locale {
    const char* language;
    const char* width;
  } locales[] = {{"en", "Width"}, {"pt", "Largura"}};
  for (auto& l : locales) {
    auto texts = lookupMatchAnalysisLocalizations(core::Locale(l.language, ""));
    auto groups = configurationsOf(*c);
    ASSERT_EQ(groups.size(), 2u);  // no chroma key on the cut
    EXPECT_EQ(groups[0]->iconGlyph(), 0xE917u);
    EXPECT_EQ(groups[1]->iconGlyph(), 0xF0C1u);
    auto lines = groups[1]->concreteConfigurations(*texts);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2]->className, "LineWidthConfiguration");
    EXPECT_EQ(lines[2]->label, l.width);
  }
  auto en = lookupMatchAnalysisLocalizations(core::Locale("en", ""));
  auto groups = configurationsOf(*c);
  auto rings = groups[0]->concreteConfigurations(*en);
  auto lines = groups[1]->concreteConfigurations(*en);
  ASSERT_EQ(rings.size(), 4u);
  dynamic_cast<ColorConfiguration&>(*rings[0]).setValue(0xFF0000FF);
  dynamic_cast<SliderConfiguration&>(*rings[3]).setValue(0.5);  // border opacity
  dynamic_cast<ColorConfiguration&>(*lines[0]).setValue(0x800000FF);
  dynamic_cast<OptionsConfiguration&>(*lines[1]).setValue(1);
  dynamic_cast<SliderConfiguration&>(*lines[2]).setValue(12);
  for (auto& r : c->connectorRings()) {
    EXPECT_EQ(r->fillColor(), 0xFF0000FFu);
    EXPECT_EQ(r->borderColor(), 0x80FFFFFFu);
  }
  // The lines fade by their own opacities whatever the colour's alpha.
  EXPECT_EQ(c->lineGradientColors()[0], 0x000000FFu);
  EXPECT_EQ(c->lineGradientColors()[1], 0xB30000FFu);
  reports.metadata.clear();
  loop.advance(std::chrono::milliseconds(500));
  ASSERT_EQ(reports.metadata.size(), 1u);
  auto& m = reports.metadata[0].second;
  EXPECT_EQ(m["ring_fill_color"], 0xFF0000FFu);
  EXPECT_EQ(m["ring_border_color"], 0x80FFFFFFu);
  EXPECT_EQ(m["line_fill_color"], 0x800000FFu);
  EXPECT_EQ(m["line_fill_type"], "dashed");
  EXPECT_EQ(m["line_width"], 12.0);
}

}  // namespace
}  // namespace veltra::match_analysis::game
