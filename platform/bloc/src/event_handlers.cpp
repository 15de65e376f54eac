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

// Made a few to a block (a container registers its handlers one after another when it is made): one allocation
// instead of one each. A slot not taken yet holds no callable. The block lives while any of its handlers is
// referenced.
constexpr std::size_t kHandlersPerBlock = 4;

struct EventHandlers::Handler {
  Handler() = default;
  ~Handler() {
    if (ops.destroy) ops.destroy(fn);
  }
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;

  std::weak_ptr<Handler> weakSelf;  // for the callbacks, which must not keep it alive
  std::size_t place = 0;        // in its block
  std::type_index type{typeid(void)};
  std::size_t typeHash = 0;  // compared first: types are compared by their names as strings
  Transformer transformer = Transformer::concurrent;
  HandlerOps ops{};
  void* fn = nullptr;
  ContainerOps container{};
  void* owner = nullptr;
  std::vector<std::shared_ptr<EmitSlot>> running;
  std::vector<EventRef> queue;
  bool busy = false;
  std::optional<async::Duration> debounce;
  async::Timer pending;

  bool ownerClosed() const { return container.isClosed(owner); }

  void dispatch(const EventRef& e) {
    if (debounce) {
      pending.cancel();
      std::weak_ptr<Handler> weak = weakSelf;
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
    std::weak_ptr<Handler> weak = weakSelf;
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
  const std::size_t typeHash = type.hash_code();
  for (auto& h : handlers_) {
    if (h->typeHash == typeHash && h->type == type)
      throw BlocError("on<E> was called multiple times for the same event type");
  }
  // The next slot of the last handler's block, sharing the block's ownership, or the first of a new block.
  std::shared_ptr<Handler> h;
  if (!handlers_.empty() && handlers_.back()->place + 1 < kHandlersPerBlock) {
    const auto& last = handlers_.back();
    h = std::shared_ptr<Handler>(last, last.get() + 1);
    h->place = last->place + 1;
  } else {
    struct Block {
      Handler slots[kHandlersPerBlock];
    };
    auto block = std::make_shared<Block>();
    h = std::shared_ptr<Handler>(block, &block->slots[0]);
  }
  h->weakSelf = h;
  h->ops = ops;
  h->fn = owned.release();
  h->container = ops_;
  h->owner = owner_;
  h->type = type;
  h->typeHash = typeHash;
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
