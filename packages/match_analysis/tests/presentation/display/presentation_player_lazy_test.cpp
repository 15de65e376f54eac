// The player view in its lazy mode, as saved presentations show it: the placeholder until a click (or the owner's
// start), then the video; a second click or start plays nothing again.

#include "presentation_screen_fixture.h"

namespace veltra::match_analysis::presentation::testing {
namespace {

TEST_F(PresentationScreen, LazyModeShowsThePlaceholderAndStartsOnceHowEverOftenAsked) {
  std::vector<PlayableAnnotatedPtr> cuts;
  std::int64_t order = 0;
  for (const auto& cut : {cutA, cutB}) {
    auto annotations = run([&] { return ma->getVideoCutAnnotationsInDrawOrder(cut.id); });
    cuts.push_back(PlayablePresentationVideoCut::make({idSource.next(), order, idSource.next(), cut.id}, playable(cut),
                                                      annotations));
    order += 1024;
  }
  std::shared_ptr<MultiplePlayableAnnotatedController> lazy;
  std::function<void()> startOperation;
  PresentationVideoPlayerWidget* player = nullptr;
  int starts = 0;
  bool wasPlaying = false;
  {
    platform::async::Loop::Scope scope(host.loop);
    lazy = MultiplePlayableAnnotatedController::create(cuts);
    lazy->addListener([&] {
      if (lazy->value().isPlaying && !wasPlaying) ++starts;
      wasPlaying = lazy->value().isPlaying;
    });
    player = new PresentationVideoPlayerWidget(lazy, PresentationMode::lazyLoadWithThumbnail,
                                               PresentationTexts::english(), std::nullopt,
                                               [&](std::function<void()> start) { startOperation = start; });
  }
  showWithShortcuts(player);
  ASSERT_TRUE(startOperation) << "the owner is handed the start";
  live([&] { return player->get_mapped(); }, "the view");
  EXPECT_EQ(player->shown(), PresentationVideoPlayerWidget::Shown::thumbnail);
  EXPECT_FALSE(lazy->isInitialized());
  ASSERT_TRUE(uit::snapshot(window, "presentation_lazy_placeholder.png"));

  uit::click(*player, 100, 100);
  uit::click(*player, 120, 100);
  {
    platform::async::Loop::Scope scope(host.loop);
    startOperation();
  }
  live([&] { return lazy->value().isPlaying && player->shown() == PresentationVideoPlayerWidget::Shown::video; },
       "playing");
  EXPECT_EQ(starts, 1);
  {
    platform::async::Loop::Scope scope(host.loop);
    auto paused = lazy->pause();
    live([&] { return paused.isCompleted(); }, "paused");
  }
  owned.reset();
  lazy->dispose();
}

}  // namespace
}  // namespace veltra::match_analysis::presentation::testing
