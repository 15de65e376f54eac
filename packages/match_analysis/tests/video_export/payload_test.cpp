// The launch payload and its segments both ways, the export's paths and names, and the resolution of cuts.

#include <gtest/gtest.h>

#include "presentation/presentation_fixture.h"
#include "veltra/persistence/models/json_model_reading.h"
#include "video_export/pipeline/export_segment.h"

namespace veltra::match_analysis::video_export {
namespace {

using namespace std::chrono_literals;
using presentation::testing::arrow;
using presentation::testing::pauseAt;

Annotation drawn(std::int64_t id, Microseconds start, Microseconds end) {
  Annotation a = arrow(id, "arrow " + std::to_string(id));
  a.startDuration = start;
  a.endDuration = end;
  a.timelineOrder = 4;
  a.videoCutId = Tsid(77);
  a.metadata = persistence::JsonObject(Json{{"color", 4278190335LL}, {"points", Json::array({1, 2})}});
  return a;
}

ExportSegment segment() {
  ExportSegment s;
  s.id = Tsid(-9000000000000000001LL);
  s.timelineOrder = 2;
  s.videoFilePath = "/videos/it's a clip.mp4";
  s.start = 12345600us;
  s.end = 20s;
  s.annotations = {drawn(5, 1500ms, 2s)};
  s.annotations[0].annotationGroupId = Tsid(12);
  s.pauses = {{14s, 15500ms}};
  s.chroma = ChromaKeyConfig{persistence::Color::fromArgb(0xFF00FF00), 0.25, 0.125, true};
  return s;
}

ExportLaunchPayload payload() {
  ExportLaunchPayload p;
  p.fileName = "match 1";
  p.outputPath = "/home/u/videos/match 1.mp4";
  p.workRootDirectory = "/home/u/base/match_analysis/video_export_work";
  ExportSegment second = segment();
  second.id = Tsid(3);
  second.timelineOrder = 1;
  second.chroma.reset();
  second.pauses.clear();
  second.annotations.clear();
  p.segments = {segment(), second};
  return p;
}

std::vector<std::string> keysOf(const Json& j) {
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST(ExportPayloadJson, WritesTheKeysInOrderWithMillisecondsOutsideAndMicrosecondsInsideAnnotations) {
  Json j = payload().toJson();
  EXPECT_EQ(keysOf(j), (std::vector<std::string>{"type", "file_name", "output_path", "work_root_directory", "segments",
                                                 "forced_encoder"}));
  EXPECT_EQ(j["type"], "videoExport");
  EXPECT_TRUE(j["forced_encoder"].is_null());
  const Json& s = j["segments"][0];
  EXPECT_EQ(keysOf(s), (std::vector<std::string>{"id", "timeline_order", "video_file_path", "start", "end", "annotations",
                                                 "pauses", "chroma"}));
  EXPECT_EQ(s["id"], "-9000000000000000001");
  EXPECT_EQ(s["start"], 12345);
  EXPECT_EQ(s["end"], 20000);
  EXPECT_EQ(s["pauses"], Json::parse(R"([{"start":14000,"end":15500}])"));
  EXPECT_EQ(s["chroma"]["targetColor"], 0xFF00FF00LL);
  EXPECT_EQ(keysOf(s["chroma"]), (std::vector<std::string>{"targetColor", "threshold", "smoothness"}));
  EXPECT_EQ(s["annotations"][0]["startDuration"], 1500000);
  EXPECT_EQ(s["annotations"][0]["endDuration"], 2000000);
  EXPECT_EQ(s["annotations"][0]["annotationGroupId"], "12");
  EXPECT_TRUE(s["annotations"][0]["playerId"].is_null());
  EXPECT_TRUE(j["segments"][1]["chroma"].is_null());

  auto forced = payload();
  forced.forcedEncoder = VideoEncoderBackend::mediaFoundation;
  EXPECT_EQ(forced.toJson()["forced_encoder"], "mediaFoundation");
}

TEST(ExportPayloadJson, ReadsBackWhatItWroteLosingOnlySubMillisecondsAndThePreviewFlag) {
  auto original = payload();
  original.forcedEncoder = VideoEncoderBackend::openh264;
  Json text = Json::parse(original.toJson().dump());
  text["mainWindowId"] = "42";
  auto read = ExportLaunchPayload::fromJson(text);
  EXPECT_EQ(read.segments[0].start, 12345ms);
  EXPECT_EQ(read.segments[0].end, 20s);
  EXPECT_FALSE(read.segments[0].chroma->showPreview);
  // Apart from those two, everything comes back as it was, segments in the order written.
  auto expected = original;
  expected.segments[0].start = 12345ms;
  expected.segments[1].start = 12345ms;
  expected.segments[0].chroma->showPreview = false;
  EXPECT_EQ(read, expected);
  EXPECT_EQ(read.segments[0].annotations[0].startDuration, 1500ms);
  EXPECT_EQ(read.segments[1].id, Tsid(3));
}

TEST(ExportPayloadJson, ReadingToleratesWhatIsOptionalAndTruncatesNumbers) {
  Json j = payload().toJson();
  j.erase("type");
  j.erase("forced_encoder");
  j["segments"][0]["timeline_order"] = 3.9;
  j["segments"][0]["start"] = 1500.7;
  j["segments"][0]["pauses"][0]["end"] = 15999.9;
  j["segments"][0].erase("chroma");
  j["segments"][0]["annotations"][0].erase("playerId");
  j["segments"][0]["unknown"] = "ignored";
  j["segments"][1]["chroma"] = nullptr;
  auto read = ExportLaunchPayload::fromJson(j);
  EXPECT_EQ(read.type, core::SecondaryWindowKind::videoExport);
  EXPECT_FALSE(read.forcedEncoder);
  EXPECT_EQ(read.segments[0].timelineOrder, 3);
  EXPECT_EQ(read.segments[0].start, 1500ms);
  EXPECT_EQ(read.segments[0].pauses[0].end, 15999ms);
  EXPECT_FALSE(read.segments[0].chroma);
  EXPECT_FALSE(read.segments[1].chroma);
  EXPECT_FALSE(read.segments[0].annotations[0].playerId);
  EXPECT_TRUE(read.segments[1].pauses.empty());
  EXPECT_TRUE(read.segments[1].annotations.empty());
}

TEST(ExportPayloadJson, AnUnreadableValueFailsNamingTheTypeAndTheKey) {
  struct Case {
    const char* what;
    std::function<void(Json&)> spoil;
    const char* model;
    const char* key;
  };
  auto annotation = [](Json& j) -> Json& { return j["segments"][0]["annotations"][0]; };
  std::vector<Case> cases{
      {"an unknown encoder", [](Json& j) { j["forced_encoder"] = "x265"; }, "ExportLaunchPayload", "forced_encoder"},
      {"an unknown kind", [](Json& j) { j["type"] = "printer"; }, "ExportLaunchPayload", "type"},
      {"no output path", [](Json& j) { j.erase("output_path"); }, "ExportLaunchPayload", "output_path"},
      {"segments not a list", [](Json& j) { j["segments"] = Json::object(); }, "ExportLaunchPayload", "segments"},
      {"a segment that is no object", [](Json& j) { j["segments"][1] = 5; }, "ExportLaunchPayload", "segments"},
      {"a numeric id", [](Json& j) { j["segments"][0]["id"] = 5; }, "ExportSegment", "id"},
      {"a start as text", [](Json& j) { j["segments"][0]["start"] = "12"; }, "ExportSegment", "start"},
      {"no pauses", [](Json& j) { j["segments"][0].erase("pauses"); }, "ExportSegment", "pauses"},
      {"a pause without end", [](Json& j) { j["segments"][0]["pauses"][0].erase("end"); }, "Pause", "end"},
      {"a real key colour", [](Json& j) { j["segments"][0]["chroma"]["targetColor"] = 1.5; }, "ChromaKeyConfig",
       "targetColor"},
      {"a real start duration", [&](Json& j) { annotation(j)["startDuration"] = 1500000.0; }, "Annotation",
       "startDuration"},
      {"a real order", [&](Json& j) { annotation(j)["timelineOrder"] = 1.0; }, "Annotation", "timelineOrder"},
      {"no video cut", [&](Json& j) { annotation(j).erase("videoCutId"); }, "Annotation", "videoCutId"},
      {"no group key", [&](Json& j) { annotation(j).erase("annotationGroupId"); }, "Annotation", "annotationGroupId"},
      {"an unknown annotation kind", [&](Json& j) { annotation(j)["type"] = "square"; }, "Annotation", "type"},
      {"metadata as a list", [&](Json& j) { annotation(j)["metadata"] = Json::array(); }, "Annotation", "metadata"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Json j = payload().toJson();
    c.spoil(j);
    try {
      ExportLaunchPayload::fromJson(j);
      ADD_FAILURE() << "read";
    } catch (const persistence::JsonModelError& e) {
      EXPECT_EQ(e.model(), c.model);
      EXPECT_EQ(e.key(), c.key);
    }
  }
  EXPECT_ANY_THROW(ExportLaunchPayload::fromJson(Json::array()));
}

TEST(ExportPaths, JoinTheFolderAndTheNameAndKeepWorkUnderTheModulesFolder) {
  auto paths = ExportPaths::resolve("/home/u/base/match_analysis", "match 1", "/home/u/videos");
  EXPECT_EQ(paths.outputPath, "/home/u/videos/match 1.mp4");
  EXPECT_EQ(paths.workRootDirectory, "/home/u/base/match_analysis/video_export_work");
  EXPECT_EQ(ExportPaths::resolve("/m", "clip.mp4", "/v").outputPath, "/v/clip.mp4.mp4");
  EXPECT_EQ(ExportPaths::renderedFileIn("/w/17"), "/w/17/result.mp4");
}

TEST(ExportPaths, ANameThatWouldLeaveTheChosenFolderIsRefused) {
  for (std::string bad : {"../x", "a/b", ".", "..", "tab\there", "line\nbreak", "back\\slash", ""}) {
    SCOPED_TRACE(bad);
    auto problem = exportFileNameProblem(bad, false);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("\"/\""), std::string::npos);
    EXPECT_TRUE(exportFileNameProblem(bad, true));
  }
  for (std::string fine : {"match 1", "it's", "%d", "-a", "concat:x", "..x", "Jogo ção"}) {
    EXPECT_FALSE(exportFileNameProblem(fine, false)) << fine;
  }
}

std::shared_ptr<const presentation::PlayablePresentationVideoCut> cut(std::int64_t id, std::int64_t order,
                                                                      std::optional<AssetLocation> location,
                                                                      std::vector<Annotation> annotations,
                                                                      std::optional<ChromaKeyConfig> chroma = {}) {
  VideoCutDto videoCut;
  videoCut.id = Tsid(id + 1000);
  videoCut.start = 10s;
  videoCut.end = 20s;
  videoCut.chromaKeyConfig = chroma;
  auto playable = PlayableVideoCut::make(videoCut, false, std::move(location));
  return presentation::PlayablePresentationVideoCut::make({Tsid(id), order, Tsid(7), videoCut.id}, playable,
                                                          std::move(annotations));
}

TEST(ResolveCutSegments, KeepsTheGivenOrderMergesPausesAndLeavesPausesOutOfTheAnnotations) {
  ChromaKeyConfig key{persistence::Color::fromArgb(0xFF0000FF), 0.3, 0.1, false};
  auto b = cut(2, 5, AssetLocation{true, "/v/b.mp4"},
               {drawn(20, 11s, 12s), pauseAt(21, 12s, 14s), pauseAt(22, 13s, 16s), pauseAt(23, 18s, 19s),
                pauseAt(24, 19s, 20s)},
               key);
  auto a = cut(1, 1, AssetLocation{true, "/v/a.mp4"}, {});
  auto segments = resolveAllCutSegments({b, a});
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].id, Tsid(2));
  EXPECT_EQ(segments[0].timelineOrder, 5);
  EXPECT_EQ(segments[0].videoFilePath, "/v/b.mp4");
  EXPECT_EQ(segments[0].start, 10s);
  EXPECT_EQ(segments[0].end, 20s);
  ASSERT_EQ(segments[0].annotations.size(), 1u);
  EXPECT_EQ(segments[0].annotations[0].id, Tsid(20));
  EXPECT_EQ(segments[0].pauses, (std::vector<Pause>{{12s, 16s}, {18s, 20s}}));
  EXPECT_EQ(segments[0].chroma, key);
  EXPECT_EQ(segments[1].id, Tsid(1));
  EXPECT_FALSE(segments[1].chroma);
}

TEST(ResolveCutSegments, NoCutsOrACutWithoutALocalVideoStopTheWholeResolution) {
  try {
    resolveAllCutSegments({});
    ADD_FAILURE();
  } catch (const NoVideoCutsToExport& e) {
    EXPECT_STREQ(e.what(), "No video cuts to export.");
  }
  for (std::optional<AssetLocation> missing :
       {std::optional<AssetLocation>(), std::optional<AssetLocation>(AssetLocation{true, ""}),
        std::optional<AssetLocation>(AssetLocation{false, "/remote/x.mp4"})}) {
    try {
      resolveAllCutSegments({cut(1, 1, AssetLocation{true, "/v/a.mp4"}, {}), cut(9, 2, missing, {})});
      ADD_FAILURE();
    } catch (const SourceUnavailableException& e) {
      EXPECT_EQ(e.id, Tsid(9));
      EXPECT_EQ(e.toString(), "SourceUnavailableException: Source video unavailable for source 9.");
    }
  }
}

TEST(ExportSegmentTimes, TheAnchorCountsPausesBeforeTheInPoint) {
  ExportSegment s = segment();
  s.start = 10s;
  s.end = 20s;
  s.pauses = {{2s, 4s}, {15s, 16s}};
  // A pause before the in point shifts where the cut's first frame stands on the analysis timeline.
  EXPECT_EQ(s.anchorIn(), 12s);
  EXPECT_EQ(s.duration(), 10s);
  s.pauses.clear();
  EXPECT_EQ(s.anchorIn(), 10s);
}

}  // namespace
}  // namespace veltra::match_analysis::video_export
