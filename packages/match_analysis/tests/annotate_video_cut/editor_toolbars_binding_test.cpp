// The toolbars bound to the editor on a real encrypted file: their state read from the container's model, and
// each of their events reaching the container (or the playback controller) as the one the action means.

#include <gtest/gtest.h>

#include <vector>

#include "annotate_video_cut/widgets/annotations_toolbar/editor_toolbars_binding.h"
#include "editor_fixture.h"

namespace veltra::match_analysis::annotate {
namespace {

using testing::EditorFixture;
using persistence::AnnotationType;
using namespace std::chrono_literals;

class EditorToolbarsBinding : public EditorFixture {
 protected:
  EditorToolbarsState state() const {
    return editorToolbarsStateOf(model(), game->annotationBeingAddedType(), controller->value().isPlaying);
  }
  // A toolbar press, as the toolbars make it on the window's loop.
  void press(const std::function<void()>& action) {
    {
      platform::async::Loop::Scope scope(host.loop);
      action();
    }
    settle();
  }
};

TEST_F(EditorToolbarsBinding, TheStateFollowsTheModelAndEachPressIsTheEventItMeans) {
  auto a = storedArrow(0, 1s, 3s, "A"), b = storedArrow(1024, 4s, 6s, "B"), c = storedArrow(2048, 7s, 8s, "C");
  openEditor();
  int libraries = 0;
  auto events = editorToolbarsEvents(bloc, game, controller, [&] { ++libraries; });
  EXPECT_EQ(state().selection.numberOfSelectedItems, 0);
  EXPECT_FALSE(selectionBarShown(state().selection));
  EXPECT_TRUE(state().groups.empty());

  // Two annotations in multiple selection: the bar shows and can group them.
  selectAnnotations({a.id, b.id});
  auto s = state();
  EXPECT_TRUE(selectionBarShown(s.selection));
  EXPECT_EQ(s.selection.numberOfSelectedItems, 2);
  EXPECT_TRUE(s.selection.canGroupAnnotations);
  EXPECT_TRUE(s.selection.canAssociateAnnotations);
  EXPECT_FALSE(s.selection.showingGroup);
  press([&] { events.group(std::nullopt); });
  s = state();
  ASSERT_EQ(s.groups.size(), 1u);
  EXPECT_EQ(s.groups[0].name, "Annotation group");
  EXPECT_EQ(s.selection.numberOfSelectedItems, 0);
  Tsid group(s.groups[0].id);
  EXPECT_EQ(storedGroups().size(), 1u);

  // The third into that group from the search.
  selectAnnotations({c.id});
  press([&] { events.associate(group.toLong()); });
  EXPECT_EQ(model().annotation(c.id)->annotationGroupId, std::optional<Tsid>(group));

  // Inside the group: disassociate instead of associate.
  EnterAnnotationGroup enter;
  enter.groupId = group;
  send(enter);
  selectAnnotations({a.id});
  s = state();
  EXPECT_TRUE(s.selection.showingGroup);
  EXPECT_TRUE(s.selection.canDisassociateAnnotations);
  press([&] { events.disassociate(); });
  EXPECT_FALSE(model().annotation(a.id)->annotationGroupId.has_value());
  send(ExitAnnotationGroup{});

  // A creation through the drawing layer, and its cancel.
  press([&] { events.startCreation(AnnotationType::arrow); });
  EXPECT_EQ(game->annotationBeingAddedType(), AnnotationType::arrow);
  EXPECT_TRUE(toolSelected(ToolbarTool::arrow, state().tools));
  press([&] { events.cancelCreation(); });
  EXPECT_FALSE(game->annotationBeingAddedType().has_value());
  EXPECT_TRUE(toolSelected(ToolbarTool::select, state().tools));

  // A pause at the playhead; a selection removed and gone from the file.
  press([&] { events.addPause(); });
  int pauses = 0;
  for (const auto& [id, row] : model().annotations()) pauses += row.type == AnnotationType::pause;
  EXPECT_EQ(pauses, 1);
  selectAnnotations({b.id});
  press([&] { events.removeSelected(); });
  EXPECT_EQ(model().annotation(b.id), nullptr);
  for (const auto& row : storedAnnotations()) EXPECT_NE(row.id, b.id);

  // Playback goes to the controller, the cuts library to the page.
  press([&] { events.play(); });
  EXPECT_TRUE(state().playing);
  press([&] { events.pause(); });
  EXPECT_FALSE(state().playing);
  events.showCutsLibrary();
  EXPECT_EQ(libraries, 1);
  expectAgreement("after the toolbars' presses");

  // After the editor closed, presses reach nothing.
  closeEditor();
  press([&] {
    events.deselectAll();
    events.removeSelected();
    events.startCreation(AnnotationType::ring);
  });
}

TEST_F(EditorToolbarsBinding, TheFeedSendsAStateWhenWhatTheToolbarsShowChangesAndOnlyThen) {
  auto a = storedArrow(0, 1s, 3s, "A"), b = storedArrow(1024, 4s, 6s, "B");
  openEditor();
  std::shared_ptr<EditorToolbarsFeed> feed;
  std::vector<EditorToolbarsState> heard;
  platform::async::StreamSubscription subscription;
  {
    platform::async::Loop::Scope scope(host.loop);
    feed = EditorToolbarsFeed::create(bloc, game, controller);
    subscription = feed->states().listen([&](EditorToolbarsState s) { heard.push_back(s); });
  }
  auto events = editorToolbarsEvents(bloc, game, controller, {});
  EXPECT_EQ(feed->current().selection.numberOfSelectedItems, 0);

  selectAnnotations({a.id, b.id});
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back().selection.numberOfSelectedItems, 2);
  EXPECT_EQ(heard.back(), feed->current());

  // The drawing layer's creation and the playback come in too.
  press([&] { events.startCreation(AnnotationType::ring); });
  EXPECT_EQ(heard.back().tools.creating, AnnotationType::ring);
  press([&] { events.play(); });
  EXPECT_TRUE(heard.back().playing);
  press([&] { events.pause(); });
  EXPECT_FALSE(heard.back().playing);

  // A notice that changes nothing the toolbars show sends nothing.
  auto count = heard.size();
  press([&] { game->notifyListeners(); });
  EXPECT_EQ(heard.size(), count);
  // No two equal states in a row.
  for (std::size_t i = 1; i < heard.size(); ++i) EXPECT_FALSE(heard[i] == heard[i - 1]) << i;

  // Disposed, the stream ends and later changes send nothing.
  bool ended = false;
  {
    platform::async::Loop::Scope scope(host.loop);
    subscription.cancel().ignore();
    subscription = feed->states().listen([&](EditorToolbarsState s) { heard.push_back(s); }, {}, [&] { ended = true; });
    feed->dispose();
  }
  settle();
  EXPECT_TRUE(ended);
  count = heard.size();
  press([&] { events.cancelCreation(); });
  EXPECT_EQ(heard.size(), count);
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
