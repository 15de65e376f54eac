#include "veltra/platform/async/future.h"

#include <cstddef>
#include <new>

#include "producing.h"

namespace veltra::platform::async::detail {

namespace {

// A state with its value's storage in the same allocation; sizes come in a few classes, so every value type
// shares one of a few control blocks, all generated here.
template <std::size_t N>
struct StateSlot final : FutureStateBase {
  StateSlot() : FutureStateBase(bytes) {}
  alignas(std::max_align_t) unsigned char bytes[N];
};

// Values too large or too strictly aligned for the classes have storage of their own.
struct HeapSlot final : FutureStateBase {
  HeapSlot(std::size_t size, std::size_t align) : HeapSlot(::operator new(size, std::align_val_t(align)), align) {}
  ~HeapSlot() {
    destroyValue();
    ::operator delete(bytes_, std::align_val_t(align_));
  }

 private:
  HeapSlot(void* bytes, std::size_t align) : FutureStateBase(bytes), align_(align), bytes_(bytes) {}
  std::size_t align_;
  void* bytes_;
};

// Owns a suspended coroutine until it is resumed; a coroutine whose awaited future can never complete is
// destroyed with the last reference, so its frame is not leaked.
struct Resumer {
  std::coroutine_handle<> handle;
  explicit Resumer(std::coroutine_handle<> h) : handle(h) {}
  Resumer(const Resumer&) = delete;
  Resumer& operator=(const Resumer&) = delete;
  ~Resumer() {
    if (handle) handle.destroy();
  }
  void resume() {
    auto h = std::exchange(handle, {});
    if (h) h.resume();
  }
};

// Runs the step once `from` completes; then awaits the future the step returned, if any, and relays its value.
// The parameters are taken by value: the frame owns them.
Producing runThen(std::shared_ptr<FutureStateBase> out, std::shared_ptr<FutureStateBase> from,
                  std::unique_ptr<Step> step, Relay relay) {
  if (!from) FutureHandle::throwNoState();
  StateWait source{from};
  bool last = co_await source;
  std::shared_ptr<FutureStateBase> next = step->run(from.get(), last, *out);
  if (next) {
    StateWait returned{next};
    bool sole = co_await returned;
    relay(*next, sole, *out);
  }
}

}  // namespace

FutureStateBase::FutureStateBase(void* storage) : zone_(Zone::current()), storage_(storage) {}

FutureStateBase::~FutureStateBase() {
  destroyValue();
  if (error_ && !handled_) zone_->reportError(error_);
}

void FutureStateBase::destroyValue() noexcept {
  stored_ = false;
  if (auto destroy = std::exchange(destroyValue_, nullptr)) destroy(storage_);
}

void* FutureStateBase::clearStorage() noexcept {
  destroyValue();
  return storage_;
}

void FutureStateBase::noteStored(Destroyer destroy) noexcept {
  destroyValue_ = destroy;
  stored_ = true;
}

void FutureStateBase::succeedStored() {
  requireIncomplete();
  if (!stored_) throw StateError("Future has no stored value");
  finish();
}

std::shared_ptr<FutureStateBase> newState(std::size_t size, std::size_t align) {
  if (align <= alignof(std::max_align_t)) {
    if (size <= 8) return std::make_shared<StateSlot<8>>();
    if (size <= 16) return std::make_shared<StateSlot<16>>();
    if (size <= 32) return std::make_shared<StateSlot<32>>();
    if (size <= 48) return std::make_shared<StateSlot<48>>();
    if (size <= 64) return std::make_shared<StateSlot<64>>();
    if (size <= 96) return std::make_shared<StateSlot<96>>();
    if (size <= 128) return std::make_shared<StateSlot<128>>();
    if (size <= 192) return std::make_shared<StateSlot<192>>();
    if (size <= 256) return std::make_shared<StateSlot<256>>();
    if (size <= 384) return std::make_shared<StateSlot<384>>();
    if (size <= 512) return std::make_shared<StateSlot<512>>();
  }
  return std::make_shared<HeapSlot>(size, align);
}

ProducerToken::ProducerToken(std::shared_ptr<FutureStateBase> s) : state(std::move(s)) { state->addProducer(); }
ProducerToken::~ProducerToken() { state->releaseProducer(); }

std::shared_ptr<ProducerToken> newProducerToken(std::shared_ptr<FutureStateBase> state) {
  return std::make_shared<ProducerToken>(std::move(state));
}

void succeedVoid(FutureStateBase& state) { state.succeed<void>(std::monostate{}); }

void relayVoid(FutureStateBase&, bool, FutureStateBase& to) { succeedVoid(to); }

PromiseCore::PromiseCore(std::size_t size, std::size_t align) : state(newState(size, align)) {
  state->addProducer();
}
PromiseCore::~PromiseCore() { state->releaseProducer(); }
void PromiseCore::unhandled_exception() { state->fail(std::current_exception()); }

void Promise<void>::return_void() { succeedVoid(*state); }

CompleterCore::CompleterCore(std::size_t size, std::size_t align)
    : state_(newState(size, align)), token_(newProducerToken(state_)) {}
CompleterCore::CompleterCore(const CompleterCore&) = default;
CompleterCore::CompleterCore(CompleterCore&&) noexcept = default;
CompleterCore& CompleterCore::operator=(const CompleterCore&) = default;
CompleterCore& CompleterCore::operator=(CompleterCore&&) noexcept = default;
CompleterCore::~CompleterCore() = default;

UniqueCompleterCore::UniqueCompleterCore(std::size_t size, std::size_t align) : state_(newState(size, align)) {
  state_->addProducer();
}
UniqueCompleterCore::UniqueCompleterCore(UniqueCompleterCore&& other) noexcept : state_(std::move(other.state_)) {}
UniqueCompleterCore& UniqueCompleterCore::operator=(UniqueCompleterCore&& other) noexcept {
  if (this != &other) {
    if (auto state = std::move(state_)) state->releaseProducer();
    state_ = std::move(other.state_);
  }
  return *this;
}
UniqueCompleterCore::~UniqueCompleterCore() {
  if (state_) state_->releaseProducer();
}

Step::~Step() = default;

std::shared_ptr<FutureStateBase> startThen(const std::shared_ptr<FutureStateBase>& from, Step* step,
                                           const ValueKind& kind) {
  std::unique_ptr<Step> owned(step);
  auto out = newState(kind.size, kind.align);
  runThen(out, from, std::move(owned), kind.relay);
  return out;
}

FutureHandle::FutureHandle(const std::shared_ptr<FutureStateBase>& state) : state_(state) {}
FutureHandle::FutureHandle(std::shared_ptr<FutureStateBase>&& state) noexcept : state_(std::move(state)) {}
FutureHandle::FutureHandle(const FutureHandle&) = default;
FutureHandle::FutureHandle(FutureHandle&&) noexcept = default;
FutureHandle& FutureHandle::operator=(const FutureHandle&) = default;
FutureHandle& FutureHandle::operator=(FutureHandle&&) noexcept = default;
FutureHandle::~FutureHandle() = default;

AwaiterBase::AwaiterBase(const std::shared_ptr<FutureStateBase>& s) : state(s) {}
AwaiterBase::AwaiterBase(std::shared_ptr<FutureStateBase>&& s) noexcept : state(std::move(s)) {}
AwaiterBase::AwaiterBase(AwaiterBase&&) noexcept = default;
AwaiterBase::~AwaiterBase() = default;

void AwaiterBase::await_suspend(std::coroutine_handle<> h) {
  state->markHandled();
  state->resumeOnComplete(h);
}

bool AwaiterBase::rethrowOrLast() {
  if (state->failed()) std::rethrow_exception(state->error());
  return state.use_count() == 1;
}

std::shared_ptr<FutureStateBase> newFailedState(std::exception_ptr e) {
  auto s = newState(0, 1);
  s->fail(std::move(e));
  return s;
}

std::shared_ptr<FutureStateBase> newVoidState() {
  auto s = newStateFor<void>();
  s->succeed<void>(std::monostate{});
  return s;
}

void FutureHandle::throwNoState() { throw StateError("Future has no state"); }

Completion::~Completion() = default;

void FutureHandle::whenComplete(Completion* c) const {
  std::shared_ptr<Completion> owned(c);
  requireState();
  state_->markHandled();
  state_->onComplete([owned = std::move(owned)] { owned->run(); });
}

void FutureHandle::forward(std::function<void(std::exception_ptr)> cb) const {
  requireState();
  state_->markHandled();
  FutureStateBase* state = state_.get();
  state_->onCompleteInline([state, cb = std::move(cb)] { cb(state->error()); });
}

void FutureHandle::requireCompleted() const {
  requireState();
  if (!state_->completed()) throw StateError("Future is not completed yet");
  state_->markHandled();
  if (state_->failed()) std::rethrow_exception(state_->error());
}

void FutureStateBase::throwCompleted() { throw StateError("Future already completed"); }

void FutureStateBase::fail(std::exception_ptr e) {
  requireIncomplete();
  error_ = std::move(e);
  finish();
}

void FutureStateBase::onComplete(Task cb) {
  Loop* loop = Loop::currentOrNull();
  if (!loop) throw std::logic_error("awaiting a future needs a current event loop");
  Listener l{loop->ref(), Zone::current(), std::move(cb)};
  if (completed_) {
    l.loop.schedule(std::move(l.cb), std::move(l.zone));
  } else {
    listen(std::move(l));
  }
}

void FutureStateBase::onCompleteInline(Task cb) {
  if (completed_) {
    cb();
  } else {
    listen(Listener{{}, nullptr, std::move(cb), true});
  }
}

void FutureStateBase::resumeOnComplete(std::coroutine_handle<> h) {
  auto resumer = std::make_shared<Resumer>(h);
  onComplete([resumer] { resumer->resume(); });
}

void FutureStateBase::releaseProducer() {
  if (--producers_ == 0 && !completed_) {
    // Nobody can complete this future any more: drop its listeners, and with them the waiting frames.
    auto first = std::exchange(first_, std::nullopt);
    auto more = std::move(more_);
    more_.clear();
  }
}

void FutureStateBase::listen(Listener l) {
  if (!first_) {
    first_.emplace(std::move(l));
  } else {
    more_.push_back(std::move(l));
  }
}

void FutureStateBase::notify(Listener& l) {
  if (l.inlined) {
    l.cb();
  } else {
    l.loop.schedule(std::move(l.cb), std::move(l.zone));
  }
}

void FutureStateBase::finish() {
  completed_ = true;
  auto first = std::exchange(first_, std::nullopt);
  auto more = std::move(more_);
  more_.clear();
  if (first) notify(*first);
  for (auto& l : more) notify(l);
}

}  // namespace veltra::platform::async::detail

namespace veltra::platform::async {
VELTRA_ASYNC_INSTANCES(template, void)
VELTRA_ASYNC_INSTANCES(template, bool)
}  // namespace veltra::platform::async
