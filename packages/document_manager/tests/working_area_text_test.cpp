// An idle text box's layout: the text as plain text, the delta's inline styles where they sit, the element's style
// where the text says nothing, and nothing at all for stored text that is not a document.

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/working_area/idle_text.h"

namespace veltra::document_manager::working_area {
namespace {

struct IdleSurface {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 120);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  ~IdleSurface() {
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
};

// The font and colour Pango would use for the byte at `index`.
struct IdleEffective {
  std::string family;
  int weight = 0;
  int style = 0;
  int size = 0;
  bool absolute = false;
  int underline = 0;
  bool strike = false;
  guint16 red = 0, green = 0, blue = 0;
  std::optional<guint16> alpha;
};

IdleEffective idleEffectiveAt(PangoLayout* layout, int index) {
  IdleEffective e;
  PangoFontDescription* font = pango_font_description_copy(pango_layout_get_font_description(layout));
  PangoAttrList* list = pango_layout_get_attributes(layout);
  if (list) {
    PangoAttrIterator* it = pango_attr_list_get_iterator(list);
    do {
      int start = 0, end = 0;
      pango_attr_iterator_range(it, &start, &end);
      if (index < start || index >= end) continue;
      GSList* extra = nullptr;
      pango_attr_iterator_get_font(it, font, nullptr, &extra);
      for (GSList* l = extra; l; l = l->next) {
        auto* a = static_cast<PangoAttribute*>(l->data);
        if (a->klass->type == PANGO_ATTR_UNDERLINE) e.underline = reinterpret_cast<PangoAttrInt*>(a)->value;
        if (a->klass->type == PANGO_ATTR_STRIKETHROUGH) e.strike = reinterpret_cast<PangoAttrInt*>(a)->value;
        if (a->klass->type == PANGO_ATTR_FOREGROUND_ALPHA)
          e.alpha = static_cast<guint16>(reinterpret_cast<PangoAttrInt*>(a)->value);
        if (a->klass->type == PANGO_ATTR_FOREGROUND) {
          const PangoColor c = reinterpret_cast<PangoAttrColor*>(a)->color;
          e.red = c.red, e.green = c.green, e.blue = c.blue;
        }
      }
      g_slist_free_full(extra, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
      break;
    } while (pango_attr_iterator_next(it));
    pango_attr_iterator_destroy(it);
  }
  e.family = pango_font_description_get_family(font) ? pango_font_description_get_family(font) : "";
  e.weight = pango_font_description_get_weight(font);
  e.style = pango_font_description_get_style(font);
  e.size = pango_font_description_get_size(font);
  e.absolute = pango_font_description_get_size_is_absolute(font);
  pango_font_description_free(font);
  return e;
}

std::string idleTextOf(PangoLayout* layout) { return pango_layout_get_text(layout); }

TEST(IdleTextLayout, InlineStylesSitOnTheirRunsAndTheElementStyleFillsTheRest) {
  ElementTextStyle element = ElementTextStyle::defaultStyle();  // inter 12, centred, black
  struct Case {
    const char* name;
    std::string stored;
    int index;  // byte looked at
    std::string text;
    std::function<void(const IdleEffective&)> check;
  };
  const std::vector<Case> cases = {
      {"plain run keeps the element's font", R"([{"insert":"Hello "},{"insert":"world","attributes":{"bold":true}},{"insert":"\n"}])",
       0, "Hello world",
       [](const IdleEffective& e) {
         EXPECT_EQ(e.weight, PANGO_WEIGHT_NORMAL);
         EXPECT_EQ(e.family, "inter");
         EXPECT_EQ(e.size, 12 * PANGO_SCALE);
         EXPECT_TRUE(e.absolute);
       }},
      {"bold run", R"([{"insert":"Hello "},{"insert":"world","attributes":{"bold":true}},{"insert":"\n"}])", 6,
       "Hello world", [](const IdleEffective& e) { EXPECT_EQ(e.weight, PANGO_WEIGHT_BOLD); }},
      {"size in logical pixels, as text", R"([{"insert":"big","attributes":{"size":"20"}},{"insert":"\n"}])", 1, "big",
       [](const IdleEffective& e) {
         EXPECT_EQ(e.size, 20 * PANGO_SCALE);
         EXPECT_TRUE(e.absolute);
       }},
      {"absurd size falls back", R"([{"insert":"big","attributes":{"size":500}},{"insert":"\n"}])", 1, "big",
       [](const IdleEffective& e) { EXPECT_EQ(e.size, 12 * PANGO_SCALE); }},
      {"italic, family, underline, strike",
       R"([{"insert":"x","attributes":{"italic":true,"font":"Serif","underline":true,"strike":true}},{"insert":"\n"}])",
       0, "x",
       [](const IdleEffective& e) {
         EXPECT_EQ(e.style, PANGO_STYLE_ITALIC);
         EXPECT_EQ(e.family, "Serif");
         EXPECT_EQ(e.underline, PANGO_UNDERLINE_SINGLE);
         EXPECT_TRUE(e.strike);
       }},
      {"colour with alpha", R"([{"insert":"x","attributes":{"color":"#80FF0000"}},{"insert":"\n"}])", 0, "x",
       [](const IdleEffective& e) {
         EXPECT_EQ(e.red, 0xFFFF);
         EXPECT_EQ(e.green, 0);
         ASSERT_TRUE(e.alpha.has_value());
         EXPECT_EQ(*e.alpha, 0x80 * 257);
       }},
      {"unreadable values are skipped", R"([{"insert":"x","attributes":{"bold":"yes","color":"red!","size":[1]}},{"insert":"\n"}])",
       0, "x",
       [](const IdleEffective& e) {
         EXPECT_EQ(e.weight, PANGO_WEIGHT_NORMAL);
         EXPECT_EQ(e.size, 12 * PANGO_SCALE);
         EXPECT_EQ(e.red, 0);
       }},
      {"markup is text", R"([{"insert":"<b>x</b> & <i>"},{"insert":"\n"}])", 1, "<b>x</b> & <i>",
       [](const IdleEffective& e) { EXPECT_EQ(e.weight, PANGO_WEIGHT_NORMAL); }},
      {"several lines keep their breaks", R"([{"insert":"one\ntwo\n"}])", 4, "one\ntwo", [](const IdleEffective&) {}},
      {"empty stored text", "", 0, "", [](const IdleEffective&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IdleSurface s;
    ASSERT_TRUE(layOutStoredText(s.layout, c.stored, element, 200));
    EXPECT_EQ(idleTextOf(s.layout), c.text);
    c.check(idleEffectiveAt(s.layout, c.index));
  }
}

TEST(IdleTextLayout, ElementStyleAppliesWhereTheTextIsSilentAndTheTextWins) {
  ElementTextStyle element = ElementTextStyle::defaultStyle().copyWith({}, true, "#FF0000FF", "Sans", {}, 16.0);
  IdleSurface s;
  ASSERT_TRUE(layOutStoredText(s.layout, R"([{"insert":"ab","attributes":{"bold":false}},{"insert":"cd\n"}])",
                               element, 200));
  const IdleEffective first = idleEffectiveAt(s.layout, 0), second = idleEffectiveAt(s.layout, 2);
  EXPECT_EQ(first.weight, PANGO_WEIGHT_NORMAL);
  EXPECT_EQ(second.weight, PANGO_WEIGHT_BOLD);
  EXPECT_EQ(second.family, "Sans");
  EXPECT_EQ(second.size, 16 * PANGO_SCALE);
  EXPECT_EQ(second.blue, 0xFFFF);
  EXPECT_EQ(second.red, 0);
}

TEST(IdleTextLayout, AlignmentComesFromTheFirstLineElseTheElement) {
  struct Case {
    std::string stored;
    std::optional<std::string> elementAlign;
    PangoAlignment alignment;
    bool justify;
  };
  const std::vector<Case> cases = {
      {R"([{"insert":"a"},{"insert":"\n","attributes":{"align":"right"}}])", "center", PANGO_ALIGN_RIGHT, false},
      {R"([{"insert":"a\n"}])", "center", PANGO_ALIGN_CENTER, false},
      {R"([{"insert":"a\n"}])", std::nullopt, PANGO_ALIGN_LEFT, false},
      {R"([{"insert":"a"},{"insert":"\n","attributes":{"align":"justify"}}])", "center", PANGO_ALIGN_LEFT, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ElementTextStyle element = ElementTextStyle::defaultStyle();
    element.align = c.elementAlign;
    IdleSurface s;
    ASSERT_TRUE(layOutStoredText(s.layout, c.stored, element, 200));
    EXPECT_EQ(pango_layout_get_alignment(s.layout), c.alignment);
    EXPECT_EQ(static_cast<bool>(pango_layout_get_justify(s.layout)), c.justify);
  }
}

TEST(IdleTextLayout, DamagedStoredTextShowsNothing) {
  for (const std::string stored : {"not json", R"({"insert":"x"})", R"([{"retain":3}])", R"([{"insert":5}])", "[1,2"}) {
    SCOPED_TRACE(stored);
    IdleSurface s;
    pango_layout_set_text(s.layout, "left over", -1);
    EXPECT_FALSE(layOutStoredText(s.layout, stored, std::nullopt, 200));
    EXPECT_EQ(idleTextOf(s.layout), "");
  }
}

// Rows of the surface holding dark ink.
std::vector<int> idleInkedRows(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<int> rows;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (data[y * stride + x * 4 + 3] > 128) {
        rows.push_back(y);
        break;
      }
  return rows;
}

TEST(IdleTextPainting, TextSitsWhereTheElementAlignsItAndStaysInsideTheBox) {
  struct Case {
    VerticalAlignment alignment;
    int lowestTop, highestBottom;  // the ink's first row at least, its last row at most
  };
  const std::vector<Case> cases = {
      {VerticalAlignment::top, 0, 40},
      {VerticalAlignment::center, 30, 90},
      {VerticalAlignment::bottom, 80, 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.alignment));
    IdleSurface s;
    GeneralConfigs configs;
    configs.quillController = R"([{"insert":"Texto Texto"},{"insert":"\n"}])";
    configs.textStyle = ElementTextStyle::defaultStyle().copyWith({}, {}, {}, {}, {}, 20.0);
    configs.vAlignment = c.alignment;
    paintIdleText(s.cr, configs, 300, 120);
    const auto rows = idleInkedRows(s.surface);
    ASSERT_FALSE(rows.empty());
    EXPECT_GE(rows.front(), c.lowestTop);
    EXPECT_LE(rows.back(), c.highestBottom);
  }
  // A box too small for its text keeps the text inside it.
  IdleSurface s;
  GeneralConfigs configs;
  configs.quillController = R"([{"insert":"one\ntwo\nthree\nfour\n"}])";
  configs.vAlignment = VerticalAlignment::top;
  cairo_translate(s.cr, 0, 10);
  paintIdleText(s.cr, configs, 300, 20);
  const auto rows = idleInkedRows(s.surface);
  ASSERT_FALSE(rows.empty());
  EXPECT_GE(rows.front(), 10);
  EXPECT_LE(rows.back(), 30);
}

}  // namespace
}  // namespace veltra::document_manager::working_area
