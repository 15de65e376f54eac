#include "multi_window/export_windows.h"

#include <algorithm>

namespace veltra::app {

namespace async = platform::async;

std::shared_ptr<RoutedMultiWindowPlatform> RoutedMultiWindowPlatform::over(std::shared_ptr<MultiWindowPlatform> inner) {
  if (auto routed = std::dynamic_pointer_cast<RoutedMultiWindowPlatform>(inner)) return routed;
  return std::shared_ptr<RoutedMultiWindowPlatform>(new RoutedMultiWindowPlatform(std::move(inner)));
}

void RoutedMultiWindowPlatform::setMethodHandler(Handler handler) {
  fallback_ = std::move(handler);
  install();
}

void RoutedMultiWindowPlatform::addMethodHandler(std::string method, Handler handler) {
  byMethod_[std::move(method)] = std::move(handler);
  install();
}

void RoutedMultiWindowPlatform::install() {
  if (!fallback_ && byMethod_.empty()) {
    // Nothing to answer with: calls are dropped as the platform drops them.
    inner_->setMethodHandler({});
    installed_ = false;
    return;
  }
  if (installed_) return;
  installed_ = true;
  std::weak_ptr<RoutedMultiWindowPlatform> weak = weak_from_this();
  inner_->setMethodHandler([weak](std::string method, std::string from, Value arguments) -> async::Future<Value> {
    auto self = weak.lock();
    if (!self) return async::Future<Value>::value(Value());
    Handler handler;
    if (auto it = self->byMethod_.find(method); it != self->byMethod_.end()) {
      handler = it->second;
    } else {
      handler = self->fallback_;
    }
    if (!handler) return async::Future<Value>::value(Value());
    return handler(std::move(method), std::move(from), std::move(arguments));
  });
}

std::shared_ptr<PlatformExportWindows> PlatformExportWindows::create(std::shared_ptr<RoutedMultiWindowPlatform> platform) {
  return std::shared_ptr<PlatformExportWindows>(new PlatformExportWindows(std::move(platform)));
}

PlatformExportWindows::~PlatformExportWindows() {
  if (timer_) timer_->cancel();
}

async::Future<std::string> PlatformExportWindows::ownId() {
  auto self = shared_from_this();
  auto asking = self->platform_->currentWindow();
  WindowDefinition current = co_await asking;
  co_return current.id;
}

async::Future<std::optional<std::string>> PlatformExportWindows::hostId() {
  auto self = shared_from_this();
  auto listing = self->platform_->allWindows();
  std::vector<WindowDefinition> all = co_await listing;
  for (const auto& w : all) {
    if (w.isHost()) co_return w.id;
  }
  co_return std::nullopt;
}

async::Future<std::string> PlatformExportWindows::createHidden(std::string argument) {
  auto self = shared_from_this();
  auto creating = self->platform_->createWindow(std::move(argument));
  std::string id = co_await creating;
  self->made_.insert(id);
  self->watch();
  co_return id;
}

async::Future<Value> PlatformExportWindows::call(std::string windowId, std::string method, Value arguments) {
  return platform_->invokeMethod(std::move(windowId), std::move(method), std::move(arguments));
}

void PlatformExportWindows::addHandler(std::string method, Handler handler) {
  platform_->addMethodHandler(std::move(method), [handler](std::string, std::string from, Value arguments) {
    return handler(std::move(from), std::move(arguments));
  });
}

void PlatformExportWindows::watch() {
  if (timer_) return;
  std::weak_ptr<PlatformExportWindows> weak = weak_from_this();
  timer_ = async::Timer::periodic(kGoneCheck, [weak](async::Timer&) {
    if (auto self = weak.lock()) async::unawaited(check(self));
  });
}

async::Future<void> PlatformExportWindows::check(std::shared_ptr<PlatformExportWindows> self) {
  if (self->checking_) co_return;
  self->checking_ = true;
  std::vector<WindowDefinition> open;
  try {
    auto listing = self->platform_->allWindows();
    open = co_await listing;
  } catch (...) {
    // Not known this time: asked again at the next check.
    self->checking_ = false;
    co_return;
  }
  self->checking_ = false;
  std::vector<std::string> gone;
  for (const auto& id : self->made_) {
    if (std::none_of(open.begin(), open.end(), [&](const WindowDefinition& w) { return w.id == id; })) gone.push_back(id);
  }
  for (const auto& id : gone) {
    self->made_.erase(id);
    if (self->gone_) self->gone_(id);
  }
  if (self->made_.empty() && self->timer_) {
    self->timer_->cancel();
    self->timer_.reset();
  }
}

}  // namespace veltra::app
