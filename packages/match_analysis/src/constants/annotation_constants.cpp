#include "veltra/match_analysis/annotation_constants.h"

#include "veltra/core/shared/theme/app_theme.h"

namespace veltra::match_analysis {

const Vector2& annotationSizeOriginalResoltion() {
  static const Vector2 v{1920, 1080};
  return v;
}
const Vector2& defaultCameraResolution() {
  static const Vector2 v{1920, 1080};
  return v;
}
const Vector2& baseIDSize() {
  static const Vector2 v{50, 100};
  return v;
}
const Vector2& baseIDPadding() {
  static const Vector2 v{12, 8};
  return v;
}
const Vector2& baseIDContainerTriangleSize() {
  static const Vector2 v{10, 5};
  return v;
}
const CanvasTextStyle& baseIDTextStyle() {
  static const CanvasTextStyle style = [] {
    const std::string& family = core::altTheme().textTheme.bodyMedium.fontFamily;
    return CanvasTextStyle{family.empty() ? std::string(core::kFontFamily) : family, 16, 400, core::Color(0xFFFFFFFF)};
  }();
  return style;
}
const Vector2& baseTriangleSize() {
  static const Vector2 v{150, 150};
  return v;
}
const Vector2& baseRingSize() {
  static const Vector2 v{114, 34};
  return v;
}
double ringAspectRatio() {
  static const double ratio = baseRingSize().x / baseRingSize().y;
  return ratio;
}
const Vector2& baseRingMainOvalAndSegementsGap() {
  static const Vector2 v{6, 6};
  return v;
}
const Vector2& baseLightBeamSize() {
  static const Vector2 v{114, 255};
  return v;
}
core::Color baseConnectorRingBorderColor() { return core::Color(0xFFFFFFFF); }
core::Color baseConnectorRingFillColor() { return core::Color(0xFF660000); }
core::Color baseConnectorLinesColor() {
  static const core::Color c = core::withOpacityExt(core::Color(0xFFFF0000), 0.7);
  return c;
}
const std::vector<core::Color>& initialColorPickerRecentColors() {
  static const std::vector<core::Color> colors{core::Color(0xFF000000), core::Color(0xFF44546A), core::Color(0xFF4472C4),
                                               core::Color(0xFFED7D31), core::Color(0xFFA5A5A5), core::Color(0xFFFFC000),
                                               core::Color(0xFF70AD47)};
  return colors;
}

}  // namespace veltra::match_analysis
