#include <cairo.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "veltra/platform/logging/logging.h"
#include "veltra/platform/ui/fonts.h"
#include "veltra/platform/ui/text.h"

namespace veltra::platform::ui {
namespace {

// The runner reads the font files on a thread of its own while its window opens: the toolkit sees nothing of them
// until the main thread registers the folder, and then every family as when the folder is read in place.
TEST(FontsPreparedTest, FilesReadOnAnotherThreadServeOnlyOnceRegistered) {
  std::thread reading([] { prepareFonts(VELTRA_TEST_FONTS_DIR); });
  reading.join();
  EXPECT_NE(resolveFont({"Symbols Outlined", 24}).family, "Symbols Outlined");

  auto result = registerFonts(VELTRA_TEST_FONTS_DIR);
  ASSERT_FALSE(result.fellBack);
  EXPECT_FALSE(result.files.empty());
  EXPECT_EQ(registerFonts(VELTRA_TEST_FONTS_DIR).files, result.files);
  EXPECT_EQ(resolveFont({"Symbols Outlined", 24}).family, "Symbols Outlined");
  EXPECT_TRUE(fontHasGlyph({"Symbols Filled", 24}, 0xE872));
  for (const char* family : {"Montserrat", "Oswald", "Raleway", "Nunito Sans", "Poppins"}) {
    EXPECT_EQ(resolveFont({family, 14, 700}).family, family);
  }
  // The system's fonts stay known beside them.
  EXPECT_FALSE(resolveFont({"sans-serif", 14}).family.empty());
  EXPECT_NE(resolveFont({"sans-serif", 14}).family, "Symbols Outlined");

  // A folder prepared after the first registration joins the current configuration instead of replacing it.
  auto other = std::filesystem::temp_directory_path() / ("veltra-more-fonts-" + std::to_string(::getpid()));
  std::filesystem::create_directories(other);
  std::filesystem::copy_file(result.files.front(), other / std::filesystem::path(result.files.front()).filename(),
                             std::filesystem::copy_options::overwrite_existing);
  prepareFonts(other.string());
  EXPECT_FALSE(registerFonts(other.string()).fellBack);
  EXPECT_EQ(resolveFont({"Symbols Outlined", 24}).family, "Symbols Outlined");
  EXPECT_EQ(resolveFont({"Montserrat", 14, 400}).family, "Montserrat");
  std::filesystem::remove_all(other);
}

struct FontsTest : ::testing::Test {
  static void SetUpTestSuite() {
    auto result = registerFonts(VELTRA_TEST_FONTS_DIR);
    ASSERT_FALSE(result.fellBack) << "no font files in " << VELTRA_TEST_FONTS_DIR << " (scripts/setup fetches them)";
  }
};

TEST_F(FontsTest, TheTextFamilyResolvesAtEveryWeightTheThemeUses) {
  for (int weight : {300, 400, 500, 600, 700}) {
    ResolvedFont font = resolveFont({"Montserrat", 14, weight});
    EXPECT_EQ(font.family, "Montserrat") << weight;
    EXPECT_EQ(font.weight, weight);
  }
  // Bold text is wider than regular text, so the weights are real faces and not one face reused.
  EXPECT_GT(measureText("Plan to Achieve", {"Montserrat", 14, 700}).width,
            measureText("Plan to Achieve", {"Montserrat", 14, 400}).width);
}

TEST_F(FontsTest, IconCodePointsDrawAGlyphOfTheIconFont) {
  constexpr char32_t kDelete = 0xE872;
  FontSpec icon{"Symbols Outlined", 24};
  EXPECT_EQ(resolveFont(icon).family, "Symbols Outlined");
  EXPECT_TRUE(fontHasGlyph(icon, kDelete));
  EXPECT_TRUE(fontHasGlyph({"Symbols Filled", 24}, kDelete));
  // A text font has no glyph at that code point.
  EXPECT_FALSE(fontHasGlyph({"Montserrat", 24}, kDelete));

  // The glyph leaves ink on a surface.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = pango_font_description_from_string("Symbols Outlined 18px");
  pango_layout_set_font_description(layout, desc);
  std::string text = utf8(kDelete);
  pango_layout_set_text(layout, text.c_str(), -1);
  EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0);
  cairo_set_source_rgb(cr, 0, 0, 0);
  pango_cairo_show_layout(cr, layout);
  cairo_surface_flush(surface);
  int inked = 0;
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (int i = 0; i < 32 * 32; ++i) inked += data[i * 4 + 3] > 128;
  EXPECT_GT(inked, 40);
  pango_font_description_free(desc);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// The ink of one glyph at 48 px: the coverage of each pixel.
std::vector<int> glyphInk(const char* family, char32_t codePoint) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, family);
  pango_font_description_set_absolute_size(desc, 48 * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  std::string text = utf8(codePoint);
  pango_layout_set_text(layout, text.c_str(), -1);
  cairo_set_source_rgb(cr, 0, 0, 0);
  pango_cairo_show_layout(cr, layout);
  cairo_surface_flush(surface);
  std::vector<int> ink(64 * 64);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (int i = 0; i < 64 * 64; ++i) ink[static_cast<std::size_t>(i)] = data[i * 4 + 3];
  pango_font_description_free(desc);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return ink;
}

TEST_F(FontsTest, TheIconFontComesInOutlinedRoundedAndSharpStylesThatDrawDifferentGlyphs) {
  constexpr char32_t kGear = 0xE8B8;        // its teeth are rounded in the rounded style
  constexpr char32_t kCropSquare = 0xE3C6;  // its corners are square in the sharp style
  for (const char* family : {"Symbols Outlined", "Symbols Rounded", "Symbols Sharp"}) {
    EXPECT_EQ(resolveFont({family, 24}).family, family);
    EXPECT_TRUE(fontHasGlyph({family, 24}, kGear)) << family;
    EXPECT_TRUE(fontHasGlyph({family, 24}, kCropSquare)) << family;
  }
  auto rounded = glyphInk("Symbols Rounded", kGear);
  EXPECT_GT(std::count_if(rounded.begin(), rounded.end(), [](int a) { return a > 128; }), 200);
  EXPECT_NE(rounded, glyphInk("Symbols Outlined", kGear));
  EXPECT_NE(glyphInk("Symbols Sharp", kCropSquare), glyphInk("Symbols Outlined", kCropSquare));
}

TEST_F(FontsTest, MeasuredTextGrowsWithTextSpacingAndWrapsWithinAWidth) {
  FontSpec body{"Montserrat", 14, 400};
  TextSize one = measureText("Match", body);
  TextSize two = measureText("Match analysis", body);
  EXPECT_GT(one.width, 10);
  EXPECT_GT(two.width, one.width);
  EXPECT_NEAR(one.height, two.height, 0.01);
  EXPECT_EQ(measureText("", body).width, 0);

  FontSpec spaced = body;
  spaced.letterSpacingPx = 2;
  // Five letters, four gaps between them.
  EXPECT_NEAR(measureText("Match", spaced).width - one.width, 8, 1);

  std::string longText = "Every window shows the same shared components in the same way";
  TextSize wrapped = measureText(longText, body, 120.0);
  EXPECT_LE(wrapped.width, 120.0);
  EXPECT_GT(wrapped.height, 2 * one.height);
}

TEST(FontsFallbackTest, AFolderWithoutFontsFallsBackWithOneWarning) {
  std::vector<std::string> warnings;
  auto id = logging::LogHub::instance().addListener([&](const logging::LogRecord& r) {
    if (r.level == logging::Level::WARNING) warnings.push_back(r.message);
  });
  auto empty = std::filesystem::temp_directory_path() / "veltra-no-fonts";
  std::filesystem::create_directories(empty);
  EXPECT_TRUE(registerFonts(empty.string()).fellBack);
  EXPECT_TRUE(registerFonts(empty.string()).fellBack);
  EXPECT_TRUE(registerFonts((empty / "missing").string()).fellBack);
  logging::LogHub::instance().removeListener(id);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("system's fonts"), std::string::npos);
}

}  // namespace
}  // namespace veltra::platform::ui
