#include "toolkit_visuals.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// The root window property in which the toolkit keeps the visuals it chose (two visual ids).
constexpr const char* kVisualsProperty = "GDK_VISUALS";

}  // namespace

bool displayKeepsToolkitVisuals(const std::string& display) {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
  if (!connection) return false;
  bool kept = false;
  if (!xcb_connection_has_error(connection)) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    // only_if_exists: an atom nobody made means nobody kept anything.
    auto atomCookie = xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(kVisualsProperty)), kVisualsProperty);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection, atomCookie, nullptr);
    if (screens.rem && atom && atom->atom != XCB_ATOM_NONE) {
      auto propertyCookie =
          xcb_get_property(connection, 0, screens.data->root, atom->atom, XCB_ATOM_INTEGER, 0, 2);
      xcb_get_property_reply_t* property = xcb_get_property_reply(connection, propertyCookie, nullptr);
      kept = property && property->format == 32 && xcb_get_property_value_length(property) == 8;
      std::free(property);
    }
    std::free(atom);
  }
  xcb_disconnect(connection);
  return kept;
}
