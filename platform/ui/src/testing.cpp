#include "veltra/platform/ui/testing.h"

#include <cairo.h>
#include <gtk/gtk.h>
#include <gtkmm/container.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "veltra/platform/async/idle_pause.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/ui/cut_theme.h"
#include "veltra/platform/ui/fonts.h"

namespace veltra::platform::ui::testing {
namespace {

GdkDevice* keyboard() {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  return seat ? gdk_seat_get_keyboard(seat) : nullptr;
}

GdkDevice* pointer() {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

// Child windows are drawn by the client, unknown to the X server: the innermost visible one below the point (in `window`'s coordinates), and the point in its coordinates.
GdkWindow* windowAt(GdkWindow* window, double& x, double& y) {
  for (GList* l = gdk_window_peek_children(window); l; l = l->next) {
    auto* child = static_cast<GdkWindow*>(l->data);
    // Windows that let input through (overlay panels) are not hit, as in the toolkit's own lookup.
    if (!gdk_window_is_visible(child) || gdk_window_get_pass_through(child)) continue;
    int cx = 0, cy = 0;
    gdk_window_get_position(child, &cx, &cy);
    int w = gdk_window_get_width(child), h = gdk_window_get_height(child);
    if (x >= cx && y >= cy && x < cx + w && y < cy + h) {
      x -= cx;
      y -= cy;
      return windowAt(child, x, y);
    }
  }
  return window;
}

struct Target {
  GdkWindow* window = nullptr;
  double x = 0, y = 0;
  double rootX = 0, rootY = 0;
};

// A widget shown or rebuilt a moment ago may still wait for its size until the frame clock's next layout, which can
// come after the pending events are drained: lay the window out now, so the point is where the widget will be.
void layOut(Gtk::Widget& widget) {
  GtkWidget* top = gtk_widget_get_toplevel(widget.gobj());
  if (GTK_IS_CONTAINER(top) && gtk_widget_get_visible(top)) gtk_container_check_resize(GTK_CONTAINER(top));
}

Target locate(Gtk::Widget& widget, double x, double y) {
  layOut(widget);
  auto alloc = widget.get_allocation();
  if (x < 0) x = alloc.get_width() / 2.0;
  if (y < 0) y = alloc.get_height() / 2.0;
  GtkWidget* top = gtk_widget_get_toplevel(widget.gobj());
  int tx = 0, ty = 0;
  gtk_widget_translate_coordinates(widget.gobj(), top, static_cast<int>(x), static_cast<int>(y), &tx, &ty);
  Target t;
  t.x = tx;
  t.y = ty;
  GdkWindow* topWindow = gtk_widget_get_window(top);
  int ox = 0, oy = 0;
  gdk_window_get_origin(topWindow, &ox, &oy);
  t.rootX = ox + tx;
  t.rootY = oy + ty;
  t.window = windowAt(topWindow, t.x, t.y);
  return t;
}

void sendButton(const Target& t, GdkEventType type, GdkModifierType modifiers = GdkModifierType(0)) {
  GdkEvent* event = gdk_event_new(type);
  event->button.window = GDK_WINDOW(g_object_ref(t.window));
  event->button.send_event = FALSE;
  event->button.time = GDK_CURRENT_TIME;
  event->button.x = t.x;
  event->button.y = t.y;
  event->button.x_root = t.rootX;
  event->button.y_root = t.rootY;
  event->button.button = 1;
  event->button.state = (type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0) | modifiers;
  gdk_event_set_device(event, pointer());
  gtk_main_do_event(event);
  gdk_event_free(event);
}

void sendMotion(const Target& t, bool pressed) {
  GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
  event->motion.window = GDK_WINDOW(g_object_ref(t.window));
  event->motion.time = GDK_CURRENT_TIME;
  event->motion.x = t.x;
  event->motion.y = t.y;
  event->motion.x_root = t.rootX;
  event->motion.y_root = t.rootY;
  event->motion.state = pressed ? GDK_BUTTON1_MASK : 0;
  gdk_event_set_device(event, pointer());
  gtk_main_do_event(event);
  gdk_event_free(event);
}

void sendCrossing(const Target& t, GdkEventType type) {
  GdkEvent* event = gdk_event_new(type);
  event->crossing.window = GDK_WINDOW(g_object_ref(t.window));
  event->crossing.time = GDK_CURRENT_TIME;
  event->crossing.x = t.x;
  event->crossing.y = t.y;
  event->crossing.x_root = t.rootX;
  event->crossing.y_root = t.rootY;
  event->crossing.mode = GDK_CROSSING_NORMAL;
  event->crossing.detail = GDK_NOTIFY_NONLINEAR;
  gdk_event_set_device(event, pointer());
  gtk_main_do_event(event);
  gdk_event_free(event);
}

}  // namespace

void initToolkit() {
  static bool done = false;
  if (done) return;
  done = true;
  registerFonts(VELTRA_TEST_FONTS_DIR);
  gtk_init(nullptr, nullptr);
  useCutTheme();
  Gtk::Main::init_gtkmm_internals();
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
}

void drain() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

bool iterateUntil(Condition done, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done() && std::chrono::steady_clock::now() < end) {
    if (gtk_events_pending()) {
      gtk_main_iteration_do(FALSE);
    } else {
      g_usleep(1000);
    }
  }
  drain();
  return done();
}

bool iterateWithUntil(Condition turnOnce, Condition done, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Spinning here took a core from the workers and programs the test waits for, and from the entry beside it.
  async::testing::IdlePause pause;
  while (!done()) {
    drain();
    bool ran = turnOnce();
    if (!ran && std::chrono::steady_clock::now() > deadline) return false;
    pause.after(ran || gtk_events_pending());
  }
  drain();
  return true;
}

namespace {
// One round of the default main context, as gtk_main_iteration_do(FALSE) runs it, that also tells in how many
// milliseconds its next source is due (-1: none is).
bool iterateMainContextOnce(int& nextDueMs) {
  GMainContext* context = g_main_context_default();
  nextDueMs = -1;
  if (!g_main_context_acquire(context)) return false;
  gint priority = G_PRIORITY_DEFAULT;
  g_main_context_prepare(context, &priority);
  std::vector<GPollFD> fds(16);
  gint timeout = -1;
  gint count = 0;
  while ((count = g_main_context_query(context, priority, &timeout, fds.data(), static_cast<gint>(fds.size()))) >
         static_cast<gint>(fds.size())) {
    fds.resize(static_cast<std::size_t>(count));
  }
  g_main_context_get_poll_func(context)(fds.data(), static_cast<guint>(count), 0);
  const bool ready = g_main_context_check(context, priority, fds.data(), count);
  if (ready) g_main_context_dispatch(context);
  g_main_context_release(context);
  nextDueMs = timeout;
  return ready;
}
}  // namespace

bool iterateUntilQuiet(async::Loop& loop, int maxMs, int quietMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(maxMs);
  auto quietSince = Clock::now();
  async::testing::IdlePause pause;
  for (;;) {
    int nextDueMs = -1;
    bool ran = iterateMainContextOnce(nextDueMs);
    ran |= loop.runOnce();
    const auto now = Clock::now();
    if (now >= deadline) break;
    const bool sourceDue = nextDueMs >= 0 && now + std::chrono::milliseconds(nextDueMs) < deadline;
    const bool loopBusy = loop.expectingPosts() || (!loop.clock().isFake() && loop.pendingTimers() > 0);
    if (ran || sourceDue || loopBusy) {
      quietSince = now;
    } else if (now - quietSince >= std::chrono::milliseconds(quietMs)) {
      drain();
      return true;
    }
    pause.after(ran);
  }
  drain();
  return false;
}

namespace {
struct FrameCount {
  GdkFrameClock* clock = nullptr;
  int painted = 0;
  int wanted = 0;
};

void countFrame(GdkFrameClock*, gpointer data) {
  auto* count = static_cast<FrameCount*>(data);
  if (++count->painted < count->wanted) gdk_frame_clock_request_phase(count->clock, GDK_FRAME_CLOCK_PHASE_PAINT);
}
}  // namespace

bool iterateFrames(Gtk::Widget& widget, int frames, int timeoutMs) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
  if (!clock) return false;
  g_object_ref(clock);
  FrameCount count{clock, 0, frames};
  gulong handler = g_signal_connect(clock, "after-paint", G_CALLBACK(countFrame), &count);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
  bool painted = iterateUntil([&] { return count.painted >= frames; }, timeoutMs);
  g_signal_handler_disconnect(clock, handler);
  g_object_unref(clock);
  return painted;
}

void waitUntilStill(Gtk::Widget& widget, Gtk::Widget& reference, Condition turnOnce) {
  int lastX = -1, lastY = -1, still = 0;
  for (int i = 0; i < 200 && still < 5; ++i) {
    drain();
    turnOnce();
    int x = 0, y = 0;
    widget.translate_coordinates(reference, 0, 0, x, y);
    still = (x == lastX && y == lastY) ? still + 1 : 0;
    lastX = x;
    lastY = y;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void activate(Gtk::Window& window) {
  if (window.is_active()) return;
  GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
  event->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window.gobj()))));
  event->focus_change.send_event = TRUE;
  event->focus_change.in = TRUE;
  gdk_event_set_device(event, keyboard());
  gtk_main_do_event(event);
  gdk_event_free(event);
}

void sendKey(Gtk::Window& window, guint keyval, GdkModifierType modifiers, bool press) {
  activate(window);
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window.gobj()));
  GdkEvent* event = gdk_event_new(press ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
  event->key.window = GDK_WINDOW(g_object_ref(gdkWindow));
  event->key.send_event = FALSE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.state = modifiers;
  event->key.keyval = keyval;
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &n) &&
      n > 0) {
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    event->key.group = static_cast<guint8>(keys[0].group);
  }
  g_free(keys);
  gunichar c = gdk_keyval_to_unicode(keyval);
  char buffer[8] = {0};
  if (c) g_unichar_to_utf8(c, buffer);
  event->key.string = g_strdup(buffer);
  event->key.length = static_cast<gint>(strlen(buffer));
  gdk_event_set_device(event, keyboard());
  gtk_main_do_event(event);
  gdk_event_free(event);
}

void pressKey(Gtk::Window& window, guint keyval, GdkModifierType modifiers) {
  sendKey(window, keyval, modifiers, true);
  sendKey(window, keyval, modifiers, false);
  drain();
}

void click(Gtk::Widget& widget, double x, double y) {
  Target t = locate(widget, x, y);

  sendCrossing(t, GDK_ENTER_NOTIFY);
  sendMotion(t, false);
  sendButton(t, GDK_BUTTON_PRESS);
  sendButton(t, GDK_BUTTON_RELEASE);
  drain();
}

void click(Gtk::Widget& widget, double x, double y, GdkModifierType modifiers) {
  Target t = locate(widget, x, y);
  sendCrossing(t, GDK_ENTER_NOTIFY);
  sendMotion(t, false);
  sendButton(t, GDK_BUTTON_PRESS, modifiers);
  sendButton(t, GDK_BUTTON_RELEASE, modifiers);
  drain();
}

void pressToplevel(Gtk::Widget& widget, double x, double y) {
  GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
  event->button.window = GDK_WINDOW(g_object_ref(widget.get_toplevel()->get_window()->gobj()));
  event->button.button = 1;
  event->button.x = x;
  event->button.y = y;
  gdk_event_set_device(event, pointer());
  gtk_main_do_event(event);
  gdk_event_free(event);
}

void wheel(Gtk::Widget& widget, GdkScrollDirection direction, double x, double y) {
  Target t = locate(widget, x, y);
  sendCrossing(t, GDK_ENTER_NOTIFY);
  sendMotion(t, false);
  GdkEvent* event = gdk_event_new(GDK_SCROLL);
  event->scroll.window = GDK_WINDOW(g_object_ref(t.window));
  event->scroll.time = GDK_CURRENT_TIME;
  event->scroll.x = t.x;
  event->scroll.y = t.y;
  event->scroll.x_root = t.rootX;
  event->scroll.y_root = t.rootY;
  event->scroll.direction = direction;
  gdk_event_set_device(event, pointer());
  gtk_main_do_event(event);
  gdk_event_free(event);
  drain();
}

namespace {
// A point of the gesture's widget, reported to the window that got the press.
Target grabbed(Gtk::Widget& widget, double pressX, double pressY, double x, double y) {
  Target a = locate(widget, pressX, pressY);
  Target b = locate(widget, x, y);
  Target m = a;
  m.x = a.x + (b.rootX - a.rootX);
  m.y = a.y + (b.rootY - a.rootY);
  m.rootX = b.rootX;
  m.rootY = b.rootY;
  return m;
}
}  // namespace

PointerGesture::PointerGesture(Gtk::Widget& widget, double x, double y)
    : widget_(widget), x_(x), y_(y), lastX_(x), lastY_(y) {
  Target t = locate(widget, x, y);
  sendCrossing(t, GDK_ENTER_NOTIFY);
  sendMotion(t, false);
  sendButton(t, GDK_BUTTON_PRESS);
  drain();
}

PointerGesture::~PointerGesture() {
  if (!released_) release();
}

void PointerGesture::moveTo(double x, double y) {
  sendMotion(grabbed(widget_, x_, y_, x, y), true);
  drain();
  lastX_ = x;
  lastY_ = y;
}

void PointerGesture::release() {
  if (released_) return;
  released_ = true;
  sendButton(grabbed(widget_, x_, y_, lastX_, lastY_), GDK_BUTTON_RELEASE);
  drain();
}

void hover(Gtk::Widget& widget, double x, double y) {
  Target t = locate(widget, x, y);
  sendCrossing(t, GDK_ENTER_NOTIFY);
  sendMotion(t, false);
  drain();
}

void leave(Gtk::Widget& widget, double x, double y) {
  sendCrossing(locate(widget, x, y), GDK_LEAVE_NOTIFY);
  drain();
}

void drag(Gtk::Widget& from, double fromX, double fromY, Gtk::Widget& to, double toX, double toY) {
  Target a = locate(from, fromX, fromY);
  Target b = locate(to, toX, toY);
  sendCrossing(a, GDK_ENTER_NOTIFY);
  sendMotion(a, false);
  sendButton(a, GDK_BUTTON_PRESS);
  drain();
  // Motion is reported to the window that got the press, as during an implicit grab.
  const int steps = 8;
  for (int i = 1; i <= steps; ++i) {
    Target m = a;
    double f = static_cast<double>(i) / steps;
    m.x = a.x + (b.rootX - a.rootX) * f;
    m.y = a.y + (b.rootY - a.rootY) * f;
    m.rootX = a.rootX + (b.rootX - a.rootX) * f;
    m.rootY = a.rootY + (b.rootY - a.rootY) * f;
    sendMotion(m, true);
    drain();
  }
  Target end = a;
  end.x = a.x + (b.rootX - a.rootX);
  end.y = a.y + (b.rootY - a.rootY);
  end.rootX = b.rootX;
  end.rootY = b.rootY;
  sendButton(end, GDK_BUTTON_RELEASE);
  drain();
}

std::vector<std::string> labelsUnder(Gtk::Widget& root) {
  std::vector<std::string> out;
  std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
    if (auto* l = dynamic_cast<Gtk::Label*>(&w); l && l->get_mapped()) out.push_back(l->get_text());
    if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
      for (auto* child : c->get_children()) walk(*child);
    }
  };
  walk(root);
  return out;
}

namespace {

void eachMappedUnder(GtkWidget* root, async::FunctionRef<void(Gtk::Widget&)> visit) {
  if (!gtk_widget_get_mapped(root)) return;
  visit(*Glib::wrap(root));
  if (!GTK_IS_CONTAINER(root)) return;
  std::vector<GtkWidget*> children;
  gtk_container_forall(
      GTK_CONTAINER(root), [](GtkWidget* child, gpointer out) { static_cast<std::vector<GtkWidget*>*>(out)->push_back(child); },
      &children);
  for (GtkWidget* child : children) eachMappedUnder(child, visit);
}

}  // namespace

void eachMapped(Gtk::Widget& root, async::FunctionRef<void(Gtk::Widget&)> visit) { eachMappedUnder(root.gobj(), visit); }

bool showsText(Gtk::Widget& root, const std::string& text) {
  auto labels = labelsUnder(root);
  return std::find(labels.begin(), labels.end(), text) != labels.end();
}

bool snapshot(Gtk::Widget& widget, const std::string& pngPath) {
  layOut(widget);
  auto alloc = widget.get_allocation();
  if (alloc.get_width() <= 0 || alloc.get_height() <= 0) return false;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, alloc.get_width(), alloc.get_height());
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  gtk_widget_draw(widget.gobj(), cr);
  cairo_destroy(cr);
  // Shots go into folders of their own, which a fresh machine does not have yet.
  std::error_code ignored;
  auto folder = std::filesystem::path(pngPath).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
  bool ok = cairo_surface_write_to_png(surface, pngPath.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

ImageStats imageStats(const std::string& pngPath) {
  ImageStats stats;
  cairo_surface_t* surface = cairo_image_surface_create_from_png(pngPath.c_str());
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return stats;
  }
  cairo_surface_flush(surface);
  stats.width = cairo_image_surface_get_width(surface);
  stats.height = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::set<std::uint32_t> colours;
  std::uint32_t first = *reinterpret_cast<const std::uint32_t*>(data);
  long differing = 0;
  if (stats.width > 0 && stats.height > 0) colours.insert(first);
  std::uint32_t last = first;
  for (int y = 0; y < stats.height; ++y) {
    auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<long>(y) * stride);
    for (int x = 0; x < stats.width; ++x) {
      if (row[x] != first) ++differing;
      // Runs of one colour are the rule: only a change can add to the set.
      if (row[x] != last && colours.size() < 4096) colours.insert(row[x]);
      last = row[x];
    }
  }
  stats.distinctColours = static_cast<int>(colours.size());
  long total = static_cast<long>(stats.width) * stats.height;
  stats.nonBackgroundShare = total > 0 ? static_cast<double>(differing) / static_cast<double>(total) : 0;
  cairo_surface_destroy(surface);
  return stats;
}

double contrastRatio(std::uint32_t rgbA, std::uint32_t rgbB) {
  auto luminance = [](std::uint32_t rgb) {
    auto channel = [](std::uint32_t v) {
      double c = v / 255.0;
      return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel((rgb >> 16) & 0xFF) + 0.7152 * channel((rgb >> 8) & 0xFF) + 0.0722 * channel(rgb & 0xFF);
  };
  double a = luminance(rgbA), b = luminance(rgbB);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

PngPixels::PngPixels(const std::string& pngPath) : surface_(cairo_image_surface_create_from_png(pngPath.c_str())) {}
PngPixels::~PngPixels() { cairo_surface_destroy(surface_); }
bool PngPixels::ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
std::uint32_t PngPixels::at(int x, int y) const {
  if (!ok() || x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface_) ||
      y >= cairo_image_surface_get_height(surface_))
    return 0;
  return *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface_) +
                                                 y * cairo_image_surface_get_stride(surface_) + x * 4) &
         0xFFFFFFu;
}

}  // namespace veltra::platform::ui::testing
