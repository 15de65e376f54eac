#include <gtest/gtest.h>

#include "game_fixture.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::match_analysis::game {
namespace {

using testing::GameFixture;
using testing::Surface;

Json arrowMetadata() {
  return Json::parse(
      R"({"p1":{"x":0.0,"y":0.0},"p2":{"x":100.0,"y":0.0},"position":{"0.0":{"x":10.0,"y":10.0}},)"
      R"("direction":"forward","fill_color":4294901760,"fill_type":"dashed","height":0.0,"curvature":0.5,)"
      R"("line_width":null,"head_width":null,"head_length":null,"associatedTrackIds":[]})");
}

persistence::Annotation row(std::int64_t id, AnnotationType type, Json metadata) {
  persistence::Annotation r;
  r.id = Tsid(id);
  r.name = "row";
  r.endDuration = std::chrono::seconds(5);
  r.type = type;
  // A metadata value that is not an object cannot be held as one: keep it under a key the kinds do not read.
  r.metadata = metadata.is_object() ? persistence::JsonObject(metadata) : persistence::JsonObject();
  return r;
}

struct BadRowsTest : GameFixture {
  std::vector<platform::logging::LogRecord> warnings;
  platform::logging::ListenerId listener;
  BadRowsTest() {
    listener = platform::logging::LogHub::instance().addListener([this](const platform::logging::LogRecord& r) {
      if (r.level == platform::logging::Level::WARNING) warnings.push_back(r);
    });
  }
  ~BadRowsTest() override { platform::logging::LogHub::instance().removeListener(listener); }
};

TEST_F(BadRowsTest, ARowThatCannotBeReadIsSkippedWithAWarningNamingClassAndKeyAndTheOthersLoad) {
  struct Case {
    const char* name;
    std::function<void(Json&)> spoil;
    const char* key;  // none: the row loads (drawn within the caps)
  };
  std::string big(1 << 20, 'x');
  std::vector<Case> cases{
      {"missing key", [](Json& j) { j.erase("p2"); }, "p2"},
      {"wrong type", [](Json& j) { j["fill_color"] = "red"; }, "fill_color"},
      {"unknown enum text", [](Json& j) { j["direction"] = "sideways"; }, "direction"},
      {"1 MB enum text", [&](Json& j) { j["fill_type"] = big; }, "fill_type"},
      {"empty keyframe map", [](Json& j) { j["position"] = Json::object(); }, "position"},
      {"moment abc", [](Json& j) { j["position"] = {{"abc", {{"x", 0}, {"y", 0}}}}; }, "position"},
      {"moment NaN", [](Json& j) { j["position"] = {{"NaN", {{"x", 0}, {"y", 0}}}}; }, "position"},
      {"moment 1e999", [](Json& j) { j["position"] = {{"1e999", {{"x", 0}, {"y", 0}}}}; }, "position"},
      {"vector without y", [](Json& j) { j["p1"] = {{"x", 0}}; }, "p1"},
      {"width 0", [](Json& j) { j["line_width"] = 0; }, nullptr},
      {"width -3", [](Json& j) { j["line_width"] = -3; }, nullptr},
      {"coordinates of 1e12", [](Json& j) { j["p2"] = {{"x", 1e12}, {"y", 1e12}}; }, nullptr},
  };
  std::vector<persistence::Annotation> rows;
  std::int64_t id = 1;
  for (auto& c : cases) {
    Json m = arrowMetadata();
    c.spoil(m);
    rows.push_back(row(id++, AnnotationType::arrow, m));
  }
  rows.push_back(row(id++, AnnotationType::pause, Json::object()));                    // left out, no warning
  rows.push_back(row(id++, AnnotationType::lightBeam, arrowMetadata()));              // another kind's metadata
  auto quadMeta = quad(99, {0, 0, 10, 10})->metadataToJsonMap();
  quadMeta["stripes_width"] = -20;
  quadMeta["fill_type"] = "diagonalStripes";
  rows.push_back(row(id++, AnnotationType::quadrilateral, quadMeta));

  auto drawn = annotationsFromRows(rows, 1);
  std::size_t loadsExpected = 0;
  for (auto& c : cases) loadsExpected += c.key == nullptr;
  EXPECT_EQ(drawn.size(), loadsExpected + 1);

  std::size_t w = 0;
  for (auto& c : cases) {
    if (!c.key) continue;
    ASSERT_LT(w, warnings.size()) << c.name;
    const auto& text = warnings[w++].message;
    EXPECT_NE(text.find("ArrowMetadata"), std::string::npos) << c.name << ": " << text.substr(0, 200);
    EXPECT_NE(text.find(std::string("\"") + c.key + "\""), std::string::npos) << c.name;
    EXPECT_NE(text.find("AnnotationType.arrow"), std::string::npos) << c.name;
    EXPECT_LT(text.size(), 400u) << c.name;  // the bad value itself is not repeated
  }
  ASSERT_EQ(warnings.size(), w + 1);
  EXPECT_NE(warnings.back().message.find("AnnotationType.lightBeam"), std::string::npos);

  // What loaded draws and finishes, and the stored values are kept as they were.
  game->addAnnotations(drawn);
  seek(1);
  Surface s(64, 36);
  game->setCanvasSize({64, 36});
  game->render(s.cr());
  EXPECT_EQ(cairo_status(s.cr()), CAIRO_STATUS_SUCCESS);
  auto* zero = dynamic_cast<Arrow*>(drawn[0].get());
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->metadataToJson()["line_width"], 0);
  EXPECT_EQ(zero->chevronCount(), 0);
}

TEST_F(BadRowsTest, KindMetadataThatIsNotAnObjectFailsNamingTheClass) {
  auto a = arrow(1, {0, 0}, {10, 0});
  auto before = a->metadataToJson();
  for (const char* bad : {"[1,2]", "\"text\"", "3", "null"}) {
    try {
      a->populateMetadataFromJson(Json::parse(bad));
      ADD_FAILURE() << bad;
    } catch (const AnnotationMetadataError& e) {
      EXPECT_EQ(e.className(), "ArrowMetadata");
      EXPECT_EQ(e.key(), "metadata");
    }
  }
  EXPECT_EQ(a->metadataToJson(), before);  // nothing changed
}

TEST_F(BadRowsTest, BaseKeysThatCannotBeReadClearTheLinksWithAWarningAndNeverStopTheLoad) {
  auto a = arrow(1, {0, 0}, {10, 0});
  a->updateAssociatedTrackIds({"t1"});
  a->populateBaseMetadataFromJson(Json::parse("[1,2]"), "GameAnnotation.updateAnnotation");
  EXPECT_TRUE(a->associatedTrackIds().empty());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].loggerName, "GameAnnotation.updateAnnotation");
  EXPECT_EQ(warnings[0].message.rfind("Failed to decode manual annotation metadata: ", 0), 0u);
  // Not a list: no links, no warning.
  a->populateBaseMetadataFromJson(Json::parse(R"({"associatedTrackIds":"x"})"), "GameAnnotation.fromAnnotation");
  EXPECT_TRUE(a->associatedTrackIds().empty());
  EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(BadRowsTest, MetadataReportsAreDebouncedDroppedWithTheAnnotationAndSentWhenTheGameGoes) {
  auto a = arrow(1, {0, 0}, {10, 0});
  addAndMount(a);
  a->onMetadataChanged();
  loop.advance(std::chrono::milliseconds(300));
  a->setP2({20, 0});
  a->onMetadataChanged();
  loop.advance(std::chrono::milliseconds(499));
  EXPECT_TRUE(reports.metadata.empty());
  loop.advance(std::chrono::milliseconds(1));
  ASSERT_EQ(reports.metadata.size(), 1u);
  EXPECT_EQ(reports.metadata[0].first, Tsid(1));
  EXPECT_EQ(reports.metadata[0].second["p2"]["x"], 20.0);  // the metadata at the time it fired

  // Removed with a report pending: nothing is sent for an annotation that left.
  a->onMetadataChanged();
  game->removeAnnotationById(a->id());
  game->stepOnce(0);
  loop.advance(std::chrono::seconds(1));
  EXPECT_EQ(reports.metadata.size(), 1u);

  // A game that goes away sends what is pending at once.
  auto b = arrow(2, {0, 0}, {10, 0});
  addAndMount(b);
  b->onMetadataChanged();
  game.reset();
  ASSERT_EQ(reports.metadata.size(), 2u);
  EXPECT_EQ(reports.metadata[1].first, Tsid(2));
}

}  // namespace
}  // namespace veltra::match_analysis::game
