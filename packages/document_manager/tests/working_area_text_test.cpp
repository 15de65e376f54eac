// An idle text box's layout: the text as plain text, the delta's inline styles where they sit, the element's style
// where the text says nothing, and nothing at all for stored text that is not a document.

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gdk/gdkkeysyms.h>
#include <nlohmann/json.hpp>

#include "veltra/document_manager/free_document/working_area/idle_text.h"
#include "veltra/document_manager/free_document/working_area/text_box_view.h"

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

// What a layout shows: its text, its attributes, its alignment.
std::string idleLayoutShown(PangoLayout* layout) {
  std::string out = idleTextOf(layout);
  PangoAttrList* list = pango_layout_get_attributes(layout);
  char* attributes = list ? pango_attr_list_to_string(list) : nullptr;
  out += "|";
  out += attributes ? attributes : "";
  g_free(attributes);
  out += "|" + std::to_string(pango_layout_get_alignment(layout)) + "|" + std::to_string(pango_layout_get_justify(layout));
  return out;
}

// Deltas of one look with other texts (as a table's cells hold them) lay out as each read afresh: texts with
// escapes, line breaks, JSON or markup in them, an empty one, a text that is also an attribute's value, and looks
// whose text joins its neighbour or ends the document.
TEST(IdleTextLayout, DeltasSharingALookLayOutAsEachReadAfresh) {
  const std::vector<std::pair<std::string, std::string>> looks = {
      {R"([{"insert":)", R"(,"attributes":{"font":"inter","align":"center","size":12}},{"insert":"\n","attributes":{"align":"center"}}])"},
      {R"([{"insert":"Nick: ","attributes":{"bold":true}},{"insert":)", R"(,"attributes":{"italic":true}},{"insert":"\n","attributes":{"align":"right"}}])"},
      {R"([{"insert":)", R"(,"attributes":{"bold":true}},{"insert":"\n","attributes":{"bold":true}}])"},
      {R"([{"insert":"Goals ","attributes":{"bold":true}},{"insert":)", R"(}])"},
      {R"([{"insert":)", R"(,"attributes":{"color":"#FFFF0000","align":"center"}},{"insert":"\n","attributes":{"align":"justify"}}])"},
  };
  const std::vector<std::string> texts = {"Ana",       "Bruno Silva", "",          "two\nlines", "quote \" and \\",
                                          "\xC3\xA9 \xE2\x9C\x93", "\x01",       "ends\n",    R"([{"insert":"x"}])",
                                          "<b>x</b>",  "center",      "Ana"};
  std::vector<std::string> storedAll, shown;
  for (const auto& [before, after] : looks)
    for (const auto& t : texts) storedAll.push_back(before + nlohmann::ordered_json(t).dump() + after);
  ElementTextStyle element = ElementTextStyle::defaultStyle();
  for (const auto& stored : storedAll) {
    IdleSurface s;
    ASSERT_TRUE(layOutStoredText(s.layout, stored, element, 200)) << stored;
    shown.push_back(idleLayoutShown(s.layout));
  }
  // Each again in a form met nowhere else (its own spaces after it), so that it is read as it stands.
  for (std::size_t i = 0; i < storedAll.size(); ++i) {
    SCOPED_TRACE(storedAll[i]);
    IdleSurface s;
    ASSERT_TRUE(layOutStoredText(s.layout, storedAll[i] + std::string(i + 1, ' '), element, 200));
    EXPECT_EQ(shown[i], idleLayoutShown(s.layout));
  }
  // The first look's delta read as a document by hand: its text and style stand where the look puts them.
  IdleSurface s;
  ASSERT_TRUE(layOutStoredText(s.layout, storedAll[1], element, 200));
  EXPECT_EQ(idleTextOf(s.layout), "Bruno Silva");
  ASSERT_TRUE(layOutStoredText(s.layout, storedAll[texts.size() + 1], element, 200));
  EXPECT_EQ(idleTextOf(s.layout), "Nick: Bruno Silva");
  EXPECT_EQ(idleEffectiveAt(s.layout, 8).style, PANGO_STYLE_ITALIC);
  EXPECT_EQ(idleEffectiveAt(s.layout, 0).weight, PANGO_WEIGHT_BOLD);
  EXPECT_EQ(pango_layout_get_alignment(s.layout), PANGO_ALIGN_RIGHT);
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

// The pixels of one 300 x 120 drawing, at `scale` image pixels per logical pixel.
std::vector<unsigned char> idlePixels(const std::function<void(cairo_t*)>& draw, double scale = 1) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(300 * scale),
                                                        static_cast<int>(120 * scale));
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<unsigned char> out(data, data + cairo_image_surface_get_stride(surface) * cairo_image_surface_get_height(surface));
  cairo_surface_destroy(surface);
  return out;
}

// A kept painter draws what a fresh drawing of the box's configs draws, whatever it drew before: a new text, style,
// alignment or width, a damaged text, another scale or a moved origin.
TEST(IdleTextPainting, AKeptPainterDrawsWhatAFreshDrawingDraws) {
  GeneralConfigs first;
  first.quillController = R"([{"insert":"Passing drill"},{"insert":"\n"}])";
  first.textStyle = ElementTextStyle::defaultStyle();
  first.vAlignment = VerticalAlignment::top;
  struct Case {
    const char* name;
    std::function<void(GeneralConfigs&)> change;
    double width = 300;
    double scale = 1;
    double dx = 0;
  };
  const std::vector<Case> cases = {
      {"the same box again", [](GeneralConfigs&) {}},
      {"another text", [](GeneralConfigs& c) { c.quillController = R"([{"insert":"Rondo 4v2, two touches"},{"insert":"\n"}])"; }},
      {"a bold span", [](GeneralConfigs& c) {
         c.quillController = R"([{"insert":"Passing ","attributes":{"bold":true}},{"insert":"drill\n"}])";
       }},
      {"a larger style", [](GeneralConfigs& c) { c.textStyle = c.textStyle->copyWith({}, {}, {}, {}, {}, 28.0); }},
      {"centred vertically", [](GeneralConfigs& c) { c.vAlignment = VerticalAlignment::center; }},
      {"a narrower box that wraps", [](GeneralConfigs&) {}, 60},
      {"a damaged text", [](GeneralConfigs& c) { c.quillController = "not a document"; }},
      {"three image pixels a pixel", [](GeneralConfigs&) {}, 300, 3},
      {"a moved origin", [](GeneralConfigs&) {}, 300, 1, 17.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GeneralConfigs next = first;
    c.change(next);
    IdleTextPainter painter;
    // The first drawing at the first box's width and scale 1, as the canvas draws it before anything changes.
    idlePixels([&](cairo_t* cr) { painter.paint(cr, first, 300, 120); });
    auto place = [&](cairo_t* cr) { cairo_translate(cr, c.dx, 0); };
    const auto kept = idlePixels(
        [&](cairo_t* cr) {
          place(cr);
          painter.paint(cr, next, c.width, 120);
        },
        c.scale);
    const auto fresh = idlePixels(
        [&](cairo_t* cr) {
          place(cr);
          paintIdleText(cr, next, c.width, 120);
        },
        c.scale);
    EXPECT_EQ(kept, fresh);
  }
  // The damaged text draws nothing, and a good one after it draws again.
  IdleTextPainter painter;
  GeneralConfigs damaged = first;
  damaged.quillController = "[1, 2";
  const auto blank = idlePixels([](cairo_t*) {});
  EXPECT_EQ(idlePixels([&](cairo_t* cr) { painter.paint(cr, damaged, 300, 120); }), blank);
  EXPECT_NE(idlePixels([&](cairo_t* cr) { painter.paint(cr, first, 300, 120); }), blank);
}

// A painter drawing on two targets in turn (the window and a kept drawing) keeps a layout for each, and still draws
// what a fresh drawing draws at every step: after a text changed on one target only, and when a third target takes
// the place of the one drawn on least lately.
TEST(IdleTextPainting, APainterOnTargetsInTurnDrawsWhatAFreshDrawingDraws) {
  GeneralConfigs first;
  first.quillController = R"([{"insert":"Passing drill"},{"insert":"\n"}])";
  first.textStyle = ElementTextStyle::defaultStyle();
  first.vAlignment = VerticalAlignment::top;
  GeneralConfigs other = first;
  other.quillController = R"([{"insert":"Rondo 4v2, two touches and a longer line that wraps"},{"insert":"\n"}])";
  struct Step {
    double scale;
    const GeneralConfigs* configs;
    double width;
  };
  const Step steps[] = {{1, &first, 300}, {3, &first, 300}, {1, &first, 300}, {3, &other, 300}, {1, &other, 300},
                        {1, &other, 120}, {3, &other, 120}, {2, &first, 300}, {3, &other, 120}, {1, &first, 300},
                        {2, &first, 300}};
  IdleTextPainter painter;
  int n = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE("step " + std::to_string(++n));
    const auto kept = idlePixels([&](cairo_t* cr) { painter.paint(cr, *s.configs, s.width, 120); }, s.scale);
    const auto fresh = idlePixels([&](cairo_t* cr) { paintIdleText(cr, *s.configs, s.width, 120); }, s.scale);
    EXPECT_EQ(kept, fresh);
  }
}

// A text longer than its box says so with an ellipsis on its last shown line; one that fits is shown whole, and a
// box made tall enough again shows it whole.
TEST(IdleTextPainting, TextLongerThanItsBoxEndsInAnEllipsis) {
  GeneralConfigs configs;
  configs.quillController =
      R"([{"insert":"The second half starts with the same eleven, pressing high from the kick-off on."},{"insert":"\n"}])";
  configs.vAlignment = VerticalAlignment::top;
  struct Case {
    const char* box;
    double w, h;
    bool cut;
  };
  const std::vector<Case> cases{
      {"one line's height, too narrow for the text", 120, 20, true},
      {"two lines' height, still too small", 120, 36, true},
      {"tall enough for every line", 120, 400, false},
      {"wide and tall enough", 600, 120, false},
  };
  IdleTextPainter painter;
  for (const auto& c : cases) {
    IdleSurface s;
    painter.paint(s.cr, configs, c.w, c.h);
    EXPECT_EQ(painter.cut(), c.cut) << c.box;
    const auto rows = idleInkedRows(s.surface);
    ASSERT_FALSE(rows.empty()) << c.box;
    EXPECT_LE(rows.back(), static_cast<int>(c.h)) << c.box << ": ink below the box";
  }
}

TEST(TextBoxTyping, OnlyStaticTextAndNumberCellsWhoseTextMayChangeTakeTyping) {
  struct Case {
    const char* name;
    std::function<void(CellElement&)> change;
    bool accepts;
  };
  const std::vector<Case> cases = {
      {"a new text box", [](CellElement&) {}, true},
      {"a number cell", [](CellElement& c) { c.type = CellType::number; }, true},
      {"a decimal cell", [](CellElement& c) { c.type = CellType::decimalNumber; }, true},
      {"a date cell", [](CellElement& c) { c.type = CellType::date; }, false},
      {"a check box", [](CellElement& c) { c.type = CellType::boolean; }, false},
      {"read-only configs", [](CellElement& c) { c.configs.readOnly = true; }, false},
      {"a fixed text", [](CellElement& c) { c.readOnlyReason = ReadOnlyReason{}; }, false},
      {"a bound cell", [](CellElement& c) { c.dataViewDetails = DataViewDetails{}; }, false},
      {"a group", [](CellElement& c) { c.groupedCellsIds = std::vector<Tsid>{Tsid(7)}; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CellElement cell = CellElement::init({.id = Tsid(1)});
    c.change(cell);
    EXPECT_EQ(acceptsTyping(cell), c.accepts);
  }
}

// On a page, a template's column label is typed into like a text box; its value cells, and every label of an
// instance, are not, nor a label whose column, table or relation went.
TEST(TextBoxTyping, OnAPageATemplatesColumnLabelTakesTypingAndNothingElseBoundDoes) {
  struct Case {
    const char* name;
    std::function<void(CellElement&)> change;
    bool inTemplate, inInstance;
  };
  auto label = [](CellElement& c) { c.dataViewDetails = DataViewDetails{.dmDataViewId = Tsid(30), .isHeader = true}; };
  const std::vector<Case> cases = {
      {"a static text box", [](CellElement&) {}, true, true},
      {"a column label", label, true, false},
      {"a bound value", [](CellElement& c) { c.dataViewDetails = DataViewDetails{.dmDataViewId = Tsid(30)}; }, false, false},
      {"a label whose column went",
       [&](CellElement& c) {
         label(c);
         c.readOnlyReason = ReadOnlyReason::missingColumn;
       },
       false, false},
      {"a label whose relation went",
       [&](CellElement& c) {
         label(c);
         c.readOnlyReason = ReadOnlyReason::missingRelation;
       },
       false, false},
      {"a read-only label",
       [&](CellElement& c) {
         label(c);
         c.configs.readOnly = true;
       },
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CellElement cell = CellElement::init({.id = Tsid(1)});
    c.change(cell);
    EXPECT_EQ(takesTypingOnPage(cell, true), c.inTemplate);
    EXPECT_EQ(takesTypingOnPage(cell, false), c.inInstance);
  }
}

TEST(TextBoxTyping, LeavingStoresOnlyAChangedReadableDocument) {
  const std::string texto = R"([{"insert":"Texto\n"}])";
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    std::string typed;
    bool stores;
  };
  const std::vector<Case> cases = {
      {"unchanged text", texto, texto, false},
      {"the same document written differently", R"([{"insert":"Tex"},{"insert":"to\n"}])", texto, false},
      {"no stored text and an empty box", std::nullopt, R"([{"insert":"\n"}])", false},
      {"typed text", texto, R"([{"insert":"Hi \n"}])", true},
      {"a style only", texto, R"([{"insert":"Texto","attributes":{"bold":true}},{"insert":"\n"}])", true},
      {"a damaged stored text gets the typed one", "not json", texto, true},
      {"a typed text that does not read is never stored", texto, "[{", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto stored = textToStore(c.stored, c.typed);
    EXPECT_EQ(stored.has_value(), c.stores);
    if (stored) {
      EXPECT_EQ(*stored, c.typed);
    }
  }
  // A box emptied of its text keeps the element's style on its empty line, once.
  const ElementTextStyle style = ElementTextStyle::defaultStyle().copyWith({}, true, "#FF112233", "Serif", {}, 18.0);
  for (const std::string emptied : {R"([{"insert":"\n"}])", R"([{"insert":"   \n\n"}])"}) {
    SCOPED_TRACE(emptied);
    const auto stored = textToStore(texto, emptied, style);
    ASSERT_TRUE(stored.has_value());
    const auto document = platform::ui::rich_text::Delta::parse(*stored);
    ASSERT_EQ(document.ops().size(), 1u);
    EXPECT_EQ(document.plainText(), "\n");
    const auto& attributes = document.ops().front().attributes;
    EXPECT_EQ(attributes.value("font", ""), "Serif");
    EXPECT_EQ(attributes.value("size", 0.0), 18.0);
    EXPECT_EQ(attributes.value("bold", false), true);
    EXPECT_EQ(attributes.value("color", ""), "#FF112233");
    EXPECT_FALSE(textToStore(*stored, emptied, style).has_value());
  }
}

TEST(TextBoxTyping, EnteringSelectsAllTheTextButTheClosingBreak) {
  using platform::ui::rich_text::TextSelection;
  EXPECT_EQ(selectionOnEntry(0), TextSelection::caret(0));
  EXPECT_EQ(selectionOnEntry(1), TextSelection::caret(0));
  EXPECT_EQ(selectionOnEntry(6), (TextSelection{0, 5}));
}

TEST(TextBoxTyping, KeysInTheBox) {
  using platform::ui::rich_text::TextSelection;
  const auto ctrl = GDK_CONTROL_MASK, meta = GDK_META_MASK, shift = GDK_SHIFT_MASK;
  struct Case {
    const char* name;
    guint key;
    GdkModifierType state;
    bool locked;
    TextSelection selection;
    BoxKey action;
  };
  const std::vector<Case> cases = {
      {"backspace at the start", GDK_KEY_BackSpace, GdkModifierType(0), false, TextSelection::caret(0), BoxKey::ignore},
      {"backspace inside", GDK_KEY_BackSpace, GdkModifierType(0), false, TextSelection::caret(3), BoxKey::passOn},
      {"backspace over a selection at the start", GDK_KEY_BackSpace, GdkModifierType(0), false, {0, 3},
       BoxKey::passOn},
      {"tab", GDK_KEY_Tab, GdkModifierType(0), false, TextSelection::caret(0), BoxKey::passOn},
      {"a letter", GDK_KEY_b, GdkModifierType(0), true, TextSelection::caret(2), BoxKey::passOn},
      {"Ctrl+B", GDK_KEY_b, ctrl, false, {0, 2}, BoxKey::bold},
      {"Ctrl+I", GDK_KEY_i, ctrl, false, {0, 2}, BoxKey::italic},
      {"Ctrl+U with caps lock", GDK_KEY_U, ctrl, false, {0, 2}, BoxKey::underline},
      {"Ctrl+B while locked", GDK_KEY_b, ctrl, true, {0, 2}, BoxKey::ignore},
      {"Ctrl+Shift+B unlocked", GDK_KEY_B, GdkModifierType(ctrl | shift), false, {0, 2}, BoxKey::passOn},
      {"Ctrl+A while locked", GDK_KEY_a, ctrl, true, {0, 2}, BoxKey::passOn},
      {"Ctrl+C while locked copies", GDK_KEY_c, ctrl, true, {0, 2}, BoxKey::passOn},
      {"Ctrl+7 while locked", GDK_KEY_7, ctrl, true, {0, 2}, BoxKey::passOn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(boxKeyAction(c.key, c.state, c.locked, c.selection), c.action);
  }
  // Every formatting shortcut, with Control and with Meta, is off while the layout is locked: 42 in all.
  const std::vector<guint> plain = {GDK_KEY_b, GDK_KEY_u, GDK_KEY_i, GDK_KEY_k, GDK_KEY_m, GDK_KEY_g, GDK_KEY_grave,
                                    GDK_KEY_1, GDK_KEY_2, GDK_KEY_3, GDK_KEY_4, GDK_KEY_5, GDK_KEY_6, GDK_KEY_0};
  const std::vector<guint> shifted = {GDK_KEY_S, GDK_KEY_asciitilde, GDK_KEY_B, GDK_KEY_L,
                                      GDK_KEY_O, GDK_KEY_C,          GDK_KEY_M};
  int off = 0;
  for (auto command : {ctrl, meta}) {
    for (guint k : plain) off += boxKeyAction(k, command, true, TextSelection::caret(1)) == BoxKey::ignore;
    for (guint k : shifted)
      off += boxKeyAction(k, GdkModifierType(command | shift), true, TextSelection::caret(1)) == BoxKey::ignore;
  }
  EXPECT_EQ(off, 42);
}

TEST(DateCellPicking, TheCalendarOpensOnTheCellsTextAndWritesItBack) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    bool withTime;
    std::optional<core::PickedDateTime> opensOn;
  };
  const std::vector<Case> cases = {
      {"a date", R"([{"insert":" 05/03/2024 \n"}])", false, core::PickedDateTime{core::Date(2024, 3, 5), 0, 0}},
      {"a date-time", R"([{"insert":"31/12/1999 23:07\n"}])", true,
       core::PickedDateTime{core::Date(1999, 12, 31), 23, 7}},
      {"a date in a date-time cell", R"([{"insert":"05/03/2024\n"}])", true, std::nullopt},
      {"a date-time in a date cell", R"([{"insert":"05/03/2024 10:00\n"}])", false, std::nullopt},
      {"no such day", R"([{"insert":"31/02/2024\n"}])", false, std::nullopt},
      {"one digit", R"([{"insert":"5/3/2024\n"}])", false, std::nullopt},
      {"the seed word", R"([{"insert":"Texto\n"}])", false, std::nullopt},
      {"damaged", "{", false, std::nullopt},
      {"none", std::nullopt, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pickedValueOf(c.stored, c.withTime), c.opensOn);
  }
  // What a pick writes reads back as the same value.
  for (const auto& [picked, withTime, text] :
       std::vector<std::tuple<core::PickedDateTime, bool, std::string>>{
           {{core::Date(2024, 3, 5), 9, 4}, false, "05/03/2024"},
           {{core::Date(1900, 1, 1), 9, 4}, true, "01/01/1900 09:04"},
           {{core::Date(2099, 11, 30), 0, 0}, true, "30/11/2099 00:00"}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(pickedText(picked, withTime), text);
    const auto back = pickedValueOf(R"([{"insert":")" + text + R"(\n"}])", withTime);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->date, picked.date);
    if (withTime) {
      EXPECT_EQ(std::pair(back->hour, back->minute), std::pair(picked.hour, picked.minute));
    }
  }
}

TEST(DateCellPicking, OnlyStaticChangeableDateCellsOpenTheCalendar) {
  struct Case {
    const char* name;
    std::function<void(CellElement&)> change;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"a date cell", [](CellElement& c) { c.type = CellType::date; }, true},
      {"a date-time cell", [](CellElement& c) { c.type = CellType::dateTime; }, true},
      {"a text cell", [](CellElement&) {}, false},
      {"a read-only date", [](CellElement& c) { c.type = CellType::date; c.configs.readOnly = true; }, false},
      {"a bound date", [](CellElement& c) { c.type = CellType::date; c.dataViewDetails = DataViewDetails{}; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CellElement cell = CellElement::init({.id = Tsid(1)});
    c.change(cell);
    EXPECT_EQ(opensDatePicker(cell), c.opens);
    if (c.opens) {
      EXPECT_FALSE(acceptsTyping(cell));
    }
  }
}

}  // namespace
}  // namespace veltra::document_manager::working_area
