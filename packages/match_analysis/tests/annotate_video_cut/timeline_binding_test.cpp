// The timeline band's binding to the editor's container on a real encrypted file: what the band is shown follows
// the stored rows and the container's answers, and each of the band's actions ends in the stored rows.

#include <functional>

#include "annotate_video_cut/editor_fixture.h"
#include "annotate_video_cut/views/timeline_panel_binding.h"

namespace veltra::match_analysis::annotate {
namespace {

using testing::EditorFixture;
using K = AnnotateVideoCutStateKind;
using persistence::AnnotationType;
using namespace std::chrono_literals;

class TimelineBinding : public EditorFixture {
 protected:
  const TimelineRowItem* row(const TimelinePanelState& s, Tsid id) {
    for (const auto& r : s.rows) {
      if (r.id == id.toLong()) return &r;
    }
    return nullptr;
  }
  Annotation storedPause(std::int64_t order, Duration start, Duration end) {
    Annotation p;
    p.id = idSource.next();
    p.name = "Pause";
    p.type = AnnotationType::pause;
    p.startDuration = start;
    p.endDuration = end;
    p.timelineOrder = order;
    p.videoCutId = cutId;
    p.metadata = persistence::JsonObject(nlohmann::ordered_json::object());
    return run([&] { return ma->addAnnotation(p); });
  }
  // Runs one band action inside the window's loop, then lets the container finish.
  void act(const std::function<void()>& action) {
    {
      platform::async::Loop::Scope scope(host.loop);
      action();
    }
    settle();
  }
  TimelinePanelEvents events() { return timelinePanelEvents(bloc, game, controller); }
};

TEST_F(TimelineBinding, TheBandShowsRowsSpansSelectionAndTheContainersAnswers) {
  auto a = storedArrow(0, 1s, 3s, "A"), b = storedArrow(1024, 4s, 9s, "B"), c = storedArrow(2048, 12s, 14s, "C");
  auto pause = storedPause(3072, 15s, 17s);
  // Ends 0.4 ms after the cut: at whole milliseconds, as the editor reads it, it ends with the cut.
  auto d = storedArrow(4096, 10s, 20000400us, "D");
  openEditor();
  selectAnnotations({a.id, b.id});
  send(AddAnnotationGroup{});
  ASSERT_EQ(model().annotationGroups().size(), 1u);
  Tsid group = model().annotationGroups().entries().front().second.id;

  auto shown = timelinePanelStateOf(bloc->state());
  EXPECT_DOUBLE_EQ(shown.timeline.inPoint(), 0);
  EXPECT_DOUBLE_EQ(shown.timeline.outPoint(), 20);
  ASSERT_EQ(shown.timeline.pauses().size(), 1u);
  EXPECT_DOUBLE_EQ(shown.timeline.pauses()[0]->start(), 15);
  EXPECT_EQ(shown.timeline.pauses()[0]->id(), std::optional<Tsid>(pause.id));
  ASSERT_NE(row(shown, d.id), nullptr);
  EXPECT_EQ(*row(shown, d.id)->span, (TimelineSpanValue{10, 20}));
  EXPECT_EQ(shown.timeline.classify(10, row(shown, d.id)->span->end), TimelineSpan::inside);
  // The pause has no row but counts among the items a drop is placed between.
  ASSERT_EQ(shown.rows.size(), 3u);
  EXPECT_EQ(shown.visibleItems.size(), 4u);
  EXPECT_EQ(row(shown, pause.id), nullptr);
  const TimelineRowItem* g = row(shown, group);
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->group);
  ASSERT_TRUE(g->span);
  EXPECT_EQ(*g->span, (TimelineSpanValue{1, 9})) << "a group's bar spans its members";
  ASSERT_NE(row(shown, c.id), nullptr);
  EXPECT_EQ(*row(shown, c.id)->span, (TimelineSpanValue{12, 14}));
  EXPECT_FALSE(shown.hasSelection);

  struct Case {
    const char* name;
    std::function<void()> act;
    std::function<void(const TimelinePanelState&)> check;
  };
  std::vector<Case> cases{
      {"an annotation selected",
       [&] { selectAnnotations({c.id}); },
       [&](const TimelinePanelState& s) {
         EXPECT_TRUE(s.hasSelection);
         EXPECT_TRUE(s.hasAnnotationSelected);
         EXPECT_TRUE(row(s, c.id)->selected);
         EXPECT_TRUE(s.selectedPauseIds.empty());
       }},
      {"a pause selected marks its chip, not an annotation",
       [&] { selectAnnotations({pause.id}); },
       [&](const TimelinePanelState& s) {
         EXPECT_TRUE(s.hasSelection);
         EXPECT_FALSE(s.hasAnnotationSelected);
         EXPECT_EQ(s.selectedPauseIds, (std::unordered_set<Tsid>{pause.id}));
       }},
      {"renaming the selected row",
       [&] {
         selectAnnotations({c.id});
         send(StartEditingTimelineItemName{});
       },
       [&](const TimelinePanelState& s) {
         EXPECT_EQ(s.renaming, std::optional<TimelineItemKey>(TimelineItemKey{c.id.toLong(), false}));
       }},
      {"a refused change, or a shrinking pause to confirm, drops the previews, and renaming ends",
       [&] { send(StopEditingTimelineName{}); },
       [&](const TimelinePanelState& s) {
         EXPECT_FALSE(s.renaming);
         EXPECT_FALSE(s.updateRefused);
         auto refused = AnnotateVideoCutState::withMessage(K::UnableToUpdateAnnotation, model(), "refused");
         EXPECT_TRUE(timelinePanelStateOf(refused).updateRefused);
         // Asked to confirm a shrinking pause, the chip shows the stored pause until the answer.
         auto asked = AnnotateVideoCutState::confirmation(K::ConfirmShrinkingPause, model(), 0);
         EXPECT_TRUE(timelinePanelStateOf(asked).updateRefused);
       }},
      {"inside the group only its members show",
       [&] {
         EnterAnnotationGroup enter;
         enter.groupId = group;
         send(enter);
       },
       [&](const TimelinePanelState& s) {
         ASSERT_EQ(s.rows.size(), 2u);
         EXPECT_NE(row(s, a.id), nullptr);
         EXPECT_NE(row(s, b.id), nullptr);
       }},
  };
  for (const auto& c : cases) {
    c.act();
    c.check(timelinePanelStateOf(bloc->state()));
    if (::testing::Test::HasFatalFailure()) FAIL() << c.name;
  }
}

TEST_F(TimelineBinding, TheVideosEndIsTheAssetsDurationAtWholeMillisecondsBeforeTheProbedOne) {
  openEditor();
  const auto recorded = model().videoCut().videoFile.assetData.durationMicros;
  ASSERT_TRUE(recorded && *recorded > 0) << "the imported asset records its duration";
  const double expected = static_cast<double>(*recorded / 1000) / 1000.0;
  AnnotateVideoCutBlocModel::Changes probed;
  probed.videoInfo = [] { return std::optional<VideoInfo>(VideoInfo{std::chrono::microseconds(987'654'321)}); };
  auto withProbe = AnnotateVideoCutState::loaded(model().copyWith(probed));
  EXPECT_DOUBLE_EQ(timelinePanelStateOf(withProbe).timeline.videoEnd(), std::max(expected, 20.0));
  EXPECT_DOUBLE_EQ(timelinePanelStateOf(bloc->state()).timeline.videoEnd(), std::max(expected, 20.0));
}

TEST_F(TimelineBinding, EveryBandActionEndsInTheStoredRows) {
  auto a = storedArrow(0, 1s, 3s, "A"), b = storedArrow(1024, 4s, 6s, "B");
  editorOptions.videoInfo = std::make_shared<testing::KnownVideo>();
  videoPath = "/videos/match.mp4";
  openEditor();
  std::vector<TimelinePanelState> seen;
  platform::async::StreamSubscription states;
  {
    platform::async::Loop::Scope scope(host.loop);
    states = timelinePanelStates(*bloc).listen([&](TimelinePanelState s) { seen.push_back(std::move(s)); });
  }
  settle();
  ASSERT_FALSE(seen.empty()) << "the current state comes first";
  auto e = events();
  auto storedRow = [&](Tsid id) {
    for (const auto& r : storedAnnotations()) {
      if (r.id == id) return r;
    }
    throw std::runtime_error("row gone");
  };

  // The band asks for the video's probe: its frame rate then reaches the band's trims.
  EXPECT_FALSE(seen.back().hasVideoInfo);
  EXPECT_FALSE(seen.back().frameRate);
  act([&] { e.loadVideoInfo(); });
  EXPECT_TRUE(seen.back().hasVideoInfo);
  EXPECT_EQ(seen.back().frameRate, std::optional<double>(25.0));

  // A bar moved by the band: milliseconds of anchor time become the stored durations.
  act([&] { e.barUpdate(a.id.toLong(), 2500, 4750); });
  EXPECT_EQ(storedRow(a.id).startDuration, Duration(2500ms));
  EXPECT_EQ(storedRow(a.id).endDuration, Duration(4750ms));
  ASSERT_NE(row(seen.back(), a.id), nullptr);
  EXPECT_EQ(*row(seen.back(), a.id)->span, (TimelineSpanValue{2.5, 4.75})) << "the band is shown the stored times";

  // A rename while the editor renames the row.
  selectAnnotations({b.id});
  send(StartEditingTimelineItemName{});
  act([&] { e.rename(b.id.toLong(), "Overlap run"); });
  EXPECT_EQ(storedRow(b.id).name, "Overlap run");

  // Grouping the selection, then a tap on the group in single selection enters it.
  selectAnnotations({a.id, b.id});
  act([&] { e.group(); });
  ASSERT_EQ(storedGroups().size(), 1u);
  Tsid group = storedGroups()[0].id;
  send(DeselectAllTimelineItems{});
  act([&] { e.toggleSelection(group.toLong(), true); });
  ASSERT_TRUE(model().selectedAnnotationGroup());
  EXPECT_EQ(model().selectedAnnotationGroup()->id, group);
  send(ExitAnnotationGroup{});

  // Zoom, view mode and the description panel's settings.
  act([&] { e.zoom(2.5); });
  EXPECT_DOUBLE_EQ(model().timelineConfigurations().zoom, 2.5);
  act([&] { e.zoom(std::nan("")); });
  act([&] { e.zoom(-1); });
  EXPECT_DOUBLE_EQ(model().timelineConfigurations().zoom, 2.5) << "a zoom that is no zoom is never stored";
  act([&] { e.showDescription(true); });
  EXPECT_TRUE(seen.back().showDescription);

  // The description is stored; the same text again writes nothing.
  act([&] { e.description("Pressing high on the left"); });
  auto cut = run([&] { return ma->getVideoCut(cutId); });
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->description, "Pressing high on the left");
  auto statesSeen = seen.size();
  act([&] { e.description("Pressing high on the left"); });
  EXPECT_EQ(seen.size(), statesSeen);

  // A description of 1 MB is stored whole.
  std::string long_;
  while (long_.size() < (1u << 20)) long_ += "Pressão alta, linha 4'; \"DROP\" %\n";
  act([&] { e.description(long_); });
  cut = run([&] { return ma->getVideoCut(cutId); });
  EXPECT_EQ(cut->description.size(), long_.size());
  EXPECT_TRUE(cut->description == long_);
  EXPECT_TRUE(seen.back().description == long_);

  // A trim of the in point stores the cut's start; accepted, the playhead parks on the cut's start.
  seekTo(5s);
  act([&] { e.trim(TrimEdge::trimIn, 2.0004); });
  cut = run([&] { return ma->getVideoCut(cutId); });
  EXPECT_EQ(cut->start, Duration(2000ms)) << "rounded to whole milliseconds";
  EXPECT_EQ(cut->end, Duration(20s));
  EXPECT_EQ(controller->position(), Duration(0));
  EXPECT_DOUBLE_EQ(seen.back().timeline.inPoint(), 2);

  // Removing the selection removes the rows.
  selectAnnotations({a.id});
  act([&] { e.removeSelected(); });
  for (const auto& r : storedAnnotations()) EXPECT_NE(r.id, a.id);

  // A long press toggles the item in multiple selection, whatever the mode was.
  send(DeselectAllTimelineItems{});
  act([&] { e.toggleInMultipleSelection(b.id.toLong(), false); });
  EXPECT_EQ(model().selectionMode(), TimelineSelectionMode::multiple);
  EXPECT_TRUE(model().isItemSelected(b.id, TimelineItemType::annotation));

  // After the container closed the band's actions are dropped.
  {
    platform::async::Loop::Scope scope(host.loop);
    states.cancel().ignore();
  }
  closeEditor();
  act([&] { e.barUpdate(b.id.toLong(), 0, 500); });
  EXPECT_EQ(storedRow(b.id).startDuration, Duration(4s));
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
