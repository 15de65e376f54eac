// The presentation's bar in a real window over a stand-in multi-cut controller: it covers the whole sequence, a
// click lands at its share of the total, and before the controller is initialised it runs and ignores clicks.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "veltra/match_analysis/project_management/video_progress_bars.h"
#include "veltra/match_analysis/testing/function_ref.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::match_analysis {
namespace {

namespace ut = platform::ui::testing;
using namespace std::chrono_literals;

struct Sequence final : VideoPlaybackController {
  Duration total = 90s;
  Duration at{0};
  bool initialized = false;
  std::vector<Duration> seeks;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> listeners;
  Duration currentPosition() const override { return at; }
  Duration duration() const override { return total; }
  bool isInitialized() const override { return initialized; }
  bool isPlaying() const override { return false; }
  void play() override {}
  void pause() override {}
  void scrub(Duration p) override { at = p; }
  void seekTo(Duration p) override {
    seeks.push_back(p);
    at = p;
    notify();
  }
  void notify() {
    auto copy = listeners;
    for (auto& [id, f] : copy) f();
  }
  std::uint64_t addListener(std::function<void()> f) override {
    listeners.emplace_back(listeners.size() + 1, std::move(f));
    return listeners.size();
  }
  void removeListener(std::uint64_t id) override {
    std::erase_if(listeners, [id](const auto& l) { return l.first == id; });
  }
};

TEST(PresentationProgressBar, CoversTheWholeSequenceAndIgnoresClicksUntilInitialised) {
  ut::initToolkit();
  platform::async::Loop loop;
  platform::async::Loop::Scope scope(loop);
  auto sequence = std::make_shared<Sequence>();
  Gtk::Window window;
  window.set_default_size(400, 60);
  auto* bar = Gtk::make_managed<PresentationVideoProgressBar>(sequence, VideoProgressColors{}, AllowScrubbing{});
  window.add(*bar);
  window.show_all();
  auto& scrubber = bar->indicator().scrubber();
  auto until = [&](match_analysis::testing::FunctionRef<bool()> done) {
    return ut::iterateWithUntil([&] { return loop.runOnce(); }, done, 30000);
  };
  ASSERT_TRUE(until([&] { return scrubber.get_allocated_width() > 100; }));
  const double w = scrubber.get_allocated_width(), y = scrubber.get_allocated_height() / 2.0;

  EXPECT_FALSE(bar->indicator().drawing().fraction().has_value()) << "a running bar before initialisation";
  ut::click(scrubber, w / 2, y);
  EXPECT_TRUE(sequence->seeks.empty());

  sequence->initialized = true;
  sequence->notify();
  ASSERT_TRUE(until([&] { return bar->indicator().drawing().fraction().has_value(); }));
  ut::click(scrubber, w / 2, y);
  ASSERT_EQ(sequence->seeks.size(), 1u);
  EXPECT_LE(std::abs((sequence->seeks[0] - Duration(45s)).count()), 300000) << "the middle: half of 90 s";
  ASSERT_TRUE(until([&] { return bar->indicator().drawing().fraction() > 0.4; }));
  EXPECT_NEAR(*bar->indicator().drawing().fraction(), 0.5, 0.01);
  window.remove();
}

}  // namespace
}  // namespace veltra::match_analysis
