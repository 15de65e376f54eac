#pragma once
// Makes identifiers on one node: 42 bits of milliseconds since 2020-01-01T00:00:00Z, then the node number in
// `nodeBits` bits, then a counter in the remaining bits. Identifiers of one node grow strictly, also when the
// clock steps back; when the counter of a millisecond runs out the next millisecond is borrowed.

#include <cstdint>
#include <functional>
#include <memory>

#include "veltra/platform/tsid/tsid.h"

namespace veltra::platform::tsid {

inline constexpr std::int64_t kTsidEpochMillis = 1577836800000;  // 2020-01-01T00:00:00Z
inline constexpr int kTsidTimeBits = 42;
inline constexpr int kTsidRandomBits = 64 - kTsidTimeBits;
inline constexpr int kDefaultNodeBits = 10;

namespace detail {
struct NodeSequence;
}

class TsidGenerator {
 public:
  // Milliseconds since the Unix epoch.
  using Clock = std::function<std::int64_t()>;

  // Generators that read the system clock share one sequence per node and node width in the process, so that
  // the windows of one device never make the same identifier. A generator given its own clock has its own
  // sequence. Throws std::invalid_argument for a node width outside 0..20 and std::out_of_range for a node
  // number that does not fit in it.
  explicit TsidGenerator(std::int64_t node = 0, int nodeBits = kDefaultNodeBits);
  TsidGenerator(std::int64_t node, int nodeBits, Clock clock);

  // No node: each millisecond's counter starts at a random value in the lower half of the 22 low bits, so that
  // processes on different machines that never agreed on a node (two devices of one user committing in the same
  // millisecond) still make different identifiers. Its own sequence, on the given clock or the system's.
  static TsidGenerator randomLowBits(Clock clock = {});

  // Thread-safe.
  Tsid next();

  std::int64_t node() const { return node_; }
  int nodeBits() const { return nodeBits_; }

  static std::int64_t systemMillis();

 private:
  std::int64_t node_;
  int nodeBits_;
  Clock clock_;
  std::shared_ptr<detail::NodeSequence> sequence_;
  bool randomStart_ = false;
};

}  // namespace veltra::platform::tsid
