#pragma once

#include <gdkmm/pixbuf.h>

#include <cstdint>
#include <vector>

namespace veltra::match_analysis {

// The picture in `bytes` scaled to cover a `size` x `size` square: the shorter side fills it, the longer one is left
// for the caller to cut evenly at both ends. Null when the bytes are no picture.
Glib::RefPtr<Gdk::Pixbuf> coveringPicture(const std::vector<std::uint8_t>& bytes, int size);

}  // namespace veltra::match_analysis
