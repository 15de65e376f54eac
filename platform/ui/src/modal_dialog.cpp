#include "veltra/platform/ui/modal_dialog.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/dialog.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>
#include <sigc++/adaptors/track_obj.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "veltra/platform/ui/overlay_host.h"

namespace veltra::platform::ui {

namespace {

constexpr Argb kBackdrop = 0x8A000000;  // black at 54 %
constexpr const char* kBackdropName = "veltra-dialog-backdrop";
constexpr const char* kKeptInsideKey = "veltra-kept-inside-parent";
constexpr const char* kInsideScrollerName = "veltra-dialog-scroller";
// Room left between a dialog and its window's edges, the window manager's title bar included.
constexpr int kInsideMargin = 24;

void installDialogCss(Gtk::Window& dialog) {
  static Glib::RefPtr<Gtk::CssProvider> provider = [] {
    auto p = Gtk::CssProvider::create();
    // Without a compositing window manager there is no shadow outside the window: the frame is drawn inside it.
    p->load_from_data(
        ".veltra-modal-dialog { background-color: #FFFFFF; border: 1px solid #74777F; border-radius: 0;"
        " box-shadow: inset 0 0 0 4px rgba(0, 0, 0, 0.04); }"
        ".veltra-modal-dialog button:focus { outline: 2px solid #1F5FBF; outline-offset: 1px; }");
    return p;
  }();
  Gtk::StyleContext::add_provider_for_screen(dialog.get_screen(), provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

Gtk::Window* windowOf(Gtk::Widget* widget) {
  if (!widget) return nullptr;
  return dynamic_cast<Gtk::Window*>(widget->get_toplevel());
}

struct Notice {
  GtkWidget* window = nullptr;  // cleared by GObject when the notice goes
  bool open = true;
};

std::vector<std::shared_ptr<Notice>>& notices() {
  static std::vector<std::shared_ptr<Notice>> all;
  return all;
}

std::shared_ptr<Notice> noticeOf(GtkWidget* window) {
  for (auto& n : notices()) {
    if (n->window == window) return n;
  }
  return nullptr;
}

void forget(const std::shared_ptr<Notice>& notice) {
  if (notice->window) g_object_remove_weak_pointer(G_OBJECT(notice->window), reinterpret_cast<gpointer*>(&notice->window));
  notice->window = nullptr;
  notice->open = false;
  std::erase(notices(), notice);
}

// Notices over `parent` step aside while `dialog` shows.
void stepNoticesAsideFor(Gtk::Window& dialog, Gtk::Window& parent) {
  GtkWidget* self = GTK_WIDGET(dialog.gobj());
  GtkWindow* over = parent.gobj();  // compared, never used
  auto aside = std::make_shared<std::vector<std::shared_ptr<Notice>>>();
  dialog.signal_map().connect([self, over, aside] {
    if (noticeOf(self)) return;
    for (auto& n : notices()) {
      if (!n->window || !n->open || n->window == self || !gtk_widget_get_visible(n->window)) continue;
      if (gtk_window_get_transient_for(GTK_WINDOW(n->window)) != over) continue;
      aside->push_back(n);
      gtk_widget_hide(n->window);
    }
  });
  auto back = [aside] {
    auto waiting = std::move(*aside);
    aside->clear();
    for (auto& n : waiting) {
      if (n->window && n->open) gtk_widget_show(n->window);
    }
  };
  dialog.signal_unmap().connect(back);
  dialog.signal_hide().connect(back);
}

// The scroller of a kept dialog's content: it asks for what the content needs, as the dialog did without it, up to
// its bound, so the dialog still grows with its content and only what passes the bound scrolls.
class BoundedScroller : public Gtk::ScrolledWindow {
 public:
  // A type of its own, so the toolkit asks these sizes and not the plain scroller's.
  BoundedScroller() : Glib::ObjectBase("VeltraBoundedScroller") {}

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::ScrolledWindow::get_preferred_width_vfunc(minimum, natural);
    const Gtk::Widget* child = get_child();
    if (!child) return;
    int least = 0, wanted = 0;
    child->get_preferred_width(least, wanted);
    widen(least, get_max_content_width(), minimum, natural);
  }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    Gtk::ScrolledWindow::get_preferred_height_vfunc(minimum, natural);
    const Gtk::Widget* child = get_child();
    if (!child) return;
    int least = 0, wanted = 0;
    child->get_preferred_height(least, wanted);
    widen(least, get_max_content_height(), minimum, natural);
  }
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override {
    Gtk::ScrolledWindow::get_preferred_height_for_width_vfunc(width, minimum, natural);
    const Gtk::Widget* child = get_child();
    if (!child) return;
    int least = 0, wanted = 0;
    child->get_preferred_height_for_width(width, least, wanted);
    widen(least, get_max_content_height(), minimum, natural);
  }

 private:
  static void widen(int least, int bound, int& minimum, int& natural) {
    const int kept = bound > 0 ? std::min(least, bound) : least;
    minimum = std::max(minimum, kept);
    natural = std::max(natural, minimum);
  }
};

// The frame of a realised toplevel on the screen, decorations included.
bool frameOf(Gtk::Window& window, Gdk::Rectangle& frame) {
  auto gdk = window.get_window();
  if (!gdk || !window.get_mapped()) return false;
  gdk->get_frame_extents(frame);
  return frame.get_width() > 1 && frame.get_height() > 1;
}

// The content's scroller follows the parent's size: the dialog's decorations and the margins are left out.
void boundScroller(Gtk::ScrolledWindow& scroller, Gtk::Window& dialog, Gtk::Window& parent) {
  int decorationsW = 0, decorationsH = 0;
  Gdk::Rectangle frame;
  if (frameOf(dialog, frame)) {
    decorationsW = std::max(0, frame.get_width() - dialog.get_width());
    decorationsH = std::max(0, frame.get_height() - dialog.get_height());
  }
  const int width = std::max(1, parent.get_width() - 2 * kInsideMargin - decorationsW);
  const int height = std::max(1, parent.get_height() - 2 * kInsideMargin - decorationsH);
  if (scroller.get_max_content_width() != width) scroller.set_max_content_width(width);
  if (scroller.get_max_content_height() != height) scroller.set_max_content_height(height);
  // A window keeps the size it was given while its content asks for less: one sized before the bound is made
  // smaller to it.
  if (dialog.get_realized() && dialog.get_resizable() && (dialog.get_width() > width || dialog.get_height() > height))
    dialog.resize(std::min(dialog.get_width(), width), std::min(dialog.get_height(), height));
}

void moveInside(Gtk::Window& dialog, Gtk::Window& parent) {
  Gdk::Rectangle mine, theirs;
  if (!frameOf(dialog, mine) || !frameOf(parent, theirs)) return;
  const auto place = placeInside(mine.get_x(), mine.get_y(), mine.get_width(), mine.get_height(), theirs.get_x(),
                                 theirs.get_y(), theirs.get_width(), theirs.get_height(), kInsideMargin);
  if (place.x != mine.get_x() || place.y != mine.get_y()) dialog.move(place.x, place.y);
}

}  // namespace

WindowPlace placeInside(int x, int y, int width, int height, int areaX, int areaY, int areaWidth, int areaHeight,
                        int margin) {
  auto along = [margin](int at, int size, int areaAt, int areaSize) {
    const int least = areaAt + margin, most = areaAt + areaSize - margin - size;
    if (at + size > areaAt + areaSize - margin) at = most;
    return std::max(at, least);
  };
  return {along(x, width, areaX, areaWidth), along(y, height, areaY, areaHeight)};
}

void keepInsideParent(Gtk::Window& dialog, bool scrollContent) {
  if (g_object_get_data(G_OBJECT(dialog.gobj()), kKeptInsideKey)) return;
  g_object_set_data(G_OBJECT(dialog.gobj()), kKeptInsideKey, GINT_TO_POINTER(1));
  // The dialog's whole content (a dialog's buttons too) goes into one scroller that takes its natural size up to
  // the bound; wrapped now when the content is there, else as the dialog is realised, before it is first sized.
  auto wrap = [&dialog, scrollContent] {
    if (!scrollContent) return static_cast<Gtk::ScrolledWindow*>(nullptr);
    Gtk::Widget* child = dialog.get_child();
    if (!child || child->get_name() == kInsideScrollerName) return static_cast<Gtk::ScrolledWindow*>(nullptr);
    Gtk::ScrolledWindow* scroller = Gtk::manage(new BoundedScroller());
    scroller->set_name(kInsideScrollerName);
    scroller->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    scroller->set_propagate_natural_width(true);
    scroller->set_propagate_natural_height(true);
    scroller->set_shadow_type(Gtk::SHADOW_NONE);
    child->reference();
    dialog.remove();
    scroller->add(*child);
    child->unreference();
    dialog.add(*scroller);
    scroller->show();
    return scroller;
  };
  auto scroller = std::make_shared<Gtk::ScrolledWindow*>(wrap());
  auto follow = [&dialog, scroller] {
    if (!*scroller) {
      *scroller = dynamic_cast<Gtk::ScrolledWindow*>(dialog.get_child());
      if (*scroller && (*scroller)->get_name() != kInsideScrollerName) *scroller = nullptr;
    }
    auto* parent = dialog.get_transient_for();
    if (!parent || !*scroller) return;
    boundScroller(**scroller, dialog, *parent);
  };
  follow();
  dialog.signal_realize().connect([scroller, wrap, follow] {
    if (!*scroller) *scroller = wrap();
    follow();
  });
  // A dialog that grows or is placed past its window's edges comes back inside.
  dialog.add_events(Gdk::STRUCTURE_MASK);
  dialog.signal_configure_event().connect([&dialog, follow](GdkEventConfigure*) {
    follow();
    if (auto* parent = dialog.get_transient_for()) moveInside(dialog, *parent);
    return false;
  }, false);
  dialog.signal_map_event().connect([&dialog, follow](GdkEventAny*) {
    follow();
    if (auto* parent = dialog.get_transient_for()) moveInside(dialog, *parent);
    return false;
  }, false);
}

void presentModalNotice(Gtk::Window& notice, Gtk::Widget* context) {
  presentModalDialog(notice, context);
  std::erase_if(notices(), [](const auto& n) { return !n->window; });
  if (noticeOf(GTK_WIDGET(notice.gobj()))) return;
  auto n = std::make_shared<Notice>();
  n->window = GTK_WIDGET(notice.gobj());
  g_object_add_weak_pointer(G_OBJECT(n->window), reinterpret_cast<gpointer*>(&n->window));
  notices().push_back(std::move(n));
}

void closeModalNotice(Gtk::Window& notice) {
  if (auto n = noticeOf(GTK_WIDGET(notice.gobj()))) forget(n);
  notice.hide();
}

void setDialogDefault(Gtk::Window& dialog, Gtk::Widget& button) {
  button.set_can_default(true);
  dialog.set_default(button);
}

void presentModalDialog(Gtk::Window& dialog, Gtk::Widget* context, Gtk::Widget* defaultButton) {
  installDialogCss(dialog);
  dialog.get_style_context()->add_class("veltra-modal-dialog");
  dialog.set_modal(true);
  dialog.set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
  Gtk::Window* parent = windowOf(context);
  if (parent && parent != &dialog) {
    dialog.set_transient_for(*parent);
    dialog.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
    stepNoticesAsideFor(dialog, *parent);
  } else {
    dialog.set_position(Gtk::WIN_POS_CENTER);
  }
  if (defaultButton) setDialogDefault(dialog, *defaultButton);
  keepInsideParent(dialog);
  // Escape: a plain window has no close binding of its own (a Gtk::Dialog has).
  if (!GTK_IS_DIALOG(dialog.gobj())) {
    dialog.add_events(Gdk::KEY_PRESS_MASK);
    dialog.signal_key_press_event().connect([&dialog](GdkEventKey* e) {
      if (e->keyval != GDK_KEY_Escape) return false;
      dialog.close();
      return true;
    }, false);
  }
  if (!context) return;
  OverlayHost* host = OverlayHost::of(*context);
  if (!host) return;
  // The backdrop lives in the window's overlay while the dialog is mapped. It goes only with its host or through
  // these handlers, which go with the host.
  auto backdrop = std::make_shared<Gtk::EventBox*>(nullptr);
  auto remove = [backdrop] {
    if (!*backdrop) return;
    Gtk::EventBox* b = *backdrop;
    *backdrop = nullptr;
    if (auto* parent = b->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*b);
  };
  dialog.signal_map().connect(sigc::track_obj([host, backdrop, remove] {
    if (*backdrop) return;
    auto* b = Gtk::manage(new Gtk::EventBox());
    b->set_name(kBackdropName);
    b->set_visible_window(true);
    setBackgroundColor(*b, kBackdrop);
    *backdrop = b;
    host->add_overlay(*b);
    b->show();
  }, *host));
  dialog.signal_unmap().connect(sigc::track_obj(remove, *host));
  dialog.signal_hide().connect(sigc::track_obj(remove, *host));
}

bool dimmedByDialog(Gtk::Widget& widget) {
  OverlayHost* host = OverlayHost::of(widget);
  if (!host) return false;
  for (auto* child : host->get_children()) {
    if (child->get_name() == kBackdropName && child->get_mapped()) return true;
  }
  return false;
}

}  // namespace veltra::platform::ui
