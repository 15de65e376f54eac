#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "annotate_video_cut/widgets/timeline_fixture.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_painters.h"

namespace veltra::match_analysis::annotate {
namespace {

using namespace std::chrono_literals;
using testing::cut;
using testing::scene;

// An image surface to paint on, read back as 0xAARRGGBB (premultiplied, so opaque pixels read as drawn).
class Canvas {
 public:
  Canvas(int w, int h)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), cairo_surface_destroy),
        cr_(cairo_create(surface_.get()), cairo_destroy) {}
  cairo_t* cr() { return cr_.get(); }
  Vec2 size() const {
    return {static_cast<double>(cairo_image_surface_get_width(surface_.get())),
            static_cast<double>(cairo_image_surface_get_height(surface_.get()))};
  }
  std::uint32_t at(int x, int y) {
    cairo_surface_flush(surface_.get());
    auto* data = cairo_image_surface_get_data(surface_.get());
    int stride = cairo_image_surface_get_stride(surface_.get());
    return *reinterpret_cast<std::uint32_t*>(data + y * stride + x * 4);
  }
  int alpha(int x, int y) { return static_cast<int>(at(x, y) >> 24); }
  bool blank() {
    for (int y = 0; y < size().y; ++y)
      for (int x = 0; x < size().x; ++x)
        if (at(x, y) != 0) return false;
    return true;
  }
  void save(const std::string& name) { cairo_surface_write_to_png(surface_.get(), name.c_str()); }

 private:
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface_;
  std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr_;
};

constexpr Argb kRed = 0xFFE04040;

TEST(TimelineBarPainterTest, APieceOutsideTheCutIsFaintAndDashedAndOnlyTheInsidePieceCarriesTheLabel) {
  auto s = scene(cut(10, 30, 100));  // in point at x 75
  auto dark = TimelineTheme::dark();
  TimelineBarValues barValues;
  barValues.start = 9.6;  // x 55 to 155: 20 px outside, 80 inside
  barValues.end = 11.6;
  barValues.color = kRed;
  barValues.label = "Arrow";
  Canvas canvas(1200, 22);
  TimelineBarPainter::paint(canvas.cr(), canvas.size(), *s, dark, barValues);
  canvas.save("timeline_bar_straddling.png");
  // Inside: the colour itself, no border in the dark variant (top row of the bar included).
  EXPECT_EQ(canvas.at(145, 11), kRed);
  EXPECT_EQ(canvas.at(140, 3), kRed);
  // Outside: a tenth of the colour's opacity.
  EXPECT_NEAR(canvas.alpha(65, 11), 26, 2);
  // Its dashed border: along the top row drawn and left-out stretches alternate.
  int drawn = 0, gaps = 0;
  for (int x = 58; x < 73; ++x) (canvas.alpha(x, 3) > 128 ? drawn : gaps)++;
  EXPECT_GT(drawn, 0);
  EXPECT_GT(gaps, 0);
  // The label's dark text lies on the inside piece only.
  auto darkPixels = [&](int from, int to) {
    int n = 0;
    for (int x = from; x < to; ++x)
      for (int y = 5; y < 17; ++y)
        if (((canvas.at(x, y) >> 16) & 0xff) < 0x80 && canvas.alpha(x, y) == 255) ++n;
    return n;
  };
  EXPECT_GT(darkPixels(76, 150), 10);
  EXPECT_EQ(darkPixels(55, 75), 0);

  // Split 30 px outside and 30 inside: no piece is 40 px wide, so no label.
  barValues.start = 9.4;
  barValues.end = 10.6;
  Canvas split(1200, 22);
  TimelineBarPainter::paint(split.cr(), split.size(), *s, dark, barValues);
  for (int x = 77; x < 100; ++x)
    for (int y = 4; y < 18; ++y) ASSERT_EQ(split.at(x, y), kRed) << x << "," << y;

  // The light variant draws a hairline border inside the cut.
  Canvas light(1200, 22);
  TimelineBarPainter::paint(light.cr(), light.size(), *s, TimelineTheme::light(), barValues);
  EXPECT_NE(light.at(90, 3), kRed);
  EXPECT_EQ(light.at(90, 11), kRed);
}

TEST(TimelineBarPainterTest, NarrowBarsAreDrawnAtTheMinimumWidthAndLiftedOnesCastAShadow) {
  auto s = scene(cut(10, 30, 100));
  TimelineBarValues barValues;
  barValues.start = 12;
  barValues.end = 12.05;  // centred on x 176.25
  barValues.color = kRed;
  Canvas canvas(400, 22);
  TimelineBarPainter::paint(canvas.cr(), canvas.size(), *s, TimelineTheme::dark(), barValues);
  EXPECT_EQ(canvas.at(174, 11), kRed);
  EXPECT_EQ(canvas.at(178, 11), kRed);
  EXPECT_EQ(canvas.alpha(172, 11), 0);
  EXPECT_EQ(canvas.alpha(181, 11), 0);

  barValues.start = 12;
  barValues.end = 13;  // x 175 to 225
  barValues.lifted = true;
  Canvas lifted(400, 40);
  cairo_translate(lifted.cr(), 0, 10);
  TimelineBarPainter::paint(lifted.cr(), {400, 22}, *s, TimelineTheme::dark(), barValues);
  // Raised 3 px: the bar spans y 10 to 26 of the canvas; below it the shadow fades out.
  EXPECT_EQ(lifted.at(200, 10), kRed);
  int under = lifted.alpha(200, 27), further = lifted.alpha(200, 29), far = lifted.alpha(200, 35);
  EXPECT_GT(under, further);
  EXPECT_GT(further, 0);
  EXPECT_EQ(far, 0);
}

TEST(TimelinePaintUtilsTest, TheShadowIsABlurredCopyOfTheBoxThatFadesOutward) {
  Canvas canvas(120, 80);
  TimelinePaintUtils::shadow(canvas.cr(), {30, 30, 60, 20}, 0, 0xFF000000, 3);
  EXPECT_GT(canvas.alpha(60, 40), 245);  // well inside: nearly the full colour
  int edge = canvas.alpha(30, 40);
  EXPECT_GT(edge, 90);
  EXPECT_LT(edge, 170);  // about half at the box's edge
  int previous = 256;
  for (int x = 36; x >= 20; --x) {
    int a = canvas.alpha(x, 40);
    EXPECT_LE(a, previous) << x;
    previous = a;
  }
  EXPECT_EQ(canvas.alpha(15, 40), 0);
  // Symmetric about the box's middle.
  EXPECT_NEAR(canvas.alpha(27, 40), canvas.alpha(92, 40), 2);
  // Absurd boxes draw nothing and do not fail.
  Canvas none(20, 20);
  TimelinePaintUtils::shadow(none.cr(), {0, 0, NAN, 4}, 2, 0xFF000000, 3);
  TimelinePaintUtils::shadow(none.cr(), {0, 0, 1e9, 1e9}, 2, 0xFF000000, 3);
  TimelinePaintUtils::shadow(none.cr(), {0, 0, 10, 10}, 2, 0xFF000000, -1);
  EXPECT_TRUE(none.blank());
}

TEST(TimelinePlayheadPainterTest, APlayheadFarLeftDrawsNothingAndOneJustLeftOnlyThePartOfItsFlagInside) {
  auto s = scene(cut(10, 30, 100));  // x 0 is 8.5 s
  auto theme = TimelineTheme::dark();
  auto texts = testing::strings();
  Canvas far(600, 60);
  TimelinePlayheadPainter::paint(far.cr(), far.size(), *s, theme, texts, 5500ms);  // 150 px left
  EXPECT_TRUE(far.blank());
  Canvas near(600, 60);
  TimelinePlayheadPainter::paint(near.cr(), near.size(), *s, theme, texts, 8100ms);  // 20 px left
  EXPECT_FALSE(near.blank());
  Rect flag = TimelinePlayheadPainter::flagRect(*s, theme, texts, 8100ms);
  EXPECT_LT(flag.left, 0);
  EXPECT_GT(flag.right(), 0);
  EXPECT_EQ(near.alpha(std::max(0, static_cast<int>(flag.right()) - 2), 7), 255);
  EXPECT_EQ(near.alpha(static_cast<int>(flag.right()) + 2, 7), 0);
  EXPECT_EQ(near.alpha(2, 40), 0);  // the line lies outside

  Canvas shown(600, 60);
  TimelinePlayheadPainter::paint(shown.cr(), shown.size(), *s, theme, texts, 12s);  // x 175
  EXPECT_GT(shown.alpha(175, 40), 150);
  EXPECT_EQ(shown.alpha(178, 40), 0);
}

TEST(TimelinePlayheadPainterTest, ThePlayheadFlagNeverCoversATrimFlag) {
  auto theme = TimelineTheme::dark();
  auto texts = testing::strings();
  double h = theme.metrics.rulerHeight;
  enum class At { in, out, middle };
  struct Case {
    const char* name;
    CutTimeline timeline;
    double zoom;
    At at;
  } cases[] = {
      {"a short cut at its in point (flags outside the lines)", cut(10, 12.3, 100), 1, At::in},
      {"a short cut at its out point", cut(10, 12.3, 100), 1, At::out},
      {"a long cut at its in point (flags inside the lines)", cut(10, 30, 100), 1, At::in},
      {"a long cut at its out point", cut(10, 30, 100), 1, At::out},
      {"a long cut in its middle", cut(10, 30, 100), 1, At::middle},
      {"zoomed out at the in point", cut(10, 30, 100), 0.04, At::in},
      {"zoomed out at the out point", cut(10, 30, 100), 0.04, At::out},
      {"a cut frozen later on, at its in point", cut(10, 12.3, 100, {testing::pauseAt(11, 2)}), 1, At::in},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = scene(c.timeline, 1200, c.zoom);
    double at = c.at == At::in ? s->anchorIn() : c.at == At::out ? s->anchorOutPoint()
                                                                  : (s->anchorIn() + s->anchorOutPoint()) / 2;
    auto position = std::chrono::microseconds(std::llround(at * 1e6));
    Rect flag = TimelinePlayheadPainter::flagRect(*s, theme, texts, position);
    double x = s->xOf(at);
    EXPECT_NEAR(flag.left + flag.width / 2, x, 1e-6);  // still on its line
    EXPECT_GE(flag.top, 0);
    EXPECT_LE(flag.bottom(), h);
    for (const auto& trim : TimelineRulerGeometry(*s, theme, texts).flags()) {
      EXPECT_FALSE(overlaps(flag, trim.rect)) << trim.painter.text();
    }
    // The box is painted where the rectangle says, and the upper lane is left to the trim flags.
    Canvas canvas(1200, 60);
    TimelinePlayheadPainter::paint(canvas.cr(), canvas.size(), *s, theme, texts, position);
    int inside = static_cast<int>(x) + 8, middle = static_cast<int>(flag.top + flag.height / 2);
    EXPECT_EQ(canvas.alpha(inside, middle), 255);
    if (flag.top > h / 2) {
      EXPECT_EQ(canvas.alpha(inside, static_cast<int>(h / 4)), 0);
    }
  }
}

// The trim tabs are drawn over the ruler: a tick's time label under one would show only its last characters
// (":00"), so none is written where a tab stands.
TEST(TimelineRulerPainterTest, NoTickLabelIsWrittenUnderATrimTab) {
  auto theme = TimelineTheme::dark();
  auto texts = testing::strings();
  struct Case {
    const char* name;
    CutTimeline timeline;
    double zoom;
  } cases[] = {
      {"a short cut", cut(10, 12.3, 100), 1},
      {"a short cut from the video's start", cut(0, 2.4, 100), 1},
      {"a long cut", cut(10, 30, 100), 1},
      {"zoomed out", cut(10, 30, 100), 0.04},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = scene(c.timeline, 1200, c.zoom);
    int h = static_cast<int>(theme.metrics.rulerHeight);
    Canvas ruler(1200, h);
    TimelineRulerPainter::paint(ruler.cr(), ruler.size(), *s, theme, texts, {});
    TimelineRulerGeometry geometry(*s, theme, texts);
    int written = 0;
    for (TrimEdge edge : {TrimEdge::trimIn, TrimEdge::trimOut}) {
      Rect tab = geometry.tabRect(edge);
      for (int x = std::max(0, static_cast<int>(tab.left)); x < std::min(1200, static_cast<int>(tab.right())); ++x) {
        // The label lane is the upper half; the ground there is what the first row shows.
        for (int y = 1; y < h / 2; ++y) written += ruler.at(x, y) != ruler.at(x, 0);
      }
    }
    EXPECT_EQ(written, 0) << "text pixels under a trim tab";
    // Labels are still written elsewhere.
    bool anyLabel = false;
    for (int x = 0; x < 1200 && !anyLabel; ++x)
      for (int y = 1; y < h / 2 && !anyLabel; ++y) anyLabel = ruler.at(x, y) != ruler.at(x, 0);
    EXPECT_TRUE(anyLabel);
  }
}

// The playhead's flag is drawn over the ruler's label lane: a label half under it showed as a stray "00:" beside
// the flag's "0:00.0", so none is written where the flag stands, and the others still are.
TEST(TimelineRulerPainterTest, NoTickLabelIsWrittenUnderThePlayheadFlag) {
  auto theme = TimelineTheme::dark();
  auto texts = testing::strings();
  struct Case {
    const char* name;
    CutTimeline timeline;
    double zoom;
    double after;  // seconds after the in point
  } cases[] = {
      {"in the middle of a long cut", cut(10, 30, 100), 1, 8},
      {"on a labelled second", cut(10, 30, 100), 1, 5},
      {"zoomed in", cut(10, 30, 100), 4, 2.1},
  };
  int h = static_cast<int>(theme.metrics.rulerHeight);
  auto textIn = [h](Canvas& ruler, const Rect& area) {
    int written = 0;
    for (int x = std::max(0, static_cast<int>(area.left)); x < std::min(1200, static_cast<int>(area.right())); ++x)
      for (int y = 1; y < h / 2; ++y) written += ruler.at(x, y) != ruler.at(x, 0);
    return written;
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = scene(c.timeline, 1200, c.zoom);
    auto position = std::chrono::microseconds(std::llround((s->anchorIn() + c.after) * 1e6));
    Rect flag = TimelinePlayheadPainter::flagRect(*s, theme, texts, position);
    ASSERT_LT(flag.top, h / 2.0) << "the flag stands in the label lane";
    Canvas without(1200, h);
    TimelineRulerPainter::paint(without.cr(), without.size(), *s, theme, texts, {});
    ASSERT_GT(textIn(without, flag), 0) << "a label lies where the flag will stand";
    Canvas with(1200, h);
    TimelineRulerPainter::paint(with.cr(), with.size(), *s, theme, texts, {}, flag);
    EXPECT_EQ(textIn(with, inflate(flag, 2)), 0) << "text pixels under the playhead's flag";
    EXPECT_GT(textIn(with, {0, 0, 1200, static_cast<double>(h)}), 0) << "the other labels are written";
  }
}

TEST(TimelinePaintersTest, RulerRowsTrimAndOverviewPaintTheirRegionsWhereTheTimelineSays) {
  auto s = scene(cut(10, 30, 100, {testing::pauseAt(20, 2, 4)}));  // in x 75, pause x 575-675, out x 1175
  auto theme = TimelineTheme::dark();
  auto texts = testing::strings();

  Canvas rows(1200, 66);
  TimelineRowsBackgroundPainter::paint(rows.cr(), rows.size(), *s, theme, 11);
  EXPECT_EQ(rows.at(300, 5), theme.rowBackground);            // row 0 (from -11 to 11)
  EXPECT_EQ(rows.at(300, 15), theme.rowAlternateBackground);  // row 1
  EXPECT_EQ(rows.at(300, 40), theme.rowBackground);           // row 2
  EXPECT_NE(rows.at(30, 5), theme.rowBackground);             // shaded before the in point
  EXPECT_NE(rows.at(1190, 5), theme.rowBackground);           // and after the out point
  bool hatched = false;
  for (int x = 580; x < 670; ++x) hatched |= rows.at(x, 30) != rows.at(580, 30);
  EXPECT_TRUE(hatched);

  Canvas ruler(1200, 28);
  std::unordered_set<platform::tsid::Tsid> selected{platform::tsid::Tsid(4)};
  TimelineRulerPainter::paint(ruler.cr(), ruler.size(), *s, theme, texts, selected);
  ruler.save("timeline_ruler.png");
  EXPECT_EQ(ruler.at(300, 2), theme.rulerBackground);
  EXPECT_EQ(ruler.at(576, 21), theme.pauseAccent);   // the chip, inside the cut
  EXPECT_EQ(ruler.at(671, 21), theme.selectionOutline);  // its selected end handle
  // A tick every second (50 px) from the in point: x 125 is one, x 150 is not.
  EXPECT_EQ(ruler.at(125, 27), theme.tickColor);
  EXPECT_EQ(ruler.at(150, 27), theme.rulerBackground);

  Canvas trim(1200, 100);
  TimelineTrimOverlayPainter::paint(trim.cr(), trim.size(), *s, theme, texts);
  trim.save("timeline_trim.png");
  EXPECT_EQ(trim.at(75, 60), theme.trimAccent);
  EXPECT_EQ(trim.at(1174, 60), theme.trimAccent);
  EXPECT_EQ(trim.at(80, 98), theme.trimAccent);  // the in line's foot into the cut
  EXPECT_EQ(trim.alpha(70, 98), 0);
  EXPECT_EQ(trim.alpha(300, 60), 0);

  Canvas overview(1000, 16);
  TimelineOverviewPainter::paint(overview.cr(), overview.size(), *s, theme, texts);
  overview.save("timeline_overview.png");
  EXPECT_EQ(overview.at(200, 8), theme.trimAccent);  // the cut from 10 to 30 s of 100 s
  EXPECT_EQ(overview.at(50, 8), theme.rowAlternateBackground);
}

}  // namespace
}  // namespace veltra::match_analysis::annotate
