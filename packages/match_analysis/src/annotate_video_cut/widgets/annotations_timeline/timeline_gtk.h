#pragma once
// A timeline colour for the toolkit's widgets.

#include <gdkmm/rgba.h>

#include "veltra/platform/scene/paint.h"

namespace veltra::match_analysis::annotate {

inline Gdk::RGBA timelineRgba(platform::scene::Argb c) {
  Gdk::RGBA rgba;
  rgba.set_rgba(((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0, ((c >> 24) & 0xff) / 255.0);
  return rgba;
}

}  // namespace veltra::match_analysis::annotate
