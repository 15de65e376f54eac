#include "veltra/platform/tsid/tsid_generator.h"

#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

namespace veltra::platform::tsid {
namespace detail {

struct NodeSequence {
  std::mutex mutex;
  std::int64_t lastMillis = -1;  // since the identifier epoch
  std::int64_t counter = 0;
  std::unique_ptr<std::mt19937_64> random;  // only for the generators without a node
};

}  // namespace detail

namespace {

constexpr std::int64_t kMaxMillis = (std::int64_t{1} << kTsidTimeBits) - 1;

// One sequence per node and width for the generators on the system clock, kept while any generator uses it.
std::shared_ptr<detail::NodeSequence> sharedSequence(std::int64_t node, int nodeBits) {
  static std::mutex mutex;
  static std::map<std::pair<std::int64_t, int>, std::weak_ptr<detail::NodeSequence>> sequences;
  std::lock_guard lock(mutex);
  auto& slot = sequences[{node, nodeBits}];
  auto sequence = slot.lock();
  if (!sequence) {
    sequence = std::make_shared<detail::NodeSequence>();
    slot = sequence;
  }
  return sequence;
}

void checkNode(std::int64_t node, int nodeBits) {
  if (nodeBits < 0 || nodeBits > 20) {
    throw std::invalid_argument("TSID node bits must be between 0 and 20, got " + std::to_string(nodeBits));
  }
  if (node < 0 || node >= (std::int64_t{1} << nodeBits)) {
    throw std::out_of_range("TSID node " + std::to_string(node) + " does not fit in " + std::to_string(nodeBits) +
                            " bits");
  }
}

}  // namespace

TsidGenerator::TsidGenerator(std::int64_t node, int nodeBits) : node_(node), nodeBits_(nodeBits) {
  checkNode(node, nodeBits);
  clock_ = &TsidGenerator::systemMillis;
  sequence_ = sharedSequence(node, nodeBits);
}

TsidGenerator::TsidGenerator(std::int64_t node, int nodeBits, Clock clock)
    : node_(node), nodeBits_(nodeBits), clock_(std::move(clock)) {
  checkNode(node, nodeBits);
  if (!clock_) throw std::invalid_argument("TSID generator needs a clock");
  sequence_ = std::make_shared<detail::NodeSequence>();
}

TsidGenerator TsidGenerator::randomLowBits(Clock clock) {
  TsidGenerator generator(0, 0, clock ? std::move(clock) : Clock(&TsidGenerator::systemMillis));
  generator.randomStart_ = true;
  generator.sequence_->random = std::make_unique<std::mt19937_64>(std::random_device{}());
  return generator;
}

std::int64_t TsidGenerator::systemMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Tsid TsidGenerator::next() {
  const int counterBits = kTsidRandomBits - nodeBits_;
  const std::int64_t counterMask = (std::int64_t{1} << counterBits) - 1;
  std::int64_t now = clock_() - kTsidEpochMillis;
  if (now < 0) now = 0;

  std::int64_t millis;
  std::int64_t counter;
  {
    std::lock_guard lock(sequence_->mutex);
    auto& seq = *sequence_;
    if (now > seq.lastMillis) {
      seq.lastMillis = now;
      // The upper half stays free for the identifiers made later in the same millisecond.
      seq.counter = randomStart_ ? static_cast<std::int64_t>((*seq.random)() & (counterMask >> 1)) : 0;
    } else if (seq.counter < counterMask) {
      // Same millisecond, or the clock stepped back: keep counting on the last one.
      ++seq.counter;
    } else {
      ++seq.lastMillis;
      seq.counter = randomStart_ ? static_cast<std::int64_t>((*seq.random)() & (counterMask >> 1)) : 0;
    }
    if (seq.lastMillis > kMaxMillis) {
      throw TsidError("TSID time is beyond the range of 42 bits of milliseconds");
    }
    millis = seq.lastMillis;
    counter = seq.counter;
  }
  auto bits = (static_cast<std::uint64_t>(millis) << kTsidRandomBits) |
              (static_cast<std::uint64_t>(node_) << counterBits) | static_cast<std::uint64_t>(counter);
  return Tsid(static_cast<std::int64_t>(bits));
}

}  // namespace veltra::platform::tsid
