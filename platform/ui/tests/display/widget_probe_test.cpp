// The widget probe as a test that drives a program from outside asks it: over its socket, every mapped window with
// its widgets' kinds, names, texts, state and places on the screen; nothing of what is not on the screen.

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/fixed.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/revealer.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/treestore.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include <nlohmann/json.hpp>

#include "veltra/platform/ui/testing.h"
#include "veltra/platform/ui/widget_probe.h"

namespace veltra::platform::ui {
namespace {

std::string askProbe(const std::string& path, const std::string& request = "windows\n") {
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return {};
  }
  if (write(s, request.data(), request.size()) < 0) return {};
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
  // Named for the probe alone, as a list's alike rows are.
  Gtk::Label row("Row");
  row.set_name("probe_toolkit_name");
  g_object_set_data_full(G_OBJECT(row.gobj()), kProbeNameKey, g_strdup("probe_row:7"), g_free);
  box.pack_start(label);
  box.pack_start(entry);
  box.pack_start(toggle);
  box.pack_start(off);
  box.pack_start(hidden);
  box.pack_start(row);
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
  ASSERT_NE(widgetNamed(*probed, "probe_row:7"), nullptr) << "the probe's name goes before the toolkit's";
  EXPECT_EQ(widgetNamed(*probed, "probe_row:7")->value("text", ""), "Row");
  EXPECT_EQ(widgetNamed(*probed, "probe_toolkit_name"), nullptr);
  bool hello = false;
  for (const auto& w : (*probed)["widgets"]) hello = hello || w.value("text", "") == "Hello";
  EXPECT_TRUE(hello);
  g_unsetenv("VELTRA_UI_PROBE_SOCKET");
  std::filesystem::remove(path);
}

// A widget put on a shown page is mapped at once and laid out only in the next frame: until then the probe gives it
// no size, so a test that waits for it to be shown takes its place from where it is drawn, not from the toolkit's
// one-pixel stand-in (which lies wherever its page puts the origin).
TEST(WidgetProbe, AWidgetPutOnAShownPageHasNoSizeUntilLaidOut) {
  testing::initToolkit();
  Gtk::Window window;
  window.set_title("Probed page");
  window.set_default_size(500, 300);
  Gtk::Fixed page;
  window.add(page);
  window.show_all();
  ASSERT_TRUE(testing::iterateFrames(window));
  auto probed = [&]() -> nlohmann::json {
    const auto all = describeWindows();
    for (const auto& w : all["windows"]) {
      if (w.value("title", "") != "Probed page") continue;
      if (const auto* found = widgetNamed(w, "probe_put")) return *found;
    }
    return nullptr;
  };

  Gtk::Button put("Put");
  put.set_name("probe_put");
  put.set_size_request(120, 40);
  page.put(put, 200, 150);
  put.show();
  ASSERT_TRUE(put.get_mapped());
  const auto early = probed();
  ASSERT_TRUE(early.is_object()) << "a mapped widget is there, laid out or not";
  EXPECT_EQ(early["w"].get<int>(), 0) << early.dump();
  EXPECT_EQ(early["h"].get<int>(), 0);

  ASSERT_TRUE(testing::iterateFrames(window));
  const auto late = probed();
  ASSERT_TRUE(late.is_object());
  EXPECT_EQ(late["w"].get<int>(), 120) << late.dump();
  EXPECT_EQ(late["h"].get<int>(), 40);
  int ox = 0, oy = 0;
  gdk_window_get_origin(window.get_window()->gobj(), &ox, &oy);
  int px = 0, py = 0;
  page.translate_coordinates(window, 0, 0, px, py);
  EXPECT_EQ(late["x"].get<int>(), ox + px + 200);
  EXPECT_EQ(late["y"].get<int>(), oy + py + 150);

  // Taken off its page and put on another, it waits for its layout again.
  Gtk::Fixed other;
  page.put(other, 0, 0);
  other.show();
  ASSERT_TRUE(testing::iterateFrames(window));
  page.remove(put);
  other.put(put, 20, 20);
  const auto moved = probed();
  ASSERT_TRUE(moved.is_object());
  EXPECT_EQ(moved["w"].get<int>(), 0) << moved.dump();
  ASSERT_TRUE(testing::iterateFrames(window));
  EXPECT_EQ(probed()["w"].get<int>(), 120);
}

// A tree table as a permissions page shows it: the probe reads each shown row's texts and boxes, and places each
// cell where a click reaches it; rows under a folded parent are not on the screen.
TEST(WidgetProbe, ReadsTheRowsOfATreeView) {
  testing::initToolkit();
  Gtk::Window window;
  window.set_title("Probed table");
  window.set_default_size(400, 300);
  struct Columns : Gtk::TreeModelColumnRecord {
    Gtk::TreeModelColumn<Glib::ustring> name;
    Gtk::TreeModelColumn<bool> view, changeable;
    Columns() { add(name), add(view), add(changeable); }
  } columns;
  auto store = Gtk::TreeStore::create(columns);
  auto role = *store->append();
  role[columns.name] = "Coach";
  role[columns.view] = true;
  role[columns.changeable] = true;
  auto member = *store->append(role.children());
  member[columns.name] = "Dev User";
  member[columns.view] = true;
  member[columns.changeable] = false;
  auto folded = *store->append();
  folded[columns.name] = "Staff";
  folded[columns.changeable] = true;
  auto hiddenChild = *store->append(folded.children());
  hiddenChild[columns.name] = "Under a folded row";
  Gtk::TreeView table(store);
  table.set_name("probe_table");
  table.append_column("Receiver", columns.name);
  auto* box = Gtk::manage(new Gtk::CellRendererToggle());
  int at = table.append_column("View", *box) - 1;
  table.get_column(at)->add_attribute(box->property_active(), columns.view);
  table.get_column(at)->add_attribute(box->property_sensitive(), columns.changeable);
  window.add(table);
  window.show_all();
  table.expand_row(store->get_path(role), false);
  ASSERT_TRUE(testing::iterateFrames(window));

  auto all = describeWindows();
  const nlohmann::json* probed = nullptr;
  for (const auto& w : all["windows"]) {
    if (w.value("title", "") == "Probed table") probed = &w;
  }
  ASSERT_NE(probed, nullptr);
  const auto* t = widgetNamed(*probed, "probe_table");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ((*t)["columns"], nlohmann::json::parse(R"(["Receiver", "View"])"));
  const auto& rows = (*t)["rows"];
  ASSERT_EQ(rows.size(), 3u) << rows.dump();
  struct Expected {
    const char* name;
    int depth;
    bool view, sensitive;
  } expected[] = {{"Coach", 0, true, true}, {"Dev User", 1, true, false}, {"Staff", 0, false, true}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].name);
    const auto& cells = rows[i]["cells"];
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(rows[i]["depth"].get<int>(), expected[i].depth);
    EXPECT_EQ(cells[0].value("text", ""), expected[i].name);
    EXPECT_EQ(cells[1]["active"].get<bool>(), expected[i].view);
    EXPECT_EQ(cells[1].value("sensitive", true), expected[i].sensitive);
  }
  // The member's box lies inside the table, below its heading and its role's row, right of its name.
  const auto& roleBox = rows[0]["cells"][1];
  const auto& memberBox = rows[1]["cells"][1];
  EXPECT_GT(memberBox["y"].get<int>(), roleBox["y"].get<int>());
  EXPECT_GT(memberBox["x"].get<int>(), rows[1]["cells"][0]["x"].get<int>());
  EXPECT_GE(roleBox["y"].get<int>(), (*t)["y"].get<int>());
  EXPECT_LE(memberBox["y"].get<int>() + memberBox["h"].get<int>(), (*t)["y"].get<int>() + (*t)["h"].get<int>());
  // The point a click aims at is the cell the table finds there.
  int wx = 0, wy = 0;
  gdk_window_get_origin(window.get_window()->gobj(), &wx, &wy);
  int tx = 0, ty = 0;
  table.translate_coordinates(window, 0, 0, tx, ty);
  int bx = 0, by = 0;
  table.convert_widget_to_bin_window_coords(memberBox["x"].get<int>() + memberBox["w"].get<int>() / 2 - wx - tx,
                                            memberBox["y"].get<int>() + memberBox["h"].get<int>() / 2 - wy - ty, bx, by);
  Gtk::TreeModel::Path path;
  Gtk::TreeViewColumn* column = nullptr;
  int cx = 0, cy = 0;
  ASSERT_TRUE(table.get_path_at_pos(bx, by, path, column, cx, cy));
  EXPECT_EQ(path, store->get_path(member));
  EXPECT_EQ(column, table.get_column(at));
}

// A test that has just sent input asks for the settled windows: the answer comes once the program has handled what
// was queued before the question, however long that takes, and has laid out the window after it, so it shows the
// label's new text at its new width.
TEST(WidgetProbe, ASettledAnswerShowsWhatTheQueuedWorkLeft) {
  testing::initToolkit();
  std::string path =
      (std::filesystem::temp_directory_path() / ("probe-settled-" + std::to_string(getpid()) + ".sock")).string();
  g_setenv("VELTRA_UI_PROBE_SOCKET", path.c_str(), TRUE);
  ASSERT_TRUE(startWidgetProbeFromEnvironment());
  g_unsetenv("VELTRA_UI_PROBE_SOCKET");

  Gtk::Window window;
  window.set_title("Probed later");
  window.set_default_size(600, 100);
  Gtk::Box box(Gtk::ORIENTATION_HORIZONTAL);
  Gtk::Label label("Before");
  label.set_name("probe_late_label");
  box.pack_start(label, Gtk::PACK_SHRINK);
  window.add(box);
  window.show_all();
  ASSERT_TRUE(testing::iterateFrames(window));
  const int before = label.get_allocated_width();

  // Work queued as a program's tasks queue it: a chain of steps, the last of which changes the label.
  struct Chain {
    Gtk::Label* label;
    int left;
  } chain{&label, 30};
  auto step = +[](gpointer data) -> gboolean {
    auto* c = static_cast<Chain*>(data);
    g_usleep(2000);
    if (--c->left > 0) return G_SOURCE_CONTINUE;
    c->label->set_text("After the queued work, a longer text");
    return G_SOURCE_REMOVE;
  };
  g_idle_add_full(G_PRIORITY_DEFAULT, step, &chain, nullptr);

  auto settled = std::async(std::launch::async, [&] { return askProbe(path, "settled windows\n"); });
  auto barrier = std::async(std::launch::async, [&] { return askProbe(path, "settled\n"); });
  ASSERT_TRUE(testing::iterateUntil([&] {
    return settled.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
           barrier.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }));
  EXPECT_EQ(chain.left, 0);
  const auto all = nlohmann::json::parse(settled.get());
  EXPECT_TRUE(all.value("settled", false)) << all.dump();
  const nlohmann::json* probed = nullptr;
  for (const auto& w : all["windows"]) {
    if (w.value("title", "") == "Probed later") probed = &w;
  }
  ASSERT_NE(probed, nullptr) << all.dump();
  const auto* shown = widgetNamed(*probed, "probe_late_label");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->value("text", ""), "After the queued work, a longer text");
  EXPECT_EQ((*shown)["w"].get<int>(), label.get_allocated_width()) << "laid out after the change";
  EXPECT_GT((*shown)["w"].get<int>(), before);
  EXPECT_EQ(nlohmann::json::parse(barrier.get()), nlohmann::json::parse(R"({"settled": true})"));
  std::filesystem::remove(path);
}

// A settled answer also waits for what is still moving: a side sheet sliding in or out, a pop-up fading in. The
// picture a test takes after it shows them where they come to rest, not half way. (A pop-up's fade out shows only
// once it has begun: the toolkit tells nothing of a pop-up about to leave.)
TEST(WidgetProbe, ASettledAnswerWaitsForSlidesAndFadesToEnd) {
  testing::initToolkit();
  std::string path =
      (std::filesystem::temp_directory_path() / ("probe-moving-" + std::to_string(getpid()) + ".sock")).string();
  g_setenv("VELTRA_UI_PROBE_SOCKET", path.c_str(), TRUE);
  ASSERT_TRUE(startWidgetProbeFromEnvironment());
  g_unsetenv("VELTRA_UI_PROBE_SOCKET");

  // The program's own animations, which the test toolkit turns off.
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", TRUE, nullptr);
  Gtk::Window window;
  window.set_default_size(600, 300);
  Gtk::Box box(Gtk::ORIENTATION_HORIZONTAL);
  Gtk::Button anchor("Anchor");
  Gtk::Revealer sheet;
  sheet.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_LEFT);
  sheet.set_transition_duration(400);
  Gtk::Label content("A sheet");
  sheet.add(content);
  box.pack_start(anchor, Gtk::PACK_SHRINK);
  box.pack_end(sheet, Gtk::PACK_SHRINK);
  window.add(box);
  Gtk::Popover popover(anchor);
  Gtk::Label inside("A pop-up");
  popover.add(inside);
  inside.show();
  window.show_all();
  ASSERT_TRUE(testing::iterateFrames(window));

  struct Case {
    const char* what;
    std::function<void()> start;
    std::function<bool()> atRest;
  };
  const std::vector<Case> cases{
      {"a sheet sliding in", [&] { sheet.set_reveal_child(true); }, [&] { return sheet.get_child_revealed(); }},
      {"a sheet sliding out", [&] { sheet.set_reveal_child(false); }, [&] { return !sheet.get_child_revealed(); }},
      {"a pop-up fading in", [&] { popover.popup(); },
       [&] { return popover.get_mapped() && popover.get_opacity() > 0.999; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.start();
    auto settled = std::async(std::launch::async, [&] { return askProbe(path, "settled\n"); });
    bool restedAtAnswer = false;
    ASSERT_TRUE(testing::iterateUntil([&] {
      if (settled.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
      restedAtAnswer = c.atRest();
      return true;
    }));
    EXPECT_TRUE(nlohmann::json::parse(settled.get()).value("settled", false));
    EXPECT_TRUE(restedAtAnswer) << "answered while it still moved";
    ASSERT_TRUE(testing::iterateUntil(c.atRest));
  }
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace veltra::platform::ui
