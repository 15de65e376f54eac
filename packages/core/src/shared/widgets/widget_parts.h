#pragma once
// Small pieces the shared views build their rows from.

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/widget.h>

#include <string>

namespace Gtk {
class Dialog;
}

namespace veltra::core::widget_parts {

// A dialog is a window of its own: it takes the alternative theme when `context` lies in a part of the page drawn
// in it.
void takeThemeOf(Gtk::Widget& context, Gtk::Dialog& dialog);

// A box exactly as wide as given, whatever its content asks for: a long text is cut, or what wraps wraps inside it,
// rather than widening what holds the box.
class FixedWidthBox : public Gtk::Box {
 public:
  explicit FixedWidthBox(int width, Gtk::Orientation orientation = Gtk::ORIENTATION_HORIZONTAL)
      : Gtk::Box(orientation), width_(width) {}

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override { minimum = natural = width_; }
  void get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const override {
    minimum = natural = width_;
  }

 private:
  int width_;
};

// A start-aligned label in one of the theme's text styles (a CSS class such as "body-large").
inline Gtk::Label* styledLabel(const std::string& text, const char* styleClass) {
  auto* label = Gtk::manage(new Gtk::Label(text));
  label->get_style_context()->add_class(styleClass);
  label->set_halign(Gtk::ALIGN_START);
  label->set_xalign(0);
  return label;
}

// The user's text scale: the screen's font resolution against the standard 96 dots per inch.
inline double textScale(const Gtk::Widget& widget) {
  GdkScreen* screen = gtk_widget_get_screen(const_cast<GtkWidget*>(widget.gobj()));
  double dpi = screen ? gdk_screen_get_resolution(screen) : -1;
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

inline void addClass(Gtk::Widget& widget, const char* cssClass) { widget.get_style_context()->add_class(cssClass); }

}  // namespace veltra::core::widget_parts

#include <gtkmm/cssprovider.h>

namespace Gtk {
class Dialog;
}

namespace veltra::core::widget_parts {

// A dialog is a window of its own: it takes the alternative theme when `context` lies in a part of the page drawn
// in it.
void takeThemeOf(Gtk::Widget& context, Gtk::Dialog& dialog);

// One widget's own style declarations ("border-color: #112233;"), above the application's style sheet.
inline void styleWidget(Gtk::Widget& widget, const std::string& declarations) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("* { " + declarations + " }");
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

}  // namespace veltra::core::widget_parts

#include <pango/pango.h>

#include <optional>

#include "veltra/core/shared/models/color.h"

namespace Gtk {
class Dialog;
}

namespace veltra::core::widget_parts {

// A dialog is a window of its own: it takes the alternative theme when `context` lies in a part of the page drawn
// in it.
void takeThemeOf(Gtk::Widget& context, Gtk::Dialog& dialog);

struct LabelFont {
  std::string family = "Montserrat";
  double sizePx = 14;
  int weight = 400;
  double letterSpacingPx = 0;
  // Line height as a multiple of the size; none: the font's own.
  std::optional<double> lineHeight = std::nullopt;
};

// Gives the label a font and colour of its own, whatever its style classes say.
inline void setLabelFont(Gtk::Label& label, const LabelFont& font, std::optional<Color> color = std::nullopt) {
  PangoAttrList* attrs = pango_attr_list_new();
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, font.family.c_str());
  pango_font_description_set_absolute_size(desc, font.sizePx * PANGO_SCALE);
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(font.weight));
  pango_attr_list_insert(attrs, pango_attr_font_desc_new(desc));
  pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(static_cast<int>(font.letterSpacingPx * PANGO_SCALE)));
  if (font.lineHeight) pango_attr_list_insert(attrs, pango_attr_line_height_new(*font.lineHeight));
  if (color) {
    pango_attr_list_insert(attrs, pango_attr_foreground_new(static_cast<guint16>(color->red() * 257),
                                                            static_cast<guint16>(color->green() * 257),
                                                            static_cast<guint16>(color->blue() * 257)));
    pango_attr_list_insert(attrs, pango_attr_foreground_alpha_new(static_cast<guint16>(color->alpha() * 257)));
  }
  gtk_label_set_attributes(label.gobj(), attrs);
  pango_attr_list_unref(attrs);
  pango_font_description_free(desc);
}

}  // namespace veltra::core::widget_parts
