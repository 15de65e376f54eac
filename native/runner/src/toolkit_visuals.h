#pragma once
// Whether the toolkit, opening the display, will probe the graphics drivers for its visuals. The first toolkit
// program on an X server probes them (loading the GL libraries and a driver, tens of milliseconds with the dynamic
// loader held) and keeps its choice on the root window; every later one reads that choice instead.

#include <string>

struct xcb_connection_t;

// A connection of its own to the X server named by `display` (empty: $DISPLAY), so that any thread may ask. It is
// held until destroyed: an X server that resets when its last client leaves would otherwise refuse, while it resets,
// the toolkit's connection of the same process made just after.
class DisplayLook {
 public:
  explicit DisplayLook(const std::string& display = {});
  ~DisplayLook();
  DisplayLook(const DisplayLook&) = delete;
  DisplayLook& operator=(const DisplayLook&) = delete;

  // True when the server keeps the toolkit's choice of visuals, so that opening it loads nothing. False when it does
  // not, when no X server answers, or on any error: then opening it may load.
  bool keepsToolkitVisuals() const;

 private:
  xcb_connection_t* connection_ = nullptr;
  int screen_ = 0;
};
