// The presentation inside the project's workspace: the workspace's presentation stage is the presentation's
// screen with the stored presentation, a cut deleted from the project leaves it, and a tile's edit button opens
// that cut in the annotation editor.

#include "presentation_screen_fixture.h"

#include "presentation/widgets/presentation_timeline_widget.h"
#include "veltra/match_analysis/presentation_video_cuts_list.h"
#include "veltra/match_analysis/project_management/workspace_view.h"

namespace veltra::match_analysis::presentation::testing {
namespace {

TEST_F(PresentationScreen, TheWorkspacesPresentationStageShowsItAndATileOpensTheEditor) {
  // A presentation stored by an earlier visit.
  openContent(std::vector<PlayableVideoCutPtr>{playable(cutA), playable(cutB)});
  close();

  WorkspaceContainer::open(project);
  // The first video opened: the workspace's own start is over.
  live([&] { return bloc->state().stage == WorkspaceStage::playVideo; },
       "the workspace");
  MAProjectManagementView* workspace = nullptr;
  {
    platform::async::Loop::Scope scope(host.loop);
    workspace = new MAProjectManagementView(bloc, host.broker);
    workspace->assets = assets;
  }
  showWithShortcuts(workspace);
  send(StartPresentation{});
  auto shown = [&] { return dynamic_cast<PresentationView*>(workspace->stage()); };
  live([&] { return shown() && shown()->content() && shown()->content()->controller()->isInitialized(); },
       "the presentation on the workspace's stage");
  ASSERT_EQ(bloc->state().stage, WorkspaceStage::presentation);
  auto& content = *shown()->content();
  EXPECT_EQ(content.controller()->playables().size(), 2u) << "the stored presentation";
  // Its header row stands in the workspace's header, past the rail's toggle, not on the stage.
  EXPECT_TRUE(content.header().is_ancestor(workspace->header()));
  EXPECT_FALSE(content.header().is_ancestor(content));
  EXPECT_TRUE(content.header().playButton().get_mapped());
  // The cut list's rows show their videos' thumbnails from the workspace's asset library.
  for (int i = 0; i < 2; ++i) {
    auto* row = content.header().cutsList()->list().entry(i);
    ASSERT_NE(row, nullptr);
    auto* picture = dynamic_cast<PresentationCutThumbnail*>(tags::testing::keyed(*row, "presentation_cut_list_item_thumbnail"));
    ASSERT_NE(picture, nullptr);
    live([&] { return picture->state() != PresentationCutThumbnail::State::waiting; }, "the row's picture");
    EXPECT_EQ(picture->state(), PresentationCutThumbnail::State::picture) << "row " << i;
  }
  // A cut deleted from the project leaves the shown presentation.
  {
    DeleteVideoCut e;
    e.videoCut = playable(cutA);
    send(std::move(e));
  }
  live([&] { return content.controller()->playables().size() == 1; }, "A gone from the presentation");
  EXPECT_EQ(content.controller()->playables()[0]->videoCutId(), cutB.id);
  live([&] { return content.timeline()->tile(0) && !content.timeline()->tile(1); }, "one tile");
  auto* tile = content.timeline()->tile(0);
  ASSERT_NE(tile, nullptr);
  ASSERT_FALSE(tile->overflowed());
  {
    platform::async::Loop::Scope scope(host.loop);
    tile->editButton().clicked();
  }
  live([&] { return bloc->state().stage == WorkspaceStage::annotatingVideoCut; }, "the annotation editor");
  ASSERT_TRUE(bloc->state().videoCut);
  EXPECT_EQ(bloc->state().videoCut->videoCut.id, cutB.id);
  // The header row went with the presentation.
  live([&] { return !shown() && !tags::testing::keyed(workspace->header(), "presentation_play_button"); },
       "the header without the presentation's row");
}

}  // namespace
}  // namespace veltra::match_analysis::presentation::testing
