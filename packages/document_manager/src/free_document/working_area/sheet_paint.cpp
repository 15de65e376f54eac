#include "veltra/document_manager/free_document/working_area/sheet_paint.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace veltra::document_manager::working_area {

namespace {

constexpr int kShadowRings = 5;
// Inside this inset the sheet covers every outline.
constexpr double kShadowHole = 9;

void shadowRoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

bool shadowHasHole(const Rect& sheet) { return sheet.width() > 2 * kShadowHole && sheet.height() > 2 * kShadowHole; }

void shadowRings(cairo_t* cr, const Rect& sheet) {
  cairo_save(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.016);
  for (int i = 1; i <= kShadowRings; ++i) {
    shadowRoundedRect(cr, sheet.left - i, sheet.top - i + 2, sheet.width() + 2 * i, sheet.height() + 2 * i, 8 + i);
    if (shadowHasHole(sheet))
      cairo_rectangle(cr, sheet.left + kShadowHole, sheet.top + kShadowHole, sheet.width() - 2 * kShadowHole,
                      sheet.height() - 2 * kShadowHole);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

// The clip holds no pixel: a clip of rectangles none of which is left.
bool clipIsEmpty(cairo_t* cr) {
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  const bool empty = list->status == CAIRO_STATUS_SUCCESS &&
                     std::none_of(list->rectangles, list->rectangles + list->num_rectangles,
                                  [](const cairo_rectangle_t& r) { return r.width > 0 && r.height > 0; });
  cairo_rectangle_list_destroy(list);
  return empty;
}

}  // namespace

void paintSheetShadowWhole(cairo_t* cr, const Rect& sheet) { shadowRings(cr, sheet); }

void paintSheetShadow(cairo_t* cr, const Rect& sheet) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const bool moveOnly = m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0;
  if (!moveOnly || !shadowHasHole(sheet)) {
    shadowRings(cr, sheet);
    return;
  }
  // Device pixels: the box every outline lies in, and the whole pixels inside the hole, which no outline reaches
  // (covered twice under the even-odd rule). The four strips between them are clipped on pixel edges, so each pixel
  // is filled once, as the one pass fills it.
  const double outerLeft = std::floor(sheet.left - kShadowRings + m.x0) - 1;
  const double outerTop = std::floor(sheet.top - kShadowRings + 2 + m.y0) - 1;
  const double outerRight = std::ceil(sheet.right + kShadowRings + m.x0) + 1;
  const double outerBottom = std::ceil(sheet.bottom + kShadowRings + 2 + m.y0) + 1;
  const double holeLeft = std::ceil(sheet.left + kShadowHole + m.x0);
  const double holeTop = std::ceil(sheet.top + kShadowHole + m.y0);
  const double holeRight = std::floor(sheet.right - kShadowHole + m.x0);
  const double holeBottom = std::floor(sheet.bottom - kShadowHole + m.y0);
  if (holeRight <= holeLeft || holeBottom <= holeTop) {
    shadowRings(cr, sheet);
    return;
  }
  const struct {
    double x0, y0, x1, y1;
  } strips[] = {
      {outerLeft, outerTop, outerRight, holeTop},
      {outerLeft, holeBottom, outerRight, outerBottom},
      {outerLeft, holeTop, holeLeft, holeBottom},
      {holeRight, holeTop, outerRight, holeBottom},
  };
  for (const auto& s : strips) {
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, s.x0 - m.x0, s.y0 - m.y0, s.x1 - s.x0, s.y1 - s.y0);
    cairo_clip(cr);
    // A strip the frame does not reach (a guideline's strip crosses two of them) paints nothing: its outlines are
    // not even made.
    if (!clipIsEmpty(cr)) shadowRings(cr, sheet);
    cairo_restore(cr);
  }
}

namespace {

Rect boxAround(const Rect& a, const Rect& b) {
  const double left = std::min(a.left, b.left), top = std::min(a.top, b.top);
  return Rect::fromLTWH(left, top, std::max(a.right, b.right) - left, std::max(a.bottom, b.bottom) - top);
}

// The rectangles gathered into groups whose boxes' reach (2 pixels around, as far as a line's piece goes) meets. No
// two groups' reaches meet, so no line's pieces in two groups overlap.
std::vector<std::vector<Rect>> groupsOf(const std::vector<Rect>& areas) {
  auto meet = [](const Rect& a, const Rect& b) {
    return a.left - 2 <= b.right + 2 && b.left - 2 <= a.right + 2 && a.top - 2 <= b.bottom + 2 &&
           b.top - 2 <= a.bottom + 2;
  };
  struct Group {
    Rect box;
    std::vector<Rect> members;
  };
  std::vector<Group> groups;
  for (const Rect& area : areas) {
    Group group{area, {area}};
    for (std::size_t i = 0; i < groups.size();) {
      if (meet(group.box, groups[i].box)) {
        group.box = boxAround(group.box, groups[i].box);
        group.members.insert(group.members.end(), groups[i].members.begin(), groups[i].members.end());
        groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(i));
        i = 0;
      } else {
        ++i;
      }
    }
    groups.push_back(std::move(group));
  }
  std::vector<std::vector<Rect>> out;
  for (auto& g : groups) out.push_back(std::move(g.members));
  return out;
}

}  // namespace

void paintGridPaper(cairo_t* cr, double w, double h, double step, double offsetX, const std::vector<Rect>& areas,
                    bool strokeEachLine) {
  if (step <= 0) return;
  const double interval = 4 * step;
  static constexpr double kWidths[] = {0.25, 0.5, 1.0};
  // The strength of the line at `p`, as an index into kWidths.
  auto strength = [&](double p) {
    const double major = std::fmod(p, interval);
    if (major < 0.001 || major > interval - 0.001) return 2;
    const double minor = std::fmod(p, step);
    return (minor < 0.001 || minor > step - 0.001) ? 1 : 0;
  };
  // A line's pieces, one per rectangle it crosses: (line index, from, to) along the line.
  struct Piece {
    double k, from, to;
  };
  std::vector<Piece> pieces[3];
  // Lines filled one by one go over every rectangle at once. Shared fills go over each group of rectangles that
  // meet: what is rasterized stays near the frame's rectangles, not the box around all of them.
  const std::vector<std::vector<Rect>> passes =
      strokeEachLine ? std::vector<std::vector<Rect>>{areas} : groupsOf(areas);
  for (const auto& pass : passes)
    for (const bool vertical : {true, false}) {
      // Each line's strength is worked out once, its pieces sorted into their strength's fill.
      for (auto& list : pieces) list.clear();
      for (const Rect& area : pass) {
        const double top = std::max(0.0, area.top - 2), bottom = std::min(h, area.bottom + 2);
        const double left = std::max(0.0, area.left - 2), right = std::min(w, area.right + 2);
        if (top >= bottom || left >= right) continue;
        const double from = vertical ? area.left : area.top, to = vertical ? area.right : area.bottom;
        const double end = vertical ? w : h;
        // The lines lie on whole steps from the page's origin; the first one just before the area.
        for (double k = std::max(0.0, std::floor((from - 1) / step)); k * step <= end && k * step <= to + 1; ++k) {
          const double p = k * step;
          if (p < from - 1) continue;
          pieces[strength(vertical ? p + offsetX : p)].push_back(vertical ? Piece{k, top, bottom}
                                                                          : Piece{k, left, right});
        }
      }
      for (int s = 0; s < 3; ++s) {
        auto& list = pieces[s];
        if (list.empty()) continue;
        const double width = kWidths[s];
        // Pieces of one line in neighbouring rectangles overlap: they go into one fill, which covers them once. A
        // line is filled as the box its butt-capped stroke covers, which the rasterizer takes without the stroker.
        std::stable_sort(list.begin(), list.end(), [](const Piece& a, const Piece& b) { return a.k < b.k; });
        for (std::size_t i = 0; i < list.size(); ++i) {
          const Piece& piece = list[i];
          const double p = piece.k * step;
          if (vertical) cairo_rectangle(cr, p - width / 2, piece.from, width, piece.to - piece.from);
          else cairo_rectangle(cr, piece.from, p - width / 2, piece.to - piece.from, width);
          const bool lineEnds = i + 1 == list.size() || list[i + 1].k != piece.k;
          if (strokeEachLine && lineEnds) cairo_fill(cr);
        }
        if (!strokeEachLine) cairo_fill(cr);
      }
    }
}

}  // namespace veltra::document_manager::working_area
