#include "annotate_video_cut/widgets/annotations_timeline/timeline_text.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <list>
#include <unordered_map>

namespace veltra::match_analysis::annotate {

namespace {

using platform::scene::Argb;
using platform::scene::TextStyle;

// Layouts are measured on a scratch context of the loop's thread and painted wherever the painter is asked.
PangoContext* scratchContext() {
  thread_local struct Scratch {
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* context = pango_font_map_create_context(map);
    Scratch() {
      cairo_font_options_t* options = cairo_font_options_create();
      cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
      pango_cairo_context_set_font_options(context, options);
      cairo_font_options_destroy(options);
    }
    ~Scratch() {
      g_object_unref(context);
      g_object_unref(map);
    }
  } scratch;
  return scratch.context;
}

PangoFontDescription* fontOf(const TextStyle& s) {
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, s.family.empty() ? "Sans" : s.family.c_str());
  double size = std::isfinite(s.size) ? std::clamp(s.size, 1.0, 1000.0) : 14.0;
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_font_description_set_weight(font, static_cast<PangoWeight>(std::clamp(s.weight, 100, 1000)));
  return font;
}

void addColour(PangoAttrList* list, Argb c, guint start, guint end) {
  auto channel = [](unsigned v) { return static_cast<guint16>(v * 257); };
  PangoAttribute* fg = pango_attr_foreground_new(channel((c >> 16) & 0xff), channel((c >> 8) & 0xff), channel(c & 0xff));
  fg->start_index = start;
  fg->end_index = end;
  pango_attr_list_insert(list, fg);
  PangoAttribute* alpha = pango_attr_foreground_alpha_new(static_cast<guint16>(((c >> 24) & 0xff) * 257));
  alpha->start_index = start;
  alpha->end_index = end;
  pango_attr_list_insert(list, alpha);
}

}  // namespace

namespace {

// Laid-out lines of the last paints by text, style and width: a repaint of the same timeline shapes nothing anew.
class LayoutCache {
 public:
  static constexpr std::size_t kCapacity = 4096;
  const TimelineText* find(const std::string& key) {
    auto it = map_.find(key);
    if (it == map_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second.second);
    return &it->second.first;
  }
  void put(std::string key, TimelineText text) {
    if (map_.size() >= kCapacity) {
      map_.erase(order_.back());
      order_.pop_back();
    }
    order_.push_front(key);
    map_.emplace(std::move(key), std::pair{std::move(text), order_.begin()});
  }

 private:
  std::list<std::string> order_;
  std::unordered_map<std::string, std::pair<TimelineText, std::list<std::string>::iterator>> map_;
};

std::string cacheKey(const std::string& text, const TextStyle& s, double maxWidth) {
  std::string key = text;
  key += '\x1f';
  key += s.family;
  char numbers[96];
  std::snprintf(numbers, sizeof numbers, "\x1f%.3f\x1f%d\x1f%08x\x1f%.3f\x1f%.2f", s.size, s.weight, s.colour,
                s.lineHeight, std::isinf(maxWidth) ? -1.0 : maxWidth);
  key += numbers;
  return key;
}

}  // namespace

TimelineText TimelineText::of(std::string text, const TextStyle& style, double maxWidth) {
  thread_local LayoutCache cache;
  std::string key = cacheKey(text, style, maxWidth);
  if (const TimelineText* hit = cache.find(key)) return *hit;
  TimelineText laid = layOut(std::move(text), style, maxWidth);
  cache.put(std::move(key), laid);
  return laid;
}

TimelineText TimelineText::layOut(std::string text, const TextStyle& style, double maxWidth) {
  // One style: a plain font and the colour at paint time, laid out once with its width.
  TimelineText t;
  PangoLayout* layout = pango_layout_new(scratchContext());
  t.layout_ = std::shared_ptr<PangoLayout>(layout, [](PangoLayout* l) { g_object_unref(l); });
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  PangoFontDescription* font = fontOf(style);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  t.text_ = std::move(text);
  t.colour_ = style.colour;
  if (!std::isinf(maxWidth) || std::isnan(maxWidth)) {
    double w = std::isnan(maxWidth) ? 0 : std::max(0.0, maxWidth);
    pango_layout_set_width(layout, static_cast<int>(std::min(w, 1e6) * PANGO_SCALE));
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
  pango_layout_set_text(layout, t.text_.data(), static_cast<int>(t.text_.size()));
  t.measure(style.lineHeight > 0 ? style.lineHeight * style.size : 0);
  return t;
}

TimelineText TimelineText::spans(const std::vector<TimelineTextSpan>& spans) {
  TimelineText t;
  PangoLayout* layout = pango_layout_new(scratchContext());
  t.layout_ = std::shared_ptr<PangoLayout>(layout, [](PangoLayout* l) { g_object_unref(l); });
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  if (spans.empty()) return t;
  PangoAttrList* attrs = pango_attr_list_new();
  double lineHeight = 0;
  for (const auto& s : spans) {
    guint start = static_cast<guint>(t.text_.size());
    t.text_ += s.text;
    guint end = static_cast<guint>(t.text_.size());
    PangoFontDescription* font = fontOf(s.style);
    PangoAttribute* fa = pango_attr_font_desc_new(font);
    pango_font_description_free(font);
    fa->start_index = start;
    fa->end_index = end;
    pango_attr_list_insert(attrs, fa);
    addColour(attrs, s.style.colour, start, end);
    if (s.style.lineHeight > 0) lineHeight = std::max(lineHeight, s.style.lineHeight * s.style.size);
  }
  PangoFontDescription* base = fontOf(spans.front().style);
  pango_layout_set_font_description(layout, base);
  pango_font_description_free(base);
  pango_layout_set_text(layout, t.text_.data(), static_cast<int>(t.text_.size()));
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
  t.measure(lineHeight);
  return t;
}

void TimelineText::measure(double lineHeight) {
  lineHeight_ = lineHeight;
  PangoRectangle logical;
  pango_layout_get_extents(layout_.get(), nullptr, &logical);
  width_ = static_cast<double>(logical.width) / PANGO_SCALE;
  double natural = static_cast<double>(logical.height) / PANGO_SCALE;
  height_ = lineHeight > 0 ? lineHeight : natural;
  inkShift_ = (height_ - natural) / 2;
}

void TimelineText::paint(cairo_t* cr, platform::scene::Vec2 topLeft) const {
  if (!layout_ || text_.empty()) return;
  cairo_save(cr);
  if (colour_) platform::scene::setSourceArgb(cr, *colour_);
  cairo_move_to(cr, topLeft.x, topLeft.y + inkShift_);
  pango_cairo_show_layout(cr, layout_.get());
  cairo_restore(cr);
}

}  // namespace veltra::match_analysis::annotate
