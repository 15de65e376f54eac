#pragma once
// Whether animations move or only fade and hold: as the desktop says (its animations turned off asks for less
// motion, the "gtk-enable-animations" setting), or fixed by the caller.

namespace veltra::platform::ui {

enum class MotionPreference { system, full, reduced };

// Read when asked, so a change of the setting counts from the next animation on.
bool reducesMotion(MotionPreference preference);

}  // namespace veltra::platform::ui
