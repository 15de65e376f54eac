// Annotations following tracked players through the editor: whole annotations, single vertices and rings, links
// made while drawing, links followed again after a pause, releases. After every step the model's registry, the
// scene's annotations and the stored rows tell the same story; refused requests change none of them.

#include <mutex>

#include "annotate_video_cut/editor_fixture.h"
#include "annotate_video_cut/game/annotations/common/anchored_box_annotation.h"
#include "annotate_video_cut/game/annotations/connector/connector.h"
#include "annotate_video_cut/game/annotations/polygon/polygon.h"
#include "annotate_video_cut/game/helpers/association_provider.h"
#include "annotate_video_cut/game/helpers/json_converters.h"

namespace veltra::match_analysis::annotate {
namespace {

using testing::EditorFixture;
using testing::KnownVideo;
using testing::ScriptedJob;
using K = AnnotateVideoCutStateKind;
using game::Json;
using game::Vec2;
using namespace std::chrono_literals;

// Player 7 walks right over the first 2 s (feet from x 288 to 1056 at y 540); player 9 stands (feet at 1248, 324).
Vec2 feetOf7(double videoSeconds) { return {288 + 384 * videoSeconds, 540}; }
const Vec2 kFeetOf9{1248, 324};

aiml::TrackingResultDto twoPlayers() {
  aiml::TrackingResultDto result;
  for (int i = 0; i <= 50; ++i) {
    double x = 0.1 + 0.4 * i / 50.0;
    result.tracks.push_back({{7, aiml::DetectionClass::player, {x, 0.2, 0.1, 0.3}, 0.9},
                             {9, aiml::DetectionClass::player, {0.6, 0.1, 0.1, 0.2}, 0.9}});
  }
  return result;
}

class EditorTrackLinks : public EditorFixture {
 protected:
  EditorTrackLinks() {
    editorOptions.videoInfo = std::make_shared<KnownVideo>();
    editorOptions.startTracking = [this](aiml::DurationInterval, std::string) {
      job = std::make_shared<ScriptedJob>();
      return job;
    };
    videoPath = "/videos/match.mp4";
    reportsMetadata = true;
    logs = platform::logging::LogHub::instance().addListener([this](const platform::logging::LogRecord& r) {
      std::lock_guard lock(logMutex);
      logLines.push_back(r.message);
    });
  }
  ~EditorTrackLinks() override { platform::logging::LogHub::instance().removeListener(logs); }

  void trackPlayers() {
    {
      platform::async::Loop::Scope scope(host.loop);
      bloc->send(ProcessLocalTracking{});
    }
    drive([&] { return job != nullptr; });
    ASSERT_TRUE(job);
    {
      platform::async::Loop::Scope scope(host.loop);
      job->done.complete(twoPlayers());
    }
    settle();
    ASSERT_TRUE(model().cachedTracks());
  }
  // Past the annotations' report delay, so what they reported is stored.
  void advance(std::chrono::milliseconds d) {
    {
      platform::async::Loop::Scope scope(host.loop);
      host.loop.advance(d);
    }
    settle();
  }
  std::shared_ptr<game::GameAnnotation> made(persistence::AnnotationType type, const Json& metadata = Json::object()) {
    platform::async::Loop::Scope scope(host.loop);
    auto a = game::GameAnnotation::initFromType(idSource.next(), type, 0s, 15s, "drawing", game->annotationsRatio());
    if (!metadata.empty()) {
      Json m = a->metadataToJson();
      for (auto& [key, value] : metadata.items()) m[key] = value;
      a->populateMetadataFromJson(m);
    }
    return a;
  }
  void add(std::shared_ptr<game::GameAnnotation> a, std::optional<std::string> trackId = std::nullopt,
           std::vector<std::optional<std::string>> elementTrackIds = {}) {
    AddAnnotation e;
    e.game = game;
    e.annotation = std::move(a);
    e.playbackController = controller;
    e.trackId = std::move(trackId);
    e.elementTrackIds = std::move(elementTrackIds);
    send(std::move(e));
  }
  void associate(Tsid id, std::string trackId, std::optional<int> element = std::nullopt) {
    AssociateManualAnnotationToTrackIds e;
    e.game = game;
    e.annotationId = id;
    e.trackId = std::move(trackId);
    e.elementIndex = element;
    send(std::move(e));
  }
  void release(Tsid id, std::optional<int> element = std::nullopt) {
    UnlinkManualAnnotationFromTrack e;
    e.game = game;
    e.annotationId = id;
    e.elementIndex = element;
    send(std::move(e));
  }
  void remove(Tsid id) {
    RemoveAnnotation e;
    e.game = game;
    e.id = id;
    send(std::move(e));
  }
  game::AssociationProvider* linkable(Tsid id) const {
    return dynamic_cast<game::AssociationProvider*>(game->getAnnotationById(id));
  }
  std::vector<std::string> followed(Tsid id) const { return linkable(id)->linkedTrackIds(); }
  std::map<Tsid, Annotation> modelAnnotations() const {
    std::map<Tsid, Annotation> out;
    for (const auto& [id, a] : model().annotations()) out.emplace(id, a);
    return out;
  }
  std::map<std::string, std::vector<Tsid>> registry() const {
    std::map<std::string, std::vector<Tsid>> out;
    for (const auto& [track, ids] : model().trackLinkedAnnotations().entries()) out[track] = ids;
    return out;
  }
  bool logged(const std::string& text) {
    std::lock_guard lock(logMutex);
    return std::any_of(logLines.begin(), logLines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  void clearLogs() {
    std::lock_guard lock(logMutex);
    logLines.clear();
  }

  // The registry names exactly the tracks each drawn annotation follows, and its row stores them.
  void expectLinksAgree(const std::string& step) {
    expectAgreement(step);
    std::map<Tsid, Annotation> rows;
    for (const auto& r : storedAnnotations()) rows.emplace(r.id, r);
    std::map<std::string, std::vector<Tsid>> fromScene;
    for (auto* a : game->getAllAnnotationWhereType<game::GameAnnotation>()) {
      auto* p = dynamic_cast<game::AssociationProvider*>(a);
      if (!p) continue;
      for (const auto& t : p->linkedTrackIds()) fromScene[t].push_back(a->id());
      ASSERT_TRUE(rows.count(a->id())) << step;
      const auto& stored = rows.at(a->id()).metadata.value;
      Json storedTracks = stored.contains("associatedTrackIds") ? Json(stored["associatedTrackIds"]) : Json::array();
      EXPECT_EQ(storedTracks, Json(p->linkedTrackIds())) << step << ": row and scene differ for " << a->id();
    }
    auto inModel = registry();
    for (auto& [track, ids] : inModel) std::sort(ids.begin(), ids.end());
    for (auto& [track, ids] : fromScene) std::sort(ids.begin(), ids.end());
    EXPECT_EQ(inModel, fromScene) << step << ": registry and scene differ";
  }

  std::shared_ptr<ScriptedJob> job;
  platform::logging::ListenerId logs = 0;
  std::mutex logMutex;
  std::vector<std::string> logLines;
};

Json polygonOf(std::vector<Vec2> vertices) {
  Json vs = Json::array();
  for (Vec2 v : vertices) vs.push_back({{"offset", game::Vector2JsonConverter::toJson(v)}});
  return {{"vertices", vs}, {"position", game::KeyframesMapConverter::toJson({{0.0, Vec2{0, 0}}})}};
}

Json connectorOf(std::vector<Vec2> centres) {
  Json rings = Json::array();
  for (Vec2 c : centres) {
    rings.push_back({{"position", game::KeyframesMapConverter::toJson({{0.0, c - Vec2{57, 17}}})},
                     {"size", game::Vector2JsonConverter::toJson({114, 34})}});
  }
  return {{"reference_points", rings}, {"position", game::Vector2JsonConverter::toJson({0, 0})}};
}

void expectAt(Vec2 actual, Vec2 expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 0.5) << what;
  EXPECT_NEAR(actual.y, expected.y, 0.5) << what;
}

TEST_F(EditorTrackLinks, LinksFollowTheirPlayersAndModelSceneAndRowsAgreeAfterEveryStep) {
  openEditor();
  trackPlayers();
  auto arrow = made(persistence::AnnotationType::arrow);
  auto ring = made(persistence::AnnotationType::ring);
  auto polygon = std::dynamic_pointer_cast<game::Polygon>(
      made(persistence::AnnotationType::polygon, polygonOf({{100, 100}, {300, 100}, {200, 300}})));
  auto connector = std::dynamic_pointer_cast<game::Connector>(
      made(persistence::AnnotationType::connector, connectorOf({{400, 800}, {800, 800}})));
  ASSERT_TRUE(polygon && connector);
  add(arrow);
  add(connector);
  auto ringAnchor = [&] { return ring->position() + std::static_pointer_cast<game::AnchoredBoxAnnotation>(ring)->positionDisplacement(); };

  struct Step {
    std::string name;
    std::function<void()> act;
    std::function<void()> check;
  };
  std::vector<Step> steps{
      {"a polygon drawn with two vertices on players",
       [&] { add(polygon, std::nullopt, {"7", std::nullopt, "9"}); },
       [&] {
         EXPECT_EQ(polygon->trackOfElement(0), "7");
         EXPECT_EQ(polygon->trackOfElement(1), "");
         EXPECT_EQ(polygon->trackOfElement(2), "9");
         seekTo(500ms);
         expectAt(polygon->elementAnchor(0), feetOf7(0.5), "vertex 0 on player 7");
         expectAt(polygon->elementAnchor(1), {300, 100}, "vertex 1 where it was drawn");
         expectAt(polygon->elementAnchor(2), kFeetOf9, "vertex 2 on player 9");
       }},
      {"a ring drawn on player 9", [&] { add(ring, "9"); },
       [&] {
         EXPECT_EQ(followed(ring->id()), std::vector<std::string>{"9"});
         expectAt(ringAnchor(), kFeetOf9, "the ring's anchor on the feet");
       }},
      {"the arrow dropped on player 7, with repeats and a second player in the request",
       [&] { associate(arrow->id(), " 7, ,7 , 9"); },
       [&] {
         EXPECT_EQ(linkable(arrow->id())->getAssociatedTrackId(), "7");
         EXPECT_TRUE(logged("Single track association supported; ignoring extra track IDs: 9"));
         seekTo(1s);
         expectAt(arrow->position(), feetOf7(1), "the arrow on player 7 at 1 s");
       }},
      {"the polygon's free vertex dropped on player 7",
       [&] {
         polygon->selectVertex(1);
         associate(polygon->id(), "7", 1);
       },
       [&] {
         EXPECT_EQ(polygon->trackOfElement(1), "7");
         seekTo(1500ms);
         expectAt(polygon->elementAnchor(1), feetOf7(1.5), "vertex 1 follows now");
       }},
      {"the connector's selected ring dropped on player 9",
       [&] {
         connector->selectRing(0);
         associate(connector->id(), "9");
       },
       [&] {
         EXPECT_EQ(connector->trackOfElement(0), "9");
         EXPECT_EQ(connector->trackOfElement(1), "");
       }},
      {"a pause at 1 s: every link follows the held picture",
       [&] {
         seekTo(1s);
         AddPauseAnnotation pause;
         pause.playbackController = controller;
         send(pause);
         ASSERT_TRUE(bloc->state().is(K::PauseAnnotationAdded)) << bloc->state().typeName();
         send(withGame(RebuildTrackDataForPauses{}));
       },
       [&] {
         seekTo(5500ms);
         expectAt(arrow->position(), feetOf7(1), "the arrow stands with the held picture");
         expectAt(polygon->elementAnchor(0), feetOf7(1), "so do the vertices");
         expectAt(polygon->elementAnchor(1), feetOf7(1), "so do the vertices");
         seekTo(6500ms);
         expectAt(arrow->position(), feetOf7(1.5), "and walk on after it");
       }},
      {"the arrow released stays where it is",
       [&] { release(arrow->id()); },
       [&] {
         EXPECT_TRUE(followed(arrow->id()).empty());
         expectAt(arrow->position(), feetOf7(1.5), "where it was released");
         seekTo(8s);
         expectAt(arrow->position(), feetOf7(1.5), "and no longer walks");
       }},
      {"one vertex released while another still follows the same player",
       [&] { release(polygon->id(), 0); },
       [&] {
         EXPECT_EQ(polygon->trackOfElement(0), "");
         EXPECT_EQ(polygon->trackOfElement(1), "7");
         EXPECT_EQ(registry().count("7"), 1u) << "the polygon still follows player 7";
       }},
      {"the ring removed leaves the registry",
       [&] { remove(ring->id()); },
       [&] { EXPECT_EQ(model().annotation(ring->id()), nullptr); }},
  };
  for (auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_FALSE(bloc->state().isError()) << bloc->state().typeName();
    step.check();
    advance(600ms);
    expectLinksAgree(step.name);
  }
  EXPECT_EQ(registry(), (std::map<std::string, std::vector<Tsid>>{{"7", {polygon->id()}},
                                                                 {"9", {polygon->id(), connector->id()}}}));
}

TEST_F(EditorTrackLinks, RefusedRequestsChangeNeitherModelNorSceneNorRows) {
  openEditor();
  auto arrow = made(persistence::AnnotationType::arrow);
  auto circle = made(persistence::AnnotationType::circle);
  auto ring = made(persistence::AnnotationType::ring);
  auto gone = made(persistence::AnnotationType::arrow);
  auto polygon = std::dynamic_pointer_cast<game::Polygon>(
      made(persistence::AnnotationType::polygon, polygonOf({{100, 100}, {300, 100}, {200, 300}})));
  auto connector = std::dynamic_pointer_cast<game::Connector>(
      made(persistence::AnnotationType::connector, connectorOf({{400, 800}, {800, 800}})));
  for (auto a : {arrow, circle, ring, gone, std::static_pointer_cast<game::GameAnnotation>(polygon),
                 std::static_pointer_cast<game::GameAnnotation>(connector)}) {
    add(a);
  }
  remove(gone->id());
  ASSERT_EQ(model().annotation(gone->id()), nullptr);

  struct Case {
    std::string name;
    std::function<void()> request;
    std::string log;  // empty: nothing is logged
  };
  std::vector<Case> cases{
      {"before any tracking ran", [&] { associate(arrow->id(), "7"); }, "No cached tracks available for association"},
      {"tracks come", [&] { trackPlayers(); }, ""},
      {"an unknown track", [&] { associate(arrow->id(), "42"); }, "No track keyframes found for trackId=42"},
      {"no track id at all", [&] { associate(arrow->id(), " , ,"); }, "No track ids provided for association"},
      {"a deleted annotation", [&] { associate(gone->id(), "7"); }, "Manual annotation not found: " + gone->id().toString()},
      {"a kind that cannot link", [&] { associate(circle->id(), "7"); }, "Association disabled for circle"},
      {"a connector without a selected ring", [&] { associate(connector->id(), "7"); },
       "Association not enabled for annotation " + connector->id().toString() + " (no element selected)"},
      {"a vertex the polygon does not have",
       [&] {
         polygon->selectVertex(0);
         associate(polygon->id(), "7", 5);
       },
       "No element 5 in annotation " + polygon->id().toString()},
      {"releasing what follows no player", [&] { release(ring->id()); }, ""},
      {"releasing a vertex that follows no player", [&] { release(polygon->id(), 2); }, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rowsBefore = storedAnnotations();
    auto annotationsBefore = modelAnnotations();
    std::vector<Vec2> anchors;
    for (int i = 0; i < polygon->droppableElementCount(); ++i) anchors.push_back(polygon->elementAnchor(i));
    clearLogs();
    c.request();
    advance(600ms);
    if (!c.log.empty()) {
      EXPECT_TRUE(logged(c.log)) << "expected the line: " << c.log;
    }
    EXPECT_FALSE(logged("bloc applied")) << "nothing was linked";
    EXPECT_FALSE(logged("bloc released")) << "nothing was released";
    EXPECT_FALSE(bloc->state().isError()) << bloc->state().typeName();
    EXPECT_TRUE(model().trackLinkedAnnotations().isEmpty());
    EXPECT_EQ(modelAnnotations(), annotationsBefore);
    EXPECT_EQ(storedAnnotations(), rowsBefore);
    for (auto id : {arrow->id(), ring->id(), polygon->id(), connector->id()}) EXPECT_TRUE(followed(id).empty()) << id;
    for (int i = 0; i < polygon->droppableElementCount(); ++i) {
      expectAt(polygon->elementAnchor(i), anchors[static_cast<std::size_t>(i)], "vertex " + std::to_string(i));
    }
    expectLinksAgree(c.name);
  }
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
