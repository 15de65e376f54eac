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

// Hands a handler's states to its container while the handler is current (not cancelled, container open).
template <class State>
class Emitter {
 public:
  struct Slot {
    std::function<void(State)> emit;
    bool active = true;
  };
  explicit Emitter(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
  void operator()(State s) const { emit(std::move(s)); }
  void emit(State s) const {
    if (slot_->active) slot_->emit(std::move(s));
  }
  bool isDone() const { return !slot_->active; }

 private:
  std::shared_ptr<Slot> slot_;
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

template <class Event, class State>
class Bloc : public Cubit<State> {
 public:
  using EventPtr = std::shared_ptr<const Event>;

  explicit Bloc(State initial) : Cubit<State>(std::move(initial)), events_(std::make_shared<Events>()) {}
  ~Bloc() override { deactivateAll(); }

  template <class E, class... Args>
  void add(Args&&... args) {
    add(std::static_pointer_cast<const Event>(std::make_shared<const E>(std::forward<Args>(args)...)));
  }
  template <class E>
    requires std::derived_from<std::decay_t<E>, Event>
  void add(E&& event) {
    add(std::static_pointer_cast<const Event>(std::make_shared<const std::decay_t<E>>(std::forward<E>(event))));
  }
  void add(EventPtr event) {
    if (this->isClosed()) throw BlocError("Cannot add new events after calling close");
    bool handled = false;
    for (auto& h : events_->handlers) {
      if (h->accepts(*event)) {
        handled = true;
        h->dispatch(event);
      }
    }
    if (!handled) throw BlocError("add() was called without a registered event handler for this event");
  }

  async::Future<void> close() override {
    deactivateAll();
    return Cubit<State>::close();
  }

 protected:
  // Registers the handler of events of type E (and types derived from it).
  template <class E>
  void on(std::function<async::Future<void>(const E&, Emitter<State>&)> handler,
          Transformer transformer = Transformer::concurrent) {
    for (auto& h : events_->handlers) {
      if (h->type == std::type_index(typeid(E)))
        throw BlocError("on<E> was called multiple times for the same event type");
    }
    auto h = std::make_shared<Handler>();
    h->type = std::type_index(typeid(E));
    h->transformer = transformer;
    h->accepts = [](const Event& e) { return dynamic_cast<const E*>(&e) != nullptr; };
    h->run = [handler](const EventPtr& e, Emitter<State>& emit) {
      return handler(static_cast<const E&>(*e), emit);
    };
    h->owner = this;
    events_->handlers.push_back(h);
  }
  template <class E>
  void on(std::function<async::Future<void>(const E&, Emitter<State>&)> handler, Debounce debounce) {
    on<E>(std::move(handler), Transformer::sequential);
    events_->handlers.back()->debounce = debounce.delay;
  }
  // A handler without asynchronous work.
  template <class E>
  void onSync(std::function<void(const E&, Emitter<State>&)> handler,
              Transformer transformer = Transformer::concurrent) {
    on<E>(
        [handler](const E& e, Emitter<State>& emit) {
          handler(e, emit);
          return async::Future<void>::value();
        },
        transformer);
  }

  virtual void onError(std::exception_ptr /*error*/) {}

 private:
  using Slot = typename Emitter<State>::Slot;

  struct Handler : std::enable_shared_from_this<Handler> {
    std::type_index type{typeid(void)};
    Transformer transformer = Transformer::concurrent;
    std::function<bool(const Event&)> accepts;
    std::function<async::Future<void>(const EventPtr&, Emitter<State>&)> run;
    Bloc* owner = nullptr;
    std::vector<std::shared_ptr<Slot>> running;
    std::vector<EventPtr> queue;
    bool busy = false;
    std::optional<async::Duration> debounce;
    async::Timer pending;

    void dispatch(const EventPtr& e) {
      if (debounce) {
        pending.cancel();
        std::weak_ptr<Handler> weak = this->shared_from_this();
        pending = async::Timer::run(*debounce, [weak, e] {
          auto self = weak.lock();
          if (!self || self->owner->isClosed()) return;
          if (self->busy) {
            self->queue.push_back(e);
          } else {
            self->start(e);
          }
        });
        return;
      }
      switch (transformer) {
        case Transformer::concurrent:
          start(e);
          break;
        case Transformer::sequential:
          if (busy) {
            queue.push_back(e);
          } else {
            start(e);
          }
          break;
        case Transformer::droppable:
          if (!busy) start(e);
          break;
        case Transformer::restartable:
          for (auto& s : running) s->active = false;
          start(e);
          break;
      }
    }

    void start(const EventPtr& e) {
      busy = true;
      auto slot = std::make_shared<Slot>();
      Bloc* bloc = owner;
      slot->emit = [bloc](State s) { bloc->emit(std::move(s)); };
      running.push_back(slot);
      auto emitter = std::make_shared<Emitter<State>>(slot);
      async::Future<void> f;
      try {
        f = run(e, *emitter);
      } catch (...) {
        f = async::Future<void>::error(std::current_exception());
      }
      std::weak_ptr<Handler> weak = this->shared_from_this();
      f.onComplete([weak, slot, emitter](const async::Future<void>& done) {
        auto self = weak.lock();
        bool wasActive = slot->active;
        slot->active = false;
        if (!self) {
          done.ignore();
          return;
        }
        std::erase(self->running, slot);
        if (done.hasError()) {
          auto err = done.errorPtr();
          if (wasActive) {
            self->owner->onError(err);
            async::Zone::current()->reportError(err);
          }
        }
        self->finished();
      });
    }

    void finished() {
      busy = !running.empty();
      if (transformer == Transformer::sequential && !busy && !queue.empty() && !owner->isClosed()) {
        auto next = queue.front();
        queue.erase(queue.begin());
        start(next);
      }
    }
  };

  struct Events {
    std::vector<std::shared_ptr<Handler>> handlers;
  };

  void deactivateAll() {
    for (auto& h : events_->handlers) {
      for (auto& s : h->running) s->active = false;
      h->queue.clear();
      h->pending.cancel();
    }
  }

  std::shared_ptr<Events> events_;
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
