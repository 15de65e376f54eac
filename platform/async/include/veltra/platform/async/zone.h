#pragma once
// Zones carry immutable values into everything started inside them: continuations, timers and stream callbacks.

#include <any>
#include <exception>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace veltra::platform::async {

class Zone;
using ZonePtr = std::shared_ptr<const Zone>;
using ErrorHandler = std::function<void(std::exception_ptr)>;

class Zone : public std::enable_shared_from_this<Zone> {
 public:
  using Values = std::map<std::string, std::any>;

  Zone(ZonePtr parent, Values values, ErrorHandler onError);

  static const ZonePtr& root();
  static const ZonePtr& current();

  // The value under key in this zone or the nearest parent that has it.
  const std::any* find(const std::string& key) const;
  template <class T>
  std::optional<T> get(const std::string& key) const {
    const std::any* v = find(key);
    if (!v) return std::nullopt;
    if (const T* t = std::any_cast<T>(v)) return *t;
    return std::nullopt;
  }

  const ZonePtr& parent() const { return parent_; }

  // Hands an error nobody handled to the nearest zone with an error handler; the root logs it.
  void reportError(std::exception_ptr error) const;

  // Makes `zone` current for the life of the guard.
  class Enter {
   public:
    explicit Enter(ZonePtr zone);
    ~Enter();
    Enter(const Enter&) = delete;
    Enter& operator=(const Enter&) = delete;

   private:
    ZonePtr previous_;
  };

  // Replaces the root's default handler (which writes to stderr); tests and the logging set-up use it.
  static void setRootErrorHandler(ErrorHandler handler);

 private:
  ZonePtr parent_;
  Values values_;
  ErrorHandler onError_;
};

// Runs body in a child zone of the current one and returns what body returns.
template <class F>
decltype(auto) runZoned(Zone::Values values, F&& body, ErrorHandler onError = {}) {
  auto zone = std::make_shared<const Zone>(Zone::current(), std::move(values), std::move(onError));
  Zone::Enter enter(std::move(zone));
  return std::forward<F>(body)();
}

// A callback that runs in the zone that was current when it was bound.
template <class... Args>
std::function<void(Args...)> bindZone(std::function<void(Args...)> fn) {
  if (!fn) return fn;
  return [zone = Zone::current(), fn = std::move(fn)](Args... args) {
    Zone::Enter enter(zone);
    fn(std::forward<Args>(args)...);
  };
}

}  // namespace veltra::platform::async
