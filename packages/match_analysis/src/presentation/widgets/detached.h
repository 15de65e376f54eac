#pragma once
// A view's fire-and-forget call into the controller: its failure is logged (a step cut short because the
// presentation closed is no error of the user's), never lost and never thrown at the toolkit.

#include <exception>
#include <string>

#include "veltra/platform/async/future.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::match_analysis::presentation {

template <class T>
void detached(platform::async::Future<T> future) {
  future.onComplete([](const platform::async::Future<T>& done) {
    if (!done.hasError()) return;
    static platform::logging::Logger logger{"PresentationView"};
    try {
      std::rethrow_exception(done.errorPtr());
    } catch (const std::exception& e) {
      logger.warning(std::string("Playback step failed: ") + e.what());
    } catch (...) {
      logger.warning("Playback step failed");
    }
  });
}

}  // namespace veltra::match_analysis::presentation
