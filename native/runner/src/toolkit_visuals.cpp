#include "toolkit_visuals.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// The root window property in which the toolkit keeps the visuals it chose (two visual ids).
constexpr const char* kVisualsProperty = "GDK_VISUALS";

}  // namespace

DisplayLook::DisplayLook(const std::string& display)
    : connection_(xcb_connect(display.empty() ? nullptr : display.c_str(), &screen_)) {}

DisplayLook::~DisplayLook() {
  if (connection_) xcb_disconnect(connection_);
}

bool DisplayLook::keepsToolkitVisuals() const {
  if (!connection_ || xcb_connection_has_error(connection_)) return false;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; i < screen_ && screens.rem; ++i) xcb_screen_next(&screens);
  if (!screens.rem) return false;
  // only_if_exists: an atom nobody made means nobody kept anything.
  auto atomCookie = xcb_intern_atom(connection_, 1, static_cast<uint16_t>(std::strlen(kVisualsProperty)), kVisualsProperty);
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection_, atomCookie, nullptr);
  bool kept = false;
  if (atom && atom->atom != XCB_ATOM_NONE) {
    auto propertyCookie = xcb_get_property(connection_, 0, screens.data->root, atom->atom, XCB_ATOM_INTEGER, 0, 2);
    xcb_get_property_reply_t* property = xcb_get_property_reply(connection_, propertyCookie, nullptr);
    kept = property && property->format == 32 && xcb_get_property_value_length(property) == 8;
    std::free(property);
  }
  std::free(atom);
  return kept;
}
