#include "video_export/pipeline/export_profiler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace veltra::match_analysis::video_export {

namespace {

std::string oneDecimal(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", v);
  return buffer;
}

double ms(ExportProfiler::Micros d) { return static_cast<double>(d.count()) / 1000.0; }

}  // namespace

const char* stageName(ExportStage stage) {
  switch (stage) {
    case ExportStage::buildCompositor: return "buildCompositor";
    case ExportStage::extractFrames: return "extractFrames";
    case ExportStage::decodeFrame: return "decodeFrame";
    case ExportStage::compositeFrame: return "compositeFrame";
    case ExportStage::writeFrameToPipe: return "writeFrameToPipe";
    case ExportStage::advanceClock: return "advanceClock";
    case ExportStage::encodeSegment: return "encodeSegment";
    case ExportStage::concatSegments: return "concatSegments";
  }
  return "";
}

std::string toString(ExportStage stage) { return std::string("ExportStage.") + stageName(stage); }

void ExportProfiler::addSample(ExportStage stage, Micros duration) {
  auto it = std::find_if(stats_.begin(), stats_.end(), [&](const auto& s) { return s.first == stage; });
  if (it == stats_.end()) {
    stats_.emplace_back(stage, StageStat{});
    it = std::prev(stats_.end());
  }
  it->second.total += duration;
  it->second.calls += 1;
  if (duration > it->second.longest) it->second.longest = duration;
}

std::string ExportProfiler::report(Micros content, std::int64_t frames, Micros wall) const {
  double w = static_cast<double>(wall.count()) / 1e6;
  double c = static_cast<double>(content.count()) / 1e6;
  std::string out = "Export profile \u2014 wall " + oneDecimal(w) + "s, content " + oneDecimal(c) + "s (" +
                    (c > 0 ? oneDecimal(w / c) : std::string("n/a")) + "x realtime), " + std::to_string(frames) +
                    " frames, " + (w > 0 ? oneDecimal(static_cast<double>(frames) / w) : std::string("0.0")) +
                    " fps\n";
  auto sorted = stats_;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.second.total > b.second.total; });
  for (const auto& [stage, stat] : sorted) {
    Micros average{stat.calls > 0 ? stat.total.count() / stat.calls : 0};
    std::string percent = wall.count() < 1
                              ? std::string("0")
                              : std::to_string(static_cast<long long>(std::llround(
                                    100.0 * static_cast<double>(stat.total.count()) / static_cast<double>(wall.count()))));
    out += std::string("  ") + stageName(stage) + ": total " + oneDecimal(ms(stat.total)) + "ms, calls " +
           std::to_string(stat.calls) + ", avg " + oneDecimal(ms(average)) + "ms, max " + oneDecimal(ms(stat.longest)) +
           "ms, " + percent + "%wall\n";
  }
  return out;
}

}  // namespace veltra::match_analysis::video_export
