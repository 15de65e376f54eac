#pragma once
// Paths of straight lines and cubic curves (quadratic curves and arcs are turned into cubics), measured and
// tested without a display: point containment by the fill rule, bounds, length, dashing into a new path and the
// winding of sub-paths (same-winding sub-paths filled by the non-zero rule draw their union).

#include <cstddef>
#include <span>
#include <vector>

#include "veltra/platform/scene/geometry.h"

typedef struct _cairo cairo_t;

namespace veltra::platform::scene {

enum class FillRule { nonZero, evenOdd };

class Path {
 public:
  enum class Op { move, line, cubic, close };
  struct Element {
    Op op;
    Vec2 p[3];  // line/move: p[0]; cubic: control 1, control 2, end
  };

  void moveTo(Vec2 p);
  void lineTo(Vec2 p);
  void cubicTo(Vec2 c1, Vec2 c2, Vec2 p);
  void quadTo(Vec2 c, Vec2 p);
  void close();
  // A circular arc from angle a0 to a1 (radians, growing clockwise on screen), joined to the current point by a line.
  // Negative draws it the other way round (a1 below a0).
  void arc(Vec2 center, double radius, double a0, double a1, bool negative = false);
  // An elliptic arc as SVG writes it: from the current point to `end`.
  void svgArcTo(Vec2 radii, double xAxisRotation, bool largeArc, bool sweep, Vec2 end);
  void addRect(Rect r);
  void addRoundedRect(Rect r, double radius);
  void addEllipse(Rect r);
  void addPolygon(std::span<const Vec2> points, bool closed = true);
  void addPath(const Path& other, Vec2 offset = {});

  bool isEmpty() const { return elements_.empty(); }
  const std::vector<Element>& elements() const { return elements_; }
  std::size_t subPathCount() const;
  Vec2 currentPoint() const { return current_; }

  Path translated(Vec2 offset) const;
  // Draws nothing; sets the context's current path to this one (appended to what it holds).
  void appendTo(cairo_t* cr) const;

  bool contains(Vec2 point, FillRule rule = FillRule::nonZero) const;
  // The smallest rectangle holding every point of the path (curves included); empty paths give a zero rectangle.
  Rect bounds() const;

  // Each sub-path as a polyline of points within `tolerance` of the curve; closed sub-paths end at their start.
  struct Polyline {
    std::vector<Vec2> points;
    bool closed = false;
  };
  std::vector<Polyline> flatten(double tolerance = 0.1) const;
  double length() const;

  // A new path of the dashes: intervals alternate drawn and left out, starting with a drawn one, again from the
  // start of every sub-path. An unusable pattern (empty, negative, all zero) answers the path itself; more than
  // `maxDashes` dashes stretch the pattern so that no more are made.
  Path dashed(std::span<const double> intervals, std::size_t maxDashes = 10000) const;

  // Signed area of each closed or open sub-path (positive when it turns clockwise on screen).
  std::vector<double> signedAreas() const;
  // The path with every sub-path turned to run clockwise (or anticlockwise), so that a non-zero fill draws the
  // union of its sub-paths instead of cutting holes where they overlap.
  Path withWinding(bool clockwise) const;

 private:
  std::vector<Element> elements_;
  Vec2 current_;
  Vec2 subStart_;
  bool hasCurrent_ = false;
};

// Sets a dash pattern that the context can use: a pattern that would put the context in an error state (negative
// or all-zero lengths) leaves lines solid, and one that would make more than `maxDashes` dashes along `pathLength`
// is stretched. Dashes start again at every sub-path.
void setDash(cairo_t* cr, std::span<const double> intervals, double pathLength, std::size_t maxDashes = 10000);

}  // namespace veltra::platform::scene
