#pragma once
// What the operations tests share: the pitch they place objects on and a wait for a future on the test's loop.

#include <chrono>

#include "veltra/exercises_editor/operations.h"
#include "veltra/platform/async/loop.h"

namespace veltra::exercises_editor::testing {

inline const persistence::Size kPitch{800, 600};

template <class T>
T await(platform::async::Loop& loop, Future<T> f) {
  loop.runUntil([&] { return f.isCompleted(); }, std::chrono::seconds(30));
  return f.result();
}

}  // namespace veltra::exercises_editor::testing
