// The data-source panel on a real display: a named category's block opens and closes over 150 ms on the panel's
// clock, its chevron turning a quarter toward the body and the body growing from nothing to its rows (and back),
// and the rows go once it is closed.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <filesystem>

#include "../../../persistence/tests/data_sources/schema_source.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/document_manager/document_setup/data_source_panel.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/ui/frame_clock.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace dss = persistence::data_sources;
namespace ut = platform::ui::testing;

class DataSourcePanelView : public platform::async::testing::LoopFixture {
 protected:
  static void SetUpTestSuite() {
    ut::initToolkit();
    core::installTheme(gdk_screen_get_default());
  }
  DataSourcePanelView() {
    source->category = "Squad";
    source->tables = {dss::testing::table(10, "Players", {dss::testing::column(11, 10, "name")}),
                      dss::testing::table(20, "Staff", {dss::testing::column(21, 20, "role")})};
    DataSourcePanelInputs in;
    in.dataSources = {source};
    in.selectedDataSourceName = source->dataSourceName();
    in.clock = frames;
    panel = Gtk::manage(new DataSourcePanel(std::move(in)));
    window.set_default_size(480, 520);
    window.add(*panel);
    window.show_all();
    ut::activate(window);
  }
  ~DataSourcePanelView() override { window.hide(); }
  bool turn(platform::async::FunctionRef<bool()> done, int timeoutMs = 10000) {
    return ut::iterateWithUntil([this] { return loop.runOnce(); }, done, timeoutMs);
  }
  // A few turns for the widgets to follow.
  void settle() { turn([] { return false; }, 150); }
  Gtk::Widget* find(const std::string& key) {
    auto* w = core::findByKey(window, key);
    return w && w->get_mapped() ? w : nullptr;
  }
  // The chevron's ink: wider than tall once it points down, taller than wide while it points right.
  std::pair<int, int> arrowInk() {
    auto* header = find("dm_datasource_dialog_category:Squad");
    const auto path = (std::filesystem::temp_directory_path() / "veltra-dsp-category.png").string();
    EXPECT_TRUE(ut::snapshot(*header, path));
    ut::PngPixels pixels(path);
    const std::uint32_t ground = pixels.at(header->get_allocated_width() - 3, header->get_allocated_height() / 2);
    int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
    // The arrow leads the header: the first 40 pixels.
    for (int y = 2; y < header->get_allocated_height() - 2; ++y)
      for (int x = 2; x < 40; ++x)
        if (pixels.at(x, y) != ground) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    return {right - left + 1, bottom - top + 1};
  }
  int bodyHeight() {
    auto* body = core::findByKey(window, "dm_datasource_dialog_category_body:Squad");
    return body && body->get_mapped() ? body->get_allocated_height() : 0;
  }

  std::shared_ptr<dss::testing::SchemaSource> source = std::make_shared<dss::testing::SchemaSource>("dynamicTablesDataSource");
  std::shared_ptr<platform::ui::FakeFrameClock> frames = std::make_shared<platform::ui::FakeFrameClock>();
  Gtk::Window window;
  DataSourcePanel* panel = nullptr;
};

TEST_F(DataSourcePanelView, ACategoryOpensAndClosesOverAFifthOfASecondItsArrowTurning) {
  ASSERT_TRUE(turn([&] { return find("dm_datasource_dialog_category:Squad") != nullptr; }));
  EXPECT_EQ(find("dm_datasource_dialog_table:" + Tsid(10).toString()), nullptr) << "closed at first";
  const auto [w0, h0] = arrowInk();
  EXPECT_GT(h0, w0) << "pointing right";

  ut::click(*find("dm_datasource_dialog_category:Squad"));
  ASSERT_TRUE(turn([&] { return find("dm_datasource_dialog_table:" + Tsid(10).toString()) != nullptr; }));
  EXPECT_DOUBLE_EQ(panel->categoryOpening("Squad"), 0) << "the body comes in from nothing";
  // The first frame starts the turn; half of 150 ms later it stands half open.
  frames->pump();
  frames->advance(75);
  EXPECT_NEAR(panel->categoryOpening("Squad"), 0.5, 0.08);
  settle();
  const int half = bodyHeight();
  frames->advance(80);
  EXPECT_DOUBLE_EQ(panel->categoryOpening("Squad"), 1);
  ASSERT_TRUE(turn([&] { return bodyHeight() >= 2 * 56; }));
  const int full = bodyHeight();
  EXPECT_NEAR(half, full / 2.0, full * 0.15) << "half way, half the body";
  const auto [w1, h1] = arrowInk();
  EXPECT_GT(w1, h1) << "turned a quarter, pointing down";
  ASSERT_TRUE(ut::snapshot(window, (std::filesystem::temp_directory_path() / "veltra-dsp-category-open.png").string()));

  // Closing: the rows stay while the body shrinks, and go once it is shut.
  ut::click(*find("dm_datasource_dialog_category:Squad"));
  ASSERT_TRUE(turn([&] { return panel->model()->expanded("Squad") == false; }));
  settle();
  EXPECT_NE(find("dm_datasource_dialog_table:" + Tsid(10).toString()), nullptr);
  frames->pump();
  frames->advance(75);
  EXPECT_NEAR(panel->categoryOpening("Squad"), 0.5, 0.08);
  frames->advance(80);
  EXPECT_DOUBLE_EQ(panel->categoryOpening("Squad"), 0);
  ASSERT_TRUE(turn([&] { return find("dm_datasource_dialog_table:" + Tsid(10).toString()) == nullptr; }));
  const auto [w2, h2] = arrowInk();
  EXPECT_GT(h2, w2) << "pointing right again";
}

}  // namespace
}  // namespace veltra::document_manager
