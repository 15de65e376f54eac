#pragma once
// A football pitch drawn to scale: its measures in metres, the layout that fits it into a box of logical pixels,
// and the Cairo painting of its grass, lines and goals. Pure functions over values, so no display is needed.

#include <array>
#include <cstdint>

typedef struct _cairo cairo_t;

namespace veltra::pitch {

// Length of the pitch along x (goal line to goal line) and its width along y, in metres.
struct FieldDimensions {
  double depth = 120;
  double width = 90;
  friend bool operator==(const FieldDimensions&, const FieldDimensions&) = default;
};

// The standard markings, in metres.
struct FieldAreasConfiguration {
  double penaltyAreaDepth = 16.5;
  double penaltyAreaWidth = 40.32;
  double goalAreaDepth = 5.5;
  double goalAreaWidth = 18.32;
  double centerCircleRadius = 9.15;
  double penaltySpotDistance = 11.0;
  double penaltyArcRadius = 9.15;
  double cornerArcRadius = 1.0;
  double goalWidth = 7.32;
  double goalDepth = 2.44;
  friend bool operator==(const FieldAreasConfiguration&, const FieldAreasConfiguration&) = default;
};

// The one instance every layout uses.
const FieldAreasConfiguration& standardFieldAreas();

// Colours are 32-bit ARGB.
struct FieldLayoutConfiguration {
  FieldDimensions dimensions;
  FieldAreasConfiguration areas = standardFieldAreas();
  std::uint32_t lineColor = 0xFFFFFFFF;
  std::uint32_t grassColor = 0xFF577C07;
  std::uint32_t alternateGrassColor = 0xFF6C8D23;
  double lineWidth = 0.12;
  friend bool operator==(const FieldLayoutConfiguration&, const FieldLayoutConfiguration&) = default;
};

// Keeps only the dimensions of a configuration and the standard areas.
struct FieldPositionManager {
  FieldDimensions dimensions;
  FieldAreasConfiguration areas;
  static FieldPositionManager fromConfiguration(double width, double height, const FieldLayoutConfiguration& c);
};

// The pitch fitted into a box, in logical pixels: the whole area (goals included) and the pitch between the lines.
struct FieldLayout {
  double totalWidth = 0;
  double totalHeight = 0;
  double fieldWidth = 0;
  double fieldHeight = 0;
  double goalDepth = 0;
  // Where the area starts when centred in the box it was fitted into.
  double originX = 0;
  double originY = 0;
  // The top-left corner of the pitch rectangle in the box (left goal line meets the top touchline).
  double pitchLeft() const { return originX + goalDepth; }
  double pitchTop() const { return originY; }
};

// The largest area of the pitch's aspect that fits maxWidth x maxHeight, centred in it.
FieldLayout calculateDimensions(const FieldLayoutConfiguration& configuration, bool showGoals, double maxWidth,
                                double maxHeight);

// The 19 stripe boundaries along x, as fractions of the depth, from 0 to 1.
std::array<double, 19> grassStripeBoundaries(const FieldLayoutConfiguration& configuration);
// Half-angle of the penalty arc in radians; 0 when the arc lies inside the penalty area.
double penaltyArcHalfAngle(const FieldLayoutConfiguration& configuration, double width, double height);

// Paints the pitch rectangle (grass, lines, spots, arcs) at the current origin, w x h pixels.
void paintField(cairo_t* cr, const FieldLayoutConfiguration& configuration, double w, double h);
// Paints both goals on the whole area (totalWidth x totalHeight) at the current origin.
void paintGoals(cairo_t* cr, const FieldLayoutConfiguration& configuration, const FieldLayout& layout);
// The whole drawing into a box of maxWidth x maxHeight at the current origin: goals (when shown), then the pitch.
FieldLayout paintSoccerField(cairo_t* cr, const FieldLayoutConfiguration& configuration, bool showGoals,
                             double maxWidth, double maxHeight);

}  // namespace veltra::pitch
