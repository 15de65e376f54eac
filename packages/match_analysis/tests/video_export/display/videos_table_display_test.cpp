// The project's chosen videos: rows with a divider between them, and the remove button of a row reporting its
// own video.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <filesystem>

#include "ui_waits.h"
#include "veltra/match_analysis/project_setup/videos_table.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::match_analysis {
namespace {

namespace uit = match_analysis::testing::ui;

VideoData video(const std::string& name, std::int64_t id) {
  VideoData v;
  v.asset.name = name;
  v.asset.coordinateId = Tsid(id);
  return v;
}

struct VideosTableView : ::testing::Test {
  bool toolkit = (uit::initToolkit(), true);
  Gtk::Window window;
  ~VideosTableView() override {
    window.remove();
    uit::drain();
  }
};

TEST_F(VideosTableView, OneRowPerVideoWithDividersBetweenAndEachRemoveReportsItsVideo) {
  std::vector<VideoData> removed;
  auto* single = Gtk::make_managed<VideosTable>(std::vector<VideoData>{video("only", 1)},
                                                [&](const VideoData& v) { removed.push_back(v); });
  EXPECT_EQ(single->rows().size(), 1u);
  EXPECT_EQ(single->dividers(), 0);
  delete single;

  auto* table = Gtk::make_managed<VideosTable>(
      std::vector<VideoData>{video("first half.mp4", 1), video("second half.mp4", 2), video("extra time.mp4", 3)},
      [&](const VideoData& v) { removed.push_back(v); });
  window.add(*table);
  window.set_default_size(420, 10);
  window.show_all();
  ASSERT_TRUE(uit::iterateUntil([&] { return table->get_allocated_height() > 1; }, 20000));
  ASSERT_EQ(table->rows().size(), 3u);
  EXPECT_EQ(table->dividers(), 2);
  EXPECT_TRUE(uit::showsText(window, "second half.mp4"));
  uit::click(table->rows()[1]->removeButton());
  ASSERT_TRUE(uit::iterateUntil([&] { return !removed.empty(); }, 20000));
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].asset.coordinateId, Tsid(2));
  std::string png = (std::filesystem::path(::testing::TempDir()) / "videos_table.png").string();
  ASSERT_TRUE(uit::snapshot(window, png));
  RecordProperty("screenshot", png);
}

}  // namespace
}  // namespace veltra::match_analysis
