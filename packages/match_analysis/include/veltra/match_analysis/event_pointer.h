#pragma once
// Events handed to a state container, held through their family's base.

#include <memory>
#include <type_traits>
#include <utility>

namespace veltra::match_analysis {

// The event owned through a pointer to its base, so that one control block serves the whole family: make_shared
// would instantiate one for every event type in every object that sends it. The base's virtual destructor deletes
// the event.
template <class Base, class E>
std::shared_ptr<const Base> eventPointer(E&& event) {
  using Event = std::decay_t<E>;
  static_assert(std::is_base_of_v<Base, Event> && std::has_virtual_destructor_v<Base>);
  return std::shared_ptr<const Base>(static_cast<const Base*>(new Event(std::forward<E>(event))));
}

// The same, seen as its own type.
template <class Base, class E>
std::shared_ptr<const std::decay_t<E>> typedEventPointer(E&& event) {
  std::shared_ptr<const Base> held = eventPointer<Base>(std::forward<E>(event));
  const auto* typed = static_cast<const std::decay_t<E>*>(held.get());
  return std::shared_ptr<const std::decay_t<E>>(std::move(held), typed);
}

}  // namespace veltra::match_analysis
