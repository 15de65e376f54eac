#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/working_area/sheet_paint.h"

namespace wa = veltra::document_manager::working_area;
using veltra::document_manager::Rect;

namespace {

struct ShadowCase {
  const char* name;
  Rect sheet;
  double dx, dy;  // the context's move before drawing
  double scale;
  std::optional<Rect> clip;  // device clip set before drawing, as a frame's expose region
};

struct ShadowPixels {
  cairo_surface_t* surface;
  ~ShadowPixels() { cairo_surface_destroy(surface); }
};

ShadowPixels shadowDrawn(const ShadowCase& c, bool whole) {
  ShadowPixels out{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 360)};
  cairo_t* cr = cairo_create(out.surface);
  if (c.clip) {
    cairo_rectangle(cr, c.clip->left, c.clip->top, c.clip->width(), c.clip->height());
    cairo_clip(cr);
  }
  cairo_translate(cr, c.dx, c.dy);
  cairo_scale(cr, c.scale, c.scale);
  if (whole) wa::paintSheetShadowWhole(cr, c.sheet);
  else wa::paintSheetShadow(cr, c.sheet);
  cairo_destroy(cr);
  cairo_surface_flush(out.surface);
  return out;
}

TEST(SheetShadow, StripsPaintWhatTheWholePassPaints) {
  const ShadowCase cases[] = {
      {"whole pixels", Rect::fromLTWH(40, 30, 300, 280), 0, 0, 1, std::nullopt},
      {"fractional sheet", Rect::fromLTWH(40.25, 30.5, 299.3, 280.7), 0, 0, 1, std::nullopt},
      {"fractional move", Rect::fromLTWH(20, 10, 310, 290), 17.6, 11.3, 1, std::nullopt},
      {"frame clip across the sheet", Rect::fromLTWH(40, 30, 300, 280), 3, 2, 1, Rect::fromLTWH(0, 100.5, 400, 60.25)},
      {"clip at a corner", Rect::fromLTWH(40, 30, 300, 280), 0, 0, 1, Rect::fromLTWH(10, 10, 50, 50)},
      {"scaled context", Rect::fromLTWH(20, 15, 150, 140), 5, 5, 2, std::nullopt},
      {"sheet too small for a hole", Rect::fromLTWH(100, 100, 16, 40), 0.5, 0, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ShadowPixels whole = shadowDrawn(c, true);
    const ShadowPixels strips = shadowDrawn(c, false);
    const int stride = cairo_image_surface_get_stride(whole.surface);
    const auto* a = cairo_image_surface_get_data(whole.surface);
    const auto* b = cairo_image_surface_get_data(strips.surface);
    int worst = 0, painted = 0;
    for (int y = 0; y < 360; ++y)
      for (int x = 0; x < 400 * 4; ++x) {
        const int pa = a[y * stride + x], pb = b[y * stride + x];
        worst = std::max(worst, std::abs(pa - pb));
        if (x % 4 == 3 && pa > 0) ++painted;
      }
    EXPECT_GT(painted, 0);
    EXPECT_LE(worst, 1);
  }
}

// The outlines lie around the sheet: its inside, past the hole's inset, is left untouched and its border band is
// reached.
TEST(SheetShadow, LeavesTheSheetsInsideUntouched) {
  const ShadowCase c{"inside", Rect::fromLTWH(40, 30, 300, 280), 0, 0, 1, std::nullopt};
  const ShadowPixels strips = shadowDrawn(c, false);
  const int stride = cairo_image_surface_get_stride(strips.surface);
  const auto* d = cairo_image_surface_get_data(strips.surface);
  auto alpha = [&](int x, int y) { return d[y * stride + x * 4 + 3]; };
  EXPECT_EQ(alpha(190, 170), 0);
  EXPECT_EQ(alpha(50, 40), 0);
  EXPECT_GT(alpha(190, 30 + 280 + 3), 0);
  EXPECT_GT(alpha(37, 170), 0);
}

// One stroke per line against one per strength: the same paper wherever the frame's rectangles lie (a whole sheet, a
// moved box's two places whose bands overlap, a strip at an odd offset), on a fractional step too.
TEST(GridPaper, EachLineStrokedAlonePaintsWhatSharedStrokesPaint) {
  struct GridCase {
    const char* name;
    double step, offsetX;
    std::vector<Rect> areas;
  };
  const GridCase cases[] = {
      {"whole sheet", 18.9, 0, {Rect::fromLTWH(0, 0, 400, 360)}},
      {"two overlapping places", 7.56, 3.2, {Rect::fromLTWH(20, 30, 120, 90), Rect::fromLTWH(100, 60, 150, 200)}},
      {"strip off the origin", 3.78, 11.5, {Rect::fromLTWH(0, 171, 400, 6)}},
      {"neighbouring rectangles", 11.34, 0, {Rect::fromLTWH(10, 10, 100, 100), Rect::fromLTWH(110, 10, 100, 100)}},
      {"far apart places", 11.34, 2.5, {Rect::fromLTWH(10, 10, 80, 40), Rect::fromLTWH(250, 280, 100, 60)}},
      {"two places joined by a third",
       7.56,
       0,
       {Rect::fromLTWH(10, 10, 60, 60), Rect::fromLTWH(200, 10, 60, 60), Rect::fromLTWH(65, 40, 140, 20)}},
      {"a strip across a place", 3.78, 1.2, {Rect::fromLTWH(100, 100, 120, 60), Rect::fromLTWH(0, 130.5, 400, 3)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto drawn = [&](bool eachLine) {
      ShadowPixels out{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 360)};
      cairo_t* cr = cairo_create(out.surface);
      cairo_set_source_rgba(cr, 0x44 / 255.0, 0x47 / 255.0, 0x4E / 255.0, 0x1A / 255.0);
      wa::paintGridPaper(cr, 400, 360, c.step, c.offsetX, c.areas, eachLine);
      cairo_destroy(cr);
      cairo_surface_flush(out.surface);
      return out;
    };
    const ShadowPixels shared = drawn(false);
    const ShadowPixels each = drawn(true);
    const int stride = cairo_image_surface_get_stride(shared.surface);
    const auto* a = cairo_image_surface_get_data(shared.surface);
    const auto* b = cairo_image_surface_get_data(each.surface);
    int worst = 0, painted = 0;
    for (int y = 0; y < 360; ++y)
      for (int x = 0; x < 400 * 4; ++x) {
        worst = std::max(worst, std::abs(a[y * stride + x] - b[y * stride + x]));
        if (x % 4 == 3 && a[y * stride + x] > 0) ++painted;
      }
    EXPECT_GT(painted, 0);
    EXPECT_LE(worst, 1);
  }
}

// The paper against its lines stroked one by one (butt caps, each strength's width, vertical ones first): the same
// pixels on a fractional step and offset, at a whole and at a fractional place of the context.
TEST(GridPaper, PaintsWhatItsLinesStrokedOneByOnePaint) {
  struct LinesCase {
    const char* name;
    double step, offsetX, dx, dy;
  };
  const LinesCase cases[] = {
      {"whole place", 18.9, 0, 0, 0},
      {"fractional step and offset", 7.56, 3.2, 0, 0},
      {"fractional place", 11.34, 1.5, 0.3, 0.6},
  };
  constexpr double w = 380, h = 340;
  for (const auto& c : cases)
    for (const bool eachLine : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (eachLine ? ", each line alone" : ", shared fills"));
      auto drawn = [&](bool byPaper) {
        ShadowPixels out{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 360)};
        cairo_t* cr = cairo_create(out.surface);
        cairo_translate(cr, c.dx, c.dy);
        cairo_set_source_rgba(cr, 0x44 / 255.0, 0x47 / 255.0, 0x4E / 255.0, 0x1A / 255.0);
        if (byPaper) {
          wa::paintGridPaper(cr, w, h, c.step, c.offsetX, {Rect::fromLTWH(0, 0, w, h)}, eachLine);
        } else {
          auto strength = [&](double p) {
            const double major = std::fmod(p, 4 * c.step), minor = std::fmod(p, c.step);
            if (major < 0.001 || major > 4 * c.step - 0.001) return 1.0;
            return (minor < 0.001 || minor > c.step - 0.001) ? 0.5 : 0.25;
          };
          for (const bool vertical : {true, false})
            for (const double width : {0.25, 0.5, 1.0})
              for (double k = 0; k * c.step <= (vertical ? w : h); ++k) {
                const double p = k * c.step;
                if (strength(vertical ? p + c.offsetX : p) != width) continue;
                cairo_set_line_width(cr, width);
                if (vertical) {
                  cairo_move_to(cr, p, 0);
                  cairo_line_to(cr, p, h);
                } else {
                  cairo_move_to(cr, 0, p);
                  cairo_line_to(cr, w, p);
                }
                cairo_stroke(cr);
              }
        }
        cairo_destroy(cr);
        cairo_surface_flush(out.surface);
        return out;
      };
      const ShadowPixels paper = drawn(true);
      const ShadowPixels lines = drawn(false);
      const int stride = cairo_image_surface_get_stride(paper.surface);
      const auto* a = cairo_image_surface_get_data(paper.surface);
      const auto* b = cairo_image_surface_get_data(lines.surface);
      int worst = 0, painted = 0;
      for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 400 * 4; ++x) {
          worst = std::max(worst, std::abs(a[y * stride + x] - b[y * stride + x]));
          if (x % 4 == 3 && b[y * stride + x] > 0) ++painted;
        }
      EXPECT_GT(painted, 1000);
      EXPECT_LE(worst, 1);
    }
}

}  // namespace
