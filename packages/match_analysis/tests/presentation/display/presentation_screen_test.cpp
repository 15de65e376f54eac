// The presentation's screen over real videos: it plays the cuts through with Space, holding the pause on one frame
// with the arrow drawn, shows each next cut from its in point, rescales the drawing layer for the second file, and
// opens again at the stored position after the stage was left.

#include "presentation_screen_fixture.h"

#include <gtkmm/label.h>

#include "presentation/widgets/presentation_colors.h"

namespace veltra::match_analysis::presentation::testing {
namespace {

TEST_F(PresentationScreen, WithoutCutsTheEmptyStateLeadsToTheCutsLibrary) {
  open(std::nullopt);
  turn([&] { return view->shown() == PresentationView::Shown::empty; }, "the empty state");
  auto* title = dynamic_cast<Gtk::Label*>(tags::testing::keyed(window, "presentation_empty_title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->get_text(), "Presentation");
  auto* library = dynamic_cast<Gtk::Button*>(tags::testing::keyed(window, "presentation_empty_library"));
  ASSERT_NE(library, nullptr);
  // A filled tonal button: the secondary container behind its text, not the toolkit's own grey.
  turn([&] { return library->get_allocated_height() > 8; }, "the library button drawn");
  const std::string png = "presentation_empty_library.png";
  ASSERT_TRUE(uit::snapshot(*library, png));
  const std::uint32_t ground = pngPixel(png, library->get_allocated_width() / 2, 3);
  const std::uint32_t tonal = presentationScheme().secondaryContainer.value & 0xFFFFFFu;
  for (int shift : {16, 8, 0}) {
    EXPECT_NEAR(static_cast<int>((ground >> shift) & 0xFF), static_cast<int>((tonal >> shift) & 0xFF), 3)
        << std::hex << "button ground " << ground << ", tonal " << tonal;
  }
  auto ink = library->get_child()->get_style_context()->get_color(Gtk::STATE_FLAG_NORMAL);
  const auto on = presentationScheme().onSecondaryContainer;
  EXPECT_NEAR(ink.get_red(), on.red() / 255.0, 0.02) << "the text in the container's own colour";
  EXPECT_NEAR(ink.get_green(), on.green() / 255.0, 0.02);
  EXPECT_NEAR(ink.get_blue(), on.blue() / 255.0, 0.02);
  library->clicked();
  EXPECT_EQ(libraryShows, 1);
}

TEST_F(PresentationScreen, SpacePlaysThroughHoldingThePauseAndLeavingKeepsThePlace) {
  openContent(std::vector<PlayableVideoCutPtr>{playable(cutA), playable(cutB), playable(cutC)});
  ASSERT_EQ(controller().playables().size(), 3u);
  EXPECT_EQ(controller().duration(), Microseconds(9s)) << "2 s + (3 s + 2 s held) + 2 s";
  auto& header = content()->header();
  EXPECT_EQ(header.positionLabel().get_text(), "00:00 / 00:09");
  EXPECT_EQ(header.playButton().get_tooltip_text(), "Play");

  // Covered (not shown), the screen leaves the keys alone.
  content()->hide();
  key(GDK_KEY_space);
  settle();
  EXPECT_FALSE(controller().value().isPlaying);
  content()->show();
  live([&] { return content()->get_mapped() && content()->has_focus(); }, "shown again");

  key(GDK_KEY_space);
  live([&] { return controller().value().isPlaying; }, "Space plays");
  EXPECT_EQ(header.playButton().get_tooltip_text(), "Pause");

  // B follows A on the same file from its own in point, 3 s.
  auto firstOfB = firstFrameAfterSwitch(cutB.id, 3s);
  ASSERT_TRUE(firstOfB);
  EXPECT_TRUE(matchesFfmpeg(*firstOfB, PresentationClips::get().first, 3s, "b"))
      << "B's first frame at " << firstOfB->position.count();

  // Into the pause: 3 s (2 s of A, 1 s of B) to 5 s of the sequence, the video held on its frame at 4 s.
  live([&] { return controller().currentPosition() >= Microseconds(3300ms); }, "into the pause");
  // A stalled machine may have passed most of the pause in one turn; the pause is then not looked at this time.
  auto heldAt = controller().currentPosition();
  if (heldAt < Microseconds(4300ms)) {
    // The pause stops the video and seeks it back to the pause's frame: on a loaded machine the video has run on
    // past that frame by then, and the picture goes back to it once the seek is in.
    auto atRest = [&] { return !platformPlayer()->value().isPlaying && !platformPlayer()->value().isSeeking; };
    live([&] { return atRest() || controller().currentPosition() >= Microseconds(4900ms); }, "the pause's frame");
    ASSERT_TRUE(atRest()) << "the video stops in the pause";
    heldAt = controller().currentPosition();
  }
  auto held = platformPlayer()->snapshot();
  ASSERT_TRUE(held);
  if (heldAt < Microseconds(4300ms)) {
    live([&] { return controller().currentPosition() >= heldAt + Microseconds(500ms); }, "half a second later");
  }
  if (heldAt < Microseconds(4300ms) && controller().currentPosition() < Microseconds(4900ms)) {
    auto later = platformPlayer()->snapshot();
    EXPECT_EQ(later->rgba, held->rgba) << "the picture holds through the pause";
    const std::string png = "presentation_pause.png";
    ASSERT_TRUE(uit::snapshot(window, png));
    EXPECT_TRUE(reddish(at(png, 300, 90, 640, 360))) << "the arrow is drawn: " << std::hex << at(png, 300, 90, 640, 360);
  }

  // C, of the second file: its first picture is ffmpeg's at C's in point, and the layer works at 480 x 360.
  auto& clips = PresentationClips::get();
  auto firstOfC = firstFrameAfterSwitch(cutC.id, 1s);
  ASSERT_TRUE(firstOfC);
  EXPECT_TRUE(matchesFfmpeg(*firstOfC, clips.second, 1s, "c")) << "C's first frame at " << firstOfC->position.count();
  EXPECT_EQ(content()->player().analysisGame()->cameraResolution(), (game::Vec2{480, 360}));
  EXPECT_EQ(content()->player().framesBuilt(), 2) << "A and B share the first file's picture";

  live([&] { return !controller().value().isPlaying; }, "the end");
  EXPECT_EQ(controller().currentPosition(), controller().duration());
  EXPECT_EQ(header.positionLabel().get_text(), "00:09 / 00:09");

  // Left at 7.5 s (inside C); the next visit opens there, paused, the layer at the second file's size.
  {
    platform::async::Loop::Scope scope(host.loop);
    auto seek = controller().seekTo(7500ms);
    live([&] { return seek.isCompleted(); }, "the seek");
  }
  close();
  openContent(std::nullopt);
  EXPECT_EQ(controller().currentPosition(), Microseconds(7500ms));
  EXPECT_FALSE(controller().value().isPlaying);
  EXPECT_EQ(controller().value().currentPlayable->videoCutId(), cutC.id);
  EXPECT_EQ(content()->player().analysisGame()->cameraResolution(), (game::Vec2{480, 360}));

  // The arrows seek by 1 s and with Shift by 5 s, never before the start nor past the end.
  struct Press {
    guint key;
    GdkModifierType modifiers;
    Duration to;
  };
  for (const auto& p : std::vector<Press>{{GDK_KEY_Left, GDK_SHIFT_MASK, 2500ms},
                                          {GDK_KEY_Left, GDK_SHIFT_MASK, 0s},
                                          {GDK_KEY_Right, GdkModifierType(0), 1s},
                                          {GDK_KEY_Right, GDK_SHIFT_MASK, 6s},
                                          {GDK_KEY_Right, GDK_SHIFT_MASK, 9s},
                                          {GDK_KEY_Left, GdkModifierType(0), 8s}}) {
    key(p.key, p.modifiers);
    live([&] { return controller().currentPosition() == Microseconds(p.to); }, "the key's seek");
  }
  EXPECT_FALSE(controller().value().isPlaying);
}

}  // namespace
}  // namespace veltra::match_analysis::presentation::testing

namespace veltra::match_analysis::presentation::testing {
namespace {

TEST_F(PresentationScreen, AKeyedCutGoesThroughTheCompositorAndACutOffTheDeviceSaysWhy) {
  ChromaKeyConfig key;
  key.targetColor = persistence::Color::fromArgb(0xFF00FF00);
  key.threshold = 0.3;
  key.smoothness = 0.1;
  run([&] { return ma->updateVideoCutChromaKeyConfig(key, cutB.id); });
  // The second file is not on this device.
  auto second = secondAsset;
  auto service = ma;
  locate = [service, second](Tsid coordinate) -> Future<std::optional<AssetLocation>> {
    if (coordinate == second) return Future<std::optional<AssetLocation>>::value(std::nullopt);
    return service->getAssetLocation(coordinate, {});
  };
  openContent(std::vector<PlayableVideoCutPtr>{playable(cutA), playable(cutB), playable(cutC)});
  auto& player = content()->player();
  auto& game = *player.analysisGame();
  auto seek = [&](Duration to) {
    platform::async::Loop::Scope scope(host.loop);
    auto done = controller().seekTo(to);
    live([&] { return done.isCompleted(); }, "the seek");
  };

  struct Step {
    Duration at;
    PresentationVideoPlayerWidget::Shown shown;
    bool keyed;
  };
  using Shown = PresentationVideoPlayerWidget::Shown;
  for (const auto& s : std::vector<Step>{{2500ms, Shown::video, true},
                                         {500ms, Shown::video, false},
                                         {3s, Shown::video, true},
                                         {7500ms, Shown::notLocal, false},
                                         {1s, Shown::video, false}}) {
    seek(s.at);
    live([&] { return player.shown() == s.shown; }, "the cut's view");
    if (s.shown == Shown::video) {
      EXPECT_EQ(player.showsCompositor(), s.keyed) << s.at.count();
      EXPECT_EQ(game.hasMask(), s.keyed) << s.at.count();
    }
    if (s.at == 7500ms) {
      auto* text = dynamic_cast<Gtk::Label*>(tags::testing::keyed(window, "presentation_asset_not_local_text"));
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->get_text(),
                "The video \"second half\" is not available locally. Please download the video.");
      ASSERT_TRUE(uit::snapshot(window, "presentation_not_local.png"));
    }
  }
  EXPECT_EQ(player.framesBuilt(), 1) << "one picture for the first file's cuts, keyed or not";
}

}  // namespace
}  // namespace veltra::match_analysis::presentation::testing
