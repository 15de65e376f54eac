#include "veltra/platform/ui/text.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>

#include <memory>

namespace veltra::platform::ui {
namespace {

struct Unref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct FreeDesc {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};

std::unique_ptr<PangoContext, Unref> context() {
  PangoContext* ctx = pango_font_map_create_context(pango_cairo_font_map_get_default());
  pango_cairo_context_set_resolution(ctx, 96);
  return std::unique_ptr<PangoContext, Unref>(ctx);
}

std::unique_ptr<PangoFontDescription, FreeDesc> description(const FontSpec& font) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, font.family.c_str());
  pango_font_description_set_absolute_size(d, font.sizePx * PANGO_SCALE);
  pango_font_description_set_weight(d, static_cast<PangoWeight>(font.weight));
  return std::unique_ptr<PangoFontDescription, FreeDesc>(d);
}

}  // namespace

std::string utf8(char32_t c) {
  char buffer[8];
  int n = g_unichar_to_utf8(static_cast<gunichar>(c), buffer);
  return std::string(buffer, static_cast<std::size_t>(n));
}

TextSize measureText(std::string_view text, const FontSpec& font, std::optional<double> maxWidth) {
  auto ctx = context();
  std::unique_ptr<PangoLayout, Unref> layout(pango_layout_new(ctx.get()));
  auto desc = description(font);
  pango_layout_set_font_description(layout.get(), desc.get());
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  if (font.letterSpacingPx != 0) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(static_cast<int>(font.letterSpacingPx * PANGO_SCALE)));
    pango_layout_set_attributes(layout.get(), attrs);
    pango_attr_list_unref(attrs);
  }
  if (maxWidth) {
    pango_layout_set_width(layout.get(), static_cast<int>(*maxWidth * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  }
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  return {static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE};
}

ResolvedFont resolveFont(const FontSpec& font) {
  auto ctx = context();
  auto desc = description(font);
  std::unique_ptr<PangoFont, Unref> loaded(pango_font_map_load_font(pango_cairo_font_map_get_default(), ctx.get(),
                                                                    desc.get()));
  if (!loaded) return {};
  std::unique_ptr<PangoFontDescription, FreeDesc> got(pango_font_describe(loaded.get()));
  const char* family = pango_font_description_get_family(got.get());
  return {family ? family : "", static_cast<int>(pango_font_description_get_weight(got.get()))};
}

bool fontHasGlyph(const FontSpec& font, char32_t codePoint) {
  auto ctx = context();
  auto desc = description(font);
  std::unique_ptr<PangoFont, Unref> loaded(pango_font_map_load_font(pango_cairo_font_map_get_default(), ctx.get(),
                                                                    desc.get()));
  if (!loaded) return false;
  // The face must carry the family among its names: a fallback face does not count.
  if (!PANGO_IS_FC_FONT(loaded.get())) return false;
  FcPattern* pattern = PANGO_FC_FONT(loaded.get())->font_pattern;
  bool named = false;
  FcChar8* family = nullptr;
  for (int i = 0; !named && FcPatternGetString(pattern, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
    named = g_ascii_strcasecmp(reinterpret_cast<const char*>(family), font.family.c_str()) == 0;
  }
  return named && pango_font_has_char(loaded.get(), static_cast<gunichar>(codePoint));
}

}  // namespace veltra::platform::ui
