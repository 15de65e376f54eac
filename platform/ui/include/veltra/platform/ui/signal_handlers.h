#pragma once
// Toolkit signals connected to lambdas through one slot type per signature, compiled once in the library: a slot
// made straight from a lambda instantiates sigc's whole slot machinery (copies, visits, calls) for each lambda.

#include <glibmm/main.h>
#include <glibmm/propertyproxy_base.h>
#include <glibmm/signalproxy.h>
#include <sigc++/connection.h>

#include <utility>

#include "veltra/platform/ui/held_call.h"

namespace veltra::platform::ui {

namespace detail {
// Defined for the signatures that views connect to (signal_handlers.cpp); the handler is released when its slot
// goes, also when connecting fails.
template <class R, class... A>
sigc::connection connectHeld(Glib::SignalProxy<R, A...>& signal, HeldHandler<R, A...> handler, bool after);
sigc::connection connectHeld(Glib::SignalProxyProperty& signal, HeldHandler<void> handler);
void idleOnceHeld(HeldHandler<void> handler, int priority);
}  // namespace detail

// signal.connect(handler, after), with the handler kept in the library's one slot type for the signature.
template <class R, class... A, class F>
sigc::connection connectHandler(Glib::SignalProxy<R, A...> signal, F&& handler, bool after = true) {
  return detail::connectHeld<R, A...>(signal, detail::hold<R, A...>(std::forward<F>(handler)), after);
}

// The same for a property's change.
template <class F>
sigc::connection connectHandler(Glib::SignalProxyProperty signal, F&& handler) {
  return detail::connectHeld(signal, detail::hold<void>(std::forward<F>(handler)));
}

// Glib::signal_idle().connect_once(handler, priority), the same way.
template <class F>
void onIdleOnce(F&& handler, int priority = Glib::PRIORITY_DEFAULT_IDLE) {
  detail::idleOnceHeld(detail::hold<void>(std::forward<F>(handler)), priority);
}

}  // namespace veltra::platform::ui
