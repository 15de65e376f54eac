// A change that names its row is applied from that row alone. Two sessions of the same cut follow the same writes:
// one is told each change as the broker delivers it, the other the same change without its key, so it compares the
// cut's whole list. After every write their models, states and scenes must be the same, and the rows' too. Where
// the model already differs from the file in a row no change names, the whole list's comparison can take that row
// for the changed one and miss the change: the named read does not.

#include <algorithm>
#include <random>

#include "annotate_video_cut/editor_fixture.h"
#include "veltra/match_analysis/testing/function_ref.h"
#include "veltra/persistence/data_sources/service.h"

namespace veltra::match_analysis::annotate {
namespace {

using K = AnnotateVideoCutStateKind;
using persistence::AnnotationType;
using persistence::TableUpdateEventData;
using testing::SoughtPlayer;
using namespace std::chrono_literals;

// One cut's editing session without its page: its own scene and playback; the test hands the changes over.
struct Session {
  std::shared_ptr<game::AnalysisGame> game;
  std::shared_ptr<AnalysisPlaybackController> controller;
  std::shared_ptr<game::GamePlayback> playback;
  std::shared_ptr<AnnotateVideoCutBloc> bloc;

  bool idle() const { return !bloc || bloc->runningHandlers() == 0; }
  const AnnotateVideoCutBlocModel& model() const { return bloc->model(); }
  // What the scene draws, as rows.
  std::map<Tsid, Annotation> drawn(Tsid cutId) const {
    std::map<Tsid, Annotation> out;
    for (auto* a : game->getAllAnnotationWhereType<game::GameAnnotation>()) out.emplace(a->id(), a->toAnnotation(cutId, 0));
    return out;
  }
};

class EditorNamedChanges : public match_analysis::testing::MatchAnalysisTestWindow {
 protected:
  EditorNamedChanges() {
    auto project = newProject();
    coordinate = projectCoordinate(project.id);
    auto file = newVideo(project.id, importedAsset());
    cutId = newCut(project.id, file.id, 0s, 20s).id;
    otherCutId = newCut(project.id, file.id, 0s, 20s, std::nullopt, std::nullopt, "other").id;
    platform::async::Loop::Scope scope(host.loop);
    persistence::data_sources::SynchronizationEventListenerOptions options;
    options.artifactCoordinateIdsToListenTo = std::set<Tsid>{coordinate};
    using persistence::SchemaEntity;
    recorder = std::make_unique<persistence::data_sources::SynchronizationEventListener>(
        host.broker, [this](const TableUpdateEventData& change) { told.push_back(change); },
        std::set<SchemaEntity>{SchemaEntity::maVideoCuts, SchemaEntity::maAnnotations, SchemaEntity::maAnnotationsGroups},
        AnnotateVideoCutSyncListener::kModuleName, "named_changes_recorder", options);
  }
  ~EditorNamedChanges() override {
    platform::async::Loop::Scope scope(host.loop);
    recorder.reset();
    for (auto* s : {&named, &whole}) {
      if (!s->bloc) continue;
      auto closing = s->bloc->close();
      drive([&] { return closing.isCompleted(); });
      s->controller->dispose();
      s->bloc.reset();
    }
  }

  // As the page opens it: load, then the first full reload once the scene is there.
  void open(Session& s) {
    platform::async::Loop::Scope scope(host.loop);
    auto cut = run([&] { return ma->getVideoCut(cutId); });
    game::AnalysisGameCallbacks callbacks;
    callbacks.getPosition = [&s] { return s.controller ? s.controller->anchorPosition() : Duration(0); };
    s.game = std::make_shared<game::AnalysisGame>(game::Vec2{1920, 1080}, std::move(callbacks));
    s.game->load();
    s.game->setCanvasSize({1920, 1080});
    s.controller = AnalysisPlaybackController::create(std::make_shared<SoughtPlayer>(),
                                                      std::make_shared<SceneAnnotationsPlayback>(s.game),
                                                      CutBounds{cut->start, cut->end},
                                                      std::make_shared<AnnotationPausesHandler>());
    s.playback = std::make_shared<game::GamePlayback>(*s.game);
    s.bloc = AnnotateVideoCutBloc::create(nullptr, PlayableVideoCut::make(*cut), ma);
    s.bloc->send(LoadVideoCutAnnotations{});
    settle();
    s.bloc->send(event(s, std::nullopt));
    settle();
  }
  void openBoth() {
    open(named);
    open(whole);
    told.clear();
  }

  static AnnotateVideoCutSyncEvent event(const Session& s, std::optional<TableUpdateEventData> change) {
    AnnotateVideoCutSyncEvent e;
    e.tableUpdateEventData = std::move(change);
    e.game = s.game;
    e.playbackController = s.controller;
    e.gamePlayback = s.playback;
    return e;
  }

  // Runs the loop, stepping both scenes, until `done` holds (generous bound of real time).
  void drive(match_analysis::testing::FunctionRef<bool()> done) {
    testing::driveLoop(
        host.loop,
        [&] {
          for (auto* s : {&named, &whole}) {
            if (s->game) s->game->stepOnce(0);
          }
        },
        done, "the sessions did not settle");
  }
  void settle() {
    drive([&] { return named.idle() && whole.idle(); });
  }

  // Hands each change the writes made, one after the other: as it is to `named`, without its key to `whole`.
  void tell() {
    settle();
    auto changes = std::exchange(told, {});
    for (const auto& change : changes) {
      auto keyless = change;
      keyless.primaryKey.clear();
      {
        platform::async::Loop::Scope scope(host.loop);
        if (named.bloc) named.bloc->send(event(named, change));
        if (whole.bloc) whole.bloc->send(event(whole, keyless));
      }
      settle();
    }
  }

  std::vector<Annotation> stored(Tsid cut) { return run([&] { return ma->getVideoCutAnnotations(cut); }); }
  std::vector<AnnotationGroup> storedGroups() { return run([&] { return ma->getAnnotationGroupsByVideoCutId(cutId); }); }

  // An arrow the scene can draw, written as another window or device would.
  Annotation arrow(Tsid cut, std::int64_t order, Duration start, const std::string& name) {
    std::shared_ptr<game::GameAnnotation> drawn;
    {
      platform::async::Loop::Scope scope(host.loop);
      drawn = game::GameAnnotation::initFromType(idSource.next(), AnnotationType::arrow, start, start + 2s, name,
                                                 game::AnalysisGame::annotationsSizeRatio({1920, 1080}));
    }
    auto row = drawn->toAnnotation(cut, order);
    return run([&] { return ma->addAnnotation(row); });
  }

  // Both sessions show the same, and what is stored.
  void expectSame(const std::string& step) {
    EXPECT_TRUE(named.model() == whole.model()) << step << ": the models differ";
    // Message states carry a serial of their own, so two sessions' messages are never equal as states.
    const auto& a = named.bloc->state();
    const auto& b = whole.bloc->state();
    EXPECT_TRUE(a.kind == b.kind && a.message == b.message && a.count == b.count)
        << step << ": " << a.typeName() << " against " << b.typeName();
    EXPECT_EQ(named.drawn(cutId), whole.drawn(cutId)) << step << ": the scenes differ";
    std::map<Tsid, Annotation> rows, inModel, drawable;
    for (const auto& r : stored(cutId)) rows.emplace(r.id, r);
    for (const auto& [id, a] : named.model().annotations()) {
      inModel.emplace(id, a);
      if (a.type != AnnotationType::pause) drawable.emplace(id, a);
    }
    EXPECT_EQ(inModel, rows) << step << ": model and rows differ";
    std::set<Tsid> drawnIds, drawableIds;
    for (const auto& [id, a] : named.drawn(cutId)) drawnIds.insert(id);
    for (const auto& [id, a] : drawable) drawableIds.insert(id);
    EXPECT_EQ(drawnIds, drawableIds) << step << ": scene and model differ";
    std::map<Tsid, AnnotationGroup> groups, groupsInModel;
    for (const auto& g : storedGroups()) groups.emplace(g.id, g);
    for (const auto& [id, g] : named.model().annotationGroups()) groupsInModel.emplace(id, g);
    EXPECT_EQ(groupsInModel, groups) << step << ": groups differ";
  }

  Tsid coordinate;
  Tsid cutId;
  Tsid otherCutId;
  Session named;
  Session whole;
  std::vector<TableUpdateEventData> told;
  std::unique_ptr<persistence::data_sources::SynchronizationEventListener> recorder;
};

TEST_F(EditorNamedChanges, ARandomRunOfChangesElsewhereLeavesBothSessionsAlike) {
  for (int i = 0; i < 4; ++i) arrow(cutId, i * 1024, std::chrono::seconds(i), "start " + std::to_string(i));
  arrow(otherCutId, 0, 1s, "elsewhere");
  openBoth();
  expectSame("opened");

  std::mt19937 random(46);
  auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  int order = 8 * 1024;
  std::map<std::string, int> done;
  for (int step = 0; step < 120; ++step) {
    auto rows = stored(cutId);
    auto others = stored(otherCutId);
    auto groups = storedGroups();
    std::vector<Tsid> ungrouped;
    for (const auto& r : rows) {
      if (!r.annotationGroupId && r.type != AnnotationType::pause) ungrouped.push_back(r.id);
    }
    std::string what;
    switch (below(10)) {
      case 0:
      case 1:
        what = "insert an arrow";
        arrow(cutId, order += 1024, std::chrono::seconds(static_cast<int>(below(18))), "arrow " + std::to_string(step));
        break;
      case 2:
        what = "insert a pause";
        {
          auto from = std::chrono::milliseconds(static_cast<int>(below(18)) * 1000);
          annotation(cutId, order += 1024, AnnotationType::pause, from, from + 500ms);
        }
        break;
      case 3:
        what = "insert on the other cut";
        arrow(otherCutId, order += 1024, 2s, "other " + std::to_string(step));
        break;
      case 4:
        if (rows.empty()) continue;
        what = "update one";
        {
          AnnotationChanges changes;
          const auto& row = rows[below(rows.size())];
          if (below(2) == 0) changes.name = "renamed " + std::to_string(step);
          changes.end = row.endDuration + 100ms;
          run([&] { return ma->updateAnnotation(row.id, changes); });
        }
        break;
      case 5:
        if (rows.size() < 3) continue;
        what = "retime several";
        {
          std::vector<Annotation> retimed;
          for (std::size_t k = 0; k < 3; ++k) {
            auto r = rows[below(rows.size())];
            if (std::any_of(retimed.begin(), retimed.end(), [&](const Annotation& x) { return x.id == r.id; })) continue;
            r.startDuration += 50ms;
            r.endDuration += 50ms;
            retimed.push_back(r);
          }
          run([&] { return ma->updateAnnotationsTimes(retimed); });
        }
        break;
      case 6:
        if (others.empty()) continue;
        what = "update or delete on the other cut";
        if (below(2) == 0) {
          AnnotationChanges changes;
          changes.end = others[0].endDuration + 100ms;
          run([&] { return ma->updateAnnotation(others[0].id, changes); });
        } else {
          run([&] { return ma->removeAnnotation(others[0].id); });
        }
        break;
      case 7:
        if (rows.empty()) continue;
        what = below(2) == 0 || rows.size() < 2 ? "delete one" : "delete several";
        if (what == "delete one") {
          run([&] { return ma->removeAnnotation(rows[below(rows.size())].id); });
        } else {
          std::vector<Tsid> ids{rows[0].id, rows[rows.size() - 1].id};
          run([&] { return ma->removeAnnotationsByIds(ids); });
        }
        break;
      case 8:
        if (ungrouped.empty()) continue;
        what = "group";
        {
          std::vector<Tsid> members{ungrouped[below(ungrouped.size())]};
          if (ungrouped.size() > 1 && members[0] != ungrouped[0]) members.push_back(ungrouped[0]);
          run([&] { return ma->createAnnotationGroup(members, "group " + std::to_string(step), order += 1024, cutId); });
        }
        break;
      case 9:
        if (groups.empty()) continue;
        what = "rename a group";
        run([&] { return ma->updateAnnotationsGroup(groups[below(groups.size())].id, "named " + std::to_string(step)); });
        break;
    }
    tell();
    ++done[what];
    expectSame("step " + std::to_string(step) + " (" + what + ")");
    if (HasFailure()) return;
  }
  // The run went through every kind of change.
  EXPECT_EQ(done.size(), 10u);
}

// A row the model or scene could not follow (one the scene cannot draw, one whose group was deleted elsewhere and
// that keeps that group in the model) differs from the file; the changes after it, of other rows, still arrive.
TEST_F(EditorNamedChanges, ARowThatCouldNotBeFollowedHoldsBackNoLaterChange) {
  std::optional<Annotation> odd;
  std::optional<AnnotationGroup> group;
  // Its metadata has none of an arrow's points.
  auto unreadable = [&] { odd = annotation(cutId, 0, AnnotationType::arrow); };
  struct Case {
    const char* name;
    std::function<void()> beforeOpening;  // stored ahead of the other rows
    std::function<void()> afterOpening;   // the change it could not follow
  };
  std::vector<Case> cases{
      {"an update of a row in the model but not in the scene", unreadable,
       [&] {
         AnnotationChanges changes;
         changes.end = 5s;
         run([&] { return ma->updateAnnotation(odd->id, changes); });
       }},
      {"an insert of a row the scene cannot draw", [] {}, unreadable},
      {"a group deleted elsewhere",
       [&] {
         odd = arrow(cutId, 0, 2s, "member");
         group = run([&] { return ma->createAnnotationGroup({odd->id}, "group", 4096, cutId); }).createdAnnotationGroup;
       },
       [&] { run([&] { return ma->removeAnnotationGroupByIds({group->id}); }); }},
  };
  for (const auto& c : cases) {
    for (const auto& r : stored(cutId)) run([&] { return ma->removeAnnotation(r.id); });
    odd.reset();
    c.beforeOpening();
    auto drawable = arrow(cutId, 1024, 1s, "drawable");
    if (!named.bloc) {
      open(named);
    } else {
      platform::async::Loop::Scope scope(host.loop);
      named.bloc->send(event(named, std::nullopt));
    }
    settle();
    told.clear();
    c.afterOpening();
    tell();

    AnnotationChanges changes;
    changes.name = "changed";
    run([&] { return ma->updateAnnotation(drawable.id, changes); });
    auto later = arrow(cutId, 2048, 3s, "later");
    tell();
    ASSERT_NE(named.model().annotation(drawable.id), nullptr) << c.name;
    EXPECT_EQ(named.model().annotation(drawable.id)->name, "changed") << c.name;
    EXPECT_EQ(named.drawn(cutId).at(drawable.id).name, "changed") << c.name;
    EXPECT_NE(named.model().annotation(later.id), nullptr) << c.name << ": a later insert";
    EXPECT_TRUE(named.drawn(cutId).count(later.id)) << c.name << ": drawn";
  }
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
