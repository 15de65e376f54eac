#pragma once
// Where the preview of a screen puts everything, as pure geometry: each leaf container's rectangle, the divider
// lines, and a drag handle centred on every boundary between two sibling containers; and the share a dragged
// boundary gives its first container, taken from the boundary itself and stopped at a quarter either way.

#include <optional>
#include <string>
#include <vector>

#include "veltra/apps_builder/screens/screens_models.h"

namespace veltra::apps_builder {

struct PreviewRect {
  double x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PreviewRect&, const PreviewRect&) = default;
};

struct PreviewLeaf {
  ScreenContainer container;
  PreviewRect rect;
  double padding = 0;
};

struct PreviewHandle {
  ScreenContainer first;
  ScreenContainer second;
  PreviewRect rect;             // 55 by 80, turned a quarter for a horizontal boundary
  bool sideBySide = true;       // the boundary is vertical and drags horizontally
  double pairStart = 0;         // where the first container starts along the drag
  double pairExtent = 0;        // both containers' extent along the drag
  double boundary = 0;          // the first container's extent: where the boundary is
  double total = 0;             // the preview's extent along the drag
};

struct PreviewLayout {
  std::vector<PreviewLeaf> leaves;
  std::vector<PreviewRect> dividers;
  std::vector<PreviewHandle> handles;
};

// A boundary being dragged: the first container's share of the preview while the drag lasts.
struct LiveResize {
  Tsid container;
  ScreenContainerRect rect;
};

inline constexpr double kHandleLong = 80;
inline constexpr double kHandleShort = 55;
inline constexpr double kLowestShare = 0.25;

PreviewLayout layoutPreview(const ScreenLayout& layout, double width, double height, bool editing,
                            const std::optional<LiveResize>& live = std::nullopt);

// The first container's share of the pair after the boundary moved by `moved`, within 0.25 .. 0.75.
double draggedShare(const PreviewHandle& handle, double moved);
// The two rectangles the drag ends with, as shares of the whole preview.
std::pair<ScreenContainerRect, ScreenContainerRect> resizedRects(const PreviewHandle& handle, double share);

// The screens page's top bar at a page width: action buttons show only their icons below 1200, and the visibility
// menu is there only above 800.
struct ScreensTopBarShape {
  bool compact = false;
  bool showsVisibilityMenu = true;
  friend bool operator==(const ScreensTopBarShape&, const ScreensTopBarShape&) = default;
};
ScreensTopBarShape screensTopBarShape(int pageWidth);

// The layout picker's grid: 3 columns of portrait miniatures or 2 of landscape ones, every cell as high as the
// available height allows (50 at 520, 100 at 910), never below 24.
int layoutPickerColumns(bool portrait);
double layoutPickerCellHeight(double availableHeight);

// The padding and gap controls: a slider from 0 to 100 and a number field.
namespace appearance_field {
// The field's text for a value: the integer part of its decimal text.
std::string textOf(double value);
// A slider position as a value: rounded to the nearest whole number, halves away from zero.
double fromSlider(double position);
// A typed text as a value: the number it reads as, held within 0 .. 100; none when it does not read.
std::optional<double> fromText(const std::string& text);
}  // namespace appearance_field

}  // namespace veltra::apps_builder
