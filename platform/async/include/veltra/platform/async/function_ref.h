#pragma once
// A borrowed callable, for the conditions and steps that callers hand to a call that runs them before it returns
// (test waits above all): each lambda costs one small call thunk, where a std::function instantiates a manager,
// an invoker and a copy path for every lambda type (a few hundred bytes of sanitized code each, in every source
// that waits). It refers to the caller's callable, so it is only a parameter: it must not outlive the call it is
// passed to.

#include <memory>
#include <type_traits>
#include <utility>

namespace veltra::platform::async {

template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && !std::is_function_v<std::remove_reference_t<F>> &&
             std::is_invocable_r_v<R, F&, Args...>)
  FunctionRef(F&& f) noexcept  // converts implicitly, as a std::function parameter does
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* object, Args... args) -> R {
          auto& callable = *static_cast<std::remove_reference_t<F>*>(object);
          if constexpr (std::is_void_v<R>) {
            callable(std::forward<Args>(args)...);
          } else {
            return callable(std::forward<Args>(args)...);
          }
        }) {}

  R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_;
  R (*call_)(void*, Args...);
};

}  // namespace veltra::platform::async
