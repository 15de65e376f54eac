// The widget probe as a test that drives a program from outside asks it: over its socket, every mapped window with
// its widgets' kinds, names, texts, state and places on the screen; nothing of what is not on the screen.

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <string>

#include <nlohmann/json.hpp>

#include "veltra/platform/ui/testing.h"
#include "veltra/platform/ui/widget_probe.h"

namespace veltra::platform::ui {
namespace {

std::string askProbe(const std::string& path) {
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return {};
  }
  const char request[] = "windows\n";
  if (write(s, request, sizeof request - 1) < 0) return {};
  std::string body;
  char buffer[4096];
  for (ssize_t n; (n = read(s, buffer, sizeof buffer)) > 0;) body.append(buffer, static_cast<std::size_t>(n));
  close(s);
  return body;
}

const nlohmann::json* widgetNamed(const nlohmann::json& window, const std::string& name) {
  for (const auto& w : window["widgets"]) {
    if (w.value("name", "") == name) return &w;
  }
  return nullptr;
}

TEST(WidgetProbe, AnswersWhatTheWindowsShowOverItsSocket) {
  testing::initToolkit();
  std::string path = (std::filesystem::temp_directory_path() / ("probe-" + std::to_string(getpid()) + ".sock")).string();
  EXPECT_FALSE(startWidgetProbeFromEnvironment()) << "nothing listens without the variable";
  g_setenv("VELTRA_UI_PROBE_SOCKET", path.c_str(), TRUE);
  ASSERT_TRUE(startWidgetProbeFromEnvironment());

  Gtk::Window window;
  window.set_title("Probed");
  window.set_default_size(400, 200);
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  Gtk::Label label("Hello");
  Gtk::Entry entry;
  entry.set_name("probe_entry");
  entry.set_text("typed");
  entry.set_placeholder_text("Name");
  Gtk::ToggleButton toggle("On");
  toggle.set_name("probe_toggle");
  toggle.set_active(true);
  Gtk::Button off("Off");
  off.set_name("probe_off");
  off.set_sensitive(false);
  Gtk::Label hidden("Not shown");
  hidden.set_name("probe_hidden");
  box.pack_start(label);
  box.pack_start(entry);
  box.pack_start(toggle);
  box.pack_start(off);
  box.pack_start(hidden);
  window.add(box);
  window.show_all();
  hidden.hide();
  ASSERT_TRUE(testing::iterateFrames(window));

  auto answer = std::async(std::launch::async, [&] { return askProbe(path); });
  ASSERT_TRUE(testing::iterateUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  auto all = nlohmann::json::parse(answer.get());
  const nlohmann::json* probed = nullptr;
  for (const auto& w : all["windows"]) {
    if (w.value("title", "") == "Probed") probed = &w;
  }
  ASSERT_NE(probed, nullptr) << all.dump();
  const auto* e = widgetNamed(*probed, "probe_entry");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->value("text", ""), "typed");
  EXPECT_EQ(e->value("placeholder", ""), "Name");
  int ox = 0, oy = 0, ex = 0, ey = 0;
  gdk_window_get_origin(window.get_window()->gobj(), &ox, &oy);
  entry.translate_coordinates(window, 0, 0, ex, ey);
  EXPECT_EQ((*e)["x"].get<int>(), ox + ex) << "places are the screen's";
  EXPECT_EQ((*e)["y"].get<int>(), oy + ey);
  EXPECT_EQ((*e)["w"].get<int>(), entry.get_allocated_width());
  int minimum = 0, natural = 0;
  entry.get_preferred_height(minimum, natural);
  EXPECT_EQ((*e)["minH"].get<int>(), minimum) << "the least height it needs, to find what makes a window grow";
  ASSERT_NE(widgetNamed(*probed, "probe_toggle"), nullptr);
  EXPECT_TRUE((*widgetNamed(*probed, "probe_toggle"))["active"].get<bool>());
  ASSERT_NE(widgetNamed(*probed, "probe_off"), nullptr);
  EXPECT_FALSE(widgetNamed(*probed, "probe_off")->value("sensitive", true));
  EXPECT_EQ(widgetNamed(*probed, "probe_hidden"), nullptr) << "a hidden widget is not on the screen";
  bool hello = false;
  for (const auto& w : (*probed)["widgets"]) hello = hello || w.value("text", "") == "Hello";
  EXPECT_TRUE(hello);
  g_unsetenv("VELTRA_UI_PROBE_SOCKET");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace veltra::platform::ui
