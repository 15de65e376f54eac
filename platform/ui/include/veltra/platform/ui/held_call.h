#pragma once
// Callables moved to the heap and reached through two function pointers, so that code taking many lambdas
// instantiates only a call and a release for each, where std::function or a toolkit slot would instantiate its
// whole manager (copy, move, type queries) per lambda.

#include <type_traits>
#include <utility>

namespace veltra::platform::ui::detail {

// A handler moved to the heap, reached through its call and its release.
template <class R, class... A>
struct HeldHandler {
  void* target = nullptr;
  R (*call)(void* target, A... args) = nullptr;
  void (*release)(void* target) = nullptr;
};

template <class Fn, class R, class... A>
R callHeld(void* target, A... args) {
  if constexpr (std::is_void_v<R>) {
    (void)(*static_cast<Fn*>(target))(std::forward<A>(args)...);
  } else {
    return (*static_cast<Fn*>(target))(std::forward<A>(args)...);
  }
}
template <class Fn>
void releaseHeld(void* target) {
  delete static_cast<Fn*>(target);
}

template <class R, class... A, class F>
HeldHandler<R, A...> hold(F&& handler) {
  using Fn = std::decay_t<F>;
  return {new Fn(std::forward<F>(handler)), &callHeld<Fn, R, A...>, &releaseHeld<Fn>};
}

// A move-only callable owning a held handler; its type names only the signature.
template <class R, class... A>
class HeldCall {
 public:
  // Converts from a lambda, as std::function does.
  template <class F>
    requires(!std::is_same_v<std::decay_t<F>, HeldCall> && std::is_invocable_v<std::decay_t<F>&, A...>)
  HeldCall(F&& handler) : held_(hold<R, A...>(std::forward<F>(handler))) {}
  HeldCall(HeldCall&& other) noexcept : held_(std::exchange(other.held_, {})) {}
  HeldCall(const HeldCall&) = delete;
  HeldCall& operator=(const HeldCall&) = delete;
  HeldCall& operator=(HeldCall&&) = delete;
  ~HeldCall() {
    if (held_.target) held_.release(held_.target);
  }

  R operator()(A... args) const { return held_.call(held_.target, std::forward<A>(args)...); }

 private:
  HeldHandler<R, A...> held_;
};

}  // namespace veltra::platform::ui::detail
