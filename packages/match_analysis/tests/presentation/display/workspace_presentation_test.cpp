// The presentation inside the project's workspace: the workspace's presentation stage is the presentation's
// screen with the stored presentation, and a tile's edit button opens that cut in the annotation editor.

#include "presentation_screen_fixture.h"

#include "presentation/widgets/presentation_timeline_widget.h"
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
  }
  showWithShortcuts(workspace);
  send(StartPresentation{});
  auto shown = [&] { return dynamic_cast<PresentationView*>(workspace->stage()); };
  live([&] { return shown() && shown()->content() && shown()->content()->controller()->isInitialized(); },
       "the presentation on the workspace's stage");
  ASSERT_EQ(bloc->state().stage, WorkspaceStage::presentation);
  auto& content = *shown()->content();
  EXPECT_EQ(content.controller()->playables().size(), 2u) << "the stored presentation";
  auto* tile = content.timeline()->tile(1);
  ASSERT_NE(tile, nullptr);
  ASSERT_FALSE(tile->overflowed());
  {
    platform::async::Loop::Scope scope(host.loop);
    tile->editButton().clicked();
  }
  live([&] { return bloc->state().stage == WorkspaceStage::annotatingVideoCut; }, "the annotation editor");
  ASSERT_TRUE(bloc->state().videoCut);
  EXPECT_EQ(bloc->state().videoCut->videoCut.id, cutB.id);
}

}  // namespace
}  // namespace veltra::match_analysis::presentation::testing
