#include "veltra/platform/sql/query_stream.h"

#include <atomic>

#include "veltra/platform/async/loop.h"

namespace veltra::platform::sql::detail {

namespace {
struct Watch {
  std::weak_ptr<Connection> connection;
  int id = 0;
  std::shared_ptr<std::atomic<bool>> scheduled = std::make_shared<std::atomic<bool>>(false);
  ~Watch() {
    if (auto c = connection.lock()) c->removeTableUpdateListener(id);
  }
};
}  // namespace

std::shared_ptr<void> watchTables(const std::shared_ptr<Connection>& connection, TableSet tables,
                                  std::function<void()> rerun) {
  auto watch = std::make_shared<Watch>();
  watch->connection = connection;
  auto loop = async::Loop::current().ref();
  auto scheduled = watch->scheduled;
  std::weak_ptr<Watch> weak = watch;
  watch->id = connection->addTableUpdateListener([tables, rerun, loop, scheduled, weak](const TableSet& changed) {
    bool touches = false;
    for (const auto& t : changed) {
      if (tables.count(t)) {
        touches = true;
        break;
      }
    }
    if (!touches || scheduled->exchange(true)) return;
    loop.post([rerun, scheduled, weak]() {
      *scheduled = false;
      if (weak.lock()) rerun();
    });
  });
  return watch;
}

}  // namespace veltra::platform::sql::detail
