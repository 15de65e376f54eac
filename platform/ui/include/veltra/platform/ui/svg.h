#pragma once
// SVG pictures drawn with Cairo, optionally tinted: with a tint every drawn pixel takes the tint's colour and
// keeps the picture's coverage (a source-in blend).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

typedef struct _cairo cairo_t;
typedef struct _RsvgHandle RsvgHandle;

namespace veltra::platform::ui {

// Straight (not premultiplied) ARGB, 0xAARRGGBB.
using Argb = std::uint32_t;

class SvgPicture {
 public:
  // Throws std::runtime_error with the parser's message when the file or text is not a readable SVG.
  static SvgPicture fromFile(const std::string& path);
  static SvgPicture fromData(const std::string& svg);

  // The intrinsic size in pixels (its view box when it gives no size).
  double width() const { return width_; }
  double height() const { return height_; }

  // Fits the picture into the rectangle keeping its aspect ratio, centred.
  void draw(cairo_t* cr, double x, double y, double w, double h, std::optional<Argb> tint = std::nullopt) const;

 private:
  explicit SvgPicture(RsvgHandle* handle);
  std::shared_ptr<RsvgHandle> handle_;
  double width_ = 0;
  double height_ = 0;
};

}  // namespace veltra::platform::ui
