#pragma once
// Whether the toolkit, opening the display, will probe the graphics drivers for its visuals. The first toolkit
// program on an X server probes them (loading the GL libraries and a driver, tens of milliseconds with the dynamic
// loader held) and keeps its choice on the root window; every later one reads that choice instead.

#include <string>

// True when the X server named by `display` (empty: $DISPLAY) keeps the toolkit's choice of visuals, so that opening
// it loads nothing. False when it does not, when no X server answers, or on any error: then opening it may load.
// Speaks to the server over a connection of its own, so any thread may ask.
bool displayKeepsToolkitVisuals(const std::string& display = {});
