// A widget drawn into pixels at a number of pixels per logical pixel, what is refused, the PNG made of it, and the
// wait for a drawn frame, which ends with the frame or, when none comes, with its time limit.

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/window.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdlib.h>

#include "veltra/platform/ui/testing.h"
#include "veltra/platform/ui/widget_image.h"

namespace veltra::platform::ui {
namespace {

namespace ut = testing;

// Left half red, right half blue; counts its draws.
class Halves : public Gtk::DrawingArea {
 public:
  int draws = 0;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    ++draws;
    const double w = get_allocated_width(), h = get_allocated_height();
    cr->set_source_rgb(1, 0, 0);
    cr->rectangle(0, 0, w / 2, h);
    cr->fill();
    cr->set_source_rgb(0, 0, 1);
    cr->rectangle(w / 2, 0, w / 2, h);
    cr->fill();
    return true;
  }
};

std::uint32_t pixel(const WidgetPixels& p, int x, int y) {
  std::uint32_t v = 0;
  std::memcpy(&v, p.data.data() + static_cast<std::size_t>(y) * p.stride + x * 4, 4);
  return v;
}

cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length) {
  auto* at = static_cast<std::pair<const Bytes*, std::size_t>*>(closure);
  if (at->first->size() - at->second < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, at->first->data() + at->second, length);
  at->second += length;
  return CAIRO_STATUS_SUCCESS;
}

struct WidgetImage : ::testing::Test {
  static void SetUpTestSuite() { ut::initToolkit(); }
  WidgetImage() {
    area.set_size_request(40, 30);
    window.add(area);
  }
  ~WidgetImage() override { window.hide(); }
  Gtk::Window window;
  Halves area;
};

TEST_F(WidgetImage, PixelsFollowTheRatioAndThePngReadsBack) {
  // Not on screen: nothing to draw.
  EXPECT_FALSE(drawWidgetPixels(area, 3));
  window.show_all();
  ASSERT_TRUE(ut::iterateFrames(window));
  EXPECT_FALSE(drawWidgetPixels(area, 0));

  struct Case {
    double ratio;
    int width, height;
  };
  for (const auto& c : {Case{1, 40, 30}, Case{3, 120, 90}, Case{1.5, 60, 45}}) {
    auto pixels = drawWidgetPixels(area, c.ratio);
    ASSERT_TRUE(pixels) << c.ratio;
    EXPECT_EQ(pixels->width, c.width) << c.ratio;
    EXPECT_EQ(pixels->height, c.height) << c.ratio;
    // Opaque red on the left edge, opaque blue on the right one, the whole height.
    EXPECT_EQ(pixel(*pixels, 0, 0), 0xFFFF0000u) << c.ratio;
    EXPECT_EQ(pixel(*pixels, c.width - 1, c.height - 1), 0xFF0000FFu) << c.ratio;

    auto png = encodePng(*pixels);
    ASSERT_TRUE(png) << c.ratio;
    std::pair<const Bytes*, std::size_t> at{&*png, 0};
    cairo_surface_t* back = cairo_image_surface_create_from_png_stream(readBytes, &at);
    ASSERT_EQ(cairo_surface_status(back), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(back), c.width);
    EXPECT_EQ(cairo_image_surface_get_height(back), c.height);
    cairo_surface_destroy(back);
  }
  EXPECT_FALSE(encodePng(WidgetPixels{}));
  EXPECT_FALSE(encodePng(WidgetPixels{10, 10, 40, std::vector<std::uint8_t>(39)}));
}

TEST_F(WidgetImage, TheWaitEndsAfterTheWidgetIsDrawnOrAtItsTimeLimit) {
  window.show_all();
  ASSERT_TRUE(ut::iterateFrames(window));
  int calls = 0, drawsBefore = area.draws, drawsSeen = -1;
  afterNextDrawnFrame(area, 5000, [&] {
    ++calls;
    drawsSeen = area.draws;
  });
  ASSERT_TRUE(ut::iterateUntil([&] { return calls > 0; }, 4000));
  // The draw was asked for and done before the callback; the time limit does not call it again.
  EXPECT_GT(drawsSeen, drawsBefore);

  // A hidden window draws no frame: the time limit ends the wait, once.
  window.hide();
  ut::drain();
  calls = 0;
  auto started = std::chrono::steady_clock::now();
  afterNextDrawnFrame(area, 200, [&] { ++calls; });
  ASSERT_TRUE(ut::iterateUntil([&] { return calls > 0; }, 3000));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150));
  ut::iterateUntil([] { return false; }, 300);
  EXPECT_EQ(calls, 1);
}

// Tests name their shots' folders; a fresh machine has none of them yet.
TEST_F(WidgetImage, ASnapshotMakesTheFoldersOfItsPath) {
  window.show_all();
  ASSERT_TRUE(ut::iterateFrames(window));
  char tmpl[] = "/tmp/veltra-shots-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::filesystem::path root(tmpl);
  const auto png = root / "not" / "made" / "yet.png";
  EXPECT_TRUE(ut::snapshot(window, png.string()));
  EXPECT_EQ(ut::imageStats(png.string()).width, 40);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace veltra::platform::ui
