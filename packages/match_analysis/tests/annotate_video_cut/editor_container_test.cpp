// The editor's container on a real encrypted file with the real service and scene: the main paths keep model,
// scene and rows in agreement, the editor's own writes come back from the database without effect, and changes
// made elsewhere reach the model and the scene.

#include <functional>

#include "annotate_video_cut/editor_fixture.h"

namespace veltra::match_analysis::annotate {
namespace {

using testing::EditorFixture;
using K = AnnotateVideoCutStateKind;
using persistence::AnnotationType;
using namespace std::chrono_literals;

class EditorContainer : public EditorFixture {};

TEST_F(EditorContainer, MainPathsKeepModelSceneAndRowsInAgreement) {
  auto stored = storedArrow(0, 0ms, 3000ms, "a0");
  openEditor();
  ASSERT_EQ(bloc->state().kind, K::VideoCutAnnotationsLoaded);
  expectAgreement("opened");

  struct Step {
    const char* name;
    std::function<void()> act;
    std::function<void()> check;
  };
  Tsid firstDrawn, secondDrawn;
  std::vector<Step> steps{
      {"add: the first arrow takes the base name and the top",
       [&] {
         auto d = drawnArrow();
         firstDrawn = d->id();
         addDrawn(d);
       },
       [&] {
         const Annotation* a = model().annotation(firstDrawn);
         ASSERT_NE(a, nullptr);
         EXPECT_EQ(a->name, "Arrow") << "an arrow stored as a0 does not count: only names starting with Arrow do";
         EXPECT_LT(a->timelineOrder, stored.timelineOrder);
       }},
      {"add: the next one counts the arrows before it",
       [&] {
         auto d = drawnArrow(2s, 4s);
         secondDrawn = d->id();
         addDrawn(d);
       },
       [&] {
         EXPECT_EQ(model().annotation(secondDrawn)->name, "Arrow 1");
         EXPECT_LT(model().annotation(secondDrawn)->timelineOrder, model().annotation(firstDrawn)->timelineOrder);
       }},
      {"duplicate: a new row with the source's times and order",
       [&] {
         DuplicateAnnotation e;
         e.game = game;
         e.id = secondDrawn;
         e.playbackController = controller;
         send(e);
       },
       [&] {
         const Annotation* copy = byName("Arrow 2");
         ASSERT_NE(copy, nullptr);
         const Annotation* source = model().annotation(secondDrawn);
         EXPECT_EQ(copy->startDuration, source->startDuration);
         EXPECT_EQ(copy->endDuration, source->endDuration);
         EXPECT_EQ(copy->timelineOrder, source->timelineOrder);
         EXPECT_EQ(copy->metadata, source->metadata);
       }},
      {"update: new times are stored",
       [&] {
         UpdateAnnotation e;
         e.game = game;
         e.id = firstDrawn;
         e.start = 1500ms;
         e.end = 7000ms;
         send(e);
       },
       [&] {
         EXPECT_EQ(model().annotation(firstDrawn)->startDuration, Duration(1500ms));
         EXPECT_EQ(model().annotation(firstDrawn)->endDuration, Duration(7000ms));
       }},
      {"remove: gone from rows, scene and model",
       [&] {
         RemoveAnnotation e;
         e.game = game;
         e.id = secondDrawn;
         send(e);
       },
       [&] { EXPECT_EQ(model().annotation(secondDrawn), nullptr); }},
  };
  for (auto& step : steps) {
    auto before = bloc->state();
    step.act();
    step.check();
    EXPECT_TRUE(bloc->state().is(K::VideoCutAnnotationsLoaded)) << step.name << ": " << bloc->state().typeName();
    expectAgreement(step.name);
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "failed at: " << step.name;
      return;
    }
  }
}

TEST_F(EditorContainer, AnUpdateThatChangesNothingWritesNothingAndEmitsNothing) {
  auto stored = storedArrow(0, 0ms, 3000ms, "a0");
  openEditor();
  std::vector<AnnotateVideoCutState> states;
  platform::async::StreamSubscription sub;
  {
    platform::async::Loop::Scope scope(host.loop);
    sub = bloc->stream().listen([&](AnnotateVideoCutState s) { states.push_back(std::move(s)); });
  }
  settle();
  UpdateAnnotation e;
  e.game = game;
  e.id = stored.id;
  e.start = stored.startDuration;
  e.end = stored.endDuration;
  e.metadata = stored.metadata;
  send(e);
  EXPECT_EQ(states.size(), 1u) << "only the replayed current state";
  sub.cancel().ignore();
}

TEST_F(EditorContainer, ChangesMadeElsewhereReachModelAndSceneAndOwnWritesAddNothing) {
  openEditor();
  // Another window of this device writes through its own service calls; the broker tells the editor.
  auto other = storedArrow(5, 1000ms, 2000ms);
  settle();
  ASSERT_NE(model().annotation(other.id), nullptr) << "an insert elsewhere reaches the model";
  EXPECT_TRUE(sceneIds().count(other.id)) << "and the scene";
  expectAgreement("insert elsewhere");

  AnnotationChanges changes;
  changes.end = 4000ms;
  run([&] { return ma->updateAnnotation(other.id, changes); });
  settle();
  EXPECT_EQ(model().annotation(other.id)->endDuration, Duration(4000ms));
  expectAgreement("update elsewhere");

  auto pause = annotation(cutId, 6, AnnotationType::pause, 8000ms, 9000ms);
  settle();
  EXPECT_TRUE(bloc->state().is(K::PauseAnnotationAdded));
  expectAgreement("pause elsewhere");

  auto overlapping = annotation(cutId, 7, AnnotationType::pause, 8500ms, 9500ms);
  settle();
  EXPECT_TRUE(bloc->state().is(K::ExistOverllapedPauseAnnotations));
  EXPECT_EQ(bloc->state().message, "The cut contains overlapping pause annotations.");
  EXPECT_EQ(bloc->state().type(), core::SnackBarType::info);

  run([&] { return ma->removeAnnotation(other.id); });
  settle();
  EXPECT_EQ(model().annotation(other.id), nullptr);
  expectAgreement("delete elsewhere");

  run([&] { return ma->updateVideoCutTime(Duration(15s), Duration(2s), cutId); });
  settle();
  EXPECT_TRUE(bloc->state().is(K::VideoCutTimeUpdated));
  EXPECT_EQ(model().videoCut().start, Duration(2s));
  EXPECT_EQ(model().videoCut().end, Duration(15s));

  // The editor's own add is compared with the database when its change comes back: nothing more is emitted.
  std::vector<AnnotateVideoCutState> states;
  platform::async::StreamSubscription sub;
  {
    platform::async::Loop::Scope scope(host.loop);
    sub = bloc->stream().listen([&](AnnotateVideoCutState s) { states.push_back(std::move(s)); });
  }
  addDrawn(drawnArrow());
  EXPECT_EQ(states.size(), 2u) << "the replayed state and the add's own; the echo adds none";
  expectAgreement("own add");
  sub.cancel().ignore();
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
