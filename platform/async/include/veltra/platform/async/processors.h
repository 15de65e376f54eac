#pragma once

namespace veltra::platform::async::detail {

// The processors the calling thread may run on (its affinity), at least 1.
int usableProcessors();

}  // namespace veltra::platform::async::detail
