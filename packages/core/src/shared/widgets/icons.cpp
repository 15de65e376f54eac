#include "veltra/core/shared/widgets/icons.h"

#include <gtk/gtk.h>
#include <gtkmm/stylecontext.h>
#include <pango/pango.h>

#include <string>

namespace veltra::core {

IconLabel::IconLabel(const IconData& icon, double sizePx, std::optional<Color> color)
    : icon_(icon), sizePx_(sizePx), color_(color) {
  get_style_context()->add_class("icon");
  apply();
}

IconLabel::IconLabel(std::uint32_t codePoint, double sizePx, std::optional<Color> color)
    : IconLabel(outlinedIcon(codePoint), sizePx, color) {}

void IconLabel::setIcon(const IconData& icon) {
  icon_ = icon;
  apply();
}

void IconLabel::setColor(std::optional<Color> color) {
  color_ = color;
  apply();
}

void IconLabel::apply() {
  char buffer[8] = {0};
  g_unichar_to_utf8(static_cast<gunichar>(icon_.codePoint), buffer);
  set_text(buffer);
  PangoAttrList* attrs = pango_attr_list_new();
  PangoFontDescription* desc = pango_font_description_new();
  std::string family = icon_.fontFamily.empty() ? kOutlinedSymbolsFont : icon_.fontFamily;
  pango_font_description_set_family(desc, family.c_str());
  pango_font_description_set_absolute_size(desc, sizePx_ * PANGO_SCALE);
  // One variable font serves both styles: the filled one is its fill axis at 1.
  pango_font_description_set_variations(desc, family == kFilledSymbolsFont ? "FILL=1" : "FILL=0");
  pango_attr_list_insert(attrs, pango_attr_font_desc_new(desc));
  if (color_) {
    pango_attr_list_insert(attrs, pango_attr_foreground_new(static_cast<guint16>(color_->red() * 257),
                                                            static_cast<guint16>(color_->green() * 257),
                                                            static_cast<guint16>(color_->blue() * 257)));
    pango_attr_list_insert(attrs, pango_attr_foreground_alpha_new(static_cast<guint16>(color_->alpha() * 257)));
  }
  gtk_label_set_attributes(gobj(), attrs);
  pango_attr_list_unref(attrs);
  pango_font_description_free(desc);
}

}  // namespace veltra::core
