#include "veltra/platform/async/zone.h"

#include <cstdio>
#include <mutex>

namespace veltra::platform::async {
namespace {

std::mutex rootHandlerMutex;
ErrorHandler& rootHandler() {
  static ErrorHandler handler;
  return handler;
}

void defaultReport(std::exception_ptr error) {
  {
    std::lock_guard lock(rootHandlerMutex);
    if (rootHandler()) {
      rootHandler()(error);
      return;
    }
  }
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Unhandled asynchronous error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Unhandled asynchronous error of unknown type\n");
  }
}

thread_local ZonePtr currentZone;

}  // namespace

Zone::Zone(ZonePtr parent, Values values, ErrorHandler onError)
    : parent_(std::move(parent)), values_(std::move(values)), onError_(std::move(onError)) {}

const ZonePtr& Zone::root() {
  static const ZonePtr rootZone = std::make_shared<const Zone>(nullptr, Values{}, ErrorHandler{});
  return rootZone;
}

const ZonePtr& Zone::current() {
  if (!currentZone) currentZone = root();
  return currentZone;
}

const std::any* Zone::find(const std::string& key) const {
  for (const Zone* z = this; z; z = z->parent_.get()) {
    auto it = z->values_.find(key);
    if (it != z->values_.end()) return &it->second;
  }
  return nullptr;
}

void Zone::reportError(std::exception_ptr error) const {
  for (const Zone* z = this; z; z = z->parent_.get()) {
    if (z->onError_) {
      // The handler runs in the parent zone, so an error it throws goes further up.
      Enter enter(z->parent_ ? z->parent_ : root());
      try {
        z->onError_(error);
      } catch (...) {
        (z->parent_ ? z->parent_ : root())->reportError(std::current_exception());
      }
      return;
    }
  }
  defaultReport(error);
}

Zone::Enter::Enter(ZonePtr zone) : previous_(current()) { currentZone = std::move(zone); }
Zone::Enter::~Enter() { currentZone = std::move(previous_); }

void Zone::setRootErrorHandler(ErrorHandler handler) {
  std::lock_guard lock(rootHandlerMutex);
  rootHandler() = std::move(handler);
}

}  // namespace veltra::platform::async
