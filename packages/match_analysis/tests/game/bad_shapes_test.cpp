// Shape rows from other devices that cannot be drawn as they are: each is skipped with a warning naming its class
// and key, or drawn within the caps with its stored values kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "annotate_video_cut/game/annotations/light_beam/light_beam.h"
#include "annotate_video_cut/game/annotations/player_identifier/player_identifier.h"
#include "annotate_video_cut/game/annotations/polygon/polygon.h"
#include "annotate_video_cut/game/annotations/ring/ring.h"
#include "annotate_video_cut/game/annotations/text/text.h"
#include "game_fixture.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::match_analysis::game {
namespace {

using testing::GameFixture;
using testing::Surface;

struct BadShapesTest : GameFixture {
  std::vector<std::string> warnings;
  platform::logging::ListenerId listener;
  BadShapesTest() {
    listener = platform::logging::LogHub::instance().addListener([this](const platform::logging::LogRecord& r) {
      if (r.level == platform::logging::Level::WARNING) warnings.push_back(r.message);
    });
  }
  ~BadShapesTest() override { platform::logging::LogHub::instance().removeListener(listener); }
};

TEST_F(BadShapesTest, EachBadRowIsSkippedWithItsWarningOrDrawnWithinTheCapsAndKeptAsStored) {
  Json id = ID::init("i", Tsid(1), 0, 5, 1)->metadataToJsonMap();
  Json ring = Ring::init("r", Tsid(1), 0, 5, 1)->metadataToJsonMap();
  Json beam = LightBeam::init("b", Tsid(1), 0, 5, 1)->metadataToJsonMap();
  Json text = Text::init("t", Tsid(1), 0, 5, 1)->metadataToJsonMap();
  text["text"] = "x";
  text["size"] = Vector2JsonConverter::toJson({200, 40});
  Json polygon = Polygon::init("p", Tsid(1), 0, 5, 1)->metadataToJsonMap();
  polygon["border_type"] = "dashed";
  polygon["fill_type"] = "diagonalStripes";
  Json many = Json::array();
  for (int i = 0; i < 100'000; ++i) {
    double a = i * 2 * 3.141592653589793 / 100'000;
    Json v = Json::object();
    v["offset"] = Vector2JsonConverter::toJson({96 + 90 * std::cos(a), 54 + 50 * std::sin(a * 7)});
    v["keyframes"] = nullptr;
    v["associated_track_id"] = nullptr;
    many.push_back(std::move(v));
  }
  std::string mega;
  while (mega.size() < 1'000'000) mega += "<b>press</b> ";
  struct Case {
    const char* name;
    AnnotationType type;
    Json base;
    std::function<void(Json&)> spoil;
    const char* className;  // none: drawn
    const char* key;
  } cases[] = {
      {"drawing position left", AnnotationType::id, id, [](Json& j) { j["drawing_position"] = "left"; }, "IDMetadata",
       "drawing_position"},
      {"number as text", AnnotationType::id, id, [](Json& j) { j["player_number"] = "7"; }, "IDMetadata",
       "player_number"},
      {"number 1e300", AnnotationType::id, id, [](Json& j) { j["player_number"] = 1e300; }, "IDMetadata",
       "player_number"},
      {"ring size not numeric", AnnotationType::ring, ring, [](Json& j) { j["size"] = {{"x", "a"}, {"y", 3}}; },
       "RingMetadata", "size"},
      {"ring colour as text", AnnotationType::ring, ring, [](Json& j) { j["border_color"] = "white"; },
       "RingMetadata", "border_color"},
      {"beam without its border", AnnotationType::lightBeam, beam, [](Json& j) { j.erase("base_border_color"); },
       "LightBeamMetadata", "base_border_color"},
      {"alignment sideways", AnnotationType::text, text, [](Json& j) { j["text_alignment"] = "sideways"; },
       "TextMetadata", "text_alignment"},
      {"markup", AnnotationType::text, text, [](Json& j) { j["text"] = "<span size=\"999999\">big</span>"; }, nullptr, nullptr},
      {"a megabyte of words", AnnotationType::text, text, [&](Json& j) { j["text"] = mega; }, nullptr, nullptr},
      {"font size 1e9", AnnotationType::text, text, [](Json& j) { j["font_size"] = 1e9; }, nullptr, nullptr},
      {"font size -5", AnnotationType::text, text, [](Json& j) { j["font_size"] = -5; }, nullptr, nullptr},
      {"ring of 1e12", AnnotationType::ring, ring, [](Json& j) { j["size"] = {{"x", 1e12}, {"y", 1e12}}; }, nullptr, nullptr},
      {"beam of negative size", AnnotationType::lightBeam, beam, [](Json& j) { j["size"] = {{"x", -50}, {"y", -9}}; }, nullptr, nullptr},
      {"empty name", AnnotationType::id, id, [](Json& j) { j["player_name"] = ""; }, nullptr, nullptr},
      {"a megabyte name", AnnotationType::id, id, [&](Json& j) { j["player_name"] = mega; }, nullptr, nullptr},
      {"no vertices", AnnotationType::polygon, polygon, [](Json& j) { j["vertices"] = Json::array(); }, nullptr, nullptr},
      {"100,000 vertices", AnnotationType::polygon, polygon, [&](Json& j) { j["vertices"] = many; }, nullptr, nullptr},
      {"vertices as an object", AnnotationType::polygon, polygon, [](Json& j) { j["vertices"] = Json::object(); },
       "PolygonMetadata", "vertices"},
      {"vertex without offset", AnnotationType::polygon, polygon,
       [](Json& j) { j["vertices"] = Json::array({Json::object()}); }, "PolygonVertex", "offset"},
  };
  std::vector<persistence::Annotation> rows;
  std::vector<Json> drawnMetadata;
  std::int64_t next = 1;
  for (auto& k : cases) {
    Json m = k.base;
    k.spoil(m);
    persistence::Annotation r;
    r.id = Tsid(next++);
    r.name = k.name;
    r.endDuration = std::chrono::seconds(5);
    r.type = k.type;
    r.metadata = persistence::JsonObject(m);
    rows.push_back(r);
    if (!k.className) drawnMetadata.push_back(m);
  }
  auto drawn = annotationsFromRows(rows, 1);
  ASSERT_EQ(drawn.size(), drawnMetadata.size());
  std::size_t w = 0;
  for (auto& k : cases) {
    if (!k.className) continue;
    SCOPED_TRACE(k.name);
    ASSERT_LT(w, warnings.size());
    EXPECT_NE(warnings[w].find(k.className), std::string::npos) << warnings[w];
    EXPECT_NE(warnings[w].find(std::string("\"") + k.key + "\""), std::string::npos) << warnings[w];
    ++w;
  }
  EXPECT_EQ(warnings.size(), w);

  game->addAnnotations(drawn);
  seek(1);
  Surface s(192, 108);
  game->setCanvasSize({192, 108});
  game->render(s.cr());
  EXPECT_EQ(cairo_status(s.cr()), CAIRO_STATUS_SUCCESS);
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    EXPECT_TRUE(drawn[i]->metadataToJsonMap() == drawnMetadata[i]) << drawn[i]->name();  // kept as stored
  }
  auto* markup = dynamic_cast<Text*>(drawn[0].get());
  ASSERT_TRUE(markup);
  EXPECT_EQ(markup->textPainter().text, "<span size=\"999999\">big</span>");
  EXPECT_LT(markup->laidOutHeight(), 200);  // the span's size was not applied
  auto* huge = dynamic_cast<Text*>(drawn[2].get());
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->textPainter().style.size, Text::kMaxDrawnFontSize);
  auto named = [&](const std::string& name) {
    auto it = std::find_if(drawn.begin(), drawn.end(), [&](auto& a) { return a->name() == name; });
    return it == drawn.end() ? nullptr : it->get();
  };
  auto* longName = dynamic_cast<ID*>(named("a megabyte name"));
  ASSERT_TRUE(longName);
  EXPECT_EQ(longName->playerName(), mega);
  EXPECT_LE(longName->painterInfo().namePainter.text.size(), Text::kMaxDrawnBytes);
  auto* none = dynamic_cast<Polygon*>(drawn[drawn.size() - 2].get());
  ASSERT_TRUE(none);
  EXPECT_EQ(none->annotationBoundingBox().size, Vec2(0, 0));
  EXPECT_FALSE(none->containsLocalPoint({0, 0}));
  auto* dense = dynamic_cast<Polygon*>(drawn.back().get());
  ASSERT_TRUE(dense);
  EXPECT_EQ(dense->vertices().size(), 100'000u);
  EXPECT_LE(dense->dashedOutlinePath().subPathCount(), kMaxDashes);
}

}  // namespace
}  // namespace veltra::match_analysis::game
