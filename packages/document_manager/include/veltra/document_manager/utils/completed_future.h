#pragma once
// A completed future's outcome taken at once, false while it runs: loads and rebuilds read a key, an id or a column
// for each of thousands of cells, mostly known already, and a turn of the loop for each would be most of the work.

#include <exception>

#include "veltra/platform/async/future.h"

namespace veltra::document_manager {

template <class T>
bool takeIfDone(const platform::async::Future<T>& f, T& out) {
  if (!f.isCompleted()) return false;
  if (f.hasError()) {
    f.ignore();
    std::rethrow_exception(f.errorPtr());
  }
  out = f.result();
  return true;
}

}  // namespace veltra::document_manager
