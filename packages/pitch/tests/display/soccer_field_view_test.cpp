#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <memory>

#include "veltra/pitch/soccer_field.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::pitch {
namespace {

namespace ut = platform::ui::testing;

TEST(SoccerFieldView, DrawsThePitchInsideItsInsetAndLaysChildrenOverThePitchRectangle) {
  ut::initToolkit();
  Gtk::Window window;
  window.set_default_size(1000, 632);
  auto config = std::make_shared<const FieldLayoutConfiguration>();
  SoccerField field(config, true, 16);
  Gtk::Label child("pitch child");
  field.addChild(child);
  // One that reaches past the lines by a margin on every side, centred on the same pitch.
  Gtk::Label wider("wider child");
  field.addChild(wider, true, 8);
  window.add(field);
  window.show_all();
  ASSERT_TRUE(ut::iterateUntil([&] { return field.paintCount() > 0 && child.get_allocated_width() > 1 &&
                                                   wider.get_allocated_width() > 1; }, 30000));

  const FieldLayout l = field.layout();
  // 968 x 600 are left inside the inset; the height binds.
  EXPECT_NEAR(l.totalHeight, 600, 1e-6);
  EXPECT_NEAR(l.originY, 16, 1e-6);
  EXPECT_NEAR(l.totalWidth, 600 * 124.88 / 90, 1e-6);
  int x = -1, y = -1;
  ASSERT_TRUE(child.translate_coordinates(field, 0, 0, x, y));
  EXPECT_NEAR(x, l.pitchLeft(), 1);
  EXPECT_NEAR(y, l.pitchTop(), 1);
  EXPECT_NEAR(child.get_allocated_width(), l.fieldWidth, 1);
  EXPECT_NEAR(child.get_allocated_height(), l.fieldHeight, 1);
  ASSERT_TRUE(wider.translate_coordinates(field, 0, 0, x, y));
  EXPECT_NEAR(x, l.pitchLeft() - 8, 1);
  EXPECT_NEAR(y, l.pitchTop() - 8, 1);
  EXPECT_NEAR(wider.get_allocated_width(), l.fieldWidth + 16, 1);
  EXPECT_NEAR(wider.get_allocated_height(), l.fieldHeight + 16, 1);

  // The same configuration object draws nothing new; another one does.
  const int paints = field.paintCount();
  field.setConfiguration(config);
  ut::drain();
  EXPECT_EQ(field.paintCount(), paints);
  field.setConfiguration(std::make_shared<const FieldLayoutConfiguration>());
  EXPECT_TRUE(ut::iterateUntil([&] { return field.paintCount() > paints; }, 30000));

  const auto png = (std::filesystem::temp_directory_path() / "veltra-soccer-field.png").string();
  ASSERT_TRUE(ut::snapshot(window, png));
  const auto stats = ut::imageStats(png);
  EXPECT_EQ(stats.width, 1000);
  EXPECT_GT(stats.distinctColours, 3);
}

}  // namespace
}  // namespace veltra::pitch
