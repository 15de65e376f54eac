#include <exception>
#include <memory>
#include <optional>
#include <typeindex>
#include <utility>
#include <vector>

#include "veltra/platform/async/future.h"
#include "veltra/platform/async/timer.h"
#include "veltra/platform/async/zone.h"
#include "veltra/platform/bloc/bloc.h"

namespace veltra::platform::bloc::detail {

using EventRef = std::shared_ptr<const void>;

constexpr std::size_t kFirstRoom = 16;

struct EventHandlers::Handler : std::enable_shared_from_this<Handler> {
  Handler(HandlerOps handlerOps, void* handlerFn, const ContainerOps& containerOps, void* container)
      : ops(handlerOps), fn(handlerFn), container(containerOps), owner(container) {}
  ~Handler() { ops.destroy(fn); }
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;

  std::type_index type{typeid(void)};
  Transformer transformer = Transformer::concurrent;
  HandlerOps ops;
  void* fn;
  ContainerOps container;
  void* owner;
  std::vector<std::shared_ptr<EmitSlot>> running;
  std::vector<EventRef> queue;
  bool busy = false;
  std::optional<async::Duration> debounce;
  async::Timer pending;

  bool ownerClosed() const { return container.isClosed(owner); }

  void dispatch(const EventRef& e) {
    if (debounce) {
      pending.cancel();
      std::weak_ptr<Handler> weak = shared_from_this();
      pending = async::Timer::run(*debounce, [weak, e] {
        auto self = weak.lock();
        if (!self || self->ownerClosed()) return;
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

  void start(const EventRef& e) {
    busy = true;
    auto slot = std::make_shared<EmitSlot>();
    running.push_back(slot);
    std::shared_ptr<void> emitter = container.newEmitter(owner, slot);
    async::Future<void> f;
    try {
      f = ops.run(fn, e.get(), emitter.get());
    } catch (...) {
      f = async::Future<void>::error(std::current_exception());
    }
    std::weak_ptr<Handler> weak = shared_from_this();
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
          self->container.onError(self->owner, err);
          async::Zone::current()->reportError(err);
        }
      }
      self->finished();
    });
  }

  void finished() {
    busy = !running.empty();
    if (transformer == Transformer::sequential && !busy && !queue.empty() && !ownerClosed()) {
      auto next = queue.front();
      queue.erase(queue.begin());
      start(next);
    }
  }
};

EventHandlers::~EventHandlers() = default;

void EventHandlers::add(std::type_index type, Transformer transformer, std::optional<async::Duration> debounce,
                        HandlerOps ops, void* handler) {
  std::unique_ptr<void, void (*)(void*)> owned(handler, ops.destroy);
  for (auto& h : handlers_) {
    if (h->type == type) throw BlocError("on<E> was called multiple times for the same event type");
  }
  auto h = std::make_shared<Handler>(ops, owned.get(), ops_, owner_);
  owned.release();
  h->type = type;
  h->transformer = transformer;
  h->debounce = debounce;
  // Room for a container's usual handlers at once, rather than growing the list at every other registration.
  if (handlers_.empty()) handlers_.reserve(kFirstRoom);
  handlers_.push_back(std::move(h));
}

void EventHandlers::dispatch(std::shared_ptr<const void> event) {
  if (ops_.isClosed(owner_)) throw BlocError("Cannot add new events after calling close");
  bool handled = false;
  for (auto& h : handlers_) {
    if (h->ops.accepts(event.get())) {
      handled = true;
      h->dispatch(event);
    }
  }
  if (!handled) throw BlocError("add() was called without a registered event handler for this event");
}

void EventHandlers::deactivateAll() {
  for (auto& h : handlers_) {
    for (auto& s : h->running) s->active = false;
    h->queue.clear();
    h->pending.cancel();
  }
}

}  // namespace veltra::platform::bloc::detail
