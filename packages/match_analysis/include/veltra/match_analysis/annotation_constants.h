#pragma once
// Values the drawing layer's annotations share: the resolution annotations are stored at, base sizes of the
// shapes, the ID label's look, the connector's colours and the colour picker's first recent colours. Each is made
// once, at first use.

#include <string>
#include <vector>

#include "veltra/core/shared/models/color.h"

namespace veltra::match_analysis {

struct Vector2 {
  double x = 0;
  double y = 0;
  friend bool operator==(const Vector2&, const Vector2&) = default;
};

// A text's font and colour as the canvas paints it.
struct CanvasTextStyle {
  std::string fontFamily;
  double fontSize = 14;
  int fontWeight = 400;
  core::Color color{0xFF000000};
  friend bool operator==(const CanvasTextStyle&, const CanvasTextStyle&) = default;
};

const Vector2& annotationSizeOriginalResoltion();
const Vector2& defaultCameraResolution();
const Vector2& baseIDSize();
const Vector2& baseIDPadding();
const Vector2& baseIDContainerTriangleSize();
// White, 16, in the alternative theme's medium body font (Montserrat when it names none).
const CanvasTextStyle& baseIDTextStyle();
const Vector2& baseTriangleSize();
const Vector2& baseRingSize();
double ringAspectRatio();
const Vector2& baseRingMainOvalAndSegementsGap();
const Vector2& baseLightBeamSize();
core::Color baseConnectorRingBorderColor();
core::Color baseConnectorRingFillColor();
core::Color baseConnectorLinesColor();
const std::vector<core::Color>& initialColorPickerRecentColors();

}  // namespace veltra::match_analysis
