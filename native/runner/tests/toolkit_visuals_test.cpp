#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit_visuals.h"

namespace {

// The test's own connection to the server the tests run on, for writing the root window's property.
struct Server {
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
  xcb_atom_t visuals = XCB_ATOM_NONE;

  Server() {
    int screenNumber = 0;
    connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) return;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
    root = screens.data->root;
    const char* name = "GDK_VISUALS";
    auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    visuals = reply->atom;
    std::free(reply);
  }
  ~Server() { xcb_disconnect(connection); }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  void remove() {
    xcb_delete_property(connection, root, visuals);
    sync();
  }
  void write(xcb_atom_t type, std::uint8_t format, const std::vector<std::uint32_t>& values) {
    std::vector<std::uint8_t> bytes;
    for (auto v : values) {
      if (format == 32) bytes.insert(bytes.end(), reinterpret_cast<const std::uint8_t*>(&v),
                                     reinterpret_cast<const std::uint8_t*>(&v) + 4);
      else bytes.push_back(static_cast<std::uint8_t>(v));
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, visuals, type, format,
                        static_cast<std::uint32_t>(values.size()), bytes.data());
    sync();
  }
  // A round trip: what was sent has been handled when it returns.
  void sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }
  bool hasGlx() {
    auto* reply = xcb_query_extension_reply(connection, xcb_query_extension(connection, 3, "GLX"), nullptr);
    bool present = reply && reply->present;
    std::free(reply);
    return present;
  }
};

}  // namespace

TEST(RunnerToolkitVisualsTest, OnlyTheToolkitsOwnRecordOfItsChoiceCountsAsKept) {
  Server server;
  ASSERT_FALSE(xcb_connection_has_error(server.connection));
  struct Case {
    const char* what;
    bool written;
    xcb_atom_t type;
    std::uint8_t format;
    std::vector<std::uint32_t> values;
    bool kept;
  };
  const std::vector<Case> cases{
      {"no record", false, XCB_ATOM_NONE, 0, {}, false},
      {"two visual ids", true, XCB_ATOM_INTEGER, 32, {33, 34}, true},
      {"one visual id", true, XCB_ATOM_INTEGER, 32, {33}, false},
      {"two bytes", true, XCB_ATOM_INTEGER, 8, {33, 34}, false},
      {"two ids of another type", true, XCB_ATOM_CARDINAL, 32, {33, 34}, false},
  };
  for (const auto& c : cases) {
    server.remove();
    if (c.written) server.write(c.type, c.format, c.values);
    EXPECT_EQ(DisplayLook().keepsToolkitVisuals(), c.kept) << c.what;
  }
  server.remove();
  EXPECT_FALSE(DisplayLook(":65000").keepsToolkitVisuals()) << "no server answers";
}

TEST(RunnerToolkitVisualsTest, AToolkitThatProbedTheDriversLeavesARecordThatIsRead) {
  Server server;
  ASSERT_FALSE(xcb_connection_has_error(server.connection));
  if (!server.hasGlx()) GTEST_SKIP() << "the server has no GL: the toolkit probes nothing";
  gdk_set_allowed_backends("x11");
  gtk_init(nullptr, nullptr);
  server.remove();
  ASSERT_FALSE(DisplayLook().keepsToolkitVisuals());
  // A display the toolkit opens afresh finds no record, probes the drivers and keeps its choice on the server.
  GdkDisplay* display = gdk_display_open(std::getenv("DISPLAY"));
  ASSERT_NE(display, nullptr);
  gdk_display_sync(display);
  EXPECT_TRUE(DisplayLook().keepsToolkitVisuals());
  gdk_display_close(display);
}
