#include "veltra/platform/ui/modal_dialog.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/window.h>
#include <sigc++/adaptors/track_obj.h>

#include <memory>
#include <vector>

#include "veltra/platform/ui/overlay_host.h"

namespace veltra::platform::ui {

namespace {

constexpr Argb kBackdrop = 0x8A000000;  // black at 54 %
constexpr const char* kBackdropName = "veltra-dialog-backdrop";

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

}  // namespace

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
