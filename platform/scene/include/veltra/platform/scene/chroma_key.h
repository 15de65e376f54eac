#pragma once
// The chroma-key compositor: a video frame, the layer of drawings that the key colour masks (shown only where the
// video shows that colour, so people in front of it cover them) and the layer drawn on top of everything.
// One pure function over pixel buffers, used by the editor's view and the video export alike.

#include <cstddef>
#include <cstdint>

namespace veltra::platform::scene {

struct ChromaKeyConfig {
  std::uint32_t target = 0xff00ff00;  // 0xAARRGGBB; alpha ignored
  double threshold = 0.3;             // chroma distance (0..1) fully keyed
  double smoothness = 0.1;            // width of the soft edge above the threshold
  bool preview = false;               // show the mask instead of the frame: white where the masked layer shows
};

// Video frames are RGBA bytes (straight alpha, `frameStride` bytes a row); layers and the output are Cairo ARGB32
// (premultiplied, native order, `layerStride` bytes a row) of the same width and height. A null layer is empty.
struct ChromaKeyImages {
  int width = 0;
  int height = 0;
  const std::uint8_t* frame = nullptr;
  std::size_t frameStride = 0;
  const std::uint8_t* masked = nullptr;    // drawings under the mask
  const std::uint8_t* unmasked = nullptr;  // drawings over everything
  std::uint8_t* out = nullptr;
  std::size_t layerStride = 0;
};

// How much of the masked layer shows over a video pixel: 1 on the key colour, 0 far from it.
double chromaKeyCoverage(std::uint8_t r, std::uint8_t g, std::uint8_t b, const ChromaKeyConfig& config);

void chromaKeyComposite(const ChromaKeyImages& images, const ChromaKeyConfig& config);

}  // namespace veltra::platform::scene
