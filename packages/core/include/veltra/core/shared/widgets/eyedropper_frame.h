#pragma once
// The pixel arithmetic of the eyedropper: positions in an area mapped onto the pixels of a frame that is stretched
// over it, the block of pixels sampled around a pixel and its average colour, where the sampled block is
// outlined and where the loupe sits. The painters draw with Cairo from these values.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/models/color.h"

typedef struct _cairo cairo_t;

namespace veltra::core {

struct EyedropperPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const EyedropperPoint&, const EyedropperPoint&) = default;
};

struct EyedropperSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const EyedropperSize&, const EyedropperSize&) = default;
};

// Logical coordinates of the area; right and bottom are the far edges.
struct EyedropperRect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  double width() const { return right - left; }
  double height() const { return bottom - top; }
  friend bool operator==(const EyedropperRect&, const EyedropperRect&) = default;
};

struct EyedropperPixel {
  int x = 0;
  int y = 0;
  std::string toString() const;
  friend bool operator==(const EyedropperPixel&, const EyedropperPixel&) = default;
};

// Frame coordinates; right and bottom are exclusive.
struct EyedropperSampleArea {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int pixelCount() const { return (right - left) * (bottom - top); }
  std::string toString() const;
  friend bool operator==(const EyedropperSampleArea&, const EyedropperSampleArea&) = default;
};

inline constexpr int kEyedropperSampleRadius = 2;
inline constexpr double kEyedropperMinPreviewSize = 12;

class EyedropperFrame {
 public:
  // Throws std::invalid_argument unless width and height are at least 1 and rgba holds width × height × 4 bytes.
  EyedropperFrame(int width, int height, std::vector<std::uint8_t> rgba);

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<std::uint8_t>& rgba() const { return rgba_; }

  // The frame pixel under a logical position of an area of the given size (the frame stretched over it).
  std::optional<EyedropperPixel> pixelAt(EyedropperPoint position, EyedropperSize area) const;
  // One pixel's colour, or nothing outside the frame.
  std::optional<Color> colorAt(int x, int y) const;
  // The block around a pixel, clipped to the frame (the centre clamped into it first).
  EyedropperSampleArea sampleAreaAround(int x, int y, int radius) const;
  // Each channel (alpha included) averaged over the clipped block and rounded, halves away from zero.
  Color averageAround(int x, int y, int radius = kEyedropperSampleRadius) const;
  EyedropperRect logicalRectOf(const EyedropperSampleArea& area, EyedropperSize size) const;

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> rgba_;
};

using EyedropperFramePtr = std::shared_ptr<const EyedropperFrame>;

struct EyedropperPreviewGeometry {
  EyedropperRect rect;
  bool dashed = false;

  // The sampled block in logical coordinates, solid; a dashed square of at least `minPreviewSize` around the
  // block's centre when the block is smaller than that on screen.
  static EyedropperPreviewGeometry forSample(const EyedropperFrame& frame, EyedropperPixel pixel, EyedropperSize area,
                                             int sampleRadius = kEyedropperSampleRadius,
                                             double minPreviewSize = kEyedropperMinPreviewSize);
  friend bool operator==(const EyedropperPreviewGeometry&, const EyedropperPreviewGeometry&) = default;
};

// The loupe: 110 square of magnified pixels over a 28 high footer, inside a padding of 8.
inline constexpr double kLoupeGridSize = 110;
inline constexpr double kLoupeFooterHeight = 28;
inline constexpr double kLoupePadding = 8;
inline constexpr double kLoupeWidth = kLoupeGridSize + 2 * kLoupePadding;
inline constexpr double kLoupeHeight = kLoupeGridSize + kLoupeFooterHeight + 2 * kLoupePadding;
inline constexpr double kLoupeOffset = 20;
inline constexpr int kLoupeCells = 11;

// The loupe's top-left corner: below right of the pointer, flipped to the other side of it where it would leave
// the area (and not kept inside after flipping).
EyedropperPoint loupePosition(EyedropperPoint pointer, EyedropperSize area);

// "#" and red, green and blue as six upper-case hexadecimal digits; alpha is not shown.
std::string eyedropperHex(Color color);

// 11 × 11 frame pixels centred on the pixel, each a square of size ÷ 11, a grid between them and the sampled
// block outlined in black and white.
void paintLoupePixels(cairo_t* cr, double size, const EyedropperFrame& frame, EyedropperPixel pixel, int sampleRadius,
                      Color fallback, Color grid);

// The outline of the sampled block under the hover position, black under white.
void paintSamplePreview(cairo_t* cr, EyedropperSize size, std::optional<EyedropperPoint> hover,
                        const EyedropperFrame& frame, int sampleRadius, double minPreviewSize, double cornerRadius);

// The outline the free-document working area draws around each element of a multi-element selection: a faint
// white rectangle under dashes in `color`.
struct DashedRectPainter {
  Color color;
  bool thin = false;
  double dashLength = 6;
  double gap = 4;

  double strokeWidth() const { return thin ? 1.3 : 2.2; }
  void paint(cairo_t* cr, double width, double height) const;
  bool shouldRepaint(const DashedRectPainter& old) const { return old.color != color || old.thin != thin; }
};

// Sets the source colour of a straight ARGB colour.
void setSourceColor(cairo_t* cr, Color color);
// Adds a rounded rectangle as a closed path starting at the top edge after the top-left corner.
void roundedRectPath(cairo_t* cr, double x, double y, double width, double height, double radius);

}  // namespace veltra::core
