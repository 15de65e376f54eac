#pragma once
// Where an export's time goes: each costly step measured against a stage, and a short plain-text profile at the
// end (wall time against content, throughput, and per stage total, calls, average and longest call).

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "veltra/platform/async/future.h"

namespace veltra::match_analysis::video_export {

using platform::async::Future;

enum class ExportStage {
  buildCompositor,
  extractFrames,
  decodeFrame,
  compositeFrame,
  writeFrameToPipe,
  advanceClock,
  encodeSegment,
  concatSegments
};

const char* stageName(ExportStage stage);
// "ExportStage.decodeFrame".
std::string toString(ExportStage stage);

class ExportProfiler {
 public:
  using Clock = std::chrono::steady_clock;
  using Micros = std::chrono::microseconds;

  struct StageStat {
    Micros total{0};
    std::int64_t calls = 0;
    Micros longest{0};
  };

  void addSample(ExportStage stage, Micros duration);

  template <class F>
  auto measureSync(ExportStage stage, F&& action) -> decltype(action()) {
    auto started = Clock::now();
    struct Sample {
      ExportProfiler& self;
      ExportStage stage;
      Clock::time_point started;
      ~Sample() { self.addSample(stage, std::chrono::duration_cast<Micros>(Clock::now() - started)); }
    } sample{*this, stage, started};
    return action();
  }

  // Awaits the action; the sample is recorded whether it completes or fails.
  template <class T>
  Future<T> measure(ExportStage stage, Future<T> action) {
    auto started = Clock::now();
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
      try {
        co_await action;
      } catch (...) {
        failure = std::current_exception();
      }
      addSample(stage, std::chrono::duration_cast<Micros>(Clock::now() - started));
      if (failure) std::rethrow_exception(failure);
    } else {
      std::optional<T> value;
      try {
        value.emplace(co_await action);
      } catch (...) {
        failure = std::current_exception();
      }
      addSample(stage, std::chrono::duration_cast<Micros>(Clock::now() - started));
      if (failure) std::rethrow_exception(failure);
      co_return std::move(*value);
    }
  }

  const std::vector<std::pair<ExportStage, StageStat>>& stats() const { return stats_; }

  std::string report(Micros contentDuration, std::int64_t frames, Micros wallDuration) const;

 private:
  // In the order stages got their first sample.
  std::vector<std::pair<ExportStage, StageStat>> stats_;
};

}  // namespace veltra::match_analysis::video_export
