#pragma once
// Query streams: the current result of a query, and again after every committed write to a table it reads.
// The query runs on the loop that created the stream; the connection must be used from that loop's thread.

#include <functional>
#include <memory>

#include "veltra/platform/async/stream.h"
#include "veltra/platform/sql/connection.h"

namespace veltra::platform::sql {

namespace detail {
// Calls `rerun` (on the creating loop) whenever a committed write touches one of `tables`; several writes before
// the rerun ran coalesce into one. Stops when the returned handle is destroyed.
std::shared_ptr<void> watchTables(const std::shared_ptr<Connection>& connection, TableSet tables,
                                  std::function<void()> rerun);
}  // namespace detail

template <class T>
async::Stream<T> watchQuery(std::shared_ptr<Connection> connection, TableSet readsFrom, std::function<T()> query) {
  async::StreamController<T> controller;
  auto watch = std::make_shared<std::shared_ptr<void>>();
  auto weak = controller.weak();
  auto emit = [weak, query]() {
    auto locked = async::StreamController<T>::lock(weak);
    if (!locked) return;
    auto& c = *locked;
    if (c.isClosed()) return;
    try {
      c.add(query());
    } catch (...) {
      c.addError(std::current_exception());
    }
  };
  controller.setOnListen([watch, connection, readsFrom, emit]() {
    *watch = detail::watchTables(connection, readsFrom, emit);
    emit();
  });
  controller.setOnCancel([watch]() { watch->reset(); });
  return controller.stream();
}

}  // namespace veltra::platform::sql
