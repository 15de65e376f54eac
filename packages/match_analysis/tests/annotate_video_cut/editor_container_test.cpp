// The editor's container on a real encrypted file with the real service and scene: the main paths keep model,
// scene and rows in agreement, the editor's own writes come back from the database without effect, and changes
// made elsewhere reach the model and the scene.

#include <functional>

#include "annotate_video_cut/bloc/editor_rules.h"
#include "annotate_video_cut/editor_fixture.h"
#include "annotate_video_cut/game/annotations/player_identifier/player_identifier.h"
#include "annotate_video_cut/game/helpers/annotation_creation_handler.h"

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

TEST_F(EditorContainer, ANewPlayerIdentifierIsNamedInTheTextsInForce) {
  struct Case {
    std::optional<core::Locale> locale;
    const char* name;
  } cases[] = {{std::nullopt, "Player"}, {core::Locale("en", "GB"), "Player"}, {core::Locale("pt", "PT"), "Jogador"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    configuredLocale = c.locale;
    openEditor();
    StartAnnotationCreation e;
    e.game = game;
    e.type = AnnotationType::id;
    e.playbackController = controller;
    send(e);
    ASSERT_NE(game->creationInput(), nullptr);
    auto* drawn = dynamic_cast<game::ID*>(game->creationInput()->annotation().get());
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->playerName(), c.name);
    EXPECT_EQ(drawn->playerNumber(), 15);
    CancelAnnotationCreation cancel;
    cancel.game = game;
    send(cancel);
    closeEditor();
  }
}

// The language can change while the editor is open: messages and automatic names follow the one in force.
TEST_F(EditorContainer, MessagesAndNamesTakeTheLanguageInForceWhenMade) {
  configuredLocale = core::Locale("en", "GB");
  openEditor();
  struct Case {
    std::optional<core::Locale> locale;
    const char* message;
    const char* name;
  } cases[] = {{core::Locale("pt", "PT"), "Não foram selecionados itens na timeline.", "Seta"},
               {core::Locale("en", "GB"), "No timeline items selected.", "Arrow"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    configuredLocale = c.locale;
    send(DeselectAllTimelineItems{});
    send(withGame(RemoveSelectedTimelineItems{}));
    EXPECT_EQ(bloc->state().kind, K::NoTimelineItemsSelected);
    EXPECT_EQ(bloc->state().message, c.message);
    auto drawn = drawnArrow();
    addDrawn(drawn);
    ASSERT_NE(model().annotation(drawn->id()), nullptr);
    EXPECT_EQ(model().annotation(drawn->id())->name, c.name);
  }
}

// Repeats sent before the first is handled (a double click, a key held down) are taken one after the other: each
// sees the row the one before it stored, so names, orders and pauses never come from the same model.
TEST_F(EditorContainer, RepeatsSentAtOnceEachSeeWhatTheOneBeforeStored) {
  auto source = storedArrow(0, 1s, 3s, "Arrow");
  openEditor();
  struct Case {
    const char* name;
    std::function<void()> sendOne;
    std::function<void(const std::vector<Annotation>& added)> check;
  };
  std::vector<Case> cases{
      {"two adds",
       [&] {
         AddAnnotation e = withGame(AddAnnotation{});
         e.annotation = drawnArrow();
         e.playbackController = controller;
         bloc->send(std::move(e));
       },
       [&](const std::vector<Annotation>& added) {
         ASSERT_EQ(added.size(), 2u);
         EXPECT_NE(added[0].name, added[1].name);
         EXPECT_NE(added[0].timelineOrder, added[1].timelineOrder) << "each new one goes on top of the one before";
       }},
      {"two duplicates",
       [&] {
         DuplicateAnnotation e = withGame(DuplicateAnnotation{});
         e.id = source.id;
         e.playbackController = controller;
         bloc->send(std::move(e));
       },
       [&](const std::vector<Annotation>& added) {
         ASSERT_EQ(added.size(), 2u);
         EXPECT_NE(added[0].name, added[1].name);
       }},
      {"two pause presses at one playhead",
       [&] {
         AddPauseAnnotation e;
         e.playbackController = controller;
         bloc->send(std::move(e));
       },
       [&](const std::vector<Annotation>& added) {
         EXPECT_EQ(added.size(), 1u) << "the second press finds the moment taken";
         EXPECT_TRUE(bloc->state().is(K::PauseAlreadyHere)) << bloc->state().typeName();
         EXPECT_FALSE(hasOverlappedPauseAnnotations(model().annotationsByType(AnnotationType::pause)));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<Tsid> before;
    for (const auto& r : storedAnnotations()) before.insert(r.id);
    {
      platform::async::Loop::Scope scope(host.loop);
      c.sendOne();
      c.sendOne();
    }
    settle();
    std::vector<Annotation> added;
    for (const auto& r : storedAnnotations()) {
      if (!before.count(r.id)) added.push_back(r);
    }
    c.check(added);
    expectAgreement(c.name);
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

  // An update of a drawn annotation that the scene no longer holds changes nothing and names the stored row.
  {
    std::vector<std::string> warnings;
    auto listener = platform::logging::LogHub::instance().addListener([&](const platform::logging::LogRecord& r) {
      if (r.level == platform::logging::Level::WARNING) warnings.push_back(r.message);
    });
    game->removeAnnotationById(other.id);
    settle();
    changes.end = 4500ms;
    run([&] { return ma->updateAnnotation(other.id, changes); });
    settle();
    platform::logging::LogHub::instance().removeListener(listener);
    auto stored = run([&] { return ma->getAnnotation(other.id); });
    ASSERT_TRUE(stored);
    const std::string expected = "Unable to find the annotation [id: " + other.id.toString() +
                                 "] in the game. Annotation: " + stored->toJson().dump();
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), expected), warnings.end());
    EXPECT_EQ(model().annotation(other.id)->endDuration, Duration(4000ms)) << "the model keeps what it had";
    // Drawn again and stored back as the model holds it, so the rest of the test starts from agreement.
    game->addAnnotation(game::GameAnnotation::fromAnnotation(*model().annotation(other.id), game->annotationsRatio()))
        .ignore();
    changes.end = 4000ms;
    run([&] { return ma->updateAnnotation(other.id, changes); });
    settle();
    expectAgreement("update of an annotation the scene lost");
  }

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


// The editor's own add comes back from the database while the add is still drawing it (the player's seek to the
// drawn time takes its time): the annotation is drawn once, not a second time from the returned row, so moving it
// leaves no copy behind.
TEST_F(EditorContainer, AnOwnAddWhoseChangeReturnsWhileItIsStillBeingAddedIsDrawnOnce) {
  openEditor();
  auto drawn = drawnArrow();
  const Tsid id = drawn->id();
  player->holdSeeks = true;
  {
    platform::async::Loop::Scope scope(host.loop);
    AddAnnotation e;
    e.game = game;
    e.annotation = drawn;
    e.playbackController = controller;
    bloc->send(std::move(e));
  }
  drive([&] { return player->held.has_value(); });
  // The row is stored and its change comes back while the add waits for the seek.
  {
    platform::async::Loop::Scope scope(host.loop);
    auto until = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < until) {
      if (!host.loop.runOnce()) std::this_thread::sleep_for(5ms);
    }
  }
  player->holdSeeks = false;
  {
    platform::async::Loop::Scope scope(host.loop);
    player->held->complete();
  }
  settle();
  std::size_t copies = 0;
  for (auto* a : game->getAllAnnotationWhereType<game::GameAnnotation>()) copies += a->id() == id;
  EXPECT_EQ(copies, 1u) << "the arrow is drawn " << copies << " times";
  expectAgreement("own add returned while adding");
}

}  // namespace
}  // namespace veltra::match_analysis::annotate

namespace veltra::match_analysis::annotate {
namespace {

using testing::EditorFixture;
using K = AnnotateVideoCutStateKind;
using persistence::AnnotationType;
using namespace std::chrono_literals;

class EditorTimeline : public EditorFixture {};

TEST_F(EditorTimeline, GroupsNamesOrderPausesTrimAndRemovalKeepAgreement) {
  auto a = storedArrow(0, 1s, 3s, "A"), b = storedArrow(1024, 4s, 6s, "B"), c = storedArrow(2048, 7s, 8s, "C");
  auto d = storedArrow(3072, 16s, 18s, "D"), e = storedArrow(5000, 17s, 18s, "E"), f = storedArrow(5001, 18s, 19s, "F");
  openEditor();
  expectAgreement("opened");
  Tsid group, pause, swallowed;
  auto pauseOf = [&] { return model().annotation(pause); };

  struct Step {
    const char* name;
    std::function<void()> act;
    std::function<void()> check;
  };
  std::vector<Step> steps{
      {"group create: the group takes its topmost member's place",
       [&] {
         selectAnnotations({a.id, b.id});
         send(AddAnnotationGroup{});
       },
       [&] {
         EXPECT_TRUE(bloc->state().is(K::AnnotationsGrouped));
         EXPECT_EQ(bloc->state().message, "Annotations grouped successfully");
         ASSERT_EQ(model().annotationGroups().size(), 1u);
         const auto& g = model().annotationGroups().entries().front().second;
         group = g.id;
         EXPECT_EQ(g.name, "Annotation group");
         EXPECT_EQ(g.timelineOrder, 0);
         EXPECT_EQ(model().annotation(a.id)->annotationGroupId, std::optional<Tsid>(group));
         EXPECT_TRUE(model().selectedItems().empty());
       }},
      {"group rename",
       [&] {
         select({{group, TimelineItemType::annotationGroup}});
         send(StartEditingTimelineItemName{});
         ASSERT_TRUE(bloc->state().is(K::EditingTimelineItemName));
         EditTimelineItemName rename;
         rename.name = "Press";
         send(rename);
       },
       [&] {
         EXPECT_TRUE(bloc->state().is(K::ElementRenamed));
         EXPECT_EQ(model().annotationGroup(group)->name, "Press");
       }},
      {"group move: an annotation joins at the top of the group",
       [&] {
         selectAnnotations({c.id});
         AssociateAnnotationsToAnnotationGroup join;
         join.groupId = group;
         send(join);
       },
       [&] {
         EXPECT_EQ(bloc->state().message, "Annotations were associated with group Press");
         auto rows = model().groupTimelineRows(group);
         ASSERT_EQ(rows.size(), 3u);
         EXPECT_EQ(rows[0].id(), c.id);
         EXPECT_EQ(model().annotation(c.id)->timelineOrder, -1024) << "2048 does not fit above 0";
       }},
      {"rename: quotes and SQL are stored verbatim",
       [&] {
         selectAnnotations({d.id});
         send(StartEditingTimelineItemName{});
         EditTimelineItemName rename;
         rename.name = "D's \"run\"'); DROP TABLE match_analysis__annotations;--";
         send(rename);
       },
       [&] { EXPECT_EQ(model().annotation(d.id)->name, "D's \"run\"'); DROP TABLE match_analysis__annotations;--"); }},
      {"reorder: a row dropped on top goes above the top",
       [&] {
         send(DeselectAllTimelineItems{});
         UpdateTimelineItemOrderEvent move;
         move.id = d.id;
         move.newIndex = 0;
         send(move);
       },
       [&] {
         EXPECT_EQ(model().topLevelTimelineRows().front().id(), d.id);
         EXPECT_EQ(model().annotation(d.id)->timelineOrder, -1024);
       }},
      {"renumber: no room between 5000 and 5001 renumbers the scope",
       [&] {
         UpdateTimelineItemOrderEvent move;
         move.id = d.id;
         move.newIndex = 2;  // before F, after E: group, E, D, F
         send(move);
       },
       [&] {
         auto rows = model().topLevelTimelineRows();
         ASSERT_EQ(rows.size(), 4u);
         std::vector<Tsid> ids{rows[0].id(), rows[1].id(), rows[2].id(), rows[3].id()};
         EXPECT_EQ(ids, (std::vector<Tsid>{group, e.id, d.id, f.id}));
         std::vector<std::int64_t> orders{rows[0].order(), rows[1].order(), rows[2].order(), rows[3].order()};
         EXPECT_EQ(orders, (std::vector<std::int64_t>{0, 1024, 2048, 3072}));
       }},
      {"pause add: five seconds at the playhead",
       [&] {
         seekTo(10s);
         AddPauseAnnotation add;
         add.playbackController = controller;
         send(add);
       },
       [&] {
         ASSERT_TRUE(bloc->state().is(K::PauseAnnotationAdded));
         auto pauses = model().annotationsByType(AnnotationType::pause);
         ASSERT_EQ(pauses.size(), 1u);
         pause = pauses[0].id;
         EXPECT_EQ(pauses[0].name, "Pause");
         EXPECT_EQ(pauses[0].startDuration, Duration(10s));
         EXPECT_EQ(pauses[0].endDuration, Duration(15s));
       }},
      {"pause add inside a pause is refused",
       [&] {
         AddPauseAnnotation add;
         add.playbackController = controller;
         send(add);
       },
       [&] {
         EXPECT_TRUE(bloc->state().is(K::PauseAlreadyHere));
         EXPECT_EQ(bloc->state().type(), core::SnackBarType::error);
         EXPECT_EQ(model().annotationsByType(AnnotationType::pause).size(), 1u);
       }},
      {"pause move keeps its length; what follows keeps its picture",
       [&] {
         UpdateAnnotation move = withGame(UpdateAnnotation{});
         move.id = pause;
         move.start = 8s;
         move.end = 13s;
         send(move);
       },
       [&] {
         EXPECT_EQ(pauseOf()->startDuration, Duration(8s)) << bloc->state().typeName();
         EXPECT_EQ(pauseOf()->endDuration, Duration(13s));
         EXPECT_EQ(end(c.id), Duration(8s)) << "what lies before both places stays";
         EXPECT_EQ(start(d.id), Duration(16s));
       }},
      {"pause resize: a shorter pause pulls what follows earlier",
       [&] {
         UpdateAnnotation resize = withGame(UpdateAnnotation{});
         resize.id = pause;
         resize.end = 11s;
         send(resize);
       },
       [&] {
         EXPECT_EQ(pauseOf()->endDuration, Duration(11s));
         EXPECT_EQ(start(d.id), Duration(14s));
         EXPECT_EQ(end(d.id), Duration(16s));
         EXPECT_EQ(start(f.id), Duration(16s));
       }},
      {"pause shrink asks first when it would delete what was drawn in its tail",
       [&] {
         auto inTail = drawnArrow(9500ms, 10500ms);
         swallowed = inTail->id();
         addDrawn(inTail);
         UpdateAnnotation shrink = withGame(UpdateAnnotation{});
         shrink.id = pause;
         shrink.end = 9s;
         send(shrink);
       },
       [&] {
         ASSERT_TRUE(bloc->state().is(K::ConfirmShrinkingPause));
         EXPECT_EQ(bloc->state().count, 1);
         ASSERT_TRUE(bloc->state().pendingUpdate);
         EXPECT_TRUE(bloc->state().pendingUpdate->pauseShrinkConfirmed);
         EXPECT_EQ(pauseOf()->endDuration, Duration(11s)) << "nothing written before the answer";
       }},
      {"pause shrink confirmed: the tail's annotation goes, what follows moves up",
       [&] { send(*bloc->state().pendingUpdate); },
       [&] {
         EXPECT_EQ(model().annotation(swallowed), nullptr);
         EXPECT_EQ(pauseOf()->endDuration, Duration(9s));
         EXPECT_EQ(start(d.id), Duration(12s));
       }},
      {"pause deletion: the pause goes and what follows moves up by its length",
       [&] {
         select({{pause, TimelineItemType::annotation}});
         send(withGame(RemoveSelectedTimelineItems{}));
       },
       [&] {
         EXPECT_TRUE(model().annotationsByType(AnnotationType::pause).empty());
         EXPECT_EQ(start(d.id), Duration(11s));
         EXPECT_EQ(start(f.id), Duration(13s));
       }},
      {"trim: the cut's new times",
       [&] {
         TrimVideoCut trim = withGame(TrimVideoCut{});
         trim.start = 2s;
         trim.end = 12s;
         send(trim);
       },
       [&] {
         EXPECT_TRUE(bloc->state().is(K::VideoCutTimeUpdated));
         EXPECT_EQ(model().videoCut().start, Duration(2s));
         EXPECT_EQ(model().videoCut().end, Duration(12s));
       }},
      {"removal outside the cut asks, then deletes only what lies wholly outside",
       [&] {
         send(withGame(RemoveAnnotationsOutsideCut{}));
         ASSERT_TRUE(bloc->state().is(K::ConfirmRemovingOutsideAnnotations));
         EXPECT_EQ(bloc->state().count, 2) << "E 12-13 and F 13-14; A 1-3 is partly inside";
         RemoveAnnotationsOutsideCut confirmed = withGame(RemoveAnnotationsOutsideCut{});
         confirmed.confirmed = true;
         send(confirmed);
       },
       [&] {
         EXPECT_EQ(model().annotation(e.id), nullptr);
         EXPECT_EQ(model().annotation(f.id), nullptr);
         EXPECT_NE(model().annotation(a.id), nullptr);
         EXPECT_NE(model().annotation(d.id), nullptr) << "D 11-13 is partly inside";
       }},
      {"group delete keeps its annotations as top-level rows",
       [&] {
         select({{group, TimelineItemType::annotationGroup}});
         send(withGame(RemoveSelectedTimelineItems{}));
       },
       [&] {
         EXPECT_TRUE(model().annotationGroups().empty());
         EXPECT_FALSE(model().annotation(a.id)->annotationGroupId);
         EXPECT_FALSE(model().annotation(c.id)->annotationGroupId);
       }},
  };
  for (auto& step : steps) {
    step.act();
    step.check();
    expectAgreement(step.name);
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "failed at: " << step.name;
      return;
    }
  }
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
