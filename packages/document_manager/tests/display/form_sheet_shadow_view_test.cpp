// A form's sheet paints its blurred shadow from a picture made for its size: drawn in a window, it looks as the same
// box with the shadow as a CSS box-shadow does, at every size it takes, past its edges and under its corners.

#include <gtest/gtest.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "veltra/document_manager/form_document/working_area/form_page.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace sheetTesting = platform::ui::testing;

constexpr int kRoom = 40;

// The window around the sheet drawn off screen, as a frame would draw it.
Cairo::RefPtr<Cairo::ImageSurface> drawn(Gtk::Window& window) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, window.get_allocated_width(),
                                             window.get_allocated_height());
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(GTK_WIDGET(window.gobj()), cr->cobj());
  surface->flush();
  return surface;
}

std::uint32_t pixel(const Cairo::RefPtr<Cairo::ImageSurface>& s, int x, int y) {
  return reinterpret_cast<const std::uint32_t*>(s->get_data() + static_cast<std::ptrdiff_t>(y) * s->get_stride())[x];
}

int channelGap(std::uint32_t a, std::uint32_t b) {
  int gap = 0;
  for (int shift = 0; shift < 32; shift += 8)
    gap = std::max(gap, std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
  return gap;
}

struct Framed {
  Gtk::Window window;
  Gtk::Box room{Gtk::ORIENTATION_VERTICAL, 0};
  explicit Framed(Gtk::Widget& sheet) {
    room.set_margin_start(kRoom);
    room.set_margin_end(kRoom);
    room.set_margin_top(kRoom);
    room.set_margin_bottom(kRoom);
    sheet.set_halign(Gtk::ALIGN_START);
    sheet.set_valign(Gtk::ALIGN_START);
    room.pack_start(sheet, false, false);
    window.add(room);
    window.show_all();
  }
  ~Framed() {
    room.remove(*room.get_children().front());
    window.remove();
  }
};

TEST(FormSheets, TheShadowLooksAsACssBoxShadowAtEverySizeTheSheetTakes) {
  sheetTesting::initToolkit();
  FormSheet sheet;
  sheet.get_style_context()->add_class("form-sheet");
  // The same box with the shadow drawn by CSS on every draw.
  Gtk::Box reference(Gtk::ORIENTATION_VERTICAL, 0);
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(".form-sheet.css-shadow { " + formSheetShadowCss() + " }");
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  reference.get_style_context()->add_class("form-sheet");
  reference.get_style_context()->add_class("css-shadow");
  Framed ours(sheet), theirs(reference);

  struct Case {
    int width, height;
  };
  // The second size comes after the first: the picture follows the sheet's size.
  const Case cases[] = {{300, 200}, {121, 87}, {300, 200}, {57, 301}};
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
    sheet.set_size_request(c.width, c.height);
    reference.set_size_request(c.width, c.height);
    ASSERT_TRUE(sheetTesting::iterateFrames(ours.window, 2));
    ASSERT_TRUE(sheetTesting::iterateFrames(theirs.window, 2));
    ASSERT_EQ(sheet.get_allocated_width(), c.width) << what;
    ASSERT_EQ(reference.get_allocated_height(), c.height) << what;
    const auto a = drawn(ours.window), b = drawn(theirs.window);
    ASSERT_EQ(a->get_width(), b->get_width()) << what;
    ASSERT_EQ(a->get_height(), b->get_height()) << what;
    int worst = 0, shaded = 0;
    const std::uint32_t ground = pixel(b, 2, 2);
    for (int y = 0; y < a->get_height(); ++y) {
      for (int x = 0; x < a->get_width(); ++x) {
        worst = std::max(worst, channelGap(pixel(a, x, y), pixel(b, x, y)));
        const bool outside = x < kRoom || y < kRoom || x >= kRoom + c.width || y >= kRoom + c.height;
        if (outside && pixel(b, x, y) != ground) ++shaded;
      }
    }
    EXPECT_LE(worst, 1) << what << ": the sheet does not look as its CSS shadow";
    // Past the sheet's edges there is a shadow to compare at all, below more than above.
    EXPECT_GT(shaded, c.width) << what;
    EXPECT_NE(pixel(b, kRoom + c.width / 2, kRoom + c.height + 2), ground) << what;
    EXPECT_NE(pixel(a, kRoom + c.width / 2, kRoom + c.height + 2), ground) << what;
  }
  Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), provider);
}

}  // namespace
}  // namespace veltra::document_manager
