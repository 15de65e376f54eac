#include "veltra/platform/scene/paint.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>

namespace veltra::platform::scene {

void setSourceArgb(cairo_t* cr, Argb c) {
  cairo_set_source_rgba(cr, ((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0, alphaOf(c));
}

void PatternDeleter::operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }

namespace {

void addStops(cairo_pattern_t* p, const std::vector<GradientStop>& stops) {
  for (auto& s : stops) {
    Argb c = s.colour;
    cairo_pattern_add_color_stop_rgba(p, std::clamp(s.offset, 0.0, 1.0), ((c >> 16) & 0xff) / 255.0,
                                      ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0, alphaOf(c));
  }
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
}

// Laid out alike at every scale: advances not fitted to device pixels.
void makeScaleIndependent(PangoContext* context) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context, FALSE);
}

void configureLayout(PangoLayout* layout, const TextBlock& b);

PangoLayout* makeLayout(cairo_t* cr, const TextBlock& b) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  if (b.scaleIndependent) {
    makeScaleIndependent(pango_layout_get_context(layout));
    pango_layout_context_changed(layout);
  }
  configureLayout(layout, b);
  return layout;
}

void configureLayout(PangoLayout* layout, const TextBlock& b) {
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, b.style.family.c_str());
  pango_font_description_set_absolute_size(font, std::max(1.0, b.style.size) * PANGO_SCALE);
  pango_font_description_set_weight(font, static_cast<PangoWeight>(std::clamp(b.style.weight, 100, 1000)));
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  if (b.style.lineHeight > 0) pango_layout_set_line_spacing(layout, static_cast<float>(b.style.lineHeight));
  if (b.maxWidth > 0) {
    pango_layout_set_width(layout, static_cast<int>(b.maxWidth * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  if (b.maxLines > 0) {
    pango_layout_set_height(layout, -b.maxLines);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
  PangoAlignment align = PANGO_ALIGN_LEFT;
  switch (b.align) {
    case TextAlign::left:
    case TextAlign::start: align = PANGO_ALIGN_LEFT; break;
    case TextAlign::right:
    case TextAlign::end: align = PANGO_ALIGN_RIGHT; break;
    case TextAlign::center: align = PANGO_ALIGN_CENTER; break;
    case TextAlign::justify:
      pango_layout_set_justify(layout, TRUE);
      break;
  }
  pango_layout_set_alignment(layout, align);
  pango_layout_set_text(layout, b.text.data(), static_cast<int>(b.text.size()));
}

}  // namespace

Pattern linearGradient(Vec2 from, Vec2 to, const std::vector<GradientStop>& stops) {
  Pattern p(cairo_pattern_create_linear(from.x, from.y, to.x, to.y));
  addStops(p.get(), stops);
  return p;
}

Pattern radialGradient(Vec2 centre, double radius, const std::vector<GradientStop>& stops) {
  Pattern p(cairo_pattern_create_radial(centre.x, centre.y, 0, centre.x, centre.y, std::max(0.0, radius)));
  addStops(p.get(), stops);
  return p;
}

namespace {

// The font options pango_cairo_create_layout shapes with for `cr`: its surface's, overridden by its own.
cairo_font_options_t* targetOptions(cairo_t* cr) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_surface_get_font_options(cairo_get_target(cr), options);
  cairo_font_options_t* own = cairo_font_options_create();
  cairo_get_font_options(cr, own);
  cairo_font_options_merge(options, own);
  cairo_font_options_destroy(own);
  return options;
}

// One context per thread for measuring (and one laid out alike at every scale): making a context per text is
// most of the cost of measuring many short labels.
struct MeasureScratch {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  PangoContext* context = pango_cairo_create_context(cr);
  PangoContext* independent = [this] {
    PangoContext* c = pango_cairo_create_context(cr);
    makeScaleIndependent(c);
    return c;
  }();
  // The font options a layout made for this surface is shaped with, to tell whether another target matches.
  cairo_font_options_t* options = targetOptions(cr);
  ~MeasureScratch() {
    cairo_font_options_destroy(options);
    g_object_unref(independent);
    g_object_unref(context);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
};

MeasureScratch& measureScratch() {
  thread_local MeasureScratch scratch;
  return scratch;
}

PangoLayout* measuredLayout(const TextBlock& block, int& w, int& h) {
  auto& scratch = measureScratch();
  PangoLayout* layout = pango_layout_new(block.scaleIndependent ? scratch.independent : scratch.context);
  configureLayout(layout, block);
  pango_layout_get_pixel_size(layout, &w, &h);
  return layout;
}

bool sameLayout(const TextBlock& a, const TextBlock& b) {
  return a.text == b.text && a.style.family == b.style.family && a.style.size == b.style.size &&
         a.style.weight == b.style.weight && a.style.lineHeight == b.style.lineHeight && a.maxWidth == b.maxWidth &&
         a.align == b.align && a.maxLines == b.maxLines && a.scaleIndependent == b.scaleIndependent;
}

// Whether a layout shaped on the measuring surface is what pango_cairo_create_layout would give for `cr`.
bool drawsAsMeasured(cairo_t* cr) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0) return false;
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(cairo_get_target(cr), &sx, &sy);
  if (sx != 1 || sy != 1) return false;
  cairo_font_options_t* options = targetOptions(cr);
  const bool same = cairo_font_options_equal(options, measureScratch().options);
  cairo_font_options_destroy(options);
  return same;
}

void showLayout(cairo_t* cr, PangoLayout* layout, Argb colour, Vec2 origin) {
  cairo_save(cr);
  setSourceArgb(cr, colour);
  cairo_move_to(cr, origin.x, origin.y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
}

}  // namespace

struct KeptText {
  TextBlock block;
  PangoLayout* layout;
  KeptText(const TextBlock& b, PangoLayout* l) : block(b), layout(l) {}
  KeptText(const KeptText&) = delete;
  KeptText& operator=(const KeptText&) = delete;
  ~KeptText() { g_object_unref(layout); }
};

Vec2 measureText(const TextBlock& block) {
  int w = 0, h = 0;
  g_object_unref(measuredLayout(block, w, h));
  return {static_cast<double>(w), static_cast<double>(h)};
}

Vec2 measureText(const TextBlock& block, std::shared_ptr<const KeptText>& kept) {
  int w = 0, h = 0;
  PangoLayout* layout = measuredLayout(block, w, h);
  // Text laid out alike at every scale is drawn through its own context; only the plain kind is kept.
  if (block.scaleIndependent) {
    g_object_unref(layout);
    kept = nullptr;
  } else {
    kept = std::make_shared<const KeptText>(block, layout);
  }
  return {static_cast<double>(w), static_cast<double>(h)};
}

void drawText(cairo_t* cr, const TextBlock& block, Vec2 origin, const KeptText* kept) {
  if (kept && sameLayout(kept->block, block) && drawsAsMeasured(cr)) {
    showLayout(cr, kept->layout, block.style.colour, origin);
    return;
  }
  drawText(cr, block, origin);
}

void drawText(cairo_t* cr, const TextBlock& block, Vec2 origin) {
  PangoLayout* layout = makeLayout(cr, block);
  cairo_save(cr);
  setSourceArgb(cr, block.style.colour);
  cairo_move_to(cr, origin.x, origin.y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

}  // namespace veltra::platform::scene
