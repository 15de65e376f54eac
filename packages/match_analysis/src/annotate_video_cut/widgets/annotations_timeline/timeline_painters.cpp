#include "annotate_video_cut/widgets/annotations_timeline/timeline_painters.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "annotate_video_cut/widgets/annotations_timeline/timeline_time_format.h"

namespace veltra::match_analysis::annotate {

namespace {

using platform::scene::setSourceArgb;
using platform::scene::withAlpha;

double seconds(std::chrono::microseconds d) { return static_cast<double>(d.count()) / 1e6; }

void fillRect(cairo_t* cr, const Rect& r, Argb c) {
  if (r.isEmpty()) return;
  setSourceArgb(cr, c);
  cairo_rectangle(cr, r.left, r.top, r.width, r.height);
  cairo_fill(cr);
}

void vline(cairo_t* cr, double x, double top, double bottom, double width, Argb c) {
  setSourceArgb(cr, c);
  cairo_set_line_width(cr, width);
  cairo_move_to(cr, x, top);
  cairo_line_to(cr, x, bottom);
  cairo_stroke(cr);
}

// `over` drawn on `under` (opaque result when `under` is opaque).
Argb blend(Argb over, Argb under) {
  double a = ((over >> 24) & 0xff) / 255.0;
  auto ch = [&](int shift) {
    double v = ((over >> shift) & 0xff) * a + ((under >> shift) & 0xff) * (1 - a);
    return static_cast<Argb>(std::lround(v)) << shift;
  };
  double ua = ((under >> 24) & 0xff) / 255.0;
  auto alpha = static_cast<Argb>(std::lround((a + ua * (1 - a)) * 255)) << 24;
  return alpha | ch(16) | ch(8) | ch(0);
}

bool finiteRect(const Rect& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.width) && std::isfinite(r.height);
}

// Cairo works in 24.8 fixed point: coordinates far off screen are brought within reach before they are drawn.
double near(double x) { return std::clamp(x, -1e6, 1e6); }

Rect nearRect(const Rect& r) {
  double l = near(r.left), t = near(r.top), rr = near(r.right()), b = near(r.bottom());
  return {l, t, rr - l, b - t};
}

// One pass of a box blur of radius `r` along rows (stride 1) or columns (stride = row stride).
void boxBlur(std::vector<std::uint8_t>& data, int w, int h, int stride, int r, bool horizontal) {
  if (r <= 0) return;
  int length = horizontal ? w : h;
  int lines = horizontal ? h : w;
  std::vector<std::uint8_t> line(static_cast<std::size_t>(length));
  int window = 2 * r + 1;
  for (int l = 0; l < lines; ++l) {
    auto at = [&](int i) -> std::uint8_t& {
      return horizontal ? data[static_cast<std::size_t>(l) * stride + i] : data[static_cast<std::size_t>(i) * stride + l];
    };
    for (int i = 0; i < length; ++i) line[static_cast<std::size_t>(i)] = at(i);
    int sum = 0;
    for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < length) ? line[static_cast<std::size_t>(i)] : 0;
    for (int i = 0; i < length; ++i) {
      at(i) = static_cast<std::uint8_t>((sum + window / 2) / window);
      int add = i + r + 1, drop = i - r;
      if (add < length) sum += line[static_cast<std::size_t>(add)];
      if (drop >= 0) sum -= line[static_cast<std::size_t>(drop)];
    }
  }
}

void tickLabelStyle(const TimelineTheme& theme, TimelineTickLabelKind kind, platform::scene::TextStyle& style) {
  double font = theme.metrics.rulerFontSize;
  switch (kind) {
    case TimelineTickLabelKind::cut: style = theme.textStyle(theme.textPrimary, font, 500); break;
    case TimelineTickLabelKind::freeze: style = theme.textStyle(theme.pauseText, font - 1, 600); break;
    case TimelineTickLabelKind::match: style = theme.textStyle(theme.textSecondary, font, 400); break;
  }
}

}  // namespace

TimelineText TimelinePaintUtils::text(std::string text, const platform::scene::TextStyle& style, double maxWidth) {
  return TimelineText::of(std::move(text), style, maxWidth);
}

void TimelinePaintUtils::pauseGlyph(cairo_t* cr, Vec2 c, Argb colour, double s) {
  setSourceArgb(cr, colour);
  double bar = 0.3 * s, gap = 0.25 * s;
  cairo_rectangle(cr, c.x - gap / 2 - bar, c.y - s / 2, bar, s);
  cairo_rectangle(cr, c.x + gap / 2, c.y - s / 2, bar, s);
  cairo_fill(cr);
}

void TimelinePaintUtils::roundedRect(cairo_t* cr, const Rect& r, double radius) {
  roundedEnds(cr, r, true, true, radius);
}

void TimelinePaintUtils::roundedEnds(cairo_t* cr, const Rect& in, bool roundStart, bool roundEnd, double radius) {
  Rect r = nearRect(in);
  double rad = std::max(0.0, std::min({radius, r.height / 2, r.width / 2}));
  double l = r.left, t = r.top, rr = r.right(), b = r.bottom();
  cairo_new_sub_path(cr);
  if (roundEnd && rad > 0) {
    cairo_arc(cr, rr - rad, t + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr, rr - rad, b - rad, rad, 0, M_PI / 2);
  } else {
    cairo_move_to(cr, rr, t);
    cairo_line_to(cr, rr, b);
  }
  if (roundStart && rad > 0) {
    cairo_arc(cr, l + rad, b - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr, l + rad, t + rad, rad, M_PI, 3 * M_PI / 2);
  } else {
    cairo_line_to(cr, l, b);
    cairo_line_to(cr, l, t);
  }
  cairo_close_path(cr);
}

void TimelinePaintUtils::dashedRRect(cairo_t* cr, const Rect& box, double radius, Argb colour, double dash,
                                     double gap) {
  Rect r = inflate(box, -0.5);
  if (r.width <= 0 || r.height <= 0) return;
  cairo_save(cr);
  roundedRect(cr, r, radius);
  double pattern[] = {dash, gap};
  if (dash > 0 && gap >= 0) cairo_set_dash(cr, pattern, 2, 0);
  cairo_set_line_width(cr, 1);
  setSourceArgb(cr, colour);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void TimelinePaintUtils::hatch(cairo_t* cr, const Rect& in, Argb colour) {
  Rect r = nearRect(in);
  if (r.isEmpty() || (colour >> 24) == 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, r.left, r.top, r.width, r.height);
  cairo_clip(cr);
  setSourceArgb(cr, colour);
  cairo_set_line_width(cr, 2);
  double h = r.height;
  // Each line only over the part that crosses the rectangle (plus its width), so tall narrow regions stay cheap.
  for (double x = std::floor((r.left - h) / 7) * 7; x <= r.right(); x += 7) {
    double t0 = std::clamp((r.left - 2 - x) / h, 0.0, 1.0), t1 = std::clamp((r.right() + 2 - x) / h, 0.0, 1.0);
    if (t1 <= t0) continue;
    cairo_move_to(cr, x + t0 * h, r.bottom() - t0 * h);
    cairo_line_to(cr, x + t1 * h, r.bottom() - t1 * h);
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

void TimelinePaintUtils::dashedVertical(cairo_t* cr, Argb colour, double height, double x) {
  setSourceArgb(cr, colour);
  cairo_set_line_width(cr, 1);
  for (double y = 0; y < height; y += 7) {
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x, std::min(y + 4, height));
  }
  cairo_stroke(cr);
}

void TimelinePaintUtils::shadow(cairo_t* cr, const Rect& box, double radius, Argb colour, double sigma, Vec2 offset) {
  if (!finiteRect(box) || box.isEmpty() || !(sigma >= 0)) return;
  Rect b = nearRect(box);
  // Three box passes of width w give a Gaussian of about sigma.
  int w = static_cast<int>(std::floor(sigma * 3 * std::sqrt(2 * M_PI) / 4 + 0.5));
  int r = w / 2;
  int pad = 3 * r + 2;
  int width = static_cast<int>(std::ceil(b.width)) + 2 * pad;
  int height = static_cast<int>(std::ceil(b.height)) + 2 * pad;
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  {
    cairo_t* m = cairo_create(mask);
    cairo_set_source_rgba(m, 0, 0, 0, 1);
    roundedRect(m, {static_cast<double>(pad), static_cast<double>(pad), b.width, b.height}, radius);
    cairo_fill(m);
    cairo_destroy(m);
  }
  cairo_surface_flush(mask);
  int stride = cairo_image_surface_get_stride(mask);
  unsigned char* pixels = cairo_image_surface_get_data(mask);
  std::vector<std::uint8_t> data(pixels, pixels + static_cast<std::size_t>(stride) * height);
  for (int pass = 0; pass < 3; ++pass) {
    boxBlur(data, width, height, stride, r, true);
    boxBlur(data, width, height, stride, r, false);
  }
  std::copy(data.begin(), data.end(), pixels);
  cairo_surface_mark_dirty(mask);
  cairo_save(cr);
  setSourceArgb(cr, colour);
  cairo_mask_surface(cr, mask, b.left - pad + offset.x, b.top - pad + offset.y);
  cairo_restore(cr);
  cairo_surface_destroy(mask);
}

void TimelinePaintUtils::cutRegions(cairo_t* cr, const TimelineScene& scene, const TimelineTheme& theme, Vec2 size) {
  const auto& t = scene.timeline();
  double w = size.x, h = size.y;
  double xIn = std::clamp(scene.xOf(scene.anchorIn()), 0.0, std::max(0.0, w));
  double xOut = std::clamp(scene.xOf(scene.anchorOutPoint()), 0.0, std::max(0.0, w));
  if (std::isnan(xIn)) xIn = 0;
  if (std::isnan(xOut)) xOut = w;
  fillRect(cr, {0, 0, xIn, h}, theme.outsideCutShade);
  fillRect(cr, {xOut, 0, w - xOut, h}, theme.outsideCutShade);
  for (const auto& p : t.insidePauses()) {
    double l = scene.xOf(p->start()), r = scene.xOf(p->start() + p->duration());
    if (r < 0 || l > w) continue;
    Rect region = nearRect({l, 0, r - l, h});
    fillRect(cr, region, theme.pauseRegionFill);
    hatch(cr, region, theme.pauseHatch);
    Argb edge = withAlpha(theme.pauseAccent, 0.5);
    vline(cr, region.left + 0.5, 0, h, 1, edge);
    vline(cr, region.right() - 0.5, 0, h, 1, edge);
  }
}

void TimelineRulerPainter::paint(cairo_t* cr, Vec2 size, const TimelineScene& scene, const TimelineTheme& theme,
                                 const TimelineStrings& strings,
                                 const std::unordered_set<platform::tsid::Tsid>& selectedPauseIds,
                                 std::optional<Rect> playheadFlag) {
  double w = size.x, h = size.y;
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_clip(cr);
  fillRect(cr, {0, 0, w, h}, theme.rulerBackground);
  TimelinePaintUtils::cutRegions(cr, scene, theme, size);

  TimelineRulerGeometry geometry(scene, theme, strings);
  const auto& t = scene.timeline();
  double pps = scene.pixelsPerSecond();
  auto flags = geometry.flags();
  Rect flagIn = inflate(flags[0].rect, 2), flagOut = inflate(flags[1].rect, 2);
  // The tabs are drawn over the ruler: a label under one would read only by its last characters.
  Rect tabIn = inflate(geometry.tabRect(TrimEdge::trimIn), 1), tabOut = inflate(geometry.tabRect(TrimEdge::trimOut), 1);
  setSourceArgb(cr, theme.tickColor);
  cairo_set_line_width(cr, 1);
  auto ticks = TimelineTickPlanner::plan(t, pps, scene.viewStart(), scene.viewStart() + w / pps);
  std::vector<std::pair<TimelineText, Vec2>> labels;
  for (const auto& tick : ticks) {
    double x = std::round(scene.xOf(tick.time)) + 0.5;
    cairo_move_to(cr, x, h - (tick.label ? 5 : 3));
    cairo_line_to(cr, x, h);
    if (!tick.label) continue;
    platform::scene::TextStyle style;
    tickLabelStyle(theme, *tick.kind, style);
    TimelineText label = TimelineText::of(*tick.label, style);
    Rect box{x - 0.5 + 3, (h / 2 - label.height()) / 2, label.width(), label.height()};
    // The playhead's flag is drawn over the ruler too: a label half under it would read as a stray "00:".
    if (box.left < 0 || box.right() > w || overlaps(box, flagIn) || overlaps(box, flagOut) || overlaps(box, tabIn) ||
        overlaps(box, tabOut) || (playheadFlag && overlaps(box, inflate(*playheadFlag, 2)))) {
      continue;
    }
    labels.emplace_back(std::move(label), box.topLeft());
  }
  cairo_stroke(cr);
  for (const auto& [label, at] : labels) label.paint(cr, at);

  for (const auto& p : t.pauses()) {
    Rect chip = geometry.pauseChipRect(*p);
    if (chip.right() < 0 || chip.left > scene.width()) continue;
    chip = nearRect(chip);
    double ch = chip.height;
    bool inside = t.isPauseInside(*p);
    bool selected = p->id() && selectedPauseIds.count(*p->id());
    if (inside) {
      TimelinePaintUtils::roundedRect(cr, chip, 3);
      setSourceArgb(cr, theme.pauseAccent);
      cairo_fill(cr);
    } else {
      TimelinePaintUtils::dashedRRect(cr, chip, 3, theme.pauseAccent);
    }
    Argb content = inside ? theme.onPauseAccent : theme.pauseText;
    double x = chip.left + 3;
    double mid = chip.top + ch / 2;
    if (inside) {
      TimelinePaintUtils::pauseGlyph(cr, {x + 0.275 * ch, mid}, content, 0.55 * ch);
      x += 0.55 * ch + 3;
    }
    std::string label = TimelineTimeFormat::seconds(p->duration());
    if (!inside) label = strings.pauseOff(label);
    TimelineText text = TimelineText::of(label, theme.textStyle(content, 0.75 * ch, 600), chip.right() - x - 6);
    text.paint(cr, {x, mid - text.height() / 2});
    double hw = selected ? 6 : 2;
    fillRect(cr, {chip.right() - hw - 1, chip.top + 2, hw, ch - 4},
             selected ? theme.selectionOutline : theme.onPauseAccent);
    if (selected) {
      TimelinePaintUtils::roundedRect(cr, inflate(chip, 2), 5);
      setSourceArgb(cr, theme.selectionOutline);
      cairo_set_line_width(cr, 2);
      cairo_stroke(cr);
    }
  }
  cairo_restore(cr);
}

void TimelineRowsBackgroundPainter::paint(cairo_t* cr, Vec2 size, const TimelineScene& scene,
                                          const TimelineTheme& theme, double offset) {
  double w = size.x, h = size.y;
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_clip(cr);
  double r = theme.metrics.rowHeight;
  if (!std::isfinite(offset)) offset = 0;
  auto first = static_cast<long long>(std::floor(offset / r));
  auto last = static_cast<long long>(std::ceil((h + offset) / r));
  for (long long i = first; i <= last; ++i) {
    fillRect(cr, {0, static_cast<double>(i) * r - offset, w, r},
             (i % 2 != 0) ? theme.rowAlternateBackground : theme.rowBackground);
  }
  TimelinePaintUtils::cutRegions(cr, scene, theme, size);
  cairo_restore(cr);
}

void TimelineBarPainter::paint(cairo_t* cr, Vec2 size, const TimelineScene& scene, const TimelineTheme& theme,
                               const TimelineBarValues& barValues) {
  const auto& m = theme.metrics;
  double w = size.x, h = size.y;
  cairo_save(cr);
  cairo_rectangle(cr, 0, -4, w, h + 8);
  cairo_clip(cr);
  if (barValues.ghostSpan) {
    TimelineBarValues ghost = barValues;
    ghost.start = barValues.ghostSpan->start;
    ghost.end = barValues.ghostSpan->end;
    ghost.lifted = false;
    TimelinePaintUtils::dashedRRect(cr, nearRect(TimelineBarGeometry::barRect(scene, m, ghost)), m.barRadius,
                                    theme.textSecondary);
  }
  Rect bar = TimelineBarGeometry::barRect(scene, m, barValues);
  if (!finiteRect(bar) || bar.right() < 0 || bar.left > w) {
    cairo_restore(cr);
    return;
  }
  bar = nearRect(bar);
  if (barValues.lifted) TimelinePaintUtils::shadow(cr, bar, m.barRadius, 0x47000000, 2.5, {0, 1.5});
  auto pieces = TimelineBarGeometry::pieces(bar, near(scene.xOf(scene.anchorIn())), near(scene.xOf(scene.anchorOutPoint())));
  for (const auto& piece : pieces) {
    if (piece.inside) {
      TimelinePaintUtils::roundedEnds(cr, piece.rect, piece.roundStart, piece.roundEnd, m.barRadius);
      setSourceArgb(cr, barValues.color);
      cairo_fill(cr);
      if (theme.barBorder) {
        TimelinePaintUtils::roundedEnds(cr, inflate(piece.rect, -0.5), piece.roundStart, piece.roundEnd,
                                        m.barRadius);
        setSourceArgb(cr, *theme.barBorder);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
      }
    } else {
      TimelinePaintUtils::roundedEnds(cr, piece.rect, piece.roundStart, piece.roundEnd, m.barRadius);
      setSourceArgb(cr, theme.outsideFillOf(barValues.color));
      cairo_fill(cr);
      cairo_save(cr);
      TimelinePaintUtils::roundedEnds(cr, inflate(piece.rect, -0.5), piece.roundStart, piece.roundEnd, m.barRadius);
      double dash[] = {3, 2};
      cairo_set_dash(cr, dash, 2, 0);
      cairo_set_line_width(cr, 1);
      setSourceArgb(cr, theme.outsideBorderOf(barValues.color));
      cairo_stroke(cr);
      cairo_restore(cr);
    }
  }
  if (auto index = TimelineBarGeometry::labelPiece(pieces); index && !barValues.label.empty()) {
    const auto& piece = pieces[*index];
    Argb colour = piece.inside ? theme.barLabel : theme.outsideLabelOf(barValues.color);
    TimelineText label =
        TimelineText::of(barValues.label, theme.textStyle(colour, m.barLabelFontSize, 600), piece.rect.width - 10);
    label.paint(cr, {std::max(piece.rect.left, 0.0) + 5, piece.rect.top + (piece.rect.height - label.height()) / 2});
  }
  if (barValues.selected) {
    TimelinePaintUtils::roundedRect(cr, inflate(bar, 2), m.barRadius + 2);
    setSourceArgb(cr, theme.selectionOutline);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    if (barValues.showHandles) {
      double mid = bar.top + bar.height / 2;
      for (double x : {bar.left, bar.right()}) {
        if (m.isTouch()) {
          setSourceArgb(cr, withAlpha(theme.selectionOutline, 0.12));
          cairo_arc(cr, x, mid, 22, 0, 2 * M_PI);
          cairo_fill(cr);
        }
        setSourceArgb(cr, 0xFFFFFFFF);
        cairo_arc(cr, x, mid, m.handleDiameter / 2, 0, 2 * M_PI);
        cairo_fill(cr);
        setSourceArgb(cr, 0xFF111114);
        cairo_set_line_width(cr, 1.5);
        cairo_arc(cr, x, mid, m.handleDiameter / 2 - 0.75, 0, 2 * M_PI);
        cairo_stroke(cr);
      }
    }
  }
  if (barValues.tooltip) {
    TimelineText text = TimelineText::of(barValues.tooltip->text,
                                         theme.textStyle(theme.tooltipText, m.barLabelFontSize - 1, 500));
    double bw = text.width() + 8, bh = text.height() + 4;
    double x = barValues.tooltip->edge == TimelineBarEdge::end ? bar.right() : bar.left;
    double left = x + m.handleDiameter / 2 + 4;
    if (left + bw > w) left = x - m.handleDiameter / 2 - 4 - bw;
    Rect box{left, bar.top + (bar.height - bh) / 2, bw, bh};
    TimelinePaintUtils::roundedRect(cr, box, 3);
    setSourceArgb(cr, theme.tooltipBackground);
    cairo_fill(cr);
    text.paint(cr, {box.left + 4, box.top + 2});
  }
  cairo_restore(cr);
}

void TimelineTrimOverlayPainter::paint(cairo_t* cr, Vec2 size, const TimelineScene& scene, const TimelineTheme& theme,
                                       const TimelineStrings& strings) {
  double w = size.x, h = size.y;
  const auto& m = theme.metrics;
  double tab = m.trimTabWidth;
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_clip(cr);
  const auto& t = scene.timeline();
  if (scene.trimDrag()) {
    TimelinePaintUtils::dashedVertical(cr, theme.trimAccent, h,
                                       near(scene.xOf(t.anchorTimeOf(scene.trimDrag()->startValue))));
  }
  TimelineRulerGeometry geometry(scene, theme, strings);
  for (TrimEdge edge : {TrimEdge::trimIn, TrimEdge::trimOut}) {
    double x = near(geometry.lineX(edge));
    fillRect(cr, {x - 1, 0, 2, h}, theme.trimAccent);
    fillRect(cr, edge == TrimEdge::trimIn ? Rect{x, h - 2, tab, 2} : Rect{x - tab, h - 2, tab, 2}, theme.trimAccent);
    Rect tabRect = nearRect(geometry.tabRect(edge));
    if (geometry.isDragging(edge)) {
      TimelinePaintUtils::shadow(cr, inflate(tabRect, 3), 4, withAlpha(theme.trimAccent, 0.35), 3);
    }
    TimelinePaintUtils::roundedEnds(cr, tabRect, edge == TrimEdge::trimOut, edge == TrimEdge::trimIn, 4);
    setSourceArgb(cr, theme.trimAccent);
    cairo_fill(cr);
    Vec2 c = tabRect.center();
    setSourceArgb(cr, theme.onTrimAccent);
    cairo_set_line_width(cr, 1);
    for (double dx : {-1.5, 1.5}) {
      cairo_move_to(cr, c.x + dx, c.y - 4);
      cairo_line_to(cr, c.x + dx, c.y + 4);
    }
    cairo_stroke(cr);
  }
  auto flags = geometry.flags();
  for (std::size_t i = 0; i < flags.size(); ++i) {
    TrimEdge edge = i == 0 ? TrimEdge::trimIn : TrimEdge::trimOut;
    const auto& flag = flags[i];
    Rect r = nearRect(flag.rect);
    TimelinePaintUtils::roundedRect(cr, r, 3);
    setSourceArgb(cr, geometry.isDragging(edge) ? theme.trimAccent
                                                : blend(withAlpha(theme.trimAccent, 0.16), theme.rulerBackground));
    cairo_fill(cr);
    flag.painter.paint(cr, {r.left + (r.width - flag.painter.width()) / 2, r.top + (r.height - flag.painter.height()) / 2});
  }
  if (const auto& readout = scene.readout()) {
    bool freeze = readout->tone == TimelineReadoutTone::freeze;
    TimelineText text = TimelineText::of(
        readout->text, theme.textStyle(freeze ? theme.onPauseAccent : theme.tooltipText, m.rulerFontSize, 600));
    double bw = text.width() + 10;
    double left = std::clamp(scene.xOf(readout->time) - bw / 2, 0.0, std::max(0.0, w - bw));
    if (std::isnan(left)) left = 0;
    Rect box{left, 1, bw, m.rulerHeight / 2 - 2};
    TimelinePaintUtils::roundedRect(cr, box, 3);
    setSourceArgb(cr, freeze ? theme.pauseAccent : theme.tooltipBackground);
    cairo_fill(cr);
    text.paint(cr, {box.left + 5, box.top + (box.height - text.height()) / 2});
  }
  cairo_restore(cr);
}

namespace {

TimelineText playheadText(const TimelineScene& scene, const TimelineTheme& theme, double p) {
  const auto& t = scene.timeline();
  double a = t.anchorTimeOf(t.inPoint());
  double font = theme.metrics.rulerFontSize;
  return TimelineText::spans(
      {{TimelineTimeFormat::cutTimePrecise(p - a), theme.textStyle(theme.onPlayhead, font, 700)},
       {"  " + TimelineTimeFormat::matchTimePrecise(t.videoTimeAt(p)),
        theme.textStyle(withAlpha(theme.onPlayhead, 0.7), font - 1, 400)}});
}

}  // namespace

Rect TimelinePlayheadPainter::flagRect(const TimelineScene& scene, const TimelineTheme& theme,
                                       const TimelineStrings& strings, std::chrono::microseconds position) {
  double p = seconds(position);
  TimelineText text = playheadText(scene, theme, p);
  return TimelineRulerGeometry(scene, theme, strings).playheadFlagRect(scene.xOf(p), text.width() + 10);
}

void TimelinePlayheadPainter::paint(cairo_t* cr, Vec2 size, const TimelineScene& scene, const TimelineTheme& theme,
                                    const TimelineStrings& strings, std::chrono::microseconds position) {
  double w = size.x, h = size.y;
  double p = seconds(position);
  double x = scene.xOf(p);
  if (!(x >= -100 && x <= w + 100)) return;
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_clip(cr);
  fillRect(cr, {x - 0.75, 0, 1.5, h}, theme.playheadColor);
  TimelineText text = playheadText(scene, theme, p);
  Rect box = TimelineRulerGeometry(scene, theme, strings).playheadFlagRect(x, text.width() + 10);
  TimelinePaintUtils::roundedRect(cr, box, 3);
  setSourceArgb(cr, theme.playheadColor);
  cairo_fill(cr);
  text.paint(cr, {box.left + 5, box.top + (box.height - text.height()) / 2});
  cairo_restore(cr);
}

void TimelineOverviewPainter::paint(cairo_t* cr, Vec2 size, const TimelineScene& scene, const TimelineTheme& theme,
                                    const TimelineStrings& strings) {
  double w = size.x, h = size.y;
  const auto& t = scene.timeline();
  double e = t.videoEnd();
  auto place = [&](double v) {
    double x = e > 0 ? v / e * w : 0;
    return std::isfinite(x) ? near(x) : 0.0;
  };
  TimelinePaintUtils::roundedRect(cr, {0, 0.2 * h, w, 0.6 * h}, 3);
  setSourceArgb(cr, theme.rowAlternateBackground);
  cairo_fill(cr);
  fillRect(cr, {std::floor(w / 2), 0.2 * h, 1, 0.6 * h}, theme.divider);
  auto widened = [](double l, double r, double min) {
    if (r - l < min) {
      double c = (l + r) / 2;
      return std::pair{c - min / 2, c + min / 2};
    }
    return std::pair{l, r};
  };
  auto [cl, cr2] = widened(place(t.inPoint()), place(t.outPoint()), 3);
  fillRect(cr, {cl, 0.2 * h, cr2 - cl, 0.6 * h}, theme.trimAccent);
  if (scene.width() > 0) {
    auto [vl, vr] = widened(place(t.videoTimeAt(scene.viewStart())), place(t.videoTimeAt(scene.viewEnd())), 11);
    TimelinePaintUtils::roundedRect(cr, {vl, 0.75, vr - vl, h - 1.5}, 2);
    setSourceArgb(cr, theme.textPrimary);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  }
  TimelineText label = TimelineText::of(
      strings.overviewCut(TimelineTimeFormat::matchTime(t.inPoint()), TimelineTimeFormat::matchTime(t.outPoint())),
      theme.textStyle(theme.trimText, theme.metrics.rulerFontSize, 600));
  double x = cr2 + 14;
  if (x + label.width() > w) x = cl - 14 - label.width();
  double y = (h - label.height()) / 2;
  TimelinePaintUtils::roundedRect(cr, {x - 3, y - 1, label.width() + 6, label.height() + 2}, 2);
  setSourceArgb(cr, theme.surface);
  cairo_fill(cr);
  label.paint(cr, {x, y});
}

void TimelineTypeChipPainter::paint(cairo_t* cr, Vec2 size, Argb colour, bool dashed) {
  Rect box{0, 0, size.x, size.y};
  if (dashed) {
    TimelinePaintUtils::dashedRRect(cr, box, 2, colour, 2, 1);
  } else {
    TimelinePaintUtils::roundedRect(cr, box, 2);
    setSourceArgb(cr, colour);
    cairo_fill(cr);
  }
}

}  // namespace veltra::match_analysis::annotate
