#pragma once
// State containers. A Cubit holds one immutable state and emits new ones; a Bloc turns events into states
// through handlers registered per event type, each with a transformer that decides how its handler runs
// overlap. The state stream gives every new listener the current state first. Hydrated containers save
// their state as JSON through a storage and restore it when built (secondary windows start from snapshots).

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "veltra/platform/async/future.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/async/timer.h"

namespace veltra::platform::bloc {

namespace async = veltra::platform::async;

class BlocError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

namespace detail {

// One listen of a container's state stream: adds the current state to `out` and gives the stream of the later
// ones, or nothing once the container is gone or closed (the listen then ends after what was added).
using StateStart = std::function<async::detail::SourcePtr(const async::detail::ControllerPtr& out)>;
// The state stream's mechanics, whatever the state type: a broadcast source whose every listen gets its own
// controller, fed by `start` and then by the later states until the container closes.
async::detail::SourcePtr stateSource(const async::detail::ValueOps& ops, StateStart start);

}  // namespace detail

template <class State>
class Cubit {
 public:
  explicit Cubit(State initial)
      : core_(std::make_shared<Core>(std::move(initial))) {}
  virtual ~Cubit() {
    if (!core_->closed) {
      core_->closed = true;
      core_->states.close().ignore();
    }
  }
  Cubit(const Cubit&) = delete;
  Cubit& operator=(const Cubit&) = delete;

  const State& state() const { return core_->state; }
  bool isClosed() const { return core_->closed; }

  // The current state, then every later one, until close.
  async::Stream<State> stream() const {
    std::weak_ptr<Core> weak = core_;
    detail::StateStart start = [weak](const async::detail::ControllerPtr& out) -> async::detail::SourcePtr {
      auto core = weak.lock();
      if (!core) return nullptr;
      async::detail::StreamAccess::controller<State>(out).add(core->state);
      if (core->closed) return nullptr;
      return async::detail::StreamAccess::source(core->states.stream());
    };
    return async::detail::StreamAccess::stream<State>(
        detail::stateSource(async::detail::valueOps<State>(), std::move(start)));
  }

  // Equal states are not emitted twice in a row (when states can be compared).
  void emit(State next) {
    if (core_->closed) throw BlocError("Cannot emit new states after calling close");
    if constexpr (std::equality_comparable<State>) {
      if (core_->emitted && next == core_->state) return;
    }
    onChange(core_->state, next);
    core_->state = std::move(next);
    core_->emitted = true;
    core_->states.add(core_->state);
    onStateChanged(core_->state);
  }

  virtual async::Future<void> close() {
    if (core_->closed) return async::Future<void>::value();
    core_->closed = true;
    onClose();
    return core_->states.close();
  }

 protected:
  virtual void onChange(const State& /*current*/, const State& /*next*/) {}
  virtual void onStateChanged(const State& /*state*/) {}
  virtual void onClose() {}
  // Replaces the state without the duplicate check: used when restoring a snapshot.
  void replaceState(State s) {
    core_->state = std::move(s);
    core_->emitted = true;
  }

 private:
  struct Core {
    explicit Core(State s) : state(std::move(s)) {}
    State state;
    bool emitted = false;
    bool closed = false;
    async::StreamController<State> states = async::StreamController<State>::broadcast();
  };
  std::shared_ptr<Core> core_;
};

namespace detail {

// One handling of an event: its emits reach the container while it is current (not cancelled, container open).
struct EmitSlot {
  bool active = true;
};

}  // namespace detail

// Hands a handler's states to its container while the handler is current (not cancelled, container open).
template <class State>
class Emitter {
 public:
  Emitter(std::shared_ptr<detail::EmitSlot> slot, Cubit<State>* target) : slot_(std::move(slot)), target_(target) {}
  void operator()(State s) const { emit(std::move(s)); }
  void emit(State s) const {
    if (slot_->active) target_->emit(std::move(s));
  }
  bool isDone() const { return !slot_->active; }

 private:
  std::shared_ptr<detail::EmitSlot> slot_;
  Cubit<State>* target_;
};

// How the runs of one handler overlap.
enum class Transformer {
  concurrent,   // every event starts at once
  sequential,   // one after another, in arrival order
  droppable,    // events that arrive while one runs are dropped
  restartable,  // a new event cancels the running one (its later emits are ignored)
};

// Each arrival restarts the delay on the loop's clock; only the last event of a burst is handled, one handling at
// a time. Closing the container drops a pending event.
struct Debounce {
  async::Duration delay;
};

namespace detail {

// What the handlers need of their container, reached through the container's address as given to EventHandlers.
struct ContainerOps {
  bool (*isClosed)(const void* owner);
  void (*onError)(void* owner, std::exception_ptr error);
  // The Emitter<State> handed to one handling, kept alive until it ends.
  std::shared_ptr<void> (*newEmitter)(void* owner, std::shared_ptr<EmitSlot> slot);
};

// One registered handler's typed parts: its event test, its call and the release of the callable it owns.
struct HandlerOps {
  bool (*accepts)(const void* event);
  async::Future<void> (*run)(void* handler, const void* event, void* emitter);
  void (*destroy)(void* handler);
};

// A container's handlers and their transformers, whatever the event and state types: events are reached as
// untyped pointers and handed back to the typed parts of their handlers, so this is compiled once in the library
// rather than in every object that declares or registers handlers.
class EventHandlers {
 public:
  EventHandlers(const ContainerOps& ops, void* owner) : ops_(ops), owner_(owner) {}
  ~EventHandlers();
  EventHandlers(const EventHandlers&) = delete;
  EventHandlers& operator=(const EventHandlers&) = delete;

  // Takes `handler` (released through ops.destroy, also when the type already has a handler and this throws).
  void add(std::type_index type, Transformer transformer, std::optional<async::Duration> debounce, HandlerOps ops,
           void* handler);
  void dispatch(std::shared_ptr<const void> event);
  // Ends the running handlings' emits and drops queued and pending events.
  void deactivateAll();

 private:
  struct Handler;
  ContainerOps ops_;
  void* owner_;
  std::vector<std::shared_ptr<Handler>> handlers_;
};

}  // namespace detail

template <class Event, class State>
class Bloc : public Cubit<State> {
 public:
  using EventPtr = std::shared_ptr<const Event>;

  explicit Bloc(State initial) : Cubit<State>(std::move(initial)), handlers_(containerOps, this) {}
  ~Bloc() override { handlers_.deactivateAll(); }

  template <class E, class... Args>
  void add(Args&&... args) {
    add(std::static_pointer_cast<const Event>(std::make_shared<const E>(std::forward<Args>(args)...)));
  }
  template <class E>
    requires std::derived_from<std::decay_t<E>, Event>
  void add(E&& event) {
    add(std::static_pointer_cast<const Event>(std::make_shared<const std::decay_t<E>>(std::forward<E>(event))));
  }
  void add(EventPtr event) { handlers_.dispatch(std::move(event)); }

  async::Future<void> close() override {
    handlers_.deactivateAll();
    return Cubit<State>::close();
  }

 protected:
  // Registers the handler of events of type E (and types derived from it): a callable taking
  // (const E&, Emitter<State>&) and giving a Future<void>.
  template <class E, class F>
  void on(F&& handler, Transformer transformer = Transformer::concurrent) {
    registerHandler<E, std::decay_t<F>, false>(std::forward<F>(handler), transformer, std::nullopt);
  }
  template <class E, class F>
  void on(F&& handler, Debounce debounce) {
    registerHandler<E, std::decay_t<F>, false>(std::forward<F>(handler), Transformer::sequential, debounce.delay);
  }
  // A handler without asynchronous work: a callable taking (const E&, Emitter<State>&).
  template <class E, class F>
  void onSync(F&& handler, Transformer transformer = Transformer::concurrent) {
    registerHandler<E, std::decay_t<F>, true>(std::forward<F>(handler), transformer, std::nullopt);
  }

  virtual void onError(std::exception_ptr /*error*/) {}

 private:
  template <class E, class Fn, bool sync, class F>
  void registerHandler(F&& handler, Transformer transformer, std::optional<async::Duration> debounce) {
    handlers_.add(std::type_index(typeid(E)), transformer, debounce, {&accepts<E>, &run<E, Fn, sync>, &destroy<Fn>},
                  new Fn(std::forward<F>(handler)));
  }
  template <class E>
  static bool accepts(const void* event) {
    return dynamic_cast<const E*>(static_cast<const Event*>(event)) != nullptr;
  }
  template <class E, class Fn, bool sync>
  static async::Future<void> run(void* handler, const void* event, void* emitter) {
    const E& e = static_cast<const E&>(*static_cast<const Event*>(event));
    if constexpr (sync) {
      (*static_cast<Fn*>(handler))(e, *static_cast<Emitter<State>*>(emitter));
      return async::Future<void>::value();
    } else {
      return (*static_cast<Fn*>(handler))(e, *static_cast<Emitter<State>*>(emitter));
    }
  }
  template <class Fn>
  static void destroy(void* handler) {
    delete static_cast<Fn*>(handler);
  }
  static bool isClosedOf(const void* owner) { return static_cast<const Bloc*>(owner)->isClosed(); }
  static void onErrorOf(void* owner, std::exception_ptr error) { static_cast<Bloc*>(owner)->onError(error); }
  static std::shared_ptr<void> newEmitterOf(void* owner, std::shared_ptr<detail::EmitSlot> slot) {
    return std::make_shared<Emitter<State>>(std::move(slot), static_cast<Bloc*>(owner));
  }
  static constexpr detail::ContainerOps containerOps{&isClosedOf, &onErrorOf, &newEmitterOf};

  detail::EventHandlers handlers_;
};

// The container's state while it is open and loaded, otherwise nothing. A state that is not loaded yet (or
// failed) is named to `report`, so that an event dropped for it leaves a trace. `State` has isLoaded() and
// typeName().
template <class State, class Report>
std::optional<State> loadedStateOf(const Cubit<State>* container, Report&& report) {
  if (!container || container->isClosed()) return std::nullopt;
  const State& state = container->state();
  if (!state.isLoaded()) {
    report(std::string("Received event in ") + state.typeName() + " state");
    return std::nullopt;
  }
  return state;
}

// A stream a container follows until it closes. The handler that starts following stays pending until the end,
// so that the emitter it was given keeps working in the stream's callback.
class UpdatesUntilClosed {
 public:
  UpdatesUntilClosed() = default;
  UpdatesUntilClosed(const UpdatesUntilClosed&) = delete;
  UpdatesUntilClosed& operator=(const UpdatesUntilClosed&) = delete;
  ~UpdatesUntilClosed() { end(); }

  // Follows `subscription` instead of any earlier one, whose handler ends now; the future completes at end().
  async::Future<void> follow(async::StreamSubscription subscription) {
    end();
    subscription_ = std::move(subscription);
    pending_.emplace();
    return pending_->future();
  }
  // Cancels the subscription and lets the pending handler finish.
  void end() {
    subscription_.cancel().ignore();
    if (pending_) {
      auto done = std::move(*pending_);
      pending_.reset();
      done.complete();
    }
  }
  bool isFollowing() const { return pending_.has_value(); }

 private:
  async::StreamSubscription subscription_;
  std::optional<async::Completer<void>> pending_;
};

// Where hydrated containers keep their JSON snapshots.
class HydratedStorage {
 public:
  virtual ~HydratedStorage() = default;
  virtual std::optional<nlohmann::json> read(const std::string& key) const = 0;
  virtual void write(const std::string& key, const nlohmann::json& value) = 0;
  virtual void remove(const std::string& key) = 0;
  virtual void clear() = 0;
};

// An in-memory storage whose whole content can be dumped into a new window's payload and loaded there.
class MemoryHydratedStorage : public HydratedStorage {
 public:
  MemoryHydratedStorage();
  explicit MemoryHydratedStorage(const nlohmann::json& dump);
  ~MemoryHydratedStorage() override;
  std::optional<nlohmann::json> read(const std::string& key) const override;
  void write(const std::string& key, const nlohmann::json& value) override;
  void remove(const std::string& key) override;
  void clear() override;
  nlohmann::json dump() const;

 private:
  struct Data;
  std::unique_ptr<Data> data_;
};

// Saves every new state of `Base` (a Cubit or Bloc) under storageToken() and restores it on hydrate().
template <class Base, class State>
class Hydrated : public Base {
 public:
  template <class... Args>
  Hydrated(std::shared_ptr<HydratedStorage> storage, Args&&... args)
      : Base(std::forward<Args>(args)...), storage_(std::move(storage)) {}

  // Call once the object is fully built: reads the saved state, or saves the initial one.
  void hydrate() {
    hydrated_ = true;
    if (auto saved = storage_->read(storageToken())) {
      try {
        if (auto s = fromJson(*saved)) {
          this->replaceState(std::move(*s));
          return;
        }
      } catch (...) {
        // A snapshot that no longer reads is dropped; the container starts from its initial state.
        storage_->remove(storageToken());
      }
    }
    save(this->state());
  }

  async::Future<void> clearStorage() {
    storage_->remove(storageToken());
    return async::Future<void>::value();
  }

  virtual std::string storageToken() const = 0;
  virtual std::optional<State> fromJson(const nlohmann::json& json) const = 0;
  virtual std::optional<nlohmann::json> toJson(const State& state) const = 0;

 protected:
  void onStateChanged(const State& s) override {
    Base::onStateChanged(s);
    if (hydrated_) save(s);
  }

 private:
  void save(const State& s) {
    if (auto j = toJson(s)) storage_->write(storageToken(), *j);
  }
  std::shared_ptr<HydratedStorage> storage_;
  bool hydrated_ = false;
};

}  // namespace veltra::platform::bloc
