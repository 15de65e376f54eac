#include "veltra/platform/ui/signal_handlers.h"

#include <gdk/gdk.h>
#include <glibmm/ustring.h>
#include <gdkmm/dragcontext.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/widget.h>

#include <memory>

namespace veltra::platform::ui::detail {
namespace {

// The slot's functor: copies share the held handler, the last one releases it.
template <class R, class... A>
class HeldSlot : public sigc::functor_base {
 public:
  using result_type = R;

  explicit HeldSlot(HeldHandler<R, A...> handler) : owner_(own(handler)) {}

  R operator()(A... args) const { return owner_->handler.call(owner_->handler.target, std::forward<A>(args)...); }

 private:
  struct Owner {
    explicit Owner(HeldHandler<R, A...> h) : handler(h) {}
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    ~Owner() { handler.release(handler.target); }
    HeldHandler<R, A...> handler;
  };

  static std::shared_ptr<const Owner> own(HeldHandler<R, A...> handler) {
    try {
      return std::make_shared<const Owner>(handler);
    } catch (...) {
      handler.release(handler.target);
      throw;
    }
  }

  std::shared_ptr<const Owner> owner_;
};

}  // namespace

template <class R, class... A>
sigc::connection connectHeld(Glib::SignalProxy<R, A...>& signal, HeldHandler<R, A...> handler, bool after) {
  return signal.connect(typename Glib::SignalProxy<R, A...>::SlotType(HeldSlot<R, A...>(handler)), after);
}

sigc::connection connectHeld(Glib::SignalProxyProperty& signal, HeldHandler<void> handler) {
  return signal.connect(sigc::slot<void>(HeldSlot<void>(handler)));
}

void idleOnceHeld(HeldHandler<void> handler, int priority) {
  Glib::signal_idle().connect_once(sigc::slot<void>(HeldSlot<void>(handler)), priority);
}

template sigc::connection connectHeld(Glib::SignalProxy<void>&, HeldHandler<void>, bool);
template sigc::connection connectHeld(Glib::SignalProxy<bool, GdkEventButton*>&, HeldHandler<bool, GdkEventButton*>,
                                      bool);
template sigc::connection connectHeld(Glib::SignalProxy<bool, GdkEventKey*>&, HeldHandler<bool, GdkEventKey*>, bool);
template sigc::connection connectHeld(Glib::SignalProxy<bool, GdkEventMotion*>&, HeldHandler<bool, GdkEventMotion*>,
                                      bool);
template sigc::connection connectHeld(Glib::SignalProxy<bool, GdkEventCrossing*>&,
                                      HeldHandler<bool, GdkEventCrossing*>, bool);
template sigc::connection connectHeld(Glib::SignalProxy<bool, GdkEventFocus*>&, HeldHandler<bool, GdkEventFocus*>,
                                      bool);
template sigc::connection connectHeld(Glib::SignalProxy<bool, GdkEventScroll*>&, HeldHandler<bool, GdkEventScroll*>,
                                      bool);
template sigc::connection connectHeld(Glib::SignalProxy<bool, const Cairo::RefPtr<Cairo::Context>&>&,
                                      HeldHandler<bool, const Cairo::RefPtr<Cairo::Context>&>, bool);
template sigc::connection connectHeld(Glib::SignalProxy<void, int>&, HeldHandler<void, int>, bool);
template sigc::connection connectHeld(Glib::SignalProxy<void, int, double, double>&,
                                      HeldHandler<void, int, double, double>, bool);
template sigc::connection connectHeld(Glib::SignalProxy<void, Gtk::Allocation&>&, HeldHandler<void, Gtk::Allocation&>,
                                      bool);
template sigc::connection connectHeld(Glib::SignalProxy<bool, GdkEventAny*>&, HeldHandler<bool, GdkEventAny*>, bool);
template sigc::connection connectHeld(Glib::SignalProxy<void, Gtk::ListBoxRow*>&, HeldHandler<void, Gtk::ListBoxRow*>,
                                      bool);
template sigc::connection connectHeld(Glib::SignalProxy<void, const Glib::ustring&>&,
                                      HeldHandler<void, const Glib::ustring&>, bool);
template sigc::connection connectHeld(Glib::SignalProxy<void, Gtk::Widget*>&, HeldHandler<void, Gtk::Widget*>, bool);
template sigc::connection connectHeld(Glib::SignalProxy<bool, GdkEventGrabBroken*>&,
                                      HeldHandler<bool, GdkEventGrabBroken*>, bool);
template sigc::connection connectHeld(Glib::SignalProxy<void, double, double>&, HeldHandler<void, double, double>,
                                      bool);
template sigc::connection connectHeld(Glib::SignalProxy<void, const Glib::RefPtr<Gdk::DragContext>&>&,
                                      HeldHandler<void, const Glib::RefPtr<Gdk::DragContext>&>, bool);

}  // namespace veltra::platform::ui::detail
